// Runs that must leave the user's files alone: command lines whose outputs
// clash with the parameter file or with each other, runs stopped by SIGINT,
// SIGTERM or SIGKILL, writes that fail; and --strict, which makes the
// warnings about the parameter file errors.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"

namespace {

const std::string kBin = ADMIXSWEEP_BIN;
const std::string kFixtures = FIXTURE_DIR;
const char* const kSmallLine = "0.113091, 0.097141\n";

// Every entry below a directory: its kind, inode and bytes (a link: its
// target), so that a file replaced by one with the same bytes shows too.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> all;
    for (const std::string& name : dir_entries(dir)) {
        const std::string path = dir + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) continue;
        std::string what = std::to_string(info.st_ino) + " ";
        if (S_ISLNK(info.st_mode)) {
            char target[4096];
            const ssize_t n = readlink(path.c_str(), target, sizeof target);
            what += "link " + std::string(target, n > 0 ? n : 0);
        } else if (S_ISDIR(info.st_mode)) {
            for (const auto& [inner, content] : snapshot(path)) all[name + "/" + inner] = content;
            what += "dir";
        } else {
            what += "file " + read_file(path);
        }
        all[name] = what;
    }
    return all;
}

// A scratch directory holding the small fixture as parameter.txt, earlier
// outputs, a symbolic and a hard link to the parameter file, and a
// subdirectory.
class SafeRuns : public ::testing::Test {
  protected:
    void SetUp() override {
        write_file(dir + "/parameter.txt", read_file(kFixtures + "/good/small.txt"));
        write_file(dir + "/b.tsv", "earlier table\n");
        write_file(dir + "/p.svg", "earlier plot\n");
        ASSERT_EQ(symlink("parameter.txt", (dir + "/link.txt").c_str()), 0);
        ASSERT_EQ(link((dir + "/parameter.txt").c_str(), (dir + "/hard.txt").c_str()), 0);
        ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    }
    void TearDown() override { remove_tree(dir); }
    const std::string dir = make_temp_dir();
};

std::string usage_error(const std::string& message) {
    return "admixsweep: " + message + "\nTry 'admixsweep --help'.\n";
}

TEST_F(SafeRuns, OutputOnTheInputOrOnAnotherOutputIsRefusedAndNothingChanges) {
    const std::string destroy = "; writing it would destroy the input";
    const std::string same = " are the same file; each output needs a file of its own";
    const struct {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"file name forgotten after --breakdown",
         {"--quiet", "--breakdown", "parameter.txt"},
         usage_error("the --breakdown file 'parameter.txt' is the parameter file "
                     "'parameter.txt'" +
                     destroy)},
        {"file name forgotten before another option",
         {"--breakdown", "--plot", "p.svg"},
         usage_error("option '--breakdown' needs a file name, found the option '--plot'")},
        {"file name forgotten before --quiet",
         {"--plot", "--quiet", "parameter.txt"},
         usage_error("option '--plot' needs a file name, found the option '--quiet'")},
        {"file name forgotten after --plot",
         {"--plot", "parameter.txt"},
         usage_error("the --plot file 'parameter.txt' is the parameter file 'parameter.txt'" +
                     destroy)},
        {"same file by another spelling",
         {"--breakdown=./parameter.txt", "parameter.txt"},
         usage_error("the --breakdown file './parameter.txt' is the parameter file "
                     "'parameter.txt'" +
                     destroy)},
        {"through a subdirectory and back",
         {"--plot", "sub/../parameter.txt", dir + "/parameter.txt"},
         usage_error("the --plot file 'sub/../parameter.txt' is the parameter file '" + dir +
                     "/parameter.txt'" + destroy)},
        {"symbolic link to the parameter file",
         {"--breakdown", "link.txt"},
         usage_error("the --breakdown file 'link.txt' is the parameter file 'parameter.txt'" +
                     destroy)},
        {"hard link of the parameter file",
         {"--breakdown", "b.tsv", "--plot", "hard.txt", "link.txt"},
         usage_error("the --plot file 'hard.txt' is the parameter file 'link.txt'" + destroy)},
        {"two outputs on one existing file",
         {"--breakdown", "b.tsv", "--plot", "./b.tsv"},
         usage_error("the --plot file './b.tsv' and the --breakdown file 'b.tsv'" + same)},
        {"two outputs on one new file",
         {"--plot", "sub/../new.svg", "--breakdown", "new.svg"},
         usage_error("the --plot file 'sub/../new.svg' and the --breakdown file 'new.svg'" + same)},
    };
    const auto before = snapshot(dir);
    for (const auto& c : cases) {
        const RunResult r = run_program(kBin, c.args, dir);
        EXPECT_EQ(r.exit_status, 2) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(snapshot(dir), before) << c.name;
    }
}

