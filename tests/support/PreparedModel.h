#pragma once

#include <cstdint>
#include <string>

#include "engine/Simulation.h"

// A device as the engine tests set it up, in the panel's units.
struct DeviceSetup {
    std::string type = "p-type";
    long double thicknessNm = 1000;
    long double spacingNm = 0;  // 0: a thousandth of the thickness, as the static run lays it
    long double dielectric = 100;
    long double prmax = 0;        // microC/cm^2
    long double ecmax = 0;        // kV/cm
    long double dopants = 5e18L;  // cm^-3
    long double builtIn = 1;      // V
    long double applied = 0;      // V
    long double rightSide = 0;    // V
    std::int32_t repeat = 10000;
    long double temperature = 300;  // K
    // The solver's step limits; below 0, derived from the other values as the static run does.
    long double maxVoltageStep = -1;       // V
    long double maxPolarizationStep = -1;  // microC/cm^2
};

// The model as the static run leaves it just before the solve, set in the run's order.
Simulation PreparedModel(const DeviceSetup& device);
