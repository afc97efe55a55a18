#include "engine/StepEstimates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace {

// The extended update's own decision: +1 or -1 when the step limit applies upward or downward,
// 0 when the candidate itself is taken.
int ExtendedStep(long double v0, long double v1, long double p, long double negPrmax,
                 long double dx, long double ecmax, long double dPmax) {
    const long double candidate = (((v1 - v0) * negPrmax) / dx) / ecmax;
    const long double dP = candidate - p;
    if (std::fabs(dP) < dPmax) {
        return 0;
    }
    return dP >= 0 ? 1 : -1;
}

// A long double with all 64 bits of its significand random, of magnitude near 2^exponent.
long double RandomExtended(std::mt19937_64& random, int exponent) {
    const std::uint64_t bits = random() | (std::uint64_t{1} << 63);
    const long double value = std::ldexp(static_cast<long double>(bits), exponent - 63);
    return (random() & 1U) != 0U ? -value : value;
}

struct Scale {
    const char* name;
    int voltage;  // binary exponents
    long double negPrmax;
    long double dx;
    long double ecmax;
    long double dPmax;
    int clearlyBeyond;  // of the 4000 points, at least this many lie clearly beyond the limit
};

// Points whose exact difference lies a relative 2^-k above or below the step limit, for k from 2
// to 62: the estimate may decline any of them, but every point it decides must be decided the way
// the extended arithmetic decides it, and it must decide those beyond the limit by 2^9 times its
// margin (under a negative limit every point is beyond it).
TEST(PolarizationStep, DecidesOnlyWhatTheExtendedUpdateDecidesTheSameWay) {
    const Scale scales[] = {
        {"default run", -14, -0.1L, 1e-9L, 1e7L, 1e-4L, 500},
        {"volts", 0, -0.1L, 1e-9L, 1e7L, 1e-4L, 300},
        {"steep", -20, -500.0L, 2e-10L, 1e3L, 3e-3L, 150},
        {"huge potentials", 900, -1e-3L, 1e-6L, 1e8L, 1e280L, 300},
        // Below the margin's floor: nothing is decided, everything is relaxed in full.
        {"tiny potentials", -1000, -0.2L, 1e-9L, 1e5L, 1e-310L, 0},
        {"negative limit", -10, -0.1L, 1e-9L, 1e7L, -1e-4L, 500},
    };
    std::mt19937_64 random(20261212);
    for (const Scale& s : scales) {
        const PolarizationStepEstimate estimate =
            MakePolarizationStepEstimate(s.negPrmax, s.dx, s.ecmax, s.dPmax);
        ASSERT_TRUE(estimate.usable) << s.name;
        int decidedFar = 0;
        int far = 0;
        for (int trial = 0; trial < 4000; ++trial) {
            const long double v0 = RandomExtended(random, s.voltage);
            const long double v1 = RandomExtended(random, s.voltage);
            const long double candidate = (((v1 - v0) * s.negPrmax) / s.dx) / s.ecmax;
            const int k = 2 + static_cast<int>(random() % 61);
            const long double offset =
                std::fabs(s.dPmax) *
                (1.0L + ((random() & 1U) != 0U ? 1 : -1) * std::ldexp(1.0L, -k));
            const long double p = candidate + ((random() & 1U) != 0U ? offset : -offset);
            const double v0d = static_cast<double>(v0);
            const double v1d = static_cast<double>(v1);
            const double pd = static_cast<double>(p);
            const double threshold =
                estimate.Threshold(std::max(std::fabs(v0d), std::fabs(v1d)), std::fabs(pd));
            const int certain = CertainPolarizationStep(estimate.slope, threshold, v0d, v1d, pd);
            const int exact = ExtendedStep(v0, v1, p, s.negPrmax, s.dx, s.ecmax, s.dPmax);
            if (certain != 0) {
                ASSERT_EQ(certain, exact) << s.name << " trial " << trial << " k " << k;
            }
            const long double vmax = std::max(std::fabs(v0), std::fabs(v1));
            const long double slope = std::fabs(static_cast<long double>(estimate.slope));
            const long double clearly = std::ldexp(1.0L, -30) * (2 * slope * vmax + std::fabs(p)) +
                                        std::ldexp(1.0L, -990) * (1 + slope);
            if (exact != 0 && std::fabs(candidate - p) - std::fabs(s.dPmax) > clearly) {
                ++far;
                decidedFar += certain != 0 ? 1 : 0;
            }
        }
        EXPECT_GE(far, s.clearlyBeyond) << s.name;
        EXPECT_EQ(decidedFar, far) << s.name;
    }
}

