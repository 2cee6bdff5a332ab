#ifndef ADMIXSWEEP_MAPS_PLOT_H
#define ADMIXSWEEP_MAPS_PLOT_H

// The two-parameter maps as a picture (--maps-plot): a self-contained SVG
// document (no scripts, no external fonts, styles or images) with one
// heatmap per map and critical value.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "driver/model/critical_values.h"
#include "driver/output/breakdown_plot.h"
#include "driver/output/maps_tsv.h"

namespace admixsweep {

// The most heatmaps (maps times critical values) one picture holds: every
// pair of sixteen parameters at two critical values, and 60 rows of four
// heatmaps. A run that would need more is refused before it sweeps
// (map_setup.h).
constexpr std::int64_t kMaxHeatmaps = 240;

// The colour of a share s in [0, 1] on the heatmaps' scale, "#rrggbb": a
// perceptually uniform scale from dark blue-violet (0) through teal to
// yellow (1), interpolated linearly between nine fixed stops. Values outside
// [0, 1] (or NaN) take the nearer end (NaN: 0).
std::string map_color(double s);

// Writes the SVG of `rows` (map_rows: every map, x index, y index, at each
// cell one row per value of `critical`): per map and critical value a
// heatmap of the discordant share, x across and y upwards, every cell with a
// tooltip of its values and counts, and its share written in it where the
// number fits. Each critical value has a colour scale of its own, from 0 to
// the largest share of any cell at it, drawn as a legend under the heading;
// with style.shared_scale one scale from 0 to the largest share of all
// serves every heatmap. An axis is labelled with the values of its level,
// or with its indices (and their value ranges, for few indices) when the
// values move from pass to pass; labels that would overlap are thinned out
// (laid out with the font's advance widths, text_metrics.h), and the
// margins hold the longest. `points` is the number of grid points; the
// `provenance` is in the document's <desc> and in a line under the heading;
// the `style` sets the font size and the width on paper (the heatmaps then
// flow into as many columns as it holds, at most four). Returns false when a
// write failed (errno set). Rows with the power means (--power) add, under
// the share heatmaps, a power heatmap per map and critical value
// (maps_power.h).
bool write_maps_svg(std::FILE* out, const std::vector<MapRow>& rows, std::int64_t points,
                    const std::vector<CriticalValue>& critical, const Provenance& provenance,
                    const FigureStyle& style = FigureStyle());

}  // namespace admixsweep

#endif
