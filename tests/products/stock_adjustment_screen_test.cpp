// The stock adjustment screen on the headless tester over the real session, providers and local database,
// against the loopback server: what each type, quantity and reason sends or refuses, the reason that
// waits for approval opening its workflow, and a removal saved offline that reaches the server once.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/sync_service.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "providers/product_providers.hpp"
#include "screens/products/stock_adjustment_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// Only the adjustment route builds the real screen. The other two show a line of text with the id
// from the path, so a test sees where the screen went by finding "product 7" or "workflow 88".
std::vector<Route> adjustmentRoutes() {
  return {Route{.path = "/products/:id/stock-adjustment",
                .builder = [](const router::RouteState& s) {
                  return ui::view<StockAdjustmentScreen>(StockAdjustmentProps{.productId = std::stoll(s.pathParameters.at("id"))});
                }},
          Route{.path = "/products/:id",
                .builder = [](const router::RouteState& s) { return ui::Text{.text = "product " + s.pathParameters.at("id")}; }},
          Route{.path = "/workflows/:id",
                .builder = [](const router::RouteState& s) { return ui::Text{.text = "workflow " + s.pathParameters.at("id")}; }}};
}

// Fixture with a signed-in user holding the two rights named in the constructor. The server's
// handlers run outside the test's thread and share the members below with it, so both sides take
// the mutex before touching them.
class StockAdjustmentScreenTest : public LoopbackScreenTest {
 protected:
  StockAdjustmentScreenTest() : LoopbackScreenTest({"warehouse.add_stockadjustment", "products.change_product"}) {
    // The product's stock stays at 10 on the server whatever is posted, so a 7 seen in a test can
    // come only from the device.
    server.get(R"(/api/products/(\d+)/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"id", 7}, {"name", "Tea"}, {"sku", "T"}, {"stock_quantity", 10}, {"is_active", true},
                        {"track_inventory", true}});
    });
    server.get("/api/warehouse/warehouses/", [](const httplib::Request&, httplib::Response& res) {
      // Annex is listed second but marked default. The tests expect warehouse 2 in what is sent,
      // so a screen that simply took the first one would fail.
      answer(res, 200, {{"count", 2}, {"next", nullptr},
                        {"results", json::array({{{"id", 1}, {"name", "Main store"}, {"code", "MAIN"}, {"is_active", true}},
                                                 {{"id", 2}, {"name", "Annex"}, {"code", "ANX"}, {"is_active", true}, {"is_default", true}}})}});
    });
    server.get("/api/warehouse/adjustment-reasons/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      answer(res, 200, {{"count", reasons.size()}, {"next", nullptr}, {"results", reasons}});
    });
    server.post("/api/warehouse/adjustments/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      const json sent = json::parse(req.body, nullptr, false);
      // As the server does: a key it has seen gets the adjustment it recorded for it.
      const std::string key = req.get_header_value("X-Idempotency-Key");
      // A request without a key is stored under the number of adjustments held so far, "0" for the
      // first and "1" for the next, so that unkeyed repeats count as separate adjustments instead
      // of being merged.
      if (key.empty() || !recorded.contains(key)) recorded[key.empty() ? std::to_string(recorded.size()) : key] = sent;
      // The adjustment is recorded before the answer is dropped: the server has it and the device
      // cannot know. The flag clears itself, so the replay gets a normal answer.
      if (loseNextAnswer) {
        loseNextAnswer = false;
        return testsupport::loseAnswer(res);
      }
      answer(res, 201, {{"id", 501}, {"status", status}, {"warehouse", sent.value("warehouse_id", 0)},
                        {"reason", sent.value("reason_id", 0)}, {"items", sent["items"]}});
    });
    server.post("/api/warehouse/adjustment-reasons/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      json reason = json::parse(req.body, nullptr, false);
      // The id is fixed so that a test can look for the chip "adjustment-reason-9". Adding the
      // reason to the list makes later loads return it as well.
      reason["id"] = 9;
      reasons.push_back(reason);
      answer(res, 201, reason);
    });
    // Answers the same instance whatever the query asks, so the approval test checks the query
    // parameters itself.
    server.get("/api/workflows/instances/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 1}, {"next", nullptr}, {"results", json::array({{{"id", 88}, {"status", "open"}}})}});
    });
  }
  // Ends the screen while this class's members still exist. They are destroyed before the base
  // class's destructor runs, and the handlers hold a pointer to this object.
  ~StockAdjustmentScreenTest() override { endScreen(); }

  // Brings the screen to the state the tests start from: product loaded, warehouses loaded, Annex
  // chosen. It needs the server reachable, so tests go offline only after it.
  void open() {
    startRouter(adjustmentRoutes(), "/products/7/stock-adjustment");
    ASSERT_TRUE(waitFor(find::text("Tea"))) << shownTexts();
    // The shared list's first load may run before the stored session is restored; load it again now.
    auto load = providers().read(warehousesProvider.notifier()).loadWarehouses(true);
    // The load runs on the screen's own loop, so the test has to pump until the result is there
    // before taking it.
    ASSERT_TRUE(pumpUntil([&] { return load.ready(); }));
    std::move(load).take();
    ASSERT_TRUE(waitFor(find::textContaining("In Annex: "))) << shownTexts();
  }
  // Lists the body of each request, replays included, while `recorded` holds one entry per key.
  // Comparing the two tells a repeated request from a repeated adjustment.
  std::vector<json> sentAdjustments() {
    std::vector<json> sent;
    for (const auto& request : server.requestsTo("/api/warehouse/adjustments/")) sent.push_back(json::parse(request.body));
    return sent;
  }

  std::mutex mutex;
  json reasons = json::array({{{"id", 1}, {"name", "Found"}, {"direction", "increase"}, {"is_active", true}},
                              {{"id", 2}, {"name", "Damage"}, {"direction", "decrease"}, {"is_active", true}}});
  std::string status = "approved";
  bool loseNextAnswer = false;  // the next adjustment is recorded but its answer is cut short
  std::map<std::string, json> recorded;  // the adjustments the server holds, by key
};

