#include <QApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>

#include "app/Application.h"
#include "app/MainForm.h"
#include "gui/ErrorReport.h"
#include "platform/NumberText.h"
#include "platform/SaveInterrupts.h"

namespace {

// Without a display Qt would abort with a page about platform plugins; say it in one line.
bool DisplayAvailable() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && *platform != '\0') {
        return true;
    }
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

constexpr const char* kUsage =
    "Usage: bandbending [--layout simple|full]\n"
    "  --layout simple  the band-bending panel and its two charts (the default)\n"
    "  --layout full    also saving and exports, the solver conditions, the file viewer,\n"
    "                   the C-V characteristics and help\n";

// The display mode the command line asks for: 1 for the simple layout, 2 for the full one, or
// nothing after a message on stderr (or the usage, for --help) when the line is not understood.
std::optional<std::int8_t> DisplayModeFrom(const QStringList& arguments, int& exitCode) {
    std::int8_t mode = kSimpleLayout;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QStringLiteral("--help") || argument == QStringLiteral("-h")) {
            std::fputs(kUsage, stdout);
            exitCode = 0;
            return std::nullopt;
        }
        QString value;
        if (argument == QStringLiteral("--layout") && i + 1 < arguments.size()) {
            value = arguments[++i];
        } else if (argument.startsWith(QStringLiteral("--layout="))) {
            value = argument.mid(9);
        } else {
            std::fprintf(stderr, "bandbending: unknown argument '%s'.\n%s",
                         argument.toLocal8Bit().constData(), kUsage);
            exitCode = 1;
            return std::nullopt;
        }
        if (value == QStringLiteral("simple")) {
            mode = kSimpleLayout;
        } else if (value == QStringLiteral("full")) {
            mode = kFullLayout;
        } else {
            std::fprintf(stderr, "bandbending: --layout takes simple or full, not '%s'.\n",
                         value.toLocal8Bit().constData());
            exitCode = 1;
            return std::nullopt;
        }
    }
    return mode;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Ctrl-C or a shutdown during a save ends the program only once the file is whole, whichever
    // thread (Qt's, the solve's worker) the signal reaches.
    EndInterruptedProgramBetweenSaves();
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    if (!DisplayAvailable()) {
        std::fprintf(stderr,
                     "bandbending: no display to show the window on (DISPLAY is not set); "
                     "the command-line tool bandbending-cli runs the same simulation "
                     "(scripts/run --cli --help).\n");
        return 1;
    }
    // Without an application object there is no box to show a fault in: say it on stderr.
    std::unique_ptr<QApplication> application;
    try {
        application = std::make_unique<QApplication>(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bandbending: cannot start: %s\n", WithFullStop(error.what()).c_str());
        return 1;
    } catch (...) {
        std::fprintf(stderr, "bandbending: cannot start: an unexpected error occurred.\n");
        return 1;
    }
    int exitCode = 0;
    const std::optional<std::int8_t> displayMode =
        DisplayModeFrom(QCoreApplication::arguments(), exitCode);
    if (!displayMode) {
        return exitCode;
    }
    return RunWindows([mode = *displayMode] { CreateForms(mode); });
}
