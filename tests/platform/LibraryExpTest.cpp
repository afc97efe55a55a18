#include "platform/LibraryExp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The solver's exponentials come from LibraryExp: it must give exp's every bit, over the whole
// range and densely over the arguments of the default runs (-40 to 0.01).
TEST(LibraryExp, GivesExpsBitsEverywhere) {
    std::vector<double> arguments = {0.0,
                                     -0.0,
                                     HUGE_VAL,
                                     -HUGE_VAL,
                                     std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::denorm_min(),
                                     709.782712893384,
                                     709.7827128933841,
                                     -745.1332191019411,
                                     -745.1332191019412,
                                     -708.3964185322641,
                                     1e300,
                                     -1e300};
    for (int exponent = -1074; exponent <= 1023; ++exponent) {
        for (const double significand : {1.0, 1.3333333333333333, 1.9999999999999998}) {
            const double x = std::ldexp(significand, exponent);
            arguments.push_back(x);
            arguments.push_back(-x);
        }
    }
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> wide(-750.0, 720.0);
    std::uniform_real_distribution<double> run(-40.0, 0.01);
    for (int i = 0; i < 1000000; ++i) {
        arguments.push_back(wide(random));
        arguments.push_back(run(random));
    }
    const ExpFunction exponential = LibraryExp();
    for (const double x : arguments) {
        ASSERT_TRUE(SameBits(exponential(x), std::exp(x))) << std::hexfloat << x;
    }
}

#if defined(__GLIBC__)
// On glibc the solver must reach the exponential proper, or it pays for the wrapper again.
TEST(LibraryExp, IsTheExponentialProperOnGlibc) {
    EXPECT_TRUE(LibraryExpIsDirect());
}
#endif

}  // namespace
