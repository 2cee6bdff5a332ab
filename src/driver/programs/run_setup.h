#ifndef ADMIXSWEEP_RUN_SETUP_H
#define ADMIXSWEEP_RUN_SETUP_H

// The steps of a run around the sweep, shared by the programs: start-up, the
// command line's help and version, reading and checking the parameter file,
// and the report. Each step that can fail writes its own message to standard
// error and gives the exit status to end with.

#include <cstdint>
#include <string>
#include <vector>

#include "driver/engine/level_tally.h"
#include "driver/engine/sweep.h"
#include "driver/input/file_digest.h"
#include "driver/input/params.h"
#include "driver/output/breakdown_output.h"
#include "driver/output/breakdown_plot.h"
#include "driver/output/html_report.h"
#include "driver/output/output_paths.h"
#include "driver/output/run_record.h"
#include "driver/programs/cli.h"

namespace admixsweep {

// The generator's start-up state (1, 2, 3; the sweep draws no numbers), and
// SIGPIPE and SIGXFSZ ignored, so that a closed pipe on standard output or a
// file-size limit (ulimit -f) is a reported write error (EPIPE, EFBIG) rather
// than a silent death by signal.
void start_process();

// "<program>: <error>\nTry '<program> --help'.\n" on standard error; returns 2.
int fail_usage(const char* program, const std::string& error);

// For --help writes `usage` to standard output, otherwise (--version)
// "<program> <version>\n" and the copyright and licence lines (MIT); then
// closes standard output. Returns 0, or 1 after
// "<program>: error writing standard output: <reason>" when that failed.
int print_help_or_version(const Options& options, const char* program, const char* usage,
                          const char* version);

// Before anything is read or written: refuses a file of run_outputs
// (output_registry.h) that is
// the parameter file or the same file as another (output_paths.h). Returns
// 0, or 2 after the clash: through fail_usage for two outputs, as
// "<program>: the checkpoint file '<name>' would be the parameter file" (or
// "the --record file", ...) when a checkpoint file is one of them.
int check_output_paths(const char* program, const Options& options);

// Opens the parameter file `name`, reads the sixteen ranges into `file` and
// checks the grid (params.h), storing the number of grid points in `points`.
// The reading's warnings go to standard error first, one per line, as
// "<name>:<line>: warning: <message>". Returns 0 on success. Otherwise
// returns 1 after one message on standard error: "<program>: cannot open
// '<name>': <reason>" (a directory counts as unopenable), or
// "<name>:<line>: <message>" for a bad file ("<name>: <message>" when no line
// applies), followed by the error's context lines (the line and a caret, when
// the stream can seek). With `strict`, warnings fail the load too: 1 after
// "<program>: --strict: <n> warning(s) about '<name>'; no sweep". Touches
// nothing but the file. With a
// `digest`, the whole file is read and its length and SHA-256 stored there
// (a read error is then "<program>: error reading '<name>': <reason>").
int load_parameter_file(const char* program, const std::string& name, ParamFile& file,
                        std::int64_t& points, FileDigest* digest = nullptr, bool strict = false);

// The facts of a run's record (run_record.h) that are known once the file is
// read: everything but the counts, threads, processes, kernel and finish.
RunFacts describe_run(const char* program, const char* version, int argc, char** argv,
                      const Options& options, const ParamFile& file, std::int64_t points,
                      const FileDigest& digest, const RunClock& started);

// The provenance the --plot picture carries: program and version, the
// parameter file as given, its SHA-256 and the day the run started (UTC).
Provenance provenance_of(const RunFacts& facts);

// Ends a --dry-run: writes the record to `record` and then the report to
// `report`, each when it is wanted (with "dry_run": true and the finish time
// now), then the listing of dry_run.h to standard output, and closes
// standard output. Returns 0, or 1 after the message of the write that
// failed.
int finish_dry_run(const char* program, RecordFile& record, HtmlReportFile& report,
                   RunFacts& facts);

// Ends a sweep that ran, with `facts` complete (counts, threads, finish):
// writes the --breakdown and --plot files from `tally` (when `breakdown` is
// wanted; `as_read` the table as read; the pictures as options.figure and
// their names ask), then the record, then the HTML report with the tally's
// sections of `parts` (each when wanted), then the report line, closing
// standard output, and then the closing summary (run_summary.h) unless
// options.quiet. Returns 0, or 1 after the message of the
// write that failed; nothing after it is written.
int finish_sweep(const char* program, const Options& options, BreakdownFiles& breakdown,
                 const ParamTable& as_read, const LevelTally* tally, RecordFile& record,
                 HtmlReportFile& report, ReportParts parts, const RunFacts& facts);

// Writes the report line (report.h) for `counts` of `points` grid points to
// standard output and closes it. Returns 0, or 1 after "<program>: error
// writing standard output: <reason>" on standard error.
int report_and_close(const char* program, const Counts& counts, std::int64_t points);

}  // namespace admixsweep

#endif
