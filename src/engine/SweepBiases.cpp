#include "engine/SweepBiases.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Simulation.h"
#include "platform/NumberText.h"

std::vector<long double> SweepBiases(long double from, long double to, long double step) {
    if (!std::isfinite(step) || step == 0) {
        throw SolverError("The increment of applied voltage must be a number other than 0.");
    }
    if (!std::isfinite(from) || !std::isfinite(to)) {
        throw SolverError("The reverse biases of a C-V sweep must be numbers.");
    }
    // The count is known before a single bias is listed: a sweep too long to keep is refused.
    const long double points =
        std::max(0.0L, std::ceil(std::fabs(to - from) / std::fabs(step) - 1e-6L)) + 1.0L;
    if (!(points <= static_cast<long double>(kMostBiasPoints))) {
        throw SolverError("The C-V sweep would have " + ShownReal(static_cast<double>(points)) +
                          " bias points; at most " + std::to_string(kMostBiasPoints) +
                          " are allowed: use a larger increment of applied voltage.");
    }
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
