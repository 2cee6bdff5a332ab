/*
 * Runs numlib's dense matrix routines on hand-worked cases, fixed reference tables and seeded
 * random matrices. Matrix and Vector own numlib arrays indexed from 1. The solvers overwrite their
 * input, so a test that checks a result against the original matrix hands the routine a copy.
 * tridiag and tqli use the lower triangle of a symmetric matrix and cholinv the upper, which
 * decides the half a test may fill with NaN. Outputs are often prefilled with NaN or a marker so
 * that a slot left unwritten, or written by mistake, shows up. Results are compared bit for bit
 * where the arithmetic is pinned, and within multiples of kEps elsewhere.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "numlib/arrays.h"
#include "numlib/linalg.h"

#if defined(__SANITIZE_ADDRESS__)
#define LINALG_TEST_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The __has_feature test sits in its own nested #if because a preprocessor without that operator
// cannot parse the call, even behind a defined() check on the same line.
#define LINALG_TEST_LSAN 1
#endif
#endif
#ifdef LINALG_TEST_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Gap between 1.0 and the next double, 2^-52. The tolerances below are multiples of it, so they
// express counts of rounding errors rather than arbitrary small numbers.
constexpr double kEps = std::numeric_limits<double>::epsilon();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Exposes the representation, because == treats -0.0 and 0.0 as equal and a NaN as unequal to
// itself. memcpy is used since reading a double through an integer pointer breaks the aliasing
// rules.
std::uint64_t bits(double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

// Inverse of bits(), needed for NaNs with a chosen sign and payload, which ordinary literals
// cannot spell.
double from_bits(std::uint64_t u) {
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

// A 1-based dmatrix owned by the test.
class Matrix {
  public:
    // Allocates index range 1..rows by 1..cols, so element [1][1] is the first and index 0 lies
    // outside. The array is filled at once, which gives untouched elements a known value for later
    // checks.
    Matrix(int rows, int cols, double fill = 0.0)
        : rows_(rows), cols_(cols), m_(numlib::dmatrix(1, rows, 1, cols)) {
        for (int i = 1; i <= rows; ++i)
            for (int j = 1; j <= cols; ++j) m_[i][j] = fill;
    }
    // Deep copy: the delegated constructor allocates separate storage, then the elements are
    // copied. Tests rely on this independence, because numlib routines overwrite one copy while
    // the other stays as the reference.
    Matrix(const Matrix& o) : Matrix(o.rows_, o.cols_) {
        for (int i = 1; i <= rows_; ++i)
            for (int j = 1; j <= cols_; ++j) m_[i][j] = o.m_[i][j];
    }
    // The implicit assignment would copy the pointer, leading to a double free of one array and a
    // leak of the other.
    Matrix& operator=(const Matrix&) = delete;
    // The bounds repeat those passed to dmatrix in the constructor; rows_ and cols_ never change
    // after construction, so the pair stays matched.
    ~Matrix() { numlib::free_dmatrix(m_, 1, rows_, 1, cols_); }

    // Lends the row pointers to numlib, while ownership stays here. It is not const, so a const
    // Matrix, such as the saved inputs named a0, cannot be handed to a routine that overwrites its
    // argument.
    double** get() { return m_; }
    // Returns a row pointer whose columns also count from 1, so m[i][j] reads as in the formulas.
    // Neither index is checked.
    double* operator[](int i) { return m_[i]; }
    const double* operator[](int i) const { return m_[i]; }
    int rows() const { return rows_; }
    int cols() const { return cols_; }

  private:
    int rows_;
    int cols_;
    double** m_;
};

// A 1-based dvector owned by the test.
class Vector {
  public:
    // Valid indices are 1..n. Callers often pass kNaN as the fill, so that an equality check on an
    // element the routine never wrote fails.
    explicit Vector(int n, double fill = 0.0) : n_(n), v_(numlib::dvector(1, n)) {
        for (int i = 1; i <= n; ++i) v_[i] = fill;
    }
    // Vector owns a raw array, so copying is forbidden; a member-wise copy would free the same
    // storage twice.
    Vector(const Vector&) = delete;
    Vector& operator=(const Vector&) = delete;
    ~Vector() { numlib::free_dvector(v_, 1, n_); }

    double* get() { return v_; }
    double& operator[](int i) { return v_[i]; }

  private:
    int n_;
    double* v_;
};

// Shifts 0-based lists to 1-based elements: rows[0][1] becomes m[1][2]. There must be at least one
// row, and each row needs at least as many entries as the first, whose length sets the column
// count.
Matrix from_rows(const std::vector<std::vector<double>>& rows) {
    Matrix m(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
    for (int i = 1; i <= m.rows(); ++i)
        for (int j = 1; j <= m.cols(); ++j) m[i][j] = rows[i - 1][j - 1];
    return m;
}

// Deterministic test data: a 64-bit linear congruential generator, values
// uniform on [-1, 1) from its top 53 bits.
class Lcg {
  public:
    explicit Lcg(std::uint64_t seed) : s_(seed) {}
    // Advances the state first, so the seed itself is never turned into a value. Unsigned overflow
    // wraps modulo 2^64, which is the modulus the generator relies on.
    double next() {
        s_ = s_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // The shift leaves an integer k in 0..2^53-1, which a double holds exactly. Scaling by
        // 2^-52 gives [0, 2) and subtracting 1 gives [-1, 1), again without rounding; k = 2^52
        // gives 0.
        return static_cast<double>(s_ >> 11) * 0x1.0p-52 - 1.0;
    }

  private:
    std::uint64_t s_;
};

// Draws n(n+1)/2 values along the rows of the lower triangle and mirrors each one, so symmetry is
// exact. The draw order matters: the tqli case that needs a 31st pass depends on the exact matrix
// that seed 3 produces, and another order would give different entries.
Matrix random_symmetric(int n, std::uint64_t seed) {
    Lcg g(seed);
    Matrix a(n, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) a[i][j] = a[j][i] = g.next();
    return a;
}

// B * B^T / n + I: symmetric positive definite with eigenvalues of at least 1
// (below 2.3 for the seeds and sizes used here).
Matrix random_spd(int n, std::uint64_t seed) {
    Lcg g(seed);
    Matrix b(n, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) b[i][j] = g.next();
    Matrix a(n, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            // Elements (i, j) and (j, i) sum the same products in the same order, so the result is
            // exactly symmetric. That lets cholinv, reading the upper triangle, and tqli, reading
            // the lower, be compared on the same matrix.
            double s = 0.0;
            for (int k = 1; k <= n; ++k) s += b[i][k] * b[j][k];
            // B * B^T has no negative eigenvalues, so adding 1 on the diagonal lifts them all to
            // at least 1, up to rounding. Dividing by n keeps their size from growing with the
            // order.
            a[i][j] = s / n + (i == j ? 1.0 : 0.0);
        }
    return a;
}

// Square root of the sum of squared elements. It is never smaller than the largest eigenvalue
// magnitude of a symmetric matrix, which makes it a cheap scale for the error bounds.
double frobenius(const Matrix& a) {
    double s = 0.0;
    for (int i = 1; i <= a.rows(); ++i)
        for (int j = 1; j <= a.cols(); ++j) s += a[i][j] * a[i][j];
    return std::sqrt(s);
}

// Stricter than EXPECT_EQ on doubles: 0.0 against -0.0 fails, while two NaNs with identical bits
// pass. The decimal values are printed beside the bit patterns to make a failure readable.
void expect_bits_eq(double actual, double expected, const std::string& where) {
    EXPECT_EQ(bits(actual), bits(expected)) << where << ": " << actual << " vs " << expected;
}

// ---- dsign -------------------------------------------------------------------------------

TEST(Dsign, TransfersSignOfSecondArgument) {
    // The table covers the sign pairs and then the edges: a NaN in b leaves 2.5 positive, a zero a
    // still takes the sign of b, and infinity changes sign like a finite number.
    const struct {
        double a, b, expected;
    } cases[] = {
        {3.0, 2.0, 3.0},  {-3.0, 2.0, 3.0},   {3.0, -2.0, -3.0}, {-3.0, -2.0, -3.0},
        {3.0, 0.0, 3.0},  {-3.0, -0.0, 3.0},  // a negative zero b counts as >= 0
        {2.5, kNaN, 2.5}, {-0.0, -1.0, -0.0}, {0.0, 1.0, 0.0},   {-INFINITY, 1.0, INFINITY},
    };
    for (const auto& c : cases) {
        expect_bits_eq(numlib::dsign(c.a, c.b), c.expected,
                       "dsign(" + std::to_string(c.a) + ", " + std::to_string(c.b) + ")");
    }
}

// ---- tridiag and tqli: small cases --------------------------------------------------------

TEST(Tridiag, OrderOne) {
    // For order 1 there is nothing to reduce: d takes the single element, and a is replaced by the
    // 1x1 orthogonal factor, which is 1. The NaN fill proves that d[1] and e[1] are really
    // written.
    Matrix a = from_rows({{-2.5}});
    Vector d(1, kNaN), e(1, kNaN);
    numlib::tridiag(a.get(), 1, d.get(), e.get());
    EXPECT_EQ(d[1], -2.5);
    expect_bits_eq(e[1], 0.0, "e[1]");
    EXPECT_EQ(a[1][1], 1.0);
}

TEST(Tridiag, ZeroRowsAndRowTwoTakeNoTransformation) {
    // Rows 3 and 4 are zero left of the diagonal and row 2 is never reflected:
    // Q stays the identity and T is the input itself.
    Matrix a = from_rows(
        {{1.0, 0.5, 0.0, 0.0}, {0.5, 2.0, 0.0, 0.0}, {0.0, 0.0, 3.0, 0.0}, {0.0, 0.0, 0.0, 4.0}});
    Vector d(4, kNaN), e(4, kNaN);
    numlib::tridiag(a.get(), 4, d.get(), e.get());
    const double diag[] = {1.0, 2.0, 3.0, 4.0};
    // e[i] couples rows i-1 and i, so the 0.5 between rows 1 and 2 belongs in e[2], the second
    // entry here, and e[1] has no partner and is set to 0.
    const double off[] = {0.0, 0.5, 0.0, 0.0};
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(d[i], diag[i - 1]) << i;
        EXPECT_EQ(e[i], off[i - 1]) << i;
        for (int j = 1; j <= 4; ++j) expect_bits_eq(a[i][j], i == j ? 1.0 : 0.0, "Q");
    }
}

TEST(Tridiag, OrderBelowOneTouchesNothing) {
    // Distinct marker values tell the three arrays apart if one is changed. The arrays have order
    // 1 although n is below 1, so the pointers passed are valid.
    for (int n : {0, -1, -7}) {
        Matrix a(1, 1, 5.0);
        Vector d(1, 6.0), e(1, 7.0);
        numlib::tridiag(a.get(), n, d.get(), e.get());
        numlib::tqli(a.get(), d.get(), n);
        EXPECT_EQ(a[1][1], 5.0) << n;
        EXPECT_EQ(d[1], 6.0) << n;
        EXPECT_EQ(e[1], 7.0) << n;
    }
}

TEST(Tqli, OrderOne) {
    Matrix a = from_rows({{-2.5}});
    Vector d(1, kNaN);
    numlib::tqli(a.get(), d.get(), 1);
    EXPECT_EQ(d[1], -2.5);
    EXPECT_EQ(a[1][1], 1.0);
}

// The diagonal values are deliberately unsorted: the eigenvalues must come back in input order,
// each matched to a column of the identity. The -0.0 must keep its sign, which is why the checks
// compare bits.
TEST(Tqli, DiagonalKeepsOrderAndIdentity) {
    const double diag[] = {3.0, -1.0, 0.5, 2.0, -0.0};
    const int n = 5;
    Matrix a(n, n);
    for (int i = 1; i <= n; ++i) a[i][i] = diag[i - 1];
    Vector d(n, kNaN);
    numlib::tqli(a.get(), d.get(), n);
    for (int i = 1; i <= n; ++i) {
        expect_bits_eq(d[i], diag[i - 1], "d[" + std::to_string(i) + "]");
        for (int j = 1; j <= n; ++j) expect_bits_eq(a[i][j], i == j ? 1.0 : 0.0, "Q");
    }
}

TEST(Tqli, TwoByTwo) {
    // The characteristic equation (2 - x)^2 = 1 gives eigenvalues 1 and 3, with eigenvectors
    // proportional to (1, -1) and (1, 1); h scales them to unit length.
    const double h = 1.0 / std::sqrt(2.0);
    Matrix a = from_rows({{2.0, 1.0}, {1.0, 2.0}});
    Vector d(2, kNaN);
    numlib::tqli(a.get(), d.get(), 2);
    EXPECT_NEAR(d[1], 1.0, 4 * kEps);
    EXPECT_NEAR(d[2], 3.0, 4 * kEps);
    // Columns (h, -h) for 1 and (h, h) for 3.
    EXPECT_NEAR(a[1][1], h, 4 * kEps);
    // An eigenvector's sign is mathematically free, so these checks also pin the signs tqli
    // chooses: a negated column would fail although it is equally valid.
    EXPECT_NEAR(a[2][1], -h, 4 * kEps);
    EXPECT_NEAR(a[1][2], h, 4 * kEps);
    EXPECT_NEAR(a[2][2], h, 4 * kEps);
}

// Bit-exact results for fixed inputs, from an independent straight-line
// transcription of the reduction and QL iteration in Python (IEEE double,
// correctly rounded sqrt). Any change in the order of operations shows here.
struct EigenReference {
    const char* name;
    std::vector<std::vector<double>> lower;  // row i holds a[i][1..i]
    // Entry k belongs to column k of v. The order is the one the solver leaves, not a sorted one:
    // the 5x5 case runs roughly 2.9, 1.6, -1.9, -4.1, 6.8, which adds up to the trace of 5.3.
    std::vector<double> d;
    std::vector<std::vector<double>> v;  // a[i][j] on return
};

// Expected values are hexadecimal floats because these state a double exactly. Signs of zeros
// count too: the uncoupled 6x6 case expects one -0.0 in its last row.
const EigenReference kEigenReferences[] = {
    {"general 5x5",
     {{4.1}, {-1.3, 2.7}, {0.7, 0.9, -3.2}, {2.2, -0.4, 1.6, 0.3}, {-0.6, 1.9, 0.05, -2.5, 1.4}},
     {0x1.74cff2f139ddcp+1, 0x1.941313130ff18p+0, -0x1.ee362f750773cp+0, -0x1.055bf299c6086p+2,
      0x1.b4aff36cda2d7p+2},
     {{-0x1.2a3558a43f353p-1, -0x1.828ed923ad837p-2, 0x1.165b995d51205p-2, 0x1.e19a425daa896p-7,
       -0x1.5538827d153a8p-1},
      {-0x1.5442409da21bap-1, 0x1.016a43a0c00ebp-1, 0x1.56ac65f4fc45cp-2, -0x1.7436e12f38c15p-4,
       0x1.b8d660c34c223p-2},
      {-0x1.9aa63b14594d7p-3, 0x1.a6a2955f9c079p-3, -0x1.7e8e10387fe4bp-2, 0x1.c1e16580e85b9p-1,
       -0x1.31cd75fd23b4ep-4},
      {-0x1.ff0a7360a4a49p-4, 0x1.0805d40d7068dp-1, -0x1.2bd1890fa3d35p-1, -0x1.bdaa48733f5e3p-2,
       -0x1.b9dbe0038b9b4p-2},
      {-0x1.9ddb7eb8ee85cp-2, -0x1.16a9a69886105p-1, -0x1.26da926b76f28p-1, -0x1.62fbdeb400f43p-3,
       0x1.b0edf8e960e42p-2}}},
    {"6x6, last row uncoupled",
     {{1.5},
      {0.2, -0.8},
      {-1.1, 0.6, 2.9},
      {0.35, -2.4, 0.45, 0.1},
      {0.9, 0.3, -0.7, 1.2, -1.6},
      {0.0, 0.0, 0.0, 0.0, 0.0, 0.25}},
     {0x1.1b58ab29038a8p+0, 0x1.1c978e6be52bdp+1, 0x1.e12b9f592ee71p+1, -0x1.73c1342fa7a4bp+0,
      -0x1.c4c21c74f5394p+1, 0x1.0000000000000p-2},
     {{0x1.9f4cb736f1e7cp-1, -0x1.0077f2d79ea25p-4, 0x1.f65bcb9f2d3e2p-2, 0x1.3f9afafef0791p-2,
       -0x1.e754ead74950fp-8, 0x0.0p+0},
      {0x1.37cf208325392p-2, 0x1.187e261fd815ep-1, -0x1.f9450b0d2b992p-4, -0x1.e472a7bc0229dp-2,
       0x1.36a50a2a58646p-1, 0x0.0p+0},
      {0x1.e0d503d2d054ap-2, -0x1.f9402a047d39ep-3, -0x1.aa606005fd87dp-1, 0x1.2282f329e8a2dp-5,
       -0x1.3c8c551067e2cp-3, 0x0.0p+0},
      {-0x1.288934798bc5fp-5, -0x1.8e88d416e80d9p-1, 0x1.7b7e3d302b5b1p-4, -0x1.8ca8b313d569ep-3,
       0x1.2d797aae4f62bp-1, 0x0.0p+0},
      {0x1.53e570aefe1ffp-3, -0x1.5dfb333854d8dp-3, 0x1.a3d817cfc8a07p-3, -0x1.999958103e8adp-1,
       -0x1.05afbe0391049p-1, 0x0.0p+0},
      {0x0.0p+0, 0x0.0p+0, 0x0.0p+0, -0x0.0p+0, 0x0.0p+0, 0x1.0000000000000p+0}}},
    // a[4][3] = -0.0: the reflection of row 4 takes g = -sqrt(h), as for f >= 0.
    {"4x4, zero sub-diagonal in the last row",
     {{2.0}, {0.5, -1.0}, {1.5, 0.25, 0.75}, {0.8, -0.6, -0.0, 1.2}},
     {-0x1.429250773422bp-2, -0x1.4e75a86fca26ep+0, 0x1.5178fea812b6bp+0, 0x1.a06a388c5bd5dp+1},
     {{0x1.0c03cb2802380p-1, -0x1.eb454f6d2b81ep-3, 0x1.51171b7d18ab1p-4, 0x1.a079e6ca2620dp-1},
      {0x1.fbb440ef38b82p-3, 0x1.d813bf7aedbe9p-1, 0x1.243a6c0624d28p-2, 0x1.56017df03301ap-4},
      {-0x1.9746b491e1b75p-1, 0x1.018e24eff2ea9p-4, 0x1.5f042e38cf8e4p-2, 0x1.fba9ce231cf11p-2},
      {-0x1.6d07becbb3109p-3, 0x1.306935546a918p-2, -0x1.c84e9818b5bcbp-1, 0x1.2b8e5b6334314p-2}}},
    // Entries near 1e-160: f*f + g*g underflows to 0 in some rotations, which
    // cuts the sweep short.
    {"3x3 near 1e-160, rotation underflow",
     {{0.0},
      {-7.862445308368804e-161, 8.387138784213759e-161},
      {7.875175953915796e-161, 8.209633487854681e-161, -3.678626444782342e-161}},
     {0x1.f480c675e13e5p-532, 0x1.ba26480152e8dp-533, -0x1.140e5ec79ae64p-531},
     {{-0x1.5a23ea01c39b3p-2, 0x1.5f0bfbd438d38p-1, -0x1.25d2388f18c5cp-1},
      {0x1.acebea6fcde91p-1, 0x1.8daf12d24cbb4p-4, -0x1.b927f79bbba70p-2},
      {0x1.eacf40992c087p-3, 0x1.416b1804f570bp-1, 0x1.64983f1e18aadp-1}}},
    // Entries near 1e-162 (random_symmetric(2, 9) scaled by 1e-162): the subnormal
    // squares make each pass gain little, and d[1] splits off on exactly the 30th
    // pass, the last one allowed. Rotations formed from subnormal numbers are far
    // from orthogonal, so the columns are not unit vectors.
    {"2x2 near 1e-162, thirty passes",
     {{-0x1.23e151b5e31bcp-539}, {0x1.f387418c0a14fp-540, 0x1.c5ea2e8467e5p-539}},
     {-0x1.5e3a70a6a79c3p-539, 0x1.0021a6ba9632ap-538},
     {{0x1.70b26bceb02ebp-8, 0x1.56e07b03b0e26p-10},
      {-0x1.56e07b03b0e26p-10, 0x1.70b26bceb02ebp-8}}},
};

TEST(Tqli, BitExactAgainstIndependentTranscription) {
    for (const auto& ref : kEigenReferences) {
        const int n = static_cast<int>(ref.lower.size());
        Matrix a(n, n);
        // Mirrors the stored lower triangle, so a holds a full symmetric matrix; lower[i - 1] has
        // just i entries and must not be read beyond them.
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= i; ++j) a[i][j] = a[j][i] = ref.lower[i - 1][j - 1];
        Vector d(n, kNaN);
        numlib::tqli(a.get(), d.get(), n);
        for (int i = 1; i <= n; ++i) {
            expect_bits_eq(d[i], ref.d[i - 1],
                           std::string(ref.name) + " d[" + std::to_string(i) + "]");
            for (int j = 1; j <= n; ++j)
                expect_bits_eq(a[i][j], ref.v[i - 1][j - 1],
                               std::string(ref.name) + " a[" + std::to_string(i) + "][" +
                                   std::to_string(j) + "]");
        }
    }
}

TEST(Tqli, StrictUpperTriangleIsNotRead) {
    for (int n : {2, 3, 7, 20}) {
        Matrix full = random_symmetric(n, 1000 + n);
        Matrix lower(full);
        // NaN serves as poison: arithmetic that used an element above the diagonal would carry it
        // into the results and break the match with the fully filled matrix.
        for (int i = 1; i <= n; ++i)
            for (int j = i + 1; j <= n; ++j) lower[i][j] = kNaN;

        // tridiag overwrites its matrix, so it works on these copies, leaving full and lower
        // intact for the tqli comparison further down.
        Matrix qf(full), ql(lower);
        Vector df(n), el(n), ef(n), dl(n);
        numlib::tridiag(qf.get(), n, df.get(), ef.get());
        numlib::tridiag(ql.get(), n, dl.get(), el.get());
        for (int i = 1; i <= n; ++i) {
            expect_bits_eq(dl[i], df[i], "tridiag d");
            expect_bits_eq(el[i], ef[i], "tridiag e");
            for (int j = 1; j <= n; ++j) expect_bits_eq(ql[i][j], qf[i][j], "tridiag Q");
        }

        // df and dl are reused as outputs here, so the tridiag results in them have to be compared
        // before this call.
        numlib::tqli(full.get(), df.get(), n);
        numlib::tqli(lower.get(), dl.get(), n);
        for (int i = 1; i <= n; ++i) {
            expect_bits_eq(dl[i], df[i], "tqli d, n=" + std::to_string(n));
            for (int j = 1; j <= n; ++j)
                expect_bits_eq(lower[i][j], full[i][j], "tqli a, n=" + std::to_string(n));
        }
    }
}

// ---- tridiag and tqli: properties on random symmetric matrices ----------------------------

class RandomSymmetric : public ::testing::TestWithParam<int> {};

// Q^T A Q reproduces T and Q is orthogonal, to a multiple of n eps |A|.
TEST_P(RandomSymmetric, TridiagIsAnOrthogonalSimilarity) {
    const int n = GetParam();
    // Kept const as the reference, while q starts as a copy and is overwritten with the orthogonal
    // factor.
    const Matrix a0 = random_symmetric(n, 77 + n);
    Matrix q(a0);
    Vector d(n), e(n);
    numlib::tridiag(q.get(), n, d.get(), e.get());
    EXPECT_EQ(e[1], 0.0);

    // The similarity error grows with the size of A, hence the norm factor; the orthogonality
    // bound below leaves it out because Q has unit columns whatever A is. For n = 100, 8 n kEps is
    // about 1.8e-13.
    const double tol = 8.0 * n * kEps * frobenius(a0);
    double worst_t = 0.0, worst_q = 0.0;
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
            double qaq = 0.0, qq = 0.0;
            for (int k = 1; k <= n; ++k) {
                // aq is element k of A times column j of Q, and multiplying by column i of Q then
                // gives (Q^T A Q)[i][j]. Recomputing it for each pair costs n^4 steps, about 10^8
                // at n = 100, so much larger sizes would slow the suite noticeably.
                double aq = 0.0;
                for (int m = 1; m <= n; ++m) aq += a0[k][m] * q[m][j];
                qaq += q[k][i] * aq;
                qq += q[k][i] * q[k][j];
            }
            // Rebuilds element (i, j) of T from the two vectors. Positions (1, 2) and (2, 1) both
            // yield e[2], since e is indexed by the larger of the two; anything further from the
            // diagonal is 0.
            double t = 0.0;
            if (i == j) t = d[i];
            if (j == i + 1) t = e[j];
            if (i == j + 1) t = e[i];
            worst_t = std::fmax(worst_t, std::fabs(qaq - t));
            worst_q = std::fmax(worst_q, std::fabs(qq - (i == j ? 1.0 : 0.0)));
        }
    }
    EXPECT_LE(worst_t, tol) << "n=" << n;
    EXPECT_LE(worst_q, 8.0 * n * kEps) << "n=" << n;
}

// Every pair satisfies A v = lambda v and the eigenvectors are orthonormal.
TEST_P(RandomSymmetric, EigenpairsAndOrthonormality) {
    const int n = GetParam();
    const Matrix a0 = random_symmetric(n, 4242 + n);
    Matrix v(a0);
    Vector d(n);
    numlib::tqli(v.get(), d.get(), n);

    const double norm = frobenius(a0);
    double worst_res = 0.0, worst_orth = 0.0, trace = 0.0, sum = 0.0;
    for (int k = 1; k <= n; ++k) {
        // The sum of the eigenvalues equals the trace, so this adds a check that does not use the
        // eigenvectors at all.
        trace += a0[k][k];
        sum += d[k];
        for (int i = 1; i <= n; ++i) {
            double av = 0.0;
            // Column k of v is the eigenvector for d[k], so av is element i of A v, to be compared
            // with d[k] times the same element of v.
            for (int j = 1; j <= n; ++j) av += a0[i][j] * v[j][k];
            worst_res = std::fmax(worst_res, std::fabs(av - d[k] * v[i][k]));
        }
        for (int m = 1; m <= n; ++m) {
            double dot = 0.0;
            for (int i = 1; i <= n; ++i) dot += v[i][k] * v[i][m];
            worst_orth = std::fmax(worst_orth, std::fabs(dot - (k == m ? 1.0 : 0.0)));
        }
    }
    EXPECT_LE(worst_res, 8.0 * n * kEps * norm) << "n=" << n;
    EXPECT_LE(worst_orth, 8.0 * n * kEps) << "n=" << n;
    EXPECT_NEAR(sum, trace, 8.0 * n * kEps * norm) << "n=" << n;
}

// Both properties run for each size. The size also enters the seed, so changing this list changes
// which matrices are tested. Orders 1 and 2 cover the cases with little or nothing to reduce.
INSTANTIATE_TEST_SUITE_P(Sizes, RandomSymmetric,
                         ::testing::Values(1, 2, 3, 4, 5, 8, 13, 32, 61, 100));

// ---- tqli: non-convergence ------------------------------------------------------------------

using TqliDeathTest = ::testing::Test;

// The fatal exit ends the process while the caller's arrays and the solver's
// scratch vector are still held, by design; the leak checker is told so.
void expect_process_to_end_holding_arrays() {
#ifdef LINALG_TEST_LSAN
    // Must run before the arrays are allocated, since the leak checker ignores just the
    // allocations made after this call. It is never re-enabled because the child process ends. A
    // leak report would add text to stderr and could alter the exit code, and both are checked.
    __lsan_disable();
#endif
}

// GoogleTest runs suites whose names end in DeathTest ahead of the others, so the suffix should
// survive a rename.
TEST_F(TqliDeathTest, NeverSplittingEigenvalueEndsTheProcess) {
    // Matched with Eq against the whole stderr text, not searched for as a pattern, so extra
    // output from the child process fails the test as well.
    const std::string expected =
        "Corvane run-time error...\nToo many iterations in tqli\n...now exiting to system...\n";
    const struct {
        const char* what;
        int n;
        double scale;
        int nan_row, nan_col;  // 0: no NaN
        // Default for the rows that leave the seed out; the last case sets 3, because its pass
        // count belongs to that particular matrix.
        std::uint64_t seed = 5;
    } cases[] = {
        {"off-diagonal NaN", 3, 1.0, 2, 1},
        {"diagonal NaN", 2, 1.0, 1, 1},
        {"NaN in the last row", 4, 1.0, 4, 3},
        // The unscaled hypotenuse overflows, and underflows to a zero-length rotation.
        {"entries near 1e200", 4, 1e200, 0, 0},
        {"entries near 1e-170", 4, 1e-170, 0, 0},
        // Subnormal squares slow the passes down: d[1] would split off on the 31st
        // (found with the python3 transcription run with a higher limit).
        {"entries near 1.3e-162, a 31st pass needed", 2, 0x1.332b4f1c57c6fp-538, 0, 0, 3},
    };
    for (const auto& c : cases) {
        // The block runs in a child process, so its exit does not stop the remaining cases. If
        // tqli returned normally, the block would finish and the check would fail. NaN is written
        // after scaling and into both mirrored positions, which keeps the input symmetric; for the
        // diagonal case the two positions coincide.
        EXPECT_EXIT(
            {
                expect_process_to_end_holding_arrays();
                Matrix a = random_symmetric(c.n, c.seed);
                for (int i = 1; i <= c.n; ++i)
                    for (int j = 1; j <= c.n; ++j) a[i][j] *= c.scale;
                if (c.nan_row > 0) a[c.nan_row][c.nan_col] = a[c.nan_col][c.nan_row] = kNaN;
                Vector d(c.n);
                numlib::tqli(a.get(), d.get(), c.n);
            },
            ::testing::ExitedWithCode(1), ::testing::Eq(expected))
            << c.what;
    }
}

// ---- cholinv ------------------------------------------------------------------------------

struct CholCase {
    const char* name;
    std::vector<std::vector<double>> a;
    // Compared with plain equality even when tol is positive: 4*3 - 2*2 = 8 and 4*9 = 36 must come
    // out without rounding error.
    double det;
    std::vector<std::vector<double>> linv;  // expected a on return
    std::vector<std::vector<double>> inv;   // expected b on return
    double tol;                             // absolute, per element; 0 means exact
};

TEST(Cholinv, SmallCases) {
    const double r2 = std::sqrt(2.0);
    const CholCase cases[] = {
        {"identity",
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
         1.0,
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
         0.0},
        // L = [[2, 0], [1, sqrt 2]], L^-1 = [[1/2, 0], [-1/(2 sqrt 2), 1/sqrt 2]].
        {"rows (4, 2), (2, 3)",
         {{4, 2}, {2, 3}},
         8.0,
         {{0.5, 0.0}, {-1.0 / (2.0 * r2), 1.0 / r2}},
         {{0.375, -0.25}, {-0.25, 0.5}},
         2 * kEps},
        {"diag(4, 9)",
         {{4, 0}, {0, 9}},
         36.0,
         {{0.5, 0.0}, {0.0, 1.0 / 3.0}},
         {{0.25, 0.0}, {0.0, 1.0 / 9.0}},
         kEps / 8},
    };
    for (const auto& c : cases) {
        const int n = static_cast<int>(c.a.size());
        // b is filled with NaN to show that cholinv writes the complete inverse, including both
        // triangles, and does not accumulate onto old contents.
        Matrix a = from_rows(c.a), b(n, n, kNaN);
        const double det = numlib::cholinv(a.get(), b.get(), n);
        EXPECT_EQ(det, c.det) << c.name;
        for (int i = 1; i <= n; ++i) {
            for (int j = 1; j <= n; ++j) {
                // Elements above the diagonal of the inverse factor must be exactly +0.0, whatever
                // tolerance the case allows for the rest.
                if (j > i || c.tol == 0.0) {
                    expect_bits_eq(a[i][j], c.linv[i - 1][j - 1], c.name);
                } else {
                    // The tolerance kEps / 8 in the diagonal case is tight: doubles near 1/3 are
                    // kEps / 4 apart, so that element must match exactly, while near 1/9 they are
                    // kEps / 16 apart, which allows two steps.
                    EXPECT_NEAR(a[i][j], c.linv[i - 1][j - 1], c.tol) << c.name;
                }
                if (c.tol == 0.0) {
                    expect_bits_eq(b[i][j], c.inv[i - 1][j - 1], c.name);
                } else {
                    EXPECT_NEAR(b[i][j], c.inv[i - 1][j - 1], c.tol) << c.name;
                }
            }
        }
    }
}

// The matrix has determinant 1*1 - 2*2 = -3, so it has no real Cholesky factor. Unlike tqli,
// cholinv reports this through its return value and a NaN-filled b, with no message and no exit. b
// starts at zero, so the NaNs must come from the call.
TEST(Cholinv, NotPositiveDefiniteGivesNegativeDeterminantAndNaNs) {
    Matrix a = from_rows({{1, 2}, {2, 1}}), b(2, 2);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const double det = numlib::cholinv(a.get(), b.get(), 2);
    // Both captures end before the expectations run, since a failure message printed during a
    // capture would be swallowed with the output under test.
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(det, -3.0);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) EXPECT_TRUE(std::isnan(b[i][j])) << i << "," << j;
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

TEST(Cholinv, OrderZeroReturnsEmptyProduct) {
    // With order 0 there is no element to visit, so null pointers must not be dereferenced, and
    // the determinant is the product of no factors, 1.
    EXPECT_EQ(numlib::cholinv(nullptr, nullptr, 0), 1.0);
}

// Bit-exact results for fixed inputs, from the same independent Python
// transcription as the eigen-solver references. Only the upper triangle is
// given; the 7x7 case is long enough that any other order of a running sum
// changes some bits.
struct CholReference {
    const char* name;
    // Rows have full length, as from_rows requires; the zeros below the diagonal are filler and do
    // not describe the symmetric matrix.
    std::vector<std::vector<double>> upper;
    double det;
    std::vector<std::vector<double>> linv;
    std::vector<std::vector<double>> inv;
};

// The inverse tables are mirrored bit for bit, so b has to come back exactly symmetric, not just
// symmetric to within rounding.
const CholReference kCholReferences[] = {
    {"4x4",
     {{6.3, 1.2, -0.7, 0.45}, {0, 5.1, 0.9, -1.3}, {0, 0, 4.4, 0.6}, {0, 0, 0, 3.7}},
     0x1.80e2075f6fd23p+8,
     {{0x1.97f8ab65c79afp-2, 0.0, 0.0, 0.0},
      {-0x1.617c7835495c7p-4, 0x1.cff35dc5f0495p-2, 0.0, 0.0},
      {0x1.3261dd66a56ddp-4, -0x1.acef69294e002p-4, 0x1.f987e082f75bbp-2, 0.0},
      {-0x1.77f47daef0295p-4, 0x1.86636c88a4cbbp-3, -0x1.0d7f882db5a88p-3, 0x1.24db894c618d4p-1}},
     {{0x1.710b77a89b608p-3, -0x1.07e7bba5ac724p-4, 0x1.9174a29cda616p-5, -0x1.ae15472511b19p-5},
      {-0x1.07e7bba5ac724p-4, 0x1.02a484163ebbcp-2, -0x1.3a80393a33b39p-4, 0x1.be9830396439cp-4},
      {0x1.9174a29cda616p-5, -0x1.3a80393a33b39p-4, 0x1.0b4dab3458147p-2, -0x1.344c93f74abd8p-4},
      {-0x1.ae15472511b19p-5, 0x1.be9830396439cp-4, -0x1.344c93f74abd8p-4, 0x1.4f058d7a70dc0p-2}}},
    {"7x7",
     {{1.714286, -0.357143, -0.25, 0.151786, 0.258929, -0.321429, -0.116071},
      {0.0, 1.607143, 0.098214, -0.410714, -0.133929, 0.535714, -0.169643},
      {0.0, 0.0, 1.642857, -0.1875, -0.232143, 0.116071, 0.169643},
      {0.0, 0.0, 0.0, 1.526786, -0.133929, -0.401786, 0.116071},
      {0.0, 0.0, 0.0, 0.0, 1.75, -0.133929, -0.232143},
      {0.0, 0.0, 0.0, 0.0, 0.0, 1.526786, -0.1875},
      {0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.642857}},
     0x1.3529ca8b570fap+4,
     {{0x1.870be29f0994dp-1, 0x0.0p+0, 0x0.0p+0, 0x0.0p+0, 0x0.0p+0, 0x0.0p+0, 0x0.0p+0},
      {0x1.58a1a2866c64fp-3, 0x1.9d8ebcb4c2e3ep-1, 0x0.0p+0, 0x0.0p+0, 0x0.0p+0, 0x0.0p+0,
       0x0.0p+0},
      {0x1.c339379326560p-4, -0x1.853a0b8d05663p-6, 0x1.9423a71dee0f0p-1, 0x0.0p+0, 0x0.0p+0,
       0x0.0p+0, 0x0.0p+0},
      {-0x1.469c5186569b0p-6, 0x1.a65fc85510312p-3, 0x1.4b7c93f5b7e48p-4, 0x1.aff9ecf90cc39p-1,
       0x0.0p+0, 0x0.0p+0, 0x0.0p+0},
      {-0x1.936184ee4a673p-4, 0x1.069e3cedaaef3p-4, 0x1.a704967fdb031p-4, 0x1.b9d90c85a1ae3p-4,
       0x1.8dc9b6a001d73p-1, 0x0.0p+0, 0x0.0p+0},
      {0x1.88108688e89e0p-4, -0x1.d1dee97045c4ep-3, -0x1.20e8710f1121fp-7, 0x1.539319fb779acp-3,
       0x1.87cac1f3c7103p-5, 0x1.c61c1f47e153dp-1, 0x0.0p+0},
      {0x1.06776692c3179p-4, 0x1.3107d7dd0dc51p-4, -0x1.2b1a6e1a28875p-4, -0x1.7822a62c5721bp-6,
       0x1.93c6fc71efeacp-4, 0x1.81d834ca58149p-4, 0x1.9b6c2745623c6p-1}},
     {{0x1.4b57482c23d96p-1, 0x1.b1ad20441149ep-4, 0x1.1d46997a62a02p-4, -0x1.ab61ba80f13f9p-7,
       -0x1.0cc62b866a5bdp-4, 0x1.7475a3e8dc459p-4, 0x1.a5d0945038a7cp-5},
      {0x1.b1ad20441149ep-4, 0x1.838bfb2aeb209p-1, 0x1.27b0725fb2364p-10, 0x1.21c6e26c6d80ep-3,
       0x1.7b16521c4ed9ep-5, -0x1.8ed44c5c766a1p-3, 0x1.ea3875a9d46a0p-5},
      {0x1.1d46997a62a02p-4, 0x1.27b0725fb2364p-10, 0x1.4a95db2e8768cp-1, 0x1.462ffcf0dbfbap-4,
       0x1.29715d7f9bcd4p-4, -0x1.e1a5a8652fd11p-7, -0x1.e0b1cbcc89c6bp-5},
      {-0x1.ab61ba80f13f9p-7, 0x1.21c6e26c6d80ep-3, 0x1.462ffcf0dbfbap-4, 0x1.80c387155ec8ap-1,
       0x1.6e7efde07b4c3p-4, 0x1.28c0434710c36p-3, -0x1.2e3f448d41cabp-6},
      {-0x1.0cc62b866a5bdp-4, 0x1.7b16521c4ed9ep-5, 0x1.29715d7f9bcd4p-4, 0x1.6e7efde07b4c3p-4,
       0x1.3b33265fc2ae2p-1, 0x1.a790b79b8a065p-5, 0x1.447586971623fp-4},
      {0x1.7475a3e8dc459p-4, -0x1.8ed44c5c766a1p-3, -0x1.e1a5a8652fd11p-7, 0x1.28c0434710c36p-3,
       0x1.a790b79b8a065p-5, 0x1.974ef90faadb1p-1, 0x1.360c8f93d2138p-4},
      {0x1.a5d0945038a7cp-5, 0x1.ea3875a9d46a0p-5, -0x1.e0b1cbcc89c6bp-5, -0x1.2e3f448d41cabp-6,
       0x1.447586971623fp-4, 0x1.360c8f93d2138p-4, 0x1.4a9a39e4f8ff8p-1}}},
};

TEST(Cholinv, BitExactAgainstIndependentTranscription) {
    for (const auto& ref : kCholReferences) {
        const int n = static_cast<int>(ref.upper.size());
        Matrix a = from_rows(ref.upper), b(n, n);
        // The call also replaces a with the inverse factor and fills b, which the loops below then
        // examine.
        expect_bits_eq(numlib::cholinv(a.get(), b.get(), n), ref.det,
                       std::string(ref.name) + " det");
        for (int i = 1; i <= n; ++i) {
            for (int j = 1; j <= n; ++j) {
                const std::string at = std::string(ref.name) + " [" + std::to_string(i) + "][" +
                                       std::to_string(j) + "]";
                expect_bits_eq(a[i][j], ref.linv[i - 1][j - 1], "a" + at);
                expect_bits_eq(b[i][j], ref.inv[i - 1][j - 1], "b" + at);
            }
        }
    }
}

TEST(Cholinv, StrictLowerTriangleIsNotRead) {
    for (int n : {2, 5, 30}) {
        Matrix full = random_spd(n, 300 + n);
        Matrix upper(full);
        // Counterpart of the tqli test with the triangles exchanged. The strict lower part is
        // poisoned, yet must end up holding the inverse factor, so the comparison below also shows
        // that the NaNs are overwritten.
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j < i; ++j) upper[i][j] = kNaN;
        Matrix bf(n, n), bu(n, n);
        const double detf = numlib::cholinv(full.get(), bf.get(), n);
        const double detu = numlib::cholinv(upper.get(), bu.get(), n);
        expect_bits_eq(detu, detf, "det, n=" + std::to_string(n));
        for (int i = 1; i <= n; ++i) {
            for (int j = 1; j <= n; ++j) {
                expect_bits_eq(upper[i][j], full[i][j], "a, n=" + std::to_string(n));
                expect_bits_eq(bu[i][j], bf[i][j], "b, n=" + std::to_string(n));
            }
        }
    }
}

class RandomSpd : public ::testing::TestWithParam<int> {};

// b A = I, L^-1 A L^-T = I with zeros above the diagonal of L^-1, and the
// determinant equals the product of the eigenvalues that tqli finds.
TEST_P(RandomSpd, InverseFactorAndDeterminant) {
    const int n = GetParam();
    const Matrix a0 = random_spd(n, 900 + n);
    // linv begins as a copy of A and becomes L^-1 in place, while a0 remains available for the
    // products.
    Matrix linv(a0), b(n, n);
    const double det = numlib::cholinv(linv.get(), b.get(), n);

    // The eigenvalues lie in [1, 2.3]: cond(A) < 2.3; the bound allows 3.
    const double tol = 8.0 * n * kEps * 3.0;
    double worst_inv = 0.0, worst_fac = 0.0;
    for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
            if (j > i) expect_bits_eq(linv[i][j], 0.0, "L^-1 above the diagonal");
            double ba = 0.0, lal = 0.0;
            for (int k = 1; k <= n; ++k) {
                ba += b[i][k] * a0[k][j];
                // al is element (k, j) of A L^-T: row k of A times row j of linv, whose indices
                // are swapped because of the transpose. Multiplying by row i of linv then gives
                // element (i, j) of L^-1 A L^-T.
                double al = 0.0;
                for (int m = 1; m <= n; ++m) al += a0[k][m] * linv[j][m];
                lal += linv[i][k] * al;
            }
            const double id = i == j ? 1.0 : 0.0;
            worst_inv = std::fmax(worst_inv, std::fabs(ba - id));
            worst_fac = std::fmax(worst_fac, std::fabs(lal - id));
        }
    }
    EXPECT_LE(worst_inv, tol) << "n=" << n;
    EXPECT_LE(worst_fac, tol) << "n=" << n;

    Matrix v(a0);
    Vector d(n);
    numlib::tqli(v.get(), d.get(), n);
    double prod = 1.0;
    for (int k = 1; k <= n; ++k) prod *= d[k];
    // The ratio makes this a relative check, needed because the determinant can grow with n up to
    // about 2.3^100, or 10^36. The eigenvalues are at least about 1, so prod is not zero. The
    // bound has n squared because n factors each carry an error of order n kEps.
    EXPECT_NEAR(det / prod, 1.0, 8.0 * n * n * kEps) << "n=" << n;
}

INSTANTIATE_TEST_SUITE_P(Sizes, RandomSpd, ::testing::Values(1, 2, 3, 6, 17, 50, 100));

// ---- dmatprod and dtranspose ------------------------------------------------------------

TEST(Dmatprod, NonSquareShapes) {
    // 2x3 times 3x4, integer entries: every product and sum is exact.
    Matrix x = from_rows({{1, -2, 3}, {0, 4, -1}});
    Matrix y = from_rows({{2, 0, -1, 5}, {1, 3, 0, -2}, {-4, 1, 2, 0}});
    Matrix r(2, 4, kNaN);
    // The sizes are result rows, result columns, then the inner dimension. For instance r[1][1] =
    // 1*2 + (-2)*1 + 3*(-4) = -12. The NaN fill shows that sums do not start from the old contents
    // of r.
    numlib::dmatprod(r.get(), x.get(), y.get(), 2, 4, 3);
    const double expected[2][4] = {{-12, -3, 5, 9}, {8, 11, -2, -8}};
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(r[i][j], expected[i - 1][j - 1]) << i << "," << j;

    // Column times row: an outer product, 3x1 times 1x2.
    Matrix c = from_rows({{2}, {-3}, {0.5}}), w = from_rows({{4, -1}});
    Matrix o(3, 2, kNaN);
    // With an inner dimension of 1 each element is a single product, such as o[3][1] = 0.5*4 = 2.
    numlib::dmatprod(o.get(), c.get(), w.get(), 3, 2, 1);
    const double outer[3][2] = {{8, -2}, {-12, 3}, {2, -0.5}};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 2; ++j) EXPECT_EQ(o[i][j], outer[i - 1][j - 1]) << i << "," << j;
}

TEST(Dmatprod, InnerSumRunsFromFirstTerm) {
    // 1 + 2^53 rounds (to even) back to 2^53, so summing k upward gives 0;
    // downward would give 1.
    const double big = 0x1.0p53;
    Matrix x = from_rows({{1.0, big, -big}});
    // A column of ones makes the three products equal to the entries of x, so the order of the
    // additions alone decides the result.
    Matrix y = from_rows({{1.0}, {1.0}, {1.0}});
    Matrix r(1, 1, kNaN);
    numlib::dmatprod(r.get(), x.get(), y.get(), 1, 1, 3);
    expect_bits_eq(r[1][1], 0.0, "r[1][1]");
}

TEST(Dmatprod, EmptyInnerDimensionGivesZeros) {
    // The outer dimensions fit the 2x3 result, and the inner one is allocated as 1 so that the
    // arrays are not empty, although 0 is passed below.
    Matrix x(2, 1), y(1, 3);  // not read
    // An empty sum must be stored as +0.0, so each NaN has to be replaced even though there is
    // nothing to add.
    Matrix r(2, 3, kNaN);
    numlib::dmatprod(r.get(), x.get(), y.get(), 2, 3, 0);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 3; ++j) expect_bits_eq(r[i][j], 0.0, "r");
}

TEST(Dmatprod, EmptyResultLeavesDestinationUntouched) {
    Matrix x(2, 2, 1.0), y(2, 2, 1.0);
    Matrix r(2, 2, -7.0);
    // Zero rows and zero columns are tried separately because each is a different loop bound. The
    // operands hold ones, so a stray write would store a sum of at most 2, not the marker -7.
    numlib::dmatprod(r.get(), x.get(), y.get(), 0, 2, 2);
    numlib::dmatprod(r.get(), x.get(), y.get(), 2, 0, 2);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) EXPECT_EQ(r[i][j], -7.0);
}

TEST(Dtranspose, Shapes) {
    const struct {
        const char* name;
        std::vector<std::vector<double>> x;
    } cases[] = {
        {"single row", {{1.5, -2.0, 3.25, 0.0}}},
        {"single column", {{1.0}, {2.0}, {3.0}}},
        {"2x3", {{1, 2, 3}, {4, 5, 6}}},
        {"1x1", {{-9.0}}},
    };
    for (const auto& c : cases) {
        Matrix x = from_rows(c.x);
        const int nr = x.rows(), nc = x.cols();
        // The destination has the dimensions exchanged: a 2x3 source needs a 3x2 target. The nr
        // and nc passed to dtranspose describe the source.
        Matrix t(nc, nr, kNaN);
        numlib::dtranspose(t.get(), x.get(), nr, nc);
        for (int i = 1; i <= nr; ++i)
            for (int j = 1; j <= nc; ++j) expect_bits_eq(t[j][i], x[i][j], c.name);
    }
}

TEST(Dtranspose, CopiesBitsUnchanged) {
    const double payload_nan = from_bits(0x7ff4000000000123ULL);  // signalling, with payload
    // A negative quiet NaN, so both the sign and the payload must survive.
    const double neg_nan = from_bits(0xfff8000000000abcULL);
    Matrix x = from_rows({{-0.0, payload_nan}, {neg_nan, 0x1.0p-1074}});
    Matrix t(2, 2);
    numlib::dtranspose(t.get(), x.get(), 2, 2);
    // The checks use literal patterns rather than the elements of x, so a change while building x
    // would show as well. Arithmetic on the signalling NaN would typically set its quiet bit,
    // turning 0x7ff4... into 0x7ffc...; the smallest subnormal, with bits equal to 1, would become
    // 0 if flushed.
    EXPECT_EQ(bits(t[1][1]), 0x8000000000000000ULL);
    EXPECT_EQ(bits(t[2][1]), 0x7ff4000000000123ULL);
    EXPECT_EQ(bits(t[1][2]), 0xfff8000000000abcULL);
    EXPECT_EQ(bits(t[2][2]), 1ULL);
}

TEST(Dtranspose, EmptyShapeLeavesDestinationUntouched) {
    Matrix x(2, 2, 1.0), t(2, 2, -7.0);
    // Either dimension being zero means there is nothing to copy, so both calls must leave the -7
    // markers in place although the source holds ones.
    numlib::dtranspose(t.get(), x.get(), 0, 2);
    numlib::dtranspose(t.get(), x.get(), 2, 0);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) EXPECT_EQ(t[i][j], -7.0);
}

}  // namespace
