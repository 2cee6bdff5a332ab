/*
 * Draws one heatmap as an SVG group and works out the margins and colour scale ticks that go with
 * it. fit_map_margins has to run before draw_map_panel, which takes its left and bottom insets
 * from the same layout. Both decide through plain_values whether an axis shows values or indices,
 * and both build their labels with axis_labels, so the space reserved matches what is drawn. What
 * a cell means stays with the CellPaint callbacks; the code here handles only position, size and
 * text fit.
 */
#include "driver/output/maps_panel.h"

#include <cmath>

#include "driver/output/breakdown.h"
#include "driver/output/figure_header.h"
#include "driver/output/text_metrics.h"
#include "driver/output/tick_layout.h"

namespace admixsweep {

namespace {

// An index axis shows each index's value range up to this many indices.
constexpr std::int32_t kRangeTicks = 6;

// Rows run by x, then y, then critical value, so the first row of a block carries the value
// sought. With ny = 3 and m = 2, ix = 2 starts at row 12. The cast comes first so that the product
// is formed in size_t, not in 32 bits.
const ValueRange& x_value(const HeatmapPanel& p, std::int32_t ix) {
    return p.rows[static_cast<std::size_t>(ix) * p.ny * p.m].x_value;
}
const ValueRange& y_value(const HeatmapPanel& p, std::int32_t iy) {
    return p.rows[static_cast<std::size_t>(iy) * p.m].y_value;
}

// True when every index of a level takes one finite value: the axis shows
// the values; otherwise its indices.
template <typename Value>
bool plain_values(std::int32_t n, Value value) {
    // One index with a range, a non-number or a non-finite value switches the whole axis to
    // indices, so an axis never mixes the two kinds of label.
    for (std::int32_t i = 0; i < n; ++i) {
        const ValueRange& v = value(i);
        if (!v.single() || !v.number || !std::isfinite(v.min)) return false;
    }
    return true;
}

// The label of an index of an axis: the value, or the index (with its value
// range as a second line, for few indices).
struct AxisTick {
    // Kept beside the text because thinning drops labels, after which a label's place in the
    // vector no longer tells its cell.
    std::int32_t index;  // 0-based
    std::string text, range;
};

template <typename Value>
std::vector<AxisTick> axis_labels(std::int32_t n, bool by_value, Value value) {
    std::vector<AxisTick> ticks;
    for (std::int32_t i = 0; i < n; ++i) {
        AxisTick t{i, "", ""};
        if (by_value) {
            t.text = format_number("%.4g", value(i).min);
        } else {
            // Shown from 1, while the index that sets the position counts from 0.
            t.text = std::to_string(i + 1);
            if (n <= kRangeTicks) t.range = short_range_text(value(i));
        }
        ticks.push_back(t);
    }
    return ticks;
}

// The labels an axis of cells `cell` apart keeps so that none overlaps
// another: along x each takes its width, along y its lines' height.
std::vector<AxisTick> thinned(const std::vector<AxisTick>& labels, double cell, bool across,
                              const FontSizes& font) {
    std::vector<double> at, extent;
    for (const AxisTick& t : labels) {
        // Labels sit at cell centres: with cells 40 wide, index 2 is at 100.
        at.push_back((t.index + 0.5) * cell);
        if (across)
            extent.push_back(std::fmax(text_width(t.text, font.tick),
                                       t.range.empty() ? 0 : text_width(t.range, font.values)));
        else
            extent.push_back(1.2 * font.tick + (t.range.empty() ? 0 : 1.2 * font.tick));
    }
    // One step serves the whole axis, so the labels kept are evenly spaced and the first is always
    // among them. The loop below needs a step of at least 1 to advance.
    const std::size_t step = label_step(at, extent, kLabelGap * font.tick);
    std::vector<AxisTick> kept;
    for (std::size_t i = 0; i < labels.size(); i += step) kept.push_back(labels[i]);
    return kept;
}

// The widest of an axis's labels, for the margin at its left.
double widest_label(const std::vector<AxisTick>& labels, const FontSizes& font) {
    double w = 0;
    for (const AxisTick& t : labels)
        w = std::fmax(w, std::fmax(text_width(t.text, font.tick),
                                   t.range.empty() ? 0 : text_width(t.range, font.values)));
    return w;
}

}  // namespace

// The 5% and 1% marks go by position alone: the first two critical values must be those of these
// levels. A NaN alpha means that no level is added.
std::string critical_name(const CriticalValue& c, std::size_t j) {
    std::string name = "c = " + round_trip_text(c.value);
    if (j == 0) name += " (5%)";
    if (j == 1) name += " (1%)";
    if (!std::isnan(c.alpha)) name += " (\xce\xb1 = " + format_number("%g", c.alpha) + ")";
    return name;
}

namespace {

std::string axis_name(int k, bool by_value) {
    const PlotLabel& label = plot_label(k);
    return by_value ? std::string(label.symbol) + " (" + label.unit + ")"
                    : "index of " + std::string(label.symbol) + " (" + moving_reason(k) + ")";
}

}  // namespace

std::string f1(double v) {
    return format_number("%.1f", v);
}

std::string f2(double v) {
    return format_number("%.2f", v);
}

// Needs at least one row and positive nx and ny, as the first row is read and the plot's size is
// divided by both. The critical value must be the one at index p.j: the title takes it from the
// argument, the tooltips from the rows.
void draw_map_panel(SvgWriter& svg, const HeatmapPanel& p, const HeatmapLayout& g,
                    const CriticalValue& critical, double x0, double y0, const CellPaint& paint) {
    const FontSizes& font = g.font;
    const MapPair& pair = p.rows[0].pair;
    const double left = x0 + g.left, right = x0 + g.panel_w - g.right;
    const double top = y0 + g.top, bottom = y0 + g.panel_h - g.bottom;
    // The plot is what the insets leave of the panel: a width of 400 less 60 on the left and 20 on
    // the right gives eight cells of 40.
    const double cw = (right - left) / p.nx, ch = (bottom - top) / p.ny;
    const auto xv = [&](std::int32_t i) -> const ValueRange& { return x_value(p, i); };
    const auto yv = [&](std::int32_t i) -> const ValueRange& { return y_value(p, i); };
    const bool x_plain = plain_values(p.nx, xv), y_plain = plain_values(p.ny, yv);

    svg.put("<g class=\"panel\">\n");
    const std::string title = std::string(plot_label(pair.x).symbol) + " \xc3\x97 " +
                              plot_label(pair.y).symbol + ", " +
                              critical_name(critical, static_cast<std::size_t>(p.j));
    // Measured in bold, the weight the title is expected to have, since a regular measure would
    // understate its width.
    const double size = fitted_size(text_width(title, font.title, FontWeight::bold), font.title,
                                    g.panel_w - 1.2 * font.tick);
    svg.text(x0 + 0.8 * font.tick, y0 + 1.6 * font.tick, title,
             ("class=\"title\"" + size_attribute(size, font.title)).c_str());
    // SVG's y grows downwards, so row iy is measured up from the bottom edge and index 0 lies
    // lowest. A rectangle is placed by its upper edge, hence iy + 1.
    for (std::int32_t ix = 0; ix < p.nx; ++ix) {
        for (std::int32_t iy = 0; iy < p.ny; ++iy) {
            const MapRow& r = p.rows[(static_cast<std::size_t>(ix) * p.ny + iy) * p.m + p.j];
            const std::string tip = plot_label(pair.x).symbol + std::string(" index ") +
                                    std::to_string(r.x_index) + " = " + value_text(r.x_value) +
                                    ", " + plot_label(pair.y).symbol + " index " +
                                    std::to_string(r.y_index) + " = " + value_text(r.y_value) +
                                    ", critical " + round_trip_text(r.critical) + paint.tip(r);
            // Cells overlap by a fraction of a pixel so that no seams show.
            svg.put("<rect x=\"" + f2(left + ix * cw) + "\" y=\"" + f2(bottom - (iy + 1) * ch) +
                    "\" width=\"" + f2(cw + 0.3) + "\" height=\"" + f2(ch + 0.3) + "\" fill=\"" +
                    paint.fill(r) + "\"><title>" + xml_escape(tip) + "</title></rect>\n");
        }
    }
    // The shares written into the cells when they fit, dark on the light
    // end of the scale.
    if (text_width(paint.widest_number, font.tick) + 0.4 * font.tick <= cw &&
        1.4 * font.tick <= ch) {
        // A second pass, because SVG paints in document order and the numbers must lie above every
        // rectangle. The test uses the widest possible number, so either all cells may carry one
        // or none does: at tick size 10 a cell needs that width plus 4, and a height of 14.
        for (std::int32_t ix = 0; ix < p.nx; ++ix)
            for (std::int32_t iy = 0; iy < p.ny; ++iy) {
                const MapRow& r = p.rows[(static_cast<std::size_t>(ix) * p.ny + iy) * p.m + p.j];
                const std::string number = paint.number(r);
                if (number.empty()) continue;
                // Text is placed by its baseline; 0.35 of the font size below the centre makes
                // digits look vertically centred.
                svg.text(left + (ix + 0.5) * cw, bottom - (iy + 0.5) * ch + 0.35 * font.tick,
                         number,
                         paint.light(r) ? "class=\"cell\" text-anchor=\"middle\" fill=\"#222\""
                                        : "class=\"cell\" text-anchor=\"middle\" fill=\"#fff\"");
            }
    }
    // Drawn after the cells, whose last column and lowest row run 0.3 past the plot's edges.
    svg.put("<rect x=\"" + f1(left) + "\" y=\"" + f1(top) + "\" width=\"" + f1(right - left) +
            "\" height=\"" + f1(bottom - top) + "\" class=\"frame\"/>\n");
    for (const AxisTick& t : thinned(axis_labels(p.nx, x_plain, xv), cw, true, font)) {
        const double x = left + (t.index + 0.5) * cw;
        svg.line(x, bottom, x, bottom + 0.4 * font.tick, "class=\"axis\"");
        svg.text(x, bottom + 1.6 * font.tick, t.text, "class=\"tick\" text-anchor=\"middle\"");
        if (!t.range.empty())
            svg.text(x, bottom + 2.8 * font.tick, t.range,
                     "class=\"values\" text-anchor=\"middle\"");
    }
    const std::string x_name = axis_name(pair.x, x_plain), y_name = axis_name(pair.y, y_plain);
    const double x_size =
        fitted_size(text_width(x_name, font.label), font.label, g.panel_w - 0.4 * font.tick);
    // Since bottom is the panel's lower edge less g.bottom, this baseline lies 1.1 tick sizes
    // above that edge whatever the margin. The name is centred on the panel, not on the plot, so
    // it may use nearly the panel's full width.
    svg.text(
        x0 + g.panel_w / 2, bottom + g.bottom - 1.1 * font.tick, x_name,
        ("class=\"label\" text-anchor=\"middle\"" + size_attribute(x_size, font.label)).c_str());
    for (const AxisTick& t : thinned(axis_labels(p.ny, y_plain, yv), ch, false, font)) {
        // A label of two lines is centred on its cell as a whole.
        const double y = bottom - (t.index + 0.5) * ch - (t.range.empty() ? 0 : 0.6 * font.tick);
        svg.line(left - 0.4 * font.tick, y, left, y, "class=\"axis\"");
        // At tick size 10 a two-line label has its baselines 2.5 above and 9.5 below the cell's
        // centre, which average to the 3.5 of a single line.
        svg.text(left - 0.6 * font.tick, y + 0.35 * font.tick, t.text,
                 "class=\"tick\" text-anchor=\"end\"");
        if (!t.range.empty())
            svg.text(left - 0.6 * font.tick, y + 1.55 * font.tick, t.range,
                     "class=\"values\" text-anchor=\"end\"");
    }
    const double lx = x0 + 1.4 * font.tick, ly = (top + bottom) / 2;
    const double y_size =
        fitted_size(text_width(y_name, font.label), font.label, g.panel_h - 0.4 * font.tick);
    // The turn is about the text's own anchor, so the name reads upwards and its length is held to
    // the panel's height instead of its width.
    svg.text(lx, ly, y_name,
             ("class=\"label\" text-anchor=\"middle\" transform=\"rotate(-90 " + f1(lx) + " " +
              f1(ly) + ")\"" + size_attribute(y_size, font.label))
                 .c_str());
    svg.put("</g>\n");
}

// One pair of insets serves all panels, so their plots have equal size and line up.
void fit_map_margins(const std::vector<HeatmapPanel>& panels, HeatmapLayout& g) {
    const double F = g.font.tick;
    // The left margin holds the widest label of any y axis, the bottom one
    // the value ranges when an x axis shows them.
    double widest = 0;
    bool ranges = false;
    for (const HeatmapPanel& p : panels) {
        const auto xv = [&](std::int32_t i) -> const ValueRange& { return x_value(p, i); };
        const auto yv = [&](std::int32_t i) -> const ValueRange& { return y_value(p, i); };
        // Measures every label, even those that thinning will drop, so the margin is never too
        // small for the ones kept.
        widest =
            std::fmax(widest, widest_label(axis_labels(p.ny, plain_values(p.ny, yv), yv), g.font));
        // Must stay the condition under which axis_labels fills in a range, or the second line
        // would lack its room.
        ranges = ranges || (!plain_values(p.nx, xv) && p.nx <= kRangeTicks);
    }
    g.left = 2.4 * g.font.label + widest + 0.6 * F;
    g.bottom = (ranges ? 4.3 : 3.4) * F + 1.1 * F;
}

std::vector<std::pair<double, std::string>> scale_ticks(double top, double width, double size) {
    // Written as a negation so that NaN also ends here; it also keeps the division by top below
    // from meeting zero.
    if (!(top > 0)) return {{0.0, "0"}};
    std::vector<std::pair<double, std::string>> best;
    for (int count = 5; count >= 1; --count) {
        const double step = nice_step(top, count);
        std::vector<std::pair<double, std::string>> ticks;
        std::vector<double> at, extent;
        // Summed steps can fall just short of top, as eight additions of 0.1 give
        // 0.7999999999999999. The small margin stops such a value from becoming a second tick
        // beside the one for top.
        for (double v = 0; v < top * (1 - 1e-9); v += step)
            ticks.push_back({v, format_number("%g", v)});
        ticks.push_back({top, format_number("%.3g", top)});
        for (const auto& t : ticks) {
            // A tick's place is its share of the bar: 0.2 of a top of 0.8 on a width of 200 lies
            // at 50.
            at.push_back(t.first / top * width);
            extent.push_back(text_width(t.second, size));
        }
        // Stored before the overlap test, so leaving the loop returns the first set that fits,
        // which is the one with the highest count. If even a count of 1 overlaps, only 0 and top
        // remain, without a further test.
        best = ticks;
        if (!labels_overlap(at, extent, kLabelGap * size)) break;
        // The end's label alone is kept before a tick next to it.
        if (count == 1) best = {{0.0, "0"}, {top, format_number("%.3g", top)}};
    }
    return best;
}

}  // namespace admixsweep
