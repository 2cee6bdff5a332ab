#include "driver/engine/sweep.h"

#include "driver/engine/sweep_engine.h"

namespace admixsweep {

Counts run_sweep(ParamTable& table, const SweepOptions& options) {
    return run_units(table, 0, count_units(table, options.shape), options);
}

}  // namespace admixsweep
