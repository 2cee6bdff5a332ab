#ifndef ADMIXSWEEP_TALLY_SCHEMA_H
#define ADMIXSWEEP_TALLY_SCHEMA_H

// What a tally keeps at every place of the grid (a level of a parameter, a
// cell of a two-parameter map) and at every critical value, in one place:
// the kinds of count and their names, how the splitting kernel packs them
// into one 64-bit word, the slots of a plane's levels, and the schema that
// says which quantities a tally holds and in how many 64-bit words. The level
// tally, the maps, the checkpoints, the record, the MPI reduction and the
// Python module all take their layout and names from here.
//
// The kernel (kernel_plane.h) counts, per critical value c and with
// p = (X1 - c) * (X2 - c): opposite (p < 0), spurious (p < 0 and X1 > c) and
// undefined (p not a number). A tally keeps discordant = opposite +
// undefined (the point counts unless p >= 0), spurious and undefined; the
// masked count is discordant - spurious - undefined.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/engine/kernel/kernel_plane.h"
#include "driver/engine/sweep.h"
#include "driver/model/sweep_order.h"

namespace admixsweep {

// The kinds of count a tally keeps, in the order they lie in every array.
enum TallyKind : int { kTallyDiscordant, kTallySpurious, kTallyUndefined, kTallyKinds };

// The name of kind `kind` (0 <= kind < kTallyKinds) as files and columns
// write it: "discordant", "spurious", "undefined".
const char* tally_kind_name(int kind);

// The four direction counts of a DirectionCounts (sweep.h), in the order of
// the columns of the tables and the members of the record.
enum DirectionKind : int {
    kDirectionDiscordant,
    kDirectionSpurious,
    kDirectionMasked,
    kDirectionUndefined,
    kDirectionKinds
};

// The name of direction count `kind` (0 <= kind < kDirectionKinds):
// "discordant", "spurious", "masked", "undefined".
const char* direction_kind_name(int kind);

// Count `kind` (0 <= kind < kDirectionKinds) of `c`.
std::int64_t direction_count(const DirectionCounts& c, int kind);

// The three counts of one place at one critical value.
struct TallyCounts {
    std::int64_t discordant, spurious, undefined;
};

// The kernel's three counts (opposite, spurious, undefined) as a tally's.
inline TallyCounts tally_counts(std::int64_t opposite, std::int64_t spurious,
                                std::int64_t undefined) {
    return {opposite + undefined, spurious, undefined};
}

// A tally's counts with the masked ones: discordant - spurious - undefined.
inline DirectionCounts direction_counts(const TallyCounts& c) {
    DirectionCounts d;
    d.discordant = c.discordant;
    d.spurious = c.spurious;
    d.undefined = c.undefined;
    d.masked = c.discordant - c.spurious - c.undefined;
    return d;
}

// A field of a packed SplitTally word (kernel_plane.h): kind `kind` (a
// SplitCount) in bits [kind * kSplitFieldBits, (kind + 1) * kSplitFieldBits).
constexpr std::int64_t kSplitFieldMask = (std::int64_t{1} << kSplitFieldBits) - 1;

inline std::int64_t split_field(std::int64_t packed, int kind) {
    return (packed >> (kind * kSplitFieldBits)) & kSplitFieldMask;
}

// The tally's counts of one packed word.
inline TallyCounts unpack_split(std::int64_t packed) {
    return tally_counts(split_field(packed, kSplitOpposite), split_field(packed, kSplitSpurious),
                        split_field(packed, kSplitUndefined));
}

// The word the kernel would pack for these counts (each below
// 2^kSplitFieldBits).
constexpr std::int64_t pack_split(std::int64_t opposite, std::int64_t spurious,
                                  std::int64_t undefined = 0) {
    return opposite + (spurious << kSplitFieldBits) + (undefined << (2 * kSplitFieldBits));
}

// The levels of one plane of a kernel batch, by slot: the inner nest (t, g,
// theta, p1, q1, p2, q2: slots 0..6), then the six penetrances in sweep
// order (slots 7..12). h(1), h(2) and N vary within a plane and have none.
constexpr int kPlaneInnerSlots = 7;
constexpr int kPlaneSlots = kPlaneInnerSlots + kPenetranceLevels;
inline constexpr int kPlaneInnerEntries[kPlaneInnerSlots] = {kT, kG, kTheta, kP1, kQ1, kP2, kQ2};

// The parameter (1..16) of slot s (0 <= s < kPlaneSlots).
inline int plane_slot_parameter(int s) {
    return s < kPlaneInnerSlots ? kPlaneInnerEntries[s] : kLevelEntry[s - kPlaneInnerSlots];
}

// The slot of parameter k among a plane's levels, or -1 for h(1), h(2), N.
int plane_slot(int k);

// ---- Quantities and the schema ----
//
// A tally keeps, at every place and critical value, a row of 64-bit words:
// each quantity of its schema in turn, a count in one word, a fixed-point
// sum in kFixedSumWords. Every word is summed as an int64 when tallies are
// merged (threads, MPI processes, a resumed checkpoint), so a merge is exact
// and its result does not depend on the order of the tallies merged.
//
// A further per-level quantity is a TallyQuantity in the schema the run's
// LevelTally is made with: the layout (level_tally.h, map_tally.h), the
// merge, the MPI sum and the checkpoint's lists (under the quantity's name)
// follow from the schema; what remains is where the sweep adds its values
// (add_quantity) and where an output reads them (quantity_units).

// How a quantity is held.
enum class QuantityKind {
    kCount,     // an exact number of grid points, one int64 word
    kFixedSum,  // a sum of reals, each rounded once to 2^-fraction_bits units
};

// A fixed-point sum lies in three words: w0 and w1, each non-negative (below
// 2^31 after every add_fixed), then w2 signed; its value in units is
// w2 * 2^62 + w1 * 2^31 + w0.
constexpr int kFixedSumWords = 3;
constexpr int kFixedLimbBits = 31;
// The largest scale: values in [-1, 1] to 2^-62.
constexpr int kMaxFractionBits = 62;

struct TallyQuantity {
    std::string name;  // as checkpoints (and later columns) write it
    QuantityKind kind = QuantityKind::kCount;
    // Fixed sums: the unit is 2^-fraction_bits (0..kMaxFractionBits), the
    // values 2^(62 - fraction_bits) at most in magnitude. Counts: 0.
    int fraction_bits = 0;

