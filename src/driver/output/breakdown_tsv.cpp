/*
 * Builds tab-separated lines from breakdown rows and writes them to an open stream, stopping at
 * the first write that fails. The row writer prints the leading columns itself, then hands over to
 * the shared count columns and, if the table has them, the power columns; that order matters
 * because together they form one line.
 */
#include "driver/output/breakdown_tsv.h"

#include <cmath>
#include <string>

#include "driver/engine/tally_schema.h"
#include "driver/input/params.h"
#include "driver/output/power_table.h"

namespace admixsweep {

std::string count_columns_header() {
    std::string text = "critical\tpoints\t";
    // Takes the kinds in the same order as the loop in write_count_columns, which keeps each name
    // above its number.
    for (int kind = 0; kind < kDirectionKinds; ++kind)
        text += std::string(direction_kind_name(kind)) + "\t";
    return text + "proportion\talpha\n";
}

bool write_count_columns(std::FILE* out, double critical, double alpha, std::int64_t points,
                         const DirectionCounts& c, bool end_line) {
    if (std::fprintf(out, "%s\t%lld\t", round_trip_text(critical).c_str(),
                     static_cast<long long>(points)) < 0)
        return false;
    for (int kind = 0; kind < kDirectionKinds; ++kind)
        if (std::fprintf(out, "%lld\t", static_cast<long long>(direction_count(c, kind))) < 0)
            return false;
    const std::string level = std::isnan(alpha) ? "" : round_trip_text(alpha);
    // The division needs points above zero; 1 discordant of 8 points prints 0.125000.
    return std::fprintf(out, "%.6f\t%s%s",
                        static_cast<double>(c.discordant) / static_cast<double>(points),
                        level.c_str(), end_line ? "\n" : "") >= 0;
}

bool write_breakdown_tsv(std::FILE* out, const std::vector<BreakdownRow>& rows) {
    // The first row decides for the whole table, so the rows must agree on has_power; with no rows
    // only the plain header is written.
    const bool power = !rows.empty() && rows.front().has_power;
    std::string header =
        "parameter\tsymbol\tindex\tvalue\tvalue_min\tvalue_max\t" + count_columns_header();
    // Goes in before the final line feed, so that the header stays one line.
    if (power) header.insert(header.size() - 1, power_columns_header());
    if (std::fputs(header.c_str(), out) < 0) return false;
    for (const BreakdownRow& r : rows) {
        const std::string low = r.value.number ? format_number("%.17g", r.value.min) : "nan";
        const std::string high = r.value.number ? format_number("%.17g", r.value.max) : "nan";
        if (std::fprintf(out, "%d\t%s\t%d\t%s\t%s\t%s\t", r.parameter,
                         parameter_symbol(r.parameter), static_cast<int>(r.index),
                         value_text(r.value).c_str(), low.c_str(), high.c_str()) < 0 ||
            !write_count_columns(out, r.critical, r.alpha, r.points, r.counts, !power) ||
            (power && !write_power_columns(out, r.power)))
            return false;
    }
    // Buffered text may fail only when flushed, for example on a full disk.
    return std::fflush(out) == 0 && !std::ferror(out);
}

}  // namespace admixsweep
