/*
 * Turns JSON text and the tables of a sweep into plain R values. The JSON side parses the text and
 * then converts the tree recursively, while each table function turns a vector of rows into a
 * named list of columns of equal length. The breakdown and map tables put the columns that
 * identify a row first and then share one helper for the counts. The power table builds its own
 * columns, and the breakdown may end with a similar set. Nothing is kept between calls.
 */
#include "r_values.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "driver/engine/tally_schema.h"
#include "driver/input/parameter_names.h"

namespace admixsweep_r {

using namespace admixsweep;

namespace {

// Objects and arrays become R lists, filled by calling this function on each element; the other
// kinds become a vector of length one or NULL. An array is not simplified to an atomic vector, so
// [1, "a"] and [1, 2] both arrive as lists. Each nested result is stored at once in its parent
// list, which keeps it protected from R's garbage collector.
SEXP value_of(const nlohmann::json& j) {
    switch (j.type()) {
        case nlohmann::json::value_t::object: {
            Rcpp::List list(j.size());
            Rcpp::CharacterVector names(j.size());
            R_xlen_t i = 0;
            for (auto it = j.begin(); it != j.end(); ++it, ++i) {
                names[i] = it.key();
                list[i] = value_of(it.value());
            }
            // Set for an empty object too, so {} arrives as a named empty list and [] as an
            // unnamed one.
            list.attr("names") = names;
            return list;
        }
        case nlohmann::json::value_t::array: {
            Rcpp::List list(j.size());
            R_xlen_t i = 0;
            for (const auto& item : j) list[i++] = value_of(item);
            return list;
        }
        case nlohmann::json::value_t::string:
            return Rcpp::wrap(j.get<std::string>());
        case nlohmann::json::value_t::boolean:
            return Rcpp::wrap(j.get<bool>());
        case nlohmann::json::value_t::number_integer:
            // R's integers have 32 bits, so JSON integers become doubles. These are exact up to
            // 2^53; 9007199254740993 would become 9007199254740992.
            return Rcpp::wrap(static_cast<double>(j.get<std::int64_t>()));
        // The parser stores integers without a minus sign as unsigned, so ordinary counts take
        // this case and negative numbers the one above.
        case nlohmann::json::value_t::number_unsigned:
            return Rcpp::wrap(static_cast<double>(j.get<std::uint64_t>()));
        case nlohmann::json::value_t::number_float:
            return Rcpp::wrap(j.get<double>());
        default:
            // A JSON null ends here; inside a list it still fills its slot, so the length and the
            // names stay in step.
            return R_NilValue;
    }
}

double number_or_na(bool number, double v) {
    return number ? v : NA_REAL;
}

// The count columns both tables end with: critical, points, the direction
// counts, proportion, alpha.
template <class Row>
void add_count_columns(Rcpp::List& columns, const std::vector<Row>& rows) {
    const R_xlen_t n = static_cast<R_xlen_t>(rows.size());
    Rcpp::NumericVector critical(n), points(n), proportion(n), alpha(n);
    std::vector<Rcpp::NumericVector> counts;
    // Each column is constructed separately from its length. Copies of one Rcpp vector would share
    // its storage, and every kind would then show the last one written.
    for (int kind = 0; kind < kDirectionKinds; ++kind) counts.emplace_back(n);
    for (R_xlen_t i = 0; i < n; ++i) {
        const Row& r = rows[i];
        critical[i] = r.critical;
        // Counts travel as doubles because 3000000000 points, for example, would not fit R's
        // largest integer, 2147483647.
        points[i] = static_cast<double>(r.points);
        for (int kind = 0; kind < kDirectionKinds; ++kind)
            counts[kind][i] = static_cast<double>(direction_count(r.counts, kind));
        // Both operands are converted before dividing, so 5 discordant points of 20 give 0.25 and
        // not an integer 0.
        proportion[i] = static_cast<double>(r.counts.discordant) / static_cast<double>(r.points);
        // A NaN alpha becomes NA, R's mark for a missing value, so is.nan is false for it in R.
        alpha[i] = std::isnan(r.alpha) ? NA_REAL : r.alpha;
    }
    columns.push_back(critical, "critical");
    columns.push_back(points, "points");
    for (int kind = 0; kind < kDirectionKinds; ++kind)
        columns.push_back(counts[kind], direction_kind_name(kind));
    columns.push_back(proportion, "proportion");
    columns.push_back(alpha, "alpha");
}

// The power columns of the breakdown's rows (power_table.h's
// power_columns_header): the counts as doubles, NaN for a mean of no point.
template <class Row>
void add_power_columns(Rcpp::List& columns, const std::vector<Row>& rows) {
    const R_xlen_t n = static_cast<R_xlen_t>(rows.size());
    Rcpp::NumericVector defined(n), mixed(n), averaged(n), difference(n), disagreement(n),
        null_defined(n), false_positive(n);
    for (R_xlen_t i = 0; i < n; ++i) {
        const PowerMeans& m = rows[i].power;
        defined[i] = static_cast<double>(m.defined);
        mixed[i] = m.power_mixed;
        averaged[i] = m.power_averaged;
        difference[i] = m.power_difference;
        disagreement[i] = m.disagreement;
        null_defined[i] = static_cast<double>(m.null_defined);
        false_positive[i] = m.false_positive;
    }
    columns.push_back(defined, "defined");
    columns.push_back(mixed, "power_mixed");
    columns.push_back(averaged, "power_averaged");
    columns.push_back(difference, "power_difference");
    columns.push_back(disagreement, "disagreement");
    columns.push_back(null_defined, "null_defined");
    columns.push_back(false_positive, "false_positive");
}

}  // namespace

SEXP json_value(const std::string& text) {
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // Rethrown as a standard exception with the parser's message, so callers need not know the
        // JSON library. Numbers outside a double's range, such as 1e999, are refused this way too.
        throw std::invalid_argument(e.what());
    }
    return value_of(j);
}

