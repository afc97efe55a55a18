// The file viewer's RTF reader on hostile files, at two sizes each, so that the growth shows: a
// time ratio near 4 between the sizes is linear, near 16 quadratic. Each file is read into a
// document (ReadRtf), and, apart, read into the viewer's kind of widget and shown until the
// first paint and the layout of the whole document.
//
// Files of one long paragraph (a word without a break, as RTF and as plain text, and euro signs
// as Unicode escapes) go through the viewer's own read (LoadDocument), and are opened in the
// file viewer itself, which is then left to lay them out between events as it does for the
// user: the time until the last line is laid out, with the time Open took before the window could
// handle events again as "open_ms", and the longest the window then went without handling events
// (a step of the layout and a repaint) as "step_ms". For comparison, the word read into one block
// (ReadRtf) and shown, at smaller sizes: the layout that froze the viewer.

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "gui/FileDialog.h"
#include "gui/Modal.h"
#include "gui/RichText.h"
#include "windows/FileViewerForm.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every font of a table of `count` used once, one after the other in a single paragraph, each
// family a name of its own: the file of the 65,536 fonts.
QByteArray DistinctFonts(int count) {
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl";
    for (int i = 0; i < count; ++i) {
        rtf += "{\\f" + QByteArray::number(i) + "\\fswiss\\fcharset0 Hostile Family " +
               QByteArray::number(i) + ";}";
    }
    rtf += "}\r\n\\pard ";
    for (int i = 0; i < count; ++i) {
        rtf += "\\f" + QByteArray::number(i) + " text" + QByteArray::number(i) + ' ';
    }
    return rtf + "\\par}";
}

// `count` runs of a word each in one paragraph, alternately bold and italic.
QByteArray ManyRuns(int count) {
    QByteArray rtf = "{\\rtf1\\ansi\\pard ";
    for (int i = 0; i < count / 2; ++i) {
        rtf += "{\\b bold }{\\i italic }";
    }
    return rtf + "\\par}";
}

// `count` colours, each run a colour of its own and a size among 32. (Qt stops laying out a
// document taller than about 2^23 pixels, whatever its formats: the sizes stay small enough.)
QByteArray DistinctColours(int count) {
    QByteArray rtf = "{\\rtf1\\ansi{\\colortbl;";
    for (int i = 0; i < count; ++i) {
        rtf += "\\red" + QByteArray::number(i & 0xFF) + "\\green" +
               QByteArray::number((i >> 8) & 0xFF) + "\\blue" + QByteArray::number(i % 251) + ';';
    }
    rtf += "}\\pard ";
    for (int i = 0; i < count; ++i) {
        rtf += "\\cf" + QByteArray::number(i + 1) + "\\fs" + QByteArray::number(8 + i % 32) + " c" +
               QByteArray::number(i) + ' ';
    }
    return rtf + "\\par}";
}

// A word of `bytes` letters without a break, as the one paragraph of an RTF file.
QByteArray UnbrokenWord(int bytes) {
    return "{\\rtf1\\ansi " + QByteArray(bytes, 'x') + "\\par}";
}

// The same word as a line of plain text.
QByteArray UnbrokenLine(int bytes) {
    return QByteArray(bytes, 'x');
}

// `count` euro signs as Unicode escapes in one paragraph.
QByteArray EuroSigns(int count) {
    return "{\\rtf1\\ansi " + QByteArray("\\u8364?").repeated(count) + "}";
}

using Generator = QByteArray (*)(int);

void Read(benchmark::State& state, Generator generate) {
    const QByteArray rtf = generate(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QTextDocument document;
        ReadRtf(rtf, document);
        benchmark::DoNotOptimize(document.characterCount());
    }
    state.counters["MB"] = static_cast<double>(rtf.size()) / 1e6;
}

