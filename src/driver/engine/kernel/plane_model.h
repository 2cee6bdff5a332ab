#ifndef ADMIXSWEEP_PLANE_MODEL_H
#define ADMIXSWEEP_PLANE_MODEL_H

// The model of one vector of grid points: the four allele frequencies from the
// plane terms and h(1), h(2) (model), and the Pearson statistic of a pair of
// them at one N (chisq_c), in the literal order of operations (kernel_plane.h).
//
// Included by the plane kernel's entry sources only (kernel_entries.h, compiled
// once per instruction set): everything here has internal linkage in the
// variant's namespace (vector_ops.h).

#include "driver/engine/kernel/kernel_plane.h"
#include "driver/engine/kernel/vector_ops.h"

namespace admixsweep {
namespace ADMIXSWEEP_KERNEL_NS {
namespace {

struct Frequencies {
    vd pA, pU, qA, qU;
};

// The plane terms as vectors, indexed by PlaneTerm.
struct Terms {
    vd v[kPlaneTermCount];
};

// The numerators of pA, pU, qA and qU, in the fields of the same names: the
// frequencies before their one division each.
inline __attribute__((always_inline)) Frequencies numerators(const Terms& s, vd h1, vd h2) {
    const vd* x = s.v;
    vd DA1 = (x[kTermC1] + x[kTermRq1] * h1) * x[kTermA1];
    vd Jcase1 = DA1 + x[kTermBp1];
    vd Jctrl1 = x[kTermOneBp1] - DA1;
    vd DA2 = (x[kTermC2] + x[kTermRq2] * h2) * x[kTermA2];
    vd Jcase2 = DA2 + x[kTermBp2];
    vd Jctrl2 = x[kTermOneBp2] - DA2;
    vd hm = x[kTermT] * h1 + x[kTermU] * h2;
    vd DAm = (x[kTermCm] + x[kTermRqm] * hm) * x[kTermAm];
    Frequencies n;
    n.pA = Jcase1 * x[kTermT] + Jcase2 * x[kTermU];
    n.pU = Jctrl1 * x[kTermT] + Jctrl2 * x[kTermU];
    n.qA = DAm + x[kTermBpm];
    n.qU = x[kTermOneBpm] - DAm;
    return n;
}

// The frequencies of `n` (numerators above): each divided by its
// denominator, K, 1 - K, Km, 1 - Km.
inline __attribute__((always_inline)) Frequencies divided(const Frequencies& n, vd K, vd oneK,
                                                          vd Km, vd oneKm) {
    Frequencies f;
    f.pA = n.pA / K;
    f.pU = n.pU / oneK;
    f.qA = n.qA / Km;
    f.qU = n.qU / oneKm;
    return f;
}

inline __attribute__((always_inline)) Frequencies model(const Terms& s, vd h1, vd h2) {
    const vd* x = s.v;
    return divided(numerators(s, h1, h2), x[kTermK], x[kTermOneK], x[kTermKm], x[kTermOneKm]);
}

// Pearson chi-square of the allele-count table, as allele_chisq in stats.h:
// (N + N) * (a*d - b*c) * (a*d - b*c) / ((a + b) * (c + d) * (a + c) * (b + d))
// with a = x * N, b = y * N, c = (1 - x) * N, d = (1 - y) * N; the
// complements cx = 1 - x and cy = 1 - y come formed.
inline __attribute__((always_inline)) vd chisq_c(vd x, vd y, vd cx, vd cy, vd N, vd NN) {
    vd a = x * N;
    vd b = y * N;
    vd c = cx * N;
    vd d = cy * N;
    vd diff = a * d - b * c;
    return NN * diff * diff / ((a + b) * (c + d) * (a + c) * (b + d));
}

}  // namespace
}  // namespace ADMIXSWEEP_KERNEL_NS
}  // namespace admixsweep

#endif
