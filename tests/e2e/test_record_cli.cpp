// --record, --dry-run and the closing summary end to end: the record parsed
// back as JSON and held against the report line, independent counts, an
// independent SHA-256 and the parameter file itself.

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/engine/sweep_reference.h"
#include "driver/input/params.h"
#include "support/fixtures.h"
#include "support/run_program.h"
#include "support/text_shape.h"

namespace {

using nlohmann::json;

using admixsweep_test::kBin;
using admixsweep_test::kFixtures;
using admixsweep_test::kSmallFixture;
using admixsweep_test::kSmallLine;
const std::string kExamples = EXAMPLES_DIR;

// The symbols as the program prints them, in the order of the parameter numbers, so parameter k is
// kSymbols[k - 1].
const char* const kSymbols[16] = {"t",     "g",     "theta", "N",     "p1",    "q1",
                                  "p2",    "q2",    "f0(1)", "f1(1)", "f2(1)", "f0(2)",
                                  "f1(2)", "f2(2)", "h(1)",  "h(2)"};

// The digest by coreutils, not by the library the program uses.
std::string sha256sum(const std::string& path) {
    // The path stands between single quotes in a shell command and so must not contain one itself;
    // spaces are fine. Reading from standard input keeps the file name out of what sha256sum
    // prints.
    const std::string command = "sha256sum < '" + path + "'";
    std::FILE* p = popen(command.c_str(), "r");
    if (!p) return "";
    char text[65] = {};
    // A SHA-256 digest is 256 bits, or 64 hexadecimal digits, and these come first in the output.
    // The rest of the line is not read. If the command fails, the string is short or empty and
    // matches no digest.
    const std::size_t n = std::fread(text, 1, 64, p);
    pclose(p);
    return std::string(text, n);
}

struct Range {
    double low, high;
    long count;
};

// The sixteen ranges of a plain parameter file (one range on every even line
// 2..32, nothing else on it), parsed here without the program's reader.
std::vector<Range> ranges_of(const std::string& path) {
    std::istringstream in(read_file(path));
    std::vector<Range> ranges;
    std::string line;
    for (int n = 1; std::getline(in, line) && ranges.size() < 16; ++n) {
        if (n % 2 != 0) continue;
        Range r{};
        std::istringstream fields(line);
        fields >> r.low >> r.high >> r.count;
        ranges.push_back(r);
    }
    return ranges;
}

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    // A tab at the end of the line adds no empty last field.
    for (std::string f; std::getline(in, f, '\t');) fields.push_back(f);
    return fields;
}

// The counts of tests/reference/breakdown_ref.py: parameter 1's rows of its
// table sum to the whole grid's discordant points.
void reference_counts(const std::string& tsv, std::int64_t& at5, std::int64_t& at1) {
    std::istringstream in(read_file(tsv));
    std::string line;
    std::getline(in, line);
    const std::vector<std::string> header = split_tabs(line);
    // Finds a column by its header name, so the table's column order does not matter. The name
    // must exist: for a missing one the result is the number of columns, one past the last field.
    const auto column = [&](const char* name) {
        return std::find(header.begin(), header.end(), name) - header.begin();
    };
    const auto k = column("parameter"), c = column("critical"), d = column("discordant");
    at5 = at1 = 0;
    while (std::getline(in, line)) {
        const std::vector<std::string> f = split_tabs(line);
        // Relies on the rows of parameter 1 standing together at the top, and stops at the first
        // row of another parameter.
        if (f[k] != "1") break;
        // Critical values are compared as text, so the table has to spell them exactly as "3.8414"
        // and "6.6345".
        if (f[c] == "3.8414") at5 += std::stoll(f[d]);
        if (f[c] == "6.6345") at1 += std::stoll(f[d]);
    }
}

