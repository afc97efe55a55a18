/*
 * Builds a Simulation from a DeviceSetup by storing the start-up conditions and then calling its
 * setters in a fixed order, deriving the spacing and the step limits when the setup leaves them
 * unset.
 */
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
    // A spacing of 0 or less falls back to the value derived from the thickness.
    m.SetIncrementOfDistance(device.spacingNm > 0 ? device.spacingNm
                                                  : IncrementOfDistanceFor(device.thicknessNm));
    // The derived limit reads the repeat count back through the getter, so SetRepeatOfCalculation
    // must already have run.
    m.SetMaxIncrementOfRemanentPolarization(
        device.maxPolarizationStep >= 0
            ? device.maxPolarizationStep
            : MaxPolarizationStepFor(device.prmax, m.GetRepeatOfCalculation()));
    m.SetMaxIncrementOfVoltage(
        device.maxVoltageStep >= 0
            ? device.maxVoltageStep
            : MaxVoltageStepFor(device.builtIn, device.applied, m.GetRepeatOfCalculation()));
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
