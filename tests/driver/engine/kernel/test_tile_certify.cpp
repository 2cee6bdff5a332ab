// Interval certification of rectangles of the plane against the points it
// speaks for: on the planes the engine forms from generated tables (NaN,
// infinities, zero divisors, theta above 100 percent, t at 0 and 1), every
// valid enclosure holds every point's pA..qU, X1 and X2, every verdict is
// every point's classification, and every variant gives the same words; on
// hand-made grids whose points lie within a few units in the last place of a
// critical value, nothing wrong is certified and single points are decided
// exactly; for a tiny critical value, a product of distances that underflows
// is never taken as discordant.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "driver/engine/kernel/certify_experiments.h"
#include "driver/engine/kernel/kernel_dispatch.h"
#include "driver/engine/kernel/kernel_plane.h"
#include "driver/engine/kernel/tile_certify.h"
#include "driver/engine/sweep_engine.h"
#include "driver/engine/sweep_plan.h"
#include "driver/engine/sweep_unit.h"
#include "driver/input/params.h"
#include "driver/model/stats.h"
#include "driver/model/thresholds.h"
#include "support/digest.h"
#include "support/rng.h"
#include "support/table_testing.h"

namespace {

using admixsweep::CertifyExperiments;
using admixsweep::CertifyOutput;
using admixsweep::CertifyStrategy;
using admixsweep::CriticalList;
using admixsweep::GroupSizes;
using admixsweep::KernelCounts;
using admixsweep::ParamTable;
using admixsweep::PlacedRect;
using admixsweep::PlaneBatch;
using admixsweep::PlaneKernel;
using admixsweep::PlaneRect;
using admixsweep::PlaneTile;
using admixsweep::RectEnclosure;
using admixsweep::SizeMode;
using admixsweep::TileGrid;
using admixsweep::VerdictWord;
using admixsweep_test::digest_term;
using admixsweep_test::Rng;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// One variant's entry points.
struct Certifier {
    const char* name;
    decltype(CertifyExperiments::certify_planes) planes;
    decltype(CertifyExperiments::certify_rects) rects;
    decltype(CertifyExperiments::certify_tile) tile;
    decltype(CertifyExperiments::certify_room) room;
    decltype(CertifyExperiments::certify_order) order;
    decltype(CertifyExperiments::certify_enclosures) enclosures;
    PlaneKernel digest;
    // The product's walk (tile_certify.h).
    decltype(admixsweep::CertifyTable::certify_tile) product;
};

Certifier certifier(const char* name, const CertifyExperiments& t, PlaneKernel digest,
                    const admixsweep::CertifyTable& product) {
    return {name,
            t.certify_planes,
            t.certify_rects,
            t.certify_tile,
            t.certify_room,
            t.certify_order,
            t.certify_enclosures,
            digest,
            product.certify_tile};
}

std::vector<Certifier> certifiers() {
    namespace b = admixsweep::kernel_baseline;
    std::vector<Certifier> v = {
        certifier("baseline", b::kCertifyExperiments, b::kKernels.plane_digest, b::kCertify)};
#if defined(ADMIXSWEEP_KERNEL_AVX2)
    namespace a = admixsweep::kernel_avx2;
    if (admixsweep::kernel_supported(admixsweep::KernelVariant::kAvx2))
        v.push_back(
            certifier("avx2", a::kCertifyExperiments, a::kKernels.plane_digest, a::kCertify));
#endif
    return v;
}

CriticalList critical_of(std::initializer_list<double> values) {
    CriticalList c{};
    for (double v : values) c.value[c.count++] = v;
    return c;
}

// The two thresholds of the sweep, and eight values from below 2^-484 to
// above every statistic of most planes.
const CriticalList kSweepValues = critical_of({admixsweep::kThreshold5, admixsweep::kThreshold1});
const CriticalList kEightValues =
    critical_of({3.8414, 6.6345, 0.5, 10.8276, 1e-150, -1.0, 2.7055, 25.0});

unsigned verdict_at(VerdictWord w, int k) {
    return (w >> (2 * k)) & 3u;
}

// ---------------------------------------------------------------------------
// The point evaluation, operation by operation in the kernel's order
// (kernel_plane.h); the first test shows that it gives the kernel's bits.

struct PointValues {
    double f[4];  // pA, pU, qA, qU
};

PointValues frequencies_at(const PlaneBatch& b, int i, double h1, double h2) {
    auto x = [&](int j) { return b.term[j][i]; };
    using namespace admixsweep;
    const double DA1 = (x(kTermC1) + x(kTermRq1) * h1) * x(kTermA1);
    const double Jcase1 = DA1 + x(kTermBp1), Jctrl1 = x(kTermOneBp1) - DA1;
    const double DA2 = (x(kTermC2) + x(kTermRq2) * h2) * x(kTermA2);
    const double Jcase2 = DA2 + x(kTermBp2), Jctrl2 = x(kTermOneBp2) - DA2;
    const double hm = x(kTermT) * h1 + x(kTermU) * h2;
    const double DAm = (x(kTermCm) + x(kTermRqm) * hm) * x(kTermAm);
    const double Jcasem = DAm + x(kTermBpm), Jctrlm = x(kTermOneBpm) - DAm;
    PointValues p;
    p.f[0] = (Jcase1 * x(kTermT) + Jcase2 * x(kTermU)) / x(kTermK);
    p.f[1] = (Jctrl1 * x(kTermT) + Jctrl2 * x(kTermU)) / x(kTermOneK);
    p.f[2] = Jcasem / x(kTermKm);
    p.f[3] = Jctrlm / x(kTermOneKm);
    return p;
}

double chisq(double x, double y, double N, double NN) {
    const double cx = 1.0 - x, cy = 1.0 - y;
    const double a = x * N, b = y * N, c = cx * N, d = cy * N;
    const double diff = a * d - b * c;
    return NN * diff * diff / ((a + b) * (c + d) * (a + c) * (b + d));
}

// Whether a point with statistics X1, X2 is what verdict v claims at c.
bool point_has(unsigned v, double X1, double X2, double c) {
    const bool disc = admixsweep::discordant(X1, X2, c);
    switch (v) {
        case admixsweep::kAgree:
            return !disc;
        case admixsweep::kSpurious:
            return disc && X1 > c && X2 < c;
        case admixsweep::kMasked:
            return disc && X1 < c && X2 > c;
        default:
            return true;
    }
}

// ---------------------------------------------------------------------------
// Planes as the engine forms them: every kernel call of a sweep of a
// generated table, captured.

struct Captured {
    PlaneBatch batch;
    std::vector<double> h1, h2;  // per row, per column
    std::vector<double> N, NN;
    std::int32_t rows, cols;
};

struct Capture {
    std::int32_t rows, cols;
    std::vector<Captured>* into;
};
Capture* g_capture = nullptr;

void capture_kernel(const PlaneBatch& batch, const PlaneTile& tile, const GroupSizes& sizes,
                    KernelCounts&) {
    Captured c;
    c.batch = batch;
    c.rows = g_capture->rows;
    c.cols = g_capture->cols;
    ASSERT_EQ(tile.points, c.rows * c.cols);
    for (int r = 0; r < c.rows; ++r) c.h1.push_back(tile.h1[r * c.cols]);
    for (int k = 0; k < c.cols; ++k) c.h2.push_back(tile.h2[k]);
    c.N.assign(sizes.N, sizes.N + sizes.count);
    c.NN.assign(sizes.NN, sizes.NN + sizes.count);
    g_capture->into->push_back(c);
}

// Every kernel call the engine's unit runner makes for `table` (a whole plane
// per tile).
std::vector<Captured> batches_of(const ParamTable& table) {
    std::vector<Captured> out;
    admixsweep::PlanShape shape;
    shape.tile_points = 4096;
    const admixsweep::SweepPlan plan = admixsweep::make_plan(table, shape);
    if (admixsweep::unit_count(plan) == 0) return out;
    Capture capture{table[14].count, table[15].count, &out};
    g_capture = &capture;
    ParamTable walked = table;
    admixsweep::PenetranceWalk walk(walked);
    admixsweep::UnitRunner runner(plan, capture_kernel);
    admixsweep::PenetranceTuple tuple;
    while (walk.next(tuple))
        for (std::int64_t s = 0; s < plan.units_per_tuple; ++s) runner.run(tuple, s);
    runner.finish();
    g_capture = nullptr;
    return out;
}

double draw(Rng& rng, double lo, double hi) {
    static const double specials[] = {0.0, 1.0, kNaN, kInf, -kInf, -0.25, 1.5, 1e-300, 1e300};
    if (rng.chance(0.06))
        return specials[rng.below(static_cast<int>(sizeof specials / sizeof specials[0]))];
    return lo + (hi - lo) * rng.uniform();
}

// A table of a few planes with a plane of up to 12 x 12 points and up to
// three N: natural ranges mostly, now and then a value that stresses the
// arithmetic, t at 0 or 1, theta above 100 percent, every penetrance 0.
ParamTable generated_table(Rng& rng) {
    const double roles[16][2] = {{0, 1},   {0, 30},  {0, 0.2}, {10, 3000}, {0, 1}, {0, 1},
                                 {0.2, 3}, {0.2, 3}, {0, 0.3}, {0, 0.6},   {0, 1}, {0, 0.3},
                                 {0, 0.6}, {0, 1},   {0, 1},   {0, 1}};
    ParamTable P;
    for (int k = 0; k < 16; ++k) {
        P[k].low = draw(rng, roles[k][0], roles[k][1]);
        P[k].high = draw(rng, roles[k][0], roles[k][1]);
        P[k].count = k >= 14 ? 1 + rng.below(12) : 1 + rng.below(2);
    }
    P[3].count = 1 + rng.below(3);
    if (rng.chance(0.1)) P[0] = {0.0, 1.0, 2};
    if (rng.chance(0.1)) P[2] = {1.5, 2.0, 2};
    if (rng.chance(0.05)) P[1] = {0.0, 3.0, 2};
    if (rng.chance(0.04))
        for (int k = 8; k < 14; ++k) P[k] = {0.0, 0.0, 1};
    admixsweep_test::shrink_counts(P, 6000);
    return P;
}

// The point values of one captured batch: f[k][(i * points + p)],
// X[s][(i * points + p) * sizes + n] (s = 0: X1, 1: X2).
struct PointTable {
    std::int32_t points, sizes;
    std::vector<double> f[4], X[2];
};

PointTable point_table(const Captured& c) {
    PointTable t;
    t.points = c.rows * c.cols;
    t.sizes = static_cast<std::int32_t>(c.N.size());
    for (int i = 0; i < c.batch.planes; ++i)
        for (int r = 0; r < c.rows; ++r)
            for (int k = 0; k < c.cols; ++k) {
                const PointValues p = frequencies_at(c.batch, i, c.h1[r], c.h2[k]);
                for (int j = 0; j < 4; ++j) t.f[j].push_back(p.f[j]);
                for (std::size_t n = 0; n < c.N.size(); ++n) {
                    t.X[0].push_back(chisq(p.f[0], p.f[1], c.N[n], c.NN[n]));
                    t.X[1].push_back(chisq(p.f[2], p.f[3], c.N[n], c.NN[n]));
                }
            }
    return t;
}

PlaneRect rect_of(const Captured& c, int row0, int rows, int col0, int cols) {
    PlaneRect r;
    r.h1_lo = std::fmin(c.h1[row0], c.h1[row0 + rows - 1]);
    r.h1_hi = std::fmax(c.h1[row0], c.h1[row0 + rows - 1]);
    r.h2_lo = std::fmin(c.h2[col0], c.h2[col0 + cols - 1]);
    r.h2_hi = std::fmax(c.h2[col0], c.h2[col0 + cols - 1]);
    if (std::isnan(c.h1[row0] + c.h1[row0 + rows - 1])) r.h1_lo = r.h1_hi = kNaN;
    if (std::isnan(c.h2[col0] + c.h2[col0 + cols - 1])) r.h2_lo = r.h2_hi = kNaN;
    r.row0 = row0;
    r.rows = rows;
    r.col0 = col0;
    r.cols = cols;
    return r;
}

// Every single point, the whole tile and random rectangles.
std::vector<PlaneRect> rects_of(const Captured& c, Rng& rng) {
    std::vector<PlaneRect> v;
    for (int r = 0; r < c.rows; ++r)
        for (int k = 0; k < c.cols; ++k) v.push_back(rect_of(c, r, 1, k, 1));
    v.push_back(rect_of(c, 0, c.rows, 0, c.cols));
    for (int j = 0; j < 24; ++j) {
        const int r0 = rng.below(c.rows), c0 = rng.below(c.cols);
        v.push_back(rect_of(c, r0, 1 + rng.below(c.rows - r0), c0, 1 + rng.below(c.cols - c0)));
    }
    return v;
}

// How many checks a test made, so that it can insist it was not vacuous.
struct Tally {
    std::int64_t enclosures = 0, decisions = 0, settled_points = 0, points = 0;
};

// Every claim about rectangle r of plane i against its points: the words
// (sizes one by one or the whole run) against each point's statistics.
void expect_words_hold(const Captured& c, const PointTable& t, int i, const PlaneRect& r,
                       const VerdictWord* words, SizeMode mode, const CriticalList& cv,
                       Tally& tally, const char* what, const std::string& where = "") {
    const int W = mode == SizeMode::kEachSize ? t.sizes : 1;
    for (int w = 0; w < W; ++w) {
        for (int k = 0; k < cv.count; ++k) {
            const unsigned v = verdict_at(words[w], k);
            if (v == admixsweep::kUndecided) continue;
            ++tally.decisions;
            for (int row = r.row0; row < r.row0 + r.rows; ++row)
                for (int col = r.col0; col < r.col0 + r.cols; ++col)
                    for (int n = 0; n < t.sizes; ++n) {
                        if (mode == SizeMode::kEachSize && n != w) continue;
                        const std::size_t at =
                            (static_cast<std::size_t>(i) * t.points + row * c.cols + col) *
                                t.sizes +
                            n;
                        ASSERT_TRUE(point_has(v, t.X[0][at], t.X[1][at], cv.value[k]))
                            << what << " " << where << ": plane " << i << " rows " << r.row0 << "+"
                            << r.rows << " cols " << r.col0 << "+" << r.cols << " N " << c.N[n]
                            << " c " << cv.value[k] << " verdict " << v << " X1 " << t.X[0][at]
                            << " X2 " << t.X[1][at];
                    }
        }
        EXPECT_EQ(words[w] >> (2 * cv.count), 0) << what;
    }
}

// The enclosures of `rects` of plane i at N interval [lo, hi] (indices of
// the run) against the points.
void expect_enclosures_hold(const Certifier& v, const Captured& c, const PointTable& t, int i,
                            const std::vector<PlaneRect>& rects, int n_lo, int n_hi, Tally& tally) {
    std::vector<RectEnclosure> e(rects.size());
    v.enclosures(c.batch, i, rects.data(), static_cast<std::int32_t>(rects.size()), c.N[n_lo],
                 c.N[n_hi], c.NN[n_lo], c.NN[n_hi], e.data());
    for (std::size_t j = 0; j < rects.size(); ++j) {
        if (!e[j].valid) continue;
        ++tally.enclosures;
        const PlaneRect& r = rects[j];
        for (int row = r.row0; row < r.row0 + r.rows; ++row)
            for (int col = r.col0; col < r.col0 + r.cols; ++col) {
                const std::size_t p = static_cast<std::size_t>(i) * t.points + row * c.cols + col;
                for (int q = 0; q < 6; ++q) {
                    for (int n = n_lo; n <= n_hi; ++n) {
                        const double x = q < 4 ? t.f[q][p] : t.X[q - 4][p * t.sizes + n];
                        ASSERT_TRUE(e[j].lo[q] <= x && x <= e[j].hi[q])
                            << v.name << ": plane " << i << " rows " << r.row0 << "+" << r.rows
                            << " cols " << r.col0 << "+" << r.cols << " quantity " << q << " value "
                            << x << " outside [" << e[j].lo[q] << ", " << e[j].hi[q] << "]";
                        if (q < 4) break;  // the frequencies do not depend on N
                    }
                }
            }
    }
}

// The test's point evaluation is the kernel's, bit for bit: the digest of
// every statistic it gives equals the kernel's on the same planes.
TEST(TileCertify, PointEvaluationOfTheTestsIsTheKernels) {
    Rng rng{22};
    int batches = 0;
    for (int round = 0; round < 60; ++round) {
        for (const Captured& c : batches_of(generated_table(rng))) {
            const PointTable t = point_table(c);
            std::uint64_t expect = 0;
            for (std::size_t k = 0; k < t.X[0].size(); ++k)
                expect += digest_term(t.X[0][k], t.X[1][k]);
            std::vector<double> h1, h2;
            for (int r = 0; r < c.rows; ++r)
                for (int k = 0; k < c.cols; ++k) h1.push_back(c.h1[r]), h2.push_back(c.h2[k]);
            const std::int32_t points = c.rows * c.cols;
            while (h1.size() % admixsweep::kKernelLanes)
                h1.push_back(h1.back()), h2.push_back(h2.back());
            const PlaneTile tile = {h1.data(), h2.data(), points,
                                    static_cast<std::int32_t>(h1.size())};
            PlaneBatch b = c.batch;
            for (int i = b.planes; i % admixsweep::kKernelLanes; ++i)
                for (int j = 0; j < admixsweep::kPlaneTermCount; ++j)
                    b.term[j][i] = b.term[j][b.planes - 1];
            for (const Certifier& v : certifiers()) {
                KernelCounts k;
                v.digest(b, tile,
                         GroupSizes{c.N.data(), c.NN.data(), static_cast<std::int32_t>(c.N.size())},
                         k);
                ASSERT_EQ(k.digest, expect) << v.name;
            }
            ++batches;
        }
    }
    EXPECT_GT(batches, 50);
}

// Generated planes: valid enclosures hold every point, every verdict of
// certify_rects and certify_planes is every point's, at each N and over the
// whole run, and all variants give the same words.
TEST(TileCertify, VerdictsAndEnclosuresHoldForEveryPoint) {
    Rng rng{2022};
    Tally tally;
    const std::vector<Certifier> all = certifiers();
    for (int round = 0; round < 120; ++round) {
        const ParamTable table = generated_table(rng);
        const std::string text = admixsweep_test::describe(table);
        for (const Captured& c : batches_of(table)) {
            const PointTable t = point_table(c);
            const GroupSizes sizes{c.N.data(), c.NN.data(), t.sizes};
            const int last = t.sizes - 1;
            PlaneBatch b = c.batch;
            for (int i = b.planes; i % admixsweep::kKernelLanes; ++i)
                for (int j = 0; j < admixsweep::kPlaneTermCount; ++j)
                    b.term[j][i] = b.term[j][b.planes - 1];
            for (int i = 0; i < c.batch.planes; ++i) {
                const std::vector<PlaneRect> rects = rects_of(c, rng);
                const std::int32_t n = static_cast<std::int32_t>(rects.size());
                for (const SizeMode mode : {SizeMode::kEachSize, SizeMode::kWholeRun}) {
                    const int W = mode == SizeMode::kEachSize ? t.sizes : 1;
                    for (const CriticalList& cv : {kSweepValues, kEightValues}) {
                        std::vector<VerdictWord> first;
                        for (const Certifier& v : all) {
                            std::vector<VerdictWord> words(rects.size() * W, 0xffff);
                            v.rects(b, i, rects.data(), n, sizes, mode, cv, words.data());
                            for (std::size_t r = 0; r < rects.size(); ++r)
                                expect_words_hold(c, t, i, rects[r], &words[r * W], mode, cv, tally,
                                                  v.name, text);
                            if (first.empty())
                                first = words;
                            else
                                ASSERT_EQ(words, first) << v.name << " differs";
                        }
                    }
                }
                for (const Certifier& v : all) {
                    for (int n0 = 0; n0 <= last; ++n0)
                        expect_enclosures_hold(v, c, t, i, rects, n0, n0, tally);
                    expect_enclosures_hold(v, c, t, i, rects, 0, last, tally);
                }
            }
            // The whole tile with the lanes over planes: the words of the
            // lanes over rectangles.
            const PlaneRect whole = rect_of(c, 0, c.rows, 0, c.cols);
            for (const Certifier& v : all) {
                std::vector<VerdictWord> by_planes(c.batch.planes * t.sizes), one(t.sizes);
                v.planes(b, whole, sizes, SizeMode::kEachSize, kEightValues, by_planes.data());
                for (int i = 0; i < c.batch.planes; ++i) {
                    v.rects(b, i, &whole, 1, sizes, SizeMode::kEachSize, kEightValues, one.data());
                    for (int w = 0; w < t.sizes; ++w)
                        ASSERT_EQ(by_planes[i * t.sizes + w], one[w]) << v.name << " plane " << i;
                }
            }
        }
    }
    EXPECT_GT(tally.enclosures, 100000);
    EXPECT_GT(tally.decisions, 100000);
}

bool same_rects(const std::vector<PlacedRect>& a, const std::vector<PlacedRect>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k].plane != b[k].plane || a[k].row0 != b[k].row0 || a[k].rows != b[k].rows ||
            a[k].col0 != b[k].col0 || a[k].cols != b[k].cols || a[k].n_mask != b[k].n_mask)
            return false;
    return true;
}

