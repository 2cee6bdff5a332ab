#ifndef ADMIXSWEEP_REPORT_H
#define ADMIXSWEEP_REPORT_H

#include <cstdint>
#include <cstdio>

#include "driver/engine/sweep.h"

namespace admixsweep {

// Writes the report line "%lf, %lf\n": the 5% and the 1% discordant counts
// divided by `points` (each converted to double before the division), then
// flushes. Returns false if the write or the flush failed (errno is set).
// `points` must be at least 1.
bool write_report(std::FILE* out, const Counts& counts, std::int64_t points);

}  // namespace admixsweep

#endif
