// The warehouses, stock levels, movements, transfers, waste records and stock takes, in a real window (app_window_fixture.hpp).

#include "e2e/app_window_fixture.hpp"

namespace {

using namespace app_window;

// Presses Tab (at most `steps` times) until the focus lies inside the element keyed `key`.
bool tabUntilFocusInside(AppWindow& app, const std::string& key, int steps = 80) {
  // Tab is pressed before the first look, so focus that already lies inside the element is moved
  // on first and has to come round again within the steps. The limit ends the loop with false when
  // the element is out of reach, and the caller's ASSERT then names what was being looked for.
  for (int step = 0; step < steps; ++step) {
    app.press(GDK_KEY_Tab);
    app.settle();  // the last key's frame drawn: a page left would be gone by now
    if (focusInside(app, key)) return true;
  }
  return false;
}

// The two warehouses a transfer goes between: Central Store (the default) and Shop 2.
void answerCentralStoreAndShop2(AccountServer& server) {
  // Both warehouses are listed whole with `next` null. The ids 1 and 2 are what the stock lines
  // and transfers of the callers name as source and destination, so a change here has to be
  // carried to those answers too.
  server.answer("/api/warehouse/warehouses/",
                {{"count", 2}, {"next", nullptr},
                 {"results", json::array({{{"id", 1}, {"name", "Central Store"}, {"code", "CEN"}, {"is_active", true}, {"is_default", true}},
                                          {{"id", 2}, {"name", "Shop 2"}, {"code", "SH2"}, {"is_active", true}}})}});
}

// Tea 500g (42), counted in pieces and sold in boxes of 12: 100 pieces at Central Store, counted there in boxes.
void answerTeaInBoxesAtCentralStore(AccountServer& server) {
  const json piece{{"id", 1}, {"name", "Piece"}, {"code", "pcs"}, {"symbol", "pcs"}, {"category", "quantity"}, {"conversion_factor", 1},
                   {"is_base_unit", true}, {"is_active", true}};
  // The box has a conversion factor of 1, like the piece, so the 12 pieces in it do not come from
  // the unit list. They come from the stock line's `counting_unit` factor and from the product's
  // pack size; both have to say 12 for the previews to read 12 and 24 pieces.
  const json box{{"id", 2}, {"name", "Box"}, {"code", "box"}, {"symbol", "box"}, {"category", "packaging"}, {"conversion_factor", 1},
                 {"is_active", true}};
  server.answer("/api/products/units/", {{"count", 2}, {"next", nullptr}, {"results", json::array({piece, box})}});
  server.answer("/api/products/categories/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
  // The line holds 100 pieces, which is 8 boxes and 4 pieces at a factor of 12. That is enough for
  // the transfers of one and two boxes in the tests, which take 12 and 24 pieces, so no stock
  // shortage gets in their way.
  server.answer("/api/warehouse/stock-items/",
                {{"count", 1}, {"next", nullptr},
                 {"results", json::array({{{"id", 70}, {"warehouse", 1}, {"product", 42}, {"product_name", "Tea 500g"}, {"product_sku", "TEA"},
                                           {"quantity_on_hand", 100}, {"quantity_available", 100}, {"unit", piece},
                                           {"counting_unit", {{"id", 2}, {"name", "Box"}, {"symbol", "box"}, {"category", "packaging"},
                                                              {"factor", 12}}}}})}});
  // The product's own answer ties the pack to the unit list: `unit_id` 2 is the box and `unit` 1
  // is the piece. The quantity 12 here is the pack size of the product, read after the stock line
  // is picked, so it has to agree with the factor of that line.
  server.answer("/api/products/42/", {{"id", 42}, {"name", "Tea 500g"}, {"sku", "TEA"}, {"unit", 1}, {"unit_details", piece},
                                      {"pack_sizes", json::array({{{"id", 5}, {"unit_id", 2}, {"unit_name", "Box"}, {"quantity", 12},
                                                                   {"is_active", true}}})}});
}

// From the workspace, the page `entry` of the sidebar's inventory group at 1280 by 720.
void openFromTheInventory(AppWindow& app, const std::string& entry) {
  // An ASSERT in a helper returns from the helper alone, not from the test. Callers therefore wrap
  // the call in ASSERT_NO_FATAL_FAILURE; without it a test would go on clicking in a window where
  // the shell or the sidebar entry is missing.
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  app.click(find::text("INVENTORY"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(entry); }, 10s)) << "the inventory group has no " << entry;
  // The entry may lie below the fold of a window 720 high, so it is brought into view before the
  // click. Both calls name the last element with that text, so that the one revealed is also the
  // one clicked.
  app.reveal(find::text(entry).last());
  app.click(find::text(entry).last());
}

// In the open new-transfer sheet, from Central Store to Shop 2, the add-stock dialog opened and the stock of
// `product` picked, up to its Add taking taps (it is held while the product is looked up: a press before
// then is lost).
void pickStockToTransfer(AppWindow& app, const std::string& product) {
  // Source first, then destination, then the stock: the stock offered belongs to the source
  // warehouse. After each opening click the choice is waited for by its text and the last match is
  // taken, which is the one in the menu just opened when the same name also stands elsewhere on
  // the page.
  app.click(find::key("create-transfer-from").first());
  ASSERT_TRUE(app.spinUntil([&] { return app.all(find::text("Central Store")).size() > 0; }, 10s));
  app.click(find::text("Central Store").last());
  app.click(find::key("create-transfer-to").first());
  ASSERT_TRUE(app.spinUntil([&] { return app.all(find::text("Shop 2")).size() > 0; }, 10s));
  app.click(find::text("Shop 2").last());
  app.click(find::key("create-transfer-add-item").first());
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("Add stock to transfer"); }, 10s)) << "no add-stock dialog";
  // The dialog's title can show before there is stock to choose from, so the picker is waited for
  // on its own. Clicking as soon as the title appears could meet a dialog without its stock field.
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("transfer-item-stock")); }, 10s)) << "no stock to pick";
  app.click(find::key("transfer-item-stock").first());
  ASSERT_TRUE(app.spinUntil([&] { return app.all(find::text(product)).size() > 0; }, 10s));
  app.click(find::text(product).last());
  // The pick reaches the dialog after its menu closes, and Add is held again while the picked line's product
  // is read: Add taking taps before the line's preview shows is Add before the pick.
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("transfer-item-preview")) && app.takesTaps(find::key("transfer-item-add").first()); }, 10s))
      << "Add stayed held";
}

// The business writes numbers as "1 250,5": a blank groups thousands, a comma marks decimals.
void answerACommaBusiness(AccountServer& server) {
  // Both separators are given, since either one alone leaves numbers open to two readings: with
  // this answer "1 250,5" is 1250.5, while with a comma for thousands the same keys would not
  // read. It has to be set before the window first reads the currency.
  server.answer("/api/tenant-config/currencies/get-default/",
                {{"id", 1}, {"iso_code", "MWK"}, {"symbol", "MK"}, {"decimal_places", 2},
                 {"thousands_separator", " "}, {"decimal_separator", ","}, {"is_default", true}, {"is_active", true}});
}

