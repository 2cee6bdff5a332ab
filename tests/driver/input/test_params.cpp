#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/input/params.h"

namespace {

using admixsweep::ParamFile;
using admixsweep::ReadError;

// A stream over the bytes of `text` (NULs included); the caller closes it.
std::FILE* stream_of(const std::string& text) {
    static std::vector<std::string> keep;  // fmemopen reads the buffer in place
    keep.push_back(text.empty() ? std::string(1, '\0') : text);
    return fmemopen(keep.back().data(), text.empty() ? 0 : text.size(), "r");
}

// A layout-conforming file: header, then range k on line 2k and one text line
// after each range but the last.
std::string file_with(const std::vector<std::string>& ranges, const std::string& eol = "\n",
                      bool final_eol = true) {
    std::string s = "header" + eol;
    for (size_t k = 0; k < ranges.size(); ++k) {
        s += ranges[k];
        if (k + 1 < ranges.size())
            s += eol + "text " + std::to_string(k + 2) + eol;
        else if (final_eol)
            s += eol;
    }
    return s;
}

std::vector<std::string> plain_ranges() {
    std::vector<std::string> r;
    for (int k = 1; k <= 16; ++k)
        r.push_back(std::to_string(k) + " " + std::to_string(k + 1) + " 2");
    return r;
}

struct DiscardCase {
    const char* name;
    std::string input;
    int n;
    int expected;
    std::string rest;  // what the stream delivers afterwards
};

TEST(Discardlines, ReturnsAndPosition) {
    const DiscardCase cases[] = {
        {"two lines", "a\nb\nc", 2, 2, "c"},
        {"ends before first", "abc", 1, 0, ""},
        {"ends after one of three", "a\nb", 3, -1, ""},
        {"n zero reads nothing", "a\nb", 0, 0, "a\nb"},
        {"negative n reads nothing", "a\n", -4, -4, "a\n"},
        {"CR and NUL are ordinary", std::string("x\r\0y\nz", 6), 1, 1, "z"},
        {"empty lines", "\n\n\nq", 3, 3, "q"},
    };
    for (const auto& c : cases) {
        std::FILE* f = stream_of(c.input);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(admixsweep::discardlines(f, c.n), c.expected) << c.name;
        std::string rest;
        for (int ch; (ch = std::getc(f)) != EOF;) rest += static_cast<char>(ch);
        EXPECT_EQ(rest, c.rest) << c.name;
        std::fclose(f);
    }
}

bool read(const std::string& text, ParamFile& file, ReadError& error) {
    std::FILE* f = stream_of(text);
    bool ok = admixsweep::read_parameters(f, file, error);
    std::fclose(f);
    return ok;
}

TEST(ReadParameters, PlainFileAndThetaInPercent) {
    auto ranges = plain_ranges();
    ranges[2] = "1 50 50";
    ParamFile file;
    ReadError error{};
    ASSERT_TRUE(read(file_with(ranges), file, error)) << error.message;
    EXPECT_EQ(file.table[2].low, 1 / 100.0);
    EXPECT_EQ(file.table[2].high, 50 / 100.0);
    EXPECT_EQ(file.table[2].count, 50);
    for (int k = 1; k <= 16; ++k) {
        EXPECT_EQ(file.line[k - 1], 2 * k);
        if (k == 3) continue;
        EXPECT_EQ(file.table[k - 1].low, k);
        EXPECT_EQ(file.table[k - 1].high, k + 1);
    }
}

// Layout variants that the formatted-input rules accept; each must read the
// same table as the plain file.
TEST(ReadParameters, LayoutQuirksReadTheSame) {
    ParamFile expected;
    ReadError error{};
    ASSERT_TRUE(read(file_with(plain_ranges()), expected, error));

    auto with = [](int k, const std::string& text) {
        auto r = plain_ranges();
        r[k - 1] = text;
        return file_with(r);
    };
    std::string blank_lines = file_with(plain_ranges());
    blank_lines.insert(blank_lines.find("4 5 2"), "\n  \n\t\n");
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"CRLF line ends", file_with(plain_ranges(), "\r\n")},
        {"no final line feed", file_with(plain_ranges(), "\n", false)},
        {"CRLF and no final line feed", file_with(plain_ranges(), "\r\n", false)},
        {"text after the count", with(5, "5 6 2 # marker frequency")},
        {"count written as 2.0", with(7, "7 8 2.0")},
        {"count followed directly by text", with(8, "8 9 2abc")},
        {"values with sign, exponent and hex", with(9, "+9 0.8e1 2")},
        {"blank lines before a range", blank_lines},
        {"tabs and spaces", with(1, " \t1\t 2 \t2")},
    };
    for (const auto& c : cases) {
        ParamFile file;
        ReadError e{};
        ASSERT_TRUE(read(c.text, file, e)) << c.name << ": " << e.message;
        for (int k = 0; k < 16; ++k) {
            if (std::string(c.name) == "values with sign, exponent and hex" && k == 8) continue;
            EXPECT_EQ(file.table[k].low, expected.table[k].low) << c.name << " entry " << k + 1;
            EXPECT_EQ(file.table[k].high, expected.table[k].high) << c.name << " entry " << k + 1;
            EXPECT_EQ(file.table[k].count, expected.table[k].count) << c.name << " entry " << k + 1;
        }
    }

    // Each range's line is where the range itself stands, after the blank lines.
    ParamFile file;
    ASSERT_TRUE(read(blank_lines, file, error));
    for (int k = 1; k <= 16; ++k) EXPECT_EQ(file.line[k - 1], k < 4 ? 2 * k : 2 * k + 3) << k;
}

