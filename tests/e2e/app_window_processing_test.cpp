// Processing batches and packaging runs in a real window against the loopback server: the runs list with its
// two groups, the batch form's first step, the packaging history and its form, each reached from its route,
// wide, dark and at a compact width; Escape leaves a form without saving anything.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "app_window_fixture.hpp"

namespace app_window {
namespace {

TEST_F(AppWindowTest, ProcessingAndPackagingInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"manage_stock", "view_inventory", "warehouse.view_stockitem"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const auto line = [](const std::string& name, json extra) {
      extra["product_name"] = name;
      return extra;
    };
    server.answer("/api/warehouse/processing-runs/",
                  {{"count", 2},
                   {"next", nullptr},
                   {"results",
                    json::array({{{"id", 5}, {"run_number", "PR-0005"}, {"status", "in_progress"}, {"status_label", "Being processed"},
                                  {"source_warehouse_name", "Main"}, {"output_warehouse", 1}, {"process_name", "Mango drying"},
                                  {"inputs", {line("Mango", {{"product", 9}, {"display", "50 kg"}, {"quantity", 50}, {"cost", 50}})}},
                                  {"outputs", {line("Dried mango", {{"product", 11}, {"expected_display", "10 kg"}})}}},
                                 {{"id", 4}, {"run_number", "PR-0004"}, {"status", "completed"}, {"status_label", "Completed"},
                                  {"inputs", {line("Maize", {{"display", "10 kg"}})}}}})}});
    server.answer("/api/warehouse/processes/",
                  {{"results", json::array({{{"id", 2}, {"name", "Mango drying"}, {"process_type_label", "Drying"}, {"runs", 3}}})}});
    server.answer("/api/warehouse/packaging-runs/",
                  {{"count", 1},
                   {"next", nullptr},
                   {"results",
                    json::array({{{"id", 40}, {"run_number", "PK-0040"}, {"source_warehouse", 1}, {"source_warehouse_name", "Main"},
                                  {"target_warehouse", 2}, {"target_warehouse_name", "Shop"},
                                  {"source_product_name", "Maize flour"}, {"source_used", 10}, {"source_used_display", "10 kg"},
                                  {"performed_by_name", "Ann"},
                                  {"lines", json::array({{{"product", 9}, {"product_name", "Flour 1 kg"}, {"quantity", 1250}}})}}})}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);

    router->go("/warehouse/processing");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("PR-0005")) && app.shows(find::textContaining("PR-0004")); }, 10s)) << "the runs never showed";
    app.screenshot("processing_1280");
    darkAndCompact(app, "processing");

    router->go("/warehouse/processing/new");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("processing-form")) || app.shows("Start batch"); }, 10s))
        << "the batch form never showed";
    app.screenshot("processing_new_1280");
    darkAndCompact(app, "processing_new");

    router->go("/warehouse/packaging");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Flour 1 kg")); }, 10s)) << "the packaging history never showed";
    app.screenshot("packaging_1280");
    darkAndCompact(app, "packaging");
    ASSERT_TRUE(app.shows("New packaging"));
    app.click(find::text("New packaging"));
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/warehouse/packaging/new"; }, 10s)) << router->location();
    app.screenshot("packaging_new_1280");
    darkAndCompact(app, "packaging_new");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return router->location() == "/warehouse/packaging"; }, 5s)) << router->location();
    for (const auto& request : server.requestsTo("/api/warehouse/packaging-runs/")) EXPECT_EQ(request.method, "GET");
  });
}

// The packaging run the server holds once it has recorded one: 1 250 bags of 1 kg packed from the flour.
json packedRun() {
  return {{"id", 41}, {"run_number", "PK-0041"}, {"source_warehouse", 1}, {"source_warehouse_name", "Main"},
          {"target_warehouse", 1}, {"target_warehouse_name", "Main"}, {"source_product", 21},
          {"source_product_name", "Maize flour"}, {"source_used", 1250},
          {"lines", json::array({{{"product", 22}, {"product_name", "Flour 1 kg"}, {"quantity", 1250}}})}};
}

