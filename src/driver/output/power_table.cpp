/*
 * Turns the power sums gathered in a LevelTally into means and writes them as tab-separated text.
 * Each of the three readers, for one index, one map cell or the whole grid, fills an array with
 * one sum per power quantity and passes it to means_of(), so all means are formed the same way.
 * power_rows() builds the table that write_power_tsv() prints, while the column functions serve
 * rows whose leading columns are written elsewhere.
 */
#include "driver/output/power_table.h"

#include <cmath>
#include <string>

#include "driver/model/rejection_probability.h"
#include "driver/output/breakdown.h"

namespace admixsweep {

namespace {

// The sum of power quantity q over the indices of parameter k at j: every
// grid point lies at exactly one index of each parameter.
FixedUnits total(const LevelTally& tally, int k, int j, int q) {
    FixedUnits sum = 0;
    for (std::int32_t i = 0; i < tally.count(k); ++i)
        sum += tally.quantity(k, j, i, power_quantity(q));
    return sum;
}

// The array is indexed by the kPower... constants and taken by reference with its length, so one
// of another size does not compile. The two counts travel in the same type as the sums and are
// turned back into integers here.
PowerMeans means_of(const FixedUnits (&sums)[kPowerQuantities]) {
    return power_means(static_cast<std::int64_t>(sums[kPowerDefined]), sums[kPowerMixedSum],
                       sums[kPowerAveragedSum], sums[kPowerDisagreementSum],
                       static_cast<std::int64_t>(sums[kPowerNullDefined]),
                       sums[kPowerFalsePositiveSum]);
}

}  // namespace

PowerMeans power_means_at(const LevelTally& tally, int k, int j, std::int32_t i) {
    FixedUnits sums[kPowerQuantities];
    // q runs from 0 within the power quantities; power_quantity() turns it into the tally's own
    // quantity number.
    for (int q = 0; q < kPowerQuantities; ++q) sums[q] = tally.quantity(k, j, i, power_quantity(q));
    return means_of(sums);
}

PowerMeans map_power_means(const LevelTally& tally, std::size_t m, int j, std::int32_t ix,
                           std::int32_t iy) {
    FixedUnits sums[kPowerQuantities];
    for (int q = 0; q < kPowerQuantities; ++q)
        sums[q] = map_quantity(tally.maps(), tally.map_data(), m, j, ix, iy, power_quantity(q));
    return means_of(sums);
}

std::vector<PowerRow> power_rows(const LevelTally& tally, std::int64_t points,
                                 const std::vector<CriticalValue>& critical) {
    std::vector<PowerRow> rows;
    // `critical` must hold at least tally.criticals() values in the tally's order, as both are
    // read with the same j.
    for (int j = 0; j < tally.criticals(); ++j) {
        FixedUnits sums[kPowerQuantities];
        // Any parameter would do in place of kN, since the indices of each one split the whole
        // grid. If its two indices had 30 and 12 defined points, the total would be 42.
        for (int q = 0; q < kPowerQuantities; ++q) sums[q] = total(tally, kN, j, q);
        PowerRow r;
        r.critical = critical[j].value;
        r.points = points;
        r.means = means_of(sums);
        r.extreme = tally.power_extremes()[j];
        // The rejection probability at 0 is what the false-positive mean of the same row can be
        // held against.
        r.nominal = rejection_probability(0.0, r.critical);
        rows.push_back(r);
    }
    return rows;
}

const char* power_columns_header() {
    // Starts with a tab to follow other columns and has no line feed, unlike the values written by
    // write_power_columns(); the caller ends the header line.
    return "\tdefined\tpower_mixed\tpower_averaged\tpower_difference\tdisagreement"
           "\tnull_defined\tfalse_positive";
}

bool write_power_columns(std::FILE* out, const PowerMeans& m) {
    // 17 significant digits let a double be read back exactly. The casts match %lld whatever type
    // std::int64_t is.
    return std::fprintf(out, "\t%lld\t%.17g\t%.17g\t%.17g\t%.17g\t%lld\t%.17g\n",
                        static_cast<long long>(m.defined), m.power_mixed, m.power_averaged,
                        m.power_difference, m.disagreement, static_cast<long long>(m.null_defined),
                        m.false_positive) >= 0;
}

const char* power_tsv_header() {
    return "critical\tpoints\tdefined\tpower_mixed\tpower_averaged\tpower_difference\t"
           "disagreement\tmax_difference\tmin_difference\tnull_defined\tfalse_positive\t"
           "nominal\n";
}

bool write_power_tsv(std::FILE* out, const std::vector<PowerRow>& rows) {
    if (std::fputs(power_tsv_header(), out) < 0) return false;
    for (const PowerRow& r : rows) {
        const PowerMeans& m = r.means;
        // Without any recorded extreme both columns become NaN, so the fields' contents are not
        // printed as if they were results.
        const double max = r.extreme.any ? r.extreme.max.difference : NAN;
        const double min = r.extreme.any ? r.extreme.min.difference : NAN;
        if (std::fprintf(out,
                         "%s\t%lld\t%lld\t%.17g\t%.17g\t%.17g\t%.17g\t%.17g\t%.17g\t%lld\t%.17g\t"
                         "%.17g\n",
                         round_trip_text(r.critical).c_str(), static_cast<long long>(r.points),
                         static_cast<long long>(m.defined), m.power_mixed, m.power_averaged,
                         m.power_difference, m.disagreement, max, min,
                         static_cast<long long>(m.null_defined), m.false_positive, r.nominal) < 0)
            return false;
    }
    // Rows may still sit in the stream's buffer, so a full disk can show up only at this flush.
    return std::fflush(out) == 0 && !std::ferror(out);
}

}  // namespace admixsweep
