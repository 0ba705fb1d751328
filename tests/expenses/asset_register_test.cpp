// The register's rules (menus, searches, tile lines, chart series, import batches) and the register on the
// headless tester against the loopback server: "Depreciation" pressed twice while its answer is held back
// sends one request; the import's batches as the server receives them; a category switched off or removed
// whose outcome is not known.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config/api_endpoints.hpp"
#include "screens/expenses/asset_categories_screen.hpp"
#include "screens/expenses/asset_import_screen.hpp"
#include "screens/expenses/asset_register_rules.hpp"
#include "screens/expenses/assets_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/losing_transport.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
using testsupport::answer;

// Builds a record the way the screen gets one, through Asset::fromJson, from defaults that a test
// can override. Keys in `more` win over the defaults: passing an id of 2 replaces the 1, and a
// status in it would replace the argument.
Asset asset(const std::string& status, bool booked, json more = json::object()) {
  json source{{"id", 1}, {"name", "Company car"}, {"asset_number", "FA-CAR-01"}, {"category_name", "Vehicles"},
              {"purchase_date", "2026-03-15"}, {"status", status}, {"ledger_booked", booked}};
  // update merges objects and throws on other JSON values, which is why `more` defaults to an
  // empty object and not to null.
  source.update(more);
  return Asset::fromJson(source);
}

// Keeps the entries in menu order, so comparing the result checks order as well as presence.
std::vector<std::string> menuValues(const Asset& a) {
  std::vector<std::string> values;
  for (const auto& entry : assetMenuEntries(a)) values.push_back(entry.value);
  return values;
}

