#include "driver/model/rejection_probability.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "driver/model/rejection_formula.h"
#include "driver/model/rejection_table.h"

namespace admixsweep {

double rejection_probability(double x, double c) {
    if (!(c > 0 && c <= std::numeric_limits<double>::max()))
        return std::numeric_limits<double>::quiet_NaN();
    return rejection_probability_sqrt(x, c, std::sqrt(c));
}

double rejection_probability_sqrt(double x, double c, double sqrt_c) {
    if (rejection_tabled(c)) return rejection_table_probability(x, c);
    // std::sqrt of a negative or NaN x is NaN, which the formula passes on.
    return rejection_formula<double, std::uint64_t>(x, std::sqrt(x), c, sqrt_c);
}

namespace {

std::uint64_t bits_of(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

double double_of(std::uint64_t b) {
    double v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

// The least double x in [low, DBL_MAX] with holds(x), for a predicate false
// at low and true at DBL_MAX that is upward closed in between (or low
// itself when holds(low)). Non-negative doubles order as their bit patterns.
template <class Predicate>
double least_where(double low, const Predicate& holds) {
    if (holds(low)) return low;
    std::uint64_t below = bits_of(low), at = bits_of(std::numeric_limits<double>::max());
    while (at - below > 1) {
        const std::uint64_t mid = below + (at - below) / 2;
        (holds(double_of(mid)) ? at : below) = mid;
    }
    return double_of(at);
}

}  // namespace

RejectionCritical rejection_critical(double c) {
    RejectionCritical k = rejection_thresholds(c);
    k.table = rejection_table_shared(c);
    return k;
}

RejectionCritical rejection_thresholds(double c) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (!(c > 0 && c <= std::numeric_limits<double>::max())) return {nan, nan, nan, nan, nullptr};
    RejectionCritical k;
    k.c = c;
    k.sqrt_c = std::sqrt(c);
    using rejection_formula_detail::kNegligible;
    // The formula's own tests, rounded as it rounds them (rejection_formula.h).
    // Not the first x where P == 1: where c is small the far tail can lift
    // 1 - 2^-53 to 1 and fall short again an ulp later, so that set is not
    // upward closed. From the first x where sqrt x - sqrt c reaches
    // kNegligible it is: Q there is below 1e-17, far under the 2^-54 that
    // 1 - Q needs to round to 1, whatever the roundings of the difference.
    k.one = least_where(c, [&](double x) {
        const double d = (x - c) / (std::sqrt(x) + k.sqrt_c);
        return d > 0 && d >= kNegligible;
    });
    k.near_only = least_where(c, [&](double x) {
        const double far = std::sqrt(x) + k.sqrt_c;
        return (x - c) / far >= 0 && far >= kNegligible;
    });
    return k;
}

void rejection_probability_batch(const double* x, int n, const RejectionCritical& k, double* out) {
    if (std::isnan(k.c)) {
        for (int i = 0; i < n; ++i) out[i] = std::numeric_limits<double>::quiet_NaN();
        return;
    }
    if (k.table) {
        for (int i = 0; i < n; ++i) out[i] = rejection_table_probability(*k.table, x[i]);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const double v = x[i];
        if (v >= k.one)
            out[i] = 1;
        else if (v >= k.near_only)
            out[i] =
                rejection_formula<double, std::uint64_t, false>(v, std::sqrt(v), k.c, k.sqrt_c);
        else
            out[i] = rejection_formula<double, std::uint64_t>(v, std::sqrt(v), k.c, k.sqrt_c);
    }
}

}  // namespace admixsweep
