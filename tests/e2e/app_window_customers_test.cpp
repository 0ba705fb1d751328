// The customer directory, form, insights, import and export, in a real window (app_window_fixture.hpp).

#include "e2e/app_window_fixture.hpp"
#include "support/held_answers.hpp"

namespace {

using namespace app_window;

// The rights of the customer cases: the till's and the stock's, and the customers' own.
std::vector<std::string> customerRights() {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_customer", "add_customer", "change_customer", "import_customer", "delete_customer", "blacklist_customer",
                            "discounts.change_loyaltytier", "customers.view_customersegmentation"}) {
    rights.push_back(right);
  }
  return rights;
}

// Twenty-five people, three orders of customer 7 and its contacts and addresses, kept as the writes change them.
void serveCustomers(AccountServer& server) {
  auto person = [](int id) {
    return json{{"id", id}, {"first_name", "Person"}, {"last_name", std::to_string(id)}, {"full_name", "Person " + std::to_string(id)},
                {"email", "p" + std::to_string(id) + "@example.com"}, {"phone", "0999000" + std::to_string(100 + id)},
                {"is_active", true}, {"customer_type", id % 3 == 0 ? "vip" : "regular"}};
  };
  server.route("GET", "/api/customers/customers/", [person](const httplib::Request& req) {
    const int page = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
    const std::string search = req.has_param("search") ? req.get_param_value("search") : "";
    const std::string type = req.has_param("customer_type") ? req.get_param_value("customer_type") : "";
    json rows = json::array();
    int matched = 0;
    for (int id = 1; id <= 45; ++id) {
      const json row = person(id);
      if (!search.empty() && row["full_name"].get<std::string>().find(search) == std::string::npos) continue;
      if (!type.empty() && row["customer_type"] != type) continue;
      if (++matched > (page - 1) * 20 && matched <= page * 20) rows.push_back(row);
    }
    return std::pair<int, json>{200, json{{"count", matched}, {"results", rows}}};
  });
  server.route("GET", "/api/orders/orders/", [](const httplib::Request&) {
    auto order = [](const char* number, const char* status, const char* payment, double total, double paid, const char* at, json items) {
      return json{{"id", number[4] - '0'}, {"order_number", number}, {"status", status}, {"payment_status", payment},
                  {"total", total}, {"paid_amount", paid}, {"created_at", at}, {"customer", 7}, {"items", std::move(items)}};
    };
    return std::pair<int, json>{200, json{{"results", json::array({
        order("ORD-1", "completed", "paid", 100, 100, "2026-03-10T09:30:00Z",
              json::array({{{"product_name", "Bread"}, {"quantity", 2}, {"total_price", 60}},
                           {{"product_name", "Milk"}, {"quantity", 1.5}, {"total_price", 40}}})),
        order("ORD-2", "pending", "partially_paid", 50, 20, "2026-03-14T09:30:00Z", json::array()),
        order("ORD-3", "cancelled", "pending", 30, 0, "2026-03-12T09:30:00Z", json::array())})}}};
  });
  // Customer 7 with its contacts and addresses, kept as the writes change them.
  struct Records {
    std::mutex mutex;
    int points = 120;
    json contacts = json::array({{{"id", 1}, {"customer", 7}, {"name", "Joe Banda"}, {"relationship", "spouse"},
                                  {"phone", "0888111222"}, {"is_emergency_contact", true}}});
    json addresses = json::array({{{"id", 2}, {"customer", 7}, {"address_line1", "Area 47"}, {"city", "Lilongwe"},
                                   {"state", "Lilongwe"}, {"country", "MW"}, {"address_type", "billing"}, {"is_default", true}}});
  };
  auto records = std::make_shared<Records>();
  server.route("GET", "/api/customers/customers/7/", [records, person](const httplib::Request&) {
    std::lock_guard lock(records->mutex);
    json customer = person(7);
    customer.update({{"first_name", "Ann"}, {"last_name", "Banda"}, {"full_name", "Ann Banda"}, {"phone", "0999123456"},
                     {"email", "ann@example.com"}, {"country", "MW"}, {"loyalty_points", records->points}});
    return std::pair<int, json>{200, customer};
  });
  server.route("GET", "/api/customers/customers/7/crm/", [](const httplib::Request&) {
    return std::pair<int, json>{200, {{"order_count", 12}, {"spent", 48250.5},
                                      {"segments", json::array({{{"name", "Big spenders"}}, {{"name", "Regulars"}}})},
                                      {"groups", json::array({{{"name", "Wedding list"}}})}}};
  });
  server.route("GET", "/api/customers/customers/7/notes/", [](const httplib::Request&) {
    return std::pair<int, json>{200, json::array({{{"id", 1}, {"note_type", "allergy"}, {"content", "Allergic to nuts"}, {"is_private", true},
                                                   {"created_by_name", "Grace"}, {"created_at", "2026-03-05T09:07:00Z"}},
                                                  {{"id", 2}, {"note_type", "complaint"}, {"content", "Waited long at the till"},
                                                   {"created_at", "2026-03-06T14:30:00Z"}}})};
  });
  server.route("GET", "/api/customers/customers/7/interactions/", [](const httplib::Request&) {
    return std::pair<int, json>{200, json::array({{{"id", 1}, {"interaction_type", "call"}, {"sentiment", "positive"},
                                                   {"notes", "Asked about the new stock"}, {"created_at", "2026-03-07T10:15:00Z"}},
                                                  {{"id", 2}, {"interaction_type", "support"}, {"sentiment", "negative"},
                                                   {"created_at", "2026-03-08T16:00:00Z"}}})};
  });
  server.route("GET", "/api/customers/customers/7/loyalty_transactions/", [](const httplib::Request&) {
    return std::pair<int, json>{500, {{"detail", "Loyalty is resting."}}};
  });
  server.route("GET", "/api/customers/customers/7/contacts/", [records](const httplib::Request&) {
    std::lock_guard lock(records->mutex);
    return std::pair<int, json>{200, records->contacts};
  });
  server.route("POST", "/api/customers/customers/7/contacts/", [records](const httplib::Request& req) {
    std::lock_guard lock(records->mutex);
    json contact = json::parse(req.body, nullptr, false);
    contact["id"] = 11;
    records->contacts.push_back(contact);
    return std::pair<int, json>{201, contact};
  });
  server.route("PATCH", "/api/customers/contacts/1/", [records](const httplib::Request& req) {
    std::lock_guard lock(records->mutex);
    records->contacts[0].update(json::parse(req.body, nullptr, false));
    return std::pair<int, json>{200, records->contacts[0]};
  });
  server.route("DELETE", "/api/customers/contacts/1/", [records](const httplib::Request&) {
    std::lock_guard lock(records->mutex);
    records->contacts.erase(records->contacts.begin());
    return std::pair<int, json>{204, json()};
  });
  server.route("GET", "/api/customers/customers/7/addresses/", [records](const httplib::Request&) {
    std::lock_guard lock(records->mutex);
    return std::pair<int, json>{200, records->addresses};
  });
  server.route("POST", "/api/customers/customers/7/addresses/", [records](const httplib::Request& req) {
    std::lock_guard lock(records->mutex);
    json address = json::parse(req.body, nullptr, false);
    address["id"] = 12;
    records->addresses.push_back(address);
    return std::pair<int, json>{201, address};
  });
  server.route("POST", "/api/customers/customers/7/add_points/", [records](const httplib::Request& req) {
    std::lock_guard lock(records->mutex);
    records->points += json::parse(req.body, nullptr, false).value("points", 0);
    return std::pair<int, json>{200, json{{"status", "ok"}}};
  });
  server.route("POST", "/api/customers/customers/", [](const httplib::Request& req) {
    json created = json::parse(req.body, nullptr, false);
    created["id"] = 90;
    return std::pair<int, json>{201, created};
  });
}

