#include "driver/output/breakdown_plot.h"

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

using Label = PlotLabel;
using Svg = SvgWriter;

// Geometry, in multiples of the tick labels' font size F (10 user units by
// default): a panel's natural width and height, the least width a panel is
// narrowed to on a picture of a given width, the picture's margin.
constexpr double kPanelW = 31, kPanelH = 22.5, kPanelMinW = 18, kMargin = 1.6;
constexpr int kColumns = 4;
// An index axis also shows each index's values when there are at most this
// many indices.
constexpr std::int32_t kValueTicks = 6;

// One colour per critical value, in the run's order (distinct also for the
// common forms of colour blindness), repeated past the eighth.
const char* const kColors[] = {"#0b62a4", "#d55e00", "#009e73", "#cc79a7",
                               "#e69f00", "#56b4e9", "#000000", "#999999"};

const char* color(int j) {
    return kColors[j % 8];
}

std::string escape(const std::string& s) {
    return xml_escape(s);
}

std::string f1(double v) {
    return format_number("%.1f", v);
}

// One parameter's rows: index i at critical value j is rows[i * m + j].
struct Panel {
    int k;
    const BreakdownRow* rows;
    std::int32_t n;
    int m;
    bool by_value;  // horizontal axis: the values (else the indices)
};

// Where a panel's plot sits inside it (offsets from its corner), the same
// for every panel so that they line up.
struct Layout {
    FontSizes font;
    double panel_w, panel_h;
    double left, right, top, bottom;  // the plot's insets
    bool value_line;                  // some index axis names its values under the ticks
};

bool plain_values(const BreakdownRow* rows, std::int32_t n, int m) {
    bool distinct = false;
    for (std::int32_t i = 0; i < n; ++i) {
        const ValueRange& v = rows[i * m].value;
        if (!v.single() || !v.number || !std::isfinite(v.min)) return false;
        if (v.min != rows[0].value.min) distinct = true;
    }
    return distinct;
}

double proportion(std::int64_t count, std::int64_t points) {
    return static_cast<double>(count) / static_cast<double>(points);
}

// The vertical scale's ticks: 0, ystep, ... up to ymax.
std::vector<double> share_ticks(double ymax, double ystep) {
    std::vector<double> ticks;
    for (double v = 0; v <= ymax * (1 + 1e-9); v += ystep) ticks.push_back(v);
    return ticks;
}

