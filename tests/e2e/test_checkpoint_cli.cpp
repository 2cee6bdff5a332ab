// Long runs through the built program: a sweep killed (SIGKILL) at random
// moments, stopped by signals or by its time limit, and resumed each time
// with another thread count gives exactly the report line and breakdown of
// one uninterrupted run; a second signal ends a stopping run at once;
// checkpoints that do not belong to the run are refused and left alone;
// --restart discards them at once; a checkpoint that cannot be written
// keeps the one before.
//
// Every stop waits for an event of the run (a checkpoint with more work
// done, a line on standard error), never for a guess at its speed: the
// watched runs save every few milliseconds, so each stretch between two
// events is a small part of the grid however fast the engine.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/checkpoint_watch.h"
#include "support/process_state.h"
#include "support/run_program.h"

namespace {

using admixsweep_test::await_checkpoint_progress;
using admixsweep_test::checkpoint_units_done;

const std::string kBin = ADMIXSWEEP_BIN;
const std::string kFixtures = FIXTURE_DIR;
const std::string kExamples = EXAMPLES_DIR;

// The checkpoint interval of the runs that a test stops.
const char* const kWatchedEvery = "0.005";

ChildSetup in(const std::string& dir, long file_size_limit = -1) {
    ChildSetup setup;
    setup.dir = dir;
    setup.file_size_limit = file_size_limit;
    return setup;
}

RunResult run_in(const std::string& dir, const std::vector<std::string>& args) {
    return ChildProcess(kBin, args, in(dir)).wait();
}

// The units done of the checkpoint `path`, or of its .prev when only that
// is there; 0 when there is neither.
long long saved_units(const std::string& path) {
    const long long ck = checkpoint_units_done(read_file(path));
    return std::max({0LL, ck, ck < 0 ? checkpoint_units_done(read_file(path + ".prev")) : 0});
}

// The work units that the run's "resuming from 'ck': N of M" (or 'ck.prev')
// on `err` says were done; -1 when it did not resume.
long long resumed_units(const std::string& err) {
    const std::string::size_type at = err.find("admixsweep: resuming from '");
    const std::string::size_type number = err.find("': ", at);
    long long units = -1;
    if (at != std::string::npos && number != std::string::npos)
        std::sscanf(err.c_str() + number + 3, "%lld of", &units);
    return units;
}

// Runs the program with `args` in `dir` until its checkpoint 'ck' holds more
// work than when it started, then sends it `signal`.
RunResult stop_on_progress(const std::string& dir, const std::vector<std::string>& args,
                           int signal) {
    const long long before = saved_units(dir + "/ck");
    ChildProcess run(kBin, args, in(dir));
    const std::string why = await_checkpoint_progress(run, dir + "/ck", before);
    if (!why.empty()) ADD_FAILURE() << why;
    run.send(signal);
    return run.wait();
}

// The example file with line `line` (1-based) given the count `count`.
std::string with_counts(std::string text, std::vector<std::pair<int, int>> changes) {
    std::istringstream in(text);
    std::string out, row;
    for (int line = 1; std::getline(in, row); ++line) {
        for (const auto& c : changes) {
            if (c.first != line) continue;
            std::istringstream fields(row);
            std::string low, high;
            fields >> low >> high;
            row = low + " " + high + " " + std::to_string(c.second);
        }
        out += row + "\n";
    }
    return out;
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// A grid of 2.4e9 points that the tests sweep whole: a second on two
// threads.
std::string long_grid() {
    return with_counts(read_file(kExamples + "/parameter.txt"),
                       {{2, 9}, {8, 9}, {30, 25}, {32, 25}});
}

// A grid of 1.2e12 points that no test sweeps whole: twenty minutes on two
// threads, so a run stopped by its own time limit stops long before the
// end even on an engine ten times faster. Two values each of h(1) and h(2):
// planes this small take the per-point path, where no certified tile can
// skip ahead.
std::string endless_grid() {
    return with_counts(read_file(kExamples + "/parameter.txt"), {{2, 40},
                                                                 {4, 12},
                                                                 {6, 12},
                                                                 {8, 40},
                                                                 {10, 12},
                                                                 {12, 12},
                                                                 {14, 12},
                                                                 {16, 12},
                                                                 {30, 2},
                                                                 {32, 2}});
}

struct Uninterrupted {
    std::string line, breakdown, thresholds;  // thresholds: the record's, with the split
};

// The record's thresholds member, from its name to the member after it.
std::string record_thresholds(const std::string& record) {
    const std::size_t from = record.find("\"thresholds\"");
    const std::size_t to = record.find("\"threads\"", from);
    return from == std::string::npos || to == std::string::npos ? ""
                                                                : record.substr(from, to - from);
}

const Uninterrupted& uninterrupted(const std::string& dir) {
    static Uninterrupted result = [&] {
        RunResult r = run_in(dir, {"--threads", "4", "--breakdown", "want.tsv", "--record",
                                   "want.json", "grid.txt"});
        EXPECT_EQ(r.exit_status, 0) << r.err;
        Uninterrupted u{r.out, read_file(dir + "/want.tsv"),
                        record_thresholds(read_file(dir + "/want.json"))};
        std::remove((dir + "/want.tsv").c_str());
        std::remove((dir + "/want.json").c_str());
        return u;
    }();
    return result;
}

class LongRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = make_temp_dir();
        write_file(dir_ + "/grid.txt", long_grid());
    }
    void TearDown() override {
        // ck.lock, ck.tmp and .got.tsv.admixsweep-*: what a killed run may
        // leave behind (the temporaries only where files cannot be unnamed).
        for (const char* name :
             {"grid.txt", "endless.txt", "got.tsv", "ck", "ck.prev", "ck.tmp", "ck.lock"})
            std::remove((dir_ + "/" + name).c_str());
        if (DIR* d = opendir(dir_.c_str())) {
            while (const dirent* e = readdir(d))
                if (std::string(e->d_name).rfind(".got.tsv.admixsweep-", 0) == 0)
                    std::remove((dir_ + "/" + e->d_name).c_str());
            closedir(d);
        }
        EXPECT_EQ(rmdir(dir_.c_str()), 0) << "files left in " << dir_;
    }
    // The options of a run with a breakdown and a checkpoint every `every`
    // seconds on `threads` threads, `more`, and the long grid.
    std::vector<std::string> args(int threads, std::vector<std::string> more = {},
                                  const char* every = kWatchedEvery) {
        std::vector<std::string> a = {
            "--threads", std::to_string(threads), "--breakdown", "got.tsv", "--checkpoint",
            "ck",        "--checkpoint-every",    every};
        a.insert(a.end(), more.begin(), more.end());
        a.push_back("grid.txt");
        return a;
    }
    // Runs to the end with `threads` and compares with the uninterrupted run.
    void expect_finished_as_uninterrupted(int threads, int interruptions,
                                          std::vector<std::string> more = {}) {
        RunResult r = run_in(dir_, args(threads, more, "0.5"));
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.out, want().line) << "after " << interruptions << " interruptions";
        EXPECT_TRUE(read_file(dir_ + "/got.tsv") == want().breakdown)
            << "breakdown differs after " << interruptions << " interruptions";
        // The checkpoint has served.
        EXPECT_FALSE(exists(dir_ + "/ck"));
        EXPECT_FALSE(exists(dir_ + "/ck.prev"));
        EXPECT_FALSE(exists(dir_ + "/ck.tmp"));
    }
    // The options of a run on the endless grid on two threads.
    std::vector<std::string> endless_args(std::vector<std::string> more) {
        write_file(dir_ + "/endless.txt", endless_grid());
        std::vector<std::string> a = {"--threads", "2", "--checkpoint", "ck"};
        a.insert(a.end(), more.begin(), more.end());
        a.push_back("endless.txt");
        return a;
    }
    std::string dir_;
    // The uninterrupted run's results, swept (once per test program) only
    // for the tests that compare with it.
    const Uninterrupted& want() {
        const Uninterrupted& u = uninterrupted(dir_);
        EXPECT_FALSE(u.line.empty());
        return u;
    }
};

