// --breakdown and --plot end to end: the files the program writes, the report
// line it still prints alone, and how it fails when a file (these, or the
// --record file) cannot be written.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/run_program.h"
#include "support/text_shape.h"

namespace {

using admixsweep_test::kBin;
using admixsweep_test::kFixtures;
using admixsweep_test::kSmallFixture;
using admixsweep_test::kSmallLine;

// The expected tables come from tests/reference/breakdown_ref.py, an
// independent point-by-point transcription of the sweep.
TEST(BreakdownCli, TableMatchesTheIndependentReference) {
    for (const auto& g : admixsweep_test::kGoodFixtures) {
        const std::string dir = make_temp_dir();
        const std::string path = kFixtures + "/good/" + g.name + ".txt";
        const RunResult r = run_program(kBin, {"--breakdown", dir + "/b.tsv", path});
        EXPECT_EQ(r.exit_status, 0) << g.name << ": " << r.err;
        EXPECT_EQ(r.out, g.line) << g.name;
        EXPECT_EQ(r.err, admixsweep_test::warnings_of(g, path)) << g.name;
        EXPECT_EQ(read_file(dir + "/b.tsv"), read_file(kFixtures + "/breakdown/" + g.name + ".tsv"))
            << g.name;
    }
}

// Extra critical values, one of them from a level: rows for each, in the
// order given, and the report line as without them. The reference gets the
// level's critical value as a number (29.716785489763062, the upper 5e-8
// point of chi-square with one degree of freedom).
TEST(BreakdownCli, ExtraCriticalValuesAddTheirRows) {
    const std::string dir = make_temp_dir();
    ASSERT_STREQ(admixsweep_test::kGoodFixtures[2].name, "edges");
    const std::string input = kFixtures + "/good/edges.txt";
    for (const std::vector<std::string>& extra : std::vector<std::vector<std::string>>{
             {"--critical", "1.5", "--critical=20", "--alpha", "5e-8"},
             {"--critical=1.5", "--critical", "3.8414", "--critical", "20", "--alpha=5e-8",
              "--critical", "29.716785489763062"}}) {
        std::vector<std::string> args = extra;
        args.insert(args.end(), {"--breakdown", dir + "/b.tsv", input});
        const RunResult r = run_program(kBin, args);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.out, "0.280285, 0.292438\n");
        // Only the fixture's warnings about theta and N (kGoodFixtures[2]).
        EXPECT_EQ(r.err, admixsweep_test::warnings_of(admixsweep_test::kGoodFixtures[2], input));
        EXPECT_EQ(read_file(dir + "/b.tsv"),
                  read_file(kFixtures + "/breakdown/edges-critical.tsv"));
    }
}

// The table read as a user reads it: for every parameter and critical value
// the rows sum to the same counts (the whole grid's), the directions add up
// to the discordant count on every row, at 3.8414 and 6.6345 the sums over
// the grid's points are the report line, and alpha is given for the critical
// value of --alpha alone.
TEST(BreakdownCli, RowsOfEveryParameterSumToTheWholeGrid) {
    const std::string dir = make_temp_dir();
    const RunResult r = run_program(kBin, {"--alpha", "1e-3", "--critical", "0.5", "--breakdown",
                                           dir + "/b.tsv", kFixtures + "/good/raising.txt"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::istringstream table(read_file(dir + "/b.tsv"));
    std::string line;
    std::getline(table, line);  // the header
    // sums[critical][parameter] = {points, discordant, spurious, masked, undefined}
    std::map<std::string, std::map<int, std::array<long long, 5>>> sums;
    std::map<std::string, std::string> alpha;  // by critical value
    int rows = 0;
    while (std::getline(table, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
        if (!line.empty() && line.back() == '\t') f.push_back("");  // an empty last column
        ASSERT_EQ(f.size(), 14u) << line;
        alpha[f[6]] = f[13];
        std::array<long long, 5>& s = sums[f[6]][std::stoi(f[0])];
        for (int c = 0; c < 5; ++c) s[c] += std::stoll(f[7 + c]);
        EXPECT_EQ(std::stoll(f[8]), std::stoll(f[9]) + std::stoll(f[10]) + std::stoll(f[11]))
            << line;
        ++rows;
    }
    EXPECT_GT(rows, 4 * 16);
    ASSERT_EQ(sums.size(), 4u);
    EXPECT_EQ(alpha,
              (std::map<std::string, std::string>{
                  {"3.8414", ""}, {"6.6345", ""}, {"0.5", ""}, {"10.827566170662733", "0.001"}}));
    double proportion[2] = {0, 0};
    for (const auto& [critical, by_parameter] : sums) {
        ASSERT_EQ(by_parameter.size(), 16u) << critical;
        const std::array<long long, 5>& first = by_parameter.begin()->second;
        for (const auto& [k, s] : by_parameter) EXPECT_EQ(s, first) << critical << " " << k;
        if (critical == "3.8414") proportion[0] = static_cast<double>(first[1]) / first[0];
        if (critical == "6.6345") proportion[1] = static_cast<double>(first[1]) / first[0];
    }
    char report[64];
    std::snprintf(report, sizeof report, "%lf, %lf\n", proportion[0], proportion[1]);
    EXPECT_EQ(r.out, report);
}

// The options' errors are command-line errors: exit status 2, nothing run.
TEST(BreakdownCli, BadCriticalValuesAndLevelsAreABadCommandLine) {
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--critical", "0"}, "invalid critical value '0' (expected a finite number above 0)"},
        {{"--critical=-2"}, "invalid critical value '-2' (expected a finite number above 0)"},
        {{"--critical", "inf"}, "invalid critical value 'inf' (expected a finite number above 0)"},
        {{"--critical", "nan"}, "invalid critical value 'nan' (expected a finite number above 0)"},
        {{"--critical", "1e400"},
         "invalid critical value '1e400' (expected a finite number above 0)"},
        {{"--critical"}, "option '--critical' needs a number"},
        // The next argument is the value, even when it looks like an option.
        {{"--critical", "-1"}, "invalid critical value '-1' (expected a finite number above 0)"},
        {{"--alpha", "--quiet"},
         "invalid significance level '--quiet' (expected a number above 0 and below 1)"},
        {{"--breakdown", "--critical", "3"},
         "option '--breakdown' needs a file name, found the option '--critical'"},
        {{"--alpha", "0"},
         "invalid significance level '0' (expected a number above 0 and below 1)"},
        {{"--alpha=1"}, "invalid significance level '1' (expected a number above 0 and below 1)"},
        {{"--alpha", "0.05x"},
         "invalid significance level '0.05x' (expected a number above 0 and below 1)"},
        {{"--alpha="}, "option '--alpha' needs a number"},
        {{"--critical", "1", "--critical", "2", "--critical", "3", "--alpha", "0.2", "--alpha",
          "0.3", "--alpha", "0.4", "--critical", "5"},
         "too many critical values (at most 6 besides 3.8414 and 6.6345)"},
    };
    const std::string input = kFixtures + "/good/small.txt";
    for (const auto& c : cases) {
        std::vector<std::string> args = {input};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run_program(kBin, args);
        EXPECT_EQ(r.exit_status, 2) << c.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "admixsweep: " + c.err + "\nTry 'admixsweep --help'.\n");
    }
}

TEST(BreakdownCli, SameFilesForEveryThreadCount) {
    const std::string dir = make_temp_dir();
    const std::string input = kFixtures + "/good/raising.txt";
    std::string tsv, svg;
    for (const char* threads : {"1", "3", "16"}) {
        const RunResult r =
            run_program(kBin, {"--threads", threads, "--plot=" + dir + "/p.svg", "--alpha", "1e-3",
                               "--breakdown=" + dir + "/b.tsv", input});
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_EQ(r.out, "0.159451, 0.116428\n");
        // The picture names the day of the run, which may change between runs.
        const std::string picture =
            admixsweep_test::replace_shape(read_file(dir + "/p.svg"), "####-##-##", "DATE");
        if (tsv.empty()) {
            tsv = read_file(dir + "/b.tsv");
            svg = picture;
            continue;
        }
        EXPECT_EQ(read_file(dir + "/b.tsv"), tsv) << threads << " threads";
        EXPECT_EQ(picture, svg) << threads << " threads";
    }
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("</svg>\n"), std::string::npos);
}

