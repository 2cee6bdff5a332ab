#include "driver/engine/sweep_unit.h"

#include <algorithm>
#include <cmath>

#include "driver/engine/certified_batch.h"
#include "driver/engine/level_tally.h"
#include "driver/model/derived_bounds.h"
#include "driver/model/grid.h"
#include "driver/model/sweep_order.h"

namespace admixsweep {

namespace {

// The entries of a plane's levels of the inner nest, in the order of
// UnitRunner::where_; the penetrances follow them there, in sweep order.
constexpr int kInnerPlaneEntries[7] = {kT, kG, kTheta, kP1, kQ1, kP2, kQ2};

// The terms of a population parameter set that depend on q and the
// penetrances only, written exactly as the literal model writes them.
struct RiskTerms {
    double A, B, K;
};

RiskTerms risk_terms(double q, double f0, double f1, double f2) {
    RiskTerms r;
    r.A = (f2 - f1) * q + (f1 - f0) * (1 - q);
    r.B = f1 * q + (1 - q) * f0;
    r.K = f2 * q * q + 2 * f1 * q * (1 - q) + (1 - q) * f0 * (1 - q);
    return r;
}

double value_at(const ParamRange& r, std::int32_t index0) {
    return grid_value(r.low, r.high, index0 + 1, r.count);
}

// Value `index0` of a level: from its table of values, or computed in place
// when the plan has none.
double level_value(const std::vector<double>& table, const ParamRange& e, std::int32_t index0) {
    return table.empty() ? value_at(e, index0) : table[index0];
}

// Value `index0` of the derived level of entry `e` at the index `from0` of
// the value it is derived from, whose bounds are `b`.
double derived_value(const std::vector<double>& table, const ParamRange& e, std::int32_t from0,
                     const DerivedBounds& b, std::int32_t index0) {
    return table.empty() ? grid_value(b.lo, b.hi, index0 + 1, e.count)
                         : table[static_cast<std::size_t>(from0) * e.count + index0];
}

// The terms of the inner nest's levels, each group formed at its own level
// and written into the plane's terms `s` (kernel_plane.h) where the kernel
// reads it.

// Level t: u = 1 - t and the averaged penetrances.
struct TLevel {
    double t, u, f0m, f1m, f2m;
};

TLevel t_level(double t, const PenetranceTuple& f, double* s) {
    const double u = 1 - t;
    s[kTermT] = t;
    s[kTermU] = u;
    return {t, u, t * f.f0_1 + u * f.f0_2, t * f.f1_1 + u * f.f1_2, t * f.f2_1 + u * f.f2_2};
}

// Level p1: (1 - R) * p1 and the bounds of p2.
struct P1Level {
    double p1, omRp1;
    DerivedBounds p2;
};

P1Level p1_level(double p1, double omR, const ParamTable& P) {
    return {p1, omR * p1, derived_bounds(P[kP2 - 1], P[kP1 - 1], p1)};
}

// Level q1: the terms of set 1 and the bounds of q2.
struct Q1Level {
    double q1;
    RiskTerms r1;
    DerivedBounds q2;
};

Q1Level q1_level(double q1, const P1Level& p, double R, const PenetranceTuple& f,
                 const ParamTable& P, double* s) {
    const RiskTerms r1 = risk_terms(q1, f.f0_1, f.f1_1, f.f2_1);
    s[kTermC1] = p.omRp1 * q1;
    s[kTermRq1] = R * q1;
    s[kTermA1] = r1.A;
    s[kTermBp1] = r1.B * p.p1;
    s[kTermOneBp1] = (1 - r1.B) * p.p1;
    return {q1, r1, derived_bounds(P[kQ2 - 1], P[kQ1 - 1], q1)};
}

// Level q2: the terms of set 2 and of the averaged set that do not depend on
// p2, and the prevalences.
struct Q2Level {
    double q2, qm;
    RiskTerms r2, rm;
};

Q2Level q2_level(double q2, const TLevel& t, const Q1Level& q, double R, const PenetranceTuple& f,
                 double* s) {
    const double qm = t.t * q.q1 + t.u * q2;
    const RiskTerms r2 = risk_terms(q2, f.f0_2, f.f1_2, f.f2_2);
    const RiskTerms rm = risk_terms(qm, t.f0m, t.f1m, t.f2m);
    s[kTermRq2] = R * q2;
    s[kTermA2] = r2.A;
    s[kTermRqm] = R * qm;
    s[kTermAm] = rm.A;
    s[kTermK] = t.t * q.r1.K + t.u * r2.K;
    s[kTermOneK] = 1 - s[kTermK];
    s[kTermKm] = rm.K;
    s[kTermOneKm] = 1 - rm.K;
    return {q2, qm, r2, rm};
}

// Level p2: the products with p2 and with the averaged marker frequency.
void p2_level(double p2, const TLevel& t, const P1Level& p, const Q2Level& q, double omR,
              double* s) {
    const double pm = t.t * p.p1 + t.u * p2;
    s[kTermC2] = omR * p2 * q.q2;
    s[kTermBp2] = q.r2.B * p2;
    s[kTermOneBp2] = (1 - q.r2.B) * p2;
    s[kTermCm] = omR * pm * q.qm;
    s[kTermBpm] = q.rm.B * pm;
    s[kTermOneBpm] = (1 - q.rm.B) * pm;
}

}  // namespace

namespace {

// Adds the kernel's counts at entry `at` of each critical value of a
// SplitTally array whose slots are `stride` apart to index i of parameter k,
// and clears them.
void add_split(LevelTally& tally, int k, std::int32_t i, std::int64_t* counts, std::size_t at,
               std::size_t stride, std::int32_t criticals) {
    for (std::int32_t j = 0; j < criticals; ++j) {
        std::int64_t* c = counts + static_cast<std::size_t>(j) * kSplitCounts * stride + at;
        const std::int64_t opposite = c[kSplitOpposite * stride];
        const std::int64_t spurious = c[kSplitSpurious * stride];
        const std::int64_t undefined = c[kSplitUndefined * stride];
        tally.add(k, i, j, opposite + undefined, spurious, undefined);
    }
}

// Adds the packed counts of a SplitTally array, `n` per critical value, to
// the unpacked `to` (slot j * kSplitCounts + kind, n apart) and clears them.
void unpack(std::int64_t* packed, std::int64_t* to, std::size_t n, std::int32_t criticals) {
    constexpr std::int64_t kMask = (std::int64_t{1} << kSplitFieldBits) - 1;
    for (std::int32_t j = 0; j < criticals; ++j) {
        std::int64_t* from = packed + static_cast<std::size_t>(j) * n;
        std::int64_t* slot = to + static_cast<std::size_t>(j) * kSplitCounts * n;
        for (std::size_t e = 0; e < n; ++e) {
            for (int kind = 0; kind < kSplitCounts; ++kind)
                slot[kind * n + e] += (from[e] >> (kind * kSplitFieldBits)) & kMask;
            from[e] = 0;
        }
    }
}

void clear_split(std::int64_t* counts, std::size_t at, std::size_t stride, std::int32_t criticals) {
    for (std::size_t s = 0; s < static_cast<std::size_t>(criticals) * kSplitCounts; ++s)
        counts[s * stride + at] = 0;
}

}  // namespace

UnitRunner::UnitRunner(const SweepPlan& plan, PlaneKernel kernel)
    : plan_(plan),
      kernel_(kernel),
      split_kernel_(nullptr),
      tally_(nullptr),
      tile_(-1),
      tile_points_(0),
      chunk_(-1),
      sizes_(0),
      points_(0),
      row0_(0),
      col0_(0),
      cols_(0),
      held_(false),
      critical_() {
    const std::size_t tile = static_cast<std::size_t>(plan.tile_rows) * plan.tile_cols;
    const std::size_t padded = (tile + kKernelLanes - 1) / kKernelLanes * kKernelLanes;
    h1_.resize(padded);
    h2_.resize(padded);
    N_.resize(plan.n_chunk);
    NN_.resize(plan.n_chunk);
    batch_.planes = 0;
}

UnitRunner::UnitRunner(const SweepPlan& plan, PlaneSplitKernel kernel, const CriticalList& critical,
                       LevelTally* tally, PlaneSplitKernel near)
    : UnitRunner(plan, nullptr) {
    split_kernel_ = kernel;
    near_kernel_ = near ? near : kernel;
    critical_ = critical;
    tally_ = tally;
    if (!tally_) return;
    const std::size_t m = static_cast<std::size_t>(critical.count);
    const std::size_t slots = m * kSplitCounts;
    where_.resize(static_cast<std::size_t>(kPlaneBatch) * kPlaneLevels);
    plane_packed_.assign(m * kPlaneBatch, 0);
    point_packed_.assign(m * h1_.size(), 0);
    size_packed_.assign(m * plan.n_chunk, 0);
    point_split_.assign(slots * h1_.size(), 0);
    size_split_.assign(slots * plan.n_chunk, 0);
    if (tally->maps().pairs().empty()) return;
    maps_ = MapCredit(tally->maps(), tally->map_data());
    if (maps_.wants_plane_point()) {
        plane_point_packed_.assign(m * kPlaneBatch * h1_.size(), 0);
        plane_row_packed_.assign(m * kPlaneBatch * plan.tile_rows, 0);
        plane_column_packed_.assign(m * kPlaneBatch * plan.tile_cols, 0);
    }
    if (maps_.wants_plane_size()) plane_size_packed_.assign(m * plan.n_chunk * kPlaneBatch, 0);
    if (maps_.wants_point_size()) point_size_packed_.assign(m * plan.n_chunk * h1_.size(), 0);
    row_sum_.assign(plan.tile_rows, 0);
    column_sum_.assign(plan.tile_cols, 0);
}

UnitRunner::UnitRunner(UnitRunner&&) noexcept = default;
UnitRunner::~UnitRunner() = default;

void UnitRunner::certify(const CertifyTable& table, Certification mode) {
    if (mode == Certification::kOff) {
        certified_.reset();
        return;
    }
    const CriticalList two = {{kThreshold5, kThreshold1}, 2};
    certified_ = std::make_unique<CertifiedBatch>(
        plan_, table, mode, split_kernel_ ? critical_ : two, tally_ != nullptr);
}

void UnitRunner::select_tile(std::int64_t tile) {
    if (tile == tile_) return;
    finish();
    const ParamRange& e15 = plan_.entries[kH1 - 1];
    const ParamRange& e16 = plan_.entries[kH2 - 1];
    const std::int32_t r0 = static_cast<std::int32_t>(tile / plan_.col_blocks * plan_.tile_rows);
    const std::int32_t c0 = static_cast<std::int32_t>(tile % plan_.col_blocks * plan_.tile_cols);
    const std::int32_t r1 = r0 + plan_.tile_rows < e15.count ? r0 + plan_.tile_rows : e15.count;
    const std::int32_t c1 = c0 + plan_.tile_cols < e16.count ? c0 + plan_.tile_cols : e16.count;
    const std::int32_t cols = c1 - c0;
    row0_ = r0;
    col0_ = c0;
    cols_ = cols;
    // The h(2) values of the tile's columns, then each row repeats them.
    for (std::int32_t c = c0; c < c1; ++c) h2_[c - c0] = value_at(e16, c);
    std::int32_t k = 0;
    for (std::int32_t r = r0; r < r1; ++r) {
        const double h1 = value_at(e15, r);
        for (std::int32_t c = 0; c < cols; ++c, ++k) {
            h1_[k] = h1;
            if (r > r0) h2_[k] = h2_[c];
        }
    }
    tile_points_ = k;
    // Padding lanes repeat the last point (any value would do: the kernel
    // masks them out; a real point keeps them clear of slow subnormals).
    for (std::size_t p = k; p < h1_.size(); ++p) {
        h1_[p] = h1_[k - 1];
        h2_[p] = h2_[k - 1];
    }
    tile_ = tile;
    if (certified_) certified_->new_tile();
}

void UnitRunner::select_sizes(std::int32_t chunk) {
    if (chunk == chunk_) return;
    finish();
    const ParamRange& e4 = plan_.entries[kN - 1];
    const std::int32_t first = chunk * plan_.n_chunk;
    const std::int32_t last = e4.count - first < plan_.n_chunk ? e4.count : first + plan_.n_chunk;
    for (std::int32_t i = first; i < last; ++i) {
        const double N = value_at(e4, i);
        N_[i - first] = N;
        NN_[i - first] = N + N;
    }
    sizes_ = last - first;
    chunk_ = chunk;
}

void UnitRunner::finish() {
    run_batch();
    fold();
}

void UnitRunner::run_batch() {
    const std::int32_t n = batch_.planes;
    if (n == 0) return;
    // Padding planes repeat the last one (any value would do: the kernel
    // masks them out).
    for (std::int32_t i = n; i % kKernelLanes != 0; ++i)
        for (int j = 0; j < kPlaneTermCount; ++j) batch_.term[j][i] = batch_.term[j][n - 1];
    const PlaneTile tile = {h1_.data(), h2_.data(), tile_points_,
                            static_cast<std::int32_t>(h1_.size())};
    const GroupSizes sizes = {N_.data(), NN_.data(), sizes_};
    const std::int64_t per_plane = static_cast<std::int64_t>(tile_points_) * sizes_;
    const bool certified = certified_ && certified_->applies(tile_points_, cols_, sizes_);
    if (split_kernel_) {
        SplitTally where = {plane_packed_.data(), point_packed_.data(), size_packed_.data()};
        if (!plane_point_packed_.empty()) where.plane_point = plane_point_packed_.data();
        if (!plane_size_packed_.empty()) where.plane_size = plane_size_packed_.data();
        if (!point_size_packed_.empty()) where.point_size = point_size_packed_.data();
        finer_planes_ = ~std::uint64_t{0};
        lines_held_ = false;
        if (certified) {
            // The certifier sums plane x point by row and column as it goes.
            const PlaneLines lines = {plane_row_packed_.data(), plane_column_packed_.data()};
            lines_held_ = tally_ && !plane_point_packed_.empty();
            certified_->split(batch_, tile, cols_, sizes, split_kernel_, near_kernel_, critical_,
                              split_, tally_ ? &where : nullptr, lines_held_ ? &lines : nullptr);
            if (maps_.active()) {
                credit_settled_maps();
                finer_planes_ = certified_->finer_planes();
            }
        } else
            split_kernel_(batch_, tile, sizes, critical_, split_, tally_ ? &where : nullptr);
        if (tally_) {
            if (maps_.active()) credit_maps(n);
            tally_planes(n);
            unpack(point_packed_.data(), point_split_.data(), h1_.size(), critical_.count);
            unpack(size_packed_.data(), size_split_.data(), static_cast<std::size_t>(sizes_),
                   critical_.count);
        }
    } else if (certified) {
        certified_->count(batch_, tile, cols_, sizes, kernel_, agree_);
    } else {
        kernel_(batch_, tile, sizes, agree_);
    }
    points_ += per_plane * n;
    batch_.planes = 0;
}

void UnitRunner::tally_planes(std::int32_t planes) {
    constexpr std::int64_t kMask = (std::int64_t{1} << kSplitFieldBits) - 1;
    for (std::int32_t i = 0; i < planes; ++i) {
        const std::int32_t* index = &where_[static_cast<std::size_t>(i) * kPlaneLevels];
        for (std::int32_t j = 0; j < critical_.count; ++j) {
            std::int64_t& packed = plane_packed_[static_cast<std::size_t>(j) * kPlaneBatch + i];
            const std::int64_t opposite = packed & kMask;
            const std::int64_t spurious = (packed >> kSplitFieldBits) & kMask;
            const std::int64_t undefined = (packed >> (2 * kSplitFieldBits)) & kMask;
            packed = 0;
            for (int e = 0; e < 7; ++e)
                tally_->add(kInnerPlaneEntries[e], index[e], j, opposite + undefined, spurious,
                            undefined);
            for (int l = 0; l < kPenetranceLevels; ++l)
                tally_->add(kLevelEntry[l], index[7 + l], j, opposite + undefined, spurious,
                            undefined);
        }
    }
    held_ = true;
}

namespace {

constexpr std::int64_t kFieldMask = (std::int64_t{1} << kSplitFieldBits) - 1;

// The three counts of a packed entry: discordant (opposite + undefined),
// spurious, undefined.
struct Unpacked {
    std::int64_t discordant, spurious, undefined;
};

inline Unpacked unpacked(std::int64_t packed) {
    const std::int64_t opposite = packed & kFieldMask;
    const std::int64_t undefined = (packed >> (2 * kSplitFieldBits)) & kFieldMask;
    return {opposite + undefined, (packed >> kSplitFieldBits) & kFieldMask, undefined};
}

}  // namespace

// The packed sums by row and by column stay within their fields: a plane's
// point adds at most a chunk of N, an N's point at most a batch of planes,
// and a tile's row or column times either is below the field's limit
// (sweep_engine.cpp checks the shape).
void UnitRunner::credit_maps(std::int32_t planes) {
    const std::size_t padded = h1_.size();
    const std::int32_t rows = tile_points_ / cols_;
    const std::int32_t first = chunk_ * plan_.n_chunk;
    // Sums the packed `tile` by row and by column into row_sum_ and
    // column_sum_, clearing it.
    auto sum_tile = [&](std::int64_t* tile) {
        for (std::int32_t c = 0; c < cols_; ++c) column_sum_[c] = 0;
        for (std::int32_t r = 0; r < rows; ++r) {
            std::int64_t* row = tile + static_cast<std::size_t>(r) * cols_;
            std::int64_t sum = 0;
            for (std::int32_t c = 0; c < cols_; ++c) {
                sum += row[c];
                column_sum_[c] += row[c];
                row[c] = 0;
            }
            row_sum_[r] = sum;
        }
    };
    for (std::int32_t j = 0; j < critical_.count; ++j) {
        for (std::int32_t i = 0; i < planes; ++i) {
            const std::int32_t* where = &where_[static_cast<std::size_t>(i) * kPlaneLevels];
            const std::int64_t packed =
                plane_packed_[static_cast<std::size_t>(j) * kPlaneBatch + i];
            const Unpacked p = unpacked(packed);
            maps_.plane(where, j, p.discordant, p.spurious, p.undefined);
            // A plane's points sum to its count: one that counted nowhere
            // (most of them) has nothing by row, column or N either.
            if (packed == 0) continue;
            if (lines_held_ && ((finer_planes_ >> i) & 1)) {
                const std::size_t line = static_cast<std::size_t>(j) * kPlaneBatch + i;
                std::int64_t* row = &plane_row_packed_[line * rows];
                std::int64_t* column = &plane_column_packed_[line * cols_];
                for (std::int32_t r = 0; r < rows; ++r) {
                    row_sum_[r] = row[r];
                    row[r] = 0;
                }
                for (std::int32_t c = 0; c < cols_; ++c) {
                    column_sum_[c] = column[c];
                    column[c] = 0;
                }
            } else if (!plane_point_packed_.empty() && ((finer_planes_ >> i) & 1)) {
                sum_tile(
                    &plane_point_packed_[(static_cast<std::size_t>(j) * kPlaneBatch + i) * padded]);
            }
            if (!plane_point_packed_.empty() && ((finer_planes_ >> i) & 1)) {
                for (std::int32_t r = 0; r < rows; ++r) {
                    if (row_sum_[r] == 0) continue;
                    const Unpacked u = unpacked(row_sum_[r]);
                    maps_.plane_row(where, row0_ + r, j, u.discordant, u.spurious, u.undefined);
                }
                for (std::int32_t c = 0; c < cols_; ++c) {
                    if (column_sum_[c] == 0) continue;
                    const Unpacked u = unpacked(column_sum_[c]);
                    maps_.plane_column(where, col0_ + c, j, u.discordant, u.spurious, u.undefined);
                }
            }
            if (!plane_size_packed_.empty()) {
                for (std::int32_t n = 0; n < sizes_; ++n) {
                    std::int64_t& e =
                        plane_size_packed_[(static_cast<std::size_t>(j) * sizes_ + n) *
                                               kPlaneBatch +
                                           i];
                    const Unpacked u = unpacked(e);
                    e = 0;
                    maps_.plane_size(where, first + n, j, u.discordant, u.spurious, u.undefined);
                }
            }
        }
        if (!point_size_packed_.empty()) {
            for (std::int32_t n = 0; n < sizes_; ++n) {
                sum_tile(&point_size_packed_[(static_cast<std::size_t>(j) * sizes_ + n) * padded]);
                for (std::int32_t r = 0; r < rows; ++r) {
                    const Unpacked u = unpacked(row_sum_[r]);
                    maps_.row_size(row0_ + r, first + n, j, u.discordant, u.spurious, u.undefined);
                }
                for (std::int32_t c = 0; c < cols_; ++c) {
                    const Unpacked u = unpacked(column_sum_[c]);
                    maps_.column_size(col0_ + c, first + n, j, u.discordant, u.spurious,
                                      u.undefined);
                }
            }
        }
    }
}

// The settled rectangles of the last certified batch, to the maps that need
// the finer families (the others have them in the plane and point counts).
void UnitRunner::credit_settled_maps() {
    if (plane_point_packed_.empty() && plane_size_packed_.empty() && point_size_packed_.empty())
        return;
    const std::int32_t first = chunk_ * plan_.n_chunk;
    for (std::int32_t k = 0; k < certified_->settled_rects(); ++k) {
        if (!certified_->settled_discordant(k)) continue;
        const PlacedRect& r = certified_->settled_rect(k);
        const std::int32_t* where = &where_[static_cast<std::size_t>(r.plane) * kPlaneLevels];
        const IndexSpan rows = {row0_ + r.row0, row0_ + r.row0 + r.rows};
        const IndexSpan columns = {col0_ + r.col0, col0_ + r.col0 + r.cols};
        // The verdicts at the N of the rectangle (none at the others).
        unsigned char discordant[64 * kMaxCriticalValues];
        unsigned char spurious[64 * kMaxCriticalValues];
        std::fill_n(discordant, sizes_ * kMaxCriticalValues, 0);
        std::fill_n(spurious, sizes_ * kMaxCriticalValues, 0);
        for (std::int32_t w = 0; w < sizes_; ++w) {
            if (!((r.sizes >> w) & 1)) continue;
            for (std::int32_t j = 0; j < critical_.count; ++j) {
                const unsigned verdict = certified_->settled_verdict(k, w, j);
                discordant[w * kMaxCriticalValues + j] = verdict == kSpurious || verdict == kMasked;
                spurious[w * kMaxCriticalValues + j] = verdict == kSpurious;
            }
        }
        maps_.settled(where, rows, columns, first, sizes_, discordant, spurious);
    }
}

void UnitRunner::fold() {
    if (!tally_ || !held_) return;
    const std::size_t padded = h1_.size();
    if (certified_) certified_->fold(point_split_.data(), padded);
    if (maps_.active()) {
        for (std::int32_t k = 0; k < tile_points_; ++k) {
            for (std::int32_t j = 0; j < critical_.count; ++j) {
                const std::int64_t* c = &point_split_[j * kSplitCounts * padded + k];
                const std::int64_t opposite = c[kSplitOpposite * padded];
                const std::int64_t undefined = c[kSplitUndefined * padded];
                maps_.point(row0_ + k / cols_, col0_ + k % cols_, j, opposite + undefined,
                            c[kSplitSpurious * padded], undefined);
            }
        }
    }
    for (std::int32_t k = 0; k < tile_points_; ++k) {
        add_split(*tally_, kH1, row0_ + k / cols_, point_split_.data(), k, padded, critical_.count);
        add_split(*tally_, kH2, col0_ + k % cols_, point_split_.data(), k, padded, critical_.count);
        clear_split(point_split_.data(), k, padded, critical_.count);
    }
    // The kernel's slots lie a run of N apart: the chunk's, which the runner
    // changes only after folding.
    const std::int32_t first = chunk_ * plan_.n_chunk;
    const std::size_t chunk = static_cast<std::size_t>(sizes_);
    for (std::int32_t n = 0; n < sizes_; ++n) {
        add_split(*tally_, kN, first + n, size_split_.data(), n, chunk, critical_.count);
        clear_split(size_split_.data(), n, chunk, critical_.count);
    }
    held_ = false;
}

Counts UnitRunner::counts() const {
    Counts c;
    if (!split_kernel_) {
        c.at5 = points_ - agree_.agree5;
        c.at1 = points_ - agree_.agree1;
        return c;
    }
    c.critical.resize(critical_.count);
    for (std::int32_t j = 0; j < critical_.count; ++j) {
        const std::int64_t* n = split_.n[j];
        DirectionCounts& d = c.critical[j];
        d.discordant = n[kSplitOpposite] + n[kSplitUndefined];
        d.spurious = n[kSplitSpurious];
        d.masked = n[kSplitOpposite] - n[kSplitSpurious];
        d.undefined = n[kSplitUndefined];
    }
    c.at5 = c.critical[0].discordant;
    c.at1 = c.critical[1].discordant;
    return c;
}

// Inlined into run(), whose innermost loop it ends (the runner's hot path).
inline __attribute__((always_inline)) void UnitRunner::put_plane(const double* s,
                                                                 const std::int32_t (&inner)[7],
                                                                 const PenetranceTuple& f) {
    const std::int32_t slot = batch_.planes;
    for (int j = 0; j < kPlaneTermCount; ++j) batch_.term[j][slot] = s[j];
    if (tally_) {
        std::int32_t* w = &where_[static_cast<std::size_t>(slot) * kPlaneLevels];
        for (int j = 0; j < 7; ++j) w[j] = inner[j];
        for (int j = 0; j < 6; ++j) w[7 + j] = f.index[j];
    }
    if (++batch_.planes == kPlaneBatch) run_batch();
}

std::int64_t UnitRunner::run(const PenetranceTuple& f, std::int64_t split) {
    std::int64_t lo[kInnerLevels], hi[kInnerLevels];
    unit_ranges(plan_, split, lo, hi);
    auto first = [&](int level) { return static_cast<std::int32_t>(lo[level]); };
    const ParamTable& P = plan_.entries;
    const ParamRange& e2 = P[kG - 1];
    const ParamRange& e3 = P[kTheta - 1];

    std::int64_t points = 0;
    double s[kPlaneTermCount];  // the terms of the current plane
    for (std::int64_t it = lo[kLevelTile]; it < hi[kLevelTile]; ++it) {
        select_tile(it);
        for (std::int32_t i7 = first(kLevelT); i7 < hi[kLevelT]; ++i7) {
            const TLevel t = t_level(level_value(plan_.t, P[kT - 1], i7), f, s);
            for (std::int32_t i8 = first(kLevelG); i8 < hi[kLevelG]; ++i8) {
                for (std::int32_t i9 = first(kLevelTheta); i9 < hi[kLevelTheta]; ++i9) {
                    const double R = plan_.R.empty()
                                         ? std::pow(1 - value_at(e3, i9), value_at(e2, i8))
                                         : plan_.R[static_cast<std::size_t>(i8) * e3.count + i9];
                    const double omR = 1 - R;
                    for (std::int32_t in = first(kLevelNChunk); in < hi[kLevelNChunk]; ++in) {
                        select_sizes(in);
                        for (std::int32_t i11 = first(kLevelP1); i11 < hi[kLevelP1]; ++i11) {
                            const P1Level p =
                                p1_level(level_value(plan_.p1, P[kP1 - 1], i11), omR, P);
                            for (std::int32_t i13 = first(kLevelQ1); i13 < hi[kLevelQ1]; ++i13) {
                                const Q1Level q1 =
                                    q1_level(level_value(plan_.q1, P[kQ1 - 1], i13), p, R, f, P, s);
                                for (std::int32_t i14 = first(kLevelQ2); i14 < hi[kLevelQ2];
                                     ++i14) {
                                    const Q2Level q2 = q2_level(
                                        derived_value(plan_.q2, P[kQ2 - 1], i13, q1.q2, i14), t, q1,
                                        R, f, s);
                                    for (std::int32_t i12 = first(kLevelP2); i12 < hi[kLevelP2];
                                         ++i12) {
                                        p2_level(
                                            derived_value(plan_.p2, P[kP2 - 1], i11, p.p2, i12), t,
                                            p, q2, omR, s);
                                        put_plane(s, {i7, i8, i9, i11, i13, i12, i14}, f);
                                        points += static_cast<std::int64_t>(sizes_) * tile_points_;
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    return points;
}

}  // namespace admixsweep
