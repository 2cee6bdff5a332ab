#ifndef ADMIXSWEEP_MAP_TALLY_H
#define ADMIXSWEEP_MAP_TALLY_H

// Where two parameters interact: for a pair of parameters (x, y), every index
// ix of x, every index iy of y and every critical value j, how many of the
// grid points with both indices are discordant at j, and how many of those
// are spurious and undefined (the masked ones are the rest; sweep.h), with
// any further quantities of the tally's schema (tally_schema.h).
//
// The words live in the LevelTally (level_tally.h) beside the per-level
// words, so that they are merged over threads, summed over MPI processes and
// saved in checkpoints with them. MapLayout says where each word lies;
// MapCredit (map_credit.h) is how the unit runner adds to them.

#include <cstdint>
#include <string>
#include <vector>

#include "driver/engine/sweep.h"
#include "driver/engine/tally_schema.h"
#include "driver/input/map_pair.h"
#include "driver/input/params.h"

namespace admixsweep {

// Every pair (x < y, in file order) of the parameters of `table` that have
// more than one value.
std::vector<MapPair> every_map_pair(const ParamTable& table);

// The number of words the maps of `pairs` keep at `criticals` critical
// values: criticals * schema.words() * count(x) * count(y) per pair (a count
// below 1 counts as 0).
std::int64_t map_counts(const ParamTable& table, const std::vector<MapPair>& pairs, int criticals,
                        const TallySchema& schema = TallySchema());

// How the words of the maps lie in one array: pair m, critical value j, word
// of the schema's row (tally_schema.h: the three counts first, a TallyKind
// each), then the cell, ix (0-based) times count(y) plus iy. The words of
// one quantity at one cell are cells(m) apart.
class MapLayout {
  public:
    MapLayout() = default;
    // Sized by the counts of `table` (a count below 1 counts as 0) and the
    // words of `schema`.
    MapLayout(const ParamTable& table, int criticals, const std::vector<MapPair>& pairs,
              const TallySchema& schema = TallySchema());

    const std::vector<MapPair>& pairs() const { return pairs_; }
    int criticals() const { return criticals_; }
    const TallySchema& schema() const { return schema_; }
    std::int32_t count(int k) const { return count_[k - 1]; }
    // Words in all.
    std::size_t size() const { return size_; }

    // The position of the first cell of pair m at critical value j and word
    // `word` (0 <= word < schema().words()).
    std::size_t at(std::size_t m, int j, int word) const {
        return first_[m] + (static_cast<std::size_t>(j) * words_ + word) * cells_[m];
    }
    // count(x) * count(y) of pair m.
    std::size_t cells(std::size_t m) const { return cells_[m]; }

  private:
    TallySchema schema_;
    std::vector<MapPair> pairs_;
    // Kept apart from the schema and the counts: at() lies on the maps'
    // crediting path, once per count added.
    std::vector<std::size_t> first_, cells_;
    std::size_t words_ = 0;
    std::int32_t count_[kParameterCount] = {};
    int criticals_ = 0;
    std::size_t size_ = 0;
};

// The counts of one cell of pair m: index ix of x and iy of y (0-based), at
// critical value j, of the array `data` laid out by `layout`.
DirectionCounts map_cell(const MapLayout& layout, const std::int64_t* data, std::size_t m, int j,
                         std::int32_t ix, std::int32_t iy);

// Quantity q of the layout's schema at that cell: points or units
// (quantity_units, tally_schema.h).
FixedUnits map_quantity(const MapLayout& layout, const std::int64_t* data, std::size_t m, int j,
                        std::int32_t ix, std::int32_t iy, int q);

}  // namespace admixsweep

#endif
