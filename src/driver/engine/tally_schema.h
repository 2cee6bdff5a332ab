#ifndef ADMIXSWEEP_TALLY_SCHEMA_H
#define ADMIXSWEEP_TALLY_SCHEMA_H

// What a tally keeps at every place of the grid (a level of a parameter, a
// cell of a two-parameter map) and at every critical value, in one place:
// the kinds of count and their names, how the splitting kernel packs them
// into one 64-bit word, and the slots of a plane's levels. The level tally,
// the maps, the checkpoints, the record, the MPI reduction and the Python
// module all take their layout and names from here.
//
// The kernel (kernel_plane.h) counts, per critical value c and with
// p = (X1 - c) * (X2 - c): opposite (p < 0), spurious (p < 0 and X1 > c) and
// undefined (p not a number). A tally keeps discordant = opposite +
// undefined (the point counts unless p >= 0), spurious and undefined; the
// masked count is discordant - spurious - undefined.

#include <cstdint>

#include "driver/engine/kernel/kernel_plane.h"
#include "driver/model/sweep_order.h"

namespace admixsweep {

// The kinds of count a tally keeps, in the order they lie in every array.
enum TallyKind : int { kTallyDiscordant, kTallySpurious, kTallyUndefined, kTallyKinds };

// The name of kind `kind` (0 <= kind < kTallyKinds) as files and columns
// write it: "discordant", "spurious", "undefined".
const char* tally_kind_name(int kind);

// The three counts of one place at one critical value.
struct TallyCounts {
    std::int64_t discordant, spurious, undefined;
};

// The kernel's three counts (opposite, spurious, undefined) as a tally's.
inline TallyCounts tally_counts(std::int64_t opposite, std::int64_t spurious,
                                std::int64_t undefined) {
    return {opposite + undefined, spurious, undefined};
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

}  // namespace admixsweep

#endif