TEST_F(StockAdjustmentScreenTest, EachTypeQuantityAndReasonSendsOneLineOrIsRefused) {
  struct Case {
    const char* tile;
    const char* typed;
    const char* sentLine;  // the one line sent, or empty for a refusal
    // Zero for the refused cases, where the test does not wait for a reason chip.
    std::int64_t reason;
    const char* refusal;
  };
  // The expected lines have their keys in alphabetical order because that is how the JSON library
  // dumps an object. "1,250.5" reads as 1250.5 since the comma groups thousands; "12,50" is no
  // such grouping and is refused, not read as 1250 or 12.5.
  const Case cases[] = {
      {"Remove Stock", "3", R"({"notes":"","product_id":7,"quantity_change":-3})", 2, ""},
      {"Set to", "0", R"({"notes":"","product_id":7,"set_to":0})", 1, ""},
      {"Add Stock", "1,250.5", R"({"notes":"","product_id":7,"quantity_change":1250.5})", 1, ""},
      {"Add Stock", "0", "", 0, "Please enter a valid quantity"},
      {"Remove Stock", "12,50", "", 0, "Please enter a valid quantity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tile) + " " + c.typed);
    // The first case starts the router; later ones go back to the page on the running one.
    if (appRouter) {
      // The last case's message would cover the Apply button and stand for this case's.
      ASSERT_TRUE(pumpUntil([&] {
        return !tester.exists(find::text("Please enter a valid quantity")) && !tester.exists(find::text("Stock updated successfully"));
      }));
      appRouter->go("/products/7/stock-adjustment");
      ASSERT_TRUE(waitFor(find::text("Apply Adjustment"))) << shownTexts();
    } else {
      open();
    }
    // Requests pile up over the cases, so each case is measured against the count before it.
    const std::size_t before = sentAdjustments().size();
    tester.tap(find::text(c.tile));
    pumpFor(std::chrono::milliseconds(50));
    tester.enterText(find::key("adjustment-quantity"), c.typed);
    // The reason fitting the type is chosen once the reasons have loaded.
    if (c.reason) {
      ASSERT_TRUE(waitFor(find::key("adjustment-reason-" + std::to_string(c.reason)))) << shownTexts();
    }
    pumpFor(std::chrono::milliseconds(50));
    tester.tap(find::text("Apply Adjustment"));
    // An empty expected line marks a refusal.
    if (*c.sentLine) {
      ASSERT_TRUE(waitFor(find::text("Stock updated successfully"))) << shownTexts();
      ASSERT_TRUE(waitFor(find::text("product 7"))) << shownTexts();
      const auto sent = sentAdjustments();
      ASSERT_EQ(sent.size(), before + 1);
      EXPECT_EQ(sent.back()["warehouse_id"], 2);  // the default warehouse
      EXPECT_EQ(sent.back()["reason_id"], c.reason);
      EXPECT_EQ(sent.back()["notes"], "Stock adjustment from product screen");
      EXPECT_EQ(sent.back()["items"].size(), 1u);
      // Compared as text so that -3 sent as -3.0 would fail, which a comparison of JSON values
      // would let through.
      EXPECT_EQ(sent.back()["items"][0].dump(), c.sentLine);
    } else {
      ASSERT_TRUE(waitFor(find::text(c.refusal))) << shownTexts();
      // Leaves time for a request sent by mistake to arrive; checking at once could miss it.
      pumpFor(std::chrono::milliseconds(100));
      EXPECT_EQ(sentAdjustments().size(), before);
    }
  }
}

TEST_F(StockAdjustmentScreenTest, AReasonThatNeedsApprovalOpensItsWorkflow) {
  {
    // Set before the screen opens, since the reasons are loaded then. The inner block releases the
    // mutex before the handlers need it.
    std::lock_guard lock(mutex);
    reasons = json::array({{{"id", 4}, {"name", "Count"}, {"direction", "both"}, {"requires_approval", true}, {"is_active", true}}});
    status = "pending_approval";
  }
  open();
  tester.enterText(find::key("adjustment-quantity"), "2");
  tester.enterText(find::key("adjustment-quantity"), "2CHB-12");  // no number: refused, the 2 stays
  EXPECT_EQ(tester.one(find::type<ui::EditableText>().inside(find::key("adjustment-quantity"))).textContent(), "2");
  ASSERT_TRUE(waitFor(find::key("adjustment-reason-4"))) << shownTexts();
  pumpFor(std::chrono::milliseconds(50));
  tester.tap(find::text("Apply Adjustment"));
  // The server answers adjustment 501 as pending approval; the screen then asks for the workflow
  // of that object and goes to the instance it gets, 88.
  ASSERT_TRUE(waitFor(find::text("workflow 88"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Stock adjustment submitted for approval")));
  const auto asked = server.requestsTo("/api/workflows/instances/");
  // One lookup, held to one result by page_size, is enough to find the page to open.
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].params.find("workflow_type")->second, "stock_adjustment");
  EXPECT_EQ(asked[0].params.find("object_id")->second, "501");
  EXPECT_EQ(asked[0].params.find("model")->second, "stockadjustment");
  EXPECT_EQ(asked[0].params.find("page_size")->second, "1");
  EXPECT_EQ(sentAdjustments().at(0)["reason_id"], 4);
}

TEST_F(StockAdjustmentScreenTest, ARemovalSavedOfflineIsAppliedOnTheDeviceAndRecordedOnceAfterReconnection) {
  open();
  auto& local = LocalDbService::instance();
  // Offline, the device's own copy decides whether a removal is possible, so it needs the product,
  // the reason and a line of 10 in warehouse 2. Without the line the removal of 3 would be refused
  // for making stock negative.
  tester.loop().await(local.area<LocalCatalogue>().insertProductModels(
      {{{"id", 7}, {"name", "Tea"}, {"sku", "T"}, {"stock_quantity", 10}, {"is_active", true}, {"track_inventory", true}}}));
  tester.loop().await(local.area<LocalStock>().insertStockItemModels(
      {{{"id", 70}, {"warehouse", 2}, {"product", 7}, {"quantity_on_hand", 10}, {"quantity_available", 10}}}));
  tester.loop().await(local.area<LocalStock>().insertAdjustmentReasons(
      {{{"id", 2}, {"name", "Damage"}, {"direction", "decrease"}, {"requires_approval", false}, {"is_active", true}}}));
  // The till's list of the warehouse, as a till in use holds it.
  auto& till = providers().read(posProductsProvider.notifier());
  till.loadForTerminal(2);
  // Reads the list afresh at each call. An empty result means the product is not listed, which
  // must not pass for a stock of 0.
  const auto onTill = [&] {
    const auto& products = providers().read(posProductsProvider).products;
    const auto found = std::find_if(products.begin(), products.end(), [](const Product& p) { return p.id == 7; });
    return found == products.end() ? std::optional<double>() : std::optional<double>(found->stockQuantity);
  };
  // The list has to be complete and show 10 before the save, or the 7 checked later would not
  // prove that the save changed it.
  ASSERT_TRUE(pumpUntil([&] { return onTill().has_value() && till.whole(); })) << shownTexts();
  ASSERT_EQ(onTill(), std::optional<double>(10));

  ASSERT_TRUE(goOfflineOnceSettled());
  tester.tap(find::text("Remove Stock"));
  pumpFor(std::chrono::milliseconds(50));
  tester.enterText(find::key("adjustment-quantity"), "3");
  pumpFor(std::chrono::milliseconds(50));
  tester.tap(find::text("Apply Adjustment"));
  // A second press while the first save runs is ignored; offline the save may already have closed the page.
  if (tester.exists(find::text("Apply Adjustment"))) tester.tap(find::text("Apply Adjustment"));
  ASSERT_TRUE(waitFor(find::text("Stock adjustment saved offline and will sync when online"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("product 7"))) << shownTexts();
  // Nothing has reached the server, and the queue holds one item in spite of the second press.
  EXPECT_TRUE(sentAdjustments().empty());
  const auto queued = tester.loop().await(local.area<LocalSyncQueue>().getPendingSyncItems());
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0]["path"], "/api/warehouse/adjustments/");

  // The device shows the new stock: the line, the product, the till's list and the catalogue's list. The
  // catalogue's list was not open: the save made none (opened now, it reads the device).
  EXPECT_FALSE(providers().exists(productsProvider));
  // The till's list was loaded before the save and is not loaded again, so the save itself must
  // have brought it from 10 to 7.
  EXPECT_EQ(onTill(), std::optional<double>(7));
  const auto lines = tester.loop().await(local.area<LocalStock>().getStockItemMaps(2));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_DOUBLE_EQ(lines[0]["quantity_on_hand"].get<double>(), 7);
  auto shown = providers().read(productProvider(7).future());
  ASSERT_TRUE(pumpUntil([&] { return shown.ready(); }));
  EXPECT_DOUBLE_EQ(std::move(shown).take().stockQuantity, 7);
  const auto listed = [&] {
    const auto& catalogue = providers().read(productsProvider).products;
    const auto found = std::find_if(catalogue.begin(), catalogue.end(), [](const Product& p) { return p.id == 7; });
    return found == catalogue.end() ? std::optional<double>() : std::optional<double>(found->stockQuantity);
  };
  ASSERT_TRUE(pumpUntil([&] { return listed().has_value(); }));
  EXPECT_DOUBLE_EQ(*listed(), 7);

  goOnline();
  // Starts a push only when none is running, and tries again on later rounds if the first one
  // found the connection not yet back.
  ASSERT_TRUE(pumpUntil([&] {
    if (!SyncService::instance().pushRunning()) async::spawn(SyncService::instance().syncPendingActions(), "push");
    return !sentAdjustments().empty();
  }));
  // The request is seen by the server before the device has handled the answer, so the queue may
  // still hold the item for a moment and is polled.
  const auto queueEmpty = [&] { return tester.loop().await(local.area<LocalSyncQueue>().getPendingSyncItems()).empty(); };
  EXPECT_TRUE(pumpUntil(queueEmpty));
  // A second pass finds nothing left to send.
  ASSERT_TRUE(pumpUntil([&] { return !SyncService::instance().pushRunning(); }));
  async::spawn(SyncService::instance().syncPendingActions(), "push");
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_EQ(sentAdjustments().size(), 1u);
  // Held to the end of the test; nothing after this line pumps the loop or waits for a handler
  // that needs the mutex.
  std::lock_guard lock(mutex);
  ASSERT_EQ(recorded.size(), 1u);
  const json& line = recorded.begin()->second["items"][0];
  EXPECT_EQ(line["product_id"], 7);
  EXPECT_EQ(line["quantity_change"], -3);
  EXPECT_EQ(recorded.begin()->second["reason_id"], 2);
  // A search from the back limited to position 0 is a test for the prefix: the replay carried the
  // key made by the save on the device.
  EXPECT_EQ(recorded.begin()->first.rfind("create_stock_adjustment_", 0), 0u);
}

// The server recorded a removal whose answer was lost, while the device's copy of the stock holds less
// than the server's (none here): the removal waits under the key it was sent with, without changing the
// device's stock, and the replay goes under that key, so that the server holds one. Offline from the start,
// the same removal is refused with the device's own reason, and a corrected one is not held back.
TEST_F(StockAdjustmentScreenTest, ALostAnswerOverALaggingDeviceCopyWaitsUnderItsKey) {
  tester.setWindowSize({1280, 1100});  // the Apply button stays clear of the snack bar
  open();
  auto& local = LocalDbService::instance();
  {
    // Set after opening, and the lock is given back before Apply is pressed: the handler takes the
    // same mutex and could not answer while it was held.
    std::lock_guard lock(mutex);
    loseNextAnswer = true;
  }
  // An ASSERT inside a lambda leaves only the lambda, so the calls are wrapped in
  // ASSERT_NO_FATAL_FAILURE to stop the test as well.
  const auto removeTyped = [&](const char* quantity) {
    tester.tap(find::text("Remove Stock"));
    pumpFor(std::chrono::milliseconds(50));
    tester.enterText(find::key("adjustment-quantity"), quantity);
    ASSERT_TRUE(waitFor(find::key("adjustment-reason-2"))) << shownTexts();
    pumpFor(std::chrono::milliseconds(50));
    tester.tap(find::text("Apply Adjustment"));
  };
  ASSERT_NO_FATAL_FAILURE(removeTyped("3"));
  ASSERT_TRUE(waitFor(find::text("Stock adjustment saved offline and will sync when online"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("product 7"))) << shownTexts();
  // The warning about an uncertain result must not appear: the removal is queued under its key, so
  // nobody has to check the list or enter it again.
  EXPECT_FALSE(tester.exists(find::text("It may have been recorded - check the list before trying again")));
  const auto posts = server.requestsTo("/api/warehouse/adjustments/");
  ASSERT_EQ(posts.size(), 1u);
  // Kept to compare with the replay. A new key would make the server record a second removal of 3.
  const std::string key = posts[0].header("X-Idempotency-Key");
  EXPECT_FALSE(key.empty());
  const auto queued = tester.loop().await(local.area<LocalSyncQueue>().getPendingSyncItems());
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0]["path"], "/api/warehouse/adjustments/");
  // The device may hold no line at all, and then the loop checks nothing. If the save has made one
  // it must stand at 0, not at 0 - 3 = -3.
  for (const json& line : tester.loop().await(local.area<LocalStock>().getStockItemMaps(2))) {
    EXPECT_DOUBLE_EQ(line["quantity_on_hand"].get<double>(), 0) << "the device's stock went below zero";
  }

  goOnline();
  const auto queueEmpty = [&] { return tester.loop().await(local.area<LocalSyncQueue>().getPendingSyncItems()).empty(); };
  // Waits for the queue to empty, not for a first request as in the test above: the one with the
  // lost answer is already counted.
  ASSERT_TRUE(pumpUntil([&] {
    if (!SyncService::instance().pushRunning()) async::spawn(SyncService::instance().syncPendingActions(), "push");
    return queueEmpty();
  })) << shownTexts();
  const auto sent = server.requestsTo("/api/warehouse/adjustments/");
  // Two requests reached the server, but under one key, so it holds one adjustment. The bodies
  // must match too, as the server keeps the first one it saw.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].header("X-Idempotency-Key"), key) << "the replay went under another key";
  EXPECT_EQ(json::parse(sent[1].body), json::parse(sent[0].body));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(recorded.size(), 1u) << "the server holds the removal twice";
  }

  // Offline from the start the device's copy decides, and nothing was sent: its reason is said.
  appRouter->go("/products/7/stock-adjustment");
  // The page must have its warehouse before the connection goes, or the refusal could come from a
  // missing choice instead of the stock.
  ASSERT_TRUE(waitFor(find::textContaining("In Annex: "))) << shownTexts();
  ASSERT_TRUE(goOfflineOnceSettled());
  ASSERT_NO_FATAL_FAILURE(removeTyped("3"));
  ASSERT_TRUE(waitFor(find::textContaining("Stock adjustment would make stock negative for Tea"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("It may have been recorded - check the list before trying again")));
  // Two is still more than the device holds, so nothing is queued here either. What matters is
  // that the first refusal leaves no hold on the next try, since nothing had been sent that time.
  tester.enterText(find::key("adjustment-quantity"), "2");
  pumpFor(std::chrono::milliseconds(50));
  tester.tap(find::text("Apply Adjustment"));
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_FALSE(tester.exists(find::text("The last one may have been recorded - check the list before saving it again")))
      << "a refusal on the device held the corrected removal back";
  EXPECT_TRUE(tester.loop().await(local.area<LocalSyncQueue>().getPendingSyncItems()).empty());
  // Still the two requests from before: neither offline try reached the server.
  EXPECT_EQ(server.requestsTo("/api/warehouse/adjustments/").size(), 2u);
}

