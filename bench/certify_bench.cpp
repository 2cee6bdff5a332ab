// What certifying rectangles of the h(1) x h(2) plane (tile_certify.h) would
// give the fast sweep, on one thread.
//
// The engine's unit runner is driven as the engine drives it on one thread,
// with its kernel call replaced:
//   - plain: the plane kernel, as today;
//   - survey: only the certification walk of each batch and tile, timed,
//     counting the points it settles and the rectangle checks it makes;
//   - certified: the walk, the settled rectangles credited from their
//     verdicts, and the rest evaluated by the plane kernel (the planes with
//     nothing settled together over the whole tile, every other plane on a
//     tile of its undecided points). Its counts must equal the plain ones.
// Plain and certified runs alternate and the best of each is compared, so
// that both see the same machine load.
//
// Usage: admixsweep_certify_bench [EXAMPLE_PARAMETER_FILE [GRID [STRATEGY]]]
// (GRID, STRATEGY: only the grids and strategies whose name contains it,
// such as "(b1)" and "one walk per N").

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_grids.h"
#include "driver/engine/kernel/certify_experiments.h"
#include "driver/engine/kernel/kernel_dispatch.h"
#include "driver/engine/kernel/kernel_plane.h"
#include "driver/engine/kernel/tile_certify.h"
#include "driver/engine/sweep.h"
#include "driver/engine/sweep_engine.h"
#include "driver/engine/sweep_plan.h"
#include "driver/engine/sweep_unit.h"
#include "driver/input/params.h"
#include "driver/model/thresholds.h"

