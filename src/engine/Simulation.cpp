/*
 * Converts the user's units into the SI values the model stores and reads them back. It also lays
 * the mesh and straight-line start profile and computes the sweep budget. Some setters derive a
 * second field or read another one: SetDielectricConstant sets Permittivity,
 * SetMeasurementTemperature sets InverseThermalVoltage, and SetDensityOfDopants takes its sign
 * from the conduction type set before it. SweepBudget reads Voltage[0], so it needs
 * InitializeProfiles first. That method validates the mesh through CheckMesh before resizing any
 * profile.
 */
#include "engine/Simulation.h"

#include <cmath>

#include "platform/NumberText.h"

Simulation C;

namespace {

// Decimal factors enter as the double nearest to them, widened: 1e-9 x 1e9 is not exactly 1.
constexpr long double kNano = static_cast<long double>(1e-9);
constexpr long double kMicro = static_cast<long double>(1e-6);
constexpr long double kCenti = static_cast<long double>(0.01);

}  // namespace

void Simulation::SetConductionType(const std::string& text) {
    ConductionType = text;
}

void Simulation::SetDensityOfDopants(long double perCubicCentimetre) {
    // The sign follows the conduction type at the time of this call; p-type 1e16 cm^-3 is stored
    // as -1e22 m^-3.
    DensityOfDopants = (IsPType() ? -perCubicCentimetre : perCubicCentimetre) * 1000000.0L;
}

void Simulation::SetThickness(long double nm) {
    Thickness = nm * kNano;
}

void Simulation::SetDielectricConstant(long double relative) {
    DielectricConstant = relative;
    // Permittivity is derived only here, so a direct write to DielectricConstant leaves it
    // unchanged.
    Permittivity = DielectricConstant * static_cast<long double>(VacuumPermittivity);
}

void Simulation::SetMaxRemanentPolarization(long double microCPerSquareCentimetre) {
    // For example, 20 microC/cm^2 is stored as 0.2 C/m^2.
    MaxRemanentPolarization = microCPerSquareCentimetre * kCenti;
}

void Simulation::SetMaxCoerciveField(long double kVPerCentimetre) {
    // kV/cm times 1e5 gives V/m, e.g. 50 kV/cm becomes 5e6 V/m.
    MaxCoerciveField = kVPerCentimetre * 100000.0L;
}

void Simulation::SetElectrodeArea(long double squareMillimetre) {
    // 1 mm^2 is 1e-6 m^2.
    ElectrodeArea = squareMillimetre * kMicro;
}

void Simulation::SetBuiltInPotential(long double volt) {
    BuiltInPotential = volt;
}

void Simulation::SetRightSideVoltage(long double volt) {
    RightSideVoltage = volt;
}

void Simulation::SetAppliedVoltage(long double volt) {
    AppliedVoltage = volt;
}

void Simulation::SetIncrementOfDistance(long double nm) {
    IncrementOfDistance = nm * kNano;
}

long double Simulation::GetIncrementOfDistance() const {
    // Multiplies by 1e9 rather than dividing by kNano, so a value may not return exactly as it was
    // set.
    return IncrementOfDistance * 1e9L;
}

void Simulation::SetMaxIncrementOfRemanentPolarization(long double microCPerSquareCentimetre) {
    MaxIncrementOfRemanentPolarization = microCPerSquareCentimetre * kCenti;
}

long double Simulation::GetMaxIncrementOfRemanentPolarization() const {
    return MaxIncrementOfRemanentPolarization * 100.0L;
}

void Simulation::SetMaxIncrementOfVoltage(long double volt) {
    MaxIncrementOfVoltage = volt;
}

long double Simulation::GetMaxIncrementOfVoltage() const {
    return MaxIncrementOfVoltage;
}

void Simulation::SetMeasurementTemperature(long double kelvin) {
    MeasurementTemperature = kelvin;
    // At 300 K this gives about 11605 / 300, roughly 38.68 per volt.
    InverseThermalVoltage =
        (static_cast<long double>(ElementaryCharge) / static_cast<long double>(BoltzmannConstant)) /
        kelvin;
}

