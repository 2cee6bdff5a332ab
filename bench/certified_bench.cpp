// What certifying rectangles of the h(1) x h(2) plane gives the sweep: the
// engine on one thread with certification on (SweepOptions::certification)
// against the same engine with it off, measured in one run, on the wide grids
// and on grids whose planes are small enough for the step-aside rule, for the
// counting kernel, the splitting one at four critical values and the
// splitting one with the breakdown's tally. The two runs of a pair alternate
// and the best of each is compared, so that both see the same machine load;
// every pair must give the same counts (and tallies).
//
// Usage: admixsweep_certified_bench [EXAMPLE_PARAMETER_FILE [GRID [FORM]]]
// (GRID: only the grids whose name contains it, such as "(b1)"; FORM: only
// the forms whose name contains it, such as "tally").

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_grids.h"
#include "driver/engine/certified_batch.h"
#include "driver/engine/kernel/kernel_dispatch.h"
#include "driver/engine/level_tally.h"
#include "driver/engine/sweep.h"
#include "driver/engine/sweep_plan.h"
#include "driver/engine/sweep_unit.h"
#include "driver/input/params.h"
#include "driver/model/thresholds.h"

namespace {

namespace as = admixsweep;

using bench::now;
using bench::points_of;

struct Form {
    const char* name;
    std::vector<double> critical;  // empty: the counting kernel
    bool tally;
};

// The share of the points (each at each N) that lie in settled rectangles,
// from one pass of the engine's unit runner on one thread with the kernel of
// `form`, as run_sweep drives it.
double certified_share(const as::ParamTable& table, const Form& form) {
    const as::SweepPlan plan = as::make_plan(table);
    as::ParamTable walked = table;
    as::PenetranceWalk walk(walked);
    const as::KernelVariant variant = as::KernelVariant::kAuto;
    as::CriticalList list{};
    for (double c : form.critical) list.value[list.count++] = c;
    as::LevelTally tally(table, list.count > 0 ? list.count : 2);
    as::UnitRunner runner = form.critical.empty()
                                ? as::UnitRunner(plan, as::kernel_table(variant).plane_counts)
                                : as::UnitRunner(plan, as::kernel_table(variant).plane_split, list,
                                                 form.tally ? &tally : nullptr);
    runner.certify(as::certify_table(variant), as::Certification::kOn);
    as::PenetranceTuple tuple;
    while (walk.next(tuple))
        for (std::int64_t s = 0; s < plan.units_per_tuple; ++s) runner.run(tuple, s);
    runner.finish();
    const std::int64_t n = points_of(table);
    return n > 0 ? static_cast<double>(runner.certified()->settled_points()) / n : 0;
}

struct Run {
    double seconds;
    as::Counts counts;
    std::vector<std::int64_t> tally;
};

Run timed(const as::ParamTable& table, const Form& form, as::Certification mode) {
    as::ParamTable copy = table;
    as::SweepOptions o;
    o.threads = 1;
    o.certification = mode;
    o.critical = form.critical;
    as::LevelTally tally(table, form.critical.empty() ? 2 : static_cast<int>(form.critical.size()));
    if (form.tally) o.tally = &tally;
    const double start = now();
    Run r{0, as::run_sweep(copy, o), {}};
    r.seconds = now() - start;
    if (form.tally) r.tally.assign(tally.data(), tally.data() + tally.size());
    return r;
}

bool same(const Run& a, const Run& b) {
    if (a.counts.at5 != b.counts.at5 || a.counts.at1 != b.counts.at1) return false;
    if (a.counts.critical.size() != b.counts.critical.size()) return false;
    for (std::size_t j = 0; j < a.counts.critical.size(); ++j) {
        const as::DirectionCounts &x = a.counts.critical[j], &y = b.counts.critical[j];
        if (x.discordant != y.discordant || x.spurious != y.spurious || x.masked != y.masked ||
            x.undefined != y.undefined)
            return false;
    }
    return a.tally == b.tally;
}

struct Grid {
    std::string name;
    as::ParamTable table;
    int pairs;
};

}  // namespace

