#include "engine/SweepBiases.h"

#include <cmath>

std::vector<long double> SweepBiases(long double from, long double to, long double step) {
    if (from == to) {
        return {to};
    }
    const long double stride = to >= from ? std::fabs(step) : -std::fabs(step);
    // The start is the bias asked for, never rounded onto `to`: even a step a million times the
    // span keeps both ends.
    std::vector<long double> biases{from};
    for (long double k = 1;; k += 1.0L) {
        const long double bias = from + k * stride;
        if (std::fabs(to - bias) <= 1e-6L * std::fabs(stride) ||
            (stride > 0 ? bias > to : bias < to)) {
            break;
        }
        biases.push_back(bias);
    }
    biases.push_back(to);
    return biases;
}
