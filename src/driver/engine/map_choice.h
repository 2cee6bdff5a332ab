#ifndef ADMIXSWEEP_MAP_CHOICE_H
#define ADMIXSWEEP_MAP_CHOICE_H

// Which two-parameter maps a run keeps when none is named: every pair of
// parameters with more than one value, as long as they stay small enough
// (each worker thread keeps its own maps, 3 counts per cell and critical
// value).

#include <cstdint>
#include <string>
#include <vector>

#include "driver/engine/map_tally.h"
#include "driver/input/params.h"

namespace admixsweep {

// The most cells (products count(x) * count(y), summed over the maps) that
// every pair may have when no map is named.
constexpr std::int64_t kMaxEveryPairCells = std::int64_t{1} << 18;

// Sets `maps` to every_map_pair(table) and returns true when they hold at
// most kMaxEveryPairCells cells. Otherwise clears `maps`, sets `refusal` to a
// one-line message that names the parameters with more than one value, the
// cells and the three largest maps and asks for --map, and returns false.
bool choose_every_pair(const ParamTable& table, std::vector<MapPair>& maps, std::string& refusal);

}  // namespace admixsweep

#endif
