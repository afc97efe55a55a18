#pragma once

// The C library's double-precision exp, reached without the detour of its public entry point.
//
// glibc's `exp` is a small wrapper: it calls the exponential proper (chosen for the processor when
// the library is loaded) through the library's own procedure linkage table, then sets errno when
// the result overflowed or underflowed, and returns that result unchanged. The exponential proper
// is also exported as `__exp_finite` (version GLIBC_2.15, kept for binaries built against it). In a
// loop of nothing but exponentials the two extra calls and the errno test cost over a quarter of
// the time (3.05 ns a call through `exp`, 2.2 ns direct, on the development machines). Calling the
// exponential proper gives every bit the wrapper returns; only errno is left alone, which nothing
// in the solver reads. Where the C library has no such entry, this is `exp`.
using ExpFunction = double (*)(double);

// The function to call; looked up once.
ExpFunction LibraryExp();

// Whether LibraryExp() is the exponential proper rather than the public `exp`.
bool LibraryExpIsDirect();
