#include "driver/model/grid.h"
#include "driver/model/model.h"
#include "driver/model/stats.h"
#include "driver/engine/sweep.h"

namespace admixsweep {

namespace {

// Raises the low of an entry to v: the larger of the two, kept for the rest of
// the sweep.
void raise_low(ParamRange& range, double v) {
    range.low = dmax_by_dmin(range.low, v);
}

double value_at(const ParamRange& r, std::int32_t i) {
    return grid_value(r.low, r.high, i, r.count);
}

}  // namespace

Counts sweep_reference(ParamTable& P) {
    Counts counts;
    ParamRange& e1 = P[kT - 1];
    ParamRange& e2 = P[kG - 1];
    ParamRange& e3 = P[kTheta - 1];
    ParamRange& e4 = P[kN - 1];
    ParamRange& e5 = P[kP1 - 1];
    ParamRange& e6 = P[kQ1 - 1];
    ParamRange& e7 = P[kP2 - 1];
    ParamRange& e8 = P[kQ2 - 1];
    ParamRange& e9 = P[kF0_1 - 1];
    ParamRange& e10 = P[kF1_1 - 1];
    ParamRange& e11 = P[kF2_1 - 1];
    ParamRange& e12 = P[kF0_2 - 1];
    ParamRange& e13 = P[kF1_2 - 1];
    ParamRange& e14 = P[kF2_2 - 1];
    ParamRange& e15 = P[kH1 - 1];
    ParamRange& e16 = P[kH2 - 1];

    ModelPoint x;
    for (std::int32_t i1 = 1; i1 <= e9.count; ++i1) {
        x.f0_1 = value_at(e9, i1);
        raise_low(e10, x.f0_1);
        for (std::int32_t i2 = 1; i2 <= e12.count; ++i2) {
            x.f0_2 = value_at(e12, i2);
            raise_low(e13, x.f0_2);
            for (std::int32_t i3 = 1; i3 <= e10.count; ++i3) {
                x.f1_1 = value_at(e10, i3);
                raise_low(e11, x.f1_1);
                for (std::int32_t i4 = 1; i4 <= e13.count; ++i4) {
                    x.f1_2 = value_at(e13, i4);
                    raise_low(e14, x.f1_2);
                    for (std::int32_t i5 = 1; i5 <= e11.count; ++i5) {
                        x.f2_1 = value_at(e11, i5);
                        for (std::int32_t i6 = 1; i6 <= e14.count; ++i6) {
                            x.f2_2 = value_at(e14, i6);
                            for (std::int32_t i7 = 1; i7 <= e1.count; ++i7) {
                                x.t = value_at(e1, i7);
                                for (std::int32_t i8 = 1; i8 <= e2.count; ++i8) {
                                    x.g = value_at(e2, i8);
                                    for (std::int32_t i9 = 1; i9 <= e3.count; ++i9) {
                                        x.theta = value_at(e3, i9);
                                        for (std::int32_t i10 = 1; i10 <= e4.count; ++i10) {
                                            const double N = value_at(e4, i10);
                                            for (std::int32_t i11 = 1; i11 <= e5.count; ++i11) {
                                                x.p1 = value_at(e5, i11);
                                                const double p2lo = -dmin(-e7.low * x.p1, -e5.low);
                                                const double p2hi = dmin(e7.high * x.p1, e5.high);
                                                for (std::int32_t i12 = 1; i12 <= e7.count; ++i12) {
                                                    x.p2 = grid_value(p2lo, p2hi, i12, e7.count);
                                                    for (std::int32_t i13 = 1; i13 <= e6.count;
                                                         ++i13) {
                                                        x.q1 = value_at(e6, i13);
                                                        const double q2lo =
                                                            -dmin(-e8.low * x.q1, -e6.low);
                                                        const double q2hi =
                                                            dmin(e8.high * x.q1, e6.high);
                                                        for (std::int32_t i14 = 1; i14 <= e8.count;
                                                             ++i14) {
                                                            x.q2 = grid_value(q2lo, q2hi, i14,
                                                                              e8.count);
                                                            for (std::int32_t i15 = 1;
                                                                 i15 <= e15.count; ++i15) {
                                                                x.h1 = value_at(e15, i15);
                                                                for (std::int32_t i16 = 1;
                                                                     i16 <= e16.count; ++i16) {
                                                                    x.h2 = value_at(e16, i16);
                                                                    CaseControl f =
                                                                        evaluate_model(x);
                                                                    double X1 =
                                                                        allele_chisq(f.pA, f.pU, N);
                                                                    double X2 =
                                                                        allele_chisq(f.qA, f.qU, N);
                                                                    counts.at5 += discordant(
                                                                        X1, X2, kThreshold5);
                                                                    counts.at1 += discordant(
                                                                        X1, X2, kThreshold1);
                                                                }
                                                            }
                                                        }
                                                    }
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    return counts;
}

}  // namespace admixsweep