// The warehouses of the business in a real window, reached from the sidebar: pages while tabbing down the
// cards, the kind filter, going back from a warehouse's detail with the list as it was, removing a
// product that still holds stock (the write-off confirmed before `force` is sent), the detail's movements
// sorted and paged, its locations created, edited (never offered a child as parent) and deleted, and the
// stock and movements kept offline, at 1280x720, a compact width and in dark mode.
TEST_F(AppWindowTest, TheWarehousesInARealWindow) {
  // The rights are copied before they are added to, so the list shared by the other tests stays as
  // it is. The change right is for editing locations and the delete right for taking a product out
  // of the warehouse, the two things this test does beyond reading.
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"warehouse.change_warehouse", "warehouse.delete_warehouse"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // Builds a warehouse from its id alone, so the list and the detail of id 1 agree. Id 1 is the
    // one main and default warehouse, id 7 the one that is not active, ids divisible by 3 are of
    // the transit kind, and ids divisible by 4 carry a branch name. The remainders are what the
    // filter's expected count rests on.
    const auto warehouse = [](int id) {
      const bool central = id == 1;
      return json{{"id", id}, {"name", central ? std::string("Central Store") : "Shop " + std::to_string(id)},
                  {"code", "WH-" + std::to_string(id)}, {"warehouse_type", central ? "main" : (id % 3 ? "retail" : "transit")},
                  {"is_active", id != 7}, {"is_default", central}, {"city", central ? "Lilongwe" : (id % 2 ? "Blantyre" : "")},
                  {"country", "Malawi"}, {"branch_name", id % 4 ? "" : "Area 3 branch"},
                  {"stock_value", 1250000}, {"total_products", 1}, {"phone", central ? "+265 999 123 456" : ""}};
    };
    // Filters first and pages afterwards, so `count` is the number of matches and not of rows in
    // the page. The handler keeps its own copy of `warehouse`, since it is called later, on the
    // server's side, for each read of the list.
    server.route("GET", "/api/warehouse/warehouses/", [warehouse](const httplib::Request& req) {
      const auto param = [&](const char* key) { return req.has_param(key) ? req.get_param_value(key) : std::string(); };
      std::vector<json> matching;
      for (int id = 1; id <= 26; ++id) {
        const json w = warehouse(id);
        if (!param("warehouse_type").empty() && w["warehouse_type"] != param("warehouse_type")) continue;
        if (!param("search").empty() && w["name"].get<std::string>().find(param("search")) == std::string::npos) continue;
        matching.push_back(w);
      }
      // Pages count from 1 and hold 20 rows. Page 2 starts at index 20 and stops at the end of the
      // list, which gives warehouses 21 to 26; a page past the end gives no rows but the same
      // count.
      const std::size_t page = param("page").empty() ? 1 : std::stoul(param("page"));
      json results = json::array();
      for (std::size_t i = (page - 1) * 20; i < matching.size() && i < page * 20; ++i) results.push_back(matching[i]);
      // `next` stays null even on page 1, so what tells the window that more is to come is the
      // count, 26, against the 20 rows it got. A reader that went by `next` would stop at the
      // first page and the tabbing below would never see 26.
      return std::pair<int, json>{200, {{"count", matching.size()}, {"next", nullptr}, {"results", results}}};
    });
    server.answer("/api/warehouse/warehouses/1/", warehouse(1));
    // The quantities agree with each other: 12.5 on hand less 2 reserved leaves 10.5 available.
    // The 12.5 and the 2 come back in the refusal of the removal below, so the warehouse page and
    // the write-off question speak of the same stock.
    server.answer("/api/warehouse/stock-items/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 501}, {"warehouse", 1}, {"warehouse_name", "Central Store"}, {"product", 42},
                                             {"product_name", "Sugar 1kg"}, {"product_sku", "SUG-1"}, {"quantity_on_hand", 12.5},
                                             {"quantity_reserved", 2}, {"quantity_available", 10.5}, {"unit_symbol", "kg"}}})}});
    // Stands for a server that refuses to drop stock unless told to. A body that does not parse
    // comes back as a discarded value, not an exception, and `is_object` is then false, so such a
    // request is refused with 409 like one without `force`.
    server.route("POST", "/api/warehouse/stock-items/remove-product/", [](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      if (body.is_object() && body.value("force", false)) return std::pair<int, json>{200, {{"removed", true}}};
      return std::pair<int, json>{409, {{"detail", "Stock remains"}, {"quantity_on_hand", 12.5}, {"quantity_reserved", 2}}};
    });
    // Twenty movements, a day apart (Item 20 the newest), receipts and sales in turn.
    json movements = json::array();
    for (int n = 1; n <= 20; ++n) {
      char name[16], when[32];
      // The number is padded to two digits so that sorting the names as text gives the same order
      // as sorting by number. Without the zero "Item 10" would come before "Item 2", and the first
      // sorted page would no longer be items 01 to 15.
      std::snprintf(name, sizeof name, "Item %02d", n);
      std::snprintf(when, sizeof when, "2026-12-%02dT09:00:00Z", n);
      json movement{{"id", 700 + n}, {"product", 100 + n}, {"product_name", name}, {"product_sku", "IT-" + std::to_string(n)},
                    {"warehouse", 1}, {"movement_type", n % 2 ? "purchase_receipt" : "sale"},
                    {"movement_type_display", n % 2 ? "Purchase Receipt" : "Sale"}, {"quantity", n % 2 ? 6 : -2},
                    {"performed_by_name", "Ann Banda"}, {"created_at", when}};
      // Every fifth movement, 5, 10, 15 and 20, names an order as its reference; the others have
      // no such field at all. The table therefore has both kinds of row to lay out.
      if (n % 5 == 0) movement["reference_type"] = "order";
      movements.push_back(movement);
    }
    // Answers in the order the movements were made, oldest first, and reads no ordering from the
    // request. Newest first and sorted by product, as checked below, are therefore the window's
    // own work on the rows it holds. The page size asked for is kept to, with 20 when none is
    // named.
    server.route("*", "/api/warehouse/movements/", [movements](const httplib::Request& req) {
      const std::size_t page = req.has_param("page") ? std::stoul(req.get_param_value("page")) : 1;
      const std::size_t size = req.has_param("page_size") ? std::stoul(req.get_param_value("page_size")) : 20;
      json results = json::array();
      for (std::size_t i = (page - 1) * size; i < movements.size() && i < page * size; ++i) results.push_back(movements[i]);
      return std::pair<int, json>{200, {{"count", movements.size()}, {"next", nullptr}, {"results", results}}};
    });
    // The warehouse's locations as the server keeps them: Zone A holds Aisle 1, which holds Shelf 1.
    struct Locations {
      // The handlers run on the server's threads while the test body reads `written`, so every use
      // of the two lists below takes this lock. The struct is shared through a shared_ptr because
      // the routes keep hold of it for as long as the server has them.
      std::mutex lock;
      json list = json::array({{{"id", 1}, {"warehouse", 1}, {"name", "Zone A"}, {"code", "ZA"}, {"location_type", "zone"},
                                {"parent_path", "Zone A"}, {"is_active", true}},
                               {{"id", 2}, {"warehouse", 1}, {"name", "Aisle 1"}, {"code", "A1"}, {"location_type", "aisle"},
                                {"parent", 1}, {"parent_path", "Zone A / Aisle 1"}, {"is_active", true}},
                               {{"id", 3}, {"warehouse", 1}, {"name", "Shelf 1"}, {"code", "S1"}, {"location_type", "shelf"},
                                {"parent", 2}, {"parent_path", "Zone A / Aisle 1 / Shelf 1"}, {"max_capacity", 40},
                                {"is_active", true}}});
      // The bodies as the window sent them, in order of arrival: the create at index 0 and the
      // edit at index 1. Deletions are not put here.
      std::vector<json> written;
    };
    auto locations = std::make_shared<Locations>();
    server.route("*", "/api/warehouse/locations/", [locations](const httplib::Request& req) {
      std::lock_guard guard(locations->lock);
      if (req.method == "POST") {
        json created = json::parse(req.body, nullptr, false);
        // The body is kept before the server adds its id and code, so the checks at the end see
        // what the form really sent. After that the record gets id 9, which is the number in the
        // path of the delete route and in the key of its menu.
        locations->written.push_back(created);
        created["id"] = 9;
        created["code"] = "LOC-9";
        locations->list.push_back(created);
        return std::pair<int, json>{201, created};
      }
      return std::pair<int, json>{200, {{"count", locations->list.size()}, {"next", nullptr}, {"results", locations->list}}};
    });
    // Any request to this path is taken as a save. The stored location is replaced whole by the
    // body, not merged, so a field the form leaves out is gone from the list on the next read.
    // Index 1 is Aisle 1 throughout, since creating appends at the end and deleting takes from the
    // end.
    server.route("*", "/api/warehouse/locations/2/", [locations](const httplib::Request& req) {
      std::lock_guard guard(locations->lock);
      json saved = json::parse(req.body, nullptr, false);
      locations->written.push_back(saved);
      saved["id"] = 2;
      locations->list[1] = saved;
      return std::pair<int, json>{200, saved};
    });
    server.route("*", "/api/warehouse/locations/9/", [locations](const httplib::Request& req) {
      std::lock_guard guard(locations->lock);
      // Takes the last entry, which is location 9: it was appended by the one create and nothing
      // is appended after it. The list has to hold that location when this is called; a second
      // delete would take Shelf 1 away.
      if (req.method == "DELETE") locations->list.erase(locations->list.end() - 1);
      return std::pair<int, json>{204, json()};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    // The place the window starts from, so that the end of the test can leave the pages it opened
    // and go back there.
    const std::string before = router->location();
    app.click(find::text("INVENTORY"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Warehouses"); }, 10s)) << "the inventory group has no Warehouses";
    app.click(find::text("Warehouses").last());
    // Both texts are needed: the default's name shows that the rows have come, and 20 is the
    // number loaded so far, not the 26 that exist. Starting from 20 is what makes the later 26
    // proof of a second page.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Default: Central Store") && app.shows("20 warehouses"); }))
        << "the list never showed";
    app.screenshot("grid_1280");

    // Whether the server has been asked for the warehouses with `key` set to `value`: the device's copy
    // shows the list before the read, and other readers of the warehouses may ask after it.
    const auto askedWith = [&](const std::string& key, const std::string& value) {
      const auto reads = server.requestsTo("/api/warehouse/warehouses/");
      return std::any_of(reads.begin(), reads.end(), [&](const auto& read) {
        const auto found = read.params.find(key);
        return found != read.params.end() && found->second == value;
      });
    };
    // Keyboard only: tabbing down the cards scrolls the grid, and near its end the next page comes.
    for (int step = 0; step < 260 && !app.shows("26 warehouses"); ++step) {
      app.press(GDK_KEY_Tab);
      app.settle();  // the last key's frame drawn: a page left would be gone by now
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("26 warehouses"); }, 10s)) << "the second page never came";
    EXPECT_TRUE(app.spinUntil([&] { return askedWith("page", "2"); }, 10s)) << "no read of page 2";
    app.screenshot("keyboard_paged");

    app.click(find::key("warehouses-layout"));
    app.screenshot("rows_1280");
    app.click(find::key("warehouses-filters"));
    app.click(find::key("warehouse-type-transit"));
    // Of the ids 1 to 26 those divisible by 3 are transit: 3, 6, 9, 12, 15, 18, 21 and 24, which
    // makes 8. They fit on one page, so the number loaded and the number matching are the same
    // here.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("8 warehouses"); }, 10s)) << "the kind filter never applied";
    EXPECT_TRUE(app.spinUntil([&] { return askedWith("warehouse_type", "transit"); }, 10s)) << "no read of the transit warehouses";
    app.screenshot("filtered_1280");
    app.click(find::key("warehouse-type-all"));
    // Central Store is of the main kind and so is absent from the transit list. Its name coming
    // back shows that the choice of all kinds really brought the whole list back.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Default: Central Store"); }, 10s));

    // The detail, and back: the list as it was left.
    app.click(find::key("warehouse-1"));
    // The heading and the stock line come from two answers, the warehouse and its stock items, so
    // both are waited for. The removal button pressed next is keyed by product 42 and exists only
    // with the line.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Warehouse Details") && app.shows("Sugar 1kg"); })) << "no detail";
    app.screenshot("detail_1280");
    app.click(find::key("stock-remove-42"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Remove Sugar 1kg?"); }, 10s));
    // The first confirmation sends the removal without force and gets the 409, which opens the
    // second question under the same key. The text of that question has to be waited for before
    // `confirm-ok` is pressed again, or the second click could land on the first dialog.
    app.click(find::key("confirm-ok"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Write off and remove"); }, 10s)) << "no write-off question";
    app.screenshot("write_off_question");
    // One request at this point means the write-off has been asked about but not sent. A window
    // that forced the removal by itself after the 409 would already show two.
    EXPECT_EQ(server.requestsTo("/api/warehouse/stock-items/remove-product/").size(), 1u);
    app.click(find::key("confirm-ok"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sugar 1kg removed from Central Store"); }, 10s));
    const auto removals = server.requestsTo("/api/warehouse/stock-items/remove-product/");
    ASSERT_EQ(removals.size(), 2u);
    // The default is a null json, so a body with no `force` at all fails this check as well. The
    // first request has to say false outright, and the one after the write-off question has to say
    // true.
    EXPECT_EQ(json::parse(removals[0].body).value("force", json()), false);
    EXPECT_EQ(json::parse(removals[1].body).value("force", json()), true);

    // Movements: newest first, sorted by product, paged.
    app.click(find::text("Movements"));
    // The window pages by 15 where the server sent 20. Newest first, the first page holds items 20
    // down to 06, which is why Item 20 is there and Item 01 is not.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Showing 1 - 15 of 20 movements"); }, 10s)) << "no movements";
    EXPECT_TRUE(app.shows("Item 20"));
    EXPECT_FALSE(app.shows("Item 01"));
    app.screenshot("movements_1280");
    // The heading is looked for inside the table, since the word may stand elsewhere on the page.
    // One press sorts upwards: items 01 to 15 fill the page and Item 20 moves to the second, the
    // reverse of the two checks above.
    app.click(find::text("Product").inside(find::key("warehouse-movements-table")));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Item 01"); }, 10s)) << "sorting by product did not";
    EXPECT_FALSE(app.shows("Item 20"));
    // The pager sits under the snack bar's strip, which takes the clicks beside the message while it shows.
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Sugar 1kg removed from Central Store"); }, 15s));
    app.click(find::text("2").inside(find::key("warehouse-movements-pager")));
    // The second page holds the remaining five, 16 to 20, still sorted by product. Item 20 showing
    // here and not on the first page tells that paging kept the sort instead of going back to
    // newest first.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Showing 16 - 20 of 20 movements"); }, 10s)) << "no second page";
    EXPECT_TRUE(app.shows("Item 20"));
    app.screenshot("movements_sorted_page_2");

    // Locations: created, edited and deleted in the form sheet.
    app.click(find::text("Locations"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Zone A / Aisle 1 / Shelf 1"); }, 10s)) << "no locations";
    app.screenshot("locations_1280");
    app.click(find::key("location-add"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Create Location"); }, 10s)) << "no location form";
    app.click(find::key("location-name").first());
    app.type("Cold room");
    app.click(find::key("location-capacity").first());
    app.type("120");
    app.screenshot("location_form_1280");
    app.click(find::key("location-save").first());
    // The sheet has to be gone as well as the name shown, because the typed name is also in the
    // sheet's own field. With the name alone the check could pass before anything was saved.
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Create Location") && app.shows("Cold room"); }, 10s))
        << "the new location never showed";
    EXPECT_TRUE(app.shows("Capacity 120"));

    app.click(find::key("location-menu-2"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("Edit").last()); }, 10s));
    app.click(find::text("Edit").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Edit Location"); }, 10s)) << "no edit form";
    // The cards behind the sheet show each path once: the choices add one for each location offered.
    const auto count = [&](const std::string& text) { return app.all(find::text(text)).size(); };
    // The numbers are taken with the edit sheet open and its parent choices still closed. Only the
    // change after opening them counts, so the cards behind the sheet do not disturb the
    // comparison.
    const std::size_t shelves = count("Zone A / Aisle 1 / Shelf 1"), zones = count("Zone A");
    app.click(find::key("location-parent").first());
    // One more Zone A tells that the choices are open and filled. Only then does the shelf's
    // unchanged number mean that it is left out; taken earlier it would hold simply because
    // nothing had opened yet.
    ASSERT_TRUE(app.spinUntil([&] { return count("Zone A") > zones; }, 10s)) << "no parent choices";
    app.screenshot("location_parents");
    // Aisle 1's own child is never offered; Zone A (its parent) is.
    EXPECT_EQ(count("Zone A / Aisle 1 / Shelf 1"), shelves);
    // Escape has to close the innermost thing, the open choices, and leave the sheet with its
    // edits. The parent is not changed, so the saved body must still name location 1.
    app.press(GDK_KEY_Escape);
    app.settle();
    ASSERT_TRUE(app.shows("Edit Location")) << "Escape closed the sheet with the choices";
    app.click(find::key("location-name").first());
    app.press(GDK_KEY_End);
    // "Aisle 1" has seven characters, so eight presses from the end empty the field and the last
    // one does nothing. Typing without this would add to the old name.
    for (int i = 0; i < 8; ++i) app.press(GDK_KEY_BackSpace);
    app.type("Aisle One");
    app.click(find::key("location-save").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Edit Location") && app.shows("Aisle One"); }, 10s))
        << "the edit never showed";
    {
      std::lock_guard guard(locations->lock);
      // An ASSERT and not an EXPECT, since the lines below index both entries. The lock is held
      // for the whole block because a handler could still be adding to the list.
      ASSERT_EQ(locations->written.size(), 2u);
      EXPECT_EQ(locations->written[0].value("name", json()), "Cold room");
      EXPECT_EQ(locations->written[0].value("max_capacity", json()), 120.0);
      EXPECT_EQ(locations->written[1].value("name", json()), "Aisle One");
      // The edit has to send back what it did not touch. As the saved body replaces the location
      // whole, a missing code or parent would drop Aisle 1 out of Zone A.
      EXPECT_EQ(locations->written[1].value("code", json()), "A1");
      EXPECT_EQ(locations->written[1].value("parent", json()), 1);
    }
    // Key 9 is the id the server gave the new location in its answer, so reaching this menu also
    // shows that the card took the id from the server.
    app.click(find::key("location-menu-9"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("Delete").last()); }, 10s));
    app.click(find::text("Delete").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("confirm-ok")); }, 10s)) << "no delete question";
    app.click(find::key("confirm-ok"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Location deleted") && !app.shows("Cold room"); }, 10s))
        << "the deleted location stayed";
    app.screenshot("locations_after_delete");

    // The argument is worked out before the picture is taken: `appearance(true)` turns the window
    // dark and returns the name of the look, which becomes part of the file name. The window stays
    // dark until it is told otherwise further down.
    app.screenshot("locations_" + app.appearance(true));
    app.resize(460, 860);
    app.screenshot("locations_compact_dark");
    app.click(find::key("location-add"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Create Location"); }, 10s));
    app.screenshot("location_form_compact_dark");
    // Escape closes the sheet, leaving the detail open.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Create Location"); }, 10s)) << "Escape kept the sheet";
    EXPECT_TRUE(app.shows("Storage Locations"));
    app.click(find::text("Movements"));
    // At this width the movements are cards with a plain total in place of the table's "Showing 1
    // - 15 of 20". Waiting for the table's text here would never end.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("20 movements"); }, 10s)) << "no movement cards";
    app.screenshot("movements_compact_dark");
    app.resize(1280, 720);
    app.screenshot("movements_1280_dark");
    app.click(find::text("Stock Items"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sugar 1kg"); }, 10s));

    app.screenshot("detail_dark");
    app.resize(460, 860);
    app.screenshot("detail_compact_dark");
    // With no sheet or dialog open, Escape means back from the detail to the list. The detail's
    // heading has to be gone too, since the default's name alone would not tell that the page had
    // closed.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Default: Central Store") && !app.shows("Warehouse Details"); }, 10s))
        << "Escape did not go back";
    app.screenshot("list_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.settle();
    EXPECT_TRUE(app.shows("Default: Central Store"));
    app.screenshot("back_1280");

    // Offline, the stock and movements tabs show the device's copy.
    app.click(find::key("warehouse-1"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Warehouse Details") && app.shows("Sugar 1kg"); })) << "no detail";
    // The server is stopped after the detail has been read and shown, so the device has a copy to
    // fall back on. Nothing after this line can count on an answer; what is checked next has to
    // come from what was kept.
    server.stop();
    app.click(find::key("warehouse-refresh").first());
    app.settle();  // the refused refresh has ended and its outcome is drawn
    EXPECT_TRUE(app.shows("Sugar 1kg")) << "offline, the stock tab lost its lines";
    app.click(find::text("Movements"));
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Showing 1 - 15 of 20 movements"); }, 10s))
        << "offline, the movements tab lost its movements";
    app.screenshot("movements_offline");

    // Goes back to where the window started. This has to work with the server stopped, so it waits
    // for the detail to leave and asks for nothing from the page it returns to.
    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Warehouse Details"); }, 10s));
  });
}

// The locations of warehouse 1, with "Cold room" once `recorded`, and the sheet of a new location opened
// from its tab with "Cold room" typed as its name.
void openANewLocation(AppWindow& app, AccountServer& server, std::shared_ptr<std::atomic<bool>> recorded) {
  // `total_products` is 0, and the test that needs a stock line sets up its own answers: here just
  // the warehouse and its locations matter. The caller's flag is shared with the server's side,
  // which is why it is an atomic behind a shared_ptr.
  server.answer("/api/warehouse/warehouses/1/",
                {{"id", 1}, {"name", "Central Store"}, {"code", "WH-1"}, {"warehouse_type", "main"}, {"is_active", true},
                 {"is_default", true}, {"country", "Malawi"}, {"total_products", 0}});
  server.route("GET", "/api/warehouse/locations/", [recorded](const httplib::Request&) {
    json list = json::array({{{"id", 1}, {"warehouse", 1}, {"name", "Zone A"}, {"code", "ZA"}, {"location_type", "zone"}}});
    // The flag is looked at on every read, so the same route lists one location before the create
    // is recorded and two after it. Zone A is there from the start, which gives the helper
    // something to wait for before the sheet is opened.
    if (*recorded) list.push_back({{"id", 9}, {"warehouse", 1}, {"name", "Cold room"}, {"location_type", "bin"}});
    return std::pair<int, json>{200, {{"count", list.size()}, {"next", nullptr}, {"results", list}}};
  });
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  // Goes to the warehouse by its address, not through the sidebar and the list. No answer for the
  // list is set up by this helper, so a way through it would have nothing to click.
  appRouterOf(app).go("/warehouse/warehouses/1");
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("Locations"); }, 10s)) << "the warehouse never showed";
  app.click(find::text("Locations"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("Zone A"); }, 10s)) << "no locations";
  app.click(find::key("location-add"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("Create Location"); }, 10s)) << "no location form";
  typeInto(app, "location-name", "Cold room");
}

// A location whose create's answer is lost: the sheet keeps its entries and says it may have been
// recorded, the locations behind are read again; saved unchanged it goes under the first key, and `renamed`
// first it is held back (see `loseACreate`), so the server holds one either way.
void loseALocationCreate(AppWindow& app, AccountServer& server, bool renamed) {
  auto recorded = std::make_shared<std::atomic<bool>>(false);
  // Opens the sheet with the name typed before the answer is made to be lost, so the one create
  // that meets the loss is the one pressed inside `loseACreate`. If the opening fails, the rest is
  // skipped.
  ASSERT_NO_FATAL_FAILURE(openANewLocation(app, server, recorded));
  // The lost-answer steps are the same for many sheets, so this passes what differs: where the
  // create goes, what the server would have answered, how to press, read and edit this sheet, and
  // how to tell that it has closed. The lambdas that use `app` by reference are run during this
  // call, while `app` is alive.
  loseACreate(app, server,
              {.stage = renamed ? "location_renamed" : "location",
               .path = "/api/warehouse/locations/",
               .answer = {201, {{"id", 9}, {"warehouse", 1}, {"name", "Cold room"}, {"location_type", "bin"}}},
               .recorded = [recorded] { *recorded = true; },
               .reloaded = "/api/warehouse/locations/",
               .press = [&] { app.click(find::key("location-save").first()); },
               .entries = [&] { return keyedFieldText(app, "location-name"); },
               .mayHaveBeenRecorded = "It may have been recorded",
               .edit = [&] { typeInto(app, "location-name", " 2"); },
               .closed = [&] { return !app.shows("Create Location"); }},
              renamed);
  // Holds for both cases. The list names the location because `recorded` was set, not because the
  // sheet put it there, so it shows that the tab was read again after the create's fate became
  // known.
  EXPECT_TRUE(app.spinUntil([&] { return app.shows("Cold room"); }, 10s)) << "the locations do not show the one the server holds";
}

// The base rights with the one for changing a warehouse, which the locations' Add button is used
// with in the three tests below. A fresh copy is returned on each call, so the shared list is not
// changed.
std::vector<std::string> locationRights() {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("warehouse.change_warehouse");
  return rights;
}

TEST_F(AppWindowTest, ALocationWhoseCreatesAnswerIsLostGoesAgainUnderItsKey) {
  run(testsupport::storedBusinessSession(locationRights()),
      [](AppWindow& app, AccountServer& server) { loseALocationCreate(app, server, false); });
}

TEST_F(AppWindowTest, ALocationRenamedAfterItsCreatesAnswerWasLostIsHeldBack) {
  run(testsupport::storedBusinessSession(locationRights()),
      [](AppWindow& app, AccountServer& server) { loseALocationCreate(app, server, true); });
}

// A location whose save is slow: while it is on its way the sheet's close and Cancel take no tap, so the
// sheet closes only once the save went through and the tab shows the one location the server holds.
TEST_F(AppWindowTest, ALocationWhoseSaveIsSlowKeepsItsSheetUntilItIsSaved) {
  run(testsupport::storedBusinessSession(locationRights()), [](AppWindow& app, AccountServer& server) {
    auto recorded = std::make_shared<std::atomic<bool>>(false);
    auto held = std::make_shared<testsupport::HeldAnswers>();
    // A guard on the stack: an ASSERT that fails returns from this lambda at once, and the guard's
    // destructor still runs. It refers to `*held`, which outlives it because the shared_ptr is
    // declared first and so is destroyed last.
    testsupport::ReleasedAtTheEnd release{*held};
    auto records = std::make_shared<KeyedRecords>();
    server.route("POST", "/api/warehouse/locations/", [recorded, held, records](const httplib::Request& req) {
      // Waiting comes before recording, so while the answer is held the request has reached the
      // server but no location exists yet. Were the order reversed, the list could show Cold room
      // while the sheet is still saving.
      held->waitWhileHeld();
      records->take(req);
      *recorded = true;
      return std::pair<int, json>{201, {{"id", 9}, {"warehouse", 1}, {"name", "Cold room"}, {"location_type", "bin"}}};
    });
    ASSERT_NO_FATAL_FAILURE(openANewLocation(app, server, recorded));
    // The hold is set once the sheet is open and before the save is pressed, so the press is sure
    // to meet it. Set after the click, the answer could already have gone out.
    held->hold(true);
    app.click(find::key("location-save").first());
    // Waits for the request to arrive, not just for the click. From here until the hold is lifted
    // the save is known to be on its way, which is the state the next checks are about.
    app.waitUntil([&] { return server.requestsTo("POST", "/api/warehouse/locations/").size() == 1; }, "the location to be sent");
    app.settle();
    EXPECT_FALSE(app.takesTaps(find::key("location-close"))) << "the sheet's close is live while it saves";
    EXPECT_FALSE(app.takesTaps(find::key("location-cancel"))) << "the sheet's Cancel is live while it saves";
    // The clicks and Escape are made although the buttons take no taps, to show that none of the
    // three ways out closes the sheet. Settling afterwards gives a wrongly accepted one the time
    // to show.
    app.click(find::key("location-close").first());
    app.click(find::key("location-cancel").first());
    app.press(GDK_KEY_Escape);
    app.settle();
    app.screenshot("location_saving");
    EXPECT_TRUE(app.shows("Create Location")) << "the sheet was closed while it saved";
    held->hold(false);
    app.waitUntil([&] { return !app.shows("Create Location") && app.shows("Cold room"); }, "the sheet to close over the saved location");
    app.settle(server);
    // Counted after the server has come to rest: the presses on a sheet that was saving must not
    // have sent the location again. The request count and the number of recorded keys both have to
    // be 1.
    EXPECT_EQ(server.requestsTo("POST", "/api/warehouse/locations/").size(), 1u);
    EXPECT_EQ(records->count(), 1u);
  });
}

// The question before a product leaves a warehouse, answered from the keyboard alone: Escape keeps the
// product and sends nothing; Tab reaches the confirming button and Enter sends the removal, and the
// write-off question that follows is left with Escape, so no forced removal goes.
TEST_F(AppWindowTest, TheRemovalQuestionAnswersTheKeyboard) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"warehouse.change_warehouse", "warehouse.delete_warehouse"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/warehouse/warehouses/1/",
                  {{"id", 1}, {"name", "Central Store"}, {"code", "WH-1"}, {"warehouse_type", "main"}, {"is_active", true},
                   {"is_default", true}, {"country", "Malawi"}, {"stock_value", 1250000}, {"total_products", 1}});
    server.answer("/api/warehouse/stock-items/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 501}, {"warehouse", 1}, {"warehouse_name", "Central Store"}, {"product", 42},
                                             {"product_name", "Sugar 1kg"}, {"product_sku", "SUG-1"}, {"quantity_on_hand", 12.5},
                                             {"quantity_reserved", 0}, {"quantity_available", 12.5}, {"unit_symbol", "kg"}}})}});
    // Refuses whatever it is sent, without looking at `force`, since no forced removal should
    // reach it in this test. Each refusal brings the write-off question, which is where Escape is
    // tried the second time.
    server.route("POST", "/api/warehouse/stock-items/remove-product/", [](const httplib::Request&) {
      return std::pair<int, json>{409, {{"detail", "Stock remains"}, {"quantity_on_hand", 12.5}, {"quantity_reserved", 0}}};
    });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/warehouse/warehouses/1");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sugar 1kg") && app.shows(find::key("stock-remove-42")); }, 10s))
        << "the warehouse's stock never showed";
    // Counts anew on each call, so the same name gives the number at that moment: 0 after the
    // first Escape, 1 after Enter, and still 1 after the second Escape.
    const auto removals = [&] { return server.requestsTo("POST", "/api/warehouse/stock-items/remove-product/").size(); };

    app.click(find::key("stock-remove-42"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Remove Sugar 1kg?"); }, 10s)) << "no removal question";
    app.screenshot("question");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Remove Sugar 1kg?"); }, 5s)) << "Escape left the question open";
    // Settling with the server waits for requests under way too. Counting straight after the
    // dialog closed could miss a removal that Escape had set off but that had not yet arrived.
    app.settle(server);
    EXPECT_EQ(removals(), 0u) << "Escape sent the removal";

    app.click(find::key("stock-remove-42"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Remove Sugar 1kg?"); }, 10s));
    // The label is looked at before each Tab, so a dialog that opens with the focus on Remove
    // needs no press. Six presses are the most allowed, and the ASSERT after the loop tells a
    // button found from a loop that ran out.
    for (int step = 0; step < 6 && focusedLabel(app) != "Remove"; ++step) app.press(GDK_KEY_Tab);
    ASSERT_EQ(focusedLabel(app), "Remove") << "Tab never reached the confirming button";
    app.screenshot("question_focus");
    app.press(GDK_KEY_Return);
    // Both halves are needed: the one request shows that Enter pressed the button, and the new
    // question shows that the 409 was taken as "stock remains" and not as a plain failure.
    ASSERT_TRUE(app.spinUntil([&] { return removals() == 1u && app.shows("Write off and remove"); }, 10s))
        << "Enter on the confirming button sent no removal";
    app.screenshot("write_off_question_" + app.appearance(true));
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Write off and remove"); }, 5s)) << "Escape left the write-off question open";
    app.settle(server);
    EXPECT_EQ(removals(), 1u) << "Escape sent the forced removal";
    EXPECT_TRUE(app.shows("Sugar 1kg"));
  });
}

// The inventory dashboard and the stock movement history in a real window, reached from the sidebar: the
// figures of the five sources, the banner while the product figures fail and its recovery on refresh, the
// movements narrowed by type from the panel, keyboard and Escape, dark and compact; with the server
// stopped the dashboard shows the device's figures under the banner.
TEST_F(AppWindowTest, TheInventoryDashboardAndMovementsInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"add_product", "manage_stock"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // While `sourcesFail` holds the three figure sources answer 500 (the device may still fill some in).
    auto sourcesFail = std::make_shared<std::atomic<bool>>(false);
    // Wraps a fixed body in a handler that looks at the flag on every request. The test can
    // therefore make the sources fail and recover by setting one value, with no route registered
    // again, and the flag is atomic because the handlers read it from the server's threads.
    const auto failingOr = [sourcesFail](json body) {
      return [sourcesFail, body](const httplib::Request&) {
        if (*sourcesFail) return std::pair<int, json>{500, {{"detail", "down"}}};
        return std::pair<int, json>{200, body};
      };
    };
    server.route("GET", "/api/products/dashboard-stats/",
                 failingOr({{"total_products", 148}, {"active_products", 131}, {"inventory_value", 2450000},
                            {"total_categories", 12}, {"total_units", 6}}));
    server.route("GET", "/api/warehouse/warehouses/dashboard/",
                 failingOr({{"total_warehouses", 3}, {"total_stock_value", 0}, {"out_of_stock_items", 2}, {"total_stock_items", 214}}));
    // Eight lines spread over five products: `1 + i % 5` gives 1, 2, 3, 4, 5, 1, 2, 3. The
    // dashboard is then expected to say 8 items below the reorder level but 5 low stock, so a
    // count of lines and a count of products cannot be mixed up unseen.
    json low = json::array();
    for (int i = 0; i < 8; ++i) {
      low.push_back({{"id", 900 + i}, {"product", 1 + i % 5}, {"product_name", "Product " + std::to_string(1 + i % 5)},
                     {"warehouse_name", i % 2 ? "Shop 2" : "Central Store"}, {"quantity_available", i}, {"reorder_point", 10}});
    }
    server.route("GET", "/api/warehouse/stock-items/low_stock_report/", failingOr(low));
    // The expiring stock and the warehouses have plain answers that the flag does not touch. While
    // the other three sources fail these two go on answering, so the page is partly filled and not
    // empty.
    server.answer("/api/warehouse/stock-items/expiring_soon/", json::array({{{"id", 1}}}));
    server.answer("/api/warehouse/warehouses/",
                  {{"count", 2}, {"next", nullptr},
                   {"results", json::array({{{"id", 1}, {"name", "Central Store"}, {"code", "CEN"}, {"is_active", true}},
                                            {{"id", 2}, {"name", "Shop 2"}, {"code", "SH2"}, {"is_active", true}}})}});
    json movements = json::array();
    for (int n = 1; n <= 12; ++n) {
      char when[32];
      // Day 13 less n runs backwards: n = 1 is 12 December and n = 12 is 1 December, so this
      // server lists the newest first. The time carries no zone mark.
      std::snprintf(when, sizeof when, "2026-12-%02dT09:07:00", 13 - n);
      movements.push_back({{"id", 800 + n}, {"product", 100 + n}, {"product_name", "Item " + std::to_string(n)},
                           {"warehouse", 1 + n % 2}, {"warehouse_name", n % 2 ? "Shop 2" : "Central Store"},
                           {"movement_type", n % 3 ? "sale" : "purchase_receipt"},
                           {"movement_type_display", n % 3 ? "Sale" : "Purchase Receipt"}, {"quantity", n % 3 ? -2 : 24},
                           {"unit_code", "pcs"}, {"performed_by_name", "Ann Banda"}, {"created_at", when}});
    }
    // Narrows by type on the server's side: every third movement is a receipt, 3, 6, 9 and 12, so
    // the filter leaves 4 of 12. Pages after the first are empty, which lets a reader that goes on
    // paging come to an end.
    server.route("*", "/api/warehouse/movements/", [movements](const httplib::Request& req) {
      const std::string type = req.has_param("movement_type") ? req.get_param_value("movement_type") : "";
      json results = json::array();
      if (!req.has_param("page") || req.get_param_value("page") == "1") {
        for (const json& m : movements) {
          if (type.empty() || m["movement_type"] == type) results.push_back(m);
        }
      }
      return std::pair<int, json>{200, {{"count", results.size()}, {"next", nullptr}, {"results", results}}};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    const std::string before = router->location();
    // The sidebar is opened to see that it offers the movements, while the dashboard itself is
    // reached by its address. The address is what the later steps return to as well.
    app.click(find::text("INVENTORY"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Stock Movements"); }, 10s)) << "the inventory group has no movements";
    router->go("/inventory/dashboard");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Inventory dashboard") && app.shows("8 items below reorder level"); }, 10s))
        << "the dashboard never showed";
    // The two figures have different sources: 148 comes from the product statistics and 5 from the
    // low-stock lines. They can arrive after the heading, so they are waited for and not looked up
    // at once.
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("5 low stock") && app.shows("148 products"); }, 10s));
    EXPECT_FALSE(app.shows(find::key("inventory-warning")));
    app.screenshot("inventory_dashboard_1280");
    darkAndCompact(app, "inventory_dashboard");

    // Sources failing: the banner over what is left; the refresh once they answer again lowers it.
    *sourcesFail = true;
    // The flag is set before the press, so all three sources fail in the same refresh. Figures the
    // device still holds may stay on the page; what has to show is the banner, with the rest of
    // the page usable under it.
    app.click(find::key("inventory-refresh").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("inventory-warning")); }, 10s)) << "no banner";
    EXPECT_TRUE(app.shows("Quick actions"));
    app.screenshot("inventory_dashboard_partial");
    *sourcesFail = false;
    app.click(find::key("inventory-refresh").first());
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("inventory-warning")) && app.shows("148 products"); }, 10s))
        << "the refresh did not recover";

    // The movements from the quick action: narrowed by type from the panel, then left with Escape.
    app.click(find::key("inventory-action-movements").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("12 movements"); }, 10s)) << "the movements never showed";
    EXPECT_EQ(router->location(), "/warehouse/movements");
    app.click(find::key("movements-filters").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("MOVEMENT TYPE"); }, 5s));
    app.click(find::key("movements-type").first());
    // Customer Return is a kind that no served movement has, so its name can come only from the
    // open menu. Sale or Purchase Receipt would already be found in the rows and prove nothing.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Customer Return"); }, 5s)) << "the type menu never opened";
    // The rows carry the words Purchase Receipt too, so the last match is clicked, which is the
    // entry of the menu opened over them. The first match would be a movement in the list.
    app.click(find::text("Purchase Receipt").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("4 movements") && app.shows("Clear all filters"); }, 10s))
        << "the type filter did not narrow the list";
    app.screenshot("movements_filtered_1280");
    darkAndCompact(app, "movements");
    // Eight presses of Tab without any Enter must move the focus and nothing else. The address is
    // compared afterwards to see that the page was not left.
    for (int step = 0; step < 8; ++step) app.press(GDK_KEY_Tab);
    app.screenshot("movements_keyboard");
    EXPECT_EQ(router->location(), "/warehouse/movements");
    app.click(find::text("Clear all filters").first());
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("12 movements"); }, 10s)) << "clear all did not bring every movement back";
    app.press(GDK_KEY_Escape);
    app.settle();

    // The server stopped: the refresh ends on the device's figures (here the device holds every source's
    // data, so no banner), and the page stays usable.
    router->go("/inventory/dashboard");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Inventory dashboard"); }, 10s));
    server.stop();
    app.click(find::key("inventory-refresh").first());
    // Both texts are asked about because the button changes its words while it works. Refresh back
    // and Refreshing... gone means that the attempt has ended, though it could not reach the
    // server.
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Refresh") && !app.shows("Refreshing..."); }, 15s))
        << "offline, the refresh never ended";
    EXPECT_TRUE(app.shows("Low-stock attention"));
    app.screenshot("inventory_dashboard_offline");
    router->go(before);
  });
}