TEST(AssetRegisterRules, TheMenuFollowsBookingAndStatus) {
  struct Case {
    const char* status;
    bool booked;
    std::vector<std::string> menu;
  };
  // Booking matters while an asset is in use: unbooked adds "book" right after "edit". Once it is
  // disposed, status decides alone, and "book", "cost" and "dispose" are gone whether or not it
  // was booked.
  const Case cases[] = {
      {"active", true, {"edit", "cost", "dispose", "delete"}},
      {"active", false, {"edit", "book", "cost", "dispose", "delete"}},
      {"under_maintenance", false, {"edit", "book", "cost", "dispose", "delete"}},
      {"disposed", false, {"edit", "delete"}},
      {"disposed", true, {"edit", "delete"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(menuValues(asset(c.status, c.booked)), c.menu) << c.status << " booked " << c.booked;
  }
  // Index 1 is the "book" entry of an unbooked asset. Its label has to match the words that the
  // unbooked notice tells the user to look for.
  EXPECT_EQ(assetMenuEntries(asset("active", false))[1].label, "Add to accounts");
}

TEST(AssetRegisterRules, TileLinesShowCostsDisposalAndBooking) {
  const Asset withCosts = asset("active", false, {{"purchase_cost", 1663330},
                                                  {"costs", json::array({{{"description", "Clearing agent"}, {"amount", 100000}},
                                                                         {{"description", "MRA import duty"}, {"amount", 110000}}})}});
  // The lines have a fixed order: number, category and date; then the cost with the names of its
  // cost lines; then the booking state. The size is asserted before indexing.
  const auto lines = assetTileLines(withCosts);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "FA-CAR-01 · Vehicles · 15 Mar 2026");
  // Searches for a part of the line, so the way amounts are formatted is not tied to this test.
  EXPECT_NE(lines[1].find("incl. Clearing agent, MRA import duty"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2], "Not in your accounts yet");
  // Disposed without a date: neither the disposal line nor the booking line, whatever the booking.
  EXPECT_EQ(assetTileLines(asset("disposed", false)).size(), 1u);
  // Here the disposal date is present, so a second line appears. The asset is booked, so no
  // booking line could account for it.
  const auto sold = assetTileLines(asset("disposed", true, {{"disposed_on", "2026-09-01"}, {"disposal_proceeds", 500}}));
  ASSERT_EQ(sold.size(), 2u);
  // rfind with position 0 can match just at the start, which makes this a prefix test; the
  // formatted proceeds after "for " are left open.
  EXPECT_EQ(sold[1].rfind("Disposed 1 Sep 2026 for ", 0), 0u) << sold[1];
}

TEST(AssetRegisterRules, SearchesMatchTrimmedLowerCasedParts) {
  const std::vector<Asset> assets{asset("active", true),
                                  asset("active", true, {{"id", 2}, {"name", "Fork lift"}, {"asset_number", "FA-CAR-02"}}),
                                  asset("active", true, {{"id", 3}, {"name", "Desk"}, {"asset_number", "FA-7"},
                                                         {"category_name", "Furniture"}})};
  auto ids = [](const std::vector<Asset>& list) {
    std::vector<std::int64_t> out;
    for (const auto& a : list) out.push_back(a.id);
    return out;
  };
  // The text is trimmed and lower-cased to "car". Asset 2 is called "Fork lift" and is found
  // through its number FA-CAR-02 alone, so the number is searched along with the name.
  EXPECT_EQ(ids(filterAssets(assets, "  CAR ")), (std::vector<std::int64_t>{1, 2}));
  // "furn" occurs in neither the name nor the number of the desk; the match comes from its
  // category name.
  EXPECT_EQ(ids(filterAssets(assets, "furn")), (std::vector<std::int64_t>{3}));
  // Spaces trim down to nothing, and an empty search keeps the whole list.
  EXPECT_EQ(ids(filterAssets(assets, "   ")).size(), 3u);
  EXPECT_TRUE(filterAssets(assets, "boat").empty());

  const std::vector<AssetCategory> categories{
      AssetCategory::fromJson({{"id", 1}, {"name", "Vehicles"}, {"code", "vehicles"}}),
      AssetCategory::fromJson({{"id", 2}, {"name", "IT Equipment"}, {"code", "it-equipment"}})};
  EXPECT_EQ(filterAssetCategories(categories, "veh").size(), 1u);
  // The hyphen is found in the code "it-equipment" but not in the name "IT Equipment", so this
  // match proves that codes are searched.
  ASSERT_EQ(filterAssetCategories(categories, "it-eq").size(), 1u);
  EXPECT_EQ(filterAssetCategories(categories, "it-eq")[0].id, 2);
  EXPECT_EQ(filterAssetCategories(categories, "  ").size(), 2u);
}

TEST(AssetRegisterRules, TextsOfTheNoticeTheDepreciationAndTheCounts) {
  EXPECT_EQ(unbookedNoticeText(1), "1 asset is not in your accounts yet, so it is not depreciated. Use \"Add to accounts\" on it.");
  EXPECT_EQ(unbookedNoticeText(3).rfind("3 assets are not in your accounts yet", 0), 0u);
  // Zero months has a sentence of its own, because it means that nothing was left to record.
  EXPECT_EQ(depreciationMessage(0), "Depreciation is already up to date");
  EXPECT_EQ(depreciationMessage(3), "Depreciation recorded for 3 month(s)");
  EXPECT_EQ(assetCountText(1), "1 asset");
  // Zero takes the plural; the singular is for exactly one.
  EXPECT_EQ(assetCountText(0), "0 assets");
  EXPECT_EQ(assetCountText(12), "12 assets");
}

TEST(AssetRegisterRules, CategoryBodiesDeriveTheCodeOnlyForANewCategory) {
  // The name is lower-cased and a run of other characters becomes one hyphen: the space, ampersand
  // and space in "Furniture & Fittings" give a single "-".
  EXPECT_EQ(assetCategoryBody("Furniture & Fittings", "", true), (json{{"name", "Furniture & Fittings"}, {"code", "furniture-fittings"}}));
  // Trimming comes before the code is derived, so there is no leading hyphen. The closing bracket
  // still turns into one, and it is kept at the end: "office-it-".
  EXPECT_EQ(assetCategoryBody("  Office (IT) ", " Desks ", true),
            (json{{"name", "Office (IT)"}, {"code", "office-it-"}, {"description", "Desks"}}));
  // For an existing category no code is sent, so renaming it leaves its code alone. A description
  // of nothing but spaces is left out of the body.
  EXPECT_EQ(assetCategoryBody("Vehicles", "  ", false), (json{{"name", "Vehicles"}}));
}

TEST(AssetChartRules, SeriesAreCutFromTheSummaryLists) {
  std::vector<json> categories;
  // Costs run from 1000 to 8000. The chart takes the first six, so its largest value is 6000 and
  // the 8000 must not influence the top of the axis.
  for (int i = 0; i < 8; ++i) categories.push_back({{"category", "C" + std::to_string(i)}, {"purchase_cost", 1000 * (i + 1)}, {"book_value", "500"}});
  const auto cost = costVsBookSeries(categories);
  ASSERT_TRUE(cost);
  EXPECT_EQ(cost->labels.size(), 6u);  // the first six as sent
  EXPECT_EQ(cost->labels.back(), "C5");
  EXPECT_EQ(cost->values[1][0], 500);  // text read as a number
  // The axis ends 18 percent above the largest value drawn: 6000 gives 7080.
  EXPECT_DOUBLE_EQ(cost->top, 6000 * 1.18);
  // With nothing above zero there is no series at all, the same result as for an empty list, so
  // callers must test the optional before using it.
  EXPECT_FALSE(costVsBookSeries({{{"category", "A"}, {"purchase_cost", 0}, {"book_value", 0}}}));
  EXPECT_FALSE(costVsBookSeries({}));
  // Unreadable text counts as 0, and the row is still drawn because its cost is positive: 100000
  // times 1.18 is 118000.
  EXPECT_DOUBLE_EQ(costVsBookSeries({{{"category", "A"}, {"purchase_cost", 100000}, {"book_value", "abc"}}})->top, 118000);

  std::vector<json> years;
  // Nine years go in and the last six come out, 2021 to 2026. The category chart cuts from the
  // other end and keeps the first rows.
  for (int y = 2018; y <= 2026; ++y) years.push_back({{"year", y}, {"purchase_cost", y}});
  const auto lastSix = valueByYearSeries(years);
  ASSERT_TRUE(lastSix);
  EXPECT_EQ(lastSix->labels, (std::vector<std::string>{"2021", "2022", "2023", "2024", "2025", "2026"}));
  // Exactly six rows is the boundary: nothing is cut, and 2018 stays in front.
  EXPECT_EQ(valueByYearSeries(std::vector<json>(years.begin(), years.begin() + 6))->labels.front(), "2018");
  EXPECT_FALSE(valueByYearSeries({}));

  // The zero count is dropped, which moves disposed up to index 1. The unknown status becomes a
  // second active entry with 3 and is not added to the first one's 5.
  const auto counts = statusCounts({{{"status", "active"}, {"count", 5}}, {{"status", "under_maintenance"}, {"count", 0}},
                                    {{"status", "disposed"}, {"count", "2"}}, {{"status", "stolen"}, {"count", "3"}}});
  ASSERT_EQ(counts.size(), 3u);
  EXPECT_EQ(counts[1], (AssetStatusCount{AssetStatus::disposed, 2}));
  EXPECT_EQ(counts[2], (AssetStatusCount{AssetStatus::active, 3}));  // an unknown status is drawn as active
  EXPECT_TRUE(statusCounts({{{"status", "active"}, {"count", 0}}}).empty());

  // The 16 characters are cut to the first eight plus an ellipsis. "Computers", with nine, stays
  // whole, since cutting it would save no room.
  EXPECT_EQ(assetChartLabel("Office Equipment"), "Office E…");
  EXPECT_EQ(assetChartLabel("Vehicles"), "Vehicles");
  EXPECT_EQ(assetChartLabel("Computers"), "Computers");
  // At 1200 three charts share the row with two gaps of 12: (1200 - 24) / 3 = 392. One unit less
  // gives two charts and one gap, and at 759 a chart takes the full width.
  EXPECT_DOUBLE_EQ(assetChartWidth(1200), 392);
  EXPECT_DOUBLE_EQ(assetChartWidth(1199), (1199 - 12) / 2.0);
  EXPECT_DOUBLE_EQ(assetChartWidth(759), 759);
}

// Row numbers start at 2, as in a sheet whose first row holds the headings.
std::vector<ojson> importRows(const std::vector<std::string>& names) {
  std::vector<ojson> rows;
  for (std::size_t i = 0; i < names.size(); ++i) rows.push_back({{"row", i + 2}, {"asset", names[i]}});
  return rows;
}

// Reduces the batches to asset names, so a failed comparison prints something readable and shows
// both the grouping and the order.
std::vector<std::vector<std::string>> batchNames(const std::vector<std::vector<ojson>>& batches) {
  std::vector<std::vector<std::string>> out;
  for (const auto& batch : batches) {
    out.emplace_back();
    for (const auto& row : batch) out.back().push_back(row["asset"].get<std::string>());
  }
  return out;
}

// Batches are filled by whole assets, not by single rows. With size 2 and rows a, b, b, c, adding
// both b rows after a would make three, so a goes alone, then b and b, then c. Two consequences to
// keep in mind: a batch can exceed the size when one asset does, and rows may leave their sheet
// order.
TEST(AssetImportBatches, AnAssetsRowsNeverSplit) {
  using Names = std::vector<std::vector<std::string>>;
  // Plain rows: batches of the size.
  EXPECT_EQ(batchNames(assetImportBatches(importRows({"a", "b", "c", "d", "e"}), 2)), (Names{{"a", "b"}, {"c", "d"}, {"e"}}));
  // A batch closes before an asset whose rows would cross the boundary.
  EXPECT_EQ(batchNames(assetImportBatches(importRows({"a", "b", "b", "c"}), 2)), (Names{{"a"}, {"b", "b"}, {"c"}}));
  // Rows of one asset further down travel with its first row (the name is matched trimmed, any case).
  EXPECT_EQ(batchNames(assetImportBatches(importRows({"a", "b", " A ", "c"}), 3)), (Names{{"a", " A ", "b"}, {"c"}}));
  // More rows than a batch holds go alone.
  EXPECT_EQ(batchNames(assetImportBatches(importRows({"x", "a", "a", "a", "y"}), 2)), (Names{{"x"}, {"a", "a", "a"}, {"y"}}));

  // 1200 rows: 500, 500, 200; with the template's three sterilizer rows from row 499, they move together.
  std::vector<std::string> names;
  // The names are all different, so no grouping takes place and the batches are cut purely by
  // size.
  for (int i = 0; i < 1200; ++i) names.push_back("asset " + std::to_string(i));
  auto plain = assetImportBatches(importRows(names), 500);
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(plain[0].size(), 500u);
  EXPECT_EQ(plain[2].size(), 200u);
  // Indexes 498 to 500 lie across the cut at 500. After 498 rows, three more would make 501, so
  // the first batch closes early. The second then takes 500 and the last 202, still three batches.
  for (int i = 498; i < 501; ++i) names[static_cast<std::size_t>(i)] = "40 l sterilizer";
  const auto straddling = batchNames(assetImportBatches(importRows(names), 500));
  ASSERT_EQ(straddling.size(), 3u);
  EXPECT_EQ(straddling[0].size(), 498u);
  EXPECT_EQ(std::count(straddling[1].begin(), straddling[1].end(), "40 l sterilizer"), 3);
}

TEST(AssetImportSettings, ColumnsTemplateAndBatches) {
  const SheetImportSettings settings = assetImportSettings();
  // The same size as in the 1200-row case above, so that case shows how a real import is divided.
  EXPECT_EQ(settings.batchSize, 500);
  EXPECT_EQ(settings.templateFileName, "tavrin_assets_template.xlsx");
  ASSERT_EQ(settings.columns.size(), 11u);
  EXPECT_TRUE(settings.batches);
  // Asset name, Purchase date and Cost match the asset, date and amount columns.
  SheetReadResult read = readSheetFile("assets.csv", "Asset name,Purchase date,Cost\n40 l sterilizer,2026-06-29,1453330\n",
                                       "Assets", settings.columns);
  // On failure the reader's first problem is printed; the check for an empty list keeps the
  // message itself from reading past the end.
  ASSERT_EQ(read.rows.size(), 1u) << (read.problems.empty() ? "" : read.problems[0]);
  // Rows are keyed by the column's own key, "asset", and not by the heading "Asset name" found in
  // the sheet.
  EXPECT_EQ(read.rows[0]["asset"], "40 l sterilizer");
  EXPECT_EQ(read.rows[0]["date"], "2026-06-29");
  // Without an amount column the file is refused before any request.
  SheetReadResult missing = readSheetFile("assets.csv", "Asset,Date paid\nVan,2026-06-29\n", "Assets", settings.columns);
  EXPECT_TRUE(missing.rows.empty());
  EXPECT_FALSE(missing.problems.empty());
}

// ---- the register on the loopback server ----

class AssetsScreenTest : public LoopbackScreenTest {
 protected:
  // Registers the answers first and starts the router last, because the screen may send its reads
  // as soon as it opens. The asset is unbooked and the summary counts one unbooked, so both the
  // tile line and the notice have something to show.
  AssetsScreenTest() : LoopbackScreenTest({"view_asset", "add_asset", "change_asset"}) {
    server.get("/api/assets/assets/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 1}, {"name", "Company car"}, {"asset_number", "FA-CAR-01"},
                                     {"category_name", "Vehicles"}, {"purchase_date", "2026-03-15"},
                                     {"purchase_cost", 18000000}, {"current_book_value", 17000000},
                                     {"status", "active"}, {"ledger_booked", false}}}));
    });
    server.get("/api/assets/assets/summary/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"total_assets", 1}, {"total_purchase_cost", 18000000}, {"total_book_value", 17000000},
                        {"total_accumulated_depreciation", 1000000}, {"unbooked_count", 1},
                        {"by_status", json::array({{{"status", "active"}, {"count", 1}}})},
                        {"by_category", json::array({{{"category", "Vehicles"}, {"purchase_cost", 18000000}, {"book_value", 17000000}}})},
                        {"by_year", json::array({{{"year", 2026}, {"purchase_cost", 18000000}}})}});
    });
    server.get("/api/assets/categories/active/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array());
    });
    // This handler waits while the flag is set, which keeps the first depreciation request
    // unanswered for as long as a test needs.
    server.post("/api/assets/assets/post-depreciation/", [this](const httplib::Request&, httplib::Response& res) {
      while (holdDepreciation_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      answer(res, 200, {{"entries_created", 3}});
    });
    tester.setWindowSize({1280, 900});
    startRouter({{.path = "/assets", .builder = [](const router::RouteState&) -> ui::Node { return ui::view<AssetsScreen>(); }}},
                "/assets");
  }
  // A test that stops at a failed assertion may leave the flag set, and the handler would then
  // loop forever. It is cleared before the screen ends, while this class's members still exist.
  ~AssetsScreenTest() override {
    holdDepreciation_ = false;
    endScreen();
  }
  // Atomic because the test writes it while the server's handler reads it on another thread.
  std::atomic<bool> holdDepreciation_{false};
};

