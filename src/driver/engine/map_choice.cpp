/*
 * Adds up the cells of every pair of parameters with several values, then either hands the pairs
 * over or sorts them by size so that the refusal can name the costliest.
 */
#include "driver/engine/map_choice.h"

#include <algorithm>

namespace admixsweep {

namespace {

// Parameters are numbered from 1 and the table from 0. The cast comes before the product so that
// it is formed in 64 bits.
std::int64_t cells(const ParamTable& table, const MapPair& p) {
    return static_cast<std::int64_t>(table[p.x - 1].count) * table[p.y - 1].count;
}

}  // namespace

bool choose_every_pair(const ParamTable& table, std::vector<MapPair>& maps, std::string& refusal) {
    maps.clear();
    std::vector<MapPair> every = every_map_pair(table);
    std::int64_t total = 0;
    for (const MapPair& p : every) total += cells(table, p);
    // Three parameters of 300 values each give three pairs of 90000 cells, 270000 in all, which is
    // over 262144 and refused.
    if (total <= kMaxEveryPairCells) {
        maps = every;
        return true;
    }
    std::string levels;
    for (int k = 1; k <= kParameterCount; ++k)
        if (table[k - 1].count > 1)
            levels += std::string(levels.empty() ? "" : " ") + parameter_word(k);
    std::stable_sort(every.begin(), every.end(), [&](const MapPair& a, const MapPair& b) {
        return cells(table, a) > cells(table, b);
    });
    std::string largest;
    for (std::size_t i = 0; i < every.size() && i < 3; ++i)
        largest += (i == 0 ? "" : ", ") + map_pair_text(every[i]) + " (" +
                   std::to_string(cells(table, every[i])) + ")";
    refusal = "every pair of the parameters with more than one value (" + levels + ") would make " +
              std::to_string(every.size()) + " maps of " + std::to_string(total) +
              " cells, more than the " + std::to_string(kMaxEveryPairCells) +
              " allowed without '--map'; the largest are " + largest +
              "; choose the maps with '--map X:Y'";
    return false;
}

}  // namespace admixsweep
