// The farm record model: what the descriptions show of a row, the query and settings values, the value
// helpers, and how waiting copies merge into a page.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/typed_amounts.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/repositories/modules/agri_repository.hpp"
#include "screens/verticals/agribusiness/agribusiness_kit.hpp"

namespace {

using json = nlohmann::json;

// The tests in this file check the layers from the bottom up: value helpers, query keys, settings,
// columns and lists, then how a server answer becomes a page and how waiting copies are laid over
// it. None needs a server, as the repository's functions are called directly on JSON. The number
// formatter is shared state, so tests that show amounts set it first and a test that changes it
// puts it back.
TEST(AgriValues, HelpersReadWhatTheServerSends) {
  PriceFormatter::configure();
  struct Case {
    json value;
    std::optional<double> number;
    std::string qty;
    std::string money;
  };
  // Each value is read three ways. Quantities keep up to three decimals and money has two, so
  // "3.14159" gives "3.142" and "MK 3.14". Text must be a number as a whole: "12abc" and "nan" are
  // refused, as are booleans and objects. A value that cannot be read gives empty text and not 0,
  // so it does not look like a real amount.
  const Case cases[] = {
      {"1,250.5", 1250.5, "1,250.5", "MK 1,250.50"},
      {12, 12, "12", "MK 12.00"},
      {"3.14159", 3.14159, "3.142", "MK 3.14"},
      {0.1234, 0.1234, "0.123", "MK 0.12"},
      {-2, -2, "-2", "-MK 2.00"},
      {" 1500 ", 1500, "1,500", "MK 1,500.00"},
      {"abc", std::nullopt, "", ""},
      {"12abc", std::nullopt, "", ""},
      {"nan", std::nullopt, "", ""},
      {"", std::nullopt, "", ""},
      {nullptr, std::nullopt, "", ""},
      {true, std::nullopt, "", ""},
      {json::object(), std::nullopt, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.dump());
    EXPECT_EQ(agriNumber(c.value), c.number);
    EXPECT_EQ(agriQty(c.value), c.qty);
    EXPECT_EQ(agriMoney(c.value), c.money);
  }
  {
    // The convention holds until the closing brace, so the checks after it see the usual one
    // again.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    // The group separator is a no-break space, which looks like an ordinary space in a failure
    // message but does not equal one.
    EXPECT_EQ(agriQty(json(1234.5)), "1\u00a0234,5") << "as the business writes numbers";
  }

  EXPECT_EQ(agriDate("2026-01-09"), "9 Jan 2026");
  EXPECT_EQ(agriDate("2026-03-05T10:00:00"), "5 Mar 2026");
  // Text that is no date gives an empty cell, the same as null, instead of showing the raw text.
  EXPECT_EQ(agriDate("not a date"), "");
  EXPECT_EQ(agriDate(nullptr), "");
  // The value changes daily, so only its shape is checked: ten characters with a dash after the
  // year.
  EXPECT_EQ(agriToday().size(), 10u);
  EXPECT_EQ(agriToday()[4], '-');

  // Only one leading "Exception: " is taken off, so the inner one stays; the space at the end goes
  // as well.
  EXPECT_EQ(agriErrorText("Exception: Exception: Farm not found "), "Exception: Farm not found");
  EXPECT_EQ(agriErrorText("  plain  "), "plain");
  EXPECT_EQ(agriErrorText(std::make_exception_ptr(std::runtime_error("Exception: Refused"))), "Refused");

  // Underscores become spaces, the ends are trimmed and only the first letter is raised.
  EXPECT_EQ(agriTitleCase("in_storage"), "In storage");
  EXPECT_EQ(agriTitleCase("_closed_ "), "Closed");
  EXPECT_EQ(agriTitleCase(""), "");
}

TEST(AgriValues, WaitingMarksAndPartialPickers) {
  EXPECT_EQ(agriWaitingText({{"id", 3}}), "");
  EXPECT_EQ(agriWaitingText({{"id", -3}, {"_pending", true}}), "Waiting to reach the server");
  // A failed copy still carries _pending, so the failure mark has to win over the waiting words.
  EXPECT_EQ(agriWaitingText({{"id", -3}, {"_pending", true}, {"_sync_failed", true}}), "Not synced");

  // A page is partial when the count is above the rows it holds, here 1,234 against 1,000.
  AgriPage page{.rows = std::vector<json>(1000, json::object()), .count = 1234};
  EXPECT_TRUE(page.partial());
  EXPECT_EQ(agriPartialNote(page), "Showing the first 1,000 of 1,234. Search to narrow the list.");
  // Both numbers in the note go through the shared formatter, so they follow its separators.
  PriceFormatter::configure({.thousandsSeparator = ".", .decimalSeparator = ","});
  EXPECT_EQ(agriPartialNote(page), "Showing the first 1.000 of 1.234. Search to narrow the list.");
  // Puts the defaults back; tests that run later in the same process would otherwise get dots as
  // thousands separators.
  PriceFormatter::configure();
  // Now the count equals the rows held, so nothing is missing and the note is empty.
  page.count = 1000;
  EXPECT_FALSE(page.partial());
  EXPECT_EQ(agriPartialNote(page), "");
}

TEST(AgriQueryKey, SortedNamesAndTextValuesMakeOneQuery) {
  // The two queries differ in the order of their names and in 1 against "1". key() writes names in
  // sorted order and values as text, so both come out the same.
  const AgriQuery number{"harvests", {{"search", "maize"}, {"page", 1}}};
  const AgriQuery text{"harvests", {{"page", "1"}, {"search", "maize"}}};
  EXPECT_EQ(number.key(), "harvests?page=1&search=maize");
  EXPECT_EQ(number, text);
  // Equal queries must have equal hashes, or a hashed lookup could keep one query under two
  // entries.
  EXPECT_EQ(hashValue(number), hashValue(text));
  EXPECT_FALSE(number == (AgriQuery{"harvests", {{"page", 2}, {"search", "maize"}}}));
  EXPECT_FALSE(number == (AgriQuery{"plantings", {{"page", 1}, {"search", "maize"}}}));
}

TEST(AgriSettingsRead, ListsStepsAndNumbers) {
  const auto settings = AgriSettings::fromJson(json::parse(R"({
    "lists": {"crops": [{"value": "maize", "label": "Maize"}, "stray", {"value": 7, "label": "Seven"}], "units": "kg"},
    "steps": {"crop_seasons": false, "buying_grading": true, "texted": "true"},
    "numbers": {"bags": "1,200.9", "days": -3.7, "bad": "many"}
  })"));
  // The entry that is not an object is skipped, and the number 7 becomes the text "7". A list of
  // the wrong type, like "units", reads as empty.
  EXPECT_EQ(settings.list("crops"), (std::vector<AgriOption>{{"maize", "Maize"}, {"7", "Seven"}}));
  EXPECT_TRUE(settings.list("units").empty());
  EXPECT_TRUE(settings.list("absent").empty());
  EXPECT_FALSE(settings.on("crop_seasons"));
  EXPECT_TRUE(settings.on("buying_grading"));
  // A step that is not mentioned counts as on. One that is mentioned needs the JSON value true, so
  // the text "true" leaves it off.
  EXPECT_TRUE(settings.on("never_mentioned"));
  EXPECT_FALSE(settings.on("texted"));
  // Fractions are cut towards zero: 1200.9 gives 1200 and -3.7 gives -3, not -4. Text that is no
  // number and missing names both give 0.
  EXPECT_EQ(settings.number("bags"), 1200);
  EXPECT_EQ(settings.number("days"), -3);
  EXPECT_EQ(settings.number("bad"), 0);
  EXPECT_EQ(settings.number("absent"), 0);

  EXPECT_EQ(AgriSettings::fromJson(json::object()), AgriSettings{});
  // A null section reads like a missing one, but a section of the wrong type, as below, refuses
  // the whole settings.
  EXPECT_EQ(AgriSettings::fromJson({{"lists", nullptr}}), AgriSettings{});
  EXPECT_THROW(AgriSettings::fromJson({{"steps", json::array()}}), JsonReadError);
  EXPECT_THROW(AgriSettings::fromJson({{"numbers", "x"}}), JsonReadError);
}

TEST(AgriColumns, EachFactoryShowsItsText) {
  PriceFormatter::configure();
  // The odd values matter: the unit has spaces around it to be trimmed, "status" has no display
  // text beside it, and "closed" has one.
  const json row{{"qty", 1500}, {"unit", " kg "}, {"status", "active"}, {"closed", "closed"},
                 {"closed_display", "Closed for season"}, {"done", "in_storage"}, {"planted", "2026-03-05"},
                 {"cost", "250"}, {"crop", "Maize"}};
  EXPECT_EQ(AgriColumn::count("Qty", "qty", "unit").textOf(row), "1,500 kg");
  EXPECT_EQ(AgriColumn::count("Qty", "qty").textOf(row), "1,500");
  // Without a quantity the cell is empty and the unit is not shown on its own. A missing unit, as
  // in the next line, still leaves the number.
  EXPECT_EQ(AgriColumn::count("Qty", "missing", "unit").textOf(row), "");
  EXPECT_EQ(AgriColumn::count("Qty", "qty", "no_unit").textOf(row), "1,500");
  EXPECT_TRUE(AgriColumn::count("Qty", "qty").numeric);

  // The text of a status is found in steps. "active" has no display text in the row, so the label
  // given here is used; "closed" shows the display text the row carries; "in_storage" has neither
  // and is put into words from its code.
  const auto growing = AgriColumn::status("Status", "status", "status_display", {{"active", "Growing"}});
  EXPECT_EQ(growing.textOf(row), "Growing");
  // The raw code stays readable apart from the words shown for it.
  EXPECT_EQ(growing.statusOf(row), "active");
  EXPECT_EQ(growing.cell, AgriCell::status);
  EXPECT_EQ(AgriColumn::status("Status", "closed", "closed_display").textOf(row), "Closed for season");
  EXPECT_EQ(AgriColumn::status("Status", "closed").textOf(row), "Closed");
  EXPECT_EQ(AgriColumn::status("Status", "done", "missing_display").textOf(row), "In storage");
  EXPECT_EQ(AgriColumn::status("Status", "missing").textOf(row), "");

  EXPECT_EQ(AgriColumn::date("Planted", "planted").textOf(row), "5 Mar 2026");
  const auto cost = AgriColumn::money("Cost", "cost");
  EXPECT_EQ(cost.textOf(row), "MK 250.00");
  EXPECT_EQ(cost.cell, AgriCell::money);
  EXPECT_EQ(AgriColumn::text("Crop", "crop").textOf(row), "Maize");
  EXPECT_EQ(AgriColumn::text("Crop", "none").textOf(row), "");
  EXPECT_EQ(AgriColumn::of("Both", [](const AgriRow& r) { return r["crop"].get<std::string>() + "!"; }).textOf(row), "Maize!");
}

// Builds a list with just enough filled in for column tests. The text columns all read the same
// key "k", so only their titles tell them apart, and the status columns come after them.
AgriList listOf(std::vector<std::string> titles, std::vector<std::string> statuses = {}) {
  AgriList list{.title = "Plantings", .icon = "grass", .resource = "crop-cycles", .model = "cropcycle"};
  for (const auto& title : titles) list.columns.push_back(AgriColumn::text(title, "k"));
  for (const auto& title : statuses) list.columns.push_back(AgriColumn::status(title, "status"));
  return list;
}

std::vector<std::string> titlesOf(const std::vector<AgriColumn>& columns) {
  std::vector<std::string> titles;
  for (const auto& column : columns) titles.push_back(column.title);
  return titles;
}

TEST(AgriLists, TableColumnsAndSubLists) {
  AgriList chosen = listOf({"Crop", "Where", "Planted", "Harvest due"}, {"Status"});
  chosen.tableTitles = {"Crop", "Where", "Harvest due", "Status"};
  EXPECT_EQ(titlesOf(chosen.tableColumns()), (std::vector<std::string>{"Crop", "Where", "Harvest due", "Status"}));
  // A chosen title that no column has is passed over without an error.
  chosen.tableTitles = {"Crop", "Nowhere", "Status"};
  EXPECT_EQ(titlesOf(chosen.tableColumns()), (std::vector<std::string>{"Crop", "Status"}));

  AgriList automatic = listOf({"A", "B", "C", "D", "E"}, {"S1", "S2"});
  // With no titles chosen the table takes five columns: the first four and the first status
  // column. S1 is in although it stands sixth, while E and S2 are left out.
  EXPECT_EQ(titlesOf(automatic.tableColumns()), (std::vector<std::string>{"A", "B", "C", "D", "S1"}));
  automatic.moreColumns = {AgriColumn::text("Notes", "notes")};
  EXPECT_EQ(titlesOf(automatic.tableColumns()).size(), 5u);  // detail columns never join the table
  // Five text columns, two status columns and one detail column make 8.
  EXPECT_EQ(automatic.allColumns().size(), 8u);
  EXPECT_EQ(automatic.titleOf({{"k", "Field 4"}}), "Field 4");

  AgriList harvests = listOf({"Crop"});
  harvests.query = {{"active", "true"}};
  harvests.modules = {"agribusiness_crops"};
  // The parent is added to the query, next to what was there, and becomes a starting value for new
  // records; "active" is only asked by and does not start them. The submodule names are dropped
  // from the copy.
  const AgriList under = harvests.under("crop_cycle", 7);
  EXPECT_EQ(under.query, (json{{"active", "true"}, {"crop_cycle", 7}}));
  EXPECT_EQ(under.initial, (json{{"crop_cycle", 7}}));
  EXPECT_TRUE(under.modules.empty());
  EXPECT_EQ(harvests.query, (json{{"active", "true"}}));  // the list it was made from stays

  AgriField field{.key = "k", .label = "K"};
  EXPECT_TRUE(field.shown({}));
  // The rule can give three answers: true, false, or no answer when it lacks the value it needs.
  // No answer shows the field, just as having no rule does.
  field.showWhen = [](const AgriValues& values) -> std::optional<bool> {
    if (!values.contains("kind")) return std::nullopt;
    return values.at("kind") == "bag";
  };
  EXPECT_TRUE(field.shown({}));
  EXPECT_TRUE(field.shown({{"kind", "bag"}}));
  EXPECT_FALSE(field.shown({{"kind", "crate"}}));
}

TEST(AgriPageRead, ResultsOrABareListWithTheirCount) {
  // The 3 among the rows is not an object and is dropped. A bare list brings no count, so the five
  // rows kept are counted.
  const auto bare = AgriRepository::_pageOf(json::parse(R"([{"id":1},{"id":2},3,{"id":4},{"id":5},{"id":6}])"));
  EXPECT_EQ(bare.rows.size(), 5u);
  EXPECT_EQ(bare.count, 5);
  EXPECT_EQ(AgriRepository::_pageOf(json::parse(R"({"results":[{"id":1}],"count":40})")).count, 40);
  // Only a whole JSON number is taken as the count. The text "40" and the number 2.5 are passed
  // over and the single row is counted.
  EXPECT_EQ(AgriRepository::_pageOf(json::parse(R"({"results":[{"id":1}],"count":"40"})")).count, 1);
  EXPECT_EQ(AgriRepository::_pageOf(json::parse(R"({"results":[{"id":1}],"count":2.5})")).count, 1);
  // An answer that holds no list is no page of none.
  for (const char* answer : {R"({"detail":"x"})", R"({"results":null})", R"("text")", "5"}) {
    EXPECT_THROW(AgriRepository::_pageOf(json::parse(answer)), JsonReadError) << answer;
  }
}

TEST(AgriWaiting, BelongsHoldsACopyToTheQuery) {
  // copy is a record waiting on the device, params is what a page asks for, and belongs says
  // whether that page should show the copy.
  struct Case {
    const char* name;
    json copy;
    json params;
    bool belongs;
  };
  const json planting{{"id", -5}, {"status", "active"}, {"crop_name", "Maize"}, {"farm", 3}};
  // Values are compared as text, so farm 3 matches "3", and ids too large for 32 bits must survive
  // the comparison. A key missing from the copy normally rules it out, but a missing active flag
  // or species lets it through. The livestock group means species other than poultry and dairy.
  // record_types is a comma-separated list that the copy's record_type must be in.
  const Case cases[] = {
      {"paging and ordering ignored", planting, {{"page", 1}, {"page_size", 20}, {"ordering", "-id"}}, true},
      {"status matches", planting, {{"status", "active"}}, true},
      {"status differs", planting, {{"status", "planned"}}, false},
      {"search in capitals", planting, {{"search", "MAIZE"}}, true},
      {"search misses", planting, {{"search", "beans"}}, false},
      {"number against text", planting, {{"farm", "3"}}, true},
      {"missing key", planting, {{"field", 2}}, false},
      {"negative parent id", {{"id", -9}, {"crop_cycle", -1767000000001}}, {{"crop_cycle", -1767000000001}}, true},
      {"other parent id", {{"id", -9}, {"crop_cycle", -1767000000001}}, {{"crop_cycle", 12}}, false},
      {"active without a flag on the copy", planting, {{"active", "true"}}, true},
      {"active copy", {{"id", -1}, {"active", true}}, {{"active", "true"}}, true},
      {"inactive copy", {{"id", -1}, {"active", false}}, {{"active", "true"}}, false},
      {"poultry list, poultry", {{"species", "poultry"}}, {{"species_group", "poultry"}}, true},
      {"poultry list, goats", {{"species", "goats"}}, {{"species_group", "poultry"}}, false},
      {"livestock list, goats", {{"species", "goats"}}, {{"species_group", "livestock"}}, true},
      {"livestock list, poultry", {{"species", "poultry"}}, {{"species_group", "livestock"}}, false},
      {"livestock list, dairy", {{"species", "dairy"}}, {{"species_group", "livestock"}}, false},
      {"no species shows everywhere", {{"name", "Herd"}}, {{"species_group", "poultry"}}, true},
      {"record type listed", {{"record_type", "vaccination"}}, {{"record_types", "treatment,vaccination"}}, true},
      {"record type not listed", {{"record_type", "weighing"}}, {{"record_types", "treatment,vaccination"}}, false},
      {"record type missing", {{"name", "x"}}, {{"record_types", "treatment"}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AgriRepository::_belongs(c.copy, c.params), c.belongs) << c.name;
  }
}

TEST(AgriWaiting, MergeLaysCopiesOverThePage) {
  const AgriPage server{.rows = {{{"id", 1}, {"name", "North"}, {"status", "active"}},
                                 {{"id", 2}, {"name", "South"}, {"status", "active"}},
                                 {{"id", 3}, {"name", "East"}, {"status", "active"}}},
                        .count = 30};
  // The negative ids are records made on the device, the positive ones are changes to records the
  // server has. Ids 2 and 3 change rows of the page, 99 is not on it and must not be added, and
  // -22 was made and deleted before it was sent, so it never shows.
  const std::vector<json> waiting = {
      {{"id", -20}, {"name", "New A"}, {"status", "active"}, {"_pending", true}},
      {{"id", 2}, {"name", "South renamed"}, {"_pending", true}},
      {{"id", 3}, {"_deleted", true}, {"_pending", true}},
      {{"id", 99}, {"name", "Not on this page"}, {"_pending", true}},
      {{"id", -21}, {"name", "New planned"}, {"status", "planned"}, {"_pending", true}},
      {{"id", -22}, {"_deleted", true}, {"_pending", true}},
      {{"id", -23}, {"name", "New B"}, {"status", "active"}, {"_pending", true}},
  };
  const auto names = [](const AgriPage& page) {
    std::vector<std::string> shown;
    for (const auto& row : page.rows) shown.push_back(row.value("name", "?"));
    return shown;
  };

  const auto first = AgriRepository::mergeWaiting(server, waiting, {{"page", "1"}, {"status", "active"}});
  // New copies that fit the query come first, in their waiting order, and "New planned" is kept
  // out by the status. East is deleted and South takes its new name in place.
  EXPECT_EQ(names(first), (std::vector<std::string>{"New A", "New B", "North", "South renamed"}));
  // The two new rows are added to the server's 30; the deleted row is not taken off.
  EXPECT_EQ(first.count, 32);
  EXPECT_EQ(first.rows[3]["status"], "active");  // the server's fields stay under the change
  EXPECT_EQ(first.rows[3]["_pending"], true);

  // A query without a page is treated as the first page, and without a status "New planned"
  // belongs as well.
  const auto noPage = AgriRepository::mergeWaiting(server, waiting, json::object());
  EXPECT_EQ(names(noPage), (std::vector<std::string>{"New A", "New planned", "New B", "North", "South renamed"}));

  // New copies go on the first page only, or they would be repeated on each one. Changes and
  // deletions still apply to the rows of later pages, and the count stays at 30.
  const auto second = AgriRepository::mergeWaiting(server, waiting, {{"page", 2}, {"status", "active"}});
  EXPECT_EQ(names(second), (std::vector<std::string>{"North", "South renamed"}));
  EXPECT_EQ(second.count, 30);

  // With nothing waiting the server's page comes back unchanged.
  EXPECT_EQ(AgriRepository::mergeWaiting(server, {}, {{"page", 1}}), server);
}

}  // namespace
