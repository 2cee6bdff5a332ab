/*
 * Draws the breakdown rows as one SVG page: a header with the overall shares and a legend, then a
 * grid of panels, one per parameter with more than one index. write_breakdown_svg makes a first
 * pass over the rows to cut them into panels and find the largest discordant share, because the
 * page size and the common vertical scale must be known before anything is drawn. draw_panel then
 * maps data to page coordinates for one panel. Panels point into the caller's rows, and all output
 * goes through one SvgWriter, whose finish gives the result.
 */
#include "driver/output/breakdown_plot.h"

#include <cmath>
#include <string>

#include "driver/input/params.h"
#include "driver/output/plot_common.h"

namespace admixsweep {

namespace {

using Label = PlotLabel;
using Svg = SvgWriter;

// Geometry, in SVG user units (pixels at 100% zoom).
constexpr double kPanelW = 310, kPanelH = 225;
// Space inside a panel around its plot area, which is left 310 - 54 - 14 = 242 wide and 225 - 30 -
// 54 = 141 high. The bottom has to hold tick labels, the values under them and the axis title, the
// lowest at 43 below the frame.
constexpr double kPlotLeft = 54, kPlotRight = 14, kPlotTop = 30, kPlotBottom = 54;
// An index axis also shows each index's values when there are at most this
// many indices.
constexpr std::int32_t kValueTicks = 6;
// The header must reach below the last legend row, whose baseline is near y = 102.
constexpr double kMargin = 16, kHeader = 112;
constexpr int kColumns = 4;

// One colour per critical value, in the run's order (distinct also for the
// common forms of colour blindness), repeated past the eighth.
const char* const kColors[] = {"#0b62a4", "#d55e00", "#009e73", "#cc79a7",
                               "#e69f00", "#56b4e9", "#000000", "#999999"};

const char* color(int j) {
    // The 8 is the length of kColors; j = 9 would give the second colour again. A list built by
    // CriticalValues holds at most eight values, so it does not repeat one.
    return kColors[j % 8];
}

std::string escape(const std::string& s) {
    return xml_escape(s);
}

// One parameter's rows: index i at critical value j is rows[i * m + j].
struct Panel {
    int k;
    // Not owned: points at the parameter's first row in the caller's vector, which must outlive
    // the panel.
    const BreakdownRow* rows;
    std::int32_t n;
    int m;
    bool by_value;  // horizontal axis: the values (else the indices)
};

// Decides whether a panel can use the values themselves as its horizontal axis: each index needs
// exactly one finite value, and at least two of the values must differ. Otherwise the panel falls
// back to indices.
bool plain_values(const BreakdownRow* rows, std::int32_t n, int m) {
    bool distinct = false;
    for (std::int32_t i = 0; i < n; ++i) {
        // The m rows of an index carry the same value range, so looking at the first is enough.
        const ValueRange& v = rows[i * m].value;
        if (!v.single() || !v.number || !std::isfinite(v.min)) return false;
        if (v.min != rows[0].value.min) distinct = true;
    }
    // If all values were equal, the range hi - lo would be 0 and the horizontal mapping in
    // draw_panel would divide by it.
    return distinct;
}

double proportion(std::int64_t count, std::int64_t points) {
    // `points` must be above 0; breakdown_rows ensures this for grids whose counts are all at
    // least 1.
    return static_cast<double>(count) / static_cast<double>(points);
}

void draw_panel(Svg& svg, const Panel& p, double x0, double y0, double ymax, double ystep) {
    const Label& label = plot_label(p.k);
    const double left = x0 + kPlotLeft, right = x0 + kPanelW - kPlotRight;
    const double top = y0 + kPlotTop, bottom = y0 + kPanelH - kPlotBottom;

    // Horizontal range: the values or the indices, with a little room.
    double lo, hi;
    if (p.by_value) {
        // The minimum and maximum are searched for because a descending grid has its largest value
        // at the first index.
        lo = hi = p.rows[0].value.min;
        for (std::int32_t i = 0; i < p.n; ++i) {
            lo = std::fmin(lo, p.rows[i * p.m].value.min);
            hi = std::fmax(hi, p.rows[i * p.m].value.min);
        }
    } else {
        lo = 1;
        hi = p.n;
    }
    // Keeps the outermost markers off the frame. Indices 1..3 get 0.12 on each side, so the axis
    // runs from 0.88 to 3.12. With n > 1 or distinct values the width is above 0.
    const double pad = (hi - lo) * 0.06;
    const double xlo = lo - pad, xhi = hi + pad;
    auto X = [&](double v) { return left + (v - xlo) / (xhi - xlo) * (right - left); };
    // SVG's y grows downward, so a share of 0 lands on the bottom edge and ymax on the top.
    auto Y = [&](double v) { return bottom - v / ymax * (bottom - top); };
    // Turns the 0-based i into the position on the axis: the index's value, or i + 1 on an index
    // axis.
    auto xof = [&](std::int32_t i) { return p.by_value ? p.rows[i * p.m].value.min : i + 1.0; };

    svg.put("<g>\n");
    svg.put("<text x=\"" + format_number("%.1f", x0 + 8) + "\" y=\"" +
            format_number("%.1f", y0 + 16) + "\" class=\"title\">" + escape(label.symbol) +
            "<tspan class=\"meaning\">: " + escape(label.meaning) + "</tspan></text>\n");
    svg.put("<rect x=\"" + format_number("%.1f", left) + "\" y=\"" + format_number("%.1f", top) +
            "\" width=\"" + format_number("%.1f", right - left) + "\" height=\"" +
            format_number("%.1f", bottom - top) + "\" class=\"frame\"/>\n");

    // Vertical grid and tick labels.
    for (double v = 0; v <= ymax * (1 + 1e-9); v += ystep) {
        // The small slack in the loop bound keeps the topmost line when repeated addition of ystep
        // ends slightly above ymax.
        svg.line(left, Y(v), right, Y(v), "class=\"grid\"");
        svg.text(left - 4, Y(v) + 3.5, format_number("%g", v),
                 "class=\"tick\" text-anchor=\"end\"");
    }
    // Horizontal ticks.
    if (p.by_value) {
        const double step = nice_step(hi - lo, 4);
        // Starts at the first multiple of the step inside the padded range: for values 0.1..0.5
        // and a step of 0.1, xlo is 0.076 and the first tick is 0.1.
        for (double v = std::ceil(xlo / step) * step; v <= xhi; v += step) {
            // Adding steps from a negative start may miss zero by a rounding error, which %g would
            // print as something like -2.8e-17; this also turns -0 into 0.
            const double t = std::fabs(v) < step * 1e-9 ? 0.0 : v;
            svg.line(X(t), bottom, X(t), bottom + 4, "class=\"axis\"");
            svg.text(X(t), bottom + 15, format_number("%g", t),
                     "class=\"tick\" text-anchor=\"middle\"");
        }
    } else {
        // Index ticks must be whole numbers, so a fractional step is rounded up and a step below 1
        // becomes 1. The cast of v to a row position below depends on it.
        const double step = std::fmax(1.0, std::ceil(nice_step(p.n - 1.0, 6)));
        for (double v = 1; v <= p.n; v += step) {
            svg.line(X(v), bottom, X(v), bottom + 4, "class=\"axis\"");
            svg.text(X(v), bottom + 15, format_number("%g", v),
                     "class=\"tick\" text-anchor=\"middle\"");
            if (p.n <= kValueTicks) {
                // Tick 3 with two critical values reads row (3 - 1) * 2 = 4, the first row of the
                // third index.
                std::string values = value_text(p.rows[(static_cast<int>(v) - 1) * p.m].value);
                const std::string::size_type dots = values.find("..");
                // value_text joins a range with "..", shown here as an en dash: 0.1..0.25 becomes
                // 0.1–0.25.
                if (dots != std::string::npos) values.replace(dots, 2, "\xe2\x80\x93");
                svg.text(X(v), bottom + 27, values, "class=\"values\" text-anchor=\"middle\"");
            }
        }
    }
    // On an index axis the title also says why the values could not be used, through
    // moving_reason.
    const std::string axis =
        p.by_value ? std::string(label.symbol) + " (" + label.unit + ")"
                   : "index of " + std::string(label.symbol) + " (" + moving_reason(p.k) + ")";
    svg.text((left + right) / 2, bottom + 43, axis, "class=\"label\" text-anchor=\"middle\"");
    svg.text(
        x0 + 14, (top + bottom) / 2, "share of points",
        ("class=\"label\" text-anchor=\"middle\" transform=\"rotate(-90 " +
         format_number("%.1f", x0 + 14) + " " + format_number("%.1f", (top + bottom) / 2) + ")\"")
            .c_str());

    // Per critical value two series, in index order: the spurious share
    // (solid) and the masked share (dashed); then at each index a marker per
    // critical value at the discordant share, with every count as a tooltip.
    for (int j = 0; j < p.m; ++j) {
        // Lines for all critical values come before the markers, since SVG paints later elements
        // on top and the markers carry the tooltips.
        for (int series = 0; series < 2; ++series) {
            std::string points;
            for (std::int32_t i = 0; i < p.n; ++i) {
                const BreakdownRow& r = p.rows[i * p.m + j];
                // Divides by the points of this index, not of the whole grid, so parameters with
                // different counts can be compared on one scale.
                const double y =
                    proportion(series == 0 ? r.counts.spurious : r.counts.masked, r.points);
                points +=
                    format_number("%.1f", X(xof(i))) + "," + format_number("%.1f", Y(y)) + " ";
            }
            svg.put("<polyline points=\"" + points + "\" class=\"" +
                    (series == 0 ? "spurious" : "masked") + "\" stroke=\"" + color(j) + "\"/>\n");
        }
    }
    for (std::int32_t i = 0; i < p.n; ++i) {
        for (int j = 0; j < p.m; ++j) {
            const BreakdownRow& r = p.rows[i * p.m + j];
            const DirectionCounts& c = r.counts;
            // A title element inside the circle is what browsers show as its tooltip. It carries
            // the exact counts, which the rounded coordinates cannot give.
            const std::string tip =
                "<title>" + escape(std::string(label.symbol)) + " index " +
                std::to_string(r.index) + " = " + escape(value_text(r.value)) + ", critical " +
                round_trip_text(r.critical) + ": discordant " + std::to_string(c.discordant) +
                " of " + std::to_string(r.points) + " points (" +
                format_number("%.6f", proportion(c.discordant, r.points)) + "): spurious " +
                std::to_string(c.spurious) + ", masked " + std::to_string(c.masked) +
                ", undefined " + std::to_string(c.undefined) + "</title>";
            // The marker can lie above both lines: with 6 spurious, 3 masked and 1 undefined of 30
            // points, the lines are at 0.2 and 0.1 and the marker at 10/30 = 0.333.
            svg.put("<circle cx=\"" + format_number("%.1f", X(xof(i))) + "\" cy=\"" +
                    format_number("%.1f", Y(proportion(c.discordant, r.points))) +
                    "\" r=\"2.6\" fill=\"" + color(j) + "\">" + tip + "</circle>\n");
        }
    }
    svg.put("</g>\n");
}

}  // namespace

// Expects the rows in the order of breakdown_rows: grouped by parameter, then by index, with one
// row per entry of `critical`. A `critical` of another length than the one the rows were made with
// would shift every row lookup.
bool write_breakdown_svg(std::FILE* out, const std::vector<BreakdownRow>& rows, const Counts& total,
                         std::int64_t points, const std::vector<CriticalValue>& critical,
                         const Provenance& provenance) {
    // The fallback to 1 avoids a division by zero when the row groups are split into indices.
    const int m = critical.empty() ? 1 : static_cast<int>(critical.size());
    std::vector<Panel> panels;
    double top = 0;
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i;
        while (j < rows.size() && rows[j].parameter == rows[i].parameter) ++j;
        // A group of 10 rows at 2 critical values is 5 indices.
        const std::int32_t n = static_cast<std::int32_t>((j - i) / m);
        // A parameter with one index has nothing to compare; it gets no panel and does not
        // influence the scale either.
        if (n > 1) {
            panels.push_back({rows[i].parameter, &rows[i], n, m, plain_values(&rows[i], n, m)});
            // Only the discordant shares are searched, as they include both directions and thus
            // bound the lines too.
            for (std::size_t r = i; r < j; ++r)
                top = std::fmax(top, proportion(rows[r].counts.discordant, rows[r].points));
        }
        i = j;
    }
    double ystep;
    // Sets ystep as well. All panels use this pair, so heights can be compared between them.
    const double ymax = scale_top(top, ystep);

