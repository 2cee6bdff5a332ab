#ifndef ADMIXSWEEP_PLANE_TERMS_H
#define ADMIXSWEEP_PLANE_TERMS_H

// The two-subpopulation model (model.h) taken apart by the level at which
// each of its quantities is fixed, for a sweep that visits a plane of h(1) x
// h(2) points at a time: u and the averaged penetrances per t, R per
// (g, theta), (1 - R) * p1 per p1, the set-1 terms per q1, the set-2,
// averaged-set and K terms per q2, the p2-dependent products per p2. What is
// left per point (h(1), h(2)) is
//   set k in {1, 2, m}: D = c + Rq * h, Jcase = D * A + Bp,
//   Jctrl = oneBp - D * A, with hm = t * h1 + u * h2;
//   pA = (Jcase1 * t + Jcase2 * u) / K, pU = (Jctrl1 * t + Jctrl2 * u) / oneK,
//   qA = Jcase_m / Km, qU = Jctrl_m / oneKm.
// Every quantity is formed by the same operations in the same order as
// evaluate_model forms it, so the statistics are the literal ones bit for bit.
//
// The functions are inline: the sweep calls them in its inner loops, once per
// value of each level, and inlined there they cost what the loops' own code
// did.

#include <cmath>

#include "driver/input/params.h"
#include "driver/model/derived_bounds.h"

namespace admixsweep {

// The six penetrances of one pass through the outer levels.
struct Penetrances {
    double f0_1, f0_2, f1_1, f1_2, f2_1, f2_2;
};

// The quantities of one plane that the per-point evaluation reads:
//   set k in {1, 2, m}: c = ((1 - R) * p) * q, Rq = R * q, A, Bp = B * p,
//   oneBp = (1 - B) * p;
//   K = t * K(1) + u * K(2), oneK = 1 - K, Km = K(m), oneKm = 1 - K(m).
struct PlaneTerms {
    double t, u;
    double c1, Rq1, A1, Bp1, oneBp1;
    double c2, Rq2, A2, Bp2, oneBp2;
    double cm, Rqm, Am, Bpm, oneBpm;
    double K, oneK, Km, oneKm;
};

// R = pow(1 - theta, g): the share of the marker-risk association left after
// g generations at recombination fraction theta.
inline double ld_retention(double g, double theta) {
    return std::pow(1 - theta, g);
}

// The terms of a population parameter set that depend on q and the
// penetrances only.
struct RiskTerms {
    double A, B, K;
};

inline RiskTerms risk_terms(double q, double f0, double f1, double f2) {
    RiskTerms r;
    r.A = (f2 - f1) * q + (f1 - f0) * (1 - q);
    r.B = f1 * q + (1 - q) * f0;
    r.K = f2 * q * q + 2 * f1 * q * (1 - q) + (1 - q) * f0 * (1 - q);
    return r;
}

// Level t: u = 1 - t and the averaged penetrances; writes s.t and s.u.
struct TLevel {
    double t, u, f0m, f1m, f2m;
};

inline TLevel t_level(double t, const Penetrances& f, PlaneTerms& s) {
    const double u = 1 - t;
    s.t = t;
    s.u = u;
    return {t, u, t * f.f0_1 + u * f.f0_2, t * f.f1_1 + u * f.f1_2, t * f.f2_1 + u * f.f2_2};
}

// Level p1 at 1 - R = `omR`: (1 - R) * p1 and the bounds of p2 in `table`.
struct P1Level {
    double p1, omRp1;
    DerivedBounds p2;
};

inline P1Level p1_level(double p1, double omR, const ParamTable& table) {
    return {p1, omR * p1, derived_bounds(table[kP2 - 1], table[kP1 - 1], p1)};
}

// Level q1: the terms of set 1 (writes c1, Rq1, A1, Bp1, oneBp1) and the
// bounds of q2 in `table`.
struct Q1Level {
    double q1;
    RiskTerms r1;
    DerivedBounds q2;
};

inline Q1Level q1_level(double q1, const P1Level& p, double R, const Penetrances& f,
                        const ParamTable& table, PlaneTerms& s) {
    const RiskTerms r1 = risk_terms(q1, f.f0_1, f.f1_1, f.f2_1);
    s.c1 = p.omRp1 * q1;
    s.Rq1 = R * q1;
    s.A1 = r1.A;
    s.Bp1 = r1.B * p.p1;
    s.oneBp1 = (1 - r1.B) * p.p1;
    return {q1, r1, derived_bounds(table[kQ2 - 1], table[kQ1 - 1], q1)};
}

// Level q2: the terms of set 2 and of the averaged set that do not depend on
// p2, and the prevalences (writes Rq2, A2, Rqm, Am, K, oneK, Km, oneKm).
struct Q2Level {
    double q2, qm;
    RiskTerms r2, rm;
};

inline Q2Level q2_level(double q2, const TLevel& t, const Q1Level& q, double R,
                        const Penetrances& f, PlaneTerms& s) {
    const double qm = t.t * q.q1 + t.u * q2;
    const RiskTerms r2 = risk_terms(q2, f.f0_2, f.f1_2, f.f2_2);
    const RiskTerms rm = risk_terms(qm, t.f0m, t.f1m, t.f2m);
    s.Rq2 = R * q2;
    s.A2 = r2.A;
    s.Rqm = R * qm;
    s.Am = rm.A;
    s.K = t.t * q.r1.K + t.u * r2.K;
    s.oneK = 1 - s.K;
    s.Km = rm.K;
    s.oneKm = 1 - rm.K;
    return {q2, qm, r2, rm};
}

// Level p2: the products with p2 and with the averaged marker frequency
// (writes c2, Bp2, oneBp2, cm, Bpm, oneBpm). After it every term of `s` is
// that of the plane.
inline void p2_level(double p2, const TLevel& t, const P1Level& p, const Q2Level& q, double omR,
                     PlaneTerms& s) {
    const double pm = t.t * p.p1 + t.u * p2;
    s.c2 = omR * p2 * q.q2;
    s.Bp2 = q.r2.B * p2;
    s.oneBp2 = (1 - q.r2.B) * p2;
    s.cm = omR * pm * q.qm;
    s.Bpm = q.rm.B * pm;
    s.oneBpm = (1 - q.rm.B) * pm;
}

}  // namespace admixsweep

#endif