TEST_F(LongRun, KilledAtRandomMomentsAndResumed) {
    std::uint64_t seed = 20261222;
    int kills = 0;
    long long saved = 0;  // the work units the checkpoint holds between runs
    // Each run, on 1 to 3 threads, is killed at once (before it may have
    // read the checkpoint) or as soon as it has saved more work one to three
    // times, which with saves every few milliseconds lands anywhere in the
    // next stretch or save. When none of the ten left progress (every draw
    // a kill at once), up to ten more runs until one does.
    for (int i = 0; i < 10 || (saved == 0 && i < 20); ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const int saves = static_cast<int>((seed >> 40) % 4);
        const int threads = 1 + static_cast<int>((seed >> 20) % 3);
        ChildProcess run(kBin, args(threads), in(dir_));
        for (int s = 0; s < saves; ++s)
            ASSERT_EQ(await_checkpoint_progress(run, dir_ + "/ck", saved_units(dir_ + "/ck")), "")
                << "run " << i;
        run.send(SIGKILL);
        const RunResult r = run.wait();
        ASSERT_EQ(r.exit_status, 128 + SIGKILL) << r.err;
        ++kills;
        // A run resumes from exactly what the one before left; a run
        // killed before it has read the checkpoint says nothing.
        const long long resumed = resumed_units(r.err);
        if (resumed >= 0) {
            EXPECT_EQ(resumed, saved) << r.err;
        }
        // A kill never costs saved progress: the checkpoint (or, killed
        // between its renames, the one before) is whole.
        const long long now = saved_units(dir_ + "/ck");
        EXPECT_GE(now, saved) << "run " << i;
        saved = now;
    }
    EXPECT_GT(saved, 0);
    expect_finished_as_uninterrupted(3, kills);
}

