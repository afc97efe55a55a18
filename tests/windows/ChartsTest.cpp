#include "windows/Charts.h"

#include <gtest/gtest.h>
#include <qcustomplot.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/FormsFixture.h"
#include "gui/Modal.h"
#include "platform/FileReplace.h"
#include "windows/ChartExportDialog.h"

namespace {

// Waits a moment at most for something the event loop may still have to deliver.
bool Eventually(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(2000);
    while (!condition() && !deadline.hasExpired()) {
        QTest::qWait(10);
    }
    return condition();
}

// Whether a pixel is the red curve's, drawn smoothly on white: a pixel the line covers by a
// fraction a is (255, 255 (1 - a), 255 (1 - a)). Whether any pixel is covered whole depends on
// where the curve falls on the pixel grid, so at least half will do.
bool OfTheRedCurve(const QColor& colour) {
    return colour.red() == 255 && colour.green() == colour.blue() && colour.green() < 128;
}

// A profile as the solver leaves it: the mesh stops at 90 nm of a 100 nm layer. The values
// x * x / 8 are exact in binary, so the read-out's text can be checked by hand.
void FillProfile(QCustomPlot& chart) {
    chart.graph(0)->data()->clear();
    for (int i = 0; i <= 90; ++i) {
        const double x = i;
        chart.graph(0)->addData(x, x * x / 8);
    }
}

// A chart in a window of its own, shown, with the profile over a layer 100 nm thick.
class ChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window_.get());
        chart_ = MakeChart(window_.get(), QStringLiteral("ChartVoltage"),
                           QStringLiteral("Distance  [nm]"), QStringLiteral("Voltage  [V]"),
                           QStringLiteral("Series1"));
        layout->addWidget(chart_);
        window_->resize(600, 400);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        FillProfile(*chart_);
        SetWholeRange(chart_, 0, 100);
        ShowWholeCurve(chart_);
        chart_->replot();
    }

    // The widget position of a point in the chart's coordinates.
    QPoint At(double x, double y) const {
        return QPointF(chart_->xAxis->coordToPixel(x), chart_->yAxis->coordToPixel(y)).toPoint();
    }

    void Wheel(QPoint position, Qt::KeyboardModifiers modifiers) {
        QWheelEvent wheel(position, chart_->mapToGlobal(position), QPoint(), QPoint(0, 120),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart_, &wheel);
    }

    void MoveMouse(QPoint position) {
        QMouseEvent move(QEvent::MouseMove, position, chart_->mapToGlobal(position), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(chart_, &move);
    }

    std::unique_ptr<QWidget> window_;
    QCustomPlot* chart_ = nullptr;
};

// Under a desktop locale with a decimal comma, an axis with QCustomPlot's own ticker still writes
// a point (the bias axis of the C-V page, a zoomed distance axis).
TEST(ChartLocale, TheDefaultTickerWritesAPointWhateverTheDesktopLocale) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QWidget window;
    QCustomPlot* chart =
        MakeChart(&window, QStringLiteral("Chart"), QStringLiteral("Reverse Bias  [V]"),
                  QStringLiteral("C"), QStringLiteral("Series"));
    QLocale::setDefault(saved);
    window.resize(400, 300);
    chart->resize(400, 300);
    chart->xAxis->setRange(-1, 2);
    chart->replot();
    const QVector<QString> labels = chart->xAxis->tickVectorLabels();
    EXPECT_TRUE(labels.contains(QStringLiteral("0.5"))) << labels.join(' ').toStdString();
    for (const QString& label : labels) {
        EXPECT_FALSE(label.contains(QLatin1Char(','))) << label.toStdString();
    }
}

