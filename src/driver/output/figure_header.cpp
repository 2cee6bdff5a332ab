/*
 * Lays out the text above a picture's panels and the grid the panels stand in, in SVG user units
 * with y growing downwards. The text writers start at a top edge, move y down line by line and
 * return the y they reached, so that a caller can stack the next part below. Lines are wrapped at
 * the same font sizes that the style sheet gives their classes.
 */
#include "driver/output/figure_header.h"

#include <algorithm>

#include "driver/output/breakdown.h"
#include "driver/output/text_metrics.h"
#include "driver/output/tick_layout.h"

namespace admixsweep {

std::string figure_style_sheet(const char* scope, const FontSizes& font, const std::string& extra) {
    const auto px = [](double size) { return format_number("%.4g", size) + "px"; };
    const std::string rules =
        ".title{font-size:" + px(font.title) + ";font-weight:bold;fill:#222}\n" +
        ".heading{font-size:" + px(font.heading) + ";font-weight:bold;fill:#222}\n" +
        ".meaning{font-size:" + px(font.label) + ";font-weight:normal}\n" +
        ".values{font-size:" + px(font.values) + ";fill:#666}\n" +
        ".label{font-size:" + px(font.label) + ";fill:#333}\n" +
        ".tick{font-size:" + px(font.tick) + ";fill:#444}\n" +
        ".axis{stroke:#888;stroke-width:1}\n" + extra;
    std::string sheet = "<style>\n";
    // Each line of the rules gets the scope as an ancestor selector: with scope "a", .tick{...}
    // becomes .a .tick{...}. A last line without a newline is taken up to the end.
    for (std::size_t at = 0; at < rules.size();) {
        std::size_t end = rules.find('\n', at);
        if (end == std::string::npos) end = rules.size();
        sheet += "." + std::string(scope) + " " + rules.substr(at, end - at) + "\n";
        at = end + 1;
    }
    return sheet + "</style>\n";
}

double write_section_title(SvgWriter& svg, const FontSizes& font, double x, double top,
                           double width, const std::string& title, const std::string& explanation) {
    double y = top;
    for (const std::string& line : wrap_text(title, width, font.title, FontWeight::bold)) {
        // An SVG text's y is its baseline, so the step comes before the text is written.
        y += font.title * 1.3;
        svg.text(x, y, line, "class=\"title\"");
    }
    y += font.label * 0.3;
    for (const std::string& line : wrap_text(explanation, width, font.label)) {
        y += font.label * 1.3;
        svg.text(x, y, line, "class=\"label\"");
    }
    return y;
}

double write_heading(SvgWriter& svg, const FontSizes& font, double x, double top, double width,
                     const std::string& heading, const std::string& explanation,
                     const std::string& provenance) {
    double y = top;
    const std::vector<std::string> lines =
        wrap_text(heading, width, font.heading, FontWeight::bold);
    for (const std::string& line : lines) {
        y += font.heading * 1.25;
        svg.text(x, y, line, "class=\"heading\"");
    }
    y += font.label * 0.5;
    for (const std::string& line : wrap_text(explanation, width, font.label)) {
        y += font.label * 1.3;
        svg.text(x, y, line, "class=\"label\"");
    }
    // One line, so that the provenance reads as one text; smaller when the
    // picture is narrow.
    const double size = fitted_size(text_width(provenance, font.values), font.values, width);
    y += font.values * 1.6;
    svg.text(x, y, provenance, ("class=\"values\"" + size_attribute(size, font.values)).c_str());
    return y + font.values * 0.6;
}

double fitted_size(double width_at_size, double size, double width) {
    // Text width is taken as proportional to font size: a text 300 wide at size 10 fits into 240
    // at size 8.
    return width_at_size > width ? size * width / width_at_size : size;
}

std::string size_attribute(double size, double natural) {
    // An inline style outranks the class's font-size, so the smaller size wins.
    return size < natural ? " style=\"font-size:" + format_number("%.3g", size) + "px\"" : "";
}

Place PanelGrid::corner(std::size_t i, double margin, double top, double panel_h) const {
    // Panels fill row by row: with 3 columns, panel 4 is in column 1 of row 1, all counted from 0.
    // columns must be at least 1, as panel_grid makes it.
    const auto across = static_cast<std::size_t>(columns);
    return {margin + static_cast<double>(i % across) * panel_w,
            top + static_cast<double>(i / across) * panel_h};
}

int PanelGrid::rows(std::size_t count) const {
    const auto across = static_cast<std::size_t>(columns);
    // Division rounded up: 7 panels in 3 columns take (7 + 2) / 3 = 3 rows.
    return static_cast<int>((count + across - 1) / across);
}

PanelGrid panel_grid(std::size_t count, double natural_w, double min_w, int most_columns,
                     int least_columns, double margin, const FigureStyle& style) {
    const int wanted =
        count < static_cast<std::size_t>(most_columns) ? static_cast<int>(count) : most_columns;
    // One column even for no panels, since corner and rows divide by it.
    PanelGrid grid{std::max(wanted, 1), natural_w, 0};
    if (style.width_inches > 0) {
        grid.width = style.width_inches * kUnitsPerInch;
        // The cast drops the fraction: 7 inches are 672 units, margins of 16 leave 640, and panels
        // at least 200 wide fit 3 times. With 5 wanted, the 3 columns are then stretched to 213.3
        // each.
        const int fit = static_cast<int>((grid.width - 2 * margin) / min_w);
        grid.columns = std::max(1, std::min(wanted, fit));
        grid.panel_w = (grid.width - 2 * margin) / grid.columns;
    } else {
        grid.width = 2 * margin + std::max(wanted, least_columns) * natural_w;
    }
    return grid;
}

std::vector<Place> flow(const std::vector<double>& widths, double x, double y, double width,
                        double row_height) {
    std::vector<Place> places;
    double at = x;
    for (double w : widths) {
        // A key at the start of a row stays there even when it is too wide, as wrapping would only
        // leave an empty row. Widths 60, 60 and 30 in a width of 100 from x = 0 go to 0, then to 0
        // and 60 on the second row.
        if (at > x && at + w > x + width) {
            at = x;
            y += row_height;
        }
        places.push_back({at, y});
        at += w;
    }
    return places;
}

}  // namespace admixsweep
