/*
 * Lists the pairs that can be mapped, sizes and lays out the array that holds their words, and
 * reads single cells back. The layout puts the pairs one after another, and the readers find a
 * cell by adding its place within the pair to MapLayout::at(). map_counts() has to agree with the
 * size the constructor arrives at, so both treat a count below 1 as 0.
 */
#include "driver/engine/map_tally.h"

#include "driver/engine/tally_schema.h"
#include "driver/model/sweep_order.h"

namespace admixsweep {

namespace {

std::size_t cell_of(const MapLayout& layout, std::size_t m, std::int32_t ix, std::int32_t iy) {
    return static_cast<std::size_t>(ix) * layout.count(layout.pairs()[m].y) + iy;
}

}  // namespace

std::vector<MapPair> every_map_pair(const ParamTable& table) {
    std::vector<MapPair> pairs;
    // y starts above x, so a pair appears once and no parameter is paired with itself.
    for (int x = 1; x <= kParameterCount; ++x)
        for (int y = x + 1; y <= kParameterCount; ++y)
            if (table[x - 1].count > 1 && table[y - 1].count > 1) pairs.push_back({x, y});
    return pairs;
}

std::int64_t map_counts(const ParamTable& table, const std::vector<MapPair>& pairs, int criticals,
                        const TallySchema& schema) {
    std::int64_t n = 0;
    for (const MapPair& p : pairs) {
        const std::int64_t x = table[p.x - 1].count > 0 ? table[p.x - 1].count : 0;
        const std::int64_t y = table[p.y - 1].count > 0 ? table[p.y - 1].count : 0;
        n += static_cast<std::int64_t>(criticals) * schema.words() * x * y;
    }
    return n;
}

MapLayout::MapLayout(const ParamTable& table, int criticals, const std::vector<MapPair>& pairs,
                     const TallySchema& schema)
    : schema_(schema),
      pairs_(pairs),
      words_(static_cast<std::size_t>(schema.words())),
      criticals_(criticals) {
    for (int k = 0; k < kParameterCount; ++k) count_[k] = table[k].count > 0 ? table[k].count : 0;
    for (std::size_t m = 0; m < pairs_.size(); ++m) {
        // A pair starts where the ones before it end. At 2 critical values and 3 words, pairs of 4
        // x 5 and 2 x 3 cells start at 0 and 120, and size_ ends at 156.
        first_.push_back(size_);
        cells_.push_back(static_cast<std::size_t>(count(pairs_[m].x)) * count(pairs_[m].y));
        size_ += static_cast<std::size_t>(criticals_) * static_cast<std::size_t>(schema_.words()) *
                 cells(m);
    }
}

DirectionCounts map_cell(const MapLayout& layout, const std::int64_t* data, std::size_t m, int j,
                         std::int32_t ix, std::int32_t iy) {
    const std::size_t cell = cell_of(layout, m, ix, iy);
    return direction_counts({data[layout.at(m, j, kTallyDiscordant) + cell],
                             data[layout.at(m, j, kTallySpurious) + cell],
                             data[layout.at(m, j, kTallyUndefined) + cell]});
}

FixedUnits map_quantity(const MapLayout& layout, const std::int64_t* data, std::size_t m, int j,
                        std::int32_t ix, std::int32_t iy, int q) {
    const TallySchema& schema = layout.schema();
    // Points at the quantity's first word for the cell; the stride lets quantity_units reach its
    // further words.
    return quantity_units(data + layout.at(m, j, schema.word(q)) + cell_of(layout, m, ix, iy),
                          layout.cells(m), schema.quantity(q));
}

}  // namespace admixsweep
