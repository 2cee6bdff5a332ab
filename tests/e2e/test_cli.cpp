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

// The path handed to the program is also handed to warnings_of, because a warning begins with the
// file name as it was given on the command line. A fixture that draws warnings must still exit
// with 0 and print its report line.
TEST(Cli, GoodFixturesMatchIndependentReference) {
    for (const auto& g : admixsweep_test::kGoodFixtures) {
        const std::string path = kFixtures + "/good/" + g.name + ".txt";
        // Status, standard error and standard output are compared separately. The status check
        // prints r.err on failure, so an unexpected refusal shows its reason.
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
    // Drops exactly one character, so the fixture has to end in a line feed for this case to mean
    // what its name says.
    std::string no_final_lf = base.substr(0, base.size() - 1);
    std::string comments = base;
    // The loop condition stores each match in at, and the loop ends when find returns npos. The
    // replacement holds " 2.0" but no " 2\n", so replaced text is not matched again, and stepping
    // on by 3 is enough. A range ending in " 2" then ends in " 2.0   # two values".
    for (std::string::size_type at = 0; (at = comments.find(" 2\n", at)) != std::string::npos;)
        comments.replace(at, 3, " 2.0   # two values\n"), at += 3;
    std::string blank = base;
    // Puts two empty lines and one line of three spaces in front of the range. The text "200 1000
    // 2" must occur in the fixture, since insert throws out_of_range when find returns npos.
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
    // The cases share one directory and one file name, so each run reads the text written just
    // before it through the default parameter.txt.
    std::string dir = make_temp_dir();
    for (const auto& c : cases) {
        write_file(dir + "/parameter.txt", c.text);
        RunResult r = run_program(kBin, {}, dir);
        EXPECT_EQ(r.exit_status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, kSmallLine) << c.name;
    }
    // The file goes first because rmdir removes only an empty directory.
    std::remove((dir + "/parameter.txt").c_str());
    rmdir(dir.c_str());
}

TEST(Cli, CommandLine) {
    RunResult help = run_program(kBin, {"--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.out.find("Usage: admixsweep"), std::string::npos);
    for (const char* option :
         {"--record FILE", "--dry-run", "--strict", "-h, --help", "-V, --version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_NE(help.out.find("every warning about the parameter file is an error"),
              std::string::npos);
    RunResult version = run_program(kBin, {"--version"});
    EXPECT_EQ(version.exit_status, 0);
    // The version macro must be a string literal, as it is joined to its neighbours by literal
    // concatenation. The comparison covers the whole output, so a change to the licence text has
    // to be made here too.
    EXPECT_EQ(version.out, "admixsweep " ADMIXSWEEP_VERSION
                           "\n"
                           "Copyright (c) 2026 The admixsweep developers\n"
                           "License MIT: <https://opensource.org/licenses/MIT>.\n"
                           "This is free software: you are free to change and redistribute it.\n"
                           "There is NO WARRANTY, to the extent permitted by law.\n");
    EXPECT_EQ(version.err, "");
    // The short options are held against the output of the long ones, not against a second copy of
    // the text.
    EXPECT_EQ(run_program(kBin, {"-h"}).out, help.out);
    EXPECT_EQ(run_program(kBin, {"-V"}).out, version.out);

    // Rows with two initialisers leave mentions null and have the whole of standard error
    // compared. Rows with three give only a prefix and a value that must appear somewhere in the
    // message.
    const struct {
        std::vector<std::string> args;
        const char* err;
        // Where the wording may change: the start of the message and the value
        // it names, in place of the whole of standard error.
        const char* mentions = nullptr;
    } bad[] = {
        {{"--bogus"}, "admixsweep: unknown option '--bogus'\nTry 'admixsweep --help'.\n"},
        {{"a.txt", "b.txt"},
         "admixsweep: only one parameter file may be given\nTry 'admixsweep --help'.\n"},
        {{"--threads", "0"},
         "admixsweep: invalid thread count '0' (expected a whole number from 1 to 4096)\nTry "
         "'admixsweep --help'.\n"},
        // Just past the largest thread count, and other values that are not counts.
        {{"--threads", "4097"}, "admixsweep: ", "4097"},
        {{"--threads=4097"}, "admixsweep: ", "4097"},
        {{"--threads", "-1"}, "admixsweep: ", "-1"},
        {{"--threads", "18446744073709551617"}, "admixsweep: ", "18446744073709551617"},
        {{"--threads", "4096x"}, "admixsweep: ", "4096x"},
        {{"--threads", "2.5"}, "admixsweep: ", "2.5"},
        {{"--threads="}, "admixsweep: ", "thread"},
        {{"--threads"}, "admixsweep: option '--threads' needs a value\nTry 'admixsweep --help'.\n"},
        {{"--threads", "--quiet"},
         "admixsweep: option '--threads' needs a value\nTry 'admixsweep --help'.\n"},
        {{"-x", "a.txt"}, "admixsweep: unknown option '-x'\nTry 'admixsweep --help'.\n"},
        {{"--quiet=1"}, "admixsweep: option '--quiet' takes no value\nTry 'admixsweep --help'.\n"},
        {{"--", "a.txt", "--quiet"},
         "admixsweep: only one parameter file may be given\nTry 'admixsweep --help'.\n"},
    };
    // The count 18446744073709551617 is 2^64 + 1, which would wrap to 1 in 64-bit unsigned
    // arithmetic and pass for a valid count. The row requires it to be refused with its digits
    // quoted.
    for (const auto& b : bad) {
        const std::string what = b.args.size() > 1 ? b.args[0] + " " + b.args[1] : b.args[0];
        RunResult r = run_program(kBin, b.args);
        // Status 2 marks a mistake in the command line, while a parameter file that cannot be
        // opened or read gives 1 in the tests below.
        EXPECT_EQ(r.exit_status, 2) << what;
        EXPECT_EQ(r.out, "") << what;
        if (b.mentions == nullptr) {
            EXPECT_EQ(r.err, b.err) << what;
        } else {
            // Calling rfind with position 0 can match only at the start of the string, so a result
            // of 0 means that r.err begins with b.err.
            EXPECT_EQ(r.err.rfind(b.err, 0), 0u) << what << ": " << r.err;
            EXPECT_NE(r.err.find(b.mentions), std::string::npos) << what << ": " << r.err;
        }
    }
}

// Command lines that run: thread counts at both ends of the allowed range, and
// file names that look like options. A lone "-" is a file of that name, not
// standard input (standard input is empty here, so reading it would fail), and
// after "--" every argument is a file name.
TEST(Cli, ThreadCountLimitsAndFileNames) {
    const std::string dir = make_temp_dir();
    const std::string small = read_file(kFixtures + "/good/small.txt");
    // Hides the kSmallLine of the using-declaration inside this test.
    const char* const kSmallLine = "0.113091, 0.097141\n";
    const struct {
        std::vector<std::string> args;
        const char* file;  // written with the small fixture before the run (nullptr: none)
        int status;
        const char* out;
        const char* err;
    } cases[] = {
        {{"--threads", "4096", "--quiet", "small.txt"}, "small.txt", 0, kSmallLine, ""},
        {{"--threads=4096", "small.txt"}, "small.txt", 0, kSmallLine, ""},
        {{"--threads", "1", "small.txt"}, "small.txt", 0, kSmallLine, ""},
        {{"-"}, "-", 0, kSmallLine, ""},
        {{"--", "-"}, "-", 0, kSmallLine, ""},
        {{"--", "--quiet"}, "--quiet", 0, kSmallLine, ""},
        {{"-"}, nullptr, 1, "", "admixsweep: cannot open '-': No such file or directory\n"},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const auto& a : c.args) what += a + " ";
        // The test writes through the full path, while the program gets the bare name and finds it
        // through its working directory. This is how a file called "-" or "--quiet" reaches it
        // with no directory in front.
        if (c.file != nullptr) write_file(dir + "/" + c.file, small);
        RunResult r = run_program(kBin, c.args, dir);
        EXPECT_EQ(r.exit_status, c.status) << what << r.err;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.err, c.err) << what;
        // Needed between cases and not just for tidiness: the last row expects "-" to be missing,
        // although two earlier rows create a file of that name.
        if (c.file != nullptr) std::remove((dir + "/" + c.file).c_str());
    }
    rmdir(dir.c_str());
}

TEST(Cli, DoubleDashEndsTheOptions) {
    // After "--" a name that looks like an option is the parameter file.
    const std::string dir = make_temp_dir();
    write_file(dir + "/--quiet", read_file(kFixtures + "/good/small.txt"));
    // The thread count stands before "--" and is still read as an option, so the marker affects
    // only what follows it.
    RunResult r = run_program(kBin, {"--threads", "2", "--", "--quiet"}, dir);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, "0.113091, 0.097141\n");
    std::remove((dir + "/--quiet").c_str());
    rmdir(dir.c_str());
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
        // Removes the previous case's file, so a row with empty text runs with no parameter file
        // at all.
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
