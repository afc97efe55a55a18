#pragma once

#include <cstddef>
#include <vector>

// A square band matrix with `below` diagonals under the main one and `above` over it (at most two
// each), factorized by LAPACK in double precision with partial pivoting: a tridiagonal matrix by
// its tridiagonal LU (dgttrf, no call per column), any other by its band LU (dgbtrf); solved with
// the matching dgttrs or dgbtrs. The storage is allocated once; every factorization reuses it.
class BandLu {
public:
    BandLu(std::size_t size, int below, int above);

    std::size_t Size() const { return size_; }
    // Zeroes every entry, the rows the factorization fills in included.
    void Clear();
    // The entry at (row, column) within the band.
    double& At(std::size_t row, std::size_t column) {
        if (tridiagonal_) {
            return row == column ? diagonal_[row] : (row > column ? lower_[column] : upper_[row]);
        }
        return band_[static_cast<std::size_t>(below_ + above_) + row - column +
                     column * static_cast<std::size_t>(rows_)];
    }
    // Factorizes in place; false when the matrix is singular or holds what is not a number.
    bool Factorize();
    // Overwrites rhs (Size() values) with the solution, after a successful Factorize.
    void Solve(double* rhs);

private:
    std::size_t size_;
    int below_;
    int above_;
    int rows_;  // LAPACK's leading dimension of the band storage: 2 below + above + 1
    bool tridiagonal_;
    std::vector<double> band_;
    std::vector<double> lower_;
    std::vector<double> diagonal_;
    std::vector<double> upper_;
    std::vector<double> upper2_;  // the second upper diagonal the pivoting fills in
    std::vector<int> pivots_;
};
