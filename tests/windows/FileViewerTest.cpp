/*
 * Exercises the file viewer window through a fixture derived from FormsTest that gives each test
 * its own temporary directory. Choose sets the fixture's chosenFile, which the Open, Save and Save
 * As dialogs then answer with; an empty optional answers as cancelled. The tests read the outcome
 * from the document, the caption, FileNameFileViewer and the fixture's records of dialogs,
 * questions and errors. Together they cover reading plain, encoded, rich and damaged files, long
 * paragraphs held in blocks of at most kLongestBlock, saving as RTF, refusal of special or
 * oversized files, printing to PDF, and the shared clipboard.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <atomic>
#include <chrono>
#include <thread>

#include "gui/FormsFixture.h"
#include "gui/RichText.h"

namespace {

// One entry per QTextBlock. A text ending in a paragraph break gives a final empty string, and an
// empty document gives a single empty string.
QStringList Lines(const QTextDocument& document) {
    QStringList lines;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        lines << block.text();
    }
    return lines;
}

// The PDF information dictionary holds the job title as UTF-16 with a byte-order mark, or as
// an empty string.
QByteArray PdfTitle(const QString& title) {
    if (title.isEmpty()) {
        return "/Title ()";
    }
    QByteArray bytes("/Title (\xFE\xFF");
    for (const QChar c : title) {
        bytes.append(static_cast<char>(c.unicode() >> 8));
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
    }
    return bytes + ')';
}

class FileViewerTest : public FormsTest {
protected:
    // The base SetUp runs first so FormFileViewer exists. If the temporary directory could not be
    // made, the test stops here rather than writing elsewhere.
    void SetUp() override {
        FormsTest::SetUp();
        ASSERT_TRUE(directory_.isValid());
        viewer = FormFileViewer;
        edit = viewer->RichEditFileViewer;
    }
    // Every path the tests use lies in the per-test temporary directory, which QTemporaryDir
    // removes when the fixture is destroyed.
    QString Path(const char* name) const { return directory_.filePath(QString::fromUtf8(name)); }
    QString Text() const { return edit->toPlainText(); }
    // Decides what the next file dialog returns; std::nullopt makes it answer as cancelled.
    void Choose(const std::optional<QString>& path) { chosenFile = path; }
    // Appends at the very end through the editor, so the document counts as modified, unlike a
    // freshly opened file.
    void TypeText(const QString& text) {
        edit->moveCursor(QTextCursor::End);
        edit->insertPlainText(text);
    }
    // Opens a file through the dialog, as the user would.
    void OpenFile(const QString& path) {
        Choose(path);
        // Triggering the menu action runs the whole path the user takes: dialog, reading, caption
        // and file name.
        viewer->Open->trigger();
    }

    TFormFileViewer* viewer = nullptr;
    QTextEdit* edit = nullptr;

private:
    QTemporaryDir directory_;
};

// Four CRLF-terminated lines with tab-separated columns. Tests derive an LF-only copy and an
// unterminated copy from it.
const QByteArray kBandBendingFile =
    "% Simulation of Band Bending in Schottky Barrier Diode using Semiconductor\r\n"
    "% File name: /tmp/run.BB\r\n"
    "0\t-0.5\t0\r\n"
    "1\t-0.4895\t0.25\r\n";

TEST_F(FileViewerTest, StartsEmptyAndHiddenWithItsMenusAndDialogs) {
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_EQ(viewer->windowTitle(), "File Viewer");
    EXPECT_EQ(viewer->geometry(), QRect(205, 168, 703, 478));
    EXPECT_TRUE(viewer->FileNameFileViewer.isEmpty());
    // A new QTextDocument holds one empty block.
    EXPECT_EQ(Lines(*edit->document()), QStringList{""});
    EXPECT_EQ(viewer->centralWidget(), edit);
    EXPECT_EQ(edit->lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_TRUE(edit->acceptRichText());

    QStringList menus;
    for (QAction* action : viewer->menuBar()->actions()) {
        menus << action->text();
    }
    EXPECT_EQ(menus, QStringList({"File", "Edit"}));
    const auto captions = [](const QMenu* menu) {
        QStringList texts;
        for (const QAction* action : menu->actions()) {
            texts << action->objectName() + "=" + action->text();
        }
        return texts;
    };
    EXPECT_EQ(captions(viewer->File),
              QStringList({"Open=Open", "Save=Save", "SaveAs=Save As", "AllClear1=All Clear",
                           "Print=Print", "Exit=Exit"}));
    EXPECT_EQ(captions(viewer->Edit1), QStringList({"Cut=Cut", "Copy=Copy", "Paste=Paste"}));
    EXPECT_EQ(captions(viewer->PopupMenu1),
              QStringList({"CutPupUp=Cut", "CopyPupUp=Copy", "PastPupUp=Past"}));

    // The Filter string keeps description and pattern pairs separated by bars, and NameFilters
    // returns only the descriptive halves. Neither dialog asks before overwriting, which the Save
    // As test relies on.
    for (const TFileDialog* dialog :
         {&viewer->OpenDialogFileViewer, &viewer->SaveDialogFileViewer}) {
        EXPECT_EQ(dialog->Filter, "Band Bending (*.BB)|*.BB|All Files (*.*)|*.*");
        EXPECT_EQ(dialog->NameFilters(), QStringList({"Band Bending (*.BB)", "All Files (*.*)"}));
        EXPECT_EQ(dialog->FilterIndex, 1);
        EXPECT_FALSE(dialog->OverwritePrompt);
    }
    EXPECT_EQ(viewer->OpenDialogFileViewer.Kind, TFileDialog::Open);
    EXPECT_EQ(viewer->SaveDialogFileViewer.Kind, TFileDialog::Save);
}

TEST_F(FileViewerTest, TheMainWindowShowsItAndTheRightButtonOpensThePopupMenu) {
    MainForm->FileViewer->trigger();
    ASSERT_TRUE(viewer->isVisible());
    // The context-menu signal is emitted directly instead of simulating a right click. The popup
    // is hidden afterwards so it does not stay open past the test.
    emit edit->customContextMenuRequested(QPoint(10, 10));
    EXPECT_TRUE(viewer->PopupMenu1->isVisible());
    viewer->PopupMenu1->hide();
}

TEST_F(FileViewerTest, ABandBendingFileAppearsExactlyAsWritten) {
    // All three files must give the same lines. Splitting the CRLF text on CRLF gives four lines
    // and a trailing empty string; the unterminated file lacks that last empty block. Its .txt
    // name shows the extension does not change how text is read.
    const std::pair<const char*, QByteArray> cases[] = {
        {"crlf.BB", kBandBendingFile},
        {"lf.BB", QByteArray(kBandBendingFile).replace("\r\n", "\n")},
        {"no-final-line-end.txt", QByteArray(kBandBendingFile).chopped(2)},
    };
    for (const auto& [name, contents] : cases) {
        SCOPED_TRACE(name);
        Write(Path(name), contents);
        OpenFile(Path(name));
        EXPECT_TRUE(errors.empty()) << LastError().toStdString();
        QStringList expected = QString::fromLatin1(kBandBendingFile).split("\r\n");
        if (QByteArray(name).startsWith("no-final")) {
            expected.removeLast();
        }
        EXPECT_EQ(Lines(*edit->document()), expected);
        EXPECT_EQ(viewer->FileNameFileViewer, Path(name));
        EXPECT_EQ(viewer->windowTitle(), Path(name));
        // Loading a file must not count as an edit, and the busy cursor must be restored once
        // loading ends.
        EXPECT_FALSE(edit->document()->isModified());
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);  // the busy cursor is gone
    }
}

TEST_F(FileViewerTest, PlainTextIsShownInAFixedWidthFontAndRichTextInItsOwnFonts) {
    // Resolving the character format against the document's default font gives the font actually
    // used, and QFontInfo reports whether the matched font is fixed pitch.
    const auto fixedPitch = [this](int position) {
        QTextCursor cursor(edit->document());
        cursor.setPosition(position);
        return QFontInfo(cursor.charFormat().font().resolve(edit->document()->defaultFont()))
            .fixedPitch();
    };
    Write(Path("run.BB"), kBandBendingFile);
    OpenFile(Path("run.BB"));
    ASSERT_TRUE(errors.empty()) << LastError().toStdString();
    // The third position is a raw byte offset. Because each of the three preceding CRLFs is a
    // single character in the document, it lands six characters into the last data row.
    for (const int position : {1, 20, static_cast<int>(kBandBendingFile.indexOf("-0.4895")) + 1}) {
        SCOPED_TRACE(position);
        EXPECT_TRUE(fixedPitch(position));
    }
    // What is typed at the end takes the same font.
    TypeText("\n2\t-0.47\t0.5");
    // This is the position right after the last typed character.
    EXPECT_TRUE(fixedPitch(static_cast<int>(Text().size())));

    Write(Path("formatted.rtf"),
          "{\\rtf1\\ansi{\\fonttbl{\\f0\\froman Times New Roman;}}\\f0 Serif text\\par}");
    OpenFile(Path("formatted.rtf"));
    // The RTF asks for a roman font, so its text must not fall back to the fixed-pitch font used
    // for plain files.
    EXPECT_FALSE(fixedPitch(3));
}

// The file of the complaint: a megabyte without a single break, which Qt would lay out in one
// piece, in a time growing with the square of its length.
TEST_F(FileViewerTest, ALongUnbrokenParagraphIsLaidOutInStepsAndCopiedAndSavedWhole) {
    MainForm->FileViewer->trigger();
    // 1 << 20 = 1,048,576 bytes of 'x' with no space or break, wrapped in the smallest RTF that
    // holds a paragraph.
    const QByteArray word(1 << 20, 'x');
    const QByteArray file = "{\\rtf1\\ansi " + word + "\\par}";
    Write(Path("long.rtf"), file);
    OpenFile(Path("long.rtf"));
    ASSERT_TRUE(errors.empty()) << LastError().toStdString();
    const QTextDocument& document = *edit->document();
    // No block may exceed kLongestBlock characters, yet ParagraphTexts must give the text back as
    // one paragraph equal to the word.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        ASSERT_LE(block.text().size(), kLongestBlock) << "block " << block.blockNumber();
    }
    EXPECT_TRUE(ParagraphTexts(document) == QStringList{QString::fromLatin1(word)});

    // Open returned with the top laid out; the rest follows in steps between events.
    EXPECT_GT(document.begin().layout()->lineCount(), 0);
    // Right after Open, the last block has no lines yet. Events are pumped, each call for at most
    // 10 ms, until it has some. Needing more than one pass shows that layout was spread over
    // several turns of the event loop.
    EXPECT_EQ(document.lastBlock().layout()->lineCount(), 0);
    int passes = 0;
    while (document.lastBlock().layout()->lineCount() == 0 && passes < 1000000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ++passes;
    }
    EXPECT_GT(document.lastBlock().layout()->lineCount(), 0);
    EXPECT_GT(passes, 1);

    // Copied, it is one paragraph: as text, and as rich text pasted elsewhere.
    edit->selectAll();
    // Copy must put the whole text on the clipboard, and its HTML must paste back as a single
    // block, so internal block boundaries do not turn into paragraph breaks.
    viewer->Copy->trigger();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->text() == QString::fromLatin1(word));
    QTextDocument pasted;
    pasted.setHtml(copied->html());
    EXPECT_EQ(pasted.blockCount(), 1);
    EXPECT_TRUE(pasted.toPlainText() == QString::fromLatin1(word));

    // Saved, it is the file the paragraph makes in one block.
    Choose(Path("saved.rtf"));
    // The saved file must equal WriteRtf of a document read from the original RTF with the same
    // default font, that is, the paragraph written as one block.
    viewer->SaveAs->trigger();
    ASSERT_TRUE(errors.empty()) << LastError().toStdString();
    QTextDocument whole;
    whole.setDefaultFont(document.defaultFont());
    ASSERT_TRUE(ReadRtf(file, whole));
    EXPECT_TRUE(Contents(Path("saved.rtf")) == WriteRtf(whole));
}

TEST_F(FileViewerTest, ABreakTypedOrPastedIntoALongParagraphIsAParagraphBreak) {
    // Three times kLongestBlock characters without a break fill exactly three blocks.
    const QString line(3 * kLongestBlock, QChar(u'x'));
    Write(Path("line.txt"), line.toLatin1());
    OpenFile(Path("line.txt"));
    ASSERT_EQ(edit->document()->blockCount(), 3);
    const auto placeCursor = [this](int block, int offset) {
        QTextCursor cursor(edit->document()->findBlockByNumber(block));
        cursor.setPosition(cursor.position() + offset);
        edit->setTextCursor(cursor);
    };

    // Enter in the second block, where the paragraph continues, then a paste of two lines into
    // what follows, in the third block.
    placeCursor(1, 100);
    QTest::keyClick(edit, Qt::Key_Return);
    placeCursor(3, 50);
    QApplication::clipboard()->setText(QStringLiteral("pasted\nlines"));
    viewer->Paste->trigger();
    // Enter at offset 100 of block 1 breaks the line at kLongestBlock + 100. The rest of that
    // block becomes block 2, with kLongestBlock − 100 characters, so offset 50 of block 3 lies
    // kLongestBlock − 100 + 50 characters past the break. The pasted newline ends the second
    // paragraph with "pasted" and starts the third with "lines".
    const qsizetype enter = kLongestBlock + 100;
    const qsizetype paste = kLongestBlock - 100 + 50;
    const QStringList paragraphs{line.left(enter), line.mid(enter, paste) + "pasted",
                                 "lines" + line.mid(enter + paste)};
    EXPECT_TRUE(ParagraphTexts(*edit->document()) == paragraphs);

    // Saved and opened again, the same paragraphs.
    Choose(Path("saved.rtf"));
    viewer->SaveAs->trigger();
    // Reopening the saved RTF must give back the same three paragraphs, so the breaks are written
    // as real paragraph ends and the block seams are not.
    OpenFile(Path("saved.rtf"));
    EXPECT_TRUE(ParagraphTexts(*edit->document()) == paragraphs);

    // Undone, the paragraph is whole again.
    OpenFile(Path("line.txt"));
    placeCursor(1, 100);
    QTest::keyClick(edit, Qt::Key_Return);
    // Ctrl+Z after Enter must restore both the text and the original three-block split.
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(ParagraphTexts(*edit->document()) == QStringList{line});
    EXPECT_EQ(edit->document()->blockCount(), 3);
    EXPECT_TRUE(errors.empty()) << LastError().toStdString();
}

TEST_F(FileViewerTest, MovingEditingAndUndoingInALongParagraphKeepItOneParagraph) {
    const QString line(3 * kLongestBlock, QChar(u'x'));
    Write(Path("line.txt"), line.toLatin1());
    OpenFile(Path("line.txt"));
    ASSERT_EQ(edit->document()->blockCount(), 3);
    const auto paragraphs = [this] { return ParagraphTexts(*edit->document()); };

    // The cursor moved and a selection made over the whole paragraph, then typing at its end.
    edit->moveCursor(QTextCursor::Start);
    // Page and line moves, and a Shift selection across block seams, must insert or remove
    // nothing. Typing at the end extends the one paragraph.
    QTest::keyClick(edit, Qt::Key_PageDown);
    QTest::keyClick(edit, Qt::Key_Down);
    QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(edit, Qt::Key_Right);
    QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(edit, QStringLiteral("yz"));
    EXPECT_TRUE(paragraphs() == QStringList{line + "yz"});
    EXPECT_EQ(edit->document()->blockCount(), 3);

    // Backspace at the start of the second block joins two blocks, and nothing of the text.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    // The two backspaces above removed the typed "yz". Backspace at the start of block 1 then
    // merges it into block 0 without deleting a character, leaving two blocks and the same
    // paragraph.
    QTextCursor cursor(edit->document()->findBlockByNumber(1));
    edit->setTextCursor(cursor);
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->document()->blockCount(), 2);
    EXPECT_TRUE(paragraphs() == QStringList{line});
    // Undone, the blocks come back as they were; Enter in the second is a paragraph break.
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    // Undo restores the three-block split. Ctrl+Home and Ctrl+End only move the cursor, and Enter
    // five characters into block 1 breaks the paragraph at kLongestBlock + 5.
    ASSERT_EQ(edit->document()->blockCount(), 3);
    EXPECT_TRUE(paragraphs() == QStringList{line});
    QTest::keyClick(edit, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(paragraphs() == QStringList{line});
    cursor = QTextCursor(edit->document()->findBlockByNumber(1));
    cursor.setPosition(cursor.position() + 5);
    edit->setTextCursor(cursor);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(paragraphs() ==
                (QStringList{line.left(kLongestBlock + 5), line.mid(kLongestBlock + 5)}));
    EXPECT_TRUE(errors.empty()) << LastError().toStdString();
}

TEST_F(FileViewerTest, AFileOpensAtItsStartWhereverThePreviousOneWasScrolledTo) {
    MainForm->FileViewer->trigger();
    QByteArray lines;
    // 2000 rows give the vertical scroll bar a range, so moving the cursor to the end scrolls it
    // away from zero. The next file must then start at the top with the cursor at position 0.
    for (int row = 0; row < 2000; ++row) {
        lines += QByteArray::number(row) + "\t-0.4895\t0.25\r\n";
    }
    Write(Path("long.BB"), lines);
    OpenFile(Path("long.BB"));
    edit->moveCursor(QTextCursor::End);
    QScrollBar& scrollBar = *edit->verticalScrollBar();
    ASSERT_GT(scrollBar.value(), 0);
    Write(Path("other.BB"), lines);
    OpenFile(Path("other.BB"));
    EXPECT_EQ(edit->textCursor().position(), 0);
    EXPECT_EQ(scrollBar.value(), 0);
}

TEST_F(FileViewerTest, TextThatIsNotUtf8IsReadAsWindows1252) {
    // The first file is not valid UTF-8 and must decode to the expected Windows-1252 text, its
    // CRLF giving a trailing empty line. The second is valid UTF-8, is read as such, and has no
    // line end.
    Write(Path("latin.txt"), "\x93Schottky\x94 \xB5m caf\xE9\r\n");
    OpenFile(Path("latin.txt"));
    EXPECT_EQ(Lines(*edit->document()),
              QStringList({QString::fromUtf8("\u201CSchottky\u201D \u00B5m caf\u00E9"), ""}));
    Write(Path("utf8.txt"), "\xC2\xB5m caf\xC3\xA9");
    OpenFile(Path("utf8.txt"));
    EXPECT_EQ(Text(), QString::fromUtf8("\u00B5m caf\u00E9"));
}

TEST_F(FileViewerTest, RichTextIsShownWithItsFormatting) {
    Write(Path("formatted.rtf"),
          "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}}\n"
          "Plain {\\b bold} {\\i italic}\\par Second line\\par}");
    OpenFile(Path("formatted.rtf"));
    ASSERT_TRUE(errors.empty()) << LastError().toStdString();
    EXPECT_EQ(Lines(*edit->document()).mid(0, 2),
              QStringList({"Plain bold italic", "Second line"}));
    QTextCursor cursor(edit->document());
    // Positions count in the plain text "Plain bold italic", so 8 falls inside the bold word and
    // 14 inside the italic one.
    cursor.setPosition(8);  // inside "bold"
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
    cursor.setPosition(14);  // inside "italic"
    EXPECT_TRUE(cursor.charFormat().fontItalic());
    EXPECT_NE(cursor.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(viewer->windowTitle(), Path("formatted.rtf"));
}

TEST_F(FileViewerTest, DamagedRichTextShowsWhatCouldBeRead) {
    // The bytes include a NUL, so the length comes from sizeof minus the terminator rather than
    // from the first NUL.
    static constexpr char kJunkBytes[] = "\0\x01\xFF\\\\\\'zz\\u99999999999\\bin99999999999";
    const QByteArray kJunk(kJunkBytes, sizeof kJunkBytes - 1);
    const std::pair<const char*, QByteArray> cases[] = {
        {"truncated.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Times;}}\\pard kept text\\par more te"},
        {"unbalanced.rtf", "{\\rtf1 kept text}}}\\par}{{{"},
        {"junk.rtf", QByteArray("{\\rtf1 kept text\\par ") + kJunk},
    };
    // Each damaged file must open without an error, keep the text read before the damage, and show
    // its path in the caption.
    for (const auto& [name, contents] : cases) {
        SCOPED_TRACE(name);
        Write(Path(name), contents);
        OpenFile(Path(name));
        EXPECT_TRUE(errors.empty()) << LastError().toStdString();
        EXPECT_TRUE(Text().startsWith("kept text")) << Text().toStdString();
        EXPECT_EQ(viewer->windowTitle(), Path(name));
    }
}

TEST_F(FileViewerTest, CancellingADialogChangesNothing) {
    Write(Path("first.BB"), kBandBendingFile);
    OpenFile(Path("first.BB"));
    TypeText("edited");
    const QString text = Text();
    // Cancelling Open or Save As leaves text, name, caption and modified flag untouched. The three
    // dialogs counted are the first open and the two cancelled ones.
    for (QAction* action : {viewer->Open, viewer->SaveAs}) {
        SCOPED_TRACE(action->text().toStdString());
        Choose(std::nullopt);
        action->trigger();
        EXPECT_EQ(Text(), text);
        EXPECT_EQ(viewer->FileNameFileViewer, Path("first.BB"));
        EXPECT_EQ(viewer->windowTitle(), Path("first.BB"));
        EXPECT_TRUE(edit->document()->isModified());
    }
    // The file on disk is unchanged, since nothing was saved.
    EXPECT_EQ(Contents(Path("first.BB")), kBandBendingFile);
    EXPECT_EQ(fileDialogs.size(), 3u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(FileViewerTest, SaveWithoutANameAsksLikeSaveAsAndCancelDoesNothing) {
    TypeText("new notes");
    Choose(std::nullopt);
    // With no file name yet, Save shows a save dialog; cancelling it leaves the viewer untitled.
    viewer->Save->trigger();
    ASSERT_EQ(fileDialogs.size(), 1u);
    EXPECT_EQ(fileDialogs[0].Kind, TFileDialog::Save);
    EXPECT_TRUE(viewer->FileNameFileViewer.isEmpty());
    EXPECT_EQ(viewer->windowTitle(), "File Viewer");

    Choose(Path("notes"));
    // The second Save names a file with no extension, and the RTF goes to exactly that path.
    viewer->Save->trigger();
    EXPECT_TRUE(errors.empty()) << LastError().toStdString();
    EXPECT_EQ(viewer->FileNameFileViewer, Path("notes"));
    EXPECT_EQ(viewer->windowTitle(), Path("notes"));
    EXPECT_FALSE(edit->document()->isModified());
    // No extension is added, and the file holds RTF.
    const QByteArray written = Contents(Path("notes"));
    EXPECT_TRUE(written.startsWith("{\\rtf1"));
    EXPECT_TRUE(written.contains("new notes"));
    EXPECT_EQ(QFileInfo(Path("notes")).suffix(), "");
}

TEST_F(FileViewerTest, SaveAfterOpenWritesTheFileBackAsRichTextWithoutAsking) {
    Write(Path("run.BB"), kBandBendingFile);
    OpenFile(Path("run.BB"));
    TypeText("a remark");
    // A named document is saved without a dialog or question, and a .BB file is rewritten as RTF.
    viewer->Save->trigger();
    EXPECT_EQ(fileDialogs.size(), 1u);  // only the open dialog
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(errors.empty()) << LastError().toStdString();
    const QByteArray written = Contents(Path("run.BB"));
    EXPECT_TRUE(written.startsWith("{\\rtf1"));
    EXPECT_FALSE(edit->document()->isModified());
    EXPECT_EQ(viewer->windowTitle(), Path("run.BB"));

    // Opened again, it reads as the same lines.
    const QStringList lines = Lines(*edit->document());
    // The editor is cleared before reopening, so the comparison reflects what was read back from
    // the file.
    edit->clear();
    OpenFile(Path("run.BB"));
    EXPECT_EQ(Lines(*edit->document()), lines);
}

TEST_F(FileViewerTest, SaveAsOverwritesAnExistingFileWithoutAskingAndKeepsTheNameAsTyped) {
    Write(Path("existing.txt"), "old contents");
    TypeText("replacement");
    Choose(Path("existing.txt"));
    // No overwrite question is asked, and no .BB extension is appended to the typed name.
    viewer->SaveAs->trigger();
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(errors.empty()) << LastError().toStdString();
    EXPECT_TRUE(Contents(Path("existing.txt")).contains("replacement"));
    EXPECT_FALSE(QFile::exists(Path("existing.txt.BB")));
    EXPECT_EQ(viewer->windowTitle(), Path("existing.txt"));
}

TEST_F(FileViewerTest, AllClearThenSaveWritesAnEmptyDocumentOverTheFile) {
    Write(Path("run.BB"), kBandBendingFile);
    OpenFile(Path("run.BB"));
    // All Clear empties the text but keeps the name and caption and leaves the document
    // unmodified. Save then writes an empty RTF document over the opened file.
    viewer->AllClear1->trigger();
    EXPECT_EQ(Text(), "");
    EXPECT_FALSE(edit->document()->isModified());
    EXPECT_EQ(viewer->FileNameFileViewer, Path("run.BB"));
    EXPECT_EQ(viewer->windowTitle(), Path("run.BB"));
    viewer->Save->trigger();
    const QByteArray written = Contents(Path("run.BB"));
    EXPECT_TRUE(written.startsWith("{\\rtf1"));
    OpenFile(Path("run.BB"));
    EXPECT_EQ(Text(), "");
    EXPECT_TRUE(errors.empty()) << LastError().toStdString();
}

TEST_F(FileViewerTest, ExitOnlyHidesAndKeepsTextNameAndCaption) {
    Write(Path("run.BB"), kBandBendingFile);
    MainForm->FileViewer->trigger();
    OpenFile(Path("run.BB"));
    TypeText("unsaved");
    const QString text = Text();
    // Exit only hides the window. The global still points at the same viewer, which returns with
    // its unsaved text and modified flag.
    viewer->Exit->trigger();
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_TRUE(MainForm->isVisible());
    EXPECT_EQ(FormFileViewer, viewer);
    MainForm->FileViewer->trigger();
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(Text(), text);
    EXPECT_EQ(viewer->FileNameFileViewer, Path("run.BB"));
    EXPECT_EQ(viewer->windowTitle(), Path("run.BB"));
    EXPECT_TRUE(edit->document()->isModified());
}

TEST_F(FileViewerTest, AFailedOpenLeavesNameTextAndCaptionAsTheyWere) {
    Write(Path("run.BB"), kBandBendingFile);
    OpenFile(Path("run.BB"));
    TypeText("edited");
    const QString text = Text();
    // The missing file gives one error with the "bandbending" caption and a message ending in a
    // full stop, and everything else stays as it was.
    OpenFile(Path("missing.BB"));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].caption, "bandbending");
    EXPECT_EQ(errors[0].message, "Cannot open file " + Path("missing.BB") + ".");
    EXPECT_EQ(viewer->FileNameFileViewer, Path("run.BB"));
    EXPECT_EQ(viewer->windowTitle(), Path("run.BB"));
    EXPECT_EQ(Text(), text);
    EXPECT_TRUE(edit->document()->isModified());

    // Save still goes to the file the user sees, never to the name that failed.
    viewer->Save->trigger();
    EXPECT_FALSE(QFile::exists(Path("missing.BB")));
    EXPECT_TRUE(Contents(Path("run.BB")).contains("edited"));
}

// Reading a FIFO would wait for a writer that never comes, and a device such as /dev/zero never
// ends: only regular files are opened, and none larger than 256 MB.
TEST_F(FileViewerTest, OpenRefusesWhatIsNotARegularFileOrTooLarge) {
    const QString fifo = Path("pipe.BB");
    // The FIFO is made inside the temporary directory, so it is removed with it.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString large = Path("large.BB");
    Write(large, "");
    // One byte over 256 × 1024 × 1024 = 268,435,456.
    ASSERT_TRUE(QFile::resize(large, 256 * 1024 * 1024 + 1));  // sparse: takes no disk space
    const std::pair<QString, QString> cases[] = {
        {fifo, "not a regular file"},
        {QStringLiteral("/dev/zero"), "not a regular file"},
        {Path("."), "not a regular file"},
        {large, "larger than 256 MB"},
    };
    Write(Path("run.BB"), kBandBendingFile);
    OpenFile(Path("run.BB"));
    const QString text = Text();
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path.toStdString());
        // Should Open wait on the FIFO after all, a writer comes along and closes it, so the test
        // fails instead of hanging.
        std::atomic<bool> returned{false};
        // The path is copied into target. For cases other than the FIFO the loop never runs and
        // the thread ends at once. For the FIFO, a non-blocking write-only open fails while no
        // reader has it open, so the loop retries until Open opens it for reading or Open returns.
        std::thread writer([&, target = path] {
            while (target == fifo && !returned) {
                const int descriptor =
                    open(QFile::encodeName(target).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (descriptor >= 0) {
                    close(descriptor);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        OpenFile(path);
        // Set once Open is back so the writer stops retrying. The join precedes the assertions, so
        // the thread never outlives the locals it captured by reference.
        returned = true;
        writer.join();
        // Exactly one error per case, cleared so that the next case counts from zero.
        ASSERT_EQ(errors.size(), 1u);
        // No full stop is added after a closing parenthesis.
        EXPECT_EQ(errors[0].message.toStdString(),
                  ("Cannot open file " + path + " (" + reason + ")").toStdString());
        errors.clear();
        EXPECT_EQ(viewer->FileNameFileViewer, Path("run.BB"));
        EXPECT_EQ(Text(), text);
    }
}

TEST_F(FileViewerTest, AFailedSaveReportsTheFileAndKeepsTheViewerAsItWas) {
    TypeText("precious");
    // A directory, and a path under directories that do not exist, can neither be created as a
    // file.
    ASSERT_TRUE(QDir(Path("")).mkdir(QStringLiteral("folder")));
    const QString targets[] = {Path("folder"), Path("no/such/dir/file.rtf")};
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        errors.clear();
        Choose(target);
        viewer->SaveAs->trigger();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors[0].message.startsWith("Cannot create file " + target))
            << errors[0].message.toStdString();
        // A failed save must not adopt the target as the file name or caption, and the text stays
        // modified.
        EXPECT_TRUE(viewer->FileNameFileViewer.isEmpty());
        EXPECT_EQ(viewer->windowTitle(), "File Viewer");
        EXPECT_TRUE(edit->document()->isModified());
        EXPECT_EQ(Text(), "precious");
    }
    // The viewer is still usable.
    Choose(Path("saved.rtf"));
    viewer->SaveAs->trigger();
    // errors still holds the last failure from the loop, so a count of one means the successful
    // save added none.
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(Contents(Path("saved.rtf")).contains("precious"));
}

TEST_F(FileViewerTest, PrintingIsCancelledOrPrintsEveryPageUnderTheFileName) {
    const QString pdf = Path("text.pdf");
    bool confirm = false;
    // The fixture's printerSetup configures the printer and returns whether to print. Here it
    // sends output to a PDF file, and returning false acts as cancel, so no file appears.
    printerSetup = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return confirm;
    };
    viewer->Print->trigger();
    EXPECT_FALSE(QFile::exists(pdf));

    // Before any file is opened the job has no title.
    confirm = true;
    // Typed text alone, with no file opened, prints one page under an empty title.
    TypeText("one short line");
    viewer->Print->trigger();
    EXPECT_TRUE(errors.empty()) << LastError().toStdString();
    QByteArray printed = Contents(pdf);
    EXPECT_TRUE(printed.startsWith("%PDF"));
    EXPECT_TRUE(printed.contains(PdfTitle(QString())));
    // Matching "/Type /Page" followed by a newline counts page objects but not the "/Type /Pages"
    // tree node.
    EXPECT_EQ(printed.count("/Type /Page\n"), 1);

    // A long file runs over several pages, under its name.
    QByteArray longFile;
    // 300 rows are more than three pages' worth, and the job title is now the opened file's path.
    for (int row = 0; row < 300; ++row) {
        longFile += QByteArray::number(row) + "\t-0.4895\t0.25\r\n";
    }
    Write(Path("long.BB"), longFile);
    OpenFile(Path("long.BB"));
    viewer->Print->trigger();
    EXPECT_TRUE(errors.empty()) << LastError().toStdString();
    printed = Contents(pdf);
    EXPECT_TRUE(printed.contains(PdfTitle(Path("long.BB"))));
    EXPECT_GT(printed.count("/Type /Page\n"), 3);
}

TEST_F(FileViewerTest, APrinterThatCannotStartIsReported) {
    // The output file would go into a directory that does not exist, so printing cannot start and
    // one error names that file.
    printerSetup = [this](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(Path("no/such/dir/out.pdf"));
        return true;
    };
    viewer->Print->trigger();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "Cannot print to file " + Path("no/such/dir/out.pdf") + ".");
}

TEST_F(FileViewerTest, MenuBarAndPopupItemsShareTheClipboard) {
    // Each pair is the menu bar item and the popup item for the same command, both reached through
    // pointers to members.
    const std::pair<QAction * TFormFileViewer::*, QAction * TFormFileViewer::*> pairs[] = {
        {&TFormFileViewer::Cut, &TFormFileViewer::CutPupUp},
        {&TFormFileViewer::Copy, &TFormFileViewer::CopyPupUp},
    };
    QClipboard* clipboard = QApplication::clipboard();
    for (const auto& [menuItem, popupItem] : pairs) {
        for (QAction* TFormFileViewer::*item : {menuItem, popupItem}) {
            SCOPED_TRACE((viewer->*item)->objectName().toStdString());
            edit->setPlainText("alpha beta");
            // The clipboard is preset to unrelated text, so finding "beta" afterwards proves the
            // triggered item put it there.
            clipboard->setText("unrelated");
            QTextCursor cursor = edit->textCursor();
            // Anchor at 6 and position at 10 select "beta". Cut leaves "alpha ", and Copy leaves
            // the text whole.
            cursor.setPosition(6);
            cursor.setPosition(10, QTextCursor::KeepAnchor);
            edit->setTextCursor(cursor);
            (viewer->*item)->trigger();
            EXPECT_EQ(clipboard->text(), "beta");
            EXPECT_EQ(Text(), (menuItem == &TFormFileViewer::Cut) ? "alpha " : "alpha beta");
        }
    }
    for (QAction* paste : {viewer->Paste, viewer->PastPupUp}) {
        SCOPED_TRACE(paste->objectName().toStdString());
        edit->setPlainText("alpha beta");
        clipboard->setText("gamma");
        QTextCursor cursor = edit->textCursor();
        // Selecting 0..5 covers "alpha", so either paste item replaces it with the clipboard's
        // "gamma".
        cursor.setPosition(0);
        cursor.setPosition(5, QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
        paste->trigger();
        EXPECT_EQ(Text(), "gamma beta");
    }
}

}  // namespace
