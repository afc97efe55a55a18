#pragma once

class QWidget;

// What every window of the program shares: the font "Times New Roman" at a 12-pixel character
// height on the button-face colour.
void ApplyFormStyle(QWidget& form);

// The larger heading font of the main window's panel: 19 pixels.
void ApplyHeadingFont(QWidget& label);

// Makes the program's font the application's font, also for the kinds of widget the platform
// theme gives fonts of their own: menus, message boxes and tool tips are windows of their own and
// do not take the font of the window they belong to. Called once at start-up, before the windows
// are made.
void UseProgramFontEverywhere();
