#ifndef ADMIXSWEEP_FIGURE_HEADER_H
#define ADMIXSWEEP_FIGURE_HEADER_H

// What the pictures put above their panels, laid out to fit the picture's
// width: the heading and its lines of explanation, broken into lines, the
// provenance line, and keys that flow into as many rows as they need.

#include <cstddef>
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

// Writes a section's title (bold, at font.title, wrapped) and below it its
// explanation (at font.label, wrapped) from (x, top) within `width`, and
// returns the baseline of the explanation's last line.
double write_section_title(SvgWriter& svg, const FontSizes& font, double x, double top,
                           double width, const std::string& title, const std::string& explanation);

// The font size at which `width_at_size` (a text's width at `size`) becomes
// at most `width`: `size` when it fits already.
double fitted_size(double width_at_size, double size, double width);

// ` style="font-size:<size>px"` when `size` differs from `natural`, else "".
std::string size_attribute(double size, double natural);

struct Place {
    double x, y;
};

// How a picture's panels are set out: in rows of `columns`, each panel
// `panel_w` wide, the picture `width` wide (user units).
struct PanelGrid {
    int columns;
    double panel_w, width;

    // The top left corner of panel i when the rows start at `top` and are
    // `panel_h` apart, inside the picture's `margin`.
    Place corner(std::size_t i, double margin, double top, double panel_h) const;
    // The rows that `count` panels take (0 for none).
    int rows(std::size_t count) const;
};

// The grid of `count` panels (any number, none included) of natural width
// `natural_w`, at most `most_columns` to a row. Without a width on paper
// the picture is as wide as its columns, and as `least_columns` at the least
// (so that the heading has room); with style.width_inches the picture is
// that wide and holds as many columns of panels at least `min_w` wide as fit
// (at least one), stretched to fill it.
PanelGrid panel_grid(std::size_t count, double natural_w, double min_w, int most_columns,
                     int least_columns, double margin, const FigureStyle& style);

// Where keys of the given widths go when they flow left to right from
// (x, y) and wrap at x + width, rows `row_height` apart (each key at least
// on a row of its own). `x` and `y` of each place; the last row's y is the
// largest.
std::vector<Place> flow(const std::vector<double>& widths, double x, double y, double width,
                        double row_height);

}  // namespace admixsweep

#endif