TEST_F(AssetsScreenTest, ShowsTheRegisterAndDepreciationPressedTwiceSendsOneRequest) {
  ASSERT_TRUE(waitFor(find::text("Company car")));
  ASSERT_TRUE(waitFor(find::text(unbookedNoticeText(1))));
  EXPECT_TRUE(tester.exists(find::text("Cost vs Book Value")));
  EXPECT_TRUE(tester.exists(find::textContaining("Not in your accounts yet")));

  // Must be set before the first press; otherwise the answer could arrive between the two presses
  // and the second would rightly be a new request.
  holdDepreciation_ = true;
  tester.tap(find::key("assets-depreciation").first());
  // Gives the first press time to send its request and the screen time to react before the second
  // press.
  pumpFor(std::chrono::milliseconds(100));
  tester.tap(find::key("assets-depreciation").first());
  pumpFor(std::chrono::milliseconds(100));
  holdDepreciation_ = false;
  ASSERT_TRUE(waitFor(find::text("Depreciation recorded for 3 month(s)")));
  // Taken as a copy, so the first request's key is still at hand for the comparison after the
  // later press.
  const auto sent = server.requestsTo("/api/assets/assets/post-depreciation/");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].header("X-Idempotency-Key").empty());

  // A second press after the first has finished is a new request with its own key.
  tester.tap(find::key("assets-depreciation").first());
  ASSERT_TRUE(pumpUntil([&] { return server.requestsTo("/api/assets/assets/post-depreciation/").size() == 2; }));
  // A server that honours idempotency keys would treat a reused key as a repeat of the first run,
  // and the second run would record nothing.
  EXPECT_NE(server.requestsTo("/api/assets/assets/post-depreciation/")[1].header("X-Idempotency-Key"),
            sent[0].header("X-Idempotency-Key"));
}

