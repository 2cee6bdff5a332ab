#include "driver/engine/sweep_reference.h"

#include "driver/engine/visit_grid.h"
#include "driver/model/model.h"
#include "driver/model/stats.h"

namespace admixsweep {

Counts sweep_reference(ParamTable& table) {
    Counts counts;
    visit_grid(table, [&counts](const GridPoint& point) {
        const CaseControl f = evaluate_model(model_point(point));
        const double N = point.value[kN - 1];
        const double X1 = allele_chisq(f.pA, f.pU, N);
        const double X2 = allele_chisq(f.qA, f.qU, N);
        counts.at5 += discordant(X1, X2, kThreshold5);
        counts.at1 += discordant(X1, X2, kThreshold1);
    });
    return counts;
}

}  // namespace admixsweep