// A business that writes "1 234,5", its warehouse Main holding 5000 of the flour and the bag packed from it;
// its packaging history holds the run once `recorded` holds.
void serveThePackaging(AccountServer& server, std::shared_ptr<std::atomic<bool>> recorded) {
  server.answer("/api/tenant-config/currencies/get-default/",
                {{"id", 1}, {"iso_code", "MWK"}, {"name", "Kwacha"}, {"symbol", "MK"}, {"decimal_places", 2},
                 {"thousands_separator", " "}, {"decimal_separator", ","}, {"is_default", true}, {"is_active", true}});
  server.answer("/api/warehouse/warehouses/",
                {{"count", 1}, {"next", nullptr},
                 {"results", json::array({{{"id", 1}, {"name", "Main"}, {"code", "M"}, {"is_active", true}, {"is_default", true}}})}});
  server.answer("/api/products/",
                {{"count", 2}, {"next", nullptr},
                 {"results", json::array({{{"id", 21}, {"name", "Maize flour"}, {"stock_quantity", 5000}, {"selling_price", 10}, {"is_active", true}},
                                          {{"id", 22}, {"name", "Flour 1 kg"}, {"stock_quantity", 0}, {"selling_price", 2}, {"is_active", true},
                                           {"packaged_from", 21}, {"pack_content", 1}}})}});
  server.route("GET", "/api/warehouse/packaging-runs/", [recorded](const httplib::Request&) {
    return std::pair<int, json>{200, {{"count", recorded->load() ? 1 : 0}, {"next", nullptr},
                                      {"results", recorded->load() ? json::array({packedRun()}) : json::array()}}};
  });
}

// From the packaging history, its form filled in: `count` bags (1 250 typed with the business's groups unless
// said) of 1 kg of the flour, from Main into Main.
void fillAPackagingRun(AppWindow& app, AccountServer& server, const std::string& count = "1 250") {
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go("/warehouse/packaging");
  app.waitUntil([&] { return app.shows("New packaging"); }, "the packaging history");
  app.settle(server);
  app.click(find::text("New packaging"));
  const auto choose = [&](const std::string& field, const std::string& option) {
    app.waitUntil([&] { return app.shows(find::key(field)); }, "the field " + field);
    app.settle(server);
    app.reveal(find::key(field).first());
    app.click(find::key(field).first());
    app.waitUntil([&] { return app.shows(find::text(option)); }, option + " to choose");
    app.click(find::text(option).last());
    app.settle(server);
  };
  choose("packaging-source", "Main (default)");
  choose("packaging-bulk", "Maize flour");
  choose("packaging-line-product-0", "Flour 1 kg");
  app.reveal(find::kind(typeid(ui::EditableText)).inside(find::key("packaging-line-count-0")));
  typeInto(app, "packaging-line-count-0", count);
  app.settle(server);
  app.waitUntil([&] { return !app.shows(find::key("packaging-problem")); }, "the form to have nothing left to fill in");
}

// The run the server was sent: 1 250 bags, each of 1 of the flour.
void expectTheRunSent(const testsupport::RecordedRequest& post) {
  const json body = json::parse(post.body, nullptr, false);
  ASSERT_TRUE(body.is_object()) << post.body;
  EXPECT_EQ(body["lines"], json::array({{{"product_id", 22}, {"quantity", 1250.0}, {"content", 1.0}}})) << body.dump();
  EXPECT_EQ(body["source_used"], 1250.0);
}

