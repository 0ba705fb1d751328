// The catalogue: the product form, list, detail, price lists, units, categories, low stock and import, in a real window (app_window_fixture.hpp).

#include "e2e/app_window_fixture.hpp"
#include "support/held_answers.hpp"

namespace {

using namespace app_window;

// Tab until the control labelled `label` has the focus.
bool tabTo(AppWindow& app, const std::string& label) {
  // The labels met on the way are gathered for the failure message alone, so a search that fails
  // shows the order in which the focus moved.
  std::string seen;
  // The focus is compared before a key is pressed, so a control that already holds it costs no
  // Tab. The limit of 80 presses ends the loop on a page whose Tab order never reaches the label;
  // without it a missing control would hang the case.
  for (int step = 0; step < 80 && focusedLabel(app) != label; ++step) {
    app.press(GDK_KEY_Tab);
    seen += "[" + focusedLabel(app) + "]";
  }
  // ADD_FAILURE marks the case as failed but does not leave the function. The false returned below
  // lets the caller's ASSERT_TRUE stop before it presses a key on the wrong control.
  if (focusedLabel(app) != label) ADD_FAILURE() << "Tab went through " << seen;
  return focusedLabel(app) == label;
}

// On the form's first step: Tea, then on the price step sold at 8 and bought at 5.
void enterTeaAtEightCostingFive(AppWindow& app) {
  // Each click puts the focus in the field that the following type() writes to. The helper presses
  // Next once, from the details to the price step, and stays there: a caller that wants the stock
  // step has to press Next itself.
  app.click(find::key("product-name"));
  app.type("Tea");
  app.click(find::text("Next"));
  app.click(find::key("product-price"));
  app.type("8");
  app.click(find::key("product-cost"));
  app.type("5");
}

// Signed in to acme at 1280 x 720, the product form opened for a new product.
void openANewProductInAcme(AppWindow& app) {
  signInTo(app, "acme Ltd");
  app.focusWindow();
  app.resize(1280, 720);
  // push() is an asynchronous task and spawn() starts it without waiting for it, so the step title
  // awaited on the next line is what tells that the page is there.
  async::spawn(appRouterOf(app).push("/products/create"), "open the product form");
  // An ASSERT in a helper returns from the helper and not from the test body. Callers therefore
  // wrap the call in ASSERT_NO_FATAL_FAILURE, or the case would go on typing into a form that
  // never opened.
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("Step 1 of 5: Details"); })) << "the product form never showed";
}

// From the form's review, by keyboard: the variants section, its switch on, and the sheet of a new variant.
void openTheVariantSheet(AppWindow& app) {
  // Every control is reached by its label before its key is pressed, and each search is asserted,
  // so a Return or a space never lands on whatever happens to hold the focus. The switch has to be
  // turned on before "Add a variant" is looked for.
  ASSERT_TRUE(tabTo(app, "Sizes, colours & other variants"));
  app.press(GDK_KEY_Return);
  ASSERT_TRUE(tabTo(app, "Has variants"));
  app.press(GDK_KEY_space);
  ASSERT_TRUE(tabTo(app, "Add a variant"));
  app.press(GDK_KEY_Return);
  // The name field's hint is the sign that the sheet is open. The callers type the variant's name
  // right after this helper without clicking a field, so they also depend on the sheet opening
  // with the focus in that field.
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::hint("Name (e.g. Large)")); })) << "the variant sheet never opened";
}


// The product form's create mode in the window: its opening-warehouse picker with the server's warehouses,
// light and dark and compact; back, Escape, a business switch and signing out all leave it.
TEST_F(AppWindowTest, TheProductFormLeavesByBackEscapeSwitchAndSignOut) {
  // The empty first argument gives the window no stored session, so the body signs in itself. The
  // cases that pass storedBusinessSession start inside the business and wait for the workspace
  // sidebar instead.
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"add_product", "view_product", "change_product"});
    // "Main" carries is_default, which is why the stock step is expected to read "Default
    // warehouse (Main)" before anything is chosen. "Annex" shows nowhere in that label, so finding
    // it means that the list itself has opened.
    server.answer("/api/warehouse/warehouses/",
                  {{"count", 2}, {"next", nullptr},
                   {"results", json::array({{{"id", 4}, {"name", "Main"}, {"code", "MN"}, {"is_default", true}, {"is_active", true}},
                                            {{"id", 9}, {"name", "Annex"}, {"code", "AX"}, {"is_active", true}}})}});
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    // The form is pushed afresh before each way of leaving it, because the way tried before has
    // just closed it.
    auto openForm = [&] {
      async::spawn(appRouterOf(app).push("/products/create"), "open the product form");
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Step 1 of 5: Details"); })) << "the product form never showed";
    };
    openForm();
    enterTeaAtEightCostingFive(app);
    app.click(find::text("Next"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Default warehouse (Main)"); })) << "no warehouse picker";
    app.screenshot("product_form_warehouse_1280");
    app.click(find::text("Default warehouse (Main)"));
    ASSERT_TRUE(app.waitFor("Annex")) << "the picker never listed the warehouses";
    app.screenshot("product_form_warehouse_picker");
    app.click(find::text("Annex").last());
    // The picker's "Search warehouses" text stands for the open list. Waiting for it to go keeps
    // the list out of the pictures below, which are meant to show the form in dark and at a
    // compact width.
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Search warehouses"); }));
    app.appearance(true);
    app.screenshot("product_form_warehouse_dark");
    app.appearance(false);
    app.resize(420, 800);
    app.screenshot("product_form_warehouse_compact");
    app.resize(1280, 720);

    // Escape leaves the pushed form.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Step 3 of 5: Stock") && !app.shows("Default warehouse (Main)"); }))
        << "Escape did not leave the form";
    // The window's back action leaves it too.
    openForm();
    // The back dispatcher is called directly, with no key or button in between, so this checks the
    // window's own back action apart from the Escape handling tried above.
    async::spawn(appRouterOf(app).backDispatcher().dispatch(), "back");
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Step 1 of 5: Details"); })) << "back did not leave the form";
    // A business switch and signing out, from the form.
    openForm();
    chooseFromAccountMenu(app, "Switch Business");
    // The last argument stands where later cases pass the number of switch-tenant requests the
    // server had taken before the switch was chosen. It lets the helper tell the new request from
    // the earlier one.
    switchTo(app, server, 2, "shop Ltd", 1);
    EXPECT_FALSE(app.shows("Step 1 of 5: Details"));
    // The form is opened once more after the switch, so signing out is tried from a form that
    // belongs to the second business, not to the one signed in to first.
    openForm();
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn)) << "signing out from the form never reached the sign-in screen";
  });
}

// A product with a variant, created while Escape and the back action are pressed as its answer is on its
// way: the form stays until the product is made, sends its variant for it, and says so.
TEST_F(AppWindowTest, AProductBeingCreatedIsNotLeftByEscapeBeforeItsVariantIsSent) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"add_product", "view_product", "change_product", "products.add_productvariant"});
    // The held answers are shared by pointer because the route's handler keeps a copy of it and
    // runs on the server's threads, while the body holds, releases and watches from its own.
    auto held = std::make_shared<testsupport::HeldAnswers>();
    // The guard is destroyed when the body is left, also through an ASSERT that returns early. A
    // create still waiting in its handler then does not keep the server's thread blocked after the
    // case.
    testsupport::ReleasedAtTheEnd release{*held};
    // The handler waits inside the request, so the server has logged the POST while the window
    // still has no answer to it. The id 12 given here is the one the variant's "product" field is
    // compared with at the end.
    server.route("POST", "/api/products/", [held](const httplib::Request&) {
      held->waitWhileHeld();
      return std::pair<int, json>{201, {{"id", 12}, {"name", "Tea"}, {"selling_price", 8}, {"cost_price", 5}}};
    });
    // The variant sent is echoed with an id, so the form gets a complete record back. parse() with
    // false as its last argument returns a discarded value for a body that is not JSON, where it
    // would otherwise throw in the server's thread; is_object() is false for such a value.
    server.route("POST", "/api/products/variants/", [](const httplib::Request& req) {
      json variant = json::parse(req.body, nullptr, false);
      if (variant.is_object()) variant["id"] = 31;
      return std::pair<int, json>{201, variant};
    });
    ASSERT_NO_FATAL_FAILURE(openANewProductInAcme(app));
    enterTeaAtEightCostingFive(app);
    // enterTeaAtEightCostingFive() leaves the form on the price step, so these two presses lead to
    // the stock step and then to the photos. Each title is awaited before the next press, as a
    // press on a step still changing could be lost.
    for (const char* step : {"Step 3 of 5: Stock", "Step 4 of 5: Photos"}) {
      app.click(find::key("wizard-next"));
      ASSERT_TRUE(app.waitFor(step));
    }
    app.click(find::key("wizard-next"));
    ASSERT_TRUE(app.waitFor("Step 5 of 5: Review"));
    ASSERT_NO_FATAL_FAILURE(openTheVariantSheet(app));
    app.type("Large");
    ASSERT_TRUE(tabTo(app, "Add variant"));
    app.press(GDK_KEY_Return);
    // No price was typed for the variant, so its row shows a zero amount. That text is used as the
    // sign that the row was added and the sheet has done its work.
    ASSERT_TRUE(app.waitFor("MK 0.00")) << "the variant was not added";
    app.click(find::text("Back to review"));
    ASSERT_TRUE(app.waitFor("Step 5 of 5: Review"));

    // The helper gets the held answers because the attempts to leave have to fall between the
    // sending of the product's POST and its answer. The other arguments name the button that
    // saves, the path it posts to, the address that must stay open and the form's back button.
    tryToLeaveWhileSaving(app, server, *held, "wizard-create", "/api/products/", "/products/create", "form-back");
    ASSERT_TRUE(app.waitFor("Product created successfully")) << "the creation was never said";
    // The variant can be sent only after the product's answer, since it has to name the id 12 that
    // the answer brings. Its POST is therefore awaited on its own after the success message.
    app.waitUntil([&] { return !server.requestsTo("POST", "/api/products/variants/").empty(); }, "the variant's create");
    // Settling before the count gives a second POST the time to arrive. Without it a size of 1
    // would say no more than that the first one had come.
    app.settle(server);
    const auto variants = server.requestsTo("POST", "/api/products/variants/");
    ASSERT_EQ(variants.size(), 1u);
    const json variant = json::parse(variants[0].body, nullptr, false);
    // value() with a default turns a missing field into "" or null, so the comparison fails with a
    // readable message where at() would throw out of the case.
    EXPECT_EQ(variant.value("name", ""), "Large");
    EXPECT_EQ(variant.value("product", json()), 12);
    EXPECT_EQ(server.requestsTo("POST", "/api/products/").size(), 1u);
  });
}

// A variant made from its form, answered 201 with no variant ({"detail": "Created."}): the form says it may
// have been recorded and stays with the name typed, and the press again goes under the first press's key and
// opens no second variant on the server.
TEST_F(AppWindowTest, AVariantAnsweredWithoutItsRecordIsMadeOnceWhenPressedAgain) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"add_product", "view_product", "change_product", "products.add_productvariant"});
    // KeyedRecords stands for the server's store: each POST is handed to take(), and count() tells
    // how many different idempotency keys have been recorded, not how many requests came.
    auto made = std::make_shared<KeyedRecords>();
    auto presses = std::make_shared<std::atomic<int>>(0);
    server.route("POST", "/api/products/variants/", [made, presses](const httplib::Request& req) {
      made->take(req);
      // fetch_add returns the value before the addition: 0 for the first press, which is recorded
      // by take() above and then answered without a variant, and 1 for the second, which gets the
      // variant with its id. The counter is atomic because the handler runs on the server's
      // threads.
      if (presses->fetch_add(1) == 0) return std::pair<int, json>{201, {{"detail", "Created."}}};
      json variant = json::parse(req.body, nullptr, false);
      variant["id"] = 31;
      return std::pair<int, json>{201, variant};
    });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    async::spawn(appRouterOf(app).push("/products/variants/create?product_id=12"), "open the variant form");
    app.waitUntil([&] { return app.shows(find::key("variant-save")); }, "the variant form");
    typeInto(app, "variant-name", "Large");
    typeInto(app, "variant-price", "12");
    app.click(find::key("variant-save"));
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the unknown outcome to be said");
    // A success message could still follow the one just awaited, so the window settles before the
    // absence of "Variant created successfully" is checked.
    app.settle(server);
    app.screenshot("variant_without_record");
    EXPECT_FALSE(app.shows("Variant created successfully")) << "an answer without the variant was said as created";
    EXPECT_TRUE(app.shows(find::key("variant-save"))) << "the form closed over a variant of unknown outcome";
    EXPECT_EQ(keyedFieldText(app, "variant-name"), "Large");

    // Nothing in the form is touched between the two presses. That makes the second one a repeat
    // of the same create, which is the condition under which the key has to stay the same.
    app.click(find::key("variant-save"));
    app.waitUntil([&] { return app.shows("Variant created successfully"); }, "the variant to be created");
    const auto posts = server.requestsTo("POST", "/api/products/variants/");
    // The size is asserted, not just expected, because posts[1] is read below and would be out of
    // range if the second press had sent nothing.
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_FALSE(posts[0].header("X-Idempotency-Key").empty());
    EXPECT_EQ(posts[1].header("X-Idempotency-Key"), posts[0].header("X-Idempotency-Key")) << "the press again went under a new key";
    EXPECT_EQ(json::parse(posts[1].body, nullptr, false).value("name", ""), "Large");
    // Both requests went through take(), so a count of 1 holds only if the second came under the
    // first one's key. This checks the outcome on the server, where the comparison of the headers
    // above checks the means.
    EXPECT_EQ(made->count(), 1u) << "the server holds two variants";
  });
}

// The product form in the window against the loopback server, mostly by keyboard: the wizard's steps with
// a taxable price and its previews, the stock step with the accounts block, the review with its warning,
// an optional section and the variant sheet, light, dark and compact; then an edit in the rail and in the
// pill strip, whose untouched save sends nothing.
TEST_F(AppWindowTest, TheProductFormWizardReviewAndEditByKeyboardInLightDarkAndCompact) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"add_product", "view_product", "change_product"});
    // The default rate explains the amounts awaited on the price step. Of a price of 100 that
    // includes the tax, 100 x 16.5 / 116.5 = 14.16 is tax, and 100 - 14.16 = 85.84 is the price
    // before it.
    server.answer("/api/tenant-config/tax-rates/active/",
                  json::array({{{"id", 1}, {"name", "VAT"}, {"rate", 16.5}, {"is_default", true}, {"is_active", true}}}));
    server.answer("/api/accounting/accounts/",
                  {{"count", 3}, {"next", nullptr},
                   {"results", json::array({{{"id", 1}, {"code", "4000"}, {"name", "Sales"}, {"account_type", "income"}},
                                            {{"id", 3}, {"code", "5000"}, {"name", "Cost of goods sold"}, {"account_type", "expense"}},
                                            {{"id", 4}, {"code", "1200"}, {"name", "Inventory"}, {"account_type", "asset"}}})}});
    // A price of 1.17 with 16.5 percent tax in it does not split into whole cents: 1.17 / 1.165 =
    // 1.0043 before tax. A form that worked the price out again and rounded it could see a change
    // where there is none, and the edit at the end of the case would then send a field.
    const json juice{{"id", 7},          {"name", "Juice"},    {"selling_price", 1.17}, {"cost_price", 0.5},
                     {"tax_rate", 16.5}, {"is_taxable", true}, {"tags", json::array()}, {"stock_quantity", 4}};
    server.answer("/api/products/7/", juice);
    ASSERT_NO_FATAL_FAILURE(openANewProductInAcme(app));
    app.click(find::key("product-name"));
    app.type("Tea");
    ASSERT_TRUE(tabTo(app, "Next")) << "Tab never reached Next";
    app.screenshot("details_keyboard");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.waitFor("Step 2 of 5: Price"));
    app.click(find::key("product-cost"));
    app.type("60");
    // One Tab has to lead from the cost straight to the selling price. The 100 is typed without
    // naming a field, so with another control in between the preview awaited below would not
    // appear.
    app.press(GDK_KEY_Tab);
    app.type("100");
    ASSERT_TRUE(tabTo(app, "Taxable product")) << "Tab never reached the tax switch";
    app.press(GDK_KEY_space);
    // 100 was typed as what customers pay, and stays that with the tax on.
    ASSERT_TRUE(app.waitFor("Customer/POS price: MK 100.00 including MK 14.16 tax. Price before tax: MK 85.84."))
        << "no tax-inclusive preview";
    // appearance() switches the window and returns the text used in the picture's name, so the
    // loop takes the price step once in light and once in dark. It ends in dark, hence the call
    // that goes back to light right after it.
    for (const bool dark : {false, true}) app.screenshot("price_" + app.appearance(dark));
    app.appearance(false);
    ASSERT_NO_FATAL_FAILURE(expectPairedAtBothWidths(app, "product-cost", "product-price", "product-form", "price_pair"));
    ASSERT_TRUE(tabTo(app, "Next"));
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.waitFor("Step 3 of 5: Stock"));
    // The accounts come from the server and can arrive after the step's title. They are awaited by
    // themselves, so that the pictures below show the block filled.
    ASSERT_TRUE(app.waitFor("Cost of sales account")) << "the accounts block never listed the accounts";
    app.screenshot("stock_light");
    app.resize(420, 800);
    app.screenshot("stock_compact");
    app.resize(1280, 720);
    ASSERT_NO_FATAL_FAILURE(expectPairedAtBothWidths(app, "product-low-stock", "product-reorder-point", "product-form", "stock_pair"));
    ASSERT_TRUE(tabTo(app, "Next"));
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.waitFor("Step 4 of 5: Photos"));
    ASSERT_TRUE(tabTo(app, "Review"));
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.waitFor("Step 5 of 5: Review"));
    // Nothing was typed on the stock step, so the opening stock is still 0 and the review has to
    // warn that the product cannot be sold yet. The warning does not stop the form from going on.
    EXPECT_TRUE(app.shows("Opening stock is 0 - it cannot be sold until stock is added."));
    // This time the window is left dark after the loop: the compact picture taken next is the dark
    // one, and the light appearance returns after it.
    for (const bool dark : {false, true}) app.screenshot("review_" + app.appearance(dark));
    app.resize(420, 800);
    app.screenshot("review_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    ASSERT_TRUE(tabTo(app, "Weight & dimensions"));
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.waitFor("Optional - add it now or later"));
    app.screenshot("optional_dimensions");
    app.click(find::text("Back to review"));
    ASSERT_TRUE(app.waitFor("Step 5 of 5: Review"));
    ASSERT_NO_FATAL_FAILURE(openTheVariantSheet(app));
    app.type("Large");
    ASSERT_TRUE(tabTo(app, "Add variant"));
    app.screenshot("variant_sheet");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.waitFor("MK 0.00")) << "the variant was not added";
    // A call's arguments are evaluated before the call itself, so the window has already turned
    // dark when the picture is taken.
    app.screenshot("variants_dark_" + app.appearance(true));
    app.appearance(false);
    // With one variant in the section, the button that opens the sheet is found as "Add variant".
    // With none it was "Add a variant", the label openTheVariantSheet() looks for, so that helper
    // cannot be used a second time here.
    ASSERT_TRUE(tabTo(app, "Add variant"));
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::hint("Name (e.g. Large)")); })) << "the variant sheet never opened again";
    // Two Escapes do two different things: the first closes the sheet on top and the second leaves
    // the form. The sheet's absence is awaited in between, as a second key pressed too early could
    // still be taken by the sheet.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::hint("Name (e.g. Large)")); })) << "Escape did not close the sheet";
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Optional - add it now or later"); })) << "Escape did not leave the form";

    // The edit: the rail at 1280, the pill strip below 1200; an untouched save sends nothing.
    for (const int width : {1280, 900}) {
      app.resize(width, 720);
      async::spawn(appRouterOf(app).push("/products/7/edit"), "open the edit");
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Edit Product") && app.shows(find::key("product-name")); }))
          << "the edit never showed";
      app.click(find::key("section-Pricing"));
      ASSERT_TRUE(app.waitFor("Selling price with tax *"));
      // width < 1200 is false at 1280 and true at 900, so the rail is pictured in light and the
      // pill strip in dark. The light appearance is set again before the save, so that both rounds
      // end alike.
      app.screenshot("edit_pricing_" + std::to_string(width) + "_" + app.appearance(width < 1200));
      app.click(find::key("section-Inventory"));
      ASSERT_TRUE(app.waitFor("Cost of sales account"));
      app.screenshot("edit_inventory_" + std::to_string(width));
      app.appearance(false);
      app.click(find::text("Save changes"));
      ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Edit Product"); })) << "the save never left the form";
    }
    // requestsTo() with a path alone returns the requests of all methods, the reads of the product
    // among them. The PATCHes are therefore picked out and counted by hand.
    int patches = 0;
    for (const auto& request : server.requestsTo("/api/products/7/")) {
      if (request.method != "PATCH") continue;
      ++patches;
      // The save of an untouched form still sends its PATCH, with {} as the body: nothing is sent
      // in the sense that no field is in it. One PATCH for each of the two widths makes the 2
      // expected below.
      EXPECT_EQ(json::parse(request.body), json::object()) << "an untouched edit sends nothing";
    }
    EXPECT_EQ(patches, 2);
  });
}

