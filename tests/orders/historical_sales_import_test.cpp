// The past-sales import on the headless tester against a loopback server that keeps what it imported by
// import key and lists and voids its batches: rows go in batches of 50 under one batch id, a dropped batch
// is retried alone with the same keys, the same file again records nothing twice, "Past imports" undoes a
// batch; rows that fail on the device are never sent and each row gets the server's word or a clear
// failure; the preview reads dates with the chosen day order and a corrected row is what gets sent.

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config/api_endpoints.hpp"
#include "screens/sales_operations/historical_sales_import_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;
using Screen = HistoricalSalesImportScreen;
using Route = router::Route<ui::Node>;

constexpr const char* kImportPath = "/api/orders/invoices/import-historical/";

// The server's handlers run apart from the test, so the keys, batches, counters and flags they
// share are guarded by mutex_. dropCall_ alone is set without it, before any request goes out.
// Each test starts with a fresh fixture and therefore an empty server.
class HistoricalSalesImportTest : public LoopbackScreenTest {
 protected:
  HistoricalSalesImportTest() : LoopbackScreenTest({"view_order", "add_order"}) {
    server.post(kImportPath, [this](const httplib::Request& req, httplib::Response& res) {
      const json body = json::parse(req.body);
      // A unique_lock, not a lock_guard, because the wait below has to give the mutex up while the
      // first batch is held; otherwise the test could neither see the held call nor let it
      // through.
      std::unique_lock lock(mutex_);
      // A dry run neither waits, nor counts as a call, nor records a key, so checking a file first
      // changes nothing about the import that follows.
      const bool dryRun = body.value("dry_run", false);
      if (!dryRun && importCalls_ == 0 && holdFirst_) {
        // The first batch waits until the test lets it through.
        ++importCalls_;
        held_.notify_all();
        held_.wait(lock, [this] { return !holdFirst_; });
        // The count went to 1 only to show the test that a batch had arrived. It is taken back
        // here because the next condition counts the same call again; left at 1, the held batch
        // would count as two and move the call that dropCall_ names.
        --importCalls_;
      }
      // Calls are numbered from 1, so a dropCall_ of 0 drops none and 2 drops the second batch.
      // This comes before the rows are looked at: nothing of a dropped batch is recorded, and its
      // retry is imported rather than answered as duplicate.
      if (!dryRun && ++importCalls_ == dropCall_) {
        // The connection drops before any answer.
        res.set_content_provider(100, "application/json", [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        return;
      }
      json results = json::array();
      json summary = json::object();
      for (const auto& row : body["rows"]) {
        const std::string key = row["import_key"];
        const std::string product = row.value("product_name", "");
        json entry = {{"row", row["row"]}};
        // The product decides before the key does, so an "Unknown" or "Silent" row is never
        // recorded and gets the same treatment each time it is sent.
        if (product == "Unknown") {
          entry["status"] = "skipped";
          entry["message"] = "No product named Unknown. Did you mean Tea?";
        } else if (product == "Silent") {
          // The row is left out of the results and of the summary, so the screen has to notice by
          // itself that one it sent is missing.
          continue;  // no answer for this row
        } else if (keys_.contains(key)) {
          entry["status"] = "duplicate";
        } else if (dryRun) {
          entry["status"] = "ready";
        } else {
          keys_[key] = body["import_batch"];
          // Only a recorded row creates or raises its batch's entry. A file whose rows are all
          // duplicates leaves no batch behind, so the list of past imports does not grow.
          ++batches_[body["import_batch"]];
          entry["status"] = "imported";
          // The number is the count of keys after this one was added: the first sale recorded is
          // INV-1.
          entry["invoice_number"] = "INV-" + std::to_string(keys_.size());
        }
        // The row says "skipped" but the summary counts it under "failed"; the other statuses are
        // counted under their own name.
        const std::string status = entry["status"] == "skipped" ? "failed" : entry["status"];
        summary[status] = summary.value(status, 0) + 1;
        results.push_back(entry);
      }
      answer(res, 200, {{"results", results}, {"summary", summary}});
    });
    server.get("/api/orders/invoices/import-batches/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      json results = json::array();
      for (const auto& [batch, count] : batches_) {
        // A voided batch stays listed with the sales it once had; only its standing count goes to
        // 0.
        results.push_back({{"batch", batch}, {"file_name", "past.csv"}, {"imported_at", "2026-03-05T12:00:00Z"}, {"sales", count},
                           {"standing", voided_.contains(batch) ? 0 : count}});
      }
      answer(res, 200, {{"results", results}});
    });
    server.post("/api/orders/invoices/void-many/", [this](const httplib::Request& req, httplib::Response& res) {
      const json body = json::parse(req.body);
      std::lock_guard lock(mutex_);
      // The refusal comes before anything is voided, so the undo sent after it finds the batch and
      // its keys as they were.
      if (failVoids_ > 0) {
        --failVoids_;
        return answer(res, 503, {{"detail", "Down for upkeep."}});
      }
      const std::string batch = body["import_batch"];
      voided_.insert(batch);
      // Dropping the batch's keys is what allows the same file to be imported again. The count in
      // batches_ is kept, since the answer below reports it as the number voided.
      std::erase_if(keys_, [&](const auto& entry) { return entry.second == batch; });
      answer(res, 200, {{"summary", {{"voided", batches_[batch]}, {"failed", 0}}}});
    });
    // The address has to be set before the import screen is opened, so that its requests reach the
    // loopback server. The router starts on the desk and the import is pushed over it, which gives
    // the back action a page to return to.
    ApiEndpoints::setBaseUrl(server.url());
    startRouter({Route{.path = "/sales/operations",
                       .builder = [](const router::RouteState&) -> ui::Node { return ui::Text{.text = "operations desk"}; }},
                 Route{.path = "/sales/operations/import-history",
                       .builder = [](const router::RouteState&) -> ui::Node { return ui::view<Screen>(); }}},
                "/sales/operations");
    async::spawn(pushImport(), "open the import");
    EXPECT_TRUE(waitFor(find::text("Which products did you sell?"))) << shownTexts();
  }
  // The screen is ended in this body because the fields below are destroyed right after it, before
  // the base class has its turn.
  ~HistoricalSalesImportTest() override { endScreen(); }

  async::Task<void> pushImport() { co_await appRouter->push("/sales/operations/import-history"); }
  Screen& screen() { return tester.view<Screen>(); }
  std::string writeFile(const std::string& name, const std::string& text) {
    const auto path = folder.path() / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  // `count` sales of one product, each its own customer; the names carry a quoted comma and line break.
  static std::string salesCsv(int count) {
    std::string text = "Sale date,Product,Quantity,Unit price,Customer name\n";
    for (int at = 0; at < count; ++at) {
      // The quotes keep commas and the line break inside their fields: "1,500" is one price, read
      // as 1500.0. The customer number makes each row a different sale, so no two rows of a file
      // should count as the same one.
      text += "2024-01-05,\"Tea, large\n(cup)\",2,\"1,500\",Customer " + std::to_string(at) + "\n";
    }
    return text;
  }
  std::vector<json> importBodies(bool dryRun = false) {
    std::vector<json> bodies;
    for (const auto& request : server.requestsTo(kImportPath)) {
      json body = json::parse(request.body);
      // Takes real imports or dry runs, never both. A body without the flag would be in neither
      // list, as a missing value equals neither true nor false. A batch whose answer was dropped
      // is included, because it was received.
      if (body["dry_run"] == dryRun) bodies.push_back(std::move(body));
    }
    return bodies;
  }
  // The keys stay in the order of the rows, so comparing two lists also checks that a retry keeps
  // that order.
  static std::vector<std::string> keysOf(const json& body) {
    std::vector<std::string> keys;
    for (const auto& row : body["rows"]) keys.push_back(row["import_key"]);
    return keys;
  }
  // The product step is skipped only when the screen stands on it, so this serves a first file and
  // a later one. A failed ASSERT here ends this helper but not the test that called it.
  void openFile(const std::string& name, const std::string& text) {
    if (screen().step() == Screen::Step::selectProducts) tester.tap(find::key("products-skip"));
    ASSERT_TRUE(waitFor(find::text("Click to select a file")));
    tester.loop().await(screen().readFile(writeFile(name, text)));
    ASSERT_TRUE(waitFor(find::key("preview-count"))) << shownTexts();
  }
  bool finished() {
    // The last step is reached with failed rows as well, so a true result says that the run ended,
    // not that it succeeded.
    return pumpUntil([&] { return screen().step() == Screen::Step::done; });
  }
  std::size_t recorded() {
    std::lock_guard lock(mutex_);
    // Counts the keys held now, so it falls when a batch is voided, unlike the totals in batches_.
    return keys_.size();
  }

  std::mutex mutex_;
  std::condition_variable held_;
  bool holdFirst_ = false;
  std::map<std::string, std::string> keys_;  // import key → the batch that recorded it
  std::map<std::string, int> batches_;
  std::set<std::string> voided_;
  int failVoids_ = 0;  // the next undos answered 503
  int importCalls_ = 0;
  int dropCall_ = 0;
};

TEST_F(HistoricalSalesImportTest, TheSameFileTwiceRecordsEachSaleOnceAFailedBatchIsRetriedAndUndoVoidsTheBatch) {
  dropCall_ = 2;
  openFile("past.csv", salesCsv(120));
  EXPECT_TRUE(tester.exists(find::text("120 sales detected")));
  tester.tap(find::text("Import 120 sales"));
  ASSERT_TRUE(finished()) << shownTexts();

  auto bodies = importBodies();
  // The third batch was sent although the second was dropped: one lost batch does not stop the
  // run.
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[0]["rows"].size(), 50u);
  EXPECT_EQ(bodies[1]["rows"].size(), 50u);
  EXPECT_EQ(bodies[2]["rows"].size(), 20u);
  const std::string batch = bodies[0]["import_batch"];
  EXPECT_EQ(batch.rfind("imp-", 0), 0u);
  for (const auto& body : bodies) {
    EXPECT_EQ(body["import_batch"], batch);
    EXPECT_EQ(body["import_file"], "past.csv");
    EXPECT_EQ(body["allow_unlisted_products"], false);
  }
  // Row numbers are those of the file with the header as row 1, so the sale at index i is row i +
  // 2: 0 gives 2, 50 gives 52 and 119 gives 121. The line breaks inside the quoted names do not
  // add to them.
  EXPECT_EQ(bodies[0]["rows"][0]["row"], 2);
  EXPECT_EQ(bodies[1]["rows"][0]["row"], 52);
  EXPECT_EQ(bodies[2]["rows"][19]["row"], 121);
  EXPECT_EQ(bodies[0]["rows"][0]["product_name"], "Tea, large\n(cup)");
  EXPECT_EQ(bodies[0]["rows"][0]["unit_price"], "1500.0");
  EXPECT_EQ(bodies[0]["rows"][0]["quantity"], "2.0");
  ASSERT_TRUE(waitFor(find::text("50 rows were not imported")));
  EXPECT_TRUE(tester.exists(find::textContaining("Connection problem: ")));

  tester.tap(find::text("Retry 50 failed rows"));
  ASSERT_TRUE(finished()) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Import complete")));
  bodies = importBodies();
  ASSERT_EQ(bodies.size(), 4u);
  EXPECT_EQ(bodies[3]["import_batch"], batch);
  // The same keys make the retry harmless even where the server had recorded the batch before the
  // connection went: it would answer duplicate instead of recording the sales again.
  EXPECT_EQ(keysOf(bodies[3]), keysOf(bodies[1]));
  EXPECT_EQ(recorded(), 120u);
  EXPECT_TRUE(tester.exists(find::text("Imported (120)")));

  // The same file again: every row is already in the system.
  tester.tap(find::text("Import another file"));
  openFile("past.csv", salesCsv(120));
  tester.tap(find::text("Import 120 sales"));
  ASSERT_TRUE(finished());
  ASSERT_TRUE(waitFor(find::text("Already imported (120)")));
  EXPECT_EQ(recorded(), 120u);
  // The second run has its own batch id and still found 120 duplicates, so the import keys cannot
  // depend on the batch.
  EXPECT_NE(importBodies().back()["import_batch"], batch);

  // "Past imports" undoes the batch: its sales are voided and their keys free again. The first undo is
  // answered 503: the dialog says so and keeps the reason, and the undo pressed again goes under its key.
  {
    std::lock_guard lock(mutex_);
    failVoids_ = 1;
  }
  // One batch is listed, the first, since the second run recorded nothing. That is why a single
  // "Undo" can be looked for and why the requests below name the first batch.
  tester.tap(find::key("import-past"));
  ASSERT_TRUE(waitFor(find::text("Past sales imports")));
  ASSERT_TRUE(waitFor(find::text("Undo")));
  tester.tap(find::text("Undo"));
  ASSERT_TRUE(waitFor(find::text("Undo this import?")));
  tester.enterText(find::hint("What was wrong?"), "Wrong month");
  pumpFor(std::chrono::milliseconds(50));
  tester.tap(find::text("Undo import"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key("undo-import-failure"))))
      << shownTexts();
  tester.tap(find::text("Undo import"));
  ASSERT_TRUE(waitFor(find::textContaining("Import undone - 120 sales voided"))) << shownTexts();
  const auto voids = server.requestsTo("/api/orders/invoices/void-many/");
  ASSERT_EQ(voids.size(), 2u);
  for (const auto& sent : voids) EXPECT_EQ(json::parse(sent.body), json({{"reason", "Wrong month"}, {"import_batch", batch}}));
  EXPECT_FALSE(voids[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(voids[1].header("X-Idempotency-Key"), voids[0].header("X-Idempotency-Key"));
  EXPECT_EQ(recorded(), 0u);
}

TEST_F(HistoricalSalesImportTest, RowsFailingOnTheDeviceAreNotSentAndEveryRowGetsItsOwnOutcome) {
  openFile("mixed.csv",
           "Date,Product,Qty,Price\n"
           "2024-01-02,Tea,\"12,5\",5\n"      // an ambiguous comma
           "2024-01-02,Unknown,1,5\n"         // the server skips it
           "2024-01-02,Silent,1,5\n"          // the server does not answer it
           "2024-01-02,Tea,1,5\n"
           ",Tea,1,5\n");
  tester.tap(find::key("preview-check"));
  ASSERT_TRUE(waitFor(find::key("import-check-text")));
  // The five rows add up as one ready, none known, three with problems and the unanswered "Silent"
  // row, which is in none of these counts.
  EXPECT_TRUE(tester.exists(find::textContaining("- 1 sale will be imported\n- 0 are already in the system")));
  EXPECT_TRUE(tester.exists(find::textContaining("- 3 rows have problems")));  // two on the device, one the server's
  tester.tap(find::text("Close"));
  ASSERT_EQ(importBodies(true).size(), 1u);
  EXPECT_EQ(importBodies(true)[0]["rows"].size(), 3u);

  tester.tap(find::text("Import 5 sales"));
  ASSERT_TRUE(finished());
  const auto bodies = importBodies();
  ASSERT_EQ(bodies.size(), 1u);
  ASSERT_EQ(bodies[0]["rows"].size(), 3u);
  EXPECT_EQ(screen().processed(), screen().total());
  // A reference, so the checks after the retry read the new messages through the same name. The
  // index is the sale's position from 0, not its row number in the file.
  const auto& results = screen().results();
  ASSERT_EQ(results.size(), 5u);
  EXPECT_EQ(results.at(0).message, "Quantity must be a number greater than zero.");
  EXPECT_EQ(results.at(1).status, Screen::RowStatus::failed);
  EXPECT_EQ(results.at(1).message, "No product named Unknown. Did you mean Tea?");
  EXPECT_EQ(results.at(2).message, "No answer from the server for this row. Retry it.");
  EXPECT_EQ(results.at(3).status, Screen::RowStatus::imported);
  EXPECT_EQ(results.at(3).number, "INV-1");
  EXPECT_EQ(results.at(4).message, "Sale date is missing.");
  ASSERT_TRUE(waitFor(find::text("4 rows were not imported")));

  // Offline the retry sends nothing and each row says so.
  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(true));
  tester.tap(find::text("Retry 4 failed rows"));
  ASSERT_TRUE(finished());
  // Still the one request from before: the retry ended without sending.
  EXPECT_EQ(importBodies().size(), 1u);
  EXPECT_EQ(results.at(1).message,
            "Connection problem: Importing past sales needs an internet connection. Connect and try again.. Retry this row.");
  EXPECT_EQ(results.at(3).status, Screen::RowStatus::imported);

  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(false));