// A packaging run in a business that writes "1 234,5", the count typed with its groups as the business writes
// them, looked at wide, dark and compact; the save's answer is lost (see `loseACreate`): the run goes again
// under its key and the server holds one run of 1 250 bags.
TEST_F(AppWindowTest, APackagingRunTypedWithTheBusinessesGroupsIsSavedOnceThroughALostAnswer) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"manage_stock", "view_inventory", "warehouse.view_stockitem"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto recorded = std::make_shared<std::atomic<bool>>(false);
    serveThePackaging(server, recorded);
    ASSERT_NO_FATAL_FAILURE(fillAPackagingRun(app, server));
    ui::AppRouter* router = &appRouterOf(app);
    app.screenshot("packaging_grouped_1280");
    darkAndCompact(app, "packaging_grouped");
    loseACreate(app, server,
                {.stage = "packaging_run",
                 .path = "/api/warehouse/packaging-runs/",
                 .answer = {201, packedRun()},
                 .recorded = [recorded] { *recorded = true; },
                 .reloaded = "/api/warehouse/packaging-runs/",
                 .press = [&] {
                   app.reveal(find::key("packaging-save"));
                   app.click(find::key("packaging-save"));
                 },
                 .entries = [&] { return keyedFieldText(app, "packaging-line-count-0"); },
                 .mayHaveBeenRecorded = "It may have been recorded",
                 .edit = {},
                 .closed = [&] { return router->location() == "/warehouse/packaging"; }},
                false);
    const auto posts = server.requestsTo("POST", "/api/warehouse/packaging-runs/");
    ASSERT_FALSE(posts.empty());
    expectTheRunSent(posts.back());
    app.waitUntil([&] { return app.shows(find::textContaining("PK-0041")); }, "the history to show the run the server holds");
    app.screenshot("packaging_history_after");
  });
}

// The server's stock of Main, moved by the packaging runs it records: 500 of the flour and 100 bags of 1 kg
// to start with; a run packs 125 bags and is counted once under its key. Its low-stock report lists the
// flour below 400, a figure the device's lines do not hold.
struct FlourLedger {
  std::mutex lock;
  std::map<int, double> onHand{{21, 500}, {22, 100}};
  std::map<std::string, int> runs;  // the runs the server recorded, by key
  std::string clientKey;
  std::function<void(const httplib::Request&)> record;
};

