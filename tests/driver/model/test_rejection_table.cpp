// The table-driven rejection probability (model/rejection_table.h): against
// the 50-digit reference values, densely against long double, at the
// interval seams, at its edges, and every lane width against the scalar
// function bit for bit.

#include <gtest/gtest.h>

#include <boost/math/special_functions/erf.hpp>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "driver/model/rejection_probability.h"
#include "driver/model/rejection_table.h"
#include "driver/model/rejection_table_lanes.h"
#include "support/rng.h"

namespace {

using admixsweep::rejection_table;
using admixsweep::rejection_table_probability;
using admixsweep::RejectionTable;

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kH = 1.0 / (1 << admixsweep::kRejectionTableBits);

// The critical values checked densely: the report's two, the common levels
// of one degree of freedom, small ones, and the largest tabled.
const double kCritical[] = {1e-3,
                            0.1,
                            1.0,
                            2.705543454095404,
                            3.8414,
                            5.023886187314888,
                            6.6345,
                            10.827566170662733,
                            admixsweep::kRejectionTableLargest};

// P(x, c) of the exact roots in long double (Boost.Math's erfc), an
// evaluation of its own, not the table's.
long double long_double_probability(double x, double c) {
    const long double s = std::sqrt(static_cast<long double>(x));
    const long double sc = std::sqrt(static_cast<long double>(c));
    const long double r = 0.707106781186547524400844362104849039L;
    return 0.5L * (boost::math::erfc((sc - s) * r) + boost::math::erfc((sc + s) * r));
}

// The worst absolute and relative error of the table at x against long double.
struct Worst {
    long double absolute = 0, relative = 0;
    void add(double p, long double reference) {
        const long double e = std::fabs(p - reference);
        if (e > absolute) absolute = e;
        if (e / reference > relative) relative = e / reference;
    }
};

TEST(RejectionTable, ReferenceTable) {
    std::ifstream in(REJECTION_TABLE);
    std::string line;
    std::getline(in, line);  // header
    Worst worst;
    int rows = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string xs, cs, ps;
        fields >> xs >> cs >> ps;
        const double x = std::strtod(xs.c_str(), nullptr), c = std::strtod(cs.c_str(), nullptr);
        if (!admixsweep::rejection_tabled(c)) continue;
        const long double reference = std::strtold(ps.c_str(), nullptr);
        // A whole table costs milliseconds to build: the nodes these rows
        // read, built one by one (their bits are the whole table's, below).
        const double p = rejection_table_probability(x, c);
        if (std::isnan(static_cast<double>(reference))) {
            EXPECT_TRUE(std::isnan(p)) << x << " " << c;
            continue;
        }
        worst.add(p, reference);
        ++rows;
    }
    ASSERT_GT(rows, 3000);
    // The promised bounds are 4e-16 and 1e-13 (every tabled P is above
    // 1e-30); these sit near the worst measured (1.5e-16, 6.7e-15).
    EXPECT_LE(worst.absolute, 2e-16L);
    EXPECT_LE(worst.relative, 1e-14L);
    std::printf("table against the reference: worst absolute %.3Lg, relative %.3Lg (%d rows)\n",
                worst.absolute, worst.relative, rows);
}

// The scalar function's tables, built node by node as statistics need them
// and shared by every caller, give the bits of the whole table built at
// once, whatever was asked before: critical values met first here and ones
// the other tests have built, the nodes asked for in random order, and the
// shared whole table of a critical value first met node by node.
TEST(RejectionTable, NodeByNodeGivesTheWholeTablesBits) {
    admixsweep_test::Rng rng{20270104};
    for (double c : {3.8414, 7.123456789, 0.0123, admixsweep::kRejectionTableLargest}) {
        const RejectionTable whole = rejection_table(c);
        for (int k = 0; k < 3000; ++k) {
            const double s = 1.02 * std::sqrt(whole.one) * rng.uniform();
            const double x = k % 7 == 0 ? std::nextafter(s * s, -kInf) : s * s;
            const double lazy = rejection_table_probability(x, c),
                         p = rejection_table_probability(whole, x);
            ASSERT_EQ(std::memcmp(&lazy, &p, sizeof p), 0) << std::hexfloat << c << " " << x;
        }
        const auto shared = admixsweep::rejection_table_shared(c);
        ASSERT_EQ(shared->nodes, whole.nodes);
        EXPECT_EQ(std::memcmp(shared->blocks.data(), whole.blocks.data(),
                              whole.blocks.size() * sizeof whole.blocks[0]),
                  0)
            << c;
        EXPECT_EQ(admixsweep::rejection_critical(c).table, shared) << c;
    }
    EXPECT_TRUE(std::isnan(rejection_table_probability(1.0, 100.0)));
    EXPECT_EQ(admixsweep::rejection_table_shared(100.0), nullptr);
    EXPECT_EQ(admixsweep::rejection_critical(100.0).table, nullptr);
}

