// The relaxation solve. Every value it stores is bit for bit what a plain loop over the sweep
// would give, with the same operations in the same order per point; the speed comes from doing
// them in a better place, from keeping the profiles in a cheaper form while they are solved, and
// from skipping extended work whose outcome a double estimate proves:
//  - the carrier exponentials of a sweep read only last sweep's potentials, so they are taken in
//    one batch before the serial Gauss-Seidel pass, which then makes no calls and keeps its values
//    and constants in the x87 registers;
//  - where the bulk has settled, an exponential's argument is so small that exp returns 1 + x, and
//    the batch takes that sum itself; the others go to the C library's exponential proper,
//    without the errno wrapper of its public entry (see LibraryExp.h);
//  - the step limits: a potential's change almost never reaches its limit, and late in a run a
//    polarization's almost always does. Double estimates with proven margins (StepEstimates.h)
//    settle both for nearly every point, so the potential pass stores the candidate without an
//    extended test and the polarization pass adds the signed step without computing the
//    candidate; the points they cannot settle are done in full;
//  - the divisions of the space charge and of the polarization term do not depend on the chain
//    through V[i-1], so the processor runs them beside it;
//  - a ferroelectric sweep is the plain loop's two passes, potentials then polarizations: one
//    fused pass keeps too many values live for the eight x87 registers and reloads them;
//  - an 80-bit store costs several times any other operation of a point, so during a solve the
//    potentials and polarizations live as exact pairs of doubles (see SplitPairs) and go
//    back into the model's long double profiles at the end; a pass whose values do not fit a
//    double is redone in long double and the solve stays there;
//  - the potential's convergence test runs on doubles in the SSE unit, beside the x87 registers;
//  - convergence asks whether any change reaches the threshold, which is the same question as
//    whether the largest change does, without a chain of comparisons from point to point; once a
//    change has reached it, the rest of the pass skips the test;
//  - Field and CoerciveField are outputs only (no sweep reads them), so they are derived once from
//    the final potentials instead of in every sweep;
//  - in an ordinary semiconductor the polarization stays the zero profile that InitializeProfiles
//    laid, so the polarization term is one constant;
//  - the outcome needs the largest changes of the last sweep only, and which sweep is last when
//    the budget runs out is known before it starts, so only that sweep keeps running maxima.

#include "engine/FastRelaxation.h"

#if BANDBENDING_FAST_RELAXATION

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/DiscreteModel.h"
#include "engine/Simulation.h"
#include "engine/StepEstimates.h"
#include "platform/LibraryExp.h"
#include "platform/NumberText.h"

namespace {

// The convergence thresholds are this fraction of the per-sweep limits.
constexpr long double kConvergenceFraction = static_cast<long double>(0.0001);

// The relaxation's model (DiscreteModel.h) and what the solve adds to it: the step limits, and
// what it derives from them once.
struct Constants : RelaxationModel {
    long double dVmax = 0;
    long double dPmax = 0;
    // With P all zero, (P[i+1] - P[i-1]) is +0 at every point and so is the whole term.
    long double zeroPolarizationTerm = 0;
    PolarizationStepEstimate stepEstimate;
};

// The carrier exponentials of a sweep read only last sweep's potentials, so they are taken in one
// batch first: a call inside the serial loop would force the x87 registers out to memory.
// Where the bulk has settled the arguments are below 2^-54 in magnitude (over a quarter of the
// points of the default semiconductor run), and for those the C library's exp returns 1 + x
// itself (glibc's tiny-argument path; the solver's tests check it on this library), so the batch
// takes that sum without the call. Everything else, 2^-54 and NaN included, goes to the C
// library's exponential proper, without the errno wrapper of its public entry (see LibraryExp.h):
// the same bits, two calls fewer.
template <class Voltages>
void CarrierExponentials(const Constants& k, Voltages v, double* e, std::size_t n) {
    for (std::size_t i = 1; i + 1 < n; ++i) {
        e[i] = k.ExponentArgument(v[i]);
    }
    const ExpFunction exponential = LibraryExp();
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double x = e[i];
        e[i] = std::fabs(x) < 0x1p-54 ? 1.0 + x : exponential(x);
    }
}

