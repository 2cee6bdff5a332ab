#ifndef ADMIXSWEEP_MAPS_TSV_H
#define ADMIXSWEEP_MAPS_TSV_H

// The two-parameter maps as rows and as tab-separated text (--maps).

#include <cstdint>
#include <cstdio>
#include <vector>

#include "driver/engine/level_tally.h"
#include "driver/engine/map_tally.h"
#include "driver/output/breakdown.h"

namespace admixsweep {

// One cell of a map at one critical value.
struct MapRow {
    MapPair pair;
    std::int32_t x_index, y_index;  // 1-based
    ValueRange x_value, y_value;    // as the breakdown has them (level_values)
    double critical;
    std::int64_t points;  // grid points with both indices: the product of the other counts
    DirectionCounts counts;
};

// The rows of every map of `tally` (in its order), x index, y index
// (ascending) and critical value (in the order of `critical`, which has
// tally.criticals() values), for `table`, the table as read with every count
// at least 1 and `points` grid points.
std::vector<MapRow> map_rows(const ParamTable& table, std::int64_t points, const LevelTally& tally,
                             const std::vector<double>& critical);

// Writes the rows as tab-separated text, one observation per line: the header
//   x_symbol x_index x_value y_symbol y_index y_value critical points
//   discordant spurious masked undefined proportion
// then one line per row: a value as "%.17g" (so that it reads back exactly),
// "min..max" of the numbers for a level whose value moves, "nan" when none is
// a number and ";nan" appended when some are not; critical as
// round_trip_text (breakdown.h), proportion = discordant / points with "%.6f". Returns
// false when a write failed (errno set).
bool write_maps_tsv(std::FILE* out, const std::vector<MapRow>& rows);

}  // namespace admixsweep

#endif
