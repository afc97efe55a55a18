// The accurate (finite-volume) model against the continuum problem it discretizes, taken as the
// same model on a mesh four times finer: second order, the contact charge and the capacitance
// within what the README promises, no staircase in C as the clamp's corner moves through the cells,
// no zig-zag in a strongly polarized layer, and a far side at rest. Where the relaxation's own
// equations fail these checks, the tests say so too, so that each check is seen to bite.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "service/CvRun.h"
#include "engine/CapacitanceVoltage.h"
#include "engine/ConvergedSolve.h"
#include "support/CsvText.h"
#include "support/PreparedModel.h"

namespace {

struct Device {
    const char* name;
    const char* type = "p-type";
    long double prmax = 10;   // microC/cm^2
    long double ecmax = 100;  // kV/cm
    long double dielectric = 100;
    long double dopants = 5e18L;
};

void PrintTo(const Device& device, std::ostream* os) {
    *os << device.name;
}

// The program's defaults, an n-type variant, a strongly polarized layer and an ordinary
// semiconductor.
const Device kDevices[] = {
    {"FerroelectricDefaults"},
    {"NType", "n-type"},
    {"StronglyPolarized", "p-type", 10, 10, 10},
    {"Semiconductor", "p-type", 0, 0, 10, 1e17L},
};

Simulation Prepared(const Device& d, long double applied = 0) {
    return PreparedModel({.type = d.type,
                          .dielectric = d.dielectric,
                          .prmax = d.prmax,
                          .ecmax = d.ecmax,
                          .dopants = d.dopants,
                          .applied = applied});
}

// The contact's charge and the capacitance per area on `points` points, the finer meshes
// started from the coarser solution (a cold start of a strongly polarized layer on a fine mesh
// walks a long way).
struct Solution {
    long double sigma = 0;
    long double capacitance = 0;  // F/m^2
};

std::vector<Solution> SolveOnMeshes(const Device& d, const std::vector<std::int32_t>& meshes,
                                    long double applied = 0) {
    std::vector<Solution> solutions;
    std::vector<long double> previous;
    SilentProgress silent;
    for (const std::int32_t points : meshes) {
        const Simulation model = Prepared(d, applied);
        ConvergedSettings settings;
        settings.meshPoints = points;
        ConvergedSolver solver(model, settings);
        NewtonOutcome outcome;
        if (previous.empty()) {
            solver.SolveCold(model.LeftBoundaryVoltage(), silent, outcome);
        } else {
            solver.SolveWarm(Restrict(previous, solver.Points()), model.LeftBoundaryVoltage(),
                             silent, outcome);
        }
        previous = solver.Potential();
        solutions.push_back({solver.Contact().sigma, std::fabs(solver.ContactSlope())});
    }
    return solutions;
}

class Continuum : public ::testing::TestWithParam<Device> {};

// Halving the spacing quarters the error: the observed order of accuracy, from 501, 1001 and 2001
// points, is 2 for the contact's charge and for the capacitance; and the default mesh (1001
// points) is within 1e-4 of the continuum (by Richardson's rule from 2001 and 4001 points) for
// the charge, 2e-3 for the capacitance.
TEST_P(Continuum, SecondOrderAndWithinTheTargetsOnTheDefaultMesh) {
    const std::vector<Solution> s = SolveOnMeshes(GetParam(), {501, 1001, 2001, 4001});
    const auto order = [](long double coarse, long double middle, long double fine) {
        return std::log2(std::fabs((coarse - middle) / (middle - fine)));
    };
    const long double sigmaOrder = order(s[0].sigma, s[1].sigma, s[2].sigma);
    const long double capacitanceOrder =
        order(s[0].capacitance, s[1].capacitance, s[2].capacitance);
    // A first-order scheme gives 1; the strongly polarized layer is not quite asymptotic yet on 501
    // points.
    EXPECT_NEAR(static_cast<double>(sigmaOrder), 2.0, 0.4);
    EXPECT_NEAR(static_cast<double>(capacitanceOrder), 2.0, 0.4);
    const long double sigma = s[3].sigma + (s[3].sigma - s[2].sigma) / 3.0L;
    const long double capacitance = s[3].capacitance + (s[3].capacitance - s[2].capacitance) / 3.0L;
    EXPECT_LT(std::fabs(s[1].sigma / sigma - 1.0L), 1e-4L);
    EXPECT_LT(std::fabs(s[1].capacitance / capacitance - 1.0L), 2e-3L);
}

// The error the program reports for a solution (from the same solve on every second point) is
// the error it has, against the same continuum, to within a third of it.
TEST_P(Continuum, ReportedErrorEstimateIsTheErrorItHas) {
    const Device& d = GetParam();
    Simulation model = Prepared(d);
    SilentProgress silent;
    const NewtonOutcome outcome = SolveConverged(model, silent);
    ASSERT_TRUE(outcome.error.made);
    const std::vector<Solution> s = SolveOnMeshes(d, {1001, 4001});
    const long double continuum = s[1].sigma + (s[1].sigma - s[0].sigma) / 15.0L;
    const long double actual = outcome.contact.sigma - continuum;
    EXPECT_EQ(outcome.contact.sigma, s[0].sigma);
    EXPECT_NEAR(static_cast<double>(outcome.error.contactCharge / actual), 1.0, 0.34);
}

INSTANTIATE_TEST_SUITE_P(Devices, Continuum, ::testing::ValuesIn(kDevices),
                         [](const ::testing::TestParamInfo<Device>& param) {
                             return std::string(param.param.name);
                         });

// The C-V characteristic of the ferroelectric defaults from 0 to 2 V: at every point within 0.2 %
// of the continuum (the sweep on 4001 points), each point's reported error within a third of the
// error it has.
TEST(AccurateModel, CapacitanceAlongASweepIsWithinTheTarget) {
    const Device d = kDevices[0];
    SilentProgress silent;
    Simulation model = Prepared(d);
    const std::vector<CvPoint> sweep = SweepCapacitanceVoltage(model, 0, 2, 0.1L, silent);
    Simulation reference = Prepared(d);
    ConvergedSettings fine;
    fine.meshPoints = 4001;
    const std::vector<CvPoint> finer = SweepCapacitanceVoltage(reference, 0, 2, 0.1L, silent, fine);
    ASSERT_EQ(sweep.size(), finer.size());
    for (std::size_t i = 0; i < sweep.size(); ++i) {
        SCOPED_TRACE(i);
        const long double continuum =
            finer[i].capacitance + (finer[i].capacitance - sweep[i].capacitance) / 15.0L;
        const long double actual = sweep[i].capacitance - continuum;
        EXPECT_LT(std::fabs(actual / continuum), 2e-3L);
        EXPECT_NEAR(static_cast<double>(sweep[i].capacitanceError / actual), 1.0, 0.34);
    }
}

// Where the clamp's corner moves from cell to cell as the bias rises (the defaults near 0 V), the
// relaxation's equations give a staircase: C flat over a few steps of 10 mV, then a drop of a few
// per cent in one. The accurate model's C falls smoothly: each step's change within 20 % of the
// last one's.
TEST(AccurateModel, CapacitanceHasNoStaircase) {
    const auto steps = [](Discretization discretization) {
        Simulation model = Prepared(kDevices[0]);
        ConvergedSettings settings;
        settings.discretization = discretization;
        SilentProgress silent;
        const std::vector<CvPoint> sweep =
            SweepCapacitanceVoltage(model, 0, 0.3L, 0.01L, silent, settings);
        std::vector<long double> changes;
        for (std::size_t i = 0; i + 1 < sweep.size(); ++i) {
            changes.push_back(sweep[i + 1].capacitance - sweep[i].capacitance);
        }
        long double roughest = 0;
        for (std::size_t i = 0; i + 1 < changes.size(); ++i) {
            roughest = std::max(roughest, std::fabs(changes[i + 1] / changes[i] - 1.0L));
        }
        return roughest;
    };
    EXPECT_LT(steps(Discretization::Accurate), 0.2L);
    EXPECT_GT(steps(Discretization::Relaxation), 1.0L);
}

// The number of times the potential's curvature changes sign along the profile.
int CurvatureSignChanges(const Profile& v) {
    int changes = 0;
    int last = 0;
    for (std::size_t i = 1; i + 1 < v.size(); ++i) {
        const long double curvature = v[i + 1] - 2 * v[i] + v[i - 1];
        const int sign = curvature > 1e-12L ? 1 : (curvature < -1e-12L ? -1 : 0);
        if (sign != 0 && last != 0 && sign != last) {
            ++changes;
        }
        if (sign != 0) {
            last = sign;
        }
    }
    return changes;
}

// A strongly polarized layer (dielectric constant 10, coercive field 10 kV/cm): the continuum's
// potential bends one way in the depletion layer and the other in the carriers' tail. The
// relaxation's equations zig-zag from point to point, the accurate model does not.
TEST(AccurateModel, StronglyPolarizedProfileDoesNotZigZag) {
    const Device strong = kDevices[2];
    SilentProgress silent;
    Simulation accurate = Prepared(strong);
    SolveConverged(accurate, silent);
    Simulation relaxation = Prepared(strong);
    ConvergedSettings settings;
    settings.discretization = Discretization::Relaxation;
    SolveConverged(relaxation, silent, settings);
    EXPECT_LE(CurvatureSignChanges(accurate.Voltage), 2);
    EXPECT_GT(CurvatureSignChanges(relaxation.Voltage), 20);
}

// The far side is the ohmic contact at the neutral bulk: 0 V at the layer's thickness, and no
// polarization there after a sweep to 2 V, where the relaxation's far side, one spacing short and
// held at the start line's value, leaves a polarization behind.
TEST(AccurateModel, FarSideIsTheNeutralBulkAtRest) {
    SilentProgress silent;
    Simulation accurate = Prepared(kDevices[0]);
    SweepCapacitanceVoltage(accurate, 0, 2, 0.5L, silent);
    const std::size_t n = accurate.Voltage.size();
    EXPECT_EQ(accurate.Voltage[n - 1], 0.0L);
    EXPECT_NEAR(static_cast<double>(accurate.Distance[n - 1] / accurate.Thickness), 1.0, 1e-15);
    EXPECT_LT(std::fabs(accurate.RemanentPolarization[n - 2]),
              1e-9L * accurate.MaxRemanentPolarization);

    Simulation relaxation = Prepared(kDevices[0]);
    ConvergedSettings settings;
    settings.discretization = Discretization::Relaxation;
    SweepCapacitanceVoltage(relaxation, 0, 2, 0.5L, silent, settings);
    EXPECT_GT(std::fabs(relaxation.RemanentPolarization.back()),
              1e-3L * relaxation.MaxRemanentPolarization);
}

// A p-type and an n-type layer of the same magnitudes are mirror images, bit for bit.
TEST(AccurateModel, PAndNTypeAreMirrorImages) {
    SilentProgress silent;
    Simulation p = Prepared(kDevices[0], 1);
    Simulation n = Prepared(kDevices[1], 1);
    const NewtonOutcome pOutcome = SolveConverged(p, silent);
    const NewtonOutcome nOutcome = SolveConverged(n, silent);
    ASSERT_EQ(p.Voltage.size(), n.Voltage.size());
    for (std::size_t i = 0; i < p.Voltage.size(); ++i) {
        // Exactly, as values (the far side's 0 has no sign to mirror).
        ASSERT_EQ(p.Voltage[i], -n.Voltage[i]) << i;
        ASSERT_EQ(p.RemanentPolarization[i], -n.RemanentPolarization[i]) << i;
    }
    EXPECT_TRUE(SameBits(pOutcome.contact.sigma, -nOutcome.contact.sigma));
}

// A mesh too coarse for the solution is said so: a depletion layer or a Debye length across fewer
// than 5 cells (1e20 cm^-3: a 3 nm depletion layer on 1 nm cells); the defaults are not.
TEST(AccurateModel, WarnsWhenTheMeshResolvesTheSolutionTooCoarsely) {
    SilentProgress silent;
    Simulation defaults = Prepared(kDevices[0]);
    SolveConverged(defaults, silent);
    EXPECT_TRUE(SolutionWarnings(defaults).empty());

    Device dense = kDevices[3];
    dense.dopants = 1e20L;
    Simulation coarse = Prepared(dense);
    SolveConverged(coarse, silent);
    const std::vector<std::string> warnings = SolutionWarnings(coarse);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].rfind("The Debye length of ", 0), 0u) << warnings[0];
    EXPECT_NE(warnings[0].find("spans fewer than 5 mesh cells of 1 nm"), std::string::npos);
    EXPECT_EQ(warnings[1].rfind("The depletion layer of ", 0), 0u) << warnings[1];

    Simulation fine = Prepared(dense);
    ConvergedSettings settings;
    settings.meshPoints = 20001;
    SolveConverged(fine, silent, settings);
    EXPECT_TRUE(SolutionWarnings(fine).empty());
}

}  // namespace
