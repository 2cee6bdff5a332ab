// Runs killed with SIGKILL, which no process can clean up after, leave
// nothing in the directory but what was there and their checkpoint: no
// temporary of an output (".<name>.admixsweep-*") and no FILE.tmp. The run
// that then succeeds leaves exactly its outputs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fixtures.h"
#include "support/run_program.h"

namespace {

using admixsweep_test::kBin;

const std::string kExamples = EXAMPLES_DIR;

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// The example grid with the counts of t, g, theta, p1 and q1 at 30 and of N
// at 60: about 7e12 points, which no engine sweeps before it is killed at
// its first checkpoint.
std::string endless_grid() {
    std::istringstream in(read_file(kExamples + "/parameter.txt"));
    std::string out, row;
    for (int line = 1; std::getline(in, row); ++line) {
        if (line == 2 || line == 4 || line == 6 || line == 8 || line == 10 || line == 12) {
            std::istringstream fields(row);
            std::string low, high;
            fields >> low >> high;
            row = low + " " + high + " " + (line == 8 ? "60" : "30");
        }
        out += row + "\n";
    }
    return out;
}

// Waits for `path` to appear: the event the test waits for. The limit is
// there only so that a broken program fails the test instead of hanging it.
bool appears(const std::string& path) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!exists(path)) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class NoLeftovers : public ::testing::Test {
  protected:
    void TearDown() override { remove_tree(dir_); }
    std::vector<std::string> args(const std::vector<std::string>& more) const {
        std::vector<std::string> a = {
            "--quiet",  "--threads", "2",        "--breakdown",  "got.tsv",  "--plot",
            "got.svg",  "--map",     "t:p2",     "--maps",       "maps.tsv", "--maps-plot",
            "maps.svg", "--record",  "got.json", "--checkpoint", "ck",       "--checkpoint-every",
            "0.05",     "--report",  "got.html"};
        a.insert(a.end(), more.begin(), more.end());
        a.push_back("grid.txt");
        return a;
    }
    const std::string dir_ = make_temp_dir();
};

TEST_F(NoLeftovers, KilledRunsLeaveNoTemporaryAndTheRunAfterThemOnlyItsFiles) {
    write_file(dir_ + "/grid.txt", endless_grid());
    // One output exists before (its temporary replaces it), the others are new.
    write_file(dir_ + "/got.tsv", "earlier table\n");
    ChildSetup setup;
    setup.dir = dir_;
    for (int kill = 0; kill < 3; ++kill) {
        // The outputs open before the sweep, whose first checkpoint follows.
        std::remove((dir_ + "/ck").c_str());
        ChildProcess run(kBin, args({}), setup);
        ASSERT_TRUE(appears(dir_ + "/ck")) << "no checkpoint written";
        run.send(SIGKILL);
        const RunResult r = run.wait();
        ASSERT_EQ(r.exit_status, 128 + SIGKILL) << r.err;
        EXPECT_EQ(read_file(dir_ + "/got.tsv"), "earlier table\n");
        std::vector<std::string> left;
        for (const std::string& name : dir_entries(dir_))
            if (name != "ck.prev") left.push_back(name);  // there or not, by the moment
        // ck.lock stays after a kill (the kernel has let its lock go; the next
        // run takes it over), one name for the checkpoint, however many kills.
        EXPECT_EQ(left, (std::vector<std::string>{"ck", "ck.lock", "got.tsv", "grid.txt"}))
            << "after kill " << kill + 1;
    }
    // A small grid now: the run goes to its end, starting afresh.
    write_file(dir_ + "/grid.txt", read_file(kExamples + "/parameter.txt"));
    const RunResult r = run_program(kBin, args({"--restart"}), dir_);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(dir_entries(dir_),
              (std::vector<std::string>{"got.html", "got.json", "got.svg", "got.tsv", "grid.txt",
                                        "maps.svg", "maps.tsv"}));
    EXPECT_NE(read_file(dir_ + "/got.tsv"), "earlier table\n");
}

}  // namespace
