#include "windows/Charts.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/FileReplace.h"
#include "platform/NumberText.h"

namespace {

// Room above and below the curve in the whole-curve view, so that a flat stretch at the top or
// bottom of a profile is not drawn on the frame.
constexpr double kRoomAboveAndBelow = 0.04;
// The read-out shows as many digits as the profile files' rows hold.
constexpr int kReadOutDigits = 6;
constexpr double kReadOutInset = 4;
const QString kStateName = QStringLiteral("ChartState");
const QString kReadOutLayer = QStringLiteral("readOut");

// Left-axis labels in the format "#,##0.00#".
class ChartValueTicker : public QCPAxisTicker {
protected:
    QString getTickLabel(double tick, const QLocale&, QChar, int) override {
        return QString::fromStdString(FormatChartValue(tick));
    }
};

// What a chart keeps besides QCustomPlot's own state. It lives as a child of the chart, so it
// goes with it.
class ChartState : public QObject {
public:
    explicit ChartState(QCustomPlot* chart) : QObject(chart) { setObjectName(kStateName); }

    std::optional<QCPRange> wholeRange;
    QCPItemTracer* tracer = nullptr;
    QCPItemText* readOut = nullptr;
    std::optional<QPointF> mouse;  // where the mouse is over the chart, while it is
    QMetaObject::Connection alignment;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

ChartState* FindState(QCustomPlot* chart) {
    return dynamic_cast<ChartState*>(
        chart->findChild<QObject*>(kStateName, Qt::FindDirectChildrenOnly));
}

ChartState& StateOf(QCustomPlot* chart) {
    ChartState* state = FindState(chart);
    return state != nullptr ? *state : *new ChartState(chart);
}

// value rounded to that many significant digits; powers of ten are exact in a double up to 1e22,
// so the scaling is a single rounding either way.
double Significant(double value, int digits) {
    if (value == 0 || !std::isfinite(value)) {
        return value;
    }
    const int shift = digits - 1 - static_cast<int>(std::floor(std::log10(std::fabs(value))));
    if (shift >= 0) {
        const double scale = std::pow(10.0, shift);
        return std::round(value * scale) / scale;
    }
    const double scale = std::pow(10.0, -shift);
    return std::round(value / scale) * scale;
}

QString ReadOutNumber(double value) {
    return QString::fromStdString(FloatToStr(Significant(value, kReadOutDigits)));
}

void HideReadOut(ChartState& state) {
    if (state.tracer != nullptr) {
        state.tracer->setVisible(false);
        state.readOut->setVisible(false);
    }
}

// Puts the read-out on the first graph's point nearest in distance to the mouse; hides it when the
// mouse is outside the plot area or there is nothing to read. Does not draw.
void PlaceReadOut(QCustomPlot* chart, ChartState& state) {
    if (state.tracer == nullptr) {
        return;
    }
    QCPGraph* graph = chart->graphCount() > 0 ? chart->graph(0) : nullptr;
    if (!state.mouse || graph == nullptr || !graph->visible() || graph->data()->isEmpty() ||
        !graph->keyAxis()->axisRect()->rect().contains(state.mouse->toPoint())) {
        HideReadOut(state);
        return;
    }
    // The tracer finds the point; it is let go of the graph at once, so that it never holds on to
    // a graph the chart may delete.
    state.tracer->setGraph(graph);
    state.tracer->setGraphKey(graph->keyAxis()->pixelToCoord(state.mouse->x()));
    state.tracer->updatePosition();
    const QPointF point = state.tracer->position->coords();
    state.tracer->setGraph(nullptr);
    state.tracer->position->setAxes(graph->keyAxis(), graph->valueAxis());
    state.tracer->position->setCoords(point);
    // A few pixels in from the corner, clear of the frame and of the widget's edge.
    const QRect area = graph->keyAxis()->axisRect()->rect();
    state.readOut->position->setCoords(1 - kReadOutInset / std::max(area.width(), 1),
                                       kReadOutInset / std::max(area.height(), 1));
    state.readOut->setText(ReadOutNumber(point.x()) + QStringLiteral(", ") +
                           ReadOutNumber(point.y()));
    state.tracer->setVisible(true);
    state.readOut->setVisible(true);
}

// Redraws only the read-out's layer, so that following the mouse costs no full replot.
void RedrawReadOut(QCustomPlot* chart) {
    if (QCPLayer* layer = chart->layer(kReadOutLayer)) {
        layer->replot();
    }
}

bool ChartState::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Leave) {
        auto* chart = static_cast<QCustomPlot*>(watched);
        mouse.reset();
        if (tracer != nullptr && tracer->visible()) {
            HideReadOut(*this);
            RedrawReadOut(chart);
        }
    }
    return false;
}

