/*
 * Flattens the tallied maps into rows and prints them as tab-separated text. map_rows fixes the
 * order, with the critical value running fastest, then y, then x, then the map; the picture of the
 * maps finds its cells by that order. write_maps_tsv prints the rows as they come and adds the
 * power columns when the first row has them.
 */
#include "driver/output/maps_tsv.h"

#include <string>

#include "driver/input/params.h"
#include "driver/output/breakdown_tsv.h"
#include "driver/output/power_table.h"

namespace admixsweep {

std::string map_value_text(const ValueRange& value) {
    // Without a number the text is "nan", or empty when no NaN was seen either.
    if (!value.number) return value.nan ? "nan" : "";
    std::string text = format_number("%.17g", value.min);
    if (!value.single()) {
        const std::string high = format_number("%.17g", value.max);
        // The range is written only when the two texts differ, as in "1..2"; with NaN among the
        // values it becomes "1..2;nan".
        if (high != text) text += ".." + high;
    }
    if (value.nan) text += ";nan";
    return text;
}

std::vector<MapRow> map_rows(const ParamTable& table, std::int64_t points, const LevelTally& tally,
                             const std::vector<CriticalValue>& critical) {
    std::vector<ValueRange> values[kParameterCount];
    level_values(table, values);
    const MapLayout& layout = tally.maps();
    std::vector<MapRow> rows;
    const bool power = has_power(tally.schema());
    for (std::size_t m = 0; m < layout.pairs().size(); ++m) {
        const MapPair& p = layout.pairs()[m];
        // Parameters in a pair are numbered from 1, the table and values from 0.
        const std::int32_t nx = table[p.x - 1].count, ny = table[p.y - 1].count;
        for (std::int32_t ix = 0; ix < nx; ++ix)
            for (std::int32_t iy = 0; iy < ny; ++iy)
                for (int j = 0; j < tally.criticals(); ++j) {
                    MapRow r;
                    r.pair = p;
                    r.x_index = ix + 1;
                    r.y_index = iy + 1;
                    r.x_value = values[p.x - 1][ix];
                    r.y_value = values[p.y - 1][iy];
                    r.critical = critical[j].value;
                    r.alpha = critical[j].alpha;
                    // Both divisions are exact, as points is the product of all counts: 12 points
                    // with counts 3 and 2 leave 2 per cell.
                    r.points = points / nx / ny;
                    r.counts = map_cell(layout, tally.map_data(), m, j, ix, iy);
                    r.has_power = power;
                    if (power) r.power = map_power_means(tally, m, j, ix, iy);
                    rows.push_back(r);
                }
    }
    return rows;
}

bool write_maps_tsv(std::FILE* out, const std::vector<MapRow>& rows) {
    const bool power = !rows.empty() && rows.front().has_power;
    std::string header =
        "x_symbol\tx_index\tx_value\ty_symbol\ty_index\ty_value\t" + count_columns_header();
    // Inserted before the header's last character, its line end, so that the power names stay on
    // the same line.
    if (power) header.insert(header.size() - 1, power_columns_header());
    if (std::fputs(header.c_str(), out) < 0) return false;
    for (const MapRow& r : rows) {
        if (std::fprintf(out, "%s\t%d\t%s\t%s\t%d\t%s\t", parameter_symbol(r.pair.x),
                         static_cast<int>(r.x_index), map_value_text(r.x_value).c_str(),
                         parameter_symbol(r.pair.y), static_cast<int>(r.y_index),
                         map_value_text(r.y_value).c_str()) < 0 ||
            !write_count_columns(out, r.critical, r.alpha, r.points, r.counts, !power) ||
            (power && !write_power_columns(out, r.power)))
            return false;
    }
    // Buffered text may fail only when flushed, so the flush comes before the last look at the
    // error flag.
    return std::fflush(out) == 0 && !std::ferror(out);
}

}  // namespace admixsweep
