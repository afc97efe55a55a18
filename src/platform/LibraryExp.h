#pragma once

// The C library's double-precision exp, reached without the detour of its public entry point.
//
// glibc's `exp` is a small wrapper: it calls the exponential proper (chosen for the processor when
// the library is loaded) through the library's own procedure linkage table, then sets errno when
// the result overflowed or underflowed, and returns that result unchanged. The exponential proper
// is also exported as `__exp_finite`, a compatibility symbol of the C library (version
// GLIBC_2.15, kept for binaries built against it: no header declares it, and a future library may
// drop or change it). In a loop of nothing but exponentials the two extra calls and the errno
// test cost over a quarter of the time (3.05 ns a call through `exp`, 2.2 ns direct, on the
// development machines). Calling the exponential proper gives every bit the wrapper returns; only
// errno is left alone, which nothing in the solver reads.
//
// Because nothing promises that, the entry is checked against `exp` when it is first looked up,
// on arguments across the whole range (tiny, ordinary, near overflow and underflow, subnormal
// results, infinities, NaN): if any result differs in a single bit, or the C library has no such
// entry, this is `exp` itself.
using ExpFunction = double (*)(double);

// The function to call; looked up and checked once.
ExpFunction LibraryExp();

// Whether LibraryExp() is the exponential proper rather than the public `exp`.
bool LibraryExpIsDirect();

// Whether `candidate` gives exp's bits on every argument of the check (for tests).
bool AgreesWithExp(ExpFunction candidate);