TEST_F(ChartTest, LooksAsBeforeAndFitsLayouts) {
    EXPECT_EQ(chart_->objectName(), "ChartVoltage");
    EXPECT_EQ(chart_->xAxis->label(), "Distance  [nm]");
    EXPECT_EQ(chart_->yAxis->label(), "Voltage  [V]");
    EXPECT_EQ(chart_->toPixmap().toImage().pixelColor(1, 1), QColor(Qt::white));
    EXPECT_FALSE(chart_->legend->visible());
    ASSERT_EQ(chart_->graphCount(), 1);
    EXPECT_EQ(chart_->graph(0)->name(), "Series1");
    EXPECT_EQ(chart_->graph(0)->pen().color(), QColor(Qt::red));
    EXPECT_EQ(chart_->yAxis->tickLabelFont(), window_->font());
    EXPECT_EQ(chart_->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(chart_->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_GE(chart_->minimumSize().width(), 200);
    EXPECT_GE(chart_->minimumSize().height(), 150);
    EXPECT_TRUE(chart_->toolTip().contains("Wheel"));
    EXPECT_TRUE(chart_->toolTip().contains("Ctrl"));
    EXPECT_TRUE(chart_->toolTip().contains("Double click"));
    // Tick labels in the locale-free chart format, whatever the locale says.
    chart_->setLocale(QLocale(QLocale::German));
    chart_->yAxis->setRange(1000, 3000);
    chart_->replot();
    EXPECT_TRUE(chart_->yAxis->tickVectorLabels().contains("2,000.00"));
}

struct WheelCase {
    Qt::KeyboardModifiers modifiers;
    bool zoomsValues;
};

class WheelTest : public ChartTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(WheelTest, ZoomsTheDistanceAxisAndTheValuesOnlyWithAModifier) {
    const QCPRange distances = chart_->xAxis->range();
    const QCPRange values = chart_->yAxis->range();
    Wheel(At(30, 500), GetParam().modifiers);
    EXPECT_LT(chart_->xAxis->range().size(), distances.size() * 0.99);
    // The point under the mouse stays where it was.
    EXPECT_NEAR(chart_->xAxis->pixelToCoord(At(30, 500).x()), 30, 0.5);
    if (GetParam().zoomsValues) {
        EXPECT_LT(chart_->yAxis->range().size(), values.size() * 0.99);
    } else {
        EXPECT_EQ(chart_->yAxis->range(), values);
    }
}

INSTANTIATE_TEST_SUITE_P(Modifiers, WheelTest,
                         ::testing::Values(WheelCase{Qt::NoModifier, false},
                                           WheelCase{Qt::ControlModifier, true},
                                           WheelCase{Qt::ShiftModifier, true}));

TEST_F(ChartTest, DoubleClickShowsTheWholeLayerAndTheCurveWithRoomAboveAndBelow) {
    Wheel(At(30, 500), Qt::ControlModifier);
    chart_->xAxis->moveRange(7);
    QTest::mouseDClick(chart_, Qt::LeftButton, Qt::NoModifier, At(40, 200));
    EXPECT_EQ(chart_->xAxis->range(), QCPRange(0, 100));
    const double top = 90.0 * 90.0 / 8;
    EXPECT_DOUBLE_EQ(chart_->yAxis->range().lower, -0.04 * top);
    EXPECT_DOUBLE_EQ(chart_->yAxis->range().upper, 1.04 * top);
}

TEST_F(ChartTest, WithoutAWholeRangeTheDataSetsTheDistanceAxisAndHiddenGraphsDoNotCount) {
    QCustomPlot* chart = MakeChart(window_.get(), QStringLiteral("Other"), QStringLiteral("x"),
                                   QStringLiteral("y"), QStringLiteral("Series2"));
    FillProfile(*chart);
    QCPGraph* hidden = chart->addGraph();
    hidden->addData(-50, 1e6);
    hidden->setVisible(false);
    chart->xAxis->setRange(3, 4);
    ShowWholeCurve(chart);
    EXPECT_EQ(chart->xAxis->range(), QCPRange(0, 90));
    EXPECT_DOUBLE_EQ(chart->yAxis->range().upper, 1.04 * 90.0 * 90.0 / 8);
}

struct ReadOutCase {
    double mouseX;  // where the mouse is, in nm; the mouse's height does not matter
    double pointX;  // the nearest point's distance and value
    double pointY;
    const char* text;
};

class ReadOutTest : public ChartTest, public ::testing::WithParamInterface<ReadOutCase> {};

TEST_P(ReadOutTest, ShowsTheNearestPointUnderTheMouseAndHidesWhenItLeaves) {
    const ReadOutCase& c = GetParam();
    EXPECT_EQ(ReadOutText(chart_), "");
    MoveMouse(At(c.mouseX, 300));
    EXPECT_EQ(ReadOutText(chart_), c.text);
    int tracers = 0;
    for (int i = 0; i < chart_->itemCount(); ++i) {
        if (auto* tracer = qobject_cast<QCPItemTracer*>(chart_->item(i))) {
            ++tracers;
            EXPECT_TRUE(tracer->visible());
            EXPECT_EQ(tracer->position->coords(), QPointF(c.pointX, c.pointY));
        }
    }
    EXPECT_EQ(tracers, 1);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(chart_, &leave);
    EXPECT_EQ(ReadOutText(chart_), "");
    for (int i = 0; i < chart_->itemCount(); ++i) {
        EXPECT_FALSE(chart_->item(i)->visible());
    }
}

INSTANTIATE_TEST_SUITE_P(Points, ReadOutTest,
                         ::testing::Values(ReadOutCase{30.3, 30, 112.5, "30, 112.5"},
                                           ReadOutCase{7.6, 8, 8, "8, 8"},
                                           ReadOutCase{88.9, 89, 990.125, "89, 990.125"},
                                           ReadOutCase{99, 90, 1012.5, "90, 1012.5"}));

TEST_F(ChartTest, ReadOutRoundsToSixDigitsWithAPointWhateverTheLocale) {
    chart_->setLocale(QLocale(QLocale::German));
    chart_->graph(0)->data()->clear();
    chart_->graph(0)->addData(0.5, 1234567.891);
    chart_->graph(0)->addData(1.0 / 3, -2.0 / 3);
    ShowWholeCurve(chart_);
    chart_->replot();
    MoveMouse(At(0.5, 0));
    EXPECT_EQ(ReadOutText(chart_), "0.5, 1234570");
    MoveMouse(At(0.3, 0));
    EXPECT_EQ(ReadOutText(chart_), "0.333333, -0.666667");
}

TEST_F(ChartTest, ReadOutFollowsNewDataUnderAStillMouse) {
    MoveMouse(At(30.2, 300));
    ASSERT_EQ(ReadOutText(chart_), "30, 112.5");
    for (QCPGraphData& point : *chart_->graph(0)->data()) {
        point.value *= 2;
    }
    chart_->replot();
    EXPECT_EQ(ReadOutText(chart_), "30, 225");
}

TEST_F(ChartTest, ReadOutStaysHiddenOffThePlotAreaAndOverAnEmptyChart) {
    MoveMouse(At(30, 300));
    EXPECT_NE(ReadOutText(chart_), "");
    // Over the value labels, left of the plot area.
    MoveMouse(QPoint(chart_->axisRect()->left() - 5, chart_->axisRect()->center().y()));
    EXPECT_EQ(ReadOutText(chart_), "");
    MoveMouse(At(30, 300));
    EXPECT_NE(ReadOutText(chart_), "");
    chart_->graph(0)->data()->clear();
    chart_->replot();
    MoveMouse(At(40, 300));
    EXPECT_EQ(ReadOutText(chart_), "");
}

// Whether anything is drawn under the x axis where the tick label of `tick` goes: the axis's end
// label is left out altogether when it would stick out of the widget.
bool TickLabelDrawn(QCustomPlot& chart, double tick, const QString& label) {
    const QImage image = chart.grab().toImage();
    const QFontMetrics metrics(chart.xAxis->tickLabelFont());
    const int half = metrics.horizontalAdvance(label) / 2 + 1;
    const int at = static_cast<int>(std::lround(chart.xAxis->coordToPixel(tick)));
    const int top = chart.axisRect()->bottom() + 2;
    int dark = 0;
    for (int y = top; y < std::min(top + metrics.height() + 8, image.height()); ++y) {
        for (int x = std::max(at - half, 0); x <= std::min(at + half, image.width() - 1); ++x) {
            dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    return dark > 0;
}

struct EndTickCase {
    double lower;
    double upper;
    bool lowerTick;  // whether each end is a round number that must carry a tick
    bool upperTick;
};

class EndTickTest : public ChartTest, public ::testing::WithParamInterface<EndTickCase> {};

// A layer of 0 to 1000 nm or a sweep to 2 V ends on a labelled tick, also in a column of charts
// lined up, as the program stacks them; a range whose end is no round number (123.4) at least
// shows its round end.
TEST_P(EndTickTest, TheWholeRangeEndsOnLabelledTicks) {
    const EndTickCase& c = GetParam();
    AlignPlotAreas({chart_});
    chart_->graph(0)->data()->clear();
    chart_->graph(0)->addData(c.lower, 0);
    chart_->graph(0)->addData(c.upper, 1);
    SetWholeRange(chart_, c.lower, c.upper);
    ShowWholeCurve(chart_);
    chart_->replot();
    QApplication::processEvents();
    chart_->replot();
    const QVector<double> ticks = chart_->xAxis->tickVector();
    const QVector<QString> labels = chart_->xAxis->tickVectorLabels();
    ASSERT_FALSE(ticks.isEmpty());
    ASSERT_EQ(ticks.size(), labels.size());
    const std::string shown = labels.join(QLatin1Char(' ')).toStdString();
    if (c.lowerTick) {
        EXPECT_EQ(ticks.front(), c.lower) << shown;
        EXPECT_TRUE(TickLabelDrawn(*chart_, ticks.front(), labels.front())) << shown;
    }
    if (c.upperTick) {
        EXPECT_EQ(ticks.back(), c.upper) << shown;
        EXPECT_TRUE(TickLabelDrawn(*chart_, ticks.back(), labels.back())) << shown;
    }
    // Still a readable number of ticks.
    EXPECT_GE(ticks.size(), 4) << shown;
    EXPECT_LE(ticks.size(), 11) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, EndTickTest,
    ::testing::Values(EndTickCase{0, 1000, true, true}, EndTickCase{0, 2, true, true},
                      EndTickCase{0, 500, true, true}, EndTickCase{-0.5, 1, true, true},
                      EndTickCase{0, 123.4, true, false},
                      // Steps of 200 would end at 800.
                      EndTickCase{0, 900, true, true},
                      // Six steps of 0.05 make a little more than 0.3.
                      EndTickCase{0, 0.3, true, true}, EndTickCase{-1.04, 2, false, true}));

// Whether the read-out's box covers any of the box's pixels, as QCustomPlot tells where an item
// stands.
bool ReadOutCovers(QCustomPlot& chart, const QRect& box) {
    for (int i = 0; i < chart.itemCount(); ++i) {
        const auto* text = qobject_cast<QCPItemText*>(chart.item(i));
        if (text == nullptr || !text->visible()) {
            continue;
        }
        // Inside the box QCPItemText::selectTest gives 0.99 of the selection tolerance.
        const double inside = chart.selectionTolerance() * 0.99;
        for (int y = box.top(); y <= box.bottom(); y += 2) {
            for (int x = box.left(); x <= box.right(); x += 2) {
                if (text->selectTest(QPointF(x, y), false) <= inside) {
                    return true;
                }
            }
        }
    }
    return false;
}

// The profile rises into the top right corner: the read-out goes where it hides none of it.
TEST_F(ChartTest, TheReadOutHidesNoPointOfTheCurveWhereACornerIsFree) {
    for (const double x : {5.0, 45.0, 85.0}) {
        MoveMouse(At(x, 300));
        ASSERT_NE(ReadOutText(chart_), "");
        chart_->replot();
        for (const QCPGraphData& point : *chart_->graph(0)->data()) {
            const QPoint at = At(point.key, point.value);
            EXPECT_FALSE(ReadOutCovers(*chart_, QRect(at, QSize(1, 1))))
                << "mouse at " << x << ", point " << point.key;
        }
    }
}

class ReadOutAndLegendTest : public ChartTest,
                             public ::testing::WithParamInterface<Qt::Alignment> {};

// The legend in any corner, as the main window puts it (listing an overlay, say): the read-out
// stands clear of it, wherever the mouse is.
TEST_P(ReadOutAndLegendTest, TheReadOutIsNeverDrawnUnderTheLegend) {
    QCPGraph* overlay = chart_->addGraph();
    overlay->setName(QStringLiteral("Depletion approximation"));
    overlay->addData(0, 0);
    overlay->addData(90, 500);
    chart_->legend->addItem(new QCPPlottableLegendItem(chart_->legend, overlay));
    chart_->legend->setVisible(true);
    chart_->axisRect()->insetLayout()->setInsetAlignment(0, GetParam());
    chart_->replot();
    for (const double x : {5.0, 45.0, 85.0}) {
        MoveMouse(At(x, 300));
        ASSERT_NE(ReadOutText(chart_), "");
        chart_->replot();
        EXPECT_FALSE(ReadOutCovers(*chart_, chart_->legend->rect())) << x;
        // It stays in the plot area.
        for (int i = 0; i < chart_->itemCount(); ++i) {
            if (auto* text = qobject_cast<QCPItemText*>(chart_->item(i))) {
                EXPECT_TRUE(
                    chart_->axisRect()->rect().contains(text->position->pixelPosition().toPoint()));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Corners, ReadOutAndLegendTest,
                         ::testing::Values(Qt::AlignTop | Qt::AlignRight,
                                           Qt::AlignTop | Qt::AlignLeft,
                                           Qt::AlignBottom | Qt::AlignRight,
                                           Qt::AlignBottom | Qt::AlignLeft));

// How many pixels of the red curves lie in the box, with the legend (whose symbols are red too)
// left out of the picture.
int CurvePixelsIn(QCustomPlot& chart, const QRect& box) {
    QCPLayer* legendLayer = chart.legend->layer();
    legendLayer->setVisible(false);
    chart.replot();
    const QImage image = chart.grab().toImage();
    legendLayer->setVisible(true);
    chart.replot();
    int red = 0;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            red += OfTheRedCurve(image.pixelColor(x, y)) ? 1 : 0;
        }
    }
    return red;
}

std::vector<std::string> LegendNames(QCustomPlot& chart) {
    std::vector<std::string> names;
    for (int i = 0; i < chart.legend->itemCount(); ++i) {
        if (auto* item = qobject_cast<QCPPlottableLegendItem*>(chart.legend->item(i))) {
            names.push_back(item->plottable()->name().toStdString());
        }
    }
    return names;
}

TEST_F(ChartTest, TheLegendListsEveryCurveWithDataAndANameWhileItIsShown) {
    chart_->graph(0)->setName(QStringLiteral("Potential"));
    QCPGraph* overlay = chart_->addGraph();
    overlay->setName(QStringLiteral("Depletion approximation"));
    overlay->addData(0, 1000);
    overlay->addData(90, 0);
    // QCustomPlot names a graph "Graph 3" unless told otherwise.
    QCPGraph* unnamed = chart_->addGraph();
    unnamed->setName(QString());
    unnamed->addData(10, 10);
    QCPGraph* empty = chart_->addGraph();
    empty->setName(QStringLiteral("Nothing yet"));
    QCPGraph* hidden = chart_->addGraph();
    hidden->setName(QStringLiteral("Hidden"));
    hidden->addData(20, 20);
    hidden->setVisible(false);

    ShowLegendOfEveryCurve(chart_);
    chart_->replot();
    EXPECT_TRUE(chart_->legend->visible());
    EXPECT_EQ(LegendNames(*chart_),
              (std::vector<std::string>{"Potential", "Depletion approximation"}));
    EXPECT_EQ(chart_->legend->font(), chart_->xAxis->labelFont());

    // Shown later, filled later: listed at the next replot; hidden again: gone.
    hidden->setVisible(true);
    empty->addData(30, 30);
    overlay->setVisible(false);
    chart_->replot();
    EXPECT_EQ(LegendNames(*chart_),
              (std::vector<std::string>{"Potential", "Nothing yet", "Hidden"}));

    // Nothing to list: no legend.
    for (int i = 0; i < chart_->graphCount(); ++i) {
        chart_->graph(i)->data()->clear();
    }
    chart_->replot();
    EXPECT_FALSE(chart_->legend->visible());
}

struct LegendCornerCase {
    const char* curve;
    double (*value)(double x);  // over the whole layer, 0 to 100 nm
    Qt::Alignment corner;
};

class LegendCornerTest : public ChartTest,
                         public ::testing::WithParamInterface<LegendCornerCase> {};

// The legend goes where it covers least of the curves, the read-out where the legend is not.
TEST_P(LegendCornerTest, TheLegendStandsWhereItCoversNoCurveAndTheReadOutElsewhere) {
    const LegendCornerCase& c = GetParam();
    chart_->graph(0)->data()->clear();
    chart_->graph(0)->setName(QStringLiteral("Potential"));
    for (int i = 0; i <= 100; ++i) {
        chart_->graph(0)->addData(i, c.value(i));
    }
    ShowLegendOfEveryCurve(chart_);
    ShowWholeCurve(chart_);
    chart_->replot();
    EXPECT_EQ(chart_->axisRect()->insetLayout()->insetAlignment(0), c.corner);
    EXPECT_EQ(CurvePixelsIn(*chart_, chart_->legend->rect()), 0);
    for (const double x : {5.0, 45.0, 85.0}) {
        MoveMouse(At(x, 300));
        ASSERT_NE(ReadOutText(chart_), "");
        EXPECT_FALSE(ReadOutCovers(*chart_, chart_->legend->rect())) << x;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Curves, LegendCornerTest,
    ::testing::Values(
        // Rising to the top right: the top left is free.
        LegendCornerCase{"rising", [](double x) { return x * x / 8; },
                         Qt::AlignTop | Qt::AlignLeft},
        // Falling from the top left: the top right is free.
        LegendCornerCase{"falling", [](double x) { return (90 - x) * (90 - x) / 8; },
                         Qt::AlignTop | Qt::AlignRight},
        // High on both sides: only the bottom is free, right before left.
        LegendCornerCase{"walls", [](double x) { return std::fabs(x - 50) > 20 ? 1000.0 : 0.0; },
                         Qt::AlignBottom | Qt::AlignRight}),
    [](const ::testing::TestParamInfo<LegendCornerCase>& param) {
        return std::string(param.param.curve);
    });

// Two charts stacked in one window, one with narrow and one with wide value labels.
class AlignTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window_.get());
        for (QCustomPlot*& chart : charts_) {
            chart = MakeChart(window_.get(), QStringLiteral("Chart"), QStringLiteral("x"),
                              QStringLiteral("y"), QStringLiteral("Series"));
            layout->addWidget(chart);
        }
        Fill(*charts_[0], 1);
        Fill(*charts_[1], 123456);
        AlignPlotAreas({charts_[0], charts_[1]});
        window_->resize(600, 500);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        for (QCustomPlot* chart : charts_) {
            chart->replot();
        }
    }

    static void Fill(QCustomPlot& chart, double top) {
        chart.graph(0)->data()->clear();
        for (int i = 0; i <= 10; ++i) {
            chart.graph(0)->addData(i, top * i / 10);
        }
        ShowWholeCurve(&chart);
    }

    bool Aligned() const {
        const QCPAxisRect* first = charts_[0]->axisRect();
        const QCPAxisRect* second = charts_[1]->axisRect();
        return charts_[0]->x() == charts_[1]->x() && first->left() == second->left() &&
               first->right() == second->right();
    }

    std::unique_ptr<QWidget> window_;
    QCustomPlot* charts_[2] = {nullptr, nullptr};
};

TEST_F(AlignTest, PlotAreasLineUpWhateverTheValueLabels) {
    EXPECT_TRUE(Eventually([this] { return Aligned(); }))
        << charts_[0]->axisRect()->left() << " " << charts_[1]->axisRect()->left();
    // The labels "123,456.00" need more room than "1.00": the narrow chart moved, not the wide one.
    EXPECT_GT(charts_[0]->axisRect()->left(), 60);
    EXPECT_EQ(charts_[0]->axisRect()->rect().width(), charts_[1]->axisRect()->rect().width());
}

TEST_F(AlignTest, AChartThatIsGoneNoLongerHoldsTheOthersBack) {
    ASSERT_TRUE(Eventually([this] { return Aligned(); }));
    const int wide = charts_[0]->axisRect()->left();
    delete charts_[1];
    charts_[0]->replot();
    EXPECT_LT(charts_[0]->axisRect()->left(), wide);
}

TEST_F(AlignTest, PlotAreasStayLinedUpAfterNewDataAndResizes) {
    ASSERT_TRUE(Eventually([this] { return Aligned(); }));
    const int before = charts_[0]->axisRect()->left();
    // Now the first chart has the wider labels; only it is replotted, as after a run that
    // changed one profile.
    Fill(*charts_[0], -98765432);
    charts_[0]->replot();
    EXPECT_TRUE(Eventually([this] { return Aligned(); }));
    EXPECT_GT(charts_[0]->axisRect()->left(), before);
    // And back to narrow labels everywhere: the plot areas widen again together.
    Fill(*charts_[0], 1);
    Fill(*charts_[1], 1);
    for (QCustomPlot* chart : charts_) {
        chart->replot();
    }
    EXPECT_TRUE(Eventually([this] { return Aligned(); }));
    EXPECT_LT(charts_[0]->axisRect()->left(), before);

    Fill(*charts_[1], 123456);
    charts_[1]->replot();
    window_->resize(420, 900);
    EXPECT_TRUE(Eventually([this] { return charts_[0]->width() < 430 && Aligned(); }));
}

// The profiles page: two charts stacked along the same distance, each with its own profile.
class LinkedChartsTest : public AlignTest {
protected:
    void SetUp() override {
        AlignTest::SetUp();
        for (QCustomPlot* chart : charts_) {
            SetWholeRange(chart, 0, 10);
            ShowWholeCurve(chart);
            chart->replot();
        }
        LinkDistanceAxes({charts_[0], charts_[1]});
    }

    static QPoint At(QCustomPlot* chart, double x) {
        return QPointF(chart->xAxis->coordToPixel(x), chart->yAxis->axisRect()->center().y())
            .toPoint();
    }
};

TEST_F(LinkedChartsTest, ZoomingOneChartZoomsTheOthersDistance) {
    const QCPRange values = charts_[1]->yAxis->range();
    QWheelEvent wheel(At(charts_[0], 3), charts_[0]->mapToGlobal(At(charts_[0], 3)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(charts_[0], &wheel);
    const QCPRange zoomed = charts_[0]->xAxis->range();
    ASSERT_LT(zoomed.size(), 9.9);
    EXPECT_EQ(charts_[1]->xAxis->range(), zoomed);
    // The other chart's values stay as they were.
    EXPECT_EQ(charts_[1]->yAxis->range(), values);
}

TEST_F(LinkedChartsTest, DraggingOneChartPansTheOthersDistance) {
    QCustomPlot* dragged = charts_[1];
    const QPoint from = At(dragged, 5);
    const QPoint to = At(dragged, 3);
    QTest::mousePress(dragged, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(dragged, (from + to) / 2);
    QTest::mouseMove(dragged, to);
    QTest::mouseRelease(dragged, Qt::LeftButton, Qt::NoModifier, to);
    const QCPRange panned = dragged->xAxis->range();
    // Dragged 2 nm to the left: the layer moved 2 nm along.
    EXPECT_NEAR(panned.lower, 2, 0.1);
    EXPECT_NEAR(panned.upper, 12, 0.1);
    EXPECT_EQ(charts_[0]->xAxis->range(), panned);
}

TEST_F(LinkedChartsTest, ADoubleClickOnOneShowsTheWholeCurveOnAll) {
    const QCPRange values[] = {charts_[0]->yAxis->range(), charts_[1]->yAxis->range()};
    for (QCustomPlot* chart : charts_) {
        chart->yAxis->setRange(-5, 5);
    }
    charts_[1]->xAxis->setRange(4, 6);
    ASSERT_EQ(charts_[0]->xAxis->range(), QCPRange(4, 6));
    QTest::mouseDClick(charts_[1], Qt::LeftButton, Qt::NoModifier, At(charts_[1], 5));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(charts_[i]->xAxis->range(), QCPRange(0, 10)) << i;
        EXPECT_EQ(charts_[i]->yAxis->range(), values[i]) << i;
    }
}

TEST_F(LinkedChartsTest, AChartThatIsGoneIsLeftOut) {
    delete charts_[1];
    charts_[1] = nullptr;
    charts_[0]->xAxis->setRange(1, 2);
    EXPECT_EQ(charts_[0]->xAxis->range(), QCPRange(1, 2));
}

// Export: what is written, and that a failed export leaves the old file alone.
class ExportTest : public ChartTest {
protected:
    QString Path(const char* name) const { return directory_.filePath(QString::fromLatin1(name)); }

    QTemporaryDir directory_;
};

// The uncompressed content streams of a PDF file written by Qt.
QByteArray PdfContent(const QByteArray& pdf) {
    QByteArray content;
    const QRegularExpression stream(QStringLiteral("<<([^>]*)>>\\s*stream\\r?\\n"));
    qsizetype from = 0;
    for (;;) {
        const QRegularExpressionMatch match = stream.match(QString::fromLatin1(pdf), from);
        if (!match.hasMatch()) {
            break;
        }
        const qsizetype begin = match.capturedEnd();
        const qsizetype end = pdf.indexOf("endstream", begin);
        if (end < 0) {
            break;
        }
        const QByteArray data = pdf.mid(begin, end - begin);
        if (match.captured(1).contains(QStringLiteral("FlateDecode"))) {
            QByteArray sized = QByteArray::fromHex("00100000") + data;  // a size hint for Qt
            content += qUncompress(sized);
        } else {
            content += data;
        }
        from = end;
    }
    return content;
}

TEST_F(ExportTest, PngIsTheChartAtItsSize) {
    const QString path = Path("chart.png");
    SaveChartPng(*chart_, path.toStdString());
    QImage image;
    ASSERT_TRUE(image.load(path, "PNG"));
    EXPECT_EQ(image.size(), chart_->size());
    // The red curve is in it.
    bool red = false;
    for (int y = 0; y < image.height() && !red; ++y) {
        for (int x = 0; x < image.width() && !red; ++x) {
            red = OfTheRedCurve(image.pixelColor(x, y));
        }
    }
    EXPECT_TRUE(red);
}

TEST_F(ExportTest, PdfIsDrawnInLinesNotAsAPicture) {
    const QString path = Path("chart.pdf");
    SaveChartPdf(*chart_, path.toStdString());
    const QByteArray pdf = Contents(path);
    ASSERT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_FALSE(pdf.contains("/Subtype /Image"));
    const QByteArray content = PdfContent(pdf);
    // Path construction (moveto, lineto) and stroking operators.
    EXPECT_GT(content.count(" m\n"), 10);
    EXPECT_GT(content.count(" l\n"), 90);
    EXPECT_TRUE(content.contains("S\n"));
    // The red curve's colour is set for stroking.
    EXPECT_TRUE(content.contains("1 0 0 SCN"));
    // No hairlines: a cosmetic pen is written with width 0, which viewers draw one device pixel
    // wide at any zoom and printers barely at all.
    EXPECT_GT(content.count("\n1 w "), 10);
    EXPECT_FALSE(content.contains("\n0 w "));
}

// The first column, from the left, that is dark all along the middle half of the image's height:
// the value axis's line (the grid's lines are dotted, the labels broken).
int ValueAxisColumn(const QImage& image) {
    for (int x = 0; x < image.width(); ++x) {
        bool line = true;
        for (int y = image.height() * 3 / 8; line && y < image.height() * 5 / 8; ++y) {
            line = qGray(image.pixel(x, y)) < 100;
        }
        if (line) {
            return x;
        }
    }
    return -1;
}

TEST_F(ExportTest, PngHasTheChosenSizeAndResolutionAndLooksAsOnTheScreenAtTwiceTheDpi) {
    const QString path = Path("chart.png");
    const QSize twice = DefaultExportSize(*chart_);
    EXPECT_EQ(twice, chart_->size() * 2);
    EXPECT_EQ(kDefaultExportDotsPerInch, 192);

    SaveChartPng(*chart_, path.toStdString(), twice, 192);
    QImage sharp;
    ASSERT_TRUE(sharp.load(path, "PNG"));
    EXPECT_EQ(sharp.size(), twice);
    EXPECT_EQ(sharp.dotsPerMeterX(), 7559);  // 192 per inch of 0.0254 m
    EXPECT_EQ(sharp.dotsPerMeterY(), 7559);
    // The plot area starts twice as far from the left as on the screen: the same layout, twice
    // the pixels.
    const int onScreen = ValueAxisColumn(chart_->grab().toImage());
    ASSERT_GT(onScreen, 20);
    EXPECT_NEAR(ValueAxisColumn(sharp), 2 * onScreen, 3);

    // At the screen's resolution the same pixels hold a chart laid out twice as large: letters
    // and margins as on the screen.
    SaveChartPng(*chart_, path.toStdString(), twice, 96);
    QImage large;
    ASSERT_TRUE(large.load(path, "PNG"));
    EXPECT_EQ(large.size(), twice);
    EXPECT_EQ(large.dotsPerMeterX(), 3780);
    EXPECT_NEAR(ValueAxisColumn(large), onScreen, 2);

    // Any size: a wide strip.
    SaveChartPng(*chart_, path.toStdString(), QSize(1500, 300), 150);
    ASSERT_TRUE(large.load(path, "PNG"));
    EXPECT_EQ(large.size(), QSize(1500, 300));
    EXPECT_EQ(large.dotsPerMeterX(), 5906);
}

// How many dark pixels the rectangle of the image holds.
int DarkPixels(const QImage& image, const QRect& rect) {
    int dark = 0;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    return dark;
}

// The lowest row of the image with a pixel of the red curve.
int LowestRed(const QImage& image) {
    for (int y = image.height() - 1; y >= 0; --y) {
        for (int x = 0; x < image.width(); ++x) {
            if (OfTheRedCurve(image.pixelColor(x, y))) {
                return y;
            }
        }
    }
    return -1;
}

TEST_F(ExportTest, ACaptionIsWrittenUnderTheChartInsideTheImage) {
    const QString plain = Path("plain.png");
    const QString captioned = Path("captioned.png");
    const QSize size(800, 600);
    SaveChartPng(*chart_, plain.toStdString(), size, 192);
    SaveChartPng(*chart_, captioned.toStdString(), size, 192,
                 QStringLiteral("Mott-Schottky fit: density of dopants 5E18 cm^-3, built-in "
                                "potential 1.00123 V."));
    QImage without;
    QImage with;
    ASSERT_TRUE(without.load(plain, "PNG"));
    ASSERT_TRUE(with.load(captioned, "PNG"));
    EXPECT_EQ(with.size(), size);
    // The chart makes room: its curve ends higher up.
    EXPECT_LT(LowestRed(with), LowestRed(without) - 20);
    // The text starts at the left under the chart, where the chart alone leaves the paper blank.
    const QRect underTheChart(0, size.height() - 60, 120, 60);
    EXPECT_EQ(DarkPixels(without, underTheChart), 0);
    EXPECT_GT(DarkPixels(with, underTheChart), 50);
}

// The page's width and height from a PDF's media box.
QSizeF PageSize(const QByteArray& pdf) {
    const QRegularExpressionMatch box =
        QRegularExpression(QStringLiteral("/MediaBox \\[\\s*0 0 ([\\d.]+) ([\\d.]+)\\s*\\]"))
            .match(QString::fromLatin1(pdf));
    return box.hasMatch() ? QSizeF(box.captured(1).toDouble(), box.captured(2).toDouble())
                          : QSizeF();
}

TEST_F(ExportTest, APdfCaptionLengthensThePageAndTheChartKeepsItsSize) {
    const QString plain = Path("plain.pdf");
    const QString captioned = Path("captioned.pdf");
    SaveChartPdf(*chart_, plain.toStdString());
    SaveChartPdf(*chart_, captioned.toStdString(), QStringLiteral("Mott-Schottky fit: ..."));
    const QSizeF page = PageSize(Contents(plain));
    const QSizeF longer = PageSize(Contents(captioned));
    ASSERT_FALSE(page.isEmpty());
    ASSERT_FALSE(longer.isEmpty());
    EXPECT_NEAR(longer.width(), page.width(), 0.5);
    EXPECT_GT(longer.height(), page.height() + 12);
    // Still lines, not a picture.
    const QByteArray pdf = Contents(captioned);
    EXPECT_FALSE(pdf.contains("/Subtype /Image"));
    EXPECT_TRUE(PdfContent(pdf).contains("1 0 0 SCN"));
}

TEST_F(ExportTest, TheReadOutIsNotExportedAndStaysOnTheScreen) {
    MoveMouse(At(30, 300));
    ASSERT_EQ(ReadOutText(chart_), "30, 112.5");
    const QString path = Path("chart.png");
    SaveChartPng(*chart_, path.toStdString(), chart_->size(), 96);
    QImage image;
    ASSERT_TRUE(image.load(path, "PNG"));
    // The read-out's box has a grey frame; the chart has no grey of that shade.
    int grey = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            grey += image.pixelColor(x, y) == QColor(Qt::gray) ? 1 : 0;
        }
    }
    EXPECT_EQ(grey, 0);
    EXPECT_EQ(ReadOutText(chart_), "30, 112.5");
}

TEST_F(ExportTest, AnImageWithoutPixelsIsRefusedNamingTheFile) {
    const std::string path = Path("chart.png").toStdString();
    for (const auto& [size, dpi] : {std::pair{QSize(0, 100), 96}, std::pair{QSize(100, 100), 0}}) {
        try {
            SaveChartPng(*chart_, path, size, dpi);
            ADD_FAILURE() << "no error";
        } catch (const FileError& error) {
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(Path("chart.png")));
}

struct FailedExport {
    const char* name;
    void (*save)(QCustomPlot&, const std::string&);
};

class FailedExportTest : public ExportTest, public ::testing::WithParamInterface<FailedExport> {
protected:
    void Save(const std::string& path) { GetParam().save(*chart_, path); }
};

TEST_P(FailedExportTest, NamesTheFileAndLeavesTheOldOneAlone) {
    // A path in a folder that does not exist.
    const std::string missing = Path("missing/chart").toStdString();
    try {
        Save(missing);
        ADD_FAILURE() << "no error for " << missing;
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find(missing), std::string::npos) << error.what();
    }
    EXPECT_FALSE(QFileInfo::exists(Path("missing")));

    // A read-only file.
    const QString kept = Path("kept");
    const QByteArray old("old contents\n");
    Write(kept, old);
    ASSERT_EQ(chmod(kept.toLocal8Bit().constData(), 0444), 0);
    try {
        Save(kept.toStdString());
        ADD_FAILURE() << "no error for " << kept.toStdString();
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find(kept.toStdString()), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(Contents(kept), old);

    // A folder's name.
    EXPECT_THROW(Save(directory_.path().toStdString() + "/"), FileError);
    // Nothing is left behind beside the files.
    EXPECT_EQ(QDir(directory_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"kept"});
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FailedExportTest,
    ::testing::Values(FailedExport{"Png", &SaveChartPng}, FailedExport{"Pdf", &SaveChartPdf},
                      FailedExport{"SizedPngWithCaption",
                                   [](QCustomPlot& chart, const std::string& path) {
                                       SaveChartPng(chart, path, QSize(300, 200), 192,
                                                    QStringLiteral("caption"));
                                   }},
                      FailedExport{"PdfWithCaption",
                                   [](QCustomPlot& chart, const std::string& path) {
                                       SaveChartPdf(chart, path, QStringLiteral("caption"));
                                   }}),
    [](const ::testing::TestParamInfo<FailedExport>& param) {
        return std::string(param.param.name);
    });

// The export dialog as the program shows it, with the modal run answered by the test.
class ChartExportDialogTest : public ChartTest {
protected:
    void SetUp() override {
        ChartTest::SetUp();
        saved_ = Modal();
        Modal().ShowModal = [this](QDialog& dialog) {
            shown.push_back(dialog.objectName());
            return answer ? answer(static_cast<TChartExportDialog&>(dialog)) : 0;
        };
    }
    void TearDown() override { Modal() = saved_; }

    std::vector<QString> shown;
    std::function<int(TChartExportDialog&)> answer;

private:
    ModalOutlets saved_;
};

TEST_F(ChartExportDialogTest, OffersTwiceTheChartsSizeAt192DpiAndNothingWhenCancelled) {
    TChartExportDialog dialog;
    QSize offered;
    int resolution = 0;
    answer = [&](TChartExportDialog& shownDialog) {
        offered = QSize(shownDialog.EditWidth->value(), shownDialog.EditHeight->value());
        resolution = shownDialog.EditResolution->value();
        return static_cast<int>(QDialog::Rejected);
    };
    EXPECT_FALSE(dialog.Execute(*chart_));
    EXPECT_EQ(shown, std::vector<QString>{"ChartExportDialog"});
    EXPECT_EQ(offered, chart_->size() * 2);
    EXPECT_EQ(resolution, 192);
}

TEST_F(ChartExportDialogTest, GivesTheChosenSizeKeepingProportionsAndRemembersTheResolution) {
    TChartExportDialog dialog;
    const double aspect = static_cast<double>(chart_->height()) / chart_->width();
    answer = [](TChartExportDialog& shownDialog) {
        EXPECT_TRUE(shownDialog.CheckBoxKeepProportions->isChecked());
        shownDialog.EditWidth->setValue(1000);
        shownDialog.EditResolution->setValue(300);
        return static_cast<int>(QDialog::Accepted);
    };
    const std::optional<ChartImageSettings> chosen = dialog.Execute(*chart_);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->size, QSize(1000, static_cast<int>(std::lround(1000 * aspect))));
    EXPECT_EQ(chosen->dotsPerInch, 300);

    // Proportions let go: each side on its own. The size starts from the chart again, the
    // resolution where it was left.
    int resolution = 0;
    answer = [&resolution](TChartExportDialog& shownDialog) {
        resolution = shownDialog.EditResolution->value();
        shownDialog.CheckBoxKeepProportions->setChecked(false);
        shownDialog.EditWidth->setValue(640);
        shownDialog.EditHeight->setValue(480);
        return static_cast<int>(QDialog::Accepted);
    };
    const std::optional<ChartImageSettings> free = dialog.Execute(*chart_);
    ASSERT_TRUE(free);
    EXPECT_EQ(resolution, 300);
    EXPECT_EQ(free->size, QSize(640, 480));

    // The height leads as well as the width.
    answer = [](TChartExportDialog& shownDialog) {
        shownDialog.CheckBoxKeepProportions->setChecked(true);
        shownDialog.EditHeight->setValue(500);
        return static_cast<int>(QDialog::Accepted);
    };
    const std::optional<ChartImageSettings> byHeight = dialog.Execute(*chart_);
    ASSERT_TRUE(byHeight);
    EXPECT_EQ(byHeight->size, QSize(static_cast<int>(std::lround(500 / aspect)), 500));
}

}  // namespace
