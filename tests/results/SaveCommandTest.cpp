/*
 * Tests the band-bending save command by clicking its button on the forms fixture after a run has
 * succeeded, with every file placed in a temporary folder. Save sets the path the fixture's file
 * dialog will return and then clicks; std::nullopt plays a cancelled dialog. Each test then reads
 * the fixture's recorded file dialogs, questions and errors, the model's C.FileName and the
 * written file's bytes. Together they cover the dialog's settings, the forced .BB extension,
 * cancelling, confirmed and declined overwrites, a write that fails, and names that end in a
 * folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "gui/FormsFixture.h"

namespace {

// The save button is hidden in the layout the program uses, but built and wired: the tests press
// it as the program would if it were shown.
class SaveCommandTest : public FormsTest {
protected:
    // Both limits are zeroed before the run, and the run must finish without errors. Otherwise
    // each test would be saving results from a failed run.
    void SetUp() override {
        FormsTest::SetUp();
        ASSERT_TRUE(directory_.isValid());
        SetText("EditMaxRemanentPolarization", "0");
        SetText("EditMaxCoerciveField", "0");
        QTest::mouseClick(MainForm->ButtonSimulationOfStaticCharacteristics, Qt::LeftButton);
        ASSERT_TRUE(errors.empty());
    }
    // Path("") is the temporary folder itself; the tests use it for mkpath and for listing what
    // was written there.
    QString Path(const char* name) const { return directory_.filePath(QString::fromUtf8(name)); }
    // chosenFile is what the fixture's dialog hands back on the click, so the answer must be set
    // before clicking.
    void Save(const std::optional<QString>& chosen) {
        chosenFile = chosen;
        MainForm->ButtonSaveBandBending->click();
    }

private:
    // QTemporaryDir deletes its folder when the fixture is destroyed, so each test starts with an
    // empty folder.
    QTemporaryDir directory_;
};

TEST_F(SaveCommandTest, TheDialogAsksForABandBendingFile) {
    // A stale filter index is set first, to show that the command resets it to 1 (the only filter)
    // every time.
    MainForm->SaveDialogMain.FilterIndex = 3;
    Save(std::nullopt);
    ASSERT_EQ(fileDialogs.size(), 1u);
    EXPECT_EQ(fileDialogs[0].Kind, TFileDialog::Save);
    EXPECT_EQ(fileDialogs[0].Filter, "Band Bending (*.BB)|*.BB");
    EXPECT_EQ(fileDialogs[0].NameFilters(), QStringList{"Band Bending (*.BB)"});
    EXPECT_EQ(fileDialogs[0].FilterIndex, 1);
    EXPECT_TRUE(fileDialogs[0].OverwritePrompt);
}

// Any other extension is replaced, whatever its case. A dot inside a folder name is not taken as
// an extension, so "old.dir/run" only gains ".BB". A name that already ends in ".BB" stays as it
// is.
TEST_F(SaveCommandTest, TheChosenNameGetsTheBandBendingExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"run.txt", "run.BB"},    {"plain", "plain.BB"},
        {"lower.bb", "lower.BB"}, {"old.dir/run", "old.dir/run.BB"},
        {"same.BB", "same.BB"},
    };
    // The "old.dir/run" case writes into this subfolder, so it has to exist first.
    ASSERT_TRUE(QDir(Path("")).mkpath(QStringLiteral("old.dir")));
    for (const auto& [chosen, written] : cases) {
        SCOPED_TRACE(chosen);
        Save(Path(chosen));
        EXPECT_TRUE(errors.empty()) << LastError().toStdString();
        EXPECT_EQ(QString::fromStdString(C.FileName), Path(written));
        EXPECT_EQ(MainForm->SaveDialogMain.FileName, Path(written));
        const QByteArray file = Contents(Path(written));
        EXPECT_TRUE(file.startsWith(
            "% Simulation of Band Bending in Schottky Barrier Diode using Semiconductor\r\n"));
        EXPECT_TRUE(file.contains(("% File name: " + Path(written) + "\r\n").toUtf8()));
        // Every case expects the same count of CR-LF line ends, 14 + 999, however the name was
        // written.
        EXPECT_EQ(file.count("\r\n"), 14 + 999);
        // Only a name that was changed should leave nothing under the name the user chose; for
        // "same.BB" the two are one file.
        if (QString::fromUtf8(chosen) != QString::fromUtf8(written)) {
            EXPECT_FALSE(QFile::exists(Path(chosen)));
        }
    }
    // None of the forced names existed before. A name already ending in .BB is left to the
    // dialog's own overwrite prompt, so no question is recorded.
    EXPECT_TRUE(questions.empty());
}

TEST_F(SaveCommandTest, CancellingChangesNothing) {
    Save(Path("first.BB"));
    const QByteArray before = Contents(Path("first.BB"));
    ASSERT_FALSE(before.isEmpty());
    Save(std::nullopt);
    EXPECT_EQ(QString::fromStdString(C.FileName), Path("first.BB"));
    EXPECT_EQ(Contents(Path("first.BB")), before);
    // The cancelled dialog is recorded as well, so there are two.
    EXPECT_EQ(fileDialogs.size(), 2u);
    // The next save proposes the last name.
    EXPECT_EQ(fileDialogs[1].FileName, Path("first.BB"));
}

TEST_F(SaveCommandTest, AnExistingFileUnderTheForcedNameIsReplacedOnlyWhenConfirmed) {
    Write(Path("kept.BB"), "the user's own file");

    // answer is the fixture's reply to the next overwrite question; false declines it.
    answer = false;
    Save(Path("kept.txt"));
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_TRUE(questions[0].message.startsWith(Path("kept.BB") + " already exists."));
    EXPECT_EQ(Contents(Path("kept.BB")), "the user's own file");
    // A declined overwrite writes nothing and leaves the model's file name unset.
    EXPECT_TRUE(C.FileName.empty());

    answer = true;
    Save(Path("kept.txt"));
    // The same forced name prompts again, and this time the question is accepted.
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_TRUE(Contents(Path("kept.BB")).startsWith("% Simulation of Band Bending"));
    EXPECT_EQ(QString::fromStdString(C.FileName), Path("kept.BB"));

    // A name chosen with its extension was asked about by the dialog itself.
    Save(Path("kept.BB"));
    EXPECT_EQ(questions.size(), 2u);
}

TEST_F(SaveCommandTest, AFailedSaveNamesTheFile) {
    const QString missing = Path("no such folder/run.BB");
    Save(missing);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].caption, "bandbending");
    // The message adds the system's reason to the path, in parentheses.
    EXPECT_EQ(errors[0].message, "Cannot create file " + missing + " (No such file or directory)");
    // The model keeps the name, as the program always did.
    EXPECT_EQ(QString::fromStdString(C.FileName), missing);
}

// Forcing the extension onto a name that ends in a folder would write the hidden file ".BB" there.
TEST_F(SaveCommandTest, ANameThatEndsInAFolderIsRefused) {
    // Each spelling below resolves to a folder: a trailing slash, the bare folder name, "/." and
    // "/..". The last one names the temporary folder itself.
    ASSERT_TRUE(QDir(Path("")).mkpath(QStringLiteral("sub")));
    const QString cases[] = {Path("sub") + "/", Path("sub"), Path("sub") + "/.", Path("sub/..")};
    for (const QString& chosen : cases) {
        SCOPED_TRACE(chosen.toStdString());
        // The error list is cleared so that each case has to produce exactly one error of its own.
        errors.clear();
        Save(chosen);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(
            errors[0].message.toStdString(),
            ("Cannot create file " + chosen + " (it names a folder, not a file)").toStdString());
        EXPECT_TRUE(C.FileName.empty());
        // The listings include hidden entries, so a stray ".BB" in either folder would show up.
        EXPECT_EQ(QDir(Path("")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"sub"});
        EXPECT_TRUE(
            QDir(Path("sub")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
    EXPECT_TRUE(questions.empty());
}

}  // namespace