// The customer directory from the sales navigation against the loopback server: cards, a search and a
// chip, pages past twenty as it scrolls; the four-step form as a dialog and (narrow) a sheet, light and
// dark, by keyboard, saved online and, with the server gone, kept on the device to sync later.
TEST_F(AppWindowTest, TheCustomerDirectoryAndFormInARealWindow) {
  run(testsupport::storedBusinessSession(customerRights()), [](AppWindow& app, AccountServer& server) {
    serveCustomers(server);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    const std::string before = router->location();
    app.click(find::text("SALES & CRM"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Customers"); }, 10s)) << "the sales group has no Customers";
    app.click(find::text("Customers").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Person 1"); })) << "the directory never showed its customers";
    EXPECT_EQ(router->location(), "/customers/list");
    app.screenshot("customers_1280");
    darkAndCompact(app, "customers");

    // Scrolled to its end, the grid loads the next page.
    for (int i = 0; i < 8 && !app.shows("Person 25"); ++i) {
      for (ui::Element* list : app.all(find::type<ui::Scroll>().inside(find::key("customers-grid")))) {
        static_cast<ui::ScrollElement*>(list)->scrollBy({0, 600});
      }
      app.settle();
    }
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Person 25"); }, 10s)) << "the grid never paged past twenty";
    app.screenshot("customers_paged");

    typeInto(app, "customers-search", "Person 4");
    // Narrowed: the grid shows matches only (Person 4 and 40 to 45). It was scrolled to its end for the
    // paging, so which of them are in view depends on when the narrowed list came.
    const auto onlyMatches = [&] {
      bool any = false;
      for (int id = 1; id <= 45; ++id) {
        const bool shown = app.shows("Person " + std::to_string(id));
        if (shown && id != 4 && id < 40) return false;
        any = any || shown;
      }
      return any;
    };
    ASSERT_TRUE(app.spinUntil(onlyMatches, 10s)) << "the search never narrowed the list";
    app.screenshot("customers_search");
    app.click(find::key("customers-search-clear"));
    app.click(find::key("customers-chip-vip"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Person 3") && !app.shows("Person 1"); }, 10s)) << "the VIP chip never filtered";
    app.screenshot("customers_vip");
    app.click(find::key("customers-chip-all"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Person 1"); }, 10s));

    // The form: a dialog, moved through by keyboard and mouse, saved online.
    app.click(find::key("customers-add"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Add customer"); }, 5s)) << "the form never opened";
    app.screenshot("form_essentials");
    ASSERT_NO_FATAL_FAILURE(
        expectPairedAtBothWidths(app, "customer-field-first_name", "customer-field-last_name", "customer-step-card-0", "form_row"));
    app.click(find::key("customer-form-primary"));
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("First name is required"); }, 5s)) << "Continue did not check the step";
    typeInto(app, "customer-field-first_name", "Chisomo");
    typeInto(app, "customer-field-last_name", "Phiri");
    typeInto(app, "customer-field-phone", "0888 765 432");
    for (int step = 0; step < 6; ++step) app.press(GDK_KEY_Tab);
    app.screenshot("form_keyboard");
    app.click(find::key("customer-form-primary"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("2/4"); }, 5s));
    app.screenshot("form_identity");
    app.click(find::key("customer-form-primary"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("3/4"); }, 5s));
    app.screenshot("form_address_" + app.appearance(true));
    app.appearance(false);
    app.click(find::key("customer-step-3"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Create customer"); }, 5s));
    app.screenshot("form_preferences");
    app.click(find::key("customer-form-primary"));
    // A write is the server's answer, the device's copy and the list read again: on a busy machine that
    // takes well over ten seconds, here and for the contact and address writes below.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Customer created successfully"); }, 30s)) << "the create never succeeded";
    std::size_t posts = 0;
    for (const auto& request : server.requestsTo("/api/customers/customers/")) posts += request.method == "POST" ? 1 : 0;
    EXPECT_EQ(posts, 1u);
    app.screenshot("form_saved");
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Customer created successfully"); }, 10s));

    // Narrow: a bottom sheet; Cancel closes it.
    app.resize(480, 900);
    app.click(find::key("customers-add"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Add customer"); }, 5s));
    app.screenshot("form_sheet_compact");
    app.appearance(true);
    app.screenshot("form_sheet_compact_dark");
    app.appearance(false);
    app.click(find::key("customer-form-cancel"));
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Add customer"); }, 5s)) << "Cancel did not close the sheet";
    app.resize(1280, 720);

    // One customer's orders: the figures, the orders newest first, a card opened to its lines.
    router->go("/customers/7/orders");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("ORD-2") && app.shows("Unpaid balance"); }, 10s)) << "the orders never showed";
    app.screenshot("orders_1280");
    app.click(find::key("customer-order-ORD-2"));
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Balance"); }, 5s)) << "the order card never opened";
    app.screenshot("orders_opened");
    darkAndCompact(app, "orders");
    for (int step = 0; step < 4; ++step) app.press(GDK_KEY_Tab);
    app.screenshot("orders_keyboard");

    router->go("/customers/list");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Person 1"); }, 10s));

    // With the server gone the customer is kept on the device.
    server.stop();
    ASSERT_NO_FATAL_FAILURE(createOfflineBanda(app));
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Saved on this device. It will sync when you are back online."); }, 15s))
        << "offline, the create was not said as kept on the device";
    EXPECT_FALSE(app.shows("Customer created successfully")) << "a customer kept on the device was said as created";
    app.screenshot("form_saved_offline");

    app.press(GDK_KEY_Escape);
    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("customers-search")); }, 10s)) << "leaving the directory did not leave it";
  });
}

// One customer's details from its card in the directory: a contact added, edited and removed, an address,
// the notes, points added, dark and compact, the keyboard, Escape back to the directory and the form's own
// address.
TEST_F(AppWindowTest, ACustomersDetailsContactsAndAddressesInARealWindow) {
  run(testsupport::storedBusinessSession(customerRights()), [](AppWindow& app, AccountServer& server) {
    serveCustomers(server);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);

    // A customer's details, opened from its card in the directory.
    router->go("/customers/list");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Person 7"); }, 10s));
    app.click(find::text("Person 7"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Customer Details") && app.shows("Ann Banda"); }, 10s)) << "the card never opened the details";
    EXPECT_EQ(router->location(), "/customers/7");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Groups & segments") && app.shows("Wedding list"); }, 10s)) << "no CRM card";
    app.screenshot("details_1280");
    app.click(find::key("customer-section-tab-contacts"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Joe Banda"); }, 10s)) << "the contacts never showed";
    app.screenshot("details_contacts");

    // A contact added, edited and removed through its form.
    app.click(find::key("customer-contacts-add"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Add Contact") && app.shows(find::key("customer-contact-name")); }, 5s));
    typeInto(app, "customer-contact-name", "Mary Phiri");
    typeInto(app, "customer-contact-phone", "0999 222 333");
    app.screenshot("details_contact_form");
    app.click(find::key("customer-contact-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Contact added successfully") && app.shows(find::key("customer-contact-11")); }, 30s))
        << "the contact was never added";
    json added;
    for (const auto& request : server.requestsTo("/api/customers/customers/7/contacts/")) {
      if (request.method == "POST") added = json::parse(request.body, nullptr, false);
    }
    EXPECT_EQ(added.value("phone", ""), "0999222333");
    app.click(find::key("customer-contact-menu-1"));
    // The menu's entries come after the bar's own Edit and Delete.
    ASSERT_TRUE(app.spinUntil([&] { return app.all(find::text("Delete")).size() >= 2; }, 5s));
    app.click(find::text("Edit").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Edit Contact"); }, 5s));
    typeInto(app, "customer-contact-notes", "Calls after five");
    app.click(find::key("customer-contact-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Contact updated successfully"); }, 30s)) << "the contact was never changed";
    app.click(find::key("customer-contact-menu-1"));
    // The menu's entries come after the bar's own Edit and Delete.
    ASSERT_TRUE(app.spinUntil([&] { return app.all(find::text("Delete")).size() >= 2; }, 5s));
    app.click(find::text("Delete").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Remove this contact from the customer profile?"); }, 5s));
    app.screenshot("details_contact_delete");
    app.click(find::key("customer-contact-delete-confirm"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Contact deleted") && !app.shows("Joe Banda"); }, 30s)) << "the contact was never removed";

    // An address: Malawi's district is asked for, with no postal code.
    app.click(find::key("customer-section-tab-addresses"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Default"); }, 10s)) << "the addresses never showed";
    app.click(find::key("customer-addresses-add"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("District *"); }, 5s)) << "the address form never asked for the district";
    EXPECT_FALSE(app.shows(find::key("customer-address-postal")));
    typeInto(app, "customer-address-line1", "Plot 12");
    typeInto(app, "customer-address-city", "Blantyre");
    typeInto(app, "customer-address-state", "Blantyre");
    app.screenshot("details_address_form");
    app.click(find::key("customer-address-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Address added successfully") && app.shows(find::key("customer-address-12")); }, 30s))
        << "the address was never added";
    app.screenshot("details_addresses");

    // The activity lists: notes and interactions as cards, a failed loyalty read as its error.
    app.click(find::key("customer-section-tab-notes"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Allergic to nuts") && app.shows("By: Grace"); }, 10s)) << "the notes never showed";
    app.screenshot("details_notes");
    app.click(find::key("customer-section-tab-interactions"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Phone Call") && app.shows("Support Ticket"); }, 10s)) << "no interactions";
    app.screenshot("details_interactions");
    app.click(find::key("customer-section-tab-loyalty"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Error loading transactions: Loyalty is resting."); }, 10s)) << "no loyalty error";
    EXPECT_TRUE(app.shows(find::key("customer-transactions-retry")));
    app.screenshot("details_loyalty_error");
    app.click(find::key("customer-section-tab-overview"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Personal Information"); }, 10s));

    // Points from the action menu.
    app.click(find::key("customer-details-menu"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Add Points"); }, 5s));
    app.click(find::text("Add Points"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("customer-points-field")); }, 5s));
    typeInto(app, "customer-points-field", "5");
    app.screenshot("details_points");
    app.click(find::key("customer-points-add"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Added 5 points"); }, 10s)) << "the points were never added";
    EXPECT_FALSE(server.requestsTo("/api/customers/customers/7/add_points/").back().header("X-Idempotency-Key").empty());
    darkAndCompact(app, "details");
    for (int step = 0; step < 6; ++step) app.press(GDK_KEY_Tab);
    app.screenshot("details_keyboard");
    // Escape leaves the page for the directory it was opened from.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/customers/list"; }, 10s)) << router->location();

    // The form's own address: "/customers/7/edit" reads the customer, opens the form filled over itself
    // and, cancelled, goes back to the details it was opened from.
    app.click(find::text("Person 7"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Customer Details"); }, 10s));
    async::spawn(router->push("/customers/7/edit"), "the edit address");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Edit customer"); }, 10s)) << "the edit address never opened the form";
    EXPECT_TRUE(app.shows("Edit Customer"));
    app.screenshot("form_edit_route");
    app.click(find::key("customer-form-cancel"));
    EXPECT_TRUE(app.spinUntil([&] { return router->location() == "/customers/7"; }, 10s)) << router->location();
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Customer Details"); }, 10s));
    app.click(find::key("customer-details-back"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Person 1"); }, 10s));
  });
}

// A customer the server refuses: the form says so inside itself, above its buttons (the page's messages
// lie under it), in view wide and at the compact width, and stays. Answered with a 5xx, it says the
// customer may have been recorded, and pressed again the same customer goes under the same key.
TEST_F(AppWindowTest, ACustomerRefusedOrAnsweredWithA5xxIsSaidInsideItsFormAndMadeOnce) {
  run(testsupport::storedBusinessSession(customerRights()), [](AppWindow& app, AccountServer& server) {
    serveCustomers(server);
    server.route("POST", "/api/customers/customers/", [](const httplib::Request&) {
      return std::pair<int, json>{400, {{"phone", json::array({"A customer with this phone number already exists."})}}};
    });
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/customers/list");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Person 1"); }, 10s));
    app.click(find::key("customers-add"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Add customer"); }, 5s)) << "the form never opened";
    typeInto(app, "customer-field-first_name", "Chisomo");
    typeInto(app, "customer-field-last_name", "Phiri");
    typeInto(app, "customer-field-phone", "0888 765 432");
    app.click(find::key("customer-step-3"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Create customer"); }, 5s));
    app.click(find::key("customer-form-primary"));
    ASSERT_TRUE(app.spinUntil([&] {
      return app.shows(find::text("Failed to create customer").inside(find::key("customer-form-error")));
    }, 30s)) << "the refusal is not said in the form";
    app.settle(server);
    app.screenshot("customer_refused");
    expectSaidInView(app, "customer-form-error", "customer_refused");
    EXPECT_TRUE(app.shows(find::key("customer-form")));

    // Answered with a 5xx after the server made it: the form says it may have been recorded; pressed
    // again, it goes under the same key and the server holds one customer.
    auto records = std::make_shared<KeyedRecords>();
    server.route("POST", "/api/customers/customers/", [records](const httplib::Request& request) {
      const bool first = records->take(request) && records->count() == 1;
      json created = json::parse(request.body, nullptr, false);
      created["id"] = 90;
      if (first) return std::pair<int, json>{503, {{"detail", "Try again shortly."}}};
      return std::pair<int, json>{201, created};
    });
    const std::size_t before = server.requestsTo("POST", "/api/customers/customers/").size();
    const std::size_t reads = server.requestsTo("GET", "/api/customers/customers/").size();
    app.click(find::key("customer-form-primary"));
    ASSERT_TRUE(app.spinUntil([&] {
      return app.shows(find::textContaining("may have been recorded").inside(find::key("customer-form-error")));
    }, 30s)) << "the form does not say the customer may have been recorded";
    EXPECT_GT(server.requestsTo("GET", "/api/customers/customers/").size(), reads) << "the directory was not read again";
    app.settle(server);
    app.screenshot("customer_5xx");
    app.click(find::key("customer-form-primary"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Customer created successfully"); }, 30s)) << "the create never succeeded";
    const auto sent = server.requestsTo("POST", "/api/customers/customers/");
    ASSERT_EQ(sent.size(), before + 2);
    EXPECT_EQ(sent.back().header("X-Idempotency-Key"), sent[before].header("X-Idempotency-Key"));
    EXPECT_EQ(records->count(), 1u) << "the server holds more than one customer";

    // Answered 200 where a create answers 201: the server took it, so the form says it may have been
    // recorded rather than failed; pressed again, it goes under the same key and the server holds one.
    auto taken = std::make_shared<KeyedRecords>();
    server.route("POST", "/api/customers/customers/", [taken](const httplib::Request& request) {
      const bool first = taken->take(request) && taken->count() == 1;
      json created = json::parse(request.body, nullptr, false);
      created["id"] = 91;
      return std::pair<int, json>{first ? 200 : 201, created};
    });
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("customer-form")); }, 10s)) << "the form stayed open";
    app.click(find::key("customers-add"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("customer-form")); }, 5s)) << "the form never opened again";
    typeInto(app, "customer-field-first_name", "Tiwonge");
    typeInto(app, "customer-field-last_name", "Mvula");
    typeInto(app, "customer-field-phone", "0888 111 333");
    app.click(find::key("customer-step-3"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Create customer"); }, 5s));
    const std::size_t posted = server.requestsTo("POST", "/api/customers/customers/").size();
    app.click(find::key("customer-form-primary"));
    ASSERT_TRUE(app.spinUntil([&] {
      return app.shows(find::textContaining("may have been recorded").inside(find::key("customer-form-error")));
    }, 30s)) << "a create the server took is not said as maybe recorded";
    EXPECT_FALSE(app.shows(find::text("Failed to create customer")));
    app.settle(server);
    app.screenshot("customer_taken_without_record");
    app.click(find::key("customer-form-primary"));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("customer-form")); }, 30s)) << "the create never went through";
    const auto again = server.requestsTo("POST", "/api/customers/customers/");
    ASSERT_EQ(again.size(), posted + 2);
    EXPECT_EQ(again.back().header("X-Idempotency-Key"), again[posted].header("X-Idempotency-Key"));
    EXPECT_EQ(taken->count(), 1u) << "the server holds more than one customer";
  });
}

// Ann Banda's details (customer 7) at 1280x720, once the workspace shows.
void openAnnBandasDetails(AppWindow& app) {
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  async::spawn(appRouterOf(app).push("/customers/7"), "the customer's details");
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("Ann Banda"); }, 10s)) << "the details never opened";
}
// A contact and an address added from the customer's details whose answers are lost: Escape leaves the
// contact form with nothing sent; a refusal and the form's own check are said inside the form (the page's
// messages lie under it); after the lost answer each form keeps what was typed, says it may have been
// recorded and the list behind is read again; the same contact pressed again goes under the first key, a
// changed address is held back, and the server holds one of each.
TEST_F(AppWindowTest, AContactAndAnAddressWhoseAnswersAreLostAreAddedOnce) {
  run(testsupport::storedBusinessSession(customerRights()), [](AppWindow& app, AccountServer& server) {
    serveCustomers(server);
    ASSERT_NO_FATAL_FAILURE(openAnnBandasDetails(app));
    app.click(find::key("customer-section-tab-contacts"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Joe Banda"); }, 10s)) << "the contacts never showed";
    auto posts = [&](const std::string& path) { return server.requestsTo("POST", path).size(); };
    const std::string contacts = "/api/customers/customers/7/contacts/";
    const std::string addresses = "/api/customers/customers/7/addresses/";

    app.click(find::key("customer-contacts-add"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("customer-contact-name")); }, 5s));
    typeInto(app, "customer-contact-name", "Mary Phiri");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("customer-contact-name")); }, 5s)) << "Escape left the form open";
    app.settle(server);
    EXPECT_EQ(posts(contacts), 0u) << "Escape sent a contact";

    app.click(find::key("customer-contacts-add"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("customer-contact-name")); }, 5s));
    typeInto(app, "customer-contact-name", "Mary Phiri");
    app.click(find::key("customer-contact-save"));
    ASSERT_TRUE(app.spinUntil([&] {
      return app.shows(find::text("Provide at least a phone number or an email.").inside(find::key("customer-contact-error")));
    }, 5s)) << "the form's own check is not said in the form";
    typeInto(app, "customer-contact-phone", "0999222333");
    server.route("POST", contacts, [](const httplib::Request&) {
      return std::pair<int, json>{400, {{"phone", json::array({"This phone is already a contact."})}}};
    });
    for (int step = 0; step < 20 && !focusInside(app, "customer-contact-save"); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "customer-contact-save")) << "Tab never reached the form's save";
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("already a contact").inside(find::key("customer-contact-error"))); }, 10s))
        << "the refusal is not said in the form";
    app.settle(server);
    app.screenshot("contact_refused");
    expectSaidInView(app, "customer-contact-error", "contact_form");

    loseACreate(app, server,
                {.stage = "contact",
                 .path = contacts,
                 .answer = {201, {{"id", 11}, {"customer", 7}, {"name", "Mary Phiri"}, {"phone", "0999222333"}}},
                 .reloaded = contacts,
                 .press = [&] { app.click(find::key("customer-contact-save")); },
                 .entries = [&] { return keyedFieldText(app, "customer-contact-name") + "|" + keyedFieldText(app, "customer-contact-phone"); },
                 .mayHaveBeenRecorded = "may have been recorded",
                 .edit = {},
                 .closed = [&] { return !app.shows(find::key("customer-contact-name")); },
                 .saysItInView = true},
                false);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Contact added successfully"); }, 10s));

    app.click(find::key("customer-section-tab-addresses"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Area 47")); }, 10s)) << "the addresses never showed";
    app.click(find::key("customer-addresses-add"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("customer-address-line1")); }, 5s));
    typeInto(app, "customer-address-line1", "Plot 12");
    typeInto(app, "customer-address-city", "Blantyre");
    typeInto(app, "customer-address-state", "Blantyre");
    loseACreate(app, server,
                {.stage = "address",
                 .path = addresses,
                 .answer = {201, {{"id", 12}, {"customer", 7}, {"address_line1", "Plot 12"}, {"city", "Blantyre"}}},
                 .reloaded = addresses,
                 .press = [&] { app.click(find::key("customer-address-save")); },
                 .entries = [&] { return keyedFieldText(app, "customer-address-line1") + "|" + keyedFieldText(app, "customer-address-city"); },
                 .mayHaveBeenRecorded = "may have been recorded",
                 .edit = [&] { typeInto(app, "customer-address-line1", " B"); },
                 .closed = [&] { return !app.shows(find::key("customer-address-line1")); },
                 .saysItInView = true},
                true);
    const json sent = json::parse(server.requestsTo("POST", addresses).back().body, nullptr, false);
    EXPECT_EQ(sent.value("address_line1", ""), "Plot 12");
    EXPECT_EQ(sent.value("city", ""), "Blantyre");
  });
}

