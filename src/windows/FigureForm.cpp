#include "windows/FigureForm.h"

#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineF>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <cstddef>
#include <vector>

#include "windows/FormStyle.h"

TFormFigure* FormFigure = nullptr;

namespace {

// The loop in pixels, P upwards from the origin. kRise is ε0χEcmax, the climb of a sloping side
// across Ecmax. The inner loop is half the outer one, which puts the corners of both on one line
// through the origin, as Pr/Ec = Prmax/Ecmax demands. Every field used for a corner or an end is
// a multiple of 3, so that the sides, of slope 1/3, and the diagonal, of slope 3/2, meet whole
// pixels there.
constexpr int kOriginX = 240;
constexpr int kOriginY = 280;
constexpr int kEcmax = 120;
constexpr int kPrmax = 140;
constexpr int kRise = 40;
constexpr int kEc = kEcmax / 2;
constexpr int kPr = kPrmax / 2;

// How far the lines run: the sides beyond the outer corners, the diagonal beyond them, the axes
// to the arrow heads.
constexpr int kSideEnd = 156;
constexpr int kDiagonalEnd = 146;
constexpr int kFieldAxisFrom = -232;
constexpr int kFieldAxisTo = 186;
constexpr int kPolarizationAxisFrom = -250;
constexpr int kPolarizationAxisTo = 252;

constexpr int kLoopPen = 2;
constexpr int kAxisHeadLength = 10;
constexpr int kAxisHeadHalfWidth = 4;
constexpr int kPointerHeadLength = 8;
constexpr int kPointerHeadHalfWidth = 3;

constexpr int kMainPixels = 16;
constexpr int kSubscriptPixels = 12;
constexpr int kSubscriptDrop = 4;
// The clear space between a text and the line, point or arrow it belongs to.
constexpr int kGap = 5;
// Where the three formulas lean against the picture's edges.
constexpr int kMargin = 8;
// Where the leaders from the formulas of the inner loop meet its sloping sides.
constexpr int kLeaderField = 30;

QPoint At(int e, int p) {
    return {kOriginX + e, kOriginY - p};
}

// P on a sloping side that crosses the P axis at intercept.
int OnSide(int intercept, int e) {
    return intercept + e * kRise / kEcmax;
}

// P on the line through the origin and the corners of both loops.
int OnDiagonal(int e) {
    return e * (kPrmax + kRise) / kEcmax;
}

QFont FigureFont(int pixels) {
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(pixels);
    // Smoothed glyph edges would bring in greys: the picture keeps to its two colours.
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

struct Run {
    QString text;
    bool subscript;
};

// A formula is written with _{...} around each subscript.
std::vector<Run> ParseFormula(const QString& formula) {
    std::vector<Run> runs;
    qsizetype at = 0;
    while (at < formula.size()) {
        const qsizetype open = formula.indexOf(QStringLiteral("_{"), at);
        if (open < 0) {
            runs.push_back({formula.mid(at), false});
            break;
        }
        if (open > at) {
            runs.push_back({formula.mid(at, open - at), false});
        }
        const qsizetype close = formula.indexOf(QLatin1Char('}'), open);
        runs.push_back({formula.mid(open + 2, close - open - 2), true});
        at = close + 1;
    }
    return runs;
}

struct Text {
    std::vector<Run> runs;
    QPoint origin;  // the start of the first run's baseline
    QRect ink;
};

class Typesetter {
public:
    Typesetter()
        : main_(FigureFont(kMainPixels)),
          subscript_(FigureFont(kSubscriptPixels)),
          mainMetrics_(main_),
          subscriptMetrics_(subscript_) {}

    // Places a formula so that the edges of its glyphs named by align touch anchor.
    Text Place(const QString& formula, QPoint anchor, Qt::Alignment align) const {
        Text text{ParseFormula(formula), {}, {}};
        QRect ink;
        int x = 0;
        for (const Run& run : text.runs) {
            const QFontMetrics& metrics = Metrics(run);
            const QRect glyphs = metrics.tightBoundingRect(run.text);
            if (!glyphs.isEmpty()) {
                ink |= glyphs.translated(x, Drop(run));
            }
            x += metrics.horizontalAdvance(run.text);
        }
        int dx = anchor.x() - ink.left();
        if (align & Qt::AlignRight) {
            dx = anchor.x() - ink.right();
        } else if (align & Qt::AlignHCenter) {
            dx = anchor.x() - ink.center().x();
        }
        int dy = anchor.y() - ink.top();
        if (align & Qt::AlignBottom) {
            dy = anchor.y() - ink.bottom();
        } else if (align & Qt::AlignVCenter) {
            dy = anchor.y() - ink.center().y();
        }
        text.origin = QPoint(dx, dy);
        text.ink = ink.translated(dx, dy);
        return text;
    }

    void Draw(QPainter& painter, const Text& text) const {
        int x = text.origin.x();
        for (const Run& run : text.runs) {
            painter.setFont(run.subscript ? subscript_ : main_);
            painter.drawText(QPoint(x, text.origin.y() + Drop(run)), run.text);
            x += Metrics(run).horizontalAdvance(run.text);
        }
    }

private:
    const QFontMetrics& Metrics(const Run& run) const {
        return run.subscript ? subscriptMetrics_ : mainMetrics_;
    }
    static int Drop(const Run& run) { return run.subscript ? kSubscriptDrop : 0; }

    QFont main_;
    QFont subscript_;
    QFontMetrics mainMetrics_;
    QFontMetrics subscriptMetrics_;
};

// A line that ends in an arrow head at its second point.
struct Pointer {
    QLine line;
    int headLength;
    int headHalfWidth;
};

struct Layout {
    std::vector<Text> texts;
    std::vector<Pointer> pointers;
};

Layout MakeLayout(const Typesetter& typesetter) {
    Layout layout;
    const auto add = [&](const QString& formula, QPoint anchor, Qt::Alignment align) {
        layout.texts.push_back(typesetter.Place(formula, anchor, align));
        return layout.texts.back().ink;
    };
    const QPoint upLeft(-kGap, -kGap);
    const QPoint downRight(kGap, kGap);
    const Qt::Alignment belowRight = Qt::AlignLeft | Qt::AlignTop;
    const Qt::Alignment aboveLeft = Qt::AlignRight | Qt::AlignBottom;
    const QString minus = QStringLiteral("\u2212");

    // The axes. The field axis's name sits over its head, where the loop leaves the most room.
    add(QStringLiteral("E"), At(kFieldAxisTo, 0) + QPoint(0, -(kAxisHeadHalfWidth + kGap)),
        Qt::AlignRight | Qt::AlignBottom);
    add(QStringLiteral("P"), At(0, kPolarizationAxisTo) + QPoint(0, -kGap),
        Qt::AlignHCenter | Qt::AlignBottom);
    add(QStringLiteral("0"), At(0, 0) + downRight, belowRight);

    // The ticks: the positive ones above the sloping sides or right of the vertical ones, the
    // negative ones turned half round the origin, so that none lands on the diagonal.
    add(QStringLiteral("P_{rmax}"), At(0, kPrmax) + upLeft, aboveLeft);
    const QRect pr = add(QStringLiteral("P_{r}"), At(0, kPr) + upLeft, aboveLeft);
    add(minus + QStringLiteral("P_{r}"), At(0, -kPr) + downRight, belowRight);
    add(minus + QStringLiteral("P_{rmax}"), At(0, -kPrmax) + downRight, belowRight);
    add(QStringLiteral("E_{c}"), At(kEc, 0) + downRight, belowRight);
    add(QStringLiteral("E_{cmax}"), At(kEcmax, 0) + downRight, belowRight);
    add(minus + QStringLiteral("E_{c}"), At(-kEc, 0) + upLeft, aboveLeft);
    add(minus + QStringLiteral("E_{cmax}"), At(-kEcmax, 0) + upLeft, aboveLeft);

    // The diagonal's formula stands over its upper end, against the right edge.
    add(QStringLiteral("P = (\u03B5_{0}\u03C7 + P_{rmax}/E_{cmax})E"),
        QPoint(kFigureWidth - kMargin, At(kDiagonalEnd, OnDiagonal(kDiagonalEnd)).y() - 2 * kGap),
        Qt::AlignRight | Qt::AlignBottom);

    // The inner loop has no room inside the outer one for its formulas: they stand outside, clear
    // of the outer sides and the diagonal, with leaders to the sides they name.
    const QString upperFormula = QStringLiteral("P = \u03B5_{0}\u03C7E + P_{r}");
    const int upperWidth = typesetter.Place(upperFormula, {}, belowRight).ink.width();
    const int upperBottom = OnSide(kPrmax, kMargin + upperWidth) + kLoopPen + kGap;
    const QRect upper =
        add(upperFormula, At(kMargin, upperBottom), Qt::AlignLeft | Qt::AlignBottom);
    layout.pointers.push_back({QLine(QPoint(upper.center().x(), upper.bottom() + kGap),
                                     At(kLeaderField, OnSide(kPr, kLeaderField))),
                               kPointerHeadLength, kPointerHeadHalfWidth});
    const QRect lower = add(QStringLiteral("P = \u03B5_{0}\u03C7E \u2212 P_{r}"),
                            At(-kMargin, -upperBottom), Qt::AlignRight | Qt::AlignTop);
    layout.pointers.push_back({QLine(QPoint(lower.center().x(), lower.top() - kGap),
                                     At(-kLeaderField, OnSide(-kPr, -kLeaderField))),
                               kPointerHeadLength, kPointerHeadHalfWidth});

    // The proportion the picture is about, at the left above the outer loop, pointed at from the
    // inner loop's remanent polarization.
    const QRect relation =
        add(QStringLiteral("P_{r} = (P_{rmax}/E_{cmax})E_{c}"),
            QPoint(kMargin, At(0, kPrmax + 2 * kGap).y()), Qt::AlignLeft | Qt::AlignBottom);
    layout.pointers.push_back({QLine(QPoint(pr.left() - kGap, pr.center().y()),
                                     QPoint(relation.right() + kGap, relation.center().y())),
                               kPointerHeadLength, kPointerHeadHalfWidth});
    return layout;
}

void DrawArrowHead(QPainter& painter, QLineF line, qreal length, qreal halfWidth) {
    const QLineF back = QLineF(line.p2(), line.p1()).unitVector();
    const QPointF along = back.p2() - back.p1();
    const QPointF across(-along.y(), along.x());
    const QPointF base = line.p2() + along * length;
    painter.setBrush(painter.pen().color());
    painter.drawPolygon(
        QPolygonF({line.p2(), base + across * halfWidth, base - across * halfWidth}));
    painter.setBrush(Qt::NoBrush);
}

void DrawLines(QPainter& painter, const Layout& layout) {
    const QColor ink = QColor::fromRgb(kFigureLineColour);
    painter.setPen(QPen(ink, 1));

    // The axes, their heads on the positive ends.
    const QLine fieldAxis(At(kFieldAxisFrom, 0), At(kFieldAxisTo, 0));
    const QLine polarizationAxis(At(0, kPolarizationAxisFrom), At(0, kPolarizationAxisTo));
    for (const QLine& axis : {fieldAxis, polarizationAxis}) {
        painter.drawLine(axis);
        DrawArrowHead(painter, QLineF(axis), kAxisHeadLength, kAxisHeadHalfWidth);
    }

    // The diagonal through the origin and the corners.
    painter.drawLine(At(-kDiagonalEnd, OnDiagonal(-kDiagonalEnd)),
                     At(kDiagonalEnd, OnDiagonal(kDiagonalEnd)));

    for (const Pointer& pointer : layout.pointers) {
        painter.drawLine(pointer.line);
        DrawArrowHead(painter, QLineF(pointer.line), pointer.headLength, pointer.headHalfWidth);
    }

    painter.setPen(QPen(ink, kLoopPen, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // The outer loop: its sloping sides run on beyond the corners.
    for (const int intercept : {kPrmax, -kPrmax}) {
        painter.drawLine(At(-kSideEnd, OnSide(intercept, -kSideEnd)),
                         At(kSideEnd, OnSide(intercept, kSideEnd)));
    }
    for (const int field : {-kEcmax, kEcmax}) {
        painter.drawLine(At(field, OnSide(-kPrmax, field)), At(field, OnSide(kPrmax, field)));
    }
    // The inner loop, closed at its corners.
    painter.drawPolygon(QPolygon({At(-kEc, OnSide(-kPr, -kEc)), At(kEc, OnSide(-kPr, kEc)),
                                  At(kEc, OnSide(kPr, kEc)), At(-kEc, OnSide(kPr, -kEc))}));
}

QImage DrawLayers(int first, int last) {
    QImage image(kFigureWidth, kFigureHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    const Typesetter typesetter;
    const Layout layout = MakeLayout(typesetter);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setPen(QColor::fromRgb(kFigureLineColour));
    for (int layer = first; layer <= last; ++layer) {
        if (layer == 0) {
            DrawLines(painter, layout);
        } else if (layer <= static_cast<int>(layout.texts.size())) {
            painter.setPen(QColor::fromRgb(kFigureLineColour));
            typesetter.Draw(painter, layout.texts[static_cast<std::size_t>(layer - 1)]);
        }
    }
    return image;
}

}  // namespace

int HysteresisLoopFigureLayerCount() {
    const Typesetter typesetter;
    return 1 + static_cast<int>(MakeLayout(typesetter).texts.size());
}

QImage DrawHysteresisLoopFigureLayer(int layer) {
    return DrawLayers(layer, layer);
}

QImage DrawHysteresisLoopFigure() {
    return DrawLayers(0, HysteresisLoopFigureLayerCount() - 1);
}

TFormFigure::TFormFigure() {
    setObjectName(QStringLiteral("FormFigure"));
    setWindowTitle(QStringLiteral("P-E Hysteresis Loop"));
    ApplyFormStyle(*this);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap::fromImage(DrawHysteresisLoopFigure()));
    Image1->setGeometry(0, 0, kFigureWidth, kFigureHeight);
    // The window takes the size of its picture and keeps it.
    setFixedSize(kFigureWidth, kFigureHeight);
    move(241, 116);
}
