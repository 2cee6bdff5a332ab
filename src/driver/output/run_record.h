#ifndef ADMIXSWEEP_RUN_RECORD_H
#define ADMIXSWEEP_RUN_RECORD_H

// The record of a run (--record FILE): one JSON object, written with two
// spaces of indentation and a final line feed, its members in a fixed order
// (documented in docs/record.md). Integers are exact; finite reals are
// written in the shortest form that reads back to the same double; a real
// that is not finite is the string "nan", "inf" or "-inf", since JSON has no
// such numbers. Later members are added at the end.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "driver/engine/sweep.h"
#include "driver/input/file_digest.h"
#include "driver/input/params.h"
#include "driver/model/critical_values.h"
#include "driver/output/output_file.h"
#include "driver/output/power_table.h"

namespace admixsweep {

using Record = nlohmann::ordered_json;

// A real as the record writes it: a number when finite, otherwise the string
// "nan", "inf" or "-inf".
Record json_real(double v);

// `t` in UTC as ISO 8601 with milliseconds and a Z, e.g.
// "2026-12-22T07:01:02.345Z" (the milliseconds truncated, not rounded).
std::string utc_timestamp(std::chrono::system_clock::time_point t);

// The working directory (empty when it cannot be found) and the host name.
std::string working_directory();
std::string host_name();

// When a run started and ended: the wall clock for the timestamps, the
// steady clock for the elapsed time.
struct RunClock {
    std::chrono::system_clock::time_point wall;
    std::chrono::steady_clock::time_point steady;
    static RunClock now();
};

// Seconds from `start` to `end` on the steady clock.
double elapsed_seconds(const RunClock& start, const RunClock& end);

// What the record says of a run.
struct RunFacts {
    std::string program;  // "admixsweep" or "admixsweep-mpi"
    std::string version;
    std::vector<std::string> command_line;  // argv as given, argv[0] included
    std::string working_directory, host;
    std::string parameter_path;  // as given on the command line
    FileDigest digest;           // of the parameter file's bytes
    ParamTable written;          // the ranges as written (theta in percent)
    std::int64_t points = 0;
    bool dry_run = false;
    Counts counts;  // the discordant points; not recorded in a dry run
    // The run's critical values in order (3.8414 and 6.6345 first); counts
    // must then hold the split at each of them (Counts::critical).
    std::vector<CriticalValue> critical;
    int threads = 0;
    int processes = 1;
    std::string kernel;
    RunClock started, finished;
    // With --checkpoint: whether the run continued from a checkpoint, and
    // the runs the sweep has taken, this one included.
    bool resumed = false;
    std::int64_t segments = 1;
    // The seconds of the segments before this one (NaN: not known, from a
    // checkpoint of an earlier build that did not keep them).
    double earlier_seconds = 0;
    // With --power: the power table's rows (power_table.h); empty otherwise.
    std::vector<PowerRow> power;
    // A dry run's estimate of the sweep's seconds (NaN: none made).
    double estimated_seconds = std::numeric_limits<double>::quiet_NaN();
};

// The record of `facts`: program, version, command_line, working_directory,
// host, parameter_file {path, bytes, sha256}, ranges [{parameter, symbol,
// low, high, count} x 16], points, dry_run, thresholds [{critical,
// discordant, proportion, spurious, masked, undefined, and alpha for a value
// given by its level} at every critical value of `facts.critical` in order]
// (absent in a dry run), with --power power [{critical, points, defined,
// power_mixed, power_averaged, power_difference, disagreement,
// max_difference, min_difference, null_defined, false_positive, nominal,
// max_point, min_point} per row of facts.power; each point an object from
// symbol to value, as the model takes it (theta as a fraction), null when no
// point was defined], threads, processes, kernel, started, finished,
// elapsed_seconds, elapsed_seconds_total (earlier_seconds + elapsed_seconds;
// null when the earlier seconds are not known), resumed, segments, and in a
// dry run with an estimate, estimated_seconds. Throws std::invalid_argument when a run that is not
// dry lacks the split at some critical value.
Record make_record(const RunFacts& facts);

// The record's power member of `rows`, as make_record describes it.
Record power_record(const std::vector<PowerRow>& rows);

// Writes `record` as described above and flushes. Returns false when a write
// failed (errno set).
bool write_record(std::FILE* out, const Record& record);

// The file of --record: opened (created or truncated) before the sweep, so
// that a path that cannot be written fails at once, and written after it,
// before the report line.
class RecordFile {
  public:
    // Opens the temporary that becomes `name` (empty: no record; see
    // output_file.h). Returns 0, or 1 after "<program>: cannot open '<name>'
    // for writing: <reason>" on standard error.
    int open(const char* program, const std::string& name);

    bool wanted() const { return file_.pending(); }

    // Writes `record` and puts the file in place. Returns 0, or 1 after
    // "<program>: error writing '<name>': <reason>" (or "cannot replace ...")
    // on standard error, with the temporary removed.
    int write(const char* program, const Record& record);

    // Removes the temporary; a file at the target stays as it was.
    void discard() { file_.discard(); }

  private:
    OutputFile file_;
};

}  // namespace admixsweep

#endif
