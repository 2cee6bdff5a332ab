// Runs that must leave the user's files alone: command lines whose outputs
// clash with the parameter file or with each other, runs stopped by SIGINT,
// SIGTERM or SIGKILL, writes that fail; and --strict, which makes the
// warnings about the parameter file errors.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "support/process_state.h"
#include "support/run_program.h"

namespace {

// Runs the built program as a child process and judges it by its exit status, its output streams
// and, in many tests, a before-and-after picture of a scratch directory. SafeRuns sets that
// directory up for a test and removes it afterwards; a snapshot is taken once the inputs are in
// place and compared with a later one. run_program serves runs that end by themselves,
// ChildProcess with a ChildSetup those that need a signal or a file size limit. Expected statuses
// are 2 for a refused command line, 1 for a failed run and 128 plus the signal number for a
// stopped one.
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
        // lstat keeps a symbolic link visible as a link instead of following it. An entry that
        // vanished since the listing is skipped, not reported.
        if (lstat(path.c_str(), &info) != 0) continue;
        std::string what = std::to_string(info.st_ino) + " ";
        if (S_ISLNK(info.st_mode)) {
            char target[4096];
            const ssize_t n = readlink(path.c_str(), target, sizeof target);
            // readlink adds no terminating zero, so the length must come from its result; a
            // failure (-1) is recorded as an empty target.
            what += "link " + std::string(target, n > 0 ? n : 0);
        } else if (S_ISDIR(info.st_mode)) {
            // Recursion flattens the tree: a file x in sub gets the key "sub/x". Links to
            // directories were caught by the branch above, so they are never descended into.
            for (const auto& [inner, content] : snapshot(path)) all[name + "/" + inner] = content;
            what += "dir";
        } else {
            // Whatever is neither link nor directory is read as a file. A FIFO would make the
            // reader wait for a writer, so a directory holding one should not be passed here.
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
    // A failed ASSERT here keeps the test body from running, so tests can rely on all these
    // entries being present.
    void SetUp() override {
        write_file(dir + "/parameter.txt", read_file(kFixtures + "/good/small.txt"));
        write_file(dir + "/b.tsv", "earlier table\n");
        write_file(dir + "/p.svg", "earlier plot\n");
        // The target is relative and resolves against the directory of the link, not against the
        // working directory of the test.
        ASSERT_EQ(symlink("parameter.txt", (dir + "/link.txt").c_str()), 0);
        // Both names share one inode, so only a comparison of file identity, not of paths, can
        // tell that hard.txt is the parameter file.
        ASSERT_EQ(link((dir + "/parameter.txt").c_str(), (dir + "/hard.txt").c_str()), 0);
        ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    }
    void TearDown() override { remove_tree(dir); }
    // Created with the fixture object, thus before SetUp uses it; GoogleTest builds a new object
    // per test, so tests do not share a directory.
    const std::string dir = make_temp_dir();
};

// The full standard error text of a refused command line: the message, then the hint about --help.
std::string usage_error(const std::string& message) {
    return "admixsweep: " + message + "\nTry 'admixsweep --help'.\n";
}

// Each case must end with status 2 and its exact message. Where the arguments leave no parameter
// file, the message still names 'parameter.txt': in "--quiet --breakdown parameter.txt" the option
// takes the only name as its value, and the program falls back to the same name in the working
// directory, which makes the clash.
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
    // One picture serves all cases, so damage done by one case also shows up as failures in the
    // cases after it.
    const auto before = snapshot(dir);
    for (const auto& c : cases) {
        const RunResult r = run_program(kBin, c.args, dir);
        EXPECT_EQ(r.exit_status, 2) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(snapshot(dir), before) << c.name;
    }
}

// Both options name the same file, yet the rule against shared outputs must not apply to a device,
// and the report must still appear.
TEST_F(SafeRuns, SeveralOutputsOnADeviceAreFine) {
    const RunResult r = run_program(
        kBin, {"--breakdown", "/dev/null", "--plot", "/dev/null", "parameter.txt"}, dir);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, kSmallLine);
}