// Keyboard only: Enter in a one-line field of the contact and address forms saves as their save button
// does. With an entry amiss Enter says so in the form and sends nothing; complete, its answer lost, the
// form stays and Enter again goes under the first key: the server holds one of each.
TEST_F(AppWindowTest, AContactAndAnAddressSentByEnterAreAddedOnceThroughALostAnswer) {
  run(testsupport::storedBusinessSession(customerRights()), [](AppWindow& app, AccountServer& server) {
    serveCustomers(server);
    ASSERT_NO_FATAL_FAILURE(openAnnBandasDetails(app));
    struct Form {
      std::string tab, shown, add, first, firstText, path;
      std::vector<std::pair<std::string, std::string>> typed;  // the fields typed after the first, in order
      std::string enterIn, amiss;  // the field Enter is pressed in, what the form says with only the first typed
      json answer;
    };
    const std::vector<Form> forms{
        {"customer-section-tab-contacts", "Joe Banda", "customer-contacts-add", "customer-contact-name", "Mary Phiri",
         "/api/customers/customers/7/contacts/", {{"customer-contact-phone", "0999222333"}}, "customer-contact-phone",
         "Provide at least a phone number or an email.", {{"id", 11}, {"customer", 7}, {"name", "Mary Phiri"}, {"phone", "0999222333"}}},
        {"customer-section-tab-addresses", "Area 47", "customer-addresses-add", "customer-address-line1", "Plot 12",
         "/api/customers/customers/7/addresses/", {{"customer-address-city", "Blantyre"}, {"customer-address-state", "Blantyre"}},
         "customer-address-city", "", {{"id", 12}, {"customer", 7}, {"address_line1", "Plot 12"}, {"city", "Blantyre"}}},
    };
    for (const Form& form : forms) {
      SCOPED_TRACE(form.add);
      app.click(find::key(form.tab));
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining(form.shown)); }, 10s)) << "the section never showed";
      app.click(find::key(form.add));
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key(form.first)); }, 5s)) << "the form never opened";
      tabUntil(app, form.first, 30);
      app.type(form.firstText, kPersonTyping);
      tabToAndEnter(app, form.enterIn, 30);
      if (!form.amiss.empty()) {
        ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text(form.amiss)); }, 5s)) << "Enter did not say what is missing";
      }
      app.settle(server);
      EXPECT_TRUE(server.requestsTo("POST", form.path).empty()) << "Enter sent a form with an entry amiss";
      for (const auto& [key, text] : form.typed) {
        tabUntil(app, key, 30);
        app.type(text, kPersonTyping);
      }
      loseACreate(app, server,
                  {.stage = form.add + "_by_enter",
                   .path = form.path,
                   .answer = {201, form.answer},
                   .reloaded = form.path,
                   .press = [&] { tabToAndEnter(app, form.enterIn, 30); },
                   .entries = [&] { return keyedFieldText(app, form.first) + "|" + keyedFieldText(app, form.enterIn); },
                   .mayHaveBeenRecorded = "may have been recorded",
                   .edit = {},
                   .closed = [&] { return !app.shows(find::key(form.first)); },
                   .saysItInView = true},
                  false);
    }
  });
}