// Whether the largest change of a sweep stays below its threshold. Taking the largest value means
// a chain of comparisons from point to point; asking instead whether any change reaches the
// threshold gives the same answer (a NaN change counts in neither) without that chain. Only the
// sweep whose changes are reported (TrackLargest) pays for that chain.
template <bool TrackLargest>
struct ThresholdTest {
    long double threshold;
    bool reached = false;
    long double largest = 0;
    void Add(long double change) {
        reached |= change >= threshold;
        if constexpr (TrackLargest) {
            if (largest < change) {
                largest = change;
            }
        }
    }
    bool Below() const { return !reached && 0.0L < threshold; }
};

// The potential's changes are doubles, and a double reaches a long double threshold exactly when it
// reaches the smallest double at or above it (no double lies between the two), so that test runs
// in the SSE unit on doubles, beside the x87 chain instead of on its register stack. The largest
// double change widens to long double exactly.
template <bool TrackLargest>
struct DoubleThresholdTest {
    explicit DoubleThresholdTest(long double threshold)
        : wide(threshold), narrow(static_cast<double>(threshold)) {
        if (static_cast<long double>(narrow) < threshold) {
            narrow = std::nextafter(narrow, HUGE_VAL);
        }
    }
    long double wide;
    double narrow;
    bool reached = false;
    double largest = 0;
    void Add(double change) {
        reached |= change >= narrow;
        if constexpr (TrackLargest) {
            if (largest < change) {
                largest = change;
            }
        }
    }
    bool Below() const { return !reached && 0.0L < wide; }
};

// The potential of one point from its neighbours (the left one already of this sweep), its
// exponential and its polarization term, clipped to the step limit; `delta` is the unclipped
// change, which the convergence test asks about.
inline long double PotentialCandidate(const Constants& k, long double left, long double right,
                                      double exponential, long double pol) {
    return k.PointUpdate(left, right, k.SpaceCharge(exponential), pol);
}

inline long double ClipPotential(const Constants& k, long double candidate, long double old,
                                 long double& delta) {
    delta = candidate - old;
    if (std::fabs(delta) < k.dVmax) {
        return candidate;
    }
    if (delta > 0) {
        return old + k.dVmax;
    }
    return old - k.dVmax;
}

inline long double ClipPotential(const Constants& k, long double candidate, long double old) {
    long double delta;
    return ClipPotential(k, candidate, old, delta);
}

inline long double RelaxPotentialAt(const Constants& k, long double left, long double right,
                                    long double old, double exponential, long double pol,
                                    long double& delta) {
    return ClipPotential(k, PotentialCandidate(k, left, right, exponential, pol), old, delta);
}

// The largest |x[i]| of n finite doubles, in four independent running maxima of two lanes each.
inline double LargestMagnitude(const double* x, std::size_t n) {
    const __m128d sign = _mm_set1_pd(-0.0);
    __m128d m0 = _mm_setzero_pd();
    __m128d m1 = _mm_setzero_pd();
    __m128d m2 = _mm_setzero_pd();
    __m128d m3 = _mm_setzero_pd();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        m0 = _mm_max_pd(m0, _mm_andnot_pd(sign, _mm_loadu_pd(x + i)));
        m1 = _mm_max_pd(m1, _mm_andnot_pd(sign, _mm_loadu_pd(x + i + 2)));
        m2 = _mm_max_pd(m2, _mm_andnot_pd(sign, _mm_loadu_pd(x + i + 4)));
        m3 = _mm_max_pd(m3, _mm_andnot_pd(sign, _mm_loadu_pd(x + i + 6)));
    }
    const __m128d both = _mm_max_pd(_mm_max_pd(m0, m1), _mm_max_pd(m2, m3));
    double largest = std::max(_mm_cvtsd_f64(both), _mm_cvtsd_f64(_mm_unpackhi_pd(both, both)));
    for (; i < n; ++i) {
        largest = std::max(largest, std::fabs(x[i]));
    }
    return largest;
}

