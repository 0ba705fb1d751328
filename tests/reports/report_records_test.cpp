// The report library's records: the catalogue's categories, the tolerant document reader, and the run
// requests as keys (equality, hash, filter key and query).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/models/reports/report_records.hpp"
#include "state/hashing.hpp"

namespace {

using ordered_json = nlohmann::ordered_json;
using namespace std::chrono;

// The fields are taken by value, so the id is set on a copy, replacing one already there. With no
// fields given, the report has an id and nothing else.
ordered_json report(const char* id, ordered_json fields = ordered_json::object()) {
  fields["id"] = id;
  return fields;
}

// Writes each category as key=label, so one with neither appears as a lone "=" in the expected
// lists.
std::vector<std::string> keysOf(const ReportCatalog& catalog) {
  std::vector<std::string> keys;
  for (const auto& category : catalog.categories) keys.push_back(category.key + "=" + category.label);
  return keys;
}

std::vector<std::string> idsOf(const std::vector<ReportDefinition>& reports) {
  std::vector<std::string> ids;
  for (const auto& definition : reports) ids.push_back(definition.id);
  return ids;
}

TEST(ReportCatalogTest, CategoriesComeFromTheServerThenFromTheFirstReportOfEachOtherCategory) {
  struct Case {
    const char* name;
    ordered_json answer;
    std::vector<std::string> categories;
  };
  // The two sources treat repeats differently. In derived categories the first report wins: s2
  // can't rename sales to "Other label". In the server's own list the last entry wins but keeps
  // the first position, giving "sales=Selling" ahead of finance. Where both name a key, the
  // server's label stands, so f1 doesn't turn Finance into "Money".
  const std::vector<Case> cases{
      {"derived when the answer has none",
       {{"reports",
         {report("s1", {{"category", "sales"}, {"category_label", "Sales"}}),
          report("i1", {{"category", "inventory"}, {"category_label", "Stock"}}),
          report("s2", {{"category", "sales"}, {"category_label", "Other label"}})}}},
       {"sales=Sales", "inventory=Stock"}},
      {"a key seen again keeps its first place with the last value",
       {{"categories",
         {{{"key", "sales"}, {"label", "Sales"}}, {{"key", "finance"}, {"label", "Finance"}},
          {{"key", "sales"}, {"label", "Selling"}}}}},
       {"sales=Selling", "finance=Finance"}},
      {"server categories first, then derived ones",
       {{"categories", {{{"key", "finance"}, {"label", "Finance"}}}},
        {"reports", {report("s1", {{"category", "sales"}, {"category_label", "Sales"}}),
                     report("f1", {{"category", "finance"}, {"category_label", "Money"}})}}},
       {"finance=Finance", "sales=Sales"}},
      {"a report without a category adds the empty key", {{"reports", {report("x")}}}, {"="}},
      {"a category without a label is labelled by its key; non-objects read as empty",
       {{"categories", {{{"key", "ops"}}, 5}}},
       {"ops=ops", "="}},
      {"an answer of the wrong kinds has nothing", {{"categories", "none"}, {"reports", {{"id", 1}}}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(keysOf(ReportCatalog::fromJson(c.answer)), c.categories) << c.name;

  // The derived category takes its icon and vertical key from the report as well, not just key and
  // label. With no category_label needed here, one report is enough to show it.
  const ordered_json reports = ordered_json::array(
      {report("s1", {{"category", "sales"}, {"icon", "paid"}, {"vertical_key", "pharmacy"}})});
  const auto meta = ReportCatalog::fromJson({{"reports", reports}}).categories.at(0);
  EXPECT_EQ(meta.icon, "paid");
  EXPECT_EQ(meta.verticalKey, "pharmacy");
}

TEST(ReportCatalogTest, IndustryGathersEveryIndustryModuleAndIsNeverACategoryKey) {
  // The key "industry" picks reports by their vertical_key: p1 and h1 have one and are returned,
  // while x1, whose category is literally "industry", has none and is left out. Other keys match
  // the category exactly, case included, and keep the catalogue's order even when reports aren't
  // adjacent, as with s1 and s2.
  const auto catalog = ReportCatalog::fromJson(
      {{"reports",
        {report("s1", {{"category", "sales"}}), report("p1", {{"category", "pharmacy"}, {"vertical_key", "pharmacy"}}),
         report("x1", {{"category", "industry"}}), report("h1", {{"category", "hotel"}, {"vertical_key", "hospitality"}}),
         report("s2", {{"category", "sales"}})}}});
  EXPECT_EQ(idsOf(catalog.reportsForCategoryKey("industry")), (std::vector<std::string>{"p1", "h1"}));
  EXPECT_EQ(idsOf(catalog.reportsForCategoryKey("sales")), (std::vector<std::string>{"s1", "s2"}));
  EXPECT_TRUE(catalog.reportsForCategoryKey("Sales").empty());
}

TEST(ReportDocumentTest, ReadersAreTolerantOfMissingKeysAndWrongKinds) {
  // Numbers and null inside text fields are turned into text instead of being dropped, so the
  // filter list keeps its three entries. The missing icon falls back to a default name.
  const auto definition = ReportDefinition::fromJson({{"id", 7}, {"filters", {"cashier", 2, nullptr}}});
  EXPECT_EQ(definition.id, "7");
  EXPECT_EQ(definition.icon, "analytics");
  EXPECT_EQ(definition.filters, (std::vector<std::string>{"cashier", "2", "null"}));

  const auto empty = ReportDocument::fromJson(ordered_json::object());
  EXPECT_EQ(empty, ReportDocument{});
  EXPECT_EQ(empty.period, (ReportPeriod{"", ""}));

  // The answer mixes complete entries with ones lacking a type, a null value, a bare number among
  // the rows and a number among the notes. None of them may make the reader fail or shift the
  // entries after it.
  const ordered_json answer{
      {"id", "sales.orders_detail"},
      {"generated_at", "2025-03-05T12:07:00Z"},
      {"period", {{"start_date", "2024-05-01"}, {"end_date", "2024-05-31"}}},
      {"summary", {{{"label", "Total"}, {"value", nullptr}}, {{"label", "Count"}, {"value", 3}, {"type", "number"}}}},
      {"columns", {{{"key", "total"}, {"label", "Total"}, {"type", "money"}}, {{"key", "note"}}}},
      {"rows", {{{"total", 5}}, 12, {{"total", "7.5"}, {"extra", {1, 2}}}}},
      {"notes", {"Cash only", 3}},
  };
  // The same answer is read once from a named constant and once from a temporary, so both ways of
  // passing it must give the same document.
  for (const auto& document : {ReportDocument::fromJson(answer), ReportDocument::fromJson(ordered_json(answer))}) {
    EXPECT_EQ(document.period.endDate, "2024-05-31");
    EXPECT_TRUE(document.summary.at(0).value.is_null());
    EXPECT_EQ(document.summary.at(1).type, "number");
    EXPECT_EQ(document.summary.at(0).type, "text");
    EXPECT_EQ(document.columns.at(1).type, "text");
    // Stops the test before the unchecked indexing below if a row was dropped; the third row must
    // still be at index 2.
    ASSERT_EQ(document.rows.size(), 3u);
    EXPECT_EQ(document.rows[1], ordered_json::object());  // a number between rows is an empty row
    // Cell values stay JSON, so a nested list comes through whole instead of being flattened to
    // text.
    EXPECT_EQ(document.rows[2]["extra"], ordered_json({1, 2}));
    EXPECT_EQ(document.notes, (std::vector<std::string>{"Cash only", "3"}));
  }
  EXPECT_TRUE(ReportDocument::fromJson({{"rows", {{"a", 1}}}}).rows.empty());  // an object is no list of rows
}

// The report and start date are fixed and the rest has defaults, so two calls differ only in the
// arguments a case passes differently.
ReportRunRequest run(std::vector<std::pair<std::string, std::string>> filters, int limit = 5000,
                     Date end = 2024y / May / 31d) {
  return ReportRunRequest{.reportId = "sales.orders_detail",
                          .period = {.start = 2024y / May / 1d, .end = end, .limit = limit},
                          .filters = std::move(filters)};
}

TEST(ReportRunRequestTest, RunsCompareByReportPeriodLimitAndFilterValues) {
  struct Case {
    const char* name;
    ReportRunRequest a;
    ReportRunRequest b;
    bool equal;
  };
  // Each unequal pair differs in a single part of the request, so a comparison that skipped that
  // part would fail exactly the case named for it.
  const std::vector<Case> cases{
      {"filters in another order", run({{"cashier", "4"}, {"register", "2"}}), run({{"register", "2"}, {"cashier", "4"}}), true},
      {"another filter value", run({{"cashier", "4"}}), run({{"cashier", "5"}}), false},
      {"another month", run({{"cashier", "4"}}), run({{"cashier", "4"}}, 5000, 2024y / June / 30d), false},
      // Runs for a different number of rows are different runs, as their hashes already said.
      {"another limit", run({}), run({}, 100), false},
      {"no filters against one", run({}), run({{"cashier", "4"}}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.name;
    // Hashes are compared only for equal runs: equal keys must hash alike for lookups to find
    // them, while different keys may share a hash.
    if (c.equal) {
      EXPECT_EQ(state::hashValueOf(c.a), state::hashValueOf(c.b)) << c.name;
    }
  }
  // The filter key sorts by filter name before joining, so register given first still ends up
  // after cashier. This gives one text for both orders, and no filters give an empty text.
  EXPECT_EQ(run({{"register", "2"}, {"cashier", "4"}})._filterKey(), "cashier=4&register=2");
  EXPECT_EQ(run({})._filterKey(), "");
}

TEST(ReportRunRequestTest, TheQueryIsThePeriodThenTheFilters) {
  // Comparing the dumped text also fixes the key order and value kinds: start_date stays ahead of
  // end_date, the limit is a number, and the filter value 4 remains quoted text.
  EXPECT_EQ(run({{"cashier", "4"}}).query().dump(),
            R"({"start_date":"2024-05-01","end_date":"2024-05-31","limit":5000,"cashier":"4"})");
  EXPECT_EQ(run({}).period.query().dump(), R"({"start_date":"2024-05-01","end_date":"2024-05-31","limit":5000})");
}

}  // namespace
