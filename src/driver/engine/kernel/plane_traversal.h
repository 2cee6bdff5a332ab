#ifndef ADMIXSWEEP_PLANE_TRAVERSAL_H
#define ADMIXSWEEP_PLANE_TRAVERSAL_H

// The traversal of a batch of planes over a tile and a run of N: which
// points and planes share a vector, in what order they enter the block.
//
// Included by the plane kernel's entry sources only (kernel_entries.h, compiled
// once per instruction set): everything here has internal linkage in the
// variant's namespace (vector_ops.h).

#include <cstdint>

#include "driver/engine/kernel/kernel_plane.h"
#include "driver/engine/kernel/plane_block.h"
#include "driver/engine/kernel/plane_model.h"
#include "driver/engine/kernel/vector_ops.h"

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {
namespace {

// The reciprocals a filter reads (none unfiltered).
template <typename Levels>
inline __attribute__((always_inline)) Reciprocals inverse_of(const Terms& s) {
    if constexpr (Levels::kOn)
        return reciprocals(s);
    else
        return Reciprocals{};
}

// Every plane of the batch, every point of the tile (of each of its runs),
// each for every N of the run of sizes, into `sink`; with `levels` (a
// FilterLevels) through the verdict filter at its critical values.
// Returns the number of (point, N) the filter decided for a counted filter,
// else 0.
template <typename Sink, typename Levels = Unfiltered>
inline __attribute__((always_inline)) std::int64_t sweep_batch(const PlaneBatch& batch,
                                                               const PlaneTile& tile,
                                                               const GroupSizes& sizes, Sink& sink,
                                                               const Levels& levels = Levels()) {
    Blocked<Sink, Levels> block(sizes, sink, levels);
    const std::int32_t from_zero = 0;
    const PointRuns whole_tile = {&from_zero, &tile.points, 1};
    const PointRuns& runs = tile.runs ? *tile.runs : whole_tile;
    std::int64_t point_vectors = 0;
    for (std::int32_t r = 0; r < runs.count; ++r)
        point_vectors += (runs.points[r] + kLanes - 1) / kLanes;
    const std::int32_t plane_vectors = (batch.planes + kLanes - 1) / kLanes;
    const bool lanes_over_points =
        point_vectors * batch.planes <= static_cast<std::int64_t>(plane_vectors) * tile.points;
    if constexpr (Sink::kTally) sink.lanes_over_points = lanes_over_points;
    if (lanes_over_points) {
        // Lanes over the points of a plane; the last vector of a run may
        // hold padding lanes.
        for (std::int32_t i = 0; i < batch.planes; ++i) {
            Terms s;
            for (int j = 0; j < kPlaneTermCount; ++j) s.v[j] = splat(batch.term[j][i]);
            const Reciprocals inv = inverse_of<Levels>(s);
            for (std::int32_t r = 0; r < runs.count; ++r) {
                const std::int32_t first = runs.start[r];
                const std::int32_t whole = runs.points[r] / kLanes;
                for (std::int32_t v = 0; v < whole;) {
                    const std::int32_t end = whole - v < block.room() ? whole : v + block.room();
                    for (; v < end; ++v) {
                        const std::int32_t k = first + v * kLanes;
                        block.put(s, inv, load(tile.h1 + k), load(tile.h2 + k), i, k);
                    }
                    if (block.room() == 0) block.flush();
                }
                if (runs.points[r] % kLanes != 0) {
                    const std::int32_t k = first + whole * kLanes;
                    block.put(s, inv, load(tile.h1 + k), load(tile.h2 + k),
                              lanes_below(runs.points[r] % kLanes), i, k);
                    if (block.room() == 0) block.flush();
                }
            }
        }
    } else {
        // Lanes over planes, point by point; the last vector of planes may
        // hold padding planes.
        for (std::int32_t g = 0; g < plane_vectors; ++g) {
            Terms s;
            const std::int32_t i = g * kLanes;
            for (int j = 0; j < kPlaneTermCount; ++j) s.v[j] = load(&batch.term[j][i]);
            const Reciprocals inv = inverse_of<Levels>(s);
            const bool whole = g + 1 < plane_vectors || batch.planes % kLanes == 0;
            const vl valid = lanes_below(batch.planes - i);
            for (std::int32_t r = 0; r < runs.count; ++r) {
                const std::int32_t last = runs.start[r] + runs.points[r];
                for (std::int32_t k = runs.start[r]; k < last;) {
                    const std::int32_t end = last - k < block.room() ? last : k + block.room();
                    if (whole) {
                        for (; k < end; ++k)
                            block.put(s, inv, splat(tile.h1[k]), splat(tile.h2[k]), i, k);
                    } else {
                        for (; k < end; ++k)
                            block.put(s, inv, splat(tile.h1[k]), splat(tile.h2[k]), valid, i, k);
                    }
                    if (block.room() == 0) block.flush();
                }
            }
        }
    }
    block.flush();
    return block.decided();
}

}  // namespace
}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep

#endif
