// The pictures' layout helpers: text widths in the pictures' font, the
// thinning of tick labels, short value ranges, wrapped lines, the format a
// name asks for, and the drawing of an SVG as PDF or PNG.

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/output/breakdown.h"
#include "driver/output/figure_render.h"
#include "driver/output/figure_style.h"
#include "driver/output/text_metrics.h"
#include "driver/output/tick_layout.h"

namespace {

using admixsweep::FigureFormat;
using admixsweep::FontWeight;
using admixsweep::text_width;

// Advance widths of DejaVu Sans (hmtx, 2048 units to the em).
TEST(TextWidth, SumsTheFontsAdvanceWidths) {
    // Each expected width is a sum of glyph advances in font units over 2048: "0.05" is three
    // digits of 1303 and a point of 651, so 4560 / 2048 = 2.227 em, or 22.27 at size 10.
    const struct {
        const char* text;
        FontWeight weight;
        double em;
    } cases[] = {
        {"", FontWeight::regular, 0},
        {"0", FontWeight::regular, 1303.0 / 2048},
        {"0.05", FontWeight::regular, (3 * 1303.0 + 651) / 2048},
        {"W", FontWeight::regular, 2025.0 / 2048},
        {"0", FontWeight::bold, 1425.0 / 2048},
        {"\xce\xb8", FontWeight::regular, 1253.0 / 2048},          // theta, two bytes
        {"\xe2\x80\x93", FontWeight::regular, 1024.0 / 2048},      // en dash, three bytes
        {"\xff", FontWeight::regular, 2100.0 / 2048},              // not UTF-8: as U+FFFD
        {"\xe2\x80", FontWeight::regular, 2 * 2100.0 / 2048},      // cut short: each byte
        {"\xf0\x9f\x98\x80", FontWeight::regular, 2100.0 / 2048},  // outside the table
    };
    // The font size scales the em width linearly. One font unit at size 10 is about 0.005, so the
    // tolerance of 1e-4 still catches an advance that is off by a single unit.
    for (const auto& c : cases)
        EXPECT_NEAR(text_width(c.text, 10, c.weight), 10 * c.em, 1e-4) << c.text;
}

TEST(LabelStep, SmallestStepThatLeavesTheLabelsApart) {
    // Positions are label centres and extents are full lengths, so two neighbours need half of
    // each extent plus the gap between centres. With extents of 10 and a gap of 1 that is 11:
    // centres 11 apart pass at step 1, 10.99 apart need step 2. In "every third" the need is 13;
    // step 2 gives 10, step 3 gives 15. The wide label of 40 needs 22 from its neighbours, which
    // step 2 misses by 2; step 3 leaves it out.
    const struct {
        const char* name;
        std::vector<double> at, extent;
        double gap;
        std::size_t step;
    } cases[] = {
        {"no label", {}, {}, 1, 1},
        {"one label", {5}, {100}, 1, 1},
        {"room to spare", {0, 20, 40, 60}, {10, 10, 10, 10}, 1, 1},
        {"just fits: apart by the half widths and the gap", {0, 11, 22}, {10, 10, 10}, 1, 1},
        {"a hair too close", {0, 10.99, 21.98}, {10, 10, 10}, 1, 2},
        {"every third", {0, 5, 10, 15, 20, 25, 30}, {12, 12, 12, 12, 12, 12, 12}, 1, 3},
        {"downwards, as a vertical axis", {30, 20, 10, 0}, {12, 12, 12, 12}, 0, 2},
        {"one wide label pushes all apart", {0, 10, 20, 30}, {4, 4, 40, 4}, 0, 3},
        {"too wide for two: the first alone", {0, 10}, {50, 50}, 0, 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(admixsweep::label_step(c.at, c.extent, c.gap), c.step) << c.name;
        // The labels kept at that step do not overlap.
        std::vector<double> at, extent;
        // Thinning begins at the first label and uses the table's step, not the returned one, so
        // this checks the expected value against labels_overlap independently. A row's step must
        // be at least 1, even with no labels, or the loop would not advance.
        for (std::size_t i = 0; i < c.at.size(); i += c.step) {
            at.push_back(c.at[i]);
            extent.push_back(c.extent[i]);
        }
        EXPECT_FALSE(admixsweep::labels_overlap(at, extent, c.gap)) << c.name;
    }
    // The labels at 0 and 5 need 8 between centres, yet they are not next to each other in the
    // list. Comparing list neighbours alone would see distances of 50 and 45 and miss the overlap.
    EXPECT_TRUE(admixsweep::labels_overlap({0, 50, 5}, {8, 8, 8}, 0));  // in any order
}

// Builds the range by observing both ends; equal arguments give a range of a single value.
admixsweep::ValueRange range(double lo, double hi) {
    admixsweep::ValueRange v;
    v.observe(lo);
    v.observe(hi);
    return v;
}

TEST(ShortRangeText, ThreeSignificantDigitsJoinedByAnEnDash) {
    // The literal is split after the dash because a hex escape takes in all hex digits that
    // follow: joined, the 0 of "0.2" would become part of \x93.
    EXPECT_EQ(admixsweep::short_range_text(range(0.013333333333, 0.2)),
              "0.0133\xe2\x80\x93"
              "0.2");
    EXPECT_EQ(admixsweep::short_range_text(range(0.0625, 0.1875)),
              "0.0625\xe2\x80\x93"
              "0.188");
    // Three digits cannot show 1500 in full, so the exponent form appears, with trailing zeros
    // dropped as printf's %g does: 1.5e+03, not 1.50e+03.
    EXPECT_EQ(admixsweep::short_range_text(range(1500, 123456)),
              "1.5e+03\xe2\x80\x93"
              "1.23e+05");
    EXPECT_EQ(admixsweep::short_range_text(range(0.5, 0.5)), "0.5");
    // Ends that read alike at 3 digits are one value.
    EXPECT_EQ(admixsweep::short_range_text(range(0.30001, 0.30002)), "0.3");
    // A range that has seen only NaN has no ends to join; its text must equal what value_text
    // gives for the same range.
    admixsweep::ValueRange nan;
    nan.observe(std::nan(""));
    EXPECT_EQ(admixsweep::short_range_text(nan), admixsweep::value_text(nan));
}

TEST(WrapText, LinesFitTheWidthAndKeepEveryWord) {
    const std::string text = "Where the admixed and the averaged population's tests disagree";
    // The widths run from narrower than a single word, which forces one word per line, to wide
    // enough for the whole text.
    for (double width : {1.0, 60.0, 150.0, 1000.0}) {
        const std::vector<std::string> lines = admixsweep::wrap_text(text, width, 10);
        std::string joined;
        for (const std::string& line : lines) {
            // Rejoining with single spaces must restore the text exactly, so a lost, repeated or
            // reordered word, or a space left at a line's end, fails the comparison below.
            joined += (joined.empty() ? "" : " ") + line;
            // A line of one word may be wider than the width; others are not.
            if (line.find(' ') != std::string::npos) {
                EXPECT_LE(text_width(line, 10), width);
            }
        }
        EXPECT_EQ(joined, text) << width;
    }
    EXPECT_EQ(admixsweep::wrap_text(text, 1000, 10).size(), 1u);
    EXPECT_EQ(admixsweep::wrap_text(text, 1, 10).size(), 9u);
}

TEST(FigureFormat, TheNamesEndingInAnyCase) {
    // Only the last ending counts, and it needs its point: "pdf" and "plot.pdf.svg" are both SVG.
    // SVG is also the answer for an unknown ending, no ending and an empty name.
    const struct {
        const char* name;
        FigureFormat format;
    } cases[] = {
        {"plot.pdf", FigureFormat::pdf}, {"PLOT.PDF", FigureFormat::pdf},
        {"maps.png", FigureFormat::png}, {"m.PnG", FigureFormat::png},
        {"plot.svg", FigureFormat::svg}, {"plot", FigureFormat::svg},
        {"pdf", FigureFormat::svg},      {"plot.pdf.svg", FigureFormat::svg},
        {"x.pdfx", FigureFormat::svg},   {"", FigureFormat::svg},
    };
    for (const auto& c : cases) EXPECT_EQ(admixsweep::figure_format(c.name), c.format) << c.name;
}

// The view box of 20 by 10 units fills 2 by 1 inches, so one unit is 7.2 points in the PDF and 30
// pixels at 300 dpi. The text element is what makes the PDF need a font.
const char* const kTinySvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2in\" height=\"1in\" viewBox=\"0 0 20 10\">"
    "<rect width=\"20\" height=\"10\" fill=\"black\"/><text x=\"1\" y=\"8\" "
    "font-family=\"DejaVu Sans\" font-size=\"6\" fill=\"white\">Ab</text></svg>";

// Renders into a temporary file and returns its bytes, with success in `ok`. The rewind is needed
// before reading back what was written, and `ch` is an int so that a byte 0xff in the binary
// output is not taken for EOF.
std::string rendered(const std::string& svg, FigureFormat format, bool& ok) {
    std::FILE* f = std::tmpfile();
    ok = admixsweep::render_figure(f, svg, format, {"title", "admixsweep 9.8.7", "2026-12-22"});
    std::rewind(f);
    std::string s;
    for (int ch; (ch = std::fgetc(f)) != EOF;) s += static_cast<char>(ch);
    std::fclose(f);
    return s;
}

TEST(RenderFigure, PdfOfThePagesSizeAndPngOf300Dpi) {
    bool ok = false;
    const std::string pdf = rendered(kTinySvg, FigureFormat::pdf, ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_NE(pdf.find("/MediaBox [ 0 0 144 72 ]"), std::string::npos);  // 2 by 1 inches
    EXPECT_NE(pdf.find("/FontFile2"), std::string::npos);                // the font embedded
    EXPECT_NE(pdf.find("(admixsweep 9.8.7)"), std::string::npos);
    EXPECT_NE(pdf.find("20261222000000"), std::string::npos);  // the run's day, not the clock's

    const std::string png = rendered(kTinySvg, FigureFormat::png, ok);
    ASSERT_TRUE(ok);
    // The checks below read up to byte 53, so a shorter file has to end the test here.
    ASSERT_GT(png.size(), 60u);
    // PNG integers are big-endian. Each byte goes through unsigned char first, since a plain char
    // of 0x80 or more may be negative and would spread its sign over the higher bits.
    const auto u32 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(png[at])) << 24 |
               static_cast<unsigned>(static_cast<unsigned char>(png[at + 1])) << 16 |
               static_cast<unsigned>(static_cast<unsigned char>(png[at + 2])) << 8 |
               static_cast<unsigned>(static_cast<unsigned char>(png[at + 3]));
    };
    // The 8-byte signature and IHDR's length and type put the width at 16 and the height at 20.
    // IHDR's 13 data bytes and CRC end at 33, so the next chunk's type is at 37 and its data at
    // 41.
    EXPECT_EQ(u32(16), 600u);  // 2 inches at 300 dpi
    EXPECT_EQ(u32(20), 300u);
    // pHYs right after IHDR: 11811 pixels per metre both ways, its CRC as
    // the PNG standard's polynomial gives it.
    EXPECT_EQ(png.substr(37, 4), "pHYs");
    // 300 pixels per inch over 0.0254 metres per inch is 11811.02, rounded to 11811.
    EXPECT_EQ(u32(41), 11811u);
    EXPECT_EQ(u32(45), 11811u);
    EXPECT_EQ(png[49], 1);
    EXPECT_EQ(u32(50), 0x78a53f76u);
}

TEST(RenderFigure, FailuresSayWhy) {
    bool ok = true;
    // Cleared so that a value left by an earlier call cannot pass for this failure's reason.
    errno = 0;
    rendered("<svg", FigureFormat::pdf, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(errno, EINVAL);
    // 110 inches at 300 dpi: more than 32767 pixels on a side.
    const std::string huge =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"110in\" height=\"1in\" viewBox=\"0 0 "
        "20 10\"/>";
    rendered(huge, FigureFormat::png, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(errno, EFBIG);
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // Without a buffer each write reaches the device at once, so ENOSPC arises inside
    // render_figure instead of at a later flush or close.
    std::setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_FALSE(admixsweep::render_figure(full, kTinySvg, FigureFormat::pdf, {"t", "a", ""}));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_FALSE(admixsweep::render_figure(full, kTinySvg, FigureFormat::png, {"t", "a", ""}));
    EXPECT_EQ(errno, ENOSPC);
    std::fclose(full);
}

}  // namespace
