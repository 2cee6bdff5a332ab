#ifndef ADMIXSWEEP_LEVEL_TALLY_H
#define ADMIXSWEEP_LEVEL_TALLY_H

// Where the two tests disagree, as the sweep counts it: for every parameter k,
// every index i of its level and every critical value j of the run, how many
// of the grid points with that index are discordant at j, and how many of
// those are spurious and undefined (the masked ones are the rest; sweep.h).
//
// The sweep fills a LevelTally (one per worker thread, merged at the end:
// integer sums, so the result does not depend on the thread count); the
// breakdown's rows (driver/output/breakdown.h) join it with the grid values of
// each index.

#include <cstdint>
#include <vector>

#include "driver/engine/map_tally.h"
#include "driver/engine/sweep.h"
#include "driver/input/params.h"

namespace admixsweep {

// Counts per parameter k = 1..16, 0-based index i = 0..count(k)-1 and
// critical value j = 0..criticals()-1. All zero when made.
//
// The counts lie in one block, with a cache line of room before and after,
// so that the tallies of different threads never share a cache line.
class LevelTally {
  public:
    // The counts a tally keeps; masked = discordant - spurious - undefined.
    enum Kind { kDiscordant, kSpurious, kUndefined, kKinds };

    // Sized by the counts of `table` (a count below 1 counts as 0) and the
    // number of critical values (at least 1), with the two-parameter maps of
    // `maps` (map_tally.h) after the per-level counts.
    explicit LevelTally(const ParamTable& table, int criticals = 2,
                        const std::vector<MapPair>& maps = {});

    // A tally of the same shape, all zero.
    LevelTally zeroed() const;

    std::int32_t count(int k) const { return count_[k - 1]; }
    int criticals() const { return criticals_; }

    // The counts of `kind` at critical value j for parameter k, by index.
    std::int64_t* at(int k, int j, Kind kind) { return &data_[offset(k, j, kind)]; }
    const std::int64_t* at(int k, int j, Kind kind) const { return &data_[offset(k, j, kind)]; }

    // The four counts of index i of parameter k at critical value j.
    DirectionCounts counts(int k, int j, std::int32_t i) const;

    // Adds `discordant`, `spurious` and `undefined` points to index i of
    // parameter k at critical value j.
    void add(int k, std::int32_t i, int j, std::int64_t discordant, std::int64_t spurious,
             std::int64_t undefined) {
        std::int64_t* p = &data_[offset(k, j, kDiscordant) + i];
        p[0] += discordant;
        p[count_[k - 1]] += spurious;
        p[2 * static_cast<std::size_t>(count_[k - 1])] += undefined;
    }

    // Adds every count of `other`, which must have the same shape.
    void merge(const LevelTally& other);

    // Sums of the counts of parameter k over its indices, per critical value.
    // After a complete sweep these equal the sweep's Counts::critical for
    // every k.
    std::vector<DirectionCounts> totals(int k) const;

    // Where the maps' counts lie, and the counts (map_tally.h).
    const MapLayout& maps() const { return maps_; }
    std::int64_t* map_data() { return &data_[map_first_]; }
    const std::int64_t* map_data() const { return &data_[map_first_]; }

    // Every count (the maps' too), in one array of size() elements (with zero padding), for
    // summing tallies of the same shape element by element.
    std::int64_t* data() { return data_.data(); }
    std::size_t size() const { return data_.size(); }

  private:
    std::size_t offset(int k, int j, Kind kind) const {
        return first_[k - 1] + (static_cast<std::size_t>(j) * kKinds + kind) *
                                   static_cast<std::size_t>(count_[k - 1]);
    }

    int criticals_;
    std::vector<std::int64_t> data_;
    std::size_t first_[kParameterCount];  // parameter k from data_[first_[k - 1]]
    std::int32_t count_[kParameterCount];
    MapLayout maps_;
    std::size_t map_first_;
};

}  // namespace admixsweep

#endif
