// The fast sweep against the literal one: the same two counts and the same
// final table (raised lows, bit for bit) on generated tables, for every
// thread count, kernel variant, unit shape and partition into unit ranges.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "driver/engine/kernel/kernel_plane.h"
#include "driver/engine/sweep.h"
#include "driver/engine/sweep_engine.h"
#include "driver/engine/sweep_plan.h"
#include "driver/engine/sweep_reference.h"
#include "driver/engine/sweep_unit.h"
#include "driver/engine/visit_grid.h"
#include "driver/input/params.h"
#include "driver/model/stats.h"
#include "support/digest.h"
#include "support/kernels.h"
#include "support/table_testing.h"

namespace {

using admixsweep_test::describe;
using admixsweep_test::digest_term;
using admixsweep_test::draw_shape;
using admixsweep_test::example_table;
using admixsweep_test::generate_table;
using admixsweep_test::Rng;
using admixsweep_test::same_table;
using admixsweep_test::supported_kernels;

using admixsweep::count_units;
using admixsweep::Counts;
using admixsweep::KernelVariant;
using admixsweep::ParamRange;
using admixsweep::ParamTable;
using admixsweep::PlanShape;
using admixsweep::run_sweep;
using admixsweep::run_units;
using admixsweep::sweep_reference;
using admixsweep::SweepOptions;

struct Run {
    const char* what;
    Counts counts;
    ParamTable table;
};

// The reference result and the fast one in several configurations.
void expect_same_as_reference(const ParamTable& table, Rng& rng, const std::string& label) {
    ParamTable ref = table;
    const Counts expected = sweep_reference(ref);
    std::vector<Run> runs;
    for (KernelVariant kernel : supported_kernels()) {
        for (int threads : {1, 4}) {
            SweepOptions options;
            options.threads = threads;
            options.kernel = kernel;
            if (threads > 1) options.shape = draw_shape(rng);
            Run r{admixsweep::kernel_name(kernel), {}, table};
            r.counts = run_sweep(r.table, options);
            runs.push_back(r);
        }
    }
    // A partition of the units into ranges, each run on a fresh copy.
    {
        SweepOptions options;
        options.threads = 2;
        options.shape = draw_shape(rng);
        const std::int64_t units = count_units(table, options.shape);
        Run r{"ranges", {}, table};
        std::int64_t first = 0;
        while (first < units || first == 0) {
            const std::int64_t last = first + 1 + rng.below(static_cast<int>(units / 3 + 2));
            ParamTable copy = table;
            const Counts c = run_units(copy, first, last, options);
            r.counts.at5 += c.at5;
            r.counts.at1 += c.at1;
            r.table = copy;
            first = last;
        }
        runs.push_back(r);
    }
    for (const Run& r : runs) {
        EXPECT_EQ(r.counts.at5, expected.at5) << label << " " << r.what << "\n" << describe(table);
        EXPECT_EQ(r.counts.at1, expected.at1) << label << " " << r.what << "\n" << describe(table);
        EXPECT_TRUE(same_table(r.table, ref)) << label << " " << r.what << "\n" << describe(table);
    }
}

// The parameter file of `P`: theta in percent, every real with 17
// significant digits (so that it reads back as the same double; NaN and
// infinities as "nan" and "inf").
std::string parameter_file(const ParamTable& P) {
    std::string text = "generated parameter file\n";
    for (int k = 0; k < 16; ++k) {
        const double scale = k == 2 ? 100.0 : 1.0;
        char line[128];
        std::snprintf(line, sizeof line, "%.17g %.17g %d\n", P[k].low * scale, P[k].high * scale,
                      P[k].count);
        text += line;
        if (k < 15) text += "description of the next entry\n";
    }
    return text;
}

ParamTable read_back(const std::string& text) {
    std::FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    admixsweep::ParamFile file;
    admixsweep::ReadError error{0, ""};
    const bool ok = f && admixsweep::read_parameters(f, file, error);
    if (f) std::fclose(f);
    EXPECT_TRUE(ok) << error.line << ": " << error.message << "\n" << text;
    return file.table;
}

// Generated parameter files, read as the program reads them.
TEST(FastSweep, GeneratedTablesGiveTheReferenceCounts) {
    Rng rng{20240607};
    std::int64_t discordant = 0;
    for (int i = 0; i < 400; ++i) {
        const ParamTable table =
            read_back(parameter_file(generate_table(rng, i % 10 == 0 ? 60000 : 3000)));
        ParamTable ref = table;
        discordant += sweep_reference(ref).at5;
        expect_same_as_reference(table, rng, "table " + std::to_string(i));
        if (HasFailure()) break;
    }
    // The tables are not degenerate: many points do count.
    EXPECT_GT(discordant, 10000);
}

// The digest of every statistic of the literal sweep: every grid point in
// sweep order (visit_grid), the model and the statistics evaluated point by
// point. Also returns the counts, to tie it to sweep_reference.
std::uint64_t literal_digest(ParamTable& P, Counts& counts) {
    std::uint64_t digest = 0;
    admixsweep::visit_grid(P, [&](const admixsweep::GridPoint& point) {
        const admixsweep::PointStatistics x = admixsweep::point_statistics(point);
        digest += digest_term(x.X1, x.X2);
        counts.at5 += admixsweep::discordant(x.X1, x.X2, admixsweep::kThreshold5);
        counts.at1 += admixsweep::discordant(x.X1, x.X2, admixsweep::kThreshold1);
    });
    return digest;
}

// The same digest from the fast sweep's units, one thread, with the digest
// kernel of `variant`.
std::uint64_t fast_digest(ParamTable& P, KernelVariant variant, const PlanShape& shape) {
    const admixsweep::PlaneKernel kernel = admixsweep::kernel_table(variant).plane_digest;
    const admixsweep::SweepPlan plan = admixsweep::make_plan(P, shape);
    admixsweep::UnitRunner runner(plan, kernel);
    admixsweep::PenetranceWalk walk(P);
    admixsweep::PenetranceTuple f;
    while (walk.next(f))
        for (std::int64_t s = 0; s < plan.units_per_tuple; ++s) runner.run(f, s);
    runner.finish();
    return runner.digest();
}

// Every statistic of every point, not only the counts, is the literal one:
// a difference of one bit in one X1 or X2 would change the digest.
TEST(FastSweep, GeneratedTablesGiveTheLiteralStatistics) {
    Rng rng{99};
    for (int i = 0; i < 300; ++i) {
        const ParamTable table = generate_table(rng, 3000);
        ParamTable literal = table;
        Counts counts;
        const std::uint64_t expected = literal_digest(literal, counts);
        // The transcription above is the reference sweep.
        ParamTable ref = table;
        const Counts ref_counts = sweep_reference(ref);
        ASSERT_EQ(counts.at5, ref_counts.at5) << describe(table);
        ASSERT_EQ(counts.at1, ref_counts.at1) << describe(table);
        ASSERT_TRUE(same_table(literal, ref));
        for (KernelVariant kernel : supported_kernels()) {
            const PlanShape shape = draw_shape(rng);
            ParamTable fast = table;
            EXPECT_EQ(fast_digest(fast, kernel, shape), expected)
                << "table " << i << " " << admixsweep::kernel_name(kernel) << "\n"
                << describe(table);
        }
        if (HasFailure()) break;
    }
}

// Tables that reach the parts of the engine small grids do not: planes of
// several default tiles, several default chunks of N, R computed in place.
TEST(FastSweep, LargeLevelsGiveTheReferenceCounts) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, ParamRange>> entries;  // entry number, range
    } cases[] = {
        {"plane of two tiles, rows split", {{15, {0.0, 1.0, 70}}, {16, {0.9, 0.1, 65}}}},
        {"row longer than a tile", {{15, {0.3, 0.6, 2}}, {16, {0.0, 1.0, 5000}}}},
        {"three chunks of N", {{4, {2000, 10, 130}}, {15, {0.1, 0.9, 7}}, {16, {0.2, 0.8, 9}}}},
        {"R not tabulated", {{2, {0, 30, 300}}, {3, {0.0, 0.3, 230}}}},
        {"example grid", {}},
    };
    Rng rng{7};
    for (const Case& c : cases) {
        ParamTable table = example_table();
        if (!c.entries.empty())
            for (int k = 0; k < 16; ++k) table[k].count = 1;
        for (const auto& e : c.entries) table[e.first - 1] = e.second;
        expect_same_as_reference(table, rng, c.name);
    }
}

