// The packaging history and the packaging form on the headless tester, over the real session, local
// database and providers, against the loopback server: runs waiting on the device first with their chip
// and no number, "New packaging" only with the right to adjust stock, the error view when nothing is
// saved, the form's first section and empty preview, and its save: sent online under one key, recorded
// on the device with its queued write and stock moves offline, a refusal kept on the form, and answers that
// are not the run sent again under the same key.

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data/local/stock/local_stock.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/offline_store_service.hpp"
#include "screens/production/packaging/packaging_form_screen.hpp"
#include "screens/production/packaging/packaging_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

std::vector<Route> packagingRoutes() {
  return {Route{.path = "/warehouse/packaging", .builder = [](const router::RouteState&) { return ui::view<PackagingScreen>(); }},
          Route{.path = "/warehouse/packaging/new", .builder = [](const router::RouteState&) { return ui::view<PackagingFormScreen>(); }},
          Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }}};
}

class PackagingScreensTest : public LoopbackScreenTest {
 protected:
  explicit PackagingScreensTest(const std::vector<std::string>& rights) : LoopbackScreenTest(rights) {
    server.get(R"(/api/warehouse/packaging-runs/)", [this](const httplib::Request& req, httplib::Response& res) {
      if (failing) return answer(res, 500, {{"detail", "Down"}});
      if (paged && req.get_param_value("page") == "2") {
        const json older{{"id", 12}, {"run_number", "PK-0012"}, {"source_product_name", "Beans"}, {"source_used", 3}};
        return answer(res, 200, {{"count", 2}, {"next", nullptr}, {"results", json::array({older})}});
      }
      const json run{{"id", 40}, {"run_number", "PK-0040"}, {"source_warehouse", 1}, {"source_warehouse_name", "Main"},
                     {"target_warehouse", 2}, {"target_warehouse_name", "Shop"}, {"source_product_name", "Maize flour"},
                     {"source_used", 10}, {"source_used_display", "10 kg"}, {"performed_by_name", "Ann"},
                     {"lines", json::array({{{"product", 9}, {"product_name", "Flour 1 kg"}, {"quantity", 1250}}})}};
      answer(res, 200, {{"count", paged ? 2 : 1}, {"next", paged ? json("http://server/?page=2") : json()},
                        {"results", json::array({run})}});
    });
    // The bulk flour in stock and the bag packed from it, for both the source and the target lists.
    server.get("/api/products/", [](const httplib::Request&, httplib::Response& res) {
      const json flour{{"id", 21}, {"name", "Maize flour"}, {"stock_quantity", 50}, {"selling_price", 10}, {"is_active", true}};
      const json bag{{"id", 22},         {"name", "Flour 1 kg"}, {"stock_quantity", 0}, {"selling_price", 2},
                     {"is_active", true}, {"packaged_from", 21},  {"pack_content", 1}};
      answer(res, 200, {{"count", 2}, {"next", nullptr}, {"results", json::array({flour, bag})}});
    });
    server.post("/api/warehouse/packaging-runs/", [this](const httplib::Request& req, httplib::Response& res) {
      if (refuseSave) return answer(res, 400, {{"detail", "Maize flour is short in Main."}});
      if (unavailable) return answer(res, 503, {{"detail", "Service unavailable"}});
      // The run is recorded, and answered with what is not the run.
      if (const int left = unreadableAnswers.load(); left > 0) {
        unreadableAnswers = left - 1;
        return answer(res, 201, left == 2 ? json{{"detail", "Created."}} : json::array());
      }
      const json body = json::parse(req.body);
      answer(res, 201, {{"id", 41}, {"run_number", "PK-0041"}, {"source_warehouse", 1}, {"target_warehouse", 1},
                        {"source_product", 21}, {"source_product_name", "Maize flour"}, {"source_used", body["source_used"]},
                        {"lines", json::array({{{"product", 22}, {"product_name", "Flour 1 kg"}, {"quantity", 10}}})}});
    });
    server.get(R"(/api/warehouse/warehouses/)", [](const httplib::Request&, httplib::Response& res) {
      const json main{{"id", 1}, {"name", "Main"}, {"code", "M"}, {"is_active", true}, {"is_default", true}};
      answer(res, 200, {{"count", 1}, {"next", nullptr}, {"results", json::array({main})}});
    });
  }
  ~PackagingScreensTest() override { endScreen(); }

