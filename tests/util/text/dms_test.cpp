// Degrees split into degrees, minutes and seconds, with the carry near 60 seconds.

#include <gtest/gtest.h>

#include <cmath>

#include "util/text/dms.h"

TEST(DegreesToDms, SplitsAndCarries) {
    struct Case {
        double angle;
        int degrees, minutes;
        double seconds;
    };
    const Case cases[] = {
        {10.9999999999, 11, 0, 0.0},  // seconds within 1e-6 of 60 carry up to the degrees
        {29.5, 29, 30, 0.0},
        {-12.25, 12, 15, 0.0},        // the sign is dropped
        {0.0, 0, 0, 0.0},
        {51.4779, 51, 28, 40.44},
        {-0.5125, 0, 30, 45.0},
        {179.99999999999, 180, 0, 0.0},
        {45.01666666666, 45, 1, 0.0},  // carry into the minutes only
    };
    for (const Case& c : cases) {
        int d = -1, m = -1;
        double s = -1;
        EXPECT_TRUE(degreesToDms(c.angle, d, m, s));
        EXPECT_EQ(d, c.degrees) << c.angle;
        EXPECT_EQ(m, c.minutes) << c.angle;
        EXPECT_NEAR(s, c.seconds, 1e-6) << c.angle;
    }
}

// An angle read from a file may be anything: what an int cannot hold is refused, not cast.
TEST(DegreesToDms, RefusesWhatAnIntCannotHold) {
    const double cases[] = {std::nan(""), INFINITY, -INFINITY, 2147483647.0, -2147483648.0, 1e300};
    for (double angle : cases) {
        int d = -1, m = -1;
        double s = -1;
        EXPECT_FALSE(degreesToDms(angle, d, m, s)) << angle;
        EXPECT_EQ(d, -1);
        EXPECT_EQ(m, -1);
        EXPECT_EQ(s, -1);
    }
    int d = 0, m = 0;
    double s = 0;
    EXPECT_TRUE(degreesToDms(2147483646.5, d, m, s));
    EXPECT_EQ(d, 2147483646);
    EXPECT_EQ(m, 30);
}
