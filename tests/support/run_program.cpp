/*
 * Runs programs as child processes with redirected streams and gathers their exit status and
 * output, along with the file helpers this needs. A ChildProcess sends the child's output to files
 * in a scratch directory, so the parent can read it while the child runs and no pipe can fill up.
 * Polling with running() and blocking in wait() both record the end through reap(), after which
 * the pid is no longer signalled or waited for. The terminal variant does its own fork and reads
 * standard error from the pseudo-terminal's master side instead.
 */
#include "support/run_program.h"

#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// In a forked child: gives every signal its default action and unblocks
// them all, as a shell starts a command (a test runner may have ignored or
// blocked some, and ignored signals stay ignored across exec), moves to
// `dir` (unless empty) and becomes `program`.
[[noreturn]] void exec_in(const std::string& program, const std::vector<std::string>& args,
                          const std::string& dir) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    // SIGKILL, SIGSTOP and the C library's own signals refuse; nothing to do for them.
    for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Failures here end in _exit, not exit, so the child neither flushes stdio buffers copied from
    // the parent nor runs the parent's exit handlers. As the move comes before execv, a relative
    // `program` is looked up from `dir`.
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

}  // namespace

// A file that cannot be opened reads as "", so err_so_far() also works before the child has
// created its error file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string make_temp_dir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the X's in place, so `tmpl` holds the
    // real name afterwards.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/admixsweep-test-XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

// Returns as soon as the fork succeeds. A failed setup or exec in the child therefore shows up as
// exit status 126 or 127 from wait(), not as an exception.
ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const ChildSetup& setup)
    : scratch_(make_temp_dir()), own_stdout_(setup.stdout_path.empty()) {
    out_path_ = own_stdout_ ? scratch_ + "/out" : setup.stdout_path;
    err_path_ = scratch_ + "/err";
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Resource limits survive exec, so the limit set here binds the program, including what it
        // writes to the captured output files. 0 is a real limit; only negative values mean none.
        if (setup.file_size_limit >= 0) {
            const rlimit limit{static_cast<rlim_t>(setup.file_size_limit),
                               static_cast<rlim_t>(setup.file_size_limit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        exec_in(program, args, setup.dir);
    }
}

// The order matters: wait() leaves no zombie and ensures that the child has stopped writing before
// its scratch directory is removed.
ChildProcess::~ChildProcess() {
    if (running()) kill(pid_, SIGKILL);
    wait();
    remove_tree(scratch_);
}

// Only records a status that waitpid has already returned. Setting `ended_` keeps running() and
// wait() from calling waitpid again on an id that is no longer ours.
void ChildProcess::reap(int status) {
    ended_ = true;
    status_ = status;
}

bool ChildProcess::running() {
    if (pid_ <= 0 || ended_) return false;
    int status = 0;
    // With WNOHANG, 0 means still running and the pid means it has just ended and been reaped.
    const pid_t got = waitpid(pid_, &status, WNOHANG);
    if (got == pid_) reap(status);
    return got == 0;
}

void ChildProcess::send(int signal) {
    // A reaped child's id may already be another process's.
    if (pid_ > 0 && !ended_) kill(pid_, signal);
}

void ChildProcess::send_to_thread(pid_t thread, int signal) {
    if (pid_ > 0 && !ended_) tgkill(pid_, thread, signal);
}

std::string ChildProcess::err_so_far() const {
    return read_file(err_path_);
}

// The child is polled before the clock is checked, so even `seconds` of 0 gets one look.
bool ChildProcess::wait_for_exit(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (running()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Works whether or not running() has already reaped the child, since the status is then kept in
// `status_`. The stored result also serves the destructor's call.
RunResult ChildProcess::wait() {
    if (result_) return *result_;
    RunResult r;
    if (pid_ <= 0) return r;
    if (!ended_) {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reap(status);
    }
    // A child killed by SIGKILL (9) gives killed_by 9 and exit_status 137; one that exits with 3
    // gives 0 and 3.
    r.killed_by = WIFSIGNALED(status_) ? WTERMSIG(status_) : 0;
    r.exit_status = WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + r.killed_by;
    r.err = read_file(err_path_);
    // A caller's path (a device such as /dev/full) is not ours to read.
    if (own_stdout_) r.out = read_file(out_path_);
    result_ = r;
    return r;
}

std::string await_event(ChildProcess& child, const std::function<bool()>& event,
                        const std::string& what, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // Seen before the end counts even when the child ends meanwhile.
        const bool was_running = child.running();
        // When `was_running` is false, this is a last look made after the child's end, so output
        // written just before exiting is not missed. Sampling the state after the event would lose
        // that case.
        if (event()) return "";
        if (!was_running) {
            const RunResult r = child.wait();
            return "the program ended with status " + std::to_string(r.exit_status) + " before " +
                   what + "; its standard error:\n" + r.err;
        }
        if (std::chrono::steady_clock::now() >= until) {
            std::ostringstream message;
            message << what << " not seen within " << seconds << " s";
            return message.str();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::string await_stderr(ChildProcess& child, const std::string& text, double seconds) {
    // The whole error file is searched on each look, so text that arrives in several writes is
    // still found.
    return await_event(
        child, [&] { return child.err_so_far().find(text) != std::string::npos; },
        "'" + text + "' on standard error", seconds);
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& dir, const std::string& stdout_path) {
    ChildSetup setup;
    setup.dir = dir;
    setup.stdout_path = stdout_path;
    // The temporary lives until the end of this statement, so the result is complete before the
    // destructor deletes the scratch files.
    return ChildProcess(program, args, setup).wait();
}

bool pseudo_terminals_available() {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
    close(master);
    close(slave);
    return true;
}

RunResult run_program_on_terminal(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& dir) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    std::string scratch = make_temp_dir();
    std::string out_path = scratch + "/out";
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        close(master);
        int in = open("/dev/null", O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(slave, 2);
        close(slave);
        exec_in(program, args, dir);
    }
    // The parent must drop its own copy of the slave side, or the read loop would never see the
    // end after the child exits.
    close(slave);
    // Read until the child's side closes (EIO on Linux once no process holds it).
    RunResult r;
    char buffer[4096];
    // Reading comes before waitpid because a terminal buffers only a limited amount: a child with
    // more to write would block, and waiting for it first would hang.
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0)
            r.err.append(buffer, static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = read_file(out_path);
    std::remove(out_path.c_str());
    rmdir(scratch.c_str());
    return r;
}

// A directory that cannot be opened gives an empty list. Sorting is needed because readdir
// promises no order.
std::vector<std::string> dir_entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void remove_tree(const std::string& path) {
    struct stat info;
    // lstat does not follow links, so a symbolic link to a directory is itself unlinked and its
    // target stays untouched. A missing path is silently accepted.
    if (lstat(path.c_str(), &info) != 0) return;
    if (S_ISDIR(info.st_mode)) {
        chmod(path.c_str(), 0700);  // a test may have made it read-only
        // dir_entries has read all names and closed the directory before the first removal, so
        // nothing is deleted under an open listing.
        for (const std::string& name : dir_entries(path)) remove_tree(path + "/" + name);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}