// The polarization term of an ordinary semiconductor: one constant.
struct ConstantTerm {
    long double value;
    long double At(const Constants&, std::size_t) const { return value; }
};

// Last sweep's polarization, in place in long double: each point is read and then overwritten by
// the polarization pass.
struct ExtendedPolarization {
    long double* __restrict p;
    long double Old(std::size_t i) const { return p[i]; }
    void Store(std::size_t i, long double value) const { p[i] = value; }
    void RepeatLast(std::size_t n) const { p[n - 1] = p[n - 2]; }
};

// An 80-bit store is several times slower than any other operation of a point, so while they are
// solved the potentials and polarizations live as pairs of doubles, the nearest double and what it
// exceeds the value by, whose difference is the long double exactly: that excess of a long double
// within double range has at most eleven significant bits, and both subtractions are exact.
// Subtracting the excess (rather than adding the rest) keeps the sign of a zero: -0 - (-0 - -0) is
// -0, while -0 + (-0 - -0) would be +0. When a value is out of double range, or so small that the
// excess underflows, the conversions raise the overflow, underflow or invalid flag of the x87 unit;
// the solve then redoes the pass in long double (see PolarizationStore::Relax). Sweeps read one
// pair of arrays and write the other, so the old values are still there for that.
struct SplitPairs {
    const double* __restrict hi;
    const double* __restrict lo;
    double* __restrict newHi;
    double* __restrict newLo;
    long double Old(std::size_t i) const {
        return static_cast<long double>(hi[i]) - static_cast<long double>(lo[i]);
    }
    void Store(std::size_t i, long double value) const {
        // The nearest double goes straight from the x87 register to its slot (fstl rounds as the
        // conversion does) and the excess is taken from there, instead of through a scratch slot.
        double& nearest = newHi[i];
        asm("fstl %0" : "=m"(nearest) : "t"(value));
        newLo[i] = static_cast<double>(static_cast<long double>(nearest) - value);
    }
    // The same three steps (fstl, fsubrl, fstpl) for a value nothing needs afterwards: the last
    // one pops it (hence the "st" clobber), so the compiler keeps no copy of it.
    void StoreLast(std::size_t i, long double value) const {
        asm("fstl %0\n\tfsubrl %0\n\tfstpl %1"
            : "=m"(newHi[i]), "=m"(newLo[i])
            : "t"(value)
            : "st");
    }
    void RepeatLast(std::size_t n) const {
        newHi[n - 1] = newHi[n - 2];
        newLo[n - 1] = newLo[n - 2];
    }
};

// The polarization term of a ferroelectric layer, from last sweep's polarization on both sides
// (P[i-1] is not updated until the polarization pass). Its division does not depend on the chain
// through V[i-1] either, and computing it here costs two loads where laying it in an array would
// cost an 80-bit store.
template <class Polarization>
struct PolarizationTerm {
    Polarization p;
    long double At(const Constants& k, std::size_t i) const {
        return k.PolarizationTerm(p.Old(i - 1), p.Old(i + 1));
    }
};