// certify_tile leaves every point of every plane in exactly one rectangle,
// settled or undecided; settled rectangles carry the words certify_rects gives
// them, which hold for their points; every variant walks alike, to the order
// of the lists (the walk's lanes, two or four, must not change it). The
// product's walk, its room and its order are those of its strategy.
TEST(TileCertify, TileWalkPartitionsThePlaneAndSettlesOnlyWhatHolds) {
    struct Strategy {
        const char* name;
        CertifyStrategy s;
        int product_min_side = 0;  // the product's walk with this min_side, or 0
    };
    auto strategy = [](int first, int min_side, bool halves, SizeMode m) {
        CertifyStrategy s;
        s.first_side = first;
        s.min_side = min_side;
        s.halves = halves;
        s.sizes = m;
        return s;
    };
    const Strategy strategies[] = {
        {"whole tile, quadrants to 1", strategy(0, 1, false, SizeMode::kEachSize)},
        {"whole tile, halves to 2", strategy(0, 2, true, SizeMode::kEachSize)},
        {"blocks of 3, quadrants to 1", strategy(3, 1, false, SizeMode::kEachSize)},
        {"fixed blocks of 2", strategy(2, 2, false, SizeMode::kEachSize)},
        {"whole tile, whole run, quadrants to 2", strategy(0, 2, false, SizeMode::kWholeRun)},
        {"the product's, quadrants to 8", admixsweep::product_strategy(8), 8},
        {"the product's, quadrants to 1", admixsweep::product_strategy(1), 1},
    };
    Rng rng{7};
    Tally tally;
    for (int round = 0; round < 120; ++round) {
        const ParamTable table = generated_table(rng);
        for (const Captured& c : batches_of(table)) {
            const PointTable t = point_table(c);
            const GroupSizes sizes{c.N.data(), c.NN.data(), t.sizes};
            PlaneBatch b = c.batch;
            for (int i = b.planes; i % admixsweep::kKernelLanes; ++i)
                for (int j = 0; j < admixsweep::kPlaneTermCount; ++j)
                    b.term[j][i] = b.term[j][b.planes - 1];
            const TileGrid grid = {c.h1.data(), c.h2.data(), c.rows, c.cols};
            for (const Strategy& st : strategies) {
                const int W = st.s.sizes == SizeMode::kEachSize ? t.sizes : 1;
                std::vector<std::vector<PlacedRect>> first;
                std::vector<VerdictWord> first_words;
                for (const Certifier& v : certifiers()) {
                    const std::int32_t room = b.planes * v.room(c.rows, c.cols, st.s);
                    std::vector<PlacedRect> settled(room), undecided(room);
                    std::vector<VerdictWord> words(static_cast<std::size_t>(room) * W);
                    CertifyOutput out{settled.data(), words.data(), undecided.data(), 0, 0, 0};
                    v.tile(b, grid, sizes, kSweepValues, st.s, out);
                    ASSERT_LE(out.settled_count, room);
                    ASSERT_LE(out.undecided_count, room);
                    if (st.product_min_side) {
                        const int m = st.product_min_side;
                        ASSERT_EQ(admixsweep::certify_room(c.rows, c.cols, m) * b.planes, room);
                        std::vector<PlacedRect> settled2(room), undecided2(room);
                        std::vector<VerdictWord> words2(words.size());
                        CertifyOutput out2{
                            settled2.data(), words2.data(), undecided2.data(), 0, 0, 0};
                        v.product(b, grid, sizes, kSweepValues, m, out2);
                        settled2.resize(out2.settled_count);
                        undecided2.resize(out2.undecided_count);
                        words2.resize(static_cast<std::size_t>(out2.settled_count) * W);
                        ASSERT_TRUE(
                            same_rects(settled2,
                                       {settled.begin(), settled.begin() + out.settled_count}) &&
                            same_rects(undecided2, {undecided.begin(),
                                                    undecided.begin() + out.undecided_count}) &&
                            std::equal(words2.begin(), words2.end(), words.begin()) &&
                            out2.checks == out.checks)
                            << v.name << " " << st.name;
                        std::vector<std::int32_t> order(t.points), order2(t.points);
                        v.order(c.rows, c.cols, st.s, order.data());
                        admixsweep::certify_order(c.rows, c.cols, m, order2.data());
                        ASSERT_EQ(order, order2) << v.name << " " << st.name;
                    }
                    // How often each point is covered at each word.
                    std::vector<int> cover(static_cast<std::size_t>(b.planes) * t.points * W, 0);
                    auto mark = [&](const PlacedRect& r) {
                        for (int row = r.row0; row < r.row0 + r.rows; ++row)
                            for (int col = r.col0; col < r.col0 + r.cols; ++col)
                                for (int w = 0; w < W; ++w)
                                    cover[(r.plane * t.points + row * c.cols + col) * W + w] +=
                                        (r.n_mask >> w) & 1;
                    };
                    for (int k = 0; k < out.undecided_count; ++k) mark(undecided[k]);
                    for (int k = 0; k < out.settled_count; ++k) {
                        const PlacedRect& p = settled[k];
                        mark(p);
                        ASSERT_NE(p.n_mask, 0u);
                        const PlaneRect r = rect_of(c, p.row0, p.rows, p.col0, p.cols);
                        std::vector<VerdictWord> again(W);
                        v.rects(b, p.plane, &r, 1, sizes, st.s.sizes, kSweepValues, again.data());
                        for (int w = 0; w < W; ++w) {
                            if (!((p.n_mask >> w) & 1)) {
                                ASSERT_EQ(words[k * W + w], 0) << v.name << " " << st.name;
                                continue;
                            }
                            ASSERT_EQ(words[k * W + w], again[w]) << v.name << " " << st.name;
                            for (int j = 0; j < kSweepValues.count; ++j)
                                ASSERT_NE(verdict_at(again[w], j), admixsweep::kUndecided);
                            tally.settled_points += p.rows * p.cols;
                        }
                        expect_words_hold(c, t, p.plane, r, &words[k * W], st.s.sizes, kSweepValues,
                                          tally, v.name, st.name);
                    }
                    for (int k : cover) ASSERT_EQ(k, 1) << v.name << " " << st.name;
                    // Every rectangle of either list is the run of the walk's
                    // order of the tile that starts at its top-left point.
                    std::vector<std::int32_t> order(t.points), position(t.points, -1);
                    v.order(c.rows, c.cols, st.s, order.data());
                    for (int m = 0; m < t.points; ++m) {
                        ASSERT_TRUE(order[m] >= 0 && order[m] < t.points);
                        ASSERT_EQ(position[order[m]], -1) << "point in the order twice";
                        position[order[m]] = m;
                    }
                    auto is_run = [&](const PlacedRect& r) {
                        const int start = position[r.row0 * c.cols + r.col0];
                        for (int m = start; m < start + r.rows * r.cols; ++m) {
                            const int row = order[m] / c.cols, col = order[m] % c.cols;
                            if (row < r.row0 || row >= r.row0 + r.rows || col < r.col0 ||
                                col >= r.col0 + r.cols)
                                return false;
                        }
                        return true;
                    };
                    for (int k = 0; k < out.settled_count; ++k)
                        ASSERT_TRUE(is_run(settled[k])) << v.name << " " << st.name;
                    for (int k = 0; k < out.undecided_count; ++k)
                        ASSERT_TRUE(is_run(undecided[k])) << v.name << " " << st.name;
                    for (int k = 1; k < out.settled_count; ++k)
                        ASSERT_LE(settled[k - 1].plane, settled[k].plane) << v.name << st.name;
                    for (int k = 1; k < out.undecided_count; ++k)
                        ASSERT_LE(undecided[k - 1].plane, undecided[k].plane) << v.name << st.name;
                    tally.points += static_cast<std::int64_t>(b.planes) * t.points * W;
                    // The same lists, in the same order, with the same words.
                    std::vector<std::vector<PlacedRect>> lists = {
                        {settled.begin(), settled.begin() + out.settled_count},
                        {undecided.begin(), undecided.begin() + out.undecided_count}};
                    words.resize(static_cast<std::size_t>(out.settled_count) * W);
                    if (first.empty()) {
                        first = lists;
                        first_words = words;
                    } else {
                        ASSERT_TRUE(same_rects(lists[0], first[0]) &&
                                    same_rects(lists[1], first[1]) && words == first_words)
                            << v.name << " walks differently";
                    }
                }
            }
        }
    }
    // Generated planes are far from every threshold often enough.
    EXPECT_GT(tally.settled_points, tally.points / 10);
}

