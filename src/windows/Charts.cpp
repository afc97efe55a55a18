#include "windows/Charts.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPointer>
#include <QPrinter>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/FileReplace.h"
#include "platform/NumberText.h"

namespace {

// Room above and below the curve in the whole-curve view, so that a flat stretch at the top or
// bottom of a profile is not drawn on the frame.
constexpr double kRoomAboveAndBelow = 0.04;
// The read-out shows as many digits as the profile files' rows hold.
constexpr int kReadOutDigits = 6;
constexpr double kReadOutInset = 4;
constexpr int kReadOutBoxStep = 16;
const QString kStateName = QStringLiteral("ChartState");
const QString kReadOutLayer = QStringLiteral("readOut");

// Left-axis labels in the format "#,##0.00#".
class ChartValueTicker : public QCPAxisTicker {
protected:
    QString getTickLabel(double tick, const QLocale&, QChar, int) override {
        return QString::fromStdString(FormatChartValue(tick));
    }
};

// Ticks on the ends of a range whose ends are round numbers: a layer of 0 to 1000 nm is labelled
// 0 and 1000, a sweep of -0.5 to 1 V -0.5 and 1. QCustomPlot's own ticker picks the readable step
// nearest a fifth of the range, which leaves 900 nm without a label at its end (steps of 200),
// and it computes the last tick of 0 to 0.3 as 6 x 0.05, just above 0.3, and drops it.
class EndTicker : public QCPAxisTicker {
protected:
    double getTickStep(const QCPRange& range) override {
        const double readable = QCPAxisTicker::getTickStep(range);
        if (!(range.size() > 0) || !std::isfinite(readable) || readable <= 0) {
            return readable;
        }
        // Another readable step around the usual one is taken only when it puts ticks on more of
        // the ends, with a sensible number of intervals; among those, the one with the most ends
        // and then the count of intervals nearest the usual count.
        const auto score = [&range, this](double step) {
            return std::array<double, 2>{
                static_cast<double>(OnTick(range.lower, step) + OnTick(range.upper, step)),
                -std::fabs(range.size() / step - tickCount())};
        };
        const double endsOfReadable = score(readable)[0];
        double best = readable;
        std::array<double, 2> bestScore{endsOfReadable, -std::numeric_limits<double>::infinity()};
        const double decade = std::pow(10.0, std::floor(std::log10(readable)));
        for (const double scale : {decade / 10, decade, decade * 10}) {
            for (const double mantissa : {1.0, 2.0, 2.5, 5.0}) {
                const double step = mantissa * scale;
                const double intervals = range.size() / step;
                const std::array<double, 2> stepScore = score(step);
                if (intervals >= kFewestIntervals - kSlack &&
                    intervals <= kMostIntervals + kSlack && stepScore[0] > endsOfReadable &&
                    stepScore > bestScore) {
                    best = step;
                    bestScore = stepScore;
                }
            }
        }
        return best;
    }

    QVector<double> createTickVector(double tickStep, const QCPRange& range) override {
        QVector<double> ticks = QCPAxisTicker::createTickVector(tickStep, range);
        // A tick a rounding away from an end is that end.
        for (double& tick : ticks) {
            for (const double end : {range.lower, range.upper}) {
                if (std::fabs(tick - end) <= kSlack * tickStep) {
                    tick = end;
                }
            }
        }
        return ticks;
    }

private:
    static constexpr double kFewestIntervals = 3;
    static constexpr double kMostIntervals = 10;
    // Relative to a step: what rounding can make of a multiple of it.
    static constexpr double kSlack = 1e-9;

    int OnTick(double end, double step) const {
        const double steps = (end - tickOrigin()) / step;
        return std::fabs(steps - std::round(steps)) <= kSlack * std::max(1.0, std::fabs(steps)) ? 1
                                                                                                : 0;
    }
};

class AlignedColumn;

// What a chart keeps besides QCustomPlot's own state. It lives as a child of the chart, so it
// goes with it.
class ChartState : public QObject {
public:
    explicit ChartState(QCustomPlot* chart);

