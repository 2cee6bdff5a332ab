#ifndef ADMIXSWEEP_TEXT_METRICS_H
#define ADMIXSWEEP_TEXT_METRICS_H

// How wide a line of text is in the pictures' font, DejaVu Sans (Debian's
// fonts-dejavu-core; the SVG names it first, and the PDF and PNG renderer
// finds it through fontconfig and embeds it): the sum of the characters'
// advance widths, as the font's hmtx table gives them (without kerning,
// which only narrows a line). The pictures lay out their labels with it, so
// that no two labels overlap and margins hold the longest label.

#include <string>

namespace admixsweep {

// The family the SVG documents name first.
constexpr const char* kFontFamily = "DejaVu Sans";

// The font's ascent and descent (hhea), in em.
constexpr double kFontAscent = 0.928223, kFontDescent = 0.235840;

enum class FontWeight { regular, bold };

// The advance width of UTF-8 `text` at font size `size` (the result is in
// the unit of `size`). A character outside the table (ASCII, and the
// few others the pictures write: theta, alpha, the multiplication sign, the
// en dash, the ellipsis, less-or-equal) counts as wide as U+FFFD; a byte
// that is not UTF-8 too.
double text_width(const std::string& text, double size, FontWeight weight = FontWeight::regular);

}  // namespace admixsweep

#endif
