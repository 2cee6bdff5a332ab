#ifndef ADMIXSWEEP_MAPS_TSV_H
#define ADMIXSWEEP_MAPS_TSV_H

// The two-parameter maps as rows and as tab-separated text (--maps).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/engine/level_tally.h"
#include "driver/engine/map_tally.h"
#include "driver/engine/power_schema.h"
#include "driver/output/breakdown.h"

namespace admixsweep {

// One cell of a map at one critical value.
struct MapRow {
    MapPair pair;
    std::int32_t x_index, y_index;  // 1-based
    ValueRange x_value, y_value;    // as the breakdown has them (level_values)
    double critical;
    double alpha;         // the level `critical` came from; NaN for a value given as such
    std::int64_t points;  // grid points with both indices: the product of the other counts
    DirectionCounts counts;
    bool has_power = false;  // the tally has the power sums (--power): `power` holds
    PowerMeans power;        // the cell's means (power_schema.h)
};

// The rows of every map of `tally` (in its order), x index, y index
// (ascending) and critical value (in the order of `critical`, which has
// tally.criticals() values, each with its alpha), for `table`, the table as
// read with every count at least 1 and `points` grid points.
std::vector<MapRow> map_rows(const ParamTable& table, std::int64_t points, const LevelTally& tally,
                             const std::vector<CriticalValue>& critical);

// The text of a map's value column: "%.17g" of the value (so that it reads
// back exactly), "min..max" of the numbers for a level whose value moves,
// "nan" when none is a number and ";nan" appended when some are not.
std::string map_value_text(const ValueRange& value);

// Writes the rows as tab-separated text, one observation per line: the header
//   x_symbol x_index x_value y_symbol y_index y_value critical points
//   discordant spurious masked undefined proportion alpha
// then one line per row: the values as map_value_text, then the count
// columns (write_count_columns, breakdown_tsv.h). When the rows have power
// means, the power columns (power_table.h) follow alpha, as in the
// breakdown. Returns false when a write
// failed (errno set).
bool write_maps_tsv(std::FILE* out, const std::vector<MapRow>& rows);

}  // namespace admixsweep

#endif
