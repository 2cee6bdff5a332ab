/*
 * Turns the rows of the two-parameter maps into one SVG picture. write_maps_svg cuts the rows into
 * maps by their pair, makes a panel per map and critical value, and finds the largest share at
 * each value on the way. It then fixes the margins and the grid and lays out the heading, the
 * colour scales and, with power means, the power section as text in memory. The height of the
 * document follows from these, so the output stream is written only after them. map_color serves
 * both the scales and the cells, which keeps the legend true to the heatmaps.
 */
#include "driver/output/maps_plot.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "driver/input/params.h"
#include "driver/output/figure_header.h"
#include "driver/output/maps_panel.h"
#include "driver/output/maps_power.h"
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
// Stops of the colour scale at 0, 1/8, ..., 1 (sRGB).
constexpr unsigned char kStops[9][3] = {{68, 1, 84},    {72, 40, 120},  {62, 73, 137},
                                        {49, 104, 142}, {38, 130, 142}, {31, 158, 137},
                                        {53, 183, 121}, {110, 206, 88}, {253, 231, 37}};

// Without points the share is 0, not NaN, so the largest share and the texts always get a number.
double share(std::int64_t count, std::int64_t points) {
    return points > 0 ? static_cast<double>(count) / static_cast<double>(points) : 0.0;
}

// The share heatmaps' cells: the discordant share on a scale from 0 to
// `top_share`, the counts in the tooltip.
CellPaint share_paint(double top_share) {
    const auto s = [](const MapRow& r) { return share(r.counts.discordant, r.points); };
    // The functions copy s and top_share, so they stay valid after this call returns. A top of 0
    // paints the cells with the colour of 0 instead of dividing by it. The last function is true
    // on the light end of the scale: at a top of 0.2, a share of 0.13 gives 0.65 and true, a share
    // of 0.12 gives 0.6 and false.
    return {[=](const MapRow& r) { return map_color(top_share > 0 ? s(r) / top_share : 0); },
            [=](const MapRow& r) {
                const DirectionCounts& c = r.counts;
                return ": discordant " + std::to_string(c.discordant) + " of " +
                       std::to_string(r.points) + " points (" + format_number("%.6f", s(r)) +
                       "): spurious " + std::to_string(c.spurious) + ", masked " +
                       std::to_string(c.masked) + ", undefined " + std::to_string(c.undefined);
            },
            [=](const MapRow& r) { return format_number("%.3f", s(r)); },
            [=](const MapRow& r) { return top_share > 0 && s(r) / top_share > 0.62; }, "0.000"};
}

// A colour scale from 0 to `top` at (x, y), `width` long, with its name.
void draw_scale(SvgWriter& svg, const FontSizes& font, double x, double y, double width, double top,
                const std::string& name) {
    const double bh = 1.4 * font.tick;
    svg.text(x, y, name, "class=\"label\"");
    const double by = y + 0.6 * font.tick;
    constexpr int kSteps = 64;
    // Each step takes the colour of its middle, and the extra 0.3 in its width overlaps the next
    // step so that no seam shows between them.
    for (int i = 0; i < kSteps; ++i)
        svg.put("<rect x=\"" + f2(x + width * i / kSteps) + "\" y=\"" + f1(by) + "\" width=\"" +
                f2(width / kSteps + 0.3) + "\" height=\"" + f1(bh) + "\" fill=\"" +
                map_color((i + 0.5) / kSteps) + "\"/>\n");
    svg.put("<rect x=\"" + f1(x) + "\" y=\"" + f1(by) + "\" width=\"" + f1(width) + "\" height=\"" +
            f1(bh) + "\" class=\"frame\"/>\n");
    for (const auto& [v, text] : scale_ticks(top, width, font.tick)) {
        // With a top of 0 every tick falls on the left end, as there is no length to divide by.
        const double at = top > 0 ? x + width * v / top : x;
        svg.line(at, by + bh, at, by + bh + 0.4 * font.tick, "class=\"axis\"");
        svg.text(at, by + bh + 1.5 * font.tick, text, "class=\"tick\" text-anchor=\"middle\"");
    }
}

}  // namespace

