// The farm home page, analysis, configuration and profit and loss as plain rules: the analysis query of
// each period, value texts by format, what a dashboard answer waits on and which cards it shows, the body
// of a saved list, the periods of the profit and loss presets and the amounts it reads.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "data/repositories/modules/agri_repository.hpp"
#include "screens/verticals/agribusiness/agribusiness_analysis.hpp"
#include "screens/verticals/agribusiness/agribusiness_configuration.hpp"
#include "screens/verticals/agribusiness/agribusiness_dashboard.hpp"
#include "screens/verticals/agribusiness/farm_profit_loss_screen.hpp"
#include "support/typed_amounts.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono;

// The period is laid over the view's own parameters and wins where both name the same key: month
// turns days 7 into 30 and leaves herd 8 alone. Year adds period in place of days, and all adds
// nothing.
TEST(AgriAnalysisRules, EachPeriodSetsItsParametersOverTheViewsOwn) {
  struct Case {
    AgriRange range;
    json extra;
    json sent;
  } cases[] = {
      {AgriRange::month, {{"days", 7}, {"herd", 8}}, {{"days", 30}, {"herd", 8}}},
      {AgriRange::quarter, json::object(), {{"days", 91}}},
      {AgriRange::year, {{"herd", 8}}, {{"herd", 8}, {"period", "year"}}},
      {AgriRange::all, {{"herd", 8}}, {{"herd", 8}}},
  };
  for (const Case& c : cases) {
    const AgriQuery query = AgriAnalysisView::_queryOf("livestock", c.extra, c.range);
    EXPECT_EQ(query.resource, "livestock");
    EXPECT_EQ(query.params, c.sent) << agriRangeLabel(c.range);
  }
}

// Null and unreadable text end differently: null gives a dash, "abc" an empty string. Without a
// format a number still gets its grouping, so 1234.5 reads 1,234.5.
TEST(AgriAnalysisRules, ValuesAreWrittenByTheirFormat) {
  struct Case {
    json value;
    std::string format;
    std::string shown;
  } cases[] = {
      {nullptr, "money", "-"},     {12.5, "percent", "12.5%"}, {"1,200", "count", "1,200"},
      {"abc", "count", ""},        {1234.5, "", "1,234.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(AgriAnalysisView::_shown(c.value, c.format), c.shown) << c.value.dump();
  // These two checks leave the currency's form open: there must be a text, and it must differ from
  // the plain grouped number.
  EXPECT_FALSE(AgriAnalysisView::_shown(json(1500), "money").empty());
  EXPECT_NE(AgriAnalysisView::_shown(json(1500), "money"), "1,500");
  // Stands after the table, whose texts hold under the default convention. From here to the end of
  // the test a comma marks decimals.
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  EXPECT_EQ(AgriAnalysisView::_shown(json(12.5), "percent"), "12,5%") << "as the business writes decimals";
}

TEST(AgriAnalysisRules, ChartsWithoutDataAndLayoutThresholds) {
  // The kind decides which array counts: series for period, items for ranked, and a missing array
  // is the same as an empty one. One named series is data enough, even without points.
  EXPECT_FALSE(AgriAnalysisView::_hasData({{"kind", "period"}, {"series", json::array()}}));
  EXPECT_FALSE(AgriAnalysisView::_hasData({{"kind", "ranked"}, {"items", json::array()}}));
  EXPECT_FALSE(AgriAnalysisView::_hasData({{"kind", "ranked"}}));
  EXPECT_TRUE(AgriAnalysisView::_hasData({{"kind", "period"}, {"series", json::array({{{"name", "A"}}})}}));
  // Only the objects of an array are kept, one of three here. An object in place of the array
  // gives nothing, not a list with itself in it.
  EXPECT_EQ(AgriAnalysisView::_maps(json::array({1, {{"a", 1}}, "x"})).size(), 1u);
  EXPECT_TRUE(AgriAnalysisView::_maps(json{{"a", 1}}).empty());
  // The widths lie on the edges of the steps: 1000 already has six tiles and 999 only three, and
  // for the charts 860 has two in a row and 859 one.
  EXPECT_EQ(AgriAnalysisView::_tilesPerRow(1000), 6);
  EXPECT_EQ(AgriAnalysisView::_tilesPerRow(999), 3);
  EXPECT_EQ(AgriAnalysisView::_tilesPerRow(619), 2);
  EXPECT_EQ(AgriAnalysisView::_chartsPerRow(860), 2);
  EXPECT_EQ(AgriAnalysisView::_chartsPerRow(859), 1);
  // From 1000, a padding of 16 on both sides leaves 968. Six pieces have five gaps of 10 between
  // them, which leaves 918, or 153 each.
  EXPECT_DOUBLE_EQ(AgriAnalysisView::_pieceWidth(1000, 16, 6, 10), (1000 - 32 - 50) / 6.0);
  // A neutral tone has no mark at all, so the result has to be checked before its icon is read.
  EXPECT_FALSE(agriToneMark("neutral"));
  EXPECT_EQ(agriToneMark("bad")->icon, "error");
}

TEST(AgriDashboardRules, AnAnswerGivesItsWaitingItemsInOrder) {
  const AgriSubmodules on{"agribusiness_crops", "agribusiness_dairy", "agribusiness_livestock", "agribusiness_beekeeping",
                          "agribusiness_climate_advisory"};
  const json answer{{"overdue_activity_count", 1.0}, {"harvest_due_count", "1,200"}, {"animal_care_due_count", 2},
                    {"hive_inspection_due_count", 0}, {"visits_due_count", 3}, {"fish_harvest_due_count", 4},
                    {"unpaid_labour_total", "abc"}, {"unpaid_sales_total", 50}};
  // Four of the eight figures become items: the hives stand at 0, "abc" is no number, and visits
  // and fish harvest are not listed with these submodules on. A json object keeps its keys sorted,
  // with animal_care before harvest before overdue, so the order checked below is the method's
  // own.
  const auto items = AgribusinessDashboard::_waiting(answer, on);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].text, "1 job of field work past the day");
  EXPECT_EQ(items[0].route, "/verticals/agribusiness/crops?tab=Field work");
  EXPECT_EQ(items[1].text, "1,200 plantings ready to harvest soon");
  EXPECT_EQ(items[2].text, "2 vaccines or treatments due");
  // Animal care has no page of its own, so the link depends on the submodules: with dairy and
  // livestock on it goes to dairy, and with poultry and dairy on, as in the last check, to
  // poultry.
  EXPECT_EQ(items[2].route, "/verticals/agribusiness/dairy?tab=Health");
  EXPECT_EQ(items[3].route, "/verticals/agribusiness/sales");
  // rfind with position 0 tests for a prefix, which leaves the written amount open.
  EXPECT_EQ(items[3].text.rfind("Buyers owe you ", 0), 0u);

  // A fraction is not rounded and takes the plural; the singular above came from 1.0.
  EXPECT_EQ(AgribusinessDashboard::_waiting({{"overdue_activity_count", 2.5}}, on)[0].text, "2.5 jobs of field work past the day");
  EXPECT_TRUE(AgribusinessDashboard::_waiting(json::object(), on).empty());
  EXPECT_EQ(AgribusinessDashboard::_waiting({{"animal_care_due_count", 1}}, {"agribusiness_poultry", "agribusiness_dairy"})[0].route,
            "/verticals/agribusiness/poultry?tab=Health");
}

