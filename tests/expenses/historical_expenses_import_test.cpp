// The past-expenses import on the headless tester against a loopback server that keeps what it imported
// by import key: rows go in batches of 50 under one batch id, a dropped batch is retried alone with the
// same keys, the same file again books nothing twice, a file that fails on the device sends nothing, and
// leaving with unsaved failures asks first. Also the category step's selection and the preview's checks.

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config/api_endpoints.hpp"
#include "screens/expenses/historical_expenses_import_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;
using Screen = HistoricalExpensesImportScreen;
using Route = router::Route<ui::Node>;

constexpr const char* kImportPath = "/api/expenses/expenses/import-historical/";

// Each test starts on the import screen, pushed over a plain expenses page. The loopback server
// answers an import row by whether its key is already in `imported_`, so that set is the server's
// ledger: its size tells how many different rows were booked, however many requests carried them.
class HistoricalExpensesImportTest : public LoopbackScreenTest {
 protected:
  HistoricalExpensesImportTest() : LoopbackScreenTest({"view_expense", "add_expense"}) {
    // Only Rent has an `account_name`, so a wait for "Rent expense" shows that the category list
    // has loaded.
    server.get("/api/expenses/categories/active/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 1}, {"name", "Rent"}, {"account_name", "Rent expense"}},
                                    {{"id", 2}, {"name", "Fuel"}},
                                    {{"id", 3}, {"name", "Utilities"}}}));
    });
    server.post(kImportPath, [this](const httplib::Request& req, httplib::Response& res) {
      const json body = json::parse(req.body);
      std::lock_guard lock(mutex_);
      const bool dryRun = body.value("dry_run", false);
      // The short circuit keeps dry runs out of the count. The counter is at 1 on the first real
      // import, so a `dropCall_` of 0 drops nothing, and 2 drops the second batch before any of
      // its keys is stored.
      if (!dryRun && ++importCalls_ == dropCall_) {
        // The connection drops before any answer.
        res.set_content_provider(100, "application/json", [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        return;
      }
      json results = json::array();
      json summary = {{"ready", 0}, {"duplicate", 0}, {"failed", 0}};
      for (const auto& row : body["rows"]) {
        const std::string key = row["import_key"];
        std::string status = "ready";
        // A key seen before is a duplicate, also within one request. A dry run stores nothing, so
        // a later real import of the same rows still finds them new.
        if (imported_.contains(key)) {
          status = "duplicate";
        } else if (!dryRun) {
          imported_.insert(key);
          status = "imported";
        }
        // The summary starts without an "imported" entry; the default of 0 lets the first imported
        // row create it.
        summary[status] = summary.value(status, 0) + 1;
        results.push_back({{"row", row["row"]}, {"status", status}, {"expense_number", "EXP-" + std::to_string(imported_.size())}});
      }
      answer(res, 200, {{"results", results}, {"summary", summary}});
    });
    // Set before the import screen is built, so that its category read goes to the loopback
    // server.
    ApiEndpoints::setBaseUrl(server.url());
    startRouter({Route{.path = "/expenses", .builder = [](const router::RouteState&) -> ui::Node { return ui::Text{.text = "expenses page"}; }},
                 Route{.path = "/expenses/import-history",
                       .builder = [](const router::RouteState&) -> ui::Node { return ui::view<Screen>(); }}},
                "/expenses");
    // Spawned rather than awaited, so the constructor can go on and wait for the first step to
    // show. The check after it is an EXPECT because a constructor cannot hold a fatal gtest
    // assertion.
    async::spawn(pushImport(), "open the import");
    EXPECT_TRUE(waitFor(find::text("Which expense categories need backfilling?"))) << shownTexts();
  }
  // Called here rather than left to the base class, so it runs while the mutex and the set used by
  // the import handler still exist.
  ~HistoricalExpensesImportTest() override { endScreen(); }

  async::Task<void> pushImport() { co_await appRouter->push("/expenses/import-history"); }
  Screen& screen() { return tester.view<Screen>(); }
  std::string writeFile(const std::string& name, const std::string& text) {
    const auto path = folder.path() / name;
    // Binary mode keeps the line ends as given on every platform. The temporary stream closes at
    // the end of this statement, so the file is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  // `count` expenses, each its own day of 2024.
  std::string expensesCsv(int count) {
    std::string text = "Expense date,Category,Description,Amount,Reference (optional)\n";
    for (int at = 0; at < count; ++at) {
      // Rows differ only in the number in their description and reference. The amount is quoted
      // because of its comma, which would otherwise split it into two columns.
      text += "2024-01-01,Rent,Office rent " + std::to_string(at) + ",\"1,500\",R-" + std::to_string(at) + "\n";
    }
    return text;
  }
  // Takes in every recorded post to the import path, with dry runs and the batch whose connection
  // dropped, in the order `requestsTo` gives them.
  std::vector<json> importBodies() {
    std::vector<json> bodies;
    for (const auto& request : server.requestsTo(kImportPath)) bodies.push_back(json::parse(request.body));
    return bodies;
  }
  static std::vector<std::string> keysOf(const json& body) {
    std::vector<std::string> keys;
    for (const auto& row : body["rows"]) keys.push_back(row["import_key"]);
    return keys;
  }
  // Must start on the category step, as it taps that step's skip button. The file goes straight to
  // the screen's `readFile`, without a file picker. A failed ASSERT ends only this helper, not the
  // calling test.
  void openFile(const std::string& name, const std::string& text) {
    tester.tap(find::key("categories-skip"));
    ASSERT_TRUE(waitFor(find::text("Click to select a file")));
    tester.loop().await(screen().readFile(writeFile(name, text)));
    ASSERT_TRUE(waitFor(find::key("preview-count"))) << shownTexts();
  }
  // The done step is also reached when rows failed, so this says that the run ended, not that it
  // succeeded.
  bool finished() {
    return pumpUntil([&] { return screen().step() == Screen::Step::done; });
  }

  std::mutex mutex_;
  std::set<std::string> imported_;
  int importCalls_ = 0;
  int dropCall_ = 0;
};

// 120 rows make batches of 50, 50 and 20. The second is dropped and the third is still sent, so
// the server holds 70 rows until the retry adds the missing 50.
TEST_F(HistoricalExpensesImportTest, BatchesOfFiftyADroppedBatchRetriedWithItsKeysAndTheSameFileAgainBooksNothingTwice) {
  dropCall_ = 2;
  openFile("past.csv", expensesCsv(120));
  EXPECT_TRUE(tester.exists(find::text("120 expenses detected")));
  tester.tap(find::text("Import 120 expenses"));
  ASSERT_TRUE(finished()) << shownTexts();

  auto bodies = importBodies();
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[0]["rows"].size(), 50u);
  EXPECT_EQ(bodies[1]["rows"].size(), 50u);
  EXPECT_EQ(bodies[2]["rows"].size(), 20u);
  const std::string batch = bodies[0]["import_batch"];
  EXPECT_EQ(batch.rfind("imp-", 0), 0u);
  for (const auto& body : bodies) {
    EXPECT_EQ(body["import_batch"], batch);
    EXPECT_EQ(body["import_file"], "past.csv");
    EXPECT_EQ(body["dry_run"], false);
  }
  EXPECT_EQ(bodies[0]["rows"][0]["row"], 2);
  EXPECT_EQ(bodies[1]["rows"][0]["row"], 52);
  EXPECT_EQ(bodies[2]["rows"][19]["row"], 121);
  EXPECT_EQ(bodies[0]["rows"][0]["amount"], "1500.0");
  EXPECT_EQ(screen().results().size(), 120u);
  ASSERT_TRUE(waitFor(find::text("50 rows were not imported")));
  EXPECT_TRUE(tester.exists(find::textContaining("Connection problem: ")));

  tester.tap(find::text("Retry 50 failed rows"));
  ASSERT_TRUE(finished()) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Import complete")));
  bodies = importBodies();
  ASSERT_EQ(bodies.size(), 4u);
  EXPECT_EQ(bodies[3]["import_batch"], batch);
  EXPECT_EQ(keysOf(bodies[3]), keysOf(bodies[1]));
  EXPECT_EQ(imported_.size(), 120u);

  // The same file again: every row is already in the system.
  tester.tap(find::text("Import another file"));
  ASSERT_TRUE(waitFor(find::key("categories-skip")));
  openFile("past.csv", expensesCsv(120));
  tester.tap(find::text("Import 120 expenses"));
  ASSERT_TRUE(finished());
  ASSERT_TRUE(waitFor(find::text("Already imported (120)")));
  EXPECT_EQ(imported_.size(), 120u);
  // The second run has its own batch id, yet all 120 rows were known, so the import keys cannot
  // depend on the batch id.
  EXPECT_NE(importBodies().back()["import_batch"], batch);
}