// The product catalogue from the inventory navigation: the cards and the list from the server, the filter
// panel, light and dark at 1280x720 and a compact width, keyboard only, a scanned SKU opening its product
// and Escape leading back.
TEST_F(AppWindowTest, TheProductCatalogueInARealWindow) {
  // The shared list of rights is copied before it is extended, so the additions stay within this
  // case.
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"add_product", "change_product", "delete_product", "import_product", "view_product"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    json products = json::array();
    // The names are picked by id % 6, so "Cooking oil 2L" goes to the ids 2, 8, 14, 20 and 26. It
    // is the first of the six names in the alphabet, and compared as text "#14" comes before "#2",
    // "#20", "#26" and "#8". That makes #14 the first card awaited below.
    const char* names[] = {"Tea leaves 500g", "Sugar 1kg", "Cooking oil 2L", "Rice 5kg", "Maize flour 10kg", "Salt 500g"};
    for (int id = 1; id <= 30; ++id) {
      // The stock follows from the id: 3, 6 and 9 for the first three, which is under the
      // threshold of 10, and 0 for 7, 14, 21 and 28. The dashboard figures served below, 3 low and
      // 4 out of stock, agree with that and have to be changed together with it.
      json product{{"id", id}, {"name", std::string(names[id % 6]) + " #" + std::to_string(id)}, {"sku", "SKU-" + std::to_string(id)},
                   {"selling_price", 1200.0 + id * 150}, {"cost_price", 800.5 + id * 90}, {"stock_quantity", id % 7 == 0 ? 0 : id * 3},
                   {"low_stock_threshold", 10}, {"reorder_point", 5}, {"is_active", true}, {"track_inventory", id % 9 != 0},
                   {"category", {{"id", 1 + id % 3}, {"name", id % 3 == 0 ? "Groceries" : id % 3 == 1 ? "Drinks" : "Household"}}},
                   {"unit_details", {{"id", 1}, {"name", "Piece"}, {"code", "pc"}, {"symbol", "pc"}}}};
      if (id == 4) product["mra_eis_product_code"] = "EIS-4";
      if (id == 5) product["is_raw_material"] = true;
      products.push_back(product);
    }
    server.answer("/api/products/", {{"count", 30}, {"next", nullptr}, {"results", products}});
    server.answer("/api/products/dashboard-stats/", {{"low_stock_count", 3}, {"out_of_stock", 4}});
    server.answer("/api/products/categories/", {{"results", json::array({{{"id", 1}, {"name", "Drinks"}, {"is_active", true}},
                                                                        {{"id", 2}, {"name", "Household"}, {"is_active", true}},
                                                                        {{"id", 3}, {"name", "Groceries"}, {"is_active", true}}})}});
    server.answer("/api/warehouse/warehouses/",
                  {{"count", 2}, {"next", nullptr},
                   {"results", json::array({{{"id", 1}, {"name", "Main store"}, {"code", "MAIN"}, {"is_active", true}, {"is_default", true}},
                                            {{"id", 2}, {"name", "Annex"}, {"code", "ANX"}, {"is_active", true}}})}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    // The address shown at the start is kept, so that go(before) can lead the window back there
    // when the case is done.
    const std::string before = router->location();
    // As a user gets there: the inventory group of the navigation, then its catalogue item.
    if (app.shows("INVENTORY")) app.click(find::text("INVENTORY"));
    // The item gets five seconds to appear once its group is open. If it does not, a picture is
    // kept and the page is opened by its address, so the rest of the case still tests the
    // catalogue itself.
    if (app.spinUntil([&] { return app.shows("Product Catalog"); }, 5s)) {
      app.click(find::text("Product Catalog").first());
    } else {
      app.screenshot("no_menu_item");
      router->go("/products/list");
    }
    // Listed by name (the server's page in the order of the device's copy): "Cooking oil 2L #14" comes first.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Product catalog") && app.shows("Cooking oil 2L #14"); }, 15s))
        << "the catalogue never showed its products";
    EXPECT_EQ(router->location(), "/products/list");
    app.screenshot("grid_1280_" + app.appearance(false));
    // The two figures come from different answers: 30 is the count of the product list and 3 is
    // low_stock_count of the dashboard figures. Finding both shows that the header has read each
    // of them.
    EXPECT_TRUE(app.shows("30 products"));
    EXPECT_TRUE(app.shows("3 low stock"));

    app.click(find::key("catalog-view-toggle"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("catalog-list")); }, 5s)) << "the list view never showed";
    app.screenshot("list_1280");
    // Every text that does not fit is reported as a failure of its own, so one run names all of
    // them and does not stop at the first.
    for (const std::string& cut : cutShortTexts(app, "catalog-list")) ADD_FAILURE() << "cut short at 1280: " << cut;
    app.click(find::key("catalog-filters"));
    // Either spelling of the heading is accepted, since what matters is that the panel is open and
    // not how its heading is set.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Price range") || app.shows("PRICE RANGE"); }, 5s)) << "no filter panel";
    app.screenshot("filters_1280");
    // The same two buttons undo what they did: the first click closes the filter panel and the
    // second goes from the list back to the cards. The dark picture that follows is of the cards,
    // and the compact check below starts from them.
    app.click(find::key("catalog-filters"));
    app.click(find::key("catalog-view-toggle"));

    app.screenshot("grid_1280_" + app.appearance(true));
    app.resize(420, 820);
    app.settle();
    // The view was switched back to the cards before the window was made narrow. The list found
    // here therefore comes from the width and not from the toggle.
    ASSERT_TRUE(app.shows(find::key("catalog-list"))) << "the compact catalogue is not the list";
    for (const std::string& cut : cutShortTexts(app, "catalog-list")) ADD_FAILURE() << "cut short at 420: " << cut;
    app.screenshot("compact_dark");
    app.appearance(false);
    app.screenshot("compact_light");
    app.resize(1280, 720);
    app.settle();

    // Keyboard only: Tab walks the header, the search and the cards without leaving the catalogue.
    for (int step = 0; step < 30; ++step) app.press(GDK_KEY_Tab);
    app.settle();  // the last key's frame drawn: a page left would be gone by now
    EXPECT_TRUE(app.shows("Product catalog")) << "tabbing through the catalogue left it";
    app.screenshot("keyboard");

    // A scanner types the SKU as a fast burst ended by Enter: its product opens.
    app.type("SKU-12", 5ms);
    // Return ends the burst. No field was clicked before the typing, so the page has to recognise
    // the quick keys as a scan on its own. SKU-12 is the sku of the product with id 12, which
    // gives the address /products/12 awaited next.
    app.press(GDK_KEY_Return);
    EXPECT_TRUE(app.spinUntil([&] { return router->location() == "/products/12"; }, 10s)) << router->location();
    app.screenshot("scanned");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return router->location() == "/products/list"; }, 10s)) << "Escape did not lead back";
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Product catalog"); }, 5s));
    app.screenshot("back");
    router->go(before);
  });
}

// The price lists from the inventory navigation: 1,200 entries of the default list, prices typed on three
// pages saved in one request, a wholesale price cleared in the entry form and null on the server afterwards,
// "Show all rows" still paging; light and dark at 1280x720 and a compact width, keyboard only, Escape.
TEST_F(AppWindowTest, ThePriceListsInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"change_product", "view_product", "add_productpricelist", "change_productpricelist"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // Only changed fields are kept, by entry id. The read builds its rows afresh each time and
    // lays these fields over them, so whatever the save or the entry form wrote comes back when
    // the page is read again.
    auto changed = std::make_shared<std::map<int, json>>();
    // The handlers run on the server's threads and the body looks into the same map, so each
    // access takes this lock. It is shared by pointer because the handlers keep copies of what
    // they use.
    auto mutex = std::make_shared<std::mutex>();
    server.answer("/api/products/price-lists/",
                  {{"count", 2}, {"next", nullptr},
                   {"results", json::array({{{"id", 1}, {"name", "Retail prices"}, {"purpose", "selling"}, {"is_default", true},
                                             {"currency", "MWK"}, {"active_items_count", 1200}},
                                            {{"id", 2}, {"name", "Supplier costs"}, {"purpose", "purchasing"}, {"currency", "MWK"},
                                             {"active_items_count", 0}}})}});
    server.route("GET", "/api/products/price-list-items/", [changed, mutex](const httplib::Request& req) {
      // Both parameters have to be in the request: get_param_value gives an empty text for a
      // missing one, and stoi throws on that. The rows then run from (page - 1) * size + 1; page 3
      // of 50 gives the entries 101 to 150.
      const int page = std::stoi(req.get_param_value("page"));
      const int size = std::stoi(req.get_param_value("page_size"));
      json results = json::array();
      std::lock_guard lock(*mutex);
      // The upper end is cut at 1,200, so the last page can be short: page 2 with 1,000 rows gives
      // 1001 to 1200, and a page beyond the end gives no rows.
      for (int id = (page - 1) * size + 1; id <= std::min(1200, page * size); ++id) {
        json row{{"id", id}, {"price_list", 1}, {"product", 500 + id}, {"product_name", "Product " + std::to_string(id)},
                 {"product_sku", "P-" + std::to_string(id)}, {"product_current_cost_price", 800},
                 {"product_current_selling_price", 1200}, {"cost_price", 900}, {"selling_price", 1500},
                 {"wholesale_price", 1300}, {"source", id % 3 == 0 ? "goods_receipt" : "manual"}, {"is_active", true},
                 {"effective_from", "2026-01-02"}};
        if (const auto found = changed->find(id); found != changed->end()) {
          for (auto& [key, value] : found->second.items()) row[key] = value;
        }
        results.push_back(row);
      }
      // The count is 1,200 on each page and "next" stays null, so the window has to work out its
      // pager from the count and the page size, not from a link to follow.
      return std::pair<int, json>{200, {{"count", 1200}, {"next", nullptr}, {"results", results}}};
    });
    server.route("POST", "/api/products/price-lists/1/bulk-update-items/", [changed, mutex](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      std::lock_guard lock(*mutex);
      for (const auto& update : body["updates"]) {
        // The fields are merged into what is already kept for the entry, so a later save does not
        // drop an earlier one. The id is copied along with them, which changes nothing, as it is
        // the row's own.
        for (auto& [key, value] : update.items()) (*changed)[update["id"].get<int>()][key] = value;
      }
      // The count answered is the number of updates in the request. With the three drafts of this
      // case it is 3, the figure in "Saved 3 edited prices."
      return std::pair<int, json>{200, {{"updated_count", body["updates"].size()}}};
    });
    server.route("PATCH", "/api/products/price-list-items/4/", [changed, mutex](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      std::lock_guard lock(*mutex);
      // A null in the body is kept as a null and not dropped. That is what the check after the
      // entry form looks for, and it also makes the next read show the wholesale price as empty.
      for (auto& [key, value] : body.items()) (*changed)[4][key] = value;
      json row = body;
      row["id"] = 4;
      return std::pair<int, json>{200, row};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    const std::string before = router->location();
    if (app.shows("INVENTORY")) app.click(find::text("INVENTORY"));
    if (app.spinUntil([&] { return app.shows("Price Lists"); }, 5s)) {
      app.click(find::text("Price Lists").first());
    } else {
      app.screenshot("no_menu_item");
      router->go("/products/price-lists");
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Retail prices") && app.shows("Product 1"); }, 15s))
        << "the price lists never showed their entries";
    EXPECT_EQ(router->location(), "/products/price-lists");
    app.screenshot("table_1280_" + app.appearance(false));

    // Typed on three pages: one save, one request.
    auto retype = [&](const std::string& key, const std::string& text) {
      // The native text field is looked for inside the control that has the key. End puts the
      // caret behind the old text and eight BackSpaces delete to its left, so an old value longer
      // than eight characters would leave a rest in front of the new one. An empty `text` just
      // clears the field.
      app.click(find::type<ui::EditableText>().inside(find::key(key)));
      app.press(GDK_KEY_End);
      for (int i = 0; i < 8; ++i) app.press(GDK_KEY_BackSpace);
      if (!text.empty()) app.type(text);
      app.settle();
    };
    // A page of fifty rows, each with three native fields, takes a busy machine well over ten seconds: the
    // steps below that show or read a page again wait that long.
    retype("price-selling-1", "1750");
    // The price typed for entry 1 is not saved yet, and its row is not on page 2. The draft
    // therefore has to outlive the turning of the page, which the count of three drafts proves
    // further down.
    app.click(find::tooltip("Next page"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Product 51"); }, 30s)) << "page 2 never showed";
    retype("price-wholesale-51", "1400.5");
    app.click(find::tooltip("Next page"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Product 101"); }, 30s)) << "page 3 never showed";
    retype("price-cost-101", "950");
    // One draft was typed on each of three pages, so a count of 3 means that the drafts of pages
    // no longer shown are counted as well.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("3 unsaved edits"); }, 5s)) << "the drafts were not counted";
    app.screenshot("drafts");
    app.click(find::key("price-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Saved 3 edited prices."); }, 30s)) << "the save did not report";  // the page is read again
    app.screenshot("saved");
    const auto saves = server.requestsTo("/api/products/price-lists/1/bulk-update-items/");
    ASSERT_EQ(saves.size(), 1u);
    // Each update holds the id and the one field that was typed, with the price as text just as it
    // was entered. JSON arrays are compared by position, so the updates also have to come in the
    // order 1, 51, 101.
    EXPECT_EQ(json::parse(saves[0].body),
              (json{{"updates", json::array({{{"id", 1}, {"selling_price", "1750"}},
                                             {{"id", 51}, {"wholesale_price", "1400.5"}},
                                             {{"id", 101}, {"cost_price", "950"}}})}}));
    EXPECT_FALSE(saves[0].header("X-Idempotency-Key").empty());

    // The entry form: the wholesale price cleared is null on the server afterwards. The row's actions are
    // at the table's end, in view on a wider window.
    app.resize(1700, 900);
    // Entry 4 is on the first page, while the last draft was typed on the third. The wait
    // therefore covers the return to the first page as well as the drawing of the wider table.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("price-edit-4")); }, 10s));
    app.click(find::key("price-edit-4"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Edit product price"); }, 5s)) << "the entry form never opened";
    app.screenshot("entry_form");
    retype("price-item-wholesale", "");
    app.click(find::key("price-item-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Product price saved."); }, 30s)) << "the entry was not saved";  // the page is read again
    {
      // The lock has a block of its own so that it is released right after the check. Kept until
      // the end of the body it would block the handlers that later reads of the page need.
      std::lock_guard lock(*mutex);
      // contains() has to come first: operator[] on a JSON object that can be changed adds a null
      // for a missing key, so is_null() alone would also pass if the wholesale price had never
      // been sent.
      EXPECT_TRUE((*changed)[4].contains("wholesale_price") && (*changed)[4]["wholesale_price"].is_null());
    }
    app.resize(1280, 720);
    app.settle();

    // The list applied to the catalogue from the menu: one request to the server.
    server.route("POST", "/api/products/price-lists/1/apply-to-products/", [](const httplib::Request&) {
      // The figures reappear in the window's message with the thousands grouped: 1200 and 0 give
      // "Applied 1,200 product prices. 0 skipped." The handler changes no price, since only the
      // request and the report are checked here.
      return std::pair<int, json>{200, {{"applied_count", 1200}, {"skipped_count", 0}}};
    });
    app.click(find::key("price-more"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Apply prices to catalogue"); }, 5s)) << "the menu never opened";
    app.screenshot("menu");
    app.click(find::text("Apply prices to catalogue"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("apply-submit")); }, 5s)) << "the apply dialog never opened";
    app.click(find::key("apply-scope-all"));
    app.screenshot("apply_dialog");
    app.click(find::key("apply-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Applied 1,200 product prices. 0 skipped."); }, 30s)) << "the apply did not report";
    EXPECT_EQ(server.requestsTo("/api/products/price-lists/1/apply-to-products/").size(), 1u);
    // The report goes away after a while. The case waits for that, so the message cannot lie over
    // the controls clicked next or get into the next pictures.
    app.waitUntil([&] { return !app.shows("Applied 1,200 product prices. 0 skipped."); }, "the apply's report to go", 10s);

    // The prices adjusted by a rule from the menu: markup brings its own default, one request.
    server.route("POST", "/api/products/price-lists/1/adjust-prices/", [](const httplib::Request&) {
      return std::pair<int, json>{200, {{"adjusted_count", 1199}, {"skipped_count", 1}}};
    });
    app.click(find::key("price-more"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Adjust by percentage"); }, 5s)) << "the menu never opened";
    app.click(find::text("Adjust by percentage"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("adjust-submit")); }, 5s)) << "the adjustment dialog never opened";
    app.screenshot("adjust_dialog");
    app.click(find::key("adjust-rule").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Set markup on cost"); }, 5s)) << "the rules never showed";
    app.screenshot("adjust_rules");
    app.click(find::text("Set markup on cost"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Markup on cost %"); }, 5s)) << "the rule did not change";
    // A lone minus is what stands in the field while a negative number is being typed. It is not a
    // number yet, so the dialog has to name the error and must not read it as 0.
    retype("adjust-percent", "-");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Enter a valid percentage."); }, 5s)) << "a lone minus was accepted";
    app.screenshot("adjust_error");
    retype("adjust-percent", "20");
    app.click(find::key("adjust-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Adjusted 1,199 prices. 1 skipped. Live catalogue updated."); }, 30s))
        << "the adjustment did not report";
    const auto adjusts = server.requestsTo("/api/products/price-lists/1/adjust-prices/");
    ASSERT_EQ(adjusts.size(), 1u);
    // Unlike the prices of the bulk save, the percentage goes as a number. The scope was not
    // touched in this dialog, so "visible" is its default, where the apply dialog above had "all"
    // chosen by hand.
    EXPECT_EQ(json::parse(adjusts[0].body)["markup_percent"], 20.0);
    EXPECT_EQ(json::parse(adjusts[0].body)["scope"], "visible");
    app.waitUntil([&] { return !app.shows("Adjusted 1,199 prices. 1 skipped. Live catalogue updated."); },
                  "the adjustment's report to go", 10s);

    // Every row in one page: 1,000 of 1,200 shown, and the pager stays.
    app.click(find::key("price-filters"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Filters & view"); }, 5s));
    app.screenshot("filters");
    app.click(find::key("price-filter-all-rows"));
    app.click(find::key("price-filters-apply"));
    // A page holds at most 1,000 rows even when all rows are asked for, so 1,200 entries make two
    // pages and the pager has to stay. "Page 1 of 2" checks the second half of that.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Showing 1,000 of 1,200"); }, 15s)) << "every row was not shown";
    EXPECT_TRUE(app.shows("Page 1 of 2"));
    app.screenshot("all_rows");

    // The switcher, then both appearances at a compact width.
    app.click(find::key("price-list-switcher"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Switch price list"); }, 5s));
    app.screenshot("switcher");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Switch price list"); }, 5s)) << "Escape did not close the switcher";
    app.screenshot("table_1280_" + app.appearance(true));
    app.resize(480, 900);
    app.screenshot("compact_dark");
    // The adjustment at this width, in the dark: a sheet that Escape closes with nothing sent.
    app.click(find::key("price-more"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Adjust by percentage"); }, 5s));
    app.click(find::text("Adjust by percentage"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("adjust-submit")); }, 5s));
    app.screenshot("adjust_compact_dark");
    for (int step = 0; step < 5; ++step) app.press(GDK_KEY_Tab);
    app.screenshot("adjust_keyboard");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("adjust-submit")); }, 5s)) << "Escape did not close the adjustment";
    // The count is still 1, the adjustment submitted earlier in the case. The sheet closed by
    // Escape added no request.
    EXPECT_EQ(server.requestsTo("/api/products/price-lists/1/adjust-prices/").size(), 1u);
    app.appearance(false);
    app.screenshot("compact_light");
    app.resize(1280, 720);
    app.settle();

    // Keyboard only: Tab walks the bar, the search and the rows without leaving the page.
    for (int step = 0; step < 30; ++step) app.press(GDK_KEY_Tab);
    app.settle();  // the last key's frame drawn: a page left would be gone by now
    EXPECT_TRUE(app.shows("Retail prices")) << "tabbing through the price lists left them";
    app.screenshot("keyboard");
    app.press(GDK_KEY_Escape);
    app.settle();
    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Retail prices"); }, 10s));
  });
}

// The tea of the adjustment cases: the product, its one warehouse with its stock line (the device keeps it
// from the stock reads, so that a removal offline has stock to take) and the reasons Found and Damage.
void serveTeaToAdjust(AccountServer& server) {
  // The adjustment cases count on the 40 in stock: removing 3 leaves 37 and removing 1.5 leaves
  // 38.5. The unit's symbol is the "pc" behind those figures in the window.
  const json tea{{"id", 12}, {"name", "Tea leaves 500g"}, {"sku", "SKU-12"}, {"barcode", "6009000000012"},
                 {"selling_price", 2400.0}, {"cost_price", 1650.0}, {"stock_quantity", 40}, {"low_stock_threshold", 10},
                 {"reorder_point", 5}, {"is_active", true}, {"track_inventory", true},
                 {"unit_details", {{"id", 1}, {"name", "Piece"}, {"code", "pc"}, {"symbol", "pc"}}}};
  // The list and the detail are served from the same object, so the two cannot disagree. The
  // warehouse line below repeats the 40 and has to be kept in step with stock_quantity by hand.
  server.answer("/api/products/", {{"count", 1}, {"next", nullptr}, {"results", json::array({tea})}});
  server.answer("/api/products/12/", tea);
  server.answer("/api/warehouse/warehouses/",
                {{"count", 1}, {"next", nullptr},
                 {"results", json::array({{{"id", 1}, {"name", "Main store"}, {"code", "MAIN"}, {"is_active", true},
                                           {"is_default", true}}})}});
  server.answer("/api/warehouse/stock-items/",
                {{"count", 1}, {"next", nullptr},
                 {"results", json::array({{{"id", 5}, {"warehouse", 1}, {"warehouse_name", "Main store"}, {"product", 12},
                                           {"product_name", "Tea leaves 500g"}, {"quantity_on_hand", 40},
                                           {"quantity_available", 40}}})}});
  // The cases never choose a reason. With one reason for each direction, "Remove Stock" leaves
  // Damage as the one that fits, and its id 2 is the reason_id looked for in the request sent.
  server.answer("/api/warehouse/adjustment-reasons/",
                {{"count", 2}, {"next", nullptr},
                 {"results", json::array({{{"id", 1}, {"name", "Found"}, {"direction", "increase"}, {"is_active", true}},
                                          {{"id", 2}, {"name", "Damage"}, {"direction", "decrease"}, {"is_active", true},
                                           {"requires_approval", false}}})}});
}

// A product opened from the catalogue shows its header, chips and tabs, and its menu leads to the stock
// adjustment; offline by the user's choice "Remove 3" is saved on the device and, back online, reaches the
// server once. In both appearances, at a compact width, by keyboard, and left by Escape.
TEST_F(AppWindowTest, TheProductDetailAndStockAdjustmentInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"add_product", "change_product", "delete_product", "view_product", "manage_stock",
                            "warehouse.add_stockadjustment"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    serveTeaToAdjust(server);

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    const std::string before = router->location();
    router->go("/products/list");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Tea leaves 500g"); }, 15s)) << "the catalogue never showed the product";
    app.click(find::text("Tea leaves 500g").first());
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/products/12"; }, 10s)) << router->location();
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Product Details") && app.shows("Barcode: 6009000000012"); }, 10s))
        << "the detail never showed the product";
    EXPECT_TRUE(app.shows("Active"));
    EXPECT_TRUE(app.shows("In Stock"));
    app.screenshot("detail_1280_" + app.appearance(false));
    app.click(find::key("product-tab-stock"));
    app.screenshot("detail_stock_tab");
    darkAndCompact(app, "detail");

    // The menu leads to the adjustment; the device knows the line of the default warehouse.
    app.click(find::tooltip("More"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Adjust Stock") && app.shows("Deactivate"); }, 5s)) << "no product menu";
    app.screenshot("detail_menu");
    app.click(find::text("Adjust Stock").last());
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/products/12/stock-adjustment"; }, 10s)) << router->location();
    // "Found" is a reason that comes from the server. Once it shows, the form has read the
    // reasons, which it could not fetch any more after the window goes offline below.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Apply Adjustment") && app.shows("Found"); }, 10s)) << "no adjustment form";
    app.screenshot("adjust_1280_" + app.appearance(false));
    darkAndCompact(app, "adjust");

    // Offline by the user's choice: "Remove 3" is kept on the device and the page closes.
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
    app.click(find::text("Remove Stock"));
    app.settle();
    typeInto(app, "adjustment-quantity", "3");
    app.screenshot("adjust_remove_3");
    // The button sits below the fold at 720 pixels: a taller window shows it.
    app.resize(1280, 1000);
    app.click(find::text("Apply Adjustment"));
    // The result is kept in a variable so that the picture is taken before the assertion. With the
    // assertion first, a failure would leave without showing what the window said.
    const bool savedOffline =
        app.spinUntil([&] { return app.shows("Stock adjustment saved offline and will sync when online"); }, 10s);
    app.screenshot("applied");
    ASSERT_TRUE(savedOffline) << "no offline message";
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/products/12"; }, 10s)) << router->location();
    app.screenshot("adjusted_offline");
    app.resize(1280, 720);
    // The form has closed and reported the entry as saved on the device, so a request in the log
    // here would mean that it had been sent in spite of the user's choice to work offline.
    EXPECT_TRUE(server.requestsTo("/api/warehouse/adjustments/").empty());

    // Back online the adjustment reaches the server once.
    server.answer("/api/warehouse/adjustments/", {{"id", 501}, {"status", "approved"}, {"warehouse", 1}, {"reason", 2},
                                                 {"items", json::array({{{"product", 12}, {"quantity_change", -3}}})}});
    // workOffline() takes the status text that is showing at the moment: "Synced" to go offline
    // and "Offline (Manual)" to come back. The same helper serves both directions.
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    ASSERT_TRUE(app.spinUntil([&] { return !server.requestsTo("/api/warehouse/adjustments/").empty(); }, 20s))
        << "the adjustment never synced";
    app.settle(server);  // a second send of the adjustment would have reached the server
    const auto sent = server.requestsTo("/api/warehouse/adjustments/");
    ASSERT_EQ(sent.size(), 1u);
    const json body = json::parse(sent[0].body, nullptr, false);
    ASSERT_TRUE(body.is_object());
    // Removing is sent as a negative change: 3 entered under "Remove Stock" becomes -3. The user
    // types the amount without a sign.
    EXPECT_EQ(body["items"][0]["quantity_change"], -3);
    EXPECT_EQ(body["items"][0]["product_id"], 12);

    // Keyboard only: Tab moves through the page and the shell without leaving it; Escape leads back.
    for (int step = 0; step < 12; ++step) app.press(GDK_KEY_Tab);
    app.settle();  // the last key's frame drawn: a page left would be gone by now
    EXPECT_EQ(router->location(), "/products/12");
    app.screenshot("detail_keyboard");
    app.press(GDK_KEY_Escape);
    app.settle();
    // The first Escape can be used up by a control that has the focus after the tabbing. The
    // second is pressed only if the page is still open, since pressed in any case it could leave
    // the list too.
    if (router->location() == "/products/12") app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return router->location() == "/products/list"; }, 10s)) << "Escape did not lead back";
    app.screenshot("back");
    router->go(before);
  });
}

