// The decisions of the discount rule list and page, the loyalty tiers and the discounts dashboard: a
// rule's badge and dates against the clock, the list's search, the tiers' order, ranges and colours, the
// tier form's checks and body, and the dashboard's figures and tile layout.
#include <gtest/gtest.h>

#include <cstdlib>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/utils/date_time.hpp"
#include "core/utils/price_formatter.hpp"
#include "screens/promotions/discount_pages_rules.hpp"

namespace {

using json = nlohmann::json;

// Fixes the time zone before each test so that dates written without an offset mean the same
// instant on whichever machine runs them.
class DiscountPagesRules : public ::testing::Test {
 protected:
  // Local dates read in one fixed zone, away from UTC.
  void SetUp() override {
    // The last argument replaces a TZ already set in the environment, and tzset makes the C
    // library take it up before a date is read.
    setenv("TZ", "Africa/Blantyre", 1);
    tzset();
  }
  // Dereferences the parsed optional unchecked, so pass only text that parses as an ISO timestamp.
  static Timestamp at(const char* text) { return *parseIsoTimestamp(text); }
};

// The end date outranks the switch: a rule past its end is "Expired" whether on or off, and only
// then does the flag choose between "Active" and "Inactive". An end equal to the clock has not
// passed, and a start date still ahead changes nothing.
TEST_F(DiscountPagesRules, ARuleBadgeFollowsItsEndAndItsSwitch) {
  const Timestamp now = at("2024-05-10T12:00:00");
  struct Case {
    json rule;
    const char* badge;
  } cases[] = {
      {{{"is_active", true}, {"end_date", "2024-05-09T23:59:00"}}, "Expired"},  // still on, but over
      {{{"is_active", false}, {"end_date", "2024-05-09T10:00:00"}}, "Expired"},
      {{{"is_active", true}, {"start_date", "2024-05-11T00:00:00"}}, "Active"},  // upcoming shows active
      {{{"is_active", true}, {"end_date", "2024-05-10T12:00:00"}}, "Active"},    // ends now: not before now
      {{{"is_active", "yes"}}, "Active"},
      {{{"is_active", false}}, "Inactive"},
      {{{"end_date", "not a date"}}, "Inactive"},
  };
  // The label is a C string, so it is compared by its characters and not its address. The dumped
  // rule in the message tells which row failed.
  for (const auto& c : cases) {
    EXPECT_STREQ(promotionBadgeLabel(promotionBadge(c.rule, now)), c.badge) << c.rule.dump();
  }
}

TEST_F(DiscountPagesRules, DatesLineAndLongDates) {
  // The years stand on both sides even when they are equal, and the time of day is dropped.
  EXPECT_EQ(promotionDatesLine(json{{"start_date", "2024-05-01T00:00:00"}, {"end_date", "2024-06-30T23:59:00"}}),
            "1 May 2024 - 30 Jun 2024");
  // A missing start leaves its side blank but keeps the dash, while a null end is spelled out as
  // "No end date". Only a rule with neither date gives no line at all.
  EXPECT_EQ(promotionDatesLine(json{{"end_date", "2024-06-30"}}), " - 30 Jun 2024");
  EXPECT_EQ(promotionDatesLine(json{{"start_date", "2024-05-01"}, {"end_date", nullptr}}), "1 May 2024 - No end date");
  EXPECT_EQ(promotionDatesLine(json{{"start_date", nullptr}}), std::nullopt);
  EXPECT_EQ(promotionLongDate("2024-03-02T00:00:00"), "March 2, 2024");
  // Null and unreadable text give the same "Not set", so a bad date from the server never reaches
  // the page as it stands.
  EXPECT_EQ(promotionLongDate(nullptr), "Not set");
  EXPECT_EQ(promotionLongDate("soon"), "Not set");
}

TEST_F(DiscountPagesRules, SearchMatchesNameOrCodeInAnyCaseWithoutTrimming) {
  const std::vector<json> rows{{{"name", "Summer Sale"}, {"code", "SUN5"}},
                               {{"name", "Staff"}, {"code", nullptr}},
                               {{"code", "WINTER"}}};
  // Joins the codes of the matching rows in order. Dumping the json keeps a null code visible as
  // null, where reading it as a string would throw.
  auto names = [&](const std::string& search) {
    std::string shown;
    for (const auto& row : promotionsMatching(rows, search)) shown += row.value("code", json()).dump() + ";";
    return shown;
  };
  // An empty search keeps every row, including the one without a name and the one whose code is
  // null.
  EXPECT_EQ(names(""), "\"SUN5\";null;\"WINTER\";");
  EXPECT_EQ(names("sum"), "\"SUN5\";");
  EXPECT_EQ(names("sun"), "\"SUN5\";");
  EXPECT_EQ(names("WiN"), "\"WINTER\";");
  // The blank counts as part of the search: " sale" occurs inside "Summer Sale", but "sale " does
  // not, since the name ends there.
  EXPECT_EQ(names(" sale"), "\"SUN5\";");
  EXPECT_EQ(names("sale "), "");
}

TEST_F(DiscountPagesRules, TiersSortByPointsWithRangesAndColours) {
  // The minimum of the second tier is the text "0", so the sort must compare points as numbers.
  // The ranges need this order, because a tier's upper bound is the minimum of the tier after it.
  const auto tiers = sortedLoyaltyTiers({{{"minimum_points", 5000}}, {{"minimum_points", "0"}}, {{"minimum_points", 1000}}});
  ASSERT_EQ(tiers.size(), 3u);
  EXPECT_EQ(loyaltyTierRange(tiers, 0), "0 pts - 1,000 pts");
  EXPECT_EQ(loyaltyTierRange(tiers, 1), "1,000 pts - 5,000 pts");
  // The last tier has no successor to bound it, so its range is open. A list of one tier is
  // therefore open as well.
  EXPECT_EQ(loyaltyTierRange(tiers, 2), "5,000 pts+");
  EXPECT_EQ(loyaltyTierRange({{{"minimum_points", 0}}}, 0), "0 pts+");
  EXPECT_EQ(loyaltyTierColour(0), ui::Color::rgb(0xCD7F32));
  EXPECT_EQ(loyaltyTierColour(1), ui::Color::rgb(0xC0C0C0));
  EXPECT_EQ(loyaltyTierColour(2), ui::Color::rgb(0xFFD700));
  EXPECT_EQ(loyaltyTierColour(3), ui::Color::rgb(0x00BFFF));
  // Four colours repeat by position, so index 4 takes the colour of index 0.
  EXPECT_EQ(loyaltyTierColour(4), ui::Color::rgb(0xCD7F32));
  EXPECT_EQ(withThousands(1500000), "1,500,000");
  EXPECT_EQ(withThousands(999), "999");
  // The sign is not counted as a digit: -1234 groups to -1,234, and a negative number of three
  // digits would get no separator.
  EXPECT_EQ(withThousands(-1234), "-1,234");
  // The formatter's settings are shared by the whole process, so the defaults are put back once
  // the check is done, or later tests would group digits with a dot.
  PriceFormatter::configure({.thousandsSeparator = ".", .decimalSeparator = ","});
  EXPECT_EQ(withThousands(1500000), "1.500.000") << "points as the business groups digits";
  PriceFormatter::configure();
}

TEST_F(DiscountPagesRules, TierFormGivesTheSevenKeysOrTheFirstProblem) {
  // Valid input at its edges: a padded name, grouped points, the largest discount and a spend of
  // zero.
  const LoyaltyTierInput good{.name = " Gold ", .minimumPoints = "1,000", .discountPercentage = "100",
                              .pointsMultiplier = "1.5", .minimumSpent = "0"};
  const auto body = loyaltyTierBody(good);
  ASSERT_TRUE(std::holds_alternative<json>(body));
  // Comparing whole objects also fails on an extra or missing key. The two flags were not set in
  // the input, so they show its defaults: no free shipping, and active.
  EXPECT_EQ(std::get<json>(body), (json{{"name", "Gold"}, {"minimum_points", 1000}, {"minimum_spent", 0.0},
                                        {"discount_percentage", 100.0}, {"points_multiplier", 1.5},
                                        {"free_shipping", false}, {"is_active", true}}));
  // Each row breaks one field only, so the message names that field's check whatever order the
  // checks run in. Points must be whole, so "12.5" fails there although the discount takes
  // decimals.
  struct Case {
    LoyaltyTierInput input;
    const char* message;
  } cases[] = {
      {{.name = "  ", .minimumPoints = "10", .discountPercentage = "5"}, "Tier name is required."},
      {{.name = "A", .minimumPoints = "12.5", .discountPercentage = "5"}, "Minimum points must be zero or greater."},
      {{.name = "A", .minimumPoints = "", .discountPercentage = "5"}, "Minimum points must be zero or greater."},
      {{.name = "A", .minimumPoints = "-1", .discountPercentage = "5"}, "Minimum points must be zero or greater."},
      {{.name = "A", .minimumPoints = "0", .discountPercentage = "5", .minimumSpent = ""}, "Minimum spend must be zero or greater."},
      {{.name = "A", .minimumPoints = "0", .discountPercentage = "100.5"}, "Discount must be between 0 and 100%."},
      {{.name = "A", .minimumPoints = "0", .discountPercentage = "ten"}, "Discount must be between 0 and 100%."},
      {{.name = "A", .minimumPoints = "0", .discountPercentage = "0", .pointsMultiplier = "0"},
       "Points multiplier must be greater than zero."},
  };
  for (const auto& c : cases) {
    const auto result = loyaltyTierBody(c.input);
    // Stops here when a body came back instead of a message, since std::get on the wrong
    // alternative throws.
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.message;
    EXPECT_EQ(std::get<std::string>(result), c.message);
  }
  // A stored tier's texts, with the fallbacks of a missing multiplier, spend and flags.
  const LoyaltyTierInput stored = loyaltyTierInputOf({{"name", "Silver"}, {"minimum_points", 500}, {"discount_percentage", 2.5}});
  // Figures become text without padding zeros, so 500 stays "500" and 2.5 stays "2.5" when the
  // form is filled.
  EXPECT_EQ(stored.minimumPoints, "500");
  EXPECT_EQ(stored.discountPercentage, "2.5");
  EXPECT_EQ(stored.pointsMultiplier, "1");
  EXPECT_EQ(stored.minimumSpent, "0");
  // A tier stored without the flag counts as active, so saving an untouched form does not switch
  // it off.
  EXPECT_TRUE(stored.isActive);
  EXPECT_FALSE(stored.freeShipping);

  // Where the business writes decimals with a comma, the tier's figures are typed and shown that way.
  PriceFormatter::configure({.thousandsSeparator = ".", .decimalSeparator = ","});
  // The dot now groups and the comma marks decimals: "1.000" is one thousand points, not one, and
  // "1.250,5" is 1250.5. The body still carries plain json numbers.
  const auto comma = loyaltyTierBody({.name = "Gold", .minimumPoints = "1.000", .discountPercentage = "2,5",
                                      .pointsMultiplier = "1,5", .minimumSpent = "1.250,5"});
  ASSERT_TRUE(std::holds_alternative<json>(comma));
  EXPECT_EQ(std::get<json>(comma)["minimum_points"], 1000);
  EXPECT_EQ(std::get<json>(comma)["discount_percentage"], 2.5);
  EXPECT_EQ(std::get<json>(comma)["points_multiplier"], 1.5);
  EXPECT_EQ(std::get<json>(comma)["minimum_spent"], 1250.5);
  EXPECT_EQ(loyaltyTierInputOf({{"discount_percentage", 2.5}}).discountPercentage, "2,5");
  PriceFormatter::configure();
}

TEST_F(DiscountPagesRules, DashboardFiguresAndTiles) {
  const json stats{{"active_promotions", 3}, {"scheduled_promotions", nullptr}};
  // A null count and an absent one both read as zero, so a tile always has a figure to show.
  EXPECT_EQ(dashboardCount(stats, "active_promotions"), "3");
  EXPECT_EQ(dashboardCount(stats, "scheduled_promotions"), "0");
  EXPECT_EQ(dashboardCount(stats, "total_promotion_uses_today"), "0");
  EXPECT_DOUBLE_EQ(dashboardNumber("1250.5"), 1250.5);
  // Grouped text is not accepted here and gives 0, unlike discountNumber, which reads "1,234.5" as
  // 1234.5.
  EXPECT_DOUBLE_EQ(dashboardNumber("1,250.5"), 0);
  EXPECT_DOUBLE_EQ(dashboardNumber(12), 12);
  EXPECT_DOUBLE_EQ(dashboardNumber(nullptr), 0);
  EXPECT_EQ(dashboardTilesPerLine(1200), 4);
  EXPECT_EQ(dashboardTilesPerLine(800), 2);
  EXPECT_EQ(dashboardTilesPerLine(400), 1);
  // Gaps of 12 lie between tiles only: four tiles have three gaps, so (1200 - 36) / 4 = 291, and
  // two have one, so (800 - 12) / 2 = 394. A single tile takes the full width.
  EXPECT_DOUBLE_EQ(dashboardTileWidth(1200), (1200 - 36) / 4.0);
  EXPECT_DOUBLE_EQ(dashboardTileWidth(800), (800 - 12) / 2.0);
  EXPECT_DOUBLE_EQ(dashboardTileWidth(400), 400);
}

}  // namespace
