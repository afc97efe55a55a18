#pragma once

#include <cstdint>

#include "engine/PlainRelaxation.h"
#include "engine/Simulation.h"

// The plain loop's whole run (RelaxPlainly), counting the sweeps it begins; with `last`, also how
// its last sweep ended (the largest changes only when it did not converge).
std::int64_t PlainSweepsBegun(Simulation& model);
std::int64_t PlainSweepsBegun(Simulation& model, PlainSweep& last);
