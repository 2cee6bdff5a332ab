#ifndef ADMIXSWEEP_PLOT_COMMON_H
#define ADMIXSWEEP_PLOT_COMMON_H

// What the SVG pictures (--plot, --maps-plot) share: the writer that keeps
// track of failed writes, XML escaping, the parameters' labels and the
// choice of tick steps.

#include <cstdio>
#include <functional>
#include <string>

#include "driver/output/figure_style.h"

namespace admixsweep {

// What a parameter is called on a picture: its symbol (theta as the Greek
// letter), a short meaning and the unit of its values (as the model uses
// them: theta as a fraction).
struct PlotLabel {
    const char* symbol;
    const char* meaning;
    const char* unit;
};

// The label of parameter k (1..16).
const PlotLabel& plot_label(int k);

// Why the values of parameter k move from pass to pass (or are not
// distinct), for an axis over its indices.
const char* moving_reason(int k);

// `s` as XML text or attribute value: &, <, >, " and ' escaped; bytes that
// are not UTF-8 (with_valid_utf8, utf8_text.h) and the characters XML cannot
// carry (control characters other than tab, line feed and carriage return;
// U+FFFE, U+FFFF) replaced by U+FFFD.
std::string xml_escape(const std::string& s);

// A step of 1, 2, 2.5 or 5 times a power of ten near span / ticks (span > 0).
double nice_step(double span, int ticks);

// The top of a scale from 0 that holds `top` (>= 0): a whole number of
// `step` = nice_step(top, 4); 1 with step 0.25 when top is 0.
double scale_top(double top, double& step);

// Where a picture comes from, so that it can be told apart from others and
// traced to its input.
struct Provenance {
    std::string program;         // name and version, e.g. "admixsweep 0.1.0"
    std::string parameter_file;  // the name as given
    std::string sha256;          // of the parameter file
    std::string date;            // of the run, UTC, e.g. "2026-12-22"
};

// "<program>, parameter file <name> (SHA-256 <digest>), <date>".
std::string provenance_text(const Provenance& p);

// Runs `write` on a stream held in memory and sets `text` to what it wrote
// (for a document laid out before it is written, or rendered afterwards).
// Returns what `write` returned, false also when no memory stream could be
// made (errno set).
bool written_text(const std::function<bool(std::FILE*)>& write, std::string& text);

// Writes the document text to a stream and remembers whether every write
// worked.
class SvgWriter {
  public:
    explicit SvgWriter(std::FILE* out) : out_(out) {}
    void put(const std::string& s);
    // The XML declaration and the opening <svg> tag of a width x height
    // document (user units); with style.width_inches set, its size on paper
    // is that wide and style.height_inches tall (or as tall as the
    // proportions make it), the drawing fitted inside. A `css_class` (not
    // null) is the <svg>'s class attribute.
    void open_document(double width, double height, const FigureStyle& style = FigureStyle(),
                       const char* css_class = nullptr);
    // True when every write and the final flush worked (errno set otherwise).
    bool finish();

    // <text> at (x, y) with `attrs` (attribute text) holding `s`, escaped.
    void text(double x, double y, const std::string& s, const char* attrs = "");
    void line(double x1, double y1, double x2, double y2, const char* attrs);

  private:
    std::FILE* out_;
    bool ok_ = true;
};

}  // namespace admixsweep

#endif
