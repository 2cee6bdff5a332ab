/*
 * Draws the frame of a breakdown panel: it turns a parameter's rows into a horizontal range,
 * writes title, grid, ticks and axis names as SVG, and returns the mapping from data to picture
 * coordinates. That mapping, a PanelPlot, is built before anything is drawn and also places the
 * grid lines, so frame and series share one scale. It points to the panel, and the panel to the
 * rows, so both must outlive it. The small functions beside it tell a layout what it must know
 * beforehand, such as the widest tick label.
 */
#include "driver/output/breakdown_panel.h"

#include <cmath>

#include "driver/output/figure_header.h"
#include "driver/output/text_metrics.h"
#include "driver/output/tick_layout.h"

namespace admixsweep {

namespace {

// An index axis also shows each index's values when there are at most this
// many indices.
constexpr std::int32_t kValueTicks = 6;

// critical_colour() wraps at the length of this list, so the two change together.
const char* const kColors[] = {"#0b62a4", "#d55e00", "#009e73", "#cc79a7",
                               "#e69f00", "#56b4e9", "#000000", "#999999"};

// The value ticks of an axis from lo to hi (lo < hi) drawn `width` wide over
// [xlo, xhi]: as many nice steps as leave the labels apart, at most 6.
std::vector<double> value_ticks(double lo, double hi, double xlo, double xhi, double width,
                                double size) {
    std::vector<double> best;
    // From the densest ticks to the sparsest: the first count whose labels stand apart wins, and
    // if even the last one's collide, best still holds that try.
    for (int count = 6; count >= 1; --count) {
        const double step = nice_step(hi - lo, count);
        std::vector<double> ticks, at, extent;
        // Starts at the first multiple of the step inside the range: with xlo = 0.44 and a step of
        // 0.5 that is ceil(0.88) * 0.5 = 0.5.
        for (double v = std::ceil(xlo / step) * step; v <= xhi; v += step) {
            const double t = std::fabs(v) < step * 1e-9 ? 0.0 : v;
            ticks.push_back(t);
            at.push_back((t - xlo) / (xhi - xlo) * width);
            extent.push_back(text_width(format_number("%g", t), size));
        }
        best = ticks;
        if (!labels_overlap(at, extent, kLabelGap * size)) break;
    }
    return best;
}

}  // namespace

// The bound is stretched by a billionth to keep a top tick that rounding pushes past a positive
// hi: three steps of 0.1 from 0 add up to slightly more than 0.3.
std::vector<double> VerticalScale::ticks() const {
    std::vector<double> out;
    // Stepped by addition from lo, so that a scale from 0 has the ticks it
    // always had; a sum that should be 0 but is a rounding off it is 0.
    for (double v = lo; v <= hi * (1 + 1e-9); v += step)
        out.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    return out;
}

double widest_tick(const VerticalScale& scale, double size) {
    double widest = 0;
    for (double v : scale.ticks())
        widest = std::fmax(widest, text_width(format_number("%g", v), size));
    return widest;
}

const char* critical_colour(int j) {
    return kColors[j % 8];
}

std::string coordinate(double v) {
    return format_number("%.1f", v);
}

bool plain_values(const BreakdownRow* rows, std::int32_t n, int m) {
    bool distinct = false;
    for (std::int32_t i = 0; i < n; ++i) {
        // The first of an index's m rows stands for all of them, which differ in critical value
        // but not in the index's values.
        const ValueRange& v = rows[i * m].value;
        if (!v.single() || !v.number || !std::isfinite(v.min)) return false;
        // If every value equalled the first, the axis would have no width and x_of() would divide
        // by zero.
        if (v.min != rows[0].value.min) distinct = true;
    }
    return distinct;
}

double PanelPlot::x_of(std::int32_t i) const {
    const double v = panel->by_value ? panel->rows[i * panel->m].value.min : i + 1.0;
    return left + (v - xlo) / (xhi - xlo) * (right - left);
}

double PanelPlot::y_of(double v) const {
    // SVG's y grows downwards, so a value is measured up from the bottom: on a scale from 0 to
    // 0.2, 0.05 lies a quarter of the plot's height above it.
    return bottom - (v - scale.lo) / (scale.hi - scale.lo) * (bottom - top);
}

PanelPlot draw_panel_frame(SvgWriter& svg, const BreakdownPanel& p, const PanelLayout& g, double x0,
                           double y0, const VerticalScale& scale, const char* quantity) {
    const PlotLabel& label = plot_label(p.k);
    const FontSizes& font = g.font;
    const double left = x0 + g.left, right = x0 + g.panel_w - g.right;
    const double top = y0 + g.top, bottom = y0 + g.panel_h - g.bottom;

    // Horizontal range: the values or the indices, with a little room.
    double lo, hi;
    if (p.by_value) {
        // Nothing requires the values to ascend with the index, so the range is searched rather
        // than read off the two ends.
        lo = hi = p.rows[0].value.min;
        for (std::int32_t i = 0; i < p.n; ++i) {
            lo = std::fmin(lo, p.rows[i * p.m].value.min);
            hi = std::fmax(hi, p.rows[i * p.m].value.min);
        }
    } else {
        lo = 1;
        hi = p.n;
    }
    // Keeps the end points off the frame. Indices 1 to 5 give a pad of 0.24 and an axis from 0.76
    // to 5.24, so index 1 sits about 5% in from the left. The range must not be empty: on an index
    // axis that takes at least two indices.
    const double pad = (hi - lo) * 0.06;
    const PanelPlot plot{&p, left, right, top, bottom, lo - pad, hi + pad, scale};
    // The mapping of x_of(), but for any axis value, since a value tick need not fall on an index.
    auto X = [&](double v) {
        return left + (v - plot.xlo) / (plot.xhi - plot.xlo) * (right - left);
    };

    svg.put("<g>\n");
    // The title in bold, its meaning in plain text, both smaller when the
    // panel is too narrow for them.
    const std::string meaning = std::string(": ") + label.meaning;
    const double room = g.panel_w - 1.2 * font.tick;
    const double wide =
        text_width(label.symbol, font.title, FontWeight::bold) + text_width(meaning, font.label);
    // Fitted from a size of 1, so the result is a factor that scales both parts of the title
    // alike.
    const double shrink = fitted_size(wide, 1, room);
    svg.put("<text x=\"" + coordinate(x0 + 0.8 * font.tick) + "\" y=\"" +
            coordinate(y0 + 1.6 * font.tick) + "\" class=\"title\"" +
            size_attribute(font.title * shrink, font.title) + ">" + xml_escape(label.symbol) +
            "<tspan class=\"meaning\"" + size_attribute(font.label * shrink, font.label) + ">" +
            xml_escape(meaning) + "</tspan></text>\n");
    svg.put("<rect x=\"" + coordinate(left) + "\" y=\"" + coordinate(top) + "\" width=\"" +
            coordinate(right - left) + "\" height=\"" + coordinate(bottom - top) +
            "\" class=\"frame\"/>\n");

    // Vertical grid and tick labels.
    for (double v : scale.ticks()) {
        svg.line(left, plot.y_of(v), right, plot.y_of(v), "class=\"grid\"");
        svg.text(left - 0.4 * font.tick, plot.y_of(v) + 0.35 * font.tick, format_number("%g", v),
                 "class=\"tick\" text-anchor=\"end\"");
    }
    // Horizontal ticks, as many as leave their labels apart.
    // Below the plot, clear of the lowest tick's label: the ticks, then
    // the value ranges.
    const double tick_y = bottom + 1.6 * font.tick, values_y = bottom + 2.8 * font.tick;
    if (p.by_value) {
        for (double t : value_ticks(lo, hi, plot.xlo, plot.xhi, right - left, font.tick)) {
            svg.line(X(t), bottom, X(t), bottom + 0.4 * font.tick, "class=\"axis\"");
            svg.text(X(t), tick_y, format_number("%g", t), "class=\"tick\" text-anchor=\"middle\"");
        }
    } else {
        const bool values = p.n <= kValueTicks;
        std::vector<double> at, extent;
        for (std::int32_t i = 0; i < p.n; ++i) {
            at.push_back(X(i + 1.0));
            // The wider of the two texts under a tick counts, so that neither the indices nor the
            // values below them run together.
            double w = text_width(std::to_string(i + 1), font.tick);
            if (values)
                w = std::fmax(w, text_width(short_range_text(p.rows[i * p.m].value), font.values));
            extent.push_back(w);
        }
        // With a step of 3, ten indices are labelled 1, 4, 7 and 10. A step of 0 would keep the
        // loop below from ending.
        const std::size_t step = label_step(at, extent, kLabelGap * font.tick);
        for (std::int32_t i = 0; i < p.n; i += static_cast<std::int32_t>(step)) {
            const double x = at[static_cast<std::size_t>(i)];
            svg.line(x, bottom, x, bottom + 0.4 * font.tick, "class=\"axis\"");
            svg.text(x, tick_y, std::to_string(i + 1), "class=\"tick\" text-anchor=\"middle\"");
            if (values)
                svg.text(x, values_y, short_range_text(p.rows[i * p.m].value),
                         "class=\"values\" text-anchor=\"middle\"");
        }
    }
    const std::string axis =
        p.by_value ? std::string(label.symbol) + " (" + label.unit + ")"
                   : "index of " + std::string(label.symbol) + " (" + moving_reason(p.k) + ")";
    const double axis_size =
        fitted_size(text_width(axis, font.label), font.label, g.panel_w - 0.4 * font.tick);
    // Placed from the bottom inset, so the name moves down when the layout leaves a line for the
    // values: an inset of 5.4 tick sizes puts it 4.3 below the plot, under the values at 2.8.
    svg.text(
        x0 + g.panel_w / 2, bottom + g.bottom - 1.1 * font.tick, axis,
        ("class=\"label\" text-anchor=\"middle\"" + size_attribute(axis_size, font.label)).c_str());
    // The rotation is about the text's own anchor, so it turns in place at the middle of the
    // plot's height.
    const double name_x = x0 + 1.4 * font.tick, name_y = (top + bottom) / 2;
    svg.text(name_x, name_y, quantity,
             ("class=\"label\" text-anchor=\"middle\" transform=\"rotate(-90 " +
              coordinate(name_x) + " " + coordinate(name_y) + ")\"")
                 .c_str());
    return plot;
}

bool index_values_shown(const BreakdownPanel& p) {
    // Must stay the same test as in draw_panel_frame(), or values would be written where the
    // layout has left no line for them.
    return !p.by_value && p.n <= kValueTicks;
}

}  // namespace admixsweep
