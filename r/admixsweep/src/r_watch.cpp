#include "r_watch.h"

#include <chrono>

namespace admixsweep_r {

namespace {

constexpr auto kInterruptPoll = std::chrono::milliseconds(50);
constexpr auto kProgressEvery = std::chrono::milliseconds(250);

void check_interrupt(void*) {
    R_CheckUserInterrupt();
}

// True when R has an interrupt pending. R_CheckUserInterrupt jumps out of
// whatever calls it; run at top level, the jump ends only that call, and the
// pending interrupt is consumed (raised again by Rcpp's InterruptedException).
bool interrupt_pending() {
    return R_ToplevelExec(check_interrupt, nullptr) == FALSE;
}

}  // namespace

void watch(admixsweep::ModuleSweep& sweep, SEXP progress) {
    auto last = std::chrono::steady_clock::now();
    admixsweep::run_watched(sweep, kInterruptPoll, [&] {
        if (interrupt_pending()) throw Rcpp::internal::InterruptedException();
        const auto now = std::chrono::steady_clock::now();
        if (!Rf_isNull(progress) && now - last >= kProgressEvery) {
            last = now;
            Rcpp::Function callback(progress);
            callback(static_cast<double>(sweep.points_done()), static_cast<double>(sweep.points()));
        }
    });
}

}  // namespace admixsweep_r