// The serial Gauss-Seidel pass; the unclipped changes, taken through double, go to the test. The
// space-charge divisions do not depend on the chain through V[i-1], so the processor overlaps them
// with it. Last sweep's V[i] was loaded as the right neighbour of point i-1 and is still in a
// register. Once a change has reached the threshold the sweep cannot have settled, so unless its
// largest change is wanted the rest of the pass skips the test.
template <bool TrackLargest, class Voltage, class Terms>
__attribute__((noinline)) bool RelaxPotential(const Constants& constants, Voltage v,
                                              const double* __restrict e, Terms pol, std::size_t n,
                                              long double threshold,
                                              long double* __restrict largest) {
    const Constants k = constants;
    DoubleThresholdTest<TrackLargest> test{threshold};
    long double left = v.Old(0);
    long double old = v.Old(1);
    std::size_t i = 1;
    for (; i + 1 < n; ++i) {
        const long double right = v.Old(i + 1);
        long double delta;
        const long double updated =
            RelaxPotentialAt(k, left, right, old, e[i], pol.At(k, i), delta);
        v.Store(i, updated);
        left = updated;
        old = right;
        test.Add(std::fabs(static_cast<double>(delta)));
        if constexpr (!TrackLargest) {
            if (test.reached) {
                ++i;
                break;
            }
        }
    }
    // With the potentials in pairs, the candidate is stored at once, and the step-limit test
    // compares its nearest double, just stored, with the old one's (see PotentialStepBound); only
    // a change that bound cannot clear is taken in extended precision, clipped and stored again.
    if constexpr (Voltage::kPairs) {
        const double within = PotentialStepBound(k.dVmax, LargestMagnitude(v.pairs.hi, n));
        for (; i + 1 < n; ++i) {
            const long double right = v.Old(i + 1);
            const long double candidate = PotentialCandidate(k, left, right, e[i], pol.At(k, i));
            v.Store(i, candidate);
            if (std::fabs(v.pairs.newHi[i] - v.pairs.hi[i]) < within) [[likely]] {
                left = candidate;
            } else {
                left = ClipPotential(k, candidate, v.Old(i));
                v.Store(i, left);
            }
        }
    }
    for (; i + 1 < n; ++i) {
        const long double right = v.Old(i + 1);
        long double delta;
        const long double updated =
            RelaxPotentialAt(k, left, right, old, e[i], pol.At(k, i), delta);
        v.Store(i, updated);
        left = updated;
        old = right;
    }
    if constexpr (TrackLargest) {
        *largest = test.largest;
    }
    return test.Below();
}

// Stores a polarization update clipped to the limits +-Prmax; returns the change actually applied.
template <class Polarization>
inline long double StoreWithinLimits(const Constants& k, const Polarization& p, std::size_t i,
                                     long double oldP, long double updated) {
    updated = k.LimitPolarization(updated);
    p.Store(i, updated);
    return std::fabs(oldP - updated);
}

// The polarization of one point follows the local field between it and its right neighbour, both
// of this sweep; returns the change actually applied.
template <class Polarization>
inline long double RelaxPolarizationAt(const Constants& k, const Polarization& p, std::size_t i,
                                       long double leftV, long double rightV) {
    const long double oldP = p.Old(i);
    const long double candidate = k.PolarizationCandidate(leftV, rightV);
    const long double dP = candidate - oldP;
    long double updated;
    if (std::fabs(dP) < k.dPmax) {
        updated = candidate;
    } else if (dP >= 0) {
        updated = oldP + k.dPmax;
    } else {
        updated = oldP - k.dPmax;
    }
    return StoreWithinLimits(k, p, i, oldP, updated);
}

// The polarization pass over this sweep's potentials, each loaded once; like the potential's, its
// test stops at the first change that reaches the threshold unless the largest is wanted.
template <bool TrackLargest, class Voltages, class Polarization>
__attribute__((noinline)) bool RelaxPolarization(const Constants& constants, Voltages v,
                                                 Polarization p, std::size_t n,
                                                 long double threshold,
                                                 long double* __restrict largest) {
    const Constants k = constants;
    ThresholdTest<TrackLargest> test{threshold};
    long double left = v[0];
    std::size_t i = 0;
    for (; i + 1 < n; ++i) {
        const long double right = v[i + 1];
        test.Add(RelaxPolarizationAt(k, p, i, left, right));
        left = right;
        if constexpr (!TrackLargest) {
            if (test.reached) {
                ++i;
                break;
            }
        }
    }
    for (; i + 1 < n; ++i) {
        const long double right = v[i + 1];
        RelaxPolarizationAt(k, p, i, left, right);
        left = right;
    }
    p.RepeatLast(n);
    if constexpr (TrackLargest) {
        *largest = test.largest;
    }
    return test.Below();
}