int main(int argc, char** argv) {
    as::ParamTable example;
    if (!bench::read_example("admixsweep_certified_bench", argc > 1 ? 2 : 1, argv, example))
        return 1;
    const std::string grid_filter = argc > 2 ? argv[2] : "";
    const std::string form_filter = argc > 3 ? argv[3] : "";
    const bench::WideGrids wide = bench::wide_grids(example);
    std::vector<Grid> grids = {{"(a) example, h 3 x 3", example, 5},
                               {"(b) h 60 x 60", wide.b, 7},
                               {"(b1) h 60 x 60, one N", wide.b1, 7},
                               {"(c) h 60 x 60, all else example", wide.c, 2}};
    for (int side : {1, 2, 5, 8, 16, 20, 24, 32}) {
        Grid small{"(a) example, h " + std::to_string(side) + " x " + std::to_string(side), example,
                   side < 16 ? 5 : 3};
        small.table[14].count = small.table[15].count = side;
        grids.push_back(small);
    }
    // Thin planes: a tile of one row, or of a few long columns.
    for (const std::pair<int, int>& hw :
         {std::pair<int, int>{1, 1000}, {2, 300}, {300, 2}, {8, 120}, {16, 60}}) {
        Grid thin{"(a) example, h " + std::to_string(hw.first) + " x " + std::to_string(hw.second),
                  example, 3};
        thin.table[14].count = hw.first;
        thin.table[15].count = hw.second;
        grids.push_back(thin);
    }
    const std::vector<double> two = {as::kThreshold5, as::kThreshold1};
    const std::vector<double> four = {as::kThreshold5, as::kThreshold1, 2.5, 29.7};
    const std::vector<Form> forms = {{"counts", {}, false},
                                     {"split, 4 critical values", four, false},
                                     {"split + tally, 2 critical values", two, true}};

    std::printf(
        "one thread, widest kernel (%s); certified = share of the points (each at each N) in"
        " settled rectangles;\nruns with certification off and on alternate, best of each;"
        " speed-up = best off / best on\n\n",
        as::kernel_name(as::resolve_kernel(as::KernelVariant::kAuto)));
    std::printf(
        "| grid | points | certified | form | off ns/pt | on ns/pt | speed-up | results |\n"
        "|---|---:|---:|---|---:|---:|---:|---|\n");
    bool identical = true;
    for (const Grid& grid : grids) {
        if (grid.name.find(grid_filter) == std::string::npos) continue;
        const std::int64_t n = points_of(grid.table);
        for (const Form& form : forms) {
            if (std::string(form.name).find(form_filter) == std::string::npos) continue;
            // The split forms where certification applies (smaller planes
            // step aside whatever the kernel).
            if (form.critical.size() > 0 && grid.table[14].count < 16) continue;
            const double share = certified_share(grid.table, form);
            double off = 1e300, on = 1e300;
            bool ok = true;
            for (int p = 0; p < grid.pairs; ++p) {
                const Run a = timed(grid.table, form, as::Certification::kOff);
                const Run b = timed(grid.table, form, as::Certification::kOn);
                ok = ok && same(a, b);
                if (a.seconds < off) off = a.seconds;
                if (b.seconds < on) on = b.seconds;
            }
            identical = identical && ok;
            const double per = 1e9 / static_cast<double>(n);
            std::printf("| %s | %lld | %.1f%% | %s | %.3f | %.3f | %.2fx | %s |\n",
                        grid.name.c_str(), static_cast<long long>(n), 100 * share, form.name,
                        off * per, on * per, off / on, ok ? "identical" : "DIFFER");
            std::fflush(stdout);
        }
    }
    std::printf("\nresults %s\n", identical ? "identical" : "DIFFER");
    return identical ? 0 : 1;
}
