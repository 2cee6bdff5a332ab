#ifndef ADMIXSWEEP_BREAKDOWN_TSV_H
#define ADMIXSWEEP_BREAKDOWN_TSV_H

// The breakdown as tab-separated text (--breakdown).

#include <cstdio>
#include <vector>

#include "driver/output/breakdown.h"

namespace admixsweep {

// Writes the breakdown as tab-separated text: the header
//   parameter symbol index value value_min value_max points discordant_5
//   discordant_1 proportion_5 proportion_1
// then one line per row: value_min and value_max the least and the greatest
// value that is a number, with "%.17g" so that they read back exactly ("nan"
// for both when no value is a number); the proportions (discordant / points)
// with "%.6f".
// Returns false when a write failed (errno set).
bool write_breakdown_tsv(std::FILE* out, const std::vector<BreakdownRow>& rows);

}  // namespace admixsweep

#endif