// The padding planes of a batch, past batch.planes, change nothing whatever
// they hold (NaN, infinities, huge values, 0): the words of certify_planes
// and the lists and words of certify_tile are those with copies of a real
// plane there. The batch is cut short so that there is padding.
TEST(TileCertify, PaddingPlanesMayHoldAnyValue) {
    const int lanes = admixsweep::kKernelLanes;
    if (lanes == 1) GTEST_SKIP() << "no padding with one lane";
    const double junk[] = {kNaN, kInf, -kInf, 1e300, 0.0, -1e300};
    CertifyStrategy strategy;
    strategy.first_side = 0;
    strategy.min_side = 1;
    Rng rng{31};
    int batches = 0;
    for (int round = 0; round < 40; ++round) {
        for (const Captured& c : batches_of(generated_table(rng))) {
            const std::int32_t sizes_count = static_cast<std::int32_t>(c.N.size());
            const GroupSizes sizes{c.N.data(), c.NN.data(), sizes_count};
            PlaneBatch clean = c.batch;
            if (clean.planes % lanes == 0) --clean.planes;
            if (clean.planes < 1) continue;
            PlaneBatch dirty = clean;
            for (int i = clean.planes; i % lanes; ++i)
                for (int j = 0; j < admixsweep::kPlaneTermCount; ++j) {
                    clean.term[j][i] = clean.term[j][clean.planes - 1];
                    dirty.term[j][i] = junk[(i + j) % (sizeof junk / sizeof junk[0])];
                }
            const PlaneRect whole = rect_of(c, 0, c.rows, 0, c.cols);
            const TileGrid grid = {c.h1.data(), c.h2.data(), c.rows, c.cols};
            for (const Certifier& v : certifiers()) {
                std::vector<VerdictWord> want(clean.planes * sizes_count, 0xffff), got = want;
                v.planes(clean, whole, sizes, SizeMode::kEachSize, kEightValues, want.data());
                v.planes(dirty, whole, sizes, SizeMode::kEachSize, kEightValues, got.data());
                ASSERT_EQ(got, want) << v.name;

                const std::int32_t room = clean.planes * v.room(c.rows, c.cols, strategy);
                std::vector<PlacedRect> settled[2], undecided[2];
                std::vector<VerdictWord> words[2];
                const PlaneBatch* batch[2] = {&clean, &dirty};
                for (int k = 0; k < 2; ++k) {
                    settled[k].assign(room, PlacedRect{});
                    undecided[k].assign(room, PlacedRect{});
                    words[k].assign(static_cast<std::size_t>(room) * sizes_count, 0);
                    CertifyOutput out{
                        settled[k].data(), words[k].data(), undecided[k].data(), 0, 0, 0};
                    v.tile(*batch[k], grid, sizes, kSweepValues, strategy, out);
                    settled[k].resize(out.settled_count);
                    undecided[k].resize(out.undecided_count);
                    words[k].resize(static_cast<std::size_t>(out.settled_count) * sizes_count);
                }
                ASSERT_TRUE(same_rects(settled[1], settled[0])) << v.name;
                ASSERT_TRUE(same_rects(undecided[1], undecided[0])) << v.name;
                ASSERT_EQ(words[1], words[0]) << v.name;
            }
            ++batches;
        }
    }
    EXPECT_GT(batches, 20);
}

