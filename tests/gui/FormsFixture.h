#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QPrinter>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/MainForm.h"
#include "engine/Simulation.h"
#include "gui/ErrorReport.h"
#include "gui/FileDialog.h"
#include "gui/Modal.h"
#include "windows/AboutBox.h"
#include "windows/FigureForm.h"
#include "windows/FileViewerForm.h"
#include "windows/ProgressReportForm.h"
#include "windows/SimulationConditionsForm.h"

// A file's bytes, or nothing when it cannot be read.
QByteArray Contents(const QString& path);
// Writes the bytes as the file's whole contents; a failure fails the test.
void Write(const QString& path, const QByteArray& contents);

// One box the program showed, as the user would have read it.
struct ShownBox {
    QString caption;
    QString message;
    QWidget* parent = nullptr;  // the window the box opened over
};

// Starts the program's windows afresh for each test, over a fresh model, with every modal
// interaction answered by the test instead of a user.
class FormsTest : public ::testing::Test {
public:
    // Types into the main window's edit or combo box of that name.
    static void SetText(const char* objectName, const QString& text);

protected:
    void SetUp() override;
    void TearDown() override;

    // Every error box shown, in order.
    std::vector<ShownBox> errors;
    // Every question asked, in order, and the answer the next ones get.
    std::vector<ShownBox> questions;
    bool answer = true;
    // The file dialog's answer: a path, or nothing for Cancel. Requests are recorded.
    std::optional<QString> chosenFile;
    std::vector<TFileDialog> fileDialogs;
    // The printer set-up dialog's answer; the test may set the printer up before confirming.
    std::function<bool(QPrinter&)> printerSetup = [](QPrinter&) { return false; };
    // Windows shown modally, by object name.
    std::vector<QString> modalWindows;
    // The main window's layout; a fixture for the full one sets it in its constructor.
    std::int8_t displayMode = kSimpleLayout;

    // The last error box's message, or "" when none was shown.
    QString LastError() const { return errors.empty() ? QString() : errors.back().message; }

private:
    ModalOutlets saved_;
};
