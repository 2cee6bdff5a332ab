#ifndef ADMIXSWEEP_BREAKDOWN_PANEL_H
#define ADMIXSWEEP_BREAKDOWN_PANEL_H

// One panel of the breakdown's picture without its data: the parameter's
// title, the frame, the vertical scale's grid and ticks, the horizontal
// axis (the values, or the indices with their value ranges) and the axes'
// names. The share panels (breakdown_plot.cpp) and the power panels
// (power_panels.cpp) draw their series over it.

#include <cstdint>
#include <string>
#include <vector>

#include "driver/output/breakdown.h"
#include "driver/output/figure_style.h"
#include "driver/output/plot_common.h"

namespace admixsweep {

// One parameter's rows: index i at critical value j is rows[i * m + j].
struct BreakdownPanel {
    int k;
    const BreakdownRow* rows;
    std::int32_t n;
    int m;
    bool by_value;  // horizontal axis: the values (else the indices)
};

// Where a panel's plot sits inside it (offsets from its corner), the same
// for every panel so that they line up.
struct PanelLayout {
    FontSizes font;
    double panel_w, panel_h;
    double left, right, top, bottom;  // the plot's insets
    bool value_line;                  // some index axis names its values under the ticks
};

// A vertical scale from lo to hi (lo < hi) with ticks every `step` from lo.
struct VerticalScale {
    double lo, hi, step;
    // lo, lo + step, ... up to hi (a tick within rounding of 0 is 0).
    std::vector<double> ticks() const;
};

// The colour of critical value j (in the run's order; distinct also for
// the common forms of colour blindness), repeated past the eighth.
const char* critical_colour(int j);

// v with one decimal, as the pictures' coordinates are written.
std::string coordinate(double v);

// Whether the rows' indices each take one finite value, not all equal (the
// horizontal axis is then the values).
bool plain_values(const BreakdownRow* rows, std::int32_t n, int m);

// Where a panel's points go: X of index i (0-based), Y of a value on the
// scale.
struct PanelPlot {
    const BreakdownPanel* panel;
    double left, right, top, bottom;
    double xlo, xhi;
    VerticalScale scale;
    double x_of(std::int32_t i) const;
    double y_of(double v) const;
};

// Opens the panel's <g> at corner (x0, y0) and draws everything but the
// series; `quantity` names the vertical axis. The caller draws the series
// and closes the group with "</g>".
PanelPlot draw_panel_frame(SvgWriter& svg, const BreakdownPanel& p, const PanelLayout& g, double x0,
                           double y0, const VerticalScale& scale, const char* quantity);

// Whether the panel's index axis names each index's values under its ticks
// (which the layout leaves a line for).
bool index_values_shown(const BreakdownPanel& p);

// The widest tick label of `scale` at font size `size`.
double widest_tick(const VerticalScale& scale, double size);

}  // namespace admixsweep

#endif
