// Every kernel variant's rejection probability against the scalar function,
// bit for bit, on random statistics of the whole double range and on the
// edges of the formula's pieces, in lanes that mix pieces.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "driver/engine/kernel/kernel_dispatch.h"
#include "driver/model/rejection_probability.h"
#include "rejection_lanes_four.h"
#include "support/kernels.h"
#include "support/rng.h"

namespace {

const double kInf = std::numeric_limits<double>::infinity();

std::vector<double> statistics(double c, admixsweep_test::Rng& rng) {
    const double sc = std::sqrt(c);
    std::vector<double> x = {0.0,
                             -0.0,
                             5e-324,
                             1e-310,
                             2.2250738585072014e-308,
                             1e-300,
                             1e-20,
                             1.7976931348623157e308,
                             kInf,
                             -kInf,
                             -1.0,
                             -5e-324,
                             std::numeric_limits<double>::quiet_NaN(),
                             c,
                             std::nextafter(c, 0.0),
                             std::nextafter(c, kInf)};
    // Where an argument of the tail crosses from the central piece to the
    // other (1) and where it reaches the clamp (39), a few ulps either side.
    for (double z : {1.0, 39.0, 38.5})
        for (double v : {(sc + z) * (sc + z), sc > z ? (sc - z) * (sc - z) : z * z - sc * sc}) {
            double u = v;
            for (int k = 0; k < 4; ++k) u = std::nextafter(u, 0.0);
            for (int k = 0; k < 8; ++k, u = std::nextafter(u, kInf)) x.push_back(u);
        }
    // Either side of the exits on x (rejection_critical).
    const admixsweep::RejectionCritical k = admixsweep::rejection_critical(c);
    for (double t : {k.one, k.near_only}) {
        if (!(t == t)) continue;
        double u = t;
        for (int j = 0; j < 6; ++j) u = std::nextafter(u, 0.0);
        for (int j = 0; j < 12; ++j, u = std::nextafter(u, kInf)) x.push_back(u);
    }
    for (int i = 0; i < 4000; ++i) x.push_back(std::pow(10.0, 16 * rng.uniform() - 8));
    for (int i = 0; i < 2000; ++i) {  // any finite positive double
        std::uint64_t bits = rng.next() & 0x7fefffffffffffffull;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        x.push_back(v);
    }
    // Scatter, so that each vector mixes pieces; an odd count leaves a
    // partial last vector.
    for (std::size_t i = x.size() - 1; i > 0; --i) std::swap(x[i], x[rng.below(int(i + 1))]);
    if (x.size() % 2 == 0) x.pop_back();
    return x;
}

TEST(RejectionLanes, EveryVariantGivesTheScalarBits) {
    admixsweep_test::Rng rng{20270103};
    std::vector<double> critical = {
        1e-3, 0.5, 2.705543454095404, 3.8414, 6.6345, 10.82757, 100, 1000, 0.0,
        -1.0, kInf};  // the last three: NaN everywhere
    for (int i = 0; i < 8; ++i) critical.push_back(std::pow(10.0, 6 * rng.uniform() - 3));
    const std::vector<admixsweep::KernelVariant> variants = admixsweep_test::supported_kernels();
    ASSERT_FALSE(variants.empty());
    for (double c : critical) {
        const std::vector<double> x = statistics(c, rng);
        std::vector<double> scalar(x.size());
        for (std::size_t i = 0; i < x.size(); ++i)
            scalar[i] = admixsweep::rejection_probability(x[i], c);
        for (admixsweep::KernelVariant k : variants) {
            // Both entries, and the batch written over its own input.
            std::vector<double> lanes(x.size()), critical_lanes(x.size()), in_place = x;
            const admixsweep::KernelTable& table = admixsweep::kernel_table(k);
            table.rejection_batch(x.data(), int(x.size()), c, lanes.data());
            table.rejection_batch_critical(
                x.data(), int(x.size()), admixsweep::rejection_critical(c), critical_lanes.data());
            table.rejection_batch(in_place.data(), int(x.size()), c, in_place.data());
            for (const std::vector<double>* got : {&lanes, &critical_lanes, &in_place})
                for (std::size_t i = 0; i < x.size(); ++i)
                    ASSERT_EQ(std::memcmp(&(*got)[i], &scalar[i], sizeof(double)), 0)
                        << admixsweep::kernel_name(k) << std::hexfloat << ": x = " << x[i]
                        << ", c = " << c << ": " << (*got)[i] << " against " << scalar[i];
        }
    }
}

// The power kernel's four probabilities of a point (X1, X2 at two critical
// values), grouped as the kernel groups them and one vector at a time,
// against the scalar function bit for bit: both critical values tabled
// (read from the four tables interleaved), one tabled and one not (each
// vector by its own path), neither.
TEST(RejectionLanes, TheKernelsGroupedFourGiveTheScalarBits) {
    using Four = rejection_lanes_test::FourRows;
    std::vector<std::pair<const char*, Four>> variants = {
        {"baseline", rejection_lanes_test::kernel_baseline::four_rows}};
#ifdef REJECTION_LANES_AVX2
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
        variants.push_back({"avx2", rejection_lanes_test::kernel_avx2::four_rows});
#endif
    admixsweep_test::Rng rng{20270105};
    const double pairs[][2] = {{3.8414, 6.6345}, {1e-3, 20.0}, {6.6345, 50.0}, {100.0, 2.5}};
    for (const auto& pair : pairs) {
        const admixsweep::RejectionCritical a = admixsweep::rejection_critical(pair[0]),
                                            b = admixsweep::rejection_critical(pair[1]);
        const admixsweep::RejectionCritical* const k[4] = {&a, &a, &b, &b};
        // X1 and X2 of each point from both critical values' statistics,
        // each row scattered on its own.
        std::vector<double> x1 = statistics(pair[0], rng), x2 = statistics(pair[1], rng);
        x1.insert(x1.end(), x2.begin(), x2.end());
        x2 = x1;
        for (std::size_t i = x2.size() - 1; i > 0; --i) std::swap(x2[i], x2[rng.below(int(i + 1))]);
        while (x1.size() % 4 != 0) x1.push_back(rng.uniform() * 30), x2.push_back(x1.back());
        const int n = static_cast<int>(x1.size());
        std::vector<double> x(4 * n);
        for (int i = 0; i < n; ++i) x[i] = x[2 * n + i] = x1[i], x[n + i] = x[3 * n + i] = x2[i];
        for (const auto& variant : variants)
            for (bool together : {true, false}) {
                std::vector<double> out(4 * n);
                variant.second(k, x.data(), n, together, out.data());
                for (int i = 0; i < 4 * n; ++i) {
                    const double p = admixsweep::rejection_probability(x[i], k[i / n]->c);
                    ASSERT_EQ(std::memcmp(&out[i], &p, sizeof p), 0)
                        << variant.first << (together ? ", grouped" : ", alone") << std::hexfloat
                        << ": x = " << x[i] << ", c = " << k[i / n]->c << ": " << out[i]
                        << " against " << p;
                }
            }
    }
}

}  // namespace