// Reads this sweep's potentials, of either kind.
struct ExtendedVoltages {
    const long double* __restrict v;
    long double operator[](std::size_t i) const { return v[i]; }
};

struct SplitVoltages {
    const double* __restrict hi;
    const double* __restrict lo;
    long double operator[](std::size_t i) const {
        return static_cast<long double>(hi[i]) - static_cast<long double>(lo[i]);
    }
};

// A split pass: where the estimate is sure the step limit applies (almost every point once the run
// is under way, see StepEstimates.h), the update is the old polarization plus or minus the step
// limit, x - y being x + (-y) in every case, and the candidate's divisions are not needed; only
// the clip to the limits and the change remain. Elsewhere the point is relaxed in full.
inline long double RelaxSplitPolarizationAt(const Constants& k, const SplitVoltages& v,
                                            const SplitPairs& p, const long double* steps,
                                            double decides, std::size_t i) {
    const int certain =
        CertainPolarizationStep(k.stepEstimate.slope, decides, v.hi[i], v.hi[i + 1], p.hi[i]);
    if (certain == 0) [[unlikely]] {
        return RelaxPolarizationAt(k, p, i, v[i], v[i + 1]);
    }
    const long double oldP = p.Old(i);
    long double updated = oldP + (certain < 0 ? steps[1] : steps[0]);
    if (std::fabs(p.hi[i]) <= k.stepEstimate.inside) [[likely]] {
        p.StoreLast(i, updated);
        return std::fabs(oldP - updated);
    }
    return StoreWithinLimits(k, p, i, oldP, updated);
}

template <bool TrackLargest>
__attribute__((noinline)) bool RelaxSplitPolarization(const Constants& constants, SplitVoltages v,
                                                      SplitPairs p, std::size_t n,
                                                      long double threshold,
                                                      long double* __restrict largest) {
    const Constants k = constants;
    if (!k.stepEstimate.usable) {
        return RelaxPolarization<TrackLargest, SplitVoltages, SplitPairs>(k, v, p, n, threshold,
                                                                          largest);
    }
    const long double steps[2] = {k.dPmax, -k.dPmax};
    const double decides =
        k.stepEstimate.Threshold(LargestMagnitude(v.hi, n), LargestMagnitude(p.hi, n));
    ThresholdTest<TrackLargest> test{threshold};
    std::size_t i = 0;
    for (; i + 1 < n; ++i) {
        test.Add(RelaxSplitPolarizationAt(k, v, p, steps, decides, i));
        if constexpr (!TrackLargest) {
            if (test.reached) {
                ++i;
                break;
            }
        }
    }
    for (; i + 1 < n; ++i) {
        RelaxSplitPolarizationAt(k, v, p, steps, decides, i);
    }
    p.RepeatLast(n);
    if constexpr (TrackLargest) {
        *largest = test.largest;
    }
    return test.Below();
}

// The x87 flags that tell a split value was not exact: invalid (infinity minus infinity), overflow
// and underflow. Nothing else in the program reads them. A pass that raises one for another reason
// (a change too large for a double, say) is redone in long double too, which costs time only.
constexpr unsigned kInexactSplitFlags = 0x01U | 0x08U | 0x10U;

void ClearX87Flags() {
    asm volatile("fnclex" ::: "memory");
}

bool X87FlagsRaised(unsigned flags) {
    unsigned short status = 0;
    asm volatile("fnstsw %0" : "=am"(status)::"memory");
    return (status & flags) != 0U;
}

