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

// The picture in layers, each on white: layer 0 holds every line and arrow, each further layer one
// text. Laid over one another they make the picture; one by one, they show whether a text touches a
// line or another text.
int HysteresisLoopFigureLayerCount();
QImage DrawHysteresisLoopFigureLayer(int layer);

inline constexpr int kFigureWidth = 432;
inline constexpr int kFigureHeight = 540;
inline constexpr QRgb kFigureLineColour = 0xFF231F20;  // red 35, green 31, blue 32

extern TFormFigure* FormFigure;
