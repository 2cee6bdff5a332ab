#include "driver/programs/output_registry.h"

#include "driver/output/breakdown_plot.h"
#include "driver/output/breakdown_tsv.h"
#include "driver/output/checkpoint_lock.h"
#include "driver/output/checkpoint_store.h"
#include "driver/output/maps_plot.h"
#include "driver/output/maps_tsv.h"
#include "driver/output/power_table.h"

namespace admixsweep {

namespace {

bool breakdown_tsv(std::FILE* out, const TalliedContent& c) {
    return write_breakdown_tsv(out, c.rows());
}

bool breakdown_svg(std::FILE* out, const TalliedContent& c) {
    return write_breakdown_svg(out, c.rows(), c.counts, c.points, c.critical, c.provenance);
}

bool maps_tsv(std::FILE* out, const TalliedContent& c) {
    return write_maps_tsv(out, c.map_rows());
}

bool maps_svg(std::FILE* out, const TalliedContent& c) {
    return write_maps_svg(out, c.map_rows(), c.points, c.critical, c.provenance);
}

bool power_tsv(std::FILE* out, const TalliedContent& c) {
    return write_power_tsv(out, power_rows(c.tally, c.points, c.critical));
}

}  // namespace

const std::vector<OutputRow>& output_rows() {
    // option, what, path, tallied, maps, digest, split, writer
    static const std::vector<OutputRow> rows = {
        {"--breakdown", "--breakdown file", &Options::breakdown_file, true, false, false, true,
         breakdown_tsv},
        {"--plot", "--plot file", &Options::plot_file, true, false, true, true, breakdown_svg},
        {"--maps", "--maps file", &Options::maps_file, true, true, false, true, maps_tsv},
        {"--maps-plot", "--maps-plot file", &Options::maps_plot_file, true, true, true, true,
         maps_svg},
        {"--power", "--power file", &Options::power_file, true, false, false, true, power_tsv},
        {"--record", "--record file", &Options::record_file, false, false, true, true, nullptr},
    };
    return rows;
}

const OutputRow& record_row() {
    for (const OutputRow& row : output_rows())
        if (!row.tallied) return row;
    return output_rows().back();
}

bool outputs_need(const Options& options, bool OutputRow::*need) {
    for (const OutputRow& row : output_rows())
        if (row.*need && !(options.*row.path).empty()) return true;
    return false;
}

std::vector<TalliedTarget> tallied_targets(const Options& options) {
    std::vector<TalliedTarget> targets;
    for (const OutputRow& row : output_rows())
        if (row.tallied) targets.push_back({options.*row.path, row.write});
    return targets;
}

std::vector<NamedOutput> run_outputs(const Options& options) {
    std::vector<NamedOutput> outputs;
    for (const OutputRow& row : output_rows()) outputs.push_back({row.what, options.*row.path});
    if (!options.checkpoint_file.empty()) {
        std::vector<std::string> files = checkpoint_files(options.checkpoint_file);
        files.push_back(checkpoint_lock_file(options.checkpoint_file));
        for (std::string& file : files) outputs.push_back({"checkpoint file", file, true});
    }
    return outputs;
}

}  // namespace admixsweep

namespace admixsweep {

TallySchema run_tally_schema(const Options& options) {
    return options.power_file.empty() ? TallySchema() : power_schema();
}

}  // namespace admixsweep
