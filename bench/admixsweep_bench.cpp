// Speed of the literal sweep and of the fast sweep on one and on all threads
// (every point by the plane kernel: certification off),
// measured in one run on the same machine, with the figures that bound it:
// the CPU's division throughput (six divisions per point) and its clock.
//
// Usage: admixsweep_bench [EXAMPLE_PARAMETER_FILE]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_grids.h"
#include "div_rate.h"
#include "driver/engine/sweep.h"
#include "driver/engine/sweep_engine.h"
#include "driver/engine/sweep_reference.h"
#include "driver/input/params.h"

namespace {

using admixsweep::Counts;
using admixsweep::ParamTable;
using bench::now;
using bench::points_of;

// Core clock in Hz: a chain of dependent integer additions retires one per
// cycle on every x86-64 core. 0 where it cannot be measured this way.
double core_clock() {
#if defined(__x86_64__)
    const long rounds = 50000000;
    double best = 0;
    for (int rep = 0; rep < 3; ++rep) {
        long x = 0;
        const double start = now();
        for (long i = 0; i < rounds; ++i)
            asm volatile(
                "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\t"
                "add $1, %0\n\tadd $1, %0\n\tadd $1, %0\n\tadd $1, %0"
                : "+r"(x));
        const double hz = 8.0 * rounds / (now() - start);
        if (hz > best) best = hz;
    }
    return best;
#else
    return 0;
#endif
}

// The mean core clock of `threads` threads running core_clock() at once: the
// clock the all-threads sweep runs at (cores slow down when all are busy).
double all_core_clock(int threads) {
    std::vector<double> hz(threads);
    std::vector<std::thread> pool;
    for (int i = 0; i < threads; ++i) pool.emplace_back([&hz, i] { hz[i] = core_clock(); });
    for (std::thread& t : pool) t.join();
    double sum = 0;
    for (double h : hz) sum += h;
    return sum / threads;
}

double division_seconds(admixsweep::KernelVariant kernel) {
    double best = 1e9;
    for (int rep = 0; rep < 3; ++rep) {
        double s;
#if defined(ADMIXSWEEP_KERNEL_AVX2)
        if (kernel == admixsweep::KernelVariant::kAvx2)
            s = bench::kernel_avx2::seconds_per_division(50000000);
        else
#endif
            s = bench::kernel_baseline::seconds_per_division(50000000);
        if (s < best) best = s;
    }
    (void)kernel;
    return best;
}

// The 1-minute load average from /proc/loadavg ("?" where there is none):
// other work on the machine takes cores from the all-threads runs.
std::string load_average() {
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    if (!f) return "?";
    char buf[32] = "?";
    if (std::fscanf(f, "%31s", buf) != 1) buf[0] = '?', buf[1] = '\0';
    std::fclose(f);
    return buf;
}

struct Timing {
    double seconds;
    Counts counts;
};

// Best of `reps` runs, each on a fresh copy of the table.
template <typename Sweep>
Timing best_of(int reps, const ParamTable& table, Sweep sweep) {
    Timing best{1e300, {}};
    for (int r = 0; r < reps; ++r) {
        ParamTable copy = table;
        const double start = now();
        const Counts c = sweep(copy);
        const double s = now() - start;
        if (s < best.seconds) best = {s, c};
    }
    return best;
}

struct Grid {
    std::string name;
    ParamTable table;
    bool reference;  // time the literal sweep too
};

}  // namespace