std::string map_color(double s) {
    // The negated test also catches NaN, for which every comparison is false.
    if (!(s > 0)) s = 0;
    if (s > 1) s = 1;
    const double at = s * 8;
    // At s = 1, at is 8: the last interval with f = 1 gives the last stop, and kStops[i + 1] stays
    // inside the table. For s = 0.3, at is 2.4, so the colour lies 0.4 of the way from stop 2 to
    // stop 3: 57, 85, 139, or "#39558b".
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
    // At least 1 even without critical values, so that tops has an element for max_element and
    // there is a scale for places.back().
    const int m = critical.empty() ? 1 : static_cast<int>(critical.size());
    std::vector<HeatmapPanel> panels;
    // The largest share at each critical value, and over all of them.
    std::vector<double> tops(static_cast<std::size_t>(m), 0.0);
    // Rows of one map must be adjacent, as map_rows writes them; each pass takes the run of equal
    // pairs from i to end.
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t end = i;
        while (end < rows.size() && rows[end].pair == rows[i].pair) ++end;
        // The indices ascend and are 1-based, so the last row of a map holds its two counts. A map
        // of 3 by 2 at two critical values has 12 rows, and the last has indices 3 and 2.
        const std::int32_t nx = rows[end - 1].x_index, ny = rows[end - 1].y_index;
        // Panels of one map share its first row and differ in j alone. They point into rows, which
        // must not change while the panels are in use.
        for (int j = 0; j < m; ++j) panels.push_back({&rows[i], nx, ny, m, j});
        for (std::size_t r = i; r < end; ++r) {
            // Critical values run fastest, so the offset within the map modulo m is the index of
            // the critical value.
            double& top = tops[(r - i) % static_cast<std::size_t>(m)];
            top = std::fmax(top, share(rows[r].counts.discordant, rows[r].points));
        }
        i = end;
    }
    const double shared = *std::max_element(tops.begin(), tops.end());
    if (style.shared_scale) std::fill(tops.begin(), tops.end(), shared);

    const double F = style.tick_size();
    HeatmapLayout g{FontSizes(F), 0, 0, 0, 1.2 * F, 3.4 * F, 0};
    // The margins come before the panel sizes, which are sums over them.
    fit_map_margins(panels, g);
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
    // Set inside the lambda below and meaningful only once written_text has succeeded.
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
                // A legend takes the wider of its bar and its name, plus a gap of 2.4 F.
                widths.push_back(std::fmax(bar, text_width(names.back(), g.font.label)) + 2.4 * F);
            }
            const double row = 5.2 * F;
            const std::vector<Place> places = flow(widths, margin, y + 1.4 * F, inner, row);
            for (int j = 0; j < scales; ++j)
                draw_scale(h, g.font, places[j].x, places[j].y, bar, tops[j], names[j]);
            // Back from the row's pitch to just under the tick labels: at F = 10 the labels'
            // baseline is 35 below the legend's y, and this is 38 below.
            y = places.back().y + row - 1.4 * F;
            if (panels.empty()) h.text(margin, y + 2 * F, "No map.", "class=\"label\"");
            header = y + 0.4 * F;
            return h.finish();
        },
        head);
    if (!laid_out) return false;
    // With the power means, the power heatmaps under the share heatmaps.
    double bottom = header + grid.rows(count) * g.panel_h;
    std::string power;
    // bottom is passed twice: by value as the section's start and by reference to receive its end.
    if (maps_have_power(rows) && !panels.empty() &&
        !power_maps_text(panels, g, grid, critical, style.shared_scale, margin, bottom, width,
                         power, bottom))
        return false;
    const double height = bottom + margin;

    // All that can fail while laying out is done by now, so a failure there leaves out untouched.
    SvgWriter svg(out);
    svg.open_document(width, height, style, "maps-plot");
    svg.put(figure_style_sheet("maps-plot", g.font,
                               ".frame{fill:none;stroke:#888;stroke-width:1}\n"
                               ".cell{font-size:" +
                                   format_number("%.4g", F) + "px;pointer-events:none}\n"));
    svg.put("<desc>Written by " + xml_escape(provenance_text(provenance)) + "</desc>\n");
    svg.put("<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n");
    // The text already has the picture's own coordinates and goes in as it is.
    svg.put(head);
    for (std::size_t i = 0; i < count; ++i) {
        const Place at = grid.corner(i, margin, header, g.panel_h);
        const std::size_t j = static_cast<std::size_t>(panels[i].j);
        draw_map_panel(svg, panels[i], g, critical[j], at.x, at.y, share_paint(tops[j]));
    }
    svg.put(power);
    svg.put("</svg>\n");
    return svg.finish();
}

}  // namespace admixsweep