// The literal nested-loop sweep of the file (the slow reference).
void literal_counts(const std::string& path, std::int64_t& at5, std::int64_t& at1) {
    std::FILE* f = std::fopen(path.c_str(), "r");
    ASSERT_NE(f, nullptr);
    admixsweep::ParamFile file{};
    admixsweep::ReadError error{0, ""};
    ASSERT_TRUE(admixsweep::read_parameters(f, file, error)) << error.message;
    std::fclose(f);
    const admixsweep::Counts c = admixsweep::sweep_reference(file.table);
    at5 = c.at5;
    at1 = c.at1;
}

// The record holds the resolved working directory, while the temporary directory's name may lead
// through a symbolic link. If the path cannot be resolved it is returned unchanged.
std::string real_path(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : path;
}

std::string host() {
    // The buffer starts zeroed and gethostname is told of one byte less, so the name stays
    // terminated even when it fills the space.
    char name[HOST_NAME_MAX + 1] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

// The fixed width, with the largest unit first and the zone fixed at Z, is what lets two such
// strings be ordered by plain text comparison.
const char* const kTimestamp = "####-##-##T##:##:##.###Z";

// Checks every member a record of a complete run of `path` (ranges from
// `ranges`) must have, with `threads` worker threads asked for.
void check_record(const json& r, const std::string& what, const std::vector<std::string>& argv,
                  const std::string& dir, const std::string& path, const std::string& given,
                  const std::string& report, std::int64_t at5, std::int64_t at1) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(r.is_object());
    EXPECT_EQ(r["program"], "admixsweep");
    // The first line of --version names the same version.
    const std::string version = run_program(kBin, {"--version"}).out;
    // Takes the first line with its line feed. If there were none, npos + 1 would wrap to 0 and
    // leave an empty string, which fails the comparison.
    EXPECT_EQ(version.substr(0, version.find('\n') + 1),
              "admixsweep " + r["version"].get<std::string>() + "\n");
    // The list must include the program's own path as its first element, followed by the arguments
    // in order.
    EXPECT_EQ(r["command_line"], json(argv));
    EXPECT_EQ(r["working_directory"], real_path(dir));
    EXPECT_EQ(r["host"], host());

    const json& file = r["parameter_file"];
    EXPECT_EQ(file["path"], given);
    // The type is checked before the value because get would quietly convert a real number to an
    // integer. The same goes for the counts further down.
    ASSERT_TRUE(file["bytes"].is_number_integer());
    EXPECT_EQ(file["bytes"].get<std::int64_t>(), static_cast<std::int64_t>(read_file(path).size()));
    EXPECT_EQ(file["sha256"], sha256sum(path));

    const std::vector<Range> ranges = ranges_of(path);
    // An assertion, not an expectation, since the loop below indexes both lists up to 15.
    ASSERT_EQ(ranges.size(), 16u);
    ASSERT_EQ(r["ranges"].size(), 16u);
    // The expected number of grid points is the product of the sixteen counts read from the file
    // independently.
    std::int64_t points = 1;
    for (int k = 1; k <= 16; ++k) {
        const json& e = r["ranges"][k - 1];
        EXPECT_EQ(e["parameter"], k);
        EXPECT_EQ(e["symbol"], kSymbols[k - 1]);
        // As written: theta stays in percent.
        EXPECT_EQ(e["low"].get<double>(), ranges[k - 1].low) << k;
        EXPECT_EQ(e["high"].get<double>(), ranges[k - 1].high) << k;
        ASSERT_TRUE(e["count"].is_number_integer());
        EXPECT_EQ(e["count"].get<long>(), ranges[k - 1].count) << k;
        points *= ranges[k - 1].count;
    }
    ASSERT_TRUE(r["points"].is_number_integer());
    EXPECT_EQ(r["points"].get<std::int64_t>(), points);
    EXPECT_EQ(r["dry_run"], false);

    const json& t = r["thresholds"];
    // This check is for runs without --alpha or --critical, which list just the two fixed critical
    // values.
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0]["critical"].get<double>(), 3.8414);
    EXPECT_EQ(t[1]["critical"].get<double>(), 6.6345);
    ASSERT_TRUE(t[0]["discordant"].is_number_integer());
    EXPECT_EQ(t[0]["discordant"].get<std::int64_t>(), at5);
    EXPECT_EQ(t[1]["discordant"].get<std::int64_t>(), at1);
    const double p5 = t[0]["proportion"].get<double>(), p1 = t[1]["proportion"].get<double>();
    // The same integers divided in the same way give the same double, so no tolerance is needed.
    EXPECT_EQ(p5, static_cast<double>(at5) / static_cast<double>(points));
    EXPECT_EQ(p1, static_cast<double>(at1) / static_cast<double>(points));
    char line[64];
    // Formats the record's own proportions as the report line has them, the one for 3.8414 first
    // and six decimals each, as in "0.113091, 0.097141". Record and standard output therefore
    // cannot drift apart unnoticed.
    std::snprintf(line, sizeof line, "%lf, %lf\n", p5, p1);
    EXPECT_EQ(report, line);
    // Which way: the split adds up to the discordant count; neither of the
    // two came from a level.
    for (const json& c : t) {
        EXPECT_EQ(c["spurious"].get<std::int64_t>() + c["masked"].get<std::int64_t>() +
                      c["undefined"].get<std::int64_t>(),
                  c["discordant"].get<std::int64_t>())
            << c;
        EXPECT_FALSE(c.contains("alpha")) << c;
    }

    EXPECT_EQ(r["processes"], 1);
    // Which kernel runs depends on the machine, so either name is accepted.
    EXPECT_TRUE(r["kernel"] == "avx2" || r["kernel"] == "baseline") << r["kernel"];
    const std::string started = r["started"], finished = r["finished"];
    EXPECT_TRUE(admixsweep_test::has_shape(started, kTimestamp)) << started;
    EXPECT_TRUE(admixsweep_test::has_shape(finished, kTimestamp)) << finished;
    // A text comparison, which is also one in time because both strings have the shape checked
    // just above.
    EXPECT_LE(started, finished);
    EXPECT_GE(r["elapsed_seconds"].get<double>(), 0.0);
    EXPECT_LT(r["elapsed_seconds"].get<double>(), 600.0);
}