int main(int argc, char** argv) {
    ParamTable example;
    if (!bench::read_example("admixsweep_bench", argc, argv, example)) return 1;
    const bench::WideGrids wide = bench::wide_grids(example);

    // (a) the example grid, the wide grids (b), (b1) and (c) of bench_grids.h.
    std::vector<Grid> grids;
    grids.push_back({"(a) example", example, true});
    grids.push_back({"(b) h 60 x 60", wide.b, true});
    grids.push_back({"(b1) h 60 x 60, one N", wide.b1, true});
    grids.push_back({"(c) h 60 x 60, all else example", wide.c, false});

    const int hw = static_cast<int>(std::thread::hardware_concurrency());
    const admixsweep::KernelVariant best =
        admixsweep::resolve_kernel(admixsweep::KernelVariant::kAuto);
    const admixsweep::KernelVariant base = admixsweep::KernelVariant::kBaseline;
    const bool two = best != base;
    const double clock0 = core_clock();
    double div_best = division_seconds(best);
    double div_base = division_seconds(base);

    std::printf("widest kernel: %s; %d hardware threads; load average %s\n\n",
                admixsweep::kernel_name(best), hw, load_average().c_str());
    std::printf("| grid | points | literal ns/pt | fast, 1 thread ns/pt | vs literal |");
    if (two) std::printf(" baseline kernel, 1 thread ns/pt | vs literal |");
    std::printf(" fast, %d threads ns/pt | %d threads vs 1 | cycles/pt, 1 thread |\n", hw, hw);
    std::printf("|---|---:|---:|---:|---:|%s---:|---:|---:|\n", two ? "---:|---:|" : "");
    std::vector<double> one_best, one_base;
    bool same = true;
    auto fast = [](int threads, admixsweep::KernelVariant kernel) {
        return [threads, kernel](ParamTable& t) {
            admixsweep::SweepOptions o;
            o.threads = threads;
            o.kernel = kernel;
            // Every point by the kernel, so that the division bound below
            // applies (admixsweep_certified_bench measures certification).
            o.certification = admixsweep::Certification::kOff;
            return admixsweep::run_sweep(t, o);
        };
    };
    auto agree = [](const Counts& a, const Counts& b) { return a.at5 == b.at5 && a.at1 == b.at1; };
    for (const Grid& g : grids) {
        const std::int64_t n = points_of(g.table);
        const double per = 1e9 / static_cast<double>(n);
        const int reps = g.reference ? 3 : 1;
        Timing ref{0, {}};
        if (g.reference) ref = best_of(2, g.table, admixsweep::sweep_reference);
        const Timing one = best_of(reps, g.table, fast(1, best));
        const Timing one_b = two ? best_of(reps, g.table, fast(1, base)) : one;
        const Timing all = best_of(7, g.table, fast(hw, best));
        if (g.reference && !agree(one.counts, ref.counts)) same = false;
        if (!agree(all.counts, one.counts) || !agree(one_b.counts, one.counts)) same = false;
        char literal[32] = "-", ratio[32] = "-", ratio_b[32] = "-", cycles[32] = "-";
        if (g.reference) {
            std::snprintf(literal, sizeof literal, "%.2f", ref.seconds * per);
            std::snprintf(ratio, sizeof ratio, "%.1fx", ref.seconds / one.seconds);
            std::snprintf(ratio_b, sizeof ratio_b, "%.1fx", ref.seconds / one_b.seconds);
        }
        if (clock0 > 0)
            std::snprintf(cycles, sizeof cycles, "%.2f", one.seconds * per * clock0 * 1e-9);
        std::printf("| %s | %lld | %s | %.3f | %s |", g.name.c_str(), static_cast<long long>(n),
                    literal, one.seconds * per, ratio);
        if (two) std::printf(" %.3f | %s |", one_b.seconds * per, ratio_b);
        std::printf(" %.3f | %.1fx | %s |\n", all.seconds * per, one.seconds / all.seconds, cycles);
        std::fflush(stdout);
        one_best.push_back(one.seconds * per);
        one_base.push_back(one_b.seconds * per);
    }
    const double clock1 = core_clock();
    div_best = std::min(div_best, division_seconds(best));
    div_base = std::min(div_base, division_seconds(base));
    const double clock = std::max(clock0, clock1);
    const double clock_all = all_core_clock(hw);
    std::printf("\n");
    if (clock > 0) {
        std::printf(
            "core clock %.2f GHz (a chain of dependent integer additions: %.2f before,"
            " %.2f after)\n",
            clock * 1e-9, clock0 * 1e-9, clock1 * 1e-9);
        std::printf(
            "core clock with %d threads busy: %.2f GHz (mean), so %d threads can be at most"
            " %.1fx one\n",
            hw, clock_all * 1e-9, hw, hw * clock_all / clock);
    }
    // The division bound of each kernel: six divisions per point when every
    // point has its own N (b1), 4/3 + 2 when three N share the frequencies (b).
    for (const admixsweep::KernelVariant k : {best, base}) {
        if (k == base && !two) break;
        const double d = k == best ? div_best : div_base;
        const std::vector<double>& t = k == best ? one_best : one_base;
        std::printf("%s: division throughput %.3f ns per double division",
                    admixsweep::kernel_name(k), d * 1e9);
        if (clock > 0) std::printf(" (%.2f cycles)", d * clock);
        std::printf("; six per point: %.3f ns", 6 * d * 1e9);
        if (clock > 0) std::printf(" (%.2f cycles)", 6 * d * clock);
        std::printf("\n  (b1), six divisions per point: %.3f ns per point = %.2fx the bound\n",
                    t[2], t[2] / (6 * d * 1e9));
        std::printf(
            "  (b), 4/3 + 2 divisions per point (the frequencies shared by three N): %.3f ns"
            " per point = %.2fx that bound\n",
            t[1], t[1] / ((4.0 / 3 + 2) * d * 1e9));
    }
    std::printf("results %s\n", same ? "identical" : "DIFFER");
    return same ? 0 : 1;
}