// One row has an amount of 0 and the other a 31 February, so neither can be sent.
TEST_F(HistoricalExpensesImportTest, AFileThatFailsOnTheDeviceSendsNothingAndLeavingAsksFirst) {
  openFile("bad.csv", "Date,Category,Description,Amount\n2024-01-01,Rent,Office,0\n31/02/2024,Rent,Office,5\n");
  tester.tap(find::key("preview-check"));
  ASSERT_TRUE(waitFor(find::key("import-check-text")));
  EXPECT_TRUE(tester.exists(find::textContaining("- 2 rows have problems and will be listed after the import")));
  tester.tap(find::text("Close"));
  tester.tap(find::text("Import 2 expenses"));
  ASSERT_TRUE(finished());
  // No request at all, so the preview's check did not ask the server either.
  EXPECT_TRUE(server.requestsTo(kImportPath).empty());
  // Rows refused on the device count as processed, so the progress still reaches its total.
  EXPECT_EQ(screen().processed(), screen().total());
  ASSERT_TRUE(waitFor(find::text("2 rows were not imported")));
  EXPECT_TRUE(tester.exists(find::text("Amount must be a number greater than zero.")));

  // The back action asks as the back arrow does.
  async::spawn(appRouter->backDispatcher().dispatch(), "back");
  ASSERT_TRUE(waitFor(find::text("Leave without saving failed rows?")));
  tester.tap(find::text("Stay"));
  // Gives the dialog time to go; otherwise the next wait for the same question could be met by the
  // one just answered.
  pumpFor(std::chrono::milliseconds(300));
  tester.tap(find::text("Done"));
  ASSERT_TRUE(waitFor(find::text("Leave without saving failed rows?")));
  tester.tap(find::text("Stay"));
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(tester.exists(find::type<Screen>()));
  tester.tap(find::key("import-back"));
  ASSERT_TRUE(waitFor(find::text("Leave anyway")));
  tester.tap(find::text("Leave anyway"));
  ASSERT_TRUE(waitFor(find::text("expenses page")));
}

