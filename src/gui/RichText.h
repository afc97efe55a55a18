#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

class QTextBlock;
class QTextCharFormat;
class QTextDocument;

// The file viewer's formats: Rich Text Format (RTF 1.x) read into and written from a
// QTextDocument, and plain text files decoded for QTextDocument::setPlainText.
//
// What survives a write and a read is the text, the paragraphs, each paragraph's alignment and,
// per character, bold, italic, underline, font family, point size (in half points) and text
// colour. Everything else a word processor may put in a file (styles, lists, tables, pictures,
// fields, headers, ...) is skipped when read, keeping the text around it.

// What a read keeps of a hostile file's formats, so that reading and showing it stay close to
// linear in its size: at most kRtfMaxCharFormats distinct character formats, with at most
// kRtfMaxFontFamilies font families besides the document's default font's, and at most
// kRtfMaxRunsPerParagraph changes of format in one paragraph. A format beyond the first two
// limits is shown in the nearest one kept (see ReadRtf); text beyond the third keeps the last
// format of its paragraph. The text is always kept whole. Real documents stay far below.
inline constexpr int kRtfMaxCharFormats = 4096;
inline constexpr int kRtfMaxFontFamilies = 256;
inline constexpr int kRtfMaxRunsPerParagraph = 1000;

// True when the bytes hold RTF: "{\rtf" at the start, after any white space and a UTF-8
// byte-order mark.
bool LooksLikeRtf(QByteArrayView bytes);

// The text of a plain text file. Valid UTF-8 (with or without a byte-order mark, which is
// dropped) is read as UTF-8; a file with a UTF-8 byte-order mark but invalid sequences is still
// read as UTF-8, each invalid sequence becoming U+FFFD; anything else is read as Windows-1252.
// CR LF, LF and a lone CR each end a line, and come back as "\n", so that setPlainText shows one
// line per line of the file.
QString DecodePlainText(QByteArrayView bytes);

// Replaces the document's content with the RTF document in the bytes, reading whatever it can of
// damaged or truncated files. Returns false, leaving the document as it was, only when the bytes
// are not RTF at all (see LooksLikeRtf). The load is not an undoable step, and the document is
// left unmodified. Formats are kept in the order they first appear; past the limits above, a
// format gives up its family for the default, then its colour for automatic, then its size for
// 12 points, until it is one already kept, and failing that takes the first kept format with its
// bold, italic and underline (or the first kept format).
bool ReadRtf(QByteArrayView bytes, QTextDocument& document);

// The document as a complete RTF 1.x file in Windows-1252 with Unicode escapes: plain ASCII, in
// short lines. Each character is written with the formatting it shows, missing properties taken
// from the document's default font; a size given in pixels is converted to points at 96 pixels
// per inch, and sizes are rounded to half points.
QByteArray WriteRtf(const QTextDocument& document);

// Qt lays out a paragraph in one piece, in a time that grows with the square of its longest
// unbroken word, and returns to the event loop only when the piece is done. So that a file opens
// in about the time its size takes and the window repaints while it is laid out, LoadDocument
// holds a paragraph longer than kLongestBlock characters in several consecutive blocks, each after
// the first marked as continuing the paragraph (ContinuesParagraph). They are cut after white
// space where the second half of a block has some, otherwise between two characters. Nothing is
// added to the text: WriteRtf writes such blocks as one paragraph, JoinParagraphs makes them one
// block again and ParagraphTexts reads them as one.
inline constexpr int kLongestBlock = 4096;

// True when the block continues the paragraph of the block before it.
bool ContinuesParagraph(const QTextBlock& block);

// The text of each paragraph, its blocks joined.
QStringList ParagraphTexts(const QTextDocument& document);

// Makes each paragraph one block again (for a copy of a document, as a single edit step).
void JoinParagraphs(QTextDocument& document);

// Every block that an edit made and that starts after position `from` and at or before `to`
// begins a paragraph of its own. An edit that breaks a block gives the new block the broken
// block's format, continuation mark included, although a break the user typed, pasted or dropped
// is a paragraph break: this is called after such an edit, with the range it inserted, and joins
// it as one step for undo. The blocks LoadDocument cut keep their marks, so that a range that
// also spans text the edit left alone (a drag within the document) changes nothing there.
void EndContinuations(QTextDocument& document, int from, int to);

// The character format plain text is shown in: a fixed-width font (Liberation Mono, or the
// system's fixed-pitch font where it is missing), so that columns of numbers line up; the size is
// the document's.
QTextCharFormat PlainTextFormat();

// A file's bytes into the document as the file viewer shows them: RTF as ReadRtf reads it, anything
// else as the plain text of DecodePlainText in PlainTextFormat; paragraphs longer than
// kLongestBlock are held in several blocks (above). The document is replaced as one step that
// cannot be undone, and left unmodified. Returns false only when RTF could not be read (the
// document is then unchanged).
bool LoadDocument(QByteArrayView bytes, QTextDocument& document);