std::shared_ptr<FlourLedger> serveTheFlourLedger(AccountServer& server) {
  auto ledger = std::make_shared<FlourLedger>();
  std::weak_ptr<FlourLedger> weak = ledger;
  const auto runOf = [weak] {
    const auto held = weak.lock();
    json run = packedRun();
    run["source_used"] = 125;
    run["lines"] = json::array({{{"product", 22}, {"product_name", "Flour 1 kg"}, {"quantity", 125}}});
    run["client_key"] = held ? held->clientKey : "";
    return run;
  };
  server.answer("/api/warehouse/warehouses/",
                {{"count", 1}, {"next", nullptr},
                 {"results", json::array({{{"id", 1}, {"name", "Main"}, {"code", "M"}, {"is_active", true}, {"is_default", true}}})}});
  const json flour{{"id", 21}, {"name", "Maize flour"}, {"selling_price", 10}, {"is_active", true}, {"track_inventory", true}};
  const json bag{{"id", 22}, {"name", "Flour 1 kg"}, {"selling_price", 2}, {"is_active", true}, {"track_inventory", true},
                 {"packaged_from", 21}, {"pack_content", 1}};
  server.route("GET", "/api/products/", [ledger, flour, bag](const httplib::Request&) {
    std::lock_guard guard(ledger->lock);
    json withStock = json::array();
    for (json product : {flour, bag}) {
      product["stock_quantity"] = ledger->onHand[product["id"].get<int>()];
      withStock.push_back(product);
    }
    return std::pair<int, json>{200, {{"count", 2}, {"next", nullptr}, {"results", withStock}}};
  });
  for (const json& product : {flour, bag}) {
    const int id = product["id"].get<int>();
    server.route("GET", "/api/products/" + std::to_string(id) + "/", [ledger, product, id](const httplib::Request&) {
      std::lock_guard guard(ledger->lock);
      json one = product;
      one["stock_quantity"] = ledger->onHand[id];
      return std::pair<int, json>{200, one};
    });
  }
  server.route("GET", "/api/warehouse/stock-items/", [ledger](const httplib::Request& req) {
    std::lock_guard guard(ledger->lock);
    json results = json::array();
    for (const int product : {21, 22}) {
      if (req.has_param("product") && req.get_param_value("product") != std::to_string(product)) continue;
      const double quantity = ledger->onHand[product];
      results.push_back({{"id", 500 + product}, {"warehouse", 1}, {"warehouse_name", "Main"}, {"product", product},
                         {"product_name", product == 21 ? "Maize flour" : "Flour 1 kg"}, {"product_sku", "SKU-" + std::to_string(product)},
                         {"quantity_on_hand", quantity}, {"quantity_reserved", 0}, {"quantity_available", quantity}});
    }
    return std::pair<int, json>{200, {{"count", results.size()}, {"next", nullptr}, {"results", results}}};
  });
  server.route("GET", "/api/warehouse/stock-items/low_stock_report/", [ledger](const httplib::Request&) {
    std::lock_guard guard(ledger->lock);
    json lines = json::array();
    if (ledger->onHand[21] < 400) {
      lines.push_back({{"product_id", 21}, {"product_name", "Maize flour"}, {"warehouse_name", "Main"},
                       {"quantity_on_hand", ledger->onHand[21]}, {"reorder_point", 400}});
    }
    return std::pair<int, json>{200, lines};
  });
  server.route("GET", "/api/warehouse/packaging-runs/", [ledger, runOf](const httplib::Request&) {
    std::lock_guard guard(ledger->lock);
    const bool held = !ledger->runs.empty();
    return std::pair<int, json>{200, {{"count", held ? 1 : 0}, {"next", nullptr}, {"results", held ? json::array({runOf()}) : json::array()}}};
  });
  // A run under a key the server knows is answered with the run it holds, and not recorded again.
  ledger->record = [weak](const httplib::Request& request) {
    const auto held = weak.lock();
    if (!held) return;
    std::lock_guard guard(held->lock);
    const json body = json::parse(request.body, nullptr, false);
    if (body.is_object()) held->clientKey = body.value("client_key", "");
    if (held->runs[request.get_header_value("X-Idempotency-Key")]++ > 0) return;
    held->onHand[21] -= 125;
    held->onHand[22] += 125;
  };
  server.route("POST", "/api/warehouse/packaging-runs/", [weak, runOf](const httplib::Request& request) {
    if (const auto held = weak.lock()) held->record(request);
    return std::pair<int, json>{201, runOf()};
  });
  return ledger;
}

// The stock list shows `onHand` on the line of `product` in Main.
bool flourStockShows(AppWindow& app, int product, const char* onHand) {
  return app.shows(find::text(onHand).inside(find::key("stock-line-" + std::to_string(500 + product))));
}

// The workspace at 1280×720 on the stock list, online: 500 of the flour and 100 bags.
void openTheFlourStock(AppWindow& app) {
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go("/warehouse/stock-levels");
  app.waitUntil([&] { return flourStockShows(app, 21, "500") && flourStockShows(app, 22, "100"); }, "the stock list");
}

