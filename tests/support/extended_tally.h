#ifndef ADMIXSWEEP_TESTS_SUPPORT_EXTENDED_TALLY_H
#define ADMIXSWEEP_TESTS_SUPPORT_EXTENDED_TALLY_H

// A tally schema with quantities the program does not keep, to show that the
// layout, the merge and the checkpoint carry whatever a schema lists: the
// three counts, then a further count ("tested") and a fixed-point sum of a
// value in [-1, 1] ("score"). And grid points made up at random, added to
// every level and every map cell of a tally as the sweep would add them.

#include <cmath>
#include <cstdint>
#include <vector>

#include "driver/engine/level_tally.h"
#include "driver/engine/tally_schema.h"
#include "support/rng.h"

namespace admixsweep_test {

constexpr int kTestedQuantity = admixsweep::kTallyKinds;  // its quantity number
constexpr int kScoreQuantity = admixsweep::kTallyKinds + 1;

inline admixsweep::TallySchema extended_schema() {
    using admixsweep::QuantityKind;
    return admixsweep::TallySchema(
        {{"tested", QuantityKind::kCount, 0},
         {"score", QuantityKind::kFixedSum, admixsweep::kMaxFractionBits}});
}

// A real in [-1, 1] of any magnitude down to 2^-80, with both ends.
inline double draw_score(Rng& rng) {
    switch (rng.below(8)) {
        case 0:
            return 1.0;
        case 1:
            return -1.0;
        default:
            return (rng.chance(0.5) ? -1 : 1) * rng.uniform() * std::ldexp(1.0, -rng.below(80));
    }
}

// One grid point with its index per parameter (0-based), at every critical
// value of `tally`: counted discordant, spurious or undefined at random
// (spurious and undefined among the discordant), tested, and its score
// added. Adds it to every level and every map cell it lies in; `at5` and
// `at1` count it when discordant at the first two critical values.
struct MadeUpPoint {
    std::int32_t index[admixsweep::kParameterCount];
    std::vector<int> kind;  // per critical value: -1 concordant, else a TallyKind
    double score;
};

inline MadeUpPoint draw_point(Rng& rng, const admixsweep::LevelTally& tally) {
    MadeUpPoint p;
    for (int k = 1; k <= admixsweep::kParameterCount; ++k)
        p.index[k - 1] = tally.count(k) > 0 ? rng.below(tally.count(k)) : 0;
    for (int j = 0; j < tally.criticals(); ++j) p.kind.push_back(rng.below(4) - 1);
    p.score = draw_score(rng);
    return p;
}

// Adds `p` to `tally` (whose schema is extended_schema()); a parameter with
// no values has no place for it.
inline void add_point(admixsweep::LevelTally& tally, const MadeUpPoint& p, std::int64_t& at5,
                      std::int64_t& at1) {
    using namespace admixsweep;
    const std::int64_t score = to_fixed(p.score, kMaxFractionBits);
    const TallySchema& schema = tally.schema();
    for (int j = 0; j < tally.criticals(); ++j) {
        const int kind = p.kind[j];
        const std::int64_t d = kind >= 0, s = kind == kTallySpurious, u = kind == kTallyUndefined;
        if (j == 0) at5 += d;
        if (j == 1) at1 += d;
        for (int k = 1; k <= kParameterCount; ++k) {
            if (tally.count(k) == 0) continue;
            tally.add(k, p.index[k - 1], j, d, s, u);
            tally.add_quantity(k, p.index[k - 1], j, kTestedQuantity, 1);
            tally.add_quantity(k, p.index[k - 1], j, kScoreQuantity, score);
        }
        const MapLayout& layout = tally.maps();
        for (std::size_t m = 0; m < layout.pairs().size(); ++m) {
            const MapPair& pair = layout.pairs()[m];
            const std::size_t cell =
                static_cast<std::size_t>(p.index[pair.x - 1]) * layout.count(pair.y) +
                p.index[pair.y - 1];
            std::int64_t* row = tally.map_data() + cell;
            const std::size_t stride = layout.cells(m);
            const std::int64_t amounts[] = {d, s, u, 1, score};
            for (int q = 0; q < schema.quantities(); ++q)
                add_quantity(row + layout.at(m, j, schema.word(q)), stride, schema.quantity(q),
                             amounts[q]);
        }
    }
}

}  // namespace admixsweep_test

#endif