    int words() const { return kind == QuantityKind::kCount ? 1 : kFixedSumWords; }
};

// The quantities of a tally, in the order their words lie: first always the
// three counts (discordant, spurious, undefined: the TallyKind values are
// their quantity and word numbers), then any others. The program uses the
// default schema, the three counts alone.
class TallySchema {
  public:
    TallySchema();
    // The three counts, then `more` in order. Throws std::invalid_argument
    // when a name is empty or used twice, or a fixed sum's fraction_bits is
    // outside 0..kMaxFractionBits.
    explicit TallySchema(const std::vector<TallyQuantity>& more);

    int quantities() const { return static_cast<int>(quantities_.size()); }
    const TallyQuantity& quantity(int q) const { return quantities_[q]; }
    // The first word of quantity q (0 <= q < quantities()) in a row.
    int word(int q) const { return first_word_[q]; }
    // Words per place per critical value.
    int words() const { return words_; }
    // The quantity named `name`, or -1.
    int find(const std::string& name) const;

    bool operator==(const TallySchema& other) const;
    bool operator!=(const TallySchema& other) const { return !(*this == other); }

  private:
    std::vector<TallyQuantity> quantities_;
    std::vector<int> first_word_;
    int words_ = 0;
};

// ---- Fixed-point sums ----

// A sum of fixed-point values in units, exact. A GCC and Clang extension:
// a fixed sum of up to 2^63 values of magnitude 2^62 units needs 126 bits.
__extension__ typedef __int128 FixedUnits;

// v in units of 2^-fraction_bits, rounded to the nearest integer (ties to
// even). Domain: 0 <= fraction_bits <= kMaxFractionBits and v finite with
// |v| <= 2^(62 - fraction_bits) ([-1, 1] at 62). Accuracy: the result r has
// |r * 2^-fraction_bits - v| <= 2^-(fraction_bits + 1) (1.08e-19 at 62), and
// r is exact when v is a multiple of the unit (at 62 every double of
// magnitude at least 2^-10). A sum of n converted values is then within
// n * 2^-(fraction_bits + 1) of the exact sum of the values, whatever their
// order. Throws std::domain_error for NaN or a value out of range.
std::int64_t to_fixed(double v, int fraction_bits);

// Adds `units` (any int64: one converted value or a sum of some) to the fixed
// sum whose words lie at w[0], w[stride], w[2 * stride], leaving w0 and w1
// below 2^31 (carried into the next word). Domain: w0 and w1 non-negative.
// Exact, and the words depend only on the sum, as long as w0 and w1 stay
// below 2^62 (fewer than 2^31 sums merged) and w2 within int64 (fewer than
// 2^62 values of magnitude 2^62 units added in all).
inline void add_fixed(std::int64_t* w, std::size_t stride, std::int64_t units) {
    constexpr std::int64_t kLimb = (std::int64_t{1} << kFixedLimbBits) - 1;
    std::int64_t& w0 = w[0];
    std::int64_t& w1 = w[stride];
    std::int64_t& w2 = w[2 * stride];
    // units = a * 2^62 + b * 2^31 + c with b, c in [0, 2^31) (floor shifts).
    w0 += units & kLimb;
    w1 += ((units >> kFixedLimbBits) & kLimb) + (w0 >> kFixedLimbBits);
    w0 &= kLimb;
    w2 += (units >> (2 * kFixedLimbBits)) + (w1 >> kFixedLimbBits);
    w1 &= kLimb;
}

// The sum held by the words at w[0], w[stride], w[2 * stride] (any int64
// values: merged words are carried here), in units.
FixedUnits fixed_units(const std::int64_t* w, std::size_t stride);

// `units` * 2^-fraction_bits as the nearest double (ties to even): the sum of
// a fixed-point quantity rounded once.
double fixed_value(FixedUnits units, int fraction_bits);

// Adds `amount` to quantity `quantity` whose first word is at w[0] and whose
// further words (a fixed sum's) follow at w[stride], w[2 * stride]: a count
// adds `amount` points, a fixed sum `amount` units (add_fixed).
inline void add_quantity(std::int64_t* w, std::size_t stride, const TallyQuantity& quantity,
                         std::int64_t amount) {
    if (quantity.kind == QuantityKind::kCount)
        w[0] += amount;
    else
        add_fixed(w, stride, amount);
}

// The quantity so laid out, read: a count's points, a fixed sum's units.
FixedUnits quantity_units(const std::int64_t* w, std::size_t stride, const TallyQuantity& quantity);

}  // namespace admixsweep

#endif
