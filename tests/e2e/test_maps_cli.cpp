// The two-parameter maps through the built program: the same table for every
// thread count and after interrupted, resumed runs; every map's rows and
// columns summing to the breakdown; the option errors; the limit on every
// pair; the outputs' clash check.

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/checkpoint_watch.h"
#include "support/run_program.h"

namespace {

const std::string kBin = ADMIXSWEEP_BIN;
const std::string kExamples = EXAMPLES_DIR;
const std::string kFixtures = FIXTURE_DIR;

std::vector<std::vector<std::string>> tsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream f(line);
        std::string field;
        while (std::getline(f, field, '\t')) fields.push_back(field);
        if (!line.empty() && line.back() == '\t') fields.push_back("");  // an empty last column
        rows.push_back(fields);
    }
    return rows;
}

// Each test gets a directory of its own holding a copy of the example as grid.txt. TearDown
// removes the whole tree, so tests may leave outputs and checkpoints behind, and may rewrite
// grid.txt without touching the example.
class MapsCli : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = make_temp_dir();
        write_file(dir_ + "/grid.txt", read_file(kExamples + "/parameter.txt"));
    }
    void TearDown() override { remove_tree(dir_); }
    // Appends the parameter file as the last argument, so args must not end in an option still
    // waiting for its value, which would take "grid.txt" as that value. The vector is a copy, so
    // the caller's list can be used again.
    RunResult run(std::vector<std::string> args) {
        args.push_back("grid.txt");
        return run_program(kBin, args, dir_);
    }
    std::string dir_;
};

// Mixes "--map X:Y" with "--map=X:Y" and includes h2:h1 and N:g, whose parameters stand in the
// reverse of file order. The names h1 and f11 on the command line come back as h(1) and f1(1) in
// the tables.
const std::vector<std::string> kMaps = {"--map", "t:p2",  "--map=h1:N", "--map", "f11:theta",
                                        "--map", "h2:h1", "--map",      "N:g"};

// Every cell's counts sum, over each row and each column of a map, to the
// breakdown's row of that index; the table is the same for 1 and 5 threads.
TEST_F(MapsCli, RowsAndColumnsSumToTheBreakdownForEveryThreadCount) {
    std::vector<std::string> args = kMaps;
    for (const char* a : {"--alpha", "5e-8", "--breakdown", "b.tsv", "--maps", "m1.tsv",
                          "--threads", "1", "--quiet"})
        args.push_back(a);
    RunResult one = run(args);
    ASSERT_EQ(one.exit_status, 0) << one.err;
    args[args.size() - 4] = "m5.tsv";
    args[args.size() - 2] = "5";
    RunResult five = run(args);
    ASSERT_EQ(five.exit_status, 0) << five.err;
    EXPECT_EQ(one.out, five.out);
    const std::string maps = read_file(dir_ + "/m1.tsv");
    EXPECT_TRUE(maps == read_file(dir_ + "/m5.tsv"));

    // breakdown[(symbol, index, critical)] = (points, discordant, spurious, masked, undefined)
    using Key = std::tuple<std::string, std::string, std::string>;
    std::map<Key, std::vector<long long>> breakdown, sums;
    const auto b = tsv(read_file(dir_ + "/b.tsv"));
    ASSERT_GT(b.size(), 1u);
    for (std::size_t i = 1; i < b.size(); ++i)
        breakdown[{b[i][1], b[i][2], b[i][6]}] = {std::stoll(b[i][7]), std::stoll(b[i][8]),
                                                  std::stoll(b[i][9]), std::stoll(b[i][10]),
                                                  std::stoll(b[i][11])};
    const auto m = tsv(maps);
    ASSERT_EQ(m[0],
              (std::vector<std::string>{"x_symbol", "x_index", "x_value", "y_symbol", "y_index",
                                        "y_value", "critical", "points", "discordant", "spurious",
                                        "masked", "undefined", "proportion", "alpha"}));
    // t:p2 3 x 3, h(1):N 3 x 3, f1(1):theta 2 x 3, h(2):h(1) 3 x 3, N:g 3 x 3; three
    // critical values.
    ASSERT_EQ(m.size(), 1u + 3 * (9 + 9 + 6 + 9 + 9));
    std::map<std::string, int> rows_per_map;
    for (std::size_t i = 1; i < m.size(); ++i) {
        const std::string pair = m[i][0] + ":" + m[i][3];
        ++rows_per_map[pair];
        for (int axis = 0; axis < 2; ++axis) {
            std::vector<long long>& s =
                sums[{pair + "/" + m[i][3 * axis], m[i][3 * axis + 1], m[i][6]}];
            s.resize(5);
            for (int c = 0; c < 5; ++c) s[c] += std::stoll(m[i][7 + c]);
        }
    }
    EXPECT_EQ(rows_per_map.size(), 5u);
    EXPECT_EQ(rows_per_map["t:p2"], 27);
    EXPECT_EQ(rows_per_map["f1(1):theta"], 18);
    for (const auto& [key, s] : sums) {
        const std::string symbol = std::get<0>(key).substr(std::get<0>(key).find('/') + 1);
        const auto& want = breakdown[{symbol, std::get<1>(key), std::get<2>(key)}];
        EXPECT_EQ(s, want) << std::get<0>(key) << " index " << std::get<1>(key) << " critical "
                           << std::get<2>(key);
    }
}

