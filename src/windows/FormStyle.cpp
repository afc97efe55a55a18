#include "windows/FormStyle.h"

#include <QFont>
#include <QWidget>

namespace {

QFont TimesNewRoman(int pixels) {
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(pixels);
    return font;
}

}  // namespace

void ApplyFormStyle(QWidget& form) {
    // The window colour of the style is its face colour already.
    form.setFont(TimesNewRoman(12));
}

void ApplyHeadingFont(QWidget& label) {
    label.setFont(TimesNewRoman(19));
}
