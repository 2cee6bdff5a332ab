#include "driver/output/maps_plot.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "driver/input/params.h"
#include "driver/output/figure_header.h"
#include "driver/output/plot_common.h"
#include "driver/output/text_metrics.h"
#include "driver/output/tick_layout.h"

namespace admixsweep {

namespace {

// Geometry, in multiples of the tick labels' font size F (10 user units by
// default): a heatmap's natural width and height and the least width it is
// narrowed to on a picture of a given width, the picture's margin, the
// width of a colour scale's bar.
constexpr double kPlotW = 22.2, kPlotH = 19.2, kPlotMinW = 9, kMargin = 1.6, kBarW = 30;
constexpr int kColumns = 4;
// An index axis shows each index's value range up to this many indices.
constexpr std::int32_t kRangeTicks = 6;

// Stops of the colour scale at 0, 1/8, ..., 1 (sRGB).
constexpr unsigned char kStops[9][3] = {{68, 1, 84},    {72, 40, 120},  {62, 73, 137},
                                        {49, 104, 142}, {38, 130, 142}, {31, 158, 137},
                                        {53, 183, 121}, {110, 206, 88}, {253, 231, 37}};

double share(std::int64_t count, std::int64_t points) {
    return points > 0 ? static_cast<double>(count) / static_cast<double>(points) : 0.0;
}

// One heatmap: the cells of one map at critical value j; cell (ix, iy) is
// rows[(ix * ny + iy) * m + j].
struct Panel {
    const MapRow* rows;
    std::int32_t nx, ny;
    int m, j;
};

const ValueRange& x_value(const Panel& p, std::int32_t ix) {
    return p.rows[static_cast<std::size_t>(ix) * p.ny * p.m].x_value;
}
const ValueRange& y_value(const Panel& p, std::int32_t iy) {
    return p.rows[static_cast<std::size_t>(iy) * p.m].y_value;
}

// True when every index of a level takes one finite value: the axis shows
// the values; otherwise its indices.
template <typename Value>
bool plain_values(std::int32_t n, Value value) {
    for (std::int32_t i = 0; i < n; ++i) {
        const ValueRange& v = value(i);
        if (!v.single() || !v.number || !std::isfinite(v.min)) return false;
    }
    return true;
}

// The label of an index of an axis: the value, or the index (with its value
// range as a second line, for few indices).
struct AxisTick {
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
        at.push_back((t.index + 0.5) * cell);
        if (across)
            extent.push_back(std::fmax(text_width(t.text, font.tick),
                                       t.range.empty() ? 0 : text_width(t.range, font.values)));
        else
            extent.push_back(1.2 * font.tick + (t.range.empty() ? 0 : 1.2 * font.tick));
    }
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

std::string critical_name(const CriticalValue& c, std::size_t j) {
    std::string name = "c = " + round_trip_text(c.value);
    if (j == 0) name += " (5%)";
    if (j == 1) name += " (1%)";
    if (!std::isnan(c.alpha)) name += " (\xce\xb1 = " + format_number("%g", c.alpha) + ")";
    return name;
}

std::string axis_name(int k, bool by_value) {
    const PlotLabel& label = plot_label(k);
    return by_value ? std::string(label.symbol) + " (" + label.unit + ")"
                    : "index of " + std::string(label.symbol) + " (" + moving_reason(k) + ")";
}

std::string f1(double v) {
    return format_number("%.1f", v);
}

std::string f2(double v) {
    return format_number("%.2f", v);
}

// Where a heatmap sits inside its panel, the same for every panel.
struct Layout {
    FontSizes font;
    double panel_w, panel_h;
    double left, right, top, bottom;  // the plot's insets
};

void draw_panel(SvgWriter& svg, const Panel& p, const Layout& g, const CriticalValue& critical,
                double x0, double y0, double top_share) {
    const FontSizes& font = g.font;
    const MapPair& pair = p.rows[0].pair;
    const double left = x0 + g.left, right = x0 + g.panel_w - g.right;
    const double top = y0 + g.top, bottom = y0 + g.panel_h - g.bottom;
    const double cw = (right - left) / p.nx, ch = (bottom - top) / p.ny;
    const auto xv = [&](std::int32_t i) -> const ValueRange& { return x_value(p, i); };
    const auto yv = [&](std::int32_t i) -> const ValueRange& { return y_value(p, i); };
    const bool x_plain = plain_values(p.nx, xv), y_plain = plain_values(p.ny, yv);

    svg.put("<g class=\"panel\">\n");
    const std::string title = std::string(plot_label(pair.x).symbol) + " \xc3\x97 " +
                              plot_label(pair.y).symbol + ", " +
                              critical_name(critical, static_cast<std::size_t>(p.j));
    const double size = fitted_size(text_width(title, font.title, FontWeight::bold), font.title,
                                    g.panel_w - 1.2 * font.tick);
    svg.text(x0 + 0.8 * font.tick, y0 + 1.6 * font.tick, title,
             ("class=\"title\"" + size_attribute(size, font.title)).c_str());
    for (std::int32_t ix = 0; ix < p.nx; ++ix) {
        for (std::int32_t iy = 0; iy < p.ny; ++iy) {
            const MapRow& r = p.rows[(static_cast<std::size_t>(ix) * p.ny + iy) * p.m + p.j];
            const DirectionCounts& c = r.counts;
            const double s = share(c.discordant, r.points);
            const std::string tip =
                plot_label(pair.x).symbol + std::string(" index ") + std::to_string(r.x_index) +
                " = " + value_text(r.x_value) + ", " + plot_label(pair.y).symbol + " index " +
                std::to_string(r.y_index) + " = " + value_text(r.y_value) + ", critical " +
                round_trip_text(r.critical) + ": discordant " + std::to_string(c.discordant) +
                " of " + std::to_string(r.points) + " points (" + format_number("%.6f", s) +
                "): spurious " + std::to_string(c.spurious) + ", masked " +
                std::to_string(c.masked) + ", undefined " + std::to_string(c.undefined);
            // Cells overlap by a fraction of a pixel so that no seams show.
            svg.put("<rect x=\"" + f2(left + ix * cw) + "\" y=\"" + f2(bottom - (iy + 1) * ch) +
                    "\" width=\"" + f2(cw + 0.3) + "\" height=\"" + f2(ch + 0.3) + "\" fill=\"" +
                    map_color(top_share > 0 ? s / top_share : 0) + "\"><title>" + xml_escape(tip) +
                    "</title></rect>\n");
        }
    }
    // The shares written into the cells when they fit, dark on the light
    // end of the scale.
    if (text_width("0.000", font.tick) + 0.4 * font.tick <= cw && 1.4 * font.tick <= ch) {
        for (std::int32_t ix = 0; ix < p.nx; ++ix)
            for (std::int32_t iy = 0; iy < p.ny; ++iy) {
                const MapRow& r = p.rows[(static_cast<std::size_t>(ix) * p.ny + iy) * p.m + p.j];
                const double s = share(r.counts.discordant, r.points);
                const bool light = top_share > 0 && s / top_share > 0.62;
                svg.text(left + (ix + 0.5) * cw, bottom - (iy + 0.5) * ch + 0.35 * font.tick,
                         format_number("%.3f", s),
                         light ? "class=\"cell\" text-anchor=\"middle\" fill=\"#222\""
                               : "class=\"cell\" text-anchor=\"middle\" fill=\"#fff\"");
            }
    }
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
    svg.text(
        x0 + g.panel_w / 2, bottom + g.bottom - 1.1 * font.tick, x_name,
        ("class=\"label\" text-anchor=\"middle\"" + size_attribute(x_size, font.label)).c_str());
    for (const AxisTick& t : thinned(axis_labels(p.ny, y_plain, yv), ch, false, font)) {
        // A label of two lines is centred on its cell as a whole.
        const double y = bottom - (t.index + 0.5) * ch - (t.range.empty() ? 0 : 0.6 * font.tick);
        svg.line(left - 0.4 * font.tick, y, left, y, "class=\"axis\"");
        svg.text(left - 0.6 * font.tick, y + 0.35 * font.tick, t.text,
                 "class=\"tick\" text-anchor=\"end\"");
        if (!t.range.empty())
            svg.text(left - 0.6 * font.tick, y + 1.55 * font.tick, t.range,
                     "class=\"values\" text-anchor=\"end\"");
    }
    const double lx = x0 + 1.4 * font.tick, ly = (top + bottom) / 2;
    const double y_size =
        fitted_size(text_width(y_name, font.label), font.label, g.panel_h - 0.4 * font.tick);
    svg.text(lx, ly, y_name,
             ("class=\"label\" text-anchor=\"middle\" transform=\"rotate(-90 " + f1(lx) + " " +
              f1(ly) + ")\"" + size_attribute(y_size, font.label))
                 .c_str());
    svg.put("</g>\n");
}

// The ticks of a colour scale from 0 to `top`: nice steps below it and
// `top` itself at the end, as many as leave their labels apart on a bar
// `width` long.
std::vector<std::pair<double, std::string>> scale_ticks(double top, double width, double size) {
    if (!(top > 0)) return {{0.0, "0"}};
    std::vector<std::pair<double, std::string>> best;
    for (int count = 5; count >= 1; --count) {
        const double step = nice_step(top, count);
        std::vector<std::pair<double, std::string>> ticks;
        std::vector<double> at, extent;
        for (double v = 0; v < top * (1 - 1e-9); v += step)
            ticks.push_back({v, format_number("%g", v)});
        ticks.push_back({top, format_number("%.3g", top)});
        for (const auto& t : ticks) {
            at.push_back(t.first / top * width);
            extent.push_back(text_width(t.second, size));
        }
        best = ticks;
        if (!labels_overlap(at, extent, kLabelGap * size)) break;
        // The end's label alone is kept before a tick next to it.
        if (count == 1) best = {{0.0, "0"}, {top, format_number("%.3g", top)}};
    }
    return best;
}

// A colour scale from 0 to `top` at (x, y), `width` long, with its name.
void draw_scale(SvgWriter& svg, const FontSizes& font, double x, double y, double width, double top,
                const std::string& name) {
    const double bh = 1.4 * font.tick;
    svg.text(x, y, name, "class=\"label\"");
    const double by = y + 0.6 * font.tick;
    constexpr int kSteps = 64;
    for (int i = 0; i < kSteps; ++i)
        svg.put("<rect x=\"" + f2(x + width * i / kSteps) + "\" y=\"" + f1(by) + "\" width=\"" +
                f2(width / kSteps + 0.3) + "\" height=\"" + f1(bh) + "\" fill=\"" +
                map_color((i + 0.5) / kSteps) + "\"/>\n");
    svg.put("<rect x=\"" + f1(x) + "\" y=\"" + f1(by) + "\" width=\"" + f1(width) + "\" height=\"" +
            f1(bh) + "\" class=\"frame\"/>\n");
    for (const auto& [v, text] : scale_ticks(top, width, font.tick)) {
        const double at = top > 0 ? x + width * v / top : x;
        svg.line(at, by + bh, at, by + bh + 0.4 * font.tick, "class=\"axis\"");
        svg.text(at, by + bh + 1.5 * font.tick, text, "class=\"tick\" text-anchor=\"middle\"");
    }
}

}  // namespace

std::string map_color(double s) {
    if (!(s > 0)) s = 0;
    if (s > 1) s = 1;
    const double at = s * 8;
    const int i = at >= 8 ? 7 : static_cast<int>(at);
    const double f = at - i;
    char text[8];
    int rgb[3];
    for (int c = 0; c < 3; ++c)
        rgb[c] =
            static_cast<int>(std::lround(kStops[i][c] + (kStops[i + 1][c] - kStops[i][c]) * f));
    std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return text;
}

bool write_maps_svg(std::FILE* out, const std::vector<MapRow>& rows, std::int64_t points,
                    const std::vector<CriticalValue>& critical, const Provenance& provenance,
                    const FigureStyle& style) {
    const int m = critical.empty() ? 1 : static_cast<int>(critical.size());
    std::vector<Panel> panels;
    // The largest share at each critical value, and over all of them.
    std::vector<double> tops(static_cast<std::size_t>(m), 0.0);
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t end = i;
        while (end < rows.size() && rows[end].pair == rows[i].pair) ++end;
        const std::int32_t nx = rows[end - 1].x_index, ny = rows[end - 1].y_index;
        for (int j = 0; j < m; ++j) panels.push_back({&rows[i], nx, ny, m, j});
        for (std::size_t r = i; r < end; ++r) {
            double& top = tops[(r - i) % static_cast<std::size_t>(m)];
            top = std::fmax(top, share(rows[r].counts.discordant, rows[r].points));
        }
        i = end;
    }
    const double shared = *std::max_element(tops.begin(), tops.end());
    if (style.shared_scale) std::fill(tops.begin(), tops.end(), shared);

