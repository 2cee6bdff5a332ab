// Tests of the small utilities. Reference values were worked out independently in Python:
// 32-bit wrapping by reducing exact integer powers modulo 2^32, repeated products with Python
// floats (IEEE double), and digits by truncating integer division.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "numlib/util.h"

namespace {

using numlib::dpow;
using numlib::imax;
using numlib::imin;
using numlib::ipow;
using numlib::packindex;
using numlib::unpackindex;

TEST(MinMax, SignedComparisonAndTies) {
    struct Case {
        int a, b, min, max;
    };
    const Case cases[] = {
        {3, 3, 3, 3},
        {-1, 0, -1, 0},
        {0, -1, -1, 0},
        {7, 2, 2, 7},
        {INT_MIN, INT_MAX, INT_MIN, INT_MAX},
        {INT_MAX, INT_MIN, INT_MIN, INT_MAX},
        {-5, -5, -5, -5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(imin(c.a, c.b), c.min) << c.a << ", " << c.b;
        EXPECT_EQ(imax(c.a, c.b), c.max) << c.a << ", " << c.b;
    }
}

TEST(Ipow, WrapsLikeThirtyTwoBitArithmetic) {
    struct Case {
        int base, n, expected;
    };
    const Case cases[] = {
        {-2, 3, -8},
        {5, 0, 1},
        {5, -2, 1},
        {0, 0, 1},
        {0, 3, 0},
        {7, 1, 7},
        {-1, 7, -1},
        {-3, 5, -243},
        {2, 30, 1 << 30},
        {2, 31, INT_MIN},
        {2, 32, 0},
        {3, 21, 1870418611},
        {10, 10, 1410065408},
        {7, 19, 442181591},
        {-5, 15, -452807053},
        {INT_MIN, 2, 0},
        {INT_MIN, 1, INT_MIN},
        {INT_MAX, INT_MIN, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ipow(c.base, c.n), c.expected) << c.base << "^" << c.n;
    }
}

// The repeated product pinned bit for bit; the last two rows differ from the correctly
// rounded power in the last place, which is what shows the product is not a pow() call.
TEST(Dpow, IsTheRepeatedProduct) {
    struct Case {
        double x;
        int n;
        double expected;
    };
    const Case cases[] = {
        {2.0, 10, 1024.0},
        {-1.3, 1, -1.3},
        {1.1, 3, 0x1.54bc6a7ef9db4p+0},
        {1.1, 10, 0x1.4bffc0c03023ep+1},
        {0.7, 25, 0x1.193e12c31760bp-13},
        {3.0, 40, 0x1.517168a4523fdp+63},
        {0.1, 17, 0x1.70ef54646d49dp-57},
        {-1.3, 7, -0x1.91972b95b0004p+2},
        {1.0000001, 1000, 0x1.00068dce2f15cp+0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dpow(c.x, c.n), c.expected) << c.x << "^" << c.n;
    }
    EXPECT_NE(dpow(-1.3, 7), std::pow(-1.3, 7));
    EXPECT_EQ(dpow(1.1, 3), (1.1 * 1.1) * 1.1);
}

TEST(Dpow, MatchesAProductLoopForRandomArguments) {
    std::mt19937 gen(20240607);
    std::uniform_real_distribution<double> x_of(-3.0, 3.0);
    std::uniform_int_distribution<int> n_of(0, 60);
    for (int trial = 0; trial < 2000; ++trial) {
        const double x = x_of(gen);
        const int n = n_of(gen);
        double product = 1.0;
        for (int i = 0; i < n; ++i) product *= x;
        ASSERT_EQ(dpow(x, n), product) << x << "^" << n;
    }
}

TEST(Dpow, NonPositiveExponentsAndSpecialValues) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(dpow(0.0, 0), 1.0);
    EXPECT_EQ(dpow(2.0, -1), 1.0);
    EXPECT_EQ(dpow(0.0, -3), 1.0);
    EXPECT_EQ(dpow(5.5, INT_MIN), 1.0);
    EXPECT_EQ(dpow(nan, 0), 1.0);
    EXPECT_EQ(dpow(0.0, 2), 0.0);
    EXPECT_EQ(dpow(1e200, 2), inf);
    EXPECT_EQ(dpow(-1e200, 3), -inf);
    EXPECT_EQ(dpow(1e-200, 2), 0.0);
    EXPECT_TRUE(std::isnan(dpow(nan, 1)));
}

// A 1-based view of exactly n heap integers: under AddressSanitizer any read or write of element
// 0 or beyond n is caught. The view is formed on the address as an integer, since it points one
// element before the array.
struct OneBased {
    explicit OneBased(const std::vector<int>& values)
        : storage(new int[values.size() > 0 ? values.size() : 1]) {
        for (std::size_t k = 0; k < values.size(); ++k) storage[k] = values[k];
        v = reinterpret_cast<int*>(reinterpret_cast<std::uintptr_t>(storage.get()) - sizeof(int));
    }
    std::vector<int> values(int n) const {
        return std::vector<int>(storage.get(), storage.get() + n);
    }
    std::unique_ptr<int[]> storage;
    int* v;
};

struct CodeCase {
    std::vector<int> radices;
    int code;
    std::vector<int> digits;
};

const CodeCase kCodeCases[] = {
    {{3, 4, 5}, 41, {2, 1, 3}},
    {{3, 4, 5}, 0, {0, 0, 0}},
    {{3, 4, 5}, 59, {2, 3, 4}},
    {{3, 4, 5}, 11, {2, 3, 0}},  // the last code below a place value
    {{3, 4, 5}, 12, {0, 0, 1}},  // a place value
    {{3, 4, 5}, 60, {0, 0, 5}},  // the first code beyond the range
    {{3, 4, 5}, 65, {2, 1, 5}},  // beyond the range: the top digit is not reduced
    {{3, 4, 5}, -41, {-2, -1, -3}},
    {{2, 2}, -1, {-1, 0}},
    {{5}, 17, {17}},
    {{5}, -17, {-17}},
    {{7, 1, 3, 2}, 1000, {6, 0, 1, 47}},
    {{7, 1, 3, 2}, -1000, {-6, 0, -1, -47}},
    {{10, 10, 10, 10, 10, 10}, 123456789, {9, 8, 7, 6, 5, 1234}},
    // The 32-bit extremes, with a product of radices that still fits.
    {{65536, 32767}, INT_MAX, {65535, 32767}},
    {{65536, 32767}, INT_MIN, {0, -32768}},
};

TEST(Unpackindex, WritesTheDigitsOfKnownCodes) {
    for (const CodeCase& c : kCodeCases) {
        const int n = static_cast<int>(c.radices.size());
        OneBased r(c.radices);
        OneBased d(std::vector<int>(n, -999));
        unpackindex(c.code, d.v, n, r.v);
        EXPECT_EQ(d.values(n), c.digits) << "code " << c.code;
    }
}

TEST(Packindex, GivesTheCodeOfKnownDigits) {
    for (const CodeCase& c : kCodeCases) {
        const int n = static_cast<int>(c.radices.size());
        // packindex never reads r[n]: hand it only r[1..n-1].
        OneBased r(std::vector<int>(c.radices.begin(), c.radices.end() - 1));
        OneBased d(c.digits);
        EXPECT_EQ(packindex(d.v, n, r.v), c.code) << "code " << c.code;
    }
}

TEST(Packindex, SingleOrNoPositionGivesTheFirstDigit) {
    OneBased d({42, 7});
    OneBased r({3});
    EXPECT_EQ(packindex(d.v, 1, r.v), 42);
    EXPECT_EQ(packindex(d.v, 0, r.v), 42);
    EXPECT_EQ(packindex(d.v, -4, r.v), 42);
}

TEST(Packindex, DoesNotCheckDigitsAgainstRadices) {
    OneBased d({5, -1, 2});
    OneBased r({3, 4});
    EXPECT_EQ(packindex(d.v, 3, r.v), 5 + 3 * -1 + 12 * 2);
}

// Every code of the range unpacks to in-range digits that pack back to it: the codes and the
// digit vectors are in one-to-one correspondence.
TEST(MixedRadix, EveryCodeInRangeHasInRangeDigits) {
    const std::vector<int> radices = {3, 1, 4, 2, 5};
    const int n = static_cast<int>(radices.size());
    OneBased r(radices);
    OneBased d(std::vector<int>(n, 0));
    for (int code = 0; code < 3 * 1 * 4 * 2 * 5; ++code) {
        unpackindex(code, d.v, n, r.v);
        for (int k = 1; k <= n; ++k) {
            ASSERT_GE(d.v[k], 0);
            ASSERT_LT(d.v[k], r.v[k]);
        }
        ASSERT_EQ(packindex(d.v, n, r.v), code);
    }
}

TEST(MixedRadix, RoundTripsOverRandomDigitsAndCodes) {
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> n_of(1, 6);
    std::uniform_int_distribution<int> radix_of(1, 9);
    for (int trial = 0; trial < 3000; ++trial) {
        const int n = n_of(gen);
        std::vector<int> radices(n), digits(n);
        int prod = 1;
        for (int k = 0; k < n; ++k) {
            radices[k] = radix_of(gen);
            prod *= radices[k];
            digits[k] = std::uniform_int_distribution<int>(0, radices[k] - 1)(gen);
        }
        OneBased r(radices);
        OneBased d(digits);
        const int code = packindex(d.v, n, r.v);
        ASSERT_GE(code, 0);
        ASSERT_LT(code, prod);
        OneBased back(std::vector<int>(n, -1));
        unpackindex(code, back.v, n, r.v);
        ASSERT_EQ(back.values(n), digits) << "code " << code;

        // Any code, in range or not, negative included, packs back to itself.
        const int any = std::uniform_int_distribution<int>(-3 * prod, 3 * prod)(gen);
        unpackindex(any, back.v, n, r.v);
        ASSERT_EQ(packindex(back.v, n, r.v), any);
    }
}

}  // namespace
