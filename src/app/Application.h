#pragma once

#include <cstdint>
#include <functional>

// Creates the windows, in the order the program depends on, into their globals: MainForm,
// FormSimulationConditions, FormFigure, FormFileViewer, AboutBox, FormProgressReport. Only the
// main window is shown, by the caller. The help window comes last. The display mode chooses the
// main window's layout: 1 the simple one, any other value the full one.
void CreateForms(std::int8_t displayMode = 1);

// Destroys the windows in the reverse order and clears the globals.
void DestroyForms();

// The program's life once the application object exists: creates the windows (createForms),
// shows the main window and runs the event loop until it is closed. Anything thrown while the
// windows are created or shown, whatever its type, is shown in an error box and ends the program
// with 1; the windows made so far are destroyed on every way out. Returns the exit code.
int RunWindows(const std::function<void()>& createForms = [] { CreateForms(); });