TEST(ReadParameters, AcceptsWhatFormattedInputAccepts) {
    auto r = plain_ranges();
    r[8] = "0x1p-2 nan 2";
    r[9] = "-inf +infinity 3";
    ParamFile file;
    ReadError error{};
    ASSERT_TRUE(read(file_with(r), file, error)) << error.message;
    EXPECT_EQ(file.table[8].low, 0.25);
    EXPECT_TRUE(std::isnan(file.table[8].high));
    EXPECT_EQ(file.table[9].low, -INFINITY);
    EXPECT_EQ(file.table[9].high, INFINITY);
    EXPECT_EQ(file.table[9].count, 3);
}

TEST(ReadParameters, TextLinesArePositional) {
    // A blank line where a text line belongs is that text line; a missing text
    // line makes the next range line the text line, shifting what follows.
    std::string blank = file_with(plain_ranges());
    blank.replace(blank.find("text 3\n"), 7, "\n");
    std::string missing = file_with(plain_ranges());
    missing.erase(missing.find("text 3\n"), 7);
    ParamFile file;
    ReadError error{};
    ASSERT_TRUE(read(blank, file, error));
    EXPECT_EQ(file.table[2].low, 3 / 100.0);
    EXPECT_EQ(file.table[3].low, 4);
    // "3 4 2" is stepped over as text, and "text 4" is read as range 3.
    ASSERT_FALSE(read(missing, file, error));
    EXPECT_EQ(error.line, 6);
    EXPECT_EQ(error.message,
              "parameter 3 (theta): the low value is not a number (expected \"low high count\"), "
              "found 'text 4'");
}

// Counts at the ends of the 32-bit range are read as they are, however many
// digits they are written with; the grid check judges them afterwards.
TEST(ReadParameters, CountsAtThe32BitLimits) {
    const struct {
        const char* written;
        std::int32_t count;
    } cases[] = {
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"+2147483647", 2147483647},
        {"000000000002147483647", 2147483647},
        {"-000000000002147483648", INT32_MIN},
        {"+00000000000000000000000000000000000000000000000000007", 7},
        {"2147483647.999", 2147483647},
        {"1", 1},
        {"0", 0},
        {"-0", 0},
    };
    for (const auto& c : cases) {
        auto r = plain_ranges();
        r[3] = std::string("4 5 ") + c.written;
        ParamFile file;
        ReadError error{};
        ASSERT_TRUE(read(file_with(r), file, error)) << c.written << ": " << error.message;
        EXPECT_EQ(file.table[3].count, c.count) << c.written;
        EXPECT_EQ(file.table[4].low, 5) << c.written;  // the next range is read as usual
    }
}

struct ErrorCase {
    const char* name;
    std::string text;
    int line;
    std::string message;
};