TEST(AgriDashboardRules, CardsFollowTheSubmodulesAndSales) {
  auto titles = [](const json& answer, const AgriSubmodules& on) {
    std::vector<std::string> shown;
    for (const auto& card : AgribusinessDashboard::_cards(answer, on)) shown.push_back(card.title);
    return shown;
  };
  EXPECT_EQ(titles(json::object(), {"agribusiness_climate_advisory"}), std::vector<std::string>{"Advice to farmers"});
  // Selling hangs on the answer and not on a submodule: sales_count brings the card, and the empty
  // answer above shows none. A submodule's card appears even without figures.
  EXPECT_EQ(titles({{"sales_count", 4}}, {"agribusiness_poultry"}), (std::vector<std::string>{"Poultry", "Selling"}));
  const auto crops = AgribusinessDashboard::_cards({{"active_cycle_count", "1,200"}}, {"agribusiness_crops"});
  ASSERT_EQ(crops.size(), 1u);
  EXPECT_EQ(crops[0].figures[0], (std::pair<std::string, std::string>{"Growing", "1,200"}));
  // A figure missing from the answer keeps its place in the card with an empty text, so the
  // positions of the figures stay fixed.
  EXPECT_EQ(crops[0].figures[1].second, "");
  EXPECT_EQ(AgribusinessDashboard::_columns(1000), 3);
  EXPECT_EQ(AgribusinessDashboard::_columns(999), 2);
  EXPECT_EQ(AgribusinessDashboard::_columns(619), 1);
}

