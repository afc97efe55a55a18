// Shows every window of the program on the display it is given, as a user would see it, and
// saves each as a PNG: the main window at start and after the default run, the conditions
// dialog, the figure, the about box and the file viewer. It prints "solving" when the default run
// starts, so that scripts/screenshots can photograph the progress window from outside.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <optional>

#include "app/Application.h"
#include "app/MainForm.h"
#include "engine/Simulation.h"
#include "gui/ErrorReport.h"
#include "gui/FileDialog.h"
#include "gui/Modal.h"
#include "windows/AboutBox.h"
#include "windows/FigureForm.h"
#include "windows/FileViewerForm.h"
#include "windows/HelpForm.h"
#include "windows/ProgressReportForm.h"
#include "windows/SimulationConditionsForm.h"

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
    // The program's own look at the screen while the solve runs on its worker: the windows must
    // repaint, the progress window also after it was moved over the charts.
    QTimer::singleShot(800, [] {
        Save(QGuiApplication::primaryScreen()->grabWindow(0), "solving-screen");
        FormProgressReport->move(700, 450);
        QTimer::singleShot(400, [] {
            Save(QGuiApplication::primaryScreen()->grabWindow(0), "solving-moved-screen");
        });
    });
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

    // The viewer with the default run's band-bending file, then with a formatted RTF file, each
    // opened through the viewer's own Open command.
    const QString bandBending = directory + QStringLiteral("/default.BB");
    C.FileName = bandBending.toStdString();
    C.SaveBandBending();
    const QString rich = directory + QStringLiteral("/formatted.rtf");
    QFile richFile(rich);
    if (richFile.open(QIODevice::WriteOnly)) {
        richFile.write(
            "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}"
            "{\\f1\\fswiss Liberation Sans;}{\\f2\\fmodern Liberation Mono;}}"
            "{\\colortbl;\\red192\\green0\\blue0;\\red0\\green0\\blue160;}\n"
            "\\pard\\fs32\\b Schottky barrier\\b0\\fs24\\par\n"
            "\\pard The depletion width is {\\i W} = 52 nm at {\\cf1 V\\'a0=\\'a00 V}; "
            "{\\ul underlined}, {\\f1 a sans-serif run}, {\\f2 mono\\tab tabbed}.\\par\n"
            "\\pard {\\cf2\\fs28 \\'b5C/cm\\'b2 and \\u949?\\u8320?}, "
            "\\u12496?\\u12540?\\u12472?\\u12519?\\u12531? (Japanese).\\par}");
        richFile.close();
    }
    for (const QString& path : {bandBending, rich}) {
        Modal().RunFileDialog = [path](QWidget*, const TFileDialog&) {
            return std::optional<QString>(path);
        };
        FormFileViewer->Open->trigger();
        Settle();
        Save(FormFileViewer->grab(), path == rich ? "file-viewer-rtf" : "file-viewer-bb");
    }
    FormFileViewer->PopupMenu1->popup(FormFileViewer->mapToGlobal(QPoint(200, 120)));
    Settle();
    Save(QGuiApplication::primaryScreen()->grabWindow(0), "file-viewer-popup-screen");
    FormFileViewer->PopupMenu1->hide();

    Save(QGuiApplication::primaryScreen()->grabWindow(0), "screen");
    DestroyForms();

    // The full layout: the default run with its status line, then the new user's C-V sweep of an
    // ordinary semiconductor to 2 V, the analytic overlays, the help and the conditions dialog.
    C = Simulation();
    CreateForms(kFullLayout);
    MainForm->show();
    Settle();
    Save(MainForm->grab(), "full-start");
    QTimer::singleShot(
        800, [] { Save(QGuiApplication::primaryScreen()->grabWindow(0), "full-solving-screen"); });
    MainForm->ButtonSimulationOfStaticCharacteristics->click();
    Settle();
    Save(MainForm->grab(), "full-after-run");
    MainForm->EditMaxRemanentPolarization->setText(QStringLiteral("0"));
    MainForm->EditMaxCoerciveField->setText(QStringLiteral("0"));
    MainForm->EditChangeVoltage->setText(QStringLiteral("2"));
    MainForm->ButtonChangeReverseBiasVoltage->click();
    Settle();
    Save(MainForm->grab(), "full-cv");
    MainForm->AnalyticApproximations->trigger();
    Settle();
    Save(MainForm->grab(), "full-cv-overlays");
    MainForm->PageControl1->setCurrentWidget(MainForm->TabSheet1);
    Settle();
    Save(MainForm->grab(), "full-profiles-overlays");
    MainForm->resize(1200, 860);
    Settle();
    Save(MainForm->grab(), "full-profiles-large");
    MainForm->File->popup(MainForm->mapToGlobal(QPoint(10, 30)));
    Settle();
    Save(QGuiApplication::primaryScreen()->grabWindow(0), "full-file-menu-screen");
    MainForm->File->hide();
    MainForm->Help1Click();
    Settle();
    Save(FormHelp->grab(), "help");
    FormSimulationConditions->show();
    Settle();
    Save(FormSimulationConditions->grab(), "full-conditions");
    FormSimulationConditions->hide();
    DestroyForms();
    return 0;
}