TEST(ReadParameters, ErrorsNameLineAndParameter) {
    auto with = [](int k, const std::string& range) {
        auto r = plain_ranges();
        r[k - 1] = range;
        return file_with(r);
    };
    auto first = [](int n) {
        auto r = plain_ranges();
        r.resize(n);
        return file_with(r);
    };
    const ErrorCase cases[] = {
        {"empty file", "", 1, "file ends before parameter 1 (t)"},
        {"header only", "header\n", 2, "file ends before parameter 1 (t)"},
        {"ends after three ranges", first(3), 7, "file ends before parameter 4 (N)"},
        {"ends after the low value", "h\n0.5", 2,
         "parameter 1 (t): file ends before the high value"},
        {"non-numeric low", with(3, "abc 1 2"), 6,
         "parameter 3 (theta): the low value is not a number (expected \"low high count\"), found "
         "'abc 1 2'"},
        {"non-numeric high", with(4, "1 x 2"), 8,
         "parameter 4 (N): the high value is not a number (expected \"low high count\"), found 'x "
         "2'"},
        {"non-numeric count", with(16, "1 2 many"), 32,
         "parameter 16 (h(2)): the count is not a number (expected \"low high count\"), found "
         "'many'"},
        {"count beyond 32 bits", with(2, "1 2 4294967297"), 4,
         "parameter 2 (g): count 4294967297 does not fit a 32-bit integer"},
        {"count 2^31", with(2, "1 2 2147483648"), 4,
         "parameter 2 (g): count 2147483648 does not fit a 32-bit integer"},
        {"count -2^31 - 1", with(2, "1 2 -2147483649"), 4,
         "parameter 2 (g): count -2147483649 does not fit a 32-bit integer"},
        {"count 2^31 after leading zeros", with(2, "1 2 00000000002147483648"), 4,
         "parameter 2 (g): count 00000000002147483648 does not fit a 32-bit integer"},
        // A count is quoted like any text: 41 characters, then "..." if more.
        {"count of 41 digits", with(2, "1 2 " + std::string(41, '9')), 4,
         "parameter 2 (g): count " + std::string(41, '9') + " does not fit a 32-bit integer"},
        {"count of a sign and 41 digits", with(2, "1 2 -" + std::string(41, '9')), 4,
         "parameter 2 (g): count -" + std::string(40, '9') + "... does not fit a 32-bit integer"},
    };
    for (const auto& c : cases) {
        ParamFile file;
        ReadError error{};
        EXPECT_FALSE(read(c.text, file, error)) << c.name;
        EXPECT_EQ(error.line, c.line) << c.name;
        EXPECT_EQ(error.message, c.message) << c.name;
    }
}

// A quote shows at most 41 characters of the line (a carriage return is not
// shown and does not count), and "..." only when some were left out.
TEST(ReadParameters, QuotesAreCutAndEscaped) {
    const std::string y40(40, 'y');
    const struct {
        const char* name;
        std::string range;
        std::string found;
        bool last = false;  // the last range, and no line feed after it
    } cases[] = {
        {"control byte, long line", std::string("\x01z") + std::string(200, 'y'),
         "\\x01z" + std::string(39, 'y') + "..."},
        {"40 characters", y40, y40},
        {"41 characters", y40 + "z", y40 + "z"},
        {"42 characters", y40 + "zw", y40 + "z..."},
        {"41 characters and a CR", y40 + "z\r", y40 + "z"},
        {"41 characters, CR inside", y40 + "\rz", y40 + "z"},
        {"41 characters, then a CR and one more", y40 + "z\rw", y40 + "z..."},
        {"41 characters at the end of the file", y40 + "z", y40 + "z", true},
        {"42 characters at the end of the file", y40 + "zw", y40 + "z...", true},
    };
    for (const auto& c : cases) {
        auto r = plain_ranges();
        r[c.last ? 15 : 0] = c.range;
        ParamFile file;
        ReadError error{};
        ASSERT_FALSE(read(file_with(r, "\n", !c.last), file, error)) << c.name;
        EXPECT_EQ(error.message, std::string(c.last ? "parameter 16 (h(2))" : "parameter 1 (t)") +
                                     ": the low value is not a number (expected \"low high "
                                     "count\"), found '" +
                                     c.found + "'")
            << c.name;
    }
}