TEST(RecordCli, RecordAgreesWithTheReportTheReferenceAndTheFile) {
    struct Case {
        std::string name, input;
        bool literal;  // counts of the literal sweep, else of the Python reference's table
        std::string warnings;
    };
    // The example has its counts taken from the literal sweep and the fixtures from stored tables,
    // so the record is held against two separate sources.
    std::vector<Case> cases = {{"example", kExamples + "/parameter.txt", true, ""}};
    for (const auto& g : admixsweep_test::kGoodFixtures) {
        const std::string input = kFixtures + "/good/" + g.name + ".txt";
        cases.push_back({g.name, input, false, admixsweep_test::warnings_of(g, input)});
    }
    for (const auto& c : cases) {
        const std::string dir = make_temp_dir();
        const std::vector<std::string> args = {"--threads", "3", "--record", "run.json", c.input};
        // The program runs in a directory of its own, so run.json lands there, while the input has
        // to be a path that also works from that directory.
        const RunResult r = run_program(kBin, args, dir);
        ASSERT_EQ(r.exit_status, 0) << c.name << ": " << r.err;
        // Writing a record must add nothing to standard error beyond the warnings that the fixture
        // itself causes.
        EXPECT_EQ(r.err, c.warnings) << c.name;
        std::int64_t at5 = 0, at1 = 0;
        if (c.literal)
            literal_counts(c.input, at5, at1);
        else
            reference_counts(kFixtures + "/breakdown/" + c.name + ".tsv", at5, at1);
        const json record = json::parse(read_file(dir + "/run.json"));
        // Rebuilds the full argument list, program path included, for comparison with the record's
        // command_line.
        std::vector<std::string> argv = {kBin};
        argv.insert(argv.end(), args.begin(), args.end());
        check_record(record, c.name, argv, dir, c.input, c.input, r.out, at5, at1);
        EXPECT_EQ(record["threads"], 3) << c.name;
        // One object, two-space indentation, a final line feed.
        const std::string text = read_file(dir + "/run.json");
        // Fixes the raw text, which parsing would not show: "program" is the first member and is
        // indented by two spaces.
        EXPECT_EQ(text.rfind("{\n  \"program\": \"admixsweep\",\n", 0), 0u) << c.name;
        EXPECT_EQ(text.substr(text.size() - 2), "}\n") << c.name;
    }
}

