#ifndef ADMIXSWEEP_RUN_SETUP_H
#define ADMIXSWEEP_RUN_SETUP_H

// The steps of a run around the sweep, shared by the programs: start-up, the
// command line's help and version, reading and checking the parameter file,
// and the report. Each step that can fail writes its own message to standard
// error and gives the exit status to end with.

#include <cstdint>
#include <string>

#include "driver/engine/sweep.h"
#include "driver/input/params.h"
#include "driver/programs/cli.h"

namespace admixsweep {

// The generator's start-up state (1, 2, 3; the sweep draws no numbers), and
// SIGPIPE ignored, so that a closed pipe on standard output is a reported
// write error rather than a silent death by signal.
void start_process();

// "<program>: <error>\nTry '<program> --help'.\n" on standard error; returns 2.
int fail_usage(const char* program, const std::string& error);

// For --help writes `usage` to standard output, otherwise (--version)
// "<program> <version>\n"; then closes standard output. Returns 0, or 1 after
// "<program>: error writing standard output: <reason>" when that failed.
int print_help_or_version(const Options& options, const char* program, const char* usage,
                          const char* version);

// Opens the parameter file `name`, reads the sixteen ranges into `file` and
// checks the grid (params.h), storing the number of grid points in `points`.
// Returns 0 on success. Otherwise returns 1 after one message on standard
// error: "<program>: cannot open '<name>': <reason>" (a directory counts as
// unopenable), or "<name>:<line>: <message>" for a bad file ("<name>:
// <message>" when no line applies). Touches nothing but the file.
int load_parameter_file(const char* program, const std::string& name, ParamFile& file,
                        std::int64_t& points);

// Writes the report line (report.h) for `counts` of `points` grid points to
// standard output and closes it. Returns 0, or 1 after "<program>: error
// writing standard output: <reason>" on standard error.
int report_and_close(const char* program, const Counts& counts, std::int64_t points);

}  // namespace admixsweep

#endif