// The warehouse form in a real window: a warehouse created from the list's button, another edited from
// its detail (its code never sent, its closed branch kept), and one the server fails to read, which
// cannot be saved, at 1280x720, a compact width and in dark mode.
TEST_F(AppWindowTest, TheWarehouseFormInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  // The form's routes also need a stock right of the shell's route rules.
  for (const char* right : {"warehouse.add_warehouse", "warehouse.change_warehouse", "change_stockitem"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // Keeps the method beside each body, so the create and the edit can be told apart in one list.
    // The two handlers add to it under the lock, on the server's threads, and the test body reads
    // it at the end.
    struct Written {
      std::mutex lock;
      std::vector<std::pair<std::string, json>> bodies;
    };
    auto written = std::make_shared<Written>();
    // Two things in this warehouse are there to go wrong in an edit: its code is in small letters,
    // unlike those the server gives out, and its branch 6 is a store that the stores' answer marks
    // as not active. Both have to come through a save unharmed.
    const json depot{{"id", 1}, {"name", "North Depot"}, {"code", "wh-01"}, {"warehouse_type", "transit"}, {"branch", 6},
                     {"branch_name", "Old Town"}, {"city", "Mzuzu"}, {"country", "MW"}, {"is_active", true},
                     {"is_default", false}, {"stock_value", 0}, {"total_products", 0}};
    // The list answers with the depot alone, even after the create. What tells that Lakeside was
    // saved is therefore the message and the closed form, and the depot is still there to be
    // opened for the edit.
    server.route("*", "/api/warehouse/warehouses/", [written, depot](const httplib::Request& req) {
      if (req.method == "POST") {
        json saved = json::parse(req.body, nullptr, false);
        std::lock_guard guard(written->lock);
        written->bodies.emplace_back("POST", saved);
        saved["id"] = 2;
        saved["code"] = "WH-0002";
        return std::pair<int, json>{201, saved};
      }
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({depot})}}};
    });
    server.route("*", "/api/warehouse/warehouses/1/", [written, depot](const httplib::Request& req) {
      // Everything but PATCH gets the depot as it was, so the detail and the form read the same
      // record before and after the save. The answer to a PATCH is the sent body with id and code
      // put in, since the form does not send a code.
      if (req.method != "PATCH") return std::pair<int, json>{200, depot};
      json saved = json::parse(req.body, nullptr, false);
      std::lock_guard guard(written->lock);
      written->bodies.emplace_back("PATCH", saved);
      saved["id"] = 1;
      saved["code"] = "wh-01";
      return std::pair<int, json>{200, saved};
    });
    // Every method fails on warehouse 3, so the form cannot get its values. The route also takes
    // saves, so one sent by mistake would be recorded among the requests and found by the check at
    // the end.
    server.route("*", "/api/warehouse/warehouses/3/", [](const httplib::Request&) {
      return std::pair<int, json>{500, {{"detail", "Server error"}}};
    });
    server.answer("/api/tenant-config/stores/",
                  {{"count", 2},
                   {"next", nullptr},
                   {"results", json::array({{{"id", 5}, {"name", "Area 3"}, {"code", "A3"}, {"is_active", true}},
                                            {{"id", 6}, {"name", "Old Town"}, {"code", "OT"}, {"is_active", false}}})}});
    server.answer("/api/warehouse/stock-items/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    const std::string before = router->location();
    app.click(find::text("INVENTORY"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Warehouses"); }, 10s)) << "the inventory group has no Warehouses";
    app.click(find::text("Warehouses").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("North Depot"); })) << "the list never showed";

    // Created from the list's button.
    app.click(find::key("warehouses-new"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Create Warehouse"); }, 10s)) << "the form never opened";
    app.click(find::key("warehouse-name").first());
    app.type("Lakeside");
    app.screenshot("create_1280");
    app.click(find::key("warehouse-submit"));
    // The message alone could show over a form that stayed open, and the closed form alone could
    // be a cancel. Together they say that the warehouse was created and the window went back to
    // the list.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Lakeside created") && !app.shows("Create Warehouse"); }, 10s))
        << "the new warehouse was not saved";
    app.screenshot("created");

    // Edited from its detail: the closed branch stays, the code is not sent.
    app.click(find::key("warehouse-1"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Warehouse Details"); }, 10s)) << "no detail";
    app.click(find::key("warehouse-edit"));
    // Branch 6 is not active among the stores, and the form shows it by its number. Waiting for
    // this text makes sure that the form has filled in the branch before it is saved, since the
    // check on the PATCH is about this very value.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Edit Warehouse") && app.shows("Branch #6"); }, 10s)) << "no edit form";
    app.screenshot("edit_1280");
    app.screenshot("edit_" + app.appearance(true));
    app.resize(460, 860);
    app.screenshot("edit_compact_dark");
    // The bottom bar sits under the snack bar's strip, which takes the clicks while it shows.
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Lakeside created"); }, 15s));
    app.click(find::key("warehouse-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("North Depot updated") && !app.shows("Edit Warehouse"); }, 10s))
        << "the edit was not saved";
    app.appearance(false);
    app.resize(1280, 720);
    {
      std::lock_guard guard(written->lock);
      // The form is saved twice in this test and both bodies are indexed below, so the number is
      // asserted first. Index 0 is the create and index 1 the edit, in the order they were
      // pressed.
      ASSERT_EQ(written->bodies.size(), 2u);
      EXPECT_EQ(written->bodies[0].first, "POST");
      EXPECT_FALSE(written->bodies[0].second.contains("code"));
      EXPECT_EQ(written->bodies[1].first, "PATCH");
      EXPECT_FALSE(written->bodies[1].second.contains("code"));
      // The edit form was opened and saved without a change, so it has to send back branch 6 and
      // the transit kind as they were read. A form that dropped the branch because it is not among
      // the active ones would send null here.
      EXPECT_EQ(written->bodies[1].second.value("branch", json()), 6);
      EXPECT_EQ(written->bodies[1].second.value("warehouse_type", json()), "transit");
    }

    // A warehouse the server fails to read: nothing can be saved.
    router->go("/warehouse/warehouses/3/edit");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Failed to load data"); }, 10s)) << "no read failure shown";
    app.screenshot("read_failed");
    app.click(find::key("warehouse-submit"));
    app.settle(server);  // a save the failed read let through would have reached the server
    // At least one request is asked for first, because the loop after it would pass just as well
    // over none. With one or more, all of them being GET means that the press on the button sent
    // no save.
    EXPECT_TRUE(server.requestsTo("/api/warehouse/warehouses/3/").size() >= 1u);
    for (const auto& request : server.requestsTo("/api/warehouse/warehouses/3/")) EXPECT_EQ(request.method, "GET");

    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Edit Warehouse"); }, 10s));
  });
}

// ---- stock takes ----

// Opens the counted-sheet import of the take's sheet by keyboard: Tab to its button, Enter.
void openImportByKeyboard(AppWindow& app) {
  // Looks at the focus before each press, so a focus already on the button is used as it is. The
  // twenty presses are a limit, and the check after the loop tells whether the button was reached.
  for (int step = 0; step < 20 && !focusInside(app, "active-stock-take-import"); ++step) app.press(GDK_KEY_Tab);
  ASSERT_TRUE(focusInside(app, "active-stock-take-import")) << "Tab never reached the import";
  app.press(GDK_KEY_Return);
}

// A workbook laid out as the counting sheet, with the given rows under its header.
std::string countingSheetWorkbook(const std::vector<std::vector<std::string>>& lines) {
  // The title, the warehouse, an empty row and the headings take rows 1 to 4, so the first counted
  // line is row 5. That is the number the importer names when it refuses one. All values are
  // handed over as strings, as in "9.5" or "12,5".
  docs::XlsxWriter book;
  docs::XlsxSheet& sheet = book.addSheet();
  // The number is ST-55 in every workbook made here, also in those for the takes 60 and 96, and
  // these import well. What ties a row to a take is its Line value, which has to be the id of one
  // of the take's lines.
  sheet.appendRow({"Stock counting sheet", "ST-55"});
  sheet.appendRow({"Warehouse", "Main"});
  sheet.appendEmptyRow();
  sheet.appendRow({"Line", "Product", "SKU", "Location", "Category", "Counted", "Notes"});
  // Each row is expected to have seven values in the order of the headings, with an empty string
  // where there is none. A shorter row would shift nothing, but it would leave its last columns
  // out.
  for (const auto& line : lines) {
    std::vector<docs::XlsxCell> cells(line.begin(), line.end());
    sheet.appendRow(cells);
  }
  return book.finish();
}

// Lists under a floating button, scrolled to their end, show their last card whole above the button: the
// stock takes (a card a row) and the warehouses (cards in a grid, or in a list on a phone), at 1280x720 and at
// 420x800, light and dark.
// Presses `press` for a create the server answers 201 without its record: the page says it may have been
// recorded and reads `listed` again.
void pressForAnAnswerWithoutRecord(AppWindow& app, AccountServer& server, const std::function<void()>& press, const std::string& listed,
                                   const std::string& stage) {
  // The number of reads is taken before the press. The list has been read at least once already to
  // show the page, so only a number above this one tells that it was read again because of the
  // press.
  const std::size_t readsBefore = server.requestsTo("GET", listed).size();
  press();
  // The two things are waited for one after the other, as the message may show before the new read
  // arrives. Settling last makes sure that the answer to that read is drawn before the caller
  // looks at the page.
  app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the unknown outcome to be said");
  app.waitUntil([&] { return server.requestsTo("GET", listed).size() > readsBefore; }, "the page to read " + listed + " again");
  app.settle(server);
  app.screenshot(stage);
}

// The two creates posted to `path` went under one key, and the server made one record of them.
void expectOneRecordUnderOneKey(AccountServer& server, const std::string& path, const KeyedRecords& made) {
  const auto posts = server.requestsTo("POST", path);
  ASSERT_EQ(posts.size(), 2u);
  // The first key is checked for being there before the two are compared. Without it two requests
  // that carried no key at all would have equal, empty headers and pass.
  EXPECT_FALSE(posts[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(posts[1].header("X-Idempotency-Key"), posts[0].header("X-Idempotency-Key")) << "the press again went under a new key";
  EXPECT_EQ(made.count(), 1u) << "the server holds two records";
}

// A warehouse created from the list's button, answered 201 with no warehouse ({"detail": "Created."}): the
// form stays and says it may have been recorded, the list shows no nameless warehouse and is read again, and
// the press again goes under the first key, so the server holds one warehouse.
TEST_F(AppWindowTest, AWarehouseAnsweredWithoutItsRecordIsCreatedOnceWhenPressedAgain) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"warehouse.add_warehouse", "warehouse.change_warehouse", "change_stockitem"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto made = std::make_shared<KeyedRecords>();
    auto presses = std::make_shared<std::atomic<int>>(0);
    const json depot{{"id", 1}, {"name", "North Depot"}, {"code", "wh-01"}, {"is_active", true}, {"is_default", false}};
    const json lakeside{{"id", 2}, {"name", "Lakeside"}, {"code", "WH-0002"}, {"is_active", true}, {"is_default", false}};
    server.route("*", "/api/warehouse/warehouses/", [made, presses, depot, lakeside](const httplib::Request& req) {
      if (req.method == "POST") {
        // The create is recorded before the answer is chosen, so the first press leaves a
        // warehouse on the server although its answer names none. The second press comes with the
        // same key and is not recorded again; it just gets the proper answer.
        made->take(req);
        if (presses->fetch_add(1) == 0) return std::pair<int, json>{201, {{"detail", "Created."}}};
        return std::pair<int, json>{201, lakeside};
      }
      json rows = json::array({depot});
      // The new warehouse joins the list as soon as one is recorded, which is after the first
      // press. The read that follows the unknown outcome can thus show it while the form is still
      // open.
      if (made->count() > 0) rows.push_back(lakeside);
      return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
    });
    server.answer("/api/tenant-config/stores/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/warehouse/stock-items/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    app.click(find::text("INVENTORY"));
    app.waitUntil([&] { return app.shows("Warehouses"); }, "the inventory group's Warehouses");
    app.click(find::text("Warehouses").last());
    app.waitUntil([&] { return app.shows("North Depot"); }, "the warehouses");
    app.click(find::key("warehouses-new"));
    app.waitUntil([&] { return app.shows("Create Warehouse"); }, "the warehouse form");
    app.click(find::key("warehouse-name").first());
    app.type("Lakeside");
    pressForAnAnswerWithoutRecord(app, server, [&] { app.click(find::key("warehouse-submit")); }, "/api/warehouse/warehouses/",
                                  "warehouse_without_record");
    EXPECT_TRUE(app.shows("Create Warehouse")) << "the form closed over a warehouse of unknown outcome";
    // The blank in front of the word matches the way success is said, as in "Lakeside created".
    // The window must not say this when the answer had no warehouse in it to name.
    EXPECT_FALSE(app.shows(find::textContaining(" created"))) << "an answer without the warehouse was said as created";

    app.click(find::key("warehouse-submit"));
    app.waitUntil([&] { return app.shows("Lakeside created") && !app.shows("Create Warehouse"); }, "the warehouse to be created");
    app.waitUntil([&] { return app.shows("Lakeside"); }, "the list to show the warehouse");
    expectOneRecordUnderOneKey(server, "/api/warehouse/warehouses/", *made);
  });
}

TEST_F(AppWindowTest, ListsUnderAFloatingButtonEndAboveIt) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"manage_stock", "warehouse.change_warehouse", "warehouse.delete_warehouse"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // 24 takes and, further down, 12 warehouses are more than fit in a window 720 or 800 high, so
    // both lists have to scroll. Without an overflow the last card would clear the button by
    // chance and the test would show nothing.
    json takes = json::array();
    for (int id = 1; id <= 24; ++id) {
      takes.push_back({{"id", id}, {"take_number", "ST-" + std::to_string(id)}, {"status", "draft"}, {"warehouse", 3},
                       {"warehouse_name", "Main"}, {"created_at", "2026-03-05T08:00:00Z"}});
    }
    server.route("GET", "/api/warehouse/stock-takes/", [takes](const httplib::Request&) {
      return std::pair{200, json{{"count", takes.size()}, {"next", nullptr}, {"results", takes}}};
    });
    json warehouses = json::array();
    for (int id = 1; id <= 12; ++id) {
      warehouses.push_back({{"id", id}, {"name", "Store " + std::to_string(id)}, {"code", "WH-" + std::to_string(id)},
                            {"warehouse_type", "retail"}, {"is_active", true}, {"is_default", id == 1}, {"country", "Malawi"}});
    }
    server.route("GET", "/api/warehouse/warehouses/", [warehouses](const httplib::Request&) {
      return std::pair{200, json{{"count", warehouses.size()}, {"next", nullptr}, {"results", warehouses}}};
    });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    ui::AppRouter* router = &appRouterOf(app);
    // The list is keyed one of `lists` (a grid on a wide window, a list on a narrow one).
    const auto endClearsTheButton = [&](const std::vector<std::string>& lists, const std::string& last, const std::string& button,
                                        const std::string& page) {
      // Goes through the keys given and stops at the first scroll that has any way to go, since
      // the page may hold either list and a scroll with no overflow has no end to reach. It
      // returns quietly when none is found; the caller then sees the missing card.
      const auto toEnd = [&] {
        for (const std::string& list : lists) {
          for (ui::Element* element : app.all(find::type<ui::Scroll>().inside(find::key(list)))) {
            auto* scroll = dynamic_cast<ui::ScrollElement*>(element);
            if (scroll && scroll->maxOffset().y > 0) {
              scroll->scrollTo({0, scroll->maxOffset().y});
              return;
            }
          }
        }
      };
      for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{420, 800}}) {
        for (const bool dark : {false, true}) {
          SCOPED_TRACE(page + " " + std::to_string(width) + (dark ? " dark" : " light"));
          app.resize(width, height);
          const std::string look = app.appearance(dark);
          // The scrolling is repeated on every look, because the resize and the change of colours
          // lay the list out again and its end can move. The last card and the button are looked
          // for only after that, and may not exist until then.
          ASSERT_TRUE(app.spinUntil([&] {
            toEnd();
            return !app.all(find::key(last)).empty() && !app.all(find::key(button)).empty();
          }, 10s)) << "the list's end or its button never showed";
          app.settle();
          // Once more after settling: if the layout changed while it came to rest, the earlier end
          // is no longer the end. The positions are read after a further settle, when nothing
          // moves any more.
          toEnd();
          app.settle();
          // The outermost element of each key (a view and what it builds may carry the same key).
          const ui::Rect row = app.all(find::key(last)).front()->globalRect();
          const ui::Rect fab = app.all(find::key(button)).front()->globalRect();
          // The card's lower edge has to lie at or above the button's top edge, whatever their
          // places from left to right. The third check below keeps the card from passing by having
          // been scrolled out over the top of the window.
          EXPECT_LE(row.bottom(), fab.y) << "the last one ends under the button";
          EXPECT_FALSE(row.overlaps(fab));
          EXPECT_GE(row.y, 0);
          app.screenshot(page + "_end_" + std::to_string(width) + "_" + look);
        }
      }
      app.appearance(false);
      app.resize(1280, 720);
    };
    router->go("/warehouse/stock-takes");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("ST-1"); }, 10s)) << "the stock takes never showed";
    // The helper is a lambda with ASSERTs in it, which return from the lambda alone, so the call
    // is wrapped to stop the test at the first failure. The first page has one list key, the
    // warehouses have two because the layout depends on the width.
    ASSERT_NO_FATAL_FAILURE(endClearsTheButton({"stock-takes-list"}, "stock-take-card-24", "stock-takes-start", "stock_takes"));
    router->go("/warehouse/warehouses");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Store 1"); }, 10s)) << "the warehouses never showed";
    ASSERT_NO_FATAL_FAILURE(endClearsTheButton({"warehouses-list", "warehouses-grid"}, "warehouse-12", "warehouses-new", "warehouses"));
  });
}

// "/warehouse/stock-takes" from the sidebar: the list with its filters and cards, a draft's details; a full
// count created once although its first start fails, the counting sheet saved as a workbook, a filled-in
// sheet imported and its two counts stored, a sheet of another take refused row by row; Escape, keyboard,
// dark and compact.
TEST_F(AppWindowTest, StockTakesAreCreatedOnceCountedFromASheetAndRefuseAnotherTakesSheet) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"manage_stock", "warehouse.delete_stocktake"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // Tea has a location and Sugar has none. The counting sheet is expected in order of location
    // with the line without one first, so Sugar, 502, has to come before Tea, 501, although it is
    // listed second here.
    const json items = json::array({{{"id", 501}, {"product", 7}, {"product_name", "Tea"}, {"product_sku", "TEA"}, {"system_quantity", 10},
                                     {"location_code", "A1"}},
                                    {{"id", 502}, {"product", 8}, {"product_name", "Sugar"}, {"product_sku", "SUG"}, {"system_quantity", 4}}});
    // The first take was made at 23:30 in universal time on 5 March. The card has to say 5 March:
    // any shift to a zone ahead of it would turn the day into the 6th, and the check on the date
    // would fail.
    json takes = json::array({{{"id", 1}, {"take_number", "ST-1"}, {"status", "draft"}, {"take_type", "partial"}, {"warehouse", 3},
                               {"warehouse_name", "Main"}, {"created_at", "2026-03-05T23:30:00Z"}, {"initiated_by_name", "Ann Banda"},
                               {"notes", "Shelf A only"}},
                              {{"id", 2}, {"take_number", "ST-2"}, {"status", "completed"}, {"warehouse", 4}, {"warehouse_name", "Annex"},
                               {"created_at", "2026-02-01T08:00:00Z"}, {"total_discrepancies", 3}}});
    // Lists the same two takes whatever is created or deleted. Take 55 is not among them, so the
    // window knows it from the answers to its create and its start.
    server.route("GET", "/api/warehouse/stock-takes/", [takes](const httplib::Request&) {
      return std::pair{200, json{{"count", 2}, {"next", nullptr}, {"results", takes}}};
    });
    server.answer("/api/warehouse/warehouses/",
                  {{"count", 2}, {"next", nullptr},
                   {"results", json::array({{{"id", 3}, {"name", "Main"}, {"code", "MN"}, {"is_active", true}, {"is_default", true}},
                                            {{"id", 4}, {"name", "Annex"}, {"code", "AX"}, {"is_active", true}}})}});
    server.route("POST", "/api/warehouse/stock-takes/", [](const httplib::Request&) {
      return std::pair{201, json{{"id", 55}, {"warehouse", 3}, {"take_number", "ST-55"}, {"status", "draft"}}};
    });
    auto starts = std::make_shared<std::atomic<int>>(0);
    server.route("POST", "/api/warehouse/stock-takes/55/start/", [starts, items](const httplib::Request&) {
      // The counter goes up with each start and the first one fails, so the create succeeds and
      // the start does not. The take exists at that point, and the next press has to start it
      // without creating another.
      if (++*starts == 1) return std::pair{500, json{{"detail", "Counting cannot start now"}}};
      return std::pair{200, json{{"id", 55}, {"warehouse", 3}, {"warehouse_name", "Main"}, {"take_number", "ST-55"},
                                 {"status", "in_progress"}, {"items", items}}};
    });
    server.route("POST", "/api/warehouse/stock-takes/55/record_count/", [](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      // Gives back the line and the count that were sent, so the window shows what the server is
      // said to hold. A body without one of them yields null for it and no error.
      return std::pair{200, json{{"id", body.value("item_id", json())}, {"counted_quantity", body.value("counted_quantity", json())},
                                 {"is_counted", true}}};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    router->go("/warehouse/stock-takes");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Stock Takes") && app.shows("ST-1") && app.shows("ST-2"); }, 10s))
        << "the stock takes never showed";
    EXPECT_TRUE(app.shows("5 Mar 2026")) << "the card's date is the day as written, in the business's date form";
    // The warehouses come in their own answer, which may land after the list.
    EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::key("stock-takes-warehouse")); }, 10s))
        << "two warehouses: the warehouse filter shows";
    app.screenshot("list_1280");

    // A draft opens its details; Escape closes them.
    app.click(find::text("ST-1").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("stock-take-details")); }, 5s)) << "no details sheet";
    EXPECT_TRUE(app.shows("Shelf A only"));
    app.screenshot("details");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("stock-take-details")); }, 5s)) << "Escape left the details open";

    // A full count of Main: the first start fails, the second press only starts the take created.
    app.click(find::key("stock-takes-new").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Stock Take"); }, 5s)) << "no creation sheet";
    app.screenshot("create_empty");
    // The cards behind the sheet may already show the warehouse name Main. Counting them first
    // lets the wait below tell the open picker by one Main more than before.
    const std::size_t mains = app.all(find::text("Main")).size();
    app.click(find::key("stock-take-warehouse").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.all(find::text("Main")).size() > mains; }, 5s)) << "the warehouse picker never opened";
    app.screenshot("warehouse_picker");
    app.click(find::text("Main").last());
    // The name has to show inside the field itself, not just somewhere on the page. This is what
    // tells a choice that was taken from a picker that merely closed.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("Main").inside(find::key("stock-take-warehouse"))); }, 5s))
        << "the warehouse was not chosen";
    app.screenshot("create");
    app.click(find::key("create-stock-take-start").first());
    // The message carries the words of the failed start though it speaks of the creation, as both
    // belong to the one press. The sheet stays open, so the same button can be pressed again.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Failed to create stock take: Counting cannot start now"); }, 10s))
        << "the failed start was not told";
    app.screenshot("create_failed_start");
    // The message lies over the buttons until it goes.
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Failed to create stock take: Counting cannot start now"); }, 10s));
    app.click(find::key("create-stock-take-start").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("active-stock-take-sheet")); }, 10s)) << "the started take never opened";
    EXPECT_EQ(server.requests().size() > 0, true);
    size_t creates = 0;
    // The list is read from the same path, so only the POSTs are counted. One create and two
    // starts are what a press that failed halfway and its repeat should come to.
    for (const auto& request : server.requestsTo("/api/warehouse/stock-takes/")) creates += request.method == "POST" ? 1 : 0;
    EXPECT_EQ(creates, 1u) << "a second press created another stock take";
    EXPECT_EQ(starts->load(), 2);
    app.screenshot("active_sheet");

    const fs::path folder = testDir() / "e2e_stock_take_sheets";
    // The folder is emptied before use, so that a workbook left by an earlier run is not taken for
    // one saved or read now.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Filled in and brought back: both counts stored and shown.
    const fs::path filled = folder / "filled.xlsx";
    // The rows are in another order than the take's lines and Sugar comes first, so the counts
    // have to be matched by line id and not by position. The two requests checked below follow the
    // order of the sheet.
    writeFile(filled, countingSheetWorkbook({{"502", "Sugar", "SUG", "", "", "3", ""}, {"501", "Tea", "TEA", "A1", "", "9.5", "two open"}}));
    {
      // The acceptor has to be there before the click that opens the file dialog, and the block
      // ends it before the next one is made. Each import or export in this test has a block of its
      // own for that reason.
      OpenDialogAcceptor acceptor(filled);
      app.click(find::key("active-stock-take-import").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("2 counts ready to save."); }, 20s)) << "the filled-in sheet was not read";
      app.screenshot("import_ready");
      app.click(find::key("counted-sheet-save").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Counts saved") && app.shows("2 of 2 saved."); }, 20s)) << "the counts were not stored";
      app.screenshot("import_done");
      app.click(find::key("counted-sheet-done").first());
      ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("counted-sheet-dialog")); }, 5s));
    }
    const auto counts = server.requestsTo("/api/warehouse/stock-takes/55/record_count/");
    ASSERT_EQ(counts.size(), 2u);
    // Whole bodies are compared, so a field too many fails as much as a missing one. "3" has
    // become the number 3.0, and an empty note is sent as an empty string.
    EXPECT_EQ(json::parse(counts[0].body), (json{{"item_id", 502}, {"counted_quantity", 3.0}, {"notes", ""}}));
    EXPECT_EQ(json::parse(counts[1].body), (json{{"item_id", 501}, {"counted_quantity", 9.5}, {"notes", "two open"}}));
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Progress: 2 / 2"); }, 5s)) << "the counts did not reach the lines";

    // The sheet of another take: every row refused, nothing stored.
    const fs::path other = folder / "other.xlsx";
    // Neither line is on take 55, and the second also has a count that does not read. Row 6 is
    // expected to be refused for its number, so that is looked at before the line; each row is
    // told with one reason.
    writeFile(other, countingSheetWorkbook({{"901", "Tea", "TEA", "", "", "4", ""}, {"902", "Sugar", "SUG", "", "", "12,5", ""}}));
    {
      OpenDialogAcceptor acceptor(other);
      openImportByKeyboard(app);
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("0 counts ready to save."); }, 20s)) << "the other sheet was not read";
      EXPECT_TRUE(app.shows("2 rows need attention:"));
      EXPECT_TRUE(app.shows("Row 5 (Tea): it is not on this stock take."));
      EXPECT_TRUE(app.shows("Row 6 (Sugar): \"12,5\" is not a number."));
      app.screenshot("import_other_take");
      app.click(find::key("counted-sheet-cancel").first());
      ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("counted-sheet-dialog")); }, 5s));
    }
    // Still the two counts of the first sheet: the refused rows sent nothing, though the sheet was
    // read and its dialog shown.
    EXPECT_EQ(server.requestsTo("/api/warehouse/stock-takes/55/record_count/").size(), 2u);

    // The counting sheet saved as a workbook: its header row and one row per line, by location.
    {
      SaveDialogAcceptor acceptor(folder);
      app.click(find::key("active-stock-take-sheet-print").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("2 items to count, in order of location."); }, 5s)) << "no counting sheet dialog";
      app.screenshot("counting_sheet_dialog");
      app.click(find::key("counting-sheet-excel").first());
      ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("counting-sheet-dialog")); }, 20s)) << "the sheet was never saved";
      // Exactly one file is expected, with the number of the take in its name. A second file, or
      // one under another name, makes the sets differ.
      EXPECT_EQ(acceptor.saved(), (std::set<std::string>{"counting-sheet-ST-55.xlsx"}));
    }
    {
      std::FILE* in = std::fopen((folder / "counting-sheet-ST-55.xlsx").c_str(), "rb");
      ASSERT_NE(in, nullptr) << "no saved workbook";
      std::string bytes;
      char buffer[4096];
      // Reads in pieces of up to 4096 bytes until nothing more comes. A workbook is binary, so the
      // bytes are added by their number; adding the buffer as a string would stop at its first
      // zero byte.
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) bytes.append(buffer, n);
      std::fclose(in);
      const docs::Workbook book = docs::readXlsx(bytes);
      ASSERT_FALSE(book.sheets.empty());
      const docs::Sheet& sheet = book.sheets.front();
      // Cells are counted from 0: row 3 is the fourth row, where the headings stand, and column 5
      // is the sixth. The lines begin at row 4, the same layout that the helper above writes, so a
      // saved sheet can be filled in and read back.
      EXPECT_EQ(sheet.cell(3, 5).text(), "Counted");
      EXPECT_EQ(sheet.cell(4, 0).integer(), 502) << "the line without a location comes first";
      EXPECT_EQ(sheet.cell(5, 0).integer(), 501);
    }

    // Escape leaves the take's sheet; the banner brings it back.
    app.press(GDK_KEY_Escape);
    // Leaving the sheet does not end the take. It stays the current one, and the banner over the
    // list is the way back to it, which the deletion below must not disturb.
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("active-stock-take-sheet")); }, 5s)) << "Escape left the sheet open";
    EXPECT_TRUE(app.shows(find::key("active-stock-take-banner")));
    app.screenshot("banner");

    // A take is deleted from its card's menu after the question; it leaves the list.
    server.route("DELETE", "/api/warehouse/stock-takes/2/", [](const httplib::Request&) { return std::pair{200, json::object()}; });
    // Each card has its own menu with the same icon, so the icon is looked for inside the card of
    // take 2. ST-2 is completed and is not the take in hand.
    app.click(find::icon("more_vert").inside(find::key("stock-take-card-2")));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Delete stock take"); }, 5s)) << "no card menu";
    app.click(find::text("Delete stock take").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Delete stock take?"); }, 5s)) << "no question before deleting";
    EXPECT_TRUE(app.shows("ST-2 and its counts will be removed. Stock levels are not changed. A completed stock take that adjusted "
                          "stock cannot be deleted."));
    app.screenshot("delete_question");
    app.click(find::key("delete-stock-take-confirm").first());
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("ST-2 deleted"); }, 10s)) << "no word of the deletion";
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("stock-take-card-2")); }, 5s)) << "the deleted take stayed listed";
    // One request to the path of take 2, which is the deletion itself: the question before it sent
    // nothing, and pressing the confirmation sent it once.
    EXPECT_EQ(server.requestsTo("/api/warehouse/stock-takes/2/").size(), 1u);
    EXPECT_TRUE(app.shows(find::key("active-stock-take-banner"))) << "deleting another take cleared the current one";
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("ST-2 deleted"); }, 10s));

    // Keyboard only: Tab moves through the page without leaving it.
    for (int step = 0; step < 25; ++step) app.press(GDK_KEY_Tab);
    app.settle();  // the last key's frame drawn: a page left would be gone by now
    EXPECT_TRUE(app.shows("Stock Takes"));
    app.screenshot("keyboard");

    app.screenshot("list_" + app.appearance(true));
    app.resize(420, 800);
    app.settle();
    EXPECT_TRUE(app.shows("ST-1"));
    app.screenshot("list_compact_dark");
    // At this width a new take is started from the floating button, which has a key of its own, in
    // place of the one in the page's head. Both open the same sheet.
    app.click(find::key("stock-takes-start").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Stock Take"); }, 5s)) << "the floating button did not open the sheet";
    app.screenshot("create_compact_dark");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("New Stock Take"); }, 5s));
    app.appearance(false);
  });
}

