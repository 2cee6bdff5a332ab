#ifndef ADMIXSWEEP_BREAKDOWN_OUTPUT_H
#define ADMIXSWEEP_BREAKDOWN_OUTPUT_H

// The files of --breakdown and --plot. They are opened before the sweep, so
// that a path that cannot be written fails at once rather than after the
// sweep, and written after it, before the report line: a run that cannot
// write them prints no report line.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/engine/sweep.h"
#include "driver/input/params.h"
#include "driver/model/critical_values.h"
#include "driver/output/breakdown.h"

namespace admixsweep {

class BreakdownFiles {
  public:
    BreakdownFiles() = default;
    BreakdownFiles(const BreakdownFiles&) = delete;
    BreakdownFiles& operator=(const BreakdownFiles&) = delete;
    ~BreakdownFiles();

    // Creates (or truncates) the files named `tsv` and `svg` for writing; an
    // empty name asks for no file. Returns 0, or 1 after
    // "<program>: cannot open '<name>' for writing: <reason>" on standard
    // error (nothing else is opened then).
    int open(const char* program, const std::string& tsv, const std::string& svg);

    // True when some file was asked for.
    bool wanted() const { return tsv_ != nullptr || svg_ != nullptr; }

    // Writes and closes the files: the breakdown rows (breakdown.h) of
    // `table`, the table as read, with `points` grid points, the sweep's
    // `counts` and its `tally` at the values of `critical`. Returns 0, or 1
    // after "<program>: error writing '<name>': <reason>" on standard error.
    int write(const char* program, const ParamTable& table, std::int64_t points,
              const Counts& counts, const LevelTally& tally,
              const std::vector<CriticalValue>& critical);

  private:
    std::FILE* tsv_ = nullptr;
    std::FILE* svg_ = nullptr;
    std::string tsv_name_, svg_name_;
};

}  // namespace admixsweep

#endif
