// The back office walked as a new owner walks it, at 1280x720 against the loopback server: stock adjusted
// and the stock list read back, a full stock take counted to its end, goods received offline, part of an
// invoice paid, a taxable product added (app_window_fixture.hpp). Each step shows names, the true status
// and exact amounts, and leads somewhere.

#include "e2e/app_window_fixture.hpp"

namespace {

using namespace app_window;

// A paged answer of `rows`.
json page(const json& rows) { return {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}; }

// Stock lines as the server keeps them: the full rows of the stock screens, and the compact rows (ids and
// quantities only) of the downloads and the re-reads after a change.
class StockLines {
 public:
  // The lines come in by value and are moved into the member, so the object owns its rows. A test
  // that wants to change them later has to go through add, because its own vector is no longer
  // connected to them.
  explicit StockLines(std::vector<json> lines) : lines_(std::move(lines)) {}
  // Registers the handler that answers stock reads from the current rows, so a read after add sees
  // the changed quantity. The handler captures the bare this pointer, so the object has to live as
  // long as requests can arrive. The tests hold it in a shared_ptr and capture a copy in a POST
  // route as well, which keeps it alive after the test body's own variable is gone.
  void serve(AccountServer& server) {
    server.route("GET", "/api/warehouse/stock-items/", [this](const httplib::Request& req) {
      // httplib runs handlers on its own threads, so a read can overlap a change made by another
      // request. The lock keeps a whole answer on one state of the rows.
      std::lock_guard guard(lock_);
      json results = json::array();
      for (const json& line : lines_) {
        // Query values arrive as text, so the id is turned into text for the comparison. A
        // parameter that is absent filters nothing: with product=12 the sugar line (13) is
        // skipped, without it both lines come back.
        if (req.has_param("product") && req.get_param_value("product") != std::to_string(line["product"].get<int>())) continue;
        if (req.has_param("warehouse") && req.get_param_value("warehouse") != std::to_string(line["warehouse"].get<int>())) continue;
        // The presence of the parameter decides, whatever its value.
        if (req.has_param("compact")) {
          // A compact row leaves out product_name, warehouse_name, average_cost and the unit. A
          // client that replaced its stored line by this row, instead of merging the two, would
          // lose exactly the things the tests look for on the screen.
          results.push_back({{"id", line["id"]}, {"warehouse", line["warehouse"]}, {"product", line["product"]},
                             {"quantity_on_hand", line["quantity_on_hand"]}, {"quantity_available", line["quantity_available"]},
                             {"quantity_reserved", 0}});
        } else {
          results.push_back(line);
        }
      }
      // The count is taken after filtering and next is null, so a client sees one complete page
      // and has no reason to ask for more.
      return std::pair<int, json>{200, page(results)};
    });
  }
  // The quantity of `product` in `warehouse` changes by `change` on the server.
  void add(int product, int warehouse, double change) {
    std::lock_guard guard(lock_);
    for (json& line : lines_) {
      // Both ids must match, as the same product could have a line in each warehouse.
      if (line["product"] != product || line["warehouse"] != warehouse) continue;
      line["quantity_on_hand"] = line["quantity_on_hand"].get<double>() + change;
      // With quantity_reserved fixed at 0, what is available equals what is on hand; the two have
      // to move together or the full and compact rows would contradict that.
      line["quantity_available"] = line["quantity_on_hand"];
    }
  }

 private:
  std::mutex lock_;
  std::vector<json> lines_;
};

// Builds one full row. The id is the stock line's own and differs from the product id, and the SKU
// is derived from the product id, so product 12 gets SKU-12 as in the catalogue answers. The one
// quantity fills both on hand and available.
json stockLine(int id, int product, const std::string& name, int warehouse, const std::string& warehouseName, double onHand,
               double cost) {
  return {{"id", id}, {"warehouse", warehouse}, {"warehouse_name", warehouseName}, {"product", product}, {"product_name", name},
          {"product_sku", "SKU-" + std::to_string(product)}, {"quantity_on_hand", onHand}, {"quantity_available", onHand},
          {"quantity_reserved", 0}, {"average_cost", cost}, {"unit_name", "Piece"}, {"unit_symbol", "pc"}, {"unit_category", "quantity"}};
}

// Shared by the tests that need a choice of warehouses. The stock lines in these tests all sit in
// warehouse 1, the default one, so the ids and the name "Main store" here must agree with what is
// passed to stockLine.
const json kTwoWarehouses = page(json::array({{{"id", 1}, {"name", "Main store"}, {"code", "MAIN"}, {"is_active", true}, {"is_default", true}},
                                              {{"id", 2}, {"name", "Shop 2"}, {"code", "SH2"}, {"is_active", true}}}));

// Opens Stock Levels from the sidebar's inventory group and waits for its lines.
void openStockLevels(AppWindow& app) {
  // The group heading is clicked only while its entry is hidden, so the helper works both from a
  // closed group and from one that an earlier step has left open. A fatal assertion in here
  // returns from this helper alone, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
  if (!app.shows("Stock Levels")) app.click(find::text("INVENTORY"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("Stock Levels"); }, 10s)) << "the inventory group has no Stock Levels";
  // The words can be on the screen more than once, so the last match is taken, for the reveal and
  // for the click alike.
  app.reveal(find::text("Stock Levels").last());
  app.click(find::text("Stock Levels").last());
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("Stock Management"); }, 10s)) << "the stock screen never showed";
}

