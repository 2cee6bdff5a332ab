#include "r_watch.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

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
    std::mutex mutex;
    std::condition_variable ended;
    bool over = false;
    std::exception_ptr failure;
    std::thread runner([&] {
        try {
            sweep.run();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(mutex);
        over = true;
        ended.notify_all();
    });
    auto last = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (ended.wait_for(lock, kInterruptPoll, [&] { return over; })) break;
        }
        try {
            if (interrupt_pending()) throw Rcpp::internal::InterruptedException();
            const auto now = std::chrono::steady_clock::now();
            if (!Rf_isNull(progress) && now - last >= kProgressEvery) {
                last = now;
                Rcpp::Function callback(progress);
                callback(static_cast<double>(sweep.points_done()),
                         static_cast<double>(sweep.points()));
            }
        } catch (...) {
            sweep.stop();
            runner.join();
            throw;
        }
    }
    runner.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace admixsweep_r
