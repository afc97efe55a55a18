/*
 * Picks, once, the exponential the solvers call: the C library's internal entry when it exists and
 * matches std::exp bit for bit, otherwise a wrapper around std::exp, whose address
 * LibraryExpIsDirect compares against.
 */
#include "platform/LibraryExp.h"

#include <dlfcn.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/FloatingPointEnvironment.h"

namespace {

double PublicExp(double x) {
    return std::exp(x);
}

ExpFunction Direct() {
#if defined(__GLIBC__)
    // dlvsym resolves the entry's processor-specific choice, as the wrapper's own call does.
    if (void* entry = dlvsym(RTLD_DEFAULT, "__exp_finite", "GLIBC_2.15")) {
        return reinterpret_cast<ExpFunction>(entry);
    }
#endif
    return nullptr;
}

ExpFunction Lookup() {
    const ExpFunction direct = Direct();
    // A missing entry or any mismatch falls back to the wrapper, so callers always get a usable
    // function.
    return direct != nullptr && AgreesWithExp(direct) ? direct : &PublicExp;
}

}  // namespace

bool AgreesWithExp(ExpFunction candidate) {
    // The comparison runs under the solvers' own rounding and precision, the arithmetic the chosen
    // function will serve.
    const SolverArithmetic arithmetic;
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const double fixed[] = {
        0.0,     -0.0,      0x1p-60,    -0x1p-60,
        0x1p-54, -0x1p-54,  1e-10,      -1e-10,
        0.5,     -0.5,      1.0,        -1.0,
        38.68,   -38.68,    700.0,      -700.0,
        709.78,  709.79,    -708.39,    -708.4,
        -744.0,  -745.13,   -745.14,    -1000.0,
        1000.0,  kInfinity, -kInfinity, std::numeric_limits<double>::quiet_NaN()};
    const auto same = [candidate](double x) {
        // Comparing bits, not values, tells -0.0 from 0.0 and lets a NaN equal a NaN of identical
        // bits.
        return std::bit_cast<std::uint64_t>(candidate(x)) ==
               std::bit_cast<std::uint64_t>(std::exp(x));
    };
    for (const double x : fixed) {
        if (!same(x)) {
            return false;
        }
    }
    // And a spread of ordinary arguments, by a fixed sequence so the check is the same each time.
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (int i = 0; i < 4096; ++i) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        const double unit = static_cast<double>(state >> 11) * 0x1p-53;  // [0, 1)
        // Arguments span [-730, 730), past the overflow boundary.
        if (!same((unit - 0.5) * 1460.0)) {
            return false;
        }
    }
    return true;
}

ExpFunction LibraryExp() {
    // A function-local static: Lookup and its check run on the first call only.
    static const ExpFunction function = Lookup();
    return function;
}

bool LibraryExpIsDirect() {
    return LibraryExp() != &PublicExp;
}
