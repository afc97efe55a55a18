#include <gtest/gtest.h>

#include <cmath>

#include "gui/FormsFixture.h"

namespace {

TEST_F(FormsTest, TheProgressWindowIsSmallHiddenAndTitled) {
    EXPECT_EQ(FormProgressReport->windowTitle(), "Progress Report");
    EXPECT_FALSE(FormProgressReport->isVisible());
    EXPECT_EQ(FormProgressReport->ProgressBar->geometry(), QRect(0, 8, 313, 25));
    EXPECT_EQ(FormProgressReport->ProgressBar->Min(), 0);
}

TEST_F(FormsTest, StepsRepaintTheBarOnlyWhenItsFilledWidthChanges) {
    FormProgressReport->Show();
    FormProgressReport->SetMax(100001);
    FormProgressReport->Reset();
    TProgressBar* bar = FormProgressReport->ProgressBar;
    const std::int64_t paintsBefore = bar->PaintCount();
    int widthBefore = bar->FilledWidth();
    int widthChanges = 0;
    for (int i = 0; i < 100000; ++i) {
        FormProgressReport->Step();
        const int width = bar->FilledWidth();
        widthChanges += width != widthBefore ? 1 : 0;
        widthBefore = width;
    }
    EXPECT_EQ(bar->Position(), 100000);
    EXPECT_EQ(bar->FilledWidth(), bar->width() - 1);
    // Every pixel of growth was drawn at once, and nothing else was.
    EXPECT_EQ(widthChanges, bar->width() - 1);
    EXPECT_EQ(bar->PaintCount() - paintsBefore, widthChanges);
    FormProgressReport->Close();
    EXPECT_FALSE(FormProgressReport->isVisible());
    EXPECT_EQ(bar->Position(), 100000);
}

TEST_F(FormsTest, ASolveShowsStepsAndHidesTheWindow) {
    // A potential step too small to settle in the budget, so that the solve uses all of it. The
    // budget is the repeat count times (9 + the potential at the left edge): 1.05 V makes it
    // fractional, and a fractional budget ends with a full bar.
    C.SetThickness(100);
    C.SetIncrementOfDistance(1);
    C.SetDielectricConstant(100);
    C.SetMaxRemanentPolarization(0);
    C.SetMaxCoerciveField(0);
    C.SetConductionType("n-type");
    C.SetDensityOfDopants(1e18);
    C.SetElectrodeArea(1);
    C.SetBuiltInPotential(1.05L);
    C.SetRightSideVoltage(0);
    C.SetAppliedVoltage(0);
    C.SetMaxIncrementOfVoltage(1e-9L);
    TProgressBar* bar = FormProgressReport->ProgressBar;
    for (const std::int32_t repeat : {10, 20}) {
        SCOPED_TRACE(repeat);
        C.SetRepeatOfCalculation(repeat);
        C.CalculateBandBending(*FormProgressReport);
        const long double budget = C.SweepBudget();
        ASSERT_NE(budget, std::floor(budget));
        EXPECT_FALSE(FormProgressReport->isVisible());
        EXPECT_EQ(bar->Max(), static_cast<std::int64_t>(budget + 1));
        EXPECT_EQ(bar->Position(), bar->Max());
        EXPECT_EQ(bar->FilledWidth(), bar->width());
    }
    EXPECT_EQ(bar->Max(), 202);
}

}  // namespace