TEST_F(HistoricalExpensesImportTest, TheCategorySelectionAndThePreviewsChecks) {
  ASSERT_TRUE(waitFor(find::text("Rent expense")));
  for (const char* name : {"Rent", "Fuel", "Utilities"}) tester.tap(find::text(name));
  EXPECT_TRUE(tester.exists(find::text("3 selected")));
  EXPECT_TRUE(tester.exists(find::text("Generate Template (3)")));
  tester.enterText(find::key("category-search"), "fu");
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(tester.exists(find::text("Rent")));
  // Clear drops all three selections, also the two hidden by the search, while "Select all" below
  // takes only the one category the search still shows.
  tester.tap(find::text("Clear"));
  ASSERT_TRUE(waitFor(find::text("0 selected")));
  EXPECT_TRUE(tester.exists(find::text("Select categories first")));
  tester.tap(find::text("Select all"));
  ASSERT_TRUE(waitFor(find::text("1 selected")));

  openFile("partial.csv", "Category,Description\nRent,Office\n");
  EXPECT_TRUE(tester.exists(find::text("Missing required columns: Expense Date, Amount.")));
  tester.tap(find::key("preview-back"));
  ASSERT_TRUE(waitFor(find::text("Click to select a file")));
  // Read directly, since `openFile` would look for the category step and the screen is now on the
  // file step. 13/05/2024 can only be 13 May, which settles 04/05/2024 as 4 May.
  tester.loop().await(screen().readFile(writeFile("nocategory.csv", "Date,Description,Amount\n04/05/2024,Fuel,5\n13/05/2024,Fuel,6\n")));
  ASSERT_TRUE(waitFor(find::text("No Category column found.")));
  // One date reads two ways; the other shows the file writes the day first.
  EXPECT_TRUE(tester.exists(find::textContaining("1 date such as 04/05/2025 could mean two different days. Other dates")));
  EXPECT_TRUE(screen().dayFirst());
  tester.tap(find::text("Import 2 expenses"));
  // Time for a wrongly started import to leave the preview; without a Category column the screen
  // has to stay there.
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(screen().step(), Screen::Step::preview);
  tester.loop().await(screen().readFile(writeFile("notes.txt", "x")));
  EXPECT_TRUE(waitFor(find::text("Choose a CSV or Excel file: .csv, .xlsx, or .xls.")));
}

}  // namespace
