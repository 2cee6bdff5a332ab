#ifndef ADMIXSWEEP_FIGURE_STYLE_H
#define ADMIXSWEEP_FIGURE_STYLE_H

// What a picture is asked to look like: its size on paper, its font size,
// its file format and, for the heatmaps, whether the critical values share
// one colour scale. The pictures are laid out in SVG user units, CSS pixels
// of 1/96 inch; every font size is a multiple of the tick labels' size.

#include <string>

namespace admixsweep {

// A picture's file format, from the name it is written under.
enum class FigureFormat { svg, pdf, png };

// PDF for a name ending in ".pdf", PNG for ".png" (either in any case), SVG
// for every other name.
FigureFormat figure_format(const std::string& path);

// The user units per inch and per point.
constexpr double kUnitsPerInch = 96, kUnitsPerPoint = 96.0 / 72.0;

// The tick labels' font size without --font-size: 7.5 pt, 10 units.
constexpr double kDefaultFontPoints = 7.5;

struct FigureStyle {
    double width_inches = 0;    // --figure-width (0: the picture's own width)
    double height_inches = 0;   // --figure-height (0: what the width leaves the content)
    double font_points = 0;     // --font-size, of the tick labels (0: kDefaultFontPoints)
    bool shared_scale = false;  // --shared-scale: one colour scale for every heatmap

    // The tick labels' font size in user units, at which the others are set.
    double tick_size() const {
        return (font_points > 0 ? font_points : kDefaultFontPoints) * kUnitsPerPoint;
    }
};

// The font sizes of a picture, in user units, from its tick size.
struct FontSizes {
    double tick, values, label, title, heading;
    explicit FontSizes(double tick)
        : tick(tick),
          values(tick * 0.9),
          label(tick * 1.1),
          title(tick * 1.2),
          heading(tick * 1.5) {}
};

}  // namespace admixsweep

#endif
