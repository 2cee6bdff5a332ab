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

// The fixture table holds the expected output and warnings, and each file is named by its path in
// place of being copied into a work directory. A new fixture needs its file under good/ and its
// entry in the table.
TEST(Cli, GoodFixturesMatchIndependentReference) {
    for (const auto& g : admixsweep_test::kGoodFixtures) {
        const std::string path = kFixtures + "/good/" + g.name + ".txt";
        RunResult r = run_program(kBin, {path});
        EXPECT_EQ(r.exit_status, 0) << g.name << ": " << r.err;
        // The warnings are built from the same path string as the command line, because the
        // messages name the file as it was given. A path spelled another way here would fail the
        // comparison.
        EXPECT_EQ(r.err, admixsweep_test::warnings_of(g, path)) << g.name;
        // The whole of standard output is compared, so the table's line has to carry its final
        // line feed.
        EXPECT_EQ(r.out, g.line) << g.name;
    }
}

TEST(Cli, ExampleFileInWorkingDirectory) {
    // No arguments: parameter.txt of the working directory.
    RunResult r = run_program(kBin, {}, EXAMPLES_DIR);
    // The exit status comes first with standard error as its message, so a failed run shows its
    // reason.
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "0.094813, 0.075479\n");
}

// Rewrites of the small fixture that the reading rules must treat alike.
TEST(Cli, LayoutQuirksGiveTheSameLine) {
    const std::string base = read_file(kSmallFixture);
    // Cuts the last byte without looking at it, so the fixture has to end in a line feed;
    // otherwise the last digit or mark of its text would go instead.
    std::string no_final_lf = base.substr(0, base.size() - 1);
    std::string comments = base;
    // Both steps sit in one statement, joined by a comma, as the loop has no braces. After a
    // replacement the search goes on three characters later, inside the new text. That text holds
    // no further " 2\n", so no count is changed twice and the loop ends.
    for (std::string::size_type at = 0; (at = comments.find(" 2\n", at)) != std::string::npos;)
        comments.replace(at, 3, " 2.0   # two values\n"), at += 3;
    std::string blank = base;
    // Puts two empty lines and one of spaces in front of the range, which moves the rest of the
    // file three lines down. If the fixture loses this range, find gives npos and insert throws,
    // so the test fails and does not run on unchanged text.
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
        // Each case overwrites the same file, and the run without arguments picks it up from its
        // working directory.
        write_file(dir + "/parameter.txt", c.text);
        RunResult r = run_program(kBin, {}, dir);
        EXPECT_EQ(r.exit_status, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, kSmallLine) << c.name;
    }
    // rmdir takes an empty directory, so the file has to go first.
    std::remove((dir + "/parameter.txt").c_str());
    rmdir(dir.c_str());
}