namespace {

namespace as = admixsweep;

using bench::now;
using bench::points_of;

struct Variant {
    const char* name;
    as::PlaneKernel kernel;
    decltype(as::CertifyExperiments::certify_tile) tile;
    decltype(as::CertifyExperiments::certify_room) leaves;
};

std::vector<Variant> variants() {
    std::vector<Variant> v;
#if defined(ADMIXSWEEP_KERNEL_AVX2)
    if (as::kernel_supported(as::KernelVariant::kAvx2))
        v.push_back({"avx2", as::kernel_avx2::kKernels.plane_counts,
                     as::kernel_avx2::kCertifyExperiments.certify_tile,
                     as::kernel_avx2::kCertifyExperiments.certify_room});
#endif
    v.push_back({"baseline", as::kernel_baseline::kKernels.plane_counts,
                 as::kernel_baseline::kCertifyExperiments.certify_tile,
                 as::kernel_baseline::kCertifyExperiments.certify_room});
    return v;
}

struct Strategy {
    const char* name;
    as::CertifyStrategy s;
    bool each_size_alone;  // one walk per N, the rest evaluated per N
};

Strategy strategy(const char* name, int first, int min_side, bool halves = false,
                  as::SizeMode sizes = as::SizeMode::kEachSize, bool each_size_alone = false) {
    as::CertifyStrategy s;
    s.first_side = first;
    s.min_side = min_side;
    s.halves = halves;
    s.sizes = sizes;
    return {name, s, each_size_alone};
}

// The state of the replaced kernel call (a function pointer carries none).
struct Context {
    const Variant* variant = nullptr;
    as::CertifyStrategy strategy;
    std::int32_t min_points = 0;   // smaller tiles go to the point kernel alone
    bool each_size_alone = false;  // one walk per N of the run
    std::int32_t rows = 0, cols = 0;
    std::vector<double> row_h1, col_h2, h1, h2, N, NN;
    std::vector<std::uint64_t> masks;
    std::vector<as::PlacedRect> settled, undecided;
    std::vector<as::VerdictWord> words;
    as::CertifyOutput out;
    as::TileGrid grid;
    as::PlaneBatch single, rest;
    // Survey figures: points seen and settled (each point once per N).
    std::int64_t points = 0, settled_points = 0, checks = 0;
    // Divisions of the point kernel over all points, and over the undecided
    // points at their undecided N only.
    std::int64_t divisions = 0, rest_divisions = 0;
    double certify_seconds = 0;
    // Certified runs: time in the walk and in crediting and evaluating the
    // rest.
    double walk_seconds = 0, rest_seconds = 0;
};
Context g;

const as::CriticalList kThresholds = {{as::kThreshold5, as::kThreshold1}, 2};

void pad(as::PlaneBatch& b) {
    for (std::int32_t i = b.planes; i % as::kKernelLanes != 0; ++i)
        for (int j = 0; j < as::kPlaneTermCount; ++j) b.term[j][i] = b.term[j][b.planes - 1];
}

void copy_plane(const as::PlaneBatch& from, std::int32_t i, as::PlaneBatch& to) {
    for (int j = 0; j < as::kPlaneTermCount; ++j) to.term[j][to.planes] = from.term[j][i];
    ++to.planes;
}

// The walk over the batch and tile into g.out; false (nothing done) for a
// tile below g.min_points or one that is not a whole block of the plan.
bool walk(const as::PlaneBatch& batch, const as::PlaneTile& tile, const as::GroupSizes& sizes) {
    if (tile.points < g.min_points || tile.points != g.rows * g.cols) return false;
    for (std::int32_t r = 0; r < g.rows; ++r) g.row_h1[r] = tile.h1[r * g.cols];
    for (std::int32_t c = 0; c < g.cols; ++c) g.col_h2[c] = tile.h2[c];
    g.grid = {g.row_h1.data(), g.col_h2.data(), g.rows, g.cols};
    g.out = {g.settled.data(), g.words.data(), g.undecided.data(), 0, 0, 0};
    g.variant->tile(batch, g.grid, sizes, kThresholds, g.strategy, g.out);
    return true;
}

void plain_kernel(const as::PlaneBatch& batch, const as::PlaneTile& tile,
                  const as::GroupSizes& sizes, as::KernelCounts& counts) {
    g.variant->kernel(batch, tile, sizes, counts);
}

void survey_run(const as::PlaneBatch& batch, const as::PlaneTile& tile,
                const as::GroupSizes& sizes) {
    g.points += static_cast<std::int64_t>(batch.planes) * tile.points * sizes.count;
    const double start = now();
    if (!walk(batch, tile, sizes)) return;
    g.certify_seconds += now() - start;
    g.checks += g.out.checks;
    const bool each = g.strategy.sizes == as::SizeMode::kEachSize;
    for (std::int32_t k = 0; k < g.out.settled_count; ++k)
        g.settled_points += static_cast<std::int64_t>(g.settled[k].rows) * g.settled[k].cols *
                            (each ? __builtin_popcountll(g.settled[k].n_mask) : sizes.count);
    // Divisions the point kernel makes: four per point for the frequencies,
    // two per point and N for the statistics.
    g.divisions += static_cast<std::int64_t>(batch.planes) * tile.points * (4 + 2 * sizes.count);
    for (std::int32_t k = 0; k < g.out.undecided_count; ++k) {
        const std::int32_t n = each ? __builtin_popcountll(g.undecided[k].n_mask) : sizes.count;
        g.rest_divisions += static_cast<std::int64_t>(g.undecided[k].rows) * g.undecided[k].cols *
                            (4 + 2 * (n < sizes.count ? n : sizes.count));
    }
}

void certified_run(const as::PlaneBatch& batch, const as::PlaneTile& tile,
                   const as::GroupSizes& sizes, as::KernelCounts& counts) {
    const double start = now();
    if (!walk(batch, tile, sizes)) {
        g.variant->kernel(batch, tile, sizes, counts);
        return;
    }
    const double walked = now();
    g.walk_seconds += walked - start;
    // The settled rectangles: their points agree, or not, at every N the
    // words of their sizes cover.
    const bool each = g.strategy.sizes == as::SizeMode::kEachSize;
    const std::int32_t W = each ? sizes.count : 1;
    for (std::int32_t k = 0; k < g.out.settled_count; ++k) {
        const as::PlacedRect& r = g.settled[k];
        const std::int64_t points =
            static_cast<std::int64_t>(r.rows) * r.cols * (each ? 1 : sizes.count);
        for (std::int32_t w = 0; w < W; ++w) {
            if (!((r.n_mask >> w) & 1)) continue;
            const as::VerdictWord word = g.words[static_cast<std::size_t>(k) * W + w];
            if ((word & 3u) == as::kAgree) counts.agree5 += points;
            if (((word >> 2) & 3u) == as::kAgree) counts.agree1 += points;
        }
    }
    // The rest, plane by plane (the walk lists them so): a plane with nothing
    // settled joins the others like it over the whole tile; otherwise the
    // points undecided at the same N go to the kernel together, at those N.
    const std::uint64_t all = each ? (W >= 64 ? ~0ull : (1ull << W) - 1) : 1;
    g.rest.planes = 0;
    for (std::int32_t k = 0; k < g.out.undecided_count;) {
        const std::int32_t plane = g.undecided[k].plane;
        std::int32_t end = k;
        while (end < g.out.undecided_count && g.undecided[end].plane == plane) ++end;
        const as::PlacedRect& first = g.undecided[k];
        if (end == k + 1 && first.rows * first.cols == tile.points && (first.n_mask & all) == all) {
            copy_plane(batch, plane, g.rest);
            k = end;
            continue;
        }
        g.single.planes = 0;
        copy_plane(batch, plane, g.single);
        pad(g.single);
        std::vector<std::uint64_t>& seen = g.masks;
        seen.clear();
        for (std::int32_t j = k; j < end; ++j) {
            const std::uint64_t mask = g.undecided[j].n_mask & all;
            bool again = false;
            for (std::uint64_t m : seen) again = again || m == mask;
            if (again) continue;
            seen.push_back(mask);
            std::int32_t m = 0;
            for (std::int32_t e = j; e < end; ++e) {
                const as::PlacedRect& r = g.undecided[e];
                if ((r.n_mask & all) != mask) continue;
                for (std::int32_t row = r.row0; row < r.row0 + r.rows; ++row)
                    for (std::int32_t col = r.col0; col < r.col0 + r.cols; ++col, ++m) {
                        g.h1[m] = tile.h1[row * g.cols + col];
                        g.h2[m] = tile.h2[row * g.cols + col];
                    }
            }
            std::int32_t padded = m;
            for (; padded % as::kKernelLanes != 0; ++padded) {
                g.h1[padded] = g.h1[m - 1];
                g.h2[padded] = g.h2[m - 1];
            }
            std::int32_t count = 0;
            for (std::int32_t n = 0; n < sizes.count; ++n)
                if (!each || ((mask >> n) & 1)) {
                    g.N[count] = sizes.N[n];
                    g.NN[count++] = sizes.NN[n];
                }
            g.variant->kernel(g.single, as::PlaneTile{g.h1.data(), g.h2.data(), m, padded},
                              as::GroupSizes{g.N.data(), g.NN.data(), count}, counts);
        }
        k = end;
    }
    if (g.rest.planes > 0) {
        pad(g.rest);
        g.variant->kernel(g.rest, tile, sizes, counts);
    }
    g.rest_seconds += now() - walked;
}

// With g.each_size_alone, each N of the run is certified, credited and
// evaluated on its own.
void survey_kernel(const as::PlaneBatch& batch, const as::PlaneTile& tile,
                   const as::GroupSizes& sizes, as::KernelCounts&) {
    if (!g.each_size_alone) return survey_run(batch, tile, sizes);
    for (std::int32_t n = 0; n < sizes.count; ++n)
        survey_run(batch, tile, as::GroupSizes{sizes.N + n, sizes.NN + n, 1});
}

void certified_kernel(const as::PlaneBatch& batch, const as::PlaneTile& tile,
                      const as::GroupSizes& sizes, as::KernelCounts& counts) {
    if (!g.each_size_alone || tile.points < g.min_points)
        return certified_run(batch, tile, sizes, counts);
    for (std::int32_t n = 0; n < sizes.count; ++n)
        certified_run(batch, tile, as::GroupSizes{sizes.N + n, sizes.NN + n, 1}, counts);
}

// The engine's one-thread walk over every unit, with `kernel` for the plane
// kernel.
as::Counts sweep_with(const as::ParamTable& table, as::PlaneKernel kernel) {
    const as::SweepPlan plan = as::make_plan(table);
    g.rows = plan.tile_rows;
    g.cols = plan.tile_cols;
    const std::int32_t leaves = g.variant->leaves(g.rows, g.cols, g.strategy);
    const std::int32_t words = g.strategy.sizes == as::SizeMode::kEachSize ? plan.n_chunk : 1;
    g.settled.resize(static_cast<std::size_t>(as::kPlaneBatch) * leaves);
    g.undecided.resize(g.settled.size());
    g.words.resize(g.settled.size() * words);
    g.row_h1.resize(g.rows);
    g.col_h2.resize(g.cols);
    g.h1.resize(static_cast<std::size_t>(g.rows) * g.cols + as::kKernelLanes);
    g.h2.resize(g.h1.size());
    g.N.resize(plan.n_chunk);
    g.NN.resize(plan.n_chunk);
    as::ParamTable walked = table;
    as::PenetranceWalk walk(walked);
    as::UnitRunner runner(plan, kernel);
    as::PenetranceTuple tuple;
    while (walk.next(tuple))
        for (std::int64_t s = 0; s < plan.units_per_tuple; ++s) runner.run(tuple, s);
    runner.finish();
    return runner.counts();
}

struct Timed {
    double seconds;
    as::Counts counts;
};

Timed timed(const as::ParamTable& table, as::PlaneKernel kernel) {
    const double start = now();
    const as::Counts c = sweep_with(table, kernel);
    return {now() - start, c};
}

bool same(const as::Counts& a, const as::Counts& b) {
    return a.at5 == b.at5 && a.at1 == b.at1;
}

// Plain and certified runs, alternating, best of `pairs` each; false when
// the counts differ.
bool compare(const as::ParamTable& table, int pairs, double& plain, double& certified, double& walk,
             double& rest) {
    plain = certified = 1e300;
    bool ok = true;
    as::Counts first;
    for (int p = 0; p < pairs; ++p) {
        const Timed a = timed(table, plain_kernel);
        g.walk_seconds = g.rest_seconds = 0;
        const Timed b = timed(table, certified_kernel);
        if (p == 0) first = a.counts;
        ok = ok && same(a.counts, first) && same(b.counts, first);
        if (a.seconds < plain) plain = a.seconds;
        if (b.seconds < certified) {
            certified = b.seconds;
            walk = g.walk_seconds;
            rest = g.rest_seconds;
        }
    }
    return ok;
}

struct Grid {
    std::string name;
    as::ParamTable table;
    int pairs;
};

}  // namespace