TEST(CheckGrid, CountsAndProduct) {
    ParamFile file;
    for (int k = 0; k < 16; ++k) {
        file.table[k] = {0.0, 1.0, 3};
        file.line[k] = 2 * (k + 1);
    }
    std::int64_t points = 0;
    ReadError error{};
    ASSERT_TRUE(admixsweep::check_grid(file, points, error));
    EXPECT_EQ(points, 43046721);  // 3^16

    const struct {
        int k;
        std::int32_t count;
        std::string message;
    } bad[] = {
        {4, 0, "parameter 4 (N): count 0 gives an empty grid; every count must be at least 1"},
        {13, -7,
         "parameter 13 (f1(2)): count -7 gives an empty grid; every count must be at least 1"},
    };
    for (const auto& b : bad) {
        ParamFile f = file;
        f.table[b.k - 1].count = b.count;
        EXPECT_FALSE(admixsweep::check_grid(f, points, error));
        EXPECT_EQ(error.line, 2 * b.k);
        EXPECT_EQ(error.message, b.message);
    }

    // 2^31 - 1 per entry: the product passes 2^63 - 1 at the third entry.
    ParamFile huge = file;
    for (int k = 0; k < 16; ++k) huge.table[k].count = 2147483647;
    EXPECT_FALSE(admixsweep::check_grid(huge, points, error));
    EXPECT_EQ(error.line, 6);
    EXPECT_NE(error.message.find("more than 9223372036854775807 points"), std::string::npos);

    // Just inside the limit: 2^31 * 2^31 ... is not; 2^62 * 1 is.
    ParamFile edge = file;
    for (int k = 0; k < 16; ++k) edge.table[k].count = 1;
    edge.table[0].count = 1 << 30;
    edge.table[1].count = 1 << 30;
    edge.table[2].count = 4;
    ASSERT_TRUE(admixsweep::check_grid(edge, points, error));
    EXPECT_EQ(points, std::int64_t(1) << 62);

    // The product limit exactly: 2^63 - 1 = 7^2 * 73 * 127 * 337 * 92737 * 649657 passes,
    // 2^63 and anything beyond 2^63 - 1 do not, at the entry where the product passes it.
    const struct {
        const char* name;
        std::vector<std::int32_t> counts;  // entries 1, 2, ...; the rest 1
        int failing_entry;                 // 0: the grid is accepted
        std::int64_t points;
    } products[] = {
        {"2^63 - 1", {49, 73, 127, 337, 92737, 649657}, 0, INT64_MAX},
        {"2^63 - 1, then 1s",
         {49, 73, 127, 337, 92737, 649657, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
         0,
         INT64_MAX},
        {"2^63", {1 << 30, 1 << 30, 8}, 3, 0},
        {"2^63 - 1, then 2",
         {49, 73, 127, 337, 92737, 649657, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2},
         16,
         0},
        {"2^31 - 1 in one entry", {2147483647}, 0, 2147483647},
        {"every count 1", {}, 0, 1},
    };
    for (const auto& p : products) {
        ParamFile f = file;
        for (int k = 0; k < 16; ++k)
            f.table[k].count = k < static_cast<int>(p.counts.size()) ? p.counts[k] : 1;
        points = -1;
        const bool ok = admixsweep::check_grid(f, points, error);
        EXPECT_EQ(ok, p.failing_entry == 0) << p.name;
        if (ok) {
            EXPECT_EQ(points, p.points) << p.name;
        } else {
            EXPECT_EQ(error.line, 2 * p.failing_entry) << p.name;
            EXPECT_NE(error.message.find("more than 9223372036854775807 points"), std::string::npos)
                << p.name;
        }
    }
}

// The example file's ranges: every value inside its domain.
std::vector<std::string> clean_ranges() {
    return {"0.1 0.9 3",   "0 20 3",      "0 5 3",       "500 2000 3",
            "0.1 0.5 3",   "0.05 0.25 3", "0.5 1.5 3",   "0.5 1.5 3",
            "0.01 0.05 2", "0.02 0.10 2", "0.05 0.30 2", "0.01 0.05 2",
            "0.02 0.10 2", "0.05 0.30 2", "0.2 0.8 3",   "0.2 0.8 3"};
}

// The clean file with range k (1..16, on line 2k) written as `text`.
std::string clean_with(int k, const std::string& text) {
    std::vector<std::string> ranges = clean_ranges();
    ranges[k - 1] = text;
    return file_with(ranges);
}

std::string warnings_of(const ParamFile& file) {
    std::string all;
    for (const auto& w : file.warnings) all += std::to_string(w.line) + ": " + w.message + "\n";
    return all;
}

// Typos in range lines: the message names the field, and the context shows
// the line with a caret under the field and what was read before it.
TEST(ReadParameters, CaretUnderTheFieldThatIsNotANumber) {
    const struct {
        int k;
        std::string text;
        int line;
        std::string message, context;
    } cases[] = {
        {5, "5OO 5000 3", 10,
         "parameter 5 (p1): the high value is not a number (expected \"low high count\"), found "
         "'OO 5000 3'",
         "  5OO 5000 3\n"
         "   ^\n"
         "note: the low value was read as 5; 'OO' stands where the high value should start\n"},
        {4, "500 50O0 3", 8,
         "parameter 4 (N): the count is not a number (expected \"low high count\"), found 'O0 3'",
         "  500 50O0 3\n"
         "        ^\n"
         "note: the low and high values were read as 500 and 50; 'O0' stands where the count "
         "should start\n"},
        {1, "O.1 0.9 3", 2,
         "parameter 1 (t): the low value is not a number (expected \"low high count\"), found "
         "'O.1 0.9 3'",
         "  O.1 0.9 3\n"
         "  ^\n"
         "note: 'O.1' stands where the low value should start\n"},
        // A tab is shown as \x09, and the caret stays under the field.
        {3, "0\t5\tthree", 6,
         "parameter 3 (theta): the count is not a number (expected \"low high count\"), found "
         "'three'",
         "  0\\x095\\x09three\n"
         "            ^\n"
         "note: the low and high values were read as 0 and 5; 'three' stands where the count "
         "should start\n"},
        // Values in percent are quoted as written; a whole-line typo in the count.
        {6, "  0.05 0.25 ,3", 12,
         "parameter 6 (q1): the count is not a number (expected \"low high count\"), found ',3'",
         "    0.05 0.25 ,3\n"
         "              ^\n"
         "note: the low and high values were read as 0.05 and 0.25; ',3' stands where the count "
         "should start\n"},
        // The high on the next line (white space includes line ends): the
        // caret is on the line where reading stopped, the low's line named.
        {2, "0\n20 x", 5,
         "parameter 2 (g): the count is not a number (expected \"low high count\"), found 'x'",
         "  20 x\n"
         "     ^\n"
         "note: the low and high values were read as 0 (line 4) and 20; 'x' stands where the "
         "count should start\n"},
        // A long line is cut around the caret.
        {7, std::string(60, ' ') + "0.5 one " + std::string(60, 'z'), 14,
         "parameter 7 (p2): the high value is not a number (expected \"low high count\"), found "
         "'one " +
             std::string(37, 'z') + "...'",
         "  ..." + std::string(36, ' ') + "0.5 one " + std::string(36, 'z') + "...\n" +
             std::string(2 + 3 + 40, ' ') + "^\n" +
             "note: the low value was read as 0.5; 'one' stands where the high value should "
             "start\n"},
    };
    for (const auto& c : cases) {
        ParamFile file;
        ReadError error{0, ""};
        EXPECT_FALSE(read(clean_with(c.k, c.text), file, error)) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_EQ(error.message, c.message) << c.text;
        EXPECT_EQ(error.context, c.context) << c.text;
    }
}

// Through a pipe the file cannot be read again: the message alone.
TEST(ReadParameters, NoCaretWhereTheStreamCannotSeek) {
    const std::string text = clean_with(5, "5OO 5000 3");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fds[1]);
    std::FILE* f = fdopen(fds[0], "r");
    ParamFile file;
    ReadError error{0, ""};
    EXPECT_FALSE(admixsweep::read_parameters(f, file, error));
    std::fclose(f);
    EXPECT_EQ(error.line, 10);
    EXPECT_EQ(error.message,
              "parameter 5 (p1): the high value is not a number (expected \"low high count\"), "
              "found 'OO 5000 3'");
    EXPECT_EQ(error.context, "");
}

