#include "driver/programs/map_setup.h"

#include "driver/engine/map_choice.h"
#include "driver/programs/output_registry.h"
#include "driver/programs/run_setup.h"

namespace admixsweep {

int choose_maps(const char* program, const Options& options, const ParamTable& table,
                std::vector<MapPair>& maps, bool speak) {
    maps.clear();
    if (!outputs_need(options, &OutputRow::maps)) return 0;
    if (!options.maps.empty()) {
        maps = options.maps;
        return 0;
    }
    std::string refusal;
    if (choose_every_pair(table, maps, refusal)) return 0;
    return speak ? fail_usage(program, refusal) : 2;
}

}  // namespace admixsweep
