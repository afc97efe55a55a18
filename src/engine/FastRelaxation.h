#pragma once

#include <cfloat>

#include "engine/ProgressReport.h"
#include "engine/Simulation.h"

// The fast relaxation keeps its values in x87 registers and as pairs of doubles, and reads the
// x87 status word: it needs x86-64 and a long double that is the x87 extended type. Elsewhere, or
// when the build asks for the portable loop, the relaxation is the plain loop of PlainRelaxation.h,
// which gives the same bits wherever the long double does.
#if defined(__x86_64__) && LDBL_MANT_DIG == 64 && !defined(BANDBENDING_PORTABLE_RELAXATION)
#define BANDBENDING_FAST_RELAXATION 1
#else
#define BANDBENDING_FAST_RELAXATION 0
#endif

// Whether Simulation::Relax runs the fast loop in this build (decided where it is compiled).
bool RelaxationIsFast();

#if BANDBENDING_FAST_RELAXATION
// The relaxation, bit for bit the plain loop's, without the checks of arithmetic the caller sets.
RelaxationOutcome RelaxFast(Simulation& model, ProgressReport& progress);
#endif
