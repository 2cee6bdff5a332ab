#ifndef ADMIXSWEEP_POWER_TABLE_H
#define ADMIXSWEEP_POWER_TABLE_H

// The power table of --power: per critical value, the means of the rejection
// probabilities over the whole grid (power_schema.h), the largest and the
// least difference and where they lie, the false-positive rate of the null
// companions and the test's nominal level.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "driver/engine/level_tally.h"
#include "driver/engine/power_schema.h"
#include "driver/model/critical_values.h"

namespace admixsweep {

struct PowerRow {
    double critical;
    std::int64_t points;  // grid points
    PowerMeans means;     // over the whole grid
    PowerExtreme extreme;
    double nominal;  // P(0, critical)
};

// The rows of `tally` (with the power schema, at the values of `critical`,
// of a sweep of `points` grid points), one per critical value in order.
std::vector<PowerRow> power_rows(const LevelTally& tally, std::int64_t points,
                                 const std::vector<CriticalValue>& critical);

// The means of index i of parameter k at critical value j of `tally` (with
// the power schema).
PowerMeans power_means_at(const LevelTally& tally, int k, int j, std::int32_t i);

// The means of the cell (ix, iy) (0-based) of map m at critical value j of
// `tally` (with the power schema).
PowerMeans map_power_means(const LevelTally& tally, std::size_t m, int j, std::int32_t ix,
                           std::int32_t iy);

// The power columns of the breakdown's and the maps' rows, each after a tab:
// "\tdefined\tpower_mixed\tpower_averaged\tpower_difference\tdisagreement"
// "\tnull_defined\tfalse_positive"; and their values (counts as integers,
// means with "%.17g", "nan" for a mean of no point), with the line feed.
const char* power_columns_header();
bool write_power_columns(std::FILE* out, const PowerMeans& m);

// The header of the table's columns, tab-separated, from "critical" to
// "nominal", with a newline.
const char* power_tsv_header();

// The table: the header, then one line per row: critical as round_trip_text,
// the counts as integers, every other real with "%.17g" ("nan" for a mean of
// no point). False when a write failed.
bool write_power_tsv(std::FILE* out, const std::vector<PowerRow>& rows);

}  // namespace admixsweep

#endif