void AddReadOut(QCustomPlot* chart, const QFont& font) {
    ChartState& state = StateOf(chart);
    chart->addLayer(kReadOutLayer, chart->layer(QStringLiteral("main")), QCustomPlot::limAbove);
    chart->layer(kReadOutLayer)->setMode(QCPLayer::lmBuffered);

    state.tracer = new QCPItemTracer(chart);
    state.tracer->setLayer(kReadOutLayer);
    state.tracer->setStyle(QCPItemTracer::tsCircle);
    state.tracer->setSize(7);
    state.tracer->setPen(QPen(Qt::black));
    state.tracer->setInterpolating(false);
    state.tracer->setSelectable(false);

    // In the plot area's top right corner (placed by PlaceReadOut), out of the way of the mouse.
    state.readOut = new QCPItemText(chart);
    state.readOut->setLayer(kReadOutLayer);
    state.readOut->setClipToAxisRect(false);
    state.readOut->position->setType(QCPItemPosition::ptAxisRectRatio);
    state.readOut->position->setAxisRect(chart->axisRect());
    state.readOut->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
    state.readOut->setTextAlignment(Qt::AlignRight);
    state.readOut->setFont(font);
    state.readOut->setPadding(QMargins(4, 2, 4, 2));
    state.readOut->setPen(QPen(Qt::gray));
    state.readOut->setBrush(QBrush(QColor(255, 255, 255, 230)));
    state.readOut->setSelectable(false);
    HideReadOut(state);

    chart->setMouseTracking(true);
    chart->installEventFilter(&state);
    QObject::connect(chart, &QCustomPlot::mouseMove, &state, [chart](QMouseEvent* event) {
        ChartState& moved = StateOf(chart);
        moved.mouse = event->position();
        PlaceReadOut(chart, moved);
        RedrawReadOut(chart);
    });
    // New data under a still mouse: the read-out follows the data, not the old point.
    QObject::connect(chart, &QCustomPlot::beforeReplot, &state,
                     [chart] { PlaceReadOut(chart, StateOf(chart)); });
}

// The margin a plot area needs on one side for its axes, whatever minimum margin it was given.
// QCPAxisRect works this out for its own layout only, behind a protected member; a derived class's
// using-declaration makes it callable on any axis rect.
struct MarginProbe : QCPAxisRect {
    using QCPAxisRect::calculateAutoMargin;
};

int NeededMargin(QCPAxisRect* rect, QCP::MarginSide side) {
    return (rect->*(&MarginProbe::calculateAutoMargin))(side);
}

// Charts in one column whose plot areas share their left and right edges.
//
// A QCPMarginGroup does not do this across plots. It belongs to one QCustomPlot, and although it
// accepts the axis rect of another plot, each element asks the group for the common margin only
// while its own plot lays itself out: with QCustomPlot 2.1, after one chart was replotted with
// wider labels the other kept its old margin until it was replotted itself, and a chart whose
// labels became narrower stayed misaligned for good. So each chart keeps its automatic margins,
// records after every layout what its axes need on the left and right, and every chart of the
// column gets the widest of these as its minimum left and right margins; a chart whose minimum
// changed is laid out again at once, the one being replotted in place and the others by a replot.
class AlignedColumn {
public:
    explicit AlignedColumn(const std::vector<QCustomPlot*>& charts) {
        for (QCustomPlot* chart : charts) {
            charts_.emplace_back(chart);
        }
        needed_.resize(charts_.size());
    }