// A contact and an address deleted while the connection drops before each answer: the server made each
// delete, and the record read again is gone, so the page says it was deleted and lists it no more, once on
// the server, rather than saying the delete may not have been made.
TEST_F(AppWindowTest, AContactAndAnAddressDeletedWithTheirAnswersLostAreSaidDeleted) {
  run(testsupport::storedBusinessSession(customerRights()), [](AppWindow& app, AccountServer& server) {
    serveCustomers(server);
    const json contact{{"id", 1}, {"customer", 7}, {"name", "Joe Banda"}, {"relationship", "spouse"}, {"phone", "0888111222"}};
    const json address{{"id", 2}, {"customer", 7}, {"address_line1", "Area 47"}, {"city", "Lilongwe"}, {"state", "Lilongwe"},
                       {"country", "MW"}, {"address_type", "billing"}, {"is_default", true}};
    // The customer's list of `record`, until its delete was taken.
    auto list = [&](const std::string& path, std::shared_ptr<std::atomic<bool>> gone, json record) {
      server.route("GET", path, [gone, record](const httplib::Request&) {
        return std::pair<int, json>{200, gone->load() ? json::array() : json::array({record})};
      });
    };
    list("/api/customers/customers/7/contacts/", serveLostDelete(server, "/api/customers/contacts/1/", contact), contact);
    list("/api/customers/customers/7/addresses/", serveLostDelete(server, "/api/customers/addresses/2/", address), address);
    ASSERT_NO_FATAL_FAILURE(openAnnBandasDetails(app));
    // The card's menu, its Delete (after the bar's own Edit and Delete) and the confirmation keyed `confirm`.
    auto deleteFromMenu = [&](const std::string& menu, const std::string& confirm) {
      return [&app, menu, confirm] {
        app.click(find::key(menu));
        ASSERT_TRUE(app.spinUntil([&] { return app.all(find::text("Delete")).size() >= 2; }, 5s));
        app.click(find::text("Delete").last());
        ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key(confirm)); }, 5s)) << "no delete confirmation";
        app.click(find::key(confirm));
      };
    };

    app.click(find::key("customer-section-tab-contacts"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Joe Banda"); }, 10s)) << "the contacts never showed";
    expectDeletedThoughAnswerLost(app, server, "/api/customers/contacts/1/",
                                  deleteFromMenu("customer-contact-menu-1", "customer-contact-delete-confirm"), "Contact deleted",
                                  find::text("Joe Banda"), "contact_deleted_answer_lost");

    app.click(find::key("customer-section-tab-addresses"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Area 47")); }, 10s)) << "the addresses never showed";
    expectDeletedThoughAnswerLost(app, server, "/api/customers/addresses/2/",
                                  deleteFromMenu("customer-address-menu-2", "customer-address-delete-confirm"), "Address deleted",
                                  find::textContaining("Area 47"), "address_deleted_answer_lost");
  });
}

// Customer insights from its menu item: the overview's figures, a segment made from a template and one
// edited with its live count and saved as a group from its customers, the groups and the referrals (a
// claim offered by the loyalty right), light and dark at 1280x720 and a compact width, keyboard only, and
// Escape from the members page back to the tabs.
TEST_F(AppWindowTest, TheCustomerInsightsInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_customer", "customers.view_customersegmentation", "customers.add_customersegmentation",
                            "customers.change_customersegmentation", "customers.view_customergroup", "customers.add_customergroup",
                            "customers.change_customergroup", "export_customer", "discounts.change_loyaltytier"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    struct Records {
      std::mutex mutex;
      json segments = json::array();
      json groups = json::array();
    };
    auto records = std::make_shared<Records>();
    server.route("GET", "/api/customers/customer-segments/overview/", [](const httplib::Request&) {
      return std::pair<int, json>{200, {{"customers", 1240}, {"buyers", 812}, {"active_90_days", 403}, {"lapsed_90_days", 221},
                                        {"new_30_days", 57}, {"marketing_opt_in", 640}, {"repeat_rate", 38.5}, {"average_spend", "18250.75"}}};
    });
    server.route("GET", "/api/customers/customer-segments/", [records](const httplib::Request&) {
      std::lock_guard lock(records->mutex);
      return std::pair<int, json>{200, {{"results", records->segments}}};
    });
    server.route("POST", "/api/customers/customer-segments/", [records](const httplib::Request& req) {
      std::lock_guard lock(records->mutex);
      json segment = json::parse(req.body, nullptr, false);
      segment["id"] = 40 + static_cast<int>(records->segments.size());
      segment["member_count"] = 34;
      segment["share"] = 2.7;
      segment["rules_summary"] = segment.contains("min_orders") ? json::array({"5+ purchases"}) : json::array({"Spent 100,000+"});
      records->segments.push_back(segment);
      return std::pair<int, json>{201, segment};
    });
    server.route("GET", "/api/customers/customer-segments/templates/", [records](const httplib::Request&) {
      std::lock_guard lock(records->mutex);
      const bool added = !records->segments.empty();
      return std::pair<int, json>{200, json::array({{{"key", "top"}, {"name", "Top spenders"}, {"description", "The customers who spent the most"},
                                                     {"segment_type", "value"}, {"rules", {{"min_spent", "100000"}}},
                                                     {"rules_summary", {"Spent 100,000+"}}, {"member_count", 34}, {"added", added}},
                                                    {{"key", "risk"}, {"name", "At risk"}, {"description", "Regulars gone quiet"},
                                                     {"segment_type", "recency"}, {"rules", {{"min_days_since_last_purchase", 60}}},
                                                     {"rules_summary", {"No purchase for 60+ days"}}, {"member_count", 88}, {"added", false}}})};
    });
    server.route("POST", "/api/customers/customer-segments/preview/", [](const httplib::Request& req) {
      const json rules = json::parse(req.body, nullptr, false);
      const bool narrowed = rules.contains("min_orders");
      return std::pair<int, json>{200, {{"member_count", narrowed ? 96 : 1240}, {"share", narrowed ? 7.7 : 100}}};
    });
    server.route("GET", "/api/customers/customer-segments/40/members/", [](const httplib::Request&) {
      json rows = json::array();
      for (int id = 1; id <= 12; ++id) {
        rows.push_back({{"id", id}, {"full_name", "Member " + std::to_string(id)}, {"phone", "0999000" + std::to_string(100 + id)},
                        {"order_count", id}, {"spent", 1500.0 * id}, {"last_order_at", id % 3 == 0 ? json() : json("2026-03-01T10:00:00Z")}});
      }
      return std::pair<int, json>{200, {{"count", 12}, {"results", rows}}};
    });
    server.route("POST", "/api/customers/customer-segments/40/save-as-group/", [records](const httplib::Request& req) {
      std::lock_guard lock(records->mutex);
      json group{{"id", 3}, {"name", json::parse(req.body, nullptr, false).value("name", "")}, {"member_count", 12}, {"description", ""}};
      records->groups.push_back(group);
      return std::pair<int, json>{201, group};
    });
    server.route("GET", "/api/customers/customer-groups/", [records](const httplib::Request&) {
      std::lock_guard lock(records->mutex);
      return std::pair<int, json>{200, records->groups};
    });
    server.route("GET", "/api/customers/customer-referrals/", [](const httplib::Request&) {
      return std::pair<int, json>{200, json::array({{{"id", 5}, {"referrer_name", "Ann Banda"}, {"referral_code", "ANN5"}, {"reward_points", 50},
                                                     {"referred_name", "Joe Phiri"}, {"status", "converted"}, {"status_display", "Converted"}},
                                                    {{"id", 6}, {"referrer_name", "Grace Mvula"}, {"referral_code", "GRA6"}, {"reward_points", 20},
                                                     {"status", "pending"}, {"status_display", "Pending"}}})};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    const std::string before = router->location();
    // The menu item of "Sales & CRM" opens it.
    app.click(find::text("SALES & CRM"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Customer insights"); }, 10s)) << "the sales group has no Customer insights";
    app.click(find::text("Customer insights"));
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/customers/segmentation" && app.shows("1240"); }, 10s))
        << "the overview never showed: " << router->location();
    EXPECT_TRUE(app.shows("38.5%"));
    app.screenshot("overview_1280");
    darkAndCompact(app, "overview");

    // A segment from a template.
    app.click(find::text("Segments"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("No segments yet"); }, 10s));
    app.click(find::key("crm-segments-browse"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("At risk"); }, 10s)) << "the templates never showed";
    app.screenshot("templates");
    app.click(find::key("crm-template-add-top"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("crm-template-added-top")); }, 10s)) << "the template was never added";
    app.click(find::key("crm-templates-done"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("crm-segment-40")); }, 10s));

    // A segment edited with its live count.
    app.click(find::key("crm-segments-new"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("1240 customers match (100.0% of customers)"); }, 10s)) << "no first count";
    typeInto(app, "crm-editor-name", "Regulars");
    typeInto(app, "crm-editor-min-orders", "5");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("96 customers match (7.7% of customers)"); }, 10s)) << "the count never followed";
    app.screenshot("editor_" + app.appearance(true));
    app.appearance(false);
    app.click(find::key("crm-editor-save"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("crm-segment-41")); }, 10s)) << "the segment was never saved";
    app.screenshot("segments_1280");

    // Its customers, saved as a group.
    app.click(find::key("crm-segment-40"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Member 12") && app.shows("12 customers"); }, 10s)) << "the members never showed";
    app.screenshot("members_1280");
    app.click(find::key("crm-members-save-group"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Save group"); }, 5s));
    app.screenshot("save_as_group");
    app.click(find::key("crm-save-group-confirm"));
    ASSERT_TRUE(app.spinUntil([&] { return !server.requestsTo("/api/customers/customer-segments/40/save-as-group/").empty(); }, 10s))
        << "the group was never saved";
    app.screenshot("group_saved");
    for (int step = 0; step < 4; ++step) app.press(GDK_KEY_Tab);
    app.screenshot("members_keyboard");
    // Escape leaves the members page for the tabs, not the screen.
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("crm-segment-40")); }, 10s)) << "Escape did not return to the segments";
    EXPECT_EQ(router->location(), "/customers/segmentation");

    app.click(find::text("Groups"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("crm-group-3")); }, 10s)) << "the saved group never showed";
    app.screenshot("groups_1280");
    app.click(find::text("Referrals"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Ann Banda") && app.shows(find::key("crm-referral-claim-5")); }, 10s));
    app.screenshot("referrals_1280");
    darkAndCompact(app, "referrals");

    app.press(GDK_KEY_Escape);
    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("crm-tabs")); }, 10s));
  });
}

