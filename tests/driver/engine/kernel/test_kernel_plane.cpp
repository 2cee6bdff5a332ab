// The plane kernel on hand-made planes whose frequencies it passes through
// unchanged, so that each case puts the statistics exactly where the counting
// rule has its edges: on a threshold, infinite, not a number.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "driver/engine/kernel/kernel_dispatch.h"
#include "driver/engine/kernel/kernel_plane.h"
#include "support/kernels.h"

namespace {

using admixsweep::GroupSizes;
using admixsweep::KernelCounts;
using admixsweep::PlaneBatch;
using admixsweep::PlaneKernel;
using admixsweep::PlaneTile;

// With t = 1, u = 0, A = 0 and K = 1 - K = Km = 1 - Km = 1 the kernel's
// frequencies are exactly pA = Bp1, pU = oneBp1, qA = Bpm, qU = oneBpm, for
// every h. Sets plane i of the batch so.
void set_passing(PlaneBatch& b, int i, double pA, double pU, double qA, double qU) {
    for (int j = 0; j < admixsweep::kPlaneTermCount; ++j) b.term[j][i] = 0;
    b.term[admixsweep::kTermT][i] = 1;
    b.term[admixsweep::kTermBp1][i] = pA;
    b.term[admixsweep::kTermOneBp1][i] = pU;
    b.term[admixsweep::kTermBpm][i] = qA;
    b.term[admixsweep::kTermOneBpm][i] = qU;
    b.term[admixsweep::kTermK][i] = b.term[admixsweep::kTermOneK][i] = 1;
    b.term[admixsweep::kTermKm][i] = b.term[admixsweep::kTermOneKm][i] = 1;
}

std::vector<PlaneKernel> kernels() {
    std::vector<PlaneKernel> v;
    for (admixsweep::KernelVariant k : admixsweep_test::supported_kernels())
        v.push_back(admixsweep::kernel_table(k).plane_counts);
    return v;
}

// N = 2812 and pU = 0.5 put X at exactly 3.8414 for pA = 0.5261260552567167;
// N = 1200 at exactly 6.6345 for pA = 0.5525048026121353 (both found by
// bisection over doubles in an independent evaluation of the formula).
const double on5 = 0.5261260552567167, on1 = 0.5525048026121353;

struct Case {
    const char* name;
    double pA, pU, qA, qU, N;
    int at5, at1;  // discordant or not
};

const Case cases[] = {
    {"X1 on 3.8414, X2 = 0: product -0", on5, 0.5, 0.3, 0.3, 2812, 0, 0},
    {"X1 on 6.6345, X2 = 0", on1, 0.5, 0.3, 0.3, 1200, 1, 0},
    {"X1 infinite, X2 on 3.8414: NaN at 5%", 0.5, -0.5, on5, 0.5, 2812, 1, 1},
    {"X1 = 0/0, X2 = 0", 0.0, 0.0, 0.3, 0.3, 2812, 1, 1},
    {"X1 = 5.07, X2 = 2.25", 0.53, 0.5, 0.52, 0.5, 2812, 1, 0},
    {"X1 = 20.3, X2 = 2.25", 0.56, 0.5, 0.52, 0.5, 2812, 1, 1},
    {"X1 = X2 = 5.07: a square", 0.53, 0.5, 0.53, 0.5, 2812, 0, 0},
    {"X1 = X2 = 3.8414: zero", on5, 0.5, on5, 0.5, 2812, 0, 0},
};

// Tiles of 1..9 points with 1..9 planes: the lanes run over points or over
// planes, with and without padding.
TEST(PlaneKernel, CountsAtTheEdgesOfTheRule) {
    std::vector<double> h1(12), h2(12);
    for (int i = 0; i < 12; ++i) {
        h1[i] = 0.1 * i;
        h2[i] = 1 - 0.05 * i;
    }
    PlaneBatch batch;
    for (PlaneKernel kernel : kernels()) {
        for (const Case& c : cases) {
            const double N[2] = {c.N, c.N};
            const double NN[2] = {c.N + c.N, c.N + c.N};
            for (std::int32_t planes = 1; planes <= 9; ++planes) {
                batch.planes = planes;
                for (int i = 0; i < (planes + 3) / 4 * 4; ++i)
                    set_passing(batch, i, c.pA, c.pU, c.qA, c.qU);
                for (std::int32_t points = 1; points <= 9; ++points) {
                    const std::int32_t padded = (points + 3) / 4 * 4;
                    const PlaneTile tile = {h1.data(), h2.data(), points, padded};
                    for (std::int32_t sizes = 1; sizes <= 2; ++sizes) {
                        KernelCounts k;
                        kernel(batch, tile, GroupSizes{N, NN, sizes}, k);
                        const std::int64_t n = static_cast<std::int64_t>(points) * sizes * planes;
                        EXPECT_EQ(n - k.agree5, c.at5 * n)
                            << c.name << ", " << planes << " planes of " << points << " points";
                        EXPECT_EQ(n - k.agree1, c.at1 * n)
                            << c.name << ", " << planes << " planes of " << points << " points";
                    }
                }
            }
        }
    }
}

// One batch whose planes are all different cases: each plane is counted as
// its own case, whichever way the lanes run.
TEST(PlaneKernel, EveryPlaneOfABatchCountsItsOwnPoints) {
    constexpr int kCases = sizeof cases / sizeof cases[0];
    std::vector<double> h1(40, 0.5), h2(40, 0.25);
    PlaneBatch batch;
    for (PlaneKernel kernel : kernels()) {
        for (std::int32_t points : {1, 2, 7, 33}) {
            const PlaneTile tile = {h1.data(), h2.data(), points, 40};
            // Each case with its own N: a run of one N shared by all planes,
            // so the cases below use only N = 2812.
            const double N[1] = {2812};
            const double NN[1] = {5624};
            int expect5 = 0, expect1 = 0, planes = 0;
            for (int c = 0; c < kCases; ++c) {
                if (cases[c].N != 2812) continue;
                set_passing(batch, planes++, cases[c].pA, cases[c].pU, cases[c].qA, cases[c].qU);
                expect5 += cases[c].at5;
                expect1 += cases[c].at1;
            }
            batch.planes = planes;
            for (int i = planes; i % 4 != 0; ++i) set_passing(batch, i, 0, 0, 0, 0);
            KernelCounts k;
            kernel(batch, tile, GroupSizes{N, NN, 1}, k);
            const std::int64_t n = static_cast<std::int64_t>(points) * planes;
            EXPECT_EQ(n - k.agree5, expect5 * points) << points << " points";
            EXPECT_EQ(n - k.agree1, expect1 * points) << points << " points";
        }
    }
}

}  // namespace
