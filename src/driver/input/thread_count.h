#ifndef ADMIXSWEEP_THREAD_COUNT_H
#define ADMIXSWEEP_THREAD_COUNT_H

// The number of worker threads a user asks for, as the command line
// (--threads N) and the Python interface take it: the same check and the
// same message everywhere.

#include <string>

namespace admixsweep {

// The value of --threads: a whole number from 1 to 4096 (decimal, nothing
// around it). False with `error` set to "invalid thread count '<value>'
// (expected a whole number from 1 to 4096)" when `value` is not one;
// `threads` is then left alone.
bool parse_threads(const std::string& value, int& threads, std::string& error);

}  // namespace admixsweep

#endif