// Counting a take to its end: a line counted from a scan (with a comma), one from a filled-in sheet, one
// offline; completing is refused offline and while the offline count cannot be sent, then sends it first
// and completes once with adjustments; the report opens with the figures its PDF and workbook repeat, a
// line takes a note, and a take completed without adjusting adjusts stock from its report, reached from
// the variance report. Light and dark, 1280 and compact, keyboard, Escape and back.
// A stock take whose create is answered 201 with no take ({"detail": "Created."}): the sheet says it may
// have been recorded and stays, the takes are read again, and the press again goes under the first press's
// key, so the server holds one take, which is then started.
TEST_F(AppWindowTest, AStockTakeAnsweredWithoutItsRecordIsCreatedOnceWhenPressedAgain) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("manage_stock");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto made = std::make_shared<KeyedRecords>();
    auto presses = std::make_shared<std::atomic<int>>(0);
    server.route("GET", "/api/warehouse/stock-takes/", [made](const httplib::Request&) {
      json takes = json::array();
      // Lists the take as soon as a create is recorded, so the read after the unknown outcome
      // finds ST-55 as a draft although the answer to the create did not name it.
      if (made->count() > 0) takes.push_back({{"id", 55}, {"take_number", "ST-55"}, {"status", "draft"}, {"warehouse", 3}, {"warehouse_name", "Main"}});
      return std::pair{200, json{{"count", takes.size()}, {"next", nullptr}, {"results", takes}}};
    });
    server.answer("/api/warehouse/warehouses/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 3}, {"name", "Main"}, {"code", "MN"}, {"is_active", true}, {"is_default", true}}})}});
    server.route("POST", "/api/warehouse/stock-takes/", [made, presses](const httplib::Request& req) {
      made->take(req);
      // The first press is recorded by the line above and then answered without an id. The repeat
      // gets the whole take, as a server that knows the key would give it, and this is the first
      // time that the window learns the id 55.
      if (presses->fetch_add(1) == 0) return std::pair{201, json{{"detail", "Created."}}};
      return std::pair{201, json{{"id", 55}, {"warehouse", 3}, {"take_number", "ST-55"}, {"status", "draft"}}};
    });
    server.route("POST", "/api/warehouse/stock-takes/55/start/", [](const httplib::Request&) {
      return std::pair{200, json{{"id", 55}, {"warehouse", 3}, {"warehouse_name", "Main"}, {"take_number", "ST-55"},
                                 {"status", "in_progress"}, {"items", json::array()}}};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/warehouse/stock-takes");
    app.waitUntil([&] { return app.shows(find::key("stock-takes-new")); }, "the stock takes");
    app.click(find::key("stock-takes-new").first());
    app.waitUntil([&] { return app.shows("New Stock Take"); }, "the creation sheet");
    // Same counting as for any picker over a page that may already show the name: the open list of
    // warehouses is told by one more Main than before the click.
    const std::size_t mains = app.all(find::text("Main")).size();
    app.click(find::key("stock-take-warehouse").first());
    app.waitUntil([&] { return app.all(find::text("Main")).size() > mains; }, "the warehouse picker");
    app.click(find::text("Main").last());
    app.waitUntil([&] { return app.shows(find::text("Main").inside(find::key("stock-take-warehouse"))); }, "the warehouse chosen");
    pressForAnAnswerWithoutRecord(app, server, [&] { app.click(find::key("create-stock-take-start").first()); },
                                  "/api/warehouse/stock-takes/", "take_without_record");
    EXPECT_TRUE(app.shows("New Stock Take")) << "the sheet closed over a take of unknown outcome";
    EXPECT_FALSE(app.shows(find::key("active-stock-take-sheet")));
    // Starting needs the take's id, and the first answer had none. No start may have gone out at
    // this point; it has to wait for the press that brings the id.
    EXPECT_TRUE(server.requestsTo("POST", "/api/warehouse/stock-takes/55/start/").empty()) << "a take without an id was started";

    // The message lies over the sheet's buttons while it shows, so the second press waits for it
    // to go. A click made earlier could be taken by the message.
    app.waitUntil([&] { return !app.shows(find::textContaining("may have been recorded")); }, "the message to go");
    app.click(find::key("create-stock-take-start").first());
    app.waitUntil([&] { return app.shows(find::key("active-stock-take-sheet")); }, "the started take");
    expectOneRecordUnderOneKey(server, "/api/warehouse/stock-takes/", *made);
  });
}

TEST_F(AppWindowTest, AStockTakeIsCountedCompletedAndReportedInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("manage_stock");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // Four lines for four ways of counting: Sugar by scan, Tea from a sheet, Salt set to 0 and
    // then corrected offline, Rice set to 0. Rice has 0.0004 in the system, which has to pass for
    // no stock in the question about setting the rest to 0.
    const json items = json::array({{{"id", 501}, {"product", 7}, {"product_name", "Tea"}, {"product_sku", "TEA"}, {"system_quantity", 10}},
                                    {{"id", 502}, {"product", 8}, {"product_name", "Sugar"}, {"product_sku", "SUG-1"}, {"system_quantity", 4}},
                                    {{"id", 503}, {"product", 9}, {"product_name", "Salt"}, {"product_sku", "SALT"}, {"system_quantity", 6}},
                                    {{"id", 504}, {"product", 10}, {"product_name", "Rice"}, {"product_sku", "RICE"}, {"system_quantity", 0.0004}}});
    const json takes = json::array({{{"id", 60}, {"take_number", "ST-60"}, {"status", "in_progress"}, {"warehouse", 3},
                                     {"warehouse_name", "Main"}, {"created_at", "2026-03-05T08:00:00Z"}, {"items", items}},
                                    {{"id", 61}, {"take_number", "ST-61"}, {"status", "completed"}, {"warehouse", 3},
                                     {"warehouse_name", "Main"}, {"created_at", "2026-03-01T08:00:00Z"}}});
    server.route("GET", "/api/warehouse/stock-takes/", [takes](const httplib::Request&) {
      return std::pair{200, json{{"count", 2}, {"next", nullptr}, {"results", takes}}};
    });
    auto countsDown = std::make_shared<std::atomic<bool>>(false);
    server.route("POST", "/api/warehouse/stock-takes/60/record_count/", [countsDown](const httplib::Request& req) {
      // While the flag is up a count is answered 503 and not echoed. The window keeps such a count
      // waiting, and this is what later holds the completion back.
      if (*countsDown) return std::pair{503, json{{"detail", "Busy"}}};
      const json body = json::parse(req.body, nullptr, false);
      return std::pair{200, json{{"id", body.value("item_id", json())}, {"counted_quantity", body.value("counted_quantity", json())},
                                 {"is_counted", true}}};
    });
    // The answer names the two lines left over and a note for each, but no counted quantity. The
    // progress reaching 4 of 4 after it is thus not read from a count in this answer. The note is
    // looked for again in the corrected count of Salt.
    server.answer("/api/warehouse/stock-takes/60/zero_uncounted/",
                  {{"id", 60}, {"warehouse", 3}, {"take_number", "ST-60"}, {"status", "in_progress"},
                   {"items", json::array({{{"id", 503}, {"notes", "Not on the shelf"}}, {{"id", 504}, {"notes", "Not on the shelf"}}})}});
    server.route("POST", "/api/warehouse/stock-takes/60/complete/", [](const httplib::Request&) {
      return std::pair{200, json{{"id", 60}, {"warehouse", 3}, {"take_number", "ST-60"}, {"status", "completed"}}};
    });
    // The figures fit together: Sugar is short by 1.5 at 1200 each, which is 1800, Tea is over by
    // 1 at 500, so the net is 500 - 1800 = -1300 and the value falls from 20000 to 18700. One of
    // three lines matches, 33.3 percent. Two figures come as strings, one with a comma for
    // thousands, and have to read like the numbers.
    json report60{{"take_number", "ST-60"}, {"warehouse", 3}, {"warehouse_name", "Main"}, {"take_type_display", "Full count"},
                  {"status_display", "Completed"}, {"completed_at", "2026-03-06T10:15:00"}, {"initiated_by", "Ann Banda"},
                  {"approved_by", "Ann Banda"}, {"adjusted", true},
                  {"summary", {{"counted", 3}, {"matched", 1}, {"short", 1}, {"over", 1}, {"shortage_value", "1,800.00"},
                               {"surplus_value", 500}, {"net_value", -1300}, {"value_before", 20000}, {"value_after", 18700},
                               {"accuracy_percent", "33.3"}, {"moved_during_count", 0}}},
                  {"lines", json::array({{{"id", 1}, {"name", "Sugar"}, {"sku", "SUG"}, {"category", "Dry goods"}, {"system", 4},
                                          {"counted", 2.5}, {"variance", -1.5}, {"after", 2.5}, {"unit_cost", 1200},
                                          {"variance_value", -1800}, {"kind", "short"}, {"counted_by", "Ann Banda"},
                                          {"counted_at", "2026-03-06T09:00:00"}, {"adjusted", true}, {"adjusted_at", "2026-03-06T10:15:00"}},
                                         {{"id", 2}, {"name", "Tea"}, {"sku", "TEA"}, {"category", "Drinks"}, {"system", 10}, {"counted", 11},
                                          {"variance", 1}, {"after", 11}, {"unit_cost", 500}, {"variance_value", 500}, {"kind", "over"}},
                                         {{"id", 3}, {"name", "Salt"}, {"sku", "SALT"}, {"category", "Dry goods"}, {"system", 6},
                                          {"counted", 6}, {"variance", 0}, {"after", 6}, {"unit_cost", 100}, {"variance_value", 0},
                                          {"kind", "matched"}}})}};
    server.answer("/api/warehouse/stock-takes/60/report/", report60);
    server.answer("/api/warehouse/stock-takes/60/explain/", {{"ok", true}});
    auto adjusted61 = std::make_shared<std::atomic<bool>>(false);
    // The warehouse id is a string here and a number in the other report, and both have to read.
    // `adjusted` follows the flag, so the same path says not adjusted before the adjustment and
    // adjusted after it. `superseded` 2 is the figure behind the sentence about products counted
    // again later.
    server.route("GET", "/api/warehouse/stock-takes/61/report/", [adjusted61](const httplib::Request&) {
      return std::pair{200, json{{"take_number", "ST-61"}, {"warehouse", "3"}, {"warehouse_name", "Main"}, {"adjusted", adjusted61->load()},
                                 {"summary", {{"counted", 1}, {"matched", 0}, {"short", 1}, {"over", 0}, {"shortage_value", 300}, {"net_value", -300}}},
                                 {"pending", {{"can_adjust", true}, {"short", 1}, {"over", 0}, {"reduced", 0}, {"superseded", 2}}},
                                 {"lines", json::array({{{"id", 9}, {"name", "Rice"}, {"system", 5}, {"counted", 4}, {"variance", -1},
                                                         {"variance_value", -300}, {"kind", "short"}}})}}};
    });
    server.route("POST", "/api/warehouse/stock-takes/61/apply-adjustments/", [adjusted61](const httplib::Request&) {
      *adjusted61 = true;
      return std::pair{200, json{{"ok", true}}};
    });
    // The sums join the two takes: a shortage of 1800 + 300 = 2100, a surplus of 500 and a net of
    // -1600. Of four lines two are short and one over, so one matches, which is 25 percent.
    server.answer("/api/warehouse/stock-takes/variances/",
                  {{"summary", {{"counts", 2}, {"lines", 4}, {"short", 2}, {"over", 1}, {"shortage_value", 2100}, {"surplus_value", 500},
                                {"net_value", -1600}, {"accuracy_percent", 25}}},
                   {"products", json::array({{{"name", "Sugar"}, {"sku", "SUG"}, {"category", "Dry goods"}, {"counts", 2}, {"short_times", 2},
                                              {"net_quantity", -2.5}, {"net_value", -1800}}})},
                   {"takes", json::array({{{"id", 60}, {"take_number", "ST-60"}, {"warehouse_name", "Main"}, {"completed_at", "2026-03-06T10:15:00"},
                                           {"short", 1}, {"over", 1}, {"net_value", -1300}},
                                          {{"id", 61}, {"take_number", "ST-61"}, {"warehouse_name", "Main"}, {"completed_at", "2026-03-02T10:00:00"},
                                           {"short", 1}, {"over", 0}, {"net_value", -300}}})}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    router->go("/warehouse/stock-takes");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("ST-60"); }, 10s)) << "the stock takes never showed";
    app.click(find::text("ST-60").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Progress: 0 / 4"); }, 5s)) << "the take did not open for counting";

    // A scan finds Sugar; the count dialog reads 2.5 and compares it with the system.
    app.scan("SUG-1");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Count: Sugar"); }, 5s)) << "the scan opened no count dialog";
    app.type("2.5", kPersonTyping);
    // The system holds 4 and 2.5 are typed, so the difference is 2.5 - 4 = -1.5. It shows while
    // typing, before anything is sent; the request is looked at only after the save.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Difference: -1.5"); }, 5s)) << "no difference shown";
    app.screenshot("count_dialog");
    app.click(find::key("stock-take-count-save").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Progress: 1 / 4"); }, 10s)) << "the scanned count was not kept";
    const auto first = server.requestsTo("/api/warehouse/stock-takes/60/record_count/");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(json::parse(first[0].body), (json{{"item_id", 502}, {"counted_quantity", 2.5}, {"notes", ""}}));

    // Tea comes back on a filled-in sheet.
    const fs::path folder = testDir() / "e2e_stock_take_report";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path filled = folder / "filled.xlsx";
    writeFile(filled, countingSheetWorkbook({{"501", "Tea", "TEA", "", "", "11", ""}}));
    {
      OpenDialogAcceptor acceptor(filled);
      app.click(find::key("active-stock-take-import").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("1 count ready to save."); }, 20s))
          << "the filled-in sheet was not read";
      app.click(find::key("counted-sheet-save").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("1 of 1 saved."); }, 20s)) << "the sheet's count was not stored";
      app.click(find::key("counted-sheet-done").first());
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Progress: 2 / 4"); }, 5s));
    app.screenshot("sheet_1280");

    // The rest is set to 0 after the question, which counts the one with stock (0.0004 is none).
    app.click(find::key("stock-take-zero-uncounted").first());
    // Two lines are uncounted at this point, Salt with 6 and Rice with 0.0004. The question speaks
    // of both but of stock in one of them, 6 units in total, so the trace of Rice is neither
    // counted nor added.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Set 2 uncounted items to 0?"); }, 5s)) << "no question before setting to 0";
    EXPECT_TRUE(app.shows(find::textContaining("1 of them still has stock in the system (6 units in total).")));
    app.screenshot("zero_question");
    app.click(find::key("stock-take-zero-confirm").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Progress: 4 / 4") && app.shows("2 items set to 0"); }, 10s)) << "the rest was not set to 0";
    EXPECT_EQ(server.requestsTo("/api/warehouse/stock-takes/60/zero_uncounted/").size(), 1u);
    EXPECT_FALSE(app.shows(find::key("stock-take-zero-uncounted"))) << "nothing is left to set to 0";

    // Offline, Salt is counted on the device; completing needs the server.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("active-stock-take-sheet")); }, 5s));
    // The second argument is the state shown by the switch before it is pressed. "Synced"
    // therefore takes the window offline here, and "Offline (Manual)" further down brings it back.
    // The sheet is closed before each of the two calls.
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
    app.click(find::key("stock-take-banner-continue").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("active-stock-take-sheet")); }, 5s)) << "the banner did not lead back";
    app.click(find::key("stock-take-line-503").first());
    // Salt was set to 0, so it counts as counted and opens as a correction, not as a first count.
    // The old 0 is cleared before the 6 is typed, or the two would stand together in the field.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Correct count: Salt") && app.shows("Counted before"); }, 5s)) << "no correction dialog";
    app.click(find::key("stock-take-count-clear").first());
    app.click(find::kind(typeid(ui::EditableText)).inside(find::key("stock-take-count-quantity")));
    app.type("6", kPersonTyping);
    app.click(find::key("stock-take-count-save").first());
    ASSERT_TRUE(app.spinUntil([&] {
      return app.shows("Count corrected: Salt - 6. Saved on this device. It will sync when you are back online.");
    }, 10s)) << "the offline correction was not said as waiting on the device";
    // Two is the number from before, the scan and the sheet: setting the rest to 0 goes to another
    // path, and the correction made offline has not left the device.
    EXPECT_EQ(server.requestsTo("/api/warehouse/stock-takes/60/record_count/").size(), 2u) << "offline, the count waits";
      // A snack bar lies over the sheet's last buttons until it goes.
    auto noSnackBar = [&] {
      return app.spinUntil([&] { return !app.shows(find::textContaining(": Salt - 6")) && !app.shows("2 items set to 0") && !app.shows(find::textContaining("Failed to complete")); }, 10s);
    };
    // Waits for the messages to go, opens the question and presses the choice given. Its ASSERTs
    // leave the lambda alone, so it is called inside ASSERT_NO_FATAL_FAILURE. It does not wait for
    // an outcome, since refusal and success are checked by the callers.
    auto completeOnce = [&](const char* button) {
      ASSERT_TRUE(noSnackBar());
      app.click(find::key("active-stock-take-complete").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key(button)); }, 5s))
          << "no completion question";
      app.click(find::key(button).first());
    };
    ASSERT_NO_FATAL_FAILURE(completeOnce("stock-take-complete-adjust"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Failed to complete: Stock take completion requires an internet connection")); }, 10s))
        << "completion offline was not refused";
    app.screenshot("complete_offline");

    // Back online while the server cannot take the count: completing is refused and says why.
    *countsDown = true;
    ASSERT_TRUE(noSnackBar());
    app.click(find::key("active-stock-take-save-exit").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("active-stock-take-sheet")); }, 5s));
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    app.click(find::key("stock-take-banner-continue").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("active-stock-take-sheet")); }, 5s));
    ASSERT_NO_FATAL_FAILURE(completeOnce("stock-take-complete-adjust"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("1 count of this stock take is still waiting to be sent")); }, 20s))
        << "completion with a count waiting was not refused";
    // The refusal is the window's own: no completion has reached the server in either attempt.
    // Completing with a count still on the device would close the take without it.
    EXPECT_TRUE(server.requestsTo("/api/warehouse/stock-takes/60/complete/").empty());
    app.screenshot("complete_waiting");

    // The server takes counts again: completing sends the waiting count first, then completes once.
    *countsDown = false;
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::textContaining("still waiting to be sent")); }, 15s));
    ASSERT_NO_FATAL_FAILURE(completeOnce("stock-take-complete-adjust"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("stock-take-report")) && app.shows("Stock value before: MK 20,000.00   After: MK 18,700.00"); }, 20s))
        << "the report did not open after completion";
    const auto completions = server.requestsTo("/api/warehouse/stock-takes/60/complete/");
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(json::parse(completions[0].body), (json{{"create_adjustments", true}}));
    std::vector<std::string> order;
    for (const auto& request : server.requests()) {
      // `rfind` with position 0 looks for the prefix at the start only, so this keeps the requests
      // of take 60. With the reads of the report left out by the method, what remains is the order
      // in which the take was written to.
      if (request.path.rfind("/api/warehouse/stock-takes/60/", 0) == 0 && request.method == "POST") order.push_back(request.path);
    }
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order.back(), "/api/warehouse/stock-takes/60/complete/");
    // Second to last is the count and last is the completion. At least two entries are asserted
    // above, so the index cannot run below 0. The other way round, the server would have closed
    // the take before it heard of the corrected count.
    EXPECT_EQ(order[order.size() - 2], "/api/warehouse/stock-takes/60/record_count/") << "the waiting count went first";
    const json salt = json::parse(server.requestsTo("/api/warehouse/stock-takes/60/record_count/").back().body);
    // The correction changed the quantity and touched no note, so the text that came with setting
    // the line to 0 has to be sent along. An empty note here would wipe it from the server.
    EXPECT_EQ(salt, (json{{"item_id", 503}, {"counted_quantity", 6.0}, {"notes", "Not on the shelf"}})) << "the note set with the 0 stays";

    // The report on screen: the figures its documents repeat.
    const std::vector<std::string> figures{"-MK 1,800.00", "+MK 500.00", "-MK 1,300.00", "33.3%", "MK 20,000.00", "MK 18,700.00"};
    for (const auto& figure : figures) EXPECT_TRUE(app.shows(find::textContaining(figure))) << figure << " is not on screen";
    EXPECT_TRUE(app.shows("1 of 3 matched"));
    EXPECT_TRUE(app.shows("Stock lost overall"));
    EXPECT_TRUE(app.shows("-1.5"));
    EXPECT_TRUE(app.shows("+1"));
    // Salt matched and so is no difference. The view begins with the differences alone, and
    // pressing All brings Salt in; its name is then used to tell the views and the two PDFs apart.
    EXPECT_FALSE(app.shows("Salt")) << "the first view shows the differences only";
    app.screenshot("report_1280");
    app.click(find::key("stock-take-report-kind-all").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Salt"); }, 5s)) << "All did not show the matched line";

    auto saveExport = [&](const char* entry, const std::string& file) {
      SaveDialogAcceptor acceptor(folder);
      app.click(find::key("stock-take-report-export").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(entry); }, 5s)) << "no export menu";
      app.click(find::text(entry).last());
      // The size is asked for as well as the file, since a file can exist before its content is
      // written. The name is given by the caller, and the wait would end at once on a file left
      // over under that name.
      ASSERT_TRUE(app.spinUntil([&] { return fs::exists(folder / file) && fs::file_size(folder / file) > 0; }, 20s)) << file << " never saved";
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("stock-take-report-export")); }, 10s)) << "the menu did not return";
    };
    auto bytesOf = [](const fs::path& file) {
      std::ifstream in(file, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_NO_FATAL_FAILURE(saveExport("PDF: differences only", "stock-take-ST-60.pdf"));
    std::string pdf = testsupport::pdfText(bytesOf(folder / "stock-take-ST-60.pdf"));
    // Text taken from a PDF can have blanks in other places than on the page, so they are dropped
    // from both sides before comparing. Each figure is copied in the loop for this, as the list
    // itself is still needed unchanged.
    std::erase(pdf, ' ');
    for (std::string figure : figures) {
      std::erase(figure, ' ');
      EXPECT_NE(pdf.find(figure), std::string::npos) << figure << " is not in the PDF";
    }
    EXPECT_NE(pdf.find("Lineswithadifference(2)"), std::string::npos);
    EXPECT_EQ(pdf.find("Salt"), std::string::npos);
    // Both PDF exports use the same file name. With the first file still there, the wait in
    // `saveExport` would be over at once and the old document would be read in place of the new
    // one.
    fs::remove(folder / "stock-take-ST-60.pdf");
    ASSERT_NO_FATAL_FAILURE(saveExport("PDF: every line", "stock-take-ST-60.pdf"));
    EXPECT_NE(testsupport::pdfText(bytesOf(folder / "stock-take-ST-60.pdf")).find("Salt"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(saveExport("Excel", "stock-take-ST-60.xlsx"));
    {
      const docs::Workbook book = docs::readXlsx(bytesOf(folder / "stock-take-ST-60.xlsx"));
      ASSERT_FALSE(book.sheets.empty());
      const docs::Sheet& sheet = book.sheets.front();
      // Rows and columns count from 0. The workbook gives the shortage as a plain 1800, where the
      // screen shows it with a minus, and the net as -1300. All three are real numbers and not
      // text, so they can be added up in a spreadsheet.
      EXPECT_DOUBLE_EQ(sheet.cell(3, 1).number(), 1800);
      EXPECT_DOUBLE_EQ(sheet.cell(4, 1).number(), 500);
      EXPECT_DOUBLE_EQ(sheet.cell(5, 1).number(), -1300);
      // The lines start at row 8 in the order of the report: Sugar at 8, Tea at 9 and Salt at 10.
      // Salt being there shows that the workbook has the matched line as well, like the PDF of
      // every line.
      EXPECT_EQ(sheet.cell(8, 0).text(), "Sugar");
      EXPECT_DOUBLE_EQ(sheet.cell(8, 6).number(), -1.5);
      EXPECT_DOUBLE_EQ(sheet.cell(8, 10).number(), -1800);
      EXPECT_EQ(sheet.cell(10, 0).text(), "Salt");
    }

    // A line takes a note; the report loads again with the view as it was.
    const std::size_t loads = server.requestsTo("/api/warehouse/stock-takes/60/report/").size();
    app.click(find::key("stock-take-report-line-1").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Why is it different?"); }, 5s)) << "no line dialog";
    EXPECT_TRUE(app.shows("Cost of each"));
    app.click(find::kind(typeid(ui::EditableText)).inside(find::key("stock-take-report-note")));
    app.type("Bag torn", kPersonTyping);
    app.screenshot("line_dialog");
    app.click(find::key("stock-take-report-note-save").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Why is it different?"); }, 10s)) << "the note dialog stayed";
    const auto notes = server.requestsTo("/api/warehouse/stock-takes/60/explain/");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(json::parse(notes[0].body), (json{{"item_id", 1}, {"notes", "Bag torn"}}));
    EXPECT_TRUE(app.spinUntil([&] { return server.requestsTo("/api/warehouse/stock-takes/60/report/").size() > loads; }, 10s));
    // All was chosen before the note was saved, and Salt is visible only in that view. If the
    // reload had gone back to the differences, Salt would be gone.
    EXPECT_TRUE(app.shows("Salt")) << "the kind filter was lost on reload";

    // Dark, compact: cards instead of the table.
    darkAndCompact(app, "report");

    // Keyboard only: Tab walks the page and stays on it; back leads to the list.
    for (int step = 0; step < 20; ++step) app.press(GDK_KEY_Tab);
    app.settle();  // the last key's frame drawn: a page left would be gone by now
    EXPECT_TRUE(app.shows(find::key("stock-take-report")));
    app.screenshot("report_keyboard");
    app.click(find::key("stock-take-report-back").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("stock-take-report")) && app.shows("Stock Takes"); }, 5s))
        << "back did not lead to the list";

    // The variance report from the list; a take in it opens its report, which adjusts stock.
    app.click(find::key("stock-takes-variances").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("stock-variance")) && app.shows("What is going missing"); }, 10s))
        << "the variance report never showed";
    EXPECT_TRUE(app.shows("-MK 2,100.00"));
    EXPECT_TRUE(app.shows("2 stock takes"));
    EXPECT_TRUE(app.shows(find::textContaining("short in 2 of 2 counts")));
    const auto asked = server.requestsTo("/api/warehouse/stock-takes/variances/");
    ASSERT_FALSE(asked.empty());
    ASSERT_TRUE(asked.back().params.count("start_date"));
    // Day 89 is the day 89 days back: with today counted as the first, that makes 90 days. No end
    // date is sent, so the period runs on to now.
    EXPECT_EQ(asked.back().params.find("start_date")->second, isoDay(89)) << "the last 90 days by default";
    EXPECT_FALSE(asked.back().params.count("end_date"));
    app.screenshot("variances_1280");
    app.click(find::key("stock-variance-period-all").first());
    // The requests are read anew on each look and the last one is judged, since the earlier one
    // with a start date stays in the record. The wait covers the time between the click and the
    // new request.
    ASSERT_TRUE(app.spinUntil([&] {
      const auto now = server.requestsTo("/api/warehouse/stock-takes/variances/");
      return !now.empty() && !now.back().params.count("start_date");
    }, 10s)) << "All dates asked with a start";
    darkAndCompact(app, "variances");
    app.click(find::key("stock-variance-take-61").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("stock-take-report-adjust")); }, 10s)) << "no adjust-later box";
    app.screenshot("report_not_adjusted");
    app.click(find::key("stock-take-report-adjust").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Adjust stock now?"); }, 5s));
    // The sentence comes from the report's pending figures: short 1 and over 0 make one product
    // that goes down and none that goes up, and superseded 2 makes the line about newer counts.
    EXPECT_TRUE(app.shows("• 1 product goes down"));
    EXPECT_TRUE(app.shows(find::textContaining("2 products counted again later stay as that newer count set them.")));
    app.screenshot("adjust_question");
    // The server adjusts and its answer is lost: the report says so and is read again, showing it adjusted.
    server.loseAnswers("POST", "/api/warehouse/stock-takes/61/apply-adjustments/",
                       [adjusted61](const httplib::Request&) { *adjusted61 = true; });
    app.click(find::key("stock-take-report-adjust-confirm").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("It may have been recorded")); }, 15s))
        << "the lost answer was not said";
    // The box for adjusting later has to leave, because the report read again says adjusted. Were
    // it still offered, the user could press it a second time for an adjustment already made; the
    // one request below shows that nothing was sent twice.
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("stock-take-report-adjust-later")); }, 10s))
        << "the adjusted report still offers adjusting";
    app.screenshot("adjust_answer_lost");
    EXPECT_EQ(server.requestsTo("/api/warehouse/stock-takes/61/apply-adjustments/").size(), 1u);
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("stock-variance")); }, 5s)) << "Escape did not lead back";
  });
}

