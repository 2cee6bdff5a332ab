#ifndef ADMIXSWEEP_SWEEP_REFERENCE_H
#define ADMIXSWEEP_SWEEP_REFERENCE_H

#include "driver/engine/sweep.h"
#include "driver/input/params.h"

namespace admixsweep {

// The literal sweep: the sixteen nested loops in sweep order (visit_grid.h),
// the model and both statistics evaluated at the innermost level for every
// point. It raises the low of entries 10, 11, 13 and 14 in `table` as it goes
// (those raised values persist, so the table is left as the sweep left it).
// Counts below 1 simply give no iterations. Allocates nothing.
Counts sweep_reference(ParamTable& table);

}  // namespace admixsweep

#endif