// Random roots over the whole table, and every node's interval at its
// centre, its ends and a quarter in.
TEST(RejectionTable, DenselyAgainstLongDouble) {
    admixsweep_test::Rng rng{20270103};
    for (double c : kCritical) {
        const RejectionTable t = rejection_table(c);
        ASSERT_GT(t.nodes, 0) << c;
        const double top = std::sqrt(t.one);
        Worst worst;
        for (int k = 0; k < 200000; ++k) {
            const double s = top * rng.uniform();
            const double x = s * s;
            worst.add(rejection_table_probability(t, x), long_double_probability(x, c));
        }
        for (int i = 0; (i - 0.5) * kH < top; ++i)
            for (double u : {-0.5, -0.25, 0.0, 0.25, 0.5}) {
                const double s = (i + u) * kH;
                if (s < 0 || s * s >= t.one) continue;
                for (double x : {std::nextafter(s * s, 0.0), s * s, std::nextafter(s * s, kInf)})
                    worst.add(rejection_table_probability(t, x), long_double_probability(x, c));
            }
        EXPECT_LE(worst.absolute, 2.5e-16L) << "c = " << c;
        EXPECT_LE(worst.relative, 1e-14L) << "c = " << c;
    }
}

// Ulp by ulp across each seam between two nodes' polynomials (s at a half
// node), and across the exit to 1: P never falls as x rises. (Both
// neighbours interpolate P at the seam and carry the node's value in two
// doubles, so their results there agree to far less than an ulp.)
TEST(RejectionTable, IncreasesAcrossTheSeams) {
    for (double c : kCritical) {
        const RejectionTable t = rejection_table(c);
        std::vector<double> starts = {t.one};
        for (int i = 0; (i + 0.5) * kH * ((i + 0.5) * kH) < t.one; ++i)
            starts.push_back(((i + 0.5) * kH) * ((i + 0.5) * kH));
        for (double centre : starts) {
            double x = centre;
            for (int k = 0; k < 40; ++k) x = std::nextafter(x, 0.0);
            double previous = rejection_table_probability(t, x);
            for (int k = 0; k < 80; ++k) {
                x = std::nextafter(x, kInf);
                const double p = rejection_table_probability(t, x);
                ASSERT_GE(p, previous) << std::hexfloat << "c = " << c << ", x = " << x;
                previous = p;
            }
        }
    }
}

TEST(RejectionTable, Edges) {
    for (double c : kCritical) {
        const RejectionTable t = rejection_table(c);
        // 1 from the threshold of the formula up, to the largest double and
        // infinity; at most 1 below it.
        EXPECT_EQ(t.one, admixsweep::rejection_critical(c).one);
        double x = t.one;
        for (int k = 0; k < 16; ++k, x = std::nextafter(x, kInf))
            EXPECT_EQ(rejection_table_probability(t, x), 1.0) << c;
        for (double big : {2 * t.one, 1e300, std::numeric_limits<double>::max(), kInf})
            EXPECT_EQ(rejection_table_probability(t, big), 1.0) << c;
        EXPECT_LE(rejection_table_probability(t, std::nextafter(t.one, 0.0)), 1.0);
        // X = 0 is the nominal level; -0 and subnormal or tiny X give its bits.
        const double nominal = rejection_table_probability(t, 0.0);
        EXPECT_NEAR(nominal, static_cast<double>(long_double_probability(0.0, c)), 2e-16) << c;
        for (double tiny : {-0.0, 5e-324, 1e-310, 2.2250738585072014e-308, 1e-300, 1e-40})
            EXPECT_EQ(rejection_table_probability(t, tiny), nominal) << c << " " << tiny;
        for (double bad : {-5e-324, -1.0, -kInf, kNaN})
            EXPECT_TRUE(std::isnan(rejection_table_probability(t, bad))) << c << " " << bad;
    }
    EXPECT_NEAR(rejection_table_probability(rejection_table(3.8414), 0.0), 0.05, 1e-5);
}

