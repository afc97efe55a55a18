#pragma once

#include <cstddef>
#include <vector>

// A C-V sweep may hold at most this many bias points.
inline constexpr std::size_t kMostBiasPoints = 100000;

// The reverse biases of a C-V sweep from `from` to `to` in steps of |step|, either direction. The
// first is `from` and the last is `to` itself, the last step shortened to land there; a bias
// within a millionth of a step of `to` is `to`, so rounding adds no point a hair before it. A step
// larger than the whole span gives the two ends; `from` equal to `to` gives that one bias.
// Throws SolverError for a step that is 0 or not finite, ends that are not finite, and a sweep of
// more than kMostBiasPoints points (the message names the count), before listing any.
std::vector<long double> SweepBiases(long double from, long double to, long double step);
