#include "engine/SolutionMeasures.h"

#include <cmath>

#include "platform/NumberText.h"

namespace {

// Fewer cells than this across the Debye length or the depletion layer resolve them too coarsely
// for the mesh's error estimate to be trusted.
constexpr long double kFewestCells = 5.0L;
// A neutral bulk needs this many Debye lengths behind the depletion edge: with less, the
// carriers' tail reaches the far contact and C no longer follows the depletion layer alone (1/C^2
// bends off the Mott-Schottky line by a percent and more).
constexpr long double kNeutralDebyeLengths = 3.0L;

long double SignedBeta(const Simulation& model) {
    return (model.IsPType() ? -1.0L : 1.0L) * model.InverseThermalVoltage;
}

std::string Nanometres(long double metres) {
    return ShownReal(static_cast<double>(metres * 1e9L)) + " nm";
}

}  // namespace

long double DebyeLength(const Simulation& model) {
    long double eps = model.Permittivity;
    if (model.IsFerroelectric() && model.MaxCoerciveField > 0) {
        eps += model.MaxRemanentPolarization / model.MaxCoerciveField;
    }
    const long double q = ElementaryCharge;
    const long double thermal = 1.0L / model.InverseThermalVoltage;  // kT/q
    return std::sqrt(eps * thermal / (q * std::fabs(model.DensityOfDopants)));
}

long double DepletionEdge(const std::vector<long double>& potential, long double spacing,
                          const Simulation& model) {
    if (potential.empty()) {
        return 0;
    }
    const long double beta = SignedBeta(model);
    const long double half = std::log(0.5L);
    // The majority density is |Nd| exp(V signedBeta).
    long double before = potential[0] * beta;
    if (!(before < half)) {
        return 0;
    }
    for (std::size_t i = 1; i < potential.size(); ++i) {
        const long double exponent = potential[i] * beta;
        if (exponent >= half) {
            const long double fraction = (half - before) / (exponent - before);
            return (static_cast<long double>(i - 1) + fraction) * spacing;
        }
        before = exponent;
    }
    return static_cast<long double>(potential.size() - 1) * spacing;
}

bool DepletedThrough(long double depletionEdge, long double depth, const Simulation& model) {
    return depth - depletionEdge < kNeutralDebyeLengths * DebyeLength(model);
}

std::vector<std::string> ResolutionWarnings(const Simulation& model, long double spacing,
                                            long double depletionEdge) {
    std::vector<std::string> warnings;
    const long double debye = DebyeLength(model);
    const std::string cell = " spans fewer than 5 mesh cells of " + Nanometres(spacing) +
                             ": the mesh resolves it too coarsely.";
    if (debye < kFewestCells * spacing) {
        warnings.push_back("The Debye length of " + Nanometres(debye) + cell);
    }
    if (depletionEdge > 0 && depletionEdge < kFewestCells * spacing) {
        warnings.push_back("The depletion layer of " + Nanometres(depletionEdge) + cell);
    }
    return warnings;
}
