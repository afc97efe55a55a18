/*
 * Tests RunStaticCharacteristics: it converts the panel's parameter texts into the model stage by
 * stage, checks each stage, sets the condition labels, solves while the window is busy, and plots
 * the voltage and polarization profiles. It also tests CheckCvSweep. RecordingOutlets stands in
 * for the window and records errors, labels, busy calls and plot calls. StoredStages reads how far
 * a run got from which model fields are non-zero. DefaultRun solves the full default case once for
 * its whole suite, while the other tests use QuickRun's repeat count of 1, because there only the
 * checks, conversions and solver refusals matter.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "service/StaticRun.h"
#include "engine/PlainRelaxation.h"
#include "platform/NumberText.h"
#include "service/Conditions.h"
#include "support/CommaLocale.h"
#include "support/CsvText.h"
#include "support/PlainRun.h"

namespace {

// order records only each chart's clear and its first added point, so one string shows the
// sequence without 1000 entries per chart. plotCalls counts every plot call, so tests can assert
// that nothing was drawn.
class RecordingOutlets : public StaticRunOutlets {
public:
    void ReportError(const std::string& message) override { errors.push_back(message); }
    void SetConditionLabels(const std::string& a, const std::string& b,
                            const std::string& c) override {
        labels.push_back({a, b, c});
    }
    void EnterBusy() override { busy += "enter "; }
    void LeaveBusy() override { busy += "leave"; }
    void ClearPlot(PlotChart chart) override {
        ++plotCalls;
        points[Index(chart)].clear();
        order += Index(chart) == 0 ? "clearV " : "clearP ";
    }
    void AddPoint(PlotChart chart, double x, double y) override {
        ++plotCalls;
        if (points[Index(chart)].empty()) {
            order += Index(chart) == 0 ? "addV " : "addP ";
        }
        points[Index(chart)].push_back({x, y});
    }

    // Every chart other than Voltage goes to slot 1, which the tests read as the polarization
    // curve.
    static std::size_t Index(PlotChart chart) { return chart == PlotChart::Voltage ? 0 : 1; }

    std::vector<std::string> errors;
    std::vector<std::array<std::string, 3>> labels;
    std::string busy;
    std::string order;
    int plotCalls = 0;
    std::array<std::vector<std::pair<double, double>>, 2> points;
};

// The default of 10000 is the smallest count FlooredRepeatOfCalculation keeps; QuickRun passes 1
// for a short budget.
Simulation StartedModel(std::int32_t repeat = 10000) {
    Simulation model;
    StoreStartupConditions(model);
    model.SetRepeatOfCalculation(repeat);
    return model;
}

// One default run shared by the tests that look at its results: it takes the whole budget.
class DefaultRun : public ::testing::Test {
protected:
    // This runs once before the suite's tests, which all read the same model and outlets. They are
    // kept in static pointers and deleted in TearDownTestSuite. Empty ParameterTexts stand for the
    // panel's default texts.
    static void SetUpTestSuite() {
        model = new Simulation(StartedModel());
        outlets = new RecordingOutlets;
        SilentProgress progress;
        completed = RunStaticCharacteristics(*model, ParameterTexts{}, *outlets, progress);
    }
    static void TearDownTestSuite() {
        delete model;
        delete outlets;
    }
    static Simulation* model;
    static RecordingOutlets* outlets;
    static bool completed;
};
Simulation* DefaultRun::model = nullptr;
RecordingOutlets* DefaultRun::outlets = nullptr;
bool DefaultRun::completed = false;

TEST_F(DefaultRun, PassesEveryCheckAndSetsTheConditionLabels) {
    EXPECT_TRUE(completed);
    EXPECT_TRUE(outlets->errors.empty());
    ASSERT_EQ(outlets->labels.size(), 1u);
    // These are the same label texts that RefreshIncrements gives for the panel defaults and a
    // repeat count of 10000.
    EXPECT_EQ(outlets->labels[0], (std::array<std::string, 3>{"1", "0.001", "0.01"}));
    EXPECT_EQ(outlets->busy, "enter leave");
}

TEST_F(DefaultRun, StoresTheParametersInSIUnits) {
    EXPECT_NEAR(static_cast<double>(model->GetIncrementOfDistance()), 1.0, 1e-15);
    // An exact comparison works because the voltage step is the same long double quotient, 10 /
    // 10000.
    EXPECT_EQ(model->GetMaxIncrementOfVoltage(), 10.0L / 10000.0L);
    EXPECT_NEAR(static_cast<double>(model->MaxIncrementOfRemanentPolarization), 1e-4, 1e-19);
    // The density text "5E18" is multiplied by 1e6 on its way into the model, and it is stored
    // negative because the conduction type is "p-type".
    EXPECT_EQ(model->DensityOfDopants, -5e18L * 1000000.0L);
    EXPECT_EQ(model->ConductionType, "p-type");
    EXPECT_EQ(model->DielectricConstant, 100.0L);
    EXPECT_EQ(model->MaxCoerciveField, 1e7L);
    EXPECT_EQ(model->BuiltInPotential, 1.0L);
    EXPECT_EQ(model->AppliedVoltage, 0.0L);
    EXPECT_EQ(model->RightSideVoltage, 0.0L);
    EXPECT_EQ(model->GetNumberOfPoints(), 1000);
}

TEST_F(DefaultRun, PlotsEveryMeshPointInDisplayUnits) {
    // Both charts are cleared before either one receives a point.
    EXPECT_EQ(outlets->order, "clearV clearP addV addP ");
    const auto& voltage = outlets->points[0];
    const auto& polarization = outlets->points[1];
    ASSERT_EQ(voltage.size(), 1000u);
    ASSERT_EQ(polarization.size(), 1000u);
    for (std::size_t i = 0; i < 1000; ++i) {
        // The x values are in nm, so a 1 nm spacing puts point i at i. Polarization is plotted at
        // 100 times its stored value.
        EXPECT_NEAR(voltage[i].first, static_cast<double>(i), 1e-9);
        EXPECT_EQ(voltage[i].first, polarization[i].first);
        EXPECT_EQ(voltage[i].second, static_cast<double>(model->Voltage[i]));
        EXPECT_EQ(polarization[i].second,
                  static_cast<double>(model->RemanentPolarization[i] * 100.0L));
    }
    EXPECT_EQ(voltage.front().first, 0.0);
    // The left end of the voltage curve is 1, equal to the stored built-in potential.
    EXPECT_EQ(voltage.front().second, 1.0);
    EXPECT_LE(std::fabs(polarization[500].second), 10.0);
}

// How far a run got, read off the model: the number of stages stored, in the run's order.
int StoredStages(const Simulation& m) {
    // The entries follow the order in which a run stores its stages. A stage counts as stored when
    // its field is non-zero or, for the conduction type, not empty.
    const bool stages[] = {
        m.Thickness != 0,
        m.MaxIncrementOfRemanentPolarization != 0,  // with MaxRemanentPolarization and spacing
        m.MaxIncrementOfVoltage != 0,
        m.DielectricConstant != 0 && m.Permittivity != 0,
        !m.ConductionType.empty(),  // with MaxCoerciveField
        m.DensityOfDopants != 0,
        m.ElectrodeArea != 0,
        m.BuiltInPotential != 0,
    };
    int count = 0;
    // This counts the leading stages that were stored. Any stored stage after the first missing
    // one fails the check below.
    while (count < 8 && stages[count]) {
        ++count;
    }
    for (int later = count; later < 8; ++later) {
        EXPECT_FALSE(stages[later]) << "stage " << later << " stored out of order";
    }
    return count;
}

struct Rejection {
    const char* name;
    void (*edit)(ParameterTexts&);
    const char* message;
    int stages;  // stored before the run ended
    bool labels;
};

// Each Rejection spoils one or more texts and states the error, the number of stored stages, and
// whether the labels were set.
class StaticRunRejects : public ::testing::TestWithParam<Rejection> {};

// gtest uses this to print the case by name instead of dumping the struct's bytes.
void PrintTo(const Rejection& rejection, std::ostream* os) {
    *os << rejection.name;
}

TEST_P(StaticRunRejects, WithItsMessageKeepingWhatWasStored) {
    const Rejection& r = GetParam();
    ParameterTexts texts;
    texts.Thickness = "500";  // so that the stored spacing differs from the start-up one
    r.edit(texts);
    Simulation model = StartedModel();
    RecordingOutlets outlets;
    SilentProgress progress;
    EXPECT_FALSE(RunStaticCharacteristics(model, texts, outlets, progress));
    ASSERT_EQ(outlets.errors.size(), 1u);
    EXPECT_EQ(outlets.errors[0], r.message);
    EXPECT_EQ(StoredStages(model), r.stages);
    EXPECT_EQ(outlets.labels.size(), r.labels ? 1u : 0u);
    // The spacing is stored with the polarization stage, so it differs from the start-up spacing
    // exactly when at least two stages were stored.
    EXPECT_EQ(model.GetIncrementOfDistance() != StartedModel().GetIncrementOfDistance(),
              r.stages >= 2);
    // The checks run before the busy state and the plots, so a rejected run enters neither.
    EXPECT_EQ(outlets.busy, "");
    EXPECT_EQ(outlets.plotCalls, 0) << "the previous curves stay in place";
    EXPECT_TRUE(model.Voltage.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Checks, StaticRunRejects,
    ::testing::Values(
        Rejection{"thickness_0", [](ParameterTexts& in) { in.Thickness = "0"; },
                  "The thickness should be positive.", 0, false},
        Rejection{"thickness_negative", [](ParameterTexts& in) { in.Thickness = "-1"; },
                  "The thickness should be positive.", 0, false},
        Rejection{"polarization_negative",
                  [](ParameterTexts& in) { in.MaxRemanentPolarization = "-0.1"; },
                  "The Maximum of the remanent polarization should be positive or 0.", 1, false},
        Rejection{"dielectric_0", [](ParameterTexts& in) { in.DielectricConstant = "0"; },
                  "The dielectric constant should be positive.", 3, true},
        Rejection{"dielectric_negative", [](ParameterTexts& in) { in.DielectricConstant = "-5"; },
                  "The dielectric constant should be positive.", 3, true},
        Rejection{"dielectric_before_built_in",
                  [](ParameterTexts& in) {
                      in.DielectricConstant = "0";
                      // Two texts are bad here. The dielectric check is reported because it comes
                      // before the built-in one (stage 3, not 7).
                      in.LeftBuiltInVoltage = "0";
                      in.AppliedVoltage = "0.5";
                  },
                  "The dielectric constant should be positive.", 3, true},
        Rejection{"coercive_negative", [](ParameterTexts& in) { in.MaxCoerciveField = "-1"; },
                  "The Maximum of the coercive field should be positive or 0.", 4, true},
        // A ferroelectric layer without coercive field is the solver's to refuse; the checks
        // before the solve go on in their order and report what they find first.
        Rejection{"coercive_0_then_dopants_negative",
                  [](ParameterTexts& in) {
                      in.MaxCoerciveField = "0";
                      in.DensityOfDopants = "-5E18";
                  },
                  "The density of dopants should be positive.", 5, true},
        Rejection{"dopants_0", [](ParameterTexts& in) { in.DensityOfDopants = "0"; },
                  "The density of dopants should be positive.", 5, true},
        Rejection{"dopants_negative", [](ParameterTexts& in) { in.DensityOfDopants = "-5E18"; },
                  "The density of dopants should be positive.", 5, true},
        Rejection{"area_0", [](ParameterTexts& in) { in.ElectrodeArea = "0"; },
                  "The electrode area should be positive.", 6, true},
        Rejection{"built_in_0",
                  [](ParameterTexts& in) {
                      in.LeftBuiltInVoltage = "0";
                      in.AppliedVoltage = "0.5";
                  },
                  "Built-in voltage at left side must be positive.", 7, true},
        Rejection{"built_in_negative", [](ParameterTexts& in) { in.LeftBuiltInVoltage = "-1"; },
                  "Built-in voltage at left side must be positive.", 7, true},
        Rejection{"applied_minus_built_in", [](ParameterTexts& in) { in.AppliedVoltage = "-1"; },
                  "Applied voltage must be higher.", 7, true},
        Rejection{"applied_below", [](ParameterTexts& in) { in.AppliedVoltage = "-3"; },
                  "Applied voltage must be higher.", 7, true}),
    [](const ::testing::TestParamInfo<Rejection>& param) { return std::string(param.param.name); });

struct BadText {
    // A pointer to a member, so that one loop can spoil each field in turn.
    std::string ParameterTexts::*field;
    int stages;  // stored when the conversion fails
};

TEST(StaticRunConversion, ATextThatIsNotANumberEndsTheRunWithTheConversionMessage) {
    // The built-in and applied voltages both fail after two stages, before the voltage step (stage
    // index 2) is stored.
    const BadText fields[] = {
        {&ParameterTexts::Thickness, 0},          {&ParameterTexts::MaxRemanentPolarization, 1},
        {&ParameterTexts::LeftBuiltInVoltage, 2}, {&ParameterTexts::AppliedVoltage, 2},
        {&ParameterTexts::DielectricConstant, 3}, {&ParameterTexts::MaxCoerciveField, 4},
        {&ParameterTexts::DensityOfDopants, 5},   {&ParameterTexts::ElectrodeArea, 6},
    };
    // Each of these is rejected: empty or blank text, a comma decimal, an unfinished exponent, a
    // doubled sign, hex, inf, nan, an exponent out of range, and a space before the exponent.
    const char* texts[] = {"", "  ", "1,5", "1e", "--1", "0x10", "inf", "nan", "1e99999", "5E 18"};
    for (const BadText& f : fields) {
        for (const char* text : texts) {
            SCOPED_TRACE(text);
            ParameterTexts input;
            input.Thickness = "500";
            input.*f.field = text;
            Simulation model = StartedModel();
            RecordingOutlets outlets;
            SilentProgress progress;
            try {
                RunStaticCharacteristics(model, input, outlets, progress);
                ADD_FAILURE() << "accepted";
            } catch (const ConversionError& error) {
                EXPECT_EQ(std::string(error.what()),
                          "'" + std::string(text) + "' is not a valid floating point value");
            }
            EXPECT_EQ(StoredStages(model), f.stages);
            EXPECT_TRUE(outlets.errors.empty());
            // The labels are set once the first three stages are stored, so a conversion that
            // fails later still leaves one label call.
            EXPECT_EQ(outlets.labels.size(), f.stages >= 3 ? 1u : 0u);
            EXPECT_EQ(outlets.plotCalls, 0);
        }
    }
}

// Runs with a repeat count of 1 (a budget of about ten sweeps) where only the checks matter.
bool QuickRun(ParameterTexts texts, Simulation& model, RecordingOutlets& outlets) {
    model = StartedModel(1);
    SilentProgress progress;
    return RunStaticCharacteristics(model, texts, outlets, progress);
}

TEST(StaticRunAccepts, AnOrdinarySemiconductorAndANegativeBiasAboveMinusTheBuiltIn) {
    ParameterTexts semiconductor;
    semiconductor.MaxRemanentPolarization = "0";
    semiconductor.MaxCoerciveField = "0";
    Simulation model;
    RecordingOutlets outlets;
    EXPECT_TRUE(QuickRun(semiconductor, model, outlets));
    EXPECT_TRUE(outlets.errors.empty());

    ParameterTexts negative;
    negative.AppliedVoltage = "-0.5";
    RecordingOutlets negativeOutlets;
    EXPECT_TRUE(QuickRun(negative, model, negativeOutlets));
    // The expected step is written as the same long double expression, so an exact comparison
    // holds. With repeat 1 it is 15, shown as "15".
    EXPECT_EQ(model.GetMaxIncrementOfVoltage(), (1.5L * 10.0L) / 1.0L);
    EXPECT_EQ(negativeOutlets.labels[0][1], "15");
}

TEST(StaticRunAccepts, OnlyTheExactTextPTypeStoresANegativeDensity) {
    const std::pair<const char*, bool> cases[] = {
        {"p-type", true}, {"n-type", false}, {"", false}, {"P-type", false}, {" p-type", false}};
    for (const auto& [type, negative] : cases) {
        SCOPED_TRACE(type);
        ParameterTexts texts;
        texts.ConductionType = type;
        Simulation model;
        RecordingOutlets outlets;
        ASSERT_TRUE(QuickRun(texts, model, outlets));
        EXPECT_EQ(model.ConductionType, type);
        EXPECT_EQ(model.DensityOfDopants < 0, negative);
        EXPECT_EQ(std::fabs(model.DensityOfDopants), 5e24L);
    }
}

TEST(StaticRunAccepts, DensityTextsWithSpacesOrSmallEGiveTheSameNumber) {
    for (const char* text : {"5E18", "5e18", "  5E18  "}) {
        SCOPED_TRACE(text);
        ParameterTexts texts;
        texts.DensityOfDopants = text;
        Simulation model;
        RecordingOutlets outlets;
        ASSERT_TRUE(QuickRun(texts, model, outlets));
        EXPECT_EQ(model.DensityOfDopants, -5e24L);
    }
}

TEST(StaticRunAccepts, ASecondRunReplacesBothCurves) {
    Simulation model;
    RecordingOutlets outlets;
    ASSERT_TRUE(QuickRun(ParameterTexts{}, model, outlets));
    // A copy of the first run's curves, to show that the second run replaced them.
    const auto first = outlets.points;
    ParameterTexts thinner;
    thinner.Thickness = "200";
    model.SetRepeatOfCalculation(1);
    SilentProgress progress;
    ASSERT_TRUE(RunStaticCharacteristics(model, thinner, outlets, progress));
    ASSERT_EQ(outlets.points[0].size(), 1000u);
    // A thickness of 200 nm gives a 0.2 nm spacing, so the last of the 1000 points sits at 999 ×
    // 0.2 = 199.8.
    EXPECT_NEAR(outlets.points[0][999].first, 199.8, 1e-9);
    EXPECT_NE(outlets.points, first);
}

TEST(StaticRunSolverFailure, LeavesTheBusyStateAndPlotsNothing) {
    ParameterTexts texts;
    texts.DielectricConstant = "1e-4945";  // the permittivity underflows to 0
    Simulation model;
    RecordingOutlets outlets;
    // The SolverError propagates out of the run, yet the busy state is still left and nothing is
    // plotted.
    EXPECT_THROW(QuickRun(texts, model, outlets), SolverError);
    EXPECT_EQ(outlets.busy, "enter leave");
    EXPECT_EQ(outlets.plotCalls, 0);
}

// A ferroelectric layer without coercive field passes the checks, which store it, and is refused
// by the solver on the value the model holds: a remanent polarization that underflows to 0 on its
// way to C/m^2 makes an ordinary semiconductor, which needs no coercive field.
TEST(StaticRunSolverFailure, ACoerciveFieldOfZeroIsRefusedOnTheStoredValues) {
    ParameterTexts ferroelectric;
    ferroelectric.MaxCoerciveField = "0";
    Simulation model;
    RecordingOutlets outlets;
    try {
        QuickRun(ferroelectric, model, outlets);
        ADD_FAILURE() << "the solve was not refused";
    } catch (const SolverError& error) {
        EXPECT_STREQ(error.what(), kZeroCoerciveFieldMessage);
    }
    EXPECT_TRUE(outlets.errors.empty());
    // All eight stages are stored before the solver refuses, and the coercive field stays 0 in the
    // model.
    EXPECT_EQ(StoredStages(model), 8);
    EXPECT_EQ(model.MaxCoerciveField, 0.0L);
    EXPECT_EQ(outlets.busy, "enter leave");
    EXPECT_TRUE(model.Voltage.empty());

    ParameterTexts vanishing = ferroelectric;
    // The polarization underflows to 0, which makes an ordinary semiconductor, and the same zero
    // coercive field is then accepted.
    vanishing.MaxRemanentPolarization = "1e-4950";
    RecordingOutlets vanishingOutlets;
    EXPECT_TRUE(QuickRun(vanishing, model, vanishingOutlets));
    EXPECT_EQ(model.MaxRemanentPolarization, 0.0L);
    EXPECT_EQ(model.GetNumberOfPoints(), 1000);
}

TEST(StaticRunInACommaLocale, ConditionLabelsUseAPoint) {
    const ScopedLocale german(CommaLocale());
    ParameterTexts texts;
    texts.Thickness = "250";
    texts.AppliedVoltage = "0.5";
    Simulation model;
    RecordingOutlets outlets;
    ASSERT_TRUE(QuickRun(texts, model, outlets));
    ASSERT_EQ(outlets.labels.size(), 1u);
    // The labels use a decimal point even while the process locale uses a comma.
    EXPECT_EQ(outlets.labels[0], (std::array<std::string, 3>{"0.25", "15", "100"}));
}

// The mesh spacing is the thickness times the extended real nearest to 0.001, in nm: for 1000 nm
// that product is one unit of the last place below 1, and dividing by 1000 instead would give 1.
TEST_F(DefaultRun, MeshSpacingIsTheThicknessTimesTheExtendedThousandth) {
    EXPECT_EQ(model->IncrementOfDistance, 0x8.9705f4136b4a7ffp-33L);
    // A plain division followed by the nm-to-m factor must give a different value, so this test
    // can tell the two methods apart.
    EXPECT_NE(model->IncrementOfDistance, (1000.0L / 1000.0L) * static_cast<long double>(1e-9));
}

// The whole default run as the program makes it, against the plain loop started from the pinned
// spacing: every bit of every profile.
TEST_F(DefaultRun, ProfilesAreThePlainLoopsBitForBit) {
    Simulation reference = *model;
    // The reference keeps every other stored parameter of the default run and takes only the
    // pinned spacing. A repeat count of 10000 leads to 100000 sweeps begun.
    reference.IncrementOfDistance = 0x8.9705f4136b4a7ffp-33L;
    EXPECT_EQ(PlainSweepsBegun(reference), 100000);
    EXPECT_TRUE(SameBits(model->Voltage, reference.Voltage));
    EXPECT_TRUE(SameBits(model->RemanentPolarization, reference.RemanentPolarization));
    EXPECT_TRUE(SameBits(model->Field, reference.Field));
    EXPECT_TRUE(SameBits(model->CoerciveField, reference.CoerciveField));
    EXPECT_TRUE(SameBits(model->Distance, reference.Distance));
}

}  // namespace

namespace {

// The C-V sweep's own checks, after the panel's texts have been stored: its end must leave a
// barrier, as the reverse bias must, and a step of 0 would never arrive. The step's sign says
// nothing: the sweep walks towards its end either way.
TEST(CvSweepChecks, RefuseWhatTheSweepCannotDo) {
    struct Case {
        const char* changeTo;
        long double increment;
        const char* message;  // nullptr: accepted
        long double to;
        long double step;
    };
    // The returned step is the magnitude of the stored increment, so -0.02 becomes 0.02. An end of
    // -1 is refused like -3, matching the reverse-bias check.
    const Case cases[] = {
        {"2", 0.01L, nullptr, 2, 0.01L},
        {"-0.5", -0.02L, nullptr, -0.5L, 0.02L},
        {"-1", 0.01L, "Applied voltage must be higher.", 0, 0},
        {"-3", 0.01L, "Applied voltage must be higher.", 0, 0},
        {"2", 0, "The voltage step of the C-V sweep should not be 0.", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changeTo);
        Simulation model = StartedModel();
        RecordingOutlets outlets;
        // The designated initializer sets only the applied voltage, so the sweep starts from 0.25.
        ASSERT_TRUE(StoreParameters(model, ParameterTexts{.AppliedVoltage = "0.25"}, outlets));
        model.SetIncrementOfAppliedVoltage(c.increment);
        const std::optional<CvSweepRequest> request = CheckCvSweep(model, c.changeTo, outlets);
        if (c.message == nullptr) {
            ASSERT_TRUE(request.has_value());
            EXPECT_TRUE(outlets.errors.empty());
            EXPECT_EQ(request->from, 0.25L);
            EXPECT_EQ(request->to, c.to);
            EXPECT_EQ(request->step, c.step);
        } else {
            EXPECT_FALSE(request.has_value());
            ASSERT_EQ(outlets.errors.size(), 1u);
            EXPECT_EQ(outlets.errors[0], c.message);
        }
    }
    Simulation model = StartedModel();
    RecordingOutlets outlets;
    ASSERT_TRUE(StoreParameters(model, ParameterTexts{}, outlets));
    // A unit after the number, as in "2 V", is not a number, so CheckCvSweep throws instead of
    // reporting an error.
    EXPECT_THROW(CheckCvSweep(model, "2 V", outlets), ConversionError);
    // Storing checks without solving: nothing is solved, nothing plotted, no busy state.
    EXPECT_EQ(model.GetNumberOfPoints(), 0);
    EXPECT_EQ(outlets.plotCalls, 0);
    EXPECT_TRUE(outlets.busy.empty());
}

}  // namespace
