#pragma once

#include <QDialog>
#include <QSize>
#include <optional>

class QCheckBox;
class QCustomPlot;
class QDialogButtonBox;
class QSpinBox;

// What a PNG export of a chart is to be: its size in pixels and its resolution.
struct ChartImageSettings {
    QSize size;
    int dotsPerInch = 0;
};

// Asks for the size and resolution of a chart's PNG image. It offers twice the chart's size on
// the screen at the resolution chosen last (192 dpi at first), which draws the chart as it looks
// on the screen with twice the pixels; while "Keep the chart's proportions" is checked, changing
// the width or the height changes the other one with it.
class TChartExportDialog : public QDialog {
public:
    explicit TChartExportDialog(QWidget* parent = nullptr);

    // Shows the dialog modally (through Modal()) for that chart; the settings when the user
    // confirms them, nothing when the dialog is cancelled.
    std::optional<ChartImageSettings> Execute(const QCustomPlot& chart);

    QSpinBox* EditWidth;
    QSpinBox* EditHeight;
    QSpinBox* EditResolution;
    QCheckBox* CheckBoxKeepProportions;
    QDialogButtonBox* Buttons;

private:
    // The chart's height over its width, which the proportions keep.
    double aspect_ = 1;
    // Set while one size follows the other, so that the other does not follow back.
    bool following_ = false;

    void Follow(QSpinBox* changed, QSpinBox* other, double ratio);
};