TEST(AgriConfigurationRules, RowsBySubmoduleAndNumbersTyped) {
  // With beekeeping alone no step and no number row applies, yet four lists do, and they keep the
  // order of the table they come from.
  const AgriSubmodules bees{"agribusiness_beekeeping"};
  for (const auto& row : agriConfigSteps()) EXPECT_FALSE(AgriConfigurationScreen::_applies(row, bees)) << row.key;
  for (const auto& row : agriConfigNumbers()) EXPECT_FALSE(AgriConfigurationScreen::_applies(row, bees)) << row.key;
  std::vector<std::string> lists;
  for (const auto& row : agriConfigLists()) {
    if (AgriConfigurationScreen::_applies(row, bees)) lists.push_back(row.title);
  }
  EXPECT_EQ(lists, (std::vector<std::string>{"Units", "Kinds of input", "Kinds of hive", "Kinds of buyer"}));
  // Spaces around the number are dropped, but a space inside it is refused. A fraction is not cut
  // either: "12.5" gives no number instead of 12, and an empty text none instead of 0.
  EXPECT_EQ(AgriConfigurationScreen::_wholeNumber(" 30 "), 30);
  for (const char* text : {"", "12.5", "ten", "3 0"}) EXPECT_FALSE(AgriConfigurationScreen::_wholeNumber(text)) << text;
}

TEST(AgriConfigurationRules, AListGoesWholeWithEntriesAddedMeanwhile) {
  // A and B stored; C added, A renamed to A2, C dragged to the top.
  const std::vector<AgriListEntry> edited{{std::nullopt, "C"}, {"a", "A2"}, {"b", "B"}};
  // An entry without a value is a new one. Its "value" key is left out of the body, not sent as
  // null.
  EXPECT_EQ(AgriConfigurationScreen::_listBody("crops", edited),
            (json{{"lists", {{"crops", json::array({{{"label", "C"}}, {{"value", "a"}, {"label", "A2"}}, {{"value", "b"}, {"label", "B"}}})}}}}));
  // A form added D while the editor was open; B, removed in the editor, stays removed.
  const std::vector<AgriOption> opened{{"a", "A"}, {"b", "B"}};
  const std::vector<AgriOption> now{{"a", "A"}, {"b", "B"}, {"d", "D"}};
  // Three states are compared. What is in now but was not in opened came from elsewhere and is put
  // at the end, here d. What was in opened but is missing from the edited list was taken out on
  // purpose and does not return, here b.
  const auto kept = AgriConfigurationScreen::_keepAddedSince({{"a", "A"}}, opened, now);
  EXPECT_EQ(kept, (std::vector<AgriListEntry>{{"a", "A"}, {"d", "D"}}));
}

TEST(FarmProfitLossRules, PresetsOnTheSixteenthOfDecember) {
  // On this day the first of the month, today and the last day of the year are all different, so a
  // preset that takes the wrong one shows up.
  const year_month_day today = 2026y / December / 16;
  struct Case {
    const char* key;
    json sent;
  } cases[] = {
      {"month", {{"start_date", "2026-12-01"}, {"end_date", "2026-12-16"}}},
      {"year", {{"start_date", "2026-01-01"}, {"end_date", "2026-12-16"}}},
      {"last_year", {{"start_date", "2025-01-01"}, {"end_date", "2025-12-31"}}},
      {"all", json::object()},
  };
  // Checks two steps at once: _preset turns the key into a period and _range turns the period into
  // parameters. For "all" there is no period, hence no parameter.
  for (const Case& c : cases) EXPECT_EQ(AgriRepository::_range(FarmProfitLossScreen::_preset(c.key, today)), c.sent) << c.key;
  EXPECT_EQ(FarmProfitLossScreen::_rangeLabel(std::nullopt), "All dates");
  EXPECT_EQ(FarmProfitLossScreen::_rangeLabel(FarmProfitLossScreen::_preset("month", 2026y / March / 5)), "1 Mar 2026 - 5 Mar 2026");
}

TEST(FarmProfitLossRules, AmountsWithGroupingCommasReadAndOthersShowADash) {
  EXPECT_EQ(FarmProfitLossScreen::_num(json("1,200.00")), 1200.0);
  // Null counts as 0, while a text that cannot be read gives no number. That difference lets
  // _money show a dash for "n/a" and an amount for a missing figure.
  EXPECT_EQ(FarmProfitLossScreen::_num(json(nullptr)), 0.0);
  EXPECT_FALSE(FarmProfitLossScreen::_num(json("n/a")));
  EXPECT_EQ(FarmProfitLossScreen::_money(json("n/a")), "-");
  EXPECT_EQ(FarmProfitLossScreen::_money(json("1,200.00")), FarmProfitLossScreen::_money(json(1200)));
  // A whole quantity has no decimals, and any other is written here with two.
  EXPECT_EQ(FarmProfitLossScreen::_quantity(json(120)), "120");
  EXPECT_EQ(FarmProfitLossScreen::_quantity(json(12.5)), "12.50");
}

}  // namespace