// The rights of a user who adjusts the tea's stock.
std::vector<std::string> adjustingRights() {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_product", "manage_stock", "warehouse.add_stockadjustment"}) rights.push_back(right);
  return rights;
}

// Opens the tea's adjustment in a window tall enough to show its Apply button, and enters "Remove 3" on it.
void enterRemovalOf3(AppWindow& app) {
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    // The height matters for the callers: they click "Apply Adjustment" after this helper without
    // resizing, and at 720 pixels that button is below the visible part.
    app.resize(1280, 1000);
    ui::AppRouter* router = &appRouterOf(app);
    // The form is opened by its address and not from the product's page. The cases still expect it
    // to lead to /products/12 once the adjustment is taken.
    router->go("/products/12/stock-adjustment");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Apply Adjustment") && app.shows("Found"); }, 10s)) << "no adjustment form";
    app.click(find::text("Remove Stock"));
    app.settle();
    typeInto(app, "adjustment-quantity", "3");
}

// In a business that writes "1 234,5", "1,5" of tea removed as damaged shows the stock it leaves in the
// business's form and goes to the server as 1.5 under the damage reason; the page closes once it is applied.
TEST_F(AppWindowTest, AStockAdjustmentTypedInABusinessThatWritesDecimalsWithAComma) {
  run(testsupport::storedBusinessSession(adjustingRights()), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    serveTeaToAdjust(server);
    server.route("POST", "/api/warehouse/adjustments/", [](const httplib::Request&) {
      return std::pair<int, json>{201, {{"id", 502}, {"status", "approved"}, {"warehouse", 1}, {"reason", 2},
                                        {"items", json::array({{{"product", 12}, {"quantity_change", -1.5}}})}}};
    });
    ASSERT_NO_FATAL_FAILURE(enterRemovalOf3(app));
    // The 3 entered by the helper is replaced, not added to. "1,5" has to be read as one and a
    // half: 40 - 1.5 leaves 38.5, which this business writes as "38,5 pc". Read as 15, it would
    // leave 25.
    replaceIn(app, "adjustment-quantity", "1,5");
    app.waitUntil([&] { return app.shows("38,5 pc"); }, "the stock left in the business's form");
    app.screenshot("adjustment_comma");
    app.click(find::text("Apply Adjustment"));
    app.waitUntil([&] { return app.shows("Stock updated successfully"); }, "the adjustment to be applied");
    const auto posts = server.requestsTo("POST", "/api/warehouse/adjustments/");
    ASSERT_EQ(posts.size(), 1u);
    // The request is written in JSON's own form whatever the business uses on screen: the comma
    // typed has become a number, and the sign shows that it is a removal.
    const json sent = json::parse(posts[0].body);
    EXPECT_EQ(sent["reason_id"], 2);
    EXPECT_EQ(sent["items"][0]["product_id"], 12);
    EXPECT_EQ(sent["items"][0]["quantity_change"], -1.5);
  });
}

// An adjustment answered with a 502 (the server may have recorded it): the page stays with its entry and
// says so; Apply pressed again sends the same adjustment under the first key, and the page closes once it is
// recorded.
TEST_F(AppWindowTest, AStockAdjustmentWhoseOutcomeIsUnknownGoesAgainUnderItsKey) {
  run(testsupport::storedBusinessSession(adjustingRights()), [](AppWindow& app, AccountServer& server) {
    serveTeaToAdjust(server);
    auto answers = std::make_shared<std::atomic<int>>(0);
    server.route("POST", "/api/warehouse/adjustments/", [answers](const httplib::Request&) {
      // The first request gets the 502 and each later one a record. A 502 is an answer, if one
      // that leaves the outcome open, so the page stays and the user presses again. In the next
      // case no answer comes at all, and the device keeps the adjustment and sends it again by
      // itself.
      if (answers->fetch_add(1) == 0) return std::pair<int, json>{502, {{"detail", "Bad gateway"}}};
      return std::pair<int, json>{201, {{"id", 501}, {"status", "approved"}, {"warehouse", 1}, {"reason", 2},
                                        {"items", json::array({{{"product", 12}, {"quantity_change", -3}}})}}};
    });
    ASSERT_NO_FATAL_FAILURE(enterRemovalOf3(app));
    ui::AppRouter* router = &appRouterOf(app);
    // The server's log is read anew at each call, so the same name can be used for waiting on a
    // number of requests and for looking at the latest of them.
    const auto posts = [&] { return server.requestsTo("POST", "/api/warehouse/adjustments/"); };

    app.click(find::text("Apply Adjustment"));
    app.waitUntil([&] { return posts().size() == 1; }, "the adjustment to be sent");
    app.waitUntil([&] { return app.shows(find::textContaining("It may have been recorded")); },
                  "the page to say the adjustment may have been recorded");
    app.screenshot("adjustment_unknown");
    EXPECT_EQ(router->location(), "/products/12/stock-adjustment") << "the page closed over an adjustment that may have been recorded";
    // The entry still has to be there as typed. An emptied field would have to be filled again,
    // and a second adjustment typed by hand would no longer be a repeat of the first.
    EXPECT_EQ(keyedFieldText(app, "adjustment-quantity"), "3");
    const std::string key = posts().front().header("X-Idempotency-Key");
    // The key has to be non-empty before it is compared: two requests without a key would also be
    // equal to each other.
    ASSERT_FALSE(key.empty());

    app.click(find::text("Apply Adjustment"));
    app.waitUntil([&] { return posts().size() == 2; }, "the adjustment to be sent again");
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/products/12"; }, 10s)) << router->location();
    app.screenshot("adjustment_sent_again");
    EXPECT_EQ(posts()[1].header("X-Idempotency-Key"), key) << "the same adjustment went under a new key";
    // The bodies are compared as parsed JSON, so spacing and the order of fields play no part. A
    // repeated key is right only if the adjustment under it is the same.
    EXPECT_EQ(json::parse(posts()[1].body), json::parse(posts()[0].body));
  });
}

// An adjustment the server recorded whose answer was lost: it waits on the device under its key, the page
// says so and closes, and once the server answers again it holds the adjustment once, every send (the
// program's own replays included) under the first send's key.
TEST_F(AppWindowTest, AStockAdjustmentWhoseAnswerWasLostIsRecordedOnceUnderItsKey) {
  run(testsupport::storedBusinessSession(adjustingRights()), [](AppWindow& app, AccountServer& server) {
    serveTeaToAdjust(server);
    auto records = std::make_shared<KeyedRecords>();
    // The same function records a request whether its answer is delivered or lost, so `records`
    // knows of each send that reached the server.
    auto take = [records](const httplib::Request& request) { records->take(request); };
    auto answered = std::make_shared<std::atomic<int>>(0);  // the sends whose answer came
    server.route("POST", "/api/warehouse/adjustments/", [take, answered](const httplib::Request& request) {
      take(request);
      answered->fetch_add(1);
      return std::pair<int, json>{201, {{"id", 501}, {"status", "approved"}, {"warehouse", 1}, {"reason", 2},
                                        {"items", json::array({{{"product", 12}, {"quantity_change", -3}}})}}};
    });
    // While the answers are lost, a request is recorded through `take` and the window gets nothing
    // back. `answered` stays at 0 in that time, because it is counted in the route above.
    server.loseAnswers("POST", "/api/warehouse/adjustments/", take);
    ASSERT_NO_FATAL_FAILURE(enterRemovalOf3(app));
    ui::AppRouter* router = &appRouterOf(app);
    const auto posts = [&] { return server.requestsTo("POST", "/api/warehouse/adjustments/"); };

    app.click(find::text("Apply Adjustment"));
    app.waitUntil([&] { return !posts().empty(); }, "the adjustment to be sent");
    // The lost answer leaves the adjustment waiting on the device under its key: the user is told so and
    // the page closes; nothing on the form is left to press again.
    app.waitUntil([&] { return app.shows("Stock adjustment saved offline and will sync when online"); },
                  "the page to say the adjustment waits on the device");
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/products/12"; }, 10s)) << router->location();
    app.waitUntil([&] { return app.shows("1 pending"); }, "the adjustment to show as waiting");
    app.screenshot("adjustment_lost");

    // The server answers again: the waiting adjustment reaches it under the first send's key, once.
    server.keepAnswers("POST", "/api/warehouse/adjustments/");
    // The wait is for `answered` and not for the number of POSTs, since the sends that lost their
    // answer are in the server's log as well. A value above 0 says that one send has been through
    // to its answer.
    syncNow(app, "1 pending", [&] { return answered->load() > 0; });
    app.settle(server);
    const auto sent = posts();
    const std::string key = sent.front().header("X-Idempotency-Key");
    ASSERT_FALSE(key.empty());
    // The program may repeat a send by itself, so the number of requests is not fixed. What is
    // fixed is that each one carries the first one's key and body; the single record checked after
    // the loop then follows.
    for (const auto& each : sent) {
      EXPECT_EQ(each.header("X-Idempotency-Key"), key) << "a replay went under another key";
      EXPECT_EQ(json::parse(each.body), json::parse(sent.front().body));
    }
    EXPECT_EQ(records->count(), 1u);
  });
}

// "Remove 3" of the tea saved on the device while the user works offline, who then waits on the inventory
// dashboard for the connection: once the adjustment is sent, the dashboard shows the tea the server now
// reports low, unasked, and the server holds the adjustment once.
TEST_F(AppWindowTest, AStockAdjustmentSentFromTheDeviceLeavesTheDashboardOnTheServersLowStock) {
  std::vector<std::string> rights = adjustingRights();
  // The dashboard needs this right on top of the adjusting ones. It is added to this case's own
  // copy of the rights.
  rights.push_back("view_inventory");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    serveTeaToAdjust(server);
    auto records = std::make_shared<KeyedRecords>();
    server.route("POST", "/api/warehouse/adjustments/", [records](const httplib::Request& request) {
      records->take(request);
      return std::pair<int, json>{201, {{"id", 501}, {"status", "approved"}, {"warehouse", 1}, {"reason", 2},
                                        {"items", json::array({{{"product", 12}, {"quantity_change", -3}}})}}};
    });
    server.route("GET", "/api/warehouse/stock-items/low_stock_report/", [records](const httplib::Request&) {
      json lines = json::array();
      // The report depends on whether the adjustment has been recorded: empty before it, and one
      // line after it, where 40 - 3 = 37 is below the reorder point of 40. The tea can therefore
      // appear as low only if the dashboard reads the report again after the send.
      if (records->count() > 0) {
        lines.push_back({{"product_id", 12}, {"product_name", "Tea leaves 500g"}, {"warehouse_name", "Main store"},
                         {"quantity_on_hand", 37}, {"reorder_point", 40}});
      }
      return std::pair<int, json>{200, lines};
    });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    ui::AppRouter* router = &appRouterOf(app);
    router->go("/inventory/dashboard");
    // The empty dashboard is opened once before the adjustment, so the line awaited at the end is
    // a change from a state that was seen and not the first thing shown.
    app.waitUntil([&] { return app.shows("No low-stock items reported right now."); }, "the dashboard with nothing low");
    const auto posts = [&] { return server.requestsTo("POST", "/api/warehouse/adjustments/"); };

    ASSERT_NO_FATAL_FAILURE(enterRemovalOf3(app));
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
    app.click(find::text("Apply Adjustment"));
    app.waitUntil([&] { return app.shows("Stock adjustment saved offline and will sync when online"); },
                  "the adjustment to be saved on the device");
    // The user is already on the dashboard when the connection returns. Opened only after the
    // send, the page would show the new line merely because it had just been read.
    router->go("/inventory/dashboard");
    app.waitUntil([&] { return app.shows("Inventory dashboard"); }, "the dashboard offline");
    app.settle();
    EXPECT_TRUE(posts().empty()) << "the adjustment went out while offline";

    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    // Both conditions are needed: the record shows that the server has the adjustment, and
    // "Synced" that the window has finished with it. The time allowed is longer, as the waiting
    // entry goes out on the program's own schedule.
    app.waitUntil([&] { return records->count() == 1 && app.shows("Synced"); }, "the adjustment to be sent once back online", 60s);
    // Nothing is clicked and no page is opened between the send and this wait, so the dashboard
    // has to renew itself.
    app.waitUntil([&] { return app.shows("1 item below reorder level") && app.shows(find::textContaining("Tea leaves 500g")); },
                  "the dashboard to show the tea the server reports low once the adjustment is sent");
    app.screenshot("dashboard_adjustment_sent");
    EXPECT_EQ(records->count(), 1u);
    for (const auto& post : posts()) EXPECT_EQ(post.header("X-Idempotency-Key"), posts().front().header("X-Idempotency-Key"));
  });
}

// "Remove 3" of the tea saved on the device while the user works offline and another till sells 2 of it on
// the server: the page the adjustment leads back to shows the device's 37, and once the adjustment is sent
// it shows the 35 the server holds, unasked; the server holds the adjustment once.
TEST_F(AppWindowTest, AStockAdjustmentSentFromTheDeviceLeavesTheProductOnTheServersStock) {
  run(testsupport::storedBusinessSession(adjustingRights()), [](AppWindow& app, AccountServer& server) {
    serveTeaToAdjust(server);
    auto records = std::make_shared<KeyedRecords>();
    // The number sold is changed by the body while the server's threads read it, so it is atomic.
    auto sold = std::make_shared<std::atomic<int>>(0);
    // The server's stock follows from what has happened so far: 40 at first, 38 once the other
    // till has sold 2, and 35 once the adjustment is recorded too. The device does not know of the
    // 2, so on its own it arrives at 40 - 3 = 37.
    const auto onHand = [records, sold] { return 40 - sold->load() - (records->count() > 0 ? 3 : 0); };
    server.route("POST", "/api/warehouse/adjustments/", [records](const httplib::Request& request) {
      records->take(request);
      return std::pair<int, json>{201, {{"id", 501}, {"status", "approved"}, {"warehouse", 1}, {"reason", 2},
                                        {"items", json::array({{{"product", 12}, {"quantity_change", -3}}})}}};
    });
    // This route and the next are set after serveTeaToAdjust() for paths it has already answered.
    // They put the running figure in place of the fixed 40, in the product and in its warehouse
    // line alike.
    server.route("GET", "/api/products/12/", [onHand](const httplib::Request&) {
      return std::pair<int, json>{200, {{"id", 12}, {"name", "Tea leaves 500g"}, {"sku", "SKU-12"}, {"barcode", "6009000000012"},
                                        {"selling_price", 2400.0}, {"cost_price", 1650.0}, {"stock_quantity", onHand()},
                                        {"low_stock_threshold", 10}, {"reorder_point", 5}, {"is_active", true}, {"track_inventory", true},
                                        {"unit_details", {{"id", 1}, {"name", "Piece"}, {"code", "pc"}, {"symbol", "pc"}}}}};
    });
    server.route("GET", "/api/warehouse/stock-items/", [onHand](const httplib::Request&) {
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr},
                                        {"results", json::array({{{"id", 5}, {"warehouse", 1}, {"warehouse_name", "Main store"},
                                                                  {"product", 12}, {"product_name", "Tea leaves 500g"},
                                                                  {"quantity_on_hand", onHand()}, {"quantity_available", onHand()}}})}}};
    });
    ASSERT_NO_FATAL_FAILURE(enterRemovalOf3(app));
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
    sold->store(2);  // at another till meanwhile
    app.click(find::text("Apply Adjustment"));
    app.waitUntil([&] { return router->location() == "/products/12"; }, "the adjustment to lead back to the product");
    // The stock tab is opened while the window is still offline and is not opened again. The
    // change from 37 to 35 has to come to a page that is already showing.
    app.click(find::key("product-tab-stock"));
    app.waitUntil([&] { return app.shows("37 pc"); }, "the device's stock after the adjustment");
    EXPECT_EQ(records->count(), 0u) << "the adjustment went out while offline";

    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    app.waitUntil([&] { return records->count() == 1 && app.shows("Synced"); }, "the adjustment to be sent once back online", 60s);
    // The new figure must show and the old one must be gone. With the first condition alone, a
    // page that renewed one of two places would pass.
    app.waitUntil([&] { return app.shows("35 pc") && !app.shows("37 pc"); }, "the product to show the stock the server holds");
    app.screenshot("product_adjustment_sent");
    EXPECT_EQ(records->count(), 1u);
  });
}

