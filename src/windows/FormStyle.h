#pragma once

class QWidget;

// What every window of the program shares: the font "Times New Roman" at a 12-pixel character
// height on the button-face colour.
void ApplyFormStyle(QWidget& form);

// The larger heading font of the main window's panel: 19 pixels.
void ApplyHeadingFont(QWidget& label);
