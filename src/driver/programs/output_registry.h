#ifndef ADMIXSWEEP_OUTPUT_REGISTRY_H
#define ADMIXSWEEP_OUTPUT_REGISTRY_H

// Every output file a run can be asked for, one row each: the option that
// names it, what messages call it, what it is made from, and its writer.
// The command line, --help, the clash check, the files a run opens and
// writes, the checkpoint's identity and the MPI programs' rank 0 all take
// the outputs from here; a new output is one row and its writer.

#include <string>
#include <vector>

#include "driver/engine/tally_schema.h"
#include "driver/output/breakdown_output.h"
#include "driver/output/html_report.h"
#include "driver/output/output_paths.h"
#include "driver/programs/cli.h"

namespace admixsweep {

struct OutputRow {
    const char* option;          // "--breakdown"
    const char* what;            // "--breakdown file": the name messages give it
    std::string Options::*path;  // where the command line puts the file's name ("": none)
    // What it is made from and needs of the sweep:
    bool tallied;         // the sweep's tally per level (written by BreakdownFiles with `write`)
    bool maps;            // the two-parameter maps in the tally
    bool digest;          // the parameter file's SHA-256 (the picture or record names the file)
    bool split;           // the counts split at every critical value (the splitting kernel)
    TalliedWriter write;  // for a tallied file; null for the record (run_record.h)
};

// The rows, in the order of the clash check, the opening and the writing:
// --breakdown, --plot, --maps, --maps-plot, --power, --record, --report.
const std::vector<OutputRow>& output_rows();

// The row of the JSON record (written from the run's facts, not the tally).
const OutputRow& record_row();

// The row of the HTML report (written from the run's facts and, for the
// sections of report_parts, the tally).
const OutputRow& report_row();

// The tally's sections the report of a run with `options` holds: the
// breakdown when a tallied file of the breakdown was asked for (--breakdown,
// --plot), the maps when one of the maps was (--maps, --maps-plot).
ReportParts report_parts(const Options& options);

// Whether a run with `options` asks for a file whose row has `need` set.
bool outputs_need(const Options& options, bool OutputRow::*need);

// The tallied files of a run with `options`, in row order (empty paths for
// those not asked for).
std::vector<TalliedTarget> tallied_targets(const Options& options);

// Every file a run with `options` writes, replaces or removes, in this
// order: the rows' files (empty paths for those not asked for) and, with
// --checkpoint FILE, the checkpoint files FILE, FILE.prev, FILE.tmp and
// FILE.lock.
std::vector<NamedOutput> run_outputs(const Options& options);

// The schema of the tally of a run with `options`: the power quantities
// with --power (power_schema.h), else the three counts alone.
TallySchema run_tally_schema(const Options& options);

}  // namespace admixsweep

#endif