// ---------------------------------------------------------------------------
// Hand-made planes.

// A plane whose frequencies are pA = h1, pU = 1 - h1 exactly (t = 1, u = 0,
// set 1 with D = h1 and A = 1, K = 1 - K = 1), and qA, qU fixed (A(m) = 0,
// K(m) = 1 - K(m) = 1).
void set_crossing(PlaneBatch& b, int i, double qA, double qU) {
    using namespace admixsweep;
    for (int j = 0; j < kPlaneTermCount; ++j) b.term[j][i] = 0;
    b.term[kTermT][i] = 1;
    b.term[kTermRq1][i] = 1;
    b.term[kTermA1][i] = 1;
    b.term[kTermOneBp1][i] = 1;
    b.term[kTermBpm][i] = qA;
    b.term[kTermOneBpm][i] = qU;
    b.term[kTermK][i] = b.term[kTermOneK][i] = 1;
    b.term[kTermKm][i] = b.term[kTermOneKm][i] = 1;
}

// The double h in (0.5, 1) at which chisq(h, 1 - h, N) goes from below c to
// at least c, by bisection over doubles.
double crossing(double c, double N) {
    double lo = 0.5, hi = 1.0;
    for (;;) {
        const double mid = lo + (hi - lo) / 2;
        if (mid <= lo || mid >= hi) return hi;
        (chisq(mid, 1 - mid, N, N + N) < c ? lo : hi) = mid;
    }
}