// A packaging run made while the user works offline, over the device's copy of the stock: Main holds 500 of the
// flour and 100 bags of 1 kg; 125 bags are packed. While it waits the history says it is not synced and the
// stock list shows the device's figures after it (375 and 225); back online it is sent once under its key,
// its first answer lost on the way back, and the history shows the server's run in its place while the stock
// list shows the server's figures, the run counted once.
TEST_F(AppWindowTest, APackagingRunMadeOfflineWaitsOverTheDevicesStockAndIsReplayedOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"manage_stock", "view_inventory", "warehouse.view_stockitem"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const auto ledger = serveTheFlourLedger(server);
    const auto record = ledger->record;
    const auto stockShows = [&app](int product, const char* onHand) { return flourStockShows(app, product, onHand); };
    const auto posts = [&server] { return server.requestsTo("POST", "/api/warehouse/packaging-runs/"); };

    ASSERT_NO_FATAL_FAILURE(openTheFlourStock(app));
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));

    // Offline: the form reads the device's stock, and the run waits on the device.
    ASSERT_NO_FATAL_FAILURE(fillAPackagingRun(app, server, "125"));
    app.screenshot("packaging_offline_form");
    app.reveal(find::key("packaging-save"));
    app.click(find::key("packaging-save"));
    app.waitUntil([&] { return router->location() == "/warehouse/packaging"; }, "the form to close once saved on the device");
    app.waitUntil([&] { return app.shows(find::key("packaging-run-pending-0")) && app.shows("Not synced yet"); },
                  "the history to show the run waiting");
    EXPECT_EQ(app.all(find::textContaining("125 × Flour 1 kg")).size(), 1u);
    app.settle();
    darkAndCompact(app, "packaging_waiting");
    EXPECT_TRUE(posts().empty()) << "a run went out while offline";

    router->go("/warehouse/stock-levels");
    app.waitUntil([&] { return stockShows(21, "375") && stockShows(22, "225"); }, "the device's stock after the run while it waits");
    app.screenshot("stock_waiting");

    // Back online: the first send's answer is lost after the server recorded it; the run goes again under its key.
    server.loseAnswers("POST", "/api/warehouse/packaging-runs/", record);
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    app.waitUntil([&] { return !posts().empty(); }, "the waiting run to be sent", 60s);
    server.keepAnswers("POST", "/api/warehouse/packaging-runs/");
    ASSERT_NO_FATAL_FAILURE(syncNow(app, "1 pending", [&] { return posts().size() >= 2; }));
    {
      const auto sent = posts();
      for (const auto& post : sent) EXPECT_EQ(post.header("X-Idempotency-Key"), sent.front().header("X-Idempotency-Key"));
      const json body = json::parse(sent.back().body, nullptr, false);
      ASSERT_TRUE(body.is_object()) << sent.back().body;
      EXPECT_EQ(body["lines"], json::array({{{"product_id", 22}, {"quantity", 125.0}, {"content", 1.0}}})) << body.dump();
      EXPECT_EQ(body["source_used"], 125.0);
      std::lock_guard guard(ledger->lock);
      EXPECT_EQ(ledger->runs.size(), 1u) << "the run went under another key";
    }

    router->go("/warehouse/packaging");
    app.waitUntil([&] { return app.shows(find::textContaining("PK-0041")) && !app.shows("Not synced yet"); },
                  "the history to show the server's run in place of the waiting one");
    EXPECT_EQ(app.all(find::textContaining("125 × Flour 1 kg")).size(), 1u) << "the run is listed twice";
    app.screenshot("packaging_replayed");

    // The stock list read from the server, and then the device's own copy of it offline: the run counted once.
    router->go("/warehouse/stock-levels");
    app.waitUntil([&] { return app.shows(find::key("stock-refresh")); }, "the stock list after the replay");
    app.click(find::key("stock-refresh").last());
    app.waitUntil([&] { return stockShows(21, "375") && stockShows(22, "225"); }, "the server's stock after the replay");
    app.screenshot("stock_replayed");
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
    app.click(find::key("stock-refresh").last());
    app.settle();
    app.waitUntil([&] { return stockShows(21, "375") && stockShows(22, "225"); }, "the device's stock after the replay");
    for (const char* doubled : {"250", "350"}) EXPECT_FALSE(app.shows(doubled)) << doubled;
    app.screenshot("device_stock_replayed");
  });
}

