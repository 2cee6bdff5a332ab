// End-to-end: --power. The table's columns and rows, the same bytes for
// every thread count and after stops and resumes, its usage errors, and the
// breakdown's and the record's power members.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/checkpoint_watch.h"
#include "support/run_program.h"

using namespace admixsweep_test;

namespace {

const std::string kBin = ADMIXSWEEP_BIN;
const std::string kExamples = EXAMPLES_DIR;

// The tests read columns by their position here, counting from 0: 3 and 4 are the two powers, 5
// their difference, 7 and 8 the largest and least difference, 10 and 11 the false positive rate
// and the nominal level. Moving a column means changing those indices too. The string ends with
// the line feed that lines_of() strips.
const char* const kHeader =
    "critical\tpoints\tdefined\tpower_mixed\tpower_averaged\tpower_difference\tdisagreement\t"
    "max_difference\tmin_difference\tnull_defined\tfalse_positive\tnominal\n";

// Runs the program with `dir` as its working directory and blocks until it exits, so plain names
// such as "p.tsv" in `args` land in the test's own directory.
RunResult run_in(const std::string& dir, const std::vector<std::string>& args) {
    ChildSetup setup;
    setup.dir = dir;
    return ChildProcess(kBin, args, setup).wait();
}

// The line feed at the end of the text gives no empty last element, so a table of a header and
// four rows has size 5.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Empty fields between tabs are kept, but one after a final tab is lost: "a\t\tb" gives three
// fields, "a\t" only one.
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
    return fields;
}

// The example with h(1) and h(2) at four values each: 6.7 million points.
std::string resumable_grid() {
    std::istringstream in(read_file(kExamples + "/parameter.txt"));
    std::string out, row;
    for (int line = 1; std::getline(in, row); ++line) {
        if (line == 30 || line == 32) {
            std::istringstream fields(row);
            std::string low, high;
            // The old count is left unread, and 4 takes its place; low and high are copied as
            // text, so no digit of them changes.
            fields >> low >> high;
            row = low + " " + high + " 4";
        }
        out += row + "\n";
    }
    return out;
}

// Gives each test a fresh directory holding just a copy of the example. The tests that count
// directory entries start from that one file, and those that name the parameter file as an output
// put only the copy at risk.
class PowerRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = make_temp_dir();
        write_file(dir_ + "/parameter.txt", read_file(kExamples + "/parameter.txt"));
    }
    void TearDown() override { remove_tree(dir_); }
    std::string dir_;
};

