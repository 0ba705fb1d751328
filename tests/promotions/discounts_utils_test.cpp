/*
 * Checks the readers that turn loosely typed server values into numbers, flags, dates and rows,
 * and the labels built for a rule's type, discount and errors. Each reader has a table of inputs
 * with the expected result, most of them showing when a fallback replaces a value that cannot be
 * read. Row lists are stricter: an answer with no list throws instead of passing for an empty one.
 * The date and label tests change the process's time zone and price format, so they put them back
 * at the end.
 */
#include "screens/promotions/discounts_utils.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"

namespace {

using json = nlohmann::json;

TEST(DiscountReaders, NumbersIntegersAndFlagsReadTolerantly) {
  struct NumberCase {
    json value;
    double fallback;
    double expected;
  };
  // Blanks around a number and grouping commas are dropped, and an exponent is read. Hex and "nan"
  // are refused, though strtod would take both, and give the fallback like any other text.
  const NumberCase numbers[] = {{"1,234.5", 0, 1234.5}, {"   ", 7, 7},   {"abc", 1, 1},     {nullptr, 0, 0},
                                {3, 9, 3.0},            {"-2e3", 0, -2000}, {"0x10", 5, 5}, {"nan", 4, 4},
                                {json::array(), 2, 2},  {" 12 ", 0, 12}};
  for (const auto& c : numbers) EXPECT_DOUBLE_EQ(discountNumber(c.value, c.fallback), c.expected) << c.value.dump();

  struct IntCase {
    json value;
    long long expected;
  };
  // Fractions are cut toward zero, so -3.7 gives -3 and not -4. Infinity and "1e400", which is too
  // large for a double, give 0 because neither has a whole-number value.
  const IntCase ints[] = {{"1,000", 1000}, {"-3.7", -3}, {7.9, 7}, {-3.7, -3}, {"x", 0},
                          {"", 0},         {"12.9", 12}, {nullptr, 0}, {"inf", 0}, {"1e400", 0}};
  for (const auto& c : ints) EXPECT_EQ(discountInt(c.value), c.expected) << c.value.dump();

  struct BoolCase {
    json value;
    bool fallback;
    bool expected;
  };
  // Words are matched without case or surrounding blanks, and any non-zero number such as 2 is
  // true. "maybe" appears with both fallbacks to show that an unknown word decides nothing itself.
  const BoolCase flags[] = {{"  Active ", false, true}, {"N", true, false},    {2, false, true},
                            {0.0, true, false},         {"maybe", true, true}, {"maybe", false, false},
                            {nullptr, true, true},      {"", true, true},      {"inactive", true, false},
                            {false, true, false}};
  for (const auto& c : flags) EXPECT_EQ(discountBool(c.value, c.fallback), c.expected) << c.value.dump();
}

TEST(DiscountReaders, DatesAreLocalWithoutAZoneAndInstantsWithOne) {
  // Copied into a string because setenv may invalidate the pointer that getenv returned.
  const std::string previous = getenv("TZ") ? getenv("TZ") : "";
  // POSIX zone offsets count westward, so "CAT-2" lies two hours east of UTC.
  setenv("TZ", "CAT-2", 1);
  tzset();
  // 2 March 2024, local midnight two hours east of UTC, is 22:00 UTC the day before.
  const auto midnight = parseIsoTimestamp("2024-03-01T22:00:00Z");
  EXPECT_EQ(discountDate("2024-03-02"), midnight);
  EXPECT_EQ(discountDate("20240302"), midnight);
  EXPECT_EQ(discountDate("2024-03-02 00:00:00"), midnight);
  EXPECT_EQ(discountDate("2024-03-02T10:15:00Z"), parseIsoTimestamp("2024-03-02T10:15:00+00:00"));
  EXPECT_EQ(discountDate("20240302T101500Z"), parseIsoTimestamp("2024-03-02T10:15:00Z"));
  // The written offset wins over the local zone: 12:15 at +02:00 is 10:15 UTC.
  EXPECT_EQ(discountDate("2024-03-02T12:15:00+02:00"), parseIsoTimestamp("2024-03-02T10:15:00Z"));
  EXPECT_EQ(discountDate("  "), std::nullopt);
  EXPECT_EQ(discountDate("soon"), std::nullopt);
  EXPECT_EQ(discountDate(nullptr), std::nullopt);
  // The checks above are all EXPECTs, so a failed one still reaches this restore.
  if (previous.empty()) {
    unsetenv("TZ");
  } else {
    setenv("TZ", previous.c_str(), 1);
  }
  tzset();
}

TEST(DiscountReaders, RowsKeepOnlyTheObjectsOfAList) {
  const json one = {{"id", 1}};
  struct Case {
    json value;
    std::vector<json> expected;
  };
  // Items that are not objects are dropped, "results" is preferred when "data" is there too, and a
  // bare array is taken as the list.
  const Case cases[] = {
      {{{"data", {one, 5, "x"}}}, {one}},
      {{{"results", json::array()}}, {}},
      {json::array({one, {{"id", 2}}}), {one, {{"id", 2}}}},
      {{{"results", {one}}, {"data", {{{"id", 3}}}}}, {one}},
  };
  for (const auto& c : cases) EXPECT_EQ(discountRows(c.value), c.expected) << c.value.dump();
  // An answer that holds no list is no list of none: the page says its read failed.
  for (const char* answered : {R"({"results": null, "data": null})", R"({"results": {"id": 2}})", R"({"detail": "x"})",
                               R"({"count": 3})", R"("plain text")", "5"}) {
    EXPECT_THROW(discountRows(json::parse(answered)), JsonReadError) << answered;
  }
}

TEST(DiscountLabels, RuleTypesDiscountsAndErrors) {
  EXPECT_EQ(discountRuleTypeLabel(nullptr), "-");
  EXPECT_EQ(discountRuleTypeLabel(""), "");
  // A known type has its own capitalised label; an unknown one such as "buy_more" only has its
  // underscores turned into blanks.
  EXPECT_EQ(discountRuleTypeLabel("flash_sale"), "Flash sale");
  EXPECT_EQ(discountRuleTypeLabel("buy_more"), "buy more");

  PriceFormatter::configure({.code = "MWK", .symbol = "MK", .symbolPosition = "before", .decimalPlaces = 2});
  struct Case {
    json rule;
    std::string expected;
  };
  // A whole percentage shows no decimals, any other shows two. Without a discount type the
  // promotion type is used, and "_" leaves nothing to show once its underscore is gone, so the
  // general label stands in.
  const Case cases[] = {
      {{{"discount_type", "percentage"}, {"discount_value", "15"}}, "15% off"},
      {{{"discount_type", "percentage"}, {"discount_value", 12.5}}, "12.50% off"},
      {{{"promotion_type", "coupon"}}, "coupon"},
      {{{"promotion_type", "flash_sale"}}, "flash sale"},
      {json::object(), "Discount rule"},
      {{{"discount_type", "_"}}, "Discount rule"},
      {{{"discount_type", "bogo"}}, "Buy X Get Y"},
      {{{"discount_type", "free_shipping"}}, "Free delivery"},
      {{{"discount_type", "fixed"}, {"discount_value", 1500}}, PriceFormatter::format(1500) + " off"},
  };
  for (const auto& c : cases) EXPECT_EQ(discountDisplayLabel(c.rule), c.expected) << c.rule.dump();
  PriceFormatter::configure(PriceFormatter::Settings{.thousandsSeparator = "\u00a0", .decimalSeparator = ","});
  EXPECT_EQ(discountDisplayLabel({{"discount_type", "percentage"}, {"discount_value", "12.50"}}), "12,50% off")
      << "as the business writes decimals";
  PriceFormatter::configure();

  // The word is removed only at the very start, so a message that mentions it later stays whole.
  EXPECT_EQ(backendErrorMessage("Exception: Code already used"), "Code already used");
  EXPECT_EQ(backendErrorMessage("Failed: Exception: timed out"), "Failed: Exception: timed out");
  EXPECT_EQ(backendErrorMessage("   "), "Something went wrong. Please try again.");
}

}  // namespace