// The value ticks of an axis from lo to hi (lo < hi) drawn `width` wide over
// [xlo, xhi]: as many nice steps as leave the labels apart, at most 6.
std::vector<double> value_ticks(double lo, double hi, double xlo, double xhi, double width,
                                double size) {
    std::vector<double> best;
    for (int count = 6; count >= 1; --count) {
        const double step = nice_step(hi - lo, count);
        std::vector<double> ticks, at, extent;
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

void draw_panel(Svg& svg, const Panel& p, const Layout& g, double x0, double y0, double ymax,
                double ystep) {
    const Label& label = plot_label(p.k);
    const FontSizes& font = g.font;
    const double left = x0 + g.left, right = x0 + g.panel_w - g.right;
    const double top = y0 + g.top, bottom = y0 + g.panel_h - g.bottom;

    // Horizontal range: the values or the indices, with a little room.
    double lo, hi;
    if (p.by_value) {
        lo = hi = p.rows[0].value.min;
        for (std::int32_t i = 0; i < p.n; ++i) {
            lo = std::fmin(lo, p.rows[i * p.m].value.min);
            hi = std::fmax(hi, p.rows[i * p.m].value.min);
        }
    } else {
        lo = 1;
        hi = p.n;
    }
    const double pad = (hi - lo) * 0.06;
    const double xlo = lo - pad, xhi = hi + pad;
    auto X = [&](double v) { return left + (v - xlo) / (xhi - xlo) * (right - left); };
    auto Y = [&](double v) { return bottom - v / ymax * (bottom - top); };
    auto xof = [&](std::int32_t i) { return p.by_value ? p.rows[i * p.m].value.min : i + 1.0; };

    svg.put("<g>\n");
    // The title in bold, its meaning in plain text, both smaller when the
    // panel is too narrow for them.
    const std::string meaning = std::string(": ") + label.meaning;
    const double room = g.panel_w - 1.2 * font.tick;
    const double wide =
        text_width(label.symbol, font.title, FontWeight::bold) + text_width(meaning, font.label);
    const double shrink = fitted_size(wide, 1, room);
    svg.put("<text x=\"" + f1(x0 + 0.8 * font.tick) + "\" y=\"" + f1(y0 + 1.6 * font.tick) +
            "\" class=\"title\"" + size_attribute(font.title * shrink, font.title) + ">" +
            escape(label.symbol) + "<tspan class=\"meaning\"" +
            size_attribute(font.label * shrink, font.label) + ">" + escape(meaning) +
            "</tspan></text>\n");
    svg.put("<rect x=\"" + f1(left) + "\" y=\"" + f1(top) + "\" width=\"" + f1(right - left) +
            "\" height=\"" + f1(bottom - top) + "\" class=\"frame\"/>\n");

    // Vertical grid and tick labels.
    for (double v : share_ticks(ymax, ystep)) {
        svg.line(left, Y(v), right, Y(v), "class=\"grid\"");
        svg.text(left - 0.4 * font.tick, Y(v) + 0.35 * font.tick, format_number("%g", v),
                 "class=\"tick\" text-anchor=\"end\"");
    }
    // Horizontal ticks, as many as leave their labels apart.
    // Below the plot, clear of the lowest share tick's label: the ticks, then
    // the value ranges.
    const double tick_y = bottom + 1.6 * font.tick, values_y = bottom + 2.8 * font.tick;
    if (p.by_value) {
        for (double t : value_ticks(lo, hi, xlo, xhi, right - left, font.tick)) {
            svg.line(X(t), bottom, X(t), bottom + 0.4 * font.tick, "class=\"axis\"");
            svg.text(X(t), tick_y, format_number("%g", t), "class=\"tick\" text-anchor=\"middle\"");
        }
    } else {
        const bool values = p.n <= kValueTicks;
        std::vector<double> at, extent;
        for (std::int32_t i = 0; i < p.n; ++i) {
            at.push_back(X(i + 1.0));
            double w = text_width(std::to_string(i + 1), font.tick);
            if (values)
                w = std::fmax(w, text_width(short_range_text(p.rows[i * p.m].value), font.values));
            extent.push_back(w);
        }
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
    svg.text(
        x0 + g.panel_w / 2, bottom + g.bottom - 1.1 * font.tick, axis,
        ("class=\"label\" text-anchor=\"middle\"" + size_attribute(axis_size, font.label)).c_str());
    const double name_x = x0 + 1.4 * font.tick, name_y = (top + bottom) / 2;
    svg.text(name_x, name_y, "share of points",
             ("class=\"label\" text-anchor=\"middle\" transform=\"rotate(-90 " + f1(name_x) + " " +
              f1(name_y) + ")\"")
                 .c_str());

    // Per critical value two series, in index order: the spurious share
    // (solid) and the masked share (dashed); then at each index a marker per
    // critical value at the discordant share, with every count as a tooltip.
    const std::string radius = format_number("%.3g", 0.26 * font.tick);
    for (int j = 0; j < p.m; ++j) {
        for (int series = 0; series < 2; ++series) {
            std::string points;
            for (std::int32_t i = 0; i < p.n; ++i) {
                const BreakdownRow& r = p.rows[i * p.m + j];
                const double y =
                    proportion(series == 0 ? r.counts.spurious : r.counts.masked, r.points);
                points += f1(X(xof(i))) + "," + f1(Y(y)) + " ";
            }
            svg.put("<polyline points=\"" + points + "\" class=\"" +
                    (series == 0 ? "spurious" : "masked") + "\" stroke=\"" + color(j) + "\"/>\n");
        }
    }
    for (std::int32_t i = 0; i < p.n; ++i) {
        for (int j = 0; j < p.m; ++j) {
            const BreakdownRow& r = p.rows[i * p.m + j];
            const DirectionCounts& c = r.counts;
            const std::string tip =
                "<title>" + escape(std::string(label.symbol)) + " index " +
                std::to_string(r.index) + " = " + escape(value_text(r.value)) + ", critical " +
                round_trip_text(r.critical) + ": discordant " + std::to_string(c.discordant) +
                " of " + std::to_string(r.points) + " points (" +
                format_number("%.6f", proportion(c.discordant, r.points)) + "): spurious " +
                std::to_string(c.spurious) + ", masked " + std::to_string(c.masked) +
                ", undefined " + std::to_string(c.undefined) + "</title>";
            svg.put("<circle cx=\"" + f1(X(xof(i))) + "\" cy=\"" +
                    f1(Y(proportion(c.discordant, r.points))) + "\" r=\"" + radius + "\" fill=\"" +
                    color(j) + "\">" + tip + "</circle>\n");
        }
    }
    svg.put("</g>\n");
}

std::string critical_key(const CriticalValue& c, std::size_t j) {
    std::string name = "c = " + round_trip_text(c.value);
    if (j == 0) name += " (5%)";
    if (j == 1) name += " (1%)";
    if (!std::isnan(c.alpha)) name += " (\xce\xb1 = " + format_number("%g", c.alpha) + ")";
    return name;
}

// The keys under the heading from y: the line styles, then a colour per
// critical value, flowing into rows of the picture's width. Returns the y
// below them.
double write_keys(Svg& svg, const FontSizes& font, double x, double y, double width,
                  const std::vector<CriticalValue>& critical) {
    const double swatch = 2.2 * font.tick, room = 0.5 * font.tick, gap = 2.4 * font.tick;
    const double row = 2 * font.label;
    const char* const styles[] = {"spurious share (only the admixed test significant)",
                                  "masked share (only the homogeneous test significant)",
                                  "discordant share (both directions and undefined)"};
    std::vector<std::string> texts(std::begin(styles), std::end(styles));
    const std::size_t first_colour = texts.size();
    for (std::size_t j = 0; j < critical.size(); ++j) texts.push_back(critical_key(critical[j], j));
    std::vector<double> widths;
    for (const std::string& t : texts)
        widths.push_back(swatch + room + text_width(t, font.label) + gap);
    // The colours start a row of their own.
    std::vector<double> style_widths(widths.begin(), widths.begin() + first_colour);
    std::vector<double> colour_widths(widths.begin() + first_colour, widths.end());
    std::vector<Place> places = flow(style_widths, x, y + row / 2, width, row);
    const std::vector<Place> colours = flow(colour_widths, x, places.back().y + row, width, row);
    places.insert(places.end(), colours.begin(), colours.end());
    const std::string radius = format_number("%.3g", 0.26 * font.tick);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const Place& at = places[i];
        const bool colour = i >= first_colour;
        const std::string stroke = colour ? color(static_cast<int>(i - first_colour)) : "#444";
        if (i != 2)
            svg.line(at.x, at.y, at.x + swatch, at.y,
                     ("class=\"" + std::string(i == 1 ? "masked" : "spurious") + "\" stroke=\"" +
                      stroke + "\"")
                         .c_str());
        if (i == 2 || colour)
            svg.put("<circle cx=\"" + f1(at.x + swatch / 2) + "\" cy=\"" + f1(at.y) + "\" r=\"" +
                    radius + "\" fill=\"" + stroke + "\"/>\n");
        // A key alone on a row narrower than it is set smaller.
        const double size = fitted_size(text_width(texts[i], font.label), font.label,
                                        x + width - (at.x + swatch + room));
        svg.text(at.x + swatch + room, at.y + 0.4 * font.label, texts[i],
                 ("class=\"label\"" + size_attribute(size, font.label)).c_str());
    }
    return places.back().y + row / 2;
}

}  // namespace

bool write_breakdown_svg(std::FILE* out, const std::vector<BreakdownRow>& rows, const Counts& total,
                         std::int64_t points, const std::vector<CriticalValue>& critical,
                         const Provenance& provenance, const FigureStyle& style) {
    const int m = critical.empty() ? 1 : static_cast<int>(critical.size());
    std::vector<Panel> panels;
    double top = 0;
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i;
        while (j < rows.size() && rows[j].parameter == rows[i].parameter) ++j;
        const std::int32_t n = static_cast<std::int32_t>((j - i) / m);
        if (n > 1) {
            panels.push_back({rows[i].parameter, &rows[i], n, m, plain_values(&rows[i], n, m)});
            for (std::size_t r = i; r < j; ++r)
                top = std::fmax(top, proportion(rows[r].counts.discordant, rows[r].points));
        }
        i = j;
    }
    double ystep;
    const double ymax = scale_top(top, ystep);

    const double F = style.tick_size();
    Layout g{FontSizes(F), kPanelW * F, kPanelH * F, 0, 1.4 * F, 3 * F, 0, false};
    const std::size_t count = panels.size();
    const double margin = kMargin * F;
    const PanelGrid grid =
        panel_grid(count, kPanelW * F, kPanelMinW * F, kColumns, 2, margin, style);
    g.panel_w = grid.panel_w;
    const double width = grid.width;
    // The margins hold the longest labels: the share ticks at the left, the
    // index axes' value line under the ticks.
    double widest = 0;
    for (double v : share_ticks(ymax, ystep))
        widest = std::fmax(widest, text_width(format_number("%g", v), F));
    g.left = 2.2 * g.font.label + widest + 0.6 * F;
    for (const Panel& p : panels)
        g.value_line = g.value_line || (!p.by_value && p.n <= kValueTicks);
    g.bottom = (g.value_line ? 4.3 : 3.4) * F + 1.1 * F;
    g.panel_h = g.top + 14.1 * F + g.bottom;

    // The heading's height depends on how its lines wrap: it is laid out
    // first, then written after the document's opening.
    std::string head;
    double header = 0;
    const bool laid_out = written_text(
        [&](std::FILE* memory) {
            SvgWriter h(memory);
            std::string overall =
                "over all " + std::to_string(points) + " points, discordant share";
            for (std::size_t j = 0; j < total.critical.size() && j < critical.size(); ++j)
                overall += (j == 0 ? " " : ", ") +
                           format_number("%.6f", proportion(total.critical[j].discordant, points)) +
                           " at " + round_trip_text(critical[j].value);
            const double inner = width - 2 * margin;
            double y = write_heading(
                h, g.font, margin, 0.4 * F, inner,
                "Where the admixed and the averaged population's tests disagree, and which way, "
                "by parameter value",
                overall + "; every panel on the same vertical scale", provenance_text(provenance));
            y = write_keys(h, g.font, margin, y, inner, critical);
            if (panels.empty())
                h.text(margin, y + 2 * F, "No parameter has more than one grid value.",
                       "class=\"label\"");
            header = y + 0.8 * F;
            return h.finish();
        },
        head);
    if (!laid_out) return false;
    const double height = header + grid.rows(count) * g.panel_h + margin;

    Svg svg(out);
    svg.open_document(width, height, style, "breakdown-plot");
    const std::string stroke = format_number("%.3g", 0.18 * F);
    svg.put(figure_style_sheet("breakdown-plot", g.font,
                               ".frame{fill:#fcfcfc;stroke:#888;stroke-width:1}\n"
                               ".grid{stroke:#e2e2e2;stroke-width:1}\n"
                               ".spurious{fill:none;stroke-width:" +
                                   stroke +
                                   "}\n"
                                   ".masked{fill:none;stroke-width:" +
                                   stroke + ";stroke-dasharray:" + format_number("%.3g", 0.5 * F) +
                                   " " + format_number("%.3g", 0.3 * F) + "}\n"));
    svg.put("<desc>Written by " + escape(provenance_text(provenance)) + "</desc>\n");
    svg.put("<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n");
    svg.put(head);
    for (std::size_t i = 0; i < count; ++i) {
        const Place at = grid.corner(i, margin, header, g.panel_h);
        draw_panel(svg, panels[i], g, at.x, at.y, ymax, ystep);
    }
    svg.put("</svg>\n");
    return svg.finish();
}

}  // namespace admixsweep