// As the file viewer loads a file: into the document of a shown QTextEdit, until it is painted
// and laid out.
void ReadAndShow(benchmark::State& state, Generator generate) {
    const QByteArray rtf = generate(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QTextEdit edit;
        edit.resize(800, 600);
        edit.show();
        QApplication::processEvents();
        const auto start = Clock::now();
        ReadRtf(rtf, *edit.document());
        edit.viewport()->repaint();
        QApplication::processEvents();
        // The widget lays out what it shows at once and the rest when idle: all of it counts.
        benchmark::DoNotOptimize(edit.document()->documentLayout()->documentSize());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

// As the file viewer reads a file, into a document without a view.
void Load(benchmark::State& state, Generator generate) {
    const QByteArray file = generate(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        QTextDocument document;
        LoadDocument(file, document);
        benchmark::DoNotOptimize(document.characterCount());
    }
    state.counters["MB"] = static_cast<double>(file.size()) / 1e6;
}

// Opened in the file viewer, shown, until the last line is laid out, the event loop running as
// it does for the user.
void OpenInViewer(benchmark::State& state, Generator generate) {
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("long"));
    const QByteArray file = generate(static_cast<int>(state.range(0)));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(file) != file.size()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    out.close();
    Modal().RunFileDialog = [&path](QWidget*, const TFileDialog&) {
        return std::optional<QString>(path);
    };
    Modal().ShowError = [](QWidget*, const QString&, const QString& message) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::abort();
    };
    double opening = 0;
    double longestStep = 0;
    for (auto _ : state) {
        TFormFileViewer viewer;
        viewer.show();
        QApplication::processEvents();
        const auto start = Clock::now();
        viewer.OpenClick();
        auto last = Clock::now();
        opening += std::chrono::duration<double>(last - start).count();
        const QTextDocument& document = *viewer.RichEditFileViewer->document();
        while (document.lastBlock().layout()->lineCount() == 0) {
            QApplication::processEvents();
            const auto now = Clock::now();
            longestStep = std::max(longestStep, std::chrono::duration<double>(now - last).count());
            last = now;
        }
        state.SetIterationTime(std::chrono::duration<double>(last - start).count());
    }
    state.counters["MB"] = static_cast<double>(file.size()) / 1e6;
    state.counters["open_ms"] = opening * 1e3 / static_cast<double>(state.iterations());
    state.counters["step_ms"] = longestStep * 1e3;
}

void BM_ReadDistinctFonts(benchmark::State& state) {
    Read(state, DistinctFonts);
}
void BM_ShowDistinctFonts(benchmark::State& state) {
    ReadAndShow(state, DistinctFonts);
}
void BM_ReadManyRuns(benchmark::State& state) {
    Read(state, ManyRuns);
}
void BM_ShowManyRuns(benchmark::State& state) {
    ReadAndShow(state, ManyRuns);
}
void BM_ReadDistinctColours(benchmark::State& state) {
    Read(state, DistinctColours);
}
void BM_ShowDistinctColours(benchmark::State& state) {
    ReadAndShow(state, DistinctColours);
}

void BM_LoadUnbrokenWord(benchmark::State& state) {
    Load(state, UnbrokenWord);
}
void BM_OpenUnbrokenWord(benchmark::State& state) {
    OpenInViewer(state, UnbrokenWord);
}
void BM_LoadUnbrokenLine(benchmark::State& state) {
    Load(state, UnbrokenLine);
}
void BM_OpenUnbrokenLine(benchmark::State& state) {
    OpenInViewer(state, UnbrokenLine);
}
void BM_LoadEuroSigns(benchmark::State& state) {
    Load(state, EuroSigns);
}
void BM_OpenEuroSigns(benchmark::State& state) {
    OpenInViewer(state, EuroSigns);
}
void BM_ShowUnbrokenWordInOneBlock(benchmark::State& state) {
    ReadAndShow(state, UnbrokenWord);
}

}  // namespace

BENCHMARK(BM_ReadDistinctFonts)->Arg(16384)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowDistinctFonts)
    ->Arg(16384)
    ->Arg(65536)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_ReadManyRuns)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowManyRuns)->Arg(25000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_ReadDistinctColours)->Arg(16384)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowDistinctColours)
    ->Arg(16384)
    ->Arg(65536)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// A megabyte and four.
BENCHMARK(BM_LoadUnbrokenWord)->Arg(1 << 20)->Arg(1 << 22)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenUnbrokenWord)
    ->Arg(1 << 20)
    ->Arg(1 << 22)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_LoadUnbrokenLine)->Arg(1 << 20)->Arg(1 << 22)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenUnbrokenLine)
    ->Arg(1 << 20)
    ->Arg(1 << 22)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_LoadEuroSigns)->Arg(150000)->Arg(600000)->Unit(benchmark::kMillisecond);
// A megabyte and four, and the 50 MB file that was still being laid out after 20 minutes.
BENCHMARK(BM_OpenEuroSigns)
    ->Arg(150000)
    ->Arg(600000)
    ->Arg(7142857)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK(BM_ShowUnbrokenWordInOneBlock)
    ->Arg(1 << 15)
    ->Arg(1 << 17)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    Modal() = InteractiveModalOutlets();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