// The stock transfers in a real window, reached from the sidebar: a draft taken through submit, approve,
// dispatch and receive with each step sent once, the details page opened and closed with Escape, the
// list in the dark and at a compact width, and the steps reached with the keyboard alone.
TEST_F(AppWindowTest, TheStockTransfersInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("manage_stock");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    struct Transfers {
      std::mutex lock;
      std::map<int, std::string> status{{1, "draft"}, {2, "approved"}};
    };
    auto transfers = std::make_shared<Transfers>();
    // Takes the lock itself, so it must not be called by code that already holds it: a std::mutex
    // locked twice by one thread is not allowed. The line is 2 boxes that become 24 pieces, 12 to
    // a box, as the details page is expected to say.
    const auto transferJson = [transfers](int id) {
      std::lock_guard guard(transfers->lock);
      const std::string status = transfers->status[id];
      json line{{"id", 10 * id}, {"transfer", id}, {"product", 42}, {"product_name", id == 1 ? "Sugar 1kg" : "Tea 500g"},
                {"quantity_requested", 24}, {"source_unit_code", "BOX"}, {"destination_unit_code", "PCS"},
                {"source_unit_quantity", 2}, {"destination_unit_quantity", 24}};
      json transfer{{"id", id}, {"transfer_number", "TR-2026-000" + std::to_string(id)}, {"source_warehouse", 1},
                    {"source_warehouse_name", "Central Store"}, {"destination_warehouse", 2},
                    {"destination_warehouse_name", "Shop 2"}, {"status", status},
                    {"created_at", id == 1 ? "2026-12-05T09:30:00" : "2026-12-05T11:30:00"},
                    {"notes", "Restock before the weekend"}, {"items", json::array({line})}};
      // A transfer on its way already has its dispatch time and quantity, and a received one keeps
      // them and adds its receipt. The status alone decides which fields are there, so the lists
      // and details agree with it at each step.
      if (status == "in_transit" || status == "received") {
        transfer["dispatched_at"] = "2026-12-06T10:15:00";
        transfer["items"][0]["quantity_dispatched"] = 24;
      }
      if (status == "received") {
        transfer["received_at"] = "2026-12-07T16:45:00";
        transfer["items"][0]["quantity_received"] = 24;
      }
      return transfer;
    };
    server.route("GET", "/api/warehouse/transfers/", [transferJson](const httplib::Request&) {
      return std::pair<int, json>{200, {{"count", 2}, {"next", nullptr}, {"results", json::array({transferJson(2), transferJson(1)})}}};
    });
    for (int id = 1; id <= 2; ++id) {
      server.route("GET", "/api/warehouse/transfers/" + std::to_string(id) + "/",
                   [transferJson, id](const httplib::Request&) { return std::pair<int, json>{200, transferJson(id)}; });
      for (const auto& [action, next] : std::map<std::string, std::string>{
               {"submit", "submitted"}, {"approve", "approved"}, {"dispatch", "in_transit"}, {"receive", "received"}}) {
        // The four steps of both transfers get a route each. A step sets its new status without
        // asking what the old one was, so the order of submit, approve, dispatch and receive is
        // kept by the window, which offers a step only when its turn has come.
        server.route("POST", "/api/warehouse/transfers/" + std::to_string(id) + "/" + action + "/",
                     [transfers, id, action, next](const httplib::Request&) {
                       std::lock_guard guard(transfers->lock);
                       transfers->status[id] = next;
                       return std::pair<int, json>{200, {{"message", "Transfer " + action + " recorded"}, {"status", next}}};
                     });
      }
    }
    answerCentralStoreAndShop2(server);
    server.answer("/api/workflows/instances/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", "55"}, {"definition_name", "Transfer approval"},
                                             {"current_state_name", "Approved"}, {"current_state_color", "green"},
                                             {"available_transitions", json::array()}}})}});

    ASSERT_NO_FATAL_FAILURE(openFromTheInventory(app, "Transfers"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Stock Transfers") && app.shows("2 transfers"); }, 10s))
        << "the transfers never showed";
    app.screenshot("list_1280");

    // Submit and approve are expected to be told in the server's own words, "Transfer submit
    // recorded". For dispatch and receive the window has words of its own, though the server
    // answers these two in the same way.
    const std::vector<std::pair<std::string, std::string>> steps{{"submit", "Transfer submit recorded"},
                                                                 {"approve", "Transfer approve recorded"},
                                                                 {"dispatch", "Items dispatched"},
                                                                 {"receive", "Transfer received"}};
    for (const auto& [action, said] : steps) {
      const std::string key = "transfer-" + action + "-1";
      // The button for a step shows only once the step before it has changed the status, so this
      // wait also confirms the previous round. Then come the question, the outcome, and the button
      // leaving, one after the other.
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key(key)); }, 10s)) << action << " never offered";
      app.click(find::key(key).first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("confirm-ok")); }, 10s)) << "no question for " << action;
      if (action == "submit") app.screenshot("submit_question");
      app.click(find::key("confirm-ok"));
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(said); }, 10s)) << "no outcome for " << action;
      ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key(key)); }, 10s)) << action << " still offered";
      // The device's list shows first, then the server's: the rows settle before the next click.
      app.settle(server);
    }
    // Transfer 2 is approved from the start, so its dispatch button stood in the list during all
    // four rounds. Its path having seen no request shows that the presses went to transfer 1.
    EXPECT_TRUE(server.requestsTo("/api/warehouse/transfers/2/dispatch/").empty());
    for (const auto& [action, said] : steps) {
      EXPECT_EQ(server.requestsTo("/api/warehouse/transfers/1/" + action + "/").size(), 1u) << action;
    }
    app.screenshot("received_1280");

    app.click(find::key("transfer-view-1").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Requested: 2 BOX -> 24 PCS") && app.shows("Timeline"); }, 10s))
        << "the details page never showed";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Transfer approval - Approved"); }, 10s)) << "no workflow card";
    app.screenshot("details_1280");
    // The page stands in the list's place: the sidebar stays beside it.
    {
      const auto page = app.all(find::key("transfer-details"));
      const auto sidebar = app.all(find::key("workspace-sidebar"));
      ASSERT_EQ(page.size(), 1u);
      ASSERT_FALSE(sidebar.empty());
      const ui::Rect bar = sidebar.front()->globalRect();
      // The left edge of the page has to lie at or beyond the right edge of the sidebar. If the
      // page were laid over the whole window its x would be smaller than that.
      EXPECT_GE(page.front()->globalRect().x, bar.x + bar.width) << "the page covers the sidebar";
    }
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Timeline") && app.shows("2 transfers"); }, 10s)) << "Escape kept the page";
    // An approved transfer's page offers its next step in its bar.
    app.click(find::key("transfer-view-2").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("transfer-details-action")); }, 10s)) << "no step on the page";
    EXPECT_TRUE(app.shows("Dispatch"));
    app.screenshot("details_step_1280");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("transfer-details")); }, 10s)) << "Escape kept the page";

    app.appearance(true);
    app.screenshot("list_dark");
    app.resize(460, 860);
    app.screenshot("list_compact_dark");
    app.click(find::key("transfer-view-2").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Requested: 2 BOX -> 24 PCS"); }, 10s));
    app.screenshot("details_compact_dark");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Requested: 2 BOX -> 24 PCS"); }, 10s));
    app.appearance(false);
    app.resize(1280, 720);
    app.settle();

    // Keyboard only: Tab reaches the dispatch of the approved transfer, Enter asks, Enter confirms.
    ASSERT_TRUE(tabUntilFocusInside(app, "transfer-dispatch-2")) << "Tab never reached the dispatch";
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Dispatch items for transfer TR-2026-0002?"); }, 10s));
    app.screenshot("keyboard_question");
    // The question is left with Escape, and the dispatch path of transfer 2 must still be without
    // a request. Opening the question from the keyboard sends nothing by itself.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Dispatch items for transfer TR-2026-0002?"); }, 10s));
    EXPECT_TRUE(server.requestsTo("/api/warehouse/transfers/2/dispatch/").empty()) << "a dismissed question dispatched";
  });
}

// The stock list is filtered to the low lines and cleared again, a line's details are opened and
// its counting unit changed from pieces to boxes, and the list is read again while compact
// re-reads bring lines without names or costs. Then come the dark and narrow layouts, the same
// sheet by keyboard, and a unit change whose answer is lost. The order matters: the change back to
// pieces needs the boxes set earlier.
TEST_F(AppWindowTest, TheStockLevelsInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("manage_stock");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const auto line = [](int id, const std::string& name, int warehouse, double onHand, bool low) {
      return json{{"id", id}, {"warehouse", warehouse}, {"warehouse_name", warehouse == 1 ? "Central Store" : "Shop 2"},
                  {"product", 40 + id}, {"product_name", name}, {"quantity_on_hand", onHand}, {"quantity_available", onHand},
                  {"quantity_reserved", 1}, {"average_cost", 1250}, {"is_low_stock", low}, {"unit_name", "Piece"},
                  {"unit_symbol", "pc"}, {"unit_category", "quantity"}, {"batch_number", "B-" + std::to_string(id)},
                  {"location_code", "A1"}, {"reorder_point", 10}};
    };
    // Tea with 4 and Salt with 0 are marked low against a reorder point of 10, and Sugar with 30
    // is not. The filter thus leaves two lines, and Sugar is the one whose absence and return are
    // watched.
    const std::vector<json> lines{line(1, "Sugar 1kg", 1, 30, false), line(2, "Tea 500g", 1, 4, true),
                                  line(3, "Salt 1kg", 2, 0, true)};
    server.route("GET", "/api/warehouse/stock-items/", [lines](const httplib::Request& req) {
      json results = json::array();
      for (const auto& l : lines) {
        if (req.has_param("low_stock") && !l["is_low_stock"].get<bool>()) continue;
        if (req.has_param("product") && req.get_param_value("product") != std::to_string(l["product"].get<int>())) continue;
        // The compact form of the downloads and re-reads: ids and quantities only.
        if (req.has_param("compact")) {
          // Leaves out names, units and cost on purpose. A window that stored such a line over the
          // full one would lose what it shows, and the checks on the names and costs after the
          // unit change are there to catch that.
          results.push_back({{"id", l["id"]}, {"warehouse", l["warehouse"]}, {"product", l["product"]},
                             {"quantity_on_hand", l["quantity_on_hand"]}, {"quantity_available", l["quantity_available"]},
                             {"quantity_reserved", l["quantity_reserved"]}});
          continue;
        }
        results.push_back(l);
      }
      return std::pair<int, json>{200, {{"count", results.size()}, {"next", nullptr}, {"results", results}}};
    });
    answerCentralStoreAndShop2(server);
    // The pack of 12 gives the line a second unit to be counted in. The unit dialog then offers
    // the piece at index 0 and the box at index 1, the numbers in the keys pressed below.
    server.answer("/api/products/41/",
                  {{"id", 41}, {"name", "Sugar 1kg"}, {"sku", "SUG-1"},
                   {"unit_details", {{"id", 1}, {"name", "Piece"}, {"code", "PC"}, {"symbol", "pc"}, {"category", "quantity"}}},
                   {"pack_sizes", json::array({{{"id", 3}, {"unit_id", 6}, {"unit_name", "Box"}, {"unit_symbol", "bx"},
                                                {"unit_category", "packaging"}, {"quantity", 12}}})}});
    server.route("POST", "/api/warehouse/stock-items/counting-unit/",
                 [](const httplib::Request&) { return std::pair<int, json>{200, {{"ok", true}}}; });

    ASSERT_NO_FATAL_FAILURE(openFromTheInventory(app, "Stock Levels"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Stock Management") && app.shows("3 products"); }, 10s))
        << "the stock screen never showed";
    app.screenshot("grid_1280");

    app.click(find::key("stock-filters"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Low Stock Only"); }, 10s));
    // How many reads there were before the filter was pressed. The search for the filter's
    // parameter starts at this position, so reads made earlier by the page or the sidebar are left
    // out.
    const std::size_t unfiltered = server.requestsTo("/api/warehouse/stock-items/").size();
    app.click(find::key("stock-low-filter"));
    // The device's copy fills the list first and the server's page follows: the list has its server page
    // once the loading mark is gone.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("2 products") && !app.shows("Sugar 1kg") && !app.shows(find::key("stock-loading")); },
                              10s))
        << "the low-stock filter";
    // Other readers of the stock (the sidebar's low-stock count) may ask after the list: one request since the
    // press carries the filter.
    const auto reads = server.requestsTo("/api/warehouse/stock-items/");
    EXPECT_TRUE(std::any_of(reads.begin() + static_cast<std::ptrdiff_t>(unfiltered), reads.end(),
                            [](const auto& read) { return read.params.count("low_stock") == 1; }));
    app.screenshot("low_stock_1280");
    app.click(find::key("stock-clear-filters"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("3 products") && app.shows("Sugar 1kg") && !app.shows(find::key("stock-loading")); },
                              10s))
        << "clearing the filters";
    // The row is pressed in a list at rest: the sidebar's count may still be read and laid out again after
    // the list.
    ASSERT_TRUE(app.settle(server, 10s)) << "the stock list never came to rest";

    app.click(find::key("stock-line-1"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Counted here in Piece") && app.shows("Additional Information"); }, 10s))
        << "the details sheet never showed";
    app.screenshot("details_1280");
    app.click(find::key("stock-details-change-unit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Count Sugar 1kg at Central Store in"); }, 10s)) << "no unit dialog";
    app.screenshot("unit_dialog_1280");
    app.click(find::key("counting-unit-1"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Central Store now counts Sugar 1kg in box"); }, 10s)) << "no unit saved";
    EXPECT_EQ(server.requestsTo("/api/warehouse/stock-items/counting-unit/").size(), 1u);
    // 30 pieces in boxes of 12 are 2 boxes, 24 pieces, with 6 left over. The amount on the server
    // has not changed; it is the wording that follows the new unit.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("2 boxes 6 pieces")); }, 10s)) << "the unit never showed";
    app.screenshot("counted_in_boxes_1280");
    // The list read again from the device after the change keeps every line's names and cost, whatever
    // compact re-reads of the lines stored meanwhile.
    for (const char* shown : {"Sugar 1kg", "Tea 500g", "Salt 1kg"}) EXPECT_TRUE(app.shows(shown)) << shown;
    EXPECT_EQ(app.all(find::text("MK 1,250.00")).size(), 3u) << "a line lost its cost";
    // Looks for at least one compact read in the whole test. If there had been none, the names and
    // costs staying in place would prove nothing about lines stored from such a read.
    const auto allReads = server.requestsTo("/api/warehouse/stock-items/");
    EXPECT_TRUE(std::any_of(allReads.begin(), allReads.end(), [](const auto& read) { return read.params.count("compact") > 0; }))
        << "no compact read of the lines happened";

    app.appearance(true);
    app.click(find::key("stock-view"));
    app.screenshot("list_dark");
    app.resize(460, 860);
    app.screenshot("list_compact_dark");
    app.click(find::key("stock-line-3"));
    // Salt has 0 on hand, and the sheet may show this as out of stock or by its unit line. Either
    // text tells that the sheet is open, which is all that is needed before the picture.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Out of Stock") || app.shows("Counted here in Piece"); }, 10s));
    app.screenshot("details_compact_dark");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("stock-details-close")); }, 10s)) << "Escape kept the sheet";
    app.appearance(false);
    app.resize(1280, 720);
    app.settle();

    // Keyboard only: Tab reaches a line, Enter opens its sheet, Escape closes it.
    ASSERT_TRUE(tabUntilFocusInside(app, "stock-line-2")) << "Tab never reached a line";
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("stock-details-close")); }, 10s)) << "Enter opened no sheet";
    app.screenshot("keyboard_sheet");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("stock-details-close")); }, 10s));

    // A unit change whose answer is lost waits on the device: it is said as kept there, not as done.
    server.loseAnswers("POST", "/api/warehouse/stock-items/counting-unit/", [](const httplib::Request&) {});
    app.click(find::key("stock-line-1"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("stock-details-change-unit")); }, 10s)) << "the details sheet never showed";
    app.click(find::key("stock-details-change-unit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Count Sugar 1kg at Central Store in"); }, 10s)) << "no unit dialog";
    app.click(find::key("counting-unit-0"));
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Saved on this device. It will sync when you are back online."); }, 10s))
        << "the unit change kept on the device was not said as kept";
    // The words for a finished change must not show, or the user would believe that the server has
    // it. Index 0 is the piece, so this would be the message if the change had been taken as done.
    EXPECT_FALSE(app.shows("Central Store now counts Sugar 1kg in piece")) << "the unit change kept on the device was said as done";
    app.screenshot("unit_answer_lost");
  });
}