  void open() {
    startRouter(packagingRoutes(), "/home");
    appRouter->go("/warehouse/packaging");
  }
  // A run saved on this device, waiting for the sync.
  void savePendingRun() {
    const json pending{{"id", -5}, {"run_number", "OFFLINE-17-3"}, {"source_warehouse", 1}, {"source_warehouse_name", "Main"},
                       {"target_warehouse", 1}, {"target_warehouse_name", "Main"}, {"source_product_name", "Rice"},
                       {"source_used", 2}, {"source_used_display", "2 kg"}, {"created_at", nullptr}, {"pending_sync", true},
                       {"lines", json::array({{{"product", 8}, {"product_name", "Rice 500 g"}, {"quantity", 4}}})}};
    auto& store = OfflineStoreService::instance();
    const std::string key = tester.loop().await(store.cacheKey("warehouse.packaging_runs.pending"));
    tester.loop().await(store.putCache(key, json::array({pending})));
  }

  // Fills the form: 10 bags of 1 kg packed from the flour, in and out of the default warehouse.
  void fillForm() {
    startRouter(packagingRoutes(), "/warehouse/packaging/new");
    // A picker offers what was loaded when it opens: each waits for its list.
    const auto form = [&]() -> const PackagingFormModel& { return tester.view<PackagingFormScreen>().model(); };
    ASSERT_TRUE(pumpUntil([&] { return !form().warehouses.empty(); })) << shownTexts();
    choose("packaging-source", "Main (default)");
    ASSERT_TRUE(pumpUntil([&] { return !form().sourceProducts.empty(); })) << shownTexts();
    choose("packaging-bulk", "Maize flour");
    ASSERT_TRUE(pumpUntil([&] { return !form().targetProducts.empty() && !form().lines.empty(); })) << shownTexts();
    choose("packaging-line-product-0", "Flour 1 kg");
    tester.enterText(find::key("packaging-line-count-0"), "10");
    tester.enterText(find::key("packaging-line-content-0"), "1");
    tester.pump();
    ASSERT_FALSE(tester.exists(find::key("packaging-problem"))) << shownTexts();
  }
  void choose(const std::string& field, const std::string& option) {
    ASSERT_TRUE(waitFor(find::key(field))) << field << ": " << shownTexts();
    tester.tap(find::key(field).first());
    ASSERT_TRUE(waitFor(find::text(option).last())) << option << ": " << shownTexts();
    tester.tap(find::text(option).last());
    ASSERT_TRUE(settle());
  }
  std::vector<testsupport::RecordedRequest> posts() {
    std::vector<testsupport::RecordedRequest> sent;
    for (const auto& request : server.requestsTo("/api/warehouse/packaging-runs/")) {
      if (request.method == "POST") sent.push_back(request);
    }
    return sent;
  }
  std::vector<json> queuedWrites() { return tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()); }

  std::atomic<bool> failing = false;
  std::atomic<bool> paged = false;  // the server's list has a second page
  std::atomic<bool> refuseSave = false;
  std::atomic<bool> unavailable = false;  // saves are answered 503
  std::atomic<int> unreadableAnswers = 0;  // saves answered {"detail": "Created."} (the second last) or a list (the last)
};

class PackagingViewer : public PackagingScreensTest {
 protected:
  PackagingViewer() : PackagingScreensTest({"warehouse.view_stockitem"}) {}
};
class PackagingClerk : public PackagingScreensTest {
 protected:
  PackagingClerk() : PackagingScreensTest({"manage_stock"}) {}
};

