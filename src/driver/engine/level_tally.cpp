/*
 * Lays the words of every parameter, then those of the maps, in one flat array. The constructor
 * fixes all offsets; zeroed() keeps them for another tally, and merge() adds two arrays by
 * position, so it relies on equal layouts. counts() reads one index's three words and totals()
 * sums them over the indices.
 */
#include "driver/engine/level_tally.h"

#include <algorithm>

namespace admixsweep {

LevelTally::LevelTally(const ParamTable& table, int criticals, const std::vector<MapPair>& maps,
                       const TallySchema& schema)
    : criticals_(criticals > 0 ? criticals : 1),
      words_(static_cast<std::size_t>(schema.words())),
      maps_(table, criticals_, maps, schema) {
    // A cache line of int64 words.
    constexpr std::size_t kLine = 8;
    std::size_t at = kLine;
    for (int k = 0; k < kParameterCount; ++k) {
        count_[k] = table[k].count > 0 ? table[k].count : 0;
        first_[k] = at;
        // With 2 critical values, 3 words and 5 indices, a block is 15 words and the next
        // parameter starts 30 further on.
        block_[k] = words_ * static_cast<std::size_t>(count_[k]);
        at += static_cast<std::size_t>(criticals_) * block_[k];
    }
    map_first_ = at;
    at += maps_.size();
    data_.assign(at + kLine, 0);
    if (has_power(schema)) extremes_.assign(criticals_, PowerExtreme());
}

LevelTally LevelTally::zeroed() const {
    LevelTally t = *this;
    std::fill(t.data_.begin(), t.data_.end(), 0);
    std::fill(t.extremes_.begin(), t.extremes_.end(), PowerExtreme());
    return t;
}

DirectionCounts LevelTally::counts(int k, int j, std::int32_t i) const {
    return direction_counts(
        {at(k, j, kTallyDiscordant)[i], at(k, j, kTallySpurious)[i], at(k, j, kTallyUndefined)[i]});
}

void LevelTally::merge(const LevelTally& other) {
    // Both loops run to this tally's sizes, so a smaller `other` would be read past its end.
    for (std::size_t i = 0; i < data_.size(); ++i) data_[i] += other.data_[i];
    for (std::size_t j = 0; j < extremes_.size(); ++j) extremes_[j].merge(other.extremes_[j]);
}

std::vector<DirectionCounts> LevelTally::totals(int k) const {
    std::vector<DirectionCounts> t(criticals_);
    for (int j = 0; j < criticals_; ++j)
        for (std::int32_t i = 0; i < count(k); ++i) t[j] += counts(k, j, i);
    return t;
}

}  // namespace admixsweep
