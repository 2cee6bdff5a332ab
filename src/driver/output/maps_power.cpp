/*
 * Draws the power section of the maps picture as SVG text for the caller to insert.
 * power_maps_text finds the largest absolute difference at each critical value, then stacks a
 * title, the legends and the heatmaps downwards from the given top, and reports where it ended.
 * That largest difference scales the legend and the cells alike, so both pass through
 * diverging_color with the same meaning. NaN marks a cell without a defined mean and is carried
 * through to the colour instead of being turned into a number.
 */
#include "driver/output/maps_power.h"

#include <algorithm>
#include <cmath>

#include "driver/output/breakdown.h"
#include "driver/output/figure_header.h"
#include "driver/output/text_metrics.h"
#include "driver/output/tick_layout.h"

namespace admixsweep {

namespace {

// The width of a legend's bar, in multiples of the tick font size.
constexpr double kBarW = 30;

// Stops at -1, -1/2, 0, 1/2, 1 (sRGB): blue, light blue, white, light red,
// red; the two sides equally light at equal |s|, readable in grey.
constexpr unsigned char kStops[5][3] = {
    {33, 102, 172}, {146, 197, 222}, {247, 247, 247}, {244, 165, 130}, {178, 24, 43}};
// Darker than the near-white of 0, so an undefined cell does not look like one without a
// difference.
const char* const kUndefined = "#c8c8c8";

// The one place that picks the quantity shown: colours, cell texts and the scale's top all read it
// here.
double difference(const MapRow& r) {
    return r.power.power_difference;
}

// NaN is spelled out here because printf may put a sign before it.
std::string mean_text(double v) {
    return std::isnan(v) ? std::string("nan") : format_number("%.6f", v);
}

CellPaint power_paint(double top) {
    const auto scaled = [=](const MapRow& r) {
        // NaN passes through so that the cell turns grey, and a top of 0 gives the white of 0. A
        // difference of -0.02 at a top of 0.05 gives -0.4, which diverging_color makes "#a6cfe3".
        const double d = difference(r);
        return std::isnan(d) ? d : top > 0 ? d / top : 0.0;
    };
    return {[=](const MapRow& r) { return diverging_color(scaled(r)); },
            [](const MapRow& r) {
                const PowerMeans& w = r.power;
                return ": power difference " + mean_text(w.power_difference) + " (admixed " +
                       mean_text(w.power_mixed) + ", averaged " + mean_text(w.power_averaged) +
                       ") over " + std::to_string(w.defined) + " defined of " +
                       std::to_string(r.points) + " points; disagreement " +
                       mean_text(w.disagreement) + ", false positives " +
                       mean_text(w.false_positive);
            },
            [](const MapRow& r) {
                const double d = difference(r);
                return std::isnan(d) ? std::string() : format_number("%.3f", d);
            },
            [=](const MapRow& r) {
                // True for grey cells and for the light middle of the scale, on both sides of 0;
                // false near the dark ends.
                const double s = scaled(r);
                return std::isnan(s) || std::fabs(s) <= 0.62;
            },
            "-0.000"};
}

// A diverging legend from -top to top at (x, y), `width` long: the ticks of
// each half mirrored about 0.
void draw_scale(SvgWriter& svg, const FontSizes& font, double x, double y, double width, double top,
                const std::string& name) {
    const double bh = 1.4 * font.tick;
    svg.text(x, y, name, "class=\"label\"");
    // The bar is narrowed so that the labels of its ends, centred on them,
    // stay within [x, x + width].
    const double end = text_width("-" + format_number("%.3g", top), font.tick);
    x += end / 2;
    // For a width of 300 and an end label of 20, the bar starts 10 further right and is 280 long.
    // The lower bound keeps it positive when the labels would use up the width.
    width = std::fmax(width - end, 4 * font.tick);
    const double by = y + 0.6 * font.tick;
    constexpr int kSteps = 64;
    // The middle of step i is mapped from [0, 1] to [-1, 1]: the first step has -0.984, the last
    // 0.984.
    for (int i = 0; i < kSteps; ++i)
        svg.put("<rect x=\"" + f2(x + width * i / kSteps) + "\" y=\"" + f1(by) + "\" width=\"" +
                f2(width / kSteps + 0.3) + "\" height=\"" + f1(bh) + "\" fill=\"" +
                diverging_color(2 * (i + 0.5) / kSteps - 1) + "\"/>\n");
    svg.put("<rect x=\"" + f1(x) + "\" y=\"" + f1(by) + "\" width=\"" + f1(width) + "\" height=\"" +
            f1(bh) + "\" class=\"frame\"/>\n");
    const double half = width / 2, mid = x + half;
    auto tick = [&](double at, const std::string& text) {
        svg.line(at, by + bh, at, by + bh + 0.4 * font.tick, "class=\"axis\"");
        svg.text(at, by + bh + 1.5 * font.tick, text, "class=\"tick\" text-anchor=\"middle\"");
    };
    // Each half's labels are laid out apart with the minus sign's room.
    const std::vector<std::pair<double, std::string>> ticks =
        scale_ticks(top, half - text_width("-", font.tick), font.tick);
    for (const auto& [v, text] : ticks) {
        const double at = top > 0 ? half * v / top : 0;
        tick(mid + at, text);
        // The tick at 0 has no mirror image, or its label would be drawn twice. With half = 140
        // and top = 0.05, the tick 0.02 lands 56 to either side of mid.
        if (v > 0) tick(mid - at, "-" + text);
    }
}

// The largest |difference| of the cells at each critical value (m of them).
std::vector<double> largest_differences(const std::vector<HeatmapPanel>& panels, std::size_t m,
                                        bool shared_scale) {
    std::vector<double> tops(m, 0.0);
    for (const HeatmapPanel& p : panels)
        for (std::int32_t c = 0; c < p.nx * p.ny; ++c) {
            // Rows go cell by cell with the m critical values together: for m = 2 and j = 1, cell
            // 3 is row 7 of the map.
            const double d = difference(p.rows[static_cast<std::size_t>(c) * p.m + p.j]);
            double& top = tops[static_cast<std::size_t>(p.j)];
            // Undefined cells do not count, and a critical value with none defined keeps a top of
            // 0.
            if (!std::isnan(d)) top = std::fmax(top, std::fabs(d));
        }
    if (shared_scale && !tops.empty())
        std::fill(tops.begin(), tops.end(), *std::max_element(tops.begin(), tops.end()));
    return tops;
}

}  // namespace

std::string diverging_color(double s) {
    // Tested before the clamp, since fmax(-1, NaN) is -1 and would paint the cell full blue.
    if (std::isnan(s)) return kUndefined;
    s = std::fmin(1, std::fmax(-1, s));
    const double at = (s + 1) * 2;
    // s = 1 gives at = 4, which belongs to the last interval with f = 1, so kStops[i + 1] stays
    // inside the table.
    const int i = at >= 4 ? 3 : static_cast<int>(at);
    const double f = at - i;
    int rgb[3];
    for (int c = 0; c < 3; ++c)
        rgb[c] =
            static_cast<int>(std::lround(kStops[i][c] + (kStops[i + 1][c] - kStops[i][c]) * f));
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return text;
}

bool maps_have_power(const std::vector<MapRow>& rows) {
    // The first row speaks for all, since map_rows gives every row the same flag. The emptiness
    // test comes first because front() needs a row.
    return !rows.empty() && rows.front().has_power;
}

bool power_maps_text(const std::vector<HeatmapPanel>& panels, const HeatmapLayout& g,
                     const PanelGrid& grid, const std::vector<CriticalValue>& critical,
                     bool shared_scale, double margin, double top, double width, std::string& text,
                     double& bottom) {
    const FontSizes& font = g.font;
    const double F = font.tick;
    const std::size_t m = critical.empty() ? 1 : critical.size();
    // One top per critical value; with a shared scale all are equal, so tops[j] is right for every
    // panel and tops[0] for the one legend.
    const std::vector<double> tops = largest_differences(panels, m, shared_scale);
    return written_text(
        [&](std::FILE* memory) {
            SvgWriter svg(memory);
            const double inner = width - 2 * margin;
            double y = write_section_title(
                svg, font, margin, top + 0.4 * F, inner,
                "How much mixing changes a study's chance of rejecting, in each cell",
                "The mean power difference P1 - P2 over the cell's defined points: above 0 "
                "(red) mixing raises the rate at which a study of the point's size rejects, "
                "below 0 (blue) it lowers it; grey: no defined point. " +
                    std::string(shared_scale || m == 1 ? "One colour scale for every map"
                                                       : "A colour scale per critical value") +
                    ", centred at 0, to the largest |difference|.");
            const double bar = std::fmin(kBarW * F, inner);
            const std::string what = "power difference of the cell's points";
            std::vector<double> widths;
            std::vector<std::string> names;
            // At least 1, as m is, so places.back() below has an element.
            const std::size_t scales = shared_scale ? 1 : m;
            for (std::size_t j = 0; j < scales; ++j) {
                names.push_back(shared_scale || critical.empty()
                                    ? what + ", every critical value"
                                    : what + " at " + critical_name(critical[j], j));
                widths.push_back(std::fmax(bar, text_width(names.back(), font.label)) + 2.4 * F);
            }
            const double row = 5.2 * F;
            const std::vector<Place> places = flow(widths, margin, y + 2.4 * F, inner, row);
            for (std::size_t j = 0; j < scales; ++j)
                draw_scale(svg, font, places[j].x, places[j].y, bar, tops[j], names[j]);
            const double heatmaps = places.back().y + row - 1.4 * F + 0.4 * F;
            for (std::size_t i = 0; i < panels.size(); ++i) {
                // The same grid and panel height as for the share heatmaps, so heatmap i keeps its
                // column and its place in the order.
                const Place at = grid.corner(i, margin, heatmaps, g.panel_h);
                const std::size_t j = static_cast<std::size_t>(panels[i].j);
                draw_map_panel(svg, panels[i], g, critical[j], at.x, at.y, power_paint(tops[j]));
            }
            // The caller's y may be the very variable it passed as top; top is a copy, so setting
            // bottom here does not disturb it.
            bottom = heatmaps + grid.rows(panels.size()) * g.panel_h;
            return svg.finish();
        },
        text);
}

}  // namespace admixsweep