TEST(BreakdownCli, WithoutTheOptionsNothingIsWritten) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/parameter.txt", read_file(kSmallFixture));
    const RunResult r = run_program(kBin, {}, dir);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, kSmallLine);
    EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"parameter.txt"});
}

TEST(BreakdownCli, FilesThatCannotBeWrittenFailTheRun) {
    const std::string dir = make_temp_dir();
    const std::string input = kSmallFixture;
    const std::string missing = dir + "/no/such/dir/b.tsv";
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--breakdown", missing, input},
         "admixsweep: cannot open '" + missing + "' for writing: No such file or directory\n"},
        {{"--plot", missing, input},
         "admixsweep: cannot open '" + missing + "' for writing: No such file or directory\n"},
        {{"--breakdown", dir, input},
         "admixsweep: cannot open '" + dir + "' for writing: Is a directory\n"},
        {{"--breakdown", "/dev/full", input},
         "admixsweep: error writing '/dev/full': No space left on device\n"},
        {{"--breakdown", dir + "/b.tsv", "--plot", "/dev/full", input},
         "admixsweep: error writing '/dev/full': No space left on device\n"},
        // The record, opened and written the same way; also after a dry run.
        {{"--record", missing, input},
         "admixsweep: cannot open '" + missing + "' for writing: No such file or directory\n"},
        {{"--record", dir, input},
         "admixsweep: cannot open '" + dir + "' for writing: Is a directory\n"},
        {{"--record", "/dev/full", input},
         "admixsweep: error writing '/dev/full': No space left on device\n"},
        {{"--dry-run", "--record", "/dev/full", input},
         "admixsweep: error writing '/dev/full': No space left on device\n"},
    };
    for (const auto& c : cases) {
        const RunResult r = run_program(kBin, c.args);
        EXPECT_EQ(r.exit_status, 1) << c.err;
        EXPECT_EQ(r.out, "") << c.err;  // no report line (or listing) from a failed run
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(BreakdownCli, BadParameterFileCreatesNoOutputFile) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/parameter.txt", "header\n0.1 0.9 3\n");
    const RunResult r = run_program(kBin, {"--breakdown", "b.tsv", "--plot", "p.svg"}, dir);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"parameter.txt"});
}

TEST(BreakdownCli, OptionWithoutFileNameIsABadCommandLine) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--breakdown"},
                                               {"--breakdown="},
                                               {"--plot"},
                                               {"--plot="},
                                               {"--record"},
                                               {"--record="},
                                               {"--breakdown", "--quiet"}}) {
        const RunResult r = run_program(kBin, args);
        const std::string option = args[0].substr(0, args[0].find('='));
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(r.out, "");
        // An option in place of the file name is named: the name was forgotten.
        const std::string found =
            args.size() > 1 ? ", found the option '" + args[1] + "'" : std::string();
        EXPECT_EQ(r.err, "admixsweep: option '" + option + "' needs a file name" + found +
                             "\nTry 'admixsweep --help'.\n");
    }
}

}  // namespace