TEST_F(MapsCli, OptionErrors) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--map", "t:T", "--maps", "m.tsv"},
         "admixsweep: invalid map 't:T': unknown parameter 'T' (expected t, g, theta, N, p1, q1, "
         "p2, q2, f01, f11, f21, f02, f12, f22, h1 or h2)\n"},
        {{"--map", "h1:h(1)", "--maps", "m.tsv"},
         "admixsweep: invalid map 'h1:h(1)': the two parameters must differ\n"},
        {{"--map", "t-g", "--maps", "m.tsv"},
         "admixsweep: invalid map 't-g' (expected X:Y, two parameter symbols)\n"},
        {{"--maps", "m.tsv", "--map="},
         "admixsweep: option '--map' needs X:Y, two parameter symbols\n"},
        {{"--map", "t:g"},
         "admixsweep: option '--map' needs '--maps FILE' or '--maps-plot FILE'\n"},
        {{"--maps", "o.tsv", "--maps-plot", "o.tsv"},
         "admixsweep: the --maps-plot file 'o.tsv' and the --maps file 'o.tsv' are the same "
         "file; each output needs a file of its own\n"},
        {{"--maps", "grid.txt"},
         "admixsweep: the --maps file 'grid.txt' is the parameter file 'grid.txt'; writing it "
         "would destroy the input\n"},
    };
    for (const auto& c : cases) {
        RunResult r = run(c.args);
        EXPECT_EQ(r.exit_status, 2) << r.err;
        EXPECT_EQ(r.out, "");
        // The table leaves out the closing hint that these messages share, so it is added here
        // before the full comparison.
        EXPECT_EQ(r.err, std::string(c.message) + "Try 'admixsweep --help'.\n");
    }
    // The file option last, with nothing after it.
    RunResult r = run_program(kBin, {"grid.txt", "--maps"}, dir_);
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, "admixsweep: option '--maps' needs a file name\nTry 'admixsweep --help'.\n");
    // None of the refused commands may leave an output file, not even those that named one.
    EXPECT_TRUE(dir_entries(dir_) == std::vector<std::string>{"grid.txt"});
}

