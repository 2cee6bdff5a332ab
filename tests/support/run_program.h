#ifndef ADMIXSWEEP_TESTS_RUN_PROGRAM_H
#define ADMIXSWEEP_TESTS_RUN_PROGRAM_H

#include <sys/types.h>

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

// True when this machine can open a pseudo-terminal (a chroot without
// /dev/pts cannot): tests that need one skip otherwise.
bool pseudo_terminals_available();

// As run_program, but standard error is a pseudo-terminal (as when the
// program runs in a terminal window); `err` is what the program wrote to it,
// as the terminal received it (line feeds become "\r\n").
RunResult run_program_on_terminal(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& dir = "");

// How a child process is started, beyond run_program's defaults.
struct ChildSetup {
    std::string dir;          // working directory (empty: unchanged)
    std::string stdout_path;  // as in run_program
    // Largest file the child may write, in bytes (RLIMIT_FSIZE; a longer
    // write fails with EFBIG, SIGXFSZ being ignored); -1: no limit.
    long file_size_limit = -1;
};

// A child process running while the test watches: started by the
// constructor, standard input from /dev/null, both output streams collected
// by wait(). A child still running when the object goes is killed.
class ChildProcess {
  public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const ChildSetup& setup = ChildSetup());
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    void send(int signal);
    // The child's process id (for /proc/<pid>), while it runs.
    pid_t pid() const { return pid_; }
    // Waits for the end; exit_status is 128 + the signal for a killed child.
    RunResult wait();

  private:
    pid_t pid_ = -1;
    std::string scratch_, out_path_, err_path_;
    bool own_stdout_ = true;
};

// The names in `dir` (without "." and ".."), sorted.
std::vector<std::string> dir_entries(const std::string& dir);

// Removes `path` and, for a directory, everything below it.
void remove_tree(const std::string& path);

// A fresh empty directory under the system's temporary directory.
std::string make_temp_dir();

// Writes `content` (any bytes) to `path`.
void write_file(const std::string& path, const std::string& content);

std::string read_file(const std::string& path);

#endif
