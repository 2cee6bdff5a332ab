#ifndef ADMIXSWEEP_POWER_SCHEMA_H
#define ADMIXSWEEP_POWER_SCHEMA_H

// The power sums of --power as quantities of a tally (tally_schema.h), and
// the grid points of the largest and the least difference of power.
//
// At every place (a level of a parameter, or the whole grid) and critical
// value c the tally keeps, over the points whose X1 and X2 are both defined
// (neither NaN nor below 0):
//   defined        their number;
//   power_mixed    the sum of P1 = P(X1, c)            (fixed, 2^-62 units);
//   power_averaged the sum of P2 = P(X2, c)            (fixed);
//   disagreement   the sum of P1 (1 - P2) + P2 (1 - P1) (fixed);
// and over the points whose null companion (the same point with h(1) = p1,
// h(2) = p2) has a defined admixed statistic X1_0:
//   null_defined   their number;
//   false_positive the sum of P(X1_0, c)                (fixed).
// Each probability is rounded once to an integer number of 2^-62 units
// (power_tally.h), so every sum is an exact integer and does not depend on
// the order of addition: threads, units, processes and resumes give the same
// words. The sum of P1 - P2 is power_mixed - power_averaged, exactly. Means
// are formed once, from the whole sums (power_means).

#include <cstdint>
#include <vector>

#include "driver/engine/kernel/power_tally.h"
#include "driver/engine/tally_schema.h"
#include "driver/input/params.h"

namespace admixsweep {

// The quantities of the power sums, in their order after the three counts.
enum PowerQuantity : int {
    kPowerDefined,
    kPowerMixedSum,
    kPowerAveragedSum,
    kPowerDisagreementSum,
    kPowerNullDefined,
    kPowerFalsePositiveSum,
    kPowerQuantities
};

// The name of power quantity `q` (0 <= q < kPowerQuantities).
const char* power_quantity_name(int q);

// The three counts, then the six power quantities.
TallySchema power_schema();

// Whether `schema` holds the power quantities (then quantity
// kTallyKinds + q is power quantity q).
bool has_power(const TallySchema& schema);

// The quantity number of power quantity q in a schema that has power.
constexpr int power_quantity(int q) {
    return kTallyKinds + q;
}

// A grid point at which P1 - P2 is largest or least: the difference, the
// point's place in sweep order and its sixteen values (entry k at
// values[k - 1]).
struct PowerPoint {
    double difference = 0;
    SweepKey key = 0;
    double values[kParameterCount] = {};
};

// The largest and the least difference of a set of points at one critical
// value, each the first in sweep order among equal differences.
struct PowerExtreme {
    bool any = false;  // the set had a defined point
    PowerPoint max, min;

    // Takes the points of `other` into account; the result does not depend
    // on the order of merging.
    void merge(const PowerExtreme& other);
    bool operator==(const PowerExtreme& other) const;
};

// The extremes of each critical value as kPackedExtremeWords 64-bit words
// each (for sending between processes): whether any, then of the largest and
// of the least the difference's bits, the key's high and low words and the
// bits of the sixteen values.
constexpr std::size_t kPackedExtremeWords = 1 + 2 * (3 + kParameterCount);
std::vector<std::uint64_t> pack_extremes(const std::vector<PowerExtreme>& extremes);

// Merges extremes.size() packed extremes at `words` into `extremes`.
void merge_packed_extremes(const std::uint64_t* words, std::vector<PowerExtreme>& extremes);

// The means of one place at one critical value, from its sums: NaN where no
// point was defined (power) or no companion was (false_positive).
struct PowerMeans {
    std::int64_t defined = 0, null_defined = 0;
    double power_mixed, power_averaged, power_difference, disagreement, false_positive;
};

// Means from the sums (units of 2^-kPowerFractionBits): each mean is the
// sum rounded once to the nearest double, divided by its count.
PowerMeans power_means(std::int64_t defined, FixedUnits mixed, FixedUnits averaged,
                       FixedUnits disagreement, std::int64_t null_defined,
                       FixedUnits false_positive);

// Adds `amount` units (any PowerUnits within a fixed sum's range) to the fixed
// sum at w[0], w[stride], w[2 * stride] (tally_schema.h's layout).
inline void add_fixed_wide(std::int64_t* w, std::size_t stride, PowerUnits amount) {
    // amount = high * 2^62 + low with 0 <= low < 2^62: low through add_fixed
    // (its carries), high straight to the top word, whose weight is 2^62.
    // (Shifts and masks, not a 128-bit division: this is on the crediting
    // path of every kernel call. The right shift of a negative value is
    // arithmetic in GCC and Clang.)
    constexpr PowerUnits kLow = (PowerUnits{1} << 62) - 1;
    add_fixed(w, stride, static_cast<std::int64_t>(amount & kLow));
    w[2 * stride] += static_cast<std::int64_t>(amount >> 62);
}

}  // namespace admixsweep

#endif
