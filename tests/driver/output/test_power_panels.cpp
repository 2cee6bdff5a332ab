// The breakdown picture's power panels (--plot with --power), drawn from
// rows made by hand so that each mean is known.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "driver/output/breakdown_plot.h"
#include "support/power_means_fixture.h"

namespace {

using admixsweep::BreakdownRow;

const admixsweep::Provenance kProvenance = {"admixsweep 9.8.7", "grid.txt", std::string(64, 'a'),
                                            "2026-12-22"};
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Rows of t (three values) and g (two values), at the two default critical
// values, with the power differences `d` (index-major: d[i * 2 + j] for t,
// then g's four).
std::vector<BreakdownRow> rows_with(const std::vector<double>& d, bool power = true) {
    std::vector<BreakdownRow> rows;
    std::size_t at = 0;
    for (int k : {1, 2})
        for (int i = 1; i <= (k == 1 ? 3 : 2); ++i)
            for (double c : {3.8414, 6.6345}) {
                BreakdownRow r{};
                r.parameter = k;
                r.index = i;
                r.value.observe(k == 1 ? 0.1 * i : 10.0 * i);
                r.critical = c;
                r.alpha = kNaN;
                r.points = 100;
                r.counts.discordant = 10 * i;
                r.has_power = power;
                r.power = admixsweep_test::power_means_with_difference(d[at]);
                rows.push_back(r);
                ++at;
            }
    return rows;
}

std::string picture(const std::vector<BreakdownRow>& rows) {
    admixsweep::CriticalValues critical;
    admixsweep::Counts total;
    total.critical.resize(2);
    std::string text;
    EXPECT_TRUE(admixsweep::written_text(
        [&](std::FILE* out) {
            return admixsweep::write_breakdown_svg(out, rows, total, 600, critical.list(),
                                                   kProvenance);
        },
        text));
    return text;
}

int occurrences(const std::string& s, const std::string& what) {
    int n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// A power panel per share panel, a line per critical value broken where an
// index has no defined point, a marker with its means for every defined
// mean and none for the others.
TEST(PowerPanels, OnePerParameterWithGapsWhereNoPointIsDefined) {
    const std::vector<double> d = {0.1, 0.05, kNaN, 0.02, -0.3, 0.01,  // t
                                   0.0, 0.04, 0.2,  0.03};             // g
    const std::string s = picture(rows_with(d));
    EXPECT_EQ(occurrences(s, "<g>"), 4);
    EXPECT_EQ(occurrences(s, ">power difference</text>"), 2);
    // t at 3.8414: two runs of one point; every other line unbroken.
    EXPECT_EQ(occurrences(s, "class=\"power\""), 2 + 1 + 1 + 1);
    EXPECT_EQ(occurrences(s, ": power difference "), 9);
    EXPECT_NE(s.find("t index 2 = 0.2, critical 6.6345: power difference 0.020000 (admixed "
                     "0.510000, averaged 0.490000) over 100 defined of 100 points; disagreement "
                     "0.250000, false positives 0.070000"),
              std::string::npos);
    EXPECT_EQ(s.find("nan"), std::string::npos);
}

// One scale about 0 for every power panel, from the largest |difference|
// (here -0.3, at the frame's lower edge), its ticks written plainly (no
// rounding residue such as 5.55112e-17 at 0).
TEST(PowerPanels, ScaleIsSymmetricAboutZeroAndHoldsTheLargestDifference) {
    const std::vector<double> d = {0.1, 0.05, 0.0, 0.02, -0.3, 0.01, 0.0, 0.04, 0.2, 0.03};
    const std::string s = picture(rows_with(d));
    const std::size_t power = s.find(">power difference</text>");
    ASSERT_NE(power, std::string::npos);
    const std::string panels = s.substr(s.rfind("<g>", power));
    for (const char* tick : {">-0.3</text>", ">-0.2</text>", ">-0.1</text>", ">0</text>",
                             ">0.1</text>", ">0.2</text>", ">0.3</text>"})
        EXPECT_NE(panels.find(tick), std::string::npos) << tick;
    EXPECT_EQ(panels.find("e-1"), std::string::npos);
    // The frame of the first power panel, and the marker at -0.3 on its
    // lower edge, the one at 0 halfway up.
    std::smatch frame;
    ASSERT_TRUE(
        std::regex_search(panels, frame,
                          std::regex("<rect x=\"[0-9.]+\" y=\"([0-9.]+)\" width=\"[0-9.]+\" "
                                     "height=\"([0-9.]+)\" class=\"frame\"/>")));
    const double top = std::stod(frame[1]), height = std::stod(frame[2]);
    std::smatch low, zero;
    ASSERT_TRUE(std::regex_search(
        panels, low, std::regex("cy=\"([0-9.]+)\"[^>]*><title>t index 3 = 0.3, critical 3.8414")));
    ASSERT_TRUE(std::regex_search(
        panels, zero, std::regex("cy=\"([0-9.]+)\"[^>]*><title>t index 2 = 0.2, critical 3.8414")));
    EXPECT_NEAR(std::stod(low[1]), top + height, 0.051);
    EXPECT_NEAR(std::stod(zero[1]), top + height / 2, 0.051);
}

// Without the power sums the picture has no power panel and names no power.
TEST(PowerPanels, NoneWithoutThePowerSums) {
    const std::string s = picture(rows_with(std::vector<double>(10, 0.1), false));
    EXPECT_EQ(occurrences(s, "<g>"), 2);
    EXPECT_EQ(s.find("power"), std::string::npos);
}

}  // namespace
