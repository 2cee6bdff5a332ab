/*
 * Records the first stop signal in two atomics that the run polls at its own pace: a flag for the
 * sweep and a number for the message and the exit status. Nothing clears them, so a stop holds
 * until the process ends.
 */
#include "driver/programs/stop_signals.h"

#include <csignal>
#include <cstdio>
#include <initializer_list>

namespace admixsweep {

namespace {

static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag is set in a signal handler");
static_assert(std::atomic<int>::is_always_lock_free, "the signal is stored in a signal handler");

std::atomic<bool> g_stop{false};
std::atomic<int> g_signal{0};

extern "C" void on_stop_signal(int signal) {
    int none = 0;
    // Succeeds only while the number is still 0: SIGINT followed by SIGTERM stays SIGINT. It is
    // stored before the flag, so code that sees the flag also finds a number.
    g_signal.compare_exchange_strong(none, signal);
    g_stop.store(true);
}

}  // namespace

const char* signal_name(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGUSR1:
            return "SIGUSR1";
        case SIGHUP:
            return "SIGHUP";
    }
    return "a signal";
}

void install_stop_handlers() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // The handler serves once per signal; a second SIGINT gets the default action and ends the
    // process at once.
    action.sa_flags = SA_RESETHAND;
    for (const int signal : {SIGINT, SIGTERM, SIGUSR1, SIGHUP}) {
        struct sigaction before {};
        sigaction(signal, nullptr, &before);
        // A run under nohup keeps ignoring the hang-up.
        if (signal == SIGHUP && before.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
}

const std::atomic<bool>* stop_flag() {
    return &g_stop;
}

int stop_signal() {
    return g_signal.load();
}

int report_stopped(const char* program, int signal) {
    std::fprintf(stderr, "%s: interrupted by %s; no result written\n", program,
                 signal_name(signal));
    // SIGINT is 2, which gives 130.
    return 128 + signal;
}

}  // namespace admixsweep