    const double F = style.tick_size();
    Layout g{FontSizes(F), 0, 0, 0, 1.2 * F, 3.4 * F, 0};
    // The left margin holds the widest label of any y axis, the bottom one
    // the value ranges when an x axis shows them.
    double widest = 0;
    bool ranges = false;
    for (const Panel& p : panels) {
        const auto xv = [&](std::int32_t i) -> const ValueRange& { return x_value(p, i); };
        const auto yv = [&](std::int32_t i) -> const ValueRange& { return y_value(p, i); };
        widest =
            std::fmax(widest, widest_label(axis_labels(p.ny, plain_values(p.ny, yv), yv), g.font));
        ranges = ranges || (!plain_values(p.nx, xv) && p.nx <= kRangeTicks);
    }
    g.left = 2.4 * g.font.label + widest + 0.6 * F;
    g.bottom = (ranges ? 4.3 : 3.4) * F + 1.1 * F;
    g.panel_h = g.top + kPlotH * F + g.bottom;
    const std::size_t count = panels.size();
    const double margin = kMargin * F;
    const PanelGrid grid = panel_grid(count, g.left + kPlotW * F + g.right,
                                      g.left + g.right + kPlotMinW * F, kColumns, 3, margin, style);
    g.panel_w = grid.panel_w;
    const double width = grid.width;

