#ifndef ADMIXSWEEP_TESTS_RUN_PROGRAM_H
#define ADMIXSWEEP_TESTS_RUN_PROGRAM_H

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// What a finished child process left behind.
struct RunResult {
    int exit_status = -1;  // exit code, or 128 + signal number
    int killed_by = 0;     // the signal that ended the process; 0 when it exited
    std::string out;
    std::string err;
};

// Runs `program` with `args` in working directory `dir` (empty: unchanged),
// standard input from /dev/null, and collects both output streams. Every
// child of these helpers starts as from a shell: each signal at its default
// action and none blocked, whatever the test runner has set.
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
    // Largest file the child may write, in bytes (RLIMIT_FSIZE, as `ulimit
    // -f` sets it; SIGXFSZ is left at its default, so a program that does
    // not ignore it is killed by a longer write); -1: no limit.
    long file_size_limit = -1;
};

// How long a test waits for an event of a running child (a checkpoint
// written, a line on standard error) before it gives up: generous, for the
// sanitizers on a loaded two-core machine.
constexpr double kEventSeconds = 120;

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

    pid_t pid() const { return pid_; }
    // False once the child has ended (it is then reaped; wait() still
    // gives its result).
    bool running();
    // Sends `signal` to the process (to a thread of it: send_to_thread),
    // unless it has ended and been reaped.
    void send(int signal);
    void send_to_thread(pid_t thread, int signal);
    // What the child has written to standard error so far.
    std::string err_so_far() const;
    // Waits for the end, at most `seconds`: false when the child still runs.
    bool wait_for_exit(double seconds);
    // Waits for the end; exit_status is 128 + the signal for a killed child.
    // Once ended, every call gives the same result.
    RunResult wait();

  private:
    void reap(int status);
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
    std::optional<RunResult> result_;
    std::string scratch_, out_path_, err_path_;
    bool own_stdout_ = true;
};

// Looks at `event` every few milliseconds while `child` runs, at most
// `seconds`. Returns "" once the event is seen; otherwise why not, for the
// test's failure message: that the child ended first (its status and
// standard error), or that `what` was not seen in time.
std::string await_event(ChildProcess& child, const std::function<bool()>& event,
                        const std::string& what, double seconds = kEventSeconds);

// As await_event, the event being `text` on the child's standard error.
std::string await_stderr(ChildProcess& child, const std::string& text,
                         double seconds = kEventSeconds);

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
