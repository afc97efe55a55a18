#pragma once

#include <string>
#include <vector>

#include "engine/CapacitanceVoltage.h"
#include "engine/Simulation.h"

// Comma-separated files for other programs to read: a header line naming each column with its
// unit, then one row per value set, "\n" line ends. Every real is written in full precision
// ("d.dddddddddddddddddddde+NN", 21 significant digits), so reading it back as a long double gives
// the same bits; the text is the same in every locale.

// One real as the files write it.
std::string CsvReal(long double value);

// The solved profiles, one row per mesh point, all of them: distance [nm], voltage [V],
// field [kV/cm], remanent polarization [microC/cm^2], coercive field [kV/cm]. Throws SaveError
// when there are no solved profiles.
std::string ProfileCsvText(const Simulation& model);

// A C-V characteristic, one row per bias point: reverse bias [V], capacitance [pF],
// 1/C^2 [F^-2], contact charge [microC/cm^2], depletion width [nm], contact field [kV/cm],
// Newton iterations, residual [V].
std::string CvCsvText(const std::vector<CvPoint>& sweep);