// The product detail's five tabs in a real window: the details, the units and packs with the change to a
// smaller counting unit (2.5 cartons of 12 become 30 pieces, changed once on the server), the variants,
// the stock per warehouse and the analytics the server computed, at 1280x720, a compact width and in
// dark mode; Tab walks the page and Escape leads back.
TEST_F(AppWindowTest, TheProductDetailTabsInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"add_product", "change_product", "view_product", "warehouse.add_stockadjustment",
                            "products.add_productvariant", "products.change_productvariant", "products.delete_productvariant"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const json carton{{"id", 2}, {"name", "Carton"}, {"code", "CTN"}, {"category", "packaging"}, {"is_active", true}};
    const json piece{{"id", 1}, {"name", "Piece"}, {"code", "PC"}, {"symbol", "pc"}, {"category", "quantity"}, {"is_active", true}};
    // The product is kept in one shared object that the unit change rewrites and the reads return,
    // so a page read after the change gets the new unit and stock. The variants' stocks of 3.456
    // and 0 check a figure with three decimals and an empty one.
    auto rice = std::make_shared<json>(json{
        {"id", 12}, {"name", "Rice 5kg"}, {"barcode", "6009000000099"}, {"selling_price", 1200.0}, {"cost_price", 900.0},
        {"tax_rate", 16.5}, {"stock_quantity", 2.5}, {"low_stock_threshold", 1}, {"reorder_point", 1}, {"reorder_quantity", 10},
        {"is_active", true}, {"track_inventory", true}, {"unit_details", carton}, {"category_details", {{"id", 3}, {"name", "Grains"}}},
        {"description", "Long grain rice, packed in cartons of 12 bags."}, {"weight", 5}, {"location", "Aisle 4"},
        {"created_at", "2026-03-04T09:05:00Z"}, {"updated_at", "2026-03-05T16:40:00Z"},
        {"variants", json::array({{{"id", 31}, {"product", 12}, {"name", "Parboiled"}, {"attributes", {{"type", "parboiled"}}},
                                   {"selling_price", 1300}, {"stock_quantity", 3.456}},
                                  {{"id", 32}, {"product", 12}, {"name", "Broken"}, {"selling_price", 900}, {"stock_quantity", 0}}})}});
    auto changes = std::make_shared<std::atomic<int>>(0);
    server.answer("/api/products/units/", {{"count", 2}, {"next", nullptr}, {"results", json::array({carton, piece})}});
    server.route("GET", "/api/products/12/", [rice](const httplib::Request&) { return std::pair<int, json>{200, *rice}; });
    server.route("POST", "/api/products/12/change-stock-unit/", [rice, piece, changes](const httplib::Request& req) {
      // per_old_unit says how many of the new unit one of the old holds: 2.5 cartons x 12 = 30
      // pieces. A request without it would count as 1 and leave the stock as it is.
      const json body = json::parse(req.body, nullptr, false);
      ++*changes;
      (*rice)["unit_details"] = piece;
      (*rice)["stock_quantity"] = (*rice)["stock_quantity"].get<double>() * body.value("per_old_unit", 1.0);
      return std::pair<int, json>{200, {{"product", *rice}}};
    });
    server.answer("/api/warehouse/stock-items/",
                  {{"count", 2}, {"next", nullptr},
                   {"results", json::array({{{"id", 5}, {"warehouse", 1}, {"warehouse_name", "Main store"}, {"product", 12},
                                             {"product_name", "Rice 5kg"}, {"quantity_on_hand", 2.5}},
                                            {{"id", 6}, {"warehouse", 2}, {"warehouse_name", "Back room"}, {"product", 12},
                                             {"product_name", "Rice 5kg"}, {"quantity_on_hand", 0}}})}});
    json trend = json::array();
    // The days run from 10 to 25, so each has two digits and the text is a valid date without
    // padding. The revenue repeats in steps of five days, from 0 to 4,800.
    for (int day = 10; day <= 25; ++day) trend.push_back({{"date", "2026-03-" + std::to_string(day)}, {"revenue", 1200 * (day % 5)}});
    // The figures fit the product: 36 sold at 1,200 make 43,200, and a margin of 300 on each makes
    // 10,800, or 25 percent. The 2.5 in stock are worth 2,250 at a cost of 900 and 3,000 at the
    // selling price.
    server.answer("/api/products/12/analytics/",
                  {{"sales", {{"revenue", 43200}, {"units_sold", 36}, {"gross_profit", 10800}, {"gross_margin_percent", 25}}},
                   {"stock", {{"status", "low_stock"}, {"quantity_on_hand", 2.5}, {"reorder_point", 1}, {"reorder_quantity", 10},
                              {"inventory_cost_value", 2250}, {"inventory_retail_value", 3000}}},
                   {"sales_trend", trend},
                   {"recent_movements", json::array({{{"quantity_before", 1}, {"quantity_after", 3}, {"quantity", 2},
                                                      {"movement_type", "purchase_receipt"}, {"warehouse", "Main store"},
                                                      {"reason", "Supplier delivery"}},
                                                     {{"quantity_before", 3}, {"quantity_after", 2.5}, {"quantity", 0.5},
                                                      {"movement_type", "sale"}, {"warehouse", "Main store"}}})}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    const std::string before = router->location();
    // The list is opened first and the product pushed on top of it, so there is a page for Escape
    // to lead back to at the end.
    router->go("/products/list");
    app.settle();
    async::spawn(router->push("/products/12"), "open the product");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Basic Information") && app.shows("Grains"); }, 15s)) << "no details tab";
    // The creation time stands in the answer for the single product. Seeing it means that the page
    // has gone on to show the server's record.
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("2026-03-04 09:05"); }, 10s)) << "the server's copy never showed";
    app.screenshot("tabs_details_1280_" + app.appearance(false));
    darkAndCompact(app, "tabs_details");

    app.click(find::key("product-tab-units"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("packs-note")); }, 5s)) << "no units and packs tab";
    app.screenshot("tabs_units");
    app.click(find::key("packs-change-unit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Count in"); }, 5s)) << "no stock unit dialog";
    app.click(find::key("stock-unit-choice").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Piece"); }, 5s)) << "no unit offered";
    app.click(find::text("Piece").last());
    app.settle();
    typeInto(app, "stock-unit-how-many", "12");
    app.settle();
    // The dialog works out the result before anything is sent: 2.5 x 12 = 30. The wording also has
    // to follow the unit names, with cartons as the old unit and pieces as the new one.
    EXPECT_TRUE(app.shows("- 2.5 cartons in stock become 30 pieces, in every warehouse."));
    app.screenshot("tabs_units_dialog");
    app.click(find::key("stock-unit-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Rice 5kg is now counted in Piece"); }, 10s)) << "the change never ended";
    app.screenshot("tabs_units_changed");
    // The count matters more here than for an ordinary save, because the change multiplies the
    // stock: sent twice, 2.5 would become 30 and then 360.
    EXPECT_EQ(changes->load(), 1);

    app.click(find::key("product-tab-variants"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Parboiled") && app.shows("Stock: 3.456"); }, 5s)) << "no variants tab";
    app.screenshot("tabs_variants");

    app.click(find::key("product-tab-stock"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("By warehouse") && app.shows("Main store"); }, 10s)) << "no stock per warehouse";
    // The back room's line holds 0, and the tab leaves out a warehouse with none of the product.
    EXPECT_FALSE(app.shows("Back room"));
    app.screenshot("tabs_stock");

    app.click(find::key("product-tab-analytics"));
    // The quantity of 2.5 is above the reorder point of 1 in the same answer, so "Low Stock"
    // cannot be worked out from the two. It has to come from the status the server sent.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Stock position") && app.shows("Low Stock"); }, 10s)) << "no analytics";
    EXPECT_TRUE(app.shows("Purchase Receipt"));
    app.screenshot("tabs_analytics_1280_" + app.appearance(false));
    app.resize(1280, 1500);  // the trend and the movements below the fold
    app.screenshot("tabs_analytics_tall");
    app.resize(1280, 720);
    darkAndCompact(app, "tabs_analytics");

    // Keyboard only: Tab walks the page without leaving it; Escape leads back to the list.
    for (int step = 0; step < 14; ++step) app.press(GDK_KEY_Tab);
    app.settle();  // the last key's frame drawn: a page left would be gone by now
    EXPECT_EQ(router->location(), "/products/12");
    app.screenshot("tabs_keyboard");
    app.press(GDK_KEY_Escape);
    app.settle();
    if (router->location() == "/products/12") app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return router->location() == "/products/list"; }, 10s)) << "Escape did not lead back";
    router->go(before);
  });
}

// The low-stock alerts reached from the navigation, listed by urgency, searched and filtered by keyboard,
// and the product import opened from the catalogue: a filled-in template picked in the file dialog maps
// fully, and the server gets one import request with every row, after the category named 2024 was created
// by its name; at 1280x720, a compact width and in dark mode.
TEST_F(AppWindowTest, TheLowStockAlertsAndTheProductImportInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"add_product", "change_product", "import_product", "view_product", "manage_stock"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // The lines are not served in the order of urgency: sugar, which is out of stock, comes
    // second. Tea is listed for two warehouses, so a line is known by its product together with
    // its warehouse and not by the product alone.
    server.answer("/api/warehouse/stock-items/low_stock_report/",
                  json::array({{{"product_id", 1}, {"product_name", "Tea leaves 500g"}, {"product_sku", "TEA"}, {"warehouse_name", "Main store"},
                                {"location_code", "A-1"}, {"quantity_on_hand", 4}, {"reorder_point", 10}, {"unit_symbol", "pkt"}},
                               {{"product_id", 2}, {"product_name", "Sugar 1kg"}, {"warehouse_name", "Main store"}, {"quantity_on_hand", 0},
                                {"reorder_point", 12}, {"is_out_of_stock", true}},
                               {{"product_id", 3}, {"product_name", "Cooking oil 2L"}, {"warehouse_name", "Annex"}, {"quantity_on_hand", 7.5},
                                {"reorder_point", 10}, {"unit_symbol", "bottle"}},
                               {{"product_id", 1}, {"product_name", "Tea leaves 500g"}, {"warehouse_name", "Annex"}, {"quantity_on_hand", 9},
                                {"reorder_point", 10}}}));
    server.answer("/api/products/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/products/dashboard-stats/", {{"low_stock_count", 3}, {"out_of_stock", 1}});
    server.answer("/api/products/categories/", {{"results", json::array({{{"id", 1}, {"name", "Electronics"}, {"is_active", true}}})}});
    server.answer("/api/products/units/", {{"results", json::array({{{"id", 1}, {"name", "Each"}, {"code", "EA"}, {"category", "quantity"},
                                                                     {"is_active", true}}})}});
    server.answer("/api/warehouse/warehouses/",
                  {{"count", 1}, {"next", nullptr},
                   {"results", json::array({{{"id", 1}, {"name", "Main store"}, {"code", "MAIN"}, {"is_active", true}, {"is_default", true}}})}});
    // A new category gets the id 44, which is not among those served. Finding 44 in the import's
    // rows later shows that the id was taken from this answer.
    server.route("POST", "/api/products/categories/", [](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      return std::pair{201, json{{"id", 44}, {"name", body.value("name", "")}, {"is_active", true}}};
    });
    // The file uses the unit "Crate", which the list of units does not have, so the import has to
    // make it too. The unit sent is returned with an id.
    server.route("POST", "/api/products/units/", [](const httplib::Request& req) {
      json body = json::parse(req.body, nullptr, false);
      body["id"] = 45;
      return std::pair{201, body};
    });
    server.route("POST", "/api/products/bulk_import/", [](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      // The answer is built from the number of rows received. For the two rows of the file it is
      // one created and one updated, the source of the "1 already existed" message checked below.
      const auto rows = body.value("products", json::array()).size();
      return std::pair{200, json{{"total_processed", rows}, {"created", rows - 1}, {"updated", 1}, {"skipped", 0}, {"errors", json::array()}}};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    const std::string before = router->location();
    if (app.shows("INVENTORY")) app.click(find::text("INVENTORY"));
    if (app.spinUntil([&] { return app.shows("Low Stock"); }, 5s)) {
      app.click(find::text("Low Stock").first());
    } else {
      app.screenshot("low_stock_no_menu_item");
      router->go("/products/low-stock");
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Low Stock Alerts") && app.shows("Sugar 1kg"); }, 15s))
        << "the low-stock alerts never showed";
    EXPECT_EQ(router->location(), "/products/low-stock");
    app.screenshot("low_stock_1280");
    EXPECT_TRUE(app.shows("Out of Stock"));
    EXPECT_TRUE(app.shows("Critical"));
    // A smaller top coordinate is higher on the page, so this compares the order in which the
    // cards are drawn. It is not enough that both are present.
    EXPECT_LT(app.all(find::text("Sugar 1kg")).front()->globalRect().top(),
              app.all(find::text("Cooking oil 2L")).front()->globalRect().top()) << "the out-of-stock line is not first";

    app.click(find::key("low-stock-search").first());
    // "annex" is typed in lower case and stands in no product name, so the search has to look at
    // the warehouse's name and ignore case. The sugar is kept in the main store alone and goes;
    // the cooking oil is in the annex and stays.
    app.type("annex", 5ms);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Sugar 1kg") && app.shows("Cooking oil 2L"); }, 5s)) << "the search did not filter";
    app.screenshot("low_stock_search");
    app.click(find::key("low-stock-clear").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sugar 1kg"); }, 5s)) << "clearing the filters did not bring the lines back";

    // Keyboard only: Tab walks the bar and the cards without leaving the page.
    for (int step = 0; step < 20; ++step) app.press(GDK_KEY_Tab);
    app.settle();  // the last key's frame drawn: a page left would be gone by now
    EXPECT_TRUE(app.shows("Low Stock Alerts")) << "tabbing left the page";
    app.screenshot("low_stock_keyboard");
    app.screenshot("low_stock_1280_" + app.appearance(true));
    app.resize(420, 820);
    app.screenshot("low_stock_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.settle();

    // The import, from the catalogue's button.
    router->go("/products/list");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Product catalog") && app.shows(find::key("catalog-import")); }, 15s))
        << "the catalogue never showed its import button";
    app.click(find::key("catalog-import").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Products from File"); }, 10s)) << "the import never opened";
    EXPECT_EQ(router->location(), "/products/bulk-import");
    app.screenshot("import_upload_1280");
    // Escape leaves the import for the catalogue that opened it; the button opens it again.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/products/list"; }, 10s)) << "Escape did not leave the import";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("catalog-import")); }, 10s));
    app.click(find::key("catalog-import").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Products from File"); }, 10s)) << "the import did not open again";

    const fs::path folder = testDir() / "e2e_product_import";
    // The folder is emptied and made again, so a file left by an earlier run cannot be the one
    // picked.
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path filled = folder / "products.csv";
    // The rows hold what a spreadsheet can produce: a doubled quote inside a quoted name, commas
    // inside quotes, and a line break inside a description, so that three lines of text after the
    // headings are two rows. Yes and no stand beside true and false, and the category 2024 looks
    // like a number but is a name.
    writeFile(filled,
              "name,barcode,description,category,unit,selling_price,cost_price,stock_quantity,low_stock_threshold,reorder_point,"
              "is_active,is_taxable,track_inventory,allow_backorder,tags\n"
              "\"Laptop Pro 15\"\"\",9780201379624,High-performance laptop,Electronics,Each,999.99,750.00,10,5,3,true,false,true,false,"
              "\"electronics,computers\"\n"
              "Desk diary,5012345678900,\"Week to view,\nhard cover\",2024,Crate,12.50,8,40,10,5,yes,no,yes,no,stationery\n");
    {
      // The acceptor has to exist before the click, because the click is what opens the dialog.
      // Its block ends once the rows have been read, so it has no hand in anything opened later.
      OpenDialogAcceptor acceptor(filled);
      app.click(find::key("import-drop-zone").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("2 rows detected"); }, 20s)) << "the filled-in template was not read";
    }
    // All headings are in the file, so the complaint about missing columns must not show. The
    // column mapping expected next is then complete without being changed by hand.
    EXPECT_FALSE(app.shows("Missing required columns: Name. Make sure your file has headers that match these column names."));
    EXPECT_TRUE(app.shows("Column Mapping"));
    app.screenshot("import_preview_1280");
    app.click(find::text("Import 2 products").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Complete"); }, 20s)) << "the import never finished";
    app.screenshot("import_done_1280");
    EXPECT_TRUE(app.shows("1 already existed (same barcode or name) and were updated rather than added again."));
    const auto imports = server.requestsTo("/api/products/bulk_import/");
    // One request is the rule because all rows belong to one import. With a request for each row,
    // the totals reported at the end would have to be added up, and a failure midway would leave
    // half a file.
    ASSERT_EQ(imports.size(), 1u) << "the rows did not go in one request";
    const json body = json::parse(imports.front().body, nullptr, false);
    ASSERT_EQ(body["products"].size(), 2u);
    EXPECT_EQ(body["products"][0]["name"], "Laptop Pro 15\"");
    // "Electronics" was among the categories read, so its row takes the existing id 1. "2024" was
    // not, so its row takes the 44 given when it was made. The category must therefore be made
    // before the rows are sent.
    EXPECT_EQ(body["products"][0]["category_id"], 1);
    EXPECT_EQ(body["products"][1]["category_id"], 44);
    EXPECT_EQ(body["update_existing"], true);
    std::vector<std::string> categoryNames;
    for (const auto& request : server.requestsTo("/api/products/categories/")) {
      if (request.method == "POST") categoryNames.push_back(json::parse(request.body, nullptr, false).value("name", ""));
    }
    // The log holds reads and creates of the same path, hence the loop that picks out the POSTs.
    // The list must be exactly "2024": "Electronics" must not be made again, and a new category
    // must be asked for once.
    EXPECT_EQ(categoryNames, (std::vector<std::string>{"2024"}));

    app.screenshot("import_done_" + app.appearance(true));
    app.resize(420, 820);
    app.screenshot("import_done_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.click(find::key("import-done").first());
    EXPECT_TRUE(app.spinUntil([&] { return router->location() == "/products/list"; }, 10s)) << router->location();
    router->go(before);
  });
}

// The units and the categories of the business in a real window, reached from the navigation: a unit of
// "Contains 12" previews what 3 of it add and is created; a category's parent picker never offers the
// category or its child; a refused save keeps the sheet open with the server's message; the tree shows the
// server's hierarchy; at 1280x720, a compact width, in dark mode and by keyboard, Escape closing sheets.
TEST_F(AppWindowTest, TheUnitsAndCategoriesInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"products.add_unitofmeasurement", "products.change_unitofmeasurement", "products.delete_unitofmeasurement",
                            "products.add_category", "products.change_category", "products.delete_category", "add_product"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // The units are kept in a list that the create adds to and the read returns, so the new unit
    // shows in the page only through the server's own answer.
    auto units = std::make_shared<json>(json::array(
        {{{"id", 1}, {"name", "Each"}, {"code", "EA"}, {"symbol", "ea"}, {"category", "quantity"}, {"is_base_unit", true},
          {"conversion_factor", 1}, {"is_active", true}},
         {{"id", 2}, {"name", "Gram"}, {"code", "G"}, {"symbol", "g"}, {"category", "weight"}, {"is_base_unit", true},
          {"conversion_factor", 1}, {"decimal_places", 2}, {"is_active", true}},
         {{"id", 3}, {"name", "Kilogram"}, {"code", "KG"}, {"symbol", "kg"}, {"category", "weight"}, {"conversion_factor", 1000},
          {"decimal_places", 3}, {"is_active", true}, {"tenant_specific", true}}}));
    auto mutex = std::make_shared<std::mutex>();
    server.route("GET", "/api/products/units/", [units, mutex](const httplib::Request&) {
      std::lock_guard lock(*mutex);
      return std::pair{200, json{{"count", units->size()}, {"next", nullptr}, {"results", *units}}};
    });
    auto created = std::make_shared<json>();
    server.route("POST", "/api/products/units/", [units, created, mutex](const httplib::Request& req) {
      std::lock_guard lock(*mutex);
      json unit = json::parse(req.body);
      *created = unit;
      unit["id"] = 9;
      unit["tenant_specific"] = true;
      units->push_back(unit);
      return std::pair{201, unit};
    });
    // The categories form a chain of three, Drinks, Juice and Orange, with Snacks apart from it.
    // Juice, edited below, has a category above it and one under it, which is what the parent
    // picker has to tell apart.
    server.answer("/api/products/categories/",
                  {{"count", 4}, {"next", nullptr},
                   {"results", json::array({{{"id", 1}, {"name", "Drinks"}, {"color", "#3B82F6"}, {"is_active", true}, {"product_count", 3}},
                                            {{"id", 2}, {"name", "Juice"}, {"parent", 1}, {"parent_name", "Drinks"}, {"color", "#F59E0B"},
                                             {"is_active", true}, {"product_count", 2}},
                                            {{"id", 3}, {"name", "Orange"}, {"parent", 2}, {"parent_name", "Juice"}, {"is_active", true},
                                             {"product_count", 3}},
                                            {{"id", 4}, {"name", "Snacks"}, {"is_active", false}, {"product_count", 0}}})}});
    // The refusal is a plain 400 with a "detail" text. The same sentence is expected in the window
    // behind "Could not save category:".
    server.route("PATCH", "/api/products/categories/2/", [](const httplib::Request&) {
      return std::pair{400, json{{"detail", "A category with this name already exists."}}};
    });
    server.answer("/api/accounting/accounts/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    const std::string before = router->location();
    // As a user gets there: the inventory group of the navigation, then its units item.
    if (app.shows("INVENTORY")) app.click(find::text("INVENTORY"));
    if (app.spinUntil([&] { return app.shows("Units"); }, 5s)) {
      app.click(find::text("Units").first());
    } else {
      app.screenshot("no_menu_item");
      router->go("/products/units");
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Units of Measurement") && app.shows("Kilogram"); }, 15s))
        << "the units never showed";
    EXPECT_EQ(router->location(), "/products/units");
    app.screenshot("units_1280");

    // A new unit of 12: the preview follows the typing, and the unit is created.
    app.click(find::key("units-fab"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("unit-save")); }, 5s)) << "no unit sheet";
    app.click(find::key("unit-name"));
    app.type("Carton");
    app.click(find::key("unit-symbol"));
    app.type("ctn");
    app.click(find::key("unit-factor"));
    // The three BackSpaces clear the value the field starts with, as long as that is no longer
    // than three characters. Without them the 12 would be added to it.
    app.press(GDK_KEY_BackSpace);
    app.press(GDK_KEY_BackSpace);
    app.press(GDK_KEY_BackSpace);
    app.type("12");
    // The example takes 3 of the new unit, so a factor of 12 gives 3 x 12 = 36. It has to use the
    // symbol just typed, which shows that the preview follows the form and not the last saved
    // unit.
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Example: receiving 3 ctn adds 36 base units to stock."); }, 5s))
        << "the preview did not follow";
    app.screenshot("unit_sheet");
    app.click(find::key("unit-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Carton saved"); }, 10s)) << "the unit was not saved";
    {
      std::lock_guard lock(*mutex);
      // The factor has to arrive as a number; JSON numbers compare by value, so 12 and 12.0 are
      // equal here. The lock is taken because the handler writes this object on the server's
      // thread.
      EXPECT_EQ((*created)["conversion_factor"], 12.0);
      EXPECT_EQ((*created)["symbol"], "ctn");
    }
    // No code was typed, which leaves the place after "Code:" empty, with two spaces in a row. The
    // row is awaited after the success message, since the list has to be read again to show it.
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Code:  - 1 ctn = 12 base units - 0 decimal places"); }, 10s))
        << "the new unit's row never showed";
    app.screenshot("unit_saved_" + app.appearance(true));
    app.resize(420, 820);
    app.screenshot("units_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);

    // The categories: the list, then the tree, and an edit that the server refuses.
    router->go("/products/categories");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Categories") && app.shows("Juice"); }, 10s)) << "the categories never showed";
    app.screenshot("categories_list");
    app.click(find::text("Tree view"));
    // Node 3 is Orange, two levels down. Finding it shows that the tree is built through its
    // parents and not just for the top level and its direct children.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("tree-node-3")); }, 5s)) << "the tree never showed the grandchild";
    app.screenshot("categories_tree");
    app.click(find::key("tree-edit-2"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Edit Category"); }, 5s)) << "no category sheet";
    app.click(find::key("category-parent").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("None (top level)"); }, 5s)) << "the parent picker never opened";
    // Orange lies under Juice, the category being edited. Chosen as its parent it would close a
    // loop in which neither has a way up to the top level.
    EXPECT_FALSE(app.shows("Juice > Orange")) << "a child was offered as parent";
    app.screenshot("parent_picker");
    // This Escape closes the picker alone; the category's sheet stays open under it, and its save
    // button is clicked next. Nothing was changed, so the refusal comes from the server and not
    // from a check in the form.
    app.press(GDK_KEY_Escape);
    app.click(find::key("category-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Could not save category: A category with this name already exists."); }, 10s))
        << "the refusal was not shown";
    EXPECT_TRUE(app.shows("Edit Category")) << "the refused save closed the sheet";
    app.screenshot("refused_" + app.appearance(true));
    app.appearance(false);
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Edit Category"); }, 5s)) << "Escape left the sheet open";

    // Keyboard only: Tab walks the page without leaving it.
    for (int step = 0; step < 20; ++step) app.press(GDK_KEY_Tab);
    app.settle();  // the last key's frame drawn: a page left would be gone by now
    EXPECT_TRUE(app.shows("Categories"));
    app.screenshot("keyboard");
    app.resize(420, 820);
    app.screenshot("categories_compact");
    app.resize(1280, 720);
    router->go(before);
  });
}