  // The back action asks first while failed rows are not saved.
  async::spawn(appRouter->backDispatcher().dispatch(), "back");
  ASSERT_TRUE(waitFor(find::text("Leave without saving failed rows?")));
  tester.tap(find::text("Stay"));
  // Time enough for a screen that was wrongly leaving to be gone before the next line looks for
  // it.
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(tester.exists(find::type<Screen>()));
  tester.tap(find::text("Done"));
  ASSERT_TRUE(waitFor(find::text("Leave anyway")));
  tester.tap(find::text("Leave anyway"));
  ASSERT_TRUE(waitFor(find::text("operations desk")));
}

TEST_F(HistoricalSalesImportTest, LeavingWhileRowsAreSentSendsTheRestOfTheRun) {
  {
    std::lock_guard lock(mutex_);
    holdFirst_ = true;
  }
  openFile("past.csv", salesCsv(120));
  tester.tap(find::text("Import 120 sales"));
  // The count is 1 while the first batch is held, so from here the test knows that a request is
  // under way when it leaves.
  ASSERT_TRUE(pumpUntil([&] {
    std::lock_guard lock(mutex_);
    return importCalls_ == 1;
  }));
  tester.tap(find::key("import-back"));  // no question while rows are being sent
  ASSERT_TRUE(waitFor(find::text("operations desk")));
  {
    std::lock_guard lock(mutex_);
    // Changed under the mutex so that the handler cannot test the flag, miss the change and then
    // sleep through the notify.
    holdFirst_ = false;
  }
  held_.notify_all();
  // The screen is gone by now, yet the loop must still be pumped, because the two batches that
  // remain are sent from it.
  ASSERT_TRUE(pumpUntil([&] { return recorded() == 120; }));
  const auto bodies = importBodies();
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[2]["import_batch"], bodies[0]["import_batch"]);
  EXPECT_EQ(bodies[2]["rows"].size(), 20u);
}