// Grids of 64 h(1) values one unit in the last place apart around the point
// where X1 crosses a threshold, with a run of 16 N one unit apart, X2 fixed:
// no rectangle is certified wrongly, and every single point off the
// thresholds is decided (a point's enclosure is the point itself). Near
// N = 3 the frequencies lie far apart and one step of h moves X1 by about
// five units in the last place; at the usual N by about seventy, and the N
// one unit apart move the crossing through them.
TEST(TileCertify, PointsWithinUnitsInTheLastPlaceOfAThreshold) {
    struct Case {
        const char* name;
        double c, N, qA, qU;  // X2 = chisq(qA, qU, N)
        int near;             // (point, N) within 16 units of c at least
    };
    const Case cases[] = {
        {"X1 crosses 3.8414 near N = 3, X2 = 0", admixsweep::kThreshold5, 3, 0.3, 0.3, 100},
        {"X1 crosses 3.8414 near N = 3, X2 between the thresholds", admixsweep::kThreshold5, 3,
         0.95, 0.05, 100},
        {"X1 crosses 6.6345 near N = 4, X2 = 0", admixsweep::kThreshold1, 4, 0.3, 0.3, 100},
        {"X1 crosses 3.8414 at N = 2812, X2 above both", admixsweep::kThreshold5, 2812, 0.56, 0.5,
         6},
        {"X1 crosses 6.6345 at N = 1200, X2 = 0", admixsweep::kThreshold1, 1200, 0.3, 0.3, 6},
    };
    constexpr int kRows = 64, kCols = 3, kSizes = 16;
    const CriticalList cv = kSweepValues;
    for (const Certifier& v : certifiers()) {
        for (const Case& k : cases) {
            PlaneBatch b;
            b.planes = 1;
            for (int i = 0; i < admixsweep::kKernelLanes; ++i) set_crossing(b, i, k.qA, k.qU);
            // N tuned so that X1 at the crossing lies within a few units of c
            // (X1 is nearly proportional to N), the run of N around it.
            const double h = crossing(k.c, k.N);
            double N0 = k.N;
            for (int round = 0; round < 3; ++round) N0 *= k.c / chisq(h, 1 - h, N0, N0 + N0);
            for (int step = 0; step < kSizes / 2; ++step) N0 = std::nextafter(N0, 0.0);
            std::vector<double> h1(kRows), h2 = {0.25, 0.5, 0.75};
            h1[kRows / 2] = h;
            for (int r = kRows / 2 + 1; r < kRows; ++r) h1[r] = std::nextafter(h1[r - 1], 1.0);
            for (int r = kRows / 2 - 1; r >= 0; --r) h1[r] = std::nextafter(h1[r + 1], 0.0);
            std::vector<double> N = {N0}, NN;
            while (N.size() < kSizes) N.push_back(std::nextafter(N.back(), 1e9));
            for (double n : N) NN.push_back(n + n);
            const GroupSizes sizes{N.data(), NN.data(), kSizes};
            const Captured c{b, h1, h2, N, NN, kRows, kCols};
            const PointTable t = point_table(c);
            // The fixture: many (point, N) within 16 units of c, on both sides.
            const double unit = std::nextafter(k.c, kInf) - k.c;
            int near = 0, below = 0, above = 0, on = 0;
            for (std::size_t j = 0; j < t.X[0].size(); ++j) {
                const double X1 = t.X[0][j];
                near += std::fabs(X1 - k.c) <= 16 * unit;
                below += X1 < k.c;
                above += X1 > k.c;
            }
            ASSERT_GE(near, k.near) << k.name << ": the grid is not close to the threshold";
            ASSERT_GT(below, 100) << k.name;
            ASSERT_GT(above, 100) << k.name;
            // Every run of 1..8 rows, by every run of columns.
            std::vector<PlaneRect> rects;
            for (int rows = 1; rows <= 8; ++rows)
                for (int r0 = 0; r0 + rows <= kRows; ++r0)
                    for (int cols = 1; cols <= kCols; ++cols)
                        for (int c0 = 0; c0 + cols <= kCols; ++c0)
                            rects.push_back(rect_of(c, r0, rows, c0, cols));
            std::vector<VerdictWord> words(rects.size() * kSizes);
            v.rects(b, 0, rects.data(), static_cast<std::int32_t>(rects.size()), sizes,
                    SizeMode::kEachSize, cv, words.data());
            Tally tally;
            for (std::size_t j = 0; j < rects.size(); ++j) {
                expect_words_hold(c, t, 0, rects[j], &words[j * kSizes], SizeMode::kEachSize, cv,
                                  tally, v.name, k.name);
                if (rects[j].rows != 1 || rects[j].cols != 1) continue;
                const std::size_t p = rects[j].row0 * kCols + rects[j].col0;
                for (int n = 0; n < kSizes; ++n)
                    for (int q = 0; q < cv.count; ++q) {
                        const double X1 = t.X[0][p * kSizes + n], X2 = t.X[1][p * kSizes + n];
                        if (X1 == cv.value[q] || X2 == cv.value[q]) continue;
                        EXPECT_NE(verdict_at(words[j * kSizes + n], q), admixsweep::kUndecided)
                            << v.name << " " << k.name << ": point " << p << " N " << N[n] << " at "
                            << cv.value[q] << " left undecided";
                    }
            }
            // The walk down to single points settles every point at every N
            // where its statistics are off the thresholds, and only there.
            for (int r = 0; r < kRows; ++r)
                for (int n = 0; n < kSizes; ++n) {
                    const double X1 = t.X[0][r * kCols * kSizes + n];
                    on += X1 == cv.value[0] || X1 == cv.value[1];
                }
            CertifyStrategy s;
            s.min_side = 1;
            const std::int32_t room = v.room(kRows, kCols, s);
            std::vector<PlacedRect> settled(room), undecided(room);
            std::vector<VerdictWord> tile_words(room * kSizes);
            CertifyOutput out{settled.data(), tile_words.data(), undecided.data(), 0, 0, 0};
            const TileGrid grid = {h1.data(), h2.data(), kRows, kCols};
            v.tile(b, grid, sizes, cv, s, out);
            std::int64_t left = 0;
            for (int j = 0; j < out.undecided_count; ++j)
                left += undecided[j].rows * undecided[j].cols *
                        __builtin_popcountll(undecided[j].n_mask);
            EXPECT_EQ(left, on * kCols) << v.name << " " << k.name;
            EXPECT_GT(tally.decisions, 1000) << v.name << " " << k.name;
        }
    }
}

