// The pictures' options on the command line: what is refused and how, the
// heatmaps' limit, and a PDF or PNG that cannot be made leaving the file at
// its path as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/run_program.h"

namespace {

using admixsweep_test::kBin;
using admixsweep_test::kSmallFixture;

const std::string kExample = std::string(EXAMPLES_DIR) + "/parameter.txt";
const char* const kHint = "Try 'admixsweep --help'.\n";

TEST(FiguresCli, BadOptionsAreRefusedWithWhatIsWrong) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } bad[] = {
        {{"--plot", "p.pdf", "--figure-width", "0"},
         "invalid size '0' for '--figure-width' (expected a number of inches above 0, at most "
         "100)"},
        {{"--plot", "p.pdf", "--figure-height=100.5"},
         "invalid size '100.5' for '--figure-height' (expected a number of inches above 0, at "
         "most 100)"},
        {{"--plot", "p.pdf", "--figure-width", "nan"},
         "invalid size 'nan' for '--figure-width' (expected a number of inches above 0, at most "
         "100)"},
        {{"--plot", "p.pdf", "--figure-width", "3in"},
         "invalid size '3in' for '--figure-width' (expected a number of inches above 0, at most "
         "100)"},
        {{"--plot", "p.pdf", "--font-size", "1.9"},
         "invalid font size '1.9' for '--font-size' (expected a number of points from 2 to 72)"},
        {{"--maps-plot", "m.svg", "--font-size", "72.5"},
         "invalid font size '72.5' for '--font-size' (expected a number of points from 2 to 72)"},
        {{"--plot", "p.pdf", "--figure-width"}, "option '--figure-width' needs a number of inches"},
        {{"--plot", "p.pdf", "--font-size", "--quiet"},
         "option '--font-size' needs a number of points"},
        {{"--figure-width", "3.5"},
         "option '--figure-width' needs '--plot FILE' or '--maps-plot FILE'"},
        {{"--maps", "m.tsv", "--figure-height", "3"},
         "option '--figure-height' needs '--plot FILE' or '--maps-plot FILE'"},
        {{"--breakdown", "b.tsv", "--font-size", "8"},
         "option '--font-size' needs '--plot FILE' or '--maps-plot FILE'"},
        {{"--plot", "p.svg", "--shared-scale"}, "option '--shared-scale' needs '--maps-plot FILE'"},
        {{"--maps-plot", "m.svg", "--shared-scale=yes"}, "option '--shared-scale' takes no value"},
    };
    for (const auto& b : bad) {
        const RunResult r = run_program(kBin, b.args);
        EXPECT_EQ(r.exit_status, 2) << b.message;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("admixsweep: ") + b.message + "\n" + kHint);
    }
}

// Every pair of the example's sixteen parameters at two critical values is
// the most one picture holds; one critical value more is refused before the
// sweep, also by --dry-run, and --maps without the picture is not limited.
TEST(FiguresCli, MapsPlotHoldsAtMost240Heatmaps) {
    const std::string dir = make_temp_dir();
    const std::string refusal =
        "admixsweep: the maps plot would hold 360 heatmaps (120 maps at 3 critical values), more "
        "than the 240 one picture holds; choose the maps with '--map X:Y' or ask for fewer "
        "critical values\n" +
        std::string(kHint);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--maps-plot", "m.svg", "--critical", "2", kExample},
          std::vector<std::string>{"--dry-run", "--maps-plot", "m.svg", "--alpha", "0.1",
                                   kExample}}) {
        const RunResult r = run_program(kBin, args, dir);
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(r.err, refusal);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_TRUE(dir_entries(dir).empty());
    EXPECT_EQ(run_program(kBin, {"--quiet", "--maps-plot", "m.svg", kExample}, dir).exit_status, 0);
    EXPECT_EQ(run_program(kBin, {"--quiet", "--maps", "m.tsv", "--critical", "2", kExample}, dir)
                  .exit_status,
              0);
    remove_tree(dir);
}

// A PNG too large for one image fails after the sweep as a write does: no
// report line, the earlier file kept, no temporary left; the other outputs of
// the run are not put in place either.
TEST(FiguresCli, PngThatCannotBeMadeLeavesTheEarlierFile) {
    const std::string dir = make_temp_dir();
    write_file(dir + "/m.png", "earlier");
    write_file(dir + "/b.tsv", "earlier table");
    const RunResult r =
        run_program(kBin,
                    {"--quiet", "--maps-plot", "m.png", "--breakdown", "b.tsv", "--figure-width",
                     "100", "--figure-height", "100", kSmallFixture},
                    dir);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "admixsweep: error writing 'm.png': File too large\n");
    EXPECT_EQ(read_file(dir + "/m.png"), "earlier");
    EXPECT_EQ(read_file(dir + "/b.tsv"), "earlier table");
    EXPECT_EQ(dir_entries(dir).size(), 2u);
    remove_tree(dir);
}

// The format follows the name; the same run writes the same bytes (a PDF
// dated by the run's day, not the clock's second).
TEST(FiguresCli, FormatFollowsTheNameAndRepeatsByteForByte) {
    const std::string dir = make_temp_dir();
    const std::vector<std::string> args = {"--quiet", "--plot",         "p.PDF", "--maps-plot",
                                           "m.png",   "--map",          "t:g",   "--font-size",
                                           "9",       "--figure-width", "4",     kSmallFixture};
    ASSERT_EQ(run_program(kBin, args, dir).exit_status, 0);
    const std::string pdf = read_file(dir + "/p.PDF"), png = read_file(dir + "/m.png");
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(png.rfind("\x89PNG\r\n\x1a\n", 0), 0u);
    ASSERT_EQ(run_program(kBin, args, dir).exit_status, 0);
    EXPECT_EQ(read_file(dir + "/p.PDF"), pdf);
    EXPECT_EQ(read_file(dir + "/m.png"), png);
    remove_tree(dir);
}

}  // namespace
