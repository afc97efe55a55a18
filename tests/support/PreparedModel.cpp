#include "support/PreparedModel.h"

#include <cmath>

#include "results/Conditions.h"

Simulation PreparedModel(const ModelSpec& spec) {
    Simulation m;
    StoreStartupConditions(m);
    m.SetRepeatOfCalculation(spec.repeat);
    m.SetMeasurementTemperature(spec.temperature);
    m.SetThickness(spec.thicknessNm);
    m.SetMaxRemanentPolarization(spec.prmax);
    m.SetIncrementOfDistance(spec.spacingNm > 0 ? spec.spacingNm : spec.thicknessNm * 0.001L);
    m.SetMaxIncrementOfRemanentPolarization(spec.maxPolarizationStep >= 0
                                                ? spec.maxPolarizationStep
                                                : (spec.prmax * 10) / m.GetRepeatOfCalculation());
    if (spec.maxVoltageStep >= 0) {
        m.SetMaxIncrementOfVoltage(spec.maxVoltageStep);
    } else {
        const double span = std::fabs(static_cast<double>(spec.builtIn)) +
                            std::fabs(static_cast<double>(spec.applied));
        m.SetMaxIncrementOfVoltage(static_cast<long double>(span) * 10 /
                                   m.GetRepeatOfCalculation());
    }
    m.SetDielectricConstant(spec.dielectric);
    m.SetMaxCoerciveField(spec.ecmax);
    m.SetConductionType(spec.type);
    m.SetDensityOfDopants(spec.dopants);
    m.SetElectrodeArea(1);
    m.SetBuiltInPotential(spec.builtIn);
    m.SetRightSideVoltage(spec.rightSide);
    m.SetAppliedVoltage(spec.applied);
    return m;
}
