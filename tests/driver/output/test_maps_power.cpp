// The maps picture's power heatmaps (--maps-plot with --power), drawn from
// cells made by hand so that each mean is known.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "driver/output/maps_plot.h"
#include "driver/output/maps_power.h"
#include "support/power_means_fixture.h"

namespace {

using admixsweep::MapRow;

const admixsweep::Provenance kProvenance = {"admixsweep 9.8.7", "grid.txt", std::string(64, 'a'),
                                            "2026-12-22"};
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(DivergingColor, WhiteAtZeroTheEndsBeyondAndGreyForNoPoint) {
    const struct {
        double s;
        const char* colour;
    } cases[] = {
        {-1, "#2166ac"},  {-7, "#2166ac"}, {-0.5, "#92c5de"},  {0, "#f7f7f7"},    {-0.0, "#f7f7f7"},
        {0.5, "#f4a582"}, {1, "#b2182b"},  {1e300, "#b2182b"}, {0.25, "#f6cebd"}, {kNaN, "#c8c8c8"},
    };
    for (const auto& c : cases) EXPECT_EQ(admixsweep::diverging_color(c.s), c.colour) << c.s;
}

// One map t x g, 2 x 2 cells, at the two default critical values, with the
// power differences `d` (cell-major: d[(ix * 2 + iy) * 2 + j]).
std::vector<MapRow> cells(const std::vector<double>& d, bool power = true) {
    std::vector<MapRow> rows;
    std::size_t at = 0;
    for (int ix = 1; ix <= 2; ++ix)
        for (int iy = 1; iy <= 2; ++iy)
            for (double c : {3.8414, 6.6345}) {
                MapRow r{};
                r.pair = {1, 2};
                r.x_index = ix;
                r.y_index = iy;
                r.x_value.observe(0.1 * ix);
                r.y_value.observe(10.0 * iy);
                r.critical = c;
                r.alpha = kNaN;
                r.points = 100;
                r.counts.discordant = 10 * ix + iy;
                r.has_power = power;
                r.power = admixsweep_test::power_means_with_difference(d[at]);
                rows.push_back(r);
                ++at;
            }
    return rows;
}

std::string picture(const std::vector<MapRow>& rows, bool shared = false) {
    admixsweep::CriticalValues critical;
    admixsweep::FigureStyle style;
    style.shared_scale = shared;
    std::string text;
    EXPECT_TRUE(admixsweep::written_text(
        [&](std::FILE* out) {
            return admixsweep::write_maps_svg(out, rows, 400, critical.list(), kProvenance, style);
        },
        text));
    return text;
}

int occurrences(const std::string& s, const std::string& what) {
    int n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

// The fill of the cell whose tooltip starts with `place`.
std::string fill_of(const std::string& s, const std::string& place) {
    std::smatch m;
    const std::regex cell("fill=\"(#[0-9a-f]{6})\"><title>" + place);
    return std::regex_search(s, m, cell) ? m[1].str() : "";
}

// A power heatmap per share heatmap; each critical value's scale runs to
// its own largest |difference| (its cell red or blue at the end), or all to
// the largest of all with a shared scale; a cell without a defined point is
// grey and has no number.
TEST(MapsPower, AHeatmapPerMapAndCriticalValueOnItsOwnScale) {
    //                            (1,1)        (1,2)       (2,1)        (2,2)
    const std::vector<double> d = {0.2, 0.01, -0.1, 0.02, kNaN, -0.04, 0.0, 0.01};
    const std::string s = picture(cells(d));
    EXPECT_EQ(occurrences(s, "<g class=\"panel\">"), 4);
    EXPECT_EQ(occurrences(s, ": power difference "), 8);
    const std::string at = ", critical ";
    EXPECT_EQ(fill_of(s, "t index 1 = 0.1, g index 1 = 10" + at + "3.8414: power"), "#b2182b");
    EXPECT_EQ(fill_of(s, "t index 1 = 0.1, g index 2 = 20" + at + "3.8414: power"), "#92c5de");
    EXPECT_EQ(fill_of(s, "t index 2 = 0.2, g index 1 = 10" + at + "3.8414: power"), "#c8c8c8");
    EXPECT_EQ(fill_of(s, "t index 2 = 0.2, g index 1 = 10" + at + "6.6345: power"), "#2166ac");
    EXPECT_EQ(fill_of(s, "t index 2 = 0.2, g index 2 = 20" + at + "3.8414: power"), "#f7f7f7");
    EXPECT_NE(s.find("power difference nan (admixed nan, averaged nan) over 0 defined of 100"),
              std::string::npos);
    // Legends from minus to plus each largest |difference|.
    for (const char* tick : {">-0.2</text>", ">0.2</text>", ">-0.04</text>", ">0.04</text>"})
        EXPECT_NE(s.find(tick), std::string::npos) << tick;
    // The numbers in the cells: seven, none for the grey cell.
    EXPECT_EQ(occurrences(s, ">-0.100</text>"), 1);
    EXPECT_EQ(occurrences(s, "class=\"cell\""), 8 + 7);

    const std::string one = picture(cells(d), true);
    EXPECT_EQ(fill_of(one, "t index 2 = 0.2, g index 1 = 10" + at + "6.6345: power"), "#cfe3ed");
    EXPECT_EQ(one.find(">-0.04</text>"), std::string::npos);
}

// Without the power means the picture has no power heatmap and names no power.
TEST(MapsPower, NoneWithoutThePowerMeans) {
    const std::string s = picture(cells(std::vector<double>(8, 0.1), false));
    EXPECT_EQ(occurrences(s, "<g class=\"panel\">"), 2);
    EXPECT_EQ(s.find("power"), std::string::npos);
}

}  // namespace
