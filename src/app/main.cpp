#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "app/Application.h"
#include "app/MainForm.h"
#include "platform/ErrorReport.h"
#include "platform/NumberText.h"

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

}  // namespace

int main(int argc, char* argv[]) {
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
    return RunWindows();
}
