#ifndef ADMIXSWEEP_TESTS_SUPPORT_POWER_REFERENCE_H
#define ADMIXSWEEP_TESTS_SUPPORT_POWER_REFERENCE_H

// The power sums of a grid evaluated independently of the program's power
// path: every point visited literally (visit_grid.h), its double statistics
// and those of its null companion (h(1) = p1, h(2) = p2), and the rejection
// probability in long double with erfcl, summed in long double per critical
// value and per parameter level.

#include <cmath>
#include <cstdint>
#include <vector>

#include "driver/engine/visit_grid.h"
#include "driver/input/map_pair.h"
#include "driver/input/params.h"

namespace admixsweep_test {

// Pr(chi2_1(x) > c) = Phi(sqrt x - sqrt c) + Phi(-sqrt x - sqrt c), long double.
inline long double reference_power(double x, double c) {
    if (std::isinf(x)) return 1.0L;
    const long double rx = std::sqrt(static_cast<long double>(x));
    const long double rc = std::sqrt(static_cast<long double>(c));
    const long double s = std::sqrt(2.0L);
    return 0.5L * std::erfc((rc - rx) / s) + 0.5L * std::erfc((rx + rc) / s);
}

struct ReferenceSums {
    std::int64_t defined = 0, null_defined = 0;
    long double mixed = 0, averaged = 0, disagreement = 0, false_positive = 0;

    long double mean_mixed() const { return mixed / defined; }
    long double mean_averaged() const { return averaged / defined; }
    long double mean_difference() const { return (mixed - averaged) / defined; }
    long double mean_disagreement() const { return disagreement / defined; }
    long double mean_false_positive() const { return false_positive / null_defined; }
};

struct ReferencePower {
    std::vector<ReferenceSums> total;  // per critical value
    // per critical value j, parameter k and 0-based index i: level[j][k - 1][i]
    std::vector<std::vector<std::vector<ReferenceSums>>> level;
    std::vector<long double> max, min;  // of P1 - P2
    // per critical value j, map m and cell ix * count(y) + iy (0-based):
    // cell[j][m][...], for the maps asked for
    std::vector<std::vector<std::vector<ReferenceSums>>> cell;
};

// Visits `table` (a copy: the visit raises its lows) at the values of `critical`.
inline ReferencePower reference_power_of(admixsweep::ParamTable table,
                                         const std::vector<double>& critical,
                                         const std::vector<admixsweep::MapPair>& maps = {}) {
    using namespace admixsweep;
    const std::size_t J = critical.size();
    ReferencePower r;
    r.total.assign(J, {});
    r.level.assign(J, std::vector<std::vector<ReferenceSums>>(kParameterCount));
    for (std::size_t j = 0; j < J; ++j)
        for (int k = 1; k <= kParameterCount; ++k)
            r.level[j][k - 1].assign(table[k - 1].count > 0 ? table[k - 1].count : 0, {});
    r.cell.assign(J, std::vector<std::vector<ReferenceSums>>(maps.size()));
    for (std::size_t j = 0; j < J; ++j)
        for (std::size_t m = 0; m < maps.size(); ++m)
            r.cell[j][m].assign(
                static_cast<std::size_t>(table[maps[m].x - 1].count) * table[maps[m].y - 1].count,
                {});
    r.max.assign(J, -2);
    r.min.assign(J, 2);
    visit_grid(table, [&](const GridPoint& point) {
        const PointStatistics x = point_statistics(point);
        GridPoint companion = point;
        companion.model.h1 = point.model.p1;
        companion.model.h2 = point.model.p2;
        const double x0 = point_statistics(companion).X1;
        const bool defined = x.X1 >= 0 && x.X2 >= 0;
        const bool null_defined = x0 >= 0;
        for (std::size_t j = 0; j < J; ++j) {
            const long double p1 = defined ? reference_power(x.X1, critical[j]) : 0;
            const long double p2 = defined ? reference_power(x.X2, critical[j]) : 0;
            const long double p0 = null_defined ? reference_power(x0, critical[j]) : 0;
            auto add = [&](ReferenceSums& s) {
                s.defined += defined;
                s.null_defined += null_defined;
                s.mixed += p1;
                s.averaged += p2;
                s.disagreement += defined ? p1 * (1 - p2) + p2 * (1 - p1) : 0;
                s.false_positive += p0;
            };
            add(r.total[j]);
            for (int k = 1; k <= kParameterCount; ++k)
                add(r.level[j][k - 1][point.index[k - 1] - 1]);
            for (std::size_t m = 0; m < maps.size(); ++m)
                add(r.cell[j][m][static_cast<std::size_t>(point.index[maps[m].x - 1] - 1) *
                                     table[maps[m].y - 1].count +
                                 point.index[maps[m].y - 1] - 1]);
            if (defined) {
                r.max[j] = std::fmax(r.max[j], p1 - p2);
                r.min[j] = std::fmin(r.min[j], p1 - p2);
            }
        }
    });
    return r;
}

}  // namespace admixsweep_test

#endif