    const int columns = panels.size() < kColumns ? static_cast<int>(panels.size()) : kColumns;
    // Rounds up: 5 panels take (5 + 3) / 4 = 2 lines.
    const int lines = static_cast<int>((panels.size() + kColumns - 1) / kColumns);
    // At least two panels wide even with one panel or none, to leave room for the header text: 652
    // units, against 1272 for four columns.
    const double width = 2 * kMargin + (columns > 2 ? columns : 2) * kPanelW;
    const double height = kHeader + lines * kPanelH + kMargin;

    Svg svg(out);
    svg.open_document(width, height);
    svg.put(
        "<style>\n"
        ".title{font-size:12px;font-weight:bold;fill:#222}\n"
        ".meaning{font-size:11px;font-weight:normal}\n"
        ".values{font-size:9px;fill:#666}\n"
        ".label{font-size:11px;fill:#333}\n"
        ".tick{font-size:10px;fill:#444}\n"
        ".frame{fill:#fcfcfc;stroke:#888;stroke-width:1}\n"
        ".grid{stroke:#e2e2e2;stroke-width:1}\n"
        ".axis{stroke:#888;stroke-width:1}\n"
        ".spurious{fill:none;stroke-width:1.8}\n"
        ".masked{fill:none;stroke-width:1.8;stroke-dasharray:5 3}\n"
        "</style>\n");
    // Used twice, as metadata in the description and as a visible line under the heading.
    const std::string origin = provenance_text(provenance);
    svg.put("<desc>Written by " + escape(origin) + "</desc>\n");
    svg.put("<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n");
    svg.text(kMargin, 24,
             "Where the admixed and the averaged population's tests disagree, and which way, "
             "by parameter value",
             "class=\"title\" style=\"font-size:15px\"");
    std::string overall = "over all " + std::to_string(points) + " points, discordant share";
    // Stops at the shorter list, since the totals and the critical values are separate vectors
    // paired by position.
    for (std::size_t j = 0; j < total.critical.size() && j < critical.size(); ++j)
        overall += (j == 0 ? " " : ", ") +
                   format_number("%.6f", proportion(total.critical[j].discordant, points)) +
                   " at " + round_trip_text(critical[j].value);
    svg.text(kMargin, 44, overall + "; every panel on the same vertical scale", "class=\"label\"");
    svg.text(kMargin, 60, origin, "class=\"values\"");
    // Legend: the line styles, then a colour per critical value.
    const double sy = 78;
    svg.line(kMargin, sy, kMargin + 22, sy, "class=\"spurious\" stroke=\"#444\"");
    svg.text(kMargin + 27, sy + 4, "spurious share (only the admixed test significant)",
             "class=\"label\"");
    svg.line(kMargin + 330, sy, kMargin + 352, sy, "class=\"masked\" stroke=\"#444\"");
    svg.text(kMargin + 357, sy + 4, "masked share (only the homogeneous test significant)",
             "class=\"label\"");
    svg.put("<circle cx=\"" + format_number("%.1f", kMargin + 681) + "\" cy=\"" +
            format_number("%.1f", sy) + "\" r=\"2.6\" fill=\"#444\"/>\n");
    svg.text(kMargin + 689, sy + 4, "discordant share (both directions and undefined)",
             "class=\"label\"");
    double lx = kMargin;
    const double ly = 98;
    for (std::size_t j = 0; j < critical.size(); ++j) {
        std::string name = "c = " + round_trip_text(critical[j].value);
        // The percentages go by position: CriticalValues puts its two built-in values first, so a
        // value added by a study starts at j = 2.
        if (j == 0) name += " (5%)";
        if (j == 1) name += " (1%)";
        // NaN marks a value given directly, for which there is no level to show.
        if (!std::isnan(critical[j].alpha))
            name += " (\xce\xb1 = " + format_number("%g", critical[j].alpha) + ")";
        svg.put("<line x1=\"" + format_number("%.1f", lx) + "\" y1=\"" + format_number("%.1f", ly) +
                "\" x2=\"" + format_number("%.1f", lx + 22) + "\" y2=\"" +
                format_number("%.1f", ly) + "\" class=\"spurious\" stroke=\"" + color(j) +
                "\"/>\n");
        svg.put("<circle cx=\"" + format_number("%.1f", lx + 11) + "\" cy=\"" +
                format_number("%.1f", ly) + "\" r=\"2.6\" fill=\"" + color(j) + "\"/>\n");
        svg.text(lx + 27, ly + 4, name, "class=\"label\"");
        // Estimates the text width, as SVG gives no measurement here: "c = 3.8414 (5%)" has 15
        // characters, so the next entry starts 40 + 93 = 133 further right. size() counts bytes,
        // so the two-byte alpha takes a little extra room.
        lx += 40 + 6.2 * static_cast<double>(name.size());
    }
    if (panels.empty())
        svg.text(kMargin, kHeader + 20, "No parameter has more than one grid value.",
                 "class=\"label\"");

    for (std::size_t i = 0; i < panels.size(); ++i) {
        const double x0 = kMargin + static_cast<double>(i % kColumns) * kPanelW;
        const double y0 = kHeader + static_cast<double>(i / kColumns) * kPanelH;
        draw_panel(svg, panels[i], x0, y0, ymax, ystep);
    }
    svg.put("</svg>\n");
    // The caller reads errno straight after a false result, so nothing that could change it should
    // come between finish and the return.
    return svg.finish();
}

}  // namespace admixsweep
