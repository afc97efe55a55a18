// libFuzzer target for the RTF reader: any bytes must be read without a crash, a hang or
// undefined behaviour, and whatever was read must survive a write and a read unchanged.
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

#include "platform/RichText.h"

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
    (void)DecodePlainText(bytes);

    QTextDocument document;
    if (!ReadRtf(bytes, document)) {
        if (LooksLikeRtf(bytes)) {
            Fail("RTF that was not read", QByteArray());
        }
        return 0;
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
