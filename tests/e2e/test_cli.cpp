// The built program run on fixture files: standard output, standard error and
// exit status.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/run_program.h"

namespace {

using admixsweep_test::kBin;
using admixsweep_test::kFixtures;
using admixsweep_test::kSmallFixture;
using admixsweep_test::kSmallLine;
using admixsweep_test::with_crlf;

TEST(Cli, GoodFixturesMatchIndependentReference) {
    for (const auto& g : admixsweep_test::kGoodFixtures) {
        const std::string path = kFixtures + "/good/" + g.name + ".txt";
        RunResult r = run_program(kBin, {path});
        EXPECT_EQ(r.exit_status, 0) << g.name << ": " << r.err;
        EXPECT_EQ(r.err, admixsweep_test::warnings_of(g, path)) << g.name;
        EXPECT_EQ(r.out, g.line) << g.name;
    }
}

TEST(Cli, ExampleFileInWorkingDirectory) {
    // No arguments: parameter.txt of the working directory.
    RunResult r = run_program(kBin, {}, EXAMPLES_DIR);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "0.094813, 0.075479\n");
}

// Rewrites of the small fixture that the reading rules must treat alike.
TEST(Cli, LayoutQuirksGiveTheSameLine) {
    const std::string base = read_file(kSmallFixture);
    std::string no_final_lf = base.substr(0, base.size() - 1);
    std::string comments = base;
    for (std::string::size_type at = 0; (at = comments.find(" 2\n", at)) != std::string::npos;)
        comments.replace(at, 3, " 2.0   # two values\n"), at += 3;
    std::string blank = base;
    blank.insert(blank.find("200 1000 2"), "\n\n   \n");
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"CRLF", with_crlf(base)},
        {"no final line feed", no_final_lf},
        {"CRLF, no final line feed", with_crlf(no_final_lf)},
        {"counts as 2.0 with comments", comments},
        {"blank lines before a range", blank},
        {"text after line 32", base + "notes\nmore notes\n"},
    };
    std::string dir = make_temp_dir();
    for (const auto& c : cases) {
        write_file(dir + "/parameter.txt", c.text);
        RunResult r = run_program(kBin, {}, dir);
        EXPECT_EQ(r.exit_status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, kSmallLine) << c.name;
    }
    std::remove((dir + "/parameter.txt").c_str());
    rmdir(dir.c_str());
}

TEST(Cli, CommandLine) {
    RunResult help = run_program(kBin, {"--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.out.find("Usage: admixsweep"), std::string::npos);
    RunResult version = run_program(kBin, {"--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out.rfind("admixsweep ", 0), 0u);

    const struct {
        std::vector<std::string> args;
        const char* err;
    } bad[] = {
        {{"--bogus"}, "admixsweep: unknown option '--bogus'\nTry 'admixsweep --help'.\n"},
        {{"a.txt", "b.txt"},
         "admixsweep: only one parameter file may be given\nTry 'admixsweep --help'.\n"},
        {{"--threads", "0"},
         "admixsweep: invalid thread count '0' (expected a whole number from 1 to 4096)\nTry "
         "'admixsweep --help'.\n"},
    };
    for (const auto& b : bad) {
        RunResult r = run_program(kBin, b.args);
        EXPECT_EQ(r.exit_status, 2) << b.args[0];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, b.err);
    }
}

TEST(Cli, ErrorsGoToStandardErrorOnly) {
    std::string dir = make_temp_dir();
    const struct {
        const char* name;
        std::string text;  // empty name of file: none is written
        const char* err;
    } cases[] = {
        {"missing file", "",
         "admixsweep: cannot open 'parameter.txt': No such file or directory\n"},
        {"ends early", "header\n0 1 2\ntext\n",
         "parameter.txt:4: file ends before parameter 2 (g)\n"},
        {"empty grid", read_file(kSmallFixture).replace(0, 0, ""), nullptr},
    };
    for (const auto& c : cases) {
        std::remove((dir + "/parameter.txt").c_str());
        std::string text = c.text;
        if (c.err == nullptr) text.replace(text.find("0.1 0.9 3"), 9, "0.1 0.9 0");
        if (!text.empty()) write_file(dir + "/parameter.txt", text);
        RunResult r = run_program(kBin, {}, dir);
        EXPECT_EQ(r.exit_status, 1) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        if (c.err)
            EXPECT_EQ(r.err, c.err) << c.name;
        else
            EXPECT_EQ(r.err,
                      "parameter.txt:30: parameter 15 (h(1)): count 0 gives an empty grid; every "
                      "count must be at least 1\n");
    }
    std::remove((dir + "/parameter.txt").c_str());
    rmdir(dir.c_str());
}

}  // namespace