TEST_F(LongRun, StoppedBySignalsAndResumed) {
    const struct {
        int signal;
        const char* name;
    } stops[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGUSR1, "SIGUSR1"}};
    int threads = 1;
    long long before = 0;
    for (const auto& s : stops) {
        RunResult r = stop_on_progress(dir_, args(threads), s.signal);
        ASSERT_EQ(r.exit_status, 3) << s.name << ": " << r.err;
        EXPECT_EQ(r.out, "");
        long long done = -1;
        const std::string stopped = std::string("admixsweep: stopped by ") + s.name + " after ";
        const std::string::size_type at = r.err.find(stopped);
        ASSERT_NE(at, std::string::npos) << r.err;
        std::sscanf(r.err.c_str() + at + stopped.size(), "%lld of", &done);
        // The stop saved what the run had done, more than it found.
        EXPECT_GT(done, before) << r.err;
        EXPECT_EQ(checkpoint_units_done(read_file(dir_ + "/ck")), done);
        before = done;
        EXPECT_NE(r.err.find("progress saved in 'ck': run the same command again to go on"),
                  std::string::npos)
            << r.err;
        ++threads;
    }
    // The record of the last run: resumed, the fourth run of the sweep.
    expect_finished_as_uninterrupted(4, 3, {"--record", "rec.json"});
    const std::string record = read_file(dir_ + "/rec.json");
    EXPECT_NE(record.find("\"resumed\": true"), std::string::npos) << record;
    EXPECT_NE(record.find("\"segments\": 4"), std::string::npos) << record;
    // Every critical value's counts and split, carried through the checkpoints.
    ASSERT_FALSE(want().thresholds.empty());
    EXPECT_EQ(record_thresholds(record), want().thresholds);
    std::remove((dir_ + "/rec.json").c_str());
}