// The rights of a user who records referrals.
std::vector<std::string> referralRights() {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_customer", "customers.view_customersegmentation", "discounts.change_loyaltytier"}) rights.push_back(right);
  return rights;
}

// The Referrals tab of the customer insights at 1280x720, once it offers a new referral.
void openTheReferrals(AppWindow& app) {
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go("/customers/segmentation");
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("crm-tabs")); }, 10s)) << "the insights never opened";
  app.click(find::text("Referrals"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("crm-referrals-new")); }, 10s)) << "the referrals never showed";
}

// A referral recorded from the Referrals tab's "New referral", by keyboard: a referrer the server refuses is
// said inside the dialog, in view of its Create at 1280 and the compact width, with what was typed kept;
// then its answer is lost, the dialog says so where Create was pressed and the list behind is read again,
// and the same referral pressed again goes under the first key: the server holds one referral.
TEST_F(AppWindowTest, AReferralRefusedOrWhoseAnswerIsLostIsSaidInItsDialogAndRecordedOnce) {
  run(testsupport::storedBusinessSession(referralRights()), [](AppWindow& app, AccountServer& server) {
    const std::string path = "/api/customers/customer-referrals/";
    server.answer("/api/customers/customer-segments/overview/", {{"customers", 10}});
    server.answer(path, json::array({{{"id", 5}, {"referrer_name", "Ann Banda"}, {"referral_code", "ANN5"}, {"reward_points", 50},
                                      {"status", "pending"}, {"status_display", "Pending"}}}));
    server.route("POST", path, [](const httplib::Request&) {
      return std::pair<int, json>{400, {{"referrer", json::array({"No customer has this id."})}}};
    });
    ASSERT_NO_FATAL_FAILURE(openTheReferrals(app));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Ann Banda"); }, 10s)) << "the referrals never showed";
    app.click(find::key("crm-referrals-new"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New Referral") && app.shows(find::key("crm-referral-referrer")); }, 5s));
    typeInto(app, "crm-referral-referrer", "77");
    typeInto(app, "crm-referral-phone", "0888123456");
    for (int step = 0; step < 20 && !focusInside(app, "crm-referral-create"); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "crm-referral-create")) << "Tab never reached Create";
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("No customer has this id.")); }, 10s)) << "the refusal is not said";
    app.settle(server);
    const auto refusal = app.all(find::textContaining("No customer has this id."));
    ASSERT_FALSE(refusal.empty());
    EXPECT_TRUE(app.reaches(*refusal.front(), refusal.front()->globalRect().center())) << "the refusal lies under the dialog";
    EXPECT_EQ(keyedFieldText(app, "crm-referral-referrer"), "77");
    app.screenshot("referral_refused");

    loseACreate(app, server,
                {.stage = "referral",
                 .path = path,
                 .answer = {201, {{"id", 6}, {"referrer", 77}, {"referral_code", "GRA6"}, {"reward_points", 0}}},
                 .reloaded = path,
                 .press = [&] { app.click(find::key("crm-referral-create")); },
                 .entries = [&] { return keyedFieldText(app, "crm-referral-referrer") + "|" + keyedFieldText(app, "crm-referral-phone"); },
                 .mayHaveBeenRecorded = "may have been recorded",
                 .edit = {},
                 .closed = [&] { return !app.shows(find::key("crm-referral-referrer")); },
                 .saysItInView = true},
                false);
  });
}