// Where the polarizations live during a solve: pairs of doubles while every value fits, otherwise
// the model's long double profile.
class PolarizationStore {
public:
    PolarizationStore(const Constants& k, Profile& model) : model_(model) {
        const std::size_t n = model.size();
        bool finite = std::isfinite(k.dPmax) && std::isfinite(k.prmax);
        for (const long double value : model) {
            finite = finite && std::isfinite(value);
        }
        if (!finite) {
            return;
        }
        for (auto& half : hi_) {
            half.assign(n, 0.0);
        }
        for (auto& half : lo_) {
            half.assign(n, 0.0);
        }
        ClearX87Flags();
        const SplitPairs into{nullptr, nullptr, hi_[0].data(), lo_[0].data()};
        for (std::size_t i = 0; i < n; ++i) {
            into.Store(i, model[i]);
        }
        split_ = !X87FlagsRaised(kInexactSplitFlags);
    }

    bool Split() const { return split_; }
    SplitPairs Current() {
        return {hi_[current_].data(), lo_[current_].data(), hi_[1 - current_].data(),
                lo_[1 - current_].data()};
    }
    ExtendedPolarization Extended() { return {model_.data()}; }

    // Runs one polarization pass; a split pass that was not exact is redone in long double from
    // the values it read, and the rest of the solve stays in long double.
    template <bool TrackLargest, class Voltages>
    bool Relax(const Constants& k, Voltages v, long double threshold, long double* largest) {
        const std::size_t n = model_.size();
        if (split_) {
            ClearX87Flags();
            bool settled;
            if constexpr (std::is_same_v<Voltages, SplitVoltages>) {
                settled =
                    RelaxSplitPolarization<TrackLargest>(k, v, Current(), n, threshold, largest);
            } else {
                settled = RelaxPolarization<TrackLargest>(k, v, Current(), n, threshold, largest);
            }
            if (!X87FlagsRaised(kInexactSplitFlags)) {
                current_ = 1 - current_;
                return settled;
            }
            WriteBack();
            split_ = false;
        }
        return RelaxPolarization<TrackLargest>(k, v, Extended(), n, threshold, largest);
    }

    // Puts the current polarizations into the model's profile.
    void WriteBack() {
        if (split_) {
            const SplitPairs from = Current();
            for (std::size_t i = 0; i < model_.size(); ++i) {
                model_[i] = from.Old(i);
            }
        }
    }

private:
    Profile& model_;
    std::vector<double> hi_[2];
    std::vector<double> lo_[2];
    std::size_t current_ = 0;
    bool split_ = false;
};

// The potentials, in place in long double: the pass reads V[i+1] before it overwrites it.
struct ExtendedVoltage {
    static constexpr bool kPairs = false;
    long double* __restrict v;
    long double Old(std::size_t i) const { return v[i]; }
    void Store(std::size_t i, long double value) const { v[i] = value; }
};

// The potentials as pairs of doubles (see SplitPairs): the pass reads last sweep's pairs and writes
// this sweep's into the other pair of arrays, both of which hold the two fixed boundary values.
struct SplitVoltage {
    static constexpr bool kPairs = true;
    SplitPairs pairs;
    long double Old(std::size_t i) const { return pairs.Old(i); }
    void Store(std::size_t i, long double value) const { pairs.Store(i, value); }
};

// Where the potentials live during a solve: pairs of doubles while every value fits, otherwise the
// model's long double profile.
class VoltageStore {
public:
    explicit VoltageStore(const Constants& k, Profile& model) : model_(model) {
        const std::size_t n = model.size();
        bool finite = std::isfinite(k.dVmax);
        for (const long double value : model) {
            finite = finite && std::isfinite(value);
        }
        if (!finite || n < 2) {
            return;
        }
        for (std::size_t half = 0; half < 2; ++half) {
            hi_[half].assign(n, 0.0);
            lo_[half].assign(n, 0.0);
        }
        ClearX87Flags();
        for (std::size_t half = 0; half < 2; ++half) {
            const SplitPairs into{nullptr, nullptr, hi_[half].data(), lo_[half].data()};
            for (std::size_t i = 0; i < n; ++i) {
                into.Store(i, model[i]);
            }
        }
        split_ = !X87FlagsRaised(kInexactSplitFlags);
    }

    // Calls `use` with a reader of the current potentials.
    template <class Use>
    auto Read(Use use) {
        if (split_) {
            return use(SplitVoltages{hi_[current_].data(), lo_[current_].data()});
        }
        return use(ExtendedVoltages{model_.data()});
    }

