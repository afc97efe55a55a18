// The file viewer's RTF reader on hostile files, at two sizes each, so that the growth shows: a
// time ratio near 4 between the sizes is linear, near 16 quadratic. Each file is read into a
// document (ReadRtf), and, apart, read into the viewer's kind of widget and shown until the
// first paint and the layout of the whole document.

#include <benchmark/benchmark.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QByteArray>
#include <QTextDocument>
#include <QTextEdit>
#include <chrono>

#include "platform/RichText.h"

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

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
