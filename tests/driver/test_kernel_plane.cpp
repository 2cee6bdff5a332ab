// The plane kernel on hand-made planes whose frequencies it passes through
// unchanged, so that each case puts the statistics exactly where the counting
// rule has its edges: on a threshold, infinite, not a number.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "driver/kernel_plane.h"
#include "driver/sweep_engine.h"

namespace {

using admixsweep::GroupSizes;
using admixsweep::KernelCounts;
using admixsweep::PlaneKernel;
using admixsweep::PlaneTerms;
using admixsweep::PlaneTile;

// With t = 1, u = 0, A = 0 and K = 1 - K = Km = 1 - Km = 1 the kernel's
// frequencies are exactly pA = Bp1, pU = oneBp1, qA = Bpm, qU = oneBpm, for
// every h.
PlaneTerms passing(double pA, double pU, double qA, double qU) {
    PlaneTerms s{};
    s.t = 1;
    s.Bp1 = pA;
    s.oneBp1 = pU;
    s.Bpm = qA;
    s.oneBpm = qU;
    s.K = s.oneK = s.Km = s.oneKm = 1;
    return s;
}

std::vector<PlaneKernel> kernels() {
    std::vector<PlaneKernel> v = {admixsweep::kernel_baseline::plane_counts};
#if defined(ADMIXSWEEP_KERNEL_AVX2)
    if (admixsweep::kernel_supported(admixsweep::KernelVariant::kAvx2))
        v.push_back(admixsweep::kernel_avx2::plane_counts);
#endif
    return v;
}

TEST(PlaneKernel, CountsAtTheEdgesOfTheRule) {
    // N = 2812 and pU = 0.5 put X at exactly 3.8414 for pA = 0.5261260552567167;
    // N = 1200 at exactly 6.6345 for pA = 0.5525048026121353 (both found by
    // bisection over doubles in an independent evaluation of the formula).
    const double on5 = 0.5261260552567167, on1 = 0.5525048026121353;
    struct Case {
        const char* name;
        double pA, pU, qA, qU, N;
        int at5, at1;  // discordant or not
    } cases[] = {
        {"X1 on 3.8414, X2 = 0: product -0", on5, 0.5, 0.3, 0.3, 2812, 0, 0},
        {"X1 on 6.6345, X2 = 0", on1, 0.5, 0.3, 0.3, 1200, 1, 0},
        {"X1 infinite, X2 on 3.8414: NaN at 5%", 0.5, -0.5, on5, 0.5, 2812, 1, 1},
        {"X1 = 0/0, X2 = 0", 0.0, 0.0, 0.3, 0.3, 2812, 1, 1},
        {"X1 = 5.07, X2 = 2.25", 0.53, 0.5, 0.52, 0.5, 2812, 1, 0},
        {"X1 = 20.3, X2 = 2.25", 0.56, 0.5, 0.52, 0.5, 2812, 1, 1},
        {"X1 = X2 = 5.07: a square", 0.53, 0.5, 0.53, 0.5, 2812, 0, 0},
        {"X1 = X2 = 3.8414: zero", on5, 0.5, on5, 0.5, 2812, 0, 0},
    };
    std::vector<double> h1(12), h2(12);
    for (int i = 0; i < 12; ++i) {
        h1[i] = 0.1 * i;
        h2[i] = 1 - 0.05 * i;
    }
    for (PlaneKernel kernel : kernels()) {
        for (const Case& c : cases) {
            const double N[2] = {c.N, c.N};
            const double NN[2] = {c.N + c.N, c.N + c.N};
            for (std::int32_t points = 1; points <= 9; ++points) {
                const std::int32_t padded = (points + 3) / 4 * 4;
                const PlaneTile tile = {h1.data(), h2.data(), points, padded};
                for (std::int32_t sizes = 1; sizes <= 2; ++sizes) {
                    KernelCounts k;
                    kernel(passing(c.pA, c.pU, c.qA, c.qU), tile, GroupSizes{N, NN, sizes}, k);
                    const std::int64_t n = points * sizes;
                    EXPECT_EQ(n - k.agree5, c.at5 * n) << c.name << ", " << points << " points";
                    EXPECT_EQ(n - k.agree1, c.at1 * n) << c.name << ", " << points << " points";
                }
            }
        }
    }
}

}  // namespace