// ---- the categories on the loopback server ----

class AssetCategoriesScreenTest : public LoopbackScreenTest {
 protected:
  AssetCategoriesScreenTest() : LoopbackScreenTest({"view_asset", "add_asset", "change_asset", "delete_asset"}) {
    server.get("/api/assets/categories/active/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({vehicles()}));
    });
    // The conflict flag is looked at first, so with both flags set the answer is 409. A test that
    // wants the plain 400 has to clear conflict_.
    server.patch("/api/assets/categories/2/", [this](const httplib::Request&, httplib::Response& res) {
      if (conflict_) return answer(res, 409, {{"detail", "Vehicles was changed by someone else."}});
      if (refuse_) return answer(res, 400, {{"detail", "Vehicles still holds assets."}});
      answer(res, 200, vehicles());
    });
    // refuse_ has no effect on a removal; a DELETE here ends in a conflict or in success.
    server.del("/api/assets/categories/2/", [this](const httplib::Request&, httplib::Response& res) {
      if (conflict_) return answer(res, 409, {{"detail", "Vehicles was changed by someone else."}});
      res.status = 204;
    });
    // The category stands on the server, as its list shows it.
    server.get("/api/assets/categories/2/", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, vehicles()); });
    // Echoes the posted category with an id added, so the answer carries the name the screen sent.
    server.post("/api/assets/categories/", [](const httplib::Request& req, httplib::Response& res) {
      json made = json::parse(req.body);
      made["id"] = 3;
      answer(res, 201, made);
    });
    // Wraps the real transport and is shared with ApiService, so a test can arm a failure on the
    // very object the screen sends through. It has to be in place before the router starts.
    losing = std::make_shared<testsupport::LosingTransport>(transport);
    ApiService::reset(losing);
    ApiEndpoints::setBaseUrl(server.url());
    tester.setWindowSize({1280, 900});
    startRouter({{.path = "/assets/categories",
                  .builder = [](const router::RouteState&) -> ui::Node { return ui::view<AssetCategoriesScreen>(); }}},
                "/assets/categories");
  }
  ~AssetCategoriesScreenTest() override { endScreen(); }

  // Static, so the handlers that capture nothing can call it. The category is always sent as
  // active, which keeps "Deactivate" in its menu round after round.
  static json vehicles() { return {{"id", 2}, {"name", "Vehicles"}, {"code", "VEH"}, {"is_active", true}}; }
  std::size_t listReads() { return server.requestsTo("/api/assets/categories/active/").size(); }
  // Reads, removals and switches share this path, so requests are picked by method.
  std::vector<testsupport::RecordedRequest> patches() {
    std::vector<testsupport::RecordedRequest> sent;
    for (const auto& request : server.requestsTo("/api/assets/categories/2/")) {
      if (request.method == "PATCH") sent.push_back(request);
    }
    return sent;
  }
  // Chooses `entry` in the category's menu (and confirms a removal).
  void choose(const std::string& entry) {
    ASSERT_TRUE(waitFor(find::key("category-menu-2")));
    tester.tap(find::key("category-menu-2").first());
    ASSERT_TRUE(waitFor(find::text(entry)));
    tester.tap(find::text(entry).last());
    // Other entries need no confirmation here. "Edit category" opens a form that the test submits
    // itself.
    if (entry != "Delete") return;
    ASSERT_TRUE(waitFor(find::key("category-delete-confirm")));
    tester.tap(find::key("category-delete-confirm").first());
  }

  std::atomic<bool> refuse_{false};
  std::atomic<bool> conflict_{false};  // a write is refused as a conflict: 409
  std::shared_ptr<testsupport::LosingTransport> losing;
};

