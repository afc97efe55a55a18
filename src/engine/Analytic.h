#pragma once

#include "engine/Simulation.h"

// Closed forms of the depletion approximation, to lay over the solved profiles and the C-V
// characteristic. They take the model's own conventions: the potential LeftBoundaryVoltage() at
// the contact (Vbi + Va, negated for n-type), the neutral bulk at 0 V, N = |DensityOfDopants|; a
// profile's far side where the solved profile has it.
//
// An ordinary semiconductor: the depletion width is W = sqrt(2 eps (Vbi + Va - kT/q) / (q N)).
// The kT/q term belongs there: within a few Debye lengths of the edge the majority carriers are
// not fully depleted, and their tail holds the charge of a kT/q drop. With it, q N W is the
// contact's charge of the exact (majority-carrier) first integral up to terms in
// exp(-(Vbi + Va) q / kT), and eps A / W is the README's closed form 1/C^2 = 2 (Vbi + Va - kT/q) /
// (q Nd eps A^2). Where Vbi + Va <= kT/q there is no depletion layer and the approximation has no
// answer.
//
// A ferroelectric layer (Prmax > 0): the same uniform charge, with the polarization following the
// field up to saturation. The displacement falls linearly to 0 at W; where it exceeds
// Dc = (eps + Prmax/Ecmax) Ecmax the layer is saturated, E = (D - Prmax) / eps, beyond it
// E = D / (eps + Prmax/Ecmax). Its band bending less kT/q fixes the contact's displacement D0: for
// a saturated contact (D0 - Prmax)^2 = 2 eps (q N (Vbi + Va - kT/q) - Prmax Ecmax / 2), the
// README's saturated-layer form, and C / A = q N / E(D0) = q N eps / (D0 - Prmax). A ferroelectric
// layer depleted through has no closed form here (NaN).

// The depletion width W in m (the forms above, not limited to the layer), or NaN where the
// reverse bias leaves no depletion (Vbi + reverseBias <= kT/q).
long double DepletionWidth(const Simulation& model, long double reverseBias);

// The potential in V at each point of the model's mesh (Distance, so the model must have been
// solved or at least meshed), in the depletion approximation at the model's AppliedVoltage.
// Point 0 holds the model's contact potential V0 and the last point Vr, what the solved profile
// holds there (0 in the accurate model, V0 / N in the relaxation's; without a solved profile, what
// InitializeProfiles pins there).
//  - A layer thicker than W (L, the depth of the last mesh point, at least W): the parabola
//    V0 (1 - x/W)^2 from the contact to W, 0 beyond.
//  - A layer thinner than W is depleted through (punch-through): the potential of a uniform
//    space charge q N between the two pinned boundary values,
//    V0 + (Vr - V0) x / L + sign q N x (L - x) / (2 eps), sign -1 for p-type and +1 for n-type.
//  - No depletion (Vbi + Va <= kT/q): NaN at every point, so a chart draws nothing.
// Against the continuum solution V with the majority carriers, a thick layer's profile is never
// larger in magnitude and falls short by at most kT/q: |V| - |V_depl| lies in
// [0, kT/q (1 - (1 - x/W)^2)] up to W and in [0, kT/q] beyond (derived in AnalyticTest.cpp).
Profile DepletionApproximationProfile(const Simulation& model);

// The small-signal capacitance in F of the depletion layer at `reverseBias`: A eps / W, with W
// limited to the layer's thickness L (a layer depleted through keeps the geometric capacitance
// A eps / L), NaN where the bias leaves no depletion (Vbi + reverseBias <= kT/q): there W goes to
// 0 and C to infinity, and a NaN leaves a gap in a chart where 0 would draw a point that is not
// there.
long double ClosedFormCapacitance(const Simulation& model, long double reverseBias);
