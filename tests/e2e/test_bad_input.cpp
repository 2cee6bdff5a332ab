// Bad parameter files run through the built program: every one must leave
// standard output empty, explain itself on standard error with the file, the
// line and the offending text (and, for a field that is not a number, the
// line itself with a caret under that field), and exit with status 1.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/run_program.h"

namespace {

using namespace std::string_literals;

using admixsweep_test::kBin;
using admixsweep_test::kFixtures;
using admixsweep_test::kSmallFixture;
using admixsweep_test::kSmallLine;
using admixsweep_test::with_crlf;

// The good fixture as lines without their line feeds: line n is at n - 1.
std::vector<std::string> small_lines() {
    // Splits at line feeds. A carriage return would stay in its line, and a final line feed adds
    // no empty line at the end.
    std::string text = read_file(kSmallFixture);
    std::vector<std::string> lines;
    std::string::size_type start = 0, end;
    while ((end = text.find('\n', start)) != std::string::npos) {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // Keeps a last line that has no line feed of its own.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Puts a line feed after each line, the last one included, so a test that needs a file ending in
// mid-line appends the unfinished part itself. An n beyond the number of lines takes them all.
std::string join(const std::vector<std::string>& lines, std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n && i < lines.size(); ++i) text += lines[i] + "\n";
    return text;
}

// The first n lines of the good fixture, each with its line feed.
std::string first_lines(std::size_t n) {
    return join(small_lines(), n);
}

// The good fixture with line n (1-based) replaced by `text`.
std::string with_line(std::size_t n, const std::string& text) {
    std::vector<std::string> lines = small_lines();
    lines.at(n - 1) = text;
    return join(lines, lines.size());
}

// The good fixture without line n.
std::string without_line(std::size_t n) {
    std::vector<std::string> lines = small_lines();
    lines.erase(lines.begin() + static_cast<long>(n - 1));
    return join(lines, lines.size());
}

// The good fixture with every count replaced by `count`.
std::string all_counts(const std::string& count) {
    std::vector<std::string> lines = small_lines();
    for (std::size_t n = 2; n <= 32; n += 2)
        lines[n - 1].replace(lines[n - 1].rfind(' ') + 1, std::string::npos, count);
    return join(lines, lines.size());
}

// Shared by the messages about low values, high values and counts. The cases put the field's name
// before it and the quoted text after it.
const std::string kNotNumber = "is not a number (expected \"low high count\")";
// Parentheses are needed here: with braces the two values would be taken as a list of two
// characters.
const std::string kMegabyte(1 << 20, 'x');
// Digits alone, so the text is a well-formed integer and fails for its size and not as something
// that is not a number.
const std::string kMegabyteDigits(1 << 20, '7');
// The part of an overlong count that the message still shows. The expected text adds "..." after
// it.
const std::string k41Digits(41, '7');

// Where the content comes from.
enum Source { kText, kNoFile, kDirectory, kFixture };

// How err is completed depends on the source. For kText and kFixture it starts at the colon before
// the line number, and the test puts the file's name in front. For kNoFile and kDirectory it is
// already the complete message.
struct BadFile {
    const char* name;
    Source source;
    std::string content;  // the file's bytes (kText) or the fixture's path under bad/
    std::string err;      // the whole of standard error, after "parameter.txt" or the fixture name
};

std::vector<BadFile> bad_files() {
    // A value is read as far as it goes: "0.2,0.8,3" yields the low value 0.2, and the complaint
    // about the high value starts at the comma. For a lone sign the found text begins after the
    // sign, while the caret and the note point at the sign itself. Long text is cut to 41
    // characters in the found part, 40 in the echoed line and 20 in the note. Contents with NUL
    // bytes use the s suffix, as a plain literal would end at the first NUL when converted to a
    // string.
    return {
        {"missing file", kNoFile, "",
         "admixsweep: cannot open 'parameter.txt': No such file or directory\n"},
        {"directory", kDirectory, "", "admixsweep: cannot open 'parameter.txt': Is a directory\n"},
        {"empty file", kText, "", ":1: file ends before parameter 1 (t)\n"},
        {"header only", kText, "fixture small\n", ":2: file ends before parameter 1 (t)\n"},
        {"header without line feed", kText, "fixture small",
         ":1: file ends before parameter 1 (t)\n"},
        {"only blank lines after the header", kText, "header\n\n \n\t\r\n",
         ":5: file ends before parameter 1 (t)\n"},
        // Ends right after a range line (its text line missing), or after the text line.
        {"ends after range 1", kText, first_lines(2), ":3: file ends before parameter 2 (g)\n"},
        {"ends after text line 3", kText, first_lines(3), ":4: file ends before parameter 2 (g)\n"},
        {"ends after range 4", kText, first_lines(8), ":9: file ends before parameter 5 (p1)\n"},
        {"ends after range 8", kText, first_lines(17),
         ":18: file ends before parameter 9 (f0(1))\n"},
        {"ends after range 15", kText, first_lines(30),
         ":31: file ends before parameter 16 (h(2))\n"},
        {"ends after range 15, CRLF", kText, with_crlf(first_lines(31)),
         ":32: file ends before parameter 16 (h(2))\n"},
        {"ends inside range 1, after low", kText, "header\n0.2",
         ":2: parameter 1 (t): file ends before the high value\n"},
        {"ends inside range 16, after high", kText, first_lines(31) + "0.2 0.7 ",
         ":32: parameter 16 (h(2)): file ends before the count\n"},
        {"ends inside range 16, after a sign", kText, first_lines(31) + "0.2 0.7 -",
         ":32: parameter 16 (h(2)): file ends before the count\n"},
        // Fields that are not numbers, quoted from the offending character.
        {"non-numeric low", kText, with_line(6, "abc 4 2"),
         ":6: parameter 3 (theta): the low value " + kNotNumber +
             ", found 'abc 4 2'\n"
             "  abc 4 2\n"
             "  ^\n"
             "note: 'abc' stands where the low value should start\n"},
        {"non-numeric high", kText, with_line(10, "0.1 half 2"),
         ":10: parameter 5 (p1): the high value " + kNotNumber +
             ", found 'half 2'\n"
             "  0.1 half 2\n"
             "      ^\n"
             "note: the low value was read as 0.1; 'half' stands where the high value should "
             "start\n"},
        {"non-numeric count", kText, with_line(32, "0.2 0.7 three"),
         ":32: parameter 16 (h(2)): the count " + kNotNumber +
             ", found 'three'\n"
             "  0.2 0.7 three\n"
             "          ^\n"
             "note: the low and high values were read as 0.2 and 0.7; 'three' stands where the "
             "count should start\n"},
        {"count that is a lone sign", kText, with_line(4, "1 10 - 2"),
         ":4: parameter 2 (g): the count " + kNotNumber +
             ", found ' 2'\n"
             "  1 10 - 2\n"
             "       ^\n"
             "note: the low and high values were read as 1 and 10; '-' stands where the count "
             "should start\n"},
        {"comma separated", kText, with_line(2, "0.2,0.8,3"),
         ":2: parameter 1 (t): the high value " + kNotNumber +
             ", found ',0.8,3'\n"
             "  0.2,0.8,3\n"
             "     ^\n"
             "note: the low value was read as 0.2; ',0.8,3' stands where the high value should "
             "start\n"},
        {"CRLF file, bad value: no CR quoted", kText, with_crlf(with_line(8, "200 1000 n/a")),
         ":8: parameter 4 (N): the count " + kNotNumber +
             ", found 'n/a'\n"
             "  200 1000 n/a\n"
             "           ^\n"
             "note: the low and high values were read as 200 and 1000; 'n/a' stands where the "
             "count should start\n"},
        {"missing text line shifts the entries", kText, without_line(3),
         ":4: parameter 2 (g): the low value " + kNotNumber +
             ", found 'description of entry 3'\n"
             "  description of entry 3\n"
             "  ^\n"
             "note: 'description' stands where the low value should start\n"},
        {"extra text line shifts the entries", kText, with_line(3, "one\ntwo"),
         ":4: parameter 2 (g): the low value " + kNotNumber +
             ", found 'two'\n"
             "  two\n"
             "  ^\n"
             "note: 'two' stands where the low value should start\n"},
        {"old Mac line ends (CR only)", kText, "header\r0.2 0.8 3\rtext\r1 10 2\r",
         ":1: file ends before parameter 1 (t)\n"},
        // Counts outside 32 bits, quoted as written (cut after 41 digits, as the quotes are).
        {"count 2^31", kText, with_line(8, "200 1000 2147483648"),
         ":8: parameter 4 (N): count 2147483648 does not fit a 32-bit integer\n"},
        {"count -2^31 - 1", kText, with_line(8, "200 1000 -2147483649"),
         ":8: parameter 4 (N): count -2147483649 does not fit a 32-bit integer\n"},
        {"count beyond 64 bits", kText, with_line(8, "200 1000 +18446744073709551617"),
         ":8: parameter 4 (N): count +18446744073709551617 does not fit a 32-bit integer\n"},
        {"count of a megabyte of digits", kText, with_line(8, "200 1000 " + kMegabyteDigits),
         ":8: parameter 4 (N): count " + k41Digits + "... does not fit a 32-bit integer\n"},
        // Counts that give no grid point, or more than 64 bits can count.
        {"count 0", kText, with_line(12, "0.05 0.3 0"),
         ":12: parameter 6 (q1): count 0 gives an empty grid; every count must be at least 1\n"},
        {"count -1", kText, with_line(30, "0.1 0.9 -1"),
         ":30: parameter 15 (h(1)): count -1 gives an empty grid; every count must be at least "
         "1\n"},
        {"count 0 after blank lines", kText, with_line(12, "\n \n\t\r\n0.05 0.3 0"),
         ":15: parameter 6 (q1): count 0 gives an empty grid; every count must be at least 1\n"},
        {"count -2^31", kText, with_line(2, "0.2 0.8 -2147483648"),
         ":2: parameter 1 (t): count -2147483648 gives an empty grid; every count must be at "
         "least 1\n"},
        {"product beyond 2^63 - 1", kText, all_counts("2147483647"),
         ":6: parameter 3 (theta): the grid has more than 9223372036854775807 points (the "
         "product of the counts up to here overflows 64 bits)\n"},
        // Counts of 2^31 - 1 written with more digits than fit are read all the same.
        {"product of counts with leading zeros", kText, all_counts("000000000002147483647"),
         ":6: parameter 3 (theta): the grid has more than 9223372036854775807 points (the "
         "product of the counts up to here overflows 64 bits)\n"},
        // Binary content: non-printable bytes are quoted as \xNN.
        {"PNG image", kFixture, "image.png",
         ":2: parameter 1 (t): the low value " + kNotNumber +
             ", found '\\x1a'\n"
             "  \\x1a\n"
             "  ^\n"
             "note: '\\x1a' stands where the low value should start\n"},
        {"NUL bytes only", kText, "\0\0\0\0"s, ":1: file ends before parameter 1 (t)\n"},
        {"NUL inside a range line", kText, with_line(4, "1\0 10 2"s),
         ":4: parameter 2 (g): the high value " + kNotNumber +
             ", found '\\x00 10 2'\n"
             "  1\\x00 10 2\n"
             "   ^\n"
             "note: the low value was read as 1; '\\x00' stands where the high value should "
             "start\n"},
        {"high bytes on a range line", kText, with_line(14, "0.5 1.5 \xc2\xb2\xff"),
         ":14: parameter 7 (p2): the count " + kNotNumber +
             ", found '\\xc2\\xb2\\xff'\n"
             "  0.5 1.5 \\xc2\\xb2\\xff\n"
             "          ^\n"
             "note: the low and high values were read as 0.5 and 1.5; '\\xc2\\xb2\\xff' stands "
             "where the count should start\n"},
        {"megabyte line in place of a range", kText, with_line(2, kMegabyte),
         ":2: parameter 1 (t): the low value " + kNotNumber + ", found '" +
             kMegabyte.substr(0, 41) + "...'\n  " + kMegabyte.substr(0, 40) + "...\n  ^\nnote: '" +
             kMegabyte.substr(0, 20) + "...' stands where the low value should start\n"},
    };
}

// Runs the program twice for each bad file, without and with --record, and expects the same three
// results from both: status 1, empty standard output and the exact error text.
TEST(BadInput, NothingOnStandardOutputAndTheReasonOnStandardError) {
    const std::string dir = make_temp_dir();
    const std::string path = dir + "/parameter.txt";
    // Plain, and with --record, which reads the file through its SHA-256; the
    // record is not even created for a bad file.
    const std::string record = make_temp_dir() + "/r.json";
    // The cases share one directory and one path, so each pass has to set up its file and clear it
    // away again before the next.
    for (const BadFile& b : bad_files())
        for (const bool recorded : {false, true}) {
            // Adds the case and the mode to any failure below. The checks themselves carry no
            // label.
            SCOPED_TRACE(b.name + std::string(recorded ? ", with --record" : ""));
            std::vector<std::string> args;
            // Without this args stays empty, and the program finds parameter.txt by its default
            // name in the directory it is run in.
            if (recorded) args = {"--record", record};
            std::string expected_err = b.err;
            // A kNoFile case writes nothing and relies on the path being free, as the previous
            // pass left it.
            if (b.source == kText) write_file(path, b.content);
            if (b.source == kDirectory) {
                // Fatal, because without the directory the program would meet a missing file and
                // the comparison would mislead.
                ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
            }
            if (b.source == kFixture) {
                const std::string fixture = kFixtures + "/bad/" + b.content;
                // The fixture is read in place through an argument, so the message is expected to
                // name that full path and not parameter.txt.
                args.push_back(fixture);
                expected_err = fixture + b.err;
            } else if (b.source == kText) {
                expected_err = "parameter.txt" + b.err;
            }
            RunResult r = run_program(kBin, args, dir);
            EXPECT_EQ(r.exit_status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, expected_err);
            // A nonzero result from access means that the record does not exist, so the program
            // must find the error before it creates its output.
            EXPECT_NE(access(record.c_str(), F_OK), 0);
            // The directory has to go before the next pass, whose mkdir or write to the same path
            // would otherwise fail.
            if (b.source == kDirectory) rmdir(path.c_str());
            // Removes the file of a kText case. For the other sources nothing is left at the path,
            // and the failed removal is ignored.
            std::remove(path.c_str());
        }
    // rmdir removes an empty directory only, which holds here because each pass cleared its own
    // file.
    rmdir(dir.c_str());
}

// Odd bytes where the layout ignores them do not disturb the result.
TEST(BadInput, IgnoredTextMayHoldAnything) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"megabyte header line", with_line(1, kMegabyte)},
        {"megabyte text line", with_line(17, kMegabyte)},
        {"NUL and high bytes in text lines", with_line(5, "\0\xff\x1b[2J"s)},
        {"NUL and text after a count", with_line(8, "200 1000 2\0\0 junk"s)},
        {"binary after line 32", first_lines(32) + "\x89PNG\r\n\x1a\n\0\0"s},
    };
    const std::string dir = make_temp_dir();
    for (const auto& c : cases) {
        // Overwrites the file of the previous case, so no removal is needed in between.
        write_file(dir + "/parameter.txt", c.text);
        // The second set of arguments repeats the run with a record. Its name is relative and
        // therefore lands in dir, where the run takes place.
        for (const auto& args : {std::vector<std::string>{"--quiet"},
                                 std::vector<std::string>{"--quiet", "--record", "r.json"}}) {
            RunResult r = run_program(kBin, args, dir);
            // The program's error text is added to the failure message, since a wrong status alone
            // would not tell which byte it stumbled over.
            EXPECT_EQ(r.exit_status, 0) << c.name << ": " << r.err;
            // --quiet is given in both runs, so a successful one has nothing to say on standard
            // error.
            EXPECT_EQ(r.err, "") << c.name;
            EXPECT_EQ(r.out, kSmallLine) << c.name;
        }
        // Takes away the record so that the next case starts without one and the directory can be
        // removed at the end.
        std::remove((dir + "/r.json").c_str());
    }
    // The parameter file outlives the loop and must be deleted first, as rmdir refuses a directory
    // that still has entries.
    std::remove((dir + "/parameter.txt").c_str());
    rmdir(dir.c_str());
}

}  // namespace
