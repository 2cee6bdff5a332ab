/*
 * Draws the mean power difference of each parameter's values as lines and markers about a zero
 * line. power_scale() has to see all the panels first; its result is then handed to each
 * draw_power_panel() call, which makes heights comparable between panels. A panel's rows are
 * stored index by index, with the critical values side by side, so index i at critical value j is
 * rows[i * m + j]. NaN marks a mean without a defined point and is left out of scale, lines and
 * markers alike.
 */
#include "driver/output/power_panels.h"

#include <cinttypes>
#include <cmath>
#include <string>

#include "driver/output/figure_header.h"
#include "driver/output/text_metrics.h"
#include "driver/output/tick_layout.h"

namespace admixsweep {

namespace {

// printf may write a NaN with a sign, depending on the platform; this keeps the tooltip's word
// fixed.
std::string mean_text(double v) {
    return std::isnan(v) ? std::string("nan") : format_number("%.6f", v);
}

}  // namespace

VerticalScale power_scale(const std::vector<BreakdownPanel>& panels) {
    double largest = 0;
    for (const BreakdownPanel& p : panels)
        for (std::int32_t r = 0; r < p.n * p.m; ++r) {
            const double d = p.rows[r].power.power_difference;
            // A NaN is skipped and the sign dropped, since the scale is symmetric. Differences of
            // -0.07 and 0.05 give largest 0.07, step 0.02 and a scale from -0.08 to 0.08. With no
            // defined difference it stays 0 and the scale runs from -1 to 1.
            if (!std::isnan(d)) largest = std::fmax(largest, std::fabs(d));
        }
    double step;
    const double top = scale_top(largest, step);
    return {-top, top, step};
}

const char* power_axis_name() {
    return "power difference";
}

double write_power_heading(SvgWriter& svg, const FontSizes& font, double x, double top,
                           double width) {
    const double y = write_section_title(
        svg, font, x, top, width,
        "How much mixing changes a study's chance of rejecting, by parameter value",
        "The mean power difference P1 - P2 over the defined points of each value: P1 and P2 "
        "the probabilities that a study of the point's size rejects in the admixed and in "
        "the averaged population (large-sample noncentral chi-square with noncentrality "
        "the expected statistic); above 0, mixing raises the rejection rate, below 0 it "
        "lowers it. Every power panel on the same scale about 0.");
    return y + font.label * 0.6;
}

void draw_power_panel(SvgWriter& svg, const BreakdownPanel& p, const PanelLayout& g, double x0,
                      double y0, const VerticalScale& scale) {
    const PanelPlot plot = draw_panel_frame(svg, p, g, x0, y0, scale, power_axis_name());
    // Drawn before the data, so that lines and markers lie over it.
    svg.line(plot.left, plot.y_of(0), plot.right, plot.y_of(0), "class=\"zero\"");
    const PlotLabel& label = plot_label(p.k);
    const std::string radius = format_number("%.3g", 0.26 * g.font.tick);
    for (int j = 0; j < p.m; ++j) {
        // One polyline per run of defined means, so that an index without a
        // defined point leaves a gap rather than a line through it.
        std::string points;
        // Ends the current run; an empty one writes nothing, so leading or repeated NaNs do no
        // harm. Means 0.1, 0.2, NaN, 0.3 give two polylines, the second with a single point that
        // only its marker below makes visible.
        auto flush = [&] {
            if (!points.empty())
                svg.put("<polyline points=\"" + points + "\" class=\"power\" stroke=\"" +
                        critical_colour(j) + "\"/>\n");
            points.clear();
        };
        for (std::int32_t i = 0; i < p.n; ++i) {
            const double d = p.rows[i * p.m + j].power.power_difference;
            if (std::isnan(d)) {
                flush();
                continue;
            }
            points += coordinate(plot.x_of(i)) + "," + coordinate(plot.y_of(d)) + " ";
        }
        // The last run has no NaN after it to end it.
        flush();
    }
    // A second pass, because SVG paints in document order: markers written after all the lines
    // stay on top, where the pointer can reach their tooltips. Where markers coincide, the later
    // critical value covers the earlier.
    for (std::int32_t i = 0; i < p.n; ++i) {
        for (int j = 0; j < p.m; ++j) {
            const BreakdownRow& r = p.rows[i * p.m + j];
            const PowerMeans& w = r.power;
            if (std::isnan(w.power_difference)) continue;
            const std::string tip =
                "<title>" + xml_escape(std::string(label.symbol)) + " index " +
                std::to_string(r.index) + " = " + xml_escape(value_text(r.value)) + ", critical " +
                round_trip_text(r.critical) + ": power difference " +
                mean_text(w.power_difference) + " (admixed " + mean_text(w.power_mixed) +
                ", averaged " + mean_text(w.power_averaged) + ") over " +
                std::to_string(w.defined) + " defined of " + std::to_string(r.points) +
                " points; disagreement " + mean_text(w.disagreement) + ", false positives " +
                mean_text(w.false_positive) + "</title>";
            svg.put("<circle cx=\"" + coordinate(plot.x_of(i)) + "\" cy=\"" +
                    coordinate(plot.y_of(w.power_difference)) + "\" r=\"" + radius + "\" fill=\"" +
                    critical_colour(j) + "\">" + tip + "</circle>\n");
        }
    }
    // Closes the group that draw_panel_frame() left open; no group is opened in this function.
    svg.put("</g>\n");
}

}  // namespace admixsweep
