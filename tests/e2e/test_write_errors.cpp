// A report line that cannot be written is a failure: the program must say so
// on standard error and exit with status 1, whether standard output is a full
// device, a pipe nobody reads, or not open at all.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/run_program.h"

namespace {

using admixsweep_test::kBin;
const std::string& kSmall = admixsweep_test::kSmallFixture;

enum StdoutKind { kClosedPipe, kClosedDescriptor };

// Runs the program with standard output replaced as `kind` says and standard
// error collected; returns the exit status (128 + signal when killed).
RunResult run_with_stdout(StdoutKind kind, const std::vector<std::string>& args) {
    const std::string dir = make_temp_dir();
    const std::string err_path = dir + "/err";
    int fds[2] = {-1, -1};
    if (kind == kClosedPipe && pipe(fds) != 0) ADD_FAILURE() << "pipe failed";
    // No process may hold the read end when the program writes: closed here,
    // before the fork, it is not open in the parent either (closed only after
    // the fork, a parent slow to run would be the pipe's reader).
    if (kind == kClosedPipe) close(fds[0]);
    pid_t pid = fork();
    if (pid == 0) {
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0) _exit(126);
        dup2(err, 2);
        close(err);
        if (kind == kClosedPipe) {
            dup2(fds[1], 1);
            close(fds[1]);
        } else {
            close(1);
        }
        std::vector<char*> argv{const_cast<char*>(kBin.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(kBin.c_str(), argv.data());
        _exit(127);
    }
    if (kind == kClosedPipe) close(fds[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    RunResult r;
    r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.err = read_file(err_path);
    std::remove(err_path.c_str());
    rmdir(dir.c_str());
    return r;
}

const char* const kFull = "admixsweep: error writing standard output: No space left on device\n";
const char* const kPipe = "admixsweep: error writing standard output: Broken pipe\n";
const char* const kBadFd = "admixsweep: error writing standard output: Bad file descriptor\n";

TEST(WriteErrors, FullDeviceIsReported) {
    struct stat device;
    ASSERT_TRUE(stat("/dev/full", &device) == 0 && S_ISCHR(device.st_mode))
        << "/dev/full is not the full device on this machine";
    const std::vector<std::string> runs[] = {{"--quiet", kSmall}, {"--help"}, {"--version"}};
    for (const auto& args : runs) {
        RunResult r = run_program(kBin, args, "", "/dev/full");
        EXPECT_EQ(r.exit_status, 1) << args[0];
        EXPECT_EQ(r.err, kFull) << args[0];
    }
}

TEST(WriteErrors, ClosedPipeAndClosedDescriptorAreReported) {
    const struct {
        StdoutKind kind;
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {kClosedPipe, {"--quiet", kSmall}, kPipe},
        {kClosedPipe, {"--version"}, kPipe},
        // With descriptor 1 free, the parameter file itself may be opened on
        // it; the report must still fail rather than go anywhere.
        {kClosedDescriptor, {"--quiet", kSmall}, kBadFd},
        {kClosedDescriptor, {"--help"}, kBadFd},
    };
    for (const auto& c : cases) {
        RunResult r = run_with_stdout(c.kind, c.args);
        EXPECT_EQ(r.exit_status, 1) << c.args[0] << " kind " << c.kind;
        EXPECT_EQ(r.err, c.err) << c.args[0] << " kind " << c.kind;
    }
}

}  // namespace