TEST_F(PackagingViewer, WaitingRunsComeFirstAndNoNewPackagingWithoutTheRight) {
  startRouter(packagingRoutes(), "/home");
  savePendingRun();
  appRouter->go("/warehouse/packaging");
  ASSERT_TRUE(waitFor(find::text("PK-0040 - Main → Shop"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("packaging-run-pending-0")));
  EXPECT_TRUE(tester.exists(find::text("Not synced yet")));
  EXPECT_TRUE(tester.exists(find::text("Main")));  // no number, no time, one warehouse
  EXPECT_TRUE(tester.exists(find::text("4 × Rice 500 g")));
  EXPECT_TRUE(tester.exists(find::text("1,250 × Flour 1 kg")));
  EXPECT_TRUE(tester.exists(find::text("By Ann")));
  EXPECT_FALSE(tester.exists(find::key("packaging-run-pending-1")));
  EXPECT_FALSE(tester.exists(find::key("packaging-new")));
}

TEST_F(PackagingViewer, AnUnreadableListWithNothingSavedShowsTheErrorView) {
  failing = true;
  open();
  ASSERT_TRUE(waitFor(find::text("Could not load the packaging history."))) << shownTexts();
  failing = false;
  tester.tap(find::key("packaging-retry"));
  EXPECT_TRUE(waitFor(find::text("PK-0040 - Main → Shop"))) << shownTexts();
}

TEST_F(PackagingViewer, AnUnreadableListWithRunsSavedKeepsThemAndShowsNoError) {
  failing = true;
  startRouter(packagingRoutes(), "/home");
  savePendingRun();
  appRouter->go("/warehouse/packaging");
  ASSERT_TRUE(waitFor(find::text("Not synced yet"))) << shownTexts();
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_FALSE(tester.exists(find::text("Could not load the packaging history.")));
  EXPECT_TRUE(tester.exists(find::text("4 × Rice 500 g")));
}

TEST_F(PackagingViewer, TheNextPageLoadsAsTheListReachesItsEnd) {
  paged = true;
  open();
  ASSERT_TRUE(waitFor(find::text("PK-0040 - Main → Shop"))) << shownTexts();
  EXPECT_TRUE(waitFor(find::text("Beans"))) << shownTexts();
  EXPECT_EQ(server.requestsTo("/api/warehouse/packaging-runs/").size(), 2u);
}

TEST_F(PackagingClerk, NewPackagingOpensTheForm) {
  open();
  ASSERT_TRUE(waitFor(find::key("packaging-new"))) << shownTexts();
  tester.tap(find::key("packaging-new"));
  ASSERT_TRUE(waitFor(find::text("1. What are you packing?"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("First choose the product you are packing.")));
  EXPECT_TRUE(tester.exists(find::text("Choose the warehouse to take stock from.")));
  EXPECT_FALSE(tester.exists(find::text("3. Check before you save")));
}

TEST_F(PackagingClerk, ASaveOnlineSendsTheRunUnderItsClientKeyAndClosesTheForm) {
  fillForm();
  tester.tap(find::key("packaging-save"));
  ASSERT_TRUE(waitFor(find::text("Packaging saved. Stock is updated."))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return appRouter->location() == "/warehouse/packaging"; })) << appRouter->location();
  const auto sent = posts();
  ASSERT_EQ(sent.size(), 1u);
  json body = json::parse(sent[0].body);
  const std::string clientKey = body.value("client_key", "");
  ASSERT_FALSE(clientKey.empty());
  EXPECT_EQ(sent[0].header("X-Idempotency-Key"), "packaging_" + clientKey);
  body.erase("client_key");
  EXPECT_EQ(body, (json{{"source_product_id", 21}, {"source_warehouse_id", 1}, {"target_warehouse_id", 1}, {"source_used", 10.0},
                        {"notes", ""}, {"lines", json::array({{{"product_id", 22}, {"quantity", 10.0}, {"content", 1.0}}})}}));
  EXPECT_TRUE(queuedWrites().empty());
}

TEST_F(PackagingClerk, ASaveOfflineIsRecordedOnTheDeviceWithItsQueuedWriteAndStockMoves) {
  fillForm();
  tester.loop().await(LocalDbService::instance().area<LocalStock>().upsertStockItemMap(
      {{"id", 80}, {"warehouse", 1}, {"product", 21}, {"quantity_on_hand", 50}}));
  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(true));
  tester.tap(find::key("packaging-save"));
  ASSERT_TRUE(waitFor(find::text("Saved on this device. It will sync when you are back online."))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return appRouter->location() == "/warehouse/packaging"; })) << appRouter->location();
  const auto writes = queuedWrites();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].value("path", ""), "/api/warehouse/packaging-runs/");
  EXPECT_EQ(writes[0].value("action", ""), "POST") << writes[0].dump();
  const auto bulk = tester.loop().await(LocalDbService::instance().area<LocalStock>().getStockItemMaps(1, 21));
  ASSERT_EQ(bulk.size(), 1u);
  EXPECT_DOUBLE_EQ(bulk[0]["quantity_on_hand"].get<double>(), 40);
  const auto bags = tester.loop().await(LocalDbService::instance().area<LocalStock>().getStockItemMaps(1, 22));
  ASSERT_EQ(bags.size(), 1u);
  EXPECT_DOUBLE_EQ(bags[0]["quantity_on_hand"].get<double>(), 10);
  EXPECT_TRUE(posts().empty()) << "sent while offline";
  // The history shows it waiting.
  ASSERT_TRUE(waitFor(find::text("Not synced yet"))) << shownTexts();
}