// Extra critical values, in the order given: each with its split, the ones
// from --alpha with their level; 3.8414 and 6.6345 first and as the report
// line has them. The split at each value is the breakdown table's sum over
// parameter 1's rows.
TEST(RecordCli, ThresholdsListEveryCriticalValueWithItsSplit) {
    const std::string dir = make_temp_dir();
    const std::string input = kFixtures + "/good/raising.txt";
    // The value 6.6345 is already one of the two fixed critical values, so asking for it again
    // adds no entry. Two fixed values, one from --alpha and 0.5 make the four expected below.
    const RunResult r = run_program(kBin,
                                    {"--alpha", "1e-3", "--critical", "0.5", "--critical", "6.6345",
                                     "--record", "run.json", "--breakdown", "b.tsv", input},
                                    dir);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const json record = json::parse(read_file(dir + "/run.json"));
    const json& t = record["thresholds"];
    ASSERT_EQ(t.size(), 4u);
    // Extra values follow the fixed ones in command-line order and are not sorted: 0.5 is the
    // smallest and comes last. The third is the critical value that belongs to the level 1e-3.
    const double critical[] = {3.8414, 6.6345, 10.827566170662733, 0.5};
    for (std::size_t j = 0; j < 4; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(t[j]["critical"].get<double>(), critical[j]);
        // Only the entry that came from --alpha carries a level. Those given by --critical and the
        // two fixed ones have none.
        EXPECT_EQ(t[j].contains("alpha"), j == 2);
        const std::int64_t discordant = t[j]["discordant"].get<std::int64_t>();
        EXPECT_EQ(t[j]["spurious"].get<std::int64_t>() + t[j]["masked"].get<std::int64_t>() +
                      t[j]["undefined"].get<std::int64_t>(),
                  discordant);
        EXPECT_EQ(t[j]["proportion"].get<double>(),
                  static_cast<double>(discordant) / record["points"].get<double>());
        // The table's rows of parameter 1 at this critical value.
        std::istringstream in(read_file(dir + "/b.tsv"));
        std::string line;
        std::getline(in, line);
        std::int64_t sums[4] = {0, 0, 0, 0};
        while (std::getline(in, line)) {
            const std::vector<std::string> f = split_tabs(line);
            if (f[0] != "1") break;
            // Compared as numbers and exactly, so the table must write each critical value with
            // enough digits to read back as the same double.
            if (std::strtod(f[6].c_str(), nullptr) != critical[j]) continue;
            // Columns 8 to 11 are discordant, spurious, masked and undefined, in the order of the
            // four sums checked below.
            for (int m = 0; m < 4; ++m) sums[m] += std::stoll(f[8 + m]);
        }
        EXPECT_EQ(sums[0], discordant);
        EXPECT_EQ(sums[1], t[j]["spurious"].get<std::int64_t>());
        EXPECT_EQ(sums[2], t[j]["masked"].get<std::int64_t>());
        EXPECT_EQ(sums[3], t[j]["undefined"].get<std::int64_t>());
    }
    EXPECT_EQ(t[2]["alpha"].get<double>(), 1e-3);
    // The report line still has just the two fixed critical values, however many more were asked
    // for.
    EXPECT_EQ(r.out, "0.159451, 0.116428\n");
}