TEST(PolarizationStep, DecidesNothingFromANonFiniteValue) {
    const PolarizationStepEstimate estimate =
        MakePolarizationStepEstimate(-0.1L, 1e-9L, 1e7L, 1e-4L);
    const double inf = HUGE_VAL;
    const double nan = std::nan("");
    EXPECT_EQ(CertainPolarizationStep(estimate.slope, estimate.Threshold(inf, 0), 0, inf, 0), 0);
    EXPECT_EQ(CertainPolarizationStep(estimate.slope, estimate.Threshold(1, 0), nan, 1, 0), 0);
    EXPECT_EQ(CertainPolarizationStep(estimate.slope, estimate.Threshold(1, nan), 0, 1, 0), 0);
    EXPECT_FALSE(MakePolarizationStepEstimate(-0.1L, 0.0L, 1e7L, 1e-4L).usable);
    EXPECT_FALSE(MakePolarizationStepEstimate(-0.1L, 1e-9L, 1e7L, HUGE_VALL).usable);
}

}  // namespace

namespace {

// The potential's bound: changes a relative 2^-k above or below the step limit, for k from 2 to
// 62, at the scales of several runs. Wherever the nearest doubles differ by less than the bound,
// the extended change must stay below the limit; and the bound must not be vacuous: changes of
// half the limit or less pass it at these scales.
TEST(PotentialStep, BoundKeepsTheExtendedChangeBelowTheLimit) {
    struct Case {
        const char* name;
        int voltage;
        long double dVmax;
    };
    const Case cases[] = {{"default run", -2, 1e-3L},
                          {"volts", 1, 1e-3L},
                          {"fine steps", -10, 1e-9L},
                          {"huge potentials", 900, 1e280L}};
    std::mt19937_64 random(7);
    for (const Case& c : cases) {
        int passedHalf = 0;
        int half = 0;
        for (int trial = 0; trial < 4000; ++trial) {
            const long double old = RandomExtended(random, c.voltage);
            const int k = 2 + static_cast<int>(random() % 61);
            const long double size =
                (trial % 4 == 0 ? 0.5L * (static_cast<long double>(random() % 1000) / 1000)
                                : 1.0L + ((random() & 1U) != 0U ? 1 : -1) * std::ldexp(1.0L, -k)) *
                c.dVmax;
            const long double candidate = old + ((random() & 1U) != 0U ? size : -size);
            const double oldD = static_cast<double>(old);
            const double bound = PotentialStepBound(c.dVmax, std::fabs(oldD));
            const bool passes = std::fabs(static_cast<double>(candidate) - oldD) < bound;
            if (passes) {
                ASSERT_LT(std::fabs(candidate - old), c.dVmax) << c.name << " trial " << trial;
            }
            if (trial % 4 == 0) {
                ++half;
                passedHalf += passes ? 1 : 0;
            }
        }
        EXPECT_EQ(passedHalf, half) << c.name;
    }
    // Nothing passes where the limit is not a positive double-range number.
    EXPECT_EQ(PotentialStepBound(0.0L, 1.0), 0.0);
    EXPECT_EQ(PotentialStepBound(-1e-3L, 1.0), 0.0);
    EXPECT_EQ(PotentialStepBound(1e-320L, 0.0), 0.0);
    EXPECT_EQ(PotentialStepBound(1e-3L, HUGE_VAL), 0.0);
    EXPECT_EQ(PotentialStepBound(1e400L, 1.0), 0.0);
}

}  // namespace
