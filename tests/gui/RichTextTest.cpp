/*
 * Checks the rich-text functions. These tell RTF from plain text, decode plain text and load a
 * file as the viewer does, splitting long paragraphs into blocks of at most kLongestBlock and
 * joining them again when written. They also read RTF text and character and paragraph formats,
 * write RTF, and survive damaged or hostile input within the stated limits. The helpers turn a
 * QTextDocument into comparable values: block texts, the format at a position or of a text, and a
 * per-character description of how it shows. Many tests write, read and write again, and require
 * the two written files to be equal.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gui/RichText.h"

namespace {

// Expectations with accents, symbols and emoji are written as UTF-8 literals and converted here.
QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Compared as std::string, so gtest prints the text of a mismatch.
std::string Show(const QString& text) {
    return text.toStdString();
}

// One entry per QTextBlock, not per paragraph: a long paragraph loaded by LoadDocument spans
// several blocks, which ParagraphTexts joins instead.
QStringList Blocks(const QTextDocument& document) {
    QStringList blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        blocks << block.text();
    }
    return blocks;
}

// A failed read is reported without stopping the test, and the document is returned anyway so the
// test can report what it then finds.
std::unique_ptr<QTextDocument> Read(const QByteArray& rtf) {
    auto document = std::make_unique<QTextDocument>();
    EXPECT_TRUE(ReadRtf(rtf, *document));
    return document;
}

// The format of the character at a position of the document.
QTextCharFormat FormatAt(const QTextDocument& document, int position) {
    // The fragments of the block holding the position are scanned for the one whose half-open
    // range contains it.
    const QTextBlock block = document.findBlock(position);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (position >= fragment.position() && position < fragment.position() + fragment.length()) {
            return fragment.charFormat();
        }
    }
    // Reached for the position of a paragraph separator or one past the end, since no fragment
    // covers it; an empty format follows the failure.
    ADD_FAILURE() << "no character at " << position;
    return {};
}

// The format of the first character of the first place the text appears.
QTextCharFormat FormatOf(const QTextDocument& document, const QString& text) {
    // The search is case-sensitive and starts at the document's beginning, so only the first
    // occurrence counts.
    const QTextCursor found = document.find(text, 0, QTextDocument::FindCaseSensitively);
    if (found.isNull()) {
        ADD_FAILURE() << "\"" << Show(text) << "\" is not in the document";
        return {};
    }
    // selectionStart is the position of the found text's first character.
    return FormatAt(document, found.selectionStart());
}

// How each character shows on screen: its format over the document's default font. Point sizes
// are what the user sees; a pixel size counts at 96 pixels per inch.
std::vector<std::string> Looks(const QTextDocument& document) {
    // Each paragraph adds an entry "paragraph <alignment>" and then one entry per character, such
    // as "b Liberation Serif 12.00pt bold auto".
    std::vector<std::string> looks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const char* alignment = "left";
        // Centre is tested before justify and justify before right. A block with no horizontal
        // flag, or only AlignLeft, stays "left".
        const Qt::Alignment a = block.blockFormat().alignment();
        if (a & Qt::AlignHCenter) {
            alignment = "centre";
        } else if (a & Qt::AlignJustify) {
            alignment = "justify";
        } else if (a & Qt::AlignRight) {
            alignment = "right";
        }
        looks.push_back(std::string("paragraph ") + alignment);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // resolve fills in whatever the format leaves unset from the default font, so an
            // unformatted run and a run set explicitly to the default describe alike.
            const QFont font = format.font().resolve(document.defaultFont());
            // A font sized in pixels has no point size (pointSizeF is -1). At 96 pixels per inch a
            // pixel is 72/96 = 0.75 points, so a 12-pixel font shows as 9.00pt.
            const double points =
                font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 0.75;
            char size[32];
            std::snprintf(size, sizeof size, "%.2fpt", points);
            std::string look = font.family().toStdString() + " " + size;
            // Anything heavier than Medium counts as bold, the same line the weight test draws.
            look += font.weight() > QFont::Medium ? " bold" : "";
            look += font.italic() ? " italic" : "";
            look += font.underline() ? " underline" : "";
            // NoBrush stands for the automatic colour. Any other brush gives its #rrggbb name,
            // such as #ff0000.
            look += format.foreground().style() == Qt::NoBrush
                        ? std::string(" auto")
                        : " " + format.foreground().color().name().toStdString();
            // One entry per character, so documents that split the same text into different
            // fragments still compare equal.
            for (const QChar c : fragment.text()) {
                looks.push_back(QString(c).toStdString() + " " + look);
            }
        }
    }
    return looks;
}

// ----------------------------------------------------------------------------------------------
// Telling RTF from text

TEST(LooksLikeRtf, WantsTheHeaderAfterWhiteSpaceAndByteOrderMark) {
    // Only an exact lower-case "{\rtf" counts. White space and a whole UTF-8 byte-order mark may
    // come before it. A space after the brace, capitals, other text first or a mark cut short each
    // reject the bytes.
    const std::pair<QByteArray, bool> cases[] = {
        {"{\\rtf1\\ansi Hello}", true},
        {"{\\rtf", true},
        {"  \r\n\t{\\rtf1 x}", true},
        {"\uFEFF{\\rtf1 x}", true},
        {"\uFEFF\r\n{\\rtf1 x}", true},
        {"", false},
        {"{\\rt", false},
        {"{ \\rtf1 x}", false},
        {"{\\RTF1 x}", false},
        {"x{\\rtf1 x}", false},
        {"\xEF\xBB{\\rtf1 x}", false},
        {"% Simulation of Band Bending\r\n0\t1\t2\r\n", false},
    };
    for (const auto& [bytes, rtf] : cases) {
        SCOPED_TRACE(bytes.toStdString());
        EXPECT_EQ(LooksLikeRtf(bytes), rtf);
    }
}

// ----------------------------------------------------------------------------------------------
// Plain text

TEST(DecodePlainText, ReadsUtf8WhenValidAndWindows1252Otherwise) {
    // Valid UTF-8, with or without a mark, decodes as UTF-8 and the mark is dropped. A single
    // invalid byte anywhere makes the whole input Windows-1252, so even a valid two-byte sequence
    // then gives two characters. Overlong forms, encoded surrogates, values past U+10FFFF and cut
    // sequences count as invalid. After a mark, a broken sequence becomes U+FFFD instead of
    // switching encodings. NUL is kept as a character.
    const std::pair<QByteArray, QString> cases[] = {
        {"plain ASCII", U("plain ASCII")},
        {"Gr\u00FC\u00DF \u20AC \U0001F60A", U("Grüß € 😊")},
        {"\uFEFFwith mark \u00E9", U("with mark é")},
        {"\uFEFF", U("")},
        {"\x93quoted\x94 5 \xB5m caf\xE9", U("“quoted” 5 µm café")},
        {"\x80\x85\x8A\x99\x9F", U("€…Š™Ÿ")},
        // Undefined in Windows-1252: the C1 control of the same value.
        {"\x81\x8D\x8F\x90\x9D", U("\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D")},
        // Mixed: one byte that is not UTF-8 makes the whole file Windows-1252.
        {"caf\xE9 \u00E9", U("café Ã©")},
        // Overlong, encoded surrogate, beyond U+10FFFF, cut short: not UTF-8.
        {"\xC0\xAF", U("À¯")},
        {"\xED\xA0\x80", U("í\u00A0€")},
        {"\xF4\x90\x80\x80", U("ô\xC2\x90€€")},
        {"\xE2\x82", U("â‚")},
        // A byte-order mark says UTF-8 even when a sequence is broken.
        {"\uFEFFok \xE9", U("ok \uFFFD")},
        {QByteArray("a\0b", 3), QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b")},
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(bytes.toStdString());
        EXPECT_EQ(Show(DecodePlainText(bytes)), Show(text));
    }
}

// Every high byte alone is compared with Qt's own Windows-1252 decoder, where the build has one.
TEST(DecodePlainText, AgreesWithQtsWindows1252TableOnEveryByte) {
    QStringDecoder reference("windows-1252");
    if (!reference.isValid()) {
        GTEST_SKIP() << "Qt has no Windows-1252 decoder here";
    }
    // The five bytes Windows-1252 leaves undefined, as the C1 characters of the same value;
    // QChar(byte) finds exactly these in the string.
    const QString undefined = U("\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D");
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        SCOPED_TRACE(byte);
        const QByteArray bytes(1, static_cast<char>(byte));
        const QString decoded = DecodePlainText(bytes);
        ASSERT_EQ(decoded.size(), 1);
        // For these bytes the decoded code point must equal the byte value, such as U+0081 for
        // 0x81.
        if (undefined.contains(QChar(byte))) {
            EXPECT_EQ(decoded[0].unicode(), byte);
        } else {
            // Clears anything the decoder kept from the previous byte, so each byte is decoded
            // alone.
            reference.resetState();
            EXPECT_EQ(decoded, QString(reference(bytes)));
        }
    }
}

TEST(DecodePlainText, EndsALineAtCrLfLfAndLoneCr) {
    // CRLF is one line end, and a lone CR or LF is one each. So "a\r\r\nb" has an empty line, the
    // first CR standing alone before the CRLF, and "\n\r" is two ends, not one.
    const std::pair<QByteArray, QString> cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},         {"a\nb", "a\nb"},     {"a\rb\r", "a\nb\n"},
        {"a\r\r\nb\n\rc", "a\n\nb\n\nc"}, {"\r\n\r\n", "\n\n"},
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(bytes.toStdString());
        EXPECT_EQ(Show(DecodePlainText(bytes)), Show(text));
    }
}

TEST(LoadDocument, ShowsABandBendingFileOneLinePerLine) {
    // CRLF line ends, a Windows-1252 byte in a comment line, an empty line and no end after the
    // last line: each line gives a block and the empty line an empty block.
    const QByteArray file =
        "% Simulation of Band Bending in Schottky Barrier Diode\r\n"
        "% Temperature 300 K, \xB5m scale\r\n"
        "0\t-0.5\t0\r\n"
        "1\t-0.4895\t0.25\r\n"
        "\r\n"
        "2\t-4.8E-5\t1.5E18";
    QTextDocument document;
    document.setPlainText(QStringLiteral("previous"));
    // The document already holds text, so this also checks that loading replaces it.
    ASSERT_TRUE(LoadDocument(file, document));
    EXPECT_EQ(Blocks(document),
              (QStringList{U("% Simulation of Band Bending in Schottky Barrier Diode"),
                           U("% Temperature 300 K, µm scale"), U("0\t-0.5\t0"),
                           U("1\t-0.4895\t0.25"), U(""), U("2\t-4.8E-5\t1.5E18")}));
    // A load is no edit: the document stays unmodified and there is nothing to undo.
    EXPECT_FALSE(document.isModified());
    EXPECT_FALSE(document.isUndoAvailable());

    // With lone LF or lone CR the final line end yields a last empty block, so "one", an empty
    // line, "three" and an end give four blocks.
    for (const QByteArray& lineEnd : {QByteArray("\n"), QByteArray("\r")}) {
        ASSERT_TRUE(LoadDocument("one" + lineEnd + lineEnd + "three" + lineEnd, document));
        EXPECT_EQ(Blocks(document), (QStringList{"one", "", "three", ""}));
    }
}

TEST(LoadDocument, ReadsRtfAsRichText) {
    QTextDocument document;
    // A byte-order mark and a space before the header still make this RTF, so the bold group comes
    // back as bold.
    ASSERT_TRUE(LoadDocument("\xEF\xBB\xBF {\\rtf1 plain {\\b bold}\\par next}", document));
    EXPECT_EQ(Blocks(document), (QStringList{"plain bold", "next"}));
    EXPECT_EQ(FormatOf(document, "bold").fontWeight(), QFont::Bold);
    EXPECT_NE(FormatOf(document, "plain").fontWeight(), QFont::Bold);
}

// ----------------------------------------------------------------------------------------------
// Long paragraphs: shown in blocks of bounded length, the text kept whole

// Where the blocks of a long paragraph end.
enum class Cut {
    AtTheLimit,         // any place is as good as another
    AfterWhiteSpace,    // where a line may end anyway
    BetweenCharacters,  // never inside a character of several code units
};

// One long-paragraph case: the file's bytes, the one paragraph they must read as, and where its
// blocks may end.
struct LongParagraph {
    const char* name;
    QByteArray file;
    QString text;  // the file's one paragraph
    Cut cut;
};

// A megabyte in one paragraph, in the ways a file can hold it.
std::vector<LongParagraph> LongParagraphs() {
    // The cases run from about ten thousand code units to a megabyte. The tests below need each of
    // them to take more than one block.
    const QByteArray word(1 << 20, 'x');
    // 256 groups of 4096 characters, alternately bold and italic: 2^8 × 2^12 = 2^20 characters,
    // the size of the expected string, with a format change every 4096.
    QByteArray formattedWord = "{\\rtf1\\ansi ";
    for (int i = 0; i < 256; ++i) {
        formattedWord += (i % 2 == 0 ? "{\\b " : "{\\i ") + QByteArray(4096, 'y') + "}";
    }
    QByteArray words;
    // Appends until there are at least 2^20 bytes. The double spaces and tabs give runs of white
    // space of several kinds where a block may end.
    while (words.size() < (1 << 20)) {
        words += "band " + QByteArray::number(words.size()) + "  bending\t";
    }
    // Each "e" carries two combining marks, so a cut just before a mark would part it from its
    // base.
    const QString marks = U("e\u0301\u0302").repeated(5000);
    // After one "a", 5000 characters that each take a high and a low surrogate; a cut between the
    // two would split one character across blocks.
    const QString pairs = U("a") + U("😊").repeated(5000);
    // U+3000 is white space, so these may be cut after it like the ASCII words.
    const QString ideographic = U("日本語です\u3000").repeated(3000);
    // No-break, narrow no-break and figure spaces: the expected cut is at the limit, as for text
    // with no space at all.
    const QString noBreak = U("1\u00A0nm\u202Fx\u2007").repeated(5000);
    // The plain-text cases give their text as UTF-8, so the expected string is the same text.
    return {
        {"an unbroken RTF paragraph", "{\\rtf1\\ansi " + word + "\\par}", QString::fromLatin1(word),
         Cut::AtTheLimit},
        {"an unbroken RTF paragraph changing format", formattedWord + "}",
         QString(1 << 20, QChar(u'y')), Cut::AtTheLimit},
        {"an unbroken line of plain text", word, QString::fromLatin1(word), Cut::AtTheLimit},
        {"euro signs as RTF escapes", "{\\rtf1 " + QByteArray("\\u8364?").repeated(150000) + "}",
         QString(150000, QChar(0x20AC)), Cut::AtTheLimit},
        {"no-break spaces", noBreak.toUtf8(), noBreak, Cut::AtTheLimit},
        {"words", "{\\rtf1 " + words + "}", QString::fromLatin1(words), Cut::AfterWhiteSpace},
        {"ideographic spaces", ideographic.toUtf8(), ideographic, Cut::AfterWhiteSpace},
        {"combining marks", marks.toUtf8(), marks, Cut::BetweenCharacters},
        {"surrogate pairs", pairs.toUtf8(), pairs, Cut::BetweenCharacters},
    };
}

TEST(LoadDocument, ShowsALongParagraphInBlocksOfBoundedLengthAndWritesItWhole) {
    for (const LongParagraph& paragraph : LongParagraphs()) {
        SCOPED_TRACE(paragraph.name);
        QTextDocument document;
        ASSERT_TRUE(LoadDocument(paragraph.file, document));
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            // No block is longer than the limit, and every block but the first is marked as
            // continuing the one before.
            ASSERT_LE(block.text().size(), kLongestBlock) << "block " << block.blockNumber();
            ASSERT_EQ(ContinuesParagraph(block), block != document.begin());
        }
        // ParagraphTexts joins the continuing blocks into one string. EXPECT_TRUE prints only the
        // expression, not a megabyte of text, on failure.
        EXPECT_TRUE(ParagraphTexts(document) == QStringList{paragraph.text});

        // Saved, it is one paragraph again: for RTF, exactly the file the paragraph makes in
        // one block.
        const QByteArray rtf = WriteRtf(document);
        // Exactly one paragraph mark: the blocks of the load are written as one paragraph, not as
        // several.
        EXPECT_EQ(rtf.count("\\par\r\n"), 1);
        QTextDocument again;
        ASSERT_TRUE(ReadRtf(rtf, again));
        EXPECT_TRUE(Blocks(again) == QStringList{paragraph.text});
        // Only RTF input can be read directly with ReadRtf: writing the split document must give
        // exactly what writing the same file read into one block gives.
        if (LooksLikeRtf(paragraph.file)) {
            EXPECT_TRUE(rtf == WriteRtf(*Read(paragraph.file)));
        }
    }
}

TEST(LoadDocument, CutsALongParagraphAfterWhiteSpaceOrBetweenWholeCharacters) {
    for (const LongParagraph& paragraph : LongParagraphs()) {
        SCOPED_TRACE(paragraph.name);
        QTextDocument document;
        ASSERT_TRUE(LoadDocument(paragraph.file, document));
        // The loop below starts at the second block, so at least two blocks are needed for it to
        // check anything.
        ASSERT_GT(document.blockCount(), 1);
        for (QTextBlock block = document.begin().next(); block.isValid(); block = block.next()) {
            SCOPED_TRACE(block.blockNumber());
            const QString before = block.previous().text();
            const QString text = block.text();
            // In the second half of the block before, where a line could end anyway.
            ASSERT_GT(before.size(), kLongestBlock / 2);
            switch (paragraph.cut) {
                case Cut::AtTheLimit:
                    // With no place to break, a block is filled to exactly kLongestBlock.
                    ASSERT_EQ(before.size(), kLongestBlock);
                    break;
                case Cut::AfterWhiteSpace:
                    // The whole run of white space stays at the end of the earlier block, and the
                    // next block starts with the word after it.
                    ASSERT_TRUE(before.back().isSpace() && !text.front().isSpace());
                    break;
                case Cut::BetweenCharacters:
                    // A low surrogate or a combining mark belongs to the character before, so
                    // neither may start a block.
                    ASSERT_FALSE(text.front().isLowSurrogate());
                    ASSERT_FALSE(text.front().isMark());
                    break;
            }
        }
    }
}

TEST(LoadDocument, KeepsShortParagraphsInOneBlockEach) {
    // One block short of the limit, and at it, in a file of several paragraphs.
    const QByteArray atLimit(kLongestBlock, 'z');
    QTextDocument document;
    // The second line is exactly kLongestBlock long and the third one character longer; the final
    // newline adds an empty last paragraph.
    ASSERT_TRUE(LoadDocument("short\n" + atLimit + "\n" + atLimit + "z\n", document));
    ASSERT_EQ(Blocks(document),
              (QStringList{"short", QString::fromLatin1(atLimit), QString::fromLatin1(atLimit),
                           QStringLiteral("z"), ""}));
    // The extra "z" is the fourth block, and it continues the third line's paragraph.
    EXPECT_TRUE(ContinuesParagraph(document.findBlockByNumber(3)));
    // Joined again, the "z" is back on its paragraph and there are four paragraphs for five
    // blocks.
    EXPECT_EQ(ParagraphTexts(document), (QStringList{"short", QString::fromLatin1(atLimit),
                                                     QString::fromLatin1(atLimit + "z"), ""}));
}

TEST(LoadDocument, ShowsPlainTextInAFixedWidthFontAndRtfInItsOwn) {
    QTextDocument document;
    // A proportional default font, so a fixed-pitch result can only come from what LoadDocument
    // sets.
    document.setDefaultFont(QFont(QStringLiteral("Liberation Serif"), 12));
    ASSERT_TRUE(LoadDocument("0\t-0.5\t0\r\n10\t-0.4895\t0.25\r\n\r\n", document));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        SCOPED_TRACE(block.blockNumber());
        // Empty lines too, so that what is typed there is in the same font.
        EXPECT_TRUE(
            QFontInfo(block.charFormat().font().resolve(document.defaultFont())).fixedPitch());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QFont font = it.fragment().charFormat().font().resolve(document.defaultFont());
            EXPECT_TRUE(QFontInfo(font).fixedPitch()) << font.family().toStdString();
            // The family changes but the size stays the default's 12 points.
            EXPECT_EQ(font.pointSizeF(), 12);
        }
    }
    // Saved, the text keeps its font.
    EXPECT_TRUE(WriteRtf(document).contains("{\\f1\\fmodern Liberation Mono;}"));

    // The same document is reused: loading RTF must not keep the fixed-width font set for the
    // plain text before.
    ASSERT_TRUE(
        LoadDocument("{\\rtf1{\\fonttbl{\\f0\\froman Liberation Serif;}}\\f0 text}", document));
    const QFont rtf = FormatOf(document, "text").font().resolve(document.defaultFont());
    EXPECT_EQ(rtf.family(), "Liberation Serif");
    EXPECT_FALSE(QFontInfo(rtf).fixedPitch());
}

TEST(JoinParagraphs, MakesEachParagraphOneBlock) {
    // Three times the limit, so the line takes at least three blocks and the document with "first"
    // and "last" more than three.
    const QByteArray line(3 * kLongestBlock, 'x');
    QTextDocument document;
    ASSERT_TRUE(LoadDocument("first\n" + line + "\nlast", document));
    ASSERT_GT(document.blockCount(), 3);
    JoinParagraphs(document);
    // After the join there is one block per line again, and none of them continues another.
    EXPECT_EQ(Blocks(document), (QStringList{"first", QString::fromLatin1(line), "last"}));
    EXPECT_FALSE(ContinuesParagraph(document.findBlockByNumber(1)));
}

TEST(EndContinuations, MakesABreakInsertedIntoAContinuingBlockAParagraphBreak) {
    // Three times the limit, so the second block continues the first.
    const QString line(3 * kLongestBlock, QChar(u'x'));
    QTextDocument document;
    ASSERT_TRUE(LoadDocument(line.toLatin1(), document));
    const QTextBlock second = document.findBlockByNumber(1);
    ASSERT_TRUE(ContinuesParagraph(second));
    // As a paste breaks a line: the new block takes the format of the block it was cut from.
    const int at = second.position() + 10;
    QTextCursor cursor(&document);
    // Ten characters into the second block.
    cursor.setPosition(at);
    cursor.insertText(QStringLiteral("\ntyped"));
    // Right after the insert the new block still carries the continuation mark, so there is still
    // only one paragraph.
    ASSERT_EQ(ParagraphTexts(document).size(), 1);

    // A range wider than the edit's leaves the blocks of the load as they were.
    EndContinuations(document, 0, document.characterCount());
    // The insertion point's offset in the whole paragraph: 10 into the second block plus the whole
    // first block. With a full first block this is kLongestBlock + 10.
    const int offset = at - static_cast<int>(document.findBlockByNumber(1).position()) +
                       static_cast<int>(document.begin().text().size());
    // The paragraph breaks at that offset, and the inserted "typed" starts the second paragraph
    // ahead of the rest of the line.
    EXPECT_TRUE(ParagraphTexts(document) ==
                (QStringList{line.left(offset), "typed" + line.mid(offset)}));
    // Undone, the break and its paragraph go in one step.
    document.undo();
    // One undo removes both the inserted text and the new paragraph break, and the second block
    // continues the first again.
    EXPECT_TRUE(ParagraphTexts(document) == QStringList{line});
    EXPECT_TRUE(ContinuesParagraph(document.findBlockByNumber(1)));
    document.redo();
    EXPECT_EQ(ParagraphTexts(document).size(), 2);
}

// ----------------------------------------------------------------------------------------------
// Reading the text of RTF

struct TextCase {
    const char* name;
    QByteArray rtf;
    QStringList blocks;
};

// Takes a C array by reference, so N is deduced and a list of cases needs no size.
template <std::size_t N>
void ExpectBlocks(const TextCase (&cases)[N]) {
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = Read(c.rtf);
        EXPECT_EQ(Blocks(*document), c.blocks);
    }
}

// The cases are headers as several editors write them: font, colour, style, list and theme tables,
// info, generator and revision groups, headers, footers, fields, bookmarks and list text.
TEST(ReadRtf, ReadsWhatWordProcessorsWrite) {
    // All of this must read as its text only. A field shows its result, list text stays, and a
    // backslash before a newline ends a paragraph, so the last case gives an empty block between
    // two lines.
    const TextCase cases[] = {
        {"WordPad",
         "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033{\\fonttbl{\\f0\\fnil"
         "\\fcharset0 Calibri;}}\r\n{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
         "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang9 Hello \\b bold\\b0  world caf\\'e9"
         "\\par\r\nSecond \\'93line\\'94\\par\r\n}\r\n",
         {U("Hello bold world café"), U("Second “line”")}},
        {"Word",
         "{\\rtf1\\adeflang1025\\ansi\\ansicpg1252\\uc1\\adeff31507\\deff0\\stshfdbch31505{"
         "\\fonttbl{\\f0\\fbidi \\froman\\fcharset0\\fprq2{\\*"
         "\\panose 02020603050405020304}Times New Roman;}{\\f37\\fbidi \\fswiss\\fcharset0"
         "\\fprq2{\\*\\panose 020f0502020204030204}Calibri;}}{\\colortbl;\\red0\\green0\\blue0;"
         "\\red0\\green0\\blue255;}{\\*\\defchp \\fs22 }{\\stylesheet{\\ql \\li0\\ri0\\sa160 "
         "\\f37\\fs22 \\snext0 \\sqformat \\spriority0 Normal;}{\\*\\cs10 \\additive "
         "\\ssemihidden Default Paragraph Font;}}{\\*\\listtable{\\list\\listtemplateid1{"
         "\\listlevel\\levelnfc23{\\leveltext\\'01\\u-3913 ?;}{\\levelnumbers;}\\f3}{"
         "\\listname ;}\\listid1}}{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}{\\*"
         "\\rsidtbl \\rsid1\\rsid2}{\\info{\\title Report}{\\author Someone}{\\creatim\\yr2024"
         "\\mo1\\dy2}{\\nofpages1}}{\\*\\xmlnstbl {\\xmlns1 http://schemas.microsoft.com}}"
         "\\paperw11906\\paperh16838\\sectd {\\header \\pard Running head\\par}{\\footer Page}"
         "\\pard\\plain \\ltrpar\\ql \\f37\\fs22\\lang1033 {\\rtlch\\fcs1 \\af31507 \\ltrch"
         "\\fcs0 \\insrsid1 Hello }{\\rtlch\\fcs1 \\ab\\af31507 \\ltrch\\fcs0 \\b"
         "\\insrsid1 world}{\\*\\bkmkstart mark}{\\*\\bkmkend mark} {\\field{\\*"
         "\\fldinst {HYPERLINK \"http://x\"}}{\\fldrslt {\\ul\\cf2 link}}}\\par {\\listtext"
         "\\pard\\plain\\f3 \\'b7\\tab}\\ls1 Item\\par {\\*\\themedata 504b0304}{\\*"
         "\\colorschememapping 3c3f}{\\*\\latentstyles\\lsdstimax376{\\lsdlockedexcept "
         "\\lsdqformat1 Normal;}}{\\*\\datastore 0105}}",
         {U("Hello world link"), U("·\tItem")}},
        {"LibreOffice",
         "{\\rtf1\\ansi\\deff3\\adeflang1025\n{\\fonttbl{\\f0\\froman\\fprq2"
         "\\fcharset0 Times New Roman;}{\\f3\\fswiss\\fprq2\\fcharset0 Liberation Sans{\\*"
         "\\falt Arial};}}\n{\\colortbl;\\red0\\green0\\blue0;\\red128\\green128\\blue128;}\n{"
         "\\stylesheet{\\s0\\snext0\\dbch\\af8\\loch\\f3\\fs24\\lang1033 Normal;}}{\\*"
         "\\generator LibreOffice/7.4.7.2$Linux_X86_64 LibreOffice_project/40}{\\info{\\creatim"
         "\\yr2024\\mo3\\dy1\\hr10\\min5}}\\deftab709\n\\viewscale100\n{\\*\\pgdsctbl\n{\\pgdsc0"
         "\\pgdscuse451\\pgwsxn11906\\pghsxn16838 Default Page Style;}}\n\\formshade"
         "\\paperh16838\\paperw11906\\sectd\\pgndec\\pard\\plain \\s0\\dbch\\af8\\loch\\f3"
         "\\fs24 {\\rtlch \\ltrch\\loch Band }{\\b\\rtlch\\ab \\ltrch\\loch\\b bending}\n\\par "
         "\\pard\\plain \\s0\\qc{\\rtlch \\ltrch\\loch\\u8364\\'80 2}\n\\par }",
         {U("Band bending"), U("€ 2")}},
        {"TextEdit",
         "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2639\n\\cocoatextscaling0\\cocoaplatform0{"
         "\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n{\\colortbl;\\red255\\green255"
         "\\blue255;}\n{\\*\\expandedcolortbl;;}\n\\paperw11900\\paperh16840\\margl1440"
         "\\margr1440\\vieww11520\\viewh8400\\viewkind0\n\\pard\\tx566\\tx1133\\pardirnatural"
         "\\partightenfactor0\n\n\\f0\\fs24 \\cf0 First line\\\nSecond line\\\n\\\nna\\'efve}",
         {U("First line"), U("Second line"), U(""), U("naïve")}},
    };
    ExpectBlocks(cases);
}

TEST(ReadRtf, DecodesBytesInTheCodePageOfTheDocumentOrFont) {
    // A \'hh byte is decoded in the code page in force: the current font's \fcharset, else the
    // document's \ansicpg, else Windows-1252, which also covers a number Qt does not know. \mac
    // and \pc select other pages. A font change inside a group ends with the group, so the last
    // byte is decoded in the outer font's page. In a double-byte page a lead byte takes the next
    // byte, escaped or literal, as its trail.
    const TextCase cases[] = {
        {"Windows-1252 by default",
         "{\\rtf1 caf\\'e9 \\'93q\\'94 \\'80 \\'B5m}",
         {U("café “q” € µm")}},
        {"8-bit bytes as they are", "{\\rtf1\\ansi caf\xE9 \x93q\x94}", {U("café “q”")}},
        {"\\ansicpg1251",
         "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}",
         {U("Привет")}},
        {"\\fcharset204 beside a Western font",
         "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\fswiss"
         "\\fcharset204 Arial;}}\\f0 caf\\'e9 \\f1\\'cf\\'f0\\'e8 {\\f0\\'e9}\\'e9}",
         {U("café При éй")}},
        {"\\fcharset128: Shift_JIS, two bytes a character",
         "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fnil\\fcharset128 MS Mincho;}}\\f0 "
         "\\'82\\'a0\\'82\\'a2 \\'83\\'5c\\'82a x}",
         {U("あい ソＢ x")}},
        {"\\ansicpg932 with the trail byte a letter",
         "{\\rtf1\\ansi\\ansicpg932 \\'83e\\'83\\'58\\'83g}",
         {U("テスト")}},
        {"a code page Qt does not know reads as Windows-1252",
         "{\\rtf1\\ansi\\ansicpg77777 caf\\'e9}",
         {U("café")}},
        {"\\mac", "{\\rtf1\\mac caf\\'8e}", {U("café")}},
        {"\\pc", "{\\rtf1\\pc caf\\'82}", {U("café")}},
    };
    ExpectBlocks(cases);
}

TEST(ReadRtf, ReadsFontNamesInTheirCharacterSet) {
    const auto document = Read(
        "{\\rtf1{\\fonttbl{\\f0\\fnil\\fcharset128 \\'82\\'6c\\'82\\'72 \\'96\\'be\\'92\\'a9;}"
        "{\\f1 Caf\\u233? Sans;}{\\f2 Tab\\tab Name\\'07\\u1 ;}}\\f0 a\\f1 b\\f2 c}");
    EXPECT_EQ(FormatOf(*document, "a").fontFamilies().toStringList(), QStringList{U("ＭＳ 明朝")});
    EXPECT_EQ(FormatOf(*document, "b").fontFamilies().toStringList(), QStringList{U("Café Sans")});
    EXPECT_EQ(FormatOf(*document, "c").fontFamilies().toStringList(), QStringList{U("TabName")});
}

TEST(ReadRtf, ReadsUnicodeEscapesAndSkipsTheirFallback) {
    const TextCase cases[] = {
        {"\\uc1 by default", "{\\rtf1 caf\\u233?s}", {U("cafés")}},
        {"\\uc0", "{\\rtf1\\uc0 caf\\u233 s}", {U("cafés")}},
        {"\\uc1", "{\\rtf1\\uc1 caf\\u233es}", {U("cafés")}},
        {"\\uc2 with a two-byte fallback", "{\\rtf1\\uc2 \\u12354\\'82\\'a0x}", {U("あx")}},
        {"a control word is one unit", "{\\rtf1\\uc2 \\u233\\'e9\\b x}", {U("éx")}},
        {"a group ends the fallback", "{\\rtf1\\uc3 \\u233 a{b}c}", {U("ébc")}},
        {"\\uc is scoped by groups", "{\\rtf1\\uc2{\\uc0\\u233}\\u233??x}", {U("ééx")}},
        {"negative numbers", "{\\rtf1\\u-3913?\\u-257?}", {U("\uF0B7\uFEFF")}},
        {"a surrogate pair", "{\\rtf1 \\u-10179?\\u-8694?!}", {U("😊!")}},
        {"a lone surrogate", "{\\rtf1 a\\u-10179?b\\u-8694?c}", {U("a\uFFFDb\uFFFDc")}},
        {"line and paragraph separators",
         "{\\rtf1 a\\u8232?b\\u8233?c\\u10?d\\u13?e}",
         {U("a\u2028b"), U("c"), U("d"), U("e")}},
        {"characters that frame text in Qt", "{\\rtf1 a\\u-560?\\u-559?\\u0?b}", {U("ab")}},
    };
    ExpectBlocks(cases);
}

TEST(ReadRtf, ReadsParagraphsSymbolsAndTables) {
    // A final \par ends the last paragraph without opening an empty one, and a second \par adds
    // one. Line ends in the source are not text. \line becomes U+2028 within the block, and \~, \-
    // and \_ become no-break space, soft hyphen and non-breaking hyphen. \| and \: give nothing. A
    // \cell becomes a tab, except the last before \row, and \row ends the paragraph. \v hides text
    // until \v0 or the end of its group.
    const TextCase cases[] = {
        {"empty document", "{\\rtf1}", {U("")}},
        {"no paragraph mark", "{\\rtf1 only}", {U("only")}},
        {"the last mark ends the last paragraph", "{\\rtf1 one\\par}", {U("one")}},
        {"an empty last paragraph", "{\\rtf1 one\\par\\par}", {U("one"), U("")}},
        {"text after the last mark", "{\\rtf1 one\\par two}", {U("one"), U("two")}},
        {"line ends of the source are not text",
         "{\\rtf1 one\r\ntwo\nthree\rfour}",
         {U("onetwothreefour")}},
        {"\\line and \\tab", "{\\rtf1 a\\line b\\tab c\td}", {U("a\u2028b\tc\td")}},
        {"control symbols",
         "{\\rtf1 a\\~b\\-c\\_d\\{e\\}f\\\\g\\|h\\:i}",
         {U("a\u00A0b\u00ADc\u2011d{e}f\\ghi")}},
        {"symbol words",
         "{\\rtf1 \\lquote a\\rquote  \\ldblquote b\\rdblquote  \\emdash\\endash"
         "\\bullet}",
         {U("‘a’ “b” —–•")}},
        {"a table row",
         "{\\rtf1\\trowd\\cellx1000\\cellx2000 a\\cell b\\cell\\row c\\par}",
         {U("a\tb"), U("c")}},
        {"an empty cell", "{\\rtf1 a\\cell\\cell b\\cell\\row}", {U("a\t\tb")}},
        {"hidden text", "{\\rtf1 a{\\v hidden}b\\v more\\v0 c}", {U("abc")}},
        {"an unknown control word keeps its text",
         "{\\rtf1 a{\\mystery b}\\unknown42 c}",
         {U("abc")}},
    };
    ExpectBlocks(cases);
}

TEST(ReadRtf, SkipsDestinationsThatAreNotText) {
    // Groups marked with \* are skipped whole, nested groups included, and so are info, style
    // sheet, header, footer, footnote and picture groups. An object or a field shows only its
    // result. \binN skips N raw bytes as data, braces and backslashes among them: \bin6 here
    // swallows "}{\}\x". A \info or \* directly in the document group hides nothing.
    const TextCase cases[] = {
        {"\\*", "{\\rtf1 A{\\*\\unknown x{y}z}B{\\*\\generator Me;}C}", {U("ABC")}},
        {"info", "{\\rtf1 A{\\info{\\title T}{\\author W}}B}", {U("AB")}},
        {"style sheet", "{\\rtf1{\\stylesheet{\\s1\\b Heading 1;}}A}", {U("A")}},
        {"headers and footers",
         "{\\rtf1 A{\\header H}{\\headerl H}{\\footer F}{\\footerf F}{\\footnote N}B}",
         {U("AB")}},
        {"pictures",
         "{\\rtf1 A{\\pict\\pngblip\\picw10 89504e470d0a}B{\\*\\shppict{\\pict x}}"
         "{\\nonshppict{\\pict y}}C}",
         {U("ABC")}},
        {"an object shows its result",
         "{\\rtf1 A{\\object\\objemb{\\*\\objclass Paint}{\\*\\objdata 0105}{\\result R}}B}",
         {U("ARB")}},
        {"a field shows its result",
         "{\\rtf1 See {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt here}}.}",
         {U("See here.")}},
        {"binary data", "{\\rtf1 A{\\pict\\bin6 }{\\}\\x}B\\bin3 {}xC}", {U("ABC")}},
        {"the document group is no destination", "{\\rtf1\\info A{\\*\\x}\\* B}", {U("A B")}},
    };
    ExpectBlocks(cases);
}

// ----------------------------------------------------------------------------------------------
// Reading formats

struct Expected {
    const char* text;
    bool bold;
    bool italic;
    bool underline;
    const char* family;  // "" for none
    double points;
    const char* color;  // "" for automatic
};

// Checks the properties set in the format, not their resolution over the default font, so an empty
// family means the reader set none.
void ExpectFormats(const QTextDocument& document, std::initializer_list<Expected> expected) {
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.text);
        const QTextCharFormat format = FormatOf(document, U(e.text));
        // Only the exact Bold weight counts.
        EXPECT_EQ(format.fontWeight() == QFont::Bold, e.bold);
        EXPECT_EQ(format.fontItalic(), e.italic);
        EXPECT_EQ(format.fontUnderline(), e.underline);
        const QStringList families = format.fontFamilies().toStringList();
        EXPECT_EQ(families.isEmpty() ? "" : families.first().toStdString(), e.family);
        // fontPointSize comes from the format itself, so a run read without a size must still
        // carry one.
        EXPECT_EQ(format.fontPointSize(), e.points);
        EXPECT_EQ(format.foreground().style() == Qt::NoBrush
                      ? std::string()
                      : format.foreground().color().name().toStdString(),
                  e.color);
    }
}

TEST(ReadRtf, ReadsCharacterFormats) {
    const auto document = Read(
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}}"
        "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\\f0\\fs24 plain "
        "{\\b bold}{\\i italic}{\\ul under}\\ul dotted\\ul0  ul0 \\uld dash\\ulnone  ulnone "
        "\\b\\i both\\b0  b0\\i0  i0 \\f1\\fs36\\cf1 red{\\cf2 blue}\\cf0  auto \\fs21 small"
        "\\fs0  fs0 \\f7 unknown \\cf9 nocolour\\par}");
    ExpectFormats(*document, {
                                 {"plain", false, false, false, "Times New Roman", 12, ""},
                                 {"bold", true, false, false, "Times New Roman", 12, ""},
                                 {"italic", false, true, false, "Times New Roman", 12, ""},
                                 {"under", false, false, true, "Times New Roman", 12, ""},
                                 {"dotted", false, false, true, "Times New Roman", 12, ""},
                                 {"ul0", false, false, false, "Times New Roman", 12, ""},
                                 {"dash", false, false, true, "Times New Roman", 12, ""},
                                 {"ulnone", false, false, false, "Times New Roman", 12, ""},
                                 {"both", true, true, false, "Times New Roman", 12, ""},
                                 {"b0", false, true, false, "Times New Roman", 12, ""},
                                 {"i0", false, false, false, "Times New Roman", 12, ""},
                                 {"red", false, false, false, "Arial", 18, "#ff0000"},
                                 {"blue", false, false, false, "Arial", 18, "#0000ff"},
                                 {"auto", false, false, false, "Arial", 18, ""},
                                 {"small", false, false, false, "Arial", 10.5, ""},
                                 {"fs0", false, false, false, "Arial", 12, ""},
                                 {"unknown", false, false, false, "", 12, ""},
                                 {"nocolour", false, false, false, "", 12, ""},
                             });
}

TEST(ReadRtf, PlainResetsCharacterFormatsToTheDefaultFont) {
    // \plain clears bold, italic, underline, colour and size and goes back to the font \deff
    // names, here font 1, so "quiet" gets that family at 12 points.
    const auto document = Read(
        "{\\rtf1\\deff1{\\fonttbl{\\f0 Courier;}{\\f1 Arial;}}{\\colortbl;\\red255\\green0"
        "\\blue0;}{\\f0\\fs40\\b\\i\\ul\\cf1 loud\\plain  quiet}}");
    ExpectFormats(*document, {
                                 {"loud", true, true, true, "Courier", 20, "#ff0000"},
                                 {"quiet", false, false, false, "Arial", 12, ""},
                             });
}

TEST(ReadRtf, PardResetsParagraphFormatsAndGroupsRestoreThem) {
    // An alignment word holds for the following paragraphs until \pard, and a group's alignment
    // ends with the group. A paragraph takes the alignment in force at its \par, so "bold centred"
    // is left-aligned by the \pard before it.
    const auto document = Read(
        "{\\rtf1\\qc centred\\par still centred\\par\\pard left\\par\\qr right\\par\\qj justified"
        "\\par\\pard{\\qc group\\par}after\\par\\b\\qc bold centred\\pard\\par}");
    const QList<Qt::Alignment> expected = {Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignLeft,
                                           Qt::AlignRight,   Qt::AlignJustify, Qt::AlignHCenter,
                                           Qt::AlignLeft,    Qt::AlignLeft};
    ASSERT_EQ(document->blockCount(), expected.size());
    int i = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next(), ++i) {
        SCOPED_TRACE(block.text().toStdString());
        // The mask keeps only the horizontal part of the alignment.
        EXPECT_EQ(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask, expected[i]);
    }
    // \pard leaves the character formats alone.
    EXPECT_EQ(FormatOf(*document, "bold centred").fontWeight(), QFont::Bold);
}

// ----------------------------------------------------------------------------------------------
// The document around a read

TEST(ReadRtf, ReplacesTheContentAsOneStepThatCannotBeUndone) {
    QTextDocument document;
    // A default font in pixels, to check that the read leaves the default font exactly as set.
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPixelSize(12);
    document.setDefaultFont(font);
    QTextCursor(&document).insertText(QStringLiteral("typed by the user"));
    // Before the read there is something to undo.
    ASSERT_TRUE(document.isUndoAvailable());

    ASSERT_TRUE(ReadRtf("{\\rtf1 new\\par text}", document));
    EXPECT_EQ(Blocks(document), (QStringList{"new", "text"}));
    // After it the history is empty, but undo is still enabled for later edits.
    EXPECT_FALSE(document.isUndoAvailable());
    EXPECT_TRUE(document.isUndoRedoEnabled());
    EXPECT_FALSE(document.isModified());
    EXPECT_EQ(document.defaultFont(), font);

    // Undo still works for what comes after.
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("x"));
    EXPECT_TRUE(document.isUndoAvailable());
}

TEST(ReadRtf, LeavesTheDocumentAloneWhenTheBytesAreNotRtf) {
    // The last input has its header inside another group, which does not count as an RTF file.
    for (const QByteArray& bytes : {QByteArray(""), QByteArray("plain text"), QByteArray("{\\rt"),
                                    QByteArray("{\\pict{\\rtf1 x}}")}) {
        SCOPED_TRACE(bytes.toStdString());
        QTextDocument document;
        QTextCursor cursor(&document);
        cursor.insertText(QStringLiteral("kept"));
        cursor.insertBlock();
        cursor.insertText(QStringLiteral("as is"));
        document.setModified(true);
        EXPECT_FALSE(ReadRtf(bytes, document));
        EXPECT_EQ(Blocks(document), (QStringList{"kept", "as is"}));
        EXPECT_TRUE(document.isModified());
        EXPECT_TRUE(document.isUndoAvailable());
    }
}

// ----------------------------------------------------------------------------------------------
// Writing

// A document with every format the writer keeps, all set explicitly, and text that needs every
// kind of escape.
std::unique_ptr<QTextDocument> FormattedDocument() {
    // Six paragraphs: a centred heading, a line of mixed character formats, an empty paragraph,
    // one of RTF specials with a tab and a line separator, a right-aligned one of non-ASCII text,
    // and a justified one. The last ends in 300 x's, longer than the 210-byte line limit, so the
    // writer must break a line inside a word.
    auto document = std::make_unique<QTextDocument>();
    QFont defaultFont(QStringLiteral("Liberation Serif"));
    defaultFont.setPointSizeF(12);
    document->setDefaultFont(defaultFont);
    QTextCursor cursor(document.get());

    // Sets every property explicitly, so the round trip compares set values rather than defaults.
    const auto format = [](const char* family, double points, bool bold, bool italic,
                           bool underline, QColor color) {
        QTextCharFormat f;
        f.setFontFamilies(QStringList{U(family)});
        f.setFontPointSize(points);
        if (bold) {
            f.setFontWeight(QFont::Bold);
        }
        if (italic) {
            f.setFontItalic(true);
        }
        if (underline) {
            f.setFontUnderline(true);
        }
        // A default-constructed QColor is invalid and leaves the foreground unset, which is the
        // automatic colour.
        if (color.isValid()) {
            f.setForeground(color);
        }
        return f;
    };
    const QTextCharFormat plain = format("Liberation Serif", 12, false, false, false, {});
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(centred);
    cursor.insertText(U("Band Bending"), format("Liberation Sans", 20, true, false, false, {}));
    // insertBlock also gives the paragraph mark its character format, here plain.
    cursor.insertBlock(QTextBlockFormat(), plain);
    cursor.insertText(U("Plain, "), plain);
    cursor.insertText(U("bold"), format("Liberation Serif", 12, true, false, false, {}));
    cursor.insertText(U(", "), plain);
    cursor.insertText(U("italic"), format("Liberation Serif", 12, false, true, false, {}));
    cursor.insertText(U(", "), plain);
    cursor.insertText(U("underlined"), format("Liberation Serif", 12, false, false, true, {}));
    cursor.insertText(U(" and "), plain);
    cursor.insertText(U("all three in red"),
                      format("Liberation Serif", 10.5, true, true, true, QColor(255, 0, 0)));
    cursor.insertText(U(" and black."),
                      format("Liberation Serif", 12, false, false, false, QColor(0, 0, 0)));
    cursor.insertBlock(QTextBlockFormat(), plain);  // an empty paragraph
    cursor.insertBlock(QTextBlockFormat(), plain);
    // Backslashes, braces and text that looks like control words, then a tab and a U+2028 line
    // separator: each needs its own escape.
    cursor.insertText(U("Specials \\ { } \\par {\\b x}\tafter a tab\u2028new line"),
                      format("DejaVu Sans Mono", 9, false, false, false, QColor(0, 0, 255)));
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    cursor.insertBlock(right, plain);
    // Accented letters, symbols, Cyrillic and CJK text, a surrogate pair, no-break space, soft and
    // non-breaking hyphens, DEL and U+0001.
    cursor.insertText(U("Ünïcödé: € “quotes” – µm, 日本語, Привет, 😊, 1½, no\u00A0break, "
                        "soft\u00ADhyphen, hard\u2011hyphen, \x7F, \x01"),
                      format("Café Sans", 14, false, true, false, QColor(0, 128, 0)));
    QTextBlockFormat justified;
    justified.setAlignment(Qt::AlignJustify);
    cursor.insertBlock(justified, plain);
    QString longText;
    for (int i = 0; i < 60; ++i) {
        longText += QStringLiteral("word%1 ").arg(i);
    }
    longText += QString(300, QChar(u'x'));
    cursor.insertText(longText, format("Liberation Serif", 11, false, false, false, {}));
    return document;
}

TEST(WriteRtf, WritesACompleteAsciiDocumentInShortLines) {
    const auto document = FormattedDocument();
    const QByteArray rtf = WriteRtf(*document);
    // ANSI, code page 1252 and default font 0, in that order.
    ASSERT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252\\deff0")) << rtf.left(60).toStdString();
    EXPECT_TRUE(rtf.endsWith("}\r\n"));
    // Only printable ASCII, CR and LF may appear; everything else must be escaped.
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const auto byte = static_cast<unsigned char>(rtf[i]);
        ASSERT_TRUE(byte < 0x80 && (byte >= 0x20 || byte == '\r' || byte == '\n'))
            << "byte " << int(byte) << " at " << i;
    }
    // Counts group depth, skipping the character after each backslash so that escaped braces do
    // not count. The brace at size - 3, before the final CR LF, gives i + 3 == size and is left
    // out of lowest.
    int depth = 0;
    // A lowest of 1 means no closing brace before the end brings the depth down to 0.
    int lowest = 1;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        if (rtf[i] == '\\') {
            ++i;  // an escaped brace is no group
        } else if (rtf[i] == '{') {
            ++depth;
        } else if (rtf[i] == '}') {
            --depth;
            if (i + 3 < rtf.size()) {
                lowest = std::min(lowest, depth);
            }
        }
    }
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(lowest, 1) << "the document group closes before the end";
    // Each line, split at LF and with its CR, is at most 210 bytes.
    for (const QByteArray& line : rtf.split('\n')) {
        EXPECT_LE(line.size(), 210) << line.toStdString();
    }
    // The font table holds every family, the colour table every colour; escapes as RTF has them.
    // Line breaks mean nothing in RTF.
    const QByteArray joined = QByteArray(rtf).replace("\r\n", "");
    for (const char* piece : {"{\\fonttbl",
                              "Liberation Serif;}",
                              "Liberation Sans;}",
                              "DejaVu Sans Mono;}",
                              "Caf\\u233e Sans;}",
                              "{\\colortbl;",
                              "\\red255\\green0\\blue0;",
                              "\\red0\\green0\\blue0;",
                              "\\red0\\green0\\blue255;",
                              "\\red0\\green128\\blue0;",
                              "Specials \\\\ \\{ \\} \\\\par "
                              "\\{\\\\b x\\}\\tab after a tab\\line new line",
                              "\\u220U",
                              "\\u8364?",
                              "\\u8220\"quotes\\u8221\"",
                              "\\u8211-",
                              "\\u-10179?\\u-8694?",
                              "\\u189?",
                              "no\\~break",
                              "soft\\-hyphen",
                              "hard\\_hyphen",
                              "\\u127?",
                              "\\u1?",
                              "\\qc",
                              "\\qr",
                              "\\qj",
                              "\\b",
                              "\\i",
                              "\\ul",
                              "\\fs21",
                              "\\fs40",
                              "\\pard",
                              "\\par"}) {
        EXPECT_TRUE(joined.contains(piece)) << piece;
    }
}

TEST(WriteRtf, RoundTripKeepsTextParagraphsAndEveryFormatExactly) {
    const auto original = FormattedDocument();
    const QByteArray rtf = WriteRtf(*original);
    QTextDocument read;
    // The same default font as the original, since Looks resolves each format against it.
    read.setDefaultFont(original->defaultFont());
    ASSERT_TRUE(ReadRtf(rtf, read));
    EXPECT_EQ(Blocks(read), Blocks(*original));
    EXPECT_EQ(Looks(read), Looks(*original));
    // Each character's own properties, not only how they show.
    const int size = original->characterCount();
    // Equal counts mean no character was added or lost.
    ASSERT_EQ(read.characterCount(), size);
    // position + 1 < size leaves out the final separator; the loop skips each separator between
    // blocks because FormatAt finds no fragment there.
    for (int position = 0; position + 1 < size; ++position) {
        if (original->characterAt(position) == QChar::ParagraphSeparator) {
            continue;
        }
        SCOPED_TRACE(position);
        const QTextCharFormat a = FormatAt(*original, position);
        const QTextCharFormat b = FormatAt(read, position);
        ASSERT_EQ(b.fontFamilies(), a.fontFamilies());
        ASSERT_EQ(b.fontPointSize(), a.fontPointSize());
        // Only whether each character is bold is compared, since RTF has one bold weight.
        ASSERT_EQ(b.fontWeight() == QFont::Bold, a.fontWeight() == QFont::Bold);
        ASSERT_EQ(b.fontItalic(), a.fontItalic());
        ASSERT_EQ(b.fontUnderline(), a.fontUnderline());
        // The brush is compared too, so explicit black and the automatic colour stay distinct.
        ASSERT_EQ(b.foreground(), a.foreground());
    }
    // What is read writes the same file again.
    EXPECT_EQ(WriteRtf(read), rtf);
}

TEST(WriteRtf, WritesWhatTheUserSeesWhereFormatsAreUnset) {
    // As in the file viewer: the default font in pixels, and text typed without any format.
    QTextDocument document;
    QFont font(QStringLiteral("Liberation Serif"));
    // 12 pixels are 9 points, which the writer must give as \fs18 for the unformatted text.
    font.setPixelSize(12);
    document.setDefaultFont(font);
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("typed "));
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("bold"), bold);
    QTextCharFormat larger;
    larger.setFontPointSize(15);
    larger.setFontFamilies(QStringList{QStringLiteral("Liberation Sans")});
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("larger"), larger);

    const QByteArray rtf = WriteRtf(document);
    EXPECT_TRUE(rtf.contains("{\\f0\\fnil Liberation Serif;}"));
    // The typed text gets the default's size, and the bold run adds only \b.
    EXPECT_TRUE(rtf.contains("\\fs18 typed \\b bold")) << rtf.toStdString();
    QTextDocument read;
    // A reader's default font differing in family and size: equal Looks show that the file names
    // everything the eye saw.
    read.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 30));
    ASSERT_TRUE(ReadRtf(rtf, read));
    EXPECT_EQ(Looks(read), Looks(document));
}

TEST(WriteRtf, KeepsManyFontsAndColoursInShortLines) {
    QTextDocument document;
    QTextCursor cursor(&document);
    // 120 runs over 40 families, 120 different colours and sizes from 6 to 35 points fill the
    // tables, which must still be written in lines of at most 210 bytes.
    for (int i = 0; i < 120; ++i) {
        QTextCharFormat format;
        format.setFontFamilies(QStringList{QStringLiteral("Family %1").arg(i % 40)});
        format.setForeground(QColor(i, 255 - i, (i * 7) % 256));
        format.setFontPointSize(6 + i % 30);
        cursor.insertText(QStringLiteral("run%1 ").arg(i), format);
    }
    const QByteArray rtf = WriteRtf(document);
    for (const QByteArray& line : rtf.split('\n')) {
        EXPECT_LE(line.size(), 210) << line.toStdString();
    }
    QTextDocument read;
    read.setDefaultFont(document.defaultFont());
    ASSERT_TRUE(ReadRtf(rtf, read));
    EXPECT_EQ(Looks(read), Looks(document));
}

TEST(WriteRtf, OnlyWeightsFromDemiBoldUpComeBackBold) {
    // RTF has one weight besides normal: \b. A weight a reader would call bold is written as \b
    // and comes back Bold; a lighter one comes back normal.
    const std::pair<QFont::Weight, QFont::Weight> cases[] = {
        {QFont::Thin, QFont::Normal},   {QFont::ExtraLight, QFont::Normal},
        {QFont::Light, QFont::Normal},  {QFont::Normal, QFont::Normal},
        {QFont::Medium, QFont::Normal}, {QFont::DemiBold, QFont::Bold},
        {QFont::Bold, QFont::Bold},     {QFont::ExtraBold, QFont::Bold},
        {QFont::Black, QFont::Bold},
    };
    // Each weight is written alone and read back, and is compared for exactly Bold or Normal.
    for (const auto& [written, read] : cases) {
        SCOPED_TRACE(static_cast<int>(written));
        QTextDocument document;
        QTextCharFormat format;
        format.setFontWeight(written);
        QTextCursor(&document).insertText(QStringLiteral("weighed"), format);
        const auto again = Read(WriteRtf(document));
        EXPECT_EQ(FormatOf(*again, "weighed").fontWeight(), read);
    }
}

TEST(WriteRtf, AnEmptyDocumentReadsBackEmpty) {
    QTextDocument document;
    // Even an empty document writes a file the reader accepts, with the single empty block a new
    // QTextDocument has.
    const auto read = Read(WriteRtf(document));
    EXPECT_EQ(Blocks(*read), QStringList{""});
}

TEST(WriteRtf, UnrtfReadsTheText) {
    const QString unrtf = QStandardPaths::findExecutable(QStringLiteral("unrtf"));
    // The test needs the converter on the PATH and is skipped without it.
    if (unrtf.isEmpty()) {
        GTEST_SKIP() << "unrtf is not installed";
    }
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("written.rtf"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(WriteRtf(*FormattedDocument()));
    }
    QProcess process;
    process.start(unrtf, {QStringLiteral("--text"), path});
    // 30 seconds at most, so a hang fails the test instead of blocking the suite.
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    // unrtf knows no \u and shows the fallbacks.
    for (const char* expected :
         {"Band Bending", "Plain, bold, italic, underlined and all three in red and black.",
          "Specials \\ { } \\par {\\b x}", "new line", "Unicode: ? \"quotes\" - ?m",
          "word0 word1 word2", "word59 xxxxxxxxxx"}) {
        // From the fallbacks, "Ünïcödé" reads as "Unicode" and the euro and micro signs as "?".
        EXPECT_TRUE(text.contains(U(expected))) << expected << "\n" << text.toStdString();
    }
}

// ----------------------------------------------------------------------------------------------
// Damaged and hostile files

struct MalformedCase {
    const char* name;
    QByteArray rtf;
    const char* expected;  // the text, paragraphs joined by "\n"
};

QByteArray Repeated(const char* part, int times) {
    return QByteArray(part).repeated(times);
}

// N counts the literal's terminating NUL, so N - 1 keeps the embedded NUL, where a const char*
// constructor would stop at it.
template <std::size_t N>
QByteArray WithNul(const char (&bytes)[N]) {
    return QByteArray(bytes, N - 1);
}

// Each case gives the text expected from a broken or hostile file.
TEST(ReadRtf, ReadsWhatItCanOfDamagedFiles) {
    const MalformedCase cases[] = {
        {"closing braces too many", "{\\rtf1 A}}}B}}", "AB"},
        {"closing brace missing", "{\\rtf1{\\b A\\par B", "A\nB"},
        {"cut in a control word", "{\\rtf1 A\\par B\\ans", "A\nB"},
        {"cut in a parameter", "{\\rtf1 A\\fs2", "A"},
        {"cut in \\'", "{\\rtf1 A\\'e", "A"},
        {"cut after a backslash", "{\\rtf1 A\\", "A"},
        {"cut after \\*", "{\\rtf1 A{\\*", "A"},
        {"\\' without hex digits", "{\\rtf1 A\\'zzB\\'}", "AzzB"},
        {"cut in a double-byte character", "{\\rtf1\\ansicpg932 A\\'82", "A"},
        {"huge parameters",
         "{\\rtf1\\fs99999999999999999999 A\\u99999999999?B\\uc99999999999 \\u233 CDE{F}"
         "\\cf99999999999 G\\f99999999999 H\\ansicpg99999999999 I\\bin99999999999 J",
         "A\uFFFDB\u00E9FGHI"},
        {"huge negative parameters",
         "{\\rtf1\\fs-99999999999 A\\u-99999999999?B\\uc-5 \\cf-2147483648 C\\f-2147483648 D"
         "\\ansicpg-1 \\'e9\\bin-5 E\\deff-99999999999 \\plain F\\red-1}",
         "A\uFFFDBCD\u00E9EF"},
        {"a code page from huge numbers",
         "{\\rtf1{\\fonttbl{\\f0\\fcharset99999999999\\cpg99999999999 X}}\\f0\\'e9}", "\u00E9"},
        {"\\bin past the end", "{\\rtf1 A\\bin1000000 xyz", "A"},
        {"\\bin as the fallback of \\u", "{\\rtf1\\uc1\\u233\\bin2 }}B}", "\u00E9B"},
        {"NUL and control bytes",
         WithNul("{\\rtf1 A\0B\x01\x1F\x7F"
                 "C}"),
         "ABC"},
        {"a font table without semicolons", "{\\rtf1{\\fonttbl\\f0 A\\f1 B{\\f2 C}}\\f1 x}", "x"},
        {"colour components out of range",
         "{\\rtf1{\\colortbl;\\red999\\green-5\\blue256;}\\cf1 x}", "x"},
        {"many closing braces", "{\\rtf1 x" + Repeated("}", 100000) + " y", "x y"},
        {"text after the document", "{\\rtf1 A} B", "A B"},
        {"deep nesting",
         "{\\rtf1 " + Repeated("{", 100000) + "deep" + Repeated("}", 100000) + " after}",
         "deep after"},
        {"a skipped destination beyond the depth limit",
         "{\\rtf1 " + Repeated("{", 20000) + "{\\*\\x hidden{more}}{\\pict 00}shown" +
             Repeated("}", 20000) + " after}",
         "shown after"},
        {"a control word without end",
         "{\\rtf1 A\\" + Repeated("x", 1000000) + " B\\fs" + Repeated("9", 1000000) + " C}", "ABC"},
        {"a colour table without end",
         "{\\rtf1{\\colortbl" + Repeated(";", 200000) + "}\\cf150000 x}", "x"},
        // Found by fuzzing.
        {"control characters in a font name", "{\\rtf1{\\fonttbl{\\f1 Name \\u0 \\'07;}}\\f1 x}",
         "x"},
        {"a font table without end",
         "{\\rtf1{\\fonttbl" + Repeated("{\\f1 abcdefgh}", 100000) + Repeated("\\f2 x;", 100000) +
             "}\\f2 y}",
         "y"},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = Read(c.rtf);
        // Paragraphs are joined with "\n" to compare against one expected string.
        EXPECT_EQ(Show(Blocks(*document).join(u'\n')), c.expected);
        // What was read, written and read again is the same.
        const QByteArray written = WriteRtf(*document);
        QTextDocument again;
        // The same default font, so a format the first read took from it writes the same again.
        again.setDefaultFont(document->defaultFont());
        ASSERT_TRUE(ReadRtf(written, again));
        EXPECT_EQ(Blocks(again), Blocks(*document));
        // Whatever the damaged file gave must write, read and write again to the same bytes.
        EXPECT_EQ(WriteRtf(again), written);
    }
}

TEST(ReadRtf, ReadsEightBitAndControlBytesOfTheText) {
    // Every byte but the three RTF specials: control bytes are no text, the others are
    // Windows-1252.
    QByteArray rtf = "{\\rtf1 ";
    QString expected;
    // Bytes 1 to 255 except backslash and braces; NUL is left out.
    for (int byte = 1; byte < 256; ++byte) {
        if (byte == '\\' || byte == '{' || byte == '}') {
            continue;
        }
        rtf += static_cast<char>(byte);
        // A single byte from 0x20 up decodes as Windows-1252, since no lone high byte is valid
        // UTF-8. DEL and the control bytes other than tab give no text, and LF and CR are source
        // line ends.
        if (byte == '\t' || (byte >= 0x20 && byte != 0x7F)) {
            expected += DecodePlainText(QByteArray(1, static_cast<char>(byte)));
        }
    }
    const auto document = Read(rtf + "}");
    EXPECT_EQ(Blocks(*document), QStringList{expected});
}

TEST(ReadRtf, KeepsTheTextBeforeJunk) {
    // All byte values, also right after a backslash, many times over.
    QByteArray junk;
    // Each round writes every byte value once in a shifted order: (byte × 7 + round) mod 256
    // visits all 256 values since 7 is odd. Over 64 rounds, many different bytes follow
    // backslashes and each other.
    for (int round = 0; round < 64; ++round) {
        for (int byte = 0; byte < 256; ++byte) {
            junk += static_cast<char>((byte * 7 + round) & 0xFF);
        }
    }
    // The prefixes leave the reader in plain text, just after a backslash in a double-byte page,
    // inside a group with a double-byte font, and right after \*.
    for (const QByteArray& prefix :
         {QByteArray("{\\rtf1 start "), QByteArray("{\\rtf1\\ansicpg932 start \\"),
          QByteArray("{\\rtf1{\\fonttbl{\\f0\\fcharset128 X;}}\\f0 start {"),
          QByteArray("{\\rtf1 start {\\*")}) {
        SCOPED_TRACE(prefix.toStdString());
        const auto document = Read(prefix + junk);
        // Whatever the junk does, the first paragraph still starts with the text read before it.
        EXPECT_TRUE(document->begin().text().startsWith(QStringLiteral("start ")));
    }
}

TEST(ReadRtf, ReadsALargeDocument) {
    // About 4 MB as a word processor writes it: formats, escapes and paragraphs throughout.
    const int paragraphs = 40000;
    // Each copied line has the same formats, escapes, tab, bookmark, picture and paragraph mark.
    QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Arial;}{\\f1\\froman Times;}}"
        "{\\colortbl;\\red255\\green0\\blue0;}\r\n";
    const QByteArray line =
        "\\pard Paragraph text {\\b bold} {\\i italic} caf\\'e9 \\u8364? {\\f1\\cf1 red}\\tab "
        "and a little more plain text{\\*\\bkmkstart b}{\\pict 0123456789abcdef}\\par\r\n";
    for (int i = 0; i < paragraphs; ++i) {
        rtf += line;
    }
    rtf += "}";
    // Makes sure the document really is over 4 MB.
    ASSERT_GT(rtf.size(), 4000000);
    const auto document = Read(rtf);
    // Every line ends with \par and the file with a bare brace, so there is one block per line and
    // no empty block after.
    EXPECT_EQ(document->blockCount(), paragraphs);
    const QString expected =
        U("Paragraph text bold italic café € red\tand a little more plain text");
    EXPECT_EQ(document->lastBlock().text(), expected);
    // Each block's text plus its separator: 40000 × (length + 1). An extra character anywhere,
    // such as from the bookmark or the picture, would change the count.
    EXPECT_EQ(document->characterCount(), paragraphs * (expected.size() + 1));
    EXPECT_EQ(FormatOf(*document, "red").foreground().color(), QColor(255, 0, 0));
}

// ----------------------------------------------------------------------------------------------
// Hostile formats: the limits RichText.h states, 4096 character formats, 256 families besides the
// default and 1000 changes of format in a paragraph, with the text kept whole

// Every distinct character format the document's text and paragraph marks use.
int DistinctFormats(const QTextDocument& document) {
    // QTextCharFormat equality compares all properties, so two formats differing in any one of
    // them count twice.
    QList<QTextCharFormat> formats;
    const auto add = [&](const QTextCharFormat& format) {
        if (!formats.contains(format)) {
            formats << format;
        }
    };
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The paragraph mark's format counts too, since the writer writes it as well.
        add(block.charFormat());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            add(it.fragment().charFormat());
        }
    }
    return static_cast<int>(formats.size());
}

QStringList Families(const QTextCharFormat& format) {
    return format.fontFamilies().toStringList();
}

// The number of runs of one format in the block.
int FragmentCount(const QTextBlock& block) {
    int count = 0;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        ++count;
    }
    return count;
}

// A written and read copy writes the same file again.
void ExpectStableRoundTrip(const QTextDocument& document) {
    const QByteArray rtf = WriteRtf(document);
    QTextDocument again;
    // The copy starts with the same default font, so a read that falls back to it gives the same
    // formats.
    again.setDefaultFont(document.defaultFont());
    ASSERT_TRUE(ReadRtf(rtf, again));
    EXPECT_EQ(Blocks(again), Blocks(document));
    // EXPECT_TRUE does not print two whole files on failure.
    EXPECT_TRUE(WriteRtf(again) == rtf) << "a write and a read changed the formats";
}

TEST(ReadRtf, KeepsTheFirst256FamiliesAndShowsTheOthersInTheDefaultFont) {
    // A paragraph in the default font first, then 300 fonts, each used by a paragraph.
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl";
    // Fonts 1 to 300, none of them font 0, so the first paragraph has no family.
    for (int i = 1; i <= 300; ++i) {
        rtf += "{\\f" + QByteArray::number(i) + " Family " + QByteArray::number(i) + ";}";
    }
    rtf += "}start\\par ";
    for (int i = 1; i <= 300; ++i) {
        rtf += "\\f" + QByteArray::number(i) + " text " + QByteArray::number(i) + "\\par ";
    }
    QTextDocument document;
    document.setDefaultFont(QFont(QStringLiteral("Liberation Serif"), 12));
    ASSERT_TRUE(ReadRtf(rtf + "}", document));
    ASSERT_EQ(document.blockCount(), 301);
    EXPECT_EQ(document.begin().text(), "start");
    // The start paragraph has no family, so it shows in the default font.
    EXPECT_EQ(Families(document.begin().charFormat()), QStringList{});
    int i = 1;
    for (QTextBlock block = document.begin().next(); block.isValid(); block = block.next(), ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(block.text(), QStringLiteral("text %1").arg(i));
        EXPECT_EQ(FragmentCount(block), 1);
        // Families 1 to 256 are kept; from 257 on a paragraph shows in the default font.
        EXPECT_EQ(Families(block.begin().fragment().charFormat()),
                  i <= 256 ? QStringList{QStringLiteral("Family %1").arg(i)} : QStringList{});
    }
    // 256 formats with a family and one without, shared by the start paragraph and paragraphs 257
    // to 300: 256 + 1 = 257.
    EXPECT_EQ(DistinctFormats(document), 257);
    // Written, the default font is named as a family too; it does not count against the 256.
    ExpectStableRoundTrip(document);
}

TEST(ReadRtf, KeepsTheFirst4096FormatsAndShowsTheOthersInTheNearestKept) {
    // Kept first: plain, bold, and italic at 15 points; then 6000 colours, a paragraph each.
    QByteArray rtf = "{\\rtf1\\ansi{\\colortbl;";
    // i % 256 and i / 256 give each of the 6000 entries a different colour.
    for (int i = 1; i <= 6000; ++i) {
        rtf += "\\red" + QByteArray::number(i % 256) + "\\green" + QByteArray::number(i / 256) +
               "\\blue7;";
    }
    rtf += "}start {\\b bold}{\\i\\fs30 italic}\\par ";
    for (int i = 1; i <= 6000; ++i) {
        rtf += "{\\cf" + QByteArray::number(i) + " colour " + QByteArray::number(i) + "}\\par ";
    }
    rtf +=
        "{\\b\\cf5000\\fs40 late bold}\\par {\\i\\cf5001\\fs50 late italic}\\par "
        "{\\b\\i\\ul\\cf5002 late all three}}";
    const auto document = Read(rtf);
    // The start paragraph, 6000 colour paragraphs, two late ones ended by \par, and a last one
    // without: 1 + 6000 + 2 + 1 = 6004 blocks.
    ASSERT_EQ(document->blockCount(), 6004);
    // Exactly the limit, with the formats of the paragraph marks counted too.
    EXPECT_EQ(DistinctFormats(*document), 4096);

    // 3 formats of the first paragraph and 4093 colours are kept.
    QTextBlock block = document->begin().next();
    for (int i = 1; i <= 6000; ++i, block = block.next()) {
        SCOPED_TRACE(i);
        ASSERT_EQ(block.text(), QStringLiteral("colour %1").arg(i));
        const QTextCharFormat format = block.begin().fragment().charFormat();
        // Three formats of the first paragraph and 4093 colours make 4096, so colour 4094 is the
        // first one dropped.
        if (i <= 4093) {
            ASSERT_EQ(format.foreground().color(), QColor(i % 256, i / 256, 7));
        } else {
            ASSERT_EQ(format.foreground().style(), Qt::NoBrush);
        }
        // Every colour paragraph stays at the default size, dropped colour or not.
        ASSERT_EQ(format.fontPointSize(), 12);
    }
    // Past the limit: without colour, then at 12 points, then the first kept of the style.
    ExpectFormats(*document, {
                                 {"late bold", true, false, false, "", 12, ""},
                                 {"late italic", false, true, false, "", 15, ""},
                                 {"late all three", false, false, false, "", 12, ""},
                             });
    ExpectStableRoundTrip(*document);
}

TEST(ReadRtf, KeepsTheFirst1000FormatChangesOfAParagraph) {
    QByteArray rtf = "{\\rtf1\\ansi ";
    QString text;
    // 3000 alternating runs in one paragraph, three times the limit of changes.
    for (int i = 0; i < 1500; ++i) {
        rtf += "{\\b bold }{\\i italic }";
        text += QStringLiteral("bold italic ");
    }
    const auto document = Read(rtf + "\\par second {\\b paragraph}}");
    ASSERT_EQ(Blocks(*document), (QStringList{text, "second paragraph"}));
    // Fragment 999 is the last kept change, and it runs to the paragraph's end.
    ASSERT_EQ(FragmentCount(document->begin()), 1000);
    int k = 0;
    for (auto it = document->begin().begin(); !it.atEnd(); ++it, ++k) {
        SCOPED_TRACE(k);
        const QTextFragment fragment = it.fragment();
        // The last piece holds the rest of the paragraph in the format it began with.
        EXPECT_EQ(fragment.text(),
                  k < 999 ? (k % 2 == 0 ? "bold " : "italic ") : "italic " + text.sliced(6000));
        // Before fragment 999 come 500 "bold " and 499 "italic " runs, 2500 + 3493 = 5993
        // characters. Fragment 999 is odd and so italic; its "italic " brings it to 6000, where
        // the rest of the text is sliced.
        EXPECT_EQ(fragment.charFormat().fontWeight() == QFont::Bold, k % 2 == 0);
        EXPECT_EQ(fragment.charFormat().fontItalic(), k % 2 == 1);
    }
    // The next paragraph starts afresh.
    EXPECT_EQ(FragmentCount(document->lastBlock()), 2);
    ExpectStableRoundTrip(*document);
}

TEST(ReadRtf, ReadsSixtyFiveThousandFontsInOneParagraphWithinTheLimits) {
    // The file of the complaint: 65,536 fonts, each used once in one paragraph.
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl";
    // Fonts 0 to 65535, each with its own family name.
    for (int i = 0; i < 65536; ++i) {
        rtf += "{\\f" + QByteArray::number(i) + "\\fswiss Font " + QByteArray::number(i) + ";}";
    }
    rtf += "}\\pard ";
    QString text;
    for (int i = 0; i < 65536; ++i) {
        // Every word changes both font and size: \fs8 to \fs71, 4 to 35.5 points.
        rtf += "\\f" + QByteArray::number(i) + "\\fs" + QByteArray::number(8 + i % 64) + " w" +
               QByteArray::number(i) + ' ';
        text += QStringLiteral("w%1 ").arg(i);
    }
    const auto document = Read(rtf + "}");
    ASSERT_EQ(Blocks(*document), QStringList{text});
    // The change limit caps the paragraph at 1000 fragments, and the words after the last change
    // keep its format.
    EXPECT_EQ(FragmentCount(document->begin()), 1000);
    // With one paragraph, the fragments and its mark share at most 1000 formats.
    EXPECT_LE(DistinctFormats(*document), 1000);
    QStringList families;
    for (auto it = document->begin().begin(); !it.atEnd(); ++it) {
        for (const QString& family : Families(it.fragment().charFormat())) {
            if (!families.contains(family)) {
                families << family;
            }
        }
    }
    // The family limit leaves the first 256 fonts in order, Font 0 to Font 255.
    EXPECT_EQ(families.size(), 256);
    EXPECT_EQ(families.first(), "Font 0");
    EXPECT_EQ(families.last(), "Font 255");
}

}  // namespace