// The example file with more values of t, g, theta, N, p1, q1, p2 and q2
// and two of h(1) and h(2): 1.2e12 points, twenty minutes on two threads,
// so that no run here gets near its end. Planes this small take the
// per-point path, where no certified tile can skip ahead.
std::string endless_grid() {
    std::string text = read_file(std::string(EXAMPLES_DIR) + "/parameter.txt");
    const struct {
        const char* from;
        const char* to;
    } edits[] = {{"0.1 0.9 3\n", "0.1 0.9 40\n"}, {"0 20 3\n", "0 20 12\n"},
                 {"0 5 3\n", "0 5 12\n"},         {"500 2000 3\n", "500 2000 40\n"},
                 {"0.1 0.5 3\n", "0.1 0.5 12\n"}, {"0.05 0.25 3\n", "0.05 0.25 12\n"},
                 {"0.5 1.5 3\n", "0.5 1.5 12\n"}, {"0.2 0.8 3\n", "0.2 0.8 2\n"}};
    for (const auto& e : edits)
        for (std::string::size_type at = 0; (at = text.find(e.from, at)) != std::string::npos;)
            text.replace(at, std::string(e.from).size(), e.to), at += std::string(e.to).size();
    return text;
}

// Waits until the run's sweep is under way: its outputs open, its handler
// of `signal` in place, its workers at work.
std::string await_sweep(ChildProcess& run, int signal) {
    return await_event(
        run, [&] { return sweep_under_way(run.pid(), signal); }, "the sweep's workers at work");
}

// `files` without the temporaries of a run stopped or killed while it
// wrote b.tsv or p.svg (which a killed process cannot remove).
std::map<std::string, std::string> without_temporaries(std::map<std::string, std::string> files) {
    for (auto it = files.begin(); it != files.end();)
        it = it->first.rfind(".b.tsv.admixsweep-", 0) == 0 ||
                     it->first.rfind(".p.svg.admixsweep-", 0) == 0
                 ? files.erase(it)
                 : std::next(it);
    return files;
}

const std::vector<std::string> kEndlessRun = {"--threads", "2",     "--breakdown", "b.tsv",
                                              "--plot",    "p.svg", "endless.txt"};

TEST_F(SafeRuns, StopSignalEndsTheRunSoonAndLeavesTheEarlierFiles) {
    write_file(dir + "/endless.txt", endless_grid());
    const auto before = snapshot(dir);
    for (int signal : {SIGTERM, SIGINT}) {
        const std::string name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
        ChildSetup setup;
        setup.dir = dir;
        ChildProcess run(kBin, kEndlessRun, setup);
        ASSERT_EQ(await_sweep(run, signal), "") << name;
        run.send(signal);
        // Soon: the grid would take twenty minutes; a minute allows for the
        // sanitizers on a loaded machine.
        ASSERT_TRUE(run.wait_for_exit(60)) << name << ": still running a minute after the signal";
        const RunResult r = run.wait();
        EXPECT_EQ(r.exit_status, 128 + signal) << name;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_EQ(r.err, "admixsweep: interrupted by " + name + "; no result written\n");
        EXPECT_EQ(snapshot(dir), before) << name;
    }
}

// A second signal of the same kind while the run stops ends it at once,
// killed by that signal: no message, and the earlier files stay.
TEST_F(SafeRuns, SecondSignalWhileStoppingEndsTheRunAtOnce) {
    write_file(dir + "/endless.txt", endless_grid());
    const auto before = snapshot(dir);
    for (int signal : {SIGTERM, SIGINT}) {
        const std::string name = signal == SIGTERM ? "SIGTERM" : "SIGINT";
        ChildSetup setup;
        setup.dir = dir;
        ChildProcess run(kBin, kEndlessRun, setup);
        ASSERT_EQ(await_sweep(run, signal), "") << name;
        ASSERT_EQ(send_two_at_once(run, signal), "") << name;
        ASSERT_TRUE(run.wait_for_exit(60)) << name << ": still running a minute after the signals";
        const RunResult r = run.wait();
        EXPECT_EQ(r.killed_by, signal) << name << ": status " << r.exit_status << "; " << r.err;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_EQ(r.err, "") << name;
        EXPECT_EQ(without_temporaries(snapshot(dir)), before) << name;
    }
}

