#ifndef ADMIXSWEEP_MAPS_POWER_H
#define ADMIXSWEEP_MAPS_POWER_H

// The maps picture's power heatmaps (--maps-plot with --power): per map and
// critical value, the mean power difference P1 - P2 over the defined points
// of each cell, on a diverging colour scale centred at 0 (blue below, red
// above, white at 0), each critical value with a scale of its own from
// minus to plus its largest |difference| (one for all with a shared scale),
// drawn as a legend above the power heatmaps. A cell without a defined
// point is grey.

#include <string>
#include <vector>

#include "driver/model/critical_values.h"
#include "driver/output/figure_header.h"
#include "driver/output/maps_panel.h"

namespace admixsweep {

// The colour of s in [-1, 1] on the diverging scale, "#rrggbb": linear
// between five fixed stops (-1, -1/2, 0, 1/2, 1), white at 0. Values outside
// take the nearer end; NaN is the grey of a cell without a defined point.
std::string diverging_color(double s);

// Whether the maps' rows carry the power means.
bool maps_have_power(const std::vector<MapRow>& rows);

// Lays out the power section of the maps picture under the share heatmaps
// (from y = `top`, inside `margin`, the picture `width` wide, the heatmaps
// of `panels` in `grid` at the layout `g`): its heading, its legends and a
// power heatmap per share heatmap. Sets `text` to the section's SVG and
// returns the y under it; false (errno set) when the text could not be made.
bool power_maps_text(const std::vector<HeatmapPanel>& panels, const HeatmapLayout& g,
                     const PanelGrid& grid, const std::vector<CriticalValue>& critical,
                     bool shared_scale, double margin, double top, double width, std::string& text,
                     double& bottom);

}  // namespace admixsweep

#endif
