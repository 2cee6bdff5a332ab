#ifndef ADMIXSWEEP_MAPS_PANEL_H
#define ADMIXSWEEP_MAPS_PANEL_H

// One heatmap of the maps' picture and its colour scale, whatever the cells
// show: the share heatmaps (maps_plot.cpp) and the power heatmaps
// (maps_power.cpp) paint their cells through a CellPaint.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "driver/model/critical_values.h"
#include "driver/output/figure_style.h"
#include "driver/output/maps_tsv.h"
#include "driver/output/plot_common.h"

namespace admixsweep {

// One heatmap: the cells of one map at critical value j; cell (ix, iy) is
// rows[(ix * ny + iy) * m + j].
struct HeatmapPanel {
    const MapRow* rows;
    std::int32_t nx, ny;
    int m, j;
};

// Where a heatmap sits inside its panel, the same for every panel.
struct HeatmapLayout {
    FontSizes font;
    double panel_w, panel_h;
    double left, right, top, bottom;  // the plot's insets
};

// What a heatmap's cells show. `fill`: the cell's colour; `tip`: what its
// tooltip says after the cell's place and critical value (from ": ");
// `number`: the text written in the cell where it fits (as wide as
// `widest_number` at most; empty: none); `light`: whether the cell's colour is light
// (its number dark).
struct CellPaint {
    std::function<std::string(const MapRow&)> fill, tip, number;
    std::function<bool(const MapRow&)> light;
    const char* widest_number;
};

// "c = <value>" with the level it came from.
std::string critical_name(const CriticalValue& c, std::size_t j);

// Draws heatmap `p` with its corner at (x0, y0), laid out as `g`.
void draw_map_panel(SvgWriter& svg, const HeatmapPanel& p, const HeatmapLayout& g,
                    const CriticalValue& critical, double x0, double y0, const CellPaint& paint);

// The insets that hold the labels of every panel's axes: sets g.left and
// g.bottom.
void fit_map_margins(const std::vector<HeatmapPanel>& panels, HeatmapLayout& g);

// The ticks of a colour scale from 0 to `top`: nice steps below it and
// `top` itself at the end, as many as leave their labels apart on a bar
// `width` long.
std::vector<std::pair<double, std::string>> scale_ticks(double top, double width, double size);

// v with one and with two decimals, as the pictures' coordinates are written.
std::string f1(double v);
std::string f2(double v);

}  // namespace admixsweep

#endif
