/*
 * Writes the comma-separated profile and C-V files. CsvComments opens each file with "# " lines,
 * each passed through OneLineText. These lines hold the version, what the file holds, the
 * parameters scaled by the shared unit factors and formatted by FloatToStr, the solver from
 * DescribeOrigin, and the discretization. ProfileCsvText and CvCsvText then append a header row
 * and one row per point, with every real written by CsvReal. The factors are those of the
 * band-bending file, so the values both files hold are scaled by the same numbers.
 */
#include "results/CsvFiles.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <string>

#include "results/Version.h"
#include "platform/NumberText.h"
#include "results/OneLineText.h"

namespace {

// The display factors of the band-bending file, so both files agree on every value they share.
const long double kNanometre = 1e9L;
// The double nearest 1e-5, widened, like the band-bending file's factor, so both files scale by
// the same number.
const long double kKiloVoltPerCentimetre = static_cast<long double>(1e-5);  // from V/m
const long double kMicroCPerSquareCentimetre = 100.0L;                      // from C/m^2
const long double kPicofarad = 1e12L;

// Cells go in as given, joined by commas with no quoting, so a cell must hold no comma or line
// break; every row ends in "\n".
void AppendRow(std::string& text, std::initializer_list<std::string> cells) {
    bool first = true;
    for (const std::string& cell : cells) {
        if (!first) {
            text += ',';
        }
        text += cell;
        first = false;
    }
    text += '\n';
}

// OneLineText keeps a line break typed into the conduction type or a note from starting a line
// that a reader would take as data.
void AppendComment(std::string& text, const std::string& line) {
    text += "# ";
    text += OneLineText(line);
    text += '\n';
}

std::string Value(long double value) {
    return FloatToStr(static_cast<double>(value));
}

}  // namespace

// Precision 20 after the point plus the leading digit makes 21 significant digits: 1.5 gives
// "1.50000000000000000000e+00". The longest value needs about 30 characters, well inside 64.
std::string CsvReal(long double value) {
    // 21 significant digits tell every 64-bit significand apart; std::to_chars ignores the locale.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 20);
    return std::string(buffer, result.ptr);
}

// An unconverged origin names no discretization: meshPoints 1000 gives "relaxation (1000 points)".
std::string DescribeOrigin(const SolutionOrigin& origin) {
    const std::string points = std::to_string(origin.meshPoints) + " points";
    if (!origin.converged) {
        return "relaxation (" + points + ")";
    }
    return std::string("converged (Newton), ") + DiscretizationName(origin.discretization) +
           " model, " + points;
}

std::string CsvComments(const Simulation& model, const SolutionOrigin& origin,
                        const std::string& holds, const std::vector<std::string>& notes) {
    std::string text;
    AppendComment(
        text, std::string("Simulation of Band Bending, version ") + VersionNumber + ": " + holds);
    AppendComment(text, "thickness [nm]: " + Value(model.Thickness * kNanometre));
    AppendComment(text, "dielectric constant: " + Value(model.DielectricConstant));
    AppendComment(text, "maximum remanent polarization [microC/cm^2]: " +
                            Value(model.MaxRemanentPolarization * kMicroCPerSquareCentimetre));
    AppendComment(text, "maximum coercive field [kV/cm]: " +
                            Value(model.MaxCoerciveField * kKiloVoltPerCentimetre));
    AppendComment(text, "conduction type: " + model.ConductionType);
    AppendComment(text, "density of dopants [cm^-3]: " + Value(std::fabs(model.DensityOfDopants) *
                                                               static_cast<long double>(1e-6)));
    AppendComment(text, "electrode area [mm^2]: " + Value(model.ElectrodeArea * 1e6L));
    AppendComment(text, "built-in potential [V]: " + Value(model.BuiltInPotential));
    AppendComment(text, "temperature [K]: " + Value(model.MeasurementTemperature));
    AppendComment(text, "solver: " + DescribeOrigin(origin));
    // The repeat count is written only for the relaxation's solve.
    if (!origin.converged) {
        AppendComment(text, "repeat of calculation: " + std::to_string(model.RepeatOfCalculation));
    }
    // A converged solve on the Relaxation discretization is described with the relaxation's mesh,
    // like an unconverged one; only a converged solve on another discretization gets the accurate
    // text.
    if (!origin.converged || origin.discretization == Discretization::Relaxation) {
        AppendComment(text, "discretization: the relaxation's (mesh spacing " +
                                Value(model.IncrementOfDistance * kNanometre) +
                                " nm, the last point one spacing short of the thickness, held at "
                                "the start line's value)");
    } else {
        AppendComment(text,
                      "discretization: accurate (finite volumes, second order; the mesh "
                      "spans the layer, the far contact ohmic at 0 V)");
    }
    for (const std::string& note : notes) {
        AppendComment(text, note);
    }
    return text;
}

