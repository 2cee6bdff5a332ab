#ifndef ADMIXSWEEP_BREAKDOWN_H
#define ADMIXSWEEP_BREAKDOWN_H

// Where the two tests disagree: for every parameter k, every index i of its
// level and every critical value of the run, the number of grid points with
// that index and how many of them are discordant, spurious, masked and
// undefined there (sweep.h). The rows join the sweep's LevelTally
// (driver/engine/level_tally.h) with the grid values of each index.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/engine/level_tally.h"
#include "driver/engine/power_schema.h"
#include "driver/engine/sweep.h"
#include "driver/input/params.h"
#include "driver/model/critical_values.h"

namespace admixsweep {

// The values one index of a level takes during the sweep. For most levels
// that is one grid value; the raised penetrances f1(1), f2(1), f1(2), f2(2)
// and the derived p2 and q2 take a value per pass that can differ from pass
// to pass. The range is over the values that are numbers (signed zeros
// ordered -0 < +0, so it does not depend on the order of the visits), with a
// flag for values that are not.
struct ValueRange {
    double min = 0, max = 0;
    bool number = false;  // some value is a number: min and max hold
    bool nan = false;     // some value is not a number

    void observe(double v);
    bool single() const;  // exactly one value, which is a number or NaN
};

// One row of the breakdown.
struct BreakdownRow {
    int parameter;       // k, 1..16
    std::int32_t index;  // 1..count(k)
    ValueRange value;
    double critical;      // the critical value
    double alpha;         // the level `critical` came from; NaN for a value given as such
    std::int64_t points;  // grid points with this index: the product of the other counts
    DirectionCounts counts;
    bool has_power = false;  // the tally has the power sums (--power): `power` holds
    PowerMeans power;
};

// The value ranges of every index of every level for the table as read
// (before the sweep raised any low): one ValueRange per index, in values[k-1].
// Walks the penetrance levels on a copy of the table, applying the raises as
// the sweep does, and forms the bounds of p2 and q2 at every p1 and q1.
void level_values(const ParamTable& table, std::vector<ValueRange> values[kParameterCount]);

// The rows for every parameter (file order), index (ascending) and critical
// value (in the order of `critical`, which has tally.criticals() values, each
// with its alpha) of `table`, the table as read with every count at least 1
// and `points` grid points, and the counts of `tally`.
std::vector<BreakdownRow> breakdown_rows(const ParamTable& table, std::int64_t points,
                                         const LevelTally& tally,
                                         const std::vector<CriticalValue>& critical);

// v printed with the printf conversion `pattern` (one double, at most 47
// characters of output, e.g. "%.10g", "%.1f").
std::string format_number(const char* pattern, double v);

// The text of a value column: the value with "%.10g" when the index takes one
// value, else "min..max" of the values that are numbers ("%.17g" for both when
// "%.10g" cannot tell them apart); "nan" when no value is a number, and ";nan"
// appended to the numbers when some values are NaN.
std::string value_text(const ValueRange& value);

// The shortest of "%.15g", "%.16g", "%.17g" that reads back as v (v finite).
std::string round_trip_text(double v);

}  // namespace admixsweep

#endif
