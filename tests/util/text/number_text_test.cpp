/*
 * Checks that number text loses nothing and that coordinate checks refuse values off the globe or
 * not finite.
 */
#include "util/text/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "util/text/geo_values.h"

TEST(NumberText, EveryValueReadsBackAsItself) {
    // The hard cases are the extremes and 0.1 + 0.2, which needs 17 significant digits to read
    // back as the same double.
    const double values[] = {0.0, -33.856784, 151.215297, 1e57, 1e100, -1e300, 5e-324,
                             std::numeric_limits<double>::max(), 0.1 + 0.2};
    for (double v : values) {
        const std::string text = numberToText(v);
        // The comparison is exact, so text rounded in its last digit fails.
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
        EXPECT_EQ(numberToWide(v), KvString(text.begin(), text.end()));
    }
    EXPECT_EQ(numberToText(std::numeric_limits<double>::infinity()), "inf");
    EXPECT_EQ(numberToText(std::nan("")), "nan");
}

TEST(GeoValues, OnlyFinitePlacesOnTheEarth) {
    struct Case { double lat, lon; bool ok; };
    const double inf = std::numeric_limits<double>::infinity();
    // The limits themselves are accepted: latitude 90 passes, 90.000001 does not.
    const Case cases[] = {{-33.85, 151.21, true}, {90, 180, true}, {-90, -180, true}, {95, 500, false},
                          {90.000001, 0, false}, {0, -180.5, false}, {inf, 0, false}, {0, std::nan(""), false}};
    for (const Case& c : cases) EXPECT_EQ(isGeographicPoint(c.lat, c.lon), c.ok) << c.lat << "," << c.lon;
    EXPECT_TRUE(isFiniteElevation(-430.5));
    EXPECT_FALSE(isFiniteElevation(inf));
    EXPECT_FALSE(isFiniteElevation(std::nan("")));
}