// Offline, two transfers of tea from Central Store to Shop 2, of one box and of two; back online the server
// refuses both. The sync issues page tells them apart by what each moves, so the user knows which is which
// before discarding one.
TEST_F(AppWindowTest, TwoRefusedTransfersAreToldApartOnTheSyncIssuesPage) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("manage_stock");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/warehouse/transfers/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    // Refuses each transfer for good with a 400 and the same words. As the reason is no help in
    // telling the two apart, the page has to do so by what each transfer moves.
    server.route("POST", "/api/warehouse/transfers/", [](const httplib::Request&) {
      return std::pair<int, json>{400, {{"detail", "Shop 2 does not take transfers today"}}};
    });
    answerCentralStoreAndShop2(server);
    answerTeaInBoxesAtCentralStore(server);

    ASSERT_NO_FATAL_FAILURE(openFromTheInventory(app, "Transfers"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("transfers-new")); }, 10s)) << "no New Transfer button";
    // Taken offline after the page and its button are there, so the lists of warehouses had the
    // chance to be read. From here to the second switch nothing is sent, and both transfers are
    // made from what is on the device.
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
    for (const char* boxes : {"1", "2"}) {
      SCOPED_TRACE(boxes);
      app.click(find::key("transfers-new").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Stock Transfer") && app.shows("No items added"); }, 10s)) << "no sheet";
      ASSERT_NO_FATAL_FAILURE(pickStockToTransfer(app, "Tea 500g"));
      app.click(find::key("transfer-item-quantity").first());
      // The quantity starts at 1, so one Backspace empties the field before the number is typed.
      // Without it "2" would make 12 or 21 boxes.
      app.press(GDK_KEY_BackSpace);
      app.type(boxes);
      // The comparison is made through std::string, since comparing two `const char*` would
      // compare addresses and not the text. One box gives 12 pieces and two give 24; the preview
      // has to show this before the line is added.
      const std::string pieces = std::string("Stock deducted: ") + (boxes == std::string("1") ? "12" : "24") + " pcs";
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(pieces); }, 10s)) << "no preview";
      app.click(find::key("transfer-item-add").first());
      ASSERT_TRUE(app.spinUntil([&] { return !app.shows("No items added"); }, 10s)) << "the line was not added";
      app.click(find::key("create-transfer-create").first());
      app.waitUntil([&] { return !app.shows("New Stock Transfer"); }, "the transfer to be kept on the device");
    }
    // Nothing may have been posted while the window was offline. It makes the two failures counted
    // below come from the sync and not from the moment the sheets were saved.
    EXPECT_TRUE(server.requestsTo("POST", "/api/warehouse/transfers/").empty()) << "a transfer went out while offline";

    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    // The wait is longer than elsewhere, as both transfers have to be sent, refused and counted
    // first. Coming back online starts it; the count of 2 says that neither was dropped nor joined
    // with the other.
    app.waitUntil([&] { return app.shows("2 failed"); }, "the two refused transfers to count as failed", 60s);
    appRouterOf(app).go("/sync-issues");
    app.waitUntil([&] {
      return app.shows("Needs attention (2)") && app.shows("Move 12 Tea 500g from Central Store to Shop 2") &&
             app.shows("Move 24 Tea 500g from Central Store to Shop 2");
    }, "each refused transfer to say what it moves");
    app.settle(server);
    app.screenshot("two_refused_transfers");
  });
}

// "New Transfer" opens the create sheet: two boxes of a 12-pack leave as 24 pieces and are counted in boxes
// at the destination; the sheet in dark mode and compact, keyboard Escape closes the dialog, then the sheet;
// a refusal keeps the sheet, and a transfer whose answer is lost is recorded once.
TEST_F(AppWindowTest, TheNewTransferSheetInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("manage_stock");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto created = std::make_shared<std::vector<json>>();
    auto lock = std::make_shared<std::mutex>();
    server.route("GET", "/api/warehouse/transfers/", [created, lock](const httplib::Request&) {
      std::lock_guard guard(*lock);
      return std::pair<int, json>{200, {{"count", created->size()}, {"next", nullptr}, {"results", *created}}};
    });
    // The first create is refused; the second is recorded but answered with a 502.
    auto answers = std::make_shared<std::atomic<int>>(0);
    server.route("POST", "/api/warehouse/transfers/", [created, lock, answers](const httplib::Request& req) {
      // Numbers the requests from 0 in the order they arrive. The first is refused and leaves
      // nothing behind, the second is stored and then answered 502, and those after it are either
      // known by their key or stored as new.
      const int answer = answers->fetch_add(1);
      if (answer == 0) return std::pair<int, json>{400, {{"detail", "Shop 2 does not take transfers today"}}};
      std::lock_guard guard(*lock);
      // A create sent again under its key is answered with its first record.
      for (const auto& made : *created) {
        // The third request carries the key of the second, finds its record and gets it back with
        // 201. That is why the list ends with TR-2026-0900 alone; under a new key the transfer
        // would be stored again as 0901.
        if (made["key"] == req.get_header_value("X-Idempotency-Key")) return std::pair<int, json>{201, made};
      }
      json transfer = json::parse(req.body);
      transfer["key"] = req.get_header_value("X-Idempotency-Key");
      // The ids and numbers follow how many transfers are stored: the first is 900 and a second
      // would be 901. The checks below use these numbers to tell one record from two.
      transfer["id"] = 900 + static_cast<int>(created->size());
      transfer["transfer_number"] = "TR-2026-0" + std::to_string(900 + created->size());
      transfer["status"] = "draft";
      transfer["source_warehouse"] = 1;
      transfer["destination_warehouse"] = 2;
      transfer["created_at"] = "2026-12-05T09:30:00";
      // The create names the goods by `product_id`, while the lists read `product`. Each line is
      // filled in so that the stored transfer can be listed in the form the window reads.
      for (auto& item : transfer["items"]) {
        item["transfer"] = transfer["id"];
        item["product"] = item["product_id"];
      }
      created->push_back(transfer);
      if (answer == 1) return std::pair<int, json>{502, {{"detail", "Bad gateway"}}};
      return std::pair<int, json>{201, transfer};
    });
    answerCentralStoreAndShop2(server);
    answerTeaInBoxesAtCentralStore(server);

    ASSERT_NO_FATAL_FAILURE(openFromTheInventory(app, "Transfers"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("transfers-new")); }, 10s)) << "no New Transfer button";
    app.click(find::key("transfers-new").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Stock Transfer") && app.shows("No items added"); }, 10s)) << "no sheet";
    app.screenshot("new_transfer_1280");

    // From Central Store to Shop 2, a box of tea picked in the add-stock dialog.
    const auto pickABoxOfTea = [&] {
      ASSERT_NO_FATAL_FAILURE(pickStockToTransfer(app, "Tea 500g"));
      // The line starts with a quantity of 1 box, so the preview says 12 pieces before anything is
      // typed. It shows that the stock's pack is known, which the typed 2 then builds on: 2 boxes
      // are 24 pieces.
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Stock deducted: 12 pcs"); }, 10s)) << "no preview";
    };
    ASSERT_NO_FATAL_FAILURE(pickABoxOfTea());
    app.click(find::key("transfer-item-quantity").first());
    app.press(GDK_KEY_BackSpace);
    app.type("2");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Stock deducted: 24 pcs") && app.shows("Destination receives: 2 box"); }, 10s));
    app.screenshot("add_stock_1280");
    app.click(find::key("transfer-item-add").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Transfer 2 box -> 2 box (24 pcs deducted)"); }, 10s)) << "the line was not added";

    app.appearance(true);
    app.screenshot("new_transfer_dark");
    app.resize(460, 860);
    app.screenshot("new_transfer_compact_dark");
    app.click(find::key("create-transfer-add-item").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Add stock to transfer"); }, 10s));
    app.screenshot("add_stock_compact_dark");
    // Two things are open, the dialog on top of the sheet, and one Escape may close only the
    // dialog. The sheet with its line has to be there afterwards, as it is saved in the next
    // steps.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Add stock to transfer"); }, 10s)) << "Escape kept the dialog";
    EXPECT_TRUE(app.shows("New Stock Transfer")) << "Escape on the dialog closed the sheet too";
    app.appearance(false);
    app.resize(1280, 720);

    // A refusal is said where the create was pressed, and the sheet keeps its line.
    app.click(find::key("create-transfer-create").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Shop 2 does not take transfers today")); }, 10s))
        << "the refusal was never said";
    app.settle(server);
    app.screenshot("create_refused");
    EXPECT_TRUE(app.shows("Transfer 2 box -> 2 box (24 pcs deducted)")) << "the refusal lost the sheet's line";
    const auto said = app.all(find::textContaining("Shop 2 does not take transfers today"));
    // Being in the page is not enough, since the message could lie beneath the sheet. The test
    // asks whether its centre can be reached from the top, and checks first that a message was
    // found, so `front()` is not called on an empty list.
    EXPECT_TRUE(!said.empty() && app.reaches(*said.front(), said.front()->globalRect().center()))
        << "the refusal is said under the sheet, out of sight";

    // A 502 after the server recorded it: the sheet keeps its line and says it may have been recorded; the
    // next press goes under that key and is answered with the one record.
    const auto posts = [&] { return server.requestsTo("POST", "/api/warehouse/transfers/"); };
    app.click(find::key("create-transfer-create").first());
    app.waitUntil([&] { return app.shows(find::textContaining("It may have been recorded")); },
                  "the sheet to say the transfer may have been recorded");
    app.screenshot("create_unknown");
    EXPECT_TRUE(app.shows("Transfer 2 box -> 2 box (24 pcs deducted)")) << "the unknown outcome lost the sheet's line";
    app.click(find::key("create-transfer-create").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Transfer created successfully"); }, 10s)) << "not created";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("TR-2026-0900"); }, 10s)) << "the list did not reload";
    // The three requests are the refused one, the one answered 502 and its repeat. The ASSERT
    // comes before the indexing below; the key is compared between the last two, which are the
    // same transfer sent twice.
    ASSERT_EQ(posts().size(), 3u);
    EXPECT_FALSE(posts()[1].header("X-Idempotency-Key").empty());
    EXPECT_EQ(posts()[2].header("X-Idempotency-Key"), posts()[1].header("X-Idempotency-Key")) << "the same transfer went under a new key";
    EXPECT_FALSE(app.shows("TR-2026-0901")) << "the server holds the transfer twice";
    const json item = json::parse(posts()[2].body)["items"][0];
    // The 2 boxes leave as 24 pieces, the source's own unit, while the destination counts them in
    // unit 2, the box. Sending 2 in place of 24 would move two pieces.
    EXPECT_EQ(item["quantity_requested"], 24.0);
    EXPECT_EQ(item["destination_unit_id"], 2);
    app.screenshot("created_1280");

    // Keyboard: the sheet opens again and Escape closes it with nothing sent.
    app.click(find::key("transfers-new").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Stock Transfer"); }, 10s));
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("New Stock Transfer"); }, 10s)) << "Escape kept the sheet";

    // A transfer the server records and whose answer is lost waits on the device under its key; the sync
    // sends it again under that key and the list ends with the server's one transfer, not the device's too.
    auto records = std::make_shared<KeyedRecords>();
    server.loseAnswers("POST", "/api/warehouse/transfers/", [records](const httplib::Request& request) { records->take(request); });
    app.click(find::key("transfers-new").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Stock Transfer") && app.shows("No items added"); }, 10s));
    ASSERT_NO_FATAL_FAILURE(pickABoxOfTea());
    app.click(find::key("transfer-item-add").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Transfer 1 box -> 1 box (12 pcs deducted)"); }, 10s));
    app.click(find::key("create-transfer-create").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Transfer saved on this device - it syncs when you are back online"); }, 15s))
        << "the lost answer was not kept on the device";
    app.settle(server);
    app.screenshot("transfer_answer_lost");
    EXPECT_EQ(records->count(), 1u);
    server.keepAnswers("POST", "/api/warehouse/transfers/");
    // Three requests went before, the lost one is the fourth, and the sync has to bring at least a
    // fifth. "1 pending" is what the switch shows while the one transfer waits on the device.
    ASSERT_NO_FATAL_FAILURE(syncNow(app, "1 pending", [&] { return posts().size() >= 5; }));
    app.click(find::key("transfers-refresh").first());
    app.settle(server);
    app.screenshot("transfer_synced");
    std::vector<std::string> keys;
    for (auto& request : server.requestsTo("POST", "/api/warehouse/transfers/")) keys.push_back(request.header("X-Idempotency-Key"));
    ASSERT_GE(keys.size(), 5u) << "the lost transfer was not sent again";
    EXPECT_FALSE(keys[3].empty());
    // Index 3 is the request whose answer was lost, and whatever follows is the same transfer sent
    // again. The sync may have tried more than once, so all later ones are compared and not just
    // the fifth.
    for (std::size_t i = 4; i < keys.size(); ++i) EXPECT_EQ(keys[i], keys[3]) << "the sync sent the lost transfer under another key";
    EXPECT_EQ(records->count(), 1u) << "the server holds the lost transfer twice";
    EXPECT_TRUE(app.shows("TR-2026-0901")) << "the list does not show the server's transfer";
    EXPECT_FALSE(app.shows(find::textContaining("OFFLINE-"))) << "the list keeps the device's copy beside the server's";
  });
}

// The waste records from the sidebar in a real window: paged with the keyboard, filtered by source and
// cleared, left with Escape; and the warehouse products export from the detail's Export action, saved
// through the save dialog, at 1280x720, a compact width and in dark mode.
TEST_F(AppWindowTest, TheWasteRecordsAndTheProductsExportInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("export_product");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // Two pages of three records each, and `has_more` says whether another follows; there is no
    // `next` here. The names hold page and place, so "Milk batch 2.1" can have come from the
    // second page only. Asking for the packaging source gives an empty answer.
    server.route("GET", "/api/warehouse/waste-records/", [](const httplib::Request& req) {
      const int page = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
      if (req.has_param("source") && req.get_param_value("source") == "packaging") {
        return std::pair<int, json>{200, {{"count", 0}, {"results", json::array()}, {"has_more", false}}};
      }
      json results = json::array();
      for (int n = 1; n <= 3; ++n) {
        // The three records differ in their cost: the second has none, the third is marked as
        // estimated, and the first is plain. The second is the one opened below, where the empty
        // cost has to be said in words.
        results.push_back({{"product", "Milk batch " + std::to_string(page) + "." + std::to_string(n)}, {"reason", "Expired"},
                           {"quantity", "1234.5678"}, {"unit", "l"}, {"cost", n == 2 ? "" : "1500"},
                           {"cost_estimated", n == 3}, {"source", "stock"}, {"warehouse", "Central Store"},
                           {"occurred_at", "2026-12-20T09:30:00Z"}, {"recorded_by", "Ann Banda"}, {"reference", "ADJ-9"},
                           {"accounting_status", "posted"}, {"journal_number", "JV-12"}, {"notes", "Cold room failed"}});
      }
      return std::pair<int, json>{200, {{"count", 6}, {"results", results}, {"has_more", page < 2}}};
    });
    server.answer("/api/warehouse/warehouses/1/", {{"id", 1}, {"name", "Central Store"}, {"code", "WH-1"}, {"is_active", true},
                                                   {"is_default", true}, {"warehouse_type", "main"}});
    server.answer("/api/warehouse/warehouses/", {{"count", 1}, {"next", nullptr},
                                                 {"results", json::array({{{"id", 1}, {"name", "Central Store"}, {"code", "WH-1"},
                                                                           {"is_active", true}, {"is_default", true}}})}});
    // Two stock lines for the same product, one of them at a location. The export has to join them
    // into one row with 12.5 + 2.5 = 15, which is why the message speaks of 1 product.
    server.answer("/api/warehouse/stock-items/",
                  {{"count", 2}, {"next", nullptr},
                   {"results", json::array({{{"id", 501}, {"warehouse", 1}, {"product", 42}, {"product_name", "Sugar 1kg"},
                                             {"quantity_on_hand", 12.5}, {"average_cost", 900}},
                                            {{"id", 502}, {"warehouse", 1}, {"product", 42}, {"product_name", "Sugar 1kg"},
                                             {"quantity_on_hand", 2.5}, {"location", 3}}})}});
    server.answer("/api/products/42/", {{"id", 42}, {"name", "Sugar 1kg"}, {"selling_price", 1500}, {"cost_price", 900}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    const std::string before = router->location();
    app.click(find::text("INVENTORY"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Waste Records"); }, 10s)) << "the inventory group has no Waste Records";
    app.reveal(find::text("Waste Records").last());  // below the fold at 720
    app.click(find::text("Waste Records").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Milk batch 1.1") && app.shows("Page 1 \u00b7 6 records"); }, 10s))
        << "the waste records never showed";
    app.screenshot("waste_1280");
    app.click(find::text("Milk batch 1.2"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Cost unavailable"); }, 5s)) << "the record did not open";
    app.screenshot("waste_opened");

    // Keyboard only: Tab reaches the next-page button and Enter pages.
    const auto onNext = [&] {
      const ui::FocusNode* node = app.engine().focus().primaryFocus();
      const auto next = app.all(find::key("waste-next"));
      return node && node->element() && !next.empty() && next.front()->globalRect().contains(node->element()->globalRect().center());
    };
    for (int step = 0; step < 60 && !onNext(); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(onNext()) << "Tab never reached the next page";
    app.press(GDK_KEY_Return);
    app.spinUntil([&] { return app.shows("Milk batch 2.1"); }, 5s);
    ASSERT_TRUE(app.shows("Milk batch 2.1")) << "the keyboard did not reach the next page";
    app.screenshot("waste_keyboard_page_2");

    app.click(find::key("waste-source").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Packaging"); }, 5s));
    app.click(find::text("Packaging").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("No waste records for these filters."); }, 10s)) << "no empty state";
    app.screenshot("waste_empty_filter");
    app.click(find::text("Clear filters"));
    // The records come back without the source filter. From this point no filter is set, which the
    // check after the date picker relies on when it expects no button for clearing.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Milk batch 1.1"); }, 10s)) << "clearing did not reload";

    // The date picker left with Escape changes nothing.
    app.click(find::key("waste-dates").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Select dates"); }, 5s)) << "no date picker";
    app.screenshot("waste_date_picker");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Select dates"); }, 5s)) << "Escape kept the date picker";
    // The field still has its first wording and there is nothing to clear, so leaving the picker
    // did not set a range. A range would have changed the wording and brought the clear button up.
    EXPECT_TRUE(app.shows("Filter by date"));
    EXPECT_FALSE(app.shows("Clear filters"));

    app.screenshot("waste_" + app.appearance(true));
    app.resize(460, 860);
    app.screenshot("waste_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.settle();

    // The export from the warehouse's detail, with stock, saved through the dialog.
    router->go("/warehouse/warehouses/1");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Warehouse Details") && app.shows("Sugar 1kg"); }, 10s)) << "no detail";
    app.click(find::key("warehouse-export").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Include stock quantities?"); }, 5s)) << "no export question";
    app.screenshot("export_question");
    // Leaving the question is tried first, with no acceptor waiting for a save dialog. No export
    // may start from it, so the words for preparing one must not show.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Include stock quantities?"); }, 5s)) << "Escape kept the question";
    EXPECT_FALSE(app.shows("Preparing product export..."));
    const fs::path folder = testDir() / "e2e_warehouse_export";
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
      SaveDialogAcceptor acceptor(folder);
      app.click(find::key("warehouse-export").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("With stock"); }, 5s));
      app.click(find::key("export-with-stock"));
      EXPECT_TRUE(app.spinUntil([&] { return app.shows("Exported 1 product. The file can be imported in Products > Import."); }, 20s))
          << "the export was never saved";
      app.screenshot("export_saved");
      // Asserted before the first name is taken, since taking it from an empty set is not allowed.
      // One file also means that the question left with Escape saved nothing later on.
      ASSERT_EQ(acceptor.saved().size(), 1u);
      const std::string name = *acceptor.saved().begin();
      // Compares the start of the name alone, where the blank of Central Store has become an
      // underscore. What follows the prefix is not looked at.
      EXPECT_EQ(name.rfind("Central_Store_products_", 0), 0u) << name;
      std::ifstream file(folder / name, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
      const docs::Workbook book = docs::readXlsx(bytes);
      ASSERT_EQ(book.sheets.size(), 1u);
      // Row 0 holds the headings, and column 8, counted from 0, is the stock. It is in the file
      // because the choice with stock was pressed. The sum 15 in row 1 shows that both stock lines
      // were added up.
      EXPECT_EQ(book.sheets[0].cell(0, 8).text(), "stock_quantity");
      EXPECT_EQ(book.sheets[0].cell(1, 8).number(), 15);
    }
    fs::remove_all(folder);
    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Warehouse Details"); }, 10s));
  });
}

}  // namespace

// The stock transfers of one business (kept on the device), switched away from and signed out of inside the
// list: each business lists its own transfers only, never the device's copy of the other's.
TEST_F(AppWindowTest, TheStockTransfersSwitchedAwayFromOrSignedOutOfShowNoTransferOfTheBusinessLeft) {
  // Runs without a stored session, since this test is about signing in, switching and signing out.
  // The right to the stock pages is therefore given on the server and not in a session.
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"manage_stock"});
    server.route("GET", "/api/warehouse/transfers/", [](const httplib::Request& request) {
      // The business is read from the header of the request, so the same path gives each its own
      // transfer under its own id and number. A list kept on the device from the other business
      // would show the wrong number.
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      const json one{{"id", acme ? 11 : 12}, {"transfer_number", acme ? "TR-ACME-0011" : "TR-SHOP-0012"}, {"source_warehouse", 1},
                     {"source_warehouse_name", "Central Store"}, {"destination_warehouse", 2}, {"destination_warehouse_name", "Shop 2"},
                     {"status", "draft"}, {"created_at", "2026-12-05T09:30:00"}, {"items", json::array()}};
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({one})}}};
    });
    switchAwayAndSignOut(app, server, "/warehouse/transfers", "stock_transfers", "TR-ACME-0011", "TR-SHOP-0012");
  });
}

namespace {

// Take `id` ("ST-" and the id) of Main in progress with `items`, listed alone; completed when asked and then
// reported as `report` says.
void serveATakeInProgress(AccountServer& server, int id, const json& items, const json& report) {
  // Sets up all that a take needs between opening and report, apart from the counting itself: how
  // a count is answered differs between the tests, which add that route themselves.
  const std::string number = "ST-" + std::to_string(id);
  const json takes = json::array({{{"id", id}, {"take_number", number}, {"status", "in_progress"}, {"warehouse", 3},
                                   {"warehouse_name", "Main"}, {"created_at", "2026-03-05T08:00:00Z"}, {"items", items}}});
  // The take is listed as in progress on each read, also after it was completed. Reading the list
  // again therefore does not end the take, which the test with the lost completion needs to come
  // back to it.
  server.route("GET", "/api/warehouse/stock-takes/", [takes](const httplib::Request&) {
    return std::pair{200, json{{"count", 1}, {"next", nullptr}, {"results", takes}}};
  });
  const std::string path = "/api/warehouse/stock-takes/" + std::to_string(id) + "/";
  server.route("POST", path + "complete/", [id, number](const httplib::Request&) {
    return std::pair{200, json{{"id", id}, {"warehouse", 3}, {"take_number", number}, {"status", "completed"}}};
  });
  // Works on a copy, into which the number and the warehouse are put over whatever the caller
  // gave. A test that does not look at the report can pass an empty object, and it must be an
  // object for `update` to work.
  json full = report;
  full.update({{"take_number", number}, {"warehouse", 3}, {"warehouse_name", "Main"}});
  server.answer(path + "report/", full);
}

}  // namespace

// A stock take counted with the keyboard alone: the take opened from its card, each line from its row, a
// count that does not read (a comma where the business writes decimals with a point) refused with nothing
// sent, Escape leaving the count dialog with nothing sent, a count the server fails with a 5xx kept in
// the dialog and sent again by Enter, a note typed and saved from its button, and the take completed from
// its question. Light and dark, 1280 and compact.
TEST_F(AppWindowTest, AStockTakeIsCountedByKeyboardAloneAndRefusesACountThatDoesNotRead) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("manage_stock");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const json items = json::array({{{"id", 701}, {"product", 7}, {"product_name", "Tea"}, {"product_sku", "TEA"}, {"system_quantity", 10}},
                                    {{"id", 702}, {"product", 8}, {"product_name", "Sugar"}, {"product_sku", "SUG"}, {"system_quantity", 4}}});
    serveATakeInProgress(server, 70, items,
                         {{"adjusted", true},
                          {"summary", {{"counted", 2}, {"matched", 1}, {"short", 1}, {"over", 0}, {"net_value", -500}}},
                          {"lines", json::array({{{"id", 1}, {"name", "Sugar"}, {"system", 4}, {"counted", 2.5}, {"variance", -1.5},
                                                  {"variance_value", -500}, {"kind", "short"}}})}});
    auto counts = std::make_shared<std::atomic<int>>(0);
    server.route("POST", "/api/warehouse/stock-takes/70/record_count/", [counts](const httplib::Request& req) {
      // The first count fails with 500 and is not recorded; all later ones are echoed. It counts
      // requests and not lines, so the test has to make sure that the first one sent is the one
      // for Tea.
      if (++*counts == 1) return std::pair{500, json{{"detail", "Internal server error"}}};
      const json body = json::parse(req.body, nullptr, false);
      return std::pair{200, json{{"id", body.value("item_id", json())}, {"counted_quantity", body.value("counted_quantity", json())},
                                 {"is_counted", true}}};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/warehouse/stock-takes");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("ST-70"); }, 10s)) << "the stock takes never showed";
    app.settle();
    auto recordCounts = [&] { return server.requestsTo("POST", "/api/warehouse/stock-takes/70/record_count/").size(); };

    // The take opens from its card by Tab and Enter.
    ASSERT_TRUE(tabUntilFocusInside(app, "stock-take-card-70")) << "Tab never reaches the stock take's card";
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Progress: 0 / 2"); }, 5s)) << "Enter on the card did not open the take for counting";
    app.screenshot("sheet_by_keyboard");

    // A line's count dialog opens from its row; the field takes the keys at once.
    auto countLineByKeyboard = [&](const std::string& line, const std::string& title) {
      ASSERT_TRUE(tabUntilFocusInside(app, "stock-take-line-" + line, 40)) << "Tab never reaches the line " << line;
      app.press(GDK_KEY_Return);
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(title); }, 5s)) << "Enter on the line opened no count dialog";
      // The field has to hold the focus before the helper returns, as the callers type straight
      // away without a click. Keys sent before that would be lost or go to the sheet behind.
      ASSERT_TRUE(app.spinUntil([&] { return focusInside(app, "stock-take-count-quantity"); }, 5s))
          << "the count dialog's quantity does not take the keys";
    };
    ASSERT_NO_FATAL_FAILURE(countLineByKeyboard("701", "Count: Tea"));

    // "1,5" does not read where "," groups thousands: refused in the dialog, nothing sent, never 0.
    app.type("1,5", kPersonTyping);
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Enter the quantity you counted (0 or more)."); }, 5s))
        << "a count that does not read was not refused";
    app.settle(server);
    // Read as a thousands mark the comma could make 15 out of "1,5", and read as nothing it could
    // make 0. Neither may reach the server: the count is refused before a request is made, and the
    // dialog stays for correcting it.
    EXPECT_EQ(recordCounts(), 0u) << "a count that does not read was sent";
    EXPECT_TRUE(app.shows("Count: Tea")) << "the refused count closed the dialog";
    app.screenshot("count_refused");

    // Escape leaves the dialog; nothing is sent and the line stays uncounted.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Count: Tea"); }, 5s)) << "Escape left the count dialog open";
    app.settle(server);
    EXPECT_EQ(recordCounts(), 0u) << "Escape sent the count";
    // The progress has not moved, so Tea is still uncounted after a refused count and an Escape.
    // The next opening of the line is therefore still a first count and not a correction.
    EXPECT_TRUE(app.shows("Progress: 0 / 2"));

    // A 5xx keeps the dialog and the count; Enter sends the same count again.
    ASSERT_NO_FATAL_FAILURE(countLineByKeyboard("701", "Count: Tea"));
    app.type("12", kPersonTyping);
    app.press(GDK_KEY_Return);
    // The request and the message are waited for together. With the request alone the answer might
    // not be back yet, and the checks on what the dialog kept would come too early.
    ASSERT_TRUE(app.spinUntil([&] { return recordCounts() == 1 && app.shows(find::key("stock-take-count-error")); }, 10s))
        << "the server's failure was not said in the dialog";
    EXPECT_TRUE(app.shows("Count: Tea")) << "the failed count closed the dialog";
    EXPECT_EQ(keyedFieldText(app, "stock-take-count-quantity"), "12") << "the failed count lost what was typed";
    EXPECT_TRUE(app.shows("Progress: 0 / 2")) << "a count the server failed shows as counted";
    app.screenshot("count_server_error");
    // The focus has to be back in the field before Enter is pressed again, since it is Enter in
    // the field that saves. No digit is typed a second time: the 12 still standing there is what
    // is sent.
    ASSERT_TRUE(app.spinUntil([&] { return focusInside(app, "stock-take-count-quantity"); }, 5s)) << "the failure took the keys away";
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Progress: 1 / 2"); }, 10s)) << "the count sent again was not kept";
    {
      const auto sent = server.requestsTo("POST", "/api/warehouse/stock-takes/70/record_count/");
      ASSERT_EQ(sent.size(), 2u);
      EXPECT_EQ(json::parse(sent[1].body), (json{{"item_id", 701}, {"counted_quantity", 12.0}, {"notes", ""}}));
    }

    // Sugar: "2.5" and a note, then Tab to the save button and Enter.
    ASSERT_NO_FATAL_FAILURE(countLineByKeyboard("702", "Count: Sugar"));
    app.type("2.5", kPersonTyping);
    // Tab passes the field's clear button on its way to the note.
    tabUntil(app, "stock-take-count-notes", 4);
    ASSERT_TRUE(focusInside(app, "stock-take-count-notes")) << "Tab never reaches the note";
    app.type("two bags torn", kPersonTyping);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Difference: -1.5"); }, 5s));
    app.screenshot("count_dialog_" + app.appearance(true));
    app.resize(420, 800);
    app.screenshot("count_dialog_compact_dark");
    // Asks for texts that do not fit, within the dialog only. It is done at 420 wide, where the
    // difference and the note both have to find room; the window is then put back for the
    // remaining steps.
    EXPECT_TRUE(cutShortTexts(app, "stock-take-count-dialog").empty()) << "the count dialog is cut short at a compact width";
    app.resize(1280, 720);
    app.appearance(false);
    ASSERT_FALSE(tabUntil(app, "stock-take-count-save", 6).empty());
    ASSERT_TRUE(focusInside(app, "stock-take-count-save")) << "Tab never reaches Save count";
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Progress: 2 / 2"); }, 10s)) << "the second count was not kept";
    // `back()` is the last count sent, which is the one for Sugar. Number and note go in one
    // request, with the 2.5 as a number and the note exactly as typed.
    EXPECT_EQ(json::parse(server.requestsTo("POST", "/api/warehouse/stock-takes/70/record_count/").back().body),
              (json{{"item_id", 702}, {"counted_quantity", 2.5}, {"notes", "two bags torn"}}));

    // Completed from its question, by keyboard, once.
    ASSERT_TRUE(tabUntilFocusInside(app, "active-stock-take-complete", 40)) << "Tab never reaches Complete";
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Complete Stock Take") && app.shows(find::key("stock-take-complete-adjust")); }, 5s))
        << "Enter on Complete asked no question";
    app.screenshot("complete_question");
    // At most six presses, so the focus has to move among the buttons of the question. If Tab went
    // on through the sheet behind it, the choice would not be reached in time.
    ASSERT_TRUE(tabUntilFocusInside(app, "stock-take-complete-adjust", 6)) << "Tab never reaches Complete and adjust stock";
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("stock-take-report")); }, 20s)) << "the report did not open after completion";
    const auto completions = server.requestsTo("POST", "/api/warehouse/stock-takes/70/complete/");
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(json::parse(completions[0].body), (json{{"create_adjustments", true}}));
    app.screenshot("report");
  });
}