// Stock added to a product from its page, online: the adjustment is sent once, and the stock list and the
// transfer's stock picker read afterwards still name every line's product and warehouse and keep its cost,
// although the server's re-reads of the changed line carry ids and quantities only.
TEST_F(AppWindowTest, OwnerWalkAdjustsStockAndTheStockKeepsItsNames) {
  // A copy of the fixture's rights, extended for this test; the shared list stays as it was for
  // the other tests.
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"add_product", "change_product", "view_product", "manage_stock", "warehouse.add_stockadjustment"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // These product answers are fixed and go on saying 40 after the adjustment. The 45 expected
    // later therefore does not come from here but follows from the change to the stock line.
    const json tea{{"id", 12}, {"name", "Tea leaves 500g"}, {"sku", "SKU-12"}, {"selling_price", 2400.0}, {"cost_price", 1650.0},
                   {"stock_quantity", 40}, {"low_stock_threshold", 10}, {"is_active", true}, {"track_inventory", true},
                   {"unit_details", {{"id", 1}, {"name", "Piece"}, {"code", "pc"}, {"symbol", "pc"}}}};
    const json sugar{{"id", 13}, {"name", "Sugar 1kg"}, {"sku", "SKU-13"}, {"selling_price", 1800.0}, {"cost_price", 1200.0},
                     {"stock_quantity", 25}, {"is_active", true}, {"track_inventory", true},
                     {"unit_details", {{"id", 1}, {"name", "Piece"}, {"code", "pc"}, {"symbol", "pc"}}}};
    server.answer("/api/products/", page(json::array({tea, sugar})));
    server.answer("/api/products/12/", tea);
    server.answer("/api/warehouse/warehouses/", kTwoWarehouses);
    // Product ids 12 and 13 tie these lines to the two catalogue products, and the average costs
    // repeat their cost prices, so the amounts expected on the stock screen can be read off here.
    auto stock = std::make_shared<StockLines>(std::vector<json>{stockLine(5, 12, "Tea leaves 500g", 1, "Main store", 40, 1650),
                                                                stockLine(6, 13, "Sugar 1kg", 1, "Main store", 25, 1200)});
    stock->serve(server);
    server.answer("/api/warehouse/adjustment-reasons/",
                  page(json::array({{{"id", 1}, {"name", "Found"}, {"direction", "increase"}, {"is_active", true}},
                                    {{"id", 2}, {"name", "Damage"}, {"direction", "decrease"}, {"is_active", true}}})));
    // Adds a fixed 5 to product 12 in warehouse 1, whatever quantity the request names; the body
    // is used only to echo its items. Each request adds again, so an adjustment sent twice would
    // leave 50 in stock instead of 45.
    server.route("POST", "/api/warehouse/adjustments/", [stock](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      stock->add(12, 1, 5);
      return std::pair<int, json>{201, {{"id", 501}, {"adjustment_number", "ADJ-0501"}, {"status", "approved"}, {"warehouse", 1},
                                        {"reason", 1}, {"items", body.value("items", json::array())}}};
    });

    // Nothing may be clicked or routed before the shell stands, so each test in this file waits
    // for the sidebar first.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    router->go("/products/list");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Tea leaves 500g"); }, 15s)) << "the catalogue never showed the product";
    app.click(find::text("Tea leaves 500g").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Product Details"); }, 10s)) << "the product page never showed";
    app.click(find::tooltip("More"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Adjust Stock"); }, 5s)) << "no product menu";
    app.click(find::text("Adjust Stock").last());
    // The button shows that the form is built, "Found" that the reasons have arrived from the
    // server. Waiting for both keeps the next clicks off a form that is still loading.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Apply Adjustment") && app.shows("Found"); }, 10s)) << "no adjustment form";
    app.click(find::text("Add Stock"));
    typeInto(app, "adjustment-quantity", "5");
    app.screenshot("adjust_add_5");
    app.reveal(find::text("Apply Adjustment"));
    app.click(find::text("Apply Adjustment"));
    // The way back to the product's page is the sign that the adjustment went through; the request
    // count below is read only after it.
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/products/12"; }, 10s)) << router->location();
    // One request, neither lost nor repeated.
    EXPECT_EQ(server.requestsTo("/api/warehouse/adjustments/").size(), 1u);
    app.screenshot("adjusted_product_page");

    // The stock list, read after the change: both lines named, in their warehouse, at their cost.
    ASSERT_NO_FATAL_FAILURE(openStockLevels(app));
    // The count and both names are awaited together, so the checks that follow run on a list that
    // has finished loading.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("2 products") && app.shows("Tea leaves 500g") && app.shows("Sugar 1kg"); }, 10s))
        << "the stock list lost a line's name";
    // 40 + 5 = 45. The "pc" is the unit symbol, which the full rows carry and the compact ones do
    // not.
    EXPECT_TRUE(app.shows("45 pc")) << "the adjusted line lost its quantity or its unit";
    EXPECT_TRUE(app.shows("25 pc"));
    EXPECT_TRUE(app.shows("MK 1,650.00")) << "the adjusted line lost its cost";
    EXPECT_TRUE(app.shows("MK 1,200.00"));
    // Neither line costs nothing, so a zero amount would mean that a cost was dropped when a
    // compact row came in.
    EXPECT_FALSE(app.shows("MK 0.00"));
    app.screenshot("stock_after_adjustment_1280");
    // The list view names each line's warehouse.
    app.click(find::key("stock-view"));
    // Both lines are in warehouse 1, so the name has to appear exactly twice, once for each line.
    // One match would mean a line without its warehouse.
    ASSERT_TRUE(app.spinUntil([&] { return app.all(find::text("Main store")).size() == 2; }, 10s)) << "a line lost its warehouse";
    app.screenshot("stock_list_after_adjustment_1280");

    // The transfer's stock picker names what it offers.
    app.reveal(find::text("Transfers").last());
    app.click(find::text("Transfers").last());
    // The last "Transfers" is clicked for the same reason as in openStockLevels; the button of the
    // new page proves that the click led there.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("transfers-new")); }, 10s)) << "no New Transfer button";
    app.click(find::key("transfers-new").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Stock Transfer"); }, 10s)) << "no transfer sheet";
    app.click(find::key("create-transfer-from").first());
    // The source warehouse is picked before an item is added, since the stock on offer is that of
    // the chosen warehouse.
    ASSERT_TRUE(app.spinUntil([&] { return app.all(find::text("Main store")).size() > 0; }, 10s));
    app.click(find::text("Main store").last());
    app.click(find::key("create-transfer-add-item").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("transfer-item-stock")); }, 10s)) << "no stock to pick";
    app.click(find::key("transfer-item-stock").first());
    // Matched as part of a longer text, so that an entry may show more than the name. Sugar is
    // looked for as well as tea, to cover a line that was not adjusted.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Tea leaves 500g")) && app.shows(find::textContaining("Sugar 1kg")); }, 10s))
        << "the stock picker offered lines without their names";
    app.screenshot("transfer_stock_picker_1280");
  });
}

