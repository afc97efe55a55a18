// Prints, as Markdown tables, how close the converged solutions come to the continuum problem and
// to its closed forms: the README's accuracy tables. Not a test (the tests hold the same
// comparisons to their tolerances, in tests/engine/AccurateModelTest.cpp and
// CapacitanceVoltageTest.cpp); this shows the figures themselves.
//
//   build/bench/accuracy_report
//
// The continuum is taken from the accurate model on 4001 and 8001 points by Richardson's rule for
// a second-order scheme, Q = Q_8001 + (Q_8001 - Q_4001) / 3; the observed order from 1001, 2001
// and 4001 points is log2((Q_1001 - Q_2001) / (Q_2001 - Q_4001)).

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/CapacitanceVoltage.h"
#include "engine/ConvergedSolve.h"
#include "support/PreparedModel.h"

namespace {

struct Device {
    const char* name;
    DeviceSetup setup;
};

const Device kContinuumDevices[] = {
    {"ferroelectric defaults (p-type)", {.prmax = 10, .ecmax = 100}},
    {"ferroelectric defaults, n-type", {.type = "n-type", .prmax = 10, .ecmax = 100}},
    {"strongly polarized (eps_r 10, Ecmax 10 kV/cm)",
     {.dielectric = 10, .prmax = 10, .ecmax = 10}},
    {"semiconductor (eps_r 10, 1e17 cm^-3)", {.dielectric = 10, .dopants = 1e17L}},
};

struct Solution {
    long double sigma = 0;        // C/m^2
    long double capacitance = 0;  // F/m^2
    long double sigmaEstimate = 0;
};

// Default converged settings with only the mesh size changed, so the discretization and every
// other setting stay at their defaults.
ConvergedSettings Accurate(std::int32_t points) {
    ConvergedSettings settings;
    settings.meshPoints = points;
    return settings;
}

// The contact charge and capacitance per area on each mesh, each finer mesh warm-started from the
// coarser solution.
std::vector<Solution> OnMeshes(const DeviceSetup& setup, const std::vector<std::int32_t>& meshes) {
    // Each mesh gets a freshly prepared model; only the potential of the mesh before carries over,
    // mapped by Restrict onto the new mesh's points.
    std::vector<Solution> solutions;
    std::vector<long double> previous;
    SilentProgress silent;
    for (const std::int32_t points : meshes) {
        const Simulation model = PreparedModel(setup);
        ConvergedSolver solver(model, Accurate(points));
        NewtonOutcome outcome;
        // The first mesh in the list has nothing to start from, so the list is meant to run from
        // coarse to fine.
        if (previous.empty()) {
            solver.SolveCold(model.LeftBoundaryVoltage(), silent, outcome);
        } else {
            solver.SolveWarm(Restrict(previous, solver.Points()), model.LeftBoundaryVoltage(),
                             silent, outcome);
        }
        previous = solver.Potential();
        // The capacitance per area is the magnitude of the contact slope; the third field stays
        // zero.
        solutions.push_back({solver.Contact().sigma, std::fabs(solver.ContactSlope()), 0});
    }
    return solutions;
}

// Second-order error falls fourfold when the spacing halves, so the remaining error is a third of
// the last change: coarse 1.000 and fine 1.003 give 1.004.
long double Richardson(long double coarse, long double fine) {
    return fine + (fine - coarse) / 3.0L;
}

// For a second-order scheme each halving cuts the difference fourfold: 1.04, 1.01 and 1.0025 give
// differences 0.03 and 0.0075, a ratio of 4 and an order of 2.
long double Order(long double coarse, long double middle, long double fine) {
    return std::log2(std::fabs((coarse - middle) / (middle - fine)));
}

// Relative difference as a positive fraction: 1.001 against 1.000 gives 0.001.
double Rel(long double value, long double exact) {
    return static_cast<double>(std::fabs(value / exact - 1.0L));
}

// The relaxation's own equations solved to their fixed point: what the relaxation converges to.
Solution RelaxationsFixedPoint(const DeviceSetup& setup) {
    // Only the discretization changes from the defaults, so this runs on the default mesh.
    Simulation model = PreparedModel(setup);
    ConvergedSettings settings;
    settings.discretization = Discretization::Relaxation;
    SilentProgress silent;
    const CvPoint point = CapacitanceAt(model, setup.applied, silent, settings);
    // Divided by the electrode area to be per area, like the slopes of OnMeshes.
    return {point.sigma, point.capacitance / model.ElectrodeArea, 0};
}

void ContinuumTable() {
    std::printf(
        "| Device | Contact charge: error at 1001 points | estimated | observed order | "
        "C/A: error at 1001 points | observed order | relaxation's equations, 1000 points: "
        "charge / C |\n|---|---|---|---|---|---|---|\n");
    for (const Device& d : kContinuumDevices) {
        // s[0] to s[3] are 1001, 2001, 4001 and 8001 points; the continuum uses the last two and
        // the observed order the first three.
        const std::vector<Solution> s = OnMeshes(d.setup, {1001, 2001, 4001, 8001});
        const long double sigma = Richardson(s[2].sigma, s[3].sigma);
        const long double capacitance = Richardson(s[2].capacitance, s[3].capacitance);
        Simulation model = PreparedModel(d.setup);
        SilentProgress silent;
        // The default converged solve, whose own error estimate of the contact charge is printed
        // as a fraction of the continuum charge.
        const NewtonOutcome outcome = SolveConverged(model, silent);
        const Solution relaxation = RelaxationsFixedPoint(d.setup);
        // The relaxation's charge is compared by magnitude, so the two charges may differ in sign
        // without it counting.
        std::printf("| %s | %.2g | %.2g | %.2f | %.2g | %.2f | %.2g / %.2g |\n", d.name,
                    Rel(s[0].sigma, sigma),
                    static_cast<double>(std::fabs(outcome.error.contactCharge / sigma)),
                    static_cast<double>(Order(s[0].sigma, s[1].sigma, s[2].sigma)),
                    Rel(s[0].capacitance, capacitance),
                    static_cast<double>(Order(s[0].capacitance, s[1].capacitance, s[2].capacitance)),
                    Rel(std::fabs(relaxation.sigma), std::fabs(sigma)),
                    Rel(relaxation.capacitance, capacitance));
    }
    std::printf("\n");
}

// The ferroelectric defaults swept from 0 to 2 V in steps of 10 mV on the default mesh, against
// the same sweep's continuum; and how smooth C is along it.
void SweepTable() {
    // The rest of DeviceSetup keeps its defaults, applied voltage included.
    const DeviceSetup setup{.prmax = 10, .ecmax = 100};
    SilentProgress silent;
    std::vector<std::vector<CvPoint>> sweeps;
    // The continuum of each bias comes from 2001 and 4001 points here, not from 4001 and 8001 as
    // in the continuum table.
    for (const std::int32_t points : {1001, 2001, 4001}) {
        Simulation model = PreparedModel(setup);
        sweeps.push_back(SweepCapacitanceVoltage(model, 0, 2, 0.01L, silent, Accurate(points)));
    }
    Simulation relaxationModel = PreparedModel(setup);
    ConvergedSettings relaxationSettings;
    relaxationSettings.discretization = Discretization::Relaxation;
    const std::vector<CvPoint> relaxation =
        SweepCapacitanceVoltage(relaxationModel, 0, 2, 0.01L, silent, relaxationSettings);
    double worst = 0;
    double worstRelaxation = 0;
    double estimateOff = 0;
    // Index i means the same bias in every sweep, so all four sweeps must return the same list of
    // voltages.
    for (std::size_t i = 0; i < sweeps[0].size(); ++i) {
        const long double continuum =
            Richardson(sweeps[1][i].capacitance, sweeps[2][i].capacitance);
        // The true error of the 1001-point value, against which the sweep's own capacitanceError
        // estimate is measured.
        const long double actual = sweeps[0][i].capacitance - continuum;
        worst = std::max(worst, Rel(sweeps[0][i].capacitance, continuum));
        worstRelaxation = std::max(worstRelaxation, Rel(relaxation[i].capacitance, continuum));
        // How far the estimated error misses the true one: an estimate of 1.1e-6 against a true
        // 1.0e-6 gives 0.1.
        estimateOff = std::max(
            estimateOff,
            static_cast<double>(std::fabs(sweeps[0][i].capacitanceError / actual - 1.0L)));
    }
    // The roughest step: the largest change of one step's change of C against the last one's.
    const auto roughest = [](const std::vector<CvPoint>& sweep) {
        // Capacitances 1.0, 1.1 and 1.21 give steps 0.1 and 0.11, so 0.1; a flat step before a
        // change would divide by zero.
        long double largest = 0;
        for (std::size_t i = 1; i + 1 < sweep.size(); ++i) {
            const long double before = sweep[i].capacitance - sweep[i - 1].capacitance;
            const long double after = sweep[i + 1].capacitance - sweep[i].capacitance;
            largest = std::max(largest, std::fabs(after / before - 1.0L));
        }
        return static_cast<double>(largest);
    };
    std::printf("| C-V sweep of the ferroelectric defaults, 0 to 2 V in 10 mV steps | accurate "
                "model, 1001 points | relaxation's equations, 1000 points |\n|---|---|---|\n");
    std::printf("| largest relative error of C against the continuum | %.2g | %.2g |\n", worst,
                worstRelaxation);
    std::printf("| largest relative miss of the estimated error | %.2g | none given |\n",
                estimateOff);
    std::printf("| largest change of one step's change of C against the last one's | %.2g | %.2g "
                "|\n\n",
                roughest(sweeps[0]), roughest(relaxation));
}

// The closed forms of CapacitanceVoltageTest.cpp, on 1 nm cells (0.5 nm for the dense layer).
struct ClosedCase {
    const char* name;
    DeviceSetup setup;
    std::int32_t points;
};

void ClosedFormTable() {
    // The mesh size sets the cells: 1001 points over 500 nm give 0.5 nm cells, 2001 points over
    // 2000 nm give 1 nm.
    const ClosedCase cases[] = {
        {"p-type, 0 V", {.dielectric = 10, .dopants = 1e17L}, 1001},
        {"p-type, 2 V", {.dielectric = 10, .dopants = 1e17L, .applied = 2}, 1001},
        {"n-type, 1 V", {.type = "n-type", .dielectric = 10, .dopants = 1e17L, .applied = 1},
         1001},
        {"n-type, -0.6 V (forward)",
         {.type = "n-type", .dielectric = 10, .dopants = 1e17L, .applied = -0.6L},
         1001},
        {"p-type, 1e18 cm^-3, -0.3 V, 500 nm in 0.5 nm cells",
         {.thicknessNm = 500, .dielectric = 10, .dopants = 1e18L, .applied = -0.3L},
         1001},
        {"ferroelectric p-type, 0 V (the defaults)", {.prmax = 10, .ecmax = 100}, 1001},
        {"ferroelectric p-type, 2 V", {.prmax = 10, .ecmax = 100, .applied = 2}, 1001},
        {"ferroelectric n-type, 1 V",
         {.type = "n-type", .prmax = 10, .ecmax = 100, .applied = 1},
         1001},
        {"ferroelectric, 5 uC/cm^2, 1e18 cm^-3, 1 V, 2000 nm",
         {.thicknessNm = 2000, .prmax = 5, .ecmax = 100, .dopants = 1e18L, .applied = 1},
         2001},
    };
    std::printf("| Case | Quantity | Computed | Closed form | Relative difference |\n"
                "|---|---|---|---|---|\n");
    for (const ClosedCase& c : cases) {
        Simulation model = PreparedModel(c.setup);
        SilentProgress silent;
        const CvPoint point = CapacitanceAt(model, c.setup.applied, silent, Accurate(c.points));
        const long double q = ElementaryCharge;
        const long double nd = std::fabs(model.DensityOfDopants);
        const long double eps = model.Permittivity;
        // The thermal voltage, kT/q, from the inverse the model keeps.
        const long double vt = 1.0L / model.InverseThermalVoltage;
        // The band bending across the layer: built-in potential plus applied voltage.
        const long double psi = model.BuiltInPotential + c.setup.applied;
        // The carrier correction: it nears 1 for a band bending of many thermal voltages and falls
        // towards 0 as the band bending goes to zero.
        const long double carriers = 1.0L - std::exp(-psi / vt);
        const long double prmax = model.MaxRemanentPolarization;
        const long double ecmax = model.MaxCoerciveField;
        const long double capacitance = point.capacitance / model.ElectrodeArea;
        // A zero remanent polarization picks the plain semiconductor's forms; any other value
        // picks the ferroelectric ones.
        if (prmax == 0) {
            // The field at the contact, from Gauss's law with the depletion charge and the carrier
            // correction; the capacitance per area is the charge's change over it.
            const long double es = std::sqrt((2.0L * q * nd / eps) * (psi - vt * carriers));
            const long double perArea = q * nd * carriers / es;
            // The contact field is printed only at zero applied voltage, as the table's closed
            // form for it.
            if (c.setup.applied == 0) {
                std::printf("| %s | E(0) [V/m] | %.7Le | %.7Le | %.2g |\n", c.name,
                            std::fabs(point.contactField), es,
                            Rel(std::fabs(point.contactField), es));
            }
            std::printf("| %s | C/A [F/m^2] | %.7Le | %.7Le | %.2g |\n", c.name, capacitance,
                        perArea, Rel(capacitance, perArea));
        } else {
            // The displacement beyond Prmax: the term under the root loses Prmax·Ecmax/2 to the
            // polarization, and it must stay positive for the root to be real.
            const long double bound =
                std::sqrt(2.0L * eps * (q * nd * (psi - vt * carriers) - prmax * ecmax / 2.0L));
            const long double perArea = q * nd * eps * carriers / bound;
            if (c.setup.applied == 0) {
                // The computed counterpart subtracts Prmax from the contact charge's magnitude.
                const long double computed = std::fabs(point.sigma) - prmax;
                std::printf("| %s | D0 - Prmax [C/m^2] | %.7Le | %.7Le | %.2g |\n", c.name,
                            computed, bound, Rel(computed, bound));
            }
            std::printf("| %s | C/A [F/m^2] | %.7Le | %.7Le | %.2g |\n", c.name, capacitance,
                        perArea, Rel(capacitance, perArea));
        }
    }

    struct FitCase {
        const char* name;
        DeviceSetup setup;
        long double from;
        long double to;
    };
    const FitCase fits[] = {
        {"fit, p-type, 0 to 1 V", {.dielectric = 10, .dopants = 1e17L}, 0, 1},
        {"fit, n-type, -0.5 to 1 V", {.type = "n-type", .dielectric = 10, .dopants = 1e17L},
         -0.5L, 1},
        {"fit, ferroelectric defaults, 0.5 to 2 V", {.prmax = 10, .ecmax = 100}, 0.5L, 2},
    };
    // Each fit runs on a sweep in 0.1 V steps over its own range, on 1001 points.
    for (const FitCase& f : fits) {
        Simulation model = PreparedModel(f.setup);
        SilentProgress silent;
        const std::vector<CvPoint> sweep =
            SweepCapacitanceVoltage(model, f.from, f.to, 0.1L, silent, Accurate(1001));
        const MottSchottkyFit fit = FitMottSchottky(sweep, model);
        const long double nd = std::fabs(model.DensityOfDopants);
        // The apparent built-in potential the fit should find: the built-in potential lowered by
        // Prmax·Ecmax/(2·q·Nd), which is the built-in potential itself when Prmax is zero.
        const long double expected =
            model.BuiltInPotential - model.MaxRemanentPolarization * model.MaxCoerciveField /
                                         (2.0L * ElementaryCharge * nd);
        // The built-in potential's miss is printed in microvolts with its sign, not as a relative
        // difference.
        std::printf("| %s | Nd [m^-3] / apparent Vbi [V] | %.7Le / %.7Lf | %.7Le / %.7Lf | %.2g / "
                    "%+.2g uV |\n",
                    f.name, fit.densityOfDopants, fit.builtInPotential, nd, expected,
                    Rel(fit.densityOfDopants, nd),
                    static_cast<double>((fit.builtInPotential - expected) * 1e6L));
    }
    std::printf("\n");
}

}  // namespace

// Three tables in turn: the continuum at 0 V, the sweep, then the closed forms and the
// Mott-Schottky fits.
int main() {
    std::printf("Against the continuum (the accurate model on 4001 and 8001 points, Richardson), "
                "at 0 V; errors relative:\n\n");
    ContinuumTable();
    SweepTable();
    std::printf("Against the closed forms:\n\n");
    ClosedFormTable();
    return 0;
}
