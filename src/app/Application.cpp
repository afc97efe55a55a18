#include "app/Application.h"

#include <QLineEdit>

#include "app/MainForm.h"
#include "windows/AboutBox.h"
#include "windows/FigureForm.h"
#include "windows/FileViewerForm.h"
#include "windows/ProgressReportForm.h"
#include "windows/SimulationConditionsForm.h"

void CreateForms() {
    // Each constructor may read what the ones before it set up: the conditions dialog reads the
    // main window's texts and the defaults it stored, the about box its version text.
    MainForm = new TMainForm();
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
}

namespace {

template <typename Form>
void Destroy(Form*& form) {
    delete form;
    form = nullptr;
}

}  // namespace

void DestroyForms() {
    Destroy(FormProgressReport);
    Destroy(AboutBox);
    Destroy(FormFileViewer);
    Destroy(FormFigure);
    Destroy(FormSimulationConditions);
    Destroy(MainForm);
}
