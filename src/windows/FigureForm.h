#pragma once

#include <QImage>
#include <QWidget>

class QLabel;

// The P-E hysteresis loop model, as a fixed picture: the window shows it at its own size.
class TFormFigure : public QWidget {
public:
    TFormFigure();

    QLabel* Image1;
};

// The picture: 432 x 540 pixels in exactly two colours, white and the line colour.
QImage DrawHysteresisLoopFigure();

inline constexpr int kFigureWidth = 432;
inline constexpr int kFigureHeight = 540;
inline constexpr QRgb kFigureLineColour = 0xFF231F20;  // red 35, green 31, blue 32

extern TFormFigure* FormFigure;