    QCustomPlot* chart;
    std::optional<QCPRange> wholeRange;
    QCPItemTracer* tracer = nullptr;
    QCPItemText* readOut = nullptr;
    std::optional<QPointF> mouse;  // where the mouse is over the chart, while it is
    // The charts whose plot areas line up with this one's; at first this one alone, which keeps
    // room for the end labels of its x axis.
    std::shared_ptr<AlignedColumn> column;
    bool legendOfEveryCurve = false;
    // While the chart is drawn into a file, which lays it out as well: no read-out then.
    bool exporting = false;
    // The read-out's corners as chosen for boxes of these sizes (in steps of kReadOutBoxStep),
    // until the next layout: the curves and the legend stay where they are in between, so
    // following the mouse need not look at every point again.
    std::vector<std::pair<QSize, Qt::Alignment>> readOutCorners;
    // To the charts whose x axes move with this one's.
    QMetaObject::Connection linkedRange;
    QMetaObject::Connection linkedWholeCurve;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BeforeReplot();
    void AfterLayout();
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

// The corners of the plot area in which the read-out and a legend may stand, the first preferred:
// a profile starts at the contact, on the left, so the right is freer.
const Qt::Alignment kCorners[] = {Qt::AlignTop | Qt::AlignRight, Qt::AlignTop | Qt::AlignLeft,
                                  Qt::AlignBottom | Qt::AlignRight,
                                  Qt::AlignBottom | Qt::AlignLeft};

// A box of that size in that corner of the area, `inset` pixels in from its edges.
QRect BoxInCorner(const QRect& area, QSize size, Qt::Alignment corner, int inset) {
    QRect box(QPoint(0, 0), size);
    if (corner.testFlag(Qt::AlignLeft)) {
        box.moveLeft(area.left() + inset);
    } else {
        box.moveRight(area.right() - inset);
    }
    if (corner.testFlag(Qt::AlignTop)) {
        box.moveTop(area.top() + inset);
    } else {
        box.moveBottom(area.bottom() - inset);
    }
    return box;
}

// What stands in the plot area besides the curves: the legend, and whatever else is laid out in
// the axis rect's inset layout, where shown.
std::vector<QRect> InsetBoxes(QCPAxisRect* rect) {
    std::vector<QRect> boxes;
    QCPLayoutInset* inset = rect->insetLayout();
    for (int i = 0; i < inset->elementCount(); ++i) {
        QCPLayoutElement* element = inset->elementAt(i);
        if (element != nullptr && element->realVisibility()) {
            boxes.push_back(element->rect());
        }
    }
    return boxes;
}

// How much of the shown curves lies in the box: the points in it and the lines that cross it.
int CurvesIn(QCustomPlot* chart, const QRectF& box) {
    // Liang and Barsky's test: does the segment from a to b meet the box?
    const auto crosses = [&box](QPointF a, QPointF b) {
        const double dx = b.x() - a.x();
        const double dy = b.y() - a.y();
        const double p[] = {-dx, dx, -dy, dy};
        const double q[] = {a.x() - box.left(), box.right() - a.x(), a.y() - box.top(),
                            box.bottom() - a.y()};
        double enter = 0;
        double leave = 1;
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0) {
                if (q[i] < 0) {
                    return false;
                }
                continue;
            }
            const double t = q[i] / p[i];
            if (p[i] < 0) {
                enter = std::max(enter, t);
            } else {
                leave = std::min(leave, t);
            }
            if (enter > leave) {
                return false;
            }
        }
        return true;
    };
    int count = 0;
    for (int i = 0; i < chart->graphCount(); ++i) {
        const QCPGraph* graph = chart->graph(i);
        if (!graph->realVisibility()) {
            continue;
        }
        const bool lines = graph->lineStyle() != QCPGraph::lsNone;
        QPointF previous;
        bool joined = false;  // to the previous point, by a line
        for (const QCPGraphData& point : *graph->data()) {
            const QPointF at(graph->keyAxis()->coordToPixel(point.key),
                             graph->valueAxis()->coordToPixel(point.value));
            if (!std::isfinite(at.x()) || !std::isfinite(at.y())) {
                joined = false;
                continue;
            }
            if (box.contains(at) || (joined && crosses(previous, at))) {
                ++count;
            }
            previous = at;
            joined = lines;
        }
    }
    return count;
}

