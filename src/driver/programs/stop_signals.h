#ifndef ADMIXSWEEP_STOP_SIGNALS_H
#define ADMIXSWEEP_STOP_SIGNALS_H

// SIGINT, SIGTERM, SIGUSR1 and SIGHUP (a closed terminal or a dropped
// connection) as a request to stop: the handler only records the
// signal and raises a flag, which the sweep checks between batches of work
// units; the program then cleans up (removes its temporary files, erases the
// progress line) and ends with 128 + the signal's number, as if killed by it.

#include <atomic>

namespace admixsweep {

// Installs the handlers for SIGINT, SIGTERM, SIGUSR1 and SIGHUP (not for a
// SIGHUP ignored before, as under nohup). Each handler runs once: a
// second signal of the same kind has its default effect and ends the process
// at once (temporary files then stay behind; the targets are untouched).
// Interrupted system calls are not restarted, so a blocking open or write
// fails with EINTR rather than ignoring the signal.
void install_stop_handlers();

// The flag the handlers raise; lock-free, so setting it is async-signal-safe.
const std::atomic<bool>* stop_flag();

// The first stop signal received (SIGINT, SIGTERM, SIGUSR1 or SIGHUP), or 0.
int stop_signal();

// "SIGINT", "SIGTERM", "SIGUSR1" or "SIGHUP" for those signals, "a signal"
// otherwise.
const char* signal_name(int signal);

// "<program>: interrupted by SIG<NAME>; no result written" on standard error
// for `signal` (one of the stop signals); returns 128 + signal.
int report_stopped(const char* program, int signal);

}  // namespace admixsweep

#endif