// Keyboard only: a referral sent by Enter in its phone field, and Enter pressed again while the server
// holds its answer, goes once; answered, the dialog closes and the server holds one referral.
TEST_F(AppWindowTest, AReferralSentByEnterTwiceWhileItsAnswerIsOnItsWayIsSentOnce) {
  run(testsupport::storedBusinessSession(referralRights()), [](AppWindow& app, AccountServer& server) {
    const std::string path = "/api/customers/customer-referrals/";
    server.answer("/api/customers/customer-segments/overview/", {{"customers", 10}});
    server.answer(path, json::array());
    auto held = std::make_shared<testsupport::HeldAnswers>();
    testsupport::ReleasedAtTheEnd released{*held};
    server.route("POST", path, [held](const httplib::Request&) {
      held->waitWhileHeld();
      return std::pair<int, json>{201, {{"id", 6}, {"referrer", 77}, {"referral_code", "GRA6"}, {"reward_points", 0}}};
    });
    ASSERT_NO_FATAL_FAILURE(openTheReferrals(app));
    app.click(find::key("crm-referrals-new"));
    ASSERT_TRUE(app.spinUntil([&] { return focusInside(app, "crm-referral-referrer"); }, 5s)) << "the dialog never took the keyboard";
    app.type("77", kPersonTyping);
    tabUntil(app, "crm-referral-phone", 10);
    app.type("0888123456", kPersonTyping);

    held->hold(true);
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return server.requestsTo("POST", path).size() == 1; }, "the referral to reach the server");
    app.press(GDK_KEY_Return);
    app.dispatched();
    app.screenshot("referral_by_enter_on_its_way");
    held->hold(false);
    app.waitUntil([&] { return !app.shows(find::key("crm-referral-referrer")); }, "the dialog to close once answered");
    app.settle(server);
    EXPECT_EQ(server.requestsTo("POST", path).size(), 1u) << "Enter while the referral was on its way sent it again";
  });
}

