#ifndef ADMIXSWEEP_DRY_RUN_H
#define ADMIXSWEEP_DRY_RUN_H

// What --dry-run prints: the ranges as written in the parameter file and the
// number of grid points, tab-separated:
//   parameter symbol low high count      (header)
//   1 t 0.1 0.9 3                        (one line per parameter, file order)
//   points 6912
//   estimate about 3.4 s on 8 threads    (last line; a sweep's time,
//                                         estimated from a short sample)
// Reals in the shortest form that reads back to the same double ("nan",
// "inf", "-inf" when not finite), counts and points as integers.

#include <cstdint>
#include <cstdio>
#include <string>

#include "driver/input/params.h"

namespace admixsweep {

// `v` in the shortest decimal form that reads back to the same double, e.g.
// "0.1", "1e+300", "-0"; "nan", "inf" or "-inf" when it is not finite.
std::string shortest_real(double v);

// Writes the listing of `written` (the ranges as written) and `points`.
// Returns false when a write failed (errno set).
bool write_dry_run(std::FILE* out, const ParamTable& written, std::int64_t points);

// `seconds` (finite, above 0) with two significant digits, and for a long
// time the same in larger units: "0.012 s", "3.4 s", "1200 s (20 min)",
// "86000 s (24 h)", "350000 s (4.1 days)", "840000000 s (27 years)".
std::string estimate_text(double seconds);

// Writes the estimate's line, "estimate\tabout <estimate_text> on <threads>
// thread(s)\n". Returns false when a write failed (errno set).
bool write_dry_run_estimate(std::FILE* out, double seconds, int threads);

}  // namespace admixsweep

#endif
