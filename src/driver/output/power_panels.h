#ifndef ADMIXSWEEP_POWER_PANELS_H
#define ADMIXSWEEP_POWER_PANELS_H

// The breakdown picture's power panels (--plot with --power): per parameter,
// against its value, per critical value (the share panels' colours), the
// mean power difference P1 - P2 over the defined points of each value, on
// one vertical scale about 0 shared by every power panel. A mean of no
// defined point breaks its line.

#include <vector>

#include "driver/output/breakdown_panel.h"
#include "driver/output/plot_common.h"

namespace admixsweep {

// The scale of the power panels: from -top to top, top = scale_top of the
// largest |power_difference| of their rows (NaN means left out).
VerticalScale power_scale(const std::vector<BreakdownPanel>& panels);

// The name of the power panels' vertical axis.
const char* power_axis_name();

// Writes the power section's heading and explanation from (x, top) within
// `width`; returns the y below them.
double write_power_heading(SvgWriter& svg, const FontSizes& font, double x, double top,
                           double width);

// Draws the power panel of `p` (rows with has_power) with its corner at
// (x0, y0), laid out as `g`, on `scale`. Every marker carries a tooltip with
// the index's value and its means.
void draw_power_panel(SvgWriter& svg, const BreakdownPanel& p, const PanelLayout& g, double x0,
                      double y0, const VerticalScale& scale);

}  // namespace admixsweep

#endif
