/*
 * Gives each GUI test a fresh setup. SetUp assigns a default Simulation to C and saves the current
 * modal outlets. It then points each outlet at a lambda that records the request in the fixture's
 * vectors and returns the answer the test prepared, and only then creates and shows the forms.
 * TearDown reverses this in the opposite order.
 */
#include "gui/FormsFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>

void FormsTest::SetUp() {
    C = Simulation();
    // Saved before any outlet is replaced, so TearDown can put back exactly what was installed
    // before the test.
    saved_ = Modal();
    Modal().ShowError = [this](QWidget* parent, const QString& caption, const QString& message) {
        errors.push_back({caption, message, parent});
    };
    Modal().Confirm = [this](QWidget*, const QString& caption, const QString& question) {
        questions.push_back({caption, question});
        // Every question gets the same answer until the test changes answer.
        return answer;
    };
    Modal().RunFileDialog = [this](QWidget*, const TFileDialog& dialog) {
        fileDialogs.push_back(dialog);
        // An empty optional stands for Cancel.
        return chosenFile;
    };
    Modal().RunPrinterSetup = [this](QWidget*, QPrinter& printer) { return printerSetup(printer); };
    Modal().ShowModal = [this](QDialog& dialog) {
        modalWindows.push_back(dialog.objectName());
        // Nothing is shown: the dialog is recorded by object name and 0 is returned as its result.
        return 0;
    };
    // The forms are created after the outlets are replaced, so any modal call made while they are
    // built also reaches the test.
    CreateForms(displayMode);
    MainForm->show();
}

void FormsTest::TearDown() {
    // The forms go first, while the lambdas that capture this are still installed.
    DestroyForms();
    Modal() = saved_;
}

void FormsTest::SetText(const char* objectName, const QString& text) {
    // A line edit of that name wins over a combo box of the same name.
    if (auto* edit = MainForm->findChild<QLineEdit*>(QString::fromLatin1(objectName))) {
        edit->setText(text);
        return;
    }
    if (auto* combo = MainForm->findChild<QComboBox*>(QString::fromLatin1(objectName))) {
        combo->setCurrentText(text);
        return;
    }
    ADD_FAILURE() << "no edit named " << objectName;
}

QByteArray Contents(const QString& path) {
    QFile file(path);
    // An unreadable file and an empty one give the same empty result.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& contents) {
    QFile file(path);
    // A failed ASSERT returns only from this function; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(contents), contents.size());
}
