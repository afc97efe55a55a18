#include "app/Application.h"

#include <QApplication>

#include <QAction>
#include <QLineEdit>
#include <QMenuBar>
#include <vector>

#include "app/MainForm.h"
#include "gui/ErrorReport.h"
#include "windows/AboutBox.h"
#include "windows/FigureForm.h"
#include "windows/FileViewerForm.h"
#include "windows/FormStyle.h"
#include "windows/HelpForm.h"
#include "windows/Placement.h"
#include "windows/ProgressReportForm.h"
#include "windows/SimulationConditionsForm.h"

namespace {

// Where the main window's menu bar is on the screen: the whole bar, then only its menus.
std::vector<QRect> MainMenuBar() {
    if (MainForm == nullptr || !MainForm->isVisible()) {
        return {};
    }
    const QMenuBar* bar = MainForm->menuBar();
    QRect menus;
    for (QAction* action : bar->actions()) {
        if (action->isVisible()) {
            menus |= bar->actionGeometry(action);
        }
    }
    const QPoint origin = bar->mapToGlobal(QPoint(0, 0));
    return {bar->rect().translated(origin), menus.translated(origin)};
}

// Every window keeps its designed place while it fits on the screen; the figure also keeps clear
// of the main window's menu bar, which its designed place covers. (The help places itself.)
void PlaceWindowsOnScreen() {
    for (QWidget* window :
         std::initializer_list<QWidget*>{MainForm, FormSimulationConditions, FormFileViewer,
                                         AboutBox, FormProgressReport}) {
        KeepOnScreen(*window);
    }
    KeepOnScreen(*FormFigure, MainMenuBar);
}

}  // namespace

void CreateForms(std::int8_t displayMode) {
    // Menus and message boxes are windows of their own: they take the program's font only from
    // the application.
    UseProgramFontEverywhere();
    // Each constructor may read what the ones before it set up: the conditions dialog reads the
    // main window's texts and the defaults it stored, the about box its version text.
    MainForm = new TMainForm(displayMode);
    FormSimulationConditions = new TFormSimulationConditions([] {
        return TFormSimulationConditions::SourceTexts{
            MainForm->EditThickness->text().toStdString(),
            MainForm->EditMaxRemanentPolarization->text().toStdString(),
            MainForm->EditLeftBuiltInVoltage->text().toStdString(),
            MainForm->EditAppliedVoltage->text().toStdString()};
    });
    FormFigure = new TFormFigure();
    FormFileViewer = new TFormFileViewer();
    AboutBox = new TAboutBox(MainForm->VersionNumber);
    FormProgressReport = new TFormProgressReport();
    FormHelp = new THelpForm();
    PlaceWindowsOnScreen();
}

namespace {

template <typename Form>
void Destroy(Form*& form) {
    delete form;
    form = nullptr;
}

}  // namespace

void DestroyForms() {
    Destroy(FormHelp);
    Destroy(FormProgressReport);
    Destroy(AboutBox);
    Destroy(FormFileViewer);
    Destroy(FormFigure);
    Destroy(FormSimulationConditions);
    Destroy(MainForm);
}

int RunWindows(const std::function<void()>& createForms) {
    int result = 1;
    try {
        createForms();
        MainForm->show();
        result = QApplication::exec();
    } catch (const std::exception& error) {
        ShowException(error);
        result = 1;
    } catch (...) {
        ShowUnknownException();
        result = 1;
    }
    DestroyForms();
    return result;
}
