#ifndef ADMIXSWEEP_MAP_SETUP_H
#define ADMIXSWEEP_MAP_SETUP_H

// Which two-parameter maps a run keeps: those of --map, or, when --maps or
// --maps-plot is asked for without --map, every pair of parameters with more
// than one value, as long as they stay small enough.

#include <string>
#include <vector>

#include "driver/engine/map_tally.h"
#include "driver/input/params.h"
#include "driver/programs/cli.h"

namespace admixsweep {

// The most cells (products count(x) * count(y), summed over the maps) that
// every pair may have when no --map names the pairs: each worker thread keeps
// its own maps, 3 counts per cell and critical value.
constexpr std::int64_t kMaxEveryPairCells = std::int64_t{1} << 18;

// The maps of a run of `table` (the table as read) with `options`: none when
// neither --maps nor --maps-plot is asked for; else options.maps, or every
// pair. Returns 0, or, when every pair would hold more than
// kMaxEveryPairCells cells, 2 after `fail_usage` with a message that names
// the parameters with more than one value, the cells and the largest maps,
// and asks for --map (when `speak`; silently otherwise).
int choose_maps(const char* program, const Options& options, const ParamTable& table,
                std::vector<MapPair>& maps, bool speak = true);

}  // namespace admixsweep

#endif