// The product list of one business (kept on the device), switched away from and signed out of inside it:
// each business lists its own products only, never the device's copy of the other's.
TEST_F(AppWindowTest, TheProductListSwitchedAwayFromOrSignedOutOfShowsNoProductOfTheBusinessLeft) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_product", "add_product", "change_product"});
    server.route("GET", "/api/products/", [](const httplib::Request& request) {
      // The tenant header of the request decides whose catalogue is served. With a different id,
      // name and sku for each business, a product that shows in the wrong one can be told at once.
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      const json one{{"id", acme ? 1 : 2}, {"name", acme ? "Acme tea" : "Shop soap"}, {"sku", acme ? "AT-1" : "SS-2"},
                     {"selling_price", 1500}, {"stock_quantity", 4}, {"is_active", true}};
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({one})}}};
    });
    switchAwayAndSignOut(app, server, "/products/list", "product_list", "Acme tea", "Shop soap");
  });
}

// A category deleted from the tree: Escape on the question deletes nothing; deleted again after another device
// (or this delete, its answer lost) deleted it first, the server answers 404: it is gone, said so, and never
// called a failure.
TEST_F(AppWindowTest, ACategoryDeletedAlreadyCountsAsDeleted) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"products.add_category", "products.change_category", "products.delete_category"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // The set holds the categories that the server no longer has. The read leaves them out, so the
    // tree can lose a category only after the delete has been tried.
    auto deleted = std::make_shared<std::set<int>>();
    auto mutex = std::make_shared<std::mutex>();
    server.route("GET", "/api/products/categories/", [deleted, mutex](const httplib::Request&) {
      std::lock_guard lock(*mutex);
      json results = json::array();
      const std::pair<int, const char*> all[] = {{1, "Drinks"}, {4, "Snacks"}, {5, "Spices"}};
      for (const auto& [id, name] : all) {
        if (!deleted->contains(id)) results.push_back({{"id", id}, {"name", name}, {"is_active", true}, {"product_count", 0}});
      }
      return std::pair{200, json{{"count", results.size()}, {"next", nullptr}, {"results", results}}};
    });
    server.route("DELETE", "/api/products/categories/4/", [deleted, mutex](const httplib::Request&) {
      std::lock_guard lock(*mutex);
      // The category is marked as gone and the request still gets a 404, as if it had been deleted
      // before this request arrived. Reads before this point list it, so the window has no way to
      // know beforehand.
      deleted->insert(4);
      return std::pair{404, json{{"detail", "Not found."}}};
    });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/products/categories");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Snacks") && app.shows("Spices"); }, 10s)) << "the categories never showed";
    app.click(find::text("Tree view"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("tree-delete-4")); }, 5s)) << "the tree never showed";

    app.click(find::key("tree-delete-4"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("confirm-delete")); }, 5s)) << "no question before deleting";
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("confirm-delete")); }, "Escape to close the question");
    // A request sent after the question had closed would still be on its way, so the traffic
    // settles before the log is expected to be empty.
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("DELETE", "/api/products/categories/4/").empty()) << "Escape deleted the category";

    app.click(find::key("tree-delete-4"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("confirm-delete")); }, 5s)) << "no question before deleting";
    app.click(find::key("confirm-delete"));
    // The user asked for the category to be gone, and after a 404 it is. The message is therefore
    // the one for a successful delete, and the check after it makes sure that no failure is shown
    // beside it.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Snacks deleted"); }, 10s)) << "the category was not said deleted";
    EXPECT_FALSE(app.shows(find::textContaining("Could not delete category")));
    app.waitUntil([&] { return !app.shows(find::key("tree-delete-4")); }, "the category to leave the tree");
    EXPECT_TRUE(app.shows("Drinks") && app.shows("Spices"));
    app.screenshot("deleted");
  });
}

}  // namespace

namespace {

using namespace app_window;

// The price lists of acme (kept on the device for the till), switched away from to shop from inside the page
// and signed out of inside shop: each business lists its own price lists and prices only.
TEST_F(AppWindowTest, ThePriceListsOfABusinessLeftOrSignedOutOfNeverShowInTheOther) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_product", "change_product", "view_productpricelist", "change_productpricelist"});
    server.route("GET", "/api/products/price-lists/", [](const httplib::Request& request) {
      // Lists and entries are chosen by the same header, with different ids and names for the two
      // businesses. The page's texts alone then tell whose data is on screen.
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      const json list{{"id", acme ? 1 : 2}, {"name", acme ? "Acme retail" : "Shop wholesale"}, {"purpose", "selling"},
                      {"is_default", true}, {"currency", "MWK"}, {"active_items_count", 1}};
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({list})}}};
    });
    server.route("GET", "/api/products/price-list-items/", [](const httplib::Request& request) {
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      const json row{{"id", acme ? 11 : 12}, {"price_list", acme ? 1 : 2}, {"product", acme ? 501 : 502},
                     {"product_name", acme ? "Acme tea" : "Shop soap"}, {"product_sku", acme ? "AT-1" : "SS-2"},
                     {"cost_price", 900}, {"selling_price", 1500}, {"is_active", true}};
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({row})}}};
    });
    switchAwayAndSignOut(app, server, "/products/price-lists", "price_lists", "Acme tea", "Shop soap");
  });
}

}  // namespace

namespace {

using namespace app_window;

// A product import whose new category is still being made when the owner switches business: nothing of
// the file reaches the business switched to, and the rows are not sent to the one left either.
TEST_F(AppWindowTest, AProductImportCutShortByABusinessSwitchSendsNothingToEitherBusiness) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"add_product", "change_product", "import_product", "view_product"});
    server.answer("/api/products/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    // "Drinks" is known and "Snacks", used in the file, is not. The import therefore has to make a
    // category before it can send the rows, and that is the moment at which this case switches
    // business.
    server.answer("/api/products/categories/", {{"results", json::array({{{"id", 1}, {"name", "Drinks"}, {"is_active", true}}})}});
    server.answer("/api/products/units/", {{"results", json::array({{{"id", 1}, {"name", "Each"}, {"code", "EA"}, {"category", "quantity"},
                                                                     {"is_active", true}}})}});
    auto held = std::make_shared<testsupport::HeldAnswers>();
    server.route("POST", "/api/products/categories/", [held](const httplib::Request&) {
      held->waitWhileHeld();
      return std::pair<int, json>{201, json{{"id", 5}, {"name", "Snacks"}, {"is_active", true}}};
    });
    // The import has a working answer ready, so rows sent by mistake would be taken and reported
    // as complete. The checks at the end could not miss them behind an error.
    server.route("POST", "/api/products/bulk_import/", [](const httplib::Request&) {
      return std::pair<int, json>{200, json{{"total_processed", 2}, {"created", 2}, {"updated", 0}, {"skipped", 0}, {"errors", json::array()}}};
    });
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/products/bulk-import");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Products from File"); }, 10s)) << "the import never opened";
    const fs::path folder = testDir() / "e2e_product_import_switch";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / "products.csv";
    writeFile(file, "name,category,unit,selling_price\nCrisps,Snacks,Each,350\nLemon soda,Drinks,Each,750\n");
    {
      OpenDialogAcceptor acceptor(file);
      app.click(find::key("import-drop-zone").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("2 rows detected"); }, 20s)) << "the file was not read";
    }
    // The answers are held from just before the import starts, so the create of the category is
    // the request that gets stuck.
    held->hold(true);
    app.click(find::text("Import 2 products").first());
    // The switch has to come while the category's request is at the server and unanswered. Started
    // earlier, it could reach the import before it had sent anything, and the case would prove
    // nothing.
    ASSERT_TRUE(app.spinUntil([&] { return server.requestsTo("POST", "/api/products/categories/").size() == 1u; }, 20s))
        << "the new category was not asked for";
    app.screenshot("product_import_switch_under_way");
    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 2, "shop Ltd", 1);
    // The category is answered only after the switch is complete. An import that went on from here
    // would send its rows into the new business, and settling gives it the time to do so before
    // the checks.
    held->hold(false);
    app.settle(server);
    app.screenshot("product_import_switch_after");
    EXPECT_FALSE(app.shows("Import Complete")) << "acme's import is reported in shop";
    // The category itself may have been made, as its request was sent before the switch. What is
    // checked is that each such request named acme, the business the file was opened in.
    for (const auto& request : server.requestsTo("POST", "/api/products/categories/")) {
      EXPECT_EQ(request.header("X-Tenant-Schema"), "acme") << "a category of acme's file was made in shop";
    }
    EXPECT_TRUE(server.requestsTo("POST", "/api/products/bulk_import/").empty()) << "the rows were sent after the switch";
  });
}

// A product import whose answer is lost (the server imports the rows, the answer never comes): the page says
// they may have been recorded, never that they failed; the same file imported again goes under the first
// request's key, so the server holds each row once. The business writes "1 234,5": the file's prices read so.
TEST_F(AppWindowTest, AProductImportWhoseAnswerIsLostRecordsEachRowOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"add_product", "change_product", "import_product", "view_product"}) rights.push_back(right);
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/tenant-config/currencies/get-default/",
                  {{"id", 1}, {"iso_code", "MWK"}, {"name", "Kwacha"}, {"symbol", "MK"}, {"decimal_places", 2},
                   {"thousands_separator", " "}, {"decimal_separator", ","}, {"is_default", true}, {"is_active", true}});
    server.answer("/api/products/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/products/categories/", {{"results", json::array({{{"id", 1}, {"name", "Drinks"}, {"is_active", true}}})}});
    server.answer("/api/products/units/", {{"results", json::array({{{"id", 1}, {"name", "Each"}, {"code", "EA"}, {"category", "quantity"},
                                                                     {"is_active", true}}})}});
    auto records = std::make_shared<KeyedRecords>();
    auto rowsKept = std::make_shared<std::atomic<std::size_t>>(0);
    const auto keep = [records, rowsKept](const httplib::Request& request) {
      // take() is true for a key not seen before, and the rows are added only then. Two sends of
      // the same two rows under one key leave the figure at 2; under two keys it would be 4.
      if (records->take(request)) {
        *rowsKept += json::parse(request.body, nullptr, false).value("products", json::array()).size();
      }
    };
    const std::string path = "/api/products/bulk_import/";
    // The path gets no ordinary route until later in the case: at first each import is recorded
    // and its answer withheld.
    server.loseAnswers("POST", path, keep);

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    router->go("/products/bulk-import");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Products from File"); }, 10s)) << "the import never opened";
    const fs::path folder = testDir() / "e2e_product_import_lost";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path file = folder / "products.csv";
    // Prices with a decimal comma stand in quotes, since a bare comma would start the next column.
    // In this business "1 234,5" is 1234.5 and "500,25" is 500.25, while 900 and 750 read the same
    // either way.
    writeFile(file, "name,category,unit,selling_price,cost_price,stock_quantity\n"
                    "Mango juice,Drinks,Each,\"1 234,5\",900,12\n"
                    "Lemon soda,Drinks,Each,750,\"500,25\",30\n");
    // The step is a function because the same file is imported twice. Each call makes its own
    // acceptor, as each click on the drop zone opens a new dialog.
    const auto importFile = [&] {
      OpenDialogAcceptor acceptor(file);
      app.click(find::key("import-drop-zone").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("2 rows detected"); }, 20s)) << "the file was not read";
      app.click(find::text("Import 2 products").first());
    };

    importFile();
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the page to say the rows may have been recorded");
    app.settle(server);
    app.screenshot("import_answer_lost");
    EXPECT_FALSE(app.shows(find::textContaining("Failed"))) << "rows that may be imported are called failed";
    // After settling there is still one request. An import without an answer is not sent again by
    // itself, as the stock adjustments are; the user has to start it once more.
    ASSERT_EQ(server.requestsTo("POST", path).size(), 1u);
    const json first = json::parse(server.requestsTo("POST", path).front().body, nullptr, false);
    ASSERT_EQ(first["products"].size(), 2u);
    // The amounts are compared as numbers, and the whole body is printed if they differ. A price
    // read by the wrong rule would be off by its separators, such as 1 or 12345 for 1234.5.
    EXPECT_EQ(first["products"][0].value("selling_price", json()), 1234.5) << first.dump();
    EXPECT_EQ(first["products"][1].value("cost_price", json()), 500.25) << first.dump();

    server.keepAnswers("POST", path);
    // This route answers as a server would that already holds both products: none created and two
    // updated. It passes the request through `keep` as well, so the second send is measured
    // against the first one's key.
    server.route("POST", path, [keep](const httplib::Request& request) {
      keep(request);
      return std::pair<int, json>{200, json{{"total_processed", 2}, {"created", 0}, {"updated", 2}, {"skipped", 0}, {"errors", json::array()}}};
    });
    app.click(find::key("import-another").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Products from File"); }, 10s)) << "the import did not start again";
    importFile();
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Complete"); }, 20s)) << "the import never finished";
    app.settle(server);
    app.screenshot("import_sent_again");
    const auto sent = server.requestsTo("POST", path);
    ASSERT_EQ(sent.size(), 2u);
    // The page was started afresh and the file chosen again in between, so the key has to follow
    // from what is imported and cannot just be a value left in the form.
    EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key")) << "the same rows went under a new key";
    EXPECT_EQ(records->count(), 1u);
    EXPECT_EQ(rowsKept->load(), 2u) << "the server holds a row twice";
  });
}

}  // namespace

namespace {

// The server's catalogue for a catalogue manager's day: products, categories and units made by the
// requests it takes, one record per idempotency key, read back by id and in the list. Shared between the
// server's threads and the case.
class CatalogueServer {
 public:
  // The object keeps a reference to the server, and its routes keep a pointer to the object. Both
  // have to be alive as long as requests can come in.
  explicit CatalogueServer(AccountServer& server) : server_(server) {}

  // Serves the catalogue's paths; the product `id` made next is `nextId`.
  void serve(std::int64_t nextId) {
    // The number is set before the routes are registered, because the create handler hands it out
    // from then on.
    nextId_ = nextId;
    server_.route("POST", "/api/products/categories/", [this](const httplib::Request& request) {
      const json body = json::parse(request.body);
      std::lock_guard lock(mutex_);
      // The id is counted on from 31 by the number of categories held, so the first one made gets
      // 31, the second 32. ACatalogueManagersDay looks for that 31 in the product it creates.
      categories_.push_back({{"id", 31 + static_cast<int>(categories_.size())}, {"name", body.value("name", "")}, {"is_active", true}});
      return std::pair<int, json>{201, categories_.back()};
    });
    server_.route("GET", "/api/products/categories/", [this](const httplib::Request&) {
      std::lock_guard lock(mutex_);
      return std::pair<int, json>{200, categories_};
    });
    server_.route("GET", "/api/products/units/", [](const httplib::Request&) {
      return std::pair<int, json>{200, json::array({{{"id", 1}, {"name", "Piece"}, {"code", "PC"}, {"symbol", "pc"},
                                                     {"category", "quantity"}, {"is_active", true}},
                                                    {{"id", 2}, {"name", "Carton"}, {"code", "CTN"}, {"symbol", "ctn"},
                                                     {"category", "packaging"}, {"is_active", true}},
                                                    {{"id", 3}, {"name", "Box"}, {"code", "BX"}, {"symbol", "bx"},
                                                     {"category", "packaging"}, {"is_active", true}}})};
    });
    // The route merely forwards to create(), which is a method of its own so that a case can also
    // run it directly. That is how a product gets made although the answer to its request is lost.
    server_.route("POST", "/api/products/", [this](const httplib::Request& request) { return create(request); });
    server_.route("GET", "/api/products/", [this](const httplib::Request& request) {
      std::lock_guard lock(mutex_);
      json rows = json::array();
      // Businesses other than acme get an empty list. A product of acme that shows in the shop can
      // then only have come from what the device keeps.
      if (request.get_header_value("X-Tenant-Schema") != "acme") return std::pair<int, json>{200, {{"count", 0}, {"next", nullptr}, {"results", rows}}};
      for (const auto& [id, product] : products_) rows.push_back(product);
      return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
    });
  }

  // The product the server holds as `id`, served at /api/products/<id>/ and changed by its PATCHes.
  void serveProduct(std::int64_t id) {
    const std::string path = "/api/products/" + std::to_string(id) + "/";
    server_.route("GET", path, [this, id](const httplib::Request& request) {
      std::lock_guard lock(mutex_);
      const auto found = products_.find(id);
      // A product not made yet is answered with 404 like an unknown one, so a case may serve an id
      // ahead of its creation. The same answer goes to a request from another business.
      if (found == products_.end() || request.get_header_value("X-Tenant-Schema") != "acme") return std::pair<int, json>{404, {{"detail", "Not found."}}};
      return std::pair<int, json>{200, found->second};
    });
    server_.route("PATCH", path, [this, id](const httplib::Request& request) {
      const json body = json::parse(request.body);
      std::lock_guard lock(mutex_);
      // The body is recorded as it came, before it is merged, so a case can check which fields
      // were sent. The merge changes those fields and leaves the others of the product alone.
      patches_.push_back(body);
      json& product = products_[id];
      for (const auto& [key, value] : body.items()) product[key] = value;
      return std::pair<int, json>{200, product};
    });
  }

  std::pair<int, json> create(const httplib::Request& request) {
    // The wait comes before the lock is taken. Waiting with the mutex held would block the other
    // handlers and the case's own calls to products() or patches() for as long as creates are
    // held.
    held_.waitWhileHeld();
    const json body = json::parse(request.body);
    const std::string key = request.get_header_value("X-Idempotency-Key");
    std::lock_guard lock(mutex_);
    // A key already used returns the product made under it and makes no other, which is what a
    // repeated request counts on. An empty key never matches, so requests without one are always
    // treated as new.
    if (const auto made = byKey_.find(key); !key.empty() && made != byKey_.end()) return {201, products_[made->second]};
    for (const auto& [id, product] : products_) {
      // An empty barcode is left out of the comparison, so several products may have none. Two
      // products with the same real barcode are refused with a list of messages under the field's
      // name.
      if (body.value("barcode", "") != "" && product.value("barcode", "") == body.value("barcode", "")) {
        return {400, {{"barcode", json::array({"product with this barcode already exists."})}}};
      }
    }
    json product = body;
    // The number is taken after the refusals above, so a refused create uses up no id. In the
    // day's case the products made are 501, 502, 503 and 504, with a refusal between the first
    // two.
    const std::int64_t id = nextId_++;
    product["id"] = id;
    product["is_active"] = true;
    // This field says how the price sent is meant and is not kept as a part of the product.
    product.erase("selling_price_excludes_tax");
    products_[id] = product;
    // The key is remembered only once the product is made. A create that was refused leaves no
    // trace and can be sent again with mended values.
    if (!key.empty()) byKey_[key] = id;
    return {201, product};
  }