TEST_F(PowerRun, TableHasARowPerCriticalValueWithTheColumnsInOrder) {
    const RunResult r = run_in(dir_, {"--threads", "3", "--critical", "20", "--alpha", "0.5",
                                      "--power", "p.tsv", "parameter.txt"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "0.094813, 0.075479\n");  // the report line as without --power
    const std::vector<std::string> lines = lines_of(read_file(dir_ + "/p.tsv"));
    // The header, the two critical values present without any option, and one row each for
    // --critical and --alpha.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0] + "\n", kHeader);
    // The built-in values come first, then the added ones in the order of the options. The last is
    // the chi-square value with one degree of freedom that is exceeded with probability 0.5, from
    // --alpha 0.5.
    const char* const critical[] = {"3.8414", "6.6345", "20", "0.45493642311957283"};
    for (int j = 0; j < 4; ++j) {
        const std::vector<std::string> f = fields_of(lines[j + 1]);
        ASSERT_EQ(f.size(), 12u) << lines[j + 1];
        EXPECT_EQ(f[0], critical[j]);
        EXPECT_EQ(f[1], "3779136");
        EXPECT_EQ(f[2], "3779136");  // every point of the example is defined
        EXPECT_EQ(f[9], "3779136");
        const double mixed = std::stod(f[3]), averaged = std::stod(f[4]);
        // The three numbers are read back from decimal text, so the difference may be off in the
        // last digits.
        EXPECT_NEAR(std::stod(f[5]), mixed - averaged, 1e-15);
        // The largest difference is at least the mean, the least at most.
        EXPECT_GE(std::stod(f[7]), std::stod(f[5]));
        EXPECT_LE(std::stod(f[8]), std::stod(f[5]));
        // Mixing inflates the rate at which a study with no association rejects.
        EXPECT_GT(std::stod(f[10]), std::stod(f[11]));
    }
    // The nominal level: P(0, c), the alpha c was computed from.
    EXPECT_NEAR(std::stod(fields_of(lines[1])[11]), 0.05, 1e-5);
    // Here c was computed from alpha itself, so the tolerance can be tight. 3.8414 in the first
    // row is a rounded value whose level misses 0.05 by about 2e-6, hence the 1e-5 there.
    EXPECT_NEAR(std::stod(fields_of(lines[4])[11]), 0.5, 1e-12);
}

TEST_F(PowerRun, SameBytesForEveryThreadCountInTheTableBreakdownAndRecord) {
    std::string table, breakdown, power, maps;
    for (const char* threads : {"2", "5"}) {
        const RunResult r =
            run_in(dir_, {"--threads", threads, "--power", "p.tsv", "--breakdown", "b.tsv",
                          "--maps", "m.tsv", "--record", "r.json", "parameter.txt"});
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const std::string record = read_file(dir_ + "/r.json");
        // Only the text from "power" up to "threads" is compared, since the thread count and the
        // times in the record differ between runs. The quotes in the search keep it from stopping
        // at "--power" or "--threads" in the recorded command line.
        const std::size_t from = record.find("\"power\""), to = record.find("\"threads\"");
        ASSERT_NE(from, std::string::npos);
        const std::string member = record.substr(from, to - from);
        // The first pass, with 2 threads, only stores its files; the pass with 5 threads is held
        // against them.
        if (table.empty()) {
            table = read_file(dir_ + "/p.tsv");
            breakdown = read_file(dir_ + "/b.tsv");
            power = member;
            maps = read_file(dir_ + "/m.tsv");
            continue;
        }
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both files in full.
        EXPECT_TRUE(read_file(dir_ + "/m.tsv") == maps);
        EXPECT_TRUE(read_file(dir_ + "/p.tsv") == table);
        EXPECT_TRUE(read_file(dir_ + "/b.tsv") == breakdown);
        EXPECT_EQ(member, power);
    }
    // The breakdown's rows end with the power columns.
    const std::vector<std::string> lines = lines_of(breakdown);
    EXPECT_NE(lines[0].find("\talpha\tdefined\tpower_mixed\tpower_averaged\tpower_difference\t"
                            "disagreement\tnull_defined\tfalse_positive"),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(fields_of(lines[1]).size(), fields_of(lines[0]).size());
    // So do the maps' (every pair of the example's parameters that vary).
    const std::vector<std::string> cells = lines_of(maps);
    EXPECT_NE(cells[0].find("\talpha\tdefined\tpower_mixed\tpower_averaged\tpower_difference\t"
                            "disagreement\tnull_defined\tfalse_positive"),
              std::string::npos)
        << cells[0];
    // The first and the last row stand for the whole table, so both the first and the last map are
    // looked at.
    for (const std::string& cell : {cells[1], cells.back()})
        EXPECT_EQ(fields_of(cell).size(), fields_of(cells[0]).size()) << cell;
    EXPECT_NE(power.find("\"max_point\""), std::string::npos);
    EXPECT_NE(power.find("\"h(1)\""), std::string::npos);
}

// An uninterrupted run writes the want files. Then runs with 1 and 3 threads are stopped after
// saving progress, and a last run with 4 threads finishes from the same checkpoint, so sums
// gathered under different thread counts must still join to the same bytes.
TEST_F(PowerRun, StoppedAndResumedGivesTheSameFiles) {
    write_file(dir_ + "/grid.txt", resumable_grid());
    // Maps of a plane level with h(1) and with N, of h(2) with N, of h(1)
    // with h(2): every way the power sums reach a cell.
    const std::vector<std::string> maps = {"--map", "t:h1", "--map", "p1:N",
                                           "--map", "h2:N", "--map", "h1:h2"};
    std::vector<std::string> first = {"--threads", "4",      "--power",   "want.tsv", "--breakdown",
                                      "wantb.tsv", "--maps", "wantm.tsv", "grid.txt"};
    // The maps go in front because the parameter file has to stay the last argument.
    first.insert(first.begin(), maps.begin(), maps.end());
    const RunResult whole = run_in(dir_, first);
    ASSERT_EQ(whole.exit_status, 0) << whole.err;
    std::vector<std::string> resumable = {"--power",      "got.tsv", "--breakdown",
                                          "gotb.tsv",     "--maps",  "gotm.tsv",
                                          "--checkpoint", "ck",      "grid.txt"};
    resumable.insert(resumable.begin(), maps.begin(), maps.end());
    for (const char* threads : {"1", "3"}) {
        std::vector<std::string> args = {"--threads", threads, "--checkpoint-every", "0.005"};
        args.insert(args.end(), resumable.begin(), resumable.end());
        // The progress saved by the pass before. Waiting for the checkpoint to get beyond it makes
        // sure that each stopped run has added work of its own, not merely reloaded the old state.
        const long long before = checkpoint_units_done(read_file(dir_ + "/ck"));
        ChildSetup setup;
        setup.dir = dir_;
        ChildProcess run(kBin, args, setup);
        if (!await_checkpoint_progress(run, dir_ + "/ck", before).empty()) {
            // A resumed run that finished before saving more: nothing to stop.
            const RunResult finished = run.wait();
            ASSERT_EQ(finished.exit_status, 0) << finished.err;
            // Finishing early is acceptable only for a resumed run; if the first pass got here,
            // nothing would have been interrupted and the test would prove nothing.
            ASSERT_GT(before, 0) << "the first run was never stopped";
            break;
        }
        run.send(SIGTERM);
        const RunResult stopped = run.wait();
        if (stopped.exit_status == 0) break;  // finished before the signal came
        // Status 3 is what a run stopped by the signal returns, as opposed to 0 for one that
        // reached its end.
        ASSERT_EQ(stopped.exit_status, 3) << stopped.err;
    }
    // No --checkpoint-every this time: this run is meant to reach the end.
    std::vector<std::string> args = {"--threads", "4"};
    args.insert(args.end(), resumable.begin(), resumable.end());
    const RunResult r = run_in(dir_, args);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, whole.out);
    EXPECT_TRUE(read_file(dir_ + "/got.tsv") == read_file(dir_ + "/want.tsv"));
    EXPECT_TRUE(read_file(dir_ + "/gotb.tsv") == read_file(dir_ + "/wantb.tsv"));
    EXPECT_TRUE(read_file(dir_ + "/gotm.tsv") == read_file(dir_ + "/wantm.tsv"));
}

TEST_F(PowerRun, UsageErrorsWriteNothing) {
    // Content that a rejected command line must leave as it was. With parameter.txt it makes the
    // two directory entries expected after every case.
    write_file(dir_ + "/old.tsv", "earlier\n");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // A missing name, an option where the name belongs, the input as output, and two outputs
    // sharing a file, once under different spellings ("old.tsv" and "./old.tsv"), so comparing the
    // names as text would not be enough.
    const Case cases[] = {
        {{"--power"}, "admixsweep: option '--power' needs a file name\n"},
        {{"--power", "--breakdown", "b.tsv", "parameter.txt"},
         "admixsweep: option '--power' needs a file name, found the option '--breakdown'\n"},
        {{"--power", "parameter.txt", "parameter.txt"},
         "admixsweep: the --power file 'parameter.txt' is the parameter file 'parameter.txt'; "
         "writing it would destroy the input\n"},
        {{"--power", "old.tsv", "--breakdown", "./old.tsv", "parameter.txt"},
         "admixsweep: the --power file 'old.tsv' and the --breakdown file './old.tsv' are the same "
         "file; each output needs a file of its own\n"},
        {{"--power", "old.tsv", "--record", "old.tsv", "parameter.txt"},
         "admixsweep: the --record file 'old.tsv' and the --power file 'old.tsv' are the same "
         "file; each output needs a file of its own\n"},
    };
    for (const Case& c : cases) {
        const RunResult r = run_in(dir_, c.args);
        EXPECT_EQ(r.exit_status, 2) << c.args[0];
        // Only the first line of the error output is compared, line feed included. Without any
        // line feed, npos + 1 wraps to 0, the substring is empty and the check fails.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.message);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(read_file(dir_ + "/old.tsv"), "earlier\n");
        EXPECT_EQ(dir_entries(dir_).size(), 2u) << "a file was written";
    }
}

TEST_F(PowerRun, DryRunChecksTheFileAndWritesNothing) {
    const RunResult r = run_in(dir_, {"--dry-run", "--power", "p.tsv", "parameter.txt"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // The leading line feed requires the estimate to begin a line of its own, after at least one
    // other line.
    EXPECT_NE(r.out.find("\nestimate\t"), std::string::npos) << r.out;
    EXPECT_EQ(dir_entries(dir_).size(), 1u);
    // The clash of output and input is refused with the usage status even though a dry run would
    // not write the table.
    const RunResult clash =
        run_in(dir_, {"--dry-run", "--power", "parameter.txt", "parameter.txt"});
    EXPECT_EQ(clash.exit_status, 2) << clash.err;
}

}  // namespace
