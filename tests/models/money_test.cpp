/*
 * Pins how amounts are rounded: roundMoney goes by the exact value the double holds,
 * roundMoneyNudged lifts values lying just under a half, and roundHalfAwayFromZero takes the
 * number of decimals. EXPECT_EQ allows no tolerance, so a result must be the very double its
 * literal denotes.
 */
#include "core/utils/money.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

TEST(Money, ExactValueRoundsHalfAwayFromZero) {
  const struct {
    double amount;
    double rounded;
  } cases[] = {
      {0.125, 0.13},    // an exact tie: away from zero, where printf gives 0.12
      {-0.125, -0.13},
      {0.375, 0.38},
      {2.5, 2.5},
      {1.005, 1.00},    // stored as 1.00499999999999989...
      {2.675, 2.67},    // stored as 2.67499999999999982...
      {1.115, 1.11},    // 1.115 * 100 rounds onto 111.5 although the stored value lies below the half
      {-1.115, -1.11},
      {10.004999, 10.0},
      {19.999, 20.0},
      {-0.001, 0.0},
      {123456789.125, 123456789.13},
  };
  for (const auto& c : cases) EXPECT_EQ(roundMoney(c.amount), c.rounded) << c.amount;
  // -0.0 == 0.0 holds, so the -0.001 row above would accept a negative zero; the sign bit needs
  // its own check.
  EXPECT_FALSE(std::signbit(roundMoney(-0.001)));
}

// 1.005 is stored just below the half: roundMoney gives 1.00 for it, this variant 1.01, while
// 1.004 still goes down to 1.0.
TEST(Money, LineRoundingNudgesNearTiesUp) {
  const struct {
    double amount;
    double rounded;
  } cases[] = {
      {1.005, 1.01}, {2.675, 2.68}, {1.115, 1.12}, {0.125, 0.13}, {-1.005, -1.01},
      {-0.125, -0.13}, {1.004, 1.0}, {3.14159, 3.14}, {0.0, 0.0},
  };
  for (const auto& c : cases) EXPECT_EQ(roundMoneyNudged(c.amount), c.rounded) << c.amount;
}

TEST(Money, OtherPlacesAndValuesWithoutDecimalsLeft) {
  EXPECT_EQ(roundHalfAwayFromZero(2.5, 0), 3.0);
  EXPECT_EQ(roundHalfAwayFromZero(-2.5, 0), -3.0);
  EXPECT_EQ(roundHalfAwayFromZero(0.0625, 3), 0.063);
  EXPECT_EQ(roundHalfAwayFromZero(1e300, 2), 1e300);
  EXPECT_TRUE(std::isnan(roundMoney(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_EQ(roundMoney(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
}

}  // namespace
