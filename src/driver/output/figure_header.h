#ifndef ADMIXSWEEP_FIGURE_HEADER_H
#define ADMIXSWEEP_FIGURE_HEADER_H

// What the pictures put above their panels, laid out to fit the picture's
// width: the heading and its lines of explanation, broken into lines, the
// provenance line, and keys that flow into as many rows as they need.

#include <string>
#include <vector>

#include "driver/output/figure_style.h"
#include "driver/output/plot_common.h"

namespace admixsweep {

// The style sheet of a picture: the classes both pictures use (title,
// heading, meaning, values, label, tick, axis) at the sizes of `font`,
// followed by `extra` (rules of the picture's own, one ".class{...}" a
// line). Every rule applies only inside an element of class `scope` (the
// picture's <svg>), so that pictures set inline in one HTML page keep their
// own styles.
std::string figure_style_sheet(const char* scope, const FontSizes& font, const std::string& extra);

// Writes the heading (bold, at font.heading), the explanation (at
// font.label) and the provenance line (one line, at font.values or smaller
// so that it fits) from (x, top) within `width`, and returns the y below
// them.
double write_heading(SvgWriter& svg, const FontSizes& font, double x, double top, double width,
                     const std::string& heading, const std::string& explanation,
                     const std::string& provenance);

// The font size at which `width_at_size` (a text's width at `size`) becomes
// at most `width`: `size` when it fits already.
double fitted_size(double width_at_size, double size, double width);

// ` style="font-size:<size>px"` when `size` differs from `natural`, else "".
std::string size_attribute(double size, double natural);

// Where keys of the given widths go when they flow left to right from
// (x, y) and wrap at x + width, rows `row_height` apart (each key at least
// on a row of its own). `x` and `y` of each place; the last row's y is the
// largest.
struct Place {
    double x, y;
};
std::vector<Place> flow(const std::vector<double>& widths, double x, double y, double width,
                        double row_height);

}  // namespace admixsweep

#endif