// --max-time stops a run that could not finish in time with its progress
// saved, long before the end of its grid, and the next run goes on from
// there and stops at its own limit.
TEST_F(LongRun, StoppedByTheTimeLimitAndResumed) {
    const std::vector<std::string> args = endless_args({"--max-time", "1"});
    long long before = 0;
    for (int run = 1; run <= 2; ++run) {
        const auto start = std::chrono::steady_clock::now();
        ChildProcess child(kBin, args, in(dir_));
        // Twenty minutes of grid: a run still going after a minute has
        // missed its limit (and is killed when the test ends).
        ASSERT_TRUE(child.wait_for_exit(60)) << "run " << run << ": no stop at --max-time 1";
        const RunResult r = child.wait();
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ASSERT_EQ(r.exit_status, 3) << r.err;
        EXPECT_EQ(r.out, "");
        long long done = -1;
        if (run > 1) {
            EXPECT_EQ(resumed_units(r.err), before) << r.err;
        }
        const std::string stop = "admixsweep: stopped before the time limit (--max-time 1) after ";
        const std::string::size_type at = r.err.find(stop);
        ASSERT_NE(at, std::string::npos) << r.err;
        std::sscanf(r.err.c_str() + at + stop.size(), "%lld of", &done);
        EXPECT_GT(done, before) << r.err;
        EXPECT_EQ(checkpoint_units_done(read_file(dir_ + "/ck")), done);
        EXPECT_NE(r.err.find("; progress saved in 'ck': run the same command again to go on\n"),
                  std::string::npos)
            << r.err;
        // Stopped by the limit, not at the end: the run's own clock starts
        // after the program's start-up, which a loaded machine may slow.
        EXPECT_LT(took, 30.0) << "run " << run;
        before = done;
    }
}

// A second signal of the kind that is stopping the run ends it at once,
// killed by that signal, without the stop's message; the checkpoint files
// are whole at every moment, so the next run resumes.
TEST_F(LongRun, SecondSignalWhileStoppingEndsTheRunAtOnce) {
    const RunResult first =
        stop_on_progress(dir_, endless_args({"--checkpoint-every", kWatchedEvery}), SIGTERM);
    ASSERT_EQ(first.exit_status, 3) << first.err;
    // The default interval: the workers run on until the stop.
    const std::vector<std::string> args = endless_args({});
    const struct {
        int signal;
        const char* name;
    } stops[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGUSR1, "SIGUSR1"}};
    for (const auto& s : stops) {
        const long long before = saved_units(dir_ + "/ck");
        ChildProcess run(kBin, args, in(dir_));
        ASSERT_EQ(await_event(
                      run, [&] { return sweep_under_way(run.pid(), s.signal); },
                      "the sweep's workers at work"),
                  "")
            << s.name;
        ASSERT_EQ(send_two_at_once(run, s.signal), "") << s.name;
        ASSERT_TRUE(run.wait_for_exit(kEventSeconds)) << s.name << ": still running";
        const RunResult r = run.wait();
        EXPECT_EQ(r.killed_by, s.signal) << s.name << ": status " << r.exit_status << "; " << r.err;
        EXPECT_EQ(r.err.find("stopped by"), std::string::npos) << s.name << ": " << r.err;
        EXPECT_GE(saved_units(dir_ + "/ck"), before) << s.name;
        ChildProcess next(kBin, args, in(dir_));
        EXPECT_EQ(await_stderr(next, "admixsweep: resuming from 'ck"), "") << s.name;
    }
}

// --restart discards the checkpoint when the run starts: killed before its
// first save, the run leaves nothing that a next run would resume.
TEST_F(LongRun, RestartKilledBeforeItsFirstSaveLeavesNothingToResume) {
    const std::vector<std::string> watched = endless_args({"--checkpoint-every", kWatchedEvery});
    const RunResult stop = stop_on_progress(dir_, watched, SIGTERM);
    ASSERT_EQ(stop.exit_status, 3) << stop.err;
    write_file(dir_ + "/ck.prev", read_file(dir_ + "/ck"));
    // The default interval: no checkpoint falls due before the kill.
    ChildProcess restart(kBin, endless_args({"--restart"}), in(dir_));
    ASSERT_EQ(await_event(
                  restart, [&] { return !exists(dir_ + "/ck") && !exists(dir_ + "/ck.prev"); },
                  "'ck' and 'ck.prev' removed"),
              "");
    restart.send(SIGKILL);
    EXPECT_EQ(restart.wait().exit_status, 128 + SIGKILL);
    EXPECT_FALSE(exists(dir_ + "/ck"));
    EXPECT_FALSE(exists(dir_ + "/ck.prev"));
    EXPECT_FALSE(exists(dir_ + "/ck.tmp"));
    // The next run starts afresh: its checkpoint is of one segment.
    const RunResult next = stop_on_progress(dir_, watched, SIGTERM);
    EXPECT_EQ(next.exit_status, 3) << next.err;
    EXPECT_EQ(next.err.find("resuming"), std::string::npos) << next.err;
    EXPECT_NE(read_file(dir_ + "/ck").find("\n\"segments\": 1,\n"), std::string::npos);
}

