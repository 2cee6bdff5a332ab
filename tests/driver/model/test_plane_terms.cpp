// The model taken apart by level (plane_terms.h): a plane's terms, finished
// per point as the sweep's kernel finishes them, give the literal model's
// frequencies bit for bit.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

#include "driver/model/model.h"
#include "driver/model/plane_terms.h"
#include "support/rng.h"

namespace {

using admixsweep::CaseControl;
using admixsweep::ModelPoint;
using admixsweep::PlaneTerms;

std::uint64_t bits(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// The frequencies of point (h1, h2) from the plane's terms, in the order the
// kernel forms them (kernel_plane.h).
CaseControl finish_point(const PlaneTerms& s, double h1, double h2) {
    const double D1 = s.c1 + s.Rq1 * h1;
    const double D2 = s.c2 + s.Rq2 * h2;
    const double hm = s.t * h1 + s.u * h2;
    const double Dm = s.cm + s.Rqm * hm;
    const double Jcase1 = D1 * s.A1 + s.Bp1, Jctrl1 = s.oneBp1 - D1 * s.A1;
    const double Jcase2 = D2 * s.A2 + s.Bp2, Jctrl2 = s.oneBp2 - D2 * s.A2;
    const double Jcasem = Dm * s.Am + s.Bpm, Jctrlm = s.oneBpm - Dm * s.Am;
    return {(Jcase1 * s.t + Jcase2 * s.u) / s.K, (Jctrl1 * s.t + Jctrl2 * s.u) / s.oneK,
            Jcasem / s.Km, Jctrlm / s.oneKm};
}

// The plane of point x, formed level by level as the sweep forms it.
PlaneTerms plane_of(const ModelPoint& x) {
    const admixsweep::Penetrances f = {x.f0_1, x.f0_2, x.f1_1, x.f1_2, x.f2_1, x.f2_2};
    admixsweep::ParamTable table{};  // the bounds of p2 and q2 are not read here
    PlaneTerms s;
    const admixsweep::TLevel t = admixsweep::t_level(x.t, f, s);
    const double R = admixsweep::ld_retention(x.g, x.theta);
    const double omR = 1 - R;
    const admixsweep::P1Level p = admixsweep::p1_level(x.p1, omR, table);
    const admixsweep::Q1Level q1 = admixsweep::q1_level(x.q1, p, R, f, table, s);
    const admixsweep::Q2Level q2 = admixsweep::q2_level(x.q2, t, q1, R, f, s);
    admixsweep::p2_level(x.p2, t, p, q2, omR, s);
    return s;
}

void expect_literal(const ModelPoint& x, const char* label) {
    const CaseControl want = admixsweep::evaluate_model(x);
    const CaseControl got = finish_point(plane_of(x), x.h1, x.h2);
    EXPECT_EQ(bits(got.pA), bits(want.pA)) << label;
    EXPECT_EQ(bits(got.pU), bits(want.pU)) << label;
    EXPECT_EQ(bits(got.qA), bits(want.qA)) << label;
    EXPECT_EQ(bits(got.qU), bits(want.qU)) << label;
}

ModelPoint random_point(admixsweep_test::Rng& rng) {
    auto u = [&] { return rng.uniform(); };
    ModelPoint x;
    x.t = u();
    x.g = 1 + 40 * u();
    x.theta = 0.5 * u();
    x.p1 = u(), x.q1 = u(), x.p2 = u(), x.q2 = u();
    x.f0_1 = u(), x.f1_1 = u(), x.f2_1 = u(), x.f0_2 = u(), x.f1_2 = u(), x.f2_2 = u();
    x.h1 = u(), x.h2 = u();
    return x;
}

TEST(PlaneTerms, RandomPointsGiveTheLiteralModel) {
    admixsweep_test::Rng rng{31};
    for (int i = 0; i < 20000; ++i) expect_literal(random_point(rng), "random");
}

// Points where rounding or a special value would show a term formed in
// another order or at the wrong level.
TEST(PlaneTerms, EdgePointsGiveTheLiteralModel) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* label;
        void (*change)(ModelPoint&, double nan, double inf);
    };
    const Case cases[] = {
        {"t = 0", [](ModelPoint& x, double, double) { x.t = 0; }},
        {"t = 1", [](ModelPoint& x, double, double) { x.t = 1; }},
        {"theta = 0 (R = 1)", [](ModelPoint& x, double, double) { x.theta = 0; }},
        {"theta = 1 (R = 0)", [](ModelPoint& x, double, double) { x.theta = 1; }},
        {"g = 0", [](ModelPoint& x, double, double) { x.g = 0; }},
        {"q = 0 and 1", [](ModelPoint& x, double, double) { x.q1 = 0, x.q2 = 1; }},
        {"no risk (K = 0)",
         [](ModelPoint& x, double, double) {
             x.f0_1 = x.f1_1 = x.f2_1 = x.f0_2 = x.f1_2 = x.f2_2 = 0;
         }},
        {"certain risk (1 - K = 0)",
         [](ModelPoint& x, double, double) {
             x.f0_1 = x.f1_1 = x.f2_1 = x.f0_2 = x.f1_2 = x.f2_2 = 1;
         }},
        {"p2 a NaN", [](ModelPoint& x, double nan, double) { x.p2 = nan; }},
        {"g infinite", [](ModelPoint& x, double, double inf) { x.g = inf; }},
        {"out of range", [](ModelPoint& x, double, double) { x.t = 1.7, x.q1 = -0.3; }},
    };
    admixsweep_test::Rng rng{7};
    for (const Case& c : cases)
        for (int i = 0; i < 200; ++i) {
            ModelPoint x = random_point(rng);
            c.change(x, nan, inf);
            expect_literal(x, c.label);
        }
}

}  // namespace
