#ifndef ADMIXSWEEP_CHECKPOINT_TALLY_H
#define ADMIXSWEEP_CHECKPOINT_TALLY_H

// The tally of a checkpoint (checkpoint_file.h): the members "breakdown" and
// "maps", written and read for any tally schema (tally_schema.h); a part of
// checkpoint_file.cpp, not for other files.
//
// At one place list (a parameter's indices, a map's cells) and critical
// value, the words are an object with a member per quantity of the schema,
// named as the schema names it: a count is the list of its points per
// place; a fixed sum the list of its kFixedSumWords words, each a list per
// place. For the default schema that is {"discordant": [...], "spurious":
// [...], "undefined": [...]}.

#include <nlohmann/json.hpp>

#include "driver/engine/level_tally.h"
#include "driver/engine/sweep.h"

namespace admixsweep {
namespace checkpoint_json {

// Member "breakdown": per parameter 1..16, {"critical": [the words at each
// critical value]}.
nlohmann::json breakdown_member(const LevelTally& tally);

// Member "maps" of a tally with maps: per map {"x": symbol, "y": symbol,
// "critical": [the words of its cells, x index major, at each critical
// value]}.
nlohmann::json maps_member(const LevelTally& tally);

// Reads member "breakdown" of `j` into `tally` (adding to its words), which
// must be shaped by the run's table, critical values and schema; refuses
// (Refused, checkpoint_json.h) a breakdown that is malformed or in which a
// parameter's discordant counts do not sum to `counts` (at5, at1).
void read_breakdown(const nlohmann::json& j, LevelTally& tally, const Counts& counts);

// Reads member "maps" (absent: no maps) into `tally`, whose maps must be the
// same pairs in the same order; refuses other maps, malformed ones and a map
// whose discordant counts do not sum to `counts`.
void read_maps(const nlohmann::json& j, LevelTally& tally, const Counts& counts);

// Member "power" of a tally with the power sums (power_schema.h): per
// critical value null (no point defined yet) or {"max": point, "min":
// point}, a point {"difference": bits, "key": [high, low], "values": [bits
// of entry 1..16]}, every double as its 64-bit pattern, so that a resumed
// run goes on from exactly the same extremes.
nlohmann::json power_member(const LevelTally& tally);

// Reads member "power" into the tally's extremes (merging); refuses a
// member that is absent or malformed.
void read_power(const nlohmann::json& j, LevelTally& tally);

}  // namespace checkpoint_json
}  // namespace admixsweep

#endif
