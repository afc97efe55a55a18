#pragma once

#include <cstdint>

// The arithmetic the solvers' results depend on, set for the duration of a solve and the caller's
// put back afterwards: the x87 unit at its full 64-bit precision and both units rounding to
// nearest, with no flushing of tiny values to zero. A caller (a thread of a library, a test, an
// embedding program) may have set another rounding or precision; the same inputs still give the
// same bits.
class SolverArithmetic {
public:
    SolverArithmetic();
    ~SolverArithmetic();
    SolverArithmetic(const SolverArithmetic&) = delete;
    SolverArithmetic& operator=(const SolverArithmetic&) = delete;

private:
#if defined(__x86_64__) || defined(__i386__)
    std::uint16_t x87Control_ = 0;
    std::uint32_t sseControl_ = 0;
#else
    int rounding_ = 0;
#endif
};