    void LaidOut(QCustomPlot* chart) {
        const std::size_t index = IndexOf(chart);
        QCPAxisRect* rect = chart->axisRect();
        needed_[index] = {NeededMargin(rect, QCP::msLeft), NeededMargin(rect, QCP::msRight)};
        for (std::size_t i = 0; i < charts_.size(); ++i) {
            QCustomPlot* other = charts_[i];
            if (i != index && other != nullptr && SetMinimum(other)) {
                // A plot that is replotting already ignores the call; it sets itself right at the
                // end of its own LaidOut, as this one does below.
                other->replot(QCustomPlot::rpQueuedRefresh);
            }
        }
        // The charts replotted above may have raised this one's minimum already.
        SetMinimum(chart);
        const Needed widest = Widest();
        if (rect->margins().left() != widest.left || rect->margins().right() != widest.right) {
            chart->plotLayout()->update(QCPLayoutElement::upMargins);
            chart->plotLayout()->update(QCPLayoutElement::upLayout);
        }
    }

private:
    struct Needed {
        int left = 0;
        int right = 0;
    };

    std::size_t IndexOf(QCustomPlot* chart) const {
        return static_cast<std::size_t>(std::find(charts_.begin(), charts_.end(), chart) -
                                        charts_.begin());
    }

    Needed Widest() const {
        Needed widest;
        for (std::size_t i = 0; i < charts_.size(); ++i) {
            if (charts_[i] != nullptr) {
                widest.left = std::max(widest.left, needed_[i].left);
                widest.right = std::max(widest.right, needed_[i].right);
            }
        }
        return widest;
    }

    // Gives the chart the column's widest margins as its minimum; says whether that changed them.
    bool SetMinimum(QCustomPlot* chart) {
        const Needed widest = Widest();
        QCPAxisRect* rect = chart->axisRect();
        QMargins minimum = rect->minimumMargins();
        if (minimum.left() == widest.left && minimum.right() == widest.right) {
            return false;
        }
        minimum.setLeft(widest.left);
        minimum.setRight(widest.right);
        rect->setMinimumMargins(minimum);
        return true;
    }

    std::vector<QPointer<QCustomPlot>> charts_;
    std::vector<Needed> needed_;
};

// Hides the read-out while a chart is written to a file, and shows it again afterwards.
class ReadOutHidden {
public:
    explicit ReadOutHidden(QCustomPlot& chart) : state_(FindState(&chart)) {
        if (state_ != nullptr && state_->tracer != nullptr) {
            shown_ = state_->tracer->visible();
            HideReadOut(*state_);
        }
    }
    ~ReadOutHidden() {
        if (shown_) {
            state_->tracer->setVisible(true);
            state_->readOut->setVisible(true);
        }
    }
    ReadOutHidden(const ReadOutHidden&) = delete;
    ReadOutHidden& operator=(const ReadOutHidden&) = delete;

private:
    ChartState* state_;
    bool shown_ = false;
};