// With c below 2^-484 the two distances can be so small that their product
// underflows to -0, which counts as agreement: such a point must not be
// certified discordant; where the product stays below 0 it is, in the right
// direction.
TEST(TileCertify, TinyCriticalValueWithAnUnderflowingProduct) {
    using namespace admixsweep;
    // pA = x1, pU = 0, qA = x2, qU = 0 at every h (A = 0, t = 1, K's 1).
    auto plane = [](double x1, double x2) {
        PlaneBatch b;
        b.planes = 1;
        for (int i = 0; i < kKernelLanes; ++i) {
            for (int j = 0; j < kPlaneTermCount; ++j) b.term[j][i] = 0;
            b.term[kTermT][i] = 1;
            b.term[kTermBp1][i] = x1;
            b.term[kTermBpm][i] = x2;
            b.term[kTermK][i] = b.term[kTermOneK][i] = 1;
            b.term[kTermKm][i] = b.term[kTermOneKm][i] = 1;
        }
        return b;
    };
    const double N = 1e6, NN = 2e6;
    // X = chisq(x, 0, N) is about N * x: 1e-160 for x = 1e-166.
    auto X = [&](double x) { return chisq(x, 0.0, N, NN); };
    // Frequencies whose statistics are successive distinct doubles near 1e-160.
    std::vector<double> x, Xs;
    for (double s = 1e-166; x.size() < 12; s = std::nextafter(s, 1.0)) {
        if (!Xs.empty() && X(s) <= Xs.back()) continue;
        x.push_back(s);
        Xs.push_back(X(s));
    }
    ASSERT_GT(Xs[0], 1e-161);
    ASSERT_LT(Xs[0], 1e-159);
    const double c = Xs[5];
    struct Case {
        const char* name;
        double x1, x2;
        unsigned expect;
    };
    const Case cases[] = {
        // Distances of a few units in the last place (about 1e-176 each):
        // the product, about 1e-352, underflows.
        {"X1 above, X2 below by a few units: underflows", x[8], x[2], kUndecided},
        {"X1 below, X2 above by a few units: underflows", x[2], x[8], kUndecided},
        // 1e-160 times a few units still underflows.
        {"X1 = 2c, X2 below by a few units: underflows", 2 * x[5], x[2], kUndecided},
        // 1e-160 times 1e-162: a subnormal below 0.
        {"X1 = 2c, X2 = 0.99c: spurious", 2 * x[5], 0.99 * x[5], kSpurious},
        {"X1 = 0.99c, X2 = 2c: masked", 0.99 * x[5], 2 * x[5], kMasked},
        {"both above by a few units: agree", x[8], x[9], kAgree},
    };
    for (const Certifier& v : certifiers())
        for (const Case& k : cases) {
            const double X1 = X(k.x1), X2 = X(k.x2);
            const double product = (X1 - c) * (X2 - c);
            // The fixture: an underflow where nothing can be decided,
            // otherwise the classification the verdict claims.
            if (k.expect == kUndecided) {
                ASSERT_EQ(product, 0) << k.name;
                ASSERT_FALSE(discordant(X1, X2, c)) << k.name;
            } else {
                ASSERT_EQ(discordant(X1, X2, c), k.expect != kAgree) << k.name;
            }
            const PlaneBatch b = plane(k.x1, k.x2);
            const PlaneRect r = {0.1, 0.9, 0.2, 0.8, 0, 1, 0, 1};
            const GroupSizes sizes{&N, &NN, 1};
            VerdictWord w = 0xffff;
            v.rects(b, 0, &r, 1, sizes, SizeMode::kEachSize, critical_of({c}), &w);
            EXPECT_EQ(verdict_at(w, 0), k.expect) << v.name << " " << k.name;
        }
}

