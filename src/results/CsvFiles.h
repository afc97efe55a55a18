#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/CapacitanceVoltage.h"
#include "engine/DiscreteModel.h"
#include "engine/Simulation.h"

// Comma-separated files for other programs to read. Each opens with comment lines ("# ") that say
// how it was made (the program's version, every parameter, the solver, the discretization and the
// mesh), then a header line naming each column with its unit, then one row per value set, "\n"
// line ends. Every real is written in full precision ("d.dddddddddddddddddddde+NN", 21
// significant digits), so reading it back as a long double gives the same bits; the text is the
// same in every locale. pandas reads them with read_csv(name, comment="#"), numpy with
// genfromtxt(name, delimiter=",", names=True, comments="#").
// The field is E = -dV/dx in every column that holds one, as its name says.

// One real as the files write it.
std::string CsvReal(long double value);

// Which solve made the profiles of a model (or the sweep's solutions).
struct SolutionOrigin {
    bool converged = false;  // the converged (Newton) solve, not the relaxation's sweeps
    Discretization discretization = Discretization::Relaxation;
    std::int32_t meshPoints = 0;
};

// "relaxation (1000 points)", "converged (Newton), accurate model, 2001 points", ...
std::string DescribeOrigin(const SolutionOrigin& origin);

// The opening comment lines: the version, what the file holds, the parameters in the panel's
// units, the solver, discretization and mesh, and `notes` (each a line of its own).
std::string CsvComments(const Simulation& model, const SolutionOrigin& origin,
                        const std::string& holds, const std::vector<std::string>& notes = {});

// The solved profiles, one row per mesh point, all of them: distance [nm], voltage [V],
// E = -dV/dx [kV/cm], remanent polarization [microC/cm^2], E limited to the coercive field
// [kV/cm]; the field and the polarization belong to the cell from each point to the next. Throws
// SaveError when there are no solved profiles.
std::string ProfileCsvText(const Simulation& model, const SolutionOrigin& origin);

// A C-V characteristic, one row per bias point: reverse bias [V], capacitance [pF], 1/C^2
// [F^-2], contact charge [microC/cm^2], capacitance width eps A / C [nm], depletion edge [nm],
// depleted through (0 or 1), contact field E = -dV/dx [kV/cm], the capacitance's estimated
// discretization error [pF], Newton iterations, residual [V]. `model` holds the sweep's
// parameters (its AppliedVoltage is not used); `notes` add comment lines (the fit, warnings).
std::string CvCsvText(const std::vector<CvPoint>& sweep, const Simulation& model,
                      const SolutionOrigin& origin, const std::vector<std::string>& notes = {});