// The stock takes of one business, switched away from and signed out of inside the list: each business
// lists its own takes only, and the take in progress of one is never offered to the other.
TEST_F(AppWindowTest, TheStockTakesSwitchedAwayFromOrSignedOutOfShowNoTakeOfTheBusinessLeft) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"manage_stock"});
    server.route("GET", "/api/warehouse/stock-takes/", [](const httplib::Request& request) {
      // Each business gets one take in progress, under its own id and with its own line. As takes
      // in progress are also kept as the current one and shown in a banner, both the list and the
      // banner could give away a take of the business that was left.
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      const json take{{"id", acme ? 81 : 82}, {"take_number", acme ? "ST-ACME-81" : "ST-SHOP-82"}, {"status", "in_progress"},
                      {"warehouse", 3}, {"warehouse_name", "Main"}, {"created_at", "2026-12-05T09:30:00Z"},
                      {"items", json::array({{{"id", acme ? 801 : 802}, {"product", 7}, {"product_name", "Tea"}, {"system_quantity", 4}}})}};
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({take})}}};
    });
    switchAwayAndSignOut(app, server, "/warehouse/stock-takes", "stock_takes", "ST-ACME-81", "ST-SHOP-82");
  });
}

namespace {

// From the workspace, the stock takes and take `number` opened for counting, showing `progress`.
void openTakeForCounting(AppWindow& app, const std::string& number, const std::string& progress) {
  // `progress` is the text that tells the opened take, such as "Progress: 0 / 2". It differs from
  // the card's own text, so seeing it means that the lines are loaded and can be counted.
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go("/warehouse/stock-takes");
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(number); }, 10s)) << "the stock takes never showed";
  app.click(find::text(number).first());
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(progress); }, 5s)) << "the take did not open for counting";
}

// A count dialog's quantity replaced with `text`, typed as a person types, and saved with Enter.
void typeCountAndSave(AppWindow& app, const std::string& text) {
  app.click(find::kind(typeid(ui::EditableText)).inside(find::key("stock-take-count-quantity")));
  // The clear button is there only when the field has something in it, so a first count goes on
  // without it and a correction empties the old count first. Without this the new digits would be
  // put beside the old ones.
  if (app.shows(find::key("stock-take-count-clear"))) app.click(find::key("stock-take-count-clear").first());
  app.type(text, kPersonTyping);
  app.press(GDK_KEY_Return);
}

}  // namespace

// Counts in a business that writes "1 234,5", answered 503 now and then: the count typed so is sent as its
// number; after a 503 the dialog keeps the count, says it may have been recorded, and the same count saved
// again goes under the first attempt's key; another count typed after a 503 waits; a line counted again (a
// correction) is a count of its own. The server holds one count a key.
TEST_F(AppWindowTest, AStockTakeCountAnswered503GoesAgainUnderItsKeyInTheBusinessesSeparators) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("manage_stock");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    answerACommaBusiness(server);
    const json items = json::array({{{"id", 901}, {"product", 7}, {"product_name", "Tea"}, {"product_sku", "TEA"}, {"system_quantity", 1200}},
                                    {{"id", 902}, {"product", 8}, {"product_name", "Sugar"}, {"product_sku", "SUG"}, {"system_quantity", 4}}});
    serveATakeInProgress(server, 90, items, json::object());
    const std::string path = "/api/warehouse/stock-takes/90/record_count/";
    auto records = std::make_shared<KeyedRecords>();
    auto failNext = std::make_shared<std::atomic<bool>>(true);
    server.route("POST", path, [records, failNext](const httplib::Request& req) {
      // `exchange` reads the flag and lowers it in one step, so exactly one request fails for each
      // time it is raised. That request is not recorded; the server keeps a count just for those
      // that are answered 200.
      if (failNext->exchange(false)) return std::pair{503, json{{"detail", "Service unavailable"}}};
      records->take(req);
      const json body = json::parse(req.body, nullptr, false);
      return std::pair{200, json{{"id", body.value("item_id", json())}, {"counted_quantity", body.value("counted_quantity", json())},
                                 {"is_counted", true}}};
    });
    auto sent = [&] { return server.requestsTo("POST", path); };

    ASSERT_NO_FATAL_FAILURE(openTakeForCounting(app, "ST-90", "Progress: 0 / 2"));

    // "1 234,5" answered 503: said in the dialog, which keeps it; saved again, under the same key.
    app.click(find::key("stock-take-line-901").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Count: Tea"); }, 5s)) << "no count dialog";
    typeCountAndSave(app, "1 234,5");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); }, 10s))
        << "the 503 was not said as maybe recorded";
    // The text has to be as typed, with its blank and comma, and not rewritten. The next Enter
    // saves what stands in the field, so a changed text could be sent as another number.
    EXPECT_EQ(keyedFieldText(app, "stock-take-count-quantity"), "1 234,5") << "the dialog lost the count";
    EXPECT_TRUE(app.shows("Progress: 0 / 2"));
    app.screenshot("count_503");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Progress: 1 / 2"); }, 10s)) << "the count saved again was not kept";
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(json::parse(sent()[1].body), (json{{"item_id", 901}, {"counted_quantity", 1234.5}, {"notes", ""}}));
    // The count is the same in both requests, so the same key is right. It lets a server that did
    // record the first one answer with it, where a new key would make a second record.
    EXPECT_EQ(sent()[0].header("X-Idempotency-Key"), sent()[1].header("X-Idempotency-Key"))
        << "the count saved again after a 503 went under another key";

    // Counted again: the correction opens with the count in the business's decimals and goes under a key of its own.
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::textContaining("Counted: Tea")); }, 10s));
    app.click(find::key("stock-take-line-901").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Correct count: Tea"); }, 5s)) << "no correction dialog";
    // Looks for the decimal part only, since this is what would go wrong: 1234.5 shown with a
    // point does not read in this business, and saving it unchanged would be refused.
    EXPECT_NE(keyedFieldText(app, "stock-take-count-quantity").find(",5"), std::string::npos)
        << "the correction does not open with the count in the business's decimals";
    typeCountAndSave(app, "1 200");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Count corrected: Tea")); }, 10s)) << "the correction was not kept";
    ASSERT_EQ(sent().size(), 3u);
    EXPECT_EQ(json::parse(sent()[2].body)["counted_quantity"], 1200.0);
    // Here the number has changed and the earlier count was confirmed, so the key has to be a new
    // one. Under the old key the server would take 1200 for a repeat of 1234.5 and keep the old
    // count.
    EXPECT_NE(sent()[2].header("X-Idempotency-Key"), sent()[1].header("X-Idempotency-Key")) << "the correction went under the count's key";

    // Sugar answered 503, then another count typed: held back once, nothing sent; saved again it goes.
    failNext->store(true);
    app.click(find::key("stock-take-line-902").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Count: Sugar"); }, 5s));
    typeCountAndSave(app, "3");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); }, 10s));
    // 3 was answered 503 and may stand on the server; now 4 is typed. Sending it at once could
    // leave two counts without the user knowing, so the dialog warns first and sends nothing. The
    // number of requests stays at 4 until Enter is pressed again.
    typeCountAndSave(app, "4");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("The last one may have been recorded - check the list before saving it again"); }, 10s))
        << "another count after a 503 was not held back";
    app.settle(server);
    EXPECT_EQ(sent().size(), 4u) << "another count after a 503 was sent at once";
    EXPECT_TRUE(app.shows("Count: Sugar"));
    app.screenshot("count_held_back");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Progress: 2 / 2"); }, 10s)) << "the count held back was not saved when pressed again";
    ASSERT_EQ(sent().size(), 5u);
    EXPECT_EQ(json::parse(sent()[4].body)["counted_quantity"], 4.0);
    // Three keys were recorded: 1234.5 and 1200 for Tea and 4 for Sugar. Of the five requests the
    // two answered 503 were not recorded, so they do not count.
    EXPECT_EQ(records->count(), 3u) << "the server holds one count a key";
  });
}

// A count whose answer is lost and is then changed: the first waits on the device under the key it was sent
// with, the change waits after it, the line shows the change at once; once synced the server holds each
// count once, the changed one last, and the take completes.
TEST_F(AppWindowTest, AStockTakeCountChangedAfterItsAnswerWasLostIsRecordedOnceEach) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("manage_stock");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const json items = json::array({{{"id", 951}, {"product", 7}, {"product_name", "Tea"}, {"product_sku", "TEA"}, {"system_quantity", 10}}});
    serveATakeInProgress(server, 95, items,
                         {{"adjusted", false},
                          {"summary", {{"counted", 1}, {"matched", 0}, {"short", 1}, {"over", 0}, {"net_value", -100}}},
                          {"lines", json::array({{{"id", 1}, {"name", "Tea"}, {"system", 10}, {"counted", 6}, {"variance", -4},
                                                  {"variance_value", -100}, {"kind", "short"}}})}});
    const std::string path = "/api/warehouse/stock-takes/95/record_count/";
    struct Counts {
      std::mutex mutex;
      std::map<std::string, double> byKey;  // the count recorded under each key
      std::vector<double> order;            // the counts as recorded
    };
    auto counts = std::make_shared<Counts>();
    auto take = [counts](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      std::lock_guard lock(counts->mutex);
      // `emplace` adds nothing when the key is already there and says so in `second`. A count sent
      // again under its key therefore does not get into `order`, which lists what the server
      // recorded and not what it was sent.
      if (counts->byKey.emplace(req.get_header_value("X-Idempotency-Key"), body.value("counted_quantity", -1.0)).second) {
        counts->order.push_back(body.value("counted_quantity", -1.0));
      }
    };
    server.route("POST", path, [take](const httplib::Request& req) {
      take(req);
      const json body = json::parse(req.body, nullptr, false);
      return std::pair{200, json{{"id", 951}, {"counted_quantity", body.value("counted_quantity", json())}, {"is_counted", true}}};
    });

    ASSERT_NO_FATAL_FAILURE(openTakeForCounting(app, "ST-95", "Progress: 0 / 1"));

    // The same `take` is used for lost and for answered counts, so the count is recorded in both
    // cases. What changes is whether the window hears of it, and a repeat under the first key is
    // known to the server either way.
    server.loseAnswers("POST", path, take);
    app.click(find::key("stock-take-line-951").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Count: Tea"); }, 5s));
    typeCountAndSave(app, "5");
    // With no answer at all the dialog closes and the count is kept on the device, unlike after a
    // 503, where it stays open with its text. The progress counts the line at once.
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Count: Tea"); }, 15s)) << "the count whose answer was lost stayed in its dialog";
    EXPECT_TRUE(app.shows("Progress: 1 / 1"));
    EXPECT_TRUE(app.spinUntil([&] {
      return app.shows("Counted: Tea - 5. Saved on this device. It will sync when you are back online.");
    }, 5s)) << "the count whose answer was lost was not said as waiting on the device";
    app.screenshot("lost");
    server.keepAnswers("POST", path);

    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::textContaining("Counted: Tea - ")); }, 10s));
    app.click(find::key("stock-take-line-951").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Correct count: Tea"); }, 5s)) << "no correction dialog";
    // The change is made while the first count is still waiting on the device. It must not take
    // the place of the waiting one or go ahead of it, as the server already holds the 5 under the
    // first key.
    typeCountAndSave(app, "6");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Count corrected: Tea - 6")); }, 15s)) << "the change was not kept";
    EXPECT_TRUE(app.shows("Counted: 6"));
    app.screenshot("changed");

    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("active-stock-take-sheet")); }, 5s));
    // The sheet is closed first, and the switch then shows two waiting counts. The end condition
    // takes the lock itself, because the handlers add to `order` while the sync is running.
    ASSERT_NO_FATAL_FAILURE(syncNow(app, "2 pending", [&] {
      std::lock_guard lock(counts->mutex);
      return counts->order.size() >= 2;
    }));
    app.settle(server);
    {
      std::lock_guard lock(counts->mutex);
      // Exactly 5 and then 6. A 5 recorded twice would mean a new key for the count sent again,
      // and 6 before 5 would leave the old count as the last word on the line.
      EXPECT_EQ(counts->order, (std::vector<double>{5, 6})) << "a count was recorded twice, or out of order";
    }
    std::set<std::string> keys;
    for (const auto& sent : server.requestsTo("POST", path)) keys.insert(sent.header("X-Idempotency-Key"));
    EXPECT_EQ(keys.size(), 2u) << "a count went under more than one key";

    app.click(find::key("stock-take-banner-continue").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("active-stock-take-sheet")); }, 5s));
    app.click(find::key("active-stock-take-complete").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("stock-take-complete-keep")); }, 5s)) << "no completion question";
    // The take is completed without adjusting the stock, the other choice of the question.
    // Reaching the report shows that no count is left waiting, since a waiting count holds the
    // completion back.
    app.click(find::key("stock-take-complete-keep").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("stock-take-report")); }, 20s)) << "the report did not open after completion";
    EXPECT_EQ(server.requestsTo("POST", "/api/warehouse/stock-takes/95/complete/").size(), 1u);
  });
}

