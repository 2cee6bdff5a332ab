// The tally schema: its quantities and where their words lie; the
// fixed-point conversion against its stated error bound, ties and range;
// fixed-point sums added in any order against the exact integer sum and the
// exact sum of the values; the sum read as the nearest double.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/engine/tally_schema.h"
#include "support/extended_tally.h"
#include "support/rng.h"

namespace {

using admixsweep::add_fixed;
using admixsweep::fixed_units;
using admixsweep::fixed_value;
using admixsweep::FixedUnits;
using admixsweep::kMaxFractionBits;
using admixsweep::QuantityKind;
using admixsweep::TallySchema;
using admixsweep::to_fixed;
using admixsweep_test::Rng;

__extension__ typedef unsigned __int128 Wide;

std::string text(FixedUnits v) {
    if (v == 0) return "0";
    const bool negative = v < 0;
    Wide m = negative ? -static_cast<Wide>(v) : static_cast<Wide>(v);
    std::string digits;
    for (; m > 0; m /= 10) digits.insert(digits.begin(), static_cast<char>('0' + m % 10));
    return (negative ? "-" : "") + digits;
}

TEST(TallySchema, TheCountsFirstThenTheQuantitiesInOrder) {
    const TallySchema plain;
    EXPECT_EQ(plain.quantities(), 3);
    EXPECT_EQ(plain.words(), 3);
    for (int kind = 0; kind < admixsweep::kTallyKinds; ++kind) {
        EXPECT_EQ(plain.word(kind), kind);
        EXPECT_EQ(plain.quantity(kind).name, admixsweep::tally_kind_name(kind));
    }
    const TallySchema wide = admixsweep_test::extended_schema();
    EXPECT_EQ(wide.quantities(), 5);
    EXPECT_EQ(wide.words(), 3 + 1 + admixsweep::kFixedSumWords);
    EXPECT_EQ(wide.word(admixsweep_test::kTestedQuantity), 3);
    EXPECT_EQ(wide.word(admixsweep_test::kScoreQuantity), 4);
    EXPECT_EQ(wide.find("score"), admixsweep_test::kScoreQuantity);
    EXPECT_EQ(wide.find("spurious"), admixsweep::kTallySpurious);
    EXPECT_EQ(wide.find("masked"), -1);  // not kept: the rest of the discordant
    EXPECT_TRUE(plain == TallySchema());
    EXPECT_TRUE(plain != wide);
}

TEST(TallySchema, RefusesNamesUsedTwiceAndScalesOutOfRange) {
    const struct {
        const char* why;
        admixsweep::TallyQuantity quantity;
    } cases[] = {
        {"a count's name", {"undefined", QuantityKind::kCount, 0}},
        {"no name", {"", QuantityKind::kCount, 0}},
        {"63 fraction bits", {"p", QuantityKind::kFixedSum, 63}},
        {"negative fraction bits", {"p", QuantityKind::kFixedSum, -1}},
        {"a count with a scale", {"p", QuantityKind::kCount, 4}},
    };
    for (const auto& c : cases)
        EXPECT_THROW(TallySchema({c.quantity}), std::invalid_argument) << c.why;
    EXPECT_THROW(TallySchema({{"p", QuantityKind::kCount, 0}, {"p", QuantityKind::kFixedSum, 8}}),
                 std::invalid_argument);
}

TEST(TallySchema, NamesTheDirectionCountsInColumnOrder) {
    admixsweep::DirectionCounts d;
    d.discordant = 10;
    d.spurious = 4;
    d.masked = 5;
    d.undefined = 1;
    const char* const names[] = {"discordant", "spurious", "masked", "undefined"};
    const std::int64_t values[] = {10, 4, 5, 1};
    for (int kind = 0; kind < admixsweep::kDirectionKinds; ++kind) {
        EXPECT_STREQ(admixsweep::direction_kind_name(kind), names[kind]);
        EXPECT_EQ(admixsweep::direction_count(d, kind), values[kind]);
    }
    const admixsweep::DirectionCounts back = admixsweep::direction_counts({10, 4, 1});
    EXPECT_EQ(back.masked, 5);
}

// Exact values, ties (to even) and the ends of the range.
TEST(FixedPoint, ConvertsToTheNearestUnitWithTiesToEven) {
    const struct {
        double v;
        int bits;
        std::int64_t units;
    } cases[] = {
        {1.0, 62, std::int64_t{1} << 62},
        {-1.0, 62, -(std::int64_t{1} << 62)},
        {0.0, 62, 0},
        {-0.0, 62, 0},
        {0x1p-62, 62, 1},
        {0x1p-63, 62, 0},            // 0.5 unit: to 0
        {0x3p-63, 62, 2},            // 1.5 units: to 2
        {0x5p-63, 62, 2},            // 2.5 units: to 2
        {-0x3p-63, 62, -2},          // -1.5 units: to -2
        {0x1p-63 + 0x1p-80, 62, 1},  // above half a unit
        {0x1p-10 + 0x1p-62, 62, (std::int64_t{1} << 52) + 1},
        {1e-300, 62, 0},  // far below a unit
        {0.5, 0, 0},
        {1.5, 0, 2},
        {0x1p62, 0, std::int64_t{1} << 62},  // the end of the widest range
        {-3.25, 60, -(std::int64_t{13} << 58)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_fixed(c.v, c.bits), c.units) << c.v << " at " << c.bits << " bits";
}

TEST(FixedPoint, RefusesValuesOutsideItsRange) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double v;
        int bits;
    } cases[] = {{nan, 62},
                 {inf, 62},
                 {-inf, 0},
                 {std::nextafter(1.0, 2.0), 62},
                 {-std::nextafter(1.0, 2.0), 62},
                 {0x1.0000000000001p2, 60}};
    for (const auto& c : cases)
        EXPECT_THROW(to_fixed(c.v, c.bits), std::domain_error) << c.v << " at " << c.bits;
}