// The customer import from the directory's "Import": a file with one bad row imports nothing and names the
// row, a clean file creates its customers in one request; the export writes the customers the directory
// shows; the loyalty sheet from the menu; light and dark at 1280x720 and a compact width, keyboard only,
// and offline, where the import reports the failure and sends nothing twice.
TEST_F(AppWindowTest, TheCustomerImportExportAndLoyaltySheetInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_customer", "add_customer", "import_customer", "export_customer"}) rights.push_back(right);
  const fs::path folder = fs::temp_directory_path() / ("tavrin_e2e_customers_" + std::to_string(getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "bad.csv", std::ios::binary) << "First Name,Surname,Mobile,Type\nAnn,Banda,+265 999 123 456,VIP\n,Ng,123,Walk-in\n";
  std::ofstream(folder / "clean.csv", std::ios::binary) << "Surname,First Name,Mobile,E-mail\nBanda,Ann,+265 999 123 456,ann@example.com\n"
                                                           "Ng,Bo,(0888) 123-456,\n";
  run(testsupport::storedBusinessSession(rights), [folder](AppWindow& app, AccountServer& server) {
    struct Files {
      std::mutex mutex;
      fs::path picked;
      std::vector<std::string> saved;
    };
    auto files = std::make_shared<Files>();
    engine::ChannelRegistry::instance().registerHandler(
        "tavrin/file_selector", [files, folder](const std::string& method, const json& arguments) -> async::Task<json> {
          std::lock_guard lock(files->mutex);
          if (method != "saveFile") co_return json(files->picked.string());
          const std::string target = (folder / "export.xlsx").string();
          std::string bytes;
          {
            gsize length = 0;
            guchar* data = g_base64_decode(arguments.value("bytes", "").c_str(), &length);
            bytes.assign(reinterpret_cast<const char*>(data), length);
            g_free(data);
          }
          files->saved.push_back(bytes);
          co_return json(target);
        });
    auto person = [](int id, const char* first, const char* last) {
      return json{{"id", id}, {"first_name", first}, {"last_name", last}, {"full_name", std::string(first) + " " + last},
                  {"email", std::string(first) + "@example.com"}, {"phone", "0999000" + std::to_string(100 + id)}, {"is_active", true},
                  {"customer_type", "regular"}, {"loyalty_tier", "Gold"}, {"loyalty_points", 10 * id}, {"total_spent", 250.5},
                  {"created_at", "2026-01-02T03:04:05Z"}};
    };
    server.route("GET", "/api/customers/customers/", [person](const httplib::Request&) {
      return std::pair<int, json>{200, json{{"count", 3}, {"results", json::array({person(1, "Chisomo", "Phiri"), person(2, "=Grace", "Mwale"),
                                                                                  person(3, "Thoko", "Zulu")})}}};
    });
    server.route("POST", "/api/customers/customers/bulk_import/", [](const httplib::Request&) {
      return std::pair<int, json>{200, json{{"created", 2}, {"updated", 0}, {"errors", json::array()}}};
    });
    server.route("GET", "/api/customers/customers/loyalty_stats/", [person](const httplib::Request&) {
      return std::pair<int, json>{200, json{{"total_customers", 60}, {"total_loyalty_points", 9000}, {"avg_points_per_customer", 150},
                                            {"tier_breakdown", json::array({{{"loyalty_tier", "Bronze"}, {"count", 30}},
                                                                            {{"loyalty_tier", "Silver"}, {"count", 15}},
                                                                            {{"loyalty_tier", "Gold"}, {"count", 5}}})},
                                            {"top_customers", json::array({person(1, "Chisomo", "Phiri")})}}};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    const std::string before = router->location();
    router->go("/customers/list");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Chisomo Phiri"); }, 10s)) << "the directory never showed its customers";

    // The import: a file with one bad row sends nothing and names it.
    app.click(find::key("customers-import").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Customers from File"); }, 10s)) << "the import never opened";
    EXPECT_EQ(router->location(), "/customers/import");
    app.screenshot("customer_import_upload");
    darkAndCompact(app, "customer_import_upload");
    {
      std::lock_guard lock(files->mutex);
      files->picked = folder / "bad.csv";
    }
    app.click(find::text("Click to select a file").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Needs Attention"); }, 10s)) << "the bad file was not refused";
    EXPECT_TRUE(app.shows("- Row 3: first name is required; phone must contain 9 to 15 digits, optionally starting with +; "
                          "customer type is not supported."));
    EXPECT_TRUE(server.requestsTo("/api/customers/customers/bulk_import/").empty()) << "a file with a problem was sent";
    app.screenshot("customer_import_problems");
    darkAndCompact(app, "customer_import_problems");

    // A clean file: the preview, then one request.
    app.click(find::text("Import Another File").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Customers from File"); }, 10s));
    {
      std::lock_guard lock(files->mutex);
      files->picked = folder / "clean.csv";
    }
    app.click(find::text("Click to select a file").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import 2 customers"); }, 10s)) << "the clean file had no preview";
    EXPECT_TRUE(app.shows("2 valid customer records detected"));
    app.screenshot("customer_import_preview");
    darkAndCompact(app, "customer_import_preview");
    app.click(find::text("Import 2 customers").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("2 created"); }, 10s)) << "the import never finished";
    EXPECT_TRUE(app.shows("Customer Import Complete"));
    const auto sent = server.requestsTo("/api/customers/customers/bulk_import/");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(json::parse(sent[0].body)["customers"].size(), 2u);
    EXPECT_FALSE(sent[0].header("X-Idempotency-Key").empty());
    app.screenshot("customer_import_done");

    // Keyboard only: Tab reaches "Done", Enter leaves for the directory.
    for (int step = 0; step < 60 && !focusInside(app, "cust-import-done"); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "cust-import-done")) << "Tab never reached Done";
    app.screenshot("customer_import_done_keyboard");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return router->location() == "/customers/list" && app.shows("Chisomo Phiri"); }, 10s))
        << router->location();

    // The export writes the customers the directory shows, formula-like names as text.
    app.click(find::key("customers-export").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Export 3 customer records to Excel."); }, 10s)) << "no export panel";
    app.screenshot("customer_export_panel");
    app.click(find::key("customer-export-confirm").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Customers exported. Open the file from the folder you selected."); }, 10s));
    {
      std::lock_guard lock(files->mutex);
      ASSERT_EQ(files->saved.size(), 1u);
      const docs::Workbook book = docs::readXlsx(files->saved[0]);
      ASSERT_EQ(book.sheets.size(), 1u);
      EXPECT_EQ(book.sheets[0].name(), "Customers");
      ASSERT_EQ(book.sheets[0].rows().size(), 4u);
      EXPECT_EQ(book.sheets[0].rows()[2].filled()[0].type(), docs::CellType::text);
      EXPECT_EQ(book.sheets[0].rows()[2].filled()[0].text(), "=Grace Mwale");
    }

    // The loyalty sheet from the menu; Escape closes it.
    app.click(find::icon("more_vert").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Loyalty Stats"); }, 5s)) << "the menu has no loyalty sheet";
    app.click(find::text("Loyalty Stats").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("50.0%"); }, 10s)) << "the loyalty sheet never showed its figures";
    EXPECT_TRUE(app.shows("8.3%"));
    app.screenshot("loyalty_sheet");
    darkAndCompact(app, "loyalty_sheet");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Loyalty Program Statistics"); }, 10s)) << "Escape left the sheet open";

    // Offline: the import reports the failure and nothing was imported.
    server.stop();
    router->go("/customers/import");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Customers from File"); }, 10s));
    app.click(find::text("Click to select a file").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import 2 customers"); }, 10s));
    app.click(find::text("Import 2 customers").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Needs Attention"); }, 20s)) << "offline, the import did not report";
    // The request may have gone out on a connection the server closed as it went away: then nothing is counted.
    EXPECT_TRUE(app.shows("0 created") || app.shows(find::textContaining("may have been recorded")));
    EXPECT_FALSE(app.shows("2 created"));
    app.screenshot("customer_import_offline");
    router->go(before);
    engine::ChannelRegistry::instance().unregisterHandler("tavrin/file_selector");
  });
  fs::remove_all(folder);
}

}  // namespace

namespace {

using namespace app_window;

// The customer import as a shop's owner meets it: a file without the name columns, then one saved in an
// older encoding with a name that looks like a formula and a phone given twice; the import's answer is lost
// and the same file goes again under the first key; then an import whose answer is still on its way when
// the owner switches business. The server holds the first import once, and nothing reaches the other business.
TEST_F(AppWindowTest, ACustomerImportWhoseAnswerIsLostOrOutlivesItsBusinessIsRecordedOnceWhereItBegan) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_customer", "add_customer", "import_customer"});
    server.answer("/api/customers/customers/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    const std::string path = "/api/customers/customers/bulk_import/";
    auto records = std::make_shared<KeyedRecords>();
    auto held = std::make_shared<testsupport::HeldAnswers>();
    server.loseAnswers("POST", path, [records](const httplib::Request& request) { records->take(request); });
    const fs::path folder = testDir() / "e2e_customer_import_walk";
    fs::remove_all(folder);
    fs::create_directories(folder);
    writeFile(folder / "names.csv", "Name,Mobile\nAnn Banda,0999123456\n");
    // Latin-1: "Jos\xe9" is not UTF-8.
    writeFile(folder / "shop.csv", "First Name,Last Name,Phone,Email\r\nJos\xe9,Banda,0999 123 456,\r\n"
                                   "Ann,=SUM(A1:A9),0999123457,ann@example.com\r\nAnn,Phiri,0999 123 456,\r\n");
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    const auto openImport = [&] {
      router->go("/customers/import");
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Customers from File"); }, 10s)) << "the import never opened";
    };
    const auto pick = [&](const fs::path& file) {
      OpenDialogAcceptor acceptor(file);
      app.click(find::text("Click to select a file").first());
      ASSERT_TRUE(app.spinUntil([&] { return acceptor.answered() && !app.shows("Import Customers from File"); }, 20s))
          << "the file was not read";
    };

    openImport();
    pick(folder / "names.csv");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("- Missing required columns: first_name, last_name."); }, 10s));
    EXPECT_TRUE(app.shows("Import Needs Attention"));
    app.screenshot("customer_import_walk_no_names");

    app.click(find::text("Import Another File").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Customers from File"); }, 10s));
    pick(folder / "shop.csv");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import 3 customers"); }, 10s)) << "the file had no preview";
    EXPECT_TRUE(app.shows("Jos\xEF\xBF\xBD")) << "the byte not in UTF-8 is not shown as a replacement";
    darkAndCompact(app, "customer_import_walk_preview");
    app.click(find::text("Import 3 customers").first());
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the import to say it may have been recorded");
    app.settle(server);
    app.screenshot("customer_import_walk_lost");
    EXPECT_FALSE(app.shows(find::textContaining("created"))) << "rows the server may hold are counted as none created";
    ASSERT_EQ(server.requestsTo("POST", path).size(), 1u);
    const json first = json::parse(server.requestsTo("POST", path).front().body, nullptr, false);
    ASSERT_EQ(first.value("customers", json::array()).size(), 3u) << first.dump();
    EXPECT_EQ(first["customers"][0].value("first_name", ""), "Jos\xEF\xBF\xBD");
    EXPECT_EQ(first["customers"][0].value("phone", ""), "0999123456");
    EXPECT_EQ(first["customers"][1].value("last_name", ""), "=SUM(A1:A9)");

    // The same file again: the same import, under its first key; the server makes nothing more of it.
    server.keepAnswers("POST", path);
    server.route("POST", path, [records, held](const httplib::Request& request) {
      held->waitWhileHeld();
      const bool made = records->take(request);
      return std::pair<int, json>{200, json{{"created", made ? 3 : 0}, {"updated", made ? 0 : 3}, {"errors", json::array()}}};
    });
    app.click(find::text("Import Another File").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Customers from File"); }, 10s));
    pick(folder / "shop.csv");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import 3 customers"); }, 10s));
    app.click(find::text("Import 3 customers").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Customer Import Complete"); }, 20s)) << "the import never finished";
    app.settle(server);
    app.screenshot("customer_import_walk_again");
    const auto sent = server.requestsTo("POST", path);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key")) << "the same rows went under a new key";
    EXPECT_EQ(sent[1].body, sent[0].body);
    EXPECT_EQ(records->count(), 1u) << "the server holds the import twice";

    // Another file whose answer is held while the owner switches business.
    app.click(find::text("Import Another File").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Customers from File"); }, 10s));
    writeFile(folder / "more.csv", "First Name,Last Name,Phone\nBo,Tembo,0888123456\n");
    pick(folder / "more.csv");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import 1 customer"); }, 10s));
    held->hold(true);
    app.click(find::text("Import 1 customer").first());
    ASSERT_TRUE(app.spinUntil([&] { return server.requestsTo("POST", path).size() == 3u; }, 20s)) << "the import was not sent";
    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 2, "shop Ltd", 1);
    held->hold(false);
    app.settle(server);
    app.screenshot("customer_import_walk_switched");
    EXPECT_FALSE(app.shows("Customer Import Complete")) << "acme's import is reported in shop";
    EXPECT_FALSE(app.shows("Bo Tembo"));
    for (const auto& request : server.requestsTo("POST", path)) {
      EXPECT_EQ(request.header("X-Tenant-Schema"), "acme") << "an import reached the business switched to";
    }
    EXPECT_EQ(server.requestsTo("POST", path).size(), 3u);
    EXPECT_EQ(records->count(), 2u);
  });
}

// A customer import the server takes with a success that holds no counts: the import says it may have been
// recorded and counts nothing, never "Customer Import Complete" with 0 created; the same file picked again goes
// under the first key and the server holds the import once.
TEST_F(AppWindowTest, ACustomerImportAnsweredWithoutItsCountsIsNeverSaidDone) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_customer", "add_customer", "import_customer"});
    server.answer("/api/customers/customers/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    const std::string path = "/api/customers/customers/bulk_import/";
    auto records = std::make_shared<KeyedRecords>();
    auto answers = std::make_shared<std::atomic<int>>(0);
    server.route("POST", path, [records, answers](const httplib::Request& request) {
      const bool made = records->take(request);
      if ((*answers)++ == 0) return std::pair<int, json>{200, json{{"detail", "Accepted"}, {"errors", json::array()}}};
      return std::pair<int, json>{200, json{{"created", made ? 2 : 0}, {"updated", made ? 0 : 2}, {"errors", json::array()}}};
    });
    const fs::path folder = testDir() / "e2e_customer_import_counts";
    fs::remove_all(folder);
    fs::create_directories(folder);
    writeFile(folder / "shop.csv", "First Name,Last Name,Phone\nAnn,Banda,0999123456\nBo,Tembo,0888123456\n");
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/customers/import");
    const auto importTheFile = [&] {
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import Customers from File"); }, 10s)) << "the import never opened";
      OpenDialogAcceptor acceptor(folder / "shop.csv");
      app.click(find::text("Click to select a file").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Import 2 customers"); }, 20s)) << "the file had no preview";
      app.click(find::text("Import 2 customers").first());
    };

    importTheFile();
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the import to say it may have been recorded");
    app.settle(server);
    app.screenshot("customer_import_no_counts");
    EXPECT_FALSE(app.shows("Customer Import Complete")) << "an answer without its counts is said as done";
    EXPECT_FALSE(app.shows(find::textContaining("created"))) << "rows the server may hold are counted as none created";
    EXPECT_TRUE(app.shows("Import Needs Attention"));

    app.click(find::text("Import Another File").first());
    importTheFile();
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Customer Import Complete"); }, 20s)) << "the import never finished";
    const auto sent = server.requestsTo("POST", path);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key")) << "the same rows went under a new key";
    EXPECT_EQ(records->count(), 1u) << "the server holds the import twice";
  });
}

// The customer directory of one business, switched away from inside it and signed out of inside it: the
// other business's directory lists its own customers only, and none of the first business's show again.
TEST_F(AppWindowTest, TheCustomerDirectorySwitchedAwayFromOrSignedOutOfShowsNoCustomerOfTheBusinessLeft) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_customer", "add_customer", "change_customer"});
    server.route("GET", "/api/customers/customers/", [](const httplib::Request& request) {
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      const json one{{"id", acme ? 1 : 2}, {"first_name", acme ? "Ann" : "Bo"}, {"last_name", acme ? "Phiri" : "Tembo"},
                     {"full_name", acme ? "Ann Phiri" : "Bo Tembo"}, {"phone", "0999111222"}, {"is_active", true},
                     {"customer_type", "regular"}};
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({one})}}};
    });
    switchAwayAndSignOut(app, server, "/customers/list", "directory", "Ann Phiri", "Bo Tembo");
  });
}

