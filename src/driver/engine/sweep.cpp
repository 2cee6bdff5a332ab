#include "driver/engine/sweep.h"

#include "driver/engine/sweep_engine.h"

namespace admixsweep {

Counts run_sweep(ParamTable& table, const SweepOptions& options) {
    EngineOptions engine;
    engine.threads = options.threads;
    engine.progress = options.progress;
    engine.tally = options.tally;
    return run_fast_sweep(table, engine);
}

}  // namespace admixsweep
