#ifndef ADMIXSWEEP_TESTS_RUN_PROGRAM_H
#define ADMIXSWEEP_TESTS_RUN_PROGRAM_H

#include <string>
#include <vector>

// What a finished child process left behind.
struct RunResult {
    int exit_status = -1;  // exit code, or 128 + signal number
    std::string out;
    std::string err;
};

// Runs `program` with `args` in working directory `dir` (empty: unchanged),
// standard input from /dev/null, and collects both output streams.
// `stdout_path`, when not empty, replaces the captured standard output
// (e.g. "/dev/full"); `out` is then empty.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& dir = "", const std::string& stdout_path = "");

// As run_program, but standard error is a pseudo-terminal (as when the
// program runs in a terminal window); `err` is what the program wrote to it,
// as the terminal received it (line feeds become "\r\n").
RunResult run_program_on_terminal(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& dir = "");

// The names in `dir` other than "." and "..", sorted.
std::vector<std::string> directory_entries(const std::string& dir);

// A fresh empty directory under the system's temporary directory.
std::string make_temp_dir();

// Writes `content` (any bytes) to `path`.
void write_file(const std::string& path, const std::string& content);

std::string read_file(const std::string& path);

#endif