TEST_F(PackagingClerk, ARefusedSaveShowsTheServersMessageAndKeepsTheForm) {
  refuseSave = true;
  fillForm();
  tester.tap(find::key("packaging-save"));
  ASSERT_TRUE(waitFor(find::text("Maize flour is short in Main."))) << shownTexts();
  ASSERT_TRUE(settle());
  EXPECT_EQ(appRouter->location(), "/warehouse/packaging/new");
  EXPECT_TRUE(tester.exists(find::key("packaging-save")));
  EXPECT_TRUE(queuedWrites().empty()) << "a refusal is not queued";
  EXPECT_EQ(posts().size(), 1u);
  EXPECT_FALSE(tester.exists(find::text("Packaging saved. Stock is updated.")));
}

// A run answered with a success that is not the run (an object without its id, then a list) may have been
// recorded: the form stays, says so and queues nothing; each press again goes under the first key, and the
// run is said saved once the server answers with it.
TEST_F(PackagingClerk, ASaveAnsweredWithoutTheRunGoesAgainUnderItsKey) {
  unreadableAnswers = 2;
  fillForm();
  const auto said = find::text("It may have been recorded - check the list before trying again");
  for (std::size_t press = 1; press <= 2; ++press) {
    tester.tap(find::key("packaging-save"));
    ASSERT_TRUE(waitFor(said)) << "press " << press << "\n" << shownTexts();
    EXPECT_EQ(posts().size(), press);
    EXPECT_EQ(appRouter->location(), "/warehouse/packaging/new");
    EXPECT_FALSE(tester.exists(find::text("Packaging saved. Stock is updated.")));
    // Its snack bar lies over the button.
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(said); })) << shownTexts();
  }
  tester.tap(find::key("packaging-save"));
  ASSERT_TRUE(waitFor(find::text("Packaging saved. Stock is updated."))) << shownTexts();
  const auto sent = posts();
  ASSERT_EQ(sent.size(), 3u);
  for (const auto& post : sent) EXPECT_EQ(post.header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key"));
  EXPECT_TRUE(queuedWrites().empty()) << "a run the server may hold was queued as well";
}

// A 503 may come after the server recorded the run: the form stays and says so; the same run saved again goes
// under the same key, and a changed run is held back rather than sent as a second one.
TEST_F(PackagingClerk, ASaveAnswered503GoesAgainUnderItsKeyAndAChangedRunIsHeldBack) {
  unavailable = true;
  fillForm();
  tester.tap(find::key("packaging-save"));
  const auto said = find::text("It may have been recorded - check the list before trying again");
  ASSERT_TRUE(waitFor(said)) << shownTexts();
  // Its snack bar lies over the button.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(said); })) << shownTexts();
  tester.tap(find::key("packaging-save"));
  ASSERT_TRUE(pumpUntil([&] { return posts().size() == 2; })) << shownTexts();
  ASSERT_TRUE(settle());
  auto sent = posts();
  EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key"));
  EXPECT_EQ(json::parse(sent[1].body).value("client_key", "?"), json::parse(sent[0].body).value("client_key", ""));
  EXPECT_EQ(sent[0].header("X-Idempotency-Key"), "packaging_" + json::parse(sent[0].body).value("client_key", ""));

  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(said); })) << shownTexts();
  tester.enterText(find::key("packaging-line-count-0"), "12");
  tester.pump();
  tester.tap(find::key("packaging-save"));
  ASSERT_TRUE(waitFor(find::text("The last one may have been recorded - check the list before saving it again"))) << shownTexts();
  ASSERT_TRUE(settle());
  EXPECT_EQ(posts().size(), 2u) << "a changed run went out while the last one may have been recorded";
  EXPECT_EQ(appRouter->location(), "/warehouse/packaging/new");
  EXPECT_TRUE(queuedWrites().empty());
}

}  // namespace