// A full count of a warehouse: counts kept with Enter, Complete held back with its reason, a second count
// of the same warehouse refused with the open one's number, the rest set to 0 only after the question that
// counts them, the take completed with adjustments and its report; the stock list afterwards keeps names.
TEST_F(AppWindowTest, OwnerWalkCountsAFullStockTakeToItsEnd) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("manage_stock");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const char* names[] = {"Tea", "Sugar", "Salt", "Rice", "Flour", "Beans", "Oil", "Soap", "Matches", "Candles", "Milk", "Bread"};
    json items = json::array();
    std::vector<json> lines;
    for (int i = 0; i < 12; ++i) {
      // Gives Tea 10, Sugar 11, Salt 12 and Rice 13, and 0 to the other eight. The different
      // quantities let the sums below tell which lines were included.
      const double system = i < 4 ? 10.0 + i : 0.0;  // the first four hold stock, the rest none
      items.push_back({{"id", 501 + i}, {"product", 70 + i}, {"product_name", names[i]}, {"product_sku", "SKU-" + std::to_string(70 + i)},
                       {"system_quantity", system}});
      // The costs run from 100 to 1,200, so no line has a cost of zero to confuse the check for
      // "MK 0.00" at the end.
      lines.push_back(stockLine(300 + i, 70 + i, names[i], 1, "Main store", system, 100.0 * (i + 1)));
    }
    auto stock = std::make_shared<StockLines>(lines);
    stock->serve(server);
    server.answer("/api/warehouse/warehouses/", kTwoWarehouses);
    // What the routes share about the take. It is null until the start route fills it and is read
    // and written under the lock, since requests can be handled on different threads.
    struct Takes {
      std::mutex lock;
      json open;  // the take once started
    };
    auto takes = std::make_shared<Takes>();
    // Before the start the list is empty; afterwards it holds the one take, which stays listed
    // with status "completed" once it is finished.
    server.route("GET", "/api/warehouse/stock-takes/", [takes](const httplib::Request&) {
      std::lock_guard guard(takes->lock);
      return std::pair<int, json>{200, page(takes->open.is_null() ? json::array() : json::array({takes->open}))};
    });
    // Creating answers with a draft but stores nothing; the take enters the list only with the
    // start request. The client therefore has to send both, in this order, and the id 55 given
    // here is the one in the paths below.
    server.route("POST", "/api/warehouse/stock-takes/", [](const httplib::Request&) {
      return std::pair<int, json>{201, {{"id", 55}, {"warehouse", 1}, {"take_number", "ST-55"}, {"status", "draft"}}};
    });
    // The answer carries all twelve items with their system quantities, which is what the count
    // sheet needs to show "Progress: 0 / 12".
    server.route("POST", "/api/warehouse/stock-takes/55/start/", [takes, items](const httplib::Request&) {
      json started{{"id", 55}, {"warehouse", 1}, {"warehouse_name", "Main store"}, {"take_number", "ST-55"}, {"take_type", "full"},
                   {"status", "in_progress"}, {"created_at", "2026-12-05T08:00:00Z"}, {"items", items}};
      std::lock_guard guard(takes->lock);
      takes->open = started;
      return std::pair<int, json>{200, started};
    });
    // Confirms the count by echoing it but does not write it into the stored take. The list route
    // goes on returning items without counts, so progress shown after the sheet is reopened rests
    // on what the app has kept.
    server.route("POST", "/api/warehouse/stock-takes/55/record_count/", [](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      return std::pair<int, json>{200, {{"id", body.value("item_id", json())}, {"counted_quantity", body.value("counted_quantity", json())},
                                        {"is_counted", true}}};
    });
    // The answer names the take but has no items, so the app has to mark the uncounted lines as
    // counted itself to arrive at 12 / 12.
    server.answer("/api/warehouse/stock-takes/55/zero_uncounted/", {{"id", 55}, {"warehouse", 1}, {"take_number", "ST-55"}, {"status", "in_progress"}});
    // Finishes the take and applies the two shortages to the stock lines, so the stock list read
    // afterwards shows the result of the count.
    server.route("POST", "/api/warehouse/stock-takes/55/complete/", [takes, stock](const httplib::Request&) {
      {
        // The inner block releases this lock before add takes the one of the stock lines, so the
        // two are not held together and no lock order has to be kept.
        std::lock_guard guard(takes->lock);
        takes->open["status"] = "completed";
      }
      stock->add(72, 1, -12);  // Salt counted 0
      stock->add(73, 1, -13);  // Rice counted 0
      return std::pair<int, json>{200, {{"id", 55}, {"warehouse", 1}, {"take_number", "ST-55"}, {"status", "completed"}}};
    });
    // Fixed figures, not computed from the lines above, so the screen is compared with these
    // numbers. The summary gives 15,100 - 7,600 = 7,500 for the value, and 10 matched of 12
    // counted is 83.3 percent.
    server.answer("/api/warehouse/stock-takes/55/report/",
                  {{"take_number", "ST-55"}, {"warehouse", 1}, {"warehouse_name", "Main store"}, {"take_type_display", "Full count"},
                   {"status_display", "Completed"}, {"completed_at", "2026-12-05T10:15:00"}, {"initiated_by", "Ann Banda"}, {"adjusted", true},
                   {"summary", {{"counted", 12}, {"matched", 10}, {"short", 2}, {"over", 0}, {"shortage_value", 7600}, {"surplus_value", 0},
                                {"net_value", -7600}, {"value_before", 15100}, {"value_after", 7500}, {"accuracy_percent", "83.3"},
                                {"moved_during_count", 0}}},
                   {"lines", json::array({{{"id", 3}, {"name", "Salt"}, {"sku", "SKU-72"}, {"system", 12}, {"counted", 0}, {"variance", -12},
                                           {"after", 0}, {"unit_cost", 300}, {"variance_value", -3600}, {"kind", "short"}},
                                          {{"id", 4}, {"name", "Rice"}, {"sku", "SKU-73"}, {"system", 13}, {"counted", 0}, {"variance", -13},
                                           {"after", 0}, {"unit_cost", 400}, {"variance_value", -5200}, {"kind", "short"}}})}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    router->go("/warehouse/stock-takes");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Stock Takes") && app.shows(find::key("stock-takes-new")); }, 10s)) << "no stock takes";
    // Used twice: for the first take, and again for the one that is refused. It ends with the
    // press on start and does not wait for an outcome, because the two calls expect different
    // ones.
    auto startCount = [&] {
      app.click(find::key("stock-takes-new").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Stock Take"); }, 5s)) << "no creation sheet";
      // The warehouse name may already be on the page behind the sheet. Counting it first and
      // waiting for more matches shows that the picker has opened, where waiting for the name
      // alone could pass at once.
      const std::size_t mains = app.all(find::text("Main store")).size();
      app.click(find::key("stock-take-warehouse").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.all(find::text("Main store")).size() > mains; }, 5s)) << "the warehouse picker never opened";
      app.click(find::text("Main store").last());
      // Looks inside the field, so the choice has to have been taken over and not just be visible
      // in a list.
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("Main store").inside(find::key("stock-take-warehouse"))); }, 5s));
      app.click(find::key("create-stock-take-start").first());
    };
    ASSERT_NO_FATAL_FAILURE(startCount());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("active-stock-take-sheet")) && app.shows("Progress: 0 / 12"); }, 10s))
        << "the started take never opened";

    // Two lines counted, each saved with Enter.
    auto count = [&](int line, const std::string& name, const std::string& quantity) {
      app.click(find::key("stock-take-line-" + std::to_string(line)).first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Count: " + name); }, 5s)) << "no count dialog for " << name;
      app.type(quantity, kPersonTyping);
      app.press(GDK_KEY_Return);
      ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Count: " + name); }, 10s)) << "Enter did not save the count of " << name;
    };
    // Both counts equal the system quantities, 10 and 11, so these lines match and the shortages
    // come from the lines set to 0 later.
    ASSERT_NO_FATAL_FAILURE(count(501, "Tea", "10"));
    ASSERT_NO_FATAL_FAILURE(count(502, "Sugar", "11"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Progress: 2 / 12"); }, 10s)) << "the counts were not kept";
    // One request for each Enter: a count is sent when it is entered, not collected until the end.
    EXPECT_EQ(server.requestsTo("/api/warehouse/stock-takes/55/record_count/").size(), 2u);
    // 12 items less the 2 counted leaves 10; the sentence below has to give the same number.
    EXPECT_TRUE(app.shows("Complete (10 left)"));
    EXPECT_TRUE(app.shows("Complete waits until every item is counted: 10 items are not counted yet. Count them, or set the "
                          "uncounted ones to 0."));
    // The button is still on the screen, so its presence proves nothing; what is checked is that
    // it does not accept a press.
    EXPECT_FALSE(app.takesTaps(find::key("active-stock-take-complete"))) << "Complete took a press with items left";
    app.screenshot("complete_waits_1280");

    // A second count of the same warehouse is refused, naming the one in progress.
    app.click(find::key("active-stock-take-save-exit").first());
    // The sheet must be gone before the next count is started, or the clicks would land on it.
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("active-stock-take-sheet")); }, 5s));
    ASSERT_NO_FATAL_FAILURE(startCount());
    ASSERT_TRUE(app.spinUntil([&] {
      return app.shows(find::textContaining("ST-55 is still in progress in this warehouse. Complete or cancel it before starting another."));
    }, 10s)) << "a second count of the warehouse was not refused";
    // The list is read from the same path with GET, so only the POST requests are counted. One
    // creation in all means that the second attempt was stopped in the app, before a request was
    // sent.
    std::size_t creates = 0;
    for (const auto& request : server.requestsTo("/api/warehouse/stock-takes/")) creates += request.method == "POST" ? 1 : 0;
    EXPECT_EQ(creates, 1u);
    app.screenshot("second_take_refused_1280");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("New Stock Take"); }, 5s)) << "Escape kept the creation sheet";
    app.click(find::key("stock-take-banner-continue").first());
    // The two counts must still be there after leaving and coming back, although the server's list
    // does not return them.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("active-stock-take-sheet")) && app.shows("Progress: 2 / 12"); }, 5s))
        << "the banner did not lead back to the count";

    // The rest set to 0 after the question, which says how many and how much stock they hold.
    app.click(find::key("stock-take-zero-uncounted").first());
    // The question is about the 10 lines not counted yet; Tea and Sugar are no longer part of it.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Set 10 uncounted items to 0?"); }, 5s)) << "no question before setting to 0";
    // Among those 10, Salt with 12 and Rice with 13 still hold stock: 2 lines, 12 + 13 = 25 units.
    // The other eight are at 0 already.
    EXPECT_TRUE(app.shows(find::textContaining("2 of them still have stock in the system (25 units in total).")));
    // Read while the question is still open: asking alone must not change anything on the server.
    EXPECT_TRUE(server.requestsTo("/api/warehouse/stock-takes/55/zero_uncounted/").empty()) << "zeroed before the answer";
    app.screenshot("zero_question_1280");
    app.click(find::key("stock-take-zero-confirm").first());
    // The button's text changes from "Complete (10 left)" to "Complete Stock Take" once nothing is
    // left to count.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Progress: 12 / 12") && app.shows("Complete Stock Take"); }, 10s)) << "the rest was not set to 0";
    // All ten lines are set with a single request, not with one for each line.
    EXPECT_EQ(server.requestsTo("/api/warehouse/stock-takes/55/zero_uncounted/").size(), 1u);
    // The reason for holding Complete back has to disappear together with the hold.
    EXPECT_FALSE(app.shows(find::key("stock-take-complete-reason")));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::textContaining("set to 0")); }, 10s));  // the snack bar over the buttons
    app.screenshot("all_counted_1280");

    app.click(find::key("active-stock-take-complete").first());
    // Pressing Complete asks first; the take is finished only by the choice made in this question.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("stock-take-complete-adjust")); }, 5s)) << "no completion question";
    EXPECT_TRUE(app.shows("Total items: 12"));
    EXPECT_TRUE(app.shows("Counted: 12"));
    app.screenshot("complete_question_1280");
    app.click(find::key("stock-take-complete-adjust").first());
    // The wait is longer because the completion and the report have to be answered one after the
    // other before the figures can show.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Stock value before: MK 15,100.00   After: MK 7,500.00"); }, 20s))
        << "the report did not open with its figures";
    const auto completions = server.requestsTo("/api/warehouse/stock-takes/55/complete/");
    ASSERT_EQ(completions.size(), 1u);
    // The whole body is compared, so an additional key would fail the test just as a missing one
    // would.
    EXPECT_EQ(json::parse(completions[0].body), (json{{"create_adjustments", true}}));
    // A loss carries its sign before the currency, not between the currency and the figure.
    EXPECT_TRUE(app.shows("-MK 7,600.00"));
    EXPECT_TRUE(app.shows("10 of 12 matched"));
    EXPECT_TRUE(app.shows("Salt"));
    app.screenshot("report_1280");

    // The stock list after the take: every line named, in its warehouse, at its cost.
    app.click(find::key("stock-take-report-back").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("stock-take-report")); }, 5s));
    ASSERT_NO_FATAL_FAILURE(openStockLevels(app));
    // All twelve products stay listed, including those without stock: Beans started at 0 and Rice
    // has just been brought down to it.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("12 products") && app.shows("Beans") && app.shows("Rice"); }, 10s))
        << "the stock list lost a line's name";
    // Rice is the fourth name, so its cost is 100 * 4 = 400. It has to survive although the
    // quantity went from 13 to 0.
    EXPECT_TRUE(app.shows("MK 400.00")) << "the counted line lost its cost";
    EXPECT_FALSE(app.shows("MK 0.00"));
    app.screenshot("stock_after_take_1280");
  });
}