// Without --map: every pair, unless they would be too large.
TEST_F(MapsCli, EveryPairOrAnErrorNamingThePairs) {
    RunResult r = run({"--maps", "all.tsv", "--quiet"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const auto rows = tsv(read_file(dir_ + "/all.tsv"));
    std::map<std::string, int> pairs;
    for (std::size_t i = 1; i < rows.size(); ++i) ++pairs[rows[i][0] + ":" + rows[i][3]];
    EXPECT_EQ(pairs.size(), 120u);

    // h(1) and h(2) with 600 values each: 360000 cells for h1:h2 alone.
    std::string grid = read_file(dir_ + "/grid.txt");
    const std::size_t h1 = grid.rfind("0.2 0.8 3");
    grid.replace(h1, 9, "0.2 0.8 600");
    const std::size_t h2 = grid.rfind("0.2 0.8 3");
    grid.replace(h2, 9, "0.2 0.8 600");
    write_file(dir_ + "/grid.txt", grid);
    // A dry run refuses them as the run does.
    const RunResult dry = run({"--maps", "big.tsv", "--dry-run"});
    EXPECT_EQ(dry.exit_status, 2) << dry.err;
    EXPECT_EQ(dry.out, "");
    r = run({"--maps", "big.tsv"});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dry.err, r.err);
    EXPECT_NE(r.err.find("admixsweep: every pair of the parameters with more than one value (t g "
                         "theta N p1 q1 p2 q2 f01 f11 f21 f02 f12 f22 h1 h2) would make 120 maps "
                         "of "),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("the largest are h1:h2 (360000), t:h1 (1800), t:h2 (1800); choose the "
                         "maps with '--map X:Y'"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(dir_entries(dir_).size(), 2u);  // grid.txt, all.tsv
}

// `grid` (a parameter file) with parameter k's count set to counts[k] and
// every other count to 1. The p2 and q2 factors become 1 to 1: with p1 and
// q1 of one value, other factors would only be cut back to p1 and q1 (which
// the reader warns about).
std::string with_counts(const std::string& grid, const std::map<int, int>& counts) {
    std::istringstream in(grid);
    std::string out, line;
    for (int n = 1; std::getline(in, line); ++n) {
        const int k = n / 2;
        if (n % 2 == 0 && k >= 1 && k <= 16) {
            const auto c = counts.find(k);
            if (k == 7 || k == 8) line = "1 1 1";
            line = line.substr(0, line.rfind(' ')) + " " +
                   std::to_string(c == counts.end() ? 1 : c->second);
        }
        out += line + "\n";
    }
    return out;
}

// Every pair is kept up to 2^18 = 262144 cells in all and refused one cell
// past it. With t, g and h(1) the only levels of more than one value, the
// cells are t*g + t*h1 + g*h1: 4, 6, 26212 make 262144, and 5, 5, 26212 make
// 262145.
TEST_F(MapsCli, EveryPairUpToTheCellLimitButNotOnePast) {
    const std::string example = read_file(dir_ + "/grid.txt");
    write_file(dir_ + "/grid.txt", with_counts(example, {{1, 4}, {2, 6}, {15, 26212}}));
    RunResult r = run({"--maps", "at.tsv", "--quiet", "--threads", "2"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Rows per map, from the x and y symbols (the first and fourth fields).
    const std::string table = read_file(dir_ + "/at.tsv");
    std::map<std::string, int> per_map;
    for (std::size_t at = table.find('\n') + 1; at < table.size(); at = table.find('\n', at) + 1) {
        const std::size_t x_end = table.find('\t', at);
        const std::size_t y = table.find('\t', table.find('\t', x_end + 1) + 1) + 1;
        ++per_map[table.substr(at, x_end - at) + ":" + table.substr(y, table.find('\t', y) - y)];
    }
    // Two rows per cell: 3.8414 and 6.6345.
    EXPECT_EQ(per_map, (std::map<std::string, int>{
                           {"t:g", 2 * 24}, {"t:h(1)", 2 * 104848}, {"g:h(1)", 2 * 157272}}));
    remove_tree(dir_ + "/at.tsv");

    write_file(dir_ + "/grid.txt", with_counts(example, {{1, 5}, {2, 5}, {15, 26212}}));
    r = run({"--maps", "past.tsv", "--quiet"});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "admixsweep: every pair of the parameters with more than one value (t g h1) would "
              "make 3 maps of 262145 cells, more than the 262144 allowed without '--map'; the "
              "largest are t:h1 (131060), g:h1 (131060), t:g (25); choose the maps with '--map "
              "X:Y'\nTry 'admixsweep --help'.\n");
    EXPECT_TRUE(dir_entries(dir_) == std::vector<std::string>{"grid.txt"});
}

// Levels whose values mix numbers and NaN: the p2 and q2 factors of the
// fixture start at -inf, so at p1 = 0 every p2 value is NaN (-inf * 0) and at
// q1 = 0 every q2 value, while the other p1 and q1 values give numbers; p1
// runs down to 0 and q1 up from 0, so NaN comes after the numbers for p2 and
// before them for q2. The table is tests/reference/breakdown_ref.py's
// literal count of every point (its --map mode).
TEST_F(MapsCli, LevelsMixingNumbersAndNaNMatchTheLiteralCount) {
    const std::string want = read_file(kFixtures + "/maps/mixed-nan.tsv");
    // Every point at p1 = 0 is undefined; a value is the range of its
    // numbers, then ";nan".
    for (const char* line :
         {"\np2\t3\t0;nan\tp1\t3\t0\t3.8414\t72\t72\t0\t0\t72\t1.000000\t\n",
          "\np2\t1\t0.40000000000000002;nan\tp1\t1\t0.40000000000000002\t29.716785489763062\t72\t",
          "\nt\t1\t0.20000000000000001\tq2\t2\t0.27000000000000002..0.29999999999999999;nan\t"})
        ASSERT_NE(want.find(line), std::string::npos) << line;
    for (const char* threads : {"1", "3"}) {
        const RunResult r =
            run_program(kBin,
                        {"--map", "p2:p1", "--map", "t:q2", "--map", "h2:p2", "--map", "q2:N",
                         "--alpha", "5e-8", "--maps", "m.tsv", "--quiet", "--threads", threads,
                         kFixtures + "/maps/mixed-nan.txt"},
                        dir_);
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.out, "0.632716, 0.594136\n");
        EXPECT_TRUE(read_file(dir_ + "/m.tsv") == want) << threads << " threads";
    }
}

// Stopped by SIGTERM (progress saved) three times and resumed with other
// thread counts: the same maps as one uninterrupted run.
TEST_F(MapsCli, ResumedFromCheckpointsGivesTheSameMaps) {
    // 2.4e9 points: a few seconds.
    std::string grid = read_file(dir_ + "/grid.txt");
    std::string out;
    std::istringstream in(grid);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (n == 30 || n == 32) line = "0.2 0.8 25";
        if (n == 2 || n == 8) line = line.substr(0, line.rfind(' ')) + " 9";
        out += line + "\n";
    }
    write_file(dir_ + "/grid.txt", out);
    std::vector<std::string> args = kMaps;
    for (const char* a : {"--maps", "want.tsv", "--quiet", "--threads", "4"}) args.push_back(a);
    RunResult want = run(args);
    ASSERT_EQ(want.exit_status, 0) << want.err;
    args = kMaps;
    for (const char* a : {"--maps", "got.tsv", "--quiet", "--checkpoint", "ck"}) args.push_back(a);
    // Each stopped as soon as its checkpoint (saved every few milliseconds)
    // holds more work than it found: some of the grid, never all of it.
    long long saved = 0;
    for (int threads : {1, 3, 2}) {
        std::vector<std::string> a = args;
        for (const std::string& more :
             {std::string("--checkpoint-every"), std::string("0.005"), std::string("--threads"),
              std::to_string(threads), std::string("grid.txt")})
            a.push_back(more);
        ChildSetup setup;
        setup.dir = dir_;
        ChildProcess child(kBin, a, setup);
        ASSERT_EQ(admixsweep_test::await_checkpoint_progress(child, dir_ + "/ck", saved), "");
        child.send(SIGTERM);
        RunResult r = child.wait();
        ASSERT_EQ(r.exit_status, 3) << r.err;
        saved = admixsweep_test::checkpoint_units_done(read_file(dir_ + "/ck"));
    }
    // Another set of maps does not resume from this checkpoint.
    std::vector<std::string> other = {"--map", "t:g", "--maps", "x.tsv", "--checkpoint", "ck"};
    RunResult refused = run(other);
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_NE(refused.err.find("not resuming from this checkpoint: written by a run with the maps "
                               "t:p2 h(1):N f1(1):theta h(2):h(1) N:g; this run's are t:g"),
              std::string::npos)
        << refused.err;
    args.push_back("--threads");
    args.push_back("2");
    RunResult last = run(args);
    ASSERT_EQ(last.exit_status, 0) << last.err;
    EXPECT_EQ(last.out, want.out);
    EXPECT_TRUE(read_file(dir_ + "/got.tsv") == read_file(dir_ + "/want.tsv"));
}

}  // namespace
