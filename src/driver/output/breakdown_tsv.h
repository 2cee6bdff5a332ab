#ifndef ADMIXSWEEP_BREAKDOWN_TSV_H
#define ADMIXSWEEP_BREAKDOWN_TSV_H

// The breakdown as tab-separated text (--breakdown).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/output/breakdown.h"

namespace admixsweep {

// Writes the breakdown as tab-separated text, one observation per line (the
// tidy layout): the header
//   parameter symbol index value value_min value_max critical points
//   discordant spurious masked undefined proportion alpha
// then one line per row: value as value_text, value_min and value_max the
// range of the values that are numbers with "%.17g" ("nan" for both when no
// value is one), then the count columns (write_count_columns), and when the
// rows have power means, the power columns (power_table.h). Returns false
// when a write failed (errno set).
bool write_breakdown_tsv(std::FILE* out, const std::vector<BreakdownRow>& rows);

// The names of the columns both tables end with, tab-separated, and the line
// feed: "critical\tpoints\tdiscordant\tspurious\tmasked\tundefined\t"
// "proportion\talpha\n" (the counts named as tally_schema.h names them).
std::string count_columns_header();

// The columns both tables end with, and the line feed:
//   critical points discordant spurious masked undefined proportion alpha
// critical as round_trip_text, proportion = discordant / points with "%.6f",
// alpha (the level `critical` came from) as round_trip_text, empty when it is
// NaN (a critical value given as such). alpha comes last so that every column
// before it keeps its place for readers that index by position. Returns false
// when the write failed.
// With end_line false, the line feed is left for columns that follow.
bool write_count_columns(std::FILE* out, double critical, double alpha, std::int64_t points,
                         const DirectionCounts& c, bool end_line = true);

}  // namespace admixsweep

#endif