TEST_F(HistoricalSalesImportTest, ThePreviewReadsDatesByTheDayOrderAndACorrectedRowIsWhatIsSent) {
  // Three rows with a purpose, then 127 plain ones: 130 sales, which is more than two pages of the
  // preview and makes three batches of 50, 50 and 30. Only 13/05 settles the day order, as 04/05
  // reads both ways.
  std::string text = "Sale date,Product,Quantity,Unit price\n04/05/2025,Tea,1,5\n,Milk,2,3\n13/05/2025,Tea,1,5\n";
  for (int at = 0; at < 127; ++at) text += "2025-01-02,Bread,1,2\n";
  tester.setWindowSize({1280, 6000});  // a hundred rows and their buttons in view
  openFile("dates.csv", text);
  EXPECT_TRUE(tester.exists(find::text("Check the 130 sales before importing")));
  EXPECT_TRUE(screen().dayFirst());  // 13/05 shows the file writes the day first
  EXPECT_TRUE(tester.exists(find::text("4 May 2025")));
  EXPECT_TRUE(tester.exists(find::text("No date")));
  EXPECT_TRUE(tester.exists(find::text("1 row has a date that cannot be read - marked in red below. Correct them, or they will be skipped.")));
  // Fifty rows are shown at a time: 130 less 50 leaves 80, and after one more page 30.
  EXPECT_TRUE(tester.exists(find::text("Show more (80 more rows)")));
  tester.tap(find::text("Show more (80 more rows)"));
  ASSERT_TRUE(waitFor(find::text("Show more (30 more rows)")));

  tester.tap(find::text("04/05/2025 = April 5"));
  ASSERT_TRUE(waitFor(find::text("5 Apr 2025")));
  EXPECT_FALSE(screen().dayFirst());
  EXPECT_TRUE(tester.exists(find::textContaining("1 row has a date that cannot be read")));  // 13/05 reads one way only

  // The key counts sales from 0 while the dialog counts file rows with the header, so row-1 is row
  // 3 of the file.
  tester.tap(find::key("sales-preview-row-1"));
  ASSERT_TRUE(waitFor(find::text("Row 3 of the file")));
  EXPECT_TRUE(tester.exists(find::text("Not a date it can read - try 15-03-2025")));
  // The month-first order is chosen at this point, but 15 can only be a day, so the date reads as
  // 15 March all the same.
  tester.enterText(find::key("edit-date"), "15-03-2025");
  ASSERT_TRUE(waitFor(find::text("Reads as Sat 15 Mar 2025")));
  tester.tap(find::text("Save row"));
  ASSERT_TRUE(waitFor(find::text("15 Mar 2025")));
  // The row keeps the text as typed, in the file's column order; the date is turned into
  // 2025-03-15 only for sending, as the bodies below show.
  EXPECT_EQ(screen().rows()[1], (std::vector<std::string>{"15-03-2025", "Milk", "2", "3"}));
  EXPECT_FALSE(tester.exists(find::key("sales-preview-unreadable")));

  tester.tap(find::text("Import 130 sales"));
  ASSERT_TRUE(finished());
  const auto bodies = importBodies();
  ASSERT_EQ(bodies.size(), 3u);
  // 04/05 goes out as 5 April because of the order chosen in the preview, while 13/05 stays 13
  // May, there being no month 13.
  EXPECT_EQ(bodies[0]["rows"][0]["transaction_date"], "2025-04-05");
  EXPECT_EQ(bodies[0]["rows"][1]["transaction_date"], "2025-03-15");
  EXPECT_EQ(bodies[0]["rows"][2]["transaction_date"], "2025-05-13");
  ASSERT_TRUE(waitFor(find::text("Import complete")));
}

}  // namespace
