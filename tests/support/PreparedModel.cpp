#include "support/PreparedModel.h"

#include <cmath>

#include "service/Conditions.h"

Simulation PreparedModel(const DeviceSetup& device) {
    Simulation m;
    StoreStartupConditions(m);
    m.SetRepeatOfCalculation(device.repeat);
    m.SetMeasurementTemperature(device.temperature);
    m.SetThickness(device.thicknessNm);
    m.SetMaxRemanentPolarization(device.prmax);
    m.SetIncrementOfDistance(device.spacingNm > 0 ? device.spacingNm : device.thicknessNm * 0.001L);
    m.SetMaxIncrementOfRemanentPolarization(device.maxPolarizationStep >= 0
                                                ? device.maxPolarizationStep
                                                : (device.prmax * 10) / m.GetRepeatOfCalculation());
    if (device.maxVoltageStep >= 0) {
        m.SetMaxIncrementOfVoltage(device.maxVoltageStep);
    } else {
        const double span = std::fabs(static_cast<double>(device.builtIn)) +
                            std::fabs(static_cast<double>(device.applied));
        m.SetMaxIncrementOfVoltage(static_cast<long double>(span) * 10 /
                                   m.GetRepeatOfCalculation());
    }
    m.SetDielectricConstant(device.dielectric);
    m.SetMaxCoerciveField(device.ecmax);
    m.SetConductionType(device.type);
    m.SetDensityOfDopants(device.dopants);
    m.SetElectrodeArea(1);
    m.SetBuiltInPotential(device.builtIn);
    m.SetRightSideVoltage(device.rightSide);
    m.SetAppliedVoltage(device.applied);
    return m;
}