// What the reading ignores after a count, and values outside their domains,
// give warnings; the values read stay those of "%lf %lf %d".
TEST(ReadParameters, WarningsForIgnoredTextAndValuesOutsideTheirDomain) {
    const struct {
        int k;
        std::string text;
        std::int32_t count;
        std::string warnings;
    } cases[] = {
        {4, "500 2000 3.5", 3,
         "8: parameter 4 (N): the count was read as 3; '.5' directly after it is ignored\n"},
        {16, "0.2 0.8 3e2", 3,
         "32: parameter 16 (h(2)): the count was read as 3; 'e2' directly after it is ignored\n"},
        {15, "0.2 0.8 3O", 3,
         "30: parameter 15 (h(1)): the count was read as 3; 'O' directly after it is ignored\n"},
        {1, "0.1 0.9 3, next", 3,
         "2: parameter 1 (t): the count was read as 3; ',' directly after it is ignored\n"},
        {2, "0 20 -3-5", -3,
         "4: parameter 2 (g): the count was read as -3; '-5' directly after it is ignored\n"},
        {9, "0.01 0.05 2.0e1", 2,
         "18: parameter 9 (f0(1)): the count was read as 2; '.0e1' directly after it is "
         "ignored\n"},
        // A typo that the reading takes for a plausible value.
        {5, "0.1 09 3", 3,
         "10: parameter 5 (p1): the high value 9 is outside the domain of an allele frequency (0 "
         "to 1); it is used as given\n"},
        {3, "-1 500 3", 3,
         "6: parameter 3 (theta): the low value -1 is outside the domain of a recombination "
         "fraction (0 to 100 percent); it is used as given\n"
         "6: parameter 3 (theta): the high value 500 is outside the domain of a recombination "
         "fraction (0 to 100 percent); it is used as given\n"},
        {4, "0.5 2000 3", 3,
         "8: parameter 4 (N): the low value 0.5 is outside the domain of a group size (1 or "
         "more); it is used as given\n"},
        {2, "-0.5 20 3", 3,
         "4: parameter 2 (g): the low value -0.5 is outside the domain of a number of generations "
         "(0 or more); it is used as given\n"},
        {8, "-0.5 1.5 3", 3,
         "16: parameter 8 (q2): the low value -0.5 is outside the domain of a factor of a "
         "frequency (0 or more); it is used as given\n"},
        {14, "0.05 1.3 2", 2,
         "28: parameter 14 (f2(2)): the high value 1.3 is outside the domain of a penetrance (0 "
         "to 1); it is used as given\n"},
        {1, "nan 0.9 3", 3,
         "2: parameter 1 (t): the low value nan is outside the domain of a share (0 to 1); it is "
         "used as given\n"},
        // theta in percent: above 50 is no recombination fraction; above 100
        // outside the domain (one warning each).
        {3, "0 80 3", 3,
         "6: parameter 3 (theta): the high value 80 percent is above 50 percent, which no "
         "recombination fraction exceeds (unlinked loci recombine in half the meioses); it is "
         "used as given\n"},
        {3, "50.5 100 1", 1,
         "6: parameter 3 (theta): the low value 50.5 percent is above 50 percent, which no "
         "recombination fraction exceeds (unlinked loci recombine in half the meioses); it is "
         "used as given\n"},
        {3, "100 120 2", 2,
         "6: parameter 3 (theta): the low value 100 percent is above 50 percent, which no "
         "recombination fraction exceeds (unlinked loci recombine in half the meioses); it is "
         "used as given\n"
         "6: parameter 3 (theta): the high value 120 is outside the domain of a recombination "
         "fraction (0 to 100 percent); it is used as given\n"},
        // Both kinds on one line: the values first, then the count.
        {6, "0.05 25 3x", 3,
         "12: parameter 6 (q1): the high value 25 is outside the domain of an allele frequency (0 "
         "to 1); it is used as given\n"
         "12: parameter 6 (q1): the count was read as 3; 'x' directly after it is ignored\n"},
    };
    for (const auto& c : cases) {
        ParamFile file;
        ReadError error{0, ""};
        ASSERT_TRUE(read(clean_with(c.k, c.text), file, error)) << c.text << ": " << error.message;
        EXPECT_EQ(warnings_of(file), c.warnings) << c.text;
        EXPECT_EQ(file.table[c.k - 1].count, c.count) << c.text;
    }
}

