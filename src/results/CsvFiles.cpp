#include "results/CsvFiles.h"

#include <charconv>
#include <cstddef>
#include <initializer_list>
#include <string>

namespace {

// The display factors of the band-bending file, so both files agree on every value they share.
const long double kNanometre = 1e9L;
const long double kKiloVoltPerCentimetre = static_cast<long double>(1e-5);  // from V/m
const long double kMicroCPerSquareCentimetre = 100.0L;                      // from C/m^2
const long double kPicofarad = 1e12L;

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

}  // namespace

std::string CsvReal(long double value) {
    // 21 significant digits tell every 64-bit significand apart; std::to_chars ignores the locale.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 20);
    return std::string(buffer, result.ptr);
}

std::string ProfileCsvText(const Simulation& model) {
    const std::size_t n = model.Voltage.size();
    if (n == 0 || model.Distance.size() < n || model.Field.size() < n ||
        model.RemanentPolarization.size() < n || model.CoerciveField.size() < n) {
        throw SaveError("There are no solved profiles to write; run the simulation first");
    }
    std::string text;
    text.reserve(128 + n * 5 * 28);
    AppendRow(text, {"distance [nm]", "voltage [V]", "field [kV/cm]",
                     "remanent polarization [microC/cm^2]", "coercive field [kV/cm]"});
    for (std::size_t i = 0; i < n; ++i) {
        AppendRow(text, {CsvReal(model.Distance[i] * kNanometre), CsvReal(model.Voltage[i]),
                         CsvReal(model.Field[i] * kKiloVoltPerCentimetre),
                         CsvReal(model.RemanentPolarization[i] * kMicroCPerSquareCentimetre),
                         CsvReal(model.CoerciveField[i] * kKiloVoltPerCentimetre)});
    }
    return text;
}

std::string CvCsvText(const std::vector<CvPoint>& sweep) {
    std::string text;
    text.reserve(256 + sweep.size() * 8 * 28);
    AppendRow(text, {"reverse bias [V]", "capacitance [pF]", "1/C^2 [F^-2]",
                     "contact charge [microC/cm^2]", "depletion width [nm]",
                     "contact field [kV/cm]", "Newton iterations", "residual [V]"});
    for (const CvPoint& point : sweep) {
        AppendRow(text,
                  {CsvReal(point.reverseBias), CsvReal(point.capacitance * kPicofarad),
                   CsvReal(point.inverseSquare), CsvReal(point.sigma * kMicroCPerSquareCentimetre),
                   CsvReal(point.depletionWidth * kNanometre),
                   CsvReal(point.contactField * kKiloVoltPerCentimetre),
                   std::to_string(point.iterations), CsvReal(point.residual)});
    }
    return text;
}
