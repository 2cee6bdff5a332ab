#ifndef ADMIXSWEEP_R_VALUES_H
#define ADMIXSWEEP_R_VALUES_H

// The program's results as R values: a JSON text as nested lists, and the
// breakdown's and the maps' rows as named lists of columns (the R side makes
// them data.frames).

#include <Rcpp.h>

#include <string>
#include <vector>

#include "driver/output/breakdown.h"
#include "driver/output/maps_tsv.h"
#include "driver/output/power_table.h"

namespace admixsweep_r {

// `text`, a JSON document, as R values: an object is a named list, an array
// a list, a number a double (integers too: counts pass 2^31), a string a
// character, true/false a logical, null NULL. Throws std::invalid_argument
// when `text` is not JSON.
SEXP json_value(const std::string& text);

// The columns of the --breakdown table, in its order and with its names:
// parameter, symbol, index, value (its text), value_min, value_max (NA where
// the text is "nan"), critical, points, the direction counts, proportion
// (discordant / points) and alpha (NA for a value given as such); when the
// rows have the power sums, then defined, power_mixed, power_averaged,
// power_difference, disagreement, null_defined and false_positive (NaN for a
// mean of no point).
Rcpp::List breakdown_columns(const std::vector<admixsweep::BreakdownRow>& rows);

// The columns of the --maps table, likewise: x_symbol, x_index, x_value,
// y_symbol, y_index, y_value, critical, points, the direction counts,
// proportion and alpha.
Rcpp::List map_columns(const std::vector<admixsweep::MapRow>& rows);

// The columns of the --power table, in its order and with its names: critical,
// points, defined, power_mixed, power_averaged, power_difference,
// disagreement, max_difference, min_difference (NaN when no point was
// defined), null_defined, false_positive, nominal; counts as doubles.
Rcpp::List power_columns(const std::vector<admixsweep::PowerRow>& rows);

}  // namespace admixsweep_r

#endif