// A stop whose checkpoint cannot be written (files limited below its size,
// as on a full disk) fails with status 1 and keeps the earlier checkpoint.
TEST_F(LongRun, CheckpointThatCannotBeWrittenKeepsThePreviousOne) {
    RunResult first = stop_on_progress(dir_, args(2), SIGTERM);
    ASSERT_EQ(first.exit_status, 3) << first.err;
    const std::string earlier = read_file(dir_ + "/ck");
    RunResult second = stop_on_progress(dir_, args(2), SIGTERM);
    ASSERT_EQ(second.exit_status, 3) << second.err;
    // The one before is the first run's, not the second's last periodic
    // checkpoint, which the stop may have repeated byte for byte.
    write_file(dir_ + "/ck.prev", earlier);
    const std::string ck = read_file(dir_ + "/ck"), prev = read_file(dir_ + "/ck.prev");
    ASSERT_NE(ck, prev);

    ChildProcess limited(kBin, args(2), in(dir_, 1000));
    // A periodic checkpoint has failed: the sweep is under way.
    ASSERT_EQ(await_stderr(limited,
                           "admixsweep: cannot write the checkpoint 'ck': File too large; the "
                           "sweep goes on\n"),
              "");
    limited.send(SIGTERM);
    const RunResult full = limited.wait();
    EXPECT_EQ(full.exit_status, 1) << full.err;
    EXPECT_NE(full.err.find("admixsweep: cannot write the checkpoint 'ck': File too large; "
                            "stopped without saving the last progress"),
              std::string::npos)
        << full.err;
    EXPECT_EQ(read_file(dir_ + "/ck"), ck);
    EXPECT_EQ(read_file(dir_ + "/ck.prev"), prev);
    // No temporary is left beside them (TearDown finds the directory empty).
    expect_finished_as_uninterrupted(1, 3);
}

// Checkpoints that do not belong to the run are refused, exit status 1,
// and left as they are; --restart discards them; a checkpoint whose FILE is
// gone (stopped between its renames) is resumed from FILE.prev.
TEST_F(LongRun, RefusesCheckpointsOfOtherRuns) {
    RunResult stop = stop_on_progress(dir_, args(2), SIGTERM);
    ASSERT_EQ(stop.exit_status, 3) << stop.err;
    const std::string good = read_file(dir_ + "/ck");
    std::string flipped = good;
    flipped[flipped.find("\"done\"") + 12] ^= 0x04;
    const std::string grid = read_file(dir_ + "/grid.txt");
    const struct {
        const char* what;
        std::string checkpoint, grid;
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {"cut short", good.substr(0, good.size() / 3), grid, args(2), "incomplete"},
        {"cut before its last byte", good.substr(0, good.size() - 1), grid, args(2), "incomplete"},
        {"a byte changed", flipped, grid, args(2),
         "damaged: its contents do not match their SHA-256 checksum"},
        {"another parameter file", good, grid + "a note after the ranges\n", args(2),
         "written for a parameter file with SHA-256"},
        {"without the breakdown",
         good,
         grid,
         {"--checkpoint", "ck", "grid.txt"},
         "written by a run with --breakdown or --plot; this run tallies no breakdown"},
    };
    for (const auto& c : cases) {
        write_file(dir_ + "/ck", c.checkpoint);
        write_file(dir_ + "/grid.txt", c.grid);
        RunResult r = run_in(dir_, c.args);
        EXPECT_EQ(r.exit_status, 1) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_NE(r.err.find(std::string("ck: not resuming from this checkpoint: ") + c.message),
                  std::string::npos)
            << c.what << ": " << r.err;
        EXPECT_NE(r.err.find("admixsweep: run with --restart to discard it"), std::string::npos)
            << c.what;
        EXPECT_TRUE(read_file(dir_ + "/ck") == c.checkpoint) << c.what << ": checkpoint touched";
    }
    write_file(dir_ + "/grid.txt", grid);

    // FILE gone, FILE.prev there: resumed from it.
    write_file(dir_ + "/ck.prev", good);
    std::remove((dir_ + "/ck").c_str());
    RunResult from_prev = stop_on_progress(dir_, args(2), SIGTERM);
    EXPECT_EQ(from_prev.exit_status, 3) << from_prev.err;
    EXPECT_NE(from_prev.err.find("resuming from 'ck.prev': "), std::string::npos) << from_prev.err;

    // --restart: the damaged checkpoint is discarded and the run starts afresh.
    write_file(dir_ + "/ck", flipped);
    RunResult restart = run_in(dir_, args(4, {"--restart"}, "0.5"));
    EXPECT_EQ(restart.exit_status, 0) << restart.err;
    EXPECT_EQ(restart.out, want().line);
    EXPECT_EQ(restart.err.find("resuming"), std::string::npos) << restart.err;
    EXPECT_FALSE(exists(dir_ + "/ck"));
}

