// Long runs through the built program: a sweep killed (SIGKILL) at random
// moments, stopped by signals or by its time limit, and resumed each time
// with another thread count gives exactly the report line and breakdown of
// one uninterrupted run; checkpoints that do not belong to the run are
// refused and left alone; a checkpoint that cannot be written keeps the one
// before.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"

namespace {

const std::string kBin = ADMIXSWEEP_BIN;
const std::string kFixtures = FIXTURE_DIR;
const std::string kExamples = EXAMPLES_DIR;

// The program with `args` in `dir`, sent `signal` after `delay` seconds
// (when it still runs; 0: never), with files limited to `max_file_bytes`
// (0: no limit; SIGXFSZ ignored so that a write past it fails).
RunResult run_and_signal(const std::vector<std::string>& args, const std::string& dir,
                         int signal = 0, double delay = 0, long max_file_bytes = 0) {
    const std::string out_path = dir + "/stdout", err_path = dir + "/stderr";
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (max_file_bytes > 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {static_cast<rlim_t>(max_file_bytes),
                                   static_cast<rlim_t>(max_file_bytes)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::vector<char*> argv{const_cast<char*>(kBin.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(kBin.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (signal != 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(delay);
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= until) {
                kill(pid, signal);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    } else {
        waitpid(pid, &status, 0);
    }
    RunResult r;
    r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    return r;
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

// A grid of 2.4e9 points: a few seconds on two threads.
std::string long_grid() {
    return with_counts(read_file(kExamples + "/parameter.txt"),
                       {{2, 9}, {8, 9}, {30, 25}, {32, 25}});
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
        RunResult r = run_and_signal(
            {"--threads", "4", "--breakdown", "want.tsv", "--record", "want.json", "grid.txt"},
            dir);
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
        want_ = uninterrupted(dir_);
        ASSERT_FALSE(want_.line.empty());
    }
    void TearDown() override {
        // ck.tmp and .got.tsv.admixsweep-*: the temporaries a killed run may
        // leave behind.
        for (const char* name : {"grid.txt", "got.tsv", "ck", "ck.prev", "ck.tmp"})
            std::remove((dir_ + "/" + name).c_str());
        if (DIR* d = opendir(dir_.c_str())) {
            while (const dirent* e = readdir(d))
                if (std::string(e->d_name).rfind(".got.tsv.admixsweep-", 0) == 0)
                    std::remove((dir_ + "/" + e->d_name).c_str());
            closedir(d);
        }
        EXPECT_EQ(rmdir(dir_.c_str()), 0) << "files left in " << dir_;
    }
    std::vector<std::string> args(int threads, std::vector<std::string> more = {}) {
        std::vector<std::string> a = {
            "--threads", std::to_string(threads), "--breakdown", "got.tsv", "--checkpoint",
            "ck",        "--checkpoint-every",    "0.1"};
        a.insert(a.end(), more.begin(), more.end());
        a.push_back("grid.txt");
        return a;
    }
    // Runs to the end with `threads` and compares with the uninterrupted run.
    void expect_finished_as_uninterrupted(int threads, int interruptions,
                                          std::vector<std::string> more = {}) {
        RunResult r = run_and_signal(args(threads, more), dir_);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.out, want_.line) << "after " << interruptions << " interruptions";
        EXPECT_TRUE(read_file(dir_ + "/got.tsv") == want_.breakdown)
            << "breakdown differs after " << interruptions << " interruptions";
        // The checkpoint has served.
        EXPECT_FALSE(exists(dir_ + "/ck"));
        EXPECT_FALSE(exists(dir_ + "/ck.prev"));
        EXPECT_FALSE(exists(dir_ + "/ck.tmp"));
    }
    std::string dir_;
    Uninterrupted want_;
};

TEST_F(LongRun, KilledAtRandomMomentsAndResumed) {
    std::uint64_t seed = 20261222;
    int kills = 0;
    long long units_done = 0;
    // Each run gets at most a quarter of a second, on 1 to 3 threads: far
    // less than the whole sweep in all. Under the sanitizers on a loaded
    // machine each of the ten can be killed before it has written its first
    // checkpoint; then up to ten more runs are made, with windows two and
    // then four times as long, until one resumes from saved progress.
    for (int i = 0; i < 10 || (units_done == 0 && i < 20); ++i) {
        const double stretch = i < 10 ? 1 : i < 12 ? 2 : 4;
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const double delay = (0.05 + static_cast<double>(seed >> 40) / (1 << 24) * 0.2) * stretch;
        const int threads = 1 + static_cast<int>((seed >> 20) % 3);
        RunResult r = run_and_signal(args(threads), dir_, SIGKILL, delay);
        ASSERT_EQ(r.exit_status, 128 + SIGKILL) << r.err;
        ++kills;
        // Each run resumes from what the one before saved, never less. A
        // run killed before it has read the checkpoint (a slow start, as
        // under the sanitizers on a loaded machine) says nothing, and the
        // next one must find at least as much.
        long long done = 0;
        if (std::sscanf(r.err.c_str(), "admixsweep: resuming from 'ck': %lld of", &done) == 1) {
            EXPECT_GE(done, units_done) << r.err;
            units_done = done;
        }
    }
    EXPECT_GT(units_done, 0);
    // Progress was kept: a checkpoint is there to resume from.
    EXPECT_TRUE(exists(dir_ + "/ck") || exists(dir_ + "/ck.prev"));
    expect_finished_as_uninterrupted(3, kills);
}

TEST_F(LongRun, StoppedBySignalsAndTimeLimitAndResumed) {
    const struct {
        int signal;
        const char* name;
    } stops[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGUSR1, "SIGUSR1"}};
    int threads = 1;
    for (const auto& s : stops) {
        RunResult r = run_and_signal(args(threads), dir_, s.signal, 0.3);
        ASSERT_EQ(r.exit_status, 3) << s.name << ": " << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(std::string("admixsweep: stopped by ") + s.name + " after "),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("progress saved in 'ck': run the same command again to go on"),
                  std::string::npos)
            << r.err;
        threads = threads % 4 + 1;
    }
    const auto start = std::chrono::steady_clock::now();
    // One thread for a second: well short of the rest of the sweep.
    RunResult r = run_and_signal(args(1, {"--max-time", "1"}), dir_);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(r.exit_status, 3) << r.err;
    EXPECT_NE(r.err.find("resuming from 'ck': "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("stopped before the time limit (--max-time 1) after "), std::string::npos)
        << r.err;
    // Stopped before the limit: the run's own clock starts after the program's
    // start-up, which a loaded machine may slow.
    EXPECT_LT(took, 2.0);
    // The record of the last run: resumed, the fifth run of the sweep.
    expect_finished_as_uninterrupted(4, 4, {"--record", "rec.json"});
    const std::string record = read_file(dir_ + "/rec.json");
    EXPECT_NE(record.find("\"resumed\": true"), std::string::npos) << record;
    EXPECT_NE(record.find("\"segments\": 5"), std::string::npos) << record;
    // Every critical value's counts and split, carried through the checkpoints.
    ASSERT_FALSE(want_.thresholds.empty());
    EXPECT_EQ(record_thresholds(record), want_.thresholds);
    std::remove((dir_ + "/rec.json").c_str());
}

// A stop whose checkpoint cannot be written (files limited below its size,
// as on a full disk) fails with status 1 and keeps the earlier checkpoint.
TEST_F(LongRun, CheckpointThatCannotBeWrittenKeepsThePreviousOne) {
    RunResult first = run_and_signal(args(2), dir_, SIGTERM, 0.3);
    ASSERT_EQ(first.exit_status, 3) << first.err;
    RunResult second = run_and_signal(args(2), dir_, SIGTERM, 0.3);
    ASSERT_EQ(second.exit_status, 3) << second.err;
    const std::string ck = read_file(dir_ + "/ck"), prev = read_file(dir_ + "/ck.prev");
    ASSERT_NE(ck, prev);

    RunResult full = run_and_signal(args(2), dir_, SIGTERM, 0.3, 1000);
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
    RunResult stop = run_and_signal(args(2), dir_, SIGTERM, 0.3);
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
        RunResult r = run_and_signal(c.args, dir_);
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
    RunResult from_prev = run_and_signal(args(2), dir_, SIGTERM, 0.3);
    EXPECT_EQ(from_prev.exit_status, 3) << from_prev.err;
    EXPECT_NE(from_prev.err.find("resuming from 'ck.prev': "), std::string::npos) << from_prev.err;

    // --restart: the damaged checkpoint is discarded and the run starts afresh.
    write_file(dir_ + "/ck", flipped);
    RunResult restart = run_and_signal(args(4, {"--restart"}), dir_);
    EXPECT_EQ(restart.exit_status, 0) << restart.err;
    EXPECT_EQ(restart.out, want_.line);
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
    const RunResult whole = run_and_signal(plain, dir_);
    ASSERT_EQ(whole.exit_status, 0) << whole.err;
    const std::string breakdown = read_file(dir_ + "/want.tsv");
    const std::string thresholds = record_thresholds(read_file(dir_ + "/want.json"));
    std::remove((dir_ + "/want.tsv").c_str());
    std::remove((dir_ + "/want.json").c_str());
    ASSERT_NE(thresholds.find("\"alpha\""), std::string::npos) << thresholds;
    ASSERT_NE(breakdown.find("\t2.5\t"), std::string::npos);

    for (int threads : {1, 3}) {
        RunResult r = run_and_signal(args(threads, extra), dir_, SIGTERM, 0.3);
        ASSERT_EQ(r.exit_status, 3) << r.err;
    }
    const std::string saved = read_file(dir_ + "/ck");
    for (const auto& other :
         std::vector<std::vector<std::string>>{{"--alpha", "5e-8", "--critical", "2.6"},
                                               {"--alpha", "5e-8"},
                                               {"--critical", "2.5", "--alpha", "5e-8"},
                                               {}}) {
        RunResult r = run_and_signal(args(2, other), dir_);
        EXPECT_EQ(r.exit_status, 1) << r.err;
        EXPECT_NE(r.err.find("ck: not resuming from this checkpoint: written with the critical "
                             "values 3.8414, 6.6345, 29.71"),
                  std::string::npos)
            << r.err;
        EXPECT_TRUE(read_file(dir_ + "/ck") == saved) << "checkpoint touched";
    }

    std::vector<std::string> more = extra;
    more.insert(more.end(), {"--record", "rec.json"});
    RunResult r = run_and_signal(args(2, more), dir_);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.err.find("resuming from 'ck': "), std::string::npos) << r.err;
    EXPECT_EQ(r.out, want_.line);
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
        RunResult r = run_and_signal(args, dir);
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
        RunResult r = run_and_signal(c.args, dir);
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
    RunResult piped = run_and_signal({"--checkpoint", "ck", "fifo"}, dir);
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