// A switch or a removal whose answer is lost, cut off or a 503 may be on the server: the page says so and
// reads the list again; a refusal says the server's words.
TEST_F(AssetCategoriesScreenTest, AWriteWhoseOutcomeIsUnknownSaysItMayHaveBeenRecordedAndReadsTheListAgain) {
  const char* const mayHaveBeen = "It may have been recorded - check the list before trying again";
  ASSERT_TRUE(waitFor(find::text("Vehicles")));
  // A way holds a pointer to one of the transport's members, and setting that member to 1 just
  // before the choice spoils a single write.
  for (const auto& way : testsupport::kUnknownOutcomes) {
    for (const char* entry : {"Deactivate", "Delete"}) {
      // Counted before the write, so that a quick re-read cannot slip in uncounted.
      const std::size_t reads = listReads();
      (*losing).*way.next = 1;
      choose(entry);
      ASSERT_TRUE(waitFor(find::text(mayHaveBeen))) << way.name << ", " << entry << ": " << shownTexts();
      // An unknown outcome must not be reported as a success either.
      EXPECT_FALSE(tester.exists(find::text("Category deleted"))) << way.name;
      EXPECT_TRUE(pumpUntil([&] { return listReads() > reads; })) << way.name << ", " << entry << ": the list was not read again";
      // The message has to disappear before the next round, or that round's wait would be met by
      // the old one.
      ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text(mayHaveBeen)); }));
    }
  }
  refuse_ = true;
  choose("Deactivate");
  ASSERT_TRUE(waitFor(find::text("Vehicles still holds assets."))) << shownTexts();
  // Three unknown outcomes and one refusal make four. More would mean that the screen had repeated
  // a write on its own.
  EXPECT_EQ(patches().size(), 4u);
  // The switch sends just the field it changes, so it can't overwrite a name edited elsewhere.
  EXPECT_EQ(json::parse(patches().back().body), (json{{"is_active", false}}));
}

