#ifndef ADMIXSWEEP_LEVEL_TALLY_H
#define ADMIXSWEEP_LEVEL_TALLY_H

// Where the two tests disagree, as the sweep counts it: for every parameter k
// and every index i of its level, how many of the grid points with that index
// are discordant at 3.8414 and at 6.6345.
//
// The sweep fills a LevelTally (one per worker thread, merged at the end:
// integer sums, so the result does not depend on the thread count); the
// breakdown's rows (driver/output/breakdown.h) join it with the grid values of
// each index.

#include <cstdint>
#include <vector>

#include "driver/engine/sweep.h"
#include "driver/input/params.h"

namespace admixsweep {

// Discordant counts per parameter and 0-based index: at5(k)[i], at1(k)[i] for
// k = 1..16 and i = 0..count(k)-1. All zero when made.
//
// The counts lie in one block, with a cache line of room before and after,
// so that the tallies of different threads never share a cache line.
class LevelTally {
  public:
    // Sized by the counts of `table` (a count below 1 counts as 0).
    explicit LevelTally(const ParamTable& table);

    std::int64_t* at5(int k) { return &data_[first_[k - 1]]; }
    std::int64_t* at1(int k) { return &data_[first_[k - 1] + count_[k - 1]]; }
    const std::int64_t* at5(int k) const { return &data_[first_[k - 1]]; }
    const std::int64_t* at1(int k) const { return &data_[first_[k - 1] + count_[k - 1]]; }
    std::int32_t count(int k) const { return count_[k - 1]; }

    // Adds `d5` and `d1` discordant points to index i of parameter k.
    void add(int k, std::int32_t i, std::int64_t d5, std::int64_t d1) {
        data_[first_[k - 1] + i] += d5;
        data_[first_[k - 1] + count_[k - 1] + i] += d1;
    }

    // Adds every count of `other`, which must have the same shape.
    void merge(const LevelTally& other);

    // Sums of the counts of parameter k over its indices. After a complete
    // sweep these equal the report's counts for every k.
    Counts totals(int k) const;

  private:
    std::vector<std::int64_t> data_;
    std::size_t first_[kParameterCount];  // at5(k) at data_[first_[k - 1]], then at1(k)
    std::int32_t count_[kParameterCount];
};

}  // namespace admixsweep

#endif
