#include "driver/model/model.h"

#include <cmath>

namespace admixsweep {

namespace {

// The per-set quantities of one population parameter set.
struct SetTerms {
    double K, Jcase, Jctrl;
};

SetTerms set_terms(double R, double p, double q, double h, double f0, double f1, double f2) {
    // D: marker-and-risk-allele haplotype frequency after g generations, moved
    // from q*h toward p*q by the factor R.
    double D = (1 - R) * p * q + R * q * h;
    double A = (f2 - f1) * q + (f1 - f0) * (1 - q);
    double B = f1 * q + (1 - q) * f0;
    // Prevalence under Hardy-Weinberg genotype proportions.
    double K = f2 * q * q + 2 * f1 * q * (1 - q) + (1 - q) * f0 * (1 - q);
    double Jcase = D * A + B * p;
    double Jctrl = (1 - B) * p - D * A;
    return {K, Jcase, Jctrl};
}

}  // namespace

CaseControl evaluate_model(const ModelPoint& x) {
    const double t = x.t;
    const double u = 1 - t;
    double f0m = t * x.f0_1 + u * x.f0_2;
    double f1m = t * x.f1_1 + u * x.f1_2;
    double f2m = t * x.f2_1 + u * x.f2_2;
    double pm = t * x.p1 + u * x.p2;
    double qm = t * x.q1 + u * x.q2;
    double hm = t * x.h1 + u * x.h2;
    double R = std::pow(1 - x.theta, x.g);

    SetTerms s1 = set_terms(R, x.p1, x.q1, x.h1, x.f0_1, x.f1_1, x.f2_1);
    SetTerms s2 = set_terms(R, x.p2, x.q2, x.h2, x.f0_2, x.f1_2, x.f2_2);
    SetTerms sm = set_terms(R, pm, qm, hm, f0m, f1m, f2m);

    double K = t * s1.K + u * s2.K;
    CaseControl out;
    out.pA = (s1.Jcase * t + s2.Jcase * u) / K;
    out.pU = (s1.Jctrl * t + s2.Jctrl * u) / (1 - K);
    out.qA = sm.Jcase / sm.K;
    out.qU = sm.Jctrl / (1 - sm.K);
    return out;
}

}  // namespace admixsweep
