#ifndef ADMIXSWEEP_FIGURE_RENDER_H
#define ADMIXSWEEP_FIGURE_RENDER_H

// The pictures as PDF or PNG: the program's own SVG document drawn by
// librsvg onto a cairo surface. Text is set in the font the document names
// (DejaVu Sans, found through fontconfig), which the PDF embeds.

#include <cstdio>
#include <string>

#include "driver/output/figure_style.h"

namespace admixsweep {

// The least resolution of a PNG, in pixels per inch.
constexpr double kPngDpi = 300;

// The most pixels a PNG has on a side (cairo's image surfaces hold no more)
// and in all (4 bytes each in memory while it is drawn: 400 MB).
constexpr int kMaxPngSide = 32767;
constexpr double kMaxPngPixels = 1e8;

// What a PDF says about itself.
struct FigureMetadata {
    std::string title;    // e.g. "admixsweep breakdown plot"
    std::string creator;  // the program and version
    std::string date;  // of the run, UTC, "YYYY-MM-DD" (so that a PDF does not vary with the clock)
};

// Writes `svg` (a whole SVG document) to `out` as `format` (pdf or png):
// the page or image is as large as the document's width and height (in
// inches when it gives them, else pixels of 1/96 inch), the drawing fitted
// inside with its proportions kept; a PNG has kPngDpi pixels per inch and
// says so (its pHYs chunk), on a white background. Returns false when the
// document cannot be read (errno EINVAL), a PNG would be more than
// kMaxPngSide pixels on a side or kMaxPngPixels in all (EFBIG), or a write
// failed (errno as the
// write left it, EIO when it left none).
bool render_figure(std::FILE* out, const std::string& svg, FigureFormat format,
                   const FigureMetadata& metadata);

}  // namespace admixsweep

#endif
