/*
 * Builds the real, interactive outlets and holds the one set of outlets every caller goes through.
 * Modal() makes that set on first use from InteractiveModalOutlets, and tests may assign to its
 * members afterwards. The error and question boxes come from MakeErrorBox and MakeQuestionBox and
 * are run with exec. The file dialog is set up from a TFileDialog request.
 */
#include "gui/Modal.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

#include "gui/FileDialog.h"

namespace {

// Open accepts only an existing file and Save accepts any name. Returns nothing when the dialog is
// cancelled or no file is selected.
std::optional<QString> RunRealFileDialog(QWidget* parent, const TFileDialog& request) {
    QFileDialog dialog(parent);
    dialog.setFileMode(request.Kind == TFileDialog::Open ? QFileDialog::ExistingFile
                                                         : QFileDialog::AnyFile);
    dialog.setAcceptMode(request.Kind == TFileDialog::Open ? QFileDialog::AcceptOpen
                                                           : QFileDialog::AcceptSave);
    // Qt's own dialog, the same on every desktop, so that the overwrite question is under our
    // control.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // The flag is inverted: OverwritePrompt true clears DontConfirmOverwrite, so Qt asks before a
    // file is replaced.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.OverwritePrompt);
    const QStringList filters = request.NameFilters();
    dialog.setNameFilters(filters);
    // FilterIndex is 1-based. Any index outside 1..count, such as 0, or 3 with two filters, leaves
    // Qt's own choice selected.
    if (request.FilterIndex >= 1 && request.FilterIndex <= filters.size()) {
        dialog.selectNameFilter(filters[request.FilterIndex - 1]);
    }
    if (!request.FileName.isEmpty()) {
        dialog.selectFile(request.FileName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front();
}

}  // namespace

std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* parent, const QString& caption,
                                          const QString& message) {
    return std::make_unique<QMessageBox>(QMessageBox::Critical, caption, message, QMessageBox::Ok,
                                         parent);
}

std::unique_ptr<QMessageBox> MakeQuestionBox(QWidget* parent, const QString& caption,
                                             const QString& question) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, caption, question,
                                             QMessageBox::Yes | QMessageBox::No, parent);
    // No is the default, so pressing Enter never confirms.
    box->setDefaultButton(QMessageBox::No);
    return box;
}

ModalOutlets InteractiveModalOutlets() {
    ModalOutlets outlets;
    outlets.ShowError = [](QWidget* parent, const QString& caption, const QString& message) {
        MakeErrorBox(parent, caption, message)->exec();
        // Back to the window the box was about, whatever the window system picks after a box.
        if (parent != nullptr && parent->isVisible()) {
            parent->window()->activateWindow();
        }
    };
    outlets.Confirm = [](QWidget* parent, const QString& caption, const QString& question) {
        // Any result but Yes, including closing the box, counts as No.
        return MakeQuestionBox(parent, caption, question)->exec() == QMessageBox::Yes;
    };
    outlets.RunFileDialog = RunRealFileDialog;
    outlets.RunPrinterSetup = [](QWidget* parent, QPrinter& printer) {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    outlets.ShowModal = [](QDialog& dialog) { return dialog.exec(); };
    return outlets;
}

ModalOutlets& Modal() {
    // A function-local static is built once, on the first call, so values assigned through the
    // returned reference last for every later call.
    static ModalOutlets outlets = InteractiveModalOutlets();
    return outlets;
}

void ShowErrorBox(QWidget* parent, const QString& message) {
    // The caption is always "Error", not the application's name.
    Modal().ShowError(parent, QStringLiteral("Error"), message);
}
