#pragma once

#include <functional>

// Creates the six windows, in the order the program depends on, into their globals: MainForm,
// FormSimulationConditions, FormFigure, FormFileViewer, AboutBox, FormProgressReport. Only the
// main window is shown, by the caller.
void CreateForms();

// Destroys the windows in the reverse order and clears the globals.
void DestroyForms();

// The program's life once the application object exists: creates the windows (createForms),
// shows the main window and runs the event loop until it is closed. Anything thrown while the
// windows are created or shown, whatever its type, is shown in an error box and ends the program
// with 1; the windows made so far are destroyed on every way out. Returns the exit code.
int RunWindows(const std::function<void()>& createForms = CreateForms);
