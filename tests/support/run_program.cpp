/*
 * Runs a program in a forked child with its streams redirected, and turns its end into an exit
 * status plus the text it wrote. A ChildProcess sends the child's output to files in a scratch
 * directory, wait() reads them back once the child has been reaped, and the destructor removes the
 * directory. The terminal variant instead drains standard error from a pseudo-terminal while the
 * child runs. A pid_ of -1 marks a child already reaped, and send(), wait() and the destructor all
 * test for it.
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
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// In a forked child: moves to `dir` (unless empty) and becomes `program`.
[[noreturn]] void exec_in(const std::string& program, const std::vector<std::string>& args,
                          const std::string& dir) {
    // _exit skips the exit handlers and stream buffers copied from the parent by fork. A test sees
    // 126 when the setup fails and 127 when execv does.
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // execv searches no PATH, and a relative `program` is resolved after the chdir above.
    execv(program.c_str(), argv.data());
    _exit(127);
}

}  // namespace

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened gives an empty string, just as an empty file does.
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
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/admixsweep-test-XXXXXX";
    // mkdtemp overwrites the X's in place, so `tmpl` then holds the name of the new directory.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    return tmpl;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const ChildSetup& setup)
    : scratch_(make_temp_dir()), own_stdout_(setup.stdout_path.empty()) {
    out_path_ = own_stdout_ ? scratch_ + "/out" : setup.stdout_path;
    err_path_ = scratch_ + "/err";
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        int in = open("/dev/null", O_RDONLY);
        // Opened before exec_in changes directory, so a relative stdout_path is taken from the
        // parent's working directory.
        int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // 0 is a real limit, and the limit also covers the files that capture the output.
        if (setup.file_size_limit >= 0) {
            signal(SIGXFSZ, SIG_IGN);  // an ignored signal stays ignored across exec
            const rlimit limit{static_cast<rlim_t>(setup.file_size_limit),
                               static_cast<rlim_t>(setup.file_size_limit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        exec_in(program, args, setup.dir);
    }
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        // Reaps the killed child, so nothing is still writing when the scratch directory goes.
        wait();
    }
    remove_tree(scratch_);
}

void ChildProcess::send(int signal) {
    // Without the test, kill(-1, ...) after wait() would signal every process the user may signal.
    if (pid_ > 0) kill(pid_, signal);
}

RunResult ChildProcess::wait() {
    RunResult r;
    // A second call returns the defaults: exit_status -1 and empty strings.
    if (pid_ <= 0) return r;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // A child killed by SIGKILL (9) gives 128 + 9 = 137.
    r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.err = read_file(err_path_);
    // A caller's path (a device such as /dev/full) is not ours to read.
    if (own_stdout_) r.out = read_file(out_path_);
    return r;
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::string& dir, const std::string& stdout_path) {
    ChildSetup setup;
    setup.dir = dir;
    setup.stdout_path = stdout_path;
    // The temporary lives until the end of this statement, so wait() has read the files before the
    // destructor deletes them.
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
    // While the parent held this end open, the read loop below would never see the terminal close.
    close(slave);
    // Read until the child's side closes (EIO on Linux once no process holds it).
    RunResult r;
    char buffer[4096];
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
    // Waiting comes after the reading: a child that filled the terminal's buffer would block and
    // never exit.
    waitpid(pid, &status, 0);
    r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = read_file(out_path);
    std::remove(out_path.c_str());
    rmdir(scratch.c_str());
    return r;
}

std::vector<std::string> dir_entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    // readdir promises no order.
    std::sort(names.begin(), names.end());
    return names;
}

void remove_tree(const std::string& path) {
    struct stat info;
    // lstat does not follow symbolic links, so a link is unlinked and its target left alone. A
    // missing path is ignored.
    if (lstat(path.c_str(), &info) != 0) return;
    if (S_ISDIR(info.st_mode)) {
        chmod(path.c_str(), 0700);  // a test may have made it read-only
        // The names are collected before anything is deleted, and rmdir needs the directory empty.
        for (const std::string& name : dir_entries(path)) remove_tree(path + "/" + name);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}