int main(int argc, char** argv) {
    as::ParamTable example;
    if (!bench::read_example("admixsweep_certify_bench", argc, argv, example)) return 1;
    const bench::WideGrids wide = bench::wide_grids(example);
    std::vector<Grid> grids = {{"(b) h 60 x 60", wide.b, 7},
                               {"(b1) h 60 x 60, one N", wide.b1, 7},
                               {"(c) h 60 x 60, all else example", wide.c, 2}};
    for (int side : {1, 2, 3, 5, 8, 16, 32}) {
        Grid small{"(a) example, h " + std::to_string(side) + " x " + std::to_string(side), example,
                   side < 16 ? 7 : 3};
        small.table[14].count = small.table[15].count = side;
        grids.push_back(small);
    }
    const std::vector<Strategy> strategies = {
        // The first is the one the small grids and the baseline variant run.
        strategy("whole tile, quadrants down to 8", 0, 8),
        strategy("whole tile, quadrants down to 4", 0, 4),
        strategy("whole tile, quadrants down to 2", 0, 2),
        strategy("whole tile, halves down to 4", 0, 4, true),
        strategy("fixed 4 x 4", 4, 4),
        strategy("fixed 8 x 8", 8, 8),
        strategy("fixed 16 x 16", 16, 16),
        strategy("whole tile, quadrants down to 4, N as one run", 0, 4, false,
                 as::SizeMode::kWholeRun),
        strategy("whole tile, quadrants down to 4, one walk per N", 0, 4, false,
                 as::SizeMode::kEachSize, true),
        strategy("whole tile, quadrants down to 8, one walk per N", 0, 8, false,
                 as::SizeMode::kEachSize, true),
    };
    const std::vector<Variant> all = variants();
    // The step-aside rule of the certified path: tiles of fewer points go
    // to the point kernel alone.
    const std::int32_t step_aside = 256;
    bool identical = true;

    std::printf(
        "one thread; certified = share of the points (each at each N) in settled rectangles;\n"
        "ns per check = time of the walks alone / rectangle checks; certified ns/point = walk"
        " + rest (credit, gather, point kernel);\n"
        "speed-up = best plain run / best certified run, runs alternating; projected, lean rest"
        " = plain / (walk + plain x share of the point kernel's divisions left undecided);\n"
        "tiles below %d points step aside unless forced on\n\n",
        step_aside);
    for (const Grid& grid : grids) {
        if (argc > 2 && grid.name.find(argv[2]) == std::string::npos) continue;
        const std::int64_t n = points_of(grid.table);
        std::printf("## %s: %lld points, plane %d x %d, %d N\n\n", grid.name.c_str(),
                    static_cast<long long>(n), grid.table[14].count, grid.table[15].count,
                    grid.table[3].count);
        // The engine itself on one thread, for the ns per point of today.
        {
            as::ParamTable copy = grid.table;
            as::SweepOptions o;
            o.threads = 1;
            o.certification = as::Certification::kOff;  // the point path, as the prototype compares
            double best = 1e300;
            for (int r = 0; r < 2; ++r) {
                copy = grid.table;
                const double start = now();
                as::run_sweep(copy, o);
                const double s = now() - start;
                if (s < best) best = s;
            }
            std::printf(
                "engine (run_sweep, 1 thread, widest kernel, certification off): %.3f ns/point\n\n",
                best * 1e9 / static_cast<double>(n));
        }
        std::printf(
            "| variant | strategy | certified | checks per 1000 points | ns per check |"
            " plain ns/point | certified ns/point | of which walk | of which rest |"
            " rest ns per undecided point | speed-up | projected, lean rest | counts |\n"
            "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
        for (const Variant& v : all) {
            for (const Strategy& st : strategies) {
                // Every strategy on the wide grids with the widest kernel;
                // elsewhere the first one.
                const bool wide_grid = grid.table[14].count >= 60;
                if (&st != &strategies[0] && (!wide_grid || &v != &all[0])) continue;
                if (argc > 3 && std::string(st.name).find(argv[3]) == std::string::npos) continue;
                // Twice, the second timed: the walk's buffers grow to the
                // largest level on first use.
                for (int pass = 0; pass < 2; ++pass) {
                    g = Context();
                    g.variant = &v;
                    g.strategy = st.s;
                    g.each_size_alone = st.each_size_alone;
                    g.min_points = 0;
                    sweep_with(grid.table, survey_kernel);
                }
                const double share = static_cast<double>(g.settled_points) / g.points;
                const double per_check = g.checks ? g.certify_seconds * 1e9 / g.checks : 0;
                const double checks_per = 1000.0 * g.checks / g.points;
                const int pairs = &st == &strategies[0] ? grid.pairs : (grid.pairs + 1) / 2;
                double plain, certified, walk = 0, rest = 0;
                g.min_points = wide_grid ? 0 : step_aside;
                const bool ok = compare(grid.table, pairs, plain, certified, walk, rest);
                identical = identical && ok;
                const double undecided = (1 - share) * static_cast<double>(n);
                const double div_share =
                    g.divisions ? static_cast<double>(g.rest_divisions) / g.divisions : 1;
                // What a rest as lean as the plain kernel per division would
                // give: the walk, and the plain time scaled by the divisions
                // left.
                auto projected = [&](double walk_seconds) {
                    if (walk_seconds <= 0) return std::string("-");
                    char b[32];
                    std::snprintf(b, sizeof b, "%.2fx", plain / (walk_seconds + plain * div_share));
                    return std::string(b);
                };
                auto per_undecided = [&](double rest_seconds, double walk_seconds) {
                    if (undecided <= 0 || walk_seconds <= 0) return std::string("-");
                    char b[32];
                    std::snprintf(b, sizeof b, "%.3f", rest_seconds * 1e9 / undecided);
                    return std::string(b);
                };
                std::printf(
                    "| %s | %s | %.1f%% | %.2f | %.1f | %.3f | %.3f | %.3f | %.3f | %s | %.2fx |"
                    " %s | %s |\n",
                    v.name, st.name, 100 * share, checks_per, per_check, plain * 1e9 / n,
                    certified * 1e9 / n, walk * 1e9 / n, rest * 1e9 / n,
                    per_undecided(rest, walk).c_str(), plain / certified, projected(walk).c_str(),
                    ok ? "identical" : "DIFFER");
                // On small planes, also what certification forced on would
                // cost.
                if (!wide_grid) {
                    g.min_points = 0;
                    const bool forced_ok = compare(grid.table, pairs, plain, certified, walk, rest);
                    identical = identical && forced_ok;
                    std::printf(
                        "| %s | %s, forced on | | | | %.3f | %.3f | %.3f | %.3f | %s | %.2fx | %s |"
                        " %s |\n",
                        v.name, st.name, plain * 1e9 / n, certified * 1e9 / n, walk * 1e9 / n,
                        rest * 1e9 / n, per_undecided(rest, walk).c_str(), plain / certified,
                        projected(walk).c_str(), forced_ok ? "identical" : "DIFFER");
                }
                std::fflush(stdout);
            }
        }
        std::printf("\n");
    }
    std::printf("results %s\n", identical ? "identical" : "DIFFER");
    return identical ? 0 : 1;
}