    // Runs one potential pass; a split pass that was not exact is redone in long double from the
    // values it read, and the rest of the solve stays in long double.
    template <bool TrackLargest, class Terms>
    bool Relax(const Constants& k, const double* e, Terms terms, long double threshold,
               long double* largest) {
        const std::size_t n = model_.size();
        if (split_) {
            const SplitVoltage pairs{{hi_[current_].data(), lo_[current_].data(),
                                      hi_[1 - current_].data(), lo_[1 - current_].data()}};
            ClearX87Flags();
            const bool settled =
                RelaxPotential<TrackLargest>(k, pairs, e, terms, n, threshold, largest);
            if (!X87FlagsRaised(kInexactSplitFlags)) {
                current_ = 1 - current_;
                return settled;
            }
            WriteBack();
            split_ = false;
        }
        return RelaxPotential<TrackLargest>(k, ExtendedVoltage{model_.data()}, e, terms, n,
                                            threshold, largest);
    }

    // Puts the current potentials into the model's profile.
    void WriteBack() {
        if (split_) {
            const SplitVoltages from{hi_[current_].data(), lo_[current_].data()};
            for (std::size_t i = 0; i < model_.size(); ++i) {
                model_[i] = from[i];
            }
        }
    }

private:
    Profile& model_;
    std::vector<double> hi_[2];
    std::vector<double> lo_[2];
    std::size_t current_ = 0;
    bool split_ = false;
};

void DeriveField(const Constants& k, bool ferroelectric, Simulation& model) {
    const std::size_t n = model.Voltage.size();
    const long double* v = model.Voltage.data();
    long double* field = model.Field.data();
    long double* coercive = model.CoerciveField.data();
    for (std::size_t i = 0; i + 1 < n; ++i) {
        field[i] = k.FieldBetween(v[i], v[i + 1]);
    }
    field[n - 1] = field[n - 2];
    if (ferroelectric) {
        for (std::size_t i = 0; i + 1 < n; ++i) {
            coercive[i] = k.CoerciveOf(field[i]);
        }
        coercive[n - 1] = coercive[n - 2];
    }
}

// A library that returns with the upper halves of the AVX registers still in use (the GUI
// toolkit's start-up does) leaves every later SSE instruction of the thread waiting on them on
// Intel processors: the solve's double-precision exponentials then run several times slower.
// Clearing that state first costs one instruction and changes no value.
__attribute__((target("avx"))) void ClearUpperVectorStateAvx() {
    _mm256_zeroupper();
}

void ClearUpperVectorState() {
    if (__builtin_cpu_supports("avx")) {
        ClearUpperVectorStateAvx();
    }
}

// One sweep: the potential pass and, in a ferroelectric layer, the polarization pass, in the order
// of the plain loop. Returns whether both settled; with TrackLargest it also stores the largest
// changes in `changes`.
template <bool TrackLargest>
bool Sweep(const Constants& k, VoltageStore& voltage, PolarizationStore* polarization,
           double* exponentials, std::size_t n, long double voltageThreshold,
           long double polarizationThreshold, RelaxationOutcome& changes) {
    voltage.Read([&](auto v) {
        CarrierExponentials(k, v, exponentials, n);
        return 0;
    });
    if (polarization == nullptr) {
        return voltage.Relax<TrackLargest>(k, exponentials, ConstantTerm{k.zeroPolarizationTerm},
                                           voltageThreshold, &changes.lastVoltageChange);
    }
    const bool potentialSettled =
        polarization->Split()
            ? voltage.Relax<TrackLargest>(k, exponentials,
                                          PolarizationTerm<SplitPairs>{polarization->Current()},
                                          voltageThreshold, &changes.lastVoltageChange)
            : voltage.Relax<TrackLargest>(
                  k, exponentials, PolarizationTerm<ExtendedPolarization>{polarization->Extended()},
                  voltageThreshold, &changes.lastVoltageChange);
    const bool polarizationSettled = voltage.Read([&](auto v) {
        return polarization->Relax<TrackLargest>(k, v, polarizationThreshold,
                                                 &changes.lastPolarizationChange);
    });
    return potentialSettled && polarizationSettled;
}

}  // namespace

