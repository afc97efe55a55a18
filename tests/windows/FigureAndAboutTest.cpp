/*
 * Checks the hysteresis-loop figure window and the about box through the shared FormsTest fixture.
 * The figure tests compare the label's pixmap with DrawHysteresisLoopFigure and with each layer
 * from DrawHysteresisLoopFigureLayer. Every pixel that is not white counts as ink, so the whole
 * picture must equal the union of its layers, and no text layer may overlap or border another
 * layer or the edge. The window tests call the main form's FigureClick and VersionClick, then
 * check that neither window is modal and that closing only hides it, so it comes back unchanged.
 * The about box tests pin its geometry, names and texts, and check that Enter closes it while
 * Escape does not.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "gui/FormsFixture.h"

namespace {

// Converting to 32-bit RGB makes every pixel a plain QRgb, so images compare pixel by pixel with
// QImage equality and with the 0xFFFFFFFF white used below, whatever format the pixmap was stored
// in.
QImage Shown(const QLabel& label) {
    return label.pixmap().toImage().convertToFormat(QImage::Format_RGB32);
}

// Visits every pixel once and keeps each distinct value, so a two-colour picture gives a set of
// exactly two entries whatever its size.
QSet<QRgb> Colours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            colours.insert(image.pixel(x, y));
        }
    }
    return colours;
}

// Only opaque white is background; any other value, including a shade between white and the line
// colour, counts as ink.
bool IsInk(const QImage& image, int x, int y) {
    return image.pixel(x, y) != 0xFFFFFFFF;
}

// Waits a moment at most for something the event loop may still have to deliver.
bool Eventually(const std::function<bool()>& condition) {
    // Polls every 10 ms for up to 2000 ms. The condition is tested once more after the loop, so a
    // condition that turns true right at the deadline still passes, and one already true returns
    // without waiting.
    QDeadlineTimer deadline(2000);
    while (!condition() && !deadline.hasExpired()) {
        QTest::qWait(10);
    }
    return condition();
}

TEST_F(FormsTest, TheFigureWindowIsExactlyItsPicture) {
    EXPECT_EQ(FormFigure->windowTitle(), "P-E Hysteresis Loop");
    EXPECT_FALSE(FormFigure->isVisible());
    // The window starts hidden at a fixed place, and equal minimum and maximum sizes keep the user
    // from resizing it.
    EXPECT_EQ(FormFigure->pos(), QPoint(241, 116));
    EXPECT_EQ(FormFigure->size(), QSize(kFigureWidth, kFigureHeight));
    EXPECT_EQ(FormFigure->minimumSize(), FormFigure->maximumSize());
    EXPECT_EQ(FormFigure->Image1->objectName(), "Image1");
    EXPECT_EQ(FormFigure->Image1->geometry(), QRect(0, 0, kFigureWidth, kFigureHeight));
    // The pixmap must be the drawing itself, pixel for pixel, at 432 by 540, which is also
    // kFigureWidth by kFigureHeight since the label fills the window from its origin.
    const QImage shown = Shown(*FormFigure->Image1);
    EXPECT_EQ(shown.size(), QSize(432, 540));
    EXPECT_EQ(shown, DrawHysteresisLoopFigure());

    // The sizes are checked again after show, once layout has run, to prove that no frame or
    // margin is added around the picture.
    FormFigure->show();
    EXPECT_EQ(FormFigure->contentsRect().size(), shown.size());
    EXPECT_EQ(FormFigure->Image1->size(), shown.size());
}

TEST_F(FormsTest, TheFigureIsDrawnInWhiteAndTheLineColourOnly) {
    // Comparing against the full two-colour set also fails an image that holds white alone, which
    // is how each layer is shown to be non-empty.
    const QSet<QRgb> expected{0xFFFFFFFF, kFigureLineColour};
    EXPECT_EQ(Colours(Shown(*FormFigure->Image1)), expected);
    // Each layer on its own keeps to the two colours as well, and none is empty.
    for (int layer = 0; layer < HysteresisLoopFigureLayerCount(); ++layer) {
        SCOPED_TRACE(layer);
        EXPECT_EQ(Colours(DrawHysteresisLoopFigureLayer(layer)), expected);
    }
}

TEST_F(FormsTest, TheFigureIsItsLinesAndTextsLaidTogether) {
    // The lines, and one text each for E, P, 0, the four ticks on each axis, the formulas of the
    // diagonal and of the inner loop's two sides, and the relation Pr = (Prmax/Ecmax)Ec.
    const int layers = HysteresisLoopFigureLayerCount();
    // Layer 0 is the lines. The touching test below relies on this index and treats every layer
    // above 0 as a text.
    ASSERT_EQ(layers, 1 + 3 + 8 + 3 + 1);
    std::vector<QImage> images;
    for (int layer = 0; layer < layers; ++layer) {
        images.push_back(DrawHysteresisLoopFigureLayer(layer));
    }
    const QImage whole = DrawHysteresisLoopFigure();
    // A pixel must be ink in the whole figure exactly when at least one layer inks it. Mismatches
    // over all 432 × 540 = 233,280 pixels are counted, so a failure yields one message and not
    // thousands.
    int mismatches = 0;
    for (int y = 0; y < kFigureHeight; ++y) {
        for (int x = 0; x < kFigureWidth; ++x) {
            bool any = false;
            for (const QImage& image : images) {
                any = any || IsInk(image, x, y);
            }
            mismatches += any != IsInk(whole, x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(FormsTest, NoTextOfTheFigureTouchesALineAnotherTextOrTheEdge) {
    const int layers = HysteresisLoopFigureLayerCount();
    // Which layer inked each pixel; two layers on one pixel, or a text's pixel next to another
    // layer's, is a clash.
    std::vector<int> owner(static_cast<std::size_t>(kFigureWidth * kFigureHeight), -1);
    // Row-major index, so pixel (3, 2) sits at 2 × 432 + 3 = 867.
    const auto at = [](int x, int y) { return static_cast<std::size_t>(y * kFigureWidth + x); };
    // Pairs are kept ordered smaller layer first, so the same clash found from either side is
    // reported once.
    std::set<std::pair<int, int>> clashes;
    for (int layer = 0; layer < layers; ++layer) {
        const QImage image = DrawHysteresisLoopFigureLayer(layer);
        QRect ink;
        for (int y = 0; y < kFigureHeight; ++y) {
            for (int x = 0; x < kFigureWidth; ++x) {
                if (!IsInk(image, x, y)) {
                    continue;
                }
                // The rectangle grows to the bounding box of the layer's ink. A default QRect is
                // null, and its union with a pixel gives that pixel.
                ink |= QRect(x, y, 1, 1);
                int& inkedBy = owner[at(x, y)];
                // An earlier layer already inked this pixel, so the two overlap. The later layer
                // then takes ownership, and the neighbour pass below sees each pixel as belonging
                // to the last layer that inked it.
                if (inkedBy >= 0) {
                    clashes.insert({inkedBy, layer});
                }
                inkedBy = layer;
            }
        }
        // The lines, layer 0, are exempt. Every text must have ink and keep it at least one pixel
        // from each edge, for example within x = 1..430 and y = 1..538.
        if (layer > 0) {
            SCOPED_TRACE(layer);
            EXPECT_FALSE(ink.isEmpty());
            EXPECT_TRUE(QRect(1, 1, kFigureWidth - 2, kFigureHeight - 2).contains(ink))
                << "clipped";
        }
    }
    for (int y = 0; y < kFigureHeight; ++y) {
        for (int x = 0; x < kFigureWidth; ++x) {
            const int text = owner[at(x, y)];
            // Only text pixels start a check, since 0 is the lines and −1 is unowned. The 3-by-3
            // neighbourhood is clamped at the image border, and any different owner in it, the
            // lines included, is a clash.
            if (text <= 0) {
                continue;
            }
            for (int ny = std::max(0, y - 1); ny <= std::min(kFigureHeight - 1, y + 1); ++ny) {
                for (int nx = std::max(0, x - 1); nx <= std::min(kFigureWidth - 1, x + 1); ++nx) {
                    const int other = owner[at(nx, ny)];
                    if (other >= 0 && other != text) {
                        clashes.insert({std::min(text, other), std::max(text, other)});
                    }
                }
            }
        }
    }
    // Each clashing pair gets its own failure, so one run lists every pair of touching layers.
    for (const auto& [first, second] : clashes) {
        ADD_FAILURE() << "layers " << first << " and " << second << " touch";
    }
}

// For each window, the click must show it without making it modal and without disabling or hiding
// the main form. The fixture's modalWindows and errors must stay empty through both clicks.
TEST_F(FormsTest, TheFigureAndTheAboutBoxLeaveTheMainWindowUsable) {
    struct Case {
        const char* name;
        // Pointer to the member slot. It is invoked on MainForm inside the loop, so one body
        // serves both buttons.
        void (TMainForm::*click)();
        // The lambda reads the global window pointer when the case runs, and the window is fetched
        // before the click so the click's effect is what gets checked.
        std::function<QWidget*()> window;
    };
    const Case cases[] = {
        {"Figure", &TMainForm::FigureClick, [] { return static_cast<QWidget*>(FormFigure); }},
        {"Version", &TMainForm::VersionClick, [] { return static_cast<QWidget*>(AboutBox); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* window = c.window();
        (MainForm->*c.click)();
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isModal());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(MainForm->isEnabled());
        EXPECT_TRUE(MainForm->isVisible());
    }
    EXPECT_TRUE(modalWindows.empty());
    EXPECT_TRUE(errors.empty());

    // The close box hides the figure; it comes back as it was.
    const QImage before = Shown(*FormFigure->Image1);
    // Without WA_DeleteOnClose, close only hides the widget. FormFigure stays valid, and
    // FigureClick shows the same window with the same pixmap.
    EXPECT_FALSE(FormFigure->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_TRUE(FormFigure->close());
    EXPECT_FALSE(FormFigure->isVisible());
    MainForm->FigureClick();
    EXPECT_TRUE(FormFigure->isVisible());
    EXPECT_EQ(Shown(*FormFigure->Image1), before);
}

TEST_F(FormsTest, TheAboutBoxShowsTheTitleAndTheVersion) {
    EXPECT_EQ(AboutBox->objectName(), "AboutBox");
    EXPECT_EQ(AboutBox->windowTitle(), QString::fromUtf8("バージョン情報"));
    EXPECT_FALSE(AboutBox->isVisible());
    // Equal minimum and maximum sizes give a fixed 449 by 195 box, and the cleared hints leave it
    // without minimise or maximise buttons.
    EXPECT_EQ(AboutBox->minimumSize(), QSize(449, 195));
    EXPECT_EQ(AboutBox->maximumSize(), QSize(449, 195));
    const Qt::WindowFlags flags = AboutBox->windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));

    EXPECT_EQ(AboutBox->Version->text(), "Version");
    EXPECT_EQ(AboutBox->LabelVersionNumber->text(),
              QString::fromStdString(MainForm->VersionNumber));
    EXPECT_EQ(AboutBox->LabelVersionNumber->text(), "1.1 (2003/7/1)");
    EXPECT_EQ(AboutBox->Label3->text(), "Since 2001/6/14 (Version 1)");
    EXPECT_FALSE(AboutBox->ProductName->text().isEmpty());
    // "Version" and the number read as one line.
    EXPECT_EQ(AboutBox->Version->y(), AboutBox->LabelVersionNumber->y());
    // geometry().right() is x + width − 1, so the check allows the two labels to touch but never
    // to overlap.
    EXPECT_LT(AboutBox->Version->geometry().right(), AboutBox->LabelVersionNumber->x());

    EXPECT_EQ(AboutBox->OKButton->text(), "OK");
    EXPECT_TRUE(AboutBox->OKButton->isDefault());
    EXPECT_EQ(AboutBox->OKButton->geometry(), QRect(175, 164, 75, 25));
    EXPECT_EQ(AboutBox->Panel1->geometry(), QRect(8, 8, 433, 145));

    // Each member must carry its own name as objectName.
    const std::pair<QWidget*, const char*> named[] = {
        {AboutBox->Panel1, "Panel1"},
        {AboutBox->ProgramIcon, "ProgramIcon"},
        {AboutBox->ProductName, "ProductName"},
        {AboutBox->Version, "Version"},
        {AboutBox->LabelVersionNumber, "LabelVersionNumber"},
        {AboutBox->Label3, "Label3"},
        {AboutBox->Author, "Author"},
        {AboutBox->Organisation, "Organisation"},
        {AboutBox->WebSite, "WebSite"},
        {AboutBox->OKButton, "OKButton"},
    };
    for (const auto& [widget, name] : named) {
        EXPECT_EQ(widget->objectName(), name);
    }

    // Every text of the panel is whole and inside its bevel.
    AboutBox->show();
    // contentsRect excludes the panel's frame, so every label must lie inside the bevel and not
    // merely inside the panel. Taking it after show means the final layout is what gets measured.
    const QRect inside = AboutBox->Panel1->contentsRect();
    for (const QLabel* label : AboutBox->Panel1->findChildren<QLabel*>()) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_EQ(label->parentWidget(), AboutBox->Panel1);
        EXPECT_TRUE(inside.contains(label->geometry()));
        // The icon is skipped because it holds no text. Every other label must be at least as wide
        // as its size hint, so its text is not cut off.
        if (label != AboutBox->ProgramIcon) {
            EXPECT_FALSE(label->text().isEmpty());
            EXPECT_GE(label->width(), label->sizeHint().width());
        }
    }
}

TEST_F(FormsTest, TheAboutBoxClosesWithOkAndReopensWithTheSameVersion) {
    const QString version = AboutBox->LabelVersionNumber->text();
    // The box copied the text when it was made; a later change does not reach it.
    MainForm->VersionNumber = "changed";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        MainForm->VersionClick();
        ASSERT_TRUE(AboutBox->isVisible());
        EXPECT_EQ(AboutBox->LabelVersionNumber->text(), version);
        // The frame, title bar included, must be centred on the screen's available area within one
        // pixel, which allows for halving an odd width or height.
        const QRect screen = AboutBox->screen()->availableGeometry();
        const QPoint offset = AboutBox->frameGeometry().center() - screen.center();
        EXPECT_LE(std::abs(offset.x()), 1);
        EXPECT_LE(std::abs(offset.y()), 1);

        // A real mouse click on OK. Hiding may only happen through the event loop, hence
        // Eventually, and the dialog's result must then be Accepted.
        QTest::mouseClick(AboutBox->OKButton, Qt::LeftButton);
        EXPECT_TRUE(Eventually([] { return !AboutBox->isVisible(); }));
        EXPECT_EQ(AboutBox->result(), QDialog::Accepted);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(FormsTest, EnterClosesTheAboutBoxAndEscapeDoesNothing) {
    struct Case {
        Qt::Key key;
        bool toButton;
        bool closes;
    };
    // Return and Enter close the box whether they are sent to the box or to the default OK button;
    // Escape to either leaves it open.
    const Case cases[] = {
        {Qt::Key_Return, false, true},  {Qt::Key_Enter, false, true},  {Qt::Key_Return, true, true},
        {Qt::Key_Escape, false, false}, {Qt::Key_Escape, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << (c.toButton ? " to OK" : " to box"));
        MainForm->VersionClick();
        ASSERT_TRUE(AboutBox->isVisible());
        QWidget* target = c.toButton ? static_cast<QWidget*>(AboutBox->OKButton) : AboutBox;
        QTest::keyClick(target, c.key);
        // Posted events are delivered before the check, so a close queued by the key has taken
        // effect.
        QApplication::processEvents();
        if (c.closes) {
            EXPECT_TRUE(Eventually([] { return !AboutBox->isVisible(); }));
        } else {
            EXPECT_TRUE(AboutBox->isVisible());
            // The box is closed directly so the next case starts from a hidden box, as its first
            // assertion expects.
            AboutBox->OKButtonClick();
            EXPECT_FALSE(AboutBox->isVisible());
        }
    }
}

}  // namespace
