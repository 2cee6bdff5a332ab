/*
 * Composes the breakdown's SVG picture: a panel for each parameter with more than one index, and a
 * second set of panels when the tally has power sums. The rows are cut into panels that point into
 * the caller's vector, so it must not change while the picture is made. Sizes are settled first:
 * the vertical scales, the panel layout, then the headings, which are written to memory because
 * their height places the panels and sets the document's height. Only then does anything go to the
 * output, so a failed heading returns with nothing written there.
 */
#include "driver/output/breakdown_plot.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "driver/input/params.h"
#include "driver/output/breakdown_panel.h"
#include "driver/output/figure_header.h"
#include "driver/output/plot_common.h"
#include "driver/output/power_panels.h"
#include "driver/output/text_metrics.h"
#include "driver/output/tick_layout.h"

namespace admixsweep {

namespace {

using Label = PlotLabel;
using Svg = SvgWriter;
using Panel = BreakdownPanel;
using Layout = PanelLayout;

// Geometry, in multiples of the tick labels' font size F (10 user units by
// default): a panel's natural width and height, the least width a panel is
// narrowed to on a picture of a given width, the picture's margin.
constexpr double kPanelW = 31, kPanelH = 22.5, kPanelMinW = 18, kMargin = 1.6;
constexpr int kColumns = 4;

const char* color(int j) {
    return critical_colour(j);
}

std::string escape(const std::string& s) {
    return xml_escape(s);
}

std::string f1(double v) {
    return coordinate(v);
}

double proportion(std::int64_t count, std::int64_t points) {
    // Both are converted first, as an integer division would turn every share below 1 into 0.
    // points must not be 0, which holds when every count of the table is at least 1.
    return static_cast<double>(count) / static_cast<double>(points);
}

void draw_panel(Svg& svg, const Panel& p, const Layout& g, double x0, double y0,
                const VerticalScale& scale) {
    const Label& label = plot_label(p.k);
    const FontSizes& font = g.font;
    const PanelPlot plot = draw_panel_frame(svg, p, g, x0, y0, scale, "share of points");
    auto Y = [&](double v) { return plot.y_of(v); };

    // Per critical value two series, in index order: the spurious share
    // (solid) and the masked share (dashed); then at each index a marker per
    // critical value at the discordant share, with every count as a tooltip.
    const std::string radius = format_number("%.3g", 0.26 * font.tick);
    for (int j = 0; j < p.m; ++j) {
        for (int series = 0; series < 2; ++series) {
            std::string points;
            // Joined in index order on a value axis too, so a value lower than the one before it
            // makes the line turn back.
            for (std::int32_t i = 0; i < p.n; ++i) {
                const BreakdownRow& r = p.rows[i * p.m + j];
                const double y =
                    proportion(series == 0 ? r.counts.spurious : r.counts.masked, r.points);
                points += f1(plot.x_of(i)) + "," + f1(Y(y)) + " ";
            }
            svg.put("<polyline points=\"" + points + "\" class=\"" +
                    (series == 0 ? "spurious" : "masked") + "\" stroke=\"" + color(j) + "\"/>\n");
        }
    }
    // Markers follow all the lines because SVG paints in document order, and a later shape covers
    // an earlier one. Where markers coincide, the last critical value's lies on top.
    for (std::int32_t i = 0; i < p.n; ++i) {
        for (int j = 0; j < p.m; ++j) {
            const BreakdownRow& r = p.rows[i * p.m + j];
            const DirectionCounts& c = r.counts;
            // A title element inside a shape is what SVG viewers show as its tooltip. It gives the
            // counts and six decimals of the share, which the marker's height, rounded to a tenth
            // of a unit, cannot show.
            const std::string tip =
                "<title>" + escape(std::string(label.symbol)) + " index " +
                std::to_string(r.index) + " = " + escape(value_text(r.value)) + ", critical " +
                round_trip_text(r.critical) + ": discordant " + std::to_string(c.discordant) +
                " of " + std::to_string(r.points) + " points (" +
                format_number("%.6f", proportion(c.discordant, r.points)) + "): spurious " +
                std::to_string(c.spurious) + ", masked " + std::to_string(c.masked) +
                ", undefined " + std::to_string(c.undefined) + "</title>";
            svg.put("<circle cx=\"" + f1(plot.x_of(i)) + "\" cy=\"" +
                    f1(Y(proportion(c.discordant, r.points))) + "\" r=\"" + radius + "\" fill=\"" +
                    color(j) + "\">" + tip + "</circle>\n");
        }
    }
    // Closes the group that draw_panel_frame() opened.
    svg.put("</g>\n");
}

std::string critical_key(const CriticalValue& c, std::size_t j) {
    std::string name = "c = " + round_trip_text(c.value);
    // These two tags go by position, not by value, so they rely on the run listing its 5% and 1%
    // critical values first.
    if (j == 0) name += " (5%)";
    if (j == 1) name += " (1%)";
    // alpha is NaN for a critical value given as such, which then has no level to name. The two
    // escaped bytes are the Greek letter alpha in UTF-8.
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
    // Keys before this position are line styles, and those from it on are critical values: key i
    // has the colour of critical value i - first_colour.
    const std::size_t first_colour = texts.size();
    for (std::size_t j = 0; j < critical.size(); ++j) texts.push_back(critical_key(critical[j], j));
    std::vector<double> widths;
    for (const std::string& t : texts)
        widths.push_back(swatch + room + text_width(t, font.label) + gap);
    // The colours start a row of their own.
    std::vector<double> style_widths(widths.begin(), widths.begin() + first_colour);
    std::vector<double> colour_widths(widths.begin() + first_colour, widths.end());
    std::vector<Place> places = flow(style_widths, x, y + row / 2, width, row);
    // places.back() is still the last style key here, so the colours begin one row below it
    // however many rows the styles took. There are always styles, so back() is valid even with no
    // critical value.
    const std::vector<Place> colours = flow(colour_widths, x, places.back().y + row, width, row);
    // Appended in the order of texts, so that places[i] belongs to texts[i].
    places.insert(places.end(), colours.begin(), colours.end());
    const std::string radius = format_number("%.3g", 0.26 * font.tick);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const Place& at = places[i];
        const bool colour = i >= first_colour;
        const std::string stroke = colour ? color(static_cast<int>(i - first_colour)) : "#444";
        // Position 2 is the discordant share, which the panels show by markers without a line. The
        // other two styles get a line alone, and a critical value gets both, since its colour
        // serves both.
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
    // A key's y is the middle of its row, the first being y + row / 2, so half a row more is the
    // lower edge of the last one.
    return places.back().y + row / 2;
}

}  // namespace

bool write_breakdown_svg(std::FILE* out, const std::vector<BreakdownRow>& rows, const Counts& total,
                         std::int64_t points, const std::vector<CriticalValue>& critical,
                         const Provenance& provenance, const FigureStyle& style) {
    // At least 1, as it divides the row count below.
    const int m = critical.empty() ? 1 : static_cast<int>(critical.size());
    std::vector<Panel> panels;
    double top = 0;
    // Each turn takes one run of rows with the same parameter, so the rows must be grouped by
    // parameter, as breakdown_rows() orders them. A run of 6 rows at 2 critical values is 3
    // indices. A parameter with one index gets no panel: its axis would have no width.
    for (std::size_t i = 0; i < rows.size();) {
        std::size_t j = i;
        while (j < rows.size() && rows[j].parameter == rows[i].parameter) ++j;
        const std::int32_t n = static_cast<std::int32_t>((j - i) / m);
        if (n > 1) {
            panels.push_back({rows[i].parameter, &rows[i], n, m, plain_values(&rows[i], n, m)});
            // The panels share one scale, so its top is the largest discordant share over all of
            // them. The discordant count takes in both directions, so the spurious and masked
            // lines stay under the same top.
            for (std::size_t r = i; r < j; ++r)
                top = std::fmax(top, proportion(rows[r].counts.discordant, rows[r].points));
        }
        i = j;
    }
    // Set by scale_top(), so it has no value before that call.
    double ystep;
    const double ymax = scale_top(top, ystep);
    const VerticalScale shares{0, ymax, ystep};
    // With the power sums, a second set of panels: the mean power difference.
    const bool power = !panels.empty() && panels.front().rows[0].has_power;
    // Without power sums this repeats the shares' scale, which leaves the left margin computed
    // from both unchanged. The first row can speak for the rest because has_power follows from the
    // tally, not from the row.
    const VerticalScale differences = power ? power_scale(panels) : shares;

    const double F = style.tick_size();
    // The left and bottom insets start at 0 because they depend on labels not yet measured. The
    // panel's width and height are replaced below as well.
    Layout g{FontSizes(F), kPanelW * F, kPanelH * F, 0, 1.4 * F, 3 * F, 0, false};
    const std::size_t count = panels.size();
    const double margin = kMargin * F;
    const PanelGrid grid =
        panel_grid(count, kPanelW * F, kPanelMinW * F, kColumns, 2, margin, style);
    g.panel_w = grid.panel_w;
    const double width = grid.width;
    // The margins hold the longest labels: the vertical ticks at the left,
    // the index axes' value line under the ticks.
    const double widest = std::fmax(widest_tick(shares, F), widest_tick(differences, F));
    g.left = 2.2 * g.font.label + widest + 0.6 * F;
    for (const Panel& p : panels) g.value_line = g.value_line || index_values_shown(p);
    // One panel with a value line makes room for it in all of them. At F = 10 the inset is then 54
    // and the panel 30 + 141 + 54 = 225 high, which is kPanelH; without the line they are 45 and
    // 216.
    g.bottom = (g.value_line ? 4.3 : 3.4) * F + 1.1 * F;
    g.panel_h = g.top + 14.1 * F + g.bottom;

    // The heading's height depends on how its lines wrap: it is laid out
    // first, then written after the document's opening.
    std::string head;
    // Assigned inside the callback, so it holds the panels' top edge only once written_text() has
    // run it.
    double header = 0;
    const bool laid_out = written_text(
        [&](std::FILE* memory) {
            SvgWriter h(memory);
            std::string overall =
                "over all " + std::to_string(points) + " points, discordant share";
            // Stops at the end of the shorter list, since both are read at j.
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
            // Takes the place of the panels, and as power is false without panels, no second
            // heading follows.
            if (panels.empty())
                h.text(margin, y + 2 * F, "No parameter has more than one grid value.",
                       "class=\"label\"");
            header = y + 0.8 * F;
            return h.finish();
        },
        head);
    if (!laid_out) return false;
    // Starts as the lower edge of the share panels. With power sums the callback moves it below
    // the second heading, where the power panels begin; otherwise it stays, and the picture ends
    // one margin further down.
    double power_header = header + grid.rows(count) * g.panel_h;
    std::string power_head;
    if (power && !written_text(
                     [&](std::FILE* memory) {
                         SvgWriter h(memory);
                         power_header =
                             write_power_heading(h, g.font, margin, power_header + 0.4 * F,
                                                 width - 2 * margin) +
                             0.8 * F;
                         return h.finish();
                     },
                     power_head))
        return false;
    const double height = power_header + (power ? grid.rows(count) * g.panel_h : 0) + margin;

    Svg svg(out);
    svg.open_document(width, height, style, "breakdown-plot");
    const std::string stroke = format_number("%.3g", 0.18 * F);
    // Strokes and dashes are multiples of F, so they keep their proportion to the text: at F = 10
    // a line is 1.8 wide, and a masked one has dashes of 5 with gaps of 3.
    svg.put(figure_style_sheet("breakdown-plot", g.font,
                               ".frame{fill:#fcfcfc;stroke:#888;stroke-width:1}\n"
                               ".grid{stroke:#e2e2e2;stroke-width:1}\n"
                               ".spurious{fill:none;stroke-width:" +
                                   stroke +
                                   "}\n"
                                   ".masked{fill:none;stroke-width:" +
                                   stroke + ";stroke-dasharray:" + format_number("%.3g", 0.5 * F) +
                                   " " + format_number("%.3g", 0.3 * F) + "}\n" +
                                   (power ? ".power{fill:none;stroke-width:" + stroke +
                                                "}\n.zero{stroke:#777;stroke-width:1}\n"
                                          : std::string())));
    svg.put("<desc>Written by " + escape(provenance_text(provenance)) + "</desc>\n");
    // Drawn before the rest so that it lies behind it; without it the picture would have no
    // background of its own.
    svg.put("<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n");
    // Goes in unchanged, as it was laid out at its final coordinates.
    svg.put(head);
    for (std::size_t i = 0; i < count; ++i) {
        const Place at = grid.corner(i, margin, header, g.panel_h);
        draw_panel(svg, panels[i], g, at.x, at.y, shares);
    }
    svg.put(power_head);
    // Without power sums the condition fails before the first turn, and the power_head written
    // above is empty.
    for (std::size_t i = 0; power && i < count; ++i) {
        // The same grid from a lower top edge, so panel i stands in the same column in both sets.
        const Place at = grid.corner(i, margin, power_header, g.panel_h);
        draw_power_panel(svg, panels[i], g, at.x, at.y, differences);
    }
    svg.put("</svg>\n");
    return svg.finish();
}

}  // namespace admixsweep
