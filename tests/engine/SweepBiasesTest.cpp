// The bias points of a C-V sweep: both ends always, the steps between, the last step shortened.

#include "engine/SweepBiases.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Case {
    const char* name;
    long double from;
    long double to;
    long double step;
    std::vector<long double> biases;
};

TEST(SweepBiases, StepFromOneEndToTheOther) {
    const Case cases[] = {
        {"up, the last step shortened", 0, 0.05L, 0.02L, {0, 0.02L, 0.02L * 2, 0.05L}},
        {"down, the last step shortened",
         0.05L,
         0,
         0.02L,
         {0.05L, 0.05L - 0.02L, 0.05L - 0.02L * 2, 0}},
        {"the step's sign says nothing", 0, 0.05L, -0.02L, {0, 0.02L, 0.02L * 2, 0.05L}},
        {"rounding adds no point a hair before the end", 0, 0.3L, 0.1L, {0, 0.1L, 0.1L * 2, 0.3L}},
        {"a millionth of a step short of the end is the end",
         0,
         1 + 1e-7L,
         0.5L,
         {0, 0.5L, 1 + 1e-7L}},
        {"more than a millionth short of the end is a point of its own",
         0,
         1 + 1e-5L,
         0.5L,
         {0, 0.5L, 1, 1 + 1e-5L}},
        {"a step a little larger than the span", 0, 0.1L, 0.15L, {0, 0.1L}},
        // Within a millionth of a step of the end, the start was once taken for the end itself.
        {"up, a step ten million times the span", 0.5L, 0.5L + 1e-9L, 0.01L, {0.5L, 0.5L + 1e-9L}},
        {"down, a step ten million times the span", 1, 1 - 1e-9L, 100, {1, 1 - 1e-9L}},
        {"a huge step", -0.25L, 0.75L, 1e300L, {-0.25L, 0.75L}},
        {"no span", 0.5L, 0.5L, 0.01L, {0.5L}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SweepBiases(c.from, c.to, c.step), c.biases);
    }
}

}  // namespace
