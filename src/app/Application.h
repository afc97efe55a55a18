#pragma once

#include <exception>
#include <utility>

class QWidget;

// The top-level error report: an error that escapes a handler is shown in an error box under
// the application's title, with a full stop appended by the program's rule, and the program goes
// on with the next event.
void ShowException(const std::exception& error);

// Runs a handler, sending anything it throws to the top-level error report. Every event handler
// of every window runs through here: an exception never crosses Qt's event loop.
template <typename Handler>
void Guarded(Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        ShowException(error);
    }
}

// Creates the six windows, in the order the program depends on, into their globals: MainForm,
// FormSimulationConditions, FormFigure, FormFileViewer, AboutBox, FormProgressReport. Only the
// main window is shown, by the caller.
void CreateForms();

// Destroys the windows in the reverse order and clears the globals.
void DestroyForms();
