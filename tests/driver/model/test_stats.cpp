#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "driver/model/stats.h"

namespace {

using admixsweep::allele_chisq;
using admixsweep::discordant;
using admixsweep::kThreshold1;
using admixsweep::kThreshold5;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(AlleleChisq, ClosedForms) {
    // 60/40 against 40/60 of 100 alleles each: (ad-bc)^2*2N/(100^4) = 8.
    EXPECT_EQ(allele_chisq(0.6, 0.4, 100.0), 8.0);
    EXPECT_EQ(allele_chisq(0.3, 0.3, 500.0), 0.0);  // equal frequencies
    // The statistic scales with N for fixed frequencies.
    EXPECT_NEAR(allele_chisq(0.6, 0.4, 1000.0), 80.0, 1e-12);
    // Independent reference values (Python transcription).
    EXPECT_EQ(allele_chisq(0x1.765b74bd632bcp-2, 0x1.6b2721d7d1828p-2, 850.0),
              0x1.c4395ad5f0f29p-3);
    EXPECT_EQ(allele_chisq(0x1.cf603c1ae24e8p-2, 0x1.8ab049d7da497p-2, 850.0),
              0x1.f6bbeac90be94p+2);
    // No marker allele anywhere: a + b = 0, so 0/0.
    EXPECT_TRUE(std::isnan(allele_chisq(0.0, 0.0, 100.0)));
    EXPECT_TRUE(std::isnan(allele_chisq(kNaN, 0.2, 100.0)));
}

TEST(Discordant, CountingRule) {
    const struct {
        double X1, X2, threshold;
        bool expected;
    } cases[] = {
        {5.0, 3.0, kThreshold5, true},   // opposite sides
        {5.0, 3.0, kThreshold1, false},  // both below 6.6345
        {3.0, 5.0, kThreshold5, true},
        {10.0, 7.0, kThreshold1, false},         // both above
        {kThreshold5, 1.0, kThreshold5, false},  // product exactly 0
        {kThreshold5, kThreshold5, kThreshold5, false},
        {kNaN, 1.0, kThreshold5, true},  // NaN statistic
        {1.0, kNaN, kThreshold1, true},
        {INFINITY, kThreshold5, kThreshold5, true},  // inf * 0 is NaN
        {INFINITY, 1.0, kThreshold5, true},
        {INFINITY, INFINITY, kThreshold5, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(discordant(c.X1, c.X2, c.threshold), c.expected)
            << c.X1 << " " << c.X2 << " " << c.threshold;
}

}  // namespace
