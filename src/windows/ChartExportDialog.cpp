/*
 * Asks for a PNG export's size and resolution. Execute fills the width and height from the chart's
 * default export size, bounded to the spin boxes' range, records the chart's height-to-width
 * ratio, and then shows the dialog modally. While the checkbox is set, the two valueChanged
 * connections call Follow, which sets the other side from the changed one through that ratio. The
 * following_ flag, held both around Execute's own two assignments and inside Follow, stops a
 * programmatic change from echoing back. The resolution is set only in the constructor, so a
 * reused dialog keeps the last value chosen.
 */
#include "windows/ChartExportDialog.h"

#include <qcustomplot.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "gui/Modal.h"
#include "windows/Charts.h"

namespace {

// Large enough for a poster at print resolution, small enough that the image (four bytes a
// pixel) still fits in memory.
constexpr int kLargestSide = 10000;
// The range of resolutions the spin box accepts, in dots per inch.
constexpr int kLowestResolution = 24;
constexpr int kHighestResolution = 2400;

QSpinBox* MakeSpinBox(QWidget* parent, const char* objectName, int lowest, int highest,
                      const QString& suffix) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(objectName));
    box->setRange(lowest, highest);
    box->setSuffix(suffix);
    box->setAccelerated(true);
    return box;
}

}  // namespace

TChartExportDialog::TChartExportDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ChartExportDialog"));
    setWindowTitle(QStringLiteral("Export Chart (PNG)"));
    EditWidth = MakeSpinBox(this, "EditWidth", 1, kLargestSide, QStringLiteral(" px"));
    EditHeight = MakeSpinBox(this, "EditHeight", 1, kLargestSide, QStringLiteral(" px"));
    EditResolution = MakeSpinBox(this, "EditResolution", kLowestResolution, kHighestResolution,
                                 QStringLiteral(" dpi"));
    EditResolution->setValue(kDefaultExportDotsPerInch);
    CheckBoxKeepProportions = new QCheckBox(QStringLiteral("Keep the chart's proportions"), this);
    CheckBoxKeepProportions->setObjectName(QStringLiteral("CheckBoxKeepProportions"));
    CheckBoxKeepProportions->setChecked(true);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->setObjectName(QStringLiteral("Buttons"));

    auto* fields = new QFormLayout();
    fields->addRow(QStringLiteral("Width"), EditWidth);
    fields->addRow(QStringLiteral("Height"), EditHeight);
    fields->addRow(QStringLiteral("Resolution"), EditResolution);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(CheckBoxKeepProportions);
    layout->addWidget(Buttons);

    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(EditWidth, &QSpinBox::valueChanged, this,
            [this] { Follow(EditWidth, EditHeight, aspect_); });
    connect(EditHeight, &QSpinBox::valueChanged, this,
            [this] { Follow(EditHeight, EditWidth, 1 / aspect_); });
}

void TChartExportDialog::Follow(QSpinBox* changed, QSpinBox* other, double ratio) {
    // Returning while following_ is set stops the other box's valueChanged from calling straight
    // back into Follow.
    if (following_ || !CheckBoxKeepProportions->isChecked()) {
        return;
    }
    following_ = true;
    // With a ratio of 0.75, a width of 1000 gives a height of 750; the clamp keeps an extreme
    // ratio within 1 and the other box's maximum.
    other->setValue(
        std::clamp(static_cast<int>(std::lround(changed->value() * ratio)), 1, other->maximum()));
    following_ = false;
}

std::optional<ChartImageSettings> TChartExportDialog::Execute(const QCustomPlot& chart) {
    // Bounded to kLargestSide on each side so the offered size fits the spin boxes' range.
    const QSize offered = DefaultExportSize(chart).boundedTo(QSize(kLargestSide, kLargestSide));
    // A chart with no width or no height gives a ratio of 1, which avoids dividing by zero.
    aspect_ = chart.width() > 0 && chart.height() > 0
                  ? static_cast<double>(chart.height()) / chart.width()
                  : 1;
    // Without the flag, setting the width would recompute the height before the offered height is
    // set.
    following_ = true;
    EditWidth->setValue(offered.width());
    EditHeight->setValue(offered.height());
    following_ = false;
    // Any result other than Accepted, such as Cancel or closing the window, returns nothing.
    if (Modal().ShowModal(*this) != QDialog::Accepted) {
        return std::nullopt;
    }
    return ChartImageSettings{QSize(EditWidth->value(), EditHeight->value()),
                              EditResolution->value()};
}
