// The texts and bodies of the customer insights screens: shares and counts in words, when a member last
// bought, the segment editor's fields, rules and checks, export names and a new referral's body.

#include <gtest/gtest.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "screens/customers/crm_rules.hpp"

namespace {

using json = nlohmann::json;
namespace cr = crm_rules;

// The digit separators set through PriceFormatter are shared state, so the test puts them back
// with an empty configure() before going on. The checks use EXPECT, which carries on after a
// failure, so that reset is still reached.
TEST(CrmRulesTest, SharesCountsAndPurchaseAgesReadAsWords) {
  // At least one decimal is kept, so 10 reads "10.0", while 4.25 keeps both of its decimals.
  EXPECT_EQ(cr::shareText(10), "10.0");
  EXPECT_EQ(cr::shareText(12.5), "12.5");
  EXPECT_EQ(cr::shareText(4.25), "4.25");
  EXPECT_EQ(cr::countText(1, "customer"), "1 customer");
  // Zero takes the plural; 1 is the singular case.
  EXPECT_EQ(cr::countText(0, "customer"), "0 customers");
  EXPECT_EQ(cr::countText(1234, "customer"), "1,234 customers");
  EXPECT_EQ(cr::groupedCount(1234), "1,234");
  PriceFormatter::configure({.thousandsSeparator = ".", .decimalSeparator = ","});
  EXPECT_EQ(cr::groupedCount(1234), "1.234") << "a segment's count as the business groups digits";
  PriceFormatter::configure();
  const Timestamp now = *parseIsoTimestamp("2026-06-10T12:00:00Z");
  using std::chrono::hours;
  EXPECT_EQ(cr::lastBought(std::nullopt, now), "Never bought");
  // A purchase time five hours ahead of now reads as today, not as a negative age.
  EXPECT_EQ(cr::lastBought(now + hours(5), now), "Bought today");
  // Thirty hours before noon on 10 June is 06:00 on 9 June.
  EXPECT_EQ(cr::lastBought(now - hours(30), now), "Bought yesterday");
  EXPECT_EQ(cr::lastBought(now - hours(24 * 59), now), "Bought 59 days ago");
  // Sixty days is where the wording stops counting days. Searching from position 0 can match only
  // at the start, so the text after the prefix is left open.
  EXPECT_EQ(cr::lastBought(now - hours(24 * 60), now).rfind("Last bought ", 0), 0u);
  // The slash, colon, quotes and question mark become one hyphen each, and neighbouring ones are
  // not merged; spaces and the dot stay.
  EXPECT_EQ(cr::exportFileName("VIP/Gold: \"A\"?.csv"), "VIP-Gold- -A--.csv");
}

TEST(CrmRulesTest, TheEditorOpensOnTheStoredRulesAndSendsAllSevenOnSave) {
  // Both day rules are stored here, and the maximum of 30 wins over the minimum of 60.
  const auto withMax = cr::SegmentFields::of(json{{"name", "Lapsing"}, {"min_spent", "500.00"}, {"max_days_since_last_purchase", 30},
                                                  {"min_days_since_last_purchase", 60}, {"customer_type", "vip"}});
  EXPECT_EQ(withMax.recency, cr::Recency::within);
  EXPECT_EQ(withMax.days, "30");
  EXPECT_EQ(withMax.minSpent, "500");
  EXPECT_EQ(withMax.customerType, "vip");
  const auto notFor = cr::SegmentFields::of(json{{"min_days_since_last_purchase", 60}, {"min_spent", "499.5"}});
  EXPECT_EQ(notFor.recency, cr::Recency::notFor);
  EXPECT_EQ(notFor.days, "60");
  EXPECT_EQ(notFor.minSpent, "499.5");
  {
    // Where the business writes decimals with a comma, the stored amount is shown and read back so.
    PriceFormatter::configure({.thousandsSeparator = ".", .decimalSeparator = ","});
    // The destructor resets the format when the block ends, even if json::parse throws.
    struct Restore {
      ~Restore() { PriceFormatter::configure(); }
    } restore;
    const auto comma = cr::SegmentFields::of(json{{"min_spent", "499.5"}});
    EXPECT_EQ(comma.minSpent, "499,5");
    EXPECT_EQ(json::parse(cr::segmentRules(comma).dump())["min_spent"], "499.5");
  }

  // "Any time" sends both day rules as null whatever the hidden field holds; an empty form previews nothing.
  cr::SegmentFields fields{.name = " Big ", .days = "15", .recency = cr::Recency::any};
  // Dumping and parsing again gives a plain json value, so the comparison does not depend on key
  // order.
  EXPECT_EQ(json::parse(cr::segmentBody(fields).dump()),
            (json{{"name", "Big"}, {"description", ""}, {"min_orders", nullptr}, {"max_orders", nullptr}, {"min_spent", nullptr},
                  {"max_days_since_last_purchase", nullptr}, {"min_days_since_last_purchase", nullptr}, {"joined_within_days", nullptr},
                  {"customer_type", ""}}));
  EXPECT_EQ(json::parse(cr::withoutEmpty(cr::segmentRules(fields)).dump()), json::object());

  // No days are given either, but the name is reported first.
  EXPECT_EQ(cr::segmentSaveError({.name = "  ", .recency = cr::Recency::within}), "Give the segment a name.");
  EXPECT_EQ(cr::segmentSaveError({.name = "A", .days = " ", .recency = cr::Recency::notFor}), "Enter the number of days for the purchase rule.");
  EXPECT_EQ(cr::segmentSaveError({.name = "A", .days = "7", .recency = cr::Recency::notFor}), std::nullopt);
}

TEST(CrmRulesTest, AReferralNeedsAWholeReferrerAndSendsOnlyWhatWasTyped) {
  EXPECT_EQ(cr::referralBody("abc", "", "", "5"), std::nullopt);
  // Points that are no number become 0 and do not stop the body, unlike a bad referrer.
  EXPECT_EQ(json::parse(cr::referralBody(" 7 ", "  ", "", "x")->dump()), (json{{"referrer", 7}, {"reward_points", 0}}));
  EXPECT_EQ(json::parse(cr::referralBody("7", " a@b.mw ", "0999", "25")->dump()),
            (json{{"referrer", 7}, {"referred_email", "a@b.mw"}, {"referred_phone", "0999"}, {"reward_points", 25}}));
}

}  // namespace
