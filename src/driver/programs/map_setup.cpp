/*
 * Settles which two-parameter maps a run keeps: an explicit list wins, otherwise all pairs are
 * taken, and the heatmap limit is checked last against whichever list came out.
 */
#include "driver/programs/map_setup.h"

#include <cstdint>
#include <string>

#include "driver/engine/map_choice.h"
#include "driver/output/maps_plot.h"
#include "driver/programs/output_registry.h"
#include "driver/programs/run_setup.h"

namespace admixsweep {

int choose_maps(const char* program, const Options& options, const ParamTable& table,
                std::vector<MapPair>& maps, bool speak) {
    maps.clear();
    if (!outputs_need(options, &OutputRow::maps)) return 0;
    std::string refusal;
    if (!options.maps.empty())
        maps = options.maps;
    else if (!choose_every_pair(table, maps, refusal))
        return speak ? fail_usage(program, refusal) : 2;
    // Each map is drawn once per critical value, so 100 maps at 3 critical values make 300
    // heatmaps.
    const auto critical = static_cast<std::int64_t>(options.critical.list().size());
    const auto heatmaps = static_cast<std::int64_t>(maps.size()) * critical;
    if (options.maps_plot_file.empty() || heatmaps <= kMaxHeatmaps) return 0;
    // A refusal leaves the caller an empty list, so the message recovers the number of maps by
    // division: 300 / 3 gives 100.
    maps.clear();
    refusal = "the maps plot would hold " + std::to_string(heatmaps) + " heatmaps (" +
              std::to_string(heatmaps / critical) + " maps at " + std::to_string(critical) +
              " critical values), more than the " + std::to_string(kMaxHeatmaps) +
              " one picture holds; choose the maps with '--map X:Y' or ask for fewer critical "
              "values";
    return speak ? fail_usage(program, refusal) : 2;
}

}  // namespace admixsweep