TEST(RecordCli, DigestCoversTheWholeFileAndThePathAsGiven) {
    // Text after the last range, longer than any read buffer, counts too.
    const std::string dir = make_temp_dir();
    std::string text = read_file(kSmallFixture);
    // Adds 688,890 bytes: each line has 29 characters of text, a number of one to five digits and
    // a line feed. A digest or size taken only from the part that holds the ranges would differ.
    for (int i = 0; i < 20000; ++i)
        text += "notes after the ranges, line " + std::to_string(i) + "\n";
    write_file(dir + "/parameter.txt", text);
    const RunResult r = run_program(kBin, {"--record=out.json"}, dir);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // The appended notes must not change the result.
    EXPECT_EQ(r.out, kSmallLine);
    const json record = json::parse(read_file(dir + "/out.json"));
    EXPECT_EQ(record["parameter_file"]["path"], "parameter.txt");  // the default name
    EXPECT_EQ(record["parameter_file"]["bytes"].get<std::size_t>(), text.size());
    EXPECT_EQ(record["parameter_file"]["sha256"], sha256sum(dir + "/parameter.txt"));
    // The digest of a fixture, known: it must not depend on how the file is read.
    const RunResult k =
        run_program(kBin, {"--dry-run", "--record", dir + "/k.json", kSmallFixture});
    ASSERT_EQ(k.exit_status, 0) << k.err;
    EXPECT_EQ(json::parse(read_file(dir + "/k.json"))["parameter_file"]["sha256"],
              sha256sum(kSmallFixture));
}

// small.txt with the ranges of some entries replaced: {k, "low high count"}.
std::string small_with(const std::vector<std::pair<int, std::string>>& ranges) {
    std::istringstream in(read_file(kSmallFixture));
    std::string out, line;
    for (int n = 1; std::getline(in, line); ++n) {
        for (const auto& [k, range] : ranges)
            if (n == 2 * k) line = range;
        out += line + "\n";
    }
    return out;
}

TEST(RecordCli, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    // A file name is any bytes; the record stays valid JSON (UTF-8).
    const std::string dir = make_temp_dir();
    // The byte 0xff cannot occur in UTF-8. In the literal, the full stop ends the hexadecimal
    // escape; a letter from a to f in its place would be read as part of it.
    write_file(dir + "/p\xff.txt", read_file(kSmallFixture));
    const RunResult r = run_program(kBin, {"--record", "r.json", "p\xff.txt"}, dir);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // The report line shows that the file was opened under its real bytes. Only the record's copy
    // of the name is altered.
    EXPECT_EQ(r.out, kSmallLine);
    const json record = json::parse(read_file(dir + "/r.json"));
    // The bytes ef bf bd are the UTF-8 form of U+FFFD, the replacement character, here standing
    // for the single byte 0xff.
    EXPECT_EQ(record["parameter_file"]["path"], "p\xef\xbf\xbd.txt");
    // Index 3 is the file name: the program path is element 0, then come "--record" and "r.json".
    EXPECT_EQ(record["command_line"][3], "p\xef\xbf\xbd.txt");
}

