/*
 * Forwards the parameter table to sweep_reference and returns its counts unchanged.
 */
#include "driver/sweep.h"

namespace admixsweep {

Counts run_sweep(ParamTable& table, const SweepOptions&) {
    return sweep_reference(table);
}

}  // namespace admixsweep
