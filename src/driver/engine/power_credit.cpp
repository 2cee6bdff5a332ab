/*
 * Collects power sums from a kernel that works on a batch of planes and a tile of points, and
 * credits them to the level tally and the maps. plane() must fill the slots of the batch before
 * run(), which lends the object's buffers to the kernel and then credits what they hold by plane
 * level, by h(1) and h(2), and by N. A plane has one companion at each N, which does not depend on
 * the point, so its results are scaled up to the tile. The largest and smallest differences are
 * kept apart, with their full parameter values.
 */
#include "driver/engine/power_credit.h"

#include <algorithm>

#include "driver/engine/level_tally.h"
#include "driver/model/sweep_order.h"

namespace admixsweep {

PowerCredit::PowerCredit(const SweepPlan& plan, const CriticalList& critical, LevelTally& tally,
                         bool by_level)
    : tally_(tally),
      critical_(critical),
      n_chunk_(plan.n_chunk),
      maps_(tally.maps().pairs().empty() ? MapCredit()
                                         : MapCredit(tally.maps(), tally.map_data())) {
    const std::size_t tile = static_cast<std::size_t>(plan.tile_rows) * plan.tile_cols;
    // Rounds the tile up to a whole number of lanes: with 8 lanes, 20 points would take 24 places.
    padded_ = (tile + kKernelLanes - 1) / kKernelLanes * kKernelLanes;
    // The strides number the grid points in sweep order, the last level running fastest. If the
    // levels have 3, 4 and 2 values counted from the innermost, their strides are 1, 3 and 12. A
    // count below 1 is taken as 1, as a weight of 0 would wipe out the levels outside it.
    SweepKey weight = 1;
    for (int L = kSweepLevels - 1; L >= 0; --L) {
        const int k = kLevelEntry[L];
        stride_[k - 1] = weight;
        weight *= static_cast<SweepKey>(std::max<std::int32_t>(tally.count(k), 1));
    }
    const std::size_t m = static_cast<std::size_t>(critical.count) * kPowerSums;
    levels_.assign(static_cast<std::size_t>(kPlaneBatch) * kPlaneSlots, 0);
    values_.assign(static_cast<std::size_t>(kPlaneBatch) * kParameterCount, 0);
    point_key_.assign(padded_, 0);
    size_key_.assign(plan.n_chunk, 0);
    plane_sum_.assign(m * kPlaneBatch, 0);
    point_high_.assign(m * padded_, 0);
    point_low_.assign(m * padded_, 0);
    frequencies_.assign(4 * padded_, 0);
    size_lanes_.assign(m * 2 * kKernelLanes * plan.n_chunk, 0);
    // Maps are credited from the per-plane and per-point sums, so having maps turns those sums on
    // even if the caller did not ask for levels.
    by_level_ = by_level || maps_.active();
    for (std::int32_t j = 0; j < critical.count; ++j)
        rejection_.push_back(rejection_critical(critical.value[j]));
    if (wants_rows()) {
        row_units_.assign(m * padded_, 0);
        row_defined_.assign(padded_, 0);
        size_map_lines(plan.tile_rows, plan.tile_cols);
    }
    size_sum_.assign(m * plan.n_chunk, 0);
    plane_defined_.assign(kPlaneBatch, 0);
    point_defined_.assign(padded_, 0);
    size_defined_.assign(plan.n_chunk, 0);
    companion_.assign(static_cast<std::size_t>(critical.count) * plan.n_chunk * kPlaneBatch, 0);
    companion_defined_.assign(static_cast<std::size_t>(plan.n_chunk) * kPlaneBatch, 0);
    extremes_.resize(critical.count);
}

// Fills one slot of the batch. The key holds the plane's share of the sweep position; the shares
// of h(1), h(2) and N are point_key_ and size_key_, built in run() with the same strides.
void PowerCredit::plane(std::int32_t slot, const std::int32_t* levels,
                        const double (&inner)[kPlaneInnerSlots], const PenetranceTuple& f) {
    std::int32_t* l = &levels_[static_cast<std::size_t>(slot) * kPlaneSlots];
    double* v = &values_[static_cast<std::size_t>(slot) * kParameterCount];
    SweepKey key = 0;
    for (int s = 0; s < kPlaneSlots; ++s) {
        l[s] = levels[s];
        key += static_cast<SweepKey>(levels[s]) * stride_[plane_slot_parameter(s) - 1];
    }
    for (int s = 0; s < kPlaneInnerSlots; ++s) v[kPlaneInnerEntries[s] - 1] = inner[s];
    // The order of this list must match the first entries of kLevelEntry, which say where each
    // value goes.
    const double pen[kPenetranceLevels] = {f.f0_1, f.f0_2, f.f1_1, f.f1_2, f.f2_1, f.f2_2};
    for (int s = 0; s < kPenetranceLevels; ++s) v[kLevelEntry[s] - 1] = pen[s];
    plane_key_[slot] = key;
    // The companion sits at h(1) = p1 and h(2) = p2, read from v, so this has to follow the loops
    // that fill it.
    companion_h1_[slot] = v[kP1 - 1];
    companion_h2_[slot] = v[kP2 - 1];
}

// Adds to the tally of parameter k at its index i. The two defined quantities are plain counts in
// one word; the others are wide sums whose words lie count(k) apart.
void PowerCredit::add(int k, std::int32_t i, int j, int q, PowerUnits amount) {
    if (amount == 0) return;
    const int quantity = power_quantity(q);
    std::int64_t* w = tally_.at(k, j, tally_.schema().word(quantity)) + i;
    if (q == kPowerDefined || q == kPowerNullDefined)
        w[0] += static_cast<std::int64_t>(amount);
    else
        add_fixed_wide(w, static_cast<std::size_t>(tally_.count(k)), amount);
}

void PowerCredit::run(PlanePowerKernel kernel, const PlaneBatch& batch, const PlaneTile& tile,
                      const GroupSizes& sizes, const TilePlace& place) {
    const std::int32_t planes = batch.planes;
    // The padding planes' companions: any number (the kernel masks them).
    for (std::int32_t i = planes; i % kKernelLanes != 0; ++i) {
        companion_h1_[i] = companion_h1_[planes - 1];
        companion_h2_[i] = companion_h2_[planes - 1];
    }
    // Points run along the columns first: with 5 columns, k = 7 is row row0 + 1 and column col0 +
    // 2.
    for (std::int32_t k = 0; k < place.points; ++k)
        point_key_[k] = static_cast<SweepKey>(place.row0 + k / place.cols) * stride_[kH1 - 1] +
                        static_cast<SweepKey>(place.col0 + k % place.cols) * stride_[kH2 - 1];
    for (std::int32_t n = 0; n < place.n_count; ++n)
        size_key_[n] = static_cast<SweepKey>(place.first_n + n) * stride_[kN - 1];
    PowerTally out = {companion_h1_,
                      companion_h2_,
                      plane_key_,
                      point_key_.data(),
                      size_key_.data(),
                      plane_sum_.data(),
                      point_high_.data(),
                      point_low_.data(),
                      size_sum_.data(),
                      plane_defined_.data(),
                      point_defined_.data(),
                      size_defined_.data(),
                      companion_.data(),
                      companion_defined_.data(),
                      extremes_.data(),
                      rejection_.data(),
                      frequencies_.data(),
                      row_units_.empty() ? nullptr : row_units_.data(),
                      row_defined_.data(),
                      &PowerCredit::row_done,
                      this,
                      size_lanes_.data(),
                      !by_level_};
    place_ = &place;
    for (std::int32_t j = 0; j < critical_.count; ++j) out.extremes[j] = PowerExtremes();
    kernel(batch, tile, sizes, critical_, out);
    // The credit steps for planes, points and sizes all read the companions, and none of them
    // clears them.
    if (by_level_) {
        credit_planes(planes, place.points, place.n_count);
        credit_points(place, planes);
    }
    credit_sizes(place, planes);
    take_extremes(tile, sizes);
    if (wants_rows()) credit_map_lines(planes);
}

void PowerCredit::credit_planes(std::int32_t planes, std::int64_t points, std::int32_t n_count) {
    const bool plane_maps = maps_.active() && maps_.wants(MapCredit::kPlanes);
    for (std::int32_t j = 0; j < critical_.count; ++j) {
        // Each plane's six amounts.
        PowerUnits amounts[kPlaneBatch][kPowerQuantities];
        for (std::int32_t i = 0; i < planes; ++i) {
            std::int64_t null_defined = 0;
            PowerUnits false_positive = 0;
            for (std::int32_t n = 0; n < n_count; ++n) {
                null_defined += companion_defined_[n * kPlaneBatch + i];
                false_positive += companion_[(j * n_count + n) * kPlaneBatch + i];
            }
            PowerUnits* sum =
                &plane_sum_[static_cast<std::size_t>(j) * kPowerSums * kPlaneBatch + i];
            PowerUnits* a = amounts[i];
            a[kPowerDefined] = plane_defined_[i];
            for (int q = 0; q < kPowerSums; ++q) {
                a[kPowerMixedSum + q] = sum[q * kPlaneBatch];
                // Emptied once read, so that the next call does not credit it again.
                sum[q * kPlaneBatch] = 0;
            }
            // The companion is the same for all the tile's points, so it counts once for each:
            // defined at 2 of the N and with 20 points, it adds 40.
            a[kPowerNullDefined] = null_defined * points;
            a[kPowerFalsePositiveSum] = false_positive * points;
            if (plane_maps)
                maps_.quantities(MapCredit::kPlanes,
                                 &levels_[static_cast<std::size_t>(i) * kPlaneSlots], 0, 0, j,
                                 power_quantity(0), kPowerQuantities, a);
        }
        // The planes of a batch mostly share a slot's index (all but the
        // innermost levels): one addition per run of equal indices.
        for (int s = 0; s < kPlaneSlots; ++s) {
            const int k = plane_slot_parameter(s);
            for (std::int32_t i = 0; i < planes;) {
                // The loop below moves i on past the run, by at least one as plane i matches
                // itself. Indices 4, 4, 4, 5 give two runs, of three planes and of one.
                const std::int32_t index = levels_[static_cast<std::size_t>(i) * kPlaneSlots + s];
                PowerUnits run[kPowerQuantities] = {};
                for (;
                     i < planes && levels_[static_cast<std::size_t>(i) * kPlaneSlots + s] == index;
                     ++i)
                    for (int q = 0; q < kPowerQuantities; ++q) run[q] += amounts[i][q];
                for (int q = 0; q < kPowerQuantities; ++q) add(k, index, j, q, run[q]);
            }
        }
    }
    // Cleared after the last critical value, as the same count serves each of them.
    for (std::int32_t i = 0; i < planes; ++i) plane_defined_[i] = 0;
}

void PowerCredit::credit_points(const TilePlace& place, std::int32_t planes) {
    const std::int32_t J = critical_.count;
    // Every point of the tile has the same companions: those of every plane
    // at every N.
    std::int64_t null_defined = 0;
    for (std::int32_t n = 0; n < place.n_count; ++n)
        for (std::int32_t i = 0; i < planes; ++i)
            null_defined += companion_defined_[n * kPlaneBatch + i];
    for (std::int32_t j = 0; j < J; ++j) {
        PowerUnits false_positive = 0;
        for (std::int32_t n = 0; n < place.n_count; ++n)
            for (std::int32_t i = 0; i < planes; ++i)
                false_positive += companion_[(j * place.n_count + n) * kPlaneBatch + i];
        const bool point_maps = maps_.active() && maps_.wants(MapCredit::kPoints);
        for (std::int32_t p = 0; p < place.points; ++p) {
            const std::int32_t h1 = place.row0 + p / place.cols, h2 = place.col0 + p % place.cols;
            PowerUnits sum[kPowerSums];
            for (int q = 0; q < kPowerSums; ++q) {
                const std::size_t at = (j * kPowerSums + q) * padded_ + p;
                // The sum arrives in two parts; the high one is shifted up by kPowerSplitBits and
                // the low one added. With a shift of 8, parts 3 and 5 would make 773.
                sum[q] =
                    (static_cast<PowerUnits>(point_high_[at]) << kPowerSplitBits) + point_low_[at];
                point_high_[at] = point_low_[at] = 0;
            }
            // A point lies on one row and one column, so its amounts go once to the level of h(1)
            // and once to that of h(2). The companion amounts are not multiplied by the number of
            // points, since this loop already visits the points one by one.
            for (const int k : {kH1, kH2}) {
                const std::int32_t i = k == kH1 ? h1 : h2;
                add(k, i, j, kPowerDefined, point_defined_[p]);
                for (int q = 0; q < kPowerSums; ++q) add(k, i, j, kPowerMixedSum + q, sum[q]);
                add(k, i, j, kPowerNullDefined, null_defined);
                add(k, i, j, kPowerFalsePositiveSum, false_positive);
            }
            if (point_maps) {
                // The order must follow the numbering of the power quantities, as q is both the
                // place in this list and the argument of power_quantity.
                const PowerUnits amounts[kPowerQuantities] = {
                    point_defined_[p], sum[0], sum[1], sum[2], null_defined, false_positive};
                for (int q = 0; q < kPowerQuantities; ++q)
                    maps_.quantity(MapCredit::kPoints, nullptr, h1, h2, j, power_quantity(q),
                                   amounts[q]);
            }
        }
    }
    for (std::int32_t p = 0; p < place.points; ++p) point_defined_[p] = 0;
}

void PowerCredit::credit_sizes(const TilePlace& place, std::int32_t planes) {
    const std::int32_t J = critical_.count;
    const std::int32_t nc = place.n_count;
    const std::int64_t points = place.points;
    for (std::int32_t n = 0; n < nc; ++n) {
        std::int64_t null_defined = 0;
        for (std::int32_t i = 0; i < planes; ++i)
            null_defined += companion_defined_[n * kPlaneBatch + i];
        for (std::int32_t j = 0; j < J; ++j) {
            PowerUnits false_positive = 0;
            for (std::int32_t i = 0; i < planes; ++i)
                false_positive += companion_[(j * nc + n) * kPlaneBatch + i];
            const std::int32_t index = place.first_n + n;
            add(kN, index, j, kPowerDefined, size_defined_[n]);
            for (int q = 0; q < kPowerSums; ++q) {
                // The lines are n_count long, not n_chunk, so a shorter chunk packs them closer.
                // The buffer was sized for n_chunk, so n_count may not exceed it.
                PowerUnits& s = size_sum_[(j * kPowerSums + q) * nc + n];
                add(kN, index, j, kPowerMixedSum + q, s);
                s = 0;
            }
            add(kN, index, j, kPowerNullDefined, null_defined * points);
            add(kN, index, j, kPowerFalsePositiveSum, false_positive * points);
        }
        size_defined_[n] = 0;
    }
}

void PowerCredit::take_extremes(const PlaneTile& tile, const GroupSizes& sizes) {
    std::vector<PowerExtreme>& kept = tally_.power_extremes();
    for (std::int32_t j = 0; j < critical_.count; ++j) {
        const PowerExtremes& e = extremes_[j];
        if (!e.any) continue;
        // Turns a kernel position into a full parameter set: the values plane() stored for slot i,
        // with h(1) and h(2) taken from tile point k and N from size n.
        auto point = [&](double d, SweepKey key, std::int32_t i, std::int32_t k, std::int32_t n) {
            PowerPoint p;
            p.difference = d;
            p.key = key;
            std::copy_n(&values_[static_cast<std::size_t>(i) * kParameterCount], kParameterCount,
                        p.values);
            p.values[kH1 - 1] = tile.h1[k];
            p.values[kH2 - 1] = tile.h2[k];
            p.values[kN - 1] = sizes.N[n];
            return p;
        };
        PowerExtreme call;
        call.any = true;
        call.max = point(e.max, e.max_key, e.max_plane, e.max_point, e.max_size);
        call.min = point(e.min, e.min_key, e.min_plane, e.min_point, e.min_size);
        // Merges into what earlier calls kept, so the tally needs an entry for each critical
        // value.
        kept[j].merge(call);
    }
}

}  // namespace admixsweep