TEST(ReadParameters, CleanFilesGiveNoWarning) {
    const struct {
        int k;
        std::string text;
    } cases[] = {
        {1, "0.1 0.9 3"},             // the clean file itself
        {4, "500 2000 3.0"},          // a zero fraction leaves the count as it is
        {4, "500 2000 3.00"},         //
        {4, "500 2000 3."},           //
        {4, "500 2000 3 # comment"},  // text after white space
        {4, "500 2000 3\t,"},         //
        {4, "500 2000 3\r"},          // CRLF line end
        {4, "500 2000 3;"},           // not a character that continues a number
        {1, "0 1 3"},                 // the ends of the domains
        {3, "0 50 3"},                // theta: unlinked loci
        {4, "1 1 1"},                 //
        {2, "0 1e6 2"},               // no upper end
    };
    for (const auto& c : cases) {
        ParamFile file;
        ReadError error{0, ""};
        ASSERT_TRUE(read(clean_with(c.k, c.text), file, error)) << c.text << ": " << error.message;
        EXPECT_EQ(warnings_of(file), "") << c.text;
    }
}

// p2 (q2) is not a grid of its own: its factors times p1 (q1), kept within
// p1's low and high. When p1 has one value, that often cancels the factors;
// the warning (on p2's line) says what p2 then is.
TEST(ReadParameters, WarningsWhenP1OfOneValueOverridesTheFactorsOfP2) {
    const struct {
        std::string p1, p2, q1, q2;  // "" keeps the clean file's range
        std::string warnings;
    } cases[] = {
        // Every p2 is p1: the factors below and above 1 are both cut back.
        {"0.3 0.3 1", "0.5 2 3", "", "",
         "14: parameter 7 (p2): p1 has the one value 0.3; the factors 0.5 to 2 give 0.15 to 0.6, "
         "but p2 is kept within the low and high of p1 (0.3 and 0.3): every p2 equals p1 "
         "(0.3)\n"},
        // low == high with a count above 1 holds one value too.
        {"0.3 0.3 4", "0.5 2 3", "", "",
         "14: parameter 7 (p2): p1 has the one value 0.3; the factors 0.5 to 2 give 0.15 to 0.6, "
         "but p2 is kept within the low and high of p1 (0.3 and 0.3): every p2 equals p1 "
         "(0.3)\n"},
        // A count of 1 keeps the high as the upper limit: p2 still varies,
        // but not below p1.
        {"0.5 7 1", "", "", "",
         "14: parameter 7 (p2): p1 has the one value 0.5; the factors 0.5 to 1.5 give 0.25 to "
         "0.75, but p2 is kept within the low and high of p1 (0.5 and 7): p2 runs from 0.5 to "
         "0.75\n"},
        // Factors both above 1 with p1's high at p1: p2 descends to p1.
        {"0.25 0.25 1", "1.5 2 3", "", "",
         "14: parameter 7 (p2): p1 has the one value 0.25; the factors 1.5 to 2 give 0.375 to "
         "0.5, but p2 is kept within the low and high of p1 (0.25 and 0.25): p2 runs from 0.375 "
         "to 0.25\n"},
        // One factor, cut back.
        {"0.4 0.4 1", "0.5 0.5 1", "", "",
         "14: parameter 7 (p2): p1 has the one value 0.4; the factor 0.5 gives 0.2, but p2 is "
         "kept within the low and high of p1 (0.4 and 0.4): every p2 equals p1 (0.4)\n"},
        // Factors that act as written: p2 equal to p1, or within p1's limits.
        {"0.3 0.3 1", "1 1 1", "", "", ""},
        {"0.3 0.3 1", "1 1 5", "", "", ""},
        {"", "", "0.2 0.9 1", "1 1.5 3", ""},
        // p1 of more than one value: the limits are the model's, no warning.
        {"0.1 0.5 3", "0.5 2 3", "", "", ""},
        // q2 alike, on its own line.
        {"", "", "0.25 0.25 1", "",
         "16: parameter 8 (q2): q1 has the one value 0.25; the factors 0.5 to 1.5 give 0.125 to "
         "0.375, but q2 is kept within the low and high of q1 (0.25 and 0.25): every q2 equals q1 "
         "(0.25)\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> ranges = clean_ranges();
        for (const auto& [k, text] : {std::make_pair(5, c.p1), std::make_pair(7, c.p2),
                                      std::make_pair(6, c.q1), std::make_pair(8, c.q2)})
            if (!text.empty()) ranges[k - 1] = text;
        ParamFile file;
        ReadError error{0, ""};
        ASSERT_TRUE(read(file_with(ranges), file, error)) << c.p1 << ": " << error.message;
        EXPECT_EQ(warnings_of(file), c.warnings) << c.p1 << " / " << c.p2 << " / " << c.q1;
    }
}

}  // namespace