TEST(RejectionTable, DomainOfTheCriticalValue) {
    const double largest = admixsweep::kRejectionTableLargest;
    for (double c : {5e-324, 1e-300, 1e-3, largest}) {
        EXPECT_TRUE(admixsweep::rejection_tabled(c)) << c;
        EXPECT_GT(rejection_table(c).nodes, 0) << c;
    }
    for (double c : {0.0, -0.0, -1.0, std::nextafter(largest, kInf), 100.0, kInf, kNaN}) {
        EXPECT_FALSE(admixsweep::rejection_tabled(c)) << c;
        const RejectionTable t = rejection_table(c);
        EXPECT_EQ(t.nodes, 0) << c;
        EXPECT_TRUE(std::isnan(t.c)) << c;
    }
    // The least critical values: the table still meets the long double one.
    for (double c : {5e-324, 1e-300}) {
        const RejectionTable t = rejection_table(c);
        for (double x : {0.0, 1e-300, 0.5, 3.0, 40.0})
            EXPECT_NEAR(rejection_table_probability(t, x),
                        static_cast<double>(long_double_probability(x, c)), 2.5e-16)
                << c << " " << x;
    }
}

// Statistics that mix every region of a table in each vector: random roots,
// the seams, the exit, zero, subnormal, negative, NaN, infinite.
std::vector<double> mixed_statistics(const RejectionTable& t, admixsweep_test::Rng& rng) {
    std::vector<double> x = {0.0,
                             -0.0,
                             5e-324,
                             1e-310,
                             -1.0,
                             kNaN,
                             kInf,
                             -kInf,
                             t.one,
                             std::nextafter(t.one, 0.0),
                             std::numeric_limits<double>::max()};
    for (int i = 0; i < 4000; ++i) {
        const double s = 1.05 * std::sqrt(t.one) * rng.uniform();
        x.push_back(s * s);
    }
    for (int i = 0; i < 300; ++i) {
        const double s = (rng.below(t.nodes) + 0.5) * kH;
        x.push_back(std::nextafter(s * s, rng.chance(0.5) ? 0.0 : kInf));
    }
    for (std::size_t i = x.size() - 1; i > 0; --i) std::swap(x[i], x[rng.below(int(i + 1))]);
    while (x.size() % 8 != 0) x.push_back(rng.uniform() * 30);
    return x;
}

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(RejectionTable, EveryLaneWidthGivesTheScalarBits) {
    struct Width {
        const char* name;
        rejection_table_test::FourRows run;
    };
    std::vector<Width> widths = {{"2 lanes", rejection_table_test::four_rows<2>},
                                 {"4 lanes", rejection_table_test::four_rows<4>},
                                 {"8 lanes", rejection_table_test::four_rows<8>}};
#ifdef REJECTION_TABLE_AVX2
    if (__builtin_cpu_supports("avx2"))
        widths.push_back({"4 lanes, AVX2", rejection_table_test::four_rows_avx2});
#endif
    admixsweep_test::Rng rng{7};
    // Four different tables per call, so that lanes of one vector group
    // never share a table by accident.
    const RejectionTable tables[4] = {rejection_table(3.8414), rejection_table(6.6345),
                                      rejection_table(1e-3), rejection_table(20.0)};
    const RejectionTable* const t[4] = {&tables[0], &tables[1], &tables[2], &tables[3]};
    const std::vector<double> x = mixed_statistics(tables[3], rng);
    const int n = static_cast<int>(x.size());
    std::vector<double> scalar(4 * n);
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < n; ++i)
            scalar[r * n + i] = rejection_table_probability(*t[r], x[(i + 5 * r) % n]);
    for (const Width& w : widths)
        for (bool interleaved : {false, true}) {
            std::vector<double> out(4 * n);
            w.run(t, x.data(), n, interleaved, out.data());
            int differ = 0;
            for (int k = 0; k < 4 * n; ++k) differ += !same_bits(out[k], scalar[k]);
            EXPECT_EQ(differ, 0) << w.name << (interleaved ? ", interleaved" : "");
        }
}

}  // namespace
