#ifndef ADMIXSWEEP_MODEL_H
#define ADMIXSWEEP_MODEL_H

namespace admixsweep {

// The current values of one grid point that the model reads (N is not used by
// the model; it goes straight to the statistics).
struct ModelPoint {
    double t, g, theta;
    double p1, q1, p2, q2;
    double f0_1, f1_1, f2_1, f0_2, f1_2, f2_2;
    double h1, h2;
};

// Marker allele frequencies among cases (A) and controls (U): pA, pU in the
// population mixed from subpopulation 1 (share t) and 2 (share 1 - t); qA, qU
// in the homogeneous population with the share-weighted average parameters.
struct CaseControl {
    double pA, pU, qA, qU;
};

// Evaluates the two-subpopulation model literally, every formula in its
// written order (R = pow(1 - theta, g) included). Nothing is checked or
// clamped: out-of-range inputs give infinities or NaNs by IEEE arithmetic.
CaseControl evaluate_model(const ModelPoint& x);

}  // namespace admixsweep

#endif