// With critical values beyond the two (one from --alpha), a sweep stopped
// twice and resumed on other thread counts ends with the uninterrupted run's
// line, breakdown and record thresholds (values, alphas, splits); a
// checkpoint written with other critical values is refused and left alone.
TEST_F(LongRun, ExtraCriticalValuesAreCarriedThroughStops) {
    const std::vector<std::string> extra = {"--alpha", "5e-8", "--critical", "2.5"};
    std::vector<std::string> plain = {"--threads", "4",        "--breakdown",
                                      "want.tsv",  "--record", "want.json"};
    plain.insert(plain.end(), extra.begin(), extra.end());
    plain.push_back("grid.txt");
    const RunResult whole = run_in(dir_, plain);
    ASSERT_EQ(whole.exit_status, 0) << whole.err;
    const std::string breakdown = read_file(dir_ + "/want.tsv");
    const std::string thresholds = record_thresholds(read_file(dir_ + "/want.json"));
    std::remove((dir_ + "/want.tsv").c_str());
    std::remove((dir_ + "/want.json").c_str());
    ASSERT_NE(thresholds.find("\"alpha\""), std::string::npos) << thresholds;
    ASSERT_NE(breakdown.find("\t2.5\t"), std::string::npos);

    for (int threads : {1, 3}) {
        RunResult r = stop_on_progress(dir_, args(threads, extra), SIGTERM);
        ASSERT_EQ(r.exit_status, 3) << r.err;
    }
    const std::string saved = read_file(dir_ + "/ck");
    for (const auto& other :
         std::vector<std::vector<std::string>>{{"--alpha", "5e-8", "--critical", "2.6"},
                                               {"--alpha", "5e-8"},
                                               {"--critical", "2.5", "--alpha", "5e-8"},
                                               {}}) {
        RunResult r = run_in(dir_, args(2, other));
        EXPECT_EQ(r.exit_status, 1) << r.err;
        EXPECT_NE(r.err.find("ck: not resuming from this checkpoint: written with the critical "
                             "values 3.8414, 6.6345, 29.71"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(read_file(dir_ + "/ck") == saved) << "checkpoint touched";
    }

    std::vector<std::string> more = extra;
    more.insert(more.end(), {"--record", "rec.json"});
    RunResult r = run_in(dir_, args(2, more, "0.5"));
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.err.find("resuming from 'ck': "), std::string::npos) << r.err;
    EXPECT_EQ(r.out, want().line);
    EXPECT_TRUE(read_file(dir_ + "/got.tsv") == breakdown) << "breakdown differs";
    EXPECT_EQ(record_thresholds(read_file(dir_ + "/rec.json")), thresholds);
    std::remove((dir_ + "/rec.json").c_str());
}

TEST(CheckpointOptions, BadValuesAndMissingCheckpointAreRefused) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--checkpoint"}, "admixsweep: option '--checkpoint' needs a file name\n"},
        {{"--checkpoint", "ck", "--checkpoint-every", "0"},
         "admixsweep: invalid number of seconds '0' for '--checkpoint-every' (expected a number "
         "above 0)\n"},
        {{"--checkpoint", "ck", "--max-time=-5"},
         "admixsweep: invalid number of seconds '-5' for '--max-time' (expected a number above "
         "0)\n"},
        {{"--checkpoint", "ck", "--max-time", "nan"},
         "admixsweep: invalid number of seconds 'nan' for '--max-time' (expected a number above "
         "0)\n"},
        {{"--checkpoint", "ck", "--checkpoint-every"},
         "admixsweep: option '--checkpoint-every' needs a number of seconds\n"},
        {{"--max-time", "60"}, "admixsweep: option '--max-time' needs '--checkpoint FILE'\n"},
        {{"--restart"}, "admixsweep: option '--restart' needs '--checkpoint FILE'\n"},
    };
    const std::string dir = make_temp_dir();
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        RunResult r = run_in(dir, args);
        EXPECT_EQ(r.exit_status, 2) << c.message;
        EXPECT_EQ(r.err, std::string(c.message) + "Try 'admixsweep --help'.\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(rmdir(dir.c_str()), 0) << "files left in " << dir;
}

