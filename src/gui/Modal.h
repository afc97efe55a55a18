#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QMessageBox;
class QPrinter;
class QWidget;
class TFileDialog;

// Every interaction that waits for the user goes through here: message boxes, file and printer
// dialogs, modal windows. The program uses the real ones; tests replace them with recorders, so
// no test ever waits on a box.
struct ModalOutlets {
    // A box with the error icon and one OK button.
    std::function<void(QWidget* parent, const QString& caption, const QString& message)> ShowError;
    // A question with Yes and No; true for Yes.
    std::function<bool(QWidget* parent, const QString& caption, const QString& question)> Confirm;
    // Runs an open or save dialog; returns the chosen path, or nothing when cancelled.
    std::function<std::optional<QString>(QWidget* parent, const TFileDialog& dialog)> RunFileDialog;
    // Runs the printer set-up dialog on the printer; true when the user confirms.
    std::function<bool(QWidget* parent, QPrinter& printer)> RunPrinterSetup;
    // Shows a window modally and returns its result when it is closed.
    std::function<int(QDialog& dialog)> ShowModal;
};

// The outlets in use; tests assign to their members.
ModalOutlets& Modal();

// The real, interactive outlets.
ModalOutlets InteractiveModalOutlets();

// The boxes the interactive outlets show, made but not yet shown: the error box (error icon, OK)
// and the question (Yes and No, No the default).
std::unique_ptr<QMessageBox> MakeErrorBox(QWidget* parent, const QString& caption,
                                          const QString& message);
std::unique_ptr<QMessageBox> MakeQuestionBox(QWidget* parent, const QString& caption,
                                             const QString& question);

// The modal error box every window uses for rejected input: captioned "Error", error icon, OK.
void ShowErrorBox(QWidget* parent, const QString& message);
