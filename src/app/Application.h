#pragma once

// Creates the six windows, in the order the program depends on, into their globals: MainForm,
// FormSimulationConditions, FormFigure, FormFileViewer, AboutBox, FormProgressReport. Only the
// main window is shown, by the caller.
void CreateForms();

// Destroys the windows in the reverse order and clears the globals.
void DestroyForms();
