/*
 * Keeps the run's output files in one static table and answers questions about them by walking it.
 * Each row holds a pointer to the Options member with the file's name, so the queries need no case
 * per option, and an empty name means the file was not asked for. The tallied rows also carry a
 * writer that draws on TalliedContent. Pictures are always produced as SVG first and converted
 * when another format is wanted.
 */
#include "driver/programs/output_registry.h"

#include <functional>
#include <string>

#include "driver/output/breakdown_plot.h"
#include "driver/output/breakdown_tsv.h"
#include "driver/output/checkpoint_lock.h"
#include "driver/output/checkpoint_store.h"
#include "driver/output/figure_render.h"
#include "driver/output/maps_plot.h"
#include "driver/output/maps_tsv.h"
#include "driver/output/power_table.h"

namespace admixsweep {

namespace {

bool breakdown_tsv(std::FILE* out, const TalliedContent& c) {
    return write_breakdown_tsv(out, c.rows());
}

// A picture as SVG, or drawn from its SVG as PDF or PNG.
bool picture(std::FILE* out, FigureFormat format, const TalliedContent& c, const char* title,
             const std::function<bool(std::FILE*)>& svg) {
    // SVG goes straight to the file. For the other formats the same writer fills a string first,
    // and if that fails nothing is rendered.
    if (format == FigureFormat::svg) return svg(out);
    std::string text;
    if (!written_text(svg, text)) return false;
    return render_figure(
        out, text, format,
        {c.provenance.program + " " + title, c.provenance.program, c.provenance.date});
}

bool breakdown_svg(std::FILE* out, const TalliedContent& c) {
    // The lambda holds references to the arguments, which is sound because picture calls it before
    // returning.
    return picture(out, c.plot_format, c, "breakdown plot", [&](std::FILE* to) {
        return write_breakdown_svg(to, c.rows(), c.counts, c.points, c.critical, c.provenance,
                                   c.figure);
    });
}

bool maps_tsv(std::FILE* out, const TalliedContent& c) {
    return write_maps_tsv(out, c.map_rows());
}

bool maps_svg(std::FILE* out, const TalliedContent& c) {
    return picture(out, c.maps_plot_format, c, "maps plot", [&](std::FILE* to) {
        return write_maps_svg(to, c.map_rows(), c.points, c.critical, c.provenance, c.figure);
    });
}

bool power_tsv(std::FILE* out, const TalliedContent& c) {
    return write_power_tsv(out, power_rows(c.tally, c.points, c.critical));
}

}  // namespace

// Built on the first call and never changed, so references to its rows stay valid. The fields are
// set by position and must follow the order of OutputRow.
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
        {"--report", "--report file", &Options::report_file, false, false, true, true, nullptr},
    };
    return rows;
}

namespace {

// Finds a row by the Options member it points to, not by its text. Both callers name a member that
// the table has, so the closing return is only a formal end.
const OutputRow& row_of(std::string Options::*path) {
    for (const OutputRow& row : output_rows())
        if (row.path == path) return row;
    return output_rows().back();
}

}  // namespace

const OutputRow& record_row() {
    return row_of(&Options::record_file);
}

const OutputRow& report_row() {
    return row_of(&Options::report_file);
}

// Each requested file switches on the section its maps flag selects: --plot alone sets the
// breakdown, --maps-plot alone sets the maps, and --power alone sets neither.
ReportParts report_parts(const Options& options) {
    ReportParts parts;
    // The power table needs the tally but is a section of its own (from the
    // run's facts), not the breakdown's.
    for (const OutputRow& row : output_rows())
        if (row.tallied && row.path != &Options::power_file && !(options.*row.path).empty())
            (row.maps ? parts.maps : parts.breakdown) = true;
    return parts;
}

// The flag is chosen by a member pointer, so one loop serves them all. With only --plot given,
// asking for maps yields false and asking for digest yields true.
bool outputs_need(const Options& options, bool OutputRow::*need) {
    for (const OutputRow& row : output_rows())
        if (row.*need && !(options.*row.path).empty()) return true;
    return false;
}

// Files not asked for keep their place with an empty path, so the list has the same length and
// order for every run.
std::vector<TalliedTarget> tallied_targets(const Options& options) {
    std::vector<TalliedTarget> targets;
    for (const OutputRow& row : output_rows())
        if (row.tallied) targets.push_back({options.*row.path, row.write});
    return targets;
}

std::vector<NamedOutput> run_outputs(const Options& options) {
    std::vector<NamedOutput> outputs;
    for (const OutputRow& row : output_rows()) outputs.push_back({row.what, options.*row.path});
    // Unlike the rows, checkpoint files are listed only when asked for. They share one name in
    // messages and carry a third field set to true, which sets them apart from the rows' files.
    if (!options.checkpoint_file.empty()) {
        std::vector<std::string> files = checkpoint_files(options.checkpoint_file);
        files.push_back(checkpoint_lock_file(options.checkpoint_file));
        for (std::string& file : files) outputs.push_back({"checkpoint file", file, true});
    }
    return outputs;
}

}  // namespace admixsweep

namespace admixsweep {

// The larger schema is used only when the power table is asked for.
TallySchema run_tally_schema(const Options& options) {
    return options.power_file.empty() ? TallySchema() : power_schema();
}

}  // namespace admixsweep