std::string ProfileCsvText(const Simulation& model, const SolutionOrigin& origin) {
    // The same completeness test as the band-bending file, but the message names no file.
    const std::size_t n = model.Voltage.size();
    if (n == 0 || model.Distance.size() < n || model.Field.size() < n ||
        model.RemanentPolarization.size() < n || model.CoerciveField.size() < n) {
        throw SaveError("There are no solved profiles to write; run the simulation first");
    }
    std::string text = CsvComments(
        model, origin, "profiles at a reverse bias of " + Value(model.AppliedVoltage) + " V",
        {"the field and the polarization of a row belong to the cell from its point to the next"});
    text.reserve(text.size() + 160 + n * 5 * 28);
    AppendRow(text,
              {"distance [nm]", "voltage [V]", "E = -dV/dx [kV/cm]",
               "remanent polarization [microC/cm^2]", "E limited to the coercive field [kV/cm]"});
    // Unlike the band-bending file, every mesh point, the last included, gets a row.
    for (std::size_t i = 0; i < n; ++i) {
        // The stored field and coercive field are negated here, so these columns carry the
        // opposite sign to the band-bending file's field columns.
        AppendRow(text, {CsvReal(model.Distance[i] * kNanometre), CsvReal(model.Voltage[i]),
                         CsvReal(-model.Field[i] * kKiloVoltPerCentimetre),
                         CsvReal(model.RemanentPolarization[i] * kMicroCPerSquareCentimetre),
                         CsvReal(-model.CoerciveField[i] * kKiloVoltPerCentimetre)});
    }
    return text;
}

std::string CvCsvText(const std::vector<CvPoint>& sweep, const Simulation& model,
                      const SolutionOrigin& origin, const std::vector<std::string>& notes) {
    // This definitions line always comes first, ahead of the caller's notes.
    std::vector<std::string> lines = {
        "capacitance width = eps A / C; depletion edge = where the majority density reaches "
        "half the density of dopants; depleted through = that edge within three Debye lengths "
        "of the far side"};
    lines.insert(lines.end(), notes.begin(), notes.end());
    std::string text = CsvComments(model, origin, "C-V sweep", lines);
    // A capacity guess: 320 bytes of header and 11 cells of about 28 bytes per point.
    text.reserve(text.size() + 320 + sweep.size() * 11 * 28);
    AppendRow(text, {"reverse bias [V]", "capacitance [pF]", "1/C^2 [F^-2]",
                     "contact charge [microC/cm^2]", "capacitance width [nm]",
                     "depletion edge [nm]", "depleted through", "contact field E = -dV/dx [kV/cm]",
                     "capacitance error estimate [pF]", "Newton iterations", "residual [V]"});
    for (const CvPoint& point : sweep) {
        // Unlike in the profile file, the contact field is not negated. The flag is written "1" or
        // "0", the iterations as a plain integer, and the bias, 1/C^2 and residual go unscaled.
        AppendRow(text,
                  {CsvReal(point.reverseBias), CsvReal(point.capacitance * kPicofarad),
                   CsvReal(point.inverseSquare), CsvReal(point.sigma * kMicroCPerSquareCentimetre),
                   CsvReal(point.capacitanceWidth * kNanometre),
                   CsvReal(point.depletionEdge * kNanometre), point.depletedThrough ? "1" : "0",
                   CsvReal(point.contactField * kKiloVoltPerCentimetre),
                   CsvReal(point.capacitanceError * kPicofarad), std::to_string(point.iterations),
                   CsvReal(point.residual)});
    }
    return text;
}