// A packaging run made offline over the device's stock while another till sells 5 of the flour on the
// server: the user waits on the inventory dashboard for the connection, and once the run is sent the
// dashboard shows the flour the server now reports low and the stock list the server's figures (370 and
// 225), neither asked again; the server holds the run once.
TEST_F(AppWindowTest, APackagingRunReplayedLeavesTheStockPagesOnTheServersFigures) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"manage_stock", "view_inventory", "warehouse.view_stockitem"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const auto ledger = serveTheFlourLedger(server);
    const auto stockShows = [&app](int product, const char* onHand) { return flourStockShows(app, product, onHand); };
    const auto posts = [&server] { return server.requestsTo("POST", "/api/warehouse/packaging-runs/"); };

    ASSERT_NO_FATAL_FAILURE(openTheFlourStock(app));
    ui::AppRouter* router = &appRouterOf(app);
    router->go("/inventory/dashboard");
    app.waitUntil([&] { return app.shows("No low-stock items reported right now."); }, "the dashboard with nothing low");
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));

    ASSERT_NO_FATAL_FAILURE(fillAPackagingRun(app, server, "125"));
    app.reveal(find::key("packaging-save"));
    app.click(find::key("packaging-save"));
    app.waitUntil([&] { return app.shows(find::key("packaging-run-pending-0")); }, "the run to wait on the device");
    {
      std::lock_guard guard(ledger->lock);
      ledger->onHand[21] -= 5;  // sold at another till meanwhile
    }
    router->go("/warehouse/stock-levels");
    app.waitUntil([&] { return stockShows(21, "375") && stockShows(22, "225"); }, "the device's stock after the run");
    router->go("/inventory/dashboard");
    app.waitUntil([&] { return app.shows("Inventory dashboard"); }, "the dashboard offline");
    app.settle();
    app.screenshot("dashboard_run_waiting");
    EXPECT_TRUE(posts().empty()) << "a run went out while offline";

    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    app.waitUntil([&] { return posts().size() == 1 && app.shows("Synced"); }, "the run to be sent once back online", 60s);
    app.waitUntil([&] { return app.shows("1 item below reorder level") && app.shows(find::textContaining("Maize flour")); },
                  "the dashboard to show the flour the server reports low once the run is sent");
    app.screenshot("dashboard_run_sent");
    darkAndCompact(app, "dashboard_run_sent");

    router->go("/warehouse/stock-levels");
    app.waitUntil([&] { return stockShows(21, "370") && stockShows(22, "225"); }, "the stock list to show the server's figures");
    app.screenshot("stock_run_sent");
    std::lock_guard guard(ledger->lock);
    EXPECT_EQ(ledger->runs.size(), 1u);
    EXPECT_EQ(ledger->onHand[21], 370);
    EXPECT_EQ(ledger->onHand[22], 225);
  });
}

// A packaging run whose save is still under way when the user leaves its form with Escape: once the server
// answers, the history the user went back to shows the run, and the program goes on.
TEST_F(AppWindowTest, APackagingRunLeftWhileItIsSavedShowsInTheHistoryOnceTheServerAnswers) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"manage_stock", "view_inventory", "warehouse.view_stockitem"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto recorded = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::atomic<bool>>(false);
    serveThePackaging(server, recorded);
    server.route("POST", "/api/warehouse/packaging-runs/", [recorded, release](const httplib::Request&) {
      *recorded = true;
      for (int i = 0; i < 300 && !release->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return std::pair<int, json>{201, packedRun()};
    });
    ASSERT_NO_FATAL_FAILURE(fillAPackagingRun(app, server));
    ui::AppRouter* router = &appRouterOf(app);
    app.reveal(find::key("packaging-save"));
    app.click(find::key("packaging-save"));
    app.waitUntil([&] { return recorded->load(); }, "the run to reach the server");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return router->location() == "/warehouse/packaging"; }, "Escape to leave the form while it saves");
    *release = true;
    app.waitUntil([&] { return app.shows(find::textContaining("PK-0041")); }, "the history to show the run the server answered");
    app.settle(server);
    app.screenshot("packaging_left_while_saving");
    EXPECT_EQ(server.requestsTo("POST", "/api/warehouse/packaging-runs/").size(), 1u);
  });
}

}  // namespace
}  // namespace app_window
