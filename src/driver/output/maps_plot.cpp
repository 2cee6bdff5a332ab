/*
 * Draws the map rows as one SVG document, in a single pass over a flat, ordered vector.
 * write_maps_svg first cuts the rows into runs of equal pair, makes one Panel per run and critical
 * value, and finds the largest share over all of them. That share fixes the colour scale, so it
 * must be known before the legend or a heatmap is drawn. draw_panel then paints each panel at its
 * place in the grid, finding cells by index arithmetic, which holds only while the rows keep the
 * order map_rows gives them.
 */
#include "driver/output/maps_plot.h"

#include <cmath>
#include <string>

#include "driver/input/params.h"
#include "driver/output/plot_common.h"

namespace admixsweep {

namespace {

// Geometry, in SVG user units (pixels at 100% zoom).
constexpr double kPanelW = 312, kPanelH = 292;
// Space around the cells inside a panel, for title, ticks and axis names. It leaves 312 - 78 - 12
// = 222 units across and 292 - 34 - 66 = 192 upwards for the cells.
constexpr double kPlotLeft = 78, kPlotRight = 12, kPlotTop = 34, kPlotBottom = 66;
constexpr double kMargin = 16, kHeader = 120;
constexpr int kColumns = 4;
// An axis labels every index up to this many, and fewer beyond; an index
// axis shows each index's value range up to kRangeTicks indices.
constexpr std::int32_t kAllTicks = 10, kRangeTicks = 6;

// Stops of the colour scale at 0, 1/8, ..., 1 (sRGB).
constexpr unsigned char kStops[9][3] = {{68, 1, 84},    {72, 40, 120},  {62, 73, 137},
                                        {49, 104, 142}, {38, 130, 142}, {31, 158, 137},
                                        {53, 183, 121}, {110, 206, 88}, {253, 231, 37}};

// A cell without points has share 0, which avoids a division by zero.
double share(std::int64_t count, std::int64_t points) {
    return points > 0 ? static_cast<double>(count) / static_cast<double>(points) : 0.0;
}

// One heatmap: the cells of one map at critical value j; cell (ix, iy) is
// rows[(ix * ny + iy) * m + j].
struct Panel {
    // Points into the caller's vector, which must stay unchanged while the panel is in use. The
    // panels of one map share this pointer and differ only in j.
    const MapRow* rows;
    std::int32_t nx, ny;
    int m, j;
};

// The x value depends on ix alone, so the row with iy = 0 and j = 0 stands for the whole column.
// The cast comes first so that the product is computed in std::size_t and not in 32 bits.
const ValueRange& x_value(const Panel& p, std::int32_t ix) {
    return p.rows[static_cast<std::size_t>(ix) * p.ny * p.m].x_value;
}
// Likewise read from the first column, ix = 0.
const ValueRange& y_value(const Panel& p, std::int32_t iy) {
    return p.rows[static_cast<std::size_t>(iy) * p.m].y_value;
}

// True when every index of a level takes one finite value: the axis shows
// the values; otherwise its indices.
template <typename Value>
bool plain_values(std::int32_t n, Value value) {
    for (std::int32_t i = 0; i < n; ++i) {
        const ValueRange& v = value(i);
        // One index that moves, is not a number or is infinite is enough to label the whole axis
        // by indices, so an axis does not mix the two kinds.
        if (!v.single() || !v.number || !std::isfinite(v.min)) return false;
    }
    return true;
}

// The tick labels of an axis of n indices: the value of each labelled index,
// or its index (with its value range below, for few indices).
struct AxisTick {
    std::int32_t index;  // 0-based
    std::string text, range;
};

template <typename Value>
std::vector<AxisTick> axis_ticks(std::int32_t n, bool by_value, Value value) {
    std::vector<AxisTick> ticks;
    // Rounded up because the step counts indices: a fraction would be cut off in the loop, and a
    // step cut to 0 would never end it.
    const std::int32_t step =
        n <= kAllTicks ? 1 : static_cast<std::int32_t>(std::ceil(nice_step(n - 1.0, 6)));
    for (std::int32_t i = 0; i < n; i += step) {
        AxisTick t{i, "", ""};
        if (by_value) {
            t.text = format_number("%.4g", value(i).min);
        } else {
            // Labels count from 1, as the indices in the rows and tooltips do.
            t.text = std::to_string(i + 1);
            if (n <= kRangeTicks) {
                t.range = value_text(value(i));
                // The first ".." of a range becomes an en dash, given as its UTF-8 bytes; a text
                // without dots stays as it is.
                const std::string::size_type dots = t.range.find("..");
                if (dots != std::string::npos) t.range.replace(dots, 2, "\xe2\x80\x93");
            }
        }
        ticks.push_back(t);
    }
    return ticks;
}

// The first two values are named by position, so the caller's list must begin with the 5% and 1%
// values. An alpha is added only when it is not NaN.
std::string critical_name(const CriticalValue& c, std::size_t j) {
    std::string name = "c = " + round_trip_text(c.value);
    if (j == 0) name += " (5%)";
    if (j == 1) name += " (1%)";
    if (!std::isnan(c.alpha)) name += " (\xce\xb1 = " + format_number("%g", c.alpha) + ")";
    return name;
}

// An axis by value carries the unit; an axis by index carries the reason its values move instead.
std::string axis_name(int k, bool by_value) {
    const PlotLabel& label = plot_label(k);
    return by_value ? std::string(label.symbol) + " (" + label.unit + ")"
                    : "index of " + std::string(label.symbol) + " (" + moving_reason(k) + ")";
}

std::string f1(double v) {
    return format_number("%.1f", v);
}

// Draws one panel with its upper left corner at (x0, y0). The top_share given here is the top of
// the legend's scale, which makes colours comparable between panels. The panel needs at least one
// row, since the pair is taken from the first.
void draw_panel(SvgWriter& svg, const Panel& p, const CriticalValue& critical, double x0, double y0,
                double top_share) {
    const MapPair& pair = p.rows[0].pair;
    const double left = x0 + kPlotLeft, right = x0 + kPanelW - kPlotRight;
    const double top = y0 + kPlotTop, bottom = y0 + kPanelH - kPlotBottom;
    // The cells stretch to fill the fixed plot area: 3 by 4 indices give cells of 74 by 48 units.
    const double cw = (right - left) / p.nx, ch = (bottom - top) / p.ny;
    const auto xv = [&](std::int32_t i) -> const ValueRange& { return x_value(p, i); };
    const auto yv = [&](std::int32_t i) -> const ValueRange& { return y_value(p, i); };
    const bool x_plain = plain_values(p.nx, xv), y_plain = plain_values(p.ny, yv);

    svg.put("<g class=\"panel\">\n");
    svg.text(x0 + 8, y0 + 16,
             std::string(plot_label(pair.x).symbol) + " \xc3\x97 " + plot_label(pair.y).symbol +
                 ", " + critical_name(critical, static_cast<std::size_t>(p.j)),
             "class=\"title\"");
    // SVG's y grows downwards, so cells are placed up from the bottom edge: iy = 0 is the lowest
    // row, and its upper edge lies one cell height above the bottom.
    for (std::int32_t ix = 0; ix < p.nx; ++ix) {
        for (std::int32_t iy = 0; iy < p.ny; ++iy) {
            // With ny = 4, m = 2 and j = 1, the cell ix = 2, iy = 3 is row (2 * 4 + 3) * 2 + 1 =
            // 23.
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
            svg.put("<rect x=\"" + format_number("%.2f", left + ix * cw) + "\" y=\"" +
                    format_number("%.2f", bottom - (iy + 1) * ch) + "\" width=\"" +
                    format_number("%.2f", cw + 0.3) + "\" height=\"" +
                    format_number("%.2f", ch + 0.3) + "\" fill=\"" +
                    map_color(top_share > 0 ? s / top_share : 0) + "\"><title>" + xml_escape(tip) +
                    "</title></rect>\n");
        }
    }
    // The shares written into cells large enough to hold them, dark on the
    // light end of the scale.
    if (cw >= 36 && ch >= 16) {
        // A plot area of 222 by 192 units reaches this size with at most 6 indices across and 12
        // upwards.
        for (std::int32_t ix = 0; ix < p.nx; ++ix)
            for (std::int32_t iy = 0; iy < p.ny; ++iy) {
                const MapRow& r = p.rows[(static_cast<std::size_t>(ix) * p.ny + iy) * p.m + p.j];
                const double s = share(r.counts.discordant, r.points);
                // Compared relative to the scale, as the fill colour is: with a top of 0.5, a
                // share of 0.4 lies at 0.8 and gets dark text.
                const bool light = top_share > 0 && s / top_share > 0.62;
                svg.text(left + (ix + 0.5) * cw, bottom - (iy + 0.5) * ch + 3.5,
                         format_number("%.3f", s),
                         light ? "class=\"cell\" text-anchor=\"middle\" fill=\"#222\""
                               : "class=\"cell\" text-anchor=\"middle\" fill=\"#fff\"");
            }
    }
    svg.put("<rect x=\"" + f1(left) + "\" y=\"" + f1(top) + "\" width=\"" + f1(right - left) +
            "\" height=\"" + f1(bottom - top) + "\" class=\"frame\"/>\n");
    // Ticks stand at the middle of their cells, hence the added half index.
    for (const AxisTick& t : axis_ticks(p.nx, x_plain, xv)) {
        const double x = left + (t.index + 0.5) * cw;
        svg.line(x, bottom, x, bottom + 4, "class=\"axis\"");
        svg.text(x, bottom + 15, t.text, "class=\"tick\" text-anchor=\"middle\"");
        if (!t.range.empty())
            svg.text(x, bottom + 27, t.range, "class=\"values\" text-anchor=\"middle\"");
    }
    svg.text((left + right) / 2, bottom + 42, axis_name(pair.x, x_plain),
             "class=\"label\" text-anchor=\"middle\"");
    for (const AxisTick& t : axis_ticks(p.ny, y_plain, yv)) {
        const double y = bottom - (t.index + 0.5) * ch;
        svg.line(left - 4, y, left, y, "class=\"axis\"");
        svg.text(left - 6, y + 3.5, t.text, "class=\"tick\" text-anchor=\"end\"");
        if (!t.range.empty())
            svg.text(left - 6, y + 13, t.range, "class=\"values\" text-anchor=\"end\"");
    }
    // The axis name is rotated about its own anchor point, so it turns in place and stays centred
    // on the axis.
    const double ly = (top + bottom) / 2;
    svg.text(x0 + 10, ly, axis_name(pair.y, y_plain),
             ("class=\"label\" text-anchor=\"middle\" transform=\"rotate(-90 " + f1(x0 + 10) + " " +
              f1(ly) + ")\"")
                 .c_str());
    svg.put("</g>\n");
}

}  // namespace

std::string map_color(double s) {
    // Written as a negation so that NaN, for which every comparison is false, also becomes 0.
    if (!(s > 0)) s = 0;
    if (s > 1) s = 1;
    // The nine stops bound eight intervals: i is the interval and f the position in it. s = 0.3
    // gives at = 2.4, i = 2, f = 0.4 and the colour (57, 85, 139), "#39558b". At s = 1, i stays 7
    // and f is 1, so that kStops[i + 1] is the last stop and not beyond the table.
    const double at = s * 8;
    const int i = at >= 8 ? 7 : static_cast<int>(at);
    const double f = at - i;
    // Seven characters and the terminator; channels between two byte values need no more than two
    // hex digits.
    char text[8];
    int rgb[3];
    for (int c = 0; c < 3; ++c)
        rgb[c] =
            static_cast<int>(std::lround(kStops[i][c] + (kStops[i + 1][c] - kStops[i][c]) * f));
    std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return text;
}

bool write_maps_svg(std::FILE* out, const std::vector<MapRow>& rows, std::int64_t points,
                    const std::vector<CriticalValue>& critical, const Provenance& provenance) {
    const int m = critical.empty() ? 1 : static_cast<int>(critical.size());
    std::vector<Panel> panels;
    double top_share = 0;
    for (std::size_t i = 0; i < rows.size();) {
        // The rows of one map lie together, so its end is where the pair changes. Its last row
        // holds the highest indices, which, counted from 1, are the numbers of levels nx and ny.
        std::size_t end = i;
        while (end < rows.size() && rows[end].pair == rows[i].pair) ++end;
        const std::int32_t nx = rows[end - 1].x_index, ny = rows[end - 1].y_index;
        for (int j = 0; j < m; ++j) panels.push_back({&rows[i], nx, ny, m, j});
        // Takes in the rows of all critical values, not just those of one panel.
        for (std::size_t r = i; r < end; ++r)
            top_share = std::fmax(top_share, share(rows[r].counts.discordant, rows[r].points));
        i = end;
    }
    double step;
    // Also sets step, the distance between the legend's ticks.
    const double scale_max = scale_top(top_share, step);

    const int columns = panels.size() < kColumns ? static_cast<int>(panels.size()) : kColumns;
    // Division rounded up: 5 panels make (5 + 3) / 4 = 2 lines.
    const int lines = static_cast<int>((panels.size() + kColumns - 1) / kColumns);
    // At least three columns wide, 2 * 16 + 3 * 312 = 968 units, even for one panel, to leave room
    // for the heading and the legend.
    const double width = 2 * kMargin + (columns > 3 ? columns : 3) * kPanelW;
    const double height = kHeader + lines * kPanelH + kMargin;

    SvgWriter svg(out);
    svg.open_document(width, height);
    svg.put(
        "<style>\n"
        ".title{font-size:12px;font-weight:bold;fill:#222}\n"
        ".values{font-size:9px;fill:#666}\n"
        ".label{font-size:11px;fill:#333}\n"
        ".tick{font-size:10px;fill:#444}\n"
        ".frame{fill:none;stroke:#888;stroke-width:1}\n"
        ".cell{font-size:10px;pointer-events:none}\n"
        ".axis{stroke:#888;stroke-width:1}\n"
        "</style>\n");
    const std::string origin = provenance_text(provenance);
    svg.put("<desc>Written by " + xml_escape(origin) + "</desc>\n");
    svg.put("<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n");
    svg.text(kMargin, 24,
             "Where two parameters interact: the share of discordant points in each cell of a "
             "two-parameter map",
             "class=\"title\" style=\"font-size:15px\"");
    svg.text(kMargin, 44,
             "over all " + std::to_string(points) +
                 " points; a cell holds every point with its two indices; one colour scale for "
                 "every map; hover over a cell for its counts",
             "class=\"label\"");
    svg.text(kMargin, 60, origin, "class=\"values\"");
    // The colour scale, from 0 to its top.
    const double bx = kMargin, by = 74, bw = 360, bh = 14;
    constexpr int kSteps = 64;
    // The gradient is drawn as narrow strips, each coloured for its middle and slightly widened to
    // cover the seam to the next.
    for (int i = 0; i < kSteps; ++i)
        svg.put("<rect x=\"" + format_number("%.2f", bx + bw * i / kSteps) + "\" y=\"" + f1(by) +
                "\" width=\"" + format_number("%.2f", bw / kSteps + 0.3) + "\" height=\"" + f1(bh) +
                "\" fill=\"" + map_color((i + 0.5) / kSteps) + "\"/>\n");
    svg.put("<rect x=\"" + f1(bx) + "\" y=\"" + f1(by) + "\" width=\"" + f1(bw) + "\" height=\"" +
            f1(bh) + "\" class=\"frame\"/>\n");
    // The small slack keeps the last tick when the added steps round upwards: 0.1 added three
    // times is slightly more than 0.3.
    for (double v = 0; v <= scale_max * (1 + 1e-9); v += step) {
        const double x = bx + bw * v / scale_max;
        svg.line(x, by + bh, x, by + bh + 4, "class=\"axis\"");
        svg.text(x, by + bh + 15, format_number("%g", v), "class=\"tick\" text-anchor=\"middle\"");
    }
    svg.text(bx + bw + 12, by + 11,
             "discordant share of the cell's points (spurious, masked and undefined)",
             "class=\"label\"");
    if (panels.empty()) svg.text(kMargin, kHeader + 20, "No map.", "class=\"label\"");
    for (std::size_t i = 0; i < panels.size(); ++i) {
        const double x0 = kMargin + static_cast<double>(i % kColumns) * kPanelW;
        const double y0 = kHeader + static_cast<double>(i / kColumns) * kPanelH;
        draw_panel(svg, panels[i], critical[static_cast<std::size_t>(panels[i].j)], x0, y0,
                   scale_max);
    }
    svg.put("</svg>\n");
    // The writes above are not checked one by one; this result stands for the whole document.
    return svg.finish();
}

}  // namespace admixsweep
