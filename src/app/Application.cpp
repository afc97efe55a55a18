#include "app/Application.h"

#include <QCoreApplication>

#include "app/MainForm.h"
#include "platform/Modal.h"
#include "platform/NumberText.h"
#include "results/SimulationConditionsForm.h"
#include "windows/AboutBox.h"
#include "windows/FigureForm.h"
#include "windows/FileViewerForm.h"
#include "windows/ProgressReportForm.h"

void ShowException(const std::exception& error) {
    Modal().ShowError(MainForm, QCoreApplication::applicationName(),
                      QString::fromStdString(WithFullStop(error.what())));
}

void CreateForms() {
    // Each constructor may read what the ones before it set up: the conditions dialog reads the
    // main window's texts and the defaults it stored, the about box its version text.
    MainForm = new TMainForm();
    FormSimulationConditions = new TFormSimulationConditions();
    FormFigure = new TFormFigure();
    FormFileViewer = new TFormFileViewer();
    AboutBox = new TAboutBox();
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