  // The packs of product `id` as the server keeps them: each PUT replaces them all.
  void servePacks(std::int64_t id) {
    server_.route("PUT", "/api/products/" + std::to_string(id) + "/pack-sizes/", [this, id](const httplib::Request& request) {
      const json body = json::parse(request.body);
      std::lock_guard lock(mutex_);
      packPuts_.push_back(body);
      // The packs start from an empty list at each request, so a pack missing from the body is
      // gone afterwards. The ids are counted from 70 anew each time, and a pack's id can therefore
      // change from one save to the next.
      json packs = json::array();
      for (const auto& pack : body.value("pack_sizes", json::array())) {
        json kept = pack;
        kept["id"] = 70 + static_cast<int>(packs.size());
        kept["unit"] = pack.value("unit_id", json());
        // The two names match units 2 and 3 as served above. The packs editor reads them back when
        // it is opened again.
        kept["unit_name"] = pack.value("unit_id", 0) == 2 ? "Carton" : "Box";
        kept["is_active"] = true;
        packs.push_back(kept);
      }
      products_[id]["pack_sizes"] = packs;
      return std::pair<int, json>{200, products_[id]};
    });
  }
  // A copy made under the lock is returned, so the case can look at it while the handlers go on
  // adding.
  std::vector<json> packPuts() {
    std::lock_guard lock(mutex_);
    return packPuts_;
  }

  // The server's product `id` takes `value` for `field` (its stock counted elsewhere).
  void set(std::int64_t id, const std::string& field, json value) {
    std::lock_guard lock(mutex_);
    products_[id][field] = std::move(value);
  }
  // A DELETE of product `id`: refused in the server's words while it holds stock, else it is gone.
  void serveDelete(std::int64_t id) {
    server_.route("DELETE", "/api/products/" + std::to_string(id) + "/", [this, id](const httplib::Request&) {
      std::lock_guard lock(mutex_);
      const auto found = products_.find(id);
      if (found == products_.end()) return std::pair<int, json>{404, {{"detail", "Not found."}}};
      // A product without a recorded stock counts as having none and may be deleted. In the day's
      // case product 501 is given a stock of 12 first, so that it is refused.
      if (found->second.value("stock_quantity", 0.0) > 0) {
        return std::pair<int, json>{400, {{"detail", "This product has stock and cannot be deleted. Deactivate it instead."}}};
      }
      products_.erase(found);
      return std::pair<int, json>{204, json()};
    });
  }

  // While held, a product create waits before the server makes it.
  void holdCreates(bool on) { held_.hold(on); }

  std::map<std::int64_t, json> products() {
    std::lock_guard lock(mutex_);
    return products_;
  }
  json categories() {
    std::lock_guard lock(mutex_);
    return categories_;
  }
  std::vector<json> patches() {
    std::lock_guard lock(mutex_);
    return patches_;
  }

 private:
  AccountServer& server_;
  testsupport::HeldAnswers held_, heldApplies_;
  // The handlers and the readers take this lock before they touch the records below. None of them
  // calls another that takes it too, since a std::mutex cannot be locked twice by one thread.
  std::mutex mutex_;
  std::int64_t nextId_ = 1;
  std::map<std::int64_t, json> products_;
  // Leads from an idempotency key to the id of the product made under it, so a repeat can be
  // answered with the product's present state.
  std::map<std::string, std::int64_t> byKey_;
  json categories_ = json::array();
  std::vector<json> patches_;
  std::vector<json> packPuts_;
};

std::vector<std::string> catalogueManagerRights() {
  // The list starts empty and not from the account's usual rights, because it is handed to
  // grantAlso(), which adds to those.
  std::vector<std::string> rights;
  for (const char* right : {"add_product", "change_product", "delete_product", "view_product", "add_category",
                            "view_category", "add_unitofmeasurement", "view_unitofmeasurement", "view_pricelist",
                            "add_pricelist", "change_pricelist"}) {
    rights.push_back(right);
  }
  return rights;
}

// A catalogue manager's day: a product made through the form with a category made on the way, its unit,
// prices typed with the business's decimal comma and grouping and a barcode; the server holds it once with
// the prices typed.
TEST_F(AppWindowTest, ACatalogueManagersDay) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso(catalogueManagerRights());
    writeDecimalsWithAComma(server);
    CatalogueServer catalogue(server);
    catalogue.serve(501);
    // Product 501 can be served before it exists, as its address answers 404 until the create has
    // been taken. It is the first id that serve(501) gives out.
    catalogue.serveProduct(501);
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    async::spawn(router->push("/products/create"), "open the product form");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Step 1 of 5: Details"); })) << "the product form never showed";
    app.click(find::key("product-name"));
    app.type("Rooibos tea 250g");
    ASSERT_TRUE(tabTo(app, "Add category"));
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("quick-create-name")); })) << "the category dialog never opened";
    // The dialog opens with the focus in its name: typing goes straight into it.
    ASSERT_TRUE(app.spinUntil([&] { return focusInside(app, "quick-create-name"); })) << "the category's name has no focus";
    app.type("Teas");
    app.screenshot("quick_category");
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return !app.shows(find::key("quick-create-name")); }, "the category dialog to close");
    app.waitUntil([&] { return catalogue.categories().size() == 1; }, "the category to be made");
    typeInto(app, "product-barcode", "6001234500019");
    app.screenshot("details");
    app.click(find::text("Next"));
    ASSERT_TRUE(app.waitFor("Step 2 of 5: Price"));
    app.click(find::key("product-cost"));
    // The amounts are typed with a space between the thousands and a comma before the cents. They
    // have to arrive as the numbers 1150.25 and 1499.5, which the checks after the create compare.
    app.type("1 150,25");
    app.click(find::key("product-price"));
    app.type("1 499,50");
    app.screenshot("price");
    app.click(find::text("Next"));
    ASSERT_TRUE(app.waitFor("Step 3 of 5: Stock"));
    replaceIn(app, "product-low-stock", "2,5");
    app.click(find::key("product-unit").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Piece (pc)"); }, 5s)) << "no unit offered";
    app.click(find::text("Piece (pc)").last());
    // The unit picker is known by its search hint. The wait for it to go keeps the click on "Next"
    // from landing in a list that is still closing.
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::hint("Search units")); }, 5s)) << "the unit picker stayed open";
    app.screenshot("stock");
    app.click(find::text("Next"));
    ASSERT_TRUE(app.waitFor("Step 4 of 5: Photos"));
    app.click(find::key("wizard-next"));
    ASSERT_TRUE(app.waitFor("Step 5 of 5: Review"));
    app.screenshot("review");
    app.click(find::text("Create product"));
    app.waitUntil([&] { return !catalogue.products().empty(); }, "the product to be made");
    app.waitUntil([&] { return router->location() != "/products/create"; }, "the form to close");
    app.screenshot("created");
    const json made = catalogue.products().at(501);
    EXPECT_EQ(made.value("name", ""), "Rooibos tea 250g");
    EXPECT_EQ(made.value("barcode", ""), "6001234500019");
    EXPECT_EQ(made.value("selling_price", json()), json(1499.5)) << made.dump();
    EXPECT_EQ(made.value("cost_price", json()), json(1150.25)) << made.dump();
    // 31 is the id the server gave to the category made from the form. The product refers to it,
    // so the form has taken up the new category without its being chosen by hand.
    EXPECT_EQ(made.value("category_id", json()), json(31)) << made.dump();
    EXPECT_EQ(made.value("low_stock_threshold", json()), json(2.5)) << made.dump();
    EXPECT_EQ(made.value("unit_id", json()), json(1)) << made.dump();
    // The server's record is the body of the create and holds only unit_id. The unit's details are
    // added here for the pages that show its name and symbol.
    catalogue.set(501, "unit_details", {{"id", 1}, {"name", "Piece"}, {"code", "PC"}, {"symbol", "pc"}, {"category", "quantity"}});

    // Its price and stock level alert edited, typed the business's way.
    async::spawn(router->push("/products/501/edit"), "open the edit");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Edit Product") && app.shows(find::key("product-name")); }))
        << "the edit never showed";
    app.click(find::key("section-Pricing"));
    replaceIn(app, "product-price", "1 650,75");
    app.click(find::key("section-Inventory"));
    replaceIn(app, "product-low-stock", "4");
    app.screenshot("edit_inventory");
    app.click(find::text("Save changes"));
    app.waitUntil([&] { return catalogue.patches().size() == 1; }, "the edit to be sent");
    app.waitUntil([&] { return !app.shows("Edit Product"); }, "the edit to close");
    // Just the two fields edited are sent, plus the flag that says how the price is meant, which
    // goes along with a price. The comparison is of the whole object, so any further field would
    // fail it.
    EXPECT_EQ(catalogue.patches().front(), (json{{"selling_price", 1650.75}, {"selling_price_excludes_tax", false}, {"low_stock_threshold", 4.0}}))
        << catalogue.patches().front().dump();

    // The till sells it at the new price.
    ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Rooibos tea 250g"); })) << "the till never listed the product";
    app.screenshot("till");
    EXPECT_TRUE(app.shows(find::textContaining("1 650,75"))) << "the till does not sell at the new price";

    // A second product with the first one's barcode: refused in the server's words, the input kept.
    const auto posts = [&] { return server.requestsTo("POST", "/api/products/"); };
    // A new product through the wizard up to its review.
    auto fillNewProduct = [&](const std::string& name, const std::string& barcode, const std::string& cost, const std::string& price) {
      async::spawn(router->push("/products/create"), "open the product form");
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Step 1 of 5: Details"); })) << "the product form never showed";
      app.click(find::key("product-name"));
      app.type(name);
      // An empty barcode leaves the field untouched. Products filled in that way cannot clash with
      // each other over it.
      if (!barcode.empty()) typeInto(app, "product-barcode", barcode);
      app.click(find::key("wizard-next"));
      ASSERT_TRUE(app.waitFor("Step 2 of 5: Price"));
      typeInto(app, "product-cost", cost);
      typeInto(app, "product-price", price);
      for (const char* step : {"Step 3 of 5: Stock", "Step 4 of 5: Photos", "Step 5 of 5: Review"}) {
        app.click(find::key("wizard-next"));
        ASSERT_TRUE(app.waitFor(step));
      }
    };
    ASSERT_NO_FATAL_FAILURE(fillNewProduct("Rooibos tea 500g", "6001234500019", "2 000", "2 750,5"));
    app.click(find::text("Create product"));
    // The POSTs are counted over the whole case: the first product was 1 and this one is 2. The
    // later waits for 3, 4 and 5 go on from here, so a create added in between would shift them.
    app.waitUntil([&] { return posts().size() == 2; }, "the second product to be sent");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("product with this barcode already exists")); }))
        << "the refusal was not shown in the server's words";
    app.screenshot("duplicate_barcode");
    app.appearance(true);
    app.resize(420, 800);
    app.screenshot("duplicate_barcode_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    EXPECT_TRUE(app.shows("Step 5 of 5: Review")) << "the refusal left the form";
    EXPECT_TRUE(app.shows("Rooibos tea 500g")) << "the refusal lost the input";

    // The barcode mended, the create's answer lost after the server made it: one product, the screen
    // saying it waits on the device, and its replay under the same key.
    app.click(find::key("review-edit-Barcode"));
    replaceIn(app, "product-barcode", "6001234500026");
    app.click(find::key("step-Review"));
    ASSERT_TRUE(app.waitFor("Step 5 of 5: Review"));
    // The server runs create() although the window gets no answer, so the product exists while the
    // form cannot know it. The replay then has to find it by its key.
    server.loseAnswers("POST", "/api/products/", [&catalogue](const httplib::Request& request) { catalogue.create(request); });
    app.click(find::text("Create product"));
    app.waitUntil([&] { return posts().size() == 3; }, "the mended product to be sent");
    app.waitUntil([&] { return catalogue.products().size() == 2; }, "the server to make the product");
    app.screenshot("create_lost");
    // An answer that never came closes the form, as the create is kept on the device to be sent
    // again. An answer that cannot be understood, tried with the next product, keeps the form
    // open.
    ASSERT_TRUE(app.spinUntil([&] { return router->location() != "/products/create"; })) << "the form never closed";
    server.keepAnswers("POST", "/api/products/");
    syncNow(app, "1 pending", [&] { return posts().size() >= 4; });
    app.settle(server);
    // Index 2 is the third POST, the mended product whose answer was lost. Each send after it so
    // far is a replay and has to carry the same key.
    const std::string key = posts()[2].header("X-Idempotency-Key");
    for (std::size_t i = 3; i < posts().size(); ++i) EXPECT_EQ(posts()[i].header("X-Idempotency-Key"), key);
    EXPECT_EQ(catalogue.products().size(), 2u) << "the lost create was made twice";

    // A third product answered with a success that is not the product: the form says it may have been
    // made and stays; pressed again it goes under the same key, and the server holds it once.
    catalogue.serveProduct(503);
    auto textAnswers = std::make_shared<std::atomic<int>>(1);
    server.route("POST", "/api/products/", [&catalogue, textAnswers](const httplib::Request& request) {
      std::pair<int, json> made = catalogue.create(request);
      // fetch_sub returns the value before the subtraction: 1 for the first create, which is
      // answered with a mere text, and 0 or less for those after it, which get the product. The
      // product is made in both cases, since create() has already run.
      if (textAnswers->fetch_sub(1) > 0) return std::pair<int, json>{201, json("Created")};
      return made;
    });
    ASSERT_NO_FATAL_FAILURE(fillNewProduct("Honeybush tea", "", "800", "1 200"));
    app.click(find::text("Create product"));
    // The five are the first product, the refused one, the mended one, its replay and this one.
    // The count is right only if the lost create was replayed once.
    app.waitUntil([&] { return posts().size() == 5; }, "the third product to be sent");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("may have been recorded")); }))
        << "a success without the product was shown as made";
    app.screenshot("create_unknown");
    EXPECT_EQ(router->location(), "/products/create") << "the form closed over a product that may not be there";
    EXPECT_EQ(catalogue.products().size(), 3u);
    // The message is waited out, so that the second press is not made under it and its text cannot
    // be taken for the outcome of that press.
    app.waitUntil([&] { return !app.shows(find::textContaining("may have been recorded")); }, "the message to go");
    app.click(find::text("Create product"));
    app.waitUntil([&] { return router->location() != "/products/create"; }, "the form to close once the product is known");
    // Index 4 is the first send of this product and back() the latest. With equal keys the server
    // returns the product it already has, so the number of products stays at 3.
    EXPECT_EQ(posts().back().header("X-Idempotency-Key"), posts()[4].header("X-Idempotency-Key"));
    EXPECT_EQ(catalogue.products().size(), 3u) << "the product was made twice";

    // The server lost: a price edit waits on the device, the till sells at it at once, and it reaches the
    // server once when the server is back.
    server.setReachable(false);
    // With the server gone the edit has to open from the device's own copy of the product.
    async::spawn(router->push("/products/501/edit"), "open the edit offline");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Edit Product") && app.shows(find::key("product-name")); }))
        << "the edit never showed offline";
    app.click(find::key("section-Pricing"));
    replaceIn(app, "product-price", "1 700");
    app.click(find::text("Save changes"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Product saved offline and will sync when you are online"); }))
        << "the edit waiting on the device was not said as waiting";
    // "Updated" would promise something that has not happened yet. A change that waits on the
    // device must be worded differently from one the server has taken.
    EXPECT_FALSE(app.shows("Product updated successfully")) << "the edit waiting on the device was said as done";
    app.waitUntil([&] { return !app.shows("Edit Product"); }, "the offline edit to close");
    app.waitUntil([&] { return app.shows("1 pending"); }, "the edit to show as waiting");
    app.screenshot("edit_offline");
    app.click(find::text("Terminal").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Rooibos tea 250g"); })) << "the till never listed the product offline";
    EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("1 700,00")); }))
        << "the till does not sell at the price edited offline";
    app.screenshot("till_offline");
    server.setReachable(true);
    // The log of changes already holds the edit made earlier in the case, so the second entry is
    // the one that waited. Settling afterwards and counting again shows that it was not sent
    // twice.
    syncNow(app, "1 pending", [&] { return catalogue.patches().size() == 2; });
    app.settle(server);
    ASSERT_EQ(catalogue.patches().size(), 2u) << "the offline edit was sent more than once";
    EXPECT_EQ(catalogue.patches().back().value("selling_price", json()), json(1700.0));
    EXPECT_EQ(catalogue.products().at(501).value("selling_price", json()), json(1700.0));

    // Deleting: the product with stock is refused in the server's words and stays; the one without goes,
    // from the server and from the till.
    catalogue.set(501, "stock_quantity", 12);
    catalogue.serveDelete(501);
    catalogue.serveDelete(503);
    auto deleteFromDetail = [&](std::int64_t id) {
      async::spawn(router->push("/products/" + std::to_string(id)), "open the product");
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Product Details") && app.shows(find::tooltip("More")); }))
          << "the detail never showed";
      // The page settles before the menu is opened, so that a late redraw cannot close the menu or
      // move the entry that is clicked.
      app.settle(server);
      app.click(find::tooltip("More").last());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("Delete")); }, 5s)) << "no delete in the menu";
      app.click(find::text("Delete").last());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("confirm-delete")); }, 5s)) << "no question";
      app.screenshot("delete_question_" + std::to_string(id));
      app.click(find::key("confirm-delete"));
    };
    ASSERT_NO_FATAL_FAILURE(deleteFromDetail(501));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("has stock and cannot be deleted")); }))
        << "the refusal was not shown in the server's words";
    app.screenshot("delete_refused");
    EXPECT_EQ(router->location(), "/products/501");
    ASSERT_NO_FATAL_FAILURE(deleteFromDetail(503));
    app.waitUntil([&] { return router->location() != "/products/503"; }, "the deleted product's page to close");
    EXPECT_EQ(server.requestsTo("DELETE", "/api/products/503/").size(), 1u);
    EXPECT_FALSE(catalogue.products().contains(503));
    EXPECT_TRUE(catalogue.products().contains(501));
    app.click(find::text("Terminal").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Rooibos tea 250g"); })) << "the till lost the product kept";
    // The deleted product has to leave the till as well. The kept product is awaited first, so its
    // absence is not just that of a list that has not been drawn yet.
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Honeybush tea"); })) << "the till still sells the deleted product";
    app.screenshot("till_after_delete");

    // Two packs of the product, priced the business's way, then one of them changed.
    catalogue.servePacks(501);
    async::spawn(router->push("/products/501"), "open the product");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Product Details") && app.shows(find::key("product-tab-units")); }))
        << "the detail never showed";
    app.settle(server);
    app.click(find::key("product-tab-units").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("packs-edit")); }, 5s)) << "no packs panel";
    app.click(find::key("packs-edit").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("pack-0-unit")); }, 5s)) << "the packs editor never opened";
    auto choosePack = [&](const std::string& row, const std::string& unit) {
      // `row` is the start of the keys of one line in the editor, so "pack-0" gives "pack-0-unit"
      // here and "pack-0-qty" and "pack-0-price" for the fields filled in later.
      app.click(find::key(row + "-unit").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.all(find::text(unit)).size() > 0; }, 5s)) << "no " << unit << " offered";
      app.click(find::text(unit).last());
      app.settle();
    };
    ASSERT_NO_FATAL_FAILURE(choosePack("pack-0", "Carton"));
    typeInto(app, "pack-0-qty", "12");
    typeInto(app, "pack-0-price", "18 000,50");
    app.click(find::key("pack-add"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("pack-1-unit")); }, 5s));
    ASSERT_NO_FATAL_FAILURE(choosePack("pack-1", "Box"));
    typeInto(app, "pack-1-qty", "6");
    typeInto(app, "pack-1-price", "9 250");
    app.screenshot("packs_editor");
    app.click(find::key("pack-save"));
    app.waitUntil([&] { return catalogue.packPuts().size() == 1; }, "the packs to be sent");
    app.waitUntil([&] { return !app.shows(find::key("pack-save")); }, "the packs editor to close");
    // The packs go in the order in which they were entered, with quantities and prices as numbers:
    // "18 000,50" has become 18000.5. Fields left empty are sent too, such as the barcode, because
    // the request replaces all packs.
    EXPECT_EQ(catalogue.packPuts().front(),
              (json{{"pack_sizes", json::array({{{"unit_id", 2}, {"quantity", 12.0}, {"selling_price", 18000.5}, {"barcode", ""}, {"is_active", true}},
                                                {{"unit_id", 3}, {"quantity", 6.0}, {"selling_price", 9250.0}, {"barcode", ""}, {"is_active", true}}})}}))
        << catalogue.packPuts().front().dump();
    app.screenshot("packs_saved");
    app.click(find::key("packs-edit").last());
    // The editor lists the smallest pack first: the box of 6 now holds 8.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("pack-1-qty")); }, 5s)) << "the packs editor never opened again";
    // The box was entered second and is now the first row, since its 6 is less than the carton's
    // 12. The row numbers in the keys follow this order and not that of entering.
    EXPECT_EQ(keyedFieldText(app, "pack-0-qty"), "6");
    // In a field the price is shown with the business's comma and two decimals but without the
    // space between the thousands. On the till the same kind of amount is grouped.
    EXPECT_EQ(keyedFieldText(app, "pack-1-price"), "18000,50");
    replaceIn(app, "pack-0-qty", "8");
    app.click(find::key("pack-save"));
    app.waitUntil([&] { return catalogue.packPuts().size() == 2; }, "the changed pack to be sent");
    app.waitUntil([&] { return !app.shows(find::key("pack-save")); }, "the packs editor to close");
    // Changing one pack sends both again, because whatever is missing from the request would be
    // removed. The box, now of 8, is still smaller than the carton and stays in front.
    EXPECT_EQ(catalogue.packPuts().back(),
              (json{{"pack_sizes", json::array({{{"unit_id", 3}, {"quantity", 8.0}, {"selling_price", 9250.0}, {"barcode", ""}, {"is_active", true}},
                                                {{"unit_id", 2}, {"quantity", 12.0}, {"selling_price", 18000.5}, {"barcode", ""}, {"is_active", true}}})}}))
        << catalogue.packPuts().back().dump();

    // A create on its way when the user switches business: made once in the business it was sent in, and
    // nothing of it shown in the other.
    catalogue.serveProduct(504);
    // From here a create is logged as sent and then waits before the server makes anything, which
    // leaves the time for the switch. The product will be 504: the number of the deleted 503 is
    // not used again.
    catalogue.holdCreates(true);
    ASSERT_NO_FATAL_FAILURE(fillNewProduct("Chamomile tea", "", "500", "950"));
    const std::size_t sentBefore = posts().size();
    app.click(find::text("Create product"));
    app.waitUntil([&] { return posts().size() == sentBefore + 1; }, "the fourth product to be sent");
    // The number of switch requests is taken before the menu is used, so that switchTo() can
    // recognise the one that this switch adds.
    const std::size_t switches = server.requestsTo("/api/auth/switch-tenant/").size();
    chooseFromAccountMenu(app, "Switch Business");
    ASSERT_NO_FATAL_FAILURE(switchTo(app, server, 2, "shop Ltd", switches));
    // The create goes on only after the window is in the shop. Its answer therefore comes back to
    // a window that belongs to another business, which must neither show the product nor keep it.
    catalogue.holdCreates(false);
    app.waitUntil([&] { return catalogue.products().contains(504); }, "the server to make the product");
    app.settle(server);
    app.screenshot("switched_mid_create");
    EXPECT_EQ(posts().back().header("X-Tenant-Schema"), "acme");
    ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("till-session-bar")); })) << "the shop's till never opened";
    app.settle(server);
    app.screenshot("shop_till");
    EXPECT_FALSE(app.shows("Chamomile tea")) << "the product made in acme shows in the shop";
    EXPECT_FALSE(app.shows("Rooibos tea 250g")) << "acme's catalogue shows in the shop";
    // The window left the business without having seen an answer. It must still not send the
    // create a second time from the shop, where it would also make the product in the wrong place.
    EXPECT_EQ(posts().size(), sentBefore + 1) << "the create was sent again";
    // Nor does the shop's own copy of its catalogue hold it: offline, its product list reads the device.
    server.setReachable(false);
    router->go("/products/list");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Product catalog"); })) << "the shop's catalogue never showed";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Offline"); })) << "the device never went offline";
    // The list is opened again once the window is known to be offline, as the first time it could
    // still have asked the server. The query makes the address differ from the one already open.
    router->go("/products/list?offline=1");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Product catalog"); })) << "the shop's catalogue never showed";
    app.settle();
    app.screenshot("shop_products_offline");
    EXPECT_FALSE(app.shows("Chamomile tea")) << "the product made in acme is stored in the shop";
  });
}

}  // namespace

