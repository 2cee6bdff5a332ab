#ifndef ADMIXSWEEP_BREAKDOWN_PLOT_H
#define ADMIXSWEEP_BREAKDOWN_PLOT_H

// The breakdown as a picture: a self-contained SVG document (no scripts, no
// external fonts, styles or images) with one small panel per parameter that
// has more than one grid value, showing against the parameter's value, per
// critical value (one colour each), the discordant share and how it splits
// into the spurious share (solid line) and the masked share (dashed line).

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/engine/sweep.h"
#include "driver/model/critical_values.h"
#include "driver/output/breakdown.h"
#include "driver/output/plot_common.h"

namespace admixsweep {

// Writes the SVG of `rows` (breakdown_rows: every parameter, indices
// ascending, at each index one row per value of `critical`). `total` and
// `points` are the sweep's counts (with Counts::critical) and number of grid
// points, quoted in the heading; the legend names each critical value and
// the level it came from. A panel's horizontal axis is the grid value
// when every index of the parameter takes one finite value and they are not
// all equal; otherwise (the moving levels, whose values change from pass to
// pass, and degenerate ranges) it is the index, 1..count. All panels share
// one vertical scale from 0, so that panels compare at a glance. Every point
// carries a tooltip with its value and counts. The `provenance` is in the
// document's <desc> and in a line under the heading. Returns false when a
// write failed (errno set).
// The `style` sets the font size (every label is laid out with its font's
// advance widths, text_metrics.h, so that none overlaps another and the
// margins hold the longest), and a width on paper: the panels then flow into
// as many columns as that width holds (at most four).
bool write_breakdown_svg(std::FILE* out, const std::vector<BreakdownRow>& rows, const Counts& total,
                         std::int64_t points, const std::vector<CriticalValue>& critical,
                         const Provenance& provenance, const FigureStyle& style = FigureStyle());

}  // namespace admixsweep

#endif