// Renders into a scratch folder and hands the bytes to ReplaceFileContents, so that a failure at
// any point leaves the file at path as it was.
template <typename Render>
void Export(QCustomPlot& chart, const std::string& path, const QString& scratchName,
            Render render) {
    RequireFileName(path);
    const QTemporaryDir scratch;
    if (!scratch.isValid()) {
        throw FileError("Cannot write file " + path +
                        " (no temporary folder: " + scratch.errorString().toStdString() + ")");
    }
    const QString drawn = scratch.filePath(scratchName);
    {
        const ReadOutHidden hidden(chart);
        if (!render(drawn)) {
            throw FileError("Cannot write file " + path + " (the chart could not be drawn)");
        }
    }
    QFile file(drawn);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FileError("Cannot write file " + path + " (the drawn chart could not be read: " +
                        file.errorString().toStdString() + ")");
    }
    const QByteArray bytes = file.readAll();
    ReplaceFileContents(
        path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace

QCustomPlot* MakeChart(QWidget* parent, const QString& objectName, const QString& xTitle,
                       const QString& yTitle, const QString& seriesName) {
    auto* chart = new QCustomPlot(parent);
    chart->setObjectName(objectName);
    chart->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Room for the axis titles, a few ticks and a curve one can still read.
    chart->setMinimumSize(240, 160);
    chart->setBackground(Qt::white);
    // Axes left to QCustomPlot's own ticker (the C-V page's bias axis, zoomed distances) write
    // their numbers in the chart's locale: a point, whatever the desktop's.
    chart->setLocale(QLocale::c());
    chart->legend->setVisible(false);
    QCPGraph* series = chart->addGraph();
    series->setName(seriesName);
    series->setPen(QPen(Qt::red));
    series->setLineStyle(QCPGraph::lsLine);
    series->setScatterStyle(QCPScatterStyle::ssNone);
    const QFont font = parent != nullptr ? parent->font() : QApplication::font();
    for (QCPAxis* axis : {chart->xAxis, chart->yAxis}) {
        axis->setLabelFont(font);
        axis->setTickLabelFont(font);
    }
    chart->xAxis->setLabel(xTitle);
    chart->yAxis->setLabel(yTitle);
    chart->yAxis->setTicker(QSharedPointer<ChartValueTicker>::create());

    // A profile whose action happens in the first few per cent of the layer needs a closer look
    // along the distance; zooming the values as well would squash the curve out of sight, so that
    // takes a modifier.
    chart->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    chart->axisRect()->setRangeZoom(Qt::Horizontal);
    QObject::connect(chart, &QCustomPlot::mouseWheel, chart, [chart](QWheelEvent* event) {
        const bool both = (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) != 0;
        chart->axisRect()->setRangeZoom(both ? Qt::Horizontal | Qt::Vertical : Qt::Horizontal);
    });
    QObject::connect(chart, &QCustomPlot::mouseDoubleClick, chart, [chart] {
        ShowWholeCurve(chart);
        chart->replot();
    });
    chart->setToolTip(
        QStringLiteral("Wheel: zoom the horizontal axis (hold Ctrl to zoom both). "
                       "Drag: pan. Double click: show the whole curve again."));
    AddReadOut(chart, font);
    return chart;
}

void SetWholeRange(QCustomPlot* chart, double xLower, double xUpper) {
    StateOf(chart).wholeRange = QCPRange(xLower, xUpper);
}

void ShowWholeCurve(QCustomPlot* chart) {
    chart->rescaleAxes(true);
    const QCPRange values = chart->yAxis->range();
    const double room = values.size() * kRoomAboveAndBelow;
    chart->yAxis->setRange(values.lower - room, values.upper + room);
    if (const ChartState* state = FindState(chart); state != nullptr && state->wholeRange) {
        chart->xAxis->setRange(*state->wholeRange);
    }
}

QString ReadOutText(QCustomPlot* chart) {
    const ChartState* state = FindState(chart);
    if (state == nullptr || state->readOut == nullptr || !state->readOut->visible()) {
        return {};
    }
    return state->readOut->text();
}

void AlignPlotAreas(const std::vector<QCustomPlot*>& charts) {
    const auto column = std::make_shared<AlignedColumn>(charts);
    for (QCustomPlot* chart : charts) {
        ChartState& state = StateOf(chart);
        QObject::disconnect(state.alignment);
        state.alignment = QObject::connect(chart, &QCustomPlot::afterLayout, &state,
                                           [chart, column] { column->LaidOut(chart); });
    }
    for (QCustomPlot* chart : charts) {
        chart->replot(QCustomPlot::rpQueuedRefresh);
    }
}

void SaveChartPng(QCustomPlot& chart, const std::string& path) {
    Export(chart, path, QStringLiteral("chart.png"),
           [&chart](const QString& file) { return chart.savePng(file); });
}

void SaveChartPdf(QCustomPlot& chart, const std::string& path) {
    // Non-cosmetic pens: a cosmetic pen is a hairline in a PDF viewer, whatever the zoom.
    Export(chart, path, QStringLiteral("chart.pdf"), [&chart](const QString& file) {
        return chart.savePdf(file, 0, 0, QCP::epNoCosmetic, QApplication::applicationName(),
                             chart.objectName());
    });
}