namespace {

// The server's price lists, their entries and the catalogue they are applied to, for a pricing manager's
// week: one record per idempotency key, an entry refused in the server's words when its list already prices
// the product, the list's prices copied onto the products when it is applied. Shared between the server's
// threads and the case.
class PriceListServer {
 public:
  explicit PriceListServer(AccountServer& server) : server_(server) {
    // "price" repeats the selling price. Applying a list and adjusting its prices write both
    // fields together, so a page may read either of them and get the same amount.
    products_[501] = {{"id", 501}, {"name", "Rooibos tea 250g"}, {"sku", "TEA-250"}, {"barcode", "6001234500019"},
                      {"cost_price", 900.0}, {"selling_price", 1500.0}, {"price", 1500.0}, {"stock_quantity", 40},
                      {"is_active", true}, {"track_inventory", true}};
    products_[502] = {{"id", 502}, {"name", "Honeybush tea"}, {"sku", "TEA-HB"}, {"barcode", "6001234500026"},
                      {"cost_price", 1200.0}, {"selling_price", 2000.0}, {"price", 2000.0}, {"stock_quantity", 25},
                      {"is_active", true}, {"track_inventory", true}};
    products_[503] = {{"id", 503}, {"name", "Chamomile tea"}, {"sku", "TEA-CH"}, {"barcode", "6001234500033"},
                      {"cost_price", 500.0}, {"selling_price", 800.0}, {"price", 800.0}, {"stock_quantity", 10},
                      {"is_active", true}, {"track_inventory", true}};
  }

  void serve() {
    server_.route("GET", "/api/products/", [this](const httplib::Request& request) {
      std::lock_guard lock(mutex_);
      json rows = json::array();
      const std::string search = request.has_param("search") ? request.get_param_value("search") : "";
      for (const auto& [id, product] : products_) {
        // A search matches a part of the name, with case counting, or a whole barcode. "Rooibos"
        // and a full barcode each find one product, while part of a barcode finds none; the
        // product pickers in the cases rely on this.
        if (search.empty() || product.value("name", "").find(search) != std::string::npos || product.value("barcode", "") == search) {
          rows.push_back(product);
        }
      }
      return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
    });
    for (const std::int64_t id : {501, 502, 503}) {
      server_.route("GET", "/api/products/" + std::to_string(id) + "/", [this, id](const httplib::Request&) {
        std::lock_guard lock(mutex_);
        return std::pair<int, json>{200, products_.at(id)};
      });
    }
    server_.route("GET", "/api/products/price-lists/", [this](const httplib::Request& request) {
      std::lock_guard lock(mutex_);
      json rows = json::array();
      for (const auto& [id, list] : lists_) {
        // An inactive list is left out of the answer but stays in lists_. A list made inactive
        // therefore goes from the window while the case can still find it on the server.
        if (list.value("is_active", true) && request.get_header_value("X-Tenant-Schema") == "acme") rows.push_back(listRow(id));
      }
      return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
    });
    server_.route("POST", "/api/products/price-lists/", [this](const httplib::Request& request) {
      const json body = json::parse(request.body);
      const std::string key = request.get_header_value("X-Idempotency-Key");
      std::lock_guard lock(mutex_);
      std::int64_t id = 0;
      // A key seen before leads to the list made with it. The look-up comes before the list is
      // made, so a repeated create has no effect but its answer.
      if (const auto made = listKeys_.find(key); made != listKeys_.end()) {
        id = made->second;
      } else {
        id = nextList_++;
        json list = body;
        list["id"] = id;
        list["code"] = "PL-" + std::to_string(id);
        lists_[id] = list;
        listKeys_[key] = id;
      }
      // The list has already been made or found when the answer without a record is given. That is
      // the situation the cases need: the server holds the list and the form cannot tell.
      if (noRecordAnswers_ > 0) {
        --noRecordAnswers_;
        return std::pair<int, json>{201, {{"detail", "Created."}}};
      }
      return std::pair<int, json>{201, listRow(id)};
    });
    // The routes for the ids 1 to 3 are set up before any list exists, as ids are given out from
    // 1. A case that makes a fourth list would have to raise this limit.
    for (std::int64_t id = 1; id <= 3; ++id) {
      server_.route("PATCH", "/api/products/price-lists/" + std::to_string(id) + "/", [this, id](const httplib::Request& request) {
        const json body = json::parse(request.body);
        std::lock_guard lock(mutex_);
        for (const auto& [key, value] : body.items()) lists_[id][key] = value;
        return std::pair<int, json>{200, listRow(id)};
      });
      server_.route("POST", "/api/products/price-lists/" + std::to_string(id) + "/apply-to-products/",
                    [this, id](const httplib::Request& request) {
                      // The wait comes before the lock, so that the case and the other handlers
                      // can go on using the server's records while an apply is held.
                      heldApplies_.waitWhileHeld();
                      const json body = json::parse(request.body);
                      std::lock_guard lock(mutex_);
                      // Each request is recorded, repeats included, but the prices are copied only
                      // for a key not seen before: insert() gives true in `second` only when the
                      // key is new. The number of requests and the number of effects can thus be
                      // checked apart.
                      applies_.push_back({{"list", id}, {"key", request.get_header_value("X-Idempotency-Key")}, {"body", body}});
                      if (appliedKeys_.insert(request.get_header_value("X-Idempotency-Key")).second) apply(id, body);
                      return std::pair<int, json>{200, {{"applied_count", applied_}, {"skipped_count", 0}}};
                    });
    }
    server_.route("POST", "/api/products/price-lists/1/bulk-update-items/", [this](const httplib::Request& request) {
      const json body = json::parse(request.body);
      std::lock_guard lock(mutex_);
      bulkUpdates_.push_back({{"key", request.get_header_value("X-Idempotency-Key")}, {"body", body}});
      for (const auto& update : body.value("updates", json::array())) {
        json& entry = entries_.at(update.value("id", std::int64_t{0}));
        for (const auto& [key, value] : update.items()) {
          // The page sends prices as text and the entries hold numbers, so text is turned into a
          // number: "1700" becomes 1700.0. A null stays as it is, and the id is passed over
          // because it only names the entry.
          if (key != "id") entry[key] = value.is_string() ? json(std::stod(value.get<std::string>())) : value;
        }
      }
      return std::pair<int, json>{200, {{"updated_count", body.value("updates", json::array()).size()}}};
    });
    // A rise of the selling prices by a percentage, to the cent; with apply_immediately the catalogue too.
    server_.route("POST", "/api/products/price-lists/1/adjust-prices/", [this](const httplib::Request& request) {
      const json body = json::parse(request.body);
      std::lock_guard lock(mutex_);
      adjusts_.push_back(body);
      const double rise = body.value("selling_adjustment_percent", 0.0);
      int adjusted = 0;
      for (auto& [id, entry] : entries_) {
        // Entries of other lists and entries without a selling price are passed over and are not
        // in the count. A price on the second list therefore stays as it is when the first one is
        // raised.
        if (entry.value("price_list", 0) != 1 || !entry.contains("selling_price")) continue;
        // Multiplying by 100 + rise gives the new price in cents, which is rounded and divided by
        // 100. With 7.5, a price of 1700 gives 182750 and so 1827.5, 2250 gives 2418.75 and 950
        // gives 1021.25.
        const double selling = std::round(entry["selling_price"].get<double>() * (100 + rise)) / 100;
        entry["selling_price"] = selling;
        // With this flag the raised price goes onto the product in the same step, so the till can
        // sell at it without an apply of the list.
        if (body.value("apply_immediately", false)) {
          products_.at(entry.value("product", std::int64_t{0}))["selling_price"] = selling;
          products_.at(entry.value("product", std::int64_t{0}))["price"] = selling;
        }
        ++adjusted;
      }
      return std::pair<int, json>{200, {{"adjusted_count", adjusted}, {"skipped_count", 0}}};
    });
    server_.route("GET", "/api/products/price-list-items/", [this](const httplib::Request& request) {
      const std::string search = request.has_param("search") ? request.get_param_value("search") : "";
      // Only the search named by the case waits; others are answered at once, which lets a later
      // search overtake an earlier one. heldSearch() takes the lock itself, so it has to be called
      // before the lock below is taken.
      if (search == heldSearch()) held_.waitWhileHeld();
      std::lock_guard lock(mutex_);
      // The answer has the status of a success and a count, but no "results". The page must not
      // read that as a list without prices.
      if (noListAnswers_ > 0) {
        --noListAnswers_;
        return std::pair<int, json>{200, {{"count", 2}}};
      }
      json rows = json::array();
      const std::int64_t list = request.has_param("price_list") ? std::stoll(request.get_param_value("price_list")) : 0;
      for (const auto& [id, entry] : entries_) {
        if (request.get_header_value("X-Tenant-Schema") != "acme") break;
        // A request without a list gets the entries of all lists, for which 0 stands here. As ids
        // start at 1, no real list is mistaken for it.
        if (list != 0 && entry.value("price_list", 0) != list) continue;
        if (!search.empty() && entry.value("product_name", "").find(search) == std::string::npos) continue;
        rows.push_back(entry);
      }
      return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
    });
    server_.route("POST", "/api/products/price-list-items/", [this](const httplib::Request& request) { return createEntry(request); });
  }

  // An entry made by the request (one per idempotency key), or refused when its list prices the product already.
  std::pair<int, json> createEntry(const httplib::Request& request) {
    {
      const json body = json::parse(request.body);
      const std::string key = request.get_header_value("X-Idempotency-Key");
      std::lock_guard lock(mutex_);
      // The key is looked up before the check for a second price. The other way round, the replay
      // of an entry that was made would find that entry and be refused as a duplicate of itself.
      if (const auto made = entryKeys_.find(key); made != entryKeys_.end()) return std::pair<int, json>{201, entries_.at(made->second)};
      for (const auto& [id, entry] : entries_) {
        // The rule is one price for a product within one list. The same product may have another
        // price on a second list, as the week's case does with the chamomile tea.
        if (entry["price_list"] == body["price_list"] && entry["product"] == body["product"]) {
          return std::pair<int, json>{400, {{"non_field_errors", json::array({"This price list already has a price for this product."})}}};
        }
      }
      const std::int64_t id = nextEntry_++;
      json entry = body;
      // The product has to be one of the three the server knows; at() throws for another. Its
      // name, sku and present prices are copied into the entry, as the page shows them beside the
      // list's price.
      const json& product = products_.at(body.value("product", std::int64_t{0}));
      entry["id"] = id;
      entry["product_name"] = product["name"];
      entry["product_sku"] = product["sku"];
      entry["product_current_cost_price"] = product["cost_price"];
      entry["product_current_selling_price"] = product["selling_price"];
      entry["source"] = "manual";
      entry["is_current"] = true;
      entries_[id] = entry;
      entryKeys_[key] = id;
      return std::pair<int, json>{201, entry};
    }
  }

  // While held, a search for `search` waits before the server answers it.
  void holdSearch(const std::string& search, bool on) {
    {
      // The text is set before the hold begins, so no search is held under the old one. The lock
      // covers just this line and is released before held_ is touched.
      std::lock_guard lock(mutex_);
      heldSearch_ = search;
    }
    held_.hold(on);
  }
  // While held, an apply waits before the server runs it.
  void holdApplies(bool on) { heldApplies_.hold(on); }
  std::vector<json> bulkUpdates() { return locked(bulkUpdates_); }
  // The next `count` reads of prices are answered with a count and no list.
  void answerPricesWithoutList(int count) {
    std::lock_guard lock(mutex_);
    noListAnswers_ = count;
  }
  // The next `count` list creates are made but answered with no record.
  void answerListCreatesWithoutRecord(int count) {
    std::lock_guard lock(mutex_);
    noRecordAnswers_ = count;
  }
  std::map<std::int64_t, json> lists() { return locked(lists_); }
  std::map<std::int64_t, json> entries() { return locked(entries_); }
  std::map<std::int64_t, json> products() { return locked(products_); }
  std::vector<json> applies() { return locked(applies_); }
  std::vector<json> adjusts() { return locked(adjusts_); }

 private:
  // Copies a member while the lock is held. The parameter is a reference, so the copy is made in
  // the return statement, after the lock was taken; a parameter by value would be copied before
  // it, while a handler could be writing.
  template <typename T>
  T locked(const T& member) {
    std::lock_guard lock(mutex_);
    return member;
  }
  // Called with the mutex held.
  json listRow(std::int64_t id) {
    // The row is a copy of the list with its number of entries, counted anew at each call. The
    // stored list has no count of its own that could fall behind.
    json row = lists_.at(id);
    int count = 0;
    for (const auto& [entryId, entry] : entries_) count += entry.value("price_list", 0) == id ? 1 : 0;
    row["items_count"] = count;
    row["active_items_count"] = count;
    return row;
  }
  // The list's selling prices onto its products (called with the mutex held).
  void apply(std::int64_t list, const json& body) {
    // The count starts at 0 for each real run and is kept afterwards. A repeat under a known key
    // does not come here and is answered with the figure of the latest run.
    applied_ = 0;
    for (const auto& [id, entry] : entries_) {
      // Besides belonging to the list, an entry needs a selling price, and the request has to ask
      // for selling prices to be applied. Without that request flag no product changes and the
      // count stays 0.
      if (entry.value("price_list", 0) != list || !body.value("apply_selling", false) || !entry.contains("selling_price")) continue;
      json& product = products_.at(entry.value("product", std::int64_t{0}));
      product["selling_price"] = entry["selling_price"];
      product["price"] = entry["selling_price"];
      ++applied_;
    }
  }

  std::string heldSearch() {
    std::lock_guard lock(mutex_);
    return heldSearch_;
  }

