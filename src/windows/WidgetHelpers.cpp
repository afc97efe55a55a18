/*
 * Builds the labels, edits and buttons that the windows place at fixed positions, and keeps chosen
 * labels as tall as their wrapped text. Each control is created with the given parent, which owns
 * and deletes it under Qt's parent rule. It gets its name as a Latin-1 object name and its caption
 * from UTF-8. The heading and note makers start from MakeLabel and then change its font or colour.
 * FitHeightToText attaches one HeightFollowsText filter to a label, and that filter refits the
 * label's height on every later resize.
 */
#include "windows/WidgetHelpers.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMargins>
#include <QPalette>
#include <QPushButton>
#include <algorithm>

#include "windows/FormStyle.h"

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption, int left, int top) {
    auto* label = new QLabel(QString::fromUtf8(caption), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(left, top);
    // With no geometry given, the label takes the size its caption needs in its current font.
    label->adjustSize();
    return label;
}

QLabel* MakeHeading(QWidget* parent, const char* name, const char* caption, int left, int top) {
    QLabel* label = MakeLabel(parent, name, caption, left, top);
    ApplyHeadingFont(*label);
    // Sized again because the heading font is larger, and the size MakeLabel measured was for the
    // old font.
    label->adjustSize();
    return label;
}

QLabel* MakeNote(QWidget* parent, const char* name, const char* caption, int left, int top,
                 Qt::GlobalColor colour) {
    QLabel* label = MakeLabel(parent, name, caption, left, top);
    QPalette palette = label->palette();
    // Only WindowText is changed, so the background and the rest of the palette stay as the label
    // inherited them.
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const char* text, QRect geometry) {
    auto* edit = new QLineEdit(QString::fromUtf8(text), parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setGeometry(geometry);
    return edit;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, QRect geometry) {
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(geometry);
    return button;
}

void ShowText(QLabel* label, const QString& text) {
    label->setText(text);
    label->adjustSize();
}

std::string Text(const QLineEdit* edit) {
    return edit->text().toStdString();
}

namespace {

// Fits its label's height to the label's text each time the label's width changes.
class HeightFollowsText final : public QObject {
public:
    HeightFollowsText(QLabel* label, int fewestLines, int mostLines)
        : QObject(label), label_(label), fewest_(fewestLines), most_(mostLines) {
        label->installEventFilter(this);
    }

    void Fit() {
        // Measured from the text itself: a label's own height for a width never falls below the
        // height it has been fixed at.
        const QFontMetrics metrics = label_->fontMetrics();
        const QMargins around = label_->contentsMargins();
        // Vertical space outside the text: the top and bottom contents margins, the label's margin
        // on both sides, and 2 more pixels.
        const int frame = around.top() + around.bottom() + 2 * label_->margin() + 2;
        const int width = std::max(1, label_->contentsRect().width() - 2 * label_->margin());
        // The bounding height of 1<<20 leaves only the width to limit the wrap. Empty text
        // measures 0, and the clamp then raises it to the fewest lines. For example, with line
        // spacing 16, fewest 2 and most 4, text needing 80 px is clamped to 64, to which the frame
        // is added.
        const int wanted =
            label_->text().isEmpty()
                ? 0
                : metrics
                      .boundingRect(QRect(0, 0, width, 1 << 20),
                                    static_cast<int>(Qt::TextWordWrap | label_->alignment()),
                                    label_->text())
                      .height();
        const int line = metrics.lineSpacing();
        const int height = std::clamp(wanted, fewest_ * line, most_ * line) + frame;
        // setFixedHeight resizes the label, and the resize re-enters Fit through the filter; on
        // that second pass the height already matches, so nothing more is set.
        if (label_->height() != height || label_->minimumHeight() != height) {
            label_->setFixedHeight(height);
        }
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            Fit();
        }
        // Returning false lets the label handle the resize as usual; the filter only watches.
        return false;
    }

private:
    QLabel* label_;
    int fewest_;
    int most_;
};

}  // namespace

void FitHeightToText(QLabel* label, int fewestLines, int mostLines) {
    // Only direct children are searched, so a second call reuses the existing follower and keeps
    // its first line limits, ignoring the new ones.
    auto* follower = label->findChild<HeightFollowsText*>(QString(), Qt::FindDirectChildrenOnly);
    if (follower == nullptr) {
        follower = new HeightFollowsText(label, fewestLines, mostLines);
    }
    follower->Fit();
}
