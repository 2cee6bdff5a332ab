#ifndef ADMIXSWEEP_DRY_RUN_H
#define ADMIXSWEEP_DRY_RUN_H

// What --dry-run prints: the ranges as written in the parameter file and the
// number of grid points, tab-separated:
//   parameter symbol low high count      (header)
//   1 t 0.1 0.9 3                        (one line per parameter, file order)
//   points 6912                          (last line)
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

}  // namespace admixsweep

#endif