  AccountServer& server_;
  // Searches and applies have a hold each, so a case can keep one kind waiting while the other is
  // answered as usual.
  testsupport::HeldAnswers held_, heldApplies_;
  std::string heldSearch_;
  std::mutex mutex_;
  std::map<std::int64_t, json> products_, lists_, entries_;
  std::map<std::string, std::int64_t> listKeys_, entryKeys_;
  std::set<std::string> appliedKeys_;
  std::vector<json> applies_, bulkUpdates_, adjusts_;
  // Lists are numbered from 1 and entries from 11. The cases use these numbers in the keys of the
  // page, such as price-selling-11 for the first entry made.
  std::int64_t nextList_ = 1, nextEntry_ = 11;
  int noRecordAnswers_ = 0;
  int noListAnswers_ = 0;
  int applied_ = 0;
};

// A catalogue manager signed in to acme at 1280x720, its price lists served by `prices`.
void signInToPrices(AppWindow& app, AccountServer& server, PriceListServer& prices) {
  // The rights and the answers are in place before the sign-in, so the first pages the window
  // opens already find them.
  server.grantAlso(catalogueManagerRights());
  prices.serve();
  signInTo(app, "acme Ltd");
  app.focusWindow();
  app.resize(1280, 720);
}

// A pricing manager's week: a list made by keyboard (its create answered without the record first), two
// prices added with the business's decimal comma and grouping, a product priced twice refused in the
// server's words; the till sells at the product's own price until the list is applied and at the list's
// after; the server's records checked at the end.
TEST_F(AppWindowTest, APricingManagersWeek) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso(catalogueManagerRights());
    writeDecimalsWithAComma(server);
    PriceListServer prices(server);
    prices.serve();
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    // The price lists opened again, showing the winter list's prices.
    auto backToThePriceLists = [&] {
      async::spawn(router->push("/products/price-lists"), "back to the price lists");
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Winter prices") && app.shows("Rooibos tea 250g"); }))
          << "the price lists never came back";
      app.settle(server);
    };
    // "More actions" opened by keyboard and its entry `label` chosen.
    auto fromTheMenu = [&](const std::string& label) {
      // The button is reached and pressed by keyboard, while the entry itself is clicked by its
      // text, as its place in the menu is of no interest here.
      tabToAndEnter(app, "price-more");
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(label); }, 5s)) << "the menu never opened";
      app.click(find::text(label));
    };
    // The whole list applied to the catalogue by keyboard.
    auto applyTheList = [&] {
      ASSERT_NO_FATAL_FAILURE(fromTheMenu("Apply prices to catalogue"));
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("apply-submit")); }, 5s)) << "the apply dialog never opened";
      tabToAndEnter(app, "apply-scope-all");
      tabToAndEnter(app, "apply-submit");
    };
    async::spawn(router->push("/products/price-lists"), "open the price lists");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Create your first price list"); })) << "the empty price lists never showed";
    app.screenshot("empty");

    // The list made by keyboard; its first answer holds no record: the form says it may have been recorded
    // and stays, and Save again goes under the same key.
    prices.answerListCreatesWithoutRecord(1);
    // From the empty page the first list is made with its own button, not with the menu's entry
    // used later in the case. The name is typed with no click, so the form has to open with the
    // focus in its name field.
    tabToAndEnter(app, "price-list-create-first");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New price list"); }, 5s)) << "the list form never opened";
    app.type("Winter prices");
    darkAndCompact(app, "list_form");
    tabToAndEnter(app, "price-list-save");
    app.waitUntil([&] { return prices.lists().size() == 1; }, "the list to be made");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("may have been recorded")); }))
        << "a create answered without the list was shown as saved";
    app.screenshot("list_unknown");
    EXPECT_TRUE(app.shows("New price list")) << "the form closed over a list that may not be there";
    tabToAndEnter(app, "price-list-save");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Price list saved."); })) << "the list was not saved";
    const auto creates = server.requestsTo("POST", "/api/products/price-lists/");
    ASSERT_EQ(creates.size(), 2u);
    // The two requests have to share their key although the form was open for a while between them
    // and reported an uncertain outcome. The single list counted on the next line is the result on
    // the server.
    EXPECT_EQ(creates[1].header("X-Idempotency-Key"), creates[0].header("X-Idempotency-Key"));
    EXPECT_EQ(prices.lists().size(), 1u) << "the list was made twice";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Winter prices") && app.shows("No product prices yet"); }))
        << "the list never showed";
    app.screenshot("list_made");

    // Two prices added by keyboard, typed the business's way: the tea from a week on, picked in the calendar.
    auto addPrice = [&](const std::string& search, const std::string& product, const std::string& field, const std::string& price, bool weekOn) {
      tabToAndEnter(app, "price-add");
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Add product price"); }, 5s)) << "the entry form never opened";
      tabToAndEnter(app, "price-item-product");
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("product-picker-row-0")); })) << "the product picker never listed";
      app.type(search);
      // The picker first lists all products, so its first row can be the wrong one just after
      // typing. The wait is for a single row that holds the product looked for; Enter pressed
      // earlier could choose another product.
      ASSERT_TRUE(app.spinUntil([&] {
        return app.all(find::key("product-picker-row-1")).empty() && app.shows(find::text(product).inside(find::key("product-picker-row-0")));
      })) << "the picker never found " << product;
      tabToAndEnter(app, "product-picker-row-0");
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining(product + " \u2022")); }, 5s)) << "the product was not chosen";
      tabUntil(app, field, 40);
      app.type(price);
      if (weekOn) {
        tabToAndEnter(app, "price-item-date");
        ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::tooltip("Previous month")); }, 5s)) << "the calendar never opened";
        // In the calendar Down moves one row, that is seven days, on from the day it opens at. The
        // date is compared at the end of this part with isoDay(-7), a week ahead of today.
        app.press(GDK_KEY_Down);
        app.screenshot("calendar");
        app.press(GDK_KEY_Return);
        ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::tooltip("Previous month")); }, 5s)) << "the calendar stayed open";
        darkAndCompact(app, "entry_form");
      }
      app.screenshot("entry_" + search);
      tabToAndEnter(app, "price-item-save");
    };
    ASSERT_NO_FATAL_FAILURE(addPrice("Rooibos", "Rooibos tea 250g", "price-item-selling", "1 650,5", true));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Product price saved."); })) << "the first price was not saved";
    app.waitUntil([&] { return !app.shows("Add product price"); }, "the entry form to close");
    ASSERT_NO_FATAL_FAILURE(addPrice("Honeybush", "Honeybush tea", "price-item-selling", "2 250", false));
    app.waitUntil([&] { return prices.entries().size() == 2; }, "the second price to be made");
    app.waitUntil([&] { return !app.shows("Add product price"); }, "the entry form to close");
    // The tea priced again: refused in the server's words, the form kept with what was typed.
    ASSERT_NO_FATAL_FAILURE(addPrice("Rooibos", "Rooibos tea 250g", "price-item-wholesale", "1 400", false));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("already has a price for this product")); }))
        << "the duplicate was not refused in the server's words";
    app.screenshot("entry_duplicate");
    EXPECT_TRUE(app.shows("Add product price")) << "the refusal closed the form";
    // The field still holds the text as it was typed, with its grouping, and not a number written
    // out again. The refusal has not touched the form.
    EXPECT_EQ(keyedFieldText(app, "price-item-wholesale"), "1 400") << "the refusal lost the price typed";
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows("Add product price"); }, "Escape to close the entry form");
    // A third price whose answer is lost after the server made it: it waits on the device once and goes
    // again under its key, one entry on the server.
    const auto entryPosts = [&] { return server.requestsTo("POST", "/api/products/price-list-items/"); };
    // createEntry() runs on the server while its answer is withheld, so the entry is already there
    // when the device sends it again.
    server.loseAnswers("POST", "/api/products/price-list-items/", [&prices](const httplib::Request& request) { prices.createEntry(request); });
    ASSERT_NO_FATAL_FAILURE(addPrice("Chamomile", "Chamomile tea", "price-item-selling", "950", false));
    app.waitUntil([&] { return prices.entries().size() == 3; }, "the server to make the third price");
    app.waitUntil([&] { return !app.shows("Add product price"); }, "the entry form to close");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("1 pending"); })) << "the lost price was not shown as waiting";
    // Two messages are told apart here: the one for a price waiting on the device must come, and
    // "Product price saved." must not, since the window has had no word from the server.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Product price saved offline and will sync when you are online"); }))
        << "the price waiting on the device was not said as waiting";
    EXPECT_FALSE(app.shows("Product price saved.")) << "the price waiting on the device was said as saved";
    app.screenshot("entry_lost");
    server.keepAnswers("POST", "/api/products/price-list-items/");
    // The last send up to now is the one without an answer or a repeat of it. Anything after this
    // position is a later replay and is compared with it by key.
    const std::size_t lostAt = entryPosts().size() - 1;
    syncNow(app, "1 pending", [&] { return entryPosts().size() > lostAt + 1; });
    app.settle(server);
    for (std::size_t i = lostAt + 1; i < entryPosts().size(); ++i) {
      EXPECT_EQ(entryPosts()[i].header("X-Idempotency-Key"), entryPosts()[lostAt].header("X-Idempotency-Key"));
    }
    {
      const auto entries = prices.entries();
      // Three entries, numbered 11, 12 and 13: the refused price of the tea took no number, and
      // the replay of the third made no fourth.
      ASSERT_EQ(entries.size(), 3u) << "the lost price was made twice";
      EXPECT_EQ(entries.at(11).value("selling_price", json()), json(1650.5)) << entries.at(11).dump();
      EXPECT_EQ(entries.at(11).value("effective_from", json()), json(isoDay(-7))) << entries.at(11).dump();
      EXPECT_EQ(entries.at(12).value("selling_price", json()), json(2250.0)) << entries.at(12).dump();
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Honeybush tea") && app.shows("Rooibos tea 250g"); })) << "the prices never listed";
    app.screenshot("entries");

    // Read again and answered with a count and no list: said plainly, the prices shown before kept.
    prices.answerPricesWithoutList(2);  // a refresh reads the prices with the lists and again
    tabToAndEnter(app, "price-more");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Refresh"); }, 5s)) << "the menu never opened";
    // Return chooses the entry that has the focus when the menu opens, so this depends on
    // "Refresh" being that one.
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("price-lists-error")); })) << "an answer with no list read as no prices";
    app.settle(server);
    app.screenshot("no_list_answer");
    EXPECT_TRUE(app.shows("Honeybush tea") && app.shows("Rooibos tea 250g")) << "the prices shown were lost";
    EXPECT_FALSE(app.shows("No product prices yet"));

    // A search typed on while the first one is slow: the last one's answer stays.
    prices.holdSearch("Rooibos", true);
    app.click(find::type<ui::EditableText>().inside(find::key("price-search")));
    app.type("Rooibos");
    // empty() has to be asked first, as back() on an empty list of requests is not allowed. The
    // wait makes sure that the first search is at the server, and held there, before it is typed
    // over.
    app.waitUntil([&] { return !server.requestsTo("GET", "/api/products/price-list-items/").empty() &&
                               server.requestsTo("GET", "/api/products/price-list-items/").back().param("search") == "Rooibos"; },
                  "the first search to be asked");
    // Seven BackSpaces take away the seven letters of "Rooibos", and nine later on take away
    // "Honeybush". The focus stays in the search field all this time.
    for (int i = 0; i < 7; ++i) app.press(GDK_KEY_BackSpace);
    app.type("Honeybush");
    app.waitUntil([&] { return server.requestsTo("GET", "/api/products/price-list-items/").back().param("search") == "Honeybush"; },
                  "the second search to be asked");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Honeybush tea") && !app.shows("Rooibos tea 250g"); })) << "the second search never showed";
    // The first search is answered only now, after the second one's result is on screen. A page
    // that showed whatever answer came last would go back to the rooibos here.
    prices.holdSearch("Rooibos", false);
    app.settle(server);
    app.screenshot("search");
    EXPECT_TRUE(app.shows("Honeybush tea") && !app.shows("Rooibos tea 250g")) << "the earlier search's answer replaced the last one's";
    for (int i = 0; i < 9; ++i) app.press(GDK_KEY_BackSpace);
    // The last read must come without a search parameter at all, not with an old one. Only then
    // are the prices on screen those of the whole list.
    app.waitUntil([&] { return !server.requestsTo("GET", "/api/products/price-list-items/").back().param("search"); },
                  "the prices to be read without the search");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Honeybush tea") && app.shows("Rooibos tea 250g"); })) << "the search was not cleared";
    app.settle(server);

    // The till sells at the products' own prices until the list is applied.
    auto tillShows = [&](const std::string& product, const std::string& price) {
      app.click(find::text("Terminal").last());
      // The gate is asked for only while the till is not open yet. On later visits its button does
      // not come, the five seconds pass and the prices are checked right away.
      if (app.spinUntil([&] { return app.shows(find::key("gate-submit")); }, 5s)) app.click(find::key("gate-submit"));
      EXPECT_TRUE(app.spinUntil([&] { return app.shows(product) && app.shows(find::textContaining(price)); }))
          << "the till does not sell " << product << " at " << price;
      app.screenshot("till_" + price);
    };
    // The list already holds 1 650,50 for the tea, but it has not been applied. A price list is of
    // no effect on the till until its prices are copied onto the products.
    ASSERT_NO_FATAL_FAILURE(tillShows("Rooibos tea 250g", "1 500,00"));
    ASSERT_NO_FATAL_FAILURE(backToThePriceLists());
    ASSERT_NO_FATAL_FAILURE(applyTheList());
    // The three are the entries 11, 12 and 13. The tea's refused second price is not among them.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Applied 3 product prices. 0 skipped."); })) << "the apply did not report";
    EXPECT_EQ(prices.products().at(501).value("selling_price", json()), json(1650.5));
    ASSERT_NO_FATAL_FAILURE(tillShows("Rooibos tea 250g", "1 650,50"));
    EXPECT_TRUE(app.shows(find::textContaining("2 250,00"))) << "the till does not sell the honeybush at the list's price";

    // The server lost: an inline price saved and the list applied wait on the device, the till keeps the
    // catalogue's price, and back online each goes once under its key.
    server.setReachable(false);
    async::spawn(router->push("/products/price-lists"), "the price lists offline");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Winter prices") && app.shows(find::key("price-selling-11")); }))
        << "the price lists never showed offline";
    // The price whose answer was lost is the server's one now, shown once.
    EXPECT_EQ(app.all(find::text("Chamomile tea").inside(find::key("price-items-table"))).size(), 1u)
        << "the price made on the device and the server's both show";
    EXPECT_TRUE(app.shows(find::textContaining("3 entries \u2022"))) << "the price made on the device is counted too";
    // The new price is typed in the table and waits as a draft until it is saved. The save is a
    // separate entry in the queue, ahead of the apply made after it.
    replaceIn(app, "price-selling-11", "1 700");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("1 unsaved edit"); }, 5s)) << "the edit was not counted";
    tabToAndEnter(app, "price-save");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Edited prices saved offline and queued for sync."); })) << "the offline save did not report";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("1 pending"); })) << "the save was not shown as waiting";
    // The order of the two is part of the result: the saved price has to reach the server before
    // the apply that copies it. Sent the other way round, the product would stay at 1 650,50.
    ASSERT_NO_FATAL_FAILURE(applyTheList());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Price application queued and will update the catalogue after sync."); }))
        << "the offline apply did not report";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("2 pending"); })) << "the apply was not shown as waiting";
    app.screenshot("offline_queued");
    // A second list made offline and a price put on it at once: both wait, the price behind its list.
    app.waitUntil([&] { return !app.shows("Price application queued and will update the catalogue after sync."); },
                  "the apply's report to go", 15s);
    ASSERT_NO_FATAL_FAILURE(fromTheMenu("New price list"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("price-list-save")); }, 5s)) << "the list form never opened";
    app.type("Spring promo");
    app.settle(server);
    tabToAndEnter(app, "price-list-save");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Price list saved offline and will sync when you are online"); }))
        << "the offline list was not said as waiting";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("3 pending"); })) << "the offline list was not shown as waiting";
    tabToAndEnter(app, "price-list-switcher");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Switch price list") && app.shows("Spring promo"); }, 5s))
        << "the switcher does not list the offline list";
    app.click(find::text("Spring promo").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("No product prices yet"); })) << "the offline list was not chosen";
    // The server does not know this list yet, so the price is put on a list that exists only on
    // the device. When both are sent, the price has to name the id the server gives to the list.
    ASSERT_NO_FATAL_FAILURE(addPrice("Chamomile", "Chamomile tea", "price-item-selling", "700", false));
    // The four waiting are the edited price, the apply, the new list and its price. Each of them
    // has been counted as it was added.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("4 pending"); })) << "the offline price was not shown as waiting";
    app.screenshot("offline_list");
    darkAndCompact(app, "offline_queued");
    // A queued apply must not change what the till asks for: until the server has run it, the
    // catalogue's price is still the old one.
    ASSERT_NO_FATAL_FAILURE(tillShows("Rooibos tea 250g", "1 650,50"));
    server.setReachable(true);
    syncNow(app, "4 pending", [&] { return prices.applies().size() == 2 && prices.entries().size() == 4; });
    app.settle(server);
    ASSERT_EQ(prices.bulkUpdates().size(), 1u) << "the offline save went more than once";
    ASSERT_EQ(prices.applies().size(), 2u) << "the offline apply went more than once";
    // These are two applies that the user asked for and not a repeat of one, so their keys have to
    // differ. Under the same key the server would have taken the second for a replay and left the
    // products at the old price.
    EXPECT_NE(prices.applies()[1].value("key", ""), prices.applies()[0].value("key", ""));
    EXPECT_EQ(prices.products().at(501).value("selling_price", json()), json(1700.0));
    ASSERT_EQ(prices.lists().size(), 2u) << "the offline list was made more than once";
    // The list made offline became number 2 on the server, and the price names that number. The
    // chamomile tea now has 950 on the first list and 700 on the second.
    EXPECT_EQ(prices.entries().at(14).value("price_list", json()), json(2)) << "the offline price is not on its list";
    EXPECT_EQ(prices.entries().at(14).value("selling_price", json()), json(700.0));
    ASSERT_NO_FATAL_FAILURE(tillShows("Rooibos tea 250g", "1 700,00"));

    // The selling prices raised by 7,5 % (typed with the business's comma) and the catalogue updated at once:
    // the till sells at the raised price, to the cent.
    ASSERT_NO_FATAL_FAILURE(backToThePriceLists());
    ASSERT_NO_FATAL_FAILURE(fromTheMenu("Adjust by percentage"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("adjust-submit")); }, 5s)) << "the adjustment never opened";
    tabToAndEnter(app, "adjust-scope-all");
    app.click(find::key("adjust-rule").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Increase selling price"); }, 5s)) << "the rules never showed";
    app.click(find::text("Increase selling price").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Selling price increase %"); }, 5s)) << "the rule did not change";
    replaceIn(app, "adjust-percent", "7,5");
    app.screenshot("adjust");
    tabToAndEnter(app, "adjust-submit");
    // Three prices are adjusted, not four: the rule runs on the list that is open, and the price
    // on "Spring promo" belongs to another. 1700 raised by 7.5 percent is 1827.5.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Adjusted 3 prices. 0 skipped. Live catalogue updated."); }))
        << "the adjustment did not report";
    ASSERT_EQ(prices.adjusts().size(), 1u);
    EXPECT_EQ(prices.adjusts()[0].value("selling_adjustment_percent", json()), json(7.5)) << prices.adjusts()[0].dump();
    EXPECT_EQ(prices.adjusts()[0].value("scope", ""), "all");
    EXPECT_EQ(prices.adjusts()[0].value("apply_immediately", false), true);
    // In the table the amount is in an editable field and has no space between the thousands. The
    // till, checked next, shows the same amount as "1 827,50".
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("1827,50")); })) << "the list does not show the raised price";
    ASSERT_NO_FATAL_FAILURE(tillShows("Rooibos tea 250g", "1 827,50"));

    // Applied again and switched away to shop while the server runs it: acme's catalogue changes once, and
    // shop shows nothing of acme's lists nor waits on a write of it.
    ASSERT_NO_FATAL_FAILURE(backToThePriceLists());
    prices.holdApplies(true);
    ASSERT_NO_FATAL_FAILURE(applyTheList());
    // The three requests are the first apply, the one that had waited on the device, and this one.
    // It has reached the server but is held there before it is recorded, so prices.applies() still
    // has two.
    app.waitUntil([&] { return server.requestsTo("POST", "/api/products/price-lists/1/apply-to-products/").size() == 3; },
                  "the third apply to be sent");
    const std::size_t switches = server.requestsTo("/api/auth/switch-tenant/").size();
    chooseFromAccountMenu(app, "Switch Business");
    ASSERT_NO_FATAL_FAILURE(switchTo(app, server, 2, "shop Ltd", switches));
    prices.holdApplies(false);
    app.waitUntil([&] { return prices.applies().size() == 3; }, "the server to run the apply");
    async::spawn(router->push("/products/price-lists"), "shop's price lists");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Create your first price list"); })) << "shop's price lists never showed";
    app.settle(server);
    app.screenshot("shop_price_lists");
    EXPECT_FALSE(app.shows("Winter prices")) << "acme's list shows in shop";
    EXPECT_FALSE(app.shows(find::textContaining("Applied"))) << "acme's apply reported in shop";
    // The status counts what waits for the business that is open. An apply left behind in acme
    // must not appear here as pending.
    EXPECT_TRUE(app.shows("Synced")) << "shop waits on a write of acme";
    EXPECT_EQ(server.requestsTo("POST", "/api/products/price-lists/1/apply-to-products/").size(), 3u) << "the apply went again";
    server.setReachable(false);
    router->go("/products/list");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Offline"); })) << "the device never went offline";
    async::spawn(router->push("/products/price-lists"), "shop's price lists offline");
    // Offline the page can show only what the device keeps for this business. The empty page
    // therefore means that nothing of acme's lists was stored under the shop.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Create your first price list"); })) << "shop's price lists never showed offline";
    EXPECT_FALSE(app.shows("Winter prices")) << "acme's list is kept in shop";
    server.setReachable(true);
    const std::size_t backSwitches = server.requestsTo("/api/auth/switch-tenant/").size();
    chooseFromAccountMenu(app, "Switch Business");
    ASSERT_NO_FATAL_FAILURE(switchTo(app, server, 1, "acme Ltd", backSwitches));

    // The list made inactive from its menu: gone from the lists, kept by the server.
    ASSERT_NO_FATAL_FAILURE(backToThePriceLists());
    ASSERT_NO_FATAL_FAILURE(fromTheMenu("Edit this list"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Edit price list"); }, 5s)) << "the list form never opened";
    tabToAndEnter(app, "price-list-active");
    tabToAndEnter(app, "price-list-save");
    // The list that was open goes and the page moves on to the one that is left. Both conditions
    // are awaited together, as the old list may still be drawn for a moment after the save.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Spring promo") && !app.shows("Winter prices"); })) << "the inactive list still shows";
    app.screenshot("deactivated");

    // What the server holds at the end: the inactive list with its three prices, the one made offline with its
    // price, and the catalogue at the first list's prices.
    const auto lists = prices.lists();
    ASSERT_EQ(lists.size(), 2u);
    EXPECT_EQ(lists.at(1).value("is_active", true), false);
    EXPECT_EQ(lists.at(1).value("name", ""), "Winter prices");
    const auto entries = prices.entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries.at(11).value("selling_price", json()), json(1827.5));
    EXPECT_EQ(entries.at(12).value("selling_price", json()), json(2418.75));
    EXPECT_EQ(entries.at(13).value("selling_price", json()), json(1021.25));
    // These are the first list's prices after the rise: 1700, 2250 and 950 times 1.075. The
    // chamomile tea is at 1021.25 and not at 700, because the second list was never applied.
    for (const auto& [product, price] : std::map<std::int64_t, double>{{501, 1827.5}, {502, 2418.75}, {503, 1021.25}}) {
      EXPECT_EQ(prices.products().at(product).value("selling_price", json()), json(price)) << product;
    }
  });
}

// The price lists opened with the catalogue's "Price lists", the catalogue staying open behind them (its
// scanner listening): a new list's name typed and Tab to Save and Enter pressed at once save the list, and
// a product's barcode scanned into a new price's product search finds that product. Neither is taken by
// the catalogue behind for a scan of its own.
TEST_F(AppWindowTest, ThePriceListsOverTheCatalogueKeepTheirKeysAndScans) {
  run({}, [](AppWindow& app, AccountServer& server) {
    PriceListServer prices(server);
    ASSERT_NO_FATAL_FAILURE(signInToPrices(app, server, prices));
    appRouterOf(app).go("/products/list");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Rooibos tea 250g") && app.shows(find::key("catalog-price-lists")); }))
        << "the catalogue never showed";
    // The price lists are opened with the catalogue's own button, which leaves the catalogue open
    // underneath. Opened by address, there might be no page behind that could take the keys.
    app.click(find::key("catalog-price-lists"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Create your first price list"); })) << "the price lists never showed";

    tabToAndEnter(app, "price-list-create-first");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("price-list-save")); }, 5s)) << "the list form never opened";
    app.type("Spring promo");
    // Tab and Enter follow the typed name at once, which from the outside looks much like a scan
    // ended by Enter. The key must reach the Save button of the form on top.
    tabToAndEnter(app, "price-list-save");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Price list saved."); })) << "Enter on Save left the form open";
    app.waitUntil([&] { return prices.lists().size() == 1; }, "the list to be made");
    EXPECT_EQ(prices.lists().begin()->second.value("name", ""), "Spring promo");
    app.settle(server);

    tabToAndEnter(app, "price-add");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Add product price"); }, 5s)) << "the entry form never opened";
    tabToAndEnter(app, "price-item-product");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("product-picker-row-0")); })) << "the product picker never listed";
    // The barcode belongs to the chamomile tea, and the server matches it only as a whole. A
    // single digit lost to the page behind would leave the picker without a result.
    app.scan("6001234500033");
    ASSERT_TRUE(app.spinUntil([&] {
      return app.all(find::key("product-picker-row-1")).empty() &&
             app.shows(find::text("Chamomile tea").inside(find::key("product-picker-row-0")));
    })) << "the scanned barcode found no product; the search holds \"" << keyedFieldText(app, "product-picker-search") << "\"";
    // The field must hold all the digits and nothing else. This is checked apart from the product
    // found, since it shows that no key went elsewhere.
    EXPECT_EQ(keyedFieldText(app, "product-picker-search"), "6001234500033");
    app.screenshot("scanned_into_the_picker");
  });
}

// Keyboard only: a new price list named, and Enter in its currency, is saved as Save does; its first
// answer holding no list, the form stays and Enter again goes under the same key: the server holds one.
TEST_F(AppWindowTest, APriceListSavedByEnterIsMadeOnceThroughAnAnswerWithoutIt) {
  run({}, [](AppWindow& app, AccountServer& server) {
    PriceListServer prices(server);
    ASSERT_NO_FATAL_FAILURE(signInToPrices(app, server, prices));
    async::spawn(appRouterOf(app).push("/products/price-lists"), "open the price lists");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Create your first price list"); })) << "the empty price lists never showed";
    prices.answerListCreatesWithoutRecord(1);
    tabToAndEnter(app, "price-list-create-first");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New price list"); }, 5s)) << "the list form never opened";
    app.type("Winter prices");
    // The currency is a text field of the form, so Enter in it has to save as the Save button
    // does. The last argument sets how far the search for it may go, and the field has to come
    // soon after the name.
    tabToAndEnter(app, "price-list-currency", 10);
    app.waitUntil([&] { return prices.lists().size() == 1; }, "the list to be made");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("may have been recorded")); }))
        << "a create answered without the list was shown as saved";
    EXPECT_TRUE(app.shows("New price list")) << "the form closed over a list that may not be there";
    // The form is unchanged, so this is the same list sent again. The server finds it by its key
    // and, with its one answer without a record used up, returns the list this time.
    tabToAndEnter(app, "price-list-currency", 10);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Price list saved."); })) << "Enter again did not save the list";
    const auto creates = server.requestsTo("POST", "/api/products/price-lists/");
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_EQ(creates[1].header("X-Idempotency-Key"), creates[0].header("X-Idempotency-Key"));
    EXPECT_EQ(prices.lists().size(), 1u) << "the list was made twice";
  });
}

}  // namespace
