/*
 * Sums discordant's results at two thresholds over the points visit_grid hands to a callback.
 */
#include "driver/engine/sweep_reference.h"

#include "driver/engine/visit_grid.h"
#include "driver/model/stats.h"

namespace admixsweep {

Counts sweep_reference(ParamTable& table) {
    Counts counts;
    visit_grid(table, [&counts](const GridPoint& point) {
        // Evaluated once per point, so both thresholds judge the same X1 and X2.
        const PointStatistics x = point_statistics(point);
        counts.at5 += discordant(x.X1, x.X2, kThreshold5);
        counts.at1 += discordant(x.X1, x.X2, kThreshold1);
    });
    return counts;
}

}  // namespace admixsweep