// Goods received against an order while offline: the quantity typed (a code typed into it refused), the
// banner of the kept draft moving no field; the receipt saved shows as waiting to sync with what was typed
// and no payment; back online the replay sends it once and the page and the list show the server's receipt.
TEST_F(AppWindowTest, OwnerWalkReceivesGoodsOffline) {
  // The rights come from the fixture's receivingRights. As in the other tests, a failed fatal
  // assertion leaves just this lambda.
  run(testsupport::storedBusinessSession(receivingRights()), [](AppWindow& app, AccountServer& server) {
    // One line: 10 ordered, nothing received, 1,250.00 each. The cost is text here, so the app has
    // to parse it before it can show a value.
    const json order{{"id", 9}, {"po_number", "PO-2026-0009"}, {"supplier", 4}, {"supplier_name", "Acme Wholesale"}, {"status", "ordered"},
                     {"warehouse", 1}, {"order_date", "2026-12-01"},
                     {"items", json::array({{{"id", 91}, {"product", 12}, {"product_name", "Soda 330ml"}, {"quantity", 10},
                                             {"quantity_received", 0}, {"unit_cost", "1250.00"}}})}};
    // The receipt as the server has it, null until the POST arrives. The single-receipt route and
    // the list route both read it, so they cannot disagree on whether it exists.
    struct Receipts {
      std::mutex lock;
      json made;
    };
    auto receipts = std::make_shared<Receipts>();
    serveOrderToReceive(server, order);
    // Takes the quantity from the first item sent and falls back to 0 if there is none. The value
    // shown after the sync thus depends on what the app really sent: 4 pieces give 5,000.00, a
    // lost quantity would give nothing.
    server.route("POST", "/api/purchases/goods-receipts/", [receipts](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      const json& line = body.is_object() && body.contains("items") && !body["items"].empty() ? body["items"][0] : json::object();
      json made{{"id", 77}, {"receipt_number", "GRN-0077"}, {"purchase_order", 9}, {"purchase_order_number", "PO-2026-0009"},
                {"supplier", 4}, {"supplier_name", "Acme Wholesale"}, {"warehouse", 1}, {"warehouse_name", "Central Store"},
                {"status", "completed"}, {"receipt_date", "2026-12-02T09:00:00"},
                {"items", json::array({{{"id", 1}, {"product", 12}, {"product_name", "Soda 330ml"},
                                        {"quantity_received", line.value("quantity_received", json(0))},
                                        {"quantity_accepted", line.value("quantity_received", json(0))}, {"unit_cost", "1250.00"}}})}};
      std::lock_guard guard(receipts->lock);
      receipts->made = made;
      return std::pair<int, json>{201, made};
    });
    server.route("GET", "/api/purchases/goods-receipts/77/", [receipts](const httplib::Request&) {
      std::lock_guard guard(receipts->lock);
      // Before the replay the receipt is unknown here, so asking for number 77 too early gets a
      // 404.
      return std::pair<int, json>{receipts->made.is_null() ? 404 : 200, receipts->made.is_null() ? json{{"detail", "Not found."}} : receipts->made};
    });
    server.route("GET", "/api/purchases/goods-receipts/", [receipts](const httplib::Request&) {
      std::lock_guard guard(receipts->lock);
      return std::pair<int, json>{200, page(receipts->made.is_null() ? json::array() : json::array({receipts->made}))};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    router->go("/purchases/receipts/create?po_id=9");
    // The order's product is awaited as well as the title: the order must be loaded while there is
    // still a connection, because the next step takes the app offline.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Goods Receipt") && app.shows("Soda 330ml"); }, 10s)) << "no receipt form";
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));

    // 4 of the 10 ordered came: the first keystroke keeps the draft, its banner moving no field.
    app.reveal(find::key("gr-line-received-1").first());
    // Measured before the first keystroke, while no draft banner exists; compared again once the
    // banner is there.
    const ui::Rect before = app.all(find::key("gr-line-received-1")).front()->globalRect();
    // A description of the field, not the field itself: each use searches again, so it still works
    // after the form has been rebuilt around the banner.
    const auto field = find::kind(typeid(ui::EditableText)).inside(find::key("gr-line-received-1"));
    app.click(field);
    // Clears up to four characters that the form has filled in, so the text that follows stands
    // alone in the field.
    for (int i = 0; i < 4; ++i) app.press(GDK_KEY_BackSpace);
    app.type("1CHB-2612", kPersonTyping);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Draft protected"); }, 10s)) << "no draft banner";
    app.settle();
    // From "1CHB-2612" the digits 1, 2, 6, 1 and 2 stay in their order; the letters and the hyphen
    // are dropped one by one, and the rest of the typing is still accepted.
    EXPECT_EQ(app.all(field).front()->textContent(), "12612") << "the quantity took letters";
    app.screenshot("receipt_code_typed_1280");
    // Five characters are in the field and eight presses are sent; the surplus ones meet an empty
    // field. The check after the 4 is typed confirms that nothing was left over.
    for (int i = 0; i < 8; ++i) app.press(GDK_KEY_BackSpace);
    app.type("4", kPersonTyping);
    app.settle();
    ASSERT_EQ(app.all(field).front()->textContent(), "4");
    const ui::Rect after = app.all(find::key("gr-line-received-1")).front()->globalRect();
    // Half a pixel of tolerance allows for rounding in the layout, while a banner pushing the form
    // down would move the line by far more.
    EXPECT_NEAR(after.y, before.y, 0.5) << "the draft banner moved the line";
    app.screenshot("receipt_typed_1280");

    app.reveal(find::key("gr-save").first());
    app.click(find::key("gr-save").first());
    // Reached with no connection: the page has to be built from what was saved on the device,
    // since the server has not seen the receipt yet.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("WAITING TO SYNC"); }, 15s)) << "the offline receipt's page never showed";
    EXPECT_TRUE(app.shows("Acme Wholesale"));
    EXPECT_TRUE(app.shows("Central Store"));
    EXPECT_TRUE(app.shows("PO: PO-2026-0009"));
    EXPECT_TRUE(app.shows(find::textContaining("Soda 330ml")));
    // 4 * 1,250.00 = 5,000.00. The full order of 10 would read 12,500.00, so the amount also shows
    // that the typed quantity was used and not the ordered one.
    EXPECT_TRUE(app.shows(find::textContaining("MK 5,000.00"))) << "the value of the 4 received is not shown";
    // "Completed" is the status the server gives; it may not be shown before the server has
    // answered.
    EXPECT_FALSE(app.shows("COMPLETED"));
    // Paying, invoicing and printing are not offered while the receipt is waiting; the key is
    // printed on failure to tell which one appeared.
    for (const char* key : {"grd-pay", "grd-invoice", "grd-pdf"}) EXPECT_FALSE(app.shows(find::key(key))) << key;
    app.screenshot("receipt_waiting_1280");
    app.reveal(find::key("grd-total"));
    // Checked before front() is used on the matches, which would be undefined on an empty list.
    ASSERT_EQ(app.all(find::key("grd-total")).size(), 1u);
    EXPECT_EQ(app.all(find::key("grd-total")).front()->textContent(), "MK 5,000.00") << "the receipt's total is not what was typed";
    app.screenshot("receipt_waiting_totals_1280");

    // The same helper, now given the label of the offline state, brings the app back online.
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    // The open page has to change to the server's number by itself; the test does not navigate.
    // The wait is long because the replay and the reading of the new receipt both have to finish.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("GRN-0077"); }, 30s)) << "the page kept the offline receipt";
    EXPECT_FALSE(app.shows("WAITING TO SYNC"));
    EXPECT_FALSE(app.shows(find::key("grd-error")));
    EXPECT_TRUE(app.shows(find::textContaining("MK 5,000.00")));
    // The page and the list are read from the same path, so the POST requests are picked out
    // before counting. A second one would be a receipt booked twice.
    std::size_t posts = 0;
    for (const auto& request : server.requestsTo("/api/purchases/goods-receipts/")) posts += request.method == "POST" ? 1 : 0;
    EXPECT_EQ(posts, 1u);
    const auto sent = server.requestsTo("/api/purchases/goods-receipts/");
    for (const auto& request : sent) {
      if (request.method != "POST") continue;
      // Compared as a number: 4 and 4.0 both pass, the text "4" would not.
      EXPECT_EQ(json::parse(request.body)["items"][0]["quantity_received"], 4) << request.body;
    }
    app.screenshot("receipt_synced_1280");

    // The list holds the server's receipt only.
    router->go("/purchases/receipts");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("GRN-0077"); }, 10s)) << "the list does not show the server's receipt";
    EXPECT_FALSE(app.shows("WAITING TO SYNC"));
    // The supplier's name stands for one row of the list. Two matches would mean that the local
    // receipt is shown beside the one the server made from it.
    EXPECT_EQ(app.all(find::textContaining("Acme Wholesale")).size(), 1u) << "the offline receipt stayed in the list";
    app.screenshot("receipts_list_1280");
  });
}