// The corner for the read-out's box: clear of the legend (or, where every corner meets it, the
// one that covers least of it), and then over as little of the curves as may be, so that reading
// a value hides no other; among equals, the first.
Qt::Alignment ReadOutCorner(QCustomPlot* chart, const QRect& area, QSize box,
                            const std::vector<QRect>& boxes) {
    Qt::Alignment best = kCorners[0];
    std::pair<long long, int> leastCovered{std::numeric_limits<long long>::max(), 0};
    for (const Qt::Alignment corner : kCorners) {
        const QRect candidate = BoxInCorner(area, box, corner, static_cast<int>(kReadOutInset));
        std::pair<long long, int> covered{0, CurvesIn(chart, candidate)};
        for (const QRect& other : boxes) {
            const QRect common = candidate.intersected(other);
            covered.first += static_cast<long long>(common.width()) * common.height();
        }
        if (covered < leastCovered) {
            best = corner;
            leastCovered = covered;
        }
    }
    return best;
}

// Puts the read-out on the first graph's point nearest in distance to the mouse, in a corner of
// the plot area clear of the legend and of the curves; hides it when the mouse is outside the plot
// area or there is nothing to read. Does not draw.
void PlaceReadOut(QCustomPlot* chart, ChartState& state) {
    if (state.tracer == nullptr) {
        return;
    }
    QCPGraph* graph = chart->graphCount() > 0 ? chart->graph(0) : nullptr;
    if (state.exporting || !state.mouse || graph == nullptr || !graph->visible() ||
        graph->data()->isEmpty() ||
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
    state.readOut->setText(ReadOutNumber(point.x()) + QStringLiteral(", ") +
                           ReadOutNumber(point.y()));
    // A few pixels in from the corner, clear of the frame and of the widget's edge. The box is
    // measured as QCPItemText measures it.
    QCPAxisRect* rect = state.readOut->position->axisRect();
    const QRect area = rect->rect();
    const QMargins padding = state.readOut->padding();
    const QSize text =
        QFontMetrics(state.readOut->font())
            .boundingRect(0, 0, 0, 0,
                          static_cast<int>(Qt::TextDontClip | state.readOut->textAlignment()),
                          state.readOut->text())
            .marginsAdded(padding)
            .size();
    // Rounded up, so that a box chosen for one value serves the next ones of about its length.
    const auto roundUp = [](int length) {
        return (length + kReadOutBoxStep - 1) / kReadOutBoxStep * kReadOutBoxStep;
    };
    const QSize box(roundUp(text.width()), roundUp(text.height()));
    auto known = std::find_if(state.readOutCorners.begin(), state.readOutCorners.end(),
                              [&box](const auto& entry) { return entry.first == box; });
    if (known == state.readOutCorners.end()) {
        state.readOutCorners.emplace_back(box, ReadOutCorner(chart, area, box, InsetBoxes(rect)));
        known = std::prev(state.readOutCorners.end());
    }
    const Qt::Alignment corner = known->second;
    const double insetX = kReadOutInset / std::max(area.width(), 1);
    const double insetY = kReadOutInset / std::max(area.height(), 1);
    state.readOut->setPositionAlignment(corner);
    state.readOut->position->setCoords(corner.testFlag(Qt::AlignLeft) ? insetX : 1 - insetX,
                                       corner.testFlag(Qt::AlignTop) ? insetY : 1 - insetY);
    state.tracer->setVisible(true);
    state.readOut->setVisible(true);
}

// Lists in the legend every shown plottable that has data and a name; shows the legend while it
// lists any.
void ListEveryCurve(QCustomPlot* chart) {
    QCPLegend* legend = chart->legend;
    if (legend == nullptr) {
        return;
    }
    std::vector<QCPAbstractPlottable*> listed;
    for (int i = 0; i < chart->plottableCount(); ++i) {
        QCPAbstractPlottable* plottable = chart->plottable(i);
        const QCPPlottableInterface1D* data = plottable->interface1D();
        if (plottable->visible() && !plottable->name().isEmpty() && data != nullptr &&
            data->dataCount() > 0) {
            listed.push_back(plottable);
        }
    }
    bool same = legend->itemCount() == static_cast<int>(listed.size());
    for (int i = 0; same && i < legend->itemCount(); ++i) {
        auto* item = qobject_cast<QCPPlottableLegendItem*>(legend->item(i));
        same = item != nullptr && item->plottable() == listed[static_cast<std::size_t>(i)];
    }
    if (!same) {
        legend->clearItems();
        for (QCPAbstractPlottable* plottable : listed) {
            legend->addItem(new QCPPlottableLegendItem(legend, plottable));
        }
    }
    legend->setVisible(!listed.empty());
}

// Moves a shown legend that stands in a corner of the plot area to the corner where it covers
// the least of the curves.
void PlaceLegend(QCustomPlot* chart) {
    QCPLegend* legend = chart->legend;
    if (legend == nullptr || !legend->realVisibility()) {
        return;
    }
    QCPAxisRect* rect = chart->axisRect();
    QCPLayoutInset* inset = rect->insetLayout();
    int index = -1;
    for (int i = 0; i < inset->elementCount(); ++i) {
        if (inset->elementAt(i) == legend) {
            index = i;
        }
    }
    if (index < 0 || inset->insetPlacement(index) != QCPLayoutInset::ipBorderAligned) {
        return;
    }
    const QRect area = rect->rect();
    const QMargins margins = legend->margins();
    const QSize outer = legend->minimumOuterSizeHint().expandedTo(legend->outerRect().size());
    Qt::Alignment best = kCorners[0];
    int leastCovered = std::numeric_limits<int>::max();
    for (const Qt::Alignment corner : kCorners) {
        const QRect box = BoxInCorner(area, outer, corner, 0).marginsRemoved(margins);
        const int covered = CurvesIn(chart, box);
        if (covered < leastCovered) {
            best = corner;
            leastCovered = covered;
        }
    }
    if (inset->insetAlignment(index) != best) {
        inset->setInsetAlignment(index, best);
        inset->update(QCPLayoutElement::upLayout);
    }
}

// Redraws only the read-out's layer, so that following the mouse costs no full replot.
void RedrawReadOut(QCustomPlot* chart) {
    if (QCPLayer* layer = chart->layer(kReadOutLayer)) {
        layer->replot();
    }
}

bool ChartState::eventFilter(QObject* watched, QEvent* event) {
    if (watched == chart && event->type() == QEvent::Leave) {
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

// The right margin the x axis's tick labels need to be drawn at all. On the screen QCustomPlot
// leaves out a label that would stick out of the widget, and a tick on the range's end stands on
// the plot area's right edge, so its label needs half its width beyond it; without that room the
// end of the layer went unlabelled. A tick a fraction f along the axis of a plot area from L to
// the widget's width V less the margin R stands at x = L + f (V - L - R); its label, w wide, is
// drawn when x + w/2 stays left of the widget's last column, V - 1.
int EndLabelRoom(QCustomPlot* chart) {
    const QCPAxis* axis = chart->xAxis;
    if (axis == nullptr || !axis->visible() || !axis->tickLabels() || axis->rangeReversed() ||
        !(axis->range().size() > 0)) {
        return 0;
    }
    const QVector<double> ticks = axis->tickVector();
    const QVector<QString> labels = axis->tickVectorLabels();
    const QFontMetrics metrics(axis->tickLabelFont());
    const QRect viewport = chart->viewport();
    const double span = viewport.left() + viewport.width() - axis->axisRect()->left();
    double needed = 0;
    for (qsizetype i = 0; i < std::min(ticks.size(), labels.size()); ++i) {
        const double along = (ticks[i] - axis->range().lower) / axis->range().size();
        if (!(along > 0) || along > 1) {
            continue;
        }
        const double half =
            metrics.boundingRect(0, 0, 0, 0, Qt::TextDontClip | Qt::AlignHCenter, labels[i])
                .width() /
            2.0;
        needed = std::max(needed, span - (span - 1 - half) / along);
    }
    // One pixel more for the label's pixmap, whose width is rounded up.
    return needed > 0 ? static_cast<int>(std::ceil(needed)) + 1 : 0;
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
        if (index >= charts_.size()) {
            return;
        }
        QCPAxisRect* rect = chart->axisRect();
        needed_[index] = {NeededMargin(rect, QCP::msLeft),
                          std::max(NeededMargin(rect, QCP::msRight), EndLabelRoom(chart))};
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
        if (state_ != nullptr) {
            state_->exporting = true;
            if (state_->tracer != nullptr) {
                shown_ = state_->tracer->visible();
                HideReadOut(*state_);
            }
        }
    }
    ~ReadOutHidden() {
        if (state_ != nullptr) {
            state_->exporting = false;
        }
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
        const bool rendered = render(drawn);
        // Drawing lays the chart out at the file's size; the screen's layout comes back here.
        chart.replot();
        if (!rendered) {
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

// Room around a caption under a chart, in the chart's pixels.
constexpr int kCaptionMargin = 6;

QFont CaptionFont(const QCustomPlot& chart) {
    return chart.xAxis != nullptr ? chart.xAxis->labelFont() : chart.font();
}

// Where a caption goes under a chart `width` pixels wide: its box, from the top of the room
// under the chart, and the height of that room; nothing for no caption.
QRect CaptionBox(const QCustomPlot& chart, int width, const QString& caption) {
    if (caption.isEmpty()) {
        return {};
    }
    const QRect text =
        QFontMetrics(CaptionFont(chart))
            .boundingRect(QRect(0, 0, std::max(width - 2 * kCaptionMargin, 1), 1 << 20),
                          Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, caption);
    return {kCaptionMargin, kCaptionMargin, std::max(width - 2 * kCaptionMargin, 1), text.height()};
}

int CaptionHeight(const QCustomPlot& chart, int width, const QString& caption) {
    return caption.isEmpty() ? 0 : CaptionBox(chart, width, caption).height() + 2 * kCaptionMargin;
}

// Draws the chart laid out `size` pixels large, the caption under the chart inside that size.
void DrawWithCaption(QCustomPlot& chart, QCPPainter& painter, QSize size, const QString& caption) {
    const int chartHeight =
        std::max(size.height() - CaptionHeight(chart, size.width(), caption), 1);
    chart.toPainter(&painter, size.width(), chartHeight);
    if (!caption.isEmpty()) {
        painter.save();
        painter.setFont(CaptionFont(chart));
        painter.setPen(Qt::black);
        painter.drawText(CaptionBox(chart, size.width(), caption).translated(0, chartHeight),
                         Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, caption);
        painter.restore();
    }
}

std::string SizeText(QSize size, int dotsPerInch) {
    return std::to_string(size.width()) + " x " + std::to_string(size.height()) + " pixels at " +
           std::to_string(dotsPerInch) + " dpi";
}

}  // namespace

ChartState::ChartState(QCustomPlot* chart_)
    : QObject(chart_),
      chart(chart_),
      column(std::make_shared<AlignedColumn>(std::vector<QCustomPlot*>{chart_})) {
    setObjectName(kStateName);
    QObject::connect(chart, &QCustomPlot::beforeReplot, this, [this] { BeforeReplot(); });
    QObject::connect(chart, &QCustomPlot::afterLayout, this, [this] { AfterLayout(); });
}

void ChartState::BeforeReplot() {
    if (legendOfEveryCurve) {
        ListEveryCurve(chart);
    }
}

// With the plot area's size known: the margins, then the legend's corner, then the read-out's
// corner clear of the legend. New data under a still mouse moves the read-out to the new point.
void ChartState::AfterLayout() {
    readOutCorners.clear();
    if (column) {
        column->LaidOut(chart);
    }
    if (legendOfEveryCurve) {
        PlaceLegend(chart);
    }
    PlaceReadOut(chart, *this);
}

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
    chart->xAxis->setTicker(QSharedPointer<EndTicker>::create());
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
        StateOf(chart).column = column;
    }
    for (QCustomPlot* chart : charts) {
        chart->replot(QCustomPlot::rpQueuedRefresh);
    }
}

void ShowLegendOfEveryCurve(QCustomPlot* chart) {
    StateOf(chart).legendOfEveryCurve = true;
    chart->setAutoAddPlottableToLegend(false);
    chart->legend->setFont(chart->xAxis->labelFont());
    ListEveryCurve(chart);
}

void LinkDistanceAxes(const std::vector<QCustomPlot*>& charts) {
    const auto group = std::make_shared<std::vector<QPointer<QCustomPlot>>>();
    for (QCustomPlot* chart : charts) {
        group->emplace_back(chart);
    }
    // Set while the group follows one chart, so that the others' changes do not echo back.
    const auto following = std::make_shared<bool>(false);
    const auto follow = [group, following](QCustomPlot* leader, const auto& move) {
        if (*following) {
            return;
        }
        *following = true;
        for (const QPointer<QCustomPlot>& other : *group) {
            if (other != nullptr && other != leader) {
                move(other.data());
                if (other->xAxis->range() != leader->xAxis->range()) {
                    other->xAxis->setRange(leader->xAxis->range());
                }
                other->replot(QCustomPlot::rpQueuedReplot);
            }
        }
        *following = false;
    };
    for (QCustomPlot* chart : charts) {
        ChartState& state = StateOf(chart);
        QObject::disconnect(state.linkedRange);
        QObject::disconnect(state.linkedWholeCurve);
        state.linkedRange =
            QObject::connect(chart->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged),
                             &state, [chart, follow] { follow(chart, [](QCustomPlot*) {}); });
        // After the chart's own handler (MakeChart's) has shown its whole curve.
        state.linkedWholeCurve = QObject::connect(
            chart, &QCustomPlot::mouseDoubleClick, &state,
            [chart, follow] { follow(chart, [](QCustomPlot* other) { ShowWholeCurve(other); }); });
    }
}

QSize DefaultExportSize(const QCustomPlot& chart) {
    return chart.size() * 2;
}

void SaveChartPng(QCustomPlot& chart, const std::string& path) {
    SaveChartPng(chart, path, chart.size(), kScreenDotsPerInch);
}

void SaveChartPng(QCustomPlot& chart, const std::string& path, QSize size, int dotsPerInch,
                  const QString& caption) {
    if (size.width() < 1 || size.height() < 1 || dotsPerInch < 1) {
        throw FileError("Cannot write file " + path + " (an image of " +
                        SizeText(size, dotsPerInch) + " cannot be made)");
    }
    Export(chart, path, QStringLiteral("chart.png"), [&](const QString& file) {
        QImage image(size, QImage::Format_RGB32);
        if (image.isNull()) {
            return false;
        }
        image.fill(Qt::white);
        constexpr double kInchesPerMetre = 1 / 0.0254;
        const int dotsPerMetre = static_cast<int>(std::lround(dotsPerInch * kInchesPerMetre));
        image.setDotsPerMeterX(dotsPerMetre);
        image.setDotsPerMeterY(dotsPerMetre);
        // The chart is laid out in its own pixels, which the screen's resolution makes one image
        // pixel each; the two scales differ by less than a pixel's rounding.
        const double scale = static_cast<double>(dotsPerInch) / kScreenDotsPerInch;
        const QSize laidOut(std::max(static_cast<int>(std::lround(size.width() / scale)), 1),
                            std::max(static_cast<int>(std::lround(size.height() / scale)), 1));
        QCPPainter painter(&image);
        if (!painter.isActive()) {
            return false;
        }
        if (scale > 1) {
            // Hairlines would stay one pixel wide while everything else grows.
            painter.setMode(QCPPainter::pmNonCosmetic);
        }
        painter.scale(static_cast<double>(size.width()) / laidOut.width(),
                      static_cast<double>(size.height()) / laidOut.height());
        DrawWithCaption(chart, painter, laidOut, caption);
        painter.end();
        return image.save(file, "PNG");
    });
}

void SaveChartPdf(QCustomPlot& chart, const std::string& path) {
    SaveChartPdf(chart, path, QString());
}

void SaveChartPdf(QCustomPlot& chart, const std::string& path, const QString& caption) {
    Export(chart, path, QStringLiteral("chart.pdf"), [&](const QString& file) {
        // One point of the page for each of the chart's pixels, as QCustomPlot's own PDF export.
        const QSize page(chart.width(),
                         chart.height() + CaptionHeight(chart, chart.width(), caption));
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFileName(file);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setColorMode(QPrinter::Color);
        printer.setCreator(QApplication::applicationName());
        printer.setDocName(chart.objectName());
        QPageLayout layout;
        layout.setMode(QPageLayout::FullPageMode);
        layout.setOrientation(QPageLayout::Portrait);
        layout.setMargins(QMarginsF(0, 0, 0, 0));
        layout.setPageSize(QPageSize(page, QPageSize::Point, QString(), QPageSize::ExactMatch));
        printer.setPageLayout(layout);
        QCPPainter painter;
        if (!painter.begin(&printer)) {
            return false;
        }
        painter.setMode(QCPPainter::pmVectorized);
        painter.setMode(QCPPainter::pmNoCaching);
        // Non-cosmetic pens: a cosmetic pen is a hairline in a PDF viewer, whatever the zoom.
        painter.setMode(QCPPainter::pmNonCosmetic);
        painter.setWindow(QRect(QPoint(0, 0), page));
        DrawWithCaption(chart, painter, page, caption);
        return painter.end();
    });
}
