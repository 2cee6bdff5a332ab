/*
 * Supplies the text, scales and writer that the SVG pictures are built from. Label lookup,
 * escaping and step choice are plain functions without state. SvgWriter formats each element as a
 * string and sends it through put(), which remembers the first failure, so a caller can draw a
 * whole document and ask only finish() whether it worked. open_document() comes first. finish()
 * only flushes and checks, so the closing svg tag has to be put by the caller before it.
 */
#include "driver/output/plot_common.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "driver/input/params.h"
#include "driver/output/breakdown.h"
#include "driver/output/utf8_text.h"

namespace admixsweep {

namespace {

// Entry k - 1 belongs to parameter k, so the order here must follow the parameter numbering. The
// third symbol is theta as its two UTF-8 bytes.
const PlotLabel kLabels[kParameterCount] = {
    {"t", "share of subpopulation 1", "fraction"},
    {"g", "generations of decay", "generations"},
    {"\xce\xb8", "recombination fraction", "fraction"},
    {"N", "group size", "alleles"},
    {"p1", "marker frequency, subpop. 1", "fraction"},
    {"q1", "risk allele frequency, subpop. 1", "fraction"},
    {"p2", "marker frequency, subpop. 2", "fraction"},
    {"q2", "risk allele frequency, subpop. 2", "fraction"},
    {"f0(1)", "penetrance, 0 risk alleles, subpop. 1", "probability"},
    {"f1(1)", "penetrance, 1 risk allele, subpop. 1", "probability"},
    {"f2(1)", "penetrance, 2 risk alleles, subpop. 1", "probability"},
    {"f0(2)", "penetrance, 0 risk alleles, subpop. 2", "probability"},
    {"f1(2)", "penetrance, 1 risk allele, subpop. 2", "probability"},
    {"f2(2)", "penetrance, 2 risk alleles, subpop. 2", "probability"},
    {"h(1)", "initial marker freq. on risk chr., subpop. 1", "fraction"},
    {"h(2)", "initial marker freq. on risk chr., subpop. 2", "fraction"},
};

}  // namespace

const PlotLabel& plot_label(int k) {
    // k counts from 1 and is not checked: 0 or 17 would read outside the table.
    return kLabels[k - 1];
}

const char* moving_reason(int k) {
    switch (k) {
        case kP2:
            return "values follow p1";
        case kQ2:
            return "values follow q1";
        case kF1_1:
        case kF2_1:
        case kF1_2:
        case kF2_2:
            return "values follow the raised low";
        default:
            return "values not distinct";
    }
}

std::string xml_escape(const std::string& s) {
    const std::string text = with_valid_utf8(s);
    std::string out;
    // The scan goes byte by byte, which works because the text is valid UTF-8 by now: bytes of a
    // multi-byte character are 0x80 or more and match none of the ASCII cases. The control test
    // casts to unsigned char because a signed char would make those bytes negative, hence below
    // 0x20.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '\'')
            out += "&apos;";
        else if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
            out += "\xEF\xBF\xBD";  // a control character: XML has no way to carry it
        else if (text.compare(i, 2, "\xEF\xBF") == 0 && i + 2 < text.size() &&
                 (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
            out += "\xEF\xBF\xBD";  // U+FFFE and U+FFFF are not XML characters either
            // Together with the loop's own increment this passes all three bytes of the character.
            i += 2;
        } else
            out += c;
    }
    return out;
}

double nice_step(double span, int ticks) {
    const double raw = span / ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    // The first multiple not below raw wins, so at most `ticks` steps cover the span. Span 7 with
    // 4 ticks: raw 1.75, power 1, step 2.
    for (double m : {1.0, 2.0, 2.5, 5.0})
        if (m * power >= raw) return m * power;
    // Reached when raw lies above 5 powers: span 28 with 4 ticks gives raw 7 and step 10.
    return 10 * power;
}

double scale_top(double top, double& step) {
    // A top of 0 would give a step of 0 and then 0 / 0 below, so it gets a fixed scale.
    step = top > 0 ? nice_step(top, 4) : 0.25;
    // Top 7 has step 2, and 3.5 steps round up to 4, giving 8. The factor just under 1 keeps a
    // quotient that rounding left a hair above a whole number from gaining an extra step.
    return top > 0 ? std::ceil(top / step * (1 - 1e-12)) * step : 1.0;
}

std::string provenance_text(const Provenance& p) {
    return p.program + ", parameter file " + p.parameter_file + " (SHA-256 " + p.sha256 + "), " +
           p.date;
}

bool written_text(const std::function<bool(std::FILE*)>& write, std::string& text) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* memory = open_memstream(&buffer, &size);
    if (memory == nullptr) return false;
    const bool ok = write(memory);
    // The buffer and its size are final only once the stream is closed, so this precedes the copy.
    // What was written is copied even when `write` failed; the buffer is ours to free either way.
    const bool closed = std::fclose(memory) == 0;
    if (buffer != nullptr) text.assign(buffer, size);
    std::free(buffer);
    return ok && closed;
}

void SvgWriter::open_document(double width, double height, const FigureStyle& style,
                              const char* css_class) {
    const std::string w = format_number("%.0f", width), h = format_number("%.0f", height);
    std::string size = "width=\"" + w + "\" height=\"" + h + "\"";
    if (style.width_inches > 0 || style.height_inches > 0) {
        // The proportions of the viewBox as written.
        const double aspect = std::round(height) / std::round(width);
        // A missing side follows from the other by the aspect. For 800 x 600 the aspect is 0.75: a
        // width of 4 in gives a height of 3 in, and a height of 3 in alone gives a width of 4 in.
        const double wide =
            style.width_inches > 0 ? style.width_inches : style.height_inches / aspect;
        const double tall = style.height_inches > 0 ? style.height_inches : wide * aspect;
        size = "width=\"" + format_number("%.4g", wide) + "in\" height=\"" +
               format_number("%.4g", tall) + "in\"";
    }
    put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    const std::string named =
        css_class != nullptr ? " class=\"" + std::string(css_class) + "\"" : std::string();
    put("<svg xmlns=\"http://www.w3.org/2000/svg\"" + named + " " + size + " viewBox=\"0 0 " + w +
        " " + h + "\" font-family=\"DejaVu Sans, Arial, sans-serif\">\n");
}

void SvgWriter::put(const std::string& s) {
    // After one failure nothing more is written, so later successes cannot hide it.
    if (ok_ && std::fputs(s.c_str(), out_) < 0) ok_ = false;
}

bool SvgWriter::finish() {
    // Buffered text may fail only when flushed, so success is known here at the earliest.
    return ok_ && std::fflush(out_) == 0 && !std::ferror(out_);
}

// Only `s` is escaped; `attrs` goes into the tag as it stands and must already be valid attribute
// text.
void SvgWriter::text(double x, double y, const std::string& s, const char* attrs) {
    put("<text x=\"" + format_number("%.1f", x) + "\" y=\"" + format_number("%.1f", y) + "\" " +
        attrs + ">" + xml_escape(s) + "</text>\n");
}

void SvgWriter::line(double x1, double y1, double x2, double y2, const char* attrs) {
    put("<line x1=\"" + format_number("%.1f", x1) + "\" y1=\"" + format_number("%.1f", y1) +
        "\" x2=\"" + format_number("%.1f", x2) + "\" y2=\"" + format_number("%.1f", y2) + "\" " +
        attrs + "/>\n");
}

}  // namespace admixsweep
