#include "windows/FormStyle.h"

#include <QApplication>
#include <QFont>
#include <QWidget>

namespace {

QFont TimesNewRoman(int pixels) {
    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(pixels);
    return font;
}

// The class names under which Qt keeps the fonts a platform theme may set (menus, menu bars,
// message boxes, tool tips, title bars, buttons, item views, combo boxes and the small fonts).
constexpr const char* kThemedClasses[] = {
    "QMenu",
    "QMenuBar",
    "QMenuItem",
    "QMessageBox",
    "QLabel",
    "QTipLabel",
    "QToolTip",
    "QTitleBar",
    "QStatusBar",
    "QMdiSubWindowTitleBar",
    "QDockWidgetTitle",
    "QPushButton",
    "QCheckBox",
    "QRadioButton",
    "QToolButton",
    "QAbstractItemView",
    "QListView",
    "QHeaderView",
    "QListBox",
    "QComboMenuItem",
    "QComboLineEdit",
    "QSmallFont",
    "QMiniFont",
    "QTabBar",
};

}  // namespace

void ApplyFormStyle(QWidget& form) {
    // The window colour of the style is its face colour already.
    form.setFont(TimesNewRoman(12));
}

void ApplyHeadingFont(QWidget& label) {
    label.setFont(TimesNewRoman(19));
}

void UseProgramFontEverywhere() {
    const QFont font = TimesNewRoman(12);
    // Without a class name this also drops the theme's fonts per class; they are set again after
    // it, so that a theme that keeps its own fonts for menus or boxes does not win.
    QApplication::setFont(font);
    for (const char* className : kThemedClasses) {
        QApplication::setFont(font, className);
    }
}
