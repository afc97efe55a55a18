/*
 * Wraps LAPACK's band LU for a square band matrix. The constructor picks one of two storage
 * layouts: four diagonals for a tridiagonal matrix, the fourth holding the pivoting's fill-in, or
 * LAPACK's column-major band layout otherwise. At writes entries into either layout. Factorize
 * overwrites those entries with the factors and the pivots, which Solve then uses. Before the next
 * Factorize, the matrix must be cleared and refilled, because the factors have replaced the
 * original entries.
 */
#include "engine/BandSolver.h"

#include <lapacke.h>

#include <algorithm>
#include <cmath>

BandLu::BandLu(std::size_t size, int below, int above)
    : size_(size),
      below_(below),
      above_(above),
      rows_(2 * below + above + 1),
      tridiagonal_(below == 1 && above == 1),
      pivots_(size, 0) {
    // dgttrf's layout: for size 5 the lower, main, upper and second upper diagonals hold 4, 5, 4
    // and 3 values.
    if (tridiagonal_) {
        lower_.assign(size > 0 ? size - 1 : 0, 0.0);
        diagonal_.assign(size, 0.0);
        upper_.assign(size > 0 ? size - 1 : 0, 0.0);
        upper2_.assign(size > 1 ? size - 2 : 0, 0.0);
    } else {
        // Each column takes rows_ values, and its first `below` rows are left for dgbtrf's
        // fill-in; with two diagonals either side, size 10 takes 7 × 10 = 70 doubles.
        band_.assign(static_cast<std::size_t>(rows_) * size, 0.0);
    }
}

void BandLu::Clear() {
    for (std::vector<double>* values : {&band_, &lower_, &diagonal_, &upper_, &upper2_}) {
        std::fill(values->begin(), values->end(), 0.0);
    }
}

bool BandLu::Factorize() {
    if (size_ == 0) {
        return true;
    }
    // NaN or infinity never equals zero, so LAPACK would not report it as a zero pivot; upper2_ is
    // skipped because it only receives output.
    for (const std::vector<double>* values : {&band_, &lower_, &diagonal_, &upper_}) {
        for (const double value : *values) {
            if (!std::isfinite(value)) {
                return false;
            }
        }
    }
    const auto n = static_cast<lapack_int>(size_);
    const lapack_int info = tridiagonal_
                                ? LAPACKE_dgttrf_work(n, lower_.data(), diagonal_.data(),
                                                      upper_.data(), upper2_.data(), pivots_.data())
                                : LAPACKE_dgbtrf_work(LAPACK_COL_MAJOR, n, n, below_, above_,
                                                      band_.data(), rows_, pivots_.data());
    // A positive info is an exactly zero pivot and a negative one a bad argument; both count as
    // failure.
    return info == 0;
}

void BandLu::Solve(double* rhs) {
    if (size_ == 0) {
        return;
    }
    const auto n = static_cast<lapack_int>(size_);
    if (tridiagonal_) {
        // One right-hand side with leading dimension n; the returned info is not looked at.
        LAPACKE_dgttrs_work(LAPACK_COL_MAJOR, 'N', n, 1, lower_.data(), diagonal_.data(),
                            upper_.data(), upper2_.data(), pivots_.data(), rhs, n);
    } else {
        LAPACKE_dgbtrs_work(LAPACK_COL_MAJOR, 'N', n, below_, above_, 1, band_.data(), rows_,
                            pivots_.data(), rhs, n);
    }
}
