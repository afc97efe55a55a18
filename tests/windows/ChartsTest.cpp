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

#include "gui/FormsFixture.h"
#include "platform/FileReplace.h"

namespace {

// Waits a moment at most for something the event loop may still have to deliver.
bool Eventually(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(2000);
    while (!condition() && !deadline.hasExpired()) {
        QTest::qWait(10);
    }
    return condition();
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
            red = image.pixelColor(x, y) == QColor(Qt::red);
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

INSTANTIATE_TEST_SUITE_P(Formats, FailedExportTest,
                         ::testing::Values(FailedExport{"Png", &SaveChartPng},
                                           FailedExport{"Pdf", &SaveChartPdf}),
                         [](const ::testing::TestParamInfo<FailedExport>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
