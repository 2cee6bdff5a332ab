#ifndef ADMIXSWEEP_RUN_SUMMARY_H
#define ADMIXSWEEP_RUN_SUMMARY_H

// The closing summary a run shows on standard error when that is a terminal
// (and --quiet is not given), after the progress line has been erased.

#include <cstdint>
#include <cstdio>
#include <string>

namespace admixsweep {

// One line without the line feed, e.g.
//   "admixsweep: 6912 points in 0.12 s, 8 threads, avx2 kernel"
//   "admixsweep-mpi: 1000000000000 points in 1:02:03, 24 threads in 3 processes, avx2 kernel"
// The time is "%.2f s" below a minute, otherwise H:MM:SS (whole seconds).
// `processes` above 1 adds " in N processes" after the threads.
std::string summary_text(const char* program, std::int64_t points, double elapsed_seconds,
                         int threads, int processes, const char* kernel);

// Writes summary_text and a line feed to `stream` when `enabled` and the
// stream is a terminal; otherwise nothing.
void show_summary(std::FILE* stream, bool enabled, const std::string& text);

}  // namespace admixsweep

#endif
