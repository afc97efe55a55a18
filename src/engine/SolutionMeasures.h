#pragma once

#include <string>
#include <vector>

#include "engine/Simulation.h"

// What a solution says about the depletion layer and how well the mesh resolves it.

// The Debye length of the majority carriers in the neutral bulk, sqrt(eps kT / (q^2 |Nd|)), with
// the bulk's permittivity: eps + Prmax / Ecmax in a ferroelectric layer, whose polarization
// follows the small field there.
long double DebyeLength(const Simulation& model);

// Where the majority-carrier density first reaches half the dopant density, going from the
// contact into the layer (m): the potential's exponent V q/kT (sign for the type) crosses ln 1/2
// there, taken between mesh points by linear interpolation. 0 when the contact itself is not
// depleted to half; the last point's depth when the density stays below half everywhere.
long double DepletionEdge(const std::vector<long double>& potential, long double spacing,
                          const Simulation& model);

// Whether the depletion layer reaches the far side: the depletion edge lies within three Debye
// lengths of the layer's last point, which leaves no neutral bulk behind it.
bool DepletedThrough(long double depletionEdge, long double depth, const Simulation& model);

// Warnings, in the words the user reads, when the mesh resolves the solution too coarsely: the
// Debye length or the depletion layer spans fewer than 5 cells of `spacing`.
std::vector<std::string> ResolutionWarnings(const Simulation& model, long double spacing,
                                            long double depletionEdge);