void Simulation::SetRepeatOfCalculation(std::int32_t repeat) {
    RepeatOfCalculation = repeat;
}

std::int32_t Simulation::GetRepeatOfCalculation() const {
    return RepeatOfCalculation;
}

std::int32_t Simulation::GetNumberOfPoints() const {
    return NumberOfPoints;
}

void Simulation::SetIncrementOfAppliedVoltage(long double volt) {
    IncrementOfAppliedVoltage = volt;
}

Profile Simulation::GetVoltageProfile() const {
    return Voltage;
}

Profile Simulation::GetDistanceProfileInNm() const {
    Profile nm(Distance.size());
    for (std::size_t i = 0; i < Distance.size(); ++i) {
        nm[i] = Distance[i] * 1e9L;
    }
    return nm;
}

Profile Simulation::GetRemanentPolarizationProfileInMicroC() const {
    Profile microC(RemanentPolarization.size());
    for (std::size_t i = 0; i < RemanentPolarization.size(); ++i) {
        microC[i] = RemanentPolarization[i] * 100.0L;
    }
    return microC;
}

std::int32_t Simulation::CheckMesh() const {
    // The extended quotient can fall one unit of the last place short of a whole number; rounding
    // it to double first is what makes 1 nm / 0.001 nm come out as 1000 points, not 999.
    const double quotient = static_cast<double>(Thickness / IncrementOfDistance);
    // The negated test also refuses a NaN quotient; the upper bound is 2^31, the first count an
    // int32 cannot hold.
    if (!(quotient >= 2.0) || quotient >= 2147483648.0) {
        throw SolverError(
            "The layer cannot be meshed: the thickness divided by the increment of "
            "distance is " +
            FloatToStr(quotient) + ", but it must lie between 2 and 2147483647.");
    }
    // For example, 10 nm over 3 nm gives 3.33, so 3 points.
    return static_cast<std::int32_t>(quotient);  // truncation toward zero
}

long double Simulation::LeftBoundaryVoltage() const {
    // An n-type layer with 0.8 V built-in and 1 V applied starts at -1.8 V.
    return IsPType() ? BuiltInPotential + AppliedVoltage : -(BuiltInPotential + AppliedVoltage);
}

void Simulation::InitializeProfiles() {
    NumberOfPoints = CheckMesh();
    const std::size_t n = static_cast<std::size_t>(NumberOfPoints);

    Voltage.assign(n, 0.0L);
    Voltage[0] = LeftBoundaryVoltage();
    Voltage[n - 1] = RightSideVoltage;
    // The divisor is the number of points, so the line stops one step short of the right side.
    const long double step = (Voltage[n - 1] - Voltage[0]) / static_cast<long double>(n);
    RemanentPolarization.assign(n, 0.0L);
    CoerciveField.assign(n, 0.0L);
    Field.assign(n, 0.0L);
    Distance.assign(n, 0.0L);
    // The loop reaches n - 1, so the last point is rewritten too: V0 = -1, right side 0 and n = 4
    // give -1, -0.75, -0.5, -0.25.
    for (std::size_t i = 1; i < n; ++i) {
        Voltage[i] = Voltage[0] + static_cast<long double>(i) * step;
    }
    for (std::size_t i = 0; i < n; ++i) {
        Distance[i] = static_cast<long double>(i) * IncrementOfDistance;
    }
}

long double Simulation::SweepBudget() const {
    return SweepBudgetFor(Voltage[0]);
}

long double Simulation::SweepBudgetFor(long double leftVoltage) const {
    // The magnitude is rounded through double before entering the extended sum.
    const long double magnitude = std::fabs(static_cast<double>(leftVoltage));
    // This works out to (|V| + 9) x repeat, e.g. |V| = 1.5 and repeat 100 give 1050 sweeps.
    return ((magnitude - 1.0L) * 1.0L + 10.0L) * static_cast<long double>(RepeatOfCalculation);
}

void Simulation::CalculateBandBending() {
    // The solve runs with a report that shows nothing and never cancels.
    SilentProgress silent;
    CalculateBandBending(silent);
}
