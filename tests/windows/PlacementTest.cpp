#include <gtest/gtest.h>

#include <QFontInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <memory>

#include "gui/FormsFixture.h"
#include "windows/Placement.h"

namespace {

// A 1366 x 768 laptop screen at 125 %, less a 27-pixel panel at the top.
const QRect kLaptop(0, 27, 1093, 587);

TEST(FitOnScreen, KeepsTheDesignedPlaceWhenItFitsAndOtherwiseTheNearestPlaceOnTheScreen) {
    struct Case {
        const char* what;
        QRect frame;
        QRect expected;
    };
    const Case cases[] = {
        {"fits", {393, 197, 600, 300}, {393, 197, 600, 300}},
        {"touches every edge", {0, 27, 1093, 587}, {0, 27, 1093, 587}},
        {"too far right", {700, 100, 500, 300}, {593, 100, 500, 300}},
        {"too far down", {100, 400, 500, 300}, {100, 314, 500, 300}},
        {"too far right and down", {393, 197, 831, 633}, {262, 27, 831, 587}},
        {"above and left of the screen", {-50, 0, 400, 300}, {0, 27, 400, 300}},
        {"too wide", {393, 100, 1200, 300}, {0, 100, 1093, 300}},
        {"too large", {393, 197, 1500, 900}, {0, 27, 1093, 587}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FitOnScreen(c.frame, kLaptop), c.expected);
    }
}

TEST(FitOnScreen, AScreenOnTheRightOfAnotherCountsFromItsOwnCorner) {
    const QRect second(1920, 0, 1366, 768);
    EXPECT_EQ(FitOnScreen({3000, 500, 600, 400}, second), QRect(2686, 368, 600, 400));
    EXPECT_EQ(FitOnScreen({2000, 100, 600, 400}, second), QRect(2000, 100, 600, 400));
}

TEST(FitOnScreenClearOf, MovesAWindowOffTheRectangleToTheNearestPlaceWhereItFitsWhole) {
    const QRect screen(0, 0, 1920, 1050);
    // The main window's menu bar at its designed place, and the figure at its own.
    const QRect menuBar(395, 199, 827, 21);
    const QRect figure(241, 116, 436, 544);
    struct Case {
        const char* what;
        QRect frame;
        QRect keep;
        QRect screen;
        QRect expected;
    };
    const Case cases[] = {
        {"clear already", {0, 300, 436, 544}, menuBar, screen, {0, 300, 436, 544}},
        {"below the bar", figure, menuBar, screen, {241, 220, 436, 544}},
        // Below the bar it would not fit; left of it there is no room; right of it there is.
        {"beside the bar", figure, {266, 60, 200, 30}, {0, 0, 1093, 614}, {466, 70, 436, 544}},
        {"above the bar",
         {300, 500, 400, 200},
         {0, 600, 1093, 14},
         {0, 0, 1093, 614},
         {300, 400, 400, 200}},
        // Nowhere clear of it at full size: where it fits on the screen.
        {"no room", figure, {0, 0, 1093, 100}, {0, 0, 1093, 614}, {241, 70, 436, 544}},
        {"too large for the screen",
         {0, 0, 800, 800},
         {0, 0, 100, 20},
         {0, 0, 683, 384},
         {0, 0, 683, 384}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FitOnScreenClearOf(c.frame, c.screen, c.keep), c.expected);
    }
}

// The program's face as the windows resolve it; "Times New Roman" stands for Liberation Serif on
// Debian.
void ExpectProgramFont(const QWidget& widget) {
    EXPECT_EQ(widget.font().family(), "Times New Roman");
    EXPECT_EQ(widget.font().pixelSize(), 12);
    EXPECT_EQ(QFontInfo(widget.font()).family(), QFontInfo(MainForm->font()).family());
    EXPECT_EQ(QFontInfo(widget.font()).pixelSize(), 12);
}

TEST_F(FormsTest, MenusAndTheViewersPopupMenuUseTheProgramsFont) {
    for (const QMenu* menu : {MainForm->File, MainForm->PEhysteresisloop, MainForm->Help,
                              FormFileViewer->File, FormFileViewer->PopupMenu1}) {
        SCOPED_TRACE(menu->objectName().toStdString());
        ExpectProgramFont(*menu);
    }
    ExpectProgramFont(*MainForm->menuBar());
}

TEST_F(FormsTest, MessageBoxesAsTheProgramShowsThemUseTheProgramsFont) {
    const std::unique_ptr<QMessageBox> error =
        MakeErrorBox(MainForm, QStringLiteral("Error"), QStringLiteral("'abc' is not a number."));
    ExpectProgramFont(*error);
    EXPECT_EQ(error->icon(), QMessageBox::Critical);
    EXPECT_EQ(error->standardButtons(), QMessageBox::Ok);
    const std::unique_ptr<QMessageBox> question =
        MakeQuestionBox(MainForm, QStringLiteral("Confirm Save As"), QStringLiteral("Replace?"));
    ExpectProgramFont(*question);
    EXPECT_EQ(question->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(static_cast<QAbstractButton*>(question->defaultButton()),
              question->button(QMessageBox::No));
    // The text the user reads is a label inside the box.
    for (const QMessageBox* box : {error.get(), question.get()}) {
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                ExpectProgramFont(*label);
            }
        }
    }
}

}  // namespace
