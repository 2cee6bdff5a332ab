/*
 * Gives the tally's counts their names and slots, lays out the 64-bit words of a schema, and
 * converts reals to fixed-point units and back. A schema's constructor settles the layout once,
 * and its lookups and comparison then work from the stored quantities. A real enters a sum through
 * to_fixed; on the way out, quantity_units joins the words of a sum into one integer and
 * fixed_value rounds that to a double.
 */
#include "driver/engine/tally_schema.h"

#include <cmath>
#include <stdexcept>

namespace admixsweep {

namespace {

// The names of the direction counts, in DirectionKind order; the tally's
// kinds are three of them.
const char* const kDirectionNames[kDirectionKinds] = {"discordant", "spurious", "masked",
                                                      "undefined"};
constexpr int kTallyKindDirection[kTallyKinds] = {kDirectionDiscordant, kDirectionSpurious,
                                                  kDirectionUndefined};

}  // namespace

const char* tally_kind_name(int kind) {
    return kDirectionNames[kTallyKindDirection[kind]];
}

const char* direction_kind_name(int kind) {
    return kDirectionNames[kind];
}

std::int64_t direction_count(const DirectionCounts& c, int kind) {
    switch (kind) {
        case kDirectionDiscordant:
            return c.discordant;
        case kDirectionSpurious:
            return c.spurious;
        case kDirectionMasked:
            return c.masked;
        default:
            return c.undefined;
    }
}

int plane_slot(int k) {
    for (int s = 0; s < kPlaneSlots; ++s)
        if (plane_slot_parameter(s) == k) return s;
    return -1;
}

TallySchema::TallySchema() : TallySchema(std::vector<TallyQuantity>{}) {}

TallySchema::TallySchema(const std::vector<TallyQuantity>& more) {
    // The counts go in first, so their quantity numbers equal their TallyKind values and the name
    // check below also rejects an added "spurious".
    for (int kind = 0; kind < kTallyKinds; ++kind)
        quantities_.push_back({tally_kind_name(kind), QuantityKind::kCount, 0});
    for (const TallyQuantity& q : more) {
        if (q.name.empty() || find(q.name) >= 0)
            throw std::invalid_argument("tally quantity '" + q.name +
                                        "' is unnamed or named twice");
        const bool fixed = q.kind == QuantityKind::kFixedSum;
        if (fixed ? q.fraction_bits < 0 || q.fraction_bits > kMaxFractionBits
                  : q.fraction_bits != 0)
            throw std::invalid_argument("tally quantity '" + q.name + "' has a bad scale");
        quantities_.push_back(q);
    }
    // Running offsets: a fixed sum and then a count after the three counts start at words 3 and 6,
    // and words_ ends at 7.
    for (const TallyQuantity& q : quantities_) {
        first_word_.push_back(words_);
        words_ += q.words();
    }
}

int TallySchema::find(const std::string& name) const {
    for (int q = 0; q < quantities(); ++q)
        if (quantities_[q].name == name) return q;
    return -1;
}

bool TallySchema::operator==(const TallySchema& other) const {
    if (quantities() != other.quantities()) return false;
    for (int q = 0; q < quantities(); ++q) {
        const TallyQuantity &a = quantities_[q], &b = other.quantities_[q];
        // Word offsets need no comparison, since they follow from the kinds in order.
        if (a.name != b.name || a.kind != b.kind || a.fraction_bits != b.fraction_bits)
            return false;
    }
    return true;
}

std::int64_t to_fixed(double v, int fraction_bits) {
    // Scaling by a power of two is exact; so is the fraction a floor leaves.
    const double scaled = std::ldexp(v, fraction_bits);
    // Written as a negated <= so that NaN, which fails every comparison, throws too; the bound
    // also keeps the final cast within int64.
    if (!(std::fabs(scaled) <= 0x1p62))
        throw std::domain_error("to_fixed: a value outside the range of its fixed-point scale");
    // The floor makes fraction non-negative for either sign: -2.5 gives r = -3 and fraction 0.5,
    // and the odd r moves up to -2.
    double r = std::floor(scaled);
    const double fraction = scaled - r;
    // Ties to even, whatever the rounding mode.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(r, 2.0) != 0)) r += 1;
    return static_cast<std::int64_t>(r);
}

FixedUnits fixed_units(const std::int64_t* w, std::size_t stride) {
    // Products, not shifts: the words may be negative.
    constexpr FixedUnits kLimb = FixedUnits{1} << kFixedLimbBits;
    return static_cast<FixedUnits>(w[2 * stride]) * kLimb * kLimb +
           static_cast<FixedUnits>(w[stride]) * kLimb + w[0];
}

double fixed_value(FixedUnits units, int fraction_bits) {
    // Below 2^64 in magnitude, or rounded from its leading 64 bits with a
    // sticky bit for the rest: one rounding either way.
    const bool negative = units < 0;
    __extension__ typedef unsigned __int128 Magnitude;
    // Negated as unsigned, because the most negative 128-bit value has no positive counterpart in
    // the signed type.
    Magnitude m = negative ? -static_cast<Magnitude>(units) : static_cast<Magnitude>(units);
    int shift = 0;
    while ((m >> shift) >> 64 != 0) ++shift;
    std::uint64_t top = static_cast<std::uint64_t>(m >> shift);
    // Without the sticky bit, 2^65 + 2^12 + 1 (shift 2) would look like an exact tie and round
    // down to even instead of up.
    if (shift > 0 && (m & ((Magnitude{1} << shift) - 1)) != 0) top |= 1;
    const double magnitude = std::ldexp(static_cast<double>(top), shift - fraction_bits);
    return negative ? -magnitude : magnitude;
}

FixedUnits quantity_units(const std::int64_t* w, std::size_t stride,
                          const TallyQuantity& quantity) {
    // A count owns only w[0], so the words a stride further on must not be read for it.
    return quantity.kind == QuantityKind::kCount ? FixedUnits{w[0]} : fixed_units(w, stride);
}

}  // namespace admixsweep
