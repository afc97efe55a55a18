// Runs on the offscreen screen the test main sets up (see tests/gui/ScreenTestMain.cpp), once for
// each screen tests/CMakeLists.txt names: what holds on every screen is checked on every one.
#include <gtest/gtest.h>

#include <qcustomplot.h>
#include <QApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <map>

#include "gui/FormsFixture.h"
#include "windows/HelpForm.h"

namespace {

QRect Available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

std::string Describe(const QRect& rect) {
    return std::to_string(rect.x()) + "," + std::to_string(rect.y()) + " " +
           std::to_string(rect.width()) + "x" + std::to_string(rect.height());
}

QWidget* const* Windows() {
    static QWidget* windows[6];
    windows[0] = MainForm;
    windows[1] = FormSimulationConditions;
    windows[2] = FormFigure;
    windows[3] = FormFileViewer;
    windows[4] = AboutBox;
    windows[5] = FormProgressReport;
    return windows;
}

// Shows every window as the program shows it; the conditions dialog's modal run is the fixture's,
// so it is shown here directly.
void ShowEveryWindow() {
    MainForm->FigureClick();
    MainForm->FileViewerClick();
    MainForm->VersionClick();
    FormProgressReport->Show();
    FormSimulationConditions->show();
    QApplication::processEvents();
}

QRect Global(const QWidget& widget) {
    return {widget.mapToGlobal(QPoint(0, 0)), widget.size()};
}

TEST_F(FormsTest, EveryWindowLiesWhollyOnTheScreen) {
    ShowEveryWindow();
    for (int i = 0; i < 6; ++i) {
        const QWidget* window = Windows()[i];
        SCOPED_TRACE(window->objectName().toStdString());
        ASSERT_TRUE(window->isVisible());
        EXPECT_TRUE(Available().contains(window->frameGeometry()))
            << Describe(window->frameGeometry()) << " on " << Describe(Available());
    }
}

TEST_F(FormsTest, WindowsThatFitKeepTheirDesignedPlaceAndSizeAndTheOthersMove) {
    // The about box's designed place is the centre of the screen, and the figure's is moved off
    // the main window's menu bar: both have tests of their own.
    // The main window is shown already (by the fixture, as at start-up); it was designed at
    // 393, 197, inside 819 wide and 565 high under its menu bar.
    std::map<QWidget*, QRect> designed{
        {MainForm, {393, 197, 819, MainForm->menuBar()->sizeHint().height() + 565}}};
    for (QWidget* window :
         {static_cast<QWidget*>(FormSimulationConditions), static_cast<QWidget*>(FormFileViewer),
          static_cast<QWidget*>(FormProgressReport)}) {
        ASSERT_FALSE(window->isVisible());
        designed[window] = window->geometry();
    }
    ShowEveryWindow();
    for (const auto& [window, geometry] : designed) {
        SCOPED_TRACE(window->objectName().toStdString());
        const QRect outer = window->frameGeometry();
        const QRect inner = window->geometry();
        const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                             outer.right() - inner.right(), outer.bottom() - inner.bottom());
        QRect designedFrame(geometry.topLeft(), geometry.size().grownBy(frame));
        // A designed place given by move() is the frame's; one given by setGeometry() the
        // inside's.
        if (window != FormFileViewer) {
            EXPECT_EQ(inner.size(), geometry.size())
                << "fits: " << Available().contains(designedFrame);
        }
        if (window == FormFileViewer) {
            designedFrame.translate(-frame.left(), -frame.top());
        }
        if (Available().contains(designedFrame)) {
            EXPECT_EQ(outer, designedFrame);
        } else {
            EXPECT_NE(outer, designedFrame);
        }
    }
}

