#include "driver/engine/level_tally.h"

namespace admixsweep {

LevelTally::LevelTally(const ParamTable& table) {
    // A cache line of int64 counts.
    constexpr std::size_t kLine = 8;
    std::size_t at = kLine;
    for (int k = 0; k < kParameterCount; ++k) {
        count_[k] = table[k].count > 0 ? table[k].count : 0;
        first_[k] = at;
        at += 2 * static_cast<std::size_t>(count_[k]);
    }
    data_.assign(at + kLine, 0);
}

void LevelTally::merge(const LevelTally& other) {
    for (std::size_t i = 0; i < data_.size(); ++i) data_[i] += other.data_[i];
}

Counts LevelTally::totals(int k) const {
    Counts c;
    for (std::int32_t i = 0; i < count(k); ++i) {
        c.at5 += at5(k)[i];
        c.at1 += at1(k)[i];
    }
    return c;
}

}  // namespace admixsweep