// A switch, a removal or an edit refused as a conflict (the category changed on another device meanwhile): the
// refusal's own text, and the list read again; a plain refusal reads nothing again.
TEST_F(AssetCategoriesScreenTest, AWriteRefusedAsAConflictReadsTheListAgain) {
  ASSERT_TRUE(waitFor(find::text("Vehicles")));
  conflict_ = true;
  // Switch and removal act straight from the menu, while the edit goes through a dialog, so the
  // re-read is checked along both routes.
  for (const char* entry : {"Deactivate", "Delete", "Edit category"}) {
    const std::size_t reads = listReads();
    choose(entry);
    if (std::string(entry) == "Edit category") {
      ASSERT_TRUE(waitFor(find::key("quick-create-submit"))) << shownTexts();
      tester.tap(find::key("quick-create-submit").first());
    }
    ASSERT_TRUE(waitFor(find::textContaining("Vehicles was changed by someone else."))) << entry << ": " << shownTexts();
    EXPECT_TRUE(pumpUntil([&] { return listReads() > reads; })) << entry << ": the list was not read again";
    // A conflict on the edit can leave its dialog open, and it has to be closed before the menu is
    // used again.
    if (tester.exists(find::key("quick-create-cancel"))) tester.tap(find::key("quick-create-cancel").first());
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::textContaining("Vehicles was changed by someone else.")); }));
  }

  // A plain refusal leaves the list as it is.
  conflict_ = false;
  refuse_ = true;
  // Lets reads still running from the conflict rounds finish, since a late one would be blamed on
  // the refusal.
  ASSERT_TRUE(settle());
  const std::size_t reads = listReads();
  choose("Deactivate");
  ASSERT_TRUE(waitFor(find::text("Vehicles still holds assets."))) << shownTexts();
  // Gives an unwanted re-read time to reach the server; comparing at once would pass even if one
  // were on its way.
  ASSERT_TRUE(settle());
  EXPECT_EQ(listReads(), reads) << "a plain refusal had the list read again";
}