TEST(RecordCli, RealsThatAreNotFiniteAreStrings) {
    const std::string dir = make_temp_dir();
    // JSON has no number for a NaN or an infinity, so such bounds have to appear as strings. The
    // counts of 1 keep the changed file valid, and entries 2 and 16 are ranges[1] and ranges[15]
    // below.
    write_file(dir + "/parameter.txt", small_with({{2, "nan inf 1"}, {16, "-inf 0.5 1"}}));
    // The ranges must be recorded alike with and without a sweep. Only the real run has
    // thresholds, since a dry run counts nothing.
    for (const bool dry : {true, false}) {
        std::vector<std::string> args = {"--record", "r.json"};
        if (dry) args.push_back("--dry-run");
        const RunResult r = run_program(kBin, args, dir);
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const json record = json::parse(read_file(dir + "/r.json"));
        EXPECT_EQ(record["ranges"][1]["low"], "nan");
        EXPECT_EQ(record["ranges"][1]["high"], "inf");
        EXPECT_EQ(record["ranges"][15]["low"], "-inf");
        // Only the bound that is not finite turns into a string; its finite neighbour stays a
        // number.
        EXPECT_EQ(record["ranges"][15]["high"].get<double>(), 0.5);
        EXPECT_EQ(record["dry_run"], dry);
        EXPECT_EQ(record.contains("thresholds"), !dry);
        if (dry) {
            EXPECT_NE(r.out.find("2\tg\tnan\tinf\t1\n"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find("16\th(2)\t-inf\t0.5\t1\n"), std::string::npos) << r.out;
        }
    }
}

// The last line of a dry run's listing, `line`: the estimated time of the
// sweep, "estimate\tabout <seconds> s[ (<larger unit>)] on <threads>
// thread(s)\n", with the seconds and threads of the record. Its value depends
// on the machine: only its form is checked, and that it is finite and above 0.
void expect_estimate(const std::string& line, const json& record) {
    const std::regex form(
        "estimate\tabout ([0-9]+(\\.[0-9]+)?) s( \\([0-9.]+ (min|h|days|years)\\))? on "
        "([0-9]+) threads?\n");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, form)) << line;
    const double shown = std::stod(m[1]);
    EXPECT_TRUE(std::isfinite(shown) && shown > 0) << line;
    EXPECT_EQ(std::stoi(m[5]), record["threads"].get<int>()) << line;
    ASSERT_TRUE(record["estimated_seconds"].is_number()) << record.dump();
    const double seconds = record["estimated_seconds"].get<double>();
    EXPECT_TRUE(std::isfinite(seconds) && seconds > 0) << seconds;
    // Two significant digits of the record's value (at least 0.0001).
    EXPECT_LE(std::fabs(shown - std::max(seconds, 1e-4)), 0.051 * std::max(seconds, 1e-4))
        << line << seconds;
}

TEST(RecordCli, DryRunOfAHugeGridIsInstant) {
    // 2^62 points: fifteen counts of 16 and one of 4. theta as written (250%).
    std::string text = "huge grid\n";
    for (int k = 1; k <= 16; ++k) {
        const char* range = k == 3 ? "0 250" : "0.1 0.9";
        text += std::string(range) + " " + (k == 16 ? "4" : "16") + "\ndescription\n";
    }
    const std::string dir = make_temp_dir();
    write_file(dir + "/parameter.txt", text);
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = run_program(
        kBin, {"--dry-run", "--record", "r.json", "--breakdown", "b.tsv", "--plot", "p.svg"}, dir);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // The grid's theta and N lie outside their domains: warned, used as given.
    EXPECT_EQ(r.err,
              "parameter.txt:6: warning: parameter 3 (theta): the high value 250 is outside the "
              "domain of a recombination fraction (0 to 100 percent); it is used as given\n"
              "parameter.txt:8: warning: parameter 4 (N): the low value 0.1 is outside the domain "
              "of a group size (1 or more); it is used as given\n"
              "parameter.txt:8: warning: parameter 4 (N): the high value 0.9 is outside the domain "
              "of a group size (1 or more); it is used as given\n");
    // A sweep of 2^62 points would take centuries; the sample of the estimate
    // takes a fraction of a second. The bound only tells the two apart, on any machine.
    EXPECT_LT(seconds, 60.0);
    std::string want = "parameter\tsymbol\tlow\thigh\tcount\n";
    for (int k = 1; k <= 16; ++k)
        want += std::to_string(k) + "\t" + kSymbols[k - 1] + "\t" +
                (k == 3 ? "0\t250" : "0.1\t0.9") + "\t" + (k == 16 ? "4" : "16") + "\n";
    want += "points\t4611686018427387904\n";
    ASSERT_EQ(r.out.rfind(want, 0), 0u) << r.out;
    const json record = json::parse(read_file(dir + "/r.json"));
    expect_estimate(r.out.substr(want.size()), record);
    EXPECT_EQ(record["points"].get<std::int64_t>(), std::int64_t{1} << 62);
    EXPECT_EQ(record["dry_run"], true);
    EXPECT_FALSE(record.contains("thresholds"));
    EXPECT_EQ(record["ranges"][2]["high"].get<double>(), 250.0);
    EXPECT_GE(record["threads"].get<int>(), 1);  // those a sweep would start
    EXPECT_TRUE(record["kernel"] == "avx2" || record["kernel"] == "baseline");
    // A dry run writes the record and nothing else.
    EXPECT_EQ(dir_entries(dir), (std::vector<std::string>{"parameter.txt", "r.json"}));
}

