// What the rejection probability costs: nanoseconds per evaluation of
// P(x, c) in each kernel variant this CPU supports (rejection_batch_critical:
// threshold exits, then the rest queued into whole vectors), in the scalar
// batch (rejection_probability_batch) and in the scalar function one call
// at a time, on statistics shaped like a sweep's
// (log-uniform over 1e-4..1e3), at the two report critical values: once in
// random order, so that the lanes of a vector mix the formula's pieces, and
// once in ascending order, so that neighbouring lanes are alike as
// neighbouring points of a plane mostly are. Best of several repetitions, so that a loaded
// machine shows its quiet moments.
//
// Then the four probabilities of a point (X1 and X2, each at both critical
// values) as the power kernel forms them, vector by vector in each variant:
// by the formula (rejection_lanes_4) and by the tables of
// model/rejection_table.h, in ns per probability, and the ratio.
//
// Usage: admixsweep_rejection_bench

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "driver/engine/kernel/kernel_dispatch.h"
#include "driver/model/rejection_probability.h"
#include "driver/model/rejection_table.h"
#include "rejection_lanes_bench.h"

namespace {

namespace as = admixsweep;

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Statistics of a study-shaped grid: log-uniform over 1e-4..1e3, a fixed
// sequence.
std::vector<double> statistics(int n) {
    std::vector<double> x(n);
    unsigned long long s = 12345;
    for (double& v : x) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        v = std::pow(10.0, 7.0 * static_cast<double>(s >> 11) * 0x1.0p-53 - 4.0);
    }
    return x;
}

template <class Run>
double best_ns_per_evaluation(const Run& run, int n) {
    const int kRepeats = 200;
    double best = 1e300;
    for (int trial = 0; trial < 7; ++trial) {
        const double start = now();
        for (int r = 0; r < kRepeats; ++r) run();
        best = std::min(best, (now() - start) / (double(kRepeats) * n));
    }
    return best * 1e9;
}

void measure(const char* title, const std::vector<double>& x) {
    const int n = static_cast<int>(x.size());
    std::vector<double> out(n);
    volatile double sink = 0;
    std::printf("  %s:", title);
    const as::RejectionCritical k5 = as::rejection_critical(3.8414);
    const as::RejectionCritical k1 = as::rejection_critical(6.6345);
    for (as::KernelVariant k : {as::KernelVariant::kBaseline, as::KernelVariant::kAvx2}) {
        if (!as::kernel_supported(k)) continue;
        const auto batch = as::kernel_table(k).rejection_batch_critical;
        const double ns = best_ns_per_evaluation(
            [&] {
                batch(x.data(), n, k5, out.data());
                sink = sink + out[n - 1];
                batch(x.data(), n, k1, out.data());
                sink = sink + out[n - 1];
            },
            2 * n);
        std::printf("  %s %.2f", as::kernel_name(k), ns);
    }
    const double batch_ns = best_ns_per_evaluation(
        [&] {
            as::rejection_probability_batch(x.data(), n, k5, out.data());
            sink = sink + out[n - 1];
            as::rejection_probability_batch(x.data(), n, k1, out.data());
            sink = sink + out[n - 1];
        },
        2 * n);
    const double ns = best_ns_per_evaluation(
        [&] {
            for (int i = 0; i < n; ++i) out[i] = as::rejection_probability(x[i], 3.8414);
            sink = sink + out[n - 1];
            for (int i = 0; i < n; ++i) out[i] = as::rejection_probability(x[i], 6.6345);
            sink = sink + out[n - 1];
        },
        2 * n);
    std::printf("  scalar batch %.2f  scalar %.2f\n", batch_ns, ns);
}

using FormulaFour = void (*)(const double*, const double*, int, const as::RejectionCritical&,
                             const as::RejectionCritical&, double*);
using TableFour = void (*)(const double*, const double*, int, const as::RejectionTable&,
                           const as::RejectionTable&, double*);

// The four probabilities of each point (x1[i], x2[i]) by formula and table.
void measure_four(const char* title, const std::vector<double>& x1, const std::vector<double>& x2) {
    const int n = static_cast<int>(x1.size());
    std::vector<double> out(4 * n);
    volatile double sink = 0;
    const as::RejectionCritical k5 = as::rejection_critical(3.8414);
    const as::RejectionCritical k1 = as::rejection_critical(6.6345);
    const as::RejectionTable t5 = as::rejection_table(3.8414);
    const as::RejectionTable t1 = as::rejection_table(6.6345);
    struct Variant {
        as::KernelVariant kernel;
        FormulaFour formula;
        TableFour table;
    };
    const Variant variants[] = {
        {as::KernelVariant::kBaseline, bench::kernel_baseline::formula_four,
         bench::kernel_baseline::table_four},
#if defined(ADMIXSWEEP_KERNEL_AVX2)
        {as::KernelVariant::kAvx2, bench::kernel_avx2::formula_four,
         bench::kernel_avx2::table_four},
#endif
    };
    std::printf("  %s:", title);
    for (const Variant& v : variants) {
        if (!as::kernel_supported(v.kernel)) continue;
        const double formula = best_ns_per_evaluation(
            [&] {
                v.formula(x1.data(), x2.data(), n, k5, k1, out.data());
                sink = sink + out[4 * n - 1];
            },
            4 * n);
        const double table = best_ns_per_evaluation(
            [&] {
                v.table(x1.data(), x2.data(), n, t5, t1, out.data());
                sink = sink + out[4 * n - 1];
            },
            4 * n);
        std::printf("  %s formula %.3f table %.3f (%.1fx)", as::kernel_name(v.kernel), formula,
                    table, formula / table);
    }
    std::printf("\n");
}

}  // namespace

int main() {
    const int n = 4096;
    std::vector<double> x = statistics(n);
    std::printf("rejection probability, ns per evaluation (%d statistics, c = 3.8414 and 6.6345)\n",
                n);
    measure("random order", x);
    std::sort(x.begin(), x.end());
    measure("ascending   ", x);

    // Two statistics per point, as X1 and X2 of a plane: the second the
    // first scaled by a factor near 1.
    std::vector<double> x1 = statistics(n), x2(n);
    for (int i = 0; i < n; ++i) x2[i] = x1[i] * (0.8 + 0.4 * double(i % 7) / 7);
    std::printf(
        "four probabilities per point, ns per probability (%d points, X1 and X2 at 3.8414 "
        "and 6.6345)\n",
        n);
    measure_four("random order", x1, x2);
    std::sort(x1.begin(), x1.end());
    std::sort(x2.begin(), x2.end());
    measure_four("ascending   ", x1, x2);
    std::vector<double> y1(n), y2(n);
    for (int i = 0; i < n; ++i) y1[i] = 40.0 * double(i) / n, y2[i] = y1[i] * 0.9;
    measure_four("[0, 40]     ", y1, y2);
    return 0;
}