// A FIFO without a reader holds the open of a direct output: the signal
// ends the wait, and the stop alone is reported.
TEST_F(SafeRuns, StopSignalWhileAnOutputWaitsForItsReader) {
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);
    ChildSetup setup;
    setup.dir = dir;
    ChildProcess run(kBin, {"--breakdown", "fifo", "parameter.txt"}, setup);
    ASSERT_EQ(await_event(
                  run, [&] { return waits_to_open_a_fifo(run.pid()); },
                  "the program waiting for a reader of 'fifo'"),
              "");
    run.send(SIGINT);
    ASSERT_TRUE(run.wait_for_exit(60)) << "still waiting a minute after SIGINT";
    const RunResult r = run.wait();
    EXPECT_EQ(r.exit_status, 128 + SIGINT);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "admixsweep: interrupted by SIGINT; no result written\n");
}

TEST_F(SafeRuns, KilledRunLeavesTheEarlierFileUnderItsName) {
    write_file(dir + "/endless.txt", endless_grid());
    const auto before = snapshot(dir);
    ChildSetup setup;
    setup.dir = dir;
    ChildProcess run(kBin, kEndlessRun, setup);
    ASSERT_EQ(await_sweep(run, SIGTERM), "");
    run.send(SIGKILL);
    EXPECT_EQ(run.wait().exit_status, 128 + SIGKILL);
    // Only the temporaries, which a killed process cannot remove, are new.
    EXPECT_EQ(without_temporaries(snapshot(dir)), before);
}

TEST_F(SafeRuns, FailedWriteLeavesTheEarlierFiles) {
    ASSERT_EQ(symlink("/dev/full", (dir + "/full.tsv").c_str()), 0);
    const struct {
        const char* name;
        std::vector<std::string> args;
        // In bytes; the cases with -1 run without a limit.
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
        // Each case also names p.svg, which could be written. It must stay as it was, so a failure
        // of one output keeps the other from being replaced. The full.tsv link is left out of both
        // sides.
        EXPECT_EQ(after, want) << c.name;
    }
}

TEST_F(SafeRuns, ReadOnlyDirectoryLeavesTheEarlierFile) {
    // Root bypasses permission bits, so the write would succeed and the test would prove nothing.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
    ASSERT_EQ(mkdir((dir + "/ro").c_str(), 0755), 0);
    write_file(dir + "/ro/b.tsv", "earlier\n");
    // Done after b.tsv is written, since 0555 forbids new entries in the directory. The file keeps
    // its own mode, so it is the directory that stops the run.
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
    // Ten characters are "200 1000 2" without the newline, which stays in place. If the line is
    // missing from the fixture, at is npos and replace throws.
    text.replace(at, 10, "200 1000 2.5");
    return text;
}

TEST_F(SafeRuns, WarningsLeaveTheResultAndStrictMakesThemErrors) {
    write_file(dir + "/typo.txt", small_with_typo());
    // The line and parameter numbers depend on the layout of the small fixture; moving its N line
    // means changing this text.
    const std::string warning =
        "typo.txt:8: warning: parameter 4 (N): the count was read as 2; '.5' directly after it "
        "is ignored\n";
    // Without --strict the warning goes to standard error alone, and the result equals that of the
    // file without the typo.
    RunResult r = run_program(kBin, {"typo.txt"}, dir);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.out, kSmallLine);
    EXPECT_EQ(r.err, warning);

    const auto before = snapshot(dir);
    r = run_program(kBin, {"--strict", "--breakdown", "new.tsv", "typo.txt"}, dir);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, warning + "admixsweep: --strict: 1 warning about 'typo.txt'; no sweep\n");
    // new.tsv did not exist before, so equality also shows that the refused run created no output.
    EXPECT_EQ(snapshot(dir), before);

    r = run_program(kBin, {"--strict", kFixtures + "/good/edges.txt"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    // Only part of the message is compared, because the path that follows depends on where the
    // fixtures are. This case also covers the plural, "2 warnings" against "1 warning" above.
    EXPECT_NE(r.err.find("admixsweep: --strict: 2 warnings about '"), std::string::npos) << r.err;

    // A file that draws no warning must give the same result with --strict as without it.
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
        // Without this check, two forms that both print nothing would pass as equal.
        EXPECT_FALSE(s.out.empty()) << short_form;
    }
}

}  // namespace