TEST(RecordCli, DryRunChecksTheFile) {
    const std::string dir = make_temp_dir();
    // A count of 0 for parameter 15 has to be found even though no sweep would be started.
    write_file(dir + "/parameter.txt", small_with({{15, "0.1 0.9 0"}}));
    const RunResult r = run_program(kBin, {"--dry-run", "--record", "r.json"}, dir);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "parameter.txt:30: parameter 15 (h(1)): count 0 gives an empty grid; every count "
              "must be at least 1\n");
    // The record must not be created when the parameter file is refused.
    EXPECT_EQ(dir_entries(dir), std::vector<std::string>{"parameter.txt"});
}

TEST(RecordCli, PlotNamesTheVersionFileDigestAndDate) {
    const std::string dir = make_temp_dir();
    // The space in the name checks that it reaches the plot as it is, without quotes or escapes.
    write_file(dir + "/my params.txt", read_file(kFixtures + "/good/raising.txt"));
    const RunResult r =
        run_program(kBin, {"--plot", "p.svg", "--record", "r.json", "my params.txt"}, dir);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const json record = json::parse(read_file(dir + "/r.json"));
    // Rebuilds the expected line from the record and a separate digest. The first ten characters
    // of "started" are the date, so the plot must use the date on which the run began.
    const std::string origin = "admixsweep " + record["version"].get<std::string>() +
                               ", parameter file my params.txt (SHA-256 " +
                               sha256sum(dir + "/my params.txt") + "), " +
                               record["started"].get<std::string>().substr(0, 10);
    const std::string svg = read_file(dir + "/p.svg");
    // The same line has to appear twice, in the description element and as the complete content of
    // a visible text element.
    EXPECT_NE(svg.find("<desc>Written by " + origin + "</desc>"), std::string::npos) << svg;
    EXPECT_NE(svg.find(">" + origin + "</text>"), std::string::npos);
}

// From a pipe the file is read once: the record's and the plot's SHA-256 are
// of the bytes the sweep read.
TEST(RecordCli, DigestOfAParameterFileOnStandardInput) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/in.txt", read_file(kFixtures + "/good/raising.txt"));
    const RunResult r = run_program(
        "/bin/sh", {"-c", "cat in.txt | \"$0\" --plot p.svg --record r.json -", kBin}, dir);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, run_program(kBin, {"in.txt"}, dir).out);
    const json record = json::parse(read_file(dir + "/r.json"));
    EXPECT_EQ(record["parameter_file"]["path"], "-");
    EXPECT_EQ(record["parameter_file"]["sha256"], sha256sum(dir + "/in.txt"));
    EXPECT_EQ(record["parameter_file"]["bytes"].get<std::size_t>(),
              read_file(dir + "/in.txt").size());
    const std::string svg = read_file(dir + "/p.svg");
    EXPECT_NE(
        svg.find(", parameter file &lt;stdin&gt; (SHA-256 " + sha256sum(dir + "/in.txt") + "), "),
        std::string::npos)
        << svg.substr(0, 2000);
    remove_tree(dir);
}

