#include <gtest/gtest.h>

#include "numlib/random.h"

namespace {

void set_state(int s1, int s2, int s3) {
    numlib::unirand_s1 = s1;
    numlib::unirand_s2 = s2;
    numlib::unirand_s3 = s3;
}

TEST(Unirand, FirstValuesFromDriverSeeds) {
    set_state(1, 2, 3);
    const double expected[] = {0.0338180246, 0.7774130619, 0.0305772351,
                               0.9334461672, 0.9677621480, 0.0956469588};
    double first = numlib::unirand();
    EXPECT_EQ(numlib::unirand_s1, 171);
    EXPECT_EQ(numlib::unirand_s2, 344);
    EXPECT_EQ(numlib::unirand_s3, 510);
    EXPECT_NEAR(first, expected[0], 5e-11);
    for (int i = 1; i < 6; ++i) EXPECT_NEAR(numlib::unirand(), expected[i], 5e-11) << i;
}

TEST(Unirand, AllZeroStateStaysZero) {
    set_state(0, 0, 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(numlib::unirand(), 0.0);
    EXPECT_EQ(numlib::unirand_s1 | numlib::unirand_s2 | numlib::unirand_s3, 0);
}

}  // namespace