TEST_F(StockAdjustmentScreenTest, AReasonMadeFromTheScreenIsSentWithTheTypesDirectionAndSelected) {
  open();
  // The direction of the new reason follows the type chosen here: removing stock makes it a
  // decrease, and the dialog is not asked for one.
  tester.tap(find::text("Remove Stock"));
  ASSERT_TRUE(waitFor(find::tooltip("Add adjustment reason"))) << shownTexts();  // once the reasons have loaded
  pumpFor(std::chrono::milliseconds(50));
  tester.tap(find::tooltip("Add adjustment reason"));
  ASSERT_TRUE(waitFor(find::text("Add Adjustment Reason"))) << shownTexts();
  // The spaces around the name are there to show that it is trimmed before sending.
  tester.enterText(find::hint("e.g. Damaged stock"), "  Spoiled ");
  pumpFor(std::chrono::milliseconds(50));
  tester.tap(find::text("Create"));
  ASSERT_TRUE(waitFor(find::text("Adjustment reason added"))) << shownTexts();
  const auto posted = server.requestsTo("/api/warehouse/adjustment-reasons/");
  // The list of reasons is loaded from the same path, so the POST has to be picked out from the
  // GET requests.
  const auto sent = std::find_if(posted.begin(), posted.end(), [](const auto& r) { return r.method == "POST"; });
  ASSERT_NE(sent, posted.end());
  const json body = json::parse(sent->body);
  EXPECT_EQ(body["name"], "Spoiled");
  EXPECT_EQ(body["direction"], "decrease");
  EXPECT_EQ(body["requires_approval"], false);
  // Id 9 comes from the server's answer, so the chip shows that the screen took up the reason as
  // the server saved it.
  EXPECT_TRUE(waitFor(find::key("adjustment-reason-9"))) << shownTexts();
}

// Made from the screen while offline, the reason waits on the device: the screen says so, not that it was
// added.
TEST_F(StockAdjustmentScreenTest, AReasonMadeFromTheScreenOfflineSaysItWaitsOnTheDevice) {
  open();
  tester.tap(find::text("Remove Stock"));
  ASSERT_TRUE(waitFor(find::tooltip("Add adjustment reason"))) << shownTexts();
  // The add button appears once the reasons have loaded, so the connection is cut only after it is
  // shown.
  ASSERT_TRUE(goOfflineOnceSettled());
  tester.tap(find::tooltip("Add adjustment reason"));
  ASSERT_TRUE(waitFor(find::text("Add Adjustment Reason"))) << shownTexts();
  tester.enterText(find::hint("e.g. Damaged stock"), "Spoiled");
  pumpFor(std::chrono::milliseconds(50));
  tester.tap(find::text("Create"));
  ASSERT_TRUE(waitFor(find::text("Saved on this device. It will sync when you are back online."))) << shownTexts();
  // Both messages report a success of a kind, so the absence of the online one is checked too: the
  // server does not have the reason yet.
  EXPECT_FALSE(tester.exists(find::text("Adjustment reason added")));
}

}  // namespace