// The stated bound, |units * 2^-F - v| <= 2^-(F+1), at every scale, computed
// exactly (the difference of the two has at most 53 significant bits).
TEST(FixedPoint, EveryValueIsWithinHalfAUnit) {
    Rng rng{31};
    for (int bits : {0, 1, 30, 52, 53, 61, 62}) {
        const long double half = std::ldexp(1.0L, -(bits + 1));
        for (int i = 0; i < 20000; ++i) {
            const double v = std::ldexp(admixsweep_test::draw_score(rng), 62 - bits);
            const std::int64_t r = to_fixed(v, bits);
            const long double error = std::ldexp(static_cast<long double>(r), -bits) - v;
            ASSERT_LE(std::fabs(error), half) << v << " at " << bits << " bits: " << r;
        }
    }
}

// The words of a fixed sum, one word apart, starting at zero.
struct Sum {
    std::int64_t words[admixsweep::kFixedSumWords] = {};
    void add(std::int64_t units) { add_fixed(words, 1, units); }
    FixedUnits units() const { return fixed_units(words, 1); }
    bool operator==(const Sum& o) const { return std::equal(words, words + 3, o.words); }
};

// Values that are multiples of 2^-70, of every magnitude, both ends of
// [-1, 1] included: each exactly a double, and their sum an exact integer in
// units of 2^-70.
std::vector<double> draw_multiples_of_2_to_minus_70(Rng& rng, int n) {
    std::vector<double> v;
    for (int i = 0; i < n; ++i)
        v.push_back(std::ldexp(std::trunc(std::ldexp(admixsweep_test::draw_score(rng), 70)), -70));
    return v;
}

