#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/Application.h"
#include "app/MainForm.h"
#include "platform/ErrorReport.h"
#include "platform/Modal.h"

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
    QApplication application(argc, argv);
    int result = 1;
    try {
        CreateForms();
        MainForm->show();
        result = QApplication::exec();
    } catch (const std::exception& error) {
        ShowException(error);
    }
    DestroyForms();
    return result;
}