TEST_F(SafeRuns, SeveralOutputsOnADeviceAreFine) {
    const RunResult r = run_program(
        kBin, {"--breakdown", "/dev/null", "--plot", "/dev/null", "parameter.txt"}, dir);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, kSmallLine);
}

// The example file with more values of t, N, h(1) and h(2): some 10^10
// points, seconds on two threads even in an optimized build.
std::string large_grid() {
    std::string text = read_file(std::string(EXAMPLES_DIR) + "/parameter.txt");
    const struct {
        const char* from;
        const char* to;
    } edits[] = {{"0.1 0.9 3\n", "0.1 0.9 7\n"},
                 {"500 2000 3\n", "500 2000 60\n"},
                 {"0.2 0.8 3\n", "0.2 0.8 21\n"}};
    for (const auto& e : edits)
        for (std::string::size_type at = 0; (at = text.find(e.from, at)) != std::string::npos;)
            text.replace(at, std::string(e.from).size(), e.to), at += std::string(e.to).size();
    return text;
}

// Waits (up to 20 s) until process `pid` has opened an output's temporary in
// `dir`, i.e. the sweep is under way. An unnamed temporary shows in
// /proc/<pid>/fd as "<dir>/#<inode> (deleted)", a named one as
// "<dir>/.<name>.admixsweep-XXXXXX".
bool wait_for_temporaries(pid_t pid, const std::string& dir) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    char* resolved = realpath(dir.c_str(), nullptr);  // as /proc shows it
    const std::string where = resolved ? resolved : dir;
    std::free(resolved);
    for (int i = 0; i < 2000; ++i) {
        for (const std::string& fd : dir_entries(fds)) {
            char target[4096];
            const ssize_t n = readlink((fds + "/" + fd).c_str(), target, sizeof target);
            const std::string name(target, n > 0 ? n : 0);
            if (name.rfind(where + "/#", 0) == 0 ||
                name.rfind(where + "/.b.tsv.admixsweep-", 0) == 0)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(SafeRuns, StopSignalEndsTheRunSoonAndLeavesTheEarlierFiles) {
    write_file(dir + "/large.txt", large_grid());
    const auto before = snapshot(dir);
    for (int signal : {SIGTERM, SIGINT}) {
        const std::string name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
        ChildSetup setup;
        setup.dir = dir;
        ChildProcess run(kBin,
                         {"--threads", "2", "--breakdown", "b.tsv", "--plot", "p.svg", "large.txt"},
                         setup);
        ASSERT_TRUE(wait_for_temporaries(run.pid(), dir)) << name;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto sent = std::chrono::steady_clock::now();
        run.send(signal);
        const RunResult r = run.wait();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
        EXPECT_EQ(r.exit_status, 128 + signal) << name;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_EQ(r.err, "admixsweep: interrupted by " + name + "; no result written\n");
        EXPECT_EQ(snapshot(dir), before) << name;
        EXPECT_LT(seconds, 2.0) << name;
    }
}

// A FIFO without a reader holds the open of a direct output: the signal
// ends the wait, and the stop alone is reported.
TEST_F(SafeRuns, StopSignalWhileAnOutputWaitsForItsReader) {
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    ChildSetup setup;
    setup.dir = dir;
    ChildProcess run(kBin, {"--breakdown", "fifo", "parameter.txt"}, setup);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    run.send(SIGINT);
    const RunResult r = run.wait();
    EXPECT_EQ(r.exit_status, 128 + SIGINT);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "admixsweep: interrupted by SIGINT; no result written\n");
}

TEST_F(SafeRuns, KilledRunLeavesTheEarlierFileUnderItsName) {
    write_file(dir + "/large.txt", large_grid());
    const auto before = snapshot(dir);
    ChildSetup setup;
    setup.dir = dir;
    ChildProcess run(kBin, {"--threads", "2", "--breakdown", "b.tsv", "large.txt"}, setup);
    ASSERT_TRUE(wait_for_temporaries(run.pid(), dir));
    run.send(SIGKILL);
    EXPECT_EQ(run.wait().exit_status, 128 + SIGKILL);
    // Nothing is new; where the file system has no unnamed files, the
    // temporary, which a killed process cannot remove, is.
    auto after = snapshot(dir);
    for (auto it = after.begin(); it != after.end();)
        it = it->first.rfind(".b.tsv.admixsweep-", 0) == 0 ? after.erase(it) : std::next(it);
    EXPECT_EQ(after, before);
}

TEST_F(SafeRuns, FailedWriteLeavesTheEarlierFiles) {
    ASSERT_EQ(symlink("/dev/full", (dir + "/full.tsv").c_str()), 0);
    const struct {
        const char* name;
        std::vector<std::string> args;
        long file_size_limit;
        std::string err;
    } cases[] = {
        // The table is some 2 kB: the file size limit stops it halfway.
        {"file size limit",
         {"--breakdown", "b.tsv", "--plot", "p.svg"},
         1000,
         "admixsweep: error writing 'b.tsv': File too large\n"},
        {"full device behind a link",
         {"--plot", "p.svg", "--breakdown", "full.tsv"},
         -1,
         "admixsweep: error writing 'full.tsv': No space left on device\n"},
        {"missing directory",
         {"--plot", "p.svg", "--breakdown", "no/b.tsv"},
         -1,
         "admixsweep: cannot open 'no/b.tsv' for writing: No such file or directory\n"},
    };
    const auto before = snapshot(dir);
    for (const auto& c : cases) {
        ChildSetup setup;
        setup.dir = dir;
        setup.file_size_limit = c.file_size_limit;
        const RunResult r = ChildProcess(kBin, c.args, setup).wait();
        EXPECT_EQ(r.exit_status, 1) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        auto after = snapshot(dir);
        after.erase("full.tsv");
        auto want = before;
        want.erase("full.tsv");
        EXPECT_EQ(after, want) << c.name;
    }
}

TEST_F(SafeRuns, ReadOnlyDirectoryLeavesTheEarlierFile) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    ASSERT_EQ(mkdir((dir + "/ro").c_str(), 0755), 0);
    write_file(dir + "/ro/b.tsv", "earlier\n");
    ASSERT_EQ(chmod((dir + "/ro").c_str(), 0555), 0);
    const RunResult r = run_program(kBin, {"--breakdown", "ro/b.tsv"}, dir);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "admixsweep: cannot open 'ro/b.tsv' for writing: Permission denied\n");
    EXPECT_EQ(read_file(dir + "/ro/b.tsv"), "earlier\n");
    EXPECT_EQ(dir_entries(dir + "/ro"), std::vector<std::string>{"b.tsv"});
}

