#ifndef ADMIXSWEEP_BENCH_THRESHOLD_REST_H
#define ADMIXSWEEP_BENCH_THRESHOLD_REST_H

// A prototype for the undecided rest of a certified batch: deciding its points
// by one-dimensional thresholds instead of evaluating them.
//
// Within one plane, X2 depends on a grid point only through the double
// hm = t * h1 + u * h2 (everything of set m but hm is a plane constant), and
// X1 only through the two doubles S = Jcase1 * t + Jcase2 * u and
// T = Jctrl1 * t + Jctrl2 * u, whose terms depend on h1 alone or on h2 alone.
// In real arithmetic S + T = t * p1 + u * p2, a plane constant, so in doubles
// T lies in a band of a few units in the last place around that constant
// minus S, and the band is bounded from the plane's rows and columns alone.
// So X2 is decided on intervals of hm, and X1 on intervals of S, by interval
// checks of one variable, refined near the places where a statistic crosses
// a critical value; a point is then classified from its hm and S (two
// additions and comparisons), and only the points whose hm or S falls in an
// interval left undecided are evaluated. The counts must equal the point
// kernel's (the benchmark compares them). The sweep does not use it: it was
// measured no faster than the plane kernel on the rest (docs/certification.md).

#include <cstdint>
#include <vector>

#include "driver/engine/kernel/kernel_plane.h"
#include "driver/engine/kernel/tile_certify.h"

namespace bench {

// What the threshold rest did over a run.
struct ThresholdFigures {
    std::int64_t point_sizes = 0;  // (point, N) pairs handed in
    std::int64_t exact = 0;        // of which evaluated, in an undecided interval
    std::int64_t fallback = 0;     // of which evaluated, the plane's conditions failing
    std::int64_t checks = 0;       // one-dimensional interval checks
    std::int64_t tables = 0;       // tables built (one per plane, N and statistic)
};

class ThresholdRest {
  public:
    // A table's window is cut into quarters, and an undecided quarter into
    // quarters again, down to `max_depth` levels.
    explicit ThresholdRest(int max_depth) : max_depth_(max_depth) {}

    // Adds to `counts` the points of rects[0..n-1] that agree at 3.8414 and at
    // 6.6345, each rectangle at the N of its `sizes` bits. Every rectangle is
    // of plane `plane` of `batch`; `grid` gives the tile's h values.
    void count(const admixsweep::PlaneBatch& batch, std::int32_t plane,
               const admixsweep::TileGrid& grid, const admixsweep::GroupSizes& sizes,
               const admixsweep::PlacedRect* rects, std::int32_t n,
               admixsweep::KernelCounts& counts);

    ThresholdFigures figures;
    double table_seconds = 0, count_seconds = 0;

    static constexpr int kEdges = 3;
    struct Edges {
        double edge[kEdges];
        double side[kEdges + 1];
        int count;
    };

  private:
    // A statistic's side of one critical value along the value axis: the
    // segment r runs from start[r] to start[r + 1] (the last to `end`), and
    // every point whose value lies in it is on side[r] (+1 above, -1 below,
    // 0 undecided).
    struct Runs {
        std::vector<double> start, side;
        double end = 0;
    };
    struct Tables {
        Runs x1[2], x2[2];  // X1 over S, X2 over hm, at each critical value
        bool usable;
    };
    static bool edges(const Runs& runs, double lo, double hi, Edges& e);
    static double side_of(const Edges& e, double v);
    void tally_rect(const admixsweep::PlacedRect& q, const Edges (&e)[2][2], std::int64_t yes[2],
                    std::int64_t none[2]);
    void build(int statistic, const double* N, const char* want, const double* w0, const double* w1,
               std::int32_t count);
    void split(int statistic, double N, double lo, double hi, int depth, Runs* runs);

    int max_depth_;
    // The plane's terms and row and column tables.
    double term_[admixsweep::kPlaneTermCount] = {};
    std::vector<double> a_, a2_, th_, b_, b2_, uh_;
    double L_ = 0, U_ = 0;  // bounds on S + T
    std::vector<double> w0_, w1_, v0_, v1_;
    std::vector<char> want_;
    std::uint64_t undecided_[2] = {0, 0};  // the points tally_rect left undecided
    std::vector<Tables> tables_;
};

}  // namespace bench

#endif
