#ifndef ADMIXSWEEP_LEVEL_TALLY_H
#define ADMIXSWEEP_LEVEL_TALLY_H

// Where the two tests disagree, as the sweep counts it: for every parameter k,
// every index i of its level and every critical value j of the run, how many
// of the grid points with that index are discordant at j, and how many of
// those are spurious and undefined (the masked ones are the rest; sweep.h),
// with any further quantities of its schema (tally_schema.h).
//
// The sweep fills a LevelTally (one per worker thread, merged at the end:
// integer sums, so the result does not depend on the thread count); the
// breakdown's rows (driver/output/breakdown.h) join it with the grid values of
// each index.

#include <cstdint>
#include <vector>

#include "driver/engine/map_tally.h"
#include "driver/engine/power_schema.h"
#include "driver/engine/sweep.h"
#include "driver/engine/tally_schema.h"
#include "driver/input/params.h"

namespace admixsweep {

// The words of the schema's quantities per parameter k = 1..16, 0-based index
// i = 0..count(k)-1 and critical value j = 0..criticals()-1. All zero when
// made.
//
// Parameter k's words lie by critical value, then word of the schema's row
// (tally_schema.h: the three counts first), then index: word w of index i at
// critical value j is at(k, j, w)[i], and the words of one quantity at one
// place are count(k) apart. The words lie in one block, with a cache line of
// room before and after, so that the tallies of different threads never share
// a cache line.
class LevelTally {
  public:
    // Sized by the counts of `table` (a count below 1 counts as 0), the
    // number of critical values (at least 1) and the words of `schema`, with
    // the two-parameter maps of `maps` (map_tally.h) after the per-level
    // words.
    explicit LevelTally(const ParamTable& table, int criticals = 2,
                        const std::vector<MapPair>& maps = {},
                        const TallySchema& schema = TallySchema());

    // A tally of the same shape, all zero.
    LevelTally zeroed() const;

    std::int32_t count(int k) const { return count_[k - 1]; }
    int criticals() const { return criticals_; }
    const TallySchema& schema() const { return maps_.schema(); }

    // Word `word` (0 <= word < schema().words(); a TallyKind for the three
    // counts) at critical value j for parameter k, by index.
    std::int64_t* at(int k, int j, int word) { return &data_[offset(k, j, word)]; }
    const std::int64_t* at(int k, int j, int word) const { return &data_[offset(k, j, word)]; }

    // The four counts of index i of parameter k at critical value j.
    DirectionCounts counts(int k, int j, std::int32_t i) const;

    // Adds `discordant`, `spurious` and `undefined` points to index i of
    // parameter k at critical value j.
    void add(int k, std::int32_t i, int j, std::int64_t discordant, std::int64_t spurious,
             std::int64_t undefined) {
        std::int64_t* p = &data_[offset(k, j, kTallyDiscordant) + i];
        p[0] += discordant;
        p[count_[k - 1]] += spurious;
        p[2 * static_cast<std::size_t>(count_[k - 1])] += undefined;
    }

    // Adds `amount` (points of a count, units of a fixed sum: add_quantity)
    // to quantity q of the schema at index i of parameter k and critical
    // value j.
    void add_quantity(int k, std::int32_t i, int j, int q, std::int64_t amount) {
        admixsweep::add_quantity(at(k, j, schema().word(q)) + i, count_[k - 1],
                                 schema().quantity(q), amount);
    }

    // Quantity q at index i of parameter k and critical value j: points or
    // units (quantity_units).
    FixedUnits quantity(int k, int j, std::int32_t i, int q) const {
        return quantity_units(at(k, j, schema().word(q)) + i, count_[k - 1], schema().quantity(q));
    }

    // With the power quantities (power_schema.h): the grid points of the
    // largest and the least difference of power per critical value; empty
    // otherwise.
    std::vector<PowerExtreme>& power_extremes() { return extremes_; }
    const std::vector<PowerExtreme>& power_extremes() const { return extremes_; }

    // Adds every word of `other`, which must have the same shape (and merges
    // its power extremes).
    void merge(const LevelTally& other);

    // Sums of the counts of parameter k over its indices, per critical value.
    // After a complete sweep these equal the sweep's Counts::critical for
    // every k.
    std::vector<DirectionCounts> totals(int k) const;

    // Where the maps' words lie, and the words (map_tally.h).
    const MapLayout& maps() const { return maps_; }
    std::int64_t* map_data() { return &data_[map_first_]; }
    const std::int64_t* map_data() const { return &data_[map_first_]; }

    // Every word (the maps' too), in one array of size() elements (with zero
    // padding), for summing tallies of the same shape element by element.
    std::int64_t* data() { return data_.data(); }
    std::size_t size() const { return data_.size(); }

  private:
    std::size_t offset(int k, int j, int word) const {
        return first_[k - 1] + static_cast<std::size_t>(j) * block_[k - 1] +
               static_cast<std::size_t>(word) * static_cast<std::size_t>(count_[k - 1]);
    }

    int criticals_;
    std::size_t words_;  // per place per critical value
    std::vector<std::int64_t> data_;
    std::size_t first_[kParameterCount];  // parameter k from data_[first_[k - 1]]
    // The words of parameter k at one critical value, words_ * count(k): the
    // breakdown's add() finds its place with one product, as with three
    // counts fixed.
    std::size_t block_[kParameterCount];
    std::int32_t count_[kParameterCount];
    MapLayout maps_;
    std::size_t map_first_;
    std::vector<PowerExtreme> extremes_;
};

}  // namespace admixsweep

#endif