// A count written 2.5 is read as 2: the warning, and the run as before.
std::string small_with_typo() {
    std::string text = read_file(kFixtures + "/good/small.txt");
    const std::string::size_type at = text.find("200 1000 2\n");
    text.replace(at, 10, "200 1000 2.5");
    return text;
}

TEST_F(SafeRuns, WarningsLeaveTheResultAndStrictMakesThemErrors) {
    write_file(dir + "/typo.txt", small_with_typo());
    const std::string warning =
        "typo.txt:8: warning: parameter 4 (N): the count was read as 2; '.5' directly after it "
        "is ignored\n";
    RunResult r = run_program(kBin, {"typo.txt"}, dir);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, kSmallLine);
    EXPECT_EQ(r.err, warning);

    const auto before = snapshot(dir);
    r = run_program(kBin, {"--strict", "--breakdown", "new.tsv", "typo.txt"}, dir);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, warning + "admixsweep: --strict: 1 warning about 'typo.txt'; no sweep\n");
    EXPECT_EQ(snapshot(dir), before);

    r = run_program(kBin, {"--strict", kFixtures + "/good/edges.txt"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("admixsweep: --strict: 2 warnings about '"), std::string::npos) << r.err;

    r = run_program(kBin, {"--strict", "parameter.txt"}, dir);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, kSmallLine);
    EXPECT_EQ(r.err, "");
}

TEST(ShortOptions, SameAsTheLongOnes) {
    for (const auto& [short_form, long_form] :
         {std::pair<const char*, const char*>{"-h", "--help"}, {"-V", "--version"}}) {
        const RunResult s = run_program(kBin, {short_form});
        const RunResult l = run_program(kBin, {long_form});
        EXPECT_EQ(s.exit_status, 0) << short_form;
        EXPECT_EQ(s.out, l.out) << short_form;
        EXPECT_FALSE(s.out.empty()) << short_form;
    }
}

}  // namespace
