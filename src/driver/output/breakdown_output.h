#ifndef ADMIXSWEEP_BREAKDOWN_OUTPUT_H
#define ADMIXSWEEP_BREAKDOWN_OUTPUT_H

// The files made from the sweep's tally (the breakdown, its plot, the maps
// and their plot; which ones is the caller's list). They are opened before
// the sweep, so that a path that cannot be written fails at once rather than
// after the sweep, and written after it, before the report line: a run that
// cannot write them prints no report line. Each is an OutputFile
// (output_file.h): until all are written whole, the files at their paths
// stay as they were.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/engine/sweep.h"
#include "driver/input/params.h"
#include "driver/model/critical_values.h"
#include "driver/output/breakdown.h"
#include "driver/output/breakdown_plot.h"
#include "driver/output/figure_style.h"
#include "driver/output/maps_tsv.h"
#include "driver/output/output_file.h"

namespace admixsweep {

// What a file of the tally is written from: the table as read with `points`
// grid points, the sweep's `counts` and `tally` at the values of `critical`,
// and the `provenance` a picture names. The breakdown's rows (breakdown.h)
// and the maps' rows (maps_tsv.h) are made on first use, once.
class TalliedContent {
  public:
    TalliedContent(const ParamTable& table, std::int64_t points, const Counts& counts,
                   const LevelTally& tally, const std::vector<CriticalValue>& critical,
                   const Provenance& provenance)
        : table(table),
          points(points),
          counts(counts),
          tally(tally),
          critical(critical),
          provenance(provenance) {}

    const std::vector<BreakdownRow>& rows() const;
    const std::vector<MapRow>& map_rows() const;

    const ParamTable& table;
    const std::int64_t points;
    const Counts& counts;
    const LevelTally& tally;
    const std::vector<CriticalValue>& critical;
    const Provenance& provenance;
    // How the pictures look and the format each is written in.
    FigureStyle figure;
    FigureFormat plot_format = FigureFormat::svg, maps_plot_format = FigureFormat::svg;

  private:
    mutable std::optional<std::vector<BreakdownRow>> rows_;
    mutable std::optional<std::vector<MapRow>> map_rows_;
};

// Writes one file's content to `out`; false when a write failed (errno set,
// or left 0 for an error of no errno).
using TalliedWriter = bool (*)(std::FILE* out, const TalliedContent& content);

// One file to write from the tally: its path as given (empty: none) and its writer.
struct TalliedTarget {
    std::string path;
    TalliedWriter write = nullptr;
};

class BreakdownFiles {
  public:
    BreakdownFiles() = default;
    BreakdownFiles(const BreakdownFiles&) = delete;
    BreakdownFiles& operator=(const BreakdownFiles&) = delete;

    // Opens, in the order given, the files that will become the targets' paths
    // (temporaries beside them; output_file.h); an empty path asks for no
    // file. Returns 0, or 1 after "<program>: cannot open '<name>' for
    // writing: <reason>" on standard error (nothing is left open or created
    // then). An open that a signal interrupted (a FIFO waiting for its
    // reader) returns 1 silently: the stop is the caller's to report.
    int open(const char* program, const std::vector<TalliedTarget>& targets);

    // True when some file was asked for.
    bool wanted() const;

    // Writes the files from `content`, each with its writer in the order
    // given, and puts them in place: all are written whole before any is
    // renamed. Returns 0, or 1 after "<program>: error writing '<name>':
    // <reason>" (or "cannot replace ...") on standard error, with the
    // temporaries removed.
    int write(const char* program, const TalliedContent& content);

    // Removes the temporaries; the files at the targets stay as they were.
    void discard();

  private:
    struct File {
        OutputFile file;
        TalliedWriter write = nullptr;
    };
    // Held by pointer: an OutputFile is neither copied nor moved.
    std::vector<std::unique_ptr<File>> files_;
};

}  // namespace admixsweep

#endif
