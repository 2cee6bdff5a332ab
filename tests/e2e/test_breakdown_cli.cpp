// --breakdown and --plot end to end: the files the program writes, the report
// line it still prints alone, and how it fails when a file (these, or the
// --record file) cannot be written.

#include <gtest/gtest.h>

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

TEST(BreakdownCli, SameFilesForEveryThreadCount) {
    const std::string dir = make_temp_dir();
    const std::string input = kFixtures + "/good/raising.txt";
    std::string tsv, svg;
    for (const char* threads : {"1", "3", "16"}) {
        const RunResult r = run_program(kBin, {"--threads", threads, "--plot=" + dir + "/p.svg",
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
