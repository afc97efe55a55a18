#pragma once

#include <vector>

// The reverse biases of a C-V sweep from `from` to `to` in steps of |step|, either direction. The
// first is `from` and the last is `to` itself, the last step shortened to land there; a bias
// within a millionth of a step of `to` is `to`, so rounding adds no point a hair before it. A step
// larger than the whole span gives the two ends; `from` equal to `to` gives that one bias. The
// step must be finite and other than 0, and the ends finite (the sweep checks them first).
std::vector<long double> SweepBiases(long double from, long double to, long double step);