// A new category whose answer is lost, cut off or a 503: the dialog stays with the name, says it may have been
// recorded and the list is read again; pressed again, it goes under the first attempt's key.
TEST_F(AssetCategoriesScreenTest, ANewCategoryWhoseOutcomeIsUnknownGoesAgainUnderItsKey) {
  const auto created = [&] {
    std::vector<testsupport::RecordedRequest> sent;
    for (const auto& request : server.requestsTo("/api/assets/categories/")) {
      if (request.method == "POST") sent.push_back(request);
    }
    return sent;
  };
  ASSERT_TRUE(waitFor(find::text("Vehicles")));
  for (const auto& way : testsupport::kUnknownOutcomes) {
    // Posts add up over the rounds, so this count marks where the current round begins.
    const std::size_t postsBefore = created().size();
    tester.tap(find::key("asset-categories-add"));
    ASSERT_TRUE(waitFor(find::text("Add Asset Category")));
    tester.enterText(find::hint("e.g. Vehicles, IT Equipment, Furniture"), "Tools");
    const std::size_t reads = listReads();
    (*losing).*way.next = 1;
    tester.tap(find::text("Create").last());
    ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << way.name << ": " << shownTexts();
    EXPECT_TRUE(pumpUntil([&] { return listReads() > reads; })) << way.name << ": the list was not read again";
    EXPECT_TRUE(tester.exists(find::text("Tools"))) << way.name;
    // The failure was armed for one request, so this press gets through and the dialog closes.
    tester.tap(find::text("Create").last());
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Add Asset Category")); })) << way.name;
    const auto posts = created();
    // Both attempts reached the server, including the one whose answer was spoiled. That is why
    // the second needs the same key: without it the server could not tell a repeat from another
    // category.
    ASSERT_EQ(posts.size(), postsBefore + 2) << way.name;
    // Checked separately because two empty keys would also compare equal on the next line.
    EXPECT_FALSE(posts.back().header("X-Idempotency-Key").empty()) << way.name;
    EXPECT_EQ(posts.back().header("X-Idempotency-Key"), posts[postsBefore].header("X-Idempotency-Key")) << way.name;
  }
}

}  // namespace
