// The fixed-asset records read from the server's JSON forms: booking and book value fallbacks, useful
// life, dates, the two enumerations, cost lines, the summary's lists, and equality that ignores cost lines.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/models/expenses/asset_records.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// fromJson reads the clock itself, so a default date can't equal a later reading exactly. The gap
// may be up to a minute either way: a stamp taken 59 seconds ago passes, one taken two minutes ago
// fails.
bool isNow(Timestamp stamp) {
  const auto gap = currentTimestamp() - stamp;
  return gap >= -1min && gap <= 1min;
}

// Runs a table: a row's JSON goes through Asset::fromJson, and its check looks just at the fields
// that row is about. To cover a new form, add a row; the loop at the end needs no change.
TEST(AssetRecords, AssetFieldsFromTheirJsonForms) {
  struct Case {
    const char* name;
    json source;
    std::function<void(const Asset&)> check;
  };
  // The double braces build a JSON object from key and value pairs. The first row spells out
  // json::object() because empty braces would make a null value instead.
  const std::vector<Case> cases{
      {"an empty object: booked, active, no depreciation, dated now, cost as book value", json::object(),
       [](const Asset& a) {
         EXPECT_TRUE(a.ledgerBooked);
         EXPECT_EQ(a.status, AssetStatus::active);
         EXPECT_EQ(a.depreciationMethod, DepreciationMethod::none);
         EXPECT_FALSE(a.purchaseDateKnown);
         EXPECT_FALSE(a.purchaseDateText);
         // With no date sent, purchaseDate still holds a time, the current one, so
         // purchaseDateKnown must be consulted before the date is treated as the server's.
         EXPECT_TRUE(isNow(a.purchaseDate));
         EXPECT_FALSE(a.usefulLifeYears);
         EXPECT_FALSE(a.disposedOn);
         EXPECT_FALSE(a.createdByEmail);
         EXPECT_TRUE(a.costs.empty());
       }},
      {"ledger_booked 0", {{"ledger_booked", 0}}, [](const Asset& a) { EXPECT_FALSE(a.ledgerBooked); }},
      {"ledger_booked False", {{"ledger_booked", "False"}}, [](const Asset& a) { EXPECT_FALSE(a.ledgerBooked); }},
      {"ledger_booked null", {{"ledger_booked", nullptr}}, [](const Asset& a) { EXPECT_TRUE(a.ledgerBooked); }},
      {"book value missing", {{"purchase_cost", "1200.50"}},
       [](const Asset& a) { EXPECT_DOUBLE_EQ(a.currentBookValue, 1200.5); }},
      {"book value null", {{"purchase_cost", 900}, {"current_book_value", nullptr}},
       [](const Asset& a) { EXPECT_DOUBLE_EQ(a.currentBookValue, 900); }},
      {"book value abc", {{"purchase_cost", 900}, {"current_book_value", "abc"}},
       [](const Asset& a) { EXPECT_DOUBLE_EQ(a.currentBookValue, 0); }},
      {"useful life text 5", {{"useful_life_years", "5"}}, [](const Asset& a) { EXPECT_EQ(a.usefulLifeYears, 5); }},
      {"useful life 5.7", {{"useful_life_years", 5.7}}, [](const Asset& a) { EXPECT_EQ(a.usefulLifeYears, 5); }},
      {"useful life text 5.0", {{"useful_life_years", "5.0"}}, [](const Asset& a) { EXPECT_FALSE(a.usefulLifeYears); }},
      {"useful life empty text", {{"useful_life_years", ""}}, [](const Asset& a) { EXPECT_FALSE(a.usefulLifeYears); }},
      {"a calendar date is local midnight", {{"purchase_date", "2026-03-15"}},
       [](const Asset& a) {
         EXPECT_TRUE(a.purchaseDateKnown);
         // The day is anchored to local time. Midnight UTC would fall on 14 March in a zone west
         // of Greenwich.
         EXPECT_EQ(a.purchaseDate, localMidnight(std::chrono::year{2026} / 3 / 15));
       }},
      {"an unreadable date keeps the server's text", {{"purchase_date", "15/03/2026"}},
       [](const Asset& a) {
         EXPECT_FALSE(a.purchaseDateKnown);
         EXPECT_EQ(a.purchaseDateText, "15/03/2026");
         EXPECT_TRUE(isNow(a.purchaseDate));
       }},
      {"disposed on: a date, and one that does not read", {{"disposed_on", "2026-04-01"}},
       [](const Asset& a) { EXPECT_EQ(a.disposedOn, localMidnight(std::chrono::year{2026} / 4 / 1)); }},
      {"disposed on garbage", {{"disposed_on", "soon"}}, [](const Asset& a) { EXPECT_FALSE(a.disposedOn); }},
      {"status sold", {{"status", "sold"}}, [](const Asset& a) { EXPECT_EQ(a.status, AssetStatus::active); }},
      {"status Disposed", {{"status", "Disposed"}}, [](const Asset& a) { EXPECT_EQ(a.status, AssetStatus::active); }},
      {"status and method by wire value", {{"status", "under_maintenance"}, {"depreciation_method", "straight_line"}},
       [](const Asset& a) {
         EXPECT_EQ(a.status, AssetStatus::underMaintenance);
         // The same choice is pinned in three forms: the wire value under_maintenance, position 1
         // and the label. Reordering the enumeration would break the position.
         EXPECT_EQ(a.status.index(), 1);
         EXPECT_EQ(a.status.label(), "Under Maintenance");
         EXPECT_EQ(a.depreciationMethod, DepreciationMethod::straightLine);
         EXPECT_EQ(a.depreciationMethod.label(), "Straight Line");
       }},
      {"costs given as text", {{"costs", "Duty"}}, [](const Asset& a) { EXPECT_TRUE(a.costs.empty()); }},
      {"costs: a number skipped, an object read", {{"costs", json::array({1, {{"id", 3}, {"description", "Duty"}, {"amount", "100.50"}}})}},
       [](const Asset& a) {
         // The assertion guards the costs[0] reads below, which would be undefined on an empty
         // list. On failure it leaves just this lambda, so later rows still run.
         ASSERT_EQ(a.costs.size(), 1u);
         EXPECT_EQ(a.costs[0].id, 3);
         EXPECT_EQ(a.costs[0].description, "Duty");
         EXPECT_DOUBLE_EQ(a.costs[0].amount, 100.5);
       }},
      {"texts from numbers, ids from text", {{"id", "12"}, {"asset_number", 7}, {"category", 3.9}, {"created_by_email", "a@b.c"}},
       [](const Asset& a) {
         EXPECT_EQ(a.id, 12);
         EXPECT_EQ(a.assetNumber, "7");
         // A fractional id is truncated, not rounded: 3.9 gives 3, as 5.7 gives 5 for the useful
         // life.
         EXPECT_EQ(a.category, 3);
         EXPECT_EQ(a.createdByEmail, "a@b.c");
       }},
  };
  for (const auto& c : cases) {
    // Adds the row's name to a failure inside the check, which otherwise would point at a lambda
    // without saying which input was read.
    SCOPED_TRACE(c.name);
    c.check(Asset::fromJson(c.source));
  }
}