// Each row gives its value as text and also as a numeric range, which is NA at both ends when the
// value is not a number.
Rcpp::List breakdown_columns(const std::vector<BreakdownRow>& rows) {
    const R_xlen_t n = static_cast<R_xlen_t>(rows.size());
    Rcpp::IntegerVector parameter(n), index(n);
    Rcpp::CharacterVector symbol(n), value(n);
    Rcpp::NumericVector value_min(n), value_max(n);
    for (R_xlen_t i = 0; i < n; ++i) {
        const BreakdownRow& r = rows[i];
        parameter[i] = r.parameter;
        symbol[i] = parameter_symbol(r.parameter);
        index[i] = r.index;
        value[i] = value_text(r.value);
        value_min[i] = number_or_na(r.value.number, r.value.min);
        value_max[i] = number_or_na(r.value.number, r.value.max);
    }
    Rcpp::List c;
    c.push_back(parameter, "parameter");
    c.push_back(symbol, "symbol");
    c.push_back(index, "index");
    c.push_back(value, "value");
    c.push_back(value_min, "value_min");
    c.push_back(value_max, "value_max");
    add_count_columns(c, rows);
    // The first row decides for the whole table, so the rows must agree on has_power. The test for
    // no rows comes first because front() needs an element; an empty table therefore ends at
    // alpha.
    if (!rows.empty() && rows.front().has_power) add_power_columns(c, rows);
    return c;
}

// One row describes one pair of x and y values, and the rows keep the order they came in. The
// values are given as text only, beside their indices.
Rcpp::List map_columns(const std::vector<MapRow>& rows) {
    const R_xlen_t n = static_cast<R_xlen_t>(rows.size());
    Rcpp::CharacterVector x_symbol(n), x_value(n), y_symbol(n), y_value(n);
    Rcpp::IntegerVector x_index(n), y_index(n);
    for (R_xlen_t i = 0; i < n; ++i) {
        const MapRow& r = rows[i];
        x_symbol[i] = parameter_symbol(r.pair.x);
        x_index[i] = r.x_index;
        x_value[i] = map_value_text(r.x_value);
        y_symbol[i] = parameter_symbol(r.pair.y);
        y_index[i] = r.y_index;
        y_value[i] = map_value_text(r.y_value);
    }
    Rcpp::List c;
    c.push_back(x_symbol, "x_symbol");
    c.push_back(x_index, "x_index");
    c.push_back(x_value, "x_value");
    c.push_back(y_symbol, "y_symbol");
    c.push_back(y_index, "y_index");
    c.push_back(y_value, "y_value");
    add_count_columns(c, rows);
    return c;
}

Rcpp::List power_columns(const std::vector<PowerRow>& rows) {
    const R_xlen_t n = static_cast<R_xlen_t>(rows.size());
    Rcpp::NumericVector critical(n), points(n), defined(n), mixed(n), averaged(n), difference(n),
        disagreement(n), max_difference(n), min_difference(n), null_defined(n), false_positive(n),
        nominal(n);
    for (R_xlen_t i = 0; i < n; ++i) {
        const PowerRow& r = rows[i];
        critical[i] = r.critical;
        points[i] = static_cast<double>(r.points);
        defined[i] = static_cast<double>(r.means.defined);
        mixed[i] = r.means.power_mixed;
        averaged[i] = r.means.power_averaged;
        difference[i] = r.means.power_difference;
        disagreement[i] = r.means.disagreement;
        // Without any point behind the extremes there is no difference to report, so both columns
        // get NaN, not a number that could pass for a result.
        max_difference[i] = r.extreme.any ? r.extreme.max.difference : R_NaN;
        min_difference[i] = r.extreme.any ? r.extreme.min.difference : R_NaN;
        null_defined[i] = static_cast<double>(r.means.null_defined);
        false_positive[i] = r.means.false_positive;
        nominal[i] = r.nominal;
    }
    Rcpp::List c;
    c.push_back(critical, "critical");
    c.push_back(points, "points");
    c.push_back(defined, "defined");
    c.push_back(mixed, "power_mixed");
    c.push_back(averaged, "power_averaged");
    c.push_back(difference, "power_difference");
    c.push_back(disagreement, "disagreement");
    c.push_back(max_difference, "max_difference");
    c.push_back(min_difference, "min_difference");
    c.push_back(null_defined, "null_defined");
    c.push_back(false_positive, "false_positive");
    c.push_back(nominal, "nominal");
    return c;
}

}  // namespace admixsweep_r
