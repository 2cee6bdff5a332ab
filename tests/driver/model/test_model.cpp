#include <gtest/gtest.h>

#include <cmath>

#include "driver/model/model.h"

namespace {

using admixsweep::CaseControl;
using admixsweep::evaluate_model;
using admixsweep::ModelPoint;

ModelPoint base() {
    ModelPoint x;
    x.t = 0.3;
    x.g = 7.0;
    x.theta = 0.02;
    x.p1 = 0.25;
    x.q1 = 0.1;
    x.p2 = 0.4;
    x.q2 = 0.15;
    x.f0_1 = 0.01;
    x.f1_1 = 0.05;
    x.f2_1 = 0.2;
    x.f0_2 = 0.03;
    x.f1_2 = 0.04;
    x.f2_2 = 0.3;
    x.h1 = 0.7;
    x.h2 = 0.2;
    return x;
}

// Values from an independent transcription of the model in Python (IEEE
// doubles, same operation order), as exact hexadecimal literals.
TEST(Model, IndependentReferencePoints) {
    CaseControl r = evaluate_model(base());
    EXPECT_EQ(r.pA, 0x1.765b74bd632bcp-2);
    EXPECT_EQ(r.pU, 0x1.6b2721d7d1828p-2);
    EXPECT_EQ(r.qA, 0x1.6aa97068e157bp-2);
    EXPECT_EQ(r.qU, 0x1.6b8c9927a7285p-2);

    ModelPoint y = {0.65, 2.5, 0.11, 0.5,  0.3,  0.2,  0.05, 0.1,
                    0.2,  0.6, 0.05, 0.15, 0.25, 0.45, 0.9};
    r = evaluate_model(y);
    EXPECT_EQ(r.pA, 0x1.cf603c1ae24e8p-2);
    EXPECT_EQ(r.pU, 0x1.8ab049d7da497p-2);
    EXPECT_EQ(r.qA, 0x1.b90122e3a2995p-2);
    EXPECT_EQ(r.qU, 0x1.8ed67f987b01dp-2);
}

TEST(Model, OneSubpopulationOnly) {
    // t = 1: the averaged set is set 1 and the mixture is subpopulation 1.
    // t = 0: likewise with set 2. Equality is exact, not approximate.
    for (double t : {0.0, 1.0}) {
        ModelPoint x = base();
        x.t = t;
        CaseControl r = evaluate_model(x);
        EXPECT_EQ(r.qA, r.pA) << t;
        EXPECT_EQ(r.qU, r.pU) << t;
    }
}

TEST(Model, NoDecayWhenThetaOrGIsZero) {
    // R = 1: D = q*h, so with theta = 0 the value of g does not matter.
    ModelPoint a = base(), b = base();
    a.theta = 0.0;
    a.g = 3.0;
    b.theta = 0.0;
    b.g = 40.0;
    CaseControl ra = evaluate_model(a), rb = evaluate_model(b);
    EXPECT_EQ(ra.pA, rb.pA);
    EXPECT_EQ(ra.qU, rb.qU);
    ModelPoint c = base();
    c.g = 0.0;
    c.theta = 0.3;
    CaseControl rc = evaluate_model(c);
    EXPECT_EQ(rc.pA, evaluate_model(a).pA);
}

TEST(Model, EqualPenetrancesMakeMarkerIrrelevant) {
    // f0 = f1 = f2 in both sets: A = 0, so h has no effect and cases and
    // controls carry the marker at the population frequency.
    ModelPoint x = base();
    x.f0_1 = x.f1_1 = x.f2_1 = 0.1;
    x.f0_2 = x.f1_2 = x.f2_2 = 0.1;
    CaseControl r1 = evaluate_model(x);
    x.h1 = 0.05;
    x.h2 = 0.95;
    CaseControl r2 = evaluate_model(x);
    EXPECT_EQ(r1.pA, r2.pA);
    EXPECT_EQ(r1.qU, r2.qU);
    EXPECT_NEAR(r1.qA, 0.3 * 0.25 + 0.7 * 0.4, 1e-15);
}

TEST(Model, NoAssociationWhenHEqualsP) {
    // h = p in both sets: no linkage disequilibrium, whatever R is.
    ModelPoint x = base();
    x.h1 = x.p1;
    x.h2 = x.p2;
    CaseControl r1 = evaluate_model(x);
    x.g = 0.0;
    CaseControl r2 = evaluate_model(x);
    EXPECT_NEAR(r1.pA, r2.pA, 1e-15);
    EXPECT_NEAR(r1.qA, r2.qA, 1e-15);
}

TEST(Model, NonNumbersFlowThrough) {
    ModelPoint x = base();
    x.f0_1 = x.f1_1 = x.f2_1 = x.f0_2 = x.f1_2 = x.f2_2 = 0.0;
    CaseControl r = evaluate_model(x);
    EXPECT_TRUE(std::isnan(r.pA));  // 0/0: prevalence 0
    EXPECT_TRUE(std::isnan(r.qA));
    ModelPoint y = base();
    y.theta = 1.5;  // negative base, non-integer exponent
    y.g = 2.5;
    r = evaluate_model(y);
    EXPECT_TRUE(std::isnan(r.pA));
    EXPECT_TRUE(std::isnan(r.qU));
}

}  // namespace