// One customer's page, kept per customer id until the business changes: switched away from inside it and
// signed out, the same id shows the other business's customer, never the one left.
TEST_F(AppWindowTest, ACustomersPageSwitchedAwayFromOrSignedOutOfShowsNoCustomerOfTheBusinessLeft) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_customer", "change_customer"});
    server.route("GET", "/api/customers/customers/7/", [](const httplib::Request& request) {
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      return std::pair<int, json>{200, {{"id", 7}, {"first_name", acme ? "Ann" : "Bo"}, {"last_name", acme ? "Phiri" : "Tembo"},
                                        {"full_name", acme ? "Ann Phiri" : "Bo Tembo"}, {"phone", "0999111222"}, {"is_active", true},
                                        {"customer_type", "regular"}}};
    });
    switchAwayAndSignOut(app, server, "/customers/7", "customer_page", "Ann Phiri", "Bo Tembo");
  });
}

// The customer insights opened while the server is out of reach, with nothing read on this device before:
// the overview says it could not load; once the server is reached again it reads again by itself and shows
// the figures, without a press of "Try again".
TEST_F(AppWindowTest, TheCustomerInsightsOpenedOutOfReachReadAgainWhenTheServerReturns) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_customer", "customers.view_customersegmentation", "customers.view_customergroup"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/customers/customer-segments/overview/",
                  {{"customers", 1240}, {"buyers", 812}, {"active_90_days", 403}, {"lapsed_90_days", 221}, {"new_30_days", 57},
                   {"marketing_opt_in", 640}, {"repeat_rate", 38.5}, {"average_spend", "18250.75"}});
    server.answer("/api/customers/customer-segments/", {{"results", json::array()}});
    server.setReachable(false);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    readsAgainOnceTheServerIsBack(app, server, "/customers/segmentation", find::key("crm-try-again"), find::text("1240"),
                                  "customer_insights");
  });
}

}  // namespace