// Planes whose terms have every sign (a negative A, R * q, t, u; the
// divisors negative): the enclosures hold every point, which they cannot
// when an interval is formed from the wrong ends.
TEST(TileCertify, EnclosuresHoldWhateverTheSignsOfTheTerms) {
    using namespace admixsweep;
    Rng rng{99};
    Tally tally;
    const std::vector<double> h1 = {0.0, 0.1, 0.25, 0.4, 0.55, 0.7, 0.85, 1.0};
    const std::vector<double> h2 = {1.0, 0.8, 0.6, 0.4, 0.2, 0.0};
    for (int round = 0; round < 400; ++round) {
        PlaneBatch b;
        b.planes = kKernelLanes;
        for (int i = 0; i < kKernelLanes; ++i) {
            // Magnitudes that keep the frequencies near [0, 1] often enough
            // for the enclosures to be valid, signs at random.
            for (int j = 0; j < kPlaneTermCount; ++j) {
                const double m = 0.05 + 0.3 * rng.uniform();
                b.term[j][i] = rng.chance(0.4) ? -m : m;
            }
            b.term[kTermT][i] = rng.chance(0.5) ? 0.7 : -0.3;
            b.term[kTermU][i] = 1 - b.term[kTermT][i];
            for (int j : {kTermBp1, kTermBp2, kTermBpm}) b.term[j][i] = 0.4 + 0.2 * rng.uniform();
            for (int j : {kTermOneBp1, kTermOneBp2, kTermOneBpm})
                b.term[j][i] = 0.4 + 0.2 * rng.uniform();
            for (int j : {kTermK, kTermOneK, kTermKm, kTermOneKm})
                b.term[j][i] = rng.chance(0.5) ? 1.0 + rng.uniform() : -1.0 - rng.uniform();
        }
        Captured c{b, h1, h2, {300, 2000}, {600, 4000}, 8, 6};
        const PointTable t = point_table(c);
        for (const Certifier& v : certifiers())
            for (int i = 0; i < b.planes; ++i) {
                std::vector<PlaneRect> rects = rects_of(c, rng);
                expect_enclosures_hold(v, c, t, i, rects, 0, 0, tally);
                expect_enclosures_hold(v, c, t, i, rects, 0, 1, tally);
            }
    }
    EXPECT_GT(tally.enclosures, 20000);
}