TEST(FastSweep, ExampleGridProportions) {
    ParamTable table = example_table();
    SweepOptions options;
    const Counts c = run_sweep(table, options);
    char line[64];
    std::snprintf(line, sizeof line, "%lf, %lf", c.at5 / 3779136.0, c.at1 / 3779136.0);
    EXPECT_STREQ(line, "0.094813, 0.075479");
}

TEST(FastSweep, EmptyInnerLevelStillRaisesLows) {
    // No grid point, but levels 1 and 2 run and raise the lows of f1(1)
    // and f1(2); level 3 (f1(1), count 0) runs nothing below it.
    ParamTable table = example_table();
    table[8] = {0.4, 0.2, 2};
    table[9].count = 0;
    table[11] = {0.3, 0.35, 2};
    ParamTable ref = table;
    const Counts expected = sweep_reference(ref);
    SweepOptions options;
    const Counts c = run_sweep(table, options);
    EXPECT_EQ(c.at5, 0);
    EXPECT_EQ(c.at1, 0);
    EXPECT_EQ(expected.at5, 0);
    EXPECT_EQ(table[9].low, 0.4);
    EXPECT_DOUBLE_EQ(table[12].low, 0.35);
    EXPECT_TRUE(same_table(table, ref));
    EXPECT_EQ(count_units(table), 0);
}