// After a resume the record gives this run's seconds and those of all runs
// of the sweep. The first run sweeps the whole grid and saves it, but cannot
// write its line (standard output is full), so its checkpoint stays.
TEST(RecordCli, ElapsedSecondsOfAllSegmentsAfterAResume) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/parameter.txt", read_file(kSmallFixture));
    const std::vector<std::string> args = {"--checkpoint", "ck", "--record", "r.json", "--quiet"};
    const RunResult first = run_program(kBin, args, dir, "/dev/full");
    ASSERT_EQ(first.exit_status, 1) << first.err;
    const json once = json::parse(read_file(dir + "/r.json"));
    EXPECT_EQ(once["elapsed_seconds_total"], once["elapsed_seconds"]);
    const std::string checkpoint = read_file(dir + "/ck");
    const std::string member = "\n\"elapsed_seconds_total\": ";
    const std::size_t at = checkpoint.find(member);
    ASSERT_NE(at, std::string::npos) << checkpoint;
    const double saved = std::stod(checkpoint.substr(at + member.size()));
    EXPECT_GT(saved, 0);
    EXPECT_LE(saved, once["elapsed_seconds"].get<double>());

    const RunResult second = run_program(kBin, args, dir);
    ASSERT_EQ(second.exit_status, 0) << second.err;
    EXPECT_EQ(second.out, kSmallLine);
    const json record = json::parse(read_file(dir + "/r.json"));
    EXPECT_EQ(record["resumed"], true);
    EXPECT_EQ(record["segments"], 2);
    EXPECT_EQ(record["elapsed_seconds_total"].get<double>(),
              saved + record["elapsed_seconds"].get<double>());
    remove_tree(dir);
}

TEST(RecordCli, SummaryOnlyOnATerminal) {
    // Some environments offer no pseudo-terminal, and there the test is skipped and not failed.
    if (!pseudo_terminals_available()) GTEST_SKIP() << "no pseudo-terminals here";
    const std::string input = kSmallFixture;
    const RunResult tty = run_program_on_terminal(kBin, {"--threads", "2", input});
    EXPECT_EQ(tty.exit_status, 0) << tty.err;
    EXPECT_EQ(tty.out, kSmallLine);
    // "admixsweep: 110592 points in 0.01 s, 2 threads, avx2 kernel" (or baseline).
    const std::string head = "admixsweep: 110592 points in ";
    const std::string::size_type time_end = tty.err.find(" s, ");
    ASSERT_NE(time_end, std::string::npos) << tty.err;
    // Cuts out the text between the fixed start and " s, ". In the example above this is "0.01",
    // leaving " s, 2 threads, avx2 kernel" and the line end as the tail.
    const std::string time = tty.err.substr(head.size(), time_end - head.size());
    EXPECT_EQ(tty.err.substr(0, head.size()), head) << tty.err;
    // The time varies from run to run, so only its form is checked: two decimals and one or two
    // digits before the point.
    EXPECT_TRUE(admixsweep_test::has_shape(time, "#.##") ||
                admixsweep_test::has_shape(time, "##.##"))
        << tty.err;
    const std::string tail = tty.err.substr(time_end);
    // The line ends in a carriage return and a line feed because the terminal turns each line feed
    // written to it into that pair.
    EXPECT_TRUE(tail == " s, 2 threads, avx2 kernel\r\n" ||
                tail == " s, 2 threads, baseline kernel\r\n")
        << tty.err;

    // On the same terminal, --quiet and --dry-run each suppress the summary.
    const RunResult quiet = run_program_on_terminal(kBin, {"--quiet", input});
    EXPECT_EQ(quiet.exit_status, 0);
    EXPECT_EQ(quiet.err, "");
    const RunResult dry = run_program_on_terminal(kBin, {"--dry-run", input});
    EXPECT_EQ(dry.exit_status, 0);
    EXPECT_EQ(dry.err, "");
    // The same arguments as in the first run, but with standard error not a terminal, which alone
    // must be enough to drop the summary.
    const RunResult pipe = run_program(kBin, {"--threads", "2", input});
    EXPECT_EQ(pipe.err, "");
}

}  // namespace