// What makes a rectangle undecided however far its statistics lie from c: a
// term, an h end or N outside the argument's conditions, a non-finite c.
TEST(TileCertify, UndecidedOutsideTheConditions) {
    using namespace admixsweep;
    // X1 = 20.3, X2 = 2.25 at N = 2812: spurious at 3.8414, far from it.
    auto plane = [] {
        PlaneBatch b;
        b.planes = 1;
        for (int i = 0; i < kKernelLanes; ++i) {
            for (int j = 0; j < kPlaneTermCount; ++j) b.term[j][i] = 0;
            b.term[kTermT][i] = 1;
            b.term[kTermBp1][i] = 0.56;
            b.term[kTermOneBp1][i] = 0.5;
            b.term[kTermBpm][i] = 0.52;
            b.term[kTermOneBpm][i] = 0.5;
            b.term[kTermK][i] = b.term[kTermOneK][i] = 1;
            b.term[kTermKm][i] = b.term[kTermOneKm][i] = 1;
        }
        return b;
    };
    struct Case {
        const char* name;
        int term;  // -1: none
        double value;
        PlaneRect rect;
        double N, NN, c;
        unsigned expect;
    };
    const PlaneRect r = {0.2, 0.6, 0.1, 0.3, 0, 4, 0, 4};
    const Case cases[] = {
        {"all conditions hold", -1, 0, r, 2812, 5624, 3.8414, kSpurious},
        {"a NaN term", kTermRq2, kNaN, r, 2812, 5624, 3.8414, kUndecided},
        {"an infinite term", kTermC1, kInf, r, 2812, 5624, 3.8414, kUndecided},
        {"a term above 2^200", kTermAm, 0x1p201, r, 2812, 5624, 3.8414, kUndecided},
        {"K = 0", kTermK, 0.0, r, 2812, 5624, 3.8414, kUndecided},
        {"1 - K(m) = -0", kTermOneKm, -0.0, r, 2812, 5624, 3.8414, kUndecided},
        {"a frequency above 1", kTermBp1, 1.5, r, 2812, 5624, 3.8414, kUndecided},
        {"a frequency below 0", kTermOneBpm, -0.1, r, 2812, 5624, 3.8414, kUndecided},
        {"a reversed h(1) range",
         -1,
         0,
         {0.6, 0.2, 0.1, 0.3, 0, 4, 0, 4},
         2812,
         5624,
         3.8414,
         kUndecided},
        {"a NaN h(2) end",
         -1,
         0,
         {0.2, 0.6, kNaN, 0.3, 0, 4, 0, 4},
         2812,
         5624,
         3.8414,
         kUndecided},
        {"N = 0", -1, 0, r, 0, 0, 3.8414, kUndecided},
        {"N < 0", -1, 0, r, -2812, -5624, 3.8414, kUndecided},
        {"N above 2^100", -1, 0, r, 0x1p101, 0x1p102, 3.8414, kUndecided},
        {"c NaN", -1, 0, r, 2812, 5624, kNaN, kUndecided},
        {"c infinite", -1, 0, r, 2812, 5624, kInf, kUndecided},
    };
    for (const Certifier& v : certifiers())
        for (const Case& k : cases) {
            PlaneBatch b = plane();
            if (k.term >= 0)
                for (int i = 0; i < kKernelLanes; ++i) b.term[k.term][i] = k.value;
            const GroupSizes sizes{&k.N, &k.NN, 1};
            VerdictWord w = 0xffff;
            v.rects(b, 0, &k.rect, 1, sizes, SizeMode::kEachSize, critical_of({k.c}), &w);
            EXPECT_EQ(verdict_at(w, 0), k.expect) << v.name << ": " << k.name;
            std::vector<VerdictWord> by_planes(1);
            v.planes(b, k.rect, sizes, SizeMode::kEachSize, critical_of({k.c}), by_planes.data());
            EXPECT_EQ(by_planes[0], w) << v.name << ": " << k.name;
        }
}

}  // namespace
