// Shows every window of the program on the display it is given, as a user would see it, and
// saves each as a PNG: the main window at start and after the default run, the conditions
// dialog, the figure, the about box and the file viewer. It prints "solving" when the default run
// starts, so that scripts/screenshots can photograph the progress window from outside.
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <cstdio>

#include "app/Application.h"
#include "app/MainForm.h"
#include "results/SimulationConditionsForm.h"
#include "windows/AboutBox.h"
#include "windows/FigureForm.h"
#include "windows/FileViewerForm.h"

namespace {

QString directory;

void Save(const QPixmap& picture, const char* name) {
    const QString path = directory + QLatin1Char('/') + QString::fromLatin1(name) + ".png";
    if (!picture.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

void Settle() {
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    directory = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    QDir().mkpath(directory);
    CreateForms();
    MainForm->show();
    Settle();
    Save(MainForm->grab(), "main-start");

    // The default run, as a click on the run button starts it. The script photographs the
    // screen from outside while the solve runs: it then shows what the display shows.
    std::printf("solving\n");
    std::fflush(stdout);
    MainForm->ButtonSimulationOfStaticCharacteristics->click();
    Settle();
    Save(MainForm->grab(), "main-after-run");

    FormSimulationConditions->show();
    Settle();
    Save(FormSimulationConditions->grab(), "conditions");
    FormSimulationConditions->hide();

    MainForm->FigureClick();
    Settle();
    Save(FormFigure->grab(), "figure");

    MainForm->VersionClick();
    Settle();
    Save(AboutBox->grab(), "about");

    MainForm->FileViewerClick();
    Settle();
    Save(FormFileViewer->grab(), "file-viewer");

    Save(QGuiApplication::primaryScreen()->grabWindow(0), "screen");
    DestroyForms();
    return 0;
}
