/*
 * Builds the HTML report of a run as one string and writes it to a file opened beforehand.
 * html_report_text makes the run's record, and the section functions append to the same string, so
 * the order of calls is the order on the page. Tables are made as tab-separated text and turned
 * into HTML by tsv_table_html; pictures and the report line come from stream writers, caught as
 * text by captured_text. Where a capture fails, false goes up to HtmlReportFile::write, which then
 * sends no page to the stream and hands commit an error number.
 */
#include "driver/output/html_report.h"

#include <cerrno>
#include <cinttypes>
#include <cstdint>

#include "driver/output/breakdown_plot.h"
#include "driver/output/breakdown_tsv.h"
#include "driver/output/dry_run.h"
#include "driver/output/html_power.h"
#include "driver/output/html_report_style.h"
#include "driver/output/html_text.h"
#include "driver/output/maps_plot.h"
#include "driver/output/maps_tsv.h"
#include "driver/output/report.h"

namespace admixsweep {

namespace {

// A member of the record as the report shows it.
std::string shown(const Record& v) {
    // A string is taken as it is, since dump would put it in quotes.
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number_float()) return shortest_real(v.get<double>());
    // Unsigned is tested before integer, so that a count above 2^63 - 1 is not read through the
    // signed type.
    if (v.is_number_unsigned()) return std::to_string(v.get<std::uint64_t>());
    if (v.is_number_integer()) return std::to_string(v.get<std::int64_t>());
    if (v.is_boolean()) return v.get<bool>() ? "yes" : "no";
    if (v.is_null()) return "not known";
    return v.dump();
}

std::string seconds_shown(const Record& v) {
    // A null or other value that is not a number gets shown's wording instead of failing in
    // get<double>.
    if (!v.is_number()) return shown(v);
    char text[64];
    std::snprintf(text, sizeof text, "%.3f s", v.get<double>());
    return text;
}

// The command line as one could type it again: arguments with characters a
// shell reads specially in single quotes.
std::string command_shown(const Record& arguments) {
    std::string line;
    for (const Record& a : arguments) {
        const std::string arg = a.get<std::string>();
        // An empty argument counts as not plain, so it appears as '' and is not lost from the
        // line.
        const bool plain =
            !arg.empty() && arg.find_first_not_of(
                                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                "0123456789-_./=:,+@%") == std::string::npos;
        std::string quoted = "'";
        // A single quote cannot stand inside single quotes, so the quotes are closed, an escaped
        // one is added and they open again: it's becomes 'it'\''s'. The closing quote is added in
        // the next statement.
        for (const char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        line += (line.empty() ? "" : " ") + (plain ? arg : quoted + "'");
    }
    return line;
}

// The parameter file's name; a grid the Python module was given as values
// has none.
std::string file_shown(const Record& r) {
    const std::string path = r["parameter_file"]["path"].get<std::string>();
    return path.empty() ? "(a grid given as values)" : path;
}

// Escapes the value but not the name, so name has to be ready HTML; the callers pass plain
// literals.
void fact(std::string& html, const char* name, const std::string& value, bool code = false) {
    html += std::string("<dt>") + name + "</dt><dd>" + (code ? "<code>" : "") +
            html_escaped(value) + (code ? "</code>" : "") + "</dd>\n";
}

void provenance_section(std::string& html, const Record& r) {
    html += "<section id=\"provenance\">\n<h2>Provenance</h2>\n<dl class=\"facts\">\n";
    fact(html, "Program", shown(r["program"]) + " " + shown(r["version"]));
    fact(html, "Command line", command_shown(r["command_line"]), true);
    fact(html, "Working directory", shown(r["working_directory"]), true);
    fact(html, "Host", shown(r["host"]));
    const Record& file = r["parameter_file"];
    fact(html, "Parameter file", file_shown(r), true);
    fact(html, "Bytes", shown(file["bytes"]));
    fact(html, "SHA-256", shown(file["sha256"]), true);
    fact(html, "Grid points", shown(r["points"]));
    fact(html, "Started (UTC)", shown(r["started"]));
    fact(html, "Finished (UTC)", shown(r["finished"]));
    fact(html, "Elapsed", seconds_shown(r["elapsed_seconds"]));
    // Shown only when the sweep took more than one run or was resumed; a single run has its time
    // in the line above.
    if (r["segments"].get<std::int64_t>() > 1 || r["resumed"].get<bool>()) {
        fact(html, "Elapsed, all runs", seconds_shown(r["elapsed_seconds_total"]));
        fact(html, "Runs of the sweep", shown(r["segments"]));
    }
    fact(html, "Threads", shown(r["threads"]));
    fact(html, "Processes", shown(r["processes"]));
    fact(html, "Kernel", shown(r["kernel"]));
    html += "</dl>\n</section>\n";
}

void ranges_section(std::string& html, const Record& r) {
    std::string tsv = "parameter\tsymbol\tlow\thigh\tcount\n";
    for (const Record& range : r["ranges"])
        tsv += shown(range["parameter"]) + "\t" + shown(range["symbol"]) + "\t" +
               shown(range["low"]) + "\t" + shown(range["high"]) + "\t" + shown(range["count"]) +
               "\n";
    html +=
        "<section id=\"ranges\">\n<h2>The sixteen ranges</h2>\n"
        "<p class=\"note\">As written in the parameter file: &theta; in percent, the "
        "penetrances&rsquo; lows before the sweep raises them.</p>\n" +
        tsv_table_html(tsv, " class=\"sortable\"") + "</section>\n";
}

bool result_section(std::string& html, const RunFacts& facts, const Record& r) {
    html += "<section id=\"result\">\n<h2>The report line</h2>\n";
    // A dry run swept nothing, so it returns before write_report is given any counts.
    if (facts.dry_run) {
        html += "<p>A dry run: the file and the options were checked, nothing was swept.</p>\n";
        // The estimate can be missing or null; the sentence is then left out.
        if (r.contains("estimated_seconds") && r["estimated_seconds"].is_number())
            html += "<p>Estimated time of the sweep: about " +
                    html_escaped(estimate_text(r["estimated_seconds"].get<double>())) + " on " +
                    shown(r["threads"]) + " threads.</p>\n";
        html += "</section>\n";
        return true;
    }
    std::string line;
    if (!captured_text(
            [&](std::FILE* out) { return write_report(out, facts.counts, facts.points); }, line))
        return false;
    // write_report's closing newline is dropped, so that the pre block holds just the line.
    if (!line.empty() && line.back() == '\n') line.pop_back();
    html += "<pre class=\"report-line\">" + html_escaped(line) +
            "</pre>\n<p class=\"note\">The proportions of the grid points at which the admixed "
            "and the averaged homogeneous population&rsquo;s tests disagree, at 3.8414 (5%) and "
            "at 6.6345 (1%).</p>\n</section>\n";
    return true;
}

void thresholds_section(std::string& html, const Record& r) {
    std::string tsv = "critical\talpha\tdiscordant\tproportion\tspurious\tmasked\tundefined\n";
    for (const Record& t : r["thresholds"]) {
        char proportion[64];
        std::snprintf(proportion, sizeof proportion, "%.6f", t["proportion"].get<double>());
        // A threshold without alpha still gets its tab, or the cells after it would move one
        // column to the left.
        tsv += shown(t["critical"]) + "\t" + (t.contains("alpha") ? shown(t["alpha"]) : "") + "\t" +
               shown(t["discordant"]) + "\t" + proportion + "\t" + shown(t["spurious"]) + "\t" +
               shown(t["masked"]) + "\t" + shown(t["undefined"]) + "\n";
    }
    html +=
        "<section id=\"thresholds\">\n<h2>Discordant points per critical value</h2>\n"
        "<p class=\"note\">Spurious: only the admixed population&rsquo;s test is "
        "significant; masked: only the homogeneous population&rsquo;s; undefined: the "
        "product of the two differences is not a number.</p>\n" +
        tsv_table_html(tsv, " class=\"sortable\"") + "</section>\n";
}

// A section of the tally: its picture (an SVG writer's text) and its table
// (a TSV writer's), the table folded away, as it may be long.
bool tally_section(std::string& html, const char* id, const char* heading,
                   const std::function<bool(std::FILE*)>& picture,
                   const std::function<bool(std::FILE*)>& table) {
    std::string svg, tsv;
    // Both texts are made before html grows, so a failure in either leaves no half section.
    if (!captured_text(picture, svg) || !captured_text(table, tsv)) return false;
    std::size_t rows = 0;
    for (const char c : tsv) rows += c == '\n';
    // The header's newline is not a row: 4 newlines mean 3 rows. The test keeps an empty text at
    // 0, where the unsigned count would wrap.
    rows = rows > 0 ? rows - 1 : 0;
    // As an image with a data address the SVG needs no second file, and its style rules and ids
    // stay apart from the page's. The id also names the table: "maps" gives "maps-table".
    html += std::string("<section id=\"") + id + "\">\n<h2>" + heading +
            "</h2>\n<figure><img alt=\"" + heading + "\" src=\"" +
            data_address("image/svg+xml", svg) + "\"></figure>\n<details><summary>The table (" +
            std::to_string(rows) + " rows, sortable)</summary>\n<div class=\"scroll\">\n" +
            tsv_table_html(tsv, std::string(" class=\"sortable\" id=\"") + id + "-table\"") +
            "</div>\n</details>\n</section>\n";
    return true;
}

}  // namespace

// Replaces whatever html held. On false it is left partly built, so its content must not be used.
bool html_report_text(const ReportInput& input, std::string& html) {
    const RunFacts& facts = input.facts;
    // One record feeds the header, the sections and the footer, so values shown more than once,
    // such as the version, agree.
    const Record record = make_record(facts);
    const std::string title =
        shown(record["program"]) + " report: " + shown(record["parameter_file"]["path"]);
    html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
        html_escaped(title) + "</title>\n<style>" + kReportStyle + "</style>\n</head>\n<body>\n";
    html +=
        "<header>\n<h1>" + html_escaped(title) + "</h1>\n<p>" +
        html_escaped(shown(record["program"]) + " " + shown(record["version"]) + ", " +
                     shown(record["started"]) + ", " + shown(record["points"]) + " grid points") +
        "</p>\n</header>\n";
    const TalliedContent* c = input.content;
    // Both flags are false when content is null, so c is followed only where it points to
    // something.
    const bool breakdown = c && input.parts.breakdown, maps = c && input.parts.maps;
    html +=
        "<nav aria-label=\"Sections\"><a href=\"#provenance\">Provenance</a><a "
        "href=\"#ranges\">Ranges</a><a href=\"#result\">Report line</a>";
    // The links follow the same conditions as the sections below; changing one without the other
    // leaves a link that leads nowhere or a section without a link.
    if (!facts.dry_run) html += "<a href=\"#thresholds\">Critical values</a>";
    const bool power = !facts.dry_run && !facts.power.empty();
    if (power) html += "<a href=\"#power\">Power</a>";
    if (breakdown) html += "<a href=\"#breakdown\">Breakdown</a>";
    if (maps) html += "<a href=\"#maps\">Maps</a>";
    html += "</nav>\n<main>\n";
    provenance_section(html, record);
    ranges_section(html, record);
    if (!result_section(html, facts, record)) return false;
    if (!facts.dry_run) thresholds_section(html, record);
    // The power tables go after the counts they qualify, before the tally's
    // pictures.
    if (power && !power_section(html, facts.power)) return false;
    if (breakdown && !tally_section(
                         html, "breakdown", "Breakdown by parameter",
                         [&](std::FILE* out) {
                             return write_breakdown_svg(out, c->rows(), c->counts, c->points,
                                                        c->critical, c->provenance, c->figure);
                         },
                         [&](std::FILE* out) { return write_breakdown_tsv(out, c->rows()); }))
        return false;
    if (maps && !tally_section(
                    html, "maps", "Two-parameter maps",
                    [&](std::FILE* out) {
                        return write_maps_svg(out, c->map_rows(), c->points, c->critical,
                                              c->provenance, c->figure);
                    },
                    [&](std::FILE* out) { return write_maps_tsv(out, c->map_rows()); }))
        return false;
    html += "</main>\n<footer>Written by " +
            html_escaped(shown(record["program"]) + " " + shown(record["version"])) +
            ". Everything this page shows is in this one file.</footer>\n<script>" + kReportScript +
            "</script>\n</body>\n</html>\n";
    return true;
}

// Returns 0 on success and 1 after a message on stderr. With an empty name no file is opened, and
// that counts as success.
int HtmlReportFile::open(const char* program, const std::string& name) {
    std::string error;
    if (name.empty() || file_.open(name, error)) return 0;
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    return 1;
}

// Needs the stream that open made. The page is built whole before the first byte goes out, so a
// section that fails puts nothing in the file.
int HtmlReportFile::write(const char* program, const ReportInput& input) {
    std::string html;
    // Cleared so that a number left from earlier work is not taken for the cause.
    errno = 0;
    bool ok = html_report_text(input, html);
    // A short write, a failed flush and the stream's error flag all count, since buffered output
    // can fail late.
    ok = ok && std::fwrite(html.data(), 1, html.size(), file_.stream()) == html.size() &&
         std::fflush(file_.stream()) == 0 && !std::ferror(file_.stream());
    // A stream can fail without saying why: an I/O error then.
    const int write_error = ok ? 0 : (errno != 0 ? errno : EIO);
    std::string error;
    // commit is called after a failure too, with the error number; 0 stands for a page written in
    // full. The message it leaves in error is what gets printed.
    if (file_.commit(error, write_error)) return 0;
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    return 1;
}

}  // namespace admixsweep