    // The heading and the scales are laid out first: the panels start
    // under them.
    std::string head;
    double header = 0;
    const bool laid_out = written_text(
        [&](std::FILE* memory) {
            SvgWriter h(memory);
            const double inner = width - 2 * margin;
            double y = write_heading(
                h, g.font, margin, 0.4 * F, inner,
                "Where two parameters interact: the share of discordant points in each cell of a "
                "two-parameter map",
                "over all " + std::to_string(points) +
                    " points; a cell holds every point with its two indices; " +
                    (style.shared_scale || m == 1 ? "one colour scale for every map"
                                                  : "a colour scale per critical value") +
                    ", from 0 to the largest share; hover over a cell for its counts",
                provenance_text(provenance));
            const double bar = std::fmin(kBarW * F, inner);
            const std::string what = "discordant share of the cell's points";
            std::vector<double> widths;
            std::vector<std::string> names;
            const int scales = style.shared_scale ? 1 : m;
            for (int j = 0; j < scales; ++j) {
                names.push_back(style.shared_scale || critical.empty()
                                    ? what + ", every critical value"
                                    : what + " at " + critical_name(critical[j], j));
                widths.push_back(std::fmax(bar, text_width(names.back(), g.font.label)) + 2.4 * F);
            }
            const double row = 5.2 * F;
            const std::vector<Place> places = flow(widths, margin, y + 1.4 * F, inner, row);
            for (int j = 0; j < scales; ++j)
                draw_scale(h, g.font, places[j].x, places[j].y, bar, tops[j], names[j]);
            y = places.back().y + row - 1.4 * F;
            if (panels.empty()) h.text(margin, y + 2 * F, "No map.", "class=\"label\"");
            header = y + 0.4 * F;
            return h.finish();
        },
        head);
    if (!laid_out) return false;
    const double height = header + grid.rows(count) * g.panel_h + margin;

    SvgWriter svg(out);
    svg.open_document(width, height, style, "maps-plot");
    svg.put(figure_style_sheet("maps-plot", g.font,
                               ".frame{fill:none;stroke:#888;stroke-width:1}\n"
                               ".cell{font-size:" +
                                   format_number("%.4g", F) + "px;pointer-events:none}\n"));
    svg.put("<desc>Written by " + xml_escape(provenance_text(provenance)) + "</desc>\n");
    svg.put("<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n");
    svg.put(head);
    for (std::size_t i = 0; i < count; ++i) {
        const Place at = grid.corner(i, margin, header, g.panel_h);
        const std::size_t j = static_cast<std::size_t>(panels[i].j);
        draw_panel(svg, panels[i], g, critical[j], at.x, at.y, tops[j]);
    }
    svg.put("</svg>\n");
    return svg.finish();
}

}  // namespace admixsweep