namespace {

// A take in progress whose server keeps one count per key and lists each line with the count it holds last;
// while `failing`, a count is recorded and then answered 503.
struct CountingServer {
  std::mutex mutex;
  // The keys of the counts taken so far. A key seen before changes nothing in `counted`, which is
  // how a sheet imported twice leaves the counts as they were.
  std::set<std::string> keys;
  std::map<int, double> counted;  // by line
  // Set by the test and read in the handler, hence atomic and not under the lock. It changes the
  // answer only: a count that comes in under a new key is recorded whether this is up or not.
  std::atomic<bool> failing{false};
};

void serveACountingTake(AccountServer& server, std::shared_ptr<CountingServer> state, int id, json items) {
  server.route("GET", "/api/warehouse/stock-takes/", [state, id, items](const httplib::Request&) {
    // Starts from a copy of the bare lines on every read and writes in the counts held at that
    // moment. A line without a count keeps neither field, so it shows as uncounted; this is how
    // reading again can reveal a count whose answer was a 503.
    json lines = items;
    {
      std::lock_guard lock(state->mutex);
      for (json& line : lines) {
        const auto found = state->counted.find(line["id"].get<int>());
        if (found == state->counted.end()) continue;
        line["counted_quantity"] = found->second;
        line["is_counted"] = true;
      }
    }
    const json take{{"id", id}, {"take_number", "ST-" + std::to_string(id)}, {"status", "in_progress"}, {"warehouse", 3},
                    {"warehouse_name", "Main"}, {"created_at", "2026-03-05T08:00:00Z"}, {"items", lines}};
    return std::pair{200, json{{"count", 1}, {"next", nullptr}, {"results", json::array({take})}}};
  });
  server.route("POST", "/api/warehouse/stock-takes/" + std::to_string(id) + "/record_count/", [state](const httplib::Request& req) {
    const json body = json::parse(req.body, nullptr, false);
    {
      std::lock_guard lock(state->mutex);
      // Recording and failing both belong to a new key. A key that is already known skips both and
      // gets a 200 with the count it sent, even while `failing` is up, as a repeat would from a
      // server that remembers its answers.
      if (state->keys.insert(req.get_header_value("X-Idempotency-Key")).second) {
        state->counted[body.value("item_id", 0)] = body.value("counted_quantity", -1.0);
        if (state->failing.load()) return std::pair{503, json{{"detail", "Service unavailable"}}};
      }
    }
    return std::pair{200, json{{"id", body.value("item_id", json())}, {"counted_quantity", body.value("counted_quantity", json())},
                               {"is_counted", true}}};
  });
}

}  // namespace

// Counts answered 503 after the server recorded them: the count dialog and the counted-sheet import each
// read the take's lines again, which then show what the server holds; the same sheet imported again sends
// every row under the key of its first import, and a changed count goes under a key of its own.
TEST_F(AppWindowTest, CountsAnswered503ReadTheLinesAgainAndASheetImportedAgainKeepsItsKeys) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("manage_stock");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const json items = json::array({{{"id", 961}, {"product", 7}, {"product_name", "Tea"}, {"product_sku", "TEA"}, {"system_quantity", 10}},
                                    {{"id", 962}, {"product", 8}, {"product_name", "Sugar"}, {"product_sku", "SUG"}, {"system_quantity", 4}}});
    auto state = std::make_shared<CountingServer>();
    serveACountingTake(server, state, 96, items);
    const std::string path = "/api/warehouse/stock-takes/96/record_count/";
    auto sent = [&] { return server.requestsTo("POST", path); };
    // The key each count of `line` went under, in the order sent.
    auto keysOf = [&](int line) {
      std::vector<std::string> keys;
      for (const auto& request : sent()) {
        if (json::parse(request.body, nullptr, false).value("item_id", 0) == line) keys.push_back(request.header("X-Idempotency-Key"));
      }
      return keys;
    };
    ASSERT_NO_FATAL_FAILURE(openTakeForCounting(app, "ST-96", "Progress: 0 / 2"));

    // The count dialog: answered 503, it says so and the lines behind it show the count the server holds.
    state->failing = true;
    app.click(find::key("stock-take-line-961").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Count: Tea"); }, 5s)) << "no count dialog";
    typeCountAndSave(app, "7");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); }, 10s))
        << "the 503 was not said as maybe recorded";
    // The progress goes up although the save was answered with a failure. It can only come from
    // the list read again, where the server shows the 7 that it recorded before it answered 503.
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Progress: 1 / 2"); }, 10s)) << "the lines were not read again after the 503";
    app.screenshot("count_503_read_again");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Count: Tea"); }, 5s));

    const fs::path folder = testDir() / "e2e_stock_take_reimport";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path first = folder / "counted.xlsx";
    writeFile(first, countingSheetWorkbook({{"961", "Tea", "TEA", "", "", "3", ""}, {"962", "Sugar", "SUG", "", "", "4", "one torn"}}));
    // The acceptor is made inside, so each import has its own and it is gone when the call ends.
    // The number of requests sent so far goes into the picture's name, which keeps the three
    // imports from writing over one another.
    auto import = [&](const fs::path& file, const std::string& ready, const std::string& saved) {
      OpenDialogAcceptor acceptor(file);
      app.click(find::key("active-stock-take-import").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(ready); }, 20s)) << "the sheet was not read";
      app.click(find::key("counted-sheet-save").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Counts saved") && app.shows(saved); }, 20s)) << "the import did not end";
      app.screenshot("import_" + std::to_string(sent().size()));
      app.click(find::key("counted-sheet-done").first());
      ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("counted-sheet-dialog")); }, 5s));
    };

    // Both rows answered 503: said row by row; the lines read again show both counts.
    ASSERT_NO_FATAL_FAILURE(import(first, "2 counts ready to save.", "0 of 2 saved."));
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Progress: 2 / 2"); }, 10s)) << "the lines were not read again after the import";

    // The same sheet again: each row under its first import's key.
    state->failing = false;
    ASSERT_NO_FATAL_FAILURE(import(first, "2 counts ready to save.", "2 of 2 saved."));
    for (const int line : {961, 962}) {
      const std::vector<std::string> keys = keysOf(line);
      ASSERT_GE(keys.size(), 2u) << line;
      EXPECT_EQ(keys[keys.size() - 1], keys[keys.size() - 2]) << "line " << line << " imported again went under another key";
    }

    // A changed count is a count of its own.
    const fs::path changed = folder / "changed.xlsx";
    writeFile(changed, countingSheetWorkbook({{"961", "Tea", "TEA", "", "", "5", ""}}));
    ASSERT_NO_FATAL_FAILURE(import(changed, "1 count ready to save.", "1 of 1 saved."));
    const std::vector<std::string> tea = keysOf(961);
    ASSERT_EQ(tea.size(), 4u) << "the dialog's count, two imports and the changed count";
    // Four requests under three keys: 7, then 3 twice under one key, then 5. Four keys would mean
    // that the sheet imported again was taken as new, and two that the 5 was hidden behind an
    // earlier count.
    EXPECT_EQ(std::set<std::string>(tea.begin(), tea.end()).size(), 3u) << "the changed count went under an earlier key";
    std::lock_guard lock(state->mutex);
    // The server ends with 5 for Tea, the last changed count, and 4 for Sugar from the sheet. The
    // lock is held to the end of the test body, as handlers write the same map.
    EXPECT_EQ(state->counted, (std::map<int, double>{{961, 5}, {962, 4}}));
  });
}

// A transfer dispatched whose answer is lost after the server took it, and whose list cannot be read
// again at once: it still offers the dispatch, and pressed again the dispatch goes under its first key, so
// the server dispatches it once and Central Store's stock moves once.
TEST_F(AppWindowTest, ATransferDispatchedAgainAfterItsAnswerWasLostGoesUnderItsFirstKey) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("manage_stock");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    struct Store {
      std::mutex lock;
      std::string status = "approved";
      double central = 1250.5;
      bool unreadable = false;  // the transfers cannot be read (503)
    };
    auto store = std::make_shared<Store>();
    auto records = std::make_shared<KeyedRecords>();
    // Reads the status without taking the lock, so the caller has to hold it, as both routes below
    // do. Locking in here as well would lock the same mutex twice on one thread.
    const auto transferJson = [store] {
      json line{{"id", 20}, {"transfer", 2}, {"product", 42}, {"product_name", "Tea 500g"}, {"quantity_requested", 24}};
      json transfer{{"id", 2}, {"transfer_number", "TR-2026-0002"}, {"source_warehouse", 1}, {"source_warehouse_name", "Central Store"},
                    {"destination_warehouse", 2}, {"destination_warehouse_name", "Shop 2"}, {"status", store->status},
                    {"created_at", "2026-12-05T11:30:00"}, {"items", json::array({line})}};
      if (store->status == "in_transit") transfer["items"][0]["quantity_dispatched"] = 24;
      return transfer;
    };
    const auto unavailable = std::pair<int, json>{503, {{"detail", "Service unavailable"}}};
    server.route("GET", "/api/warehouse/transfers/", [store, transferJson, unavailable](const httplib::Request&) {
      std::lock_guard guard(store->lock);
      if (store->unreadable) return unavailable;
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({transferJson()})}}};
    });
    server.route("GET", "/api/warehouse/transfers/2/", [store, transferJson, unavailable](const httplib::Request&) {
      std::lock_guard guard(store->lock);
      if (store->unreadable) return unavailable;
      return std::pair<int, json>{200, transferJson()};
    });
    const auto dispatch = [store, records](const httplib::Request& request) {
      // `take` says false for a key it already has, and the dispatch then ends before the stock is
      // touched. That is what makes a repeat harmless: 1250.5 goes down by 24 once, to 1226.5,
      // however often the same key comes in.
      if (!records->take(request)) return;
      std::lock_guard guard(store->lock);
      store->status = "in_transit";
      store->central -= 24;
    };
    server.route("POST", "/api/warehouse/transfers/2/dispatch/", [dispatch](const httplib::Request& request) {
      dispatch(request);
      return std::pair<int, json>{200, {{"message", "Items dispatched"}, {"status", "in_transit"}}};
    });
    server.route("GET", "/api/warehouse/stock-items/", [store](const httplib::Request&) {
      std::lock_guard guard(store->lock);
      json tea{{"id", 70}, {"warehouse", 1}, {"warehouse_name", "Central Store"}, {"product", 42}, {"product_name", "Tea 500g"},
               {"quantity_on_hand", store->central}, {"quantity_available", store->central}, {"quantity_reserved", 0},
               {"unit_name", "Kilogram"}, {"unit_symbol", "kg"}, {"unit_category", "weight"}};
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({tea})}}};
    });
    answerCentralStoreAndShop2(server);

    ASSERT_NO_FATAL_FAILURE(openFromTheInventory(app, "Transfers"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("transfer-dispatch-2")); }, 10s)) << "no dispatch offered";
    app.settle(server);

    // Dispatches first and makes the transfers unreadable afterwards. `dispatch` takes and gives
    // back the lock itself, so the guard here may be made only after it has returned. With the
    // lists failing, the window cannot find out by itself that the transfer is on its way.
    server.loseAnswers("POST", "/api/warehouse/transfers/2/dispatch/", [store, dispatch](const httplib::Request& request) {
      dispatch(request);
      std::lock_guard guard(store->lock);
      store->unreadable = true;
    });
    app.click(find::key("transfer-dispatch-2").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("confirm-ok")); }, 10s)) << "no question";
    app.click(find::key("confirm-ok"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, 15s)) << "the lost answer was not said";
    app.settle(server);
    app.screenshot("dispatch_lost");
    // Answers and lists are turned on again only after the window has come to rest with its
    // message. Done sooner, a read still under way could show the transfer in transit and take the
    // dispatch button away before the repeat was tried.
    server.keepAnswers("POST", "/api/warehouse/transfers/2/dispatch/");
    {
      std::lock_guard guard(store->lock);
      store->unreadable = false;
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("transfer-dispatch-2")); }, 10s)) << "the dispatch is no longer offered";
    app.click(find::key("transfer-dispatch-2").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("confirm-ok")); }, 10s)) << "no question";
    app.click(find::key("confirm-ok"));
    // The button gone and the new state shown together mean that the second answer was taken and
    // the transfer read again. The message of the first attempt could not have brought either.
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("transfer-dispatch-2")) && app.shows("In Transit"); }, 15s))
        << "the transfer never showed in transit";
    app.settle(server);
    app.screenshot("dispatched");
    const auto dispatches = server.requestsTo("POST", "/api/warehouse/transfers/2/dispatch/");
    ASSERT_EQ(dispatches.size(), 2u);
    EXPECT_FALSE(dispatches[0].header("X-Idempotency-Key").empty());
    EXPECT_EQ(dispatches[1].header("X-Idempotency-Key"), dispatches[0].header("X-Idempotency-Key"))
        << "the dispatch went again under another key";
    EXPECT_EQ(records->count(), 1u) << "the server dispatched the transfer twice";
    {
      std::lock_guard guard(store->lock);
      // 1250.5 - 24 = 1226.5. A second dispatch would have left 1202.5, so this looks at the
      // effect on the stock and not just at the number of keys.
      EXPECT_EQ(store->central, 1226.5);
    }

    // At 420 wide and dark, by keyboard alone: Tab reaches the transfer's view and its receipt, Enter asks,
    // Escape sends nothing.
    app.appearance(true);
    app.resize(420, 860);
    app.settle(server);
    app.screenshot("compact_dark");
    ASSERT_TRUE(tabUntilFocusInside(app, "transfer-view-2")) << "Tab never reached the transfer's view";
    // Searched for from the view button on, with at most ten presses, so the receipt has to be
    // near it in the same card. The transfer is in transit now, and receiving is its next step.
    ASSERT_TRUE(tabUntilFocusInside(app, "transfer-receive-2", 10)) << "Tab never reached the receipt";
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("confirm-ok")); }, 10s)) << "Enter asked nothing";
    app.screenshot("receive_question_compact_dark");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("confirm-ok")); }, 10s)) << "Escape kept the question";
    EXPECT_TRUE(server.requestsTo("/api/warehouse/transfers/2/receive/").empty()) << "a dismissed question received";
  });
}

// In a business that writes "1 250,5", a transfer of tea by the kilogram typed so leaves Central Store as
// that number, and the line says it with the business's decimal comma.
TEST_F(AppWindowTest, ATransferTypedInTheBusinessesSeparatorsIsSentAsItsNumber) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("manage_stock");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    answerACommaBusiness(server);
    // Answers the create with the body it got, completed by the fields the server adds. `update`
    // puts them over the sent ones, and the item lines stay as the window wrote them.
    server.route("POST", "/api/warehouse/transfers/", [](const httplib::Request& req) {
      json transfer = json::parse(req.body);
      transfer.update({{"id", 900}, {"transfer_number", "TR-2026-0900"}, {"status", "draft"}, {"source_warehouse", 1},
                       {"destination_warehouse", 2}, {"created_at", "2026-12-05T09:30:00"}});
      return std::pair<int, json>{201, transfer};
    });
    answerCentralStoreAndShop2(server);
    // A unit of weight, so that a quantity with decimals makes sense, and the only unit the
    // product has: there are no packs. What is typed is therefore what leaves the stock, with no
    // factor in between.
    const json kilogram{{"id", 3}, {"name", "Kilogram"}, {"code", "kg"}, {"symbol", "kg"}, {"category", "weight"},
                        {"conversion_factor", 1}, {"is_base_unit", true}, {"is_active", true}};
    server.answer("/api/products/units/", {{"count", 1}, {"next", nullptr}, {"results", json::array({kilogram})}});
    server.answer("/api/products/categories/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    // 2000 kilograms are on hand, so the 1250.5 to be typed can be taken out. With less, the line
    // could be refused for want of stock before its number was ever tested.
    server.answer("/api/warehouse/stock-items/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 70}, {"warehouse", 1}, {"product", 42}, {"product_name", "Tea leaves"}, {"product_sku", "TEA"},
                                             {"quantity_on_hand", 2000}, {"quantity_available", 2000}, {"unit", kilogram}}})}});
    server.answer("/api/products/42/", {{"id", 42}, {"name", "Tea leaves"}, {"sku", "TEA"}, {"unit", 3}, {"unit_details", kilogram},
                                        {"pack_sizes", json::array()}});

    ASSERT_NO_FATAL_FAILURE(openFromTheInventory(app, "Transfers"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("transfers-new")); }, 10s)) << "no New Transfer button";
    app.click(find::key("transfers-new").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Stock Transfer") && app.shows("No items added"); }, 10s)) << "no sheet";
    ASSERT_NO_FATAL_FAILURE(pickStockToTransfer(app, "Tea leaves"));
    replaceIn(app, "transfer-item-quantity", "1 250,5");
    app.settle();
    app.screenshot("typed_quantity");
    app.click(find::key("transfer-item-add").first());
    // The line is written with the business's own separators, the blank for thousands and the
    // comma for decimals. It is checked before the create, so a number read wrongly shows here and
    // not only in the request.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("(1 250,5 kg deducted)")); }, 10s))
        << "the line was not added with the business's decimal comma";
    app.screenshot("typed_line");
    app.click(find::key("create-transfer-create").first());
    ASSERT_TRUE(app.spinUntil([&] { return !server.requestsTo("POST", "/api/warehouse/transfers/").empty(); }, 10s)) << "nothing sent";
    const json item = json::parse(server.requestsTo("POST", "/api/warehouse/transfers/")[0].body)["items"][0];
    // In the request it has to be the number 1250.5 and neither the typed text nor a value such as
    // 12505, which ignoring the comma would give.
    EXPECT_EQ(item["quantity_requested"], 1250.5);
  });
}

// A counted take completed with "Complete and adjust stock" by keyboard, the server adjusting the stock
// and its answer lost on the way back: the sheet says the take may have been completed, and the
// inventory dashboard the user then opens shows the sugar the server now reports low. Completed again
// from the sheet, whose question now offers only the choice sent ("Complete without adjusting" would be
// another body under another key), it goes under the first attempt's key and the report opens; the
// server completed the take once.
TEST_F(AppWindowTest, AStockTakeCompletedWhoseAnswerWasLostLeavesTheStockFiguresReadAgain) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"manage_stock", "view_inventory"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // Both lines come already counted, Tea as the system has it and Sugar with 1 against 4. The
    // take opens at 2 of 2 and can be completed at once, with nothing to count or to sync before
    // it.
    const json items = json::array({{{"id", 811}, {"product", 7}, {"product_name", "Tea"}, {"product_sku", "TEA"}, {"system_quantity", 10},
                                     {"counted_quantity", 10}, {"is_counted", true}},
                                    {{"id", 812}, {"product", 8}, {"product_name", "Sugar"}, {"product_sku", "SUG"}, {"system_quantity", 4},
                                     {"counted_quantity", 1}, {"is_counted", true}}});
    serveATakeInProgress(server, 81, items,
                         {{"adjusted", true},
                          {"summary", {{"counted", 2}, {"matched", 1}, {"short", 1}, {"over", 0}, {"net_value", -900}}},
                          {"lines", json::array({{{"id", 1}, {"name", "Sugar"}, {"system", 4}, {"counted", 1}, {"variance", -3},
                                                  {"variance_value", -900}, {"kind", "short"}}})}});
    struct Completions {
      std::mutex mutex;
      std::set<std::string> keys;  // the completions the server recorded, by key
    };
    auto completions = std::make_shared<Completions>();
    const auto complete = [completions](const httplib::Request& req) {
      std::lock_guard lock(completions->mutex);
      // A set of keys, so a completion sent again under its key leaves the size at 1. The two ways
      // of answering, lost and normal, both pass through here and count alike.
      completions->keys.insert(req.get_header_value("X-Idempotency-Key"));
    };
    const auto completed = [completions] {
      std::lock_guard lock(completions->mutex);
      return completions->keys.size();
    };
    const std::string path = "/api/warehouse/stock-takes/81/complete/";
    server.route("POST", path, [complete](const httplib::Request& req) {
      complete(req);
      return std::pair{200, json{{"id", 81}, {"warehouse", 3}, {"take_number", "ST-81"}, {"status", "completed"}}};
    });
    // Once the take is completed with its adjustments, the server reports the sugar low.
    server.route("GET", "/api/warehouse/stock-items/low_stock_report/", [completed](const httplib::Request&) {
      json lines = json::array();
      // The report of low stock depends on whether a completion is recorded: empty before, with
      // Sugar at 1 against a reorder point of 3 after. The dashboard can thus show Sugar only if
      // it reads this again after the lost completion.
      if (completed() > 0) {
        lines.push_back({{"product_id", 8}, {"product_name", "Sugar"}, {"warehouse_name", "Main"}, {"quantity_on_hand", 1},
                         {"reorder_point", 3}});
      }
      return std::pair{200, lines};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    // The dashboard is opened first, so that the window already has its figures with nothing low.
    // Without this visit the later one would read them for the first time, and it would not show
    // that old figures are given up.
    router->go("/inventory/dashboard");
    app.waitUntil([&] { return app.shows("No low-stock items reported right now."); }, "the dashboard with nothing low");
    ASSERT_NO_FATAL_FAILURE(openTakeForCounting(app, "ST-81", "Progress: 2 / 2"));

    server.loseAnswers("POST", path, complete);
    ASSERT_TRUE(tabUntilFocusInside(app, "active-stock-take-complete", 40)) << "Tab never reaches Complete";
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("stock-take-complete-adjust")); }, 5s)) << "no completion question";
    ASSERT_TRUE(tabUntilFocusInside(app, "stock-take-complete-adjust", 6)) << "Tab never reaches Complete and adjust stock";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows("The stock take may have been completed. Pressing Complete again finishes it once."); },
                  "the sheet to say the take may have been completed");
    // The server has the completion although the window could not learn of it. The sheet staying
    // open is what gives the user the chance to press Complete again under the same key.
    EXPECT_EQ(completed(), 1u);
    EXPECT_TRUE(app.shows(find::key("active-stock-take-sheet"))) << "the sheet closed over a completion that may have been recorded";
    app.screenshot("completion_lost");
    darkAndCompact(app, "completion_lost");
    server.keepAnswers("POST", path);

    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("active-stock-take-sheet")); }, 5s)) << "Escape left the sheet open";
    router->go("/inventory/dashboard");
    // The figure has to change from none to one item without a refresh being pressed. A dashboard
    // still trusting what it read at the start would go on saying that nothing is low.
    app.waitUntil([&] { return app.shows("1 item below reorder level") && app.shows(find::textContaining("Sugar")); },
                  "the dashboard to show the sugar the server reports low after the lost completion");
    app.screenshot("dashboard_after_lost_completion");

    router->go("/warehouse/stock-takes");
    // The list still gives the take as in progress, so the window offers to go on with it. Going
    // back through the banner also shows that the attempt in doubt outlives the closed sheet and
    // the other pages visited.
    app.waitUntil([&] { return app.shows(find::key("stock-take-banner-continue")); }, "the take to be offered to continue");
    app.click(find::key("stock-take-banner-continue").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("active-stock-take-sheet")); }, 5s));
    app.click(find::key("active-stock-take-complete").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("stock-take-complete-adjust")); }, 5s)) << "no completion question";
    EXPECT_FALSE(app.shows(find::key("stock-take-complete-keep"))) << "the other choice is offered while the completion is in doubt";
    EXPECT_TRUE(app.shows(find::textContaining("may have been completed already with \"Complete and adjust stock\"")));
    app.screenshot("completion_in_doubt_question");
    app.click(find::key("stock-take-complete-adjust").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("stock-take-report")); }, 20s)) << "the report did not open after completion";
    app.screenshot("report_after_lost_completion");
    const auto sent = server.requestsTo("POST", path);
    // At least two requests are asked for, the lost one and its repeat, since further tries would
    // do no harm as long as they are the same. Each is therefore compared with the first, both in
    // its key and in its choice to adjust the stock.
    ASSERT_GE(sent.size(), 2u);
    for (const auto& each : sent) {
      EXPECT_EQ(each.header("X-Idempotency-Key"), sent.front().header("X-Idempotency-Key")) << "the completion went under another key";
      EXPECT_EQ(json::parse(each.body), (json{{"create_adjustments", true}}));
    }
    EXPECT_EQ(completed(), 1u) << "the server completed the take more than once";
  });
}
