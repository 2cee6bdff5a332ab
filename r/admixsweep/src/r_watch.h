#ifndef ADMIXSWEEP_R_WATCH_H
#define ADMIXSWEEP_R_WATCH_H

// A sweep run on a thread of its own while the R thread, the only one that
// touches R, watches it: R's interrupts (Ctrl-C) and a progress callback.

#include <Rcpp.h>

#include "python/module_sweep.h"

namespace admixsweep_r {

// Runs `sweep` on a new thread and waits for it on the calling (R) thread,
// which every 50 ms looks for a pending interrupt and, every 250 ms, calls
// `progress(done, total)` unless `progress` is NULL. An interrupt or an R
// error in the callback stops the sweep (its workers end within one batch of
// units), waits for its thread and is then passed on to R: an interrupt as
// R's own (condition class "interrupt"), an error as it was raised. An
// exception of the sweep is rethrown once its thread has ended.
void watch(admixsweep::ModuleSweep& sweep, SEXP progress);

}  // namespace admixsweep_r

#endif
