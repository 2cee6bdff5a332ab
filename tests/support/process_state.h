#ifndef ADMIXSWEEP_TESTS_PROCESS_STATE_H
#define ADMIXSWEEP_TESTS_PROCESS_STATE_H

// What Linux shows of a running child in /proc (its threads, the signals it
// handles and blocks), and a way to hand it two signals at once.

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/run_program.h"

// The ids of the threads of process `pid` (the main thread's is `pid`);
// empty when it has ended.
std::vector<pid_t> thread_ids(pid_t pid);

// Whether process `pid` has a handler of its own for `signal` (not the
// default action, not ignored).
bool catches_signal(pid_t pid, int signal);

// Whether process `pid` handles `signal` and runs another thread beside the
// main one that takes it: for the programs under test, that their sweep's
// workers are at work (they are started after the outputs are opened).
bool sweep_under_way(pid_t pid, int signal);

// Whether the main thread of process `pid` sleeps in open(2), as an open of
// a FIFO for writing does until a reader comes.
bool waits_to_open_a_fifo(pid_t pid);

// Whether thread `thread` of process `pid` blocks `signal`.
bool thread_blocks(pid_t pid, pid_t thread, int signal);

// Gives the running `child` two signals `signal` at the same moment: it is
// stopped (SIGSTOP), `signal` is sent to its main thread and to another of
// its threads that does not block it, and it is continued. The kernel then
// delivers the two one after the other, each to its thread, before either
// thread runs on; the child cannot finish what the first one started before
// the second arrives (the main thread must run to finish, and the other is
// one it waits for: call it while the sweep's workers run). Returns "" when
// both were sent, otherwise why not.
std::string send_two_at_once(ChildProcess& child, int signal);

#endif
