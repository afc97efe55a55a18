#include "platform/FloatingPointEnvironment.h"

#include <cfenv>

#if defined(__x86_64__) || defined(__i386__)

namespace {

// x87 control word: precision control in bits 8-9 (11: 64-bit significand), rounding control in
// bits 10-11 (00: to nearest); the exception masks (bits 0-5) stay as the caller set them.
constexpr std::uint16_t kX87Precision = 0x0300;
constexpr std::uint16_t kX87Rounding = 0x0C00;
// MXCSR: rounding in bits 13-14 (00: to nearest), flush to zero (bit 15), denormals are zero
// (bit 6).
constexpr std::uint32_t kSseRounding = 0x6000;
constexpr std::uint32_t kSseFlushes = 0x8040;

}  // namespace

SolverArithmetic::SolverArithmetic() {
    asm volatile("fnstcw %0" : "=m"(x87Control_));
    asm volatile("stmxcsr %0" : "=m"(sseControl_));
    std::uint16_t x87 = static_cast<std::uint16_t>((x87Control_ & ~kX87Rounding) | kX87Precision);
    std::uint32_t sse = sseControl_ & ~(kSseRounding | kSseFlushes);
    asm volatile("fldcw %0" : : "m"(x87) : "memory");
    asm volatile("ldmxcsr %0" : : "m"(sse) : "memory");
}

SolverArithmetic::~SolverArithmetic() {
    asm volatile("fldcw %0" : : "m"(x87Control_) : "memory");
    asm volatile("ldmxcsr %0" : : "m"(sseControl_) : "memory");
}

#else

SolverArithmetic::SolverArithmetic() : rounding_(std::fegetround()) {
    std::fesetround(FE_TONEAREST);
}

SolverArithmetic::~SolverArithmetic() {
    std::fesetround(rounding_);
}

#endif
