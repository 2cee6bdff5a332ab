#ifndef ADMIXSWEEP_BREAKDOWN_OUTPUT_H
#define ADMIXSWEEP_BREAKDOWN_OUTPUT_H

// The files of --breakdown, --plot, --maps and --maps-plot. They are opened before the sweep, so
// that a path that cannot be written fails at once rather than after the
// sweep, and written after it, before the report line: a run that cannot
// write them prints no report line. Each is an OutputFile (output_file.h):
// until all are written whole, the files at their paths stay as they were.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/engine/sweep.h"
#include "driver/input/params.h"
#include "driver/model/critical_values.h"
#include "driver/output/breakdown.h"
#include "driver/output/breakdown_plot.h"
#include "driver/output/output_file.h"

namespace admixsweep {

class BreakdownFiles {
  public:
    BreakdownFiles() = default;
    BreakdownFiles(const BreakdownFiles&) = delete;
    BreakdownFiles& operator=(const BreakdownFiles&) = delete;

    // Opens the files that will become `tsv` and `svg`, and the maps'
    // `maps_tsv` and `maps_svg` (temporaries beside them; output_file.h); an
    // empty name asks for no file. Returns 0, or 1
    // after "<program>: cannot open '<name>' for writing: <reason>" on
    // standard error (nothing is left open or created then). An open that a
    // signal interrupted (a FIFO waiting for its reader) returns 1 silently:
    // the stop is the caller's to report.
    int open(const char* program, const std::string& tsv, const std::string& svg,
             const std::string& maps_tsv = "", const std::string& maps_svg = "");

    // True when some file was asked for.
    bool wanted() const {
        return tsv_.pending() || svg_.pending() || maps_tsv_.pending() || maps_svg_.pending();
    }

    // Writes the files and puts them in place: the breakdown rows
    // (breakdown.h) of `table`, the table as read, with `points` grid points,
    // the sweep's `counts` and its `tally` at the values of `critical`; the
    // picture names its `provenance`; the maps' table and picture
    // (maps_tsv.h, maps_plot.h) from the maps of `tally`. All are written
    // whole before any is renamed. Returns 0, or 1 after "<program>: error writing '<name>':
    // <reason>" (or "cannot replace ...") on standard error, with the
    // temporaries removed.
    int write(const char* program, const ParamTable& table, std::int64_t points,
              const Counts& counts, const LevelTally& tally,
              const std::vector<CriticalValue>& critical, const Provenance& provenance);

    // Removes the temporaries; the files at the targets stay as they were.
    void discard();

  private:
    OutputFile tsv_, svg_, maps_tsv_, maps_svg_;
};

}  // namespace admixsweep

#endif
