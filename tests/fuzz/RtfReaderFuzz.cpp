// libFuzzer target for the RTF reader: any bytes must be read without a crash, a hang or
// undefined behaviour, and whatever was read must survive a write and a read unchanged. The file
// viewer's own read (LoadDocument) must give the same paragraphs in blocks of bounded length, and
// write the same file.
// Built by scripts/fuzz, not by the project's own build.

#include <QByteArray>
#include <QByteArrayView>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "gui/RichText.h"

namespace {

QStringList Blocks(const QTextDocument& document) {
    QStringList blocks;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        blocks << block.text();
    }
    return blocks;
}

[[noreturn]] void Fail(const char* what, const QByteArray& rtf) {
    std::fprintf(stderr, "%s\nwritten:\n%s\n", what, rtf.constData());
    std::abort();
}

// Loads the bytes as the file viewer does, which holds the text in blocks of at most
// kLongestBlock characters.
void LoadShown(QByteArrayView bytes, QTextDocument& shown) {
    if (!LoadDocument(bytes, shown)) {
        Fail("bytes the viewer could not load", QByteArray());
    }
    for (QTextBlock block = shown.begin(); block.isValid(); block = block.next()) {
        if (block.text().size() > kLongestBlock) {
            Fail("a block longer than kLongestBlock", QByteArray());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "rtf_reader_fuzz";
    static char* argv[] = {name, nullptr};
    // Fonts and text layout need a GUI application; it lives as long as the process.
    static QGuiApplication application(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString plain = DecodePlainText(bytes);
    QTextDocument shown;
    LoadShown(bytes, shown);

    QTextDocument document;
    if (!ReadRtf(bytes, document)) {
        if (LooksLikeRtf(bytes)) {
            Fail("RTF that was not read", QByteArray());
        }
        // As plain text, a line of the file is a paragraph of the viewer.
        plain.replace(QChar::ParagraphSeparator, u'\n');
        if (ParagraphTexts(shown) != plain.split(u'\n')) {
            Fail("plain text changed by the viewer's read", QByteArray());
        }
        return 0;
    }
    // The viewer's read has the same paragraphs, only held in more blocks.
    if (ParagraphTexts(shown) != Blocks(document)) {
        Fail("text changed by the viewer's read", QByteArray());
    }
    // The large files of scripts/fuzz --large are only read: the round trip would take minutes
    // and gigabytes more under the sanitizers.
    if (size > 1000000) {
        return 0;
    }
    // A read keeps at most so many formats, families and format changes in a paragraph and shows
    // the rest in kept ones (RichText.h), so the first read may lose formats; but what it keeps is
    // within those limits, the written file uses no more (the default font, which the writer
    // names, does not count), and so the second read keeps everything and must write the same.
    const QByteArray rtf = WriteRtf(document);
    if (WriteRtf(shown) != rtf) {
        Fail("the viewer's read written otherwise", rtf);
    }
    QTextDocument again;
    again.setDefaultFont(document.defaultFont());
    if (!ReadRtf(rtf, again)) {
        Fail("written RTF not read", rtf);
    }
    if (Blocks(again) != Blocks(document)) {
        Fail("text changed by a write and a read", rtf);
    }
    if (WriteRtf(again) != rtf) {
        Fail("formats changed by a write and a read", rtf);
    }
    return 0;
}