TEST(Cli, CommandLine) {
    // Kept for the comparison with -h further down, as the version's result is with -V.
    RunResult help = run_program(kBin, {"--help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_NE(help.out.find("Usage: admixsweep"), std::string::npos);
    for (const char* option :
         {"--record FILE", "--dry-run", "--strict", "-h, --help", "-V, --version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    // Ties the help text to what --strict does: a warning stops the run before its sweep, as
    // StandardInputAsTheParameterFile checks.
    EXPECT_NE(help.out.find("every warning about the parameter file is an error"),
              std::string::npos);
    RunResult version = run_program(kBin, {"--version"});
    EXPECT_EQ(version.exit_status, 0);
    // The pieces join into one string at compile time, so ADMIXSWEEP_VERSION has to be defined as
    // a string literal. A change to the notice in the program has to be made here too.
    EXPECT_EQ(version.out, "admixsweep " ADMIXSWEEP_VERSION
                           "\n"
                           "Copyright (c) 2026 The admixsweep developers\n"
                           "License MIT: <https://opensource.org/licenses/MIT>.\n"
                           "This is free software: you are free to change and redistribute it.\n"
                           "There is NO WARRANTY, to the extent permitted by law.\n");
    EXPECT_EQ(version.err, "");
    // The short forms are compared with the long forms' output, so the two spellings cannot drift
    // apart while the text itself is free to change.
    EXPECT_EQ(run_program(kBin, {"-h"}).out, help.out);
    EXPECT_EQ(run_program(kBin, {"-V"}).out, version.out);

    // Command lines that must be refused with status 2. The file names in them need not exist,
    // since the expected messages are about the command line. An entry without a third value
    // leaves mentions null and is compared in full.
    const struct {
        std::vector<std::string> args;
        // The whole of standard error when mentions is null, otherwise just its beginning. With
        // "admixsweep: " and "4097", a message passes when it starts with the first and has the
        // second somewhere in it.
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
        // Numbers too close to 0 for a double are not "not above 0".
        {{"--alpha", "1e-400"},
         "admixsweep: invalid significance level '1e-400' (too close to 0 to be represented; "
         "expected a number above 0 and below 1)\nTry 'admixsweep --help'.\n"},
        {{"--critical=1e-400"},
         "admixsweep: invalid critical value '1e-400' (too close to 0 to be represented; expected "
         "a finite number above 0)\nTry 'admixsweep --help'.\n"},
        {{"--checkpoint", "ck", "--max-time", "1e-400"},
         "admixsweep: invalid number of seconds '1e-400' for '--max-time' (too close to 0 to be "
         "represented; expected a number above 0)\nTry 'admixsweep --help'.\n"},
        {{"--checkpoint", "ck", "--max-time", "-1e-400"},
         "admixsweep: invalid number of seconds '-1e-400' for '--max-time' (expected a number "
         "above 0)\nTry 'admixsweep --help'.\n"},
        // Seconds: at most a year (the bound itself runs: ThreadCountLimitsAndFileNames).
        {{"--checkpoint", "ck", "--max-time", "1e10"},
         "admixsweep: invalid number of seconds '1e10' for '--max-time' (at most 31536000, that "
         "is 365 days)\nTry 'admixsweep --help'.\n"},
        {{"--checkpoint", "ck", "--max-time=31536000.001"}, "admixsweep: ", "'31536000.001'"},
        {{"--checkpoint", "ck", "--max-time", "1e300"}, "admixsweep: ", "at most 31536000"},
        {{"--checkpoint", "ck", "--max-time", "inf"}, "admixsweep: ", "at most 31536000"},
        {{"--checkpoint", "ck", "--checkpoint-every", "31536001"},
         "admixsweep: invalid number of seconds '31536001' for '--checkpoint-every' (at most "
         "31536000, that is 365 days)\nTry 'admixsweep --help'.\n"},
        // Like --max-time and --restart, --checkpoint-every needs a checkpoint.
        {{"--checkpoint-every", "5"},
         "admixsweep: option '--checkpoint-every' needs '--checkpoint FILE'\nTry 'admixsweep "
         "--help'.\n"},
        {{"--checkpoint-every=600", "small.txt"}, "admixsweep: ", "needs '--checkpoint FILE'"},
    };
    for (const auto& b : bad) {
        // Two arguments are enough to tell most entries apart in a failure message, as in
        // "--threads 0". The test on the size keeps b.args[1] from being read when there is one
        // argument.
        const std::string what = b.args.size() > 1 ? b.args[0] + " " + b.args[1] : b.args[0];
        RunResult r = run_program(kBin, b.args);
        EXPECT_EQ(r.exit_status, 2) << what;
        EXPECT_EQ(r.out, "") << what;
        if (b.mentions == nullptr) {
            EXPECT_EQ(r.err, b.err) << what;
        } else {
            // rfind with position 0 can match at the very start or not at all, so this tests for a
            // prefix.
            EXPECT_EQ(r.err.rfind(b.err, 0), 0u) << what << ": " << r.err;
            EXPECT_NE(r.err.find(b.mentions), std::string::npos) << what << ": " << r.err;
        }
    }
}

// Command lines that run: thread counts at both ends of the allowed range, and
// file names that look like options. A lone "-" is standard input, also after
// "--" (empty here: /dev/null), and "./-" the file of that name; after "--"
// every other argument is a file name.
TEST(Cli, ThreadCountLimitsAndFileNames) {
    const std::string dir = make_temp_dir();
    const std::string small = read_file(kFixtures + "/good/small.txt");
    // Hides the shared kSmallLine inside this test, because the input here is good/small.txt by
    // its own path. DoubleDashEndsTheOptions expects the same text from the same file, so a change
    // to that fixture touches both.
    const char* const kSmallLine = "0.113091, 0.097141\n";
    // The cases run in order in one directory. For "-" the file of that name is there and holds
    // good input, so the message about <stdin> shows that it was not opened. The last case needs
    // that file to be gone again.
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
        // The largest seconds: a stop a year away, not one that overflows into now.
        {{"--checkpoint", "ck", "--max-time", "31536000", "--checkpoint-every=31536000",
          "small.txt"},
         "small.txt",
         0,
         kSmallLine,
         ""},
        {{"./-"}, "-", 0, kSmallLine, ""},
        {{"-"}, "-", 1, "", "<stdin>:1: file ends before parameter 1 (t)\n"},
        {{"--", "-"}, "-", 1, "", "<stdin>:1: file ends before parameter 1 (t)\n"},
        {{"--", "--quiet"}, "--quiet", 0, kSmallLine, ""},
        {{"./-"}, nullptr, 1, "", "admixsweep: cannot open './-': No such file or directory\n"},
    };
    for (const auto& c : cases) {
        std::string what;
        // Leaves a space at the end, so standard error can follow directly in the failure message.
        for (const auto& a : c.args) what += a + " ";
        if (c.file != nullptr) write_file(dir + "/" + c.file, small);
        RunResult r = run_program(kBin, c.args, dir);
        EXPECT_EQ(r.exit_status, c.status) << what << r.err;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.err, c.err) << what;
        // Without this removal the last case, which expects './-' to be missing, would find the
        // file an earlier case wrote.
        if (c.file != nullptr) std::remove((dir + "/" + c.file).c_str());
    }
    rmdir(dir.c_str());
}

// Runs the program with `args` and standard input from `input` (a pipe when
// `pipe` is set, so that nothing can seek or read it again; else the file
// itself), in `dir`.
RunResult run_with_input(const std::vector<std::string>& args, const std::string& input, bool pipe,
                         const std::string& dir) {
    // The shell gets the program as $0, the input file as $1 and the arguments from $2 on; the
    // quotes keep each one whole. For {"--strict", "-"} with a pipe the script becomes cat "$1" |
    // "$0" "${2}" "${3}". A pipeline's status is that of its last command, so the caller sees the
    // program's status and not cat's.
    std::string script = pipe ? "cat \"$1\" | \"$0\"" : "\"$0\"";
    // The first argument is number 2, hence i + 2. The braces matter from the tenth on: the shell
    // reads $10 as $1 followed by a 0.
    for (std::size_t i = 0; i < args.size(); ++i) script += " \"${" + std::to_string(i + 2) + "}\"";
    // The redirection may follow the arguments. Here the program holds the file itself as standard
    // input, so it can seek in it and can tell that an output would replace it.
    if (!pipe) script += " < \"$1\"";
    std::vector<std::string> sh_args = {"-c", script, kBin, input};
    // Same order as the numbers written into the script; anything put between the input and these
    // would shift them all.
    sh_args.insert(sh_args.end(), args.begin(), args.end());
    return run_program("/bin/sh", sh_args, dir);
}

// "-" reads the parameter file from standard input, once, pipe or file; its
// messages name it "<stdin>", with the line and caret where it can seek.
TEST(Cli, StandardInputAsTheParameterFile) {
    const std::string dir = make_temp_dir();
    const std::string small = read_file(kSmallFixture);
    write_file(dir + "/small.txt", small);
    std::string typo = small;
    // The letter O in place of a zero makes the high value unreadable while the low value still
    // reads as 0.2, which the note after the caret repeats.
    typo.replace(typo.find("0.2 0.8 3"), 9, "0.2 O.8 3");
    write_file(dir + "/typo.txt", typo);
    std::string warned = small;
    warned.replace(warned.find("0 4 2"), 5, "0 60 2");
    write_file(dir + "/warned.txt", warned);
    const char* const kTypo =
        "<stdin>:2: parameter 1 (t): the high value is not a number (expected \"low high "
        "count\"), found 'O.8 3'\n";
    // Added to the message just where the input is a redirected file: the line can be shown once
    // the program can go back to it. The caret follows six spaces, two of indent and four for "0.2
    // ", and so stands under the O. Being a std::string, it can be joined to the plain literal
    // before it.
    const std::string kCaret = std::string(
        "  0.2 O.8 3\n      ^\nnote: the low value was read as 0.2; 'O.8' stands "
        "where the high value should start\n");
    const char* const kWarning =
        "<stdin>:6: warning: parameter 3 (theta): the high value 60 percent is above 50 "
        "percent, which no recombination fraction exceeds (unlinked loci recombine in half the "
        "meioses); it is used as given\n";
    // The line the file gives when named.
    const std::string warned_line = run_program(kBin, {"warned.txt"}, dir).out;
    // The expected line comes from the program, so the piped case shows that both ways of reading
    // agree, not that the numbers are right. An empty line would mean the reference run failed,
    // and there would be nothing to compare with.
    ASSERT_NE(warned_line, "");
    const struct {
        std::vector<std::string> args;
        const char* input;
        // Decides more than the route: the same typo gives the caret when redirected and the bare
        // message when piped.
        bool pipe;
        int status;
        std::string out, err;
    } cases[] = {
        {{"-"}, "small.txt", true, 0, kSmallLine, ""},
        {{"--threads", "2", "--", "-"}, "small.txt", false, 0, kSmallLine, ""},
        {{"-"}, "typo.txt", true, 1, "", kTypo},
        {{"-"}, "typo.txt", false, 1, "", kTypo + kCaret},
        {{"-"}, "warned.txt", true, 0, warned_line, kWarning},
        {{"--strict", "-"},
         "warned.txt",
         true,
         1,
         "",
         kWarning + std::string("admixsweep: --strict: 1 warning about '<stdin>'; no sweep\n")},
        // An output may not replace the file standard input comes from.
        {{"--breakdown", "small.txt", "-"},
         "small.txt",
         false,
         2,
         "",
         "admixsweep: the --breakdown file 'small.txt' is the parameter file '/dev/stdin'; "
         "writing it would destroy the input\nTry 'admixsweep --help'.\n"},
        // A checkpoint reads the parameter file again at the start: refused.
        {{"--checkpoint", "ck", "-"},
         "small.txt",
         true,
         2,
         "",
         "admixsweep: option '--checkpoint' needs a parameter file that can be read again, not "
         "standard input ('-')\nTry 'admixsweep --help'.\n"},
    };
    for (const auto& c : cases) {
        std::string what = std::string(c.input) + (c.pipe ? " piped:" : " redirected:");
        for (const auto& a : c.args) what += " " + a;
        const RunResult r = run_with_input(c.args, c.input, c.pipe, dir);
        EXPECT_EQ(r.exit_status, c.status) << what << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.err, c.err) << what;
        // The comparison depends on order and is exact, so a checkpoint, lock or temporary file
        // left by a case fails it, and so does a changed set of inputs. A new input file has to be
        // added to this list.
        EXPECT_EQ(dir_entries(dir),
                  (std::vector<std::string>{"small.txt", "typo.txt", "warned.txt"}))
            << what;
    }
    remove_tree(dir);
}

// A dry run stops where the run would stop before its sweep, with the same
// message and status, and leaves nothing behind.
TEST(Cli, DryRunRefusesWhatTheRunRefuses) {
    const std::string dir = make_temp_dir();
    const std::string small = read_file(kSmallFixture);
    write_file(dir + "/small.txt", small);
    // h(1) and h(2) of 600 values: every pair of maps is over the cell limit.
    std::string big = small;
    big.replace(big.rfind("0.1 0.9 3"), 9, "0.1 0.9 600");
    big.replace(big.rfind("0.2 0.7 3"), 9, "0.2 0.7 600");
    write_file(dir + "/big.txt", big);
    const struct {
        std::vector<std::string> args;
        int status;
        // A fragment is enough: the dry run's message is compared in full with the real run's, and
        // this shows that both stopped for the intended reason.
        const char* mentions;
    } cases[] = {
        {{"--maps", "m.tsv", "big.txt"}, 2, "every pair of the parameters"},
        {{"--maps-plot", "m.svg", "big.txt"}, 2, "every pair of the parameters"},
        {{"--breakdown", "missing/b.tsv", "small.txt"}, 1, "missing/b.tsv"},
        {{"--record", "r.json", "--plot", "missing/p.svg", "small.txt"}, 1, "missing/p.svg"},
        {{"--record", "r.json", "--maps", "r.json", "small.txt"}, 2, "the same file"},
    };
    for (const auto& c : cases) {
        std::string what;
        for (const auto& a : c.args) what += a + " ";
        std::vector<std::string> dry_args = c.args;
        dry_args.insert(dry_args.begin(), "--dry-run");
        // The dry run goes first, so nothing the real run does can change what it meets.
        const RunResult dry = run_program(kBin, dry_args, dir);
        const RunResult run = run_program(kBin, c.args, dir);
        EXPECT_EQ(run.exit_status, c.status) << what << run.err;
        EXPECT_EQ(dry.exit_status, c.status) << what << dry.err;
        EXPECT_EQ(dry.out, "") << what;
        EXPECT_EQ(dry.err, run.err) << what;
        EXPECT_NE(dry.err.find(c.mentions), std::string::npos) << what << dry.err;
        // Checked after both runs. In the case with a missing directory for the plot, r.json could
        // have been written, so its absence shows that a refusal over one output leaves no other
        // behind.
        EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"big.txt", "small.txt"})) << what;
    }
    remove_tree(dir);
}

TEST(Cli, DoubleDashEndsTheOptions) {
    // After "--" a name that looks like an option is the parameter file.
    const std::string dir = make_temp_dir();
    write_file(dir + "/--quiet", read_file(kFixtures + "/good/small.txt"));
    // Were "--quiet" taken as an option here, the program would look for parameter.txt, which this
    // directory does not have, and end with status 1.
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
        // Clears what the case before left, as a case without a file must not find an old one. In
        // the first round there is nothing to remove and the failure does not matter.
        std::remove((dir + "/parameter.txt").c_str());
        std::string text = c.text;
        if (c.err == nullptr) text.replace(text.find("0.1 0.9 3"), 9, "0.1 0.9 0");
        if (!text.empty()) write_file(dir + "/parameter.txt", text);
        RunResult r = run_program(kBin, {}, dir);
        // Trouble with the parameter file gives 1, where a refused command line gives 2.
        EXPECT_EQ(r.exit_status, 1) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        // The branch is needed because a null pointer cannot be compared with a string.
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