// A sum of many values: the words depend only on the sum (not the order of
// the adds); the sum is the exact sum of the converted values, and within
// n * 2^-63 of the exact sum of the values.
TEST(FixedPoint, SumsAreExactAndOrderIndependent) {
    Rng rng{7};
    const int n = 200000;
    const std::vector<double> values = draw_multiples_of_2_to_minus_70(rng, n);
    std::vector<std::int64_t> units;
    FixedUnits converted = 0, exact = 0;  // in 2^-62 and in 2^-70 units
    for (double v : values) {
        units.push_back(to_fixed(v, 62));
        converted += units.back();
        exact += static_cast<FixedUnits>(std::ldexp(v, 70));
    }
    Sum forward, backward, shuffled;
    for (int i = 0; i < n; ++i) forward.add(units[i]);
    for (int i = n - 1; i >= 0; --i) backward.add(units[i]);
    std::vector<std::int64_t> order = units;
    for (int i = n - 1; i > 0; --i) std::swap(order[i], order[rng.below(i + 1)]);
    for (std::int64_t u : order) shuffled.add(u);
    EXPECT_TRUE(forward == backward && forward == shuffled);
    EXPECT_EQ(text(forward.units()), text(converted));
    for (int w = 0; w < 2; ++w) {
        EXPECT_GE(forward.words[w], 0);
        EXPECT_LT(forward.words[w], std::int64_t{1} << admixsweep::kFixedLimbBits);
    }
    const FixedUnits error = converted * 256 - exact;  // in 2^-70 units
    EXPECT_LE(error < 0 ? -error : error, static_cast<FixedUnits>(n) * 128) << text(error);
}

// Sums beyond int64, and words merged element by element (carries left in
// the low words) read back and added to exactly.
TEST(FixedPoint, MergedWordsAndSumsBeyond64BitsStayExact) {
    const std::int64_t one = std::int64_t{1} << 62;
    Sum ones;
    for (int i = 0; i < 1000; ++i) ones.add(one);
    EXPECT_EQ(text(ones.units()), text(static_cast<FixedUnits>(one) * 1000));
    Sum merged;
    Rng rng{3};
    FixedUnits want = 0;
    for (int t = 0; t < 64; ++t) {
        Sum part;
        for (int i = 0; i < 100; ++i) {
            const std::int64_t u = to_fixed(admixsweep_test::draw_score(rng), 62);
            part.add(u);
            want += u;
        }
        for (int w = 0; w < 3; ++w) merged.words[w] += part.words[w];
    }
    EXPECT_EQ(text(merged.units()), text(want));
    merged.add(-one);
    merged.add(std::numeric_limits<std::int64_t>::min());  // any int64 may be added
    want += -one + static_cast<FixedUnits>(std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(text(merged.units()), text(want));
}

// fixed_value is the double nearest units * 2^-F (ties to even): checked
// against its neighbours exactly, and on ties that only the bits beyond the
// leading 64 decide.
TEST(FixedPoint, ReadsTheSumAsTheNearestDouble) {
    const Wide one = 1;
    const struct {
        FixedUnits units;
        int bits;
        double value;
    } cases[] = {
        {(FixedUnits{1} << 53) + 1, 0, 0x1p53},                           // a tie: to even
        {(FixedUnits{1} << 53) + 3, 0, 0x1p53 + 4},                       // a tie: to even
        {static_cast<FixedUnits>((one << 70) + (one << 17)), 0, 0x1p70},  // a tie
        {static_cast<FixedUnits>((one << 70) + (one << 17) + 1), 0, 0x1p70 + 0x1p18},
        {-static_cast<FixedUnits>((one << 70) + (one << 17) + 1), 62, -(0x1p8 + 0x1p-44)},
        {1, 62, 0x1p-62},
        {0, 62, 0.0},
    };
    for (const auto& c : cases) EXPECT_EQ(fixed_value(c.units, c.bits), c.value) << text(c.units);
    Rng rng{11};
    for (int i = 0; i < 20000; ++i) {
        const int shift = rng.below(72);
        // At least 2^53: every double near it is a whole number.
        const Wide top = one << (53 + shift);
        const Wide bits = static_cast<Wide>(rng.next()) << 64 | rng.next();
        const FixedUnits u = static_cast<FixedUnits>(top | (bits & (top - 1)));
        const double d = fixed_value(u, 0);
        const auto distance = [&](double x) {
            const FixedUnits diff = static_cast<FixedUnits>(x) - u;
            return diff < 0 ? -diff : diff;
        };
        const FixedUnits here = distance(d);
        ASSERT_LE(here, distance(std::nextafter(d, 0.0))) << text(u);
        ASSERT_LE(here, distance(std::nextafter(d, INFINITY))) << text(u);
    }
}

}  // namespace