// Part of a sales invoice paid from its page: the dialog says what is owed, 5,000 of 8,300 is recorded once,
// and the page and the invoice list say "Partially paid" with the exact amounts.
TEST_F(AppWindowTest, OwnerWalkPaysPartOfAnInvoice) {
  std::vector<std::string> rights = AccountServer::kRights;
  // Recording a payment needs its own right in addition to those for seeing orders and invoices.
  rights.insert(rights.end(), {"view_order", "view_invoice", "payments.add_payment"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // The invoice both read routes return, changed in place by the payment. Its amounts agree:
    // 7,124.46 + 1,175.54 = 8,300, and 2 * 4,150 = 8,300. The order 0 stands for an invoice that
    // belongs to no sale.
    struct Sold {
      std::mutex lock;
      json body{{"id", 15}, {"invoice_number", "INV-2026-0015"}, {"order", 0}, {"customer_name", "Chisomo Phiri"},
                {"customer_email", "chisomo@example.com"}, {"invoice_date", "2026-12-01T09:00:00"}, {"due_date", "2026-12-31T00:00:00"},
                {"subtotal", 7124.46}, {"tax_amount", 1175.54}, {"total_amount", 8300}, {"amount_paid", 0}, {"amount_due", 8300},
                {"status", "sent"}, {"currency", "MWK"}, {"customer_id", 5}, {"payments", json::array()},
                {"items_data", json::array({{{"id", 1}, {"product_name", "Maize flour 25kg"}, {"quantity", 2}, {"unit_price", 4150},
                                             {"total", 8300}}})}};
    };
    auto invoice = std::make_shared<Sold>();
    server.route("GET", "/api/orders/invoices/15/", [invoice](const httplib::Request&) {
      std::lock_guard guard(invoice->lock);
      return std::pair<int, json>{200, invoice->body};
    });
    server.route("GET", "/api/orders/invoices/", [invoice](const httplib::Request&) {
      std::lock_guard guard(invoice->lock);
      return std::pair<int, json>{200, page(json::array({invoice->body}))};
    });
    // Sets 5,000 paid and 3,300 due whatever amount is sent, so the page afterwards does not prove
    // what the app asked for; the request body is checked separately for that. The payment line
    // does echo the amount and the date received.
    server.route("POST", "/api/orders/invoices/15/mark_as_paid/", [invoice](const httplib::Request& req) {
      const json sent = json::parse(req.body, nullptr, false);
      std::lock_guard guard(invoice->lock);
      invoice->body["status"] = "partially_paid";
      invoice->body["amount_paid"] = 5000;
      invoice->body["amount_due"] = 3300;
      invoice->body["payments"] = json::array({{{"id", 1}, {"amount", sent.value("amount", json("0"))}, {"paid_on", sent.value("paid_on", json())},
                                                {"payment_method_label", "Cash"}, {"status", "completed"}, {"received_by_name", "Ann Banda"}}});
      return std::pair<int, json>{200, invoice->body};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    router->go("/sales/invoices");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("INV-2026-0015"); }, 10s)) << "the invoice list never showed the invoice";
    // With order 0 there is no number to print, so the label must be left out altogether.
    EXPECT_FALSE(app.shows("Order: ")) << "an invoice without a sale names an empty order";
    app.screenshot("invoices_before_1280");
    app.click(find::text("INV-2026-0015").first());
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/sales/invoices/15" && app.shows(find::text("Record payment")); }, 10s))
        << "the invoice page offers no payment: " << router->location();
    EXPECT_TRUE(app.shows(find::textContaining("MK 8,300.00")));
    app.screenshot("invoice_before_1280");

    app.click(find::text("Record payment").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Record payment - INV-2026-0015"); }, 10s)) << "no payment dialog";
    // Nothing has been paid yet, so the amount owed and the total are the same.
    EXPECT_TRUE(app.shows("Chisomo Phiri owes MK 8,300.00 of MK 8,300.00."));
    const auto amount = find::kind(typeid(ui::EditableText)).inside(find::key("invoice-payment-amount"));
    app.click(amount);
    // Clears a suggested amount of up to ten characters; without this the 5000 would be added to
    // it. The check of the field's text below confirms that it is gone.
    for (int i = 0; i < 10; ++i) app.press(GDK_KEY_BackSpace);
    app.type("5000", kPersonTyping);
    app.settle();
    ASSERT_EQ(app.all(amount).front()->textContent(), "5000");
    app.screenshot("payment_dialog_1280");
    app.click(find::key("invoice-payment-save").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Record payment - INV-2026-0015"); }, 10s)) << "the payment dialog stayed";
    const auto payments = server.requestsTo("/api/orders/invoices/15/mark_as_paid/");
    // One press on save, one payment. The size is asserted fatally because the first element is
    // read next.
    ASSERT_EQ(payments.size(), 1u);
    const json body = json::parse(payments[0].body);
    // The amount typed as 5000 is sent as text with two decimals, which keeps money clear of
    // floating-point rounding.
    EXPECT_EQ(body["amount"], "5000.00");
    // No method was chosen in the dialog, so this is the one it starts with.
    EXPECT_EQ(body["payment_method"], "cash");

    // 8,300 - 5,000 = 3,300. All three texts are awaited together, so the page has to show the
    // state after the payment and not a mixture with the earlier one.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Partially paid") && app.shows("MK 5,000.00") && app.shows("MK 3,300.00"); }, 10s))
        << "the page does not say partially paid with the amounts";
    EXPECT_FALSE(app.shows("Draft"));
    EXPECT_TRUE(app.shows("Balance due"));
    EXPECT_TRUE(app.shows("Recorded by Ann Banda")) << "the payment's line says who, without a missing time";
    // The amount has to be exact on this page, since 3.3K could stand for anything near 3,300.
    EXPECT_FALSE(app.shows(find::textContaining("3.3K"))) << "an abbreviated amount";
    app.screenshot("invoice_partly_paid_1280");

    // The page's back button leads to the list, which says the same.
    app.click(find::key("invoice-back"));
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/sales/invoices"; }, 10s)) << "back did not lead to the list: " << router->location();
    // The list route returns the same stored invoice, so a list that kept its earlier rows would
    // still show the old status here.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Partially paid"); }, 10s)) << "the list does not say partially paid";
    EXPECT_TRUE(app.shows(find::textContaining("MK 3,300.00")));
    app.screenshot("invoices_after_1280");
  });
}

// A taxable product added in the wizard with the price customers pay: 6,000 stays 6,000 with the tax on,
// the review shows it with the price before tax, the server is sent 6,000 as a price with tax, and the
// price step, the product page and the edit form give one margin.
TEST_F(AppWindowTest, OwnerWalkAddsATaxableProduct) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"add_product", "view_product", "change_product"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // A single active rate of 16.5 percent, marked as the default, so the wizard has a rate to
    // apply without the test picking one.
    server.answer("/api/tenant-config/tax-rates/active/",
                  json::array({{{"id", 1}, {"name", "VAT"}, {"rate", 16.5}, {"is_default", true}, {"is_active", true}}}));
    server.answer("/api/warehouse/warehouses/", kTwoWarehouses);
    struct Created {
      std::mutex lock;
      json product;
    };
    auto created = std::make_shared<Created>();
    // The server is captured by pointer because the handler changes one of its answers while
    // handling the request: the catalogue gets the product only once it has been created.
    server.route("POST", "/api/products/", [created, server = &server](const httplib::Request& req) {
      json body = json::parse(req.body, nullptr, false);
      if (!body.is_object()) return std::pair<int, json>{400, {{"detail", "Bad body."}}};
      // The server keeps the price with tax, as the till sells it.
      double price = body.value("selling_price", 0.0);
      // The rate is a percentage. A price of 6,000 marked as without tax would be stored as 6,000
      // * 1.165 = 6,990; marked as with tax it stays 6,000. A wrong flag would therefore show up
      // as a wrong price on the later pages.
      if (body.value("selling_price_excludes_tax", false)) price *= 1 + body.value("tax_rate", 0.0) / 100;
      json product{{"id", 31}, {"name", body.value("name", "")}, {"sku", "SKU-31"}, {"selling_price", price},
                   {"cost_price", body.value("cost_price", 0.0)}, {"tax_rate", body.value("tax_rate", 0.0)},
                   {"is_taxable", body.value("is_taxable", false)}, {"tax_configuration_id", 1}, {"is_active", true},
                   {"track_inventory", true}, {"stock_quantity", 0}, {"tags", json::array()}};
      {
        // Held just for the assignment and released before the server is called again below.
        std::lock_guard guard(created->lock);
        created->product = product;
      }
      server->answer("/api/products/", page(json::array({product})));
      return std::pair<int, json>{201, product};
    });
    // Answers every method on this path, with 404 until the product exists.
    server.route("*", "/api/products/31/", [created](const httplib::Request&) {
      std::lock_guard guard(created->lock);
      return std::pair<int, json>{created->product.is_null() ? 404 : 200, created->product};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    // push returns a task that the test does not wait for; spawn sets it going, and the text of
    // the first step shows that it has arrived.
    async::spawn(router->push("/products/create"), "open the product form");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Step 1 of 5: Details"); })) << "the product form never showed";
    app.click(find::key("product-name"));
    app.type("Cooking oil 2L", kPersonTyping);
    app.click(find::text("Next"));
    ASSERT_TRUE(app.waitFor("Step 2 of 5: Price"));
    app.click(find::key("product-cost"));
    app.type("4000", kPersonTyping);
    app.click(find::key("product-price"));
    app.type("6000", kPersonTyping);
    // Ticked after the price has been typed, because the point is that switching the tax on leaves
    // the typed figure alone.
    app.click(find::text("Taxable product"));
    // 6,000 / 1.165 = 5,150.21 before tax, and 6,000 - 5,150.21 = 849.79 tax. Adding the tax on
    // top would have given 6,990.00 instead.
    ASSERT_TRUE(app.waitFor("Customer/POS price: MK 6,000.00 including MK 849.79 tax. Price before tax: MK 5,150.21."))
        << "the price typed did not stay what customers pay";
    // Kept for later: the edit form uses the same key for its price field, so this finder serves
    // there too.
    const auto price = find::kind(typeid(ui::EditableText)).inside(find::key("product-price"));
    EXPECT_EQ(app.all(price).front()->textContent(), "6000");
    EXPECT_TRUE(app.shows("Selling price with tax *"));
    // The margin leaves the tax out: 5,150.21 - 4,000 = 1,150.21, and 1,150.21 / 5,150.21 = 22.3
    // percent. Taken from the price with tax it would be 2,000.00. The same text is expected in
    // three places, so it is written once.
    const std::string margin = "MK 1,150.21 (22.3%)";
    EXPECT_TRUE(app.shows("Profit margin: " + margin));
    app.screenshot("price_with_tax_1280");
    app.click(find::text("Next"));
    ASSERT_TRUE(app.waitFor("Step 3 of 5: Stock"));
    // Stock and photos are passed without entering anything; neither step may hold back a product
    // that has a name and prices.
    app.click(find::text("Next"));
    ASSERT_TRUE(app.waitFor("Step 4 of 5: Photos"));
    app.click(find::key("wizard-next"));
    ASSERT_TRUE(app.waitFor("Step 5 of 5: Review"));
    EXPECT_TRUE(app.shows("MK 6,000.00 with tax (MK 5,150.21 before tax)"));
    EXPECT_TRUE(app.shows("MK 4,000.00"));
    EXPECT_TRUE(app.shows("VAT"));
    app.screenshot("review_1280");
    app.click(find::text("Create product"));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Step 5 of 5: Review"); }, 15s)) << "the product was not created";
    // The catalogue is read from the same path, so the POST requests are collected on their own
    // before the one creation is checked.
    std::vector<testsupport::RecordedRequest> posts;
    for (const auto& request : server.requestsTo("/api/products/")) {
      if (request.method == "POST") posts.push_back(request);
    }
    ASSERT_EQ(posts.size(), 1u);
    const json sent = json::parse(posts[0].body);
    EXPECT_EQ(sent["selling_price"], 6000.0);
    // Belongs with the price above: 6,000 means what customers pay only if this flag is false.
    EXPECT_EQ(sent["selling_price_excludes_tax"], false);
    EXPECT_EQ(sent["is_taxable"], true);

    // The product's page from the catalogue: the price customers pay and the same margin.
    router->go("/products/list");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Cooking oil 2L"); }, 15s)) << "the catalogue does not list the product";
    app.settle(server);  // the list's reads have landed: a row moving under the click would open another product
    app.click(find::text("Cooking oil 2L").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Product Details") && router->location() == "/products/31"; }, 10s))
        << "no product page: " << router->location();
    // The page works from the stored product, not from the wizard's fields, so an equal margin
    // shows that price, cost and rate all came through the server unchanged.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(margin); }, 10s)) << "the product page gives another margin";
    EXPECT_TRUE(app.shows("MK 6,000.00"));
    // The result is not asserted: a snack bar that stays would only cover part of the screenshot,
    // not make the product page wrong.
    app.spinUntil([&] { return !app.shows("Product created successfully"); }, 10s);  // the snack bar over the pricing card
    app.screenshot("product_page_1280");

    // Its edit form: the price before tax, the same margin.
    async::spawn(router->push("/products/31/edit"), "open the edit");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Edit Product") && app.shows(find::key("section-Pricing")); }, 10s)) << "no edit form";
    // The pricing section has to be opened before its fields can be read.
    app.click(find::key("section-Pricing"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Profit margin: ")); }, 10s));
    EXPECT_TRUE(app.shows("Profit margin: " + margin)) << "the edit form gives another margin";
    // The server returns the price as a floating-point number; the field has to show it as 6000,
    // without added decimals and without the tax taken off.
    EXPECT_EQ(app.all(price).front()->textContent(), "6000") << "the edit form does not show the price as typed";
    EXPECT_TRUE(app.shows("Selling price with tax *"));
    // The same sentence as in the wizard, now worked out from the stored product: opening the form
    // must not apply the tax a second time.
    EXPECT_TRUE(app.shows("Customer/POS price: MK 6,000.00 including MK 849.79 tax. Price before tax: MK 5,150.21."));
    app.screenshot("edit_pricing_1280");
  });
}

}  // namespace
