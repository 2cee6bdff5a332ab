/*
 * Builds the tally schema that appends the power quantities to the counts, and handles what is
 * kept or formed beside the sums. Extremes are merged under a total order of difference and then
 * key, so partial results can be joined in any sequence. To travel between processes they are
 * flattened to 64-bit words, and the receiver rebuilds each one and passes it through the same
 * merge. Means are formed last, from the complete integer sums.
 */
#include "driver/engine/power_schema.h"

#include <cmath>
#include <cstring>

namespace admixsweep {

namespace {

const char* const kPowerNames[kPowerQuantities] = {
    "defined", "power_mixed", "power_averaged", "disagreement", "null_defined", "false_positive"};

bool is_fixed(int q) {
    return q != kPowerDefined && q != kPowerNullDefined;
}

// Whether (d, key) comes before the kept (e.difference, e.key) for the
// largest (sign 1) or the least (sign -1) difference.
bool before(const PowerPoint& a, const PowerPoint& b, int sign) {
    // Equal differences fall back to the smaller key for both signs, which makes the choice
    // independent of merge order.
    if (a.difference != b.difference)
        return sign > 0 ? a.difference > b.difference : a.difference < b.difference;
    return a.key < b.key;
}

// Compares bit patterns, so 0.0 and -0.0 differ here although before() treats them as equal.
bool same_point(const PowerPoint& a, const PowerPoint& b) {
    return a.key == b.key && std::memcmp(&a.difference, &b.difference, sizeof a.difference) == 0 &&
           std::memcmp(a.values, b.values, sizeof a.values) == 0;
}

}  // namespace

const char* power_quantity_name(int q) {
    return kPowerNames[q];
}

TallySchema power_schema() {
    std::vector<TallyQuantity> more;
    for (int q = 0; q < kPowerQuantities; ++q)
        more.push_back({kPowerNames[q],
                        is_fixed(q) ? QuantityKind::kFixedSum : QuantityKind::kCount,
                        is_fixed(q) ? kPowerFractionBits : 0});
    return TallySchema(more);
}

// The cheap tests come first, so a full schema is built for comparison only when the size and the
// first name's position already match.
bool has_power(const TallySchema& schema) {
    return schema.quantities() == kTallyKinds + kPowerQuantities &&
           schema.find(kPowerNames[0]) == power_quantity(0) && schema == power_schema();
}

void PowerExtreme::merge(const PowerExtreme& other) {
    if (!other.any) return;
    // An empty extreme holds difference 0, which must not compete: if the other set's largest
    // difference is -0.2, the 0 would wrongly win as the maximum.
    if (!any) {
        *this = other;
        return;
    }
    if (before(other.max, max, 1)) max = other.max;
    if (before(other.min, min, -1)) min = other.min;
}

bool PowerExtreme::operator==(const PowerExtreme& other) const {
    if (any != other.any) return false;
    return !any || (same_point(max, other.max) && same_point(min, other.min));
}

std::vector<std::uint64_t> pack_extremes(const std::vector<PowerExtreme>& extremes) {
    std::vector<std::uint64_t> words;
    auto bits = [](double v) {
        std::uint64_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    for (const PowerExtreme& e : extremes) {
        // An empty extreme still writes its full set of words, 1 + 2 * (3 + 16) = 39, so the
        // reader can step by a fixed size.
        words.push_back(e.any ? 1 : 0);
        for (const PowerPoint* p : {&e.max, &e.min}) {
            words.push_back(bits(p->difference));
            words.push_back(static_cast<std::uint64_t>(p->key >> 64));
            words.push_back(static_cast<std::uint64_t>(p->key));
            for (double v : p->values) words.push_back(bits(v));
        }
    }
    return words;
}

void merge_packed_extremes(const std::uint64_t* words, std::vector<PowerExtreme>& extremes) {
    auto real = [](std::uint64_t b) {
        double v;
        std::memcpy(&v, &b, sizeof v);
        return v;
    };
    for (PowerExtreme& kept : extremes) {
        PowerExtreme e;
        e.any = *words++ != 0;
        for (PowerPoint* p : {&e.max, &e.min}) {
            p->difference = real(*words++);
            // Widened before the shift, because the high word comes first and would not fit in 64
            // bits once moved up.
            p->key = static_cast<SweepKey>(*words++) << 64;
            p->key |= *words++;
            for (double& v : p->values) v = real(*words++);
        }
        kept.merge(e);
    }
}

PowerMeans power_means(std::int64_t defined, FixedUnits mixed, FixedUnits averaged,
                       FixedUnits disagreement, std::int64_t null_defined,
                       FixedUnits false_positive) {
    auto mean = [](FixedUnits sum, std::int64_t n) {
        return n > 0 ? fixed_value(sum, kPowerFractionBits) / static_cast<double>(n) : NAN;
    };
    PowerMeans m;
    m.defined = defined;
    m.null_defined = null_defined;
    m.power_mixed = mean(mixed, defined);
    m.power_averaged = mean(averaged, defined);
    // Subtracts the exact integers before rounding, so a small difference is not lost between two
    // rounded means. Sums worth 3 and 2 over 4 points give 0.25.
    m.power_difference = mean(mixed - averaged, defined);
    m.disagreement = mean(disagreement, defined);
    m.false_positive = mean(false_positive, null_defined);
    return m;
}

}  // namespace admixsweep