TEST(FastSweep, ResultDoesNotDependOnThreadCount) {
    ParamTable base = example_table();
    base[14].count = 5;
    base[15].count = 7;
    ParamTable ref = base;
    const Counts expected = sweep_reference(ref);
    for (int threads : {1, 2, 3, 7, 15, 64}) {
        ParamTable table = base;
        SweepOptions options;
        options.threads = threads;
        const Counts c = run_sweep(table, options);
        EXPECT_EQ(c.at5, expected.at5) << threads << " threads";
        EXPECT_EQ(c.at1, expected.at1) << threads << " threads";
        EXPECT_TRUE(same_table(table, ref)) << threads << " threads";
    }
}

TEST(FastSweep, UnitRangesOutsideTheUnitsAreEmpty) {
    ParamTable table = example_table();
    const std::int64_t units = count_units(table);
    ASSERT_GT(units, 1);
    ParamTable ref = table;
    sweep_reference(ref);
    for (std::int64_t first : {units, units + 5, std::int64_t{-3}}) {
        ParamTable copy = table;
        const Counts c = run_units(copy, first, first < 0 ? 0 : first + 3, SweepOptions());
        EXPECT_EQ(c.at5, 0);
        EXPECT_EQ(c.at1, 0);
        EXPECT_TRUE(same_table(copy, ref));  // the walk still ran to its end
    }
}

TEST(FastSweep, KernelVariants) {
    EXPECT_TRUE(admixsweep::kernel_supported(KernelVariant::kBaseline));
    const KernelVariant best = admixsweep::resolve_kernel(KernelVariant::kAuto);
    EXPECT_NE(best, KernelVariant::kAuto);
    EXPECT_TRUE(admixsweep::kernel_supported(best));
#if defined(__x86_64__) && defined(ADMIXSWEEP_KERNEL_AVX2)
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        EXPECT_EQ(best, KernelVariant::kAvx2);
    }
#endif
    if (supported_kernels().size() < 2) GTEST_SKIP() << "only the baseline kernel runs here";
}

}  // namespace
