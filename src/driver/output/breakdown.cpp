/*
 * Turns a finished sweep's tally into one row per parameter, grid index and critical value, and
 * formats numbers as text. A grid index need not stand for one value: penetrance lows rise during
 * the sweep and the p2 and q2 bounds follow p1 and q1. So level_values first replays the grids and
 * collects the values seen at each index as a ValueRange, which breakdown_rows pairs with the
 * tally's counts and value_text prints.
 */
#include "driver/output/breakdown.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "driver/engine/sweep_plan.h"
#include "driver/model/derived_bounds.h"
#include "driver/model/grid.h"
#include "driver/model/sweep_order.h"
#include "driver/output/power_table.h"

namespace admixsweep {

namespace {

// Comparing bytes tells -0 from +0 and lets a NaN equal itself, unlike ==.
bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// a below b in the order of the range: by value, and -0 below +0.
bool before(double a, double b) {
    return a < b || (a == b && std::signbit(a) && !std::signbit(b));
}

}  // namespace

void ValueRange::observe(double v) {
    // NaN is flagged apart from the numbers: as the first min or max it would stay there, since
    // comparisons with it are false.
    if (std::isnan(v)) {
        nan = true;
    } else if (!number) {
        number = true;
        min = max = v;
    } else {
        if (before(v, min)) min = v;
        if (before(max, v)) max = v;
    }
}

bool ValueRange::single() const {
    if (number) return !nan && same_bits(min, max);
    return nan;
}

void level_values(const ParamTable& table, std::vector<ValueRange> values[kParameterCount]) {
    for (int k = 1; k <= kParameterCount; ++k) {
        const ParamRange& e = table[k - 1];
        values[k - 1].assign(e.count > 0 ? static_cast<std::size_t>(e.count) : 0, ValueRange());
    }
    // Levels whose values are fixed by the table as read.
    for (int k : {kT, kG, kTheta, kN, kP1, kQ1, kH1, kH2}) {
        const ParamRange& e = table[k - 1];
        for (std::int32_t i = 0; i < e.count; ++i)
            values[k - 1][i].observe(grid_value(e.low, e.high, i + 1, e.count));
    }
    // The penetrances, pass by pass, with the lows raised as the sweep
    // raises them. Every tuple is visited, so every value of every pass is.
    ParamTable walked = table;
    // The walk gets a copy, so the p and q levels below still read the table as given.
    PenetranceWalk walk(walked);
    PenetranceTuple f;
    while (walk.next(f)) {
        // The order must match the first six entries of kLevelEntry, which maps position l to its
        // parameter.
        const double v[6] = {f.f0_1, f.f0_2, f.f1_1, f.f1_2, f.f2_1, f.f2_2};
        for (int l = 0; l < kPenetranceLevels; ++l)
            values[kLevelEntry[l] - 1][f.index[l]].observe(v[l]);
    }
    // p2 and q2 from their bounds at every value of p1 and q1.
    for (const DerivedLevel& d : kDerivedLevels) {
        const ParamRange& e1 = table[d.from - 1];
        const ParamRange& ef = table[d.entry - 1];
        for (std::int32_t i = 0; i < e1.count; ++i) {
            const double x1 = grid_value(e1.low, e1.high, i + 1, e1.count);
            const DerivedBounds b = derived_bounds(ef, e1, x1);
            // Index j is observed once per value of the source parameter: with 3 values of p1,
            // each p2 index collects 3 values.
            for (std::int32_t j = 0; j < ef.count; ++j)
                values[d.entry - 1][j].observe(grid_value(b.lo, b.hi, j + 1, ef.count));
        }
    }
}

std::vector<BreakdownRow> breakdown_rows(const ParamTable& table, std::int64_t points,
                                         const LevelTally& tally,
                                         const std::vector<CriticalValue>& critical) {
    std::vector<ValueRange> values[kParameterCount];
    level_values(table, values);
    const bool power = has_power(tally.schema());
    std::vector<BreakdownRow> rows;
    for (int k = 1; k <= kParameterCount; ++k) {
        const std::int32_t n = table[k - 1].count;
        for (std::int32_t i = 0; i < n; ++i) {
            for (int j = 0; j < tally.criticals(); ++j) {
                BreakdownRow r;
                r.parameter = k;
                r.index = i + 1;
                r.value = values[k - 1][i];
                r.critical = critical[j].value;
                r.alpha = critical[j].alpha;
                // An equal share of the points falls to each index, e.g. 1200 points over 3 values
                // give 400; n is above 0 inside this loop.
                r.points = points / n;
                r.counts = tally.counts(k, j, i);
                r.has_power = power;
                if (power) r.power = power_means_at(tally, k, j, i);
                rows.push_back(r);
            }
        }
    }
    return rows;
}

std::string format_number(const char* pattern, double v) {
    char text[48];
    std::snprintf(text, sizeof text, pattern, v);
    return text;
}

std::string value_text(const ValueRange& value) {
    if (!value.number) return value.nan ? "nan" : "";
    std::string text = format_number("%.10g", value.min);
    if (!same_bits(value.min, value.max)) {
        std::string high = format_number("%.10g", value.max);
        // Distinct ends can look alike at 10 digits: 0.1 and the next double both print 0.1, so
        // they become 0.10000000000000001..0.10000000000000002.
        if (high == text) {
            text = format_number("%.17g", value.min);
            high = format_number("%.17g", value.max);
        }
        text += ".." + high;
    }
    if (value.nan) text += ";nan";
    return text;
}

std::string round_trip_text(double v) {
    for (const char* pattern : {"%.15g", "%.16g"}) {
        const std::string text = format_number(pattern, v);
        // Keeps the shortest of the tried forms that reads back equal: 1/3 fails at 15 digits and
        // passes at 16. NaN equals nothing and falls through to the last format.
        if (std::strtod(text.c_str(), nullptr) == v) return text;
    }
    return format_number("%.17g", v);
}

}  // namespace admixsweep