// The checkpoint's files are replaced and removed, so none may be the
// parameter file or an output: refused before anything is touched, even
// with --restart.
TEST(CheckpointNames, ClashesWithTheParameterFileOrOutputsAreRefused) {
    const std::string dir = make_temp_dir();
    const std::string grid = read_file(kFixtures + "/good/small.txt");
    write_file(dir + "/grid.txt", grid);
    ASSERT_EQ(link((dir + "/grid.txt").c_str(), (dir + "/same.prev").c_str()), 0);
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {"the parameter file",
         {"--restart", "--checkpoint", "grid.txt", "grid.txt"},
         "admixsweep: the checkpoint file 'grid.txt' would be the parameter file\n"},
        {"FILE.prev a hard link to the parameter file",
         {"--restart", "--checkpoint", "same", "grid.txt"},
         "admixsweep: the checkpoint file 'same.prev' would be the parameter file\n"},
        {"FILE.tmp the --breakdown file",
         {"--checkpoint", "ck", "--breakdown", "ck.tmp", "grid.txt"},
         "admixsweep: the checkpoint file 'ck.tmp' would be the --breakdown file\n"},
        {"the --plot file",
         {"--checkpoint", "p.svg", "--plot", "p.svg", "grid.txt"},
         "admixsweep: the checkpoint file 'p.svg' would be the --plot file\n"},
    };
    for (const auto& c : cases) {
        RunResult r = run_in(dir, c.args);
        EXPECT_EQ(r.exit_status, 2) << c.what << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.what;
        EXPECT_EQ(r.err, c.message) << c.what;
        EXPECT_EQ(read_file(dir + "/grid.txt"), grid) << c.what;
        EXPECT_EQ(read_file(dir + "/same.prev"), grid) << c.what;
    }
    // A pipe gives its bytes once: its digest could not tell two files apart.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        const int fd = open((dir + "/fifo").c_str(), O_WRONLY);
        if (fd >= 0 && write(fd, grid.data(), grid.size()) == static_cast<ssize_t>(grid.size()))
            _exit(0);
        _exit(1);
    }
    RunResult piped = run_in(dir, {"--checkpoint", "ck", "fifo"});
    // Releases the writer if the program never opened the pipe.
    const int reader = open((dir + "/fifo").c_str(), O_RDONLY | O_NONBLOCK);
    if (reader >= 0) close(reader);
    waitpid(writer, nullptr, 0);
    EXPECT_EQ(piped.exit_status, 2) << piped.err;
    EXPECT_EQ(piped.err,
              "admixsweep: --checkpoint needs a parameter file that is a regular file, which "
              "'fifo' is not\n");
    for (const char* name : {"grid.txt", "same.prev", "ck.tmp", "p.svg", "fifo"})
        std::remove((dir + "/" + name).c_str());
    EXPECT_EQ(rmdir(dir.c_str()), 0) << "files left in " << dir;
}

}  // namespace
