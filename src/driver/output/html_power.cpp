/*
 * Builds the report's section on power from one row per critical value. The main table is the text
 * that write_power_tsv writes, caught in a string, so the page shows the columns and values of
 * that writer; the table of extremes is made here in the same tab-separated form. tsv_table_html
 * turns both into HTML.
 */
#include "driver/output/html_power.h"

#include "driver/input/parameter_names.h"
#include "driver/output/breakdown.h"
#include "driver/output/html_text.h"

namespace admixsweep {

namespace {

// The extremes as tab-separated text: a header, then per critical value the
// largest and the least difference with the point where it lies.
std::string extremes_tsv(const std::vector<PowerRow>& rows) {
    std::string tsv = "critical\textreme\tdifference";
    for (int k = 1; k <= kParameterCount; ++k) tsv += std::string("\t") + parameter_symbol(k);
    tsv += "\n";
    for (const PowerRow& row : rows) {
        // A row without a defined point has no extremes to show, so it gets no lines.
        if (!row.extreme.any) continue;
        // The two arrays run in step, so e picks a point and its name together.
        const PowerPoint* points[] = {&row.extreme.max, &row.extreme.min};
        const char* names[] = {"largest", "least"};
        for (int e = 0; e < 2; ++e) {
            // Seventeen significant digits are enough to read back the same double, though 0.1
            // then shows as 0.10000000000000001.
            tsv += round_trip_text(row.critical) + "\t" + names[e] + "\t" +
                   format_number("%.17g", points[e]->difference);
            // k counts from 1, as parameter_symbol takes it, while values is indexed from 0.
            for (int k = 1; k <= kParameterCount; ++k)
                tsv += "\t" + round_trip_text(points[e]->values[k - 1]);
            tsv += "\n";
        }
    }
    return tsv;
}

}  // namespace

bool power_section(std::string& html, const std::vector<PowerRow>& rows) {
    std::string table;
    // The capture comes before the first append, so a failure returns with html as it was.
    if (!captured_text([&](std::FILE* out) { return write_power_tsv(out, rows); }, table))
        return false;
    html +=
        "<section id=\"power\">\n<h2>Power and false positives per critical value</h2>\n"
        "<p class=\"note\">At every grid point, P1 and P2 are the probabilities that a study of "
        "the point&rsquo;s size rejects at the critical value in the admixed and in the averaged "
        "population, taking the expected statistic as the noncentrality of a large-sample "
        "chi-square with one degree of freedom. <code>power_mixed</code>, "
        "<code>power_averaged</code>, <code>power_difference</code> (P1 &minus; P2) and "
        "<code>disagreement</code> (P1(1 &minus; P2) + P2(1 &minus; P1)) are their means over the "
        "<code>defined</code> points, those whose two statistics are numbers of at least 0; "
        "<code>false_positive</code> is the mean rejection rate at the points&rsquo; null "
        "companions (h(1) = p1, h(2) = p2: no association, only stratification) over the "
        "<code>null_defined</code> ones, against the test&rsquo;s <code>nominal</code> "
        "level. The approximation is poor where expected counts are small.</p>\n" +
        tsv_table_html(table, " class=\"sortable\" id=\"power-table\"") +
        "<h3>Where the difference is largest and least</h3>\n"
        "<p class=\"note\">The first such grid point in sweep order, &theta; as a "
        "fraction.</p>\n<div class=\"scroll\">\n" +
        tsv_table_html(extremes_tsv(rows), " class=\"sortable\" id=\"power-points\"") +
        "</div>\n</section>\n";
    return true;
}

}  // namespace admixsweep