RelaxationOutcome RelaxFast(Simulation& model, ProgressReport& progress) {
    model.CheckSolvable();
    model.InitializeProfiles();
    const long double budget = model.SweepBudget();

    const std::size_t n = model.Voltage.size();
    const bool ferroelectric = model.IsFerroelectric();
    Constants k{};
    static_cast<RelaxationModel&>(k) = RelaxationModel::Of(model);
    k.dVmax = model.MaxIncrementOfVoltage;
    k.dPmax = model.MaxIncrementOfRemanentPolarization;
    const long double voltageThreshold = kConvergenceFraction * k.dVmax;
    const long double polarizationThreshold = kConvergenceFraction * k.dPmax;
    k.zeroPolarizationTerm = k.PolarizationTerm(0.0L, 0.0L);
    k.stepEstimate = MakePolarizationStepEstimate(k.negPrmax, k.dx, k.ecmax, k.dPmax);

    RelaxationOutcome outcome;
    outcome.ferroelectric = ferroelectric;
    outcome.voltageThreshold = voltageThreshold;
    outcome.polarizationThreshold = ferroelectric ? polarizationThreshold : 0.0L;
    // The sweep the budget ends on, if the solve gets there: the largest index the loop's test
    // lets through. A budget of 0 or less lets none through, and -1 is no index.
    const std::int64_t lastSweep =
        budget > 0 ? static_cast<std::int64_t>(std::ceil(budget)) - 1 : std::int64_t{-1};
    RelaxationOutcome last;

    std::vector<double> exponentials(n);
    ClearUpperVectorState();
    std::optional<PolarizationStore> polarization;
    if (ferroelectric) {
        polarization.emplace(k, model.RemanentPolarization);
    }
    PolarizationStore* storedPolarization = polarization ? &*polarization : nullptr;
    VoltageStore voltage(k, model.Voltage);

    progress.Show();
    try {
        // budget + 1 <= 4e18 + 1 fits a 64-bit integer; the cast truncates toward zero. A negative
        // budget (a negative repeat count) runs no sweep and shows an empty range.
        const long double top = budget + 1.0L;
        progress.SetMax(top > 0 ? static_cast<std::int64_t>(top) : 0);
        progress.Reset();
        std::int64_t sweep = 0;
        bool swept = false;
        while (static_cast<long double>(sweep) < budget) {
            progress.Step();
            swept = true;
            const bool converged =
                sweep == lastSweep
                    ? Sweep<true>(k, voltage, storedPolarization, exponentials.data(), n,
                                  voltageThreshold, polarizationThreshold, last)
                    : Sweep<false>(k, voltage, storedPolarization, exponentials.data(), n,
                                   voltageThreshold, polarizationThreshold, last);
            if (converged) {
                outcome.converged = true;
                break;
            }
            ++sweep;
        }
        // Converged, the sweep that settled is counted too; otherwise the counter stopped at the
        // budget, one past the last sweep.
        outcome.sweeps = outcome.converged ? sweep + 1 : sweep;
        if (!outcome.converged) {
            outcome.lastVoltageChange = last.lastVoltageChange;
            outcome.lastPolarizationChange = last.lastPolarizationChange;
        }
        voltage.WriteBack();
        if (storedPolarization != nullptr) {
            storedPolarization->WriteBack();
        }
        if (swept) {
            DeriveField(k, ferroelectric, model);
        }
    } catch (...) {
        voltage.WriteBack();
        if (storedPolarization != nullptr) {
            storedPolarization->WriteBack();
        }
        progress.Close();
        throw;
    }
    progress.Close();
    return outcome;
}

#endif  // BANDBENDING_FAST_RELAXATION
