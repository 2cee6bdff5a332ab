#ifndef ADMIXSWEEP_MAP_SETUP_H
#define ADMIXSWEEP_MAP_SETUP_H

// Which two-parameter maps a run keeps: those of --map, or, when --maps or
// --maps-plot is asked for without --map, every pair of parameters with more
// than one value, as long as they stay small enough.

#include <string>
#include <vector>

#include "driver/engine/map_choice.h"
#include "driver/input/params.h"
#include "driver/programs/cli.h"

namespace admixsweep {

// The maps of a run of `table` (the table as read) with `options`: none when
// neither --maps nor --maps-plot is asked for; else options.maps, or every
// pair (choose_every_pair, map_choice.h). Returns 0, or 2 after
// `fail_usage` with the refusal (when `speak`; silently otherwise) when every
// pair would hold more than kMaxEveryPairCells cells (choose_every_pair's
// refusal), or --maps-plot would hold more than kMaxHeatmaps heatmaps
// (maps_plot.h).
int choose_maps(const char* program, const Options& options, const ParamTable& table,
                std::vector<MapPair>& maps, bool speak = true);

}  // namespace admixsweep

#endif