TEST(AssetRecords, EqualityIgnoresCostLinesOnly) {
  // The fixed purchase date matters: without one, the two parses would each take their own current
  // time.
  const json base{{"id", 4}, {"name", "Van"}, {"purchase_date", "2026-01-02"}, {"purchase_cost", 100}};
  json withCosts = base;
  withCosts["costs"] = json::array({{{"id", 1}, {"description", "Duty"}, {"amount", 5}}});
  // Code that compares two records to detect a change will not notice an added, edited or removed
  // cost line.
  EXPECT_EQ(Asset::fromJson(base), Asset::fromJson(withCosts));
  json renamed = base;
  renamed["name"] = "Truck";
  EXPECT_NE(Asset::fromJson(base), Asset::fromJson(renamed));
}

TEST(AssetRecords, CategoryAndSummary) {
  // is_active is left out here and reads as true, while the count arrives as text and becomes 3.
  const AssetCategory category = AssetCategory::fromJson({{"id", 2}, {"name", "Vehicles"}, {"asset_count", "3"}});
  EXPECT_TRUE(category.isActive);
  EXPECT_EQ(category.assetCount, 3);
  EXPECT_FALSE(AssetCategory::fromJson({{"is_active", "false"}}).isActive);

  // Both lists hold something unusable: the stray "x" in by_status is dropped and its neighbour
  // kept, and by_year, being text instead of a list, becomes empty.
  const AssetSummary summary = AssetSummary::fromJson(
      {{"total_assets", 3}, {"total_book_value", "950.25"}, {"unbooked_count", 1},
       {"by_status", json::array({{{"status", "active"}, {"count", 2}}, "x"})}, {"by_year", "none"}});
  EXPECT_EQ(summary.totalAssets, 3);
  EXPECT_DOUBLE_EQ(summary.totalBookValue, 950.25);
  ASSERT_EQ(summary.byStatus.size(), 1u);
  // The rows stay raw JSON and are read by key, so the size is asserted first.
  EXPECT_EQ(summary.byStatus[0]["count"], 2);
  EXPECT_TRUE(summary.byYear.empty());
  // An array where an object belongs gives a default summary instead of throwing.
  EXPECT_EQ(AssetSummary::fromJson(json::array()), AssetSummary{});
}

}  // namespace