TEST_F(FormsTest, EveryControlOfTheMainWindowCanBeReachedOnTheScreen) {
    QApplication::processEvents();
    auto* area = MainForm->findChild<QScrollArea*>(QStringLiteral("ContentsScrollArea"));
    const QRect screen = Available();
    for (QWidget* control :
         {static_cast<QWidget*>(MainForm->ButtonSimulationOfStaticCharacteristics),
          static_cast<QWidget*>(MainForm->ChartRemanentPolarization),
          static_cast<QWidget*>(MainForm->ChartVoltage),
          static_cast<QWidget*>(MainForm->EditThickness),
          static_cast<QWidget*>(MainForm->EditAppliedVoltage)}) {
        SCOPED_TRACE(control->objectName().toStdString());
        if (area != nullptr) {
            area->ensureWidgetVisible(control, 0, 0);
        }
        QApplication::processEvents();
        const QRect shown = Global(*control);
        EXPECT_TRUE(screen.contains(shown)) << Describe(shown) << " on " << Describe(screen);
        const QRect window = area != nullptr ? Global(*area->viewport()) : Global(*MainForm);
        EXPECT_TRUE(window.contains(shown)) << Describe(shown) << " in " << Describe(window);
    }
}

TEST_F(FormsTest, AMainWindowThatFitsShowsItsPanelAsDesignedWithoutScrollBars) {
    const QSize designed = MainForm->size();
    QApplication::processEvents();
    if (MainForm->size() != designed) {
        // Too large for this screen: the other tests say where it went.
        const QRect frame = MainForm->frameGeometry();
        EXPECT_TRUE(frame.height() == Available().height() || frame.width() == Available().width());
        return;
    }
    EXPECT_EQ(MainForm->PageControl1->mapTo(MainForm, QPoint(0, 0)),
              QPoint(0, MainForm->menuBar()->height()));
    EXPECT_EQ(MainForm->PageControl1->size(),
              QSize(819, MainForm->height() - MainForm->menuBar()->height()));
    const auto* area = MainForm->findChild<QScrollArea*>(QStringLiteral("ContentsScrollArea"));
    ASSERT_NE(area, nullptr);
    EXPECT_FALSE(area->verticalScrollBar()->isVisible());
    EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
}

TEST_F(FormsTest, TheFigureLeavesTheMainWindowsMenuBarVisibleWhenBothFit) {
    MainForm->FigureClick();
    QApplication::processEvents();
    const QRect figure = FormFigure->frameGeometry();
    EXPECT_TRUE(Available().contains(figure));
    if (FormFigure->size() != QSize(kFigureWidth, kFigureHeight)) {
        // Shrunk to the screen: there is no room to keep clear of anything.
        EXPECT_TRUE(figure.height() == Available().height() ||
                    figure.width() == Available().width());
        return;
    }
    const QMenuBar* bar = MainForm->menuBar();
    QRect menus;
    for (QAction* action : bar->actions()) {
        if (action->isVisible()) {
            menus |= bar->actionGeometry(action).translated(bar->mapToGlobal(QPoint(0, 0)));
        }
    }
    EXPECT_FALSE(figure.intersects(menus)) << Describe(figure) << " over " << Describe(menus);
}

// The help keeps its designed size where it fits and is shrunk onto a smaller screen, where its
// text scrolls; either way all of it lies on the screen, even when it was left hanging over the
// screen's corner, and its last line can be brought into view.
TEST_F(FormsTest, TheHelpLiesWhollyOnTheScreenAndItsTextCanBeReached) {
    THelpForm help;
    help.move(Available().bottomRight() - QPoint(100, 100));
    help.show();
    QApplication::processEvents();
    const QRect frame = help.frameGeometry();
    EXPECT_TRUE(Available().contains(frame)) << Describe(frame) << " on " << Describe(Available());
    if (Available().contains(QRect(
            frame.topLeft(), QSize(kHelpWidth, kHelpHeight) + (frame.size() - help.size())))) {
        EXPECT_EQ(help.size(), QSize(kHelpWidth, kHelpHeight));
    } else {
        EXPECT_TRUE(frame.height() == Available().height() || frame.width() == Available().width());
    }
    QScrollBar* bar = help.TextBrowserHelp->verticalScrollBar();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    const QRect viewport = Global(*help.TextBrowserHelp->viewport());
    EXPECT_TRUE(Available().contains(viewport)) << Describe(viewport);
    const QRect last = help.TextBrowserHelp->cursorRect(
        QTextCursor(help.TextBrowserHelp->document()->lastBlock()));
    EXPECT_TRUE(help.TextBrowserHelp->viewport()->rect().contains(last))
        << Describe(last) << " in " << Describe(help.TextBrowserHelp->viewport()->rect());
}

}  // namespace
