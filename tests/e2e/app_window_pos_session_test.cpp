// The cash session: held carts, the drawer, the session orders, the close and Z report, the point-of-sale reports, in a real window (app_window_fixture.hpp).

#include "e2e/app_window_fixture.hpp"

#include <atomic>
#include <memory>

namespace {

using namespace app_window;

// The session's server records the session screens read: two held carts, the drawer's movements and
// the session's orders.
void serveSessionRecords(AccountServer& server) {
  json items = json::array();
  for (int i = 0; i < 6; ++i) items.push_back({{"product_id", 100 + i}, {"product_name", "Soda " + std::to_string(i)}, {"quantity", 1 + i}, {"unit_price", 500}});
  server.answer("/api/pos-sessions/held-orders/",
                {{"results",
                  {{{"id", 8}, {"label", "Table 4"}, {"session", 40}, {"session_number", "S-2024-000040"}, {"held_by_name", "Ann Banda"},
                    {"status", "held"}, {"cart_total", 10500}, {"held_at", "2024-05-01T09:15:00Z"},
                    {"cart_data", {{"items", items}, {"applied_discount", 0}, {"table_number", "4"}, {"notes", "Window seat"}}}},
                   {{"id", 9}, {"label", ""}, {"session", 40}, {"status", "held"}, {"cart_total", 650}, {"held_at", "2024-05-01T10:40:00Z"},
                    {"cart_data", {{"items", {{{"product_id", 101}, {"product_name", "Bread loaf"}, {"quantity", 1}, {"unit_price", 650}}}}}}}}}});
  server.answer("/api/pos-sessions/cash-movements/",
                {{"results",
                  {{{"id", 4}, {"session", 40}, {"movement_type", "cash_in"}, {"amount", 3000}, {"reason", "Extra float"},
                    {"status", "approved"}, {"performed_by_name", "Ann Banda"}, {"created_at", "2024-05-01T09:00:00Z"}},
                   {{"id", 5}, {"session", 40}, {"movement_type", "cash_out"}, {"amount", 12000}, {"reason", "Safe drop"},
                    {"status", "pending"}, {"performed_by_name", "Ann Banda"}, {"created_at", "2024-05-01T12:30:00Z"}}}},
                 {"links", {{"next", nullptr}}}});
  auto order = [](int id, const std::string& number, const std::string& status, int total) {
    return json{{"id", id}, {"order_number", number}, {"status", status}, {"payment_status", "paid"}, {"payment_method", "cash"},
                {"total", total}, {"subtotal", total}, {"paid_amount", total}, {"created_at", "2024-05-01T10:00:00Z"},
                {"customer_name", "Walk-in"},
                {"items", {{{"product_name", "Fanta 500ml"}, {"quantity", 2}, {"unit_price", total / 2}, {"total_price", total}}}}};
  };
  server.answer("/api/pos-sessions/sessions/40/orders/",
                {{"orders", {{{"id", 1}, {"order_details", order(1, "ORD-0001", "completed", 1000)}},
                             {{"id", 2}, {"order_details", order(2, "ORD-0002", "completed", 2300)}},
                             {{"id", 3}, {"order_details", order(3, "ORD-0003", "completed", 650)}, {"is_refunded", true}}}}});
}

// One session screen looked at: light at 1280 by 720, dark, a compact width, and Tab moving the focus
// within it; `shown` is a text the screen holds once its records arrived.
void lookAt(AppWindow& app, const std::string& name, const std::string& shown) {
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(shown); })) << name << " never showed " << shown;
  app.resize(1280, 720);
  app.screenshot(name + "_1280");
  app.appearance(true);
  app.screenshot(name + "_1280_dark");
  app.appearance(false);
  app.resize(420, 800);
  EXPECT_TRUE(app.spinUntil([&] { return app.shows(shown); }, 5s)) << name << " lost " << shown << " at a compact width";
  app.screenshot(name + "_compact");
  app.resize(1280, 720);
  for (int step = 0; step < 3; ++step) app.press(GDK_KEY_Tab);
  app.screenshot(name + "_keyboard");
}

// The held carts, the drawer cash log and the session's orders, reached from the till, in a real window
// against the loopback server; Escape leaves each without harm; with the server gone they still open.
TEST_F(AppWindowTest, HeldCartsDrawerLogAndSessionOrdersInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_cashmovement", "add_cashmovement", "view_possession", "close_session"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    serveSessionRecords(server);
    ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Fanta 500ml"); })) << "the product grid never showed";

    app.click(find::key("session-bar-orders"));
    ASSERT_NO_FATAL_FAILURE(lookAt(app, "session_orders", "ORD-0002"));
    app.press(GDK_KEY_Escape);
    app.screenshot("session_orders_escape");
    EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::key("till-session-bar")); }, 5s))
        << "Escape did not lead back to the till";

    app.click(find::text("Held Orders").first());
    ASSERT_NO_FATAL_FAILURE(lookAt(app, "held_orders", "Table 4"));
    app.press(GDK_KEY_Escape);
    app.settle();
    EXPECT_TRUE(app.shows("Table 4")) << "Escape on a page of the shell left it";

    app.click(find::text("Drawer Cash Log").first());
    ASSERT_NO_FATAL_FAILURE(lookAt(app, "drawer_log", "Safe drop"));
    app.press(GDK_KEY_Escape);
    app.settle();

    // Offline: the server is gone; the pages open on what the device holds.
    server.stop();
    app.click(find::text("Held Orders").first());
    app.screenshot("held_orders_offline");
    app.click(find::text("Drawer Cash Log").first());
    app.screenshot("drawer_log_offline");
    app.click(find::text("Terminal").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("session-bar-orders")); })) << "the till did not open offline";
    app.click(find::key("session-bar-orders"));
    app.screenshot("session_orders_offline");
  });
}

// Answers every system dialog (print, save) that shows with Cancel, as a user closing it would; counts
// them. Runs from a timer while installed.
class DialogCanceller {
 public:
  DialogCanceller() { source_ = g_timeout_add(100, &DialogCanceller::tick, this); }
  ~DialogCanceller() { g_source_remove(source_); }
  int cancelled() const { return cancelled_; }
  std::vector<std::string> titles() const { return titles_; }

 private:
  static gboolean tick(gpointer self) {
    auto* canceller = static_cast<DialogCanceller*>(self);
    // One dialog a tick, held while it answers: its answer may destroy it and windows of its own.
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at != nullptr; at = at->next) {
      auto* window = GTK_WIDGET(at->data);
      if (!GTK_IS_DIALOG(window) || !gtk_widget_get_visible(window)) continue;
      const char* title = gtk_window_get_title(GTK_WINDOW(window));
      canceller->titles_.push_back(title != nullptr ? title : "");
      ++canceller->cancelled_;
      g_object_ref(window);
      gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_CANCEL);
      g_object_unref(window);
      break;
    }
    g_list_free(windows);
    return G_SOURCE_CONTINUE;
  }
  guint source_ = 0;
  int cancelled_ = 0;
  std::vector<std::string> titles_;
};

// Closing the till's session: a drawer entry made offline waits to sync, so the close is refused; once it
// has synced the close screen counts the drawer (a text that is not an amount is refused, an amount shows
// the variance) and the close leads to the Z report, whose print and save dialogs are cancelled without
// harm.
TEST_F(AppWindowTest, TheCloseWaitsForTheDrawerEntryThenCountsAndShowsTheZReport) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"close_session", "view_cashreconciliation", "view_cashmovement", "add_cashmovement"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("till-session-bar")); })) << "the session never opened";
    server.answer("/api/pos-sessions/cash-movements/", {{"results", json::array()}, {"links", {{"next", nullptr}}}});

    // Offline by the user's choice, a cash pickup is recorded on the device.
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
    app.click(find::text("Drawer Cash Log").first());
    // A manager sees every session's entries first; the switch leads to this session's drawer.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("all-sessions")); })) << "the drawer log never showed";
    app.click(find::key("all-sessions"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("cash-out")); })) << "no drawer of this session";
    app.click(find::key("cash-out"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("entry-amount")); }, 5s)) << "no entry sheet";
    typeInto(app, "entry-amount", "200");
    typeInto(app, "entry-reason", "Safe drop");
    app.screenshot("entry_sheet");
    app.click(find::key("submit-entry"));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("entry-amount")); }, 10s)) << "the entry was not taken";
    app.screenshot("entry_offline");

    app.click(find::text("Terminal").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("session-bar-close")); })) << "the till did not come back";
    app.click(find::key("session-bar-close"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("waiting to sync")); }, 10s))
        << "the close was not refused while the entry waits";
    app.screenshot("close_refused");
    EXPECT_TRUE(server.requestsTo("/api/pos-sessions/sessions/40/close/").empty());

    // Back online the entry syncs; the session's figures now count a sale.
    const json session{{"id", 40}, {"session_number", "S-2024-000040"}, {"register", 2}, {"register_name", "Front"},
                       {"opened_by", 7}, {"opened_by_name", "Ann Banda"}, {"status", "open"},
                       {"opened_at", "2024-05-01T08:00:00Z"}, {"opening_cash", 1250.5}, {"total_sales", 500},
                       {"net_sales", 500}, {"total_cash_sales", 500}, {"order_count", 1}, {"expected_cash", 1550.5}};
    server.answer("/api/pos-sessions/sessions/40/", session);
    server.answer("/api/pos-sessions/cash-movements/",
                  {{"id", 31}, {"session", 40}, {"movement_type", "cash_out"}, {"amount", 200}, {"reason", "Safe drop"},
                   {"status", "approved"}});
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    ASSERT_TRUE(app.spinUntil([&] {
      for (const auto& request : server.requestsTo("/api/pos-sessions/cash-movements/")) {
        if (request.method == "POST") return true;
      }
      return false;
    }, 20s)) << "the entry never synced";

    app.click(find::key("session-bar-close"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Actual Cash in Drawer"); }, 10s)) << "the close screen never showed";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("MK 1,550.50"); }, 10s)) << "no expected cash";
    const Finder counted = find::kind(typeid(ui::EditableText)).inside(find::hint("Actual Cash in Drawer"));
    app.click(counted);
    app.type("12a", kPersonTyping);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Enter a valid cash amount with up to two decimal places."); }, 5s))
        << "a count that is not an amount was taken";
    app.screenshot("count_refused");
    for (int i = 0; i < 3; ++i) app.press(GDK_KEY_BackSpace);
    app.type("1,500", kPersonTyping);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Cash Shortage"); }, 5s)) << "no variance for 1,500";
    EXPECT_TRUE(app.shows("Variance: MK 50.50"));
    app.screenshot("count_shortage");
    app.screenshot("count_shortage_" + app.appearance(true));
    app.appearance(false);
    // Narrower than the desktop width the shell lays out anew; the page and its count stay.
    app.resize(420, 800);
    EXPECT_EQ(fieldText(app, "Actual Cash in Drawer"), "1,500") << "the count was lost at a compact width";
    app.screenshot("count_compact");
    app.resize(1280, 720);
    EXPECT_EQ(fieldText(app, "Actual Cash in Drawer"), "1,500") << "the count was lost back at the desktop width";

    json closed = session;
    closed["status"] = "closed";
    closed["closing_cash"] = 1500;
    closed["closed_at"] = "2024-05-01T17:00:00Z";
    server.answer("/api/pos-sessions/sessions/40/close/", closed);
    server.answer("/api/pos-sessions/reports/z-report/40/",
                  {{"summary", {{"total_sales", 500}, {"total_orders", 1}}},
                   {"payment_methods", {{"cash", {{"total", 500}, {"count", 1}}}}}});
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Cash Shortage"); }, 5s));
    app.click(counted);
    // The button lies below the fold: the keyboard reaches it.
    for (int step = 0; step < 6 && !focusInside(app, "close-session"); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "close-session")) << "Tab never reached the close button";
    app.screenshot("close_button_focus");
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("z-print")); })) << "the Z report never showed";
    const auto closes = server.requestsTo("/api/pos-sessions/sessions/40/close/");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(json::parse(closes.front().body, nullptr, false).value("closing_cash", 0.0), 1500.0);
    server.answer("/api/pos-sessions/sessions/40/", closed);
    app.screenshot("z_report");
    app.resize(420, 800);
    app.screenshot("z_report_compact");
    app.resize(1280, 720);

    // The system's print and save dialogs, cancelled: the report stays and its actions work again.
    DialogCanceller canceller;
    app.click(find::key("z-print"));
    EXPECT_TRUE(app.spinUntil([&] { return canceller.cancelled() >= 1; }, 15s)) << "no print dialog";
    app.screenshot("print_cancelled");
    EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::key("z-save")); }, 5s));
    app.click(find::key("z-save"));
    EXPECT_TRUE(app.spinUntil([&] { return canceller.cancelled() >= 2; }, 15s)) << "no save dialog";
    app.screenshot("save_cancelled");
    EXPECT_TRUE(app.shows(find::key("z-print")));
    EXPECT_EQ(canceller.titles(), (std::vector<std::string>{"Print", "Save Z-Report PDF"}));
  });
}

// The point-of-sale reports at their address, over the server's sessions of a week: wide and narrow,
// light and dark, the period presets, and the date-range picker opened and closed by keyboard.
TEST_F(AppWindowTest, PosReportsAtTheirAddressInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("view_report");  // "/reports/pos" lies below the report library's guard
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    json sessions = json::array();
    const char* cashiers[] = {"Ann Banda", "Bo Phiri", "Chikondi Zulu"};
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    for (int k = 0; k < 6; ++k) {
      const std::chrono::year_month_day day{today - std::chrono::days(k)};
      char date[16];
      std::snprintf(date, sizeof date, "%04d-%02u-%02u", int(day.year()), unsigned(day.month()), unsigned(day.day()));
      sessions.push_back({{"id", 200 + k}, {"session_number", "S-20" + std::to_string(k)}, {"status", k == 0 ? "open" : "closed"},
                          {"opened_at", std::string(date) + "T08:00:00Z"}, {"register", 1 + k % 2},
                          {"register_name", k % 2 ? "Back" : "Front"}, {"opened_by_name", cashiers[k % 3]},
                          {"net_sales", 40000 + 3500 * k}, {"total_sales", 42000 + 3500 * k}, {"total_cash_sales", 25000 + 1000 * k},
                          {"total_card_sales", 9000}, {"total_mobile_money_sales", 6000}, {"order_count", 20 + k},
                          {"variance", k == 3 ? -1500 : 0}, {"total_refunds", k == 2 ? 1200 : 0}});
    }
    server.answer("/api/pos-sessions/sessions/", {{"count", sessions.size()}, {"next", nullptr}, {"results", sessions}});
    server.answer("/api/pos-sessions/reports/sales/", json::object());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    router->go("/reports/pos");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("POS reports") && app.shows("Chikondi Zulu"); }))
        << "the reports never showed";
    app.screenshot("7_days_1280");
    app.click(find::key("reports-today"));
    app.screenshot("today_1280");
    app.resize(1920, 1080);
    app.screenshot("today_1920");
    app.resize(1280, 720);
    app.screenshot("dark_" + app.appearance(true));
    app.appearance(false);
    for (const int width : {700, 480}) {
      app.resize(width, 900);
      EXPECT_TRUE(app.spinUntil([&] { return app.shows("POS reports"); }, 5s)) << width;
      app.screenshot("narrow_" + std::to_string(width));
    }
    app.resize(1280, 720);
    router->go("/pos/reports");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("POS reports"); }));
    app.click(find::key("reports-custom"));
    app.screenshot("date_range_picker");
    app.press(GDK_KEY_Escape);
    app.settle();
    EXPECT_TRUE(app.shows("POS reports"));
    app.screenshot("picker_closed");
  });
}

// Closing with carts still parked on the session: the close asks first and names how many; "Go back"
// sends nothing and keeps the count, "Close anyway" closes once and the carts stay held on the server.
TEST_F(AppWindowTest, AClosePastHeldCartsAsksFirstAndClosesOnceOnCloseAnyway) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"close_session", "view_cashreconciliation", "view_cashmovement", "view_possession"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    serveSessionRecords(server);
    ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("till-session-bar")); })) << "the session never opened";
    json closed = AccountServer::tillSession();
    closed["status"] = "closed";
    closed["closing_cash"] = 1200;
    closed["closed_at"] = "2024-05-01T17:00:00Z";
    auto keys = std::make_shared<KeyedRecords>();
    server.route("POST", "/api/pos-sessions/sessions/40/close/", [keys, closed](const httplib::Request& req) {
      keys->take(req);
      return std::pair<int, json>{200, closed};
    });
    server.answer("/api/pos-sessions/reports/z-report/40/",
                  {{"summary", {{"total_sales", 0}, {"total_orders", 0}}}, {"payment_methods", json::object()}});
    const auto closes = [&] { return server.requestsTo("POST", "/api/pos-sessions/sessions/40/close/"); };
    const auto heldReads = [&] { return server.requestsTo("GET", "/api/pos-sessions/held-orders/").size(); };

    app.click(find::key("session-bar-close"));
    app.waitUntil([&] { return app.shows("Close & count") || app.shows("Actual Cash in Drawer"); }, "the close");
    if (app.shows("Close & count")) app.click(find::text("Close & count"));
    app.waitUntil([&] { return app.shows("Actual Cash in Drawer"); }, "the close screen");
    app.click(find::kind(typeid(ui::EditableText)).inside(find::hint("Actual Cash in Drawer")));
    app.type("1200", kPersonTyping);
    const auto pressClose = [&] {
      app.reveal(find::key("close-session"));
      app.click(find::key("close-session"));
      app.waitUntil([&] { return app.shows("Held orders still parked"); }, "the held carts to be asked about");
    };
    std::size_t before = heldReads();
    ASSERT_NO_FATAL_FAILURE(pressClose());
    EXPECT_GT(heldReads(), before) << "the held carts were not read again before the close";
    EXPECT_TRUE(app.shows(find::textContaining("2 held carts are still parked on this session"))) << "the carts are not counted";
    darkAndCompact(app, "held_carts_asked");
    app.click(find::key("held-go-back"));
    app.waitUntil([&] { return !app.shows("Held orders still parked"); }, "Go back to close the question");
    app.settle(server);
    EXPECT_TRUE(closes().empty()) << "Go back sent a close";
    EXPECT_EQ(fieldText(app, "Actual Cash in Drawer"), "1200") << "Go back lost the count";

    ASSERT_NO_FATAL_FAILURE(pressClose());
    app.click(find::key("held-close-anyway"));
    app.waitUntil([&] { return app.shows(find::key("z-print")); }, "the Z report");
    ASSERT_EQ(closes().size(), 1u);
    EXPECT_EQ(json::parse(closes().front().body, nullptr, false).value("closing_cash", 0.0), 1200.0);
    EXPECT_EQ(keys->count(), 1u);
    EXPECT_TRUE(server.requestsTo("POST", "/api/pos-sessions/held-orders/8/resume/").empty()) << "a held cart was touched by the close";
  });
}

}  // namespace

namespace {

using namespace app_window;

// A cash-in sheet whose entry is answered with a 502 after the server recorded it: the sheet keeps the
// entry and says what went wrong where it can be seen, and the drawer log behind it shows the entry the
// server holds; Submit pressed again sends the same entry under the first key, and the log holds it once.
// Escape before closes the sheet with nothing sent.
TEST_F(AppWindowTest, ACashInWhoseOutcomeIsUnknownGoesAgainUnderItsKey) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_cashmovement", "add_cashmovement", "view_possession"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // The server's drawer: one entry per key, the first answered with a 502 once it is recorded.
    struct Drawer {
      std::mutex mutex;
      json movements = json::array();
      KeyedRecords keys;
    };
    auto drawer = std::make_shared<Drawer>();
    server.route("GET", "/api/pos-sessions/cash-movements/", [drawer](const httplib::Request&) {
      std::lock_guard lock(drawer->mutex);
      return std::pair<int, json>{200, {{"results", drawer->movements}, {"links", {{"next", nullptr}}}}};
    });
    server.route("POST", "/api/pos-sessions/cash-movements/", [drawer](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      const json movement{{"id", 6}, {"session", 40}, {"movement_type", "cash_in"}, {"amount", 2500},
                          {"reason", body.is_object() ? body.value("reason", "") : ""}, {"status", "pending"},
                          {"performed_by_name", "Ann Banda"}, {"created_at", "2024-05-01T09:00:00Z"}};
      if (drawer->keys.take(req)) {
        std::lock_guard lock(drawer->mutex);
        drawer->movements.push_back(movement);
        return std::pair<int, json>{502, {{"detail", "Bad gateway"}}};
      }
      return std::pair<int, json>{201, movement};
    });
    ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Fanta 500ml"); })) << "the product grid never showed";
    app.click(find::text("Drawer Cash Log").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("cash-in")); })) << "no Cash In on the drawer log";
    const auto posts = [&] { return server.requestsTo("POST", "/api/pos-sessions/cash-movements/"); };

    app.click(find::key("cash-in"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Record Cash In"); })) << "the cash-in sheet never opened";
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Record Cash In"); })) << "Escape left the sheet open";
    app.click(find::key("cash-in"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Record Cash In"); }));
    darkAndCompact(app, "cash_in_sheet");
    typeInto(app, "entry-amount", "2500");
    typeInto(app, "entry-reason", "Extra float");
    app.screenshot("cash_in_sheet");
    EXPECT_TRUE(posts().empty()) << "an entry was sent before Submit";

    app.click(find::key("submit-entry"));
    app.waitUntil([&] { return posts().size() == 1; }, "the entry to be sent");
    app.waitUntil([&] { return app.shows(find::textContaining("It may have been recorded")); },
                  "the sheet to say the entry may have been recorded");
    EXPECT_TRUE(app.shows("Record Cash In")) << "the sheet closed over an entry that may have been recorded";
    EXPECT_EQ(keyedFieldText(app, "entry-amount"), "2500");
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Pending approval"); }, 10s))
        << "the drawer log behind the sheet does not show the entry the server holds";
    app.screenshot("cash_in_unknown");
    const std::string key = posts().front().header("X-Idempotency-Key");
    ASSERT_FALSE(key.empty());

    app.click(find::key("submit-entry"));
    app.waitUntil([&] { return posts().size() == 2; }, "the entry to be sent again");
    app.waitUntil([&] { return !app.shows("Record Cash In"); }, "the sheet to close once recorded");
    app.screenshot("cash_in_sent_again");
    EXPECT_EQ(posts()[1].header("X-Idempotency-Key"), key) << "the same entry went under a new key";
    EXPECT_EQ(json::parse(posts()[1].body).value("client_key", ""), key);
    EXPECT_EQ(drawer->keys.count(), 1u);
    EXPECT_TRUE(app.spinUntil([&] { return app.all(find::text("Pending approval")).size() == 1; }, 10s))
        << "the log does not show the entry once";
    app.screenshot("cash_in_logged_once");
  });
}

}  // namespace

namespace {

using namespace app_window;

// A held cart resumed from the held orders page whose resume is answered with a 502 after the server
// resumed it: the list read again no longer holds it, so the till takes the cart as it was listed rather
// than losing it. A resume answered with a 502 that the server did not make leaves the cart held and says
// it may have been recorded.
TEST_F(AppWindowTest, AHeldCartWhoseResumeOutcomeIsUnknownIsNotLost) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_possession"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    serveSessionRecords(server);
    // The server's held carts: resuming cart 8 takes it off the list however the answer goes.
    struct Held {
      std::mutex mutex;
      json listed;
      bool resumes = false;  // whether a resume is made
    };
    auto held = std::make_shared<Held>();
    held->listed = json::array(
        {{{"id", 8}, {"label", "Table 4"}, {"session", 40}, {"status", "held"}, {"cart_total", 1150}, {"held_at", "2024-05-01T09:15:00Z"},
          {"cart_data", {{"items", {{{"product_id", 100}, {"product_name", "Fanta 500ml"}, {"quantity", 1}, {"unit_price", 500}},
                                    {{"product_id", 101}, {"product_name", "Bread loaf"}, {"quantity", 1}, {"unit_price", 650}}}}}}}});
    server.route("GET", "/api/pos-sessions/held-orders/", [held](const httplib::Request&) {
      std::lock_guard lock(held->mutex);
      return std::pair<int, json>{200, {{"results", held->listed}}};
    });
    server.route("POST", "/api/pos-sessions/held-orders/8/resume/", [held](const httplib::Request&) {
      std::lock_guard lock(held->mutex);
      if (held->resumes) held->listed = json::array();
      return std::pair<int, json>{502, {{"detail", "Bad gateway"}}};
    });
    ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Fanta 500ml"); })) << "the product grid never showed";
    const Finder inCart = find::key("till-cart");
    const auto resumes = [&] { return server.requestsTo("POST", "/api/pos-sessions/held-orders/8/resume/").size(); };

    app.click(find::text("Held Orders").first());
    app.waitUntil([&] { return app.shows(find::key("resume-8")); }, "the held cart");
    app.click(find::key("resume-8"));
    app.waitUntil([&] { return resumes() == 1; }, "the resume to be sent");
    app.waitUntil([&] { return app.shows(find::textContaining("It may have been recorded")); }, "the unknown outcome to be said");
    app.screenshot("resume_not_made");
    EXPECT_TRUE(app.shows(find::key("resume-8"))) << "a cart the server still holds left the list";

    {
      std::lock_guard lock(held->mutex);
      held->resumes = true;
    }
    app.click(find::key("resume-8"));
    app.waitUntil([&] { return resumes() == 2; }, "the resume to be sent again");
    app.waitUntil([&] { return app.shows(find::textContaining("Bread loaf").inside(inCart)); },
                  "the till to take the cart the server resumed");
    EXPECT_TRUE(app.shows(find::textContaining("Fanta 500ml").inside(inCart)));
    app.screenshot("resumed_into_the_till");
  });
}

}  // namespace

namespace {

using namespace app_window;

// Two closes answered with a 502. The server did not close at the first: the count stays on the close
// screen with what went wrong. It closed at the second, pressed under the first key: the session read back
// is closed, so the close is taken as made and leads to the Z report, and is not called another device's.
// Escape out of the count before sends nothing.
TEST_F(AppWindowTest, ACloseWhoseOutcomeIsUnknownGoesAgainUnderItsKeyToTheZReport) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"close_session", "view_cashreconciliation", "view_cashmovement"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
    app.click(find::key("gate-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("till-session-bar")); })) << "the session never opened";
    server.answer("/api/pos-sessions/cash-movements/", {{"results", json::array()}, {"links", {{"next", nullptr}}}});
    server.answer("/api/pos-sessions/held-orders/", {{"results", json::array()}});
    // The server's session: closed by the first close, which is answered with a 502; a close under a key it
    // knows answers the closed session.
    struct Session {
      std::mutex mutex;
      json record = AccountServer::tillSession();
      KeyedRecords keys;
      int presses = 0;
    };
    auto session = std::make_shared<Session>();
    server.route("POST", "/api/pos-sessions/sessions/40/close/", [session, &server](const httplib::Request& req) {
      std::lock_guard lock(session->mutex);
      if (++session->presses == 1) return std::pair<int, json>{502, {{"detail", "Bad gateway"}}};
      session->keys.take(req);
      session->record["status"] = "closed";
      session->record["closing_cash"] = 1200;
      session->record["closed_at"] = "2024-05-01T17:00:00Z";
      server.answer("/api/pos-sessions/sessions/40/", session->record);
      return std::pair<int, json>{502, {{"detail", "Bad gateway"}}};
    });
    server.answer("/api/pos-sessions/reports/z-report/40/",
                  {{"summary", {{"total_sales", 0}, {"total_orders", 0}}}, {"payment_methods", json::object()}});
    const auto closes = [&] { return server.requestsTo("POST", "/api/pos-sessions/sessions/40/close/"); };
    const Finder counted = find::kind(typeid(ui::EditableText)).inside(find::hint("Actual Cash in Drawer"));

    // The session sold nothing: the till asks first, and is told to count.
    const auto openTheClose = [&] {
      app.click(find::key("session-bar-close"));
      app.waitUntil([&] { return app.shows("Close & count") || app.shows("Actual Cash in Drawer"); }, "the close");
      if (app.shows("Close & count")) app.click(find::text("Close & count"));
      app.waitUntil([&] { return app.shows("Actual Cash in Drawer"); }, "the close screen");
    };
    openTheClose();
    app.click(counted);
    app.type("1200", kPersonTyping);
    app.press(GDK_KEY_Escape);
    app.settle();
    app.screenshot("count_escape");
    EXPECT_TRUE(closes().empty()) << "Escape out of the count sent a close";

    if (!app.shows("Actual Cash in Drawer")) openTheClose();
    if (fieldText(app, "Actual Cash in Drawer") != "1200") {
      app.click(counted);
      app.press(GDK_KEY_End);
      for (int i = 0; i < 8; ++i) app.press(GDK_KEY_BackSpace);
      app.type("1200", kPersonTyping);
    }
    // The button lies below the fold: the keyboard reaches it from the count.
    const auto pressClose = [&] {
      app.click(counted);
      for (int step = 0; step < 8 && !focusInside(app, "close-session"); ++step) app.press(GDK_KEY_Tab);
      ASSERT_TRUE(focusInside(app, "close-session")) << "Tab never reached the close button";
      app.press(GDK_KEY_Return);
    };
    ASSERT_NO_FATAL_FAILURE(pressClose());
    app.waitUntil([&] { return closes().size() == 1; }, "the close to be sent");
    app.waitUntil([&] { return app.shows(find::textContaining("It may have been recorded")); }, "the unknown outcome to be said");
    app.settle(server);
    app.screenshot("close_unknown");
    ASSERT_TRUE(app.shows("Actual Cash in Drawer")) << "the count left the screen over a close that may have been made";
    EXPECT_EQ(fieldText(app, "Actual Cash in Drawer"), "1200");

    ASSERT_NO_FATAL_FAILURE(pressClose());
    app.waitUntil([&] { return closes().size() == 2; }, "the close to be sent again");
    app.waitUntil([&] { return app.shows(find::key("z-print")) || app.shows(find::textContaining("on another device")); },
                  "the Z report");
    app.screenshot("z_report");
    EXPECT_FALSE(app.shows(find::textContaining("on another device"))) << "this till's own close is said to be another device's";
    EXPECT_TRUE(app.shows(find::key("z-print")));
    EXPECT_EQ(closes()[1].header("X-Idempotency-Key"), closes()[0].header("X-Idempotency-Key"));
    EXPECT_EQ(session->keys.count(), 1u);
  });
}

}  // namespace

namespace {

using namespace app_window;

// A manager's drawer log and session history, each in acme, then in shop switched to from inside it, then
// in acme again after signing out from inside shop: neither ever shows the other business's records.
TEST_F(AppWindowTest, TheDrawerLogAndSessionHistoryOfABusinessLeftNeverShowInTheOther) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_cashmovement", "view_cashreconciliation", "view_possession"});
    server.route("GET", "/api/pos-sessions/cash-movements/", [](const httplib::Request& request) {
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      const json movement{{"id", acme ? 4 : 5}, {"session", 40}, {"movement_type", "cash_out"}, {"amount", 1200},
                          {"reason", acme ? "Acme safe drop" : "Shop petty cash"}, {"status", "approved"},
                          {"performed_by_name", "Ann Banda"}, {"created_at", "2024-05-01T09:00:00Z"}};
      return std::pair<int, json>{200, {{"results", json::array({movement})}, {"links", {{"next", nullptr}}}}};
    });
    server.route("GET", "/api/pos-sessions/sessions/", [](const httplib::Request& request) {
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      const json session{{"id", acme ? 40 : 41}, {"session_number", acme ? "S-ACME-0040" : "S-SHOP-0041"}, {"register", 2},
                         {"register_name", acme ? "Acme front till" : "Shop counter"}, {"opened_by_name", "Ann Banda"}, {"status", "closed"},
                         {"opened_at", "2024-05-01T08:00:00Z"}, {"closed_at", "2024-05-01T17:00:00Z"}, {"total_sales", 500}};
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({session})}}};
    });
    ASSERT_NO_FATAL_FAILURE(
        switchAwayAndSignOut(app, server, "/pos/session/cash-movements", "drawer_log", "Acme safe drop", "Shop petty cash"));
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn));
    ASSERT_NO_FATAL_FAILURE(
        switchAwayAndSignOut(app, server, "/pos/session/history", "session_history", "Acme front till", "Shop counter"));
    // In a narrow window the session's register is named whole.
    app.resize(420, 820);
    app.waitUntil([&] { return app.shows(find::key("session-40")); }, "the session at a compact width");
    app.screenshot("session_history_compact");
    EXPECT_EQ(cutShortTexts(app, "session-40"), std::vector<std::string>{});
  });
}

}  // namespace

namespace {

using namespace app_window;

// The open screen at its own address, in a business that writes "1 250,5": the register held by the
// cashier is offered to continue and sends nothing; another register given by the address is preselected,
// a float that is no amount is refused with nothing sent, an attempt while the server cannot be reached
// keeps what was typed, and the float typed with the business's separators is sent as that amount, once.
TEST_F(AppWindowTest, TheOpenScreenContinuesOrOpensWithTheBusinessesSeparators) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_possession", "add_possession"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/tenant-config/currencies/get-default/",
                  {{"id", 1}, {"iso_code", "MWK"}, {"symbol", "MK"}, {"decimal_places", 2},
                   {"thousands_separator", " "}, {"decimal_separator", ","}});
    server.answer("/api/pos-sessions/registers/",
                  json::array({{{"id", 1}, {"name", "Back"}, {"code", "R1"}, {"is_active", true}, {"location", "Store room"}},
                               {{"id", 2}, {"name", "Front"}, {"code", "R2"}, {"is_active", true}, {"is_open", true},
                                {"current_session_id", 40}, {"current_cashier", " ANN@Example.com "}},
                               {{"id", 3}, {"name", "Side"}, {"code", "R3"}, {"is_active", true}, {"is_open", true},
                                {"current_cashier", "Bo Phiri"}}}));
    server.answer("/api/pos-sessions/registers/2/current_session/", AccountServer::tillSession());
    const auto opens = [&] { return server.requestsTo("POST", "/api/pos-sessions/sessions/open/"); };
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter& router = appRouterOf(app);

    router.go("/pos/session/open");
    app.waitUntil([&] { return app.shows("Continue Session"); }, "the cashier's own register to be offered");
    app.screenshot("continue");
    app.click(find::key("open-submit"));
    app.waitUntil([&] { return app.shows(find::textContaining("Continuing your existing session")); }, "the session to be continued");
    EXPECT_TRUE(opens().empty()) << "continuing a session opened another";

    router.go("/pos/session/open?registerId=1");
    app.waitUntil([&] { return app.shows("Open Session") && !app.shows("Continue Session"); },
                  "the register of the address to be preselected");
    ASSERT_NO_FATAL_FAILURE(lookAt(app, "open", "Open POS Session"));
    const Finder cash = find::kind(typeid(ui::EditableText)).inside(find::key("open-cash"));
    const auto retype = [&](const std::string& text) {
      app.click(cash);
      app.press(GDK_KEY_End);
      for (int i = 0; i < 12; ++i) app.press(GDK_KEY_BackSpace);
      app.type(text, kPersonTyping);
    };
    retype("abc");
    app.click(find::key("open-submit"));
    app.waitUntil([&] { return app.shows(find::textContaining("Enter a valid opening cash amount")); }, "the float to be refused");
    app.screenshot("not_an_amount");
    EXPECT_TRUE(opens().empty()) << "a float that is no amount was sent";

    retype("1 250,5");
    typeInto(app, "open-notes", "Morning float");
    app.waitUntil([&] { return app.shows(find::textContaining("1 250,50")); }, "the float to read in the business's form");
    app.screenshot("typed");
    server.setReachable(false);
    app.click(find::key("open-submit"));
    app.waitUntil([&] { return app.shows(find::textContaining("Failed to open session")); }, "the failed open to be said");
    app.settle();
    app.screenshot("unreachable");
    EXPECT_EQ(keyedFieldText(app, "open-cash"), "1 250,5");
    EXPECT_EQ(keyedFieldText(app, "open-notes"), "Morning float");

    server.setReachable(true);
    app.waitUntil([&] { return app.shows("Synced"); }, "the device to find the server again");
    app.click(find::key("open-submit"));
    app.waitUntil([&] { return opens().size() == 1; }, "the open to be sent");
    app.waitUntil([&] { return app.shows(find::textContaining("Session opened successfully")); }, "the session to open");
    EXPECT_EQ(json::parse(opens().front().body, nullptr, false),
              (json{{"register_id", 1}, {"opening_cash", 1250.5}, {"notes", "Morning float"}}));
    app.settle(server);
    app.screenshot("opened");
    EXPECT_EQ(opens().size(), 1u);
  });
}

// Register 1 ("Back") opened from "/pos/session/open?registerId=1" by a server that answers the opening 201
// without the session, and answers the first read of the register's current session after it 500: the open
// is said to have failed and the page stays; the press again finds the session the server holds (55) rather
// than opening a second one, and the till takes that session.
TEST_F(AppWindowTest, ASessionOpenedWithoutItsRecordIsTheServersOneAndThePressAgainOpensNoSecond) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_possession", "add_possession"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const std::string open = "/api/pos-sessions/sessions/open/";
    const json session{{"id", 55}, {"session_number", "S-2024-000055"}, {"register", 1}, {"register_name", "Back"},
                       {"opened_by", 7}, {"opened_by_name", "Ann Banda"}, {"status", "open"},
                       {"opened_at", "2024-05-01T08:00:00Z"}, {"opening_cash", 500}, {"total_sales", 0}, {"order_count", 0}};
    auto opened = std::make_shared<std::atomic<bool>>(false);
    auto failures = std::make_shared<std::atomic<int>>(1);
    server.answer("/api/pos-sessions/registers/",
                  json::array({{{"id", 1}, {"name", "Back"}, {"code", "R1"}, {"is_active", true}, {"location", "Store room"}}}));
    server.route("POST", open, [opened](const httplib::Request&) {
      opened->store(true);
      return std::pair<int, json>{201, {{"detail", "Session opened."}}};
    });
    server.route("GET", "/api/pos-sessions/registers/1/current_session/", [opened, failures, session](const httplib::Request&) {
      if (!opened->load()) return std::pair<int, json>{404, {{"detail", "No open session"}}};
      if (failures->fetch_sub(1) > 0) return std::pair<int, json>{500, {{"detail", "Server error."}}};
      return std::pair<int, json>{200, session};
    });
    server.answer("/api/pos-sessions/sessions/55/", session);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter& router = appRouterOf(app);
    router.go("/pos/session/open?registerId=1");
    app.waitUntil([&] { return app.shows("Open Session"); }, "the register of the address to be preselected");
    app.click(find::key("open-submit"));
    app.waitUntil([&] { return server.requestsTo("POST", open).size() == 1; }, "the opening to be sent");
    app.waitUntil([&] { return app.shows(find::textContaining("Failed to open session")); }, "the open to be said as not done");
    app.settle(server);
    app.screenshot("open_without_session_unread");
    EXPECT_EQ(router.location(), "/pos/session/open?registerId=1") << "an open whose session could not be read left for the till";

    app.click(find::key("open-submit"));
    app.waitUntil([&] { return router.location() == "/pos/terminal"; }, "the till to take the session");
    app.resize(1600, 900);  // wide enough for the session bar to show the session's number
    app.waitUntil([&] { return app.shows(find::text("S-2024-000055").inside(find::key("session-bar-number"))); },
                  "the till to show the server's session");
    app.settle(server);
    app.screenshot("open_without_session_till");
    EXPECT_EQ(server.requestsTo("POST", open).size(), 1u) << "a second session was opened";
  });
}

}  // namespace

namespace {

using namespace app_window;

// An amount as a request carries it: a number, or a number written as text.
double readAmount(const json& value) {
  if (value.is_number()) return value.get<double>();
  return value.is_string() ? std::strtod(value.get<std::string>().c_str(), nullptr) : 0.0;
}

// The orders listed on the session's orders page, one row each.
std::size_t listedOrders(AppWindow& app) {
  return app.all(find::where([](const ui::Element& element) {
           const std::string key = element.node().key().describe();
           return key.find("order-") != std::string::npos && key.find("order-search") == std::string::npos;
         }, "an order's row")).size();
}

// The server of a day at the till: the sales it recorded (one per key, in the order they came), the
// session they belong to and its figures, as the server counts them.
struct TillDay {
  std::mutex mutex;
  json sales = json::array();
  json movements = json::array();  // the drawer's cash taken out
  json held;                       // the cart held, once
  int holds = 0;
  int laterOpens = 0;  // attempts to open after the first session
  int resumes = 0;
  std::vector<std::string> keys;  // the keys of the recorded sales, in their order
  json session = AccountServer::tillSession();
  std::optional<double> closingCash;  // once the session is closed
  json nextSession;                   // the next day's, once opened

  // The session with its figures counted from the recorded sales; `closingCash` once counted.
  json counted() {
    double total = 0;
    double cash = 0;
    double card = 0;
    double discounts = 0;
    for (const json& sale : sales) {
      total += sale.value("total", 0.0);
      discounts += sale.value("discount", 0.0);
      if (sale.value("payment_method", "") == "cash") cash += sale.value("total", 0.0);
      if (sale.value("payment_method", "") == "card") card += sale.value("total", 0.0);
    }
    double cashOut = 0;
    for (const json& movement : movements) cashOut += movement.value("amount", 0.0);
    json out = session;
    out["total_sales"] = total;
    out["net_sales"] = total;
    out["total_cash_sales"] = cash;
    out["total_card_sales"] = card;
    out["total_discounts"] = discounts;
    out["total_cash_out"] = cashOut;
    out["order_count"] = sales.size();
    out["expected_cash"] = session.value("opening_cash", 0.0) + cash - cashOut;
    if (closingCash) {
      out["status"] = "closed";
      out["closing_cash"] = *closingCash;
      out["variance"] = *closingCash - out["expected_cash"].get<double>();
      out["closed_at"] = "2024-05-01T17:00:00Z";
    }
    return out;
  }
};

// Completes the sale on the till by keyboard: Enter in the empty search opens the payment, `tendered` is
// typed and Enter completes; the receipt preview, when it shows, is closed with Escape.
void sellByKeyboard(AppWindow& app, const std::string& tendered, const std::string& stage) {
  app.press(GDK_KEY_F2);
  app.press(GDK_KEY_Return);
  app.waitUntil([&] { return app.shows(find::key("payment-complete")); }, "the payment panel");
  app.type(tendered, kPersonTyping);
  app.screenshot(stage + "_payment");
  app.press(GDK_KEY_Return);
  app.waitUntil([&] { return !app.shows(find::key("payment-complete")); }, "the sale to be completed");
  if (app.spinUntil([&] { return app.shows("Receipt Preview"); }, 5s)) {
    app.screenshot(stage + "_receipt");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows("Receipt Preview"); }, "the receipt preview to close");
  }
}

// Puts the product `name` on the sale: through the search by keyboard on an empty cart (Enter on a cart with
// lines charges it), by its card otherwise.
void addByKeyboard(AppWindow& app, const std::string& name) {
  if (!app.shows(find::key("cart-empty"))) {
    app.reveal(find::textContaining(name).inside(find::key("till-products")));
    app.click(find::textContaining(name).inside(find::key("till-products")));
    app.waitUntil([&] { return app.shows(find::textContaining(name).inside(find::key("till-cart"))); }, "the sale's line");
    return;
  }
  app.press(GDK_KEY_F2);
  app.type(name, kPersonTyping);
  app.waitUntil([&] { return !app.shows(find::text("Fanta 500ml").inside(find::key("till-products"))) || name == "Fanta"; },
                "the search to narrow the cards");
  app.press(GDK_KEY_Return);
  app.waitUntil([&] { return app.shows(find::textContaining(name).inside(find::key("till-cart"))); }, "the sale's line");
}

// A cashier's day at the till of a business that writes "1 250,5": the session opened with that float,
// a cash sale, then an hour without the server in which two sales wait on the device, shown once each as
// waiting; back online each reaches the server once, in the order sold, under its own key. The drawer is
// counted short and the session closed; the Z report and the session history show what the server holds.
TEST_F(AppWindowTest, ACashiersDayAtTheTillEndsWithTheServersFigures) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"close_session", "view_cashreconciliation", "view_cashmovement", "add_cashmovement", "view_possession"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/tenant-config/currencies/get-default/",
                  {{"id", 1}, {"iso_code", "MWK"}, {"symbol", "MK"}, {"decimal_places", 2},
                   {"thousands_separator", " "}, {"decimal_separator", ","}});
    const auto method = [](int id, const char* name, const char* type, bool isDefault) {
      return json{{"id", id}, {"name", name}, {"method_type", type}, {"display_order", id}, {"is_default", isDefault},
                  {"is_active", true}, {"use_at_till", true}};
    };
    server.answer("/api/tenant-config/payment-methods/", json::array({method(1, "Cash", "cash", true), method(2, "Card", "card", false)}));
    auto day = std::make_shared<TillDay>();
    server.route("POST", "/api/pos-sessions/held-orders/", [day](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      std::lock_guard lock(day->mutex);
      day->held = {{"id", 8}, {"label", body.value("label", "")}, {"session", 40}, {"status", "held"},
                   {"cart_total", body.value("cart_total", json(0))}, {"held_at", "2024-05-01T13:00:00Z"},
                   {"cart_data", body.value("cart_data", json::object())}};
      ++day->holds;
      return std::pair<int, json>{201, day->held};
    });
    server.route("GET", "/api/pos-sessions/held-orders/", [day](const httplib::Request&) {
      std::lock_guard lock(day->mutex);
      json listed = json::array();
      if (day->held.is_object() && day->held.value("status", "") == "held") listed.push_back(day->held);
      return std::pair<int, json>{200, {{"results", listed}}};
    });
    server.route("POST", "/api/pos-sessions/held-orders/8/resume/", [day](const httplib::Request&) {
      std::lock_guard lock(day->mutex);
      day->held["status"] = "resumed";
      ++day->resumes;
      return std::pair<int, json>{200, day->held};
    });
    server.route("GET", "/api/pos-sessions/cash-movements/", [day](const httplib::Request&) {
      std::lock_guard lock(day->mutex);
      return std::pair<int, json>{200, {{"results", day->movements}, {"links", {{"next", nullptr}}}}};
    });
    const auto publish = [day, &server] {  // under day->mutex
      const json session = day->counted();
      server.answer("/api/pos-sessions/sessions/40/", session);
      json orders = json::array();
      for (const json& sale : day->sales) orders.push_back({{"id", sale["id"]}, {"order_details", sale}});
      server.answer("/api/pos-sessions/sessions/40/orders/", {{"orders", orders}});
      server.answer("/api/pos-sessions/reports/z-report/40/",
                    {{"summary", {{"total_sales", session["total_sales"]}, {"total_orders", session["order_count"]},
                                  {"order_count", session["order_count"]}, {"total_discounts", session["total_discounts"]}}},
                     {"payment_methods", {{"cash", {{"total", session["total_cash_sales"]}, {"count", day->sales.size()}}}}}});
      json sessions = json::array({session});
      if (day->nextSession.is_object()) sessions.insert(sessions.begin(), day->nextSession);
      server.answer("/api/pos-sessions/sessions/", {{"count", sessions.size()}, {"next", nullptr}, {"results", sessions}});
    };
    // The register's session: none before the first is opened and once it is closed, until the next.
    auto opened = std::make_shared<std::atomic<bool>>(false);
    server.route("GET", "/api/pos-sessions/registers/2/current_session/", [day, opened](const httplib::Request&) {
      std::lock_guard lock(day->mutex);
      if (day->nextSession.is_object()) return std::pair<int, json>{200, day->nextSession};
      if (!*opened || day->closingCash) return std::pair<int, json>{404, {{"detail", "No open session"}}};
      return std::pair<int, json>{200, day->counted()};
    });
    server.route("POST", "/api/pos-sessions/sessions/open/", [day, opened, publish, &server](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      std::lock_guard lock(day->mutex);
      if (!*opened) {
        *opened = true;
        day->session["opening_cash"] = body.value("opening_cash", 0.0);
        publish();
        return std::pair<int, json>{201, day->counted()};
      }
      // The next day's first attempt finds the register still taken on the server.
      if (++day->laterOpens == 1) return std::pair<int, json>{409, {{"detail", "Register Front already has an open session."}}};
      day->nextSession = {{"id", 41}, {"session_number", "S-2024-000041"}, {"register", 2}, {"register_name", "Front"},
                          {"opened_by", 7}, {"opened_by_name", "Ann Banda"}, {"status", "open"},
                          {"opened_at", "2024-05-02T08:00:00Z"}, {"opening_cash", body.value("opening_cash", 0.0)},
                          {"total_sales", 0}, {"order_count", 0}};
      server.answer("/api/pos-sessions/sessions/41/", day->nextSession);
      server.answer("/api/pos-sessions/sessions/41/orders/", {{"orders", json::array()}});
      server.answer("/api/pos-sessions/reports/z-report/41/", {{"summary", {{"total_sales", 0}, {"order_count", 0}}}});
      publish();
      return std::pair<int, json>{201, day->nextSession};
    });
    server.route("POST", "/api/pos-sessions/cash-movements/", [day, publish](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      std::lock_guard lock(day->mutex);
      const std::string key = req.get_header_value("X-Idempotency-Key");
      for (const json& movement : day->movements) {
        if (movement.value("client_key", "") == key && !key.empty()) return std::pair<int, json>{201, movement};
      }
      json movement{{"id", 60 + int(day->movements.size())}, {"session", 40}, {"movement_type", body.value("movement_type", "")},
                    {"amount", readAmount(body.value("amount", json()))}, {"reason", body.value("reason", "")},
                    {"status", "approved"}, {"performed_by_name", "Ann Banda"}, {"created_at", "2024-05-01T12:00:00Z"},
                    {"client_key", key}};
      day->movements.push_back(movement);
      publish();
      return std::pair<int, json>{201, movement};
    });
    server.route("POST", "/api/pos-sessions/sessions/40/close/", [day, publish](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      std::lock_guard lock(day->mutex);
      if (!day->closingCash) day->closingCash = body.value("closing_cash", 0.0);
      publish();
      return std::pair<int, json>{200, day->counted()};
    });
    server.route("POST", "/api/orders/orders/", [day, publish](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      const std::string key = req.get_header_value("X-Idempotency-Key");
      std::lock_guard lock(day->mutex);
      for (const json& sale : day->sales) {
        if (sale.value("client_key", "") == key && !key.empty()) return std::pair<int, json>{201, sale};
      }
      const int id = 81 + int(day->sales.size());
      json sale{{"id", id}, {"order_number", "ORD-00" + std::to_string(id)}, {"status", "completed"}, {"payment_status", "paid"},
                {"payment_method", body.value("payment_method", "cash")}, {"total", body.value("total", json(0))},
                {"subtotal", body.value("total", json(0))}, {"paid_amount", body.value("total", json(0))},
                {"discount", readAmount(body.value("discount", json(0)))},
                {"client_key", key}, {"created_at", "2024-05-01T10:00:00Z"}, {"customer_name", "Walk-in"},
                {"items", json::array()}};
      for (const auto& line : body.value("items", json::array())) {
        sale["items"].push_back({{"product_name", line.value("product_name", "")}, {"quantity", line.value("quantity", json(1))},
                                 {"unit_price", line.value("unit_price", json(0))}, {"total_price", line.value("total_price", json(0))}});
      }
      day->sales.push_back(sale);
      day->keys.push_back(key);
      publish();
      return std::pair<int, json>{201, sale};
    });
    // The session opened at the gate with the float typed as the business writes it.
    ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
    for (int step = 0; step < 40 && !focusInside(app, "gate-opening-cash"); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "gate-opening-cash")) << "Tab never reached the float";
    app.press(GDK_KEY_End);
    for (int i = 0; i < 12; ++i) app.press(GDK_KEY_BackSpace);
    app.type("1 250,5", kPersonTyping);
    app.screenshot("gate_float");
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows("Fanta 500ml"); }, "the session to open");
    const auto opens = server.requestsTo("POST", "/api/pos-sessions/sessions/open/");
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(json::parse(opens.front().body, nullptr, false).value("opening_cash", json()), 1250.5);

    // A cash sale online.
    addByKeyboard(app, "Bread");
    sellByKeyboard(app, "1000", "first_sale");
    app.waitUntil([&] { std::lock_guard lock(day->mutex); return day->sales.size() == 1; }, "the first sale recorded");
    // The cashier looks at the session's report so far, and goes back to the till.
    app.click(find::text("Z-Report").first());
    app.waitUntil([&] { return app.shows(find::key("z-print")) && app.shows("MK 650,00"); }, "the report of the sale so far");
    app.screenshot("report_midday");
    app.click(find::text("Terminal").last());
    app.waitUntil([&] { return app.shows("Fanta 500ml"); }, "the till again");

    // A card sale, the card picked in the payment panel.
    addByKeyboard(app, "Fanta");
    app.press(GDK_KEY_F2);
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("payment-method-2")); }, "the payment panel with the card");
    app.click(find::key("payment-method-2"));
    app.screenshot("card_payment");
    app.click(find::key("payment-complete"));
    app.waitUntil([&] { return !app.shows(find::key("payment-complete")); }, "the card sale to be completed");
    if (app.spinUntil([&] { return app.shows("Receipt Preview"); }, 5s)) app.press(GDK_KEY_Escape);
    app.waitUntil([&] { std::lock_guard lock(day->mutex); return day->sales.size() == 2; }, "the card sale recorded");

    // A safe drop of 2 000 taken from the drawer.
    app.click(find::text("Drawer Cash Log").first());
    app.waitUntil([&] { return app.shows(find::key("all-sessions")) || app.shows(find::key("cash-out")); }, "the drawer log");
    if (!app.shows(find::key("cash-out"))) app.click(find::key("all-sessions"));
    app.waitUntil([&] { return app.shows(find::key("cash-out")); }, "this session's drawer");
    app.click(find::key("cash-out"));
    app.waitUntil([&] { return app.shows(find::key("entry-amount")); }, "the entry sheet");
    typeInto(app, "entry-amount", "2 000");
    typeInto(app, "entry-reason", "Safe drop");
    app.click(find::key("submit-entry"));
    app.waitUntil([&] { return !app.shows(find::key("entry-amount")); }, "the entry to be taken");
    app.waitUntil([&] { std::lock_guard lock(day->mutex); return day->movements.size() == 1; }, "the safe drop recorded");
    app.screenshot("safe_drop");
    app.click(find::text("Terminal").last());
    app.waitUntil([&] { return app.shows("Fanta 500ml"); }, "the till again");

    // A customer's cart of rice and tea is held, then resumed from the held orders; a line put on by mistake
    // is taken off, and the cart is sold.
    addByKeyboard(app, "Rice");
    addByKeyboard(app, "Tea leaves");
    app.click(find::key("session-bar-hold"));
    app.waitUntil([&] { return app.shows(find::textContaining("Order held")); }, "the cart to be held");
    app.waitUntil([&] { return app.shows(find::key("cart-empty")); }, "the till to be free for the next customer");
    app.click(find::text("Held Orders").first());
    app.waitUntil([&] { return app.shows(find::key("resume-8")); }, "the held cart in the list");
    app.screenshot("held");
    app.click(find::key("resume-8"));
    app.waitUntil([&] { return app.shows(find::textContaining("Tea leaves").inside(find::key("till-cart"))); }, "the cart back on the till");
    EXPECT_TRUE(app.shows(find::textContaining("Rice 5kg").inside(find::key("till-cart"))));
    app.screenshot("resumed");
    // Matches put on by mistake and taken off again by its line's button.
    addByKeyboard(app, "Matches");
    const Finder lastLineMinus = find::where([](const ui::Element& element) {
                                   return element.node().key().describe().find("qty-minus-") != std::string::npos;
                                 }, "a line's minus button").last();
    app.click(lastLineMinus);
    app.waitUntil([&] { return !app.shows(find::textContaining("Matches").inside(find::key("till-cart"))); }, "the line taken off");
    sellByKeyboard(app, "3000", "held_sale");
    app.waitUntil([&] { std::lock_guard lock(day->mutex); return day->sales.size() == 3; }, "the resumed cart sold");
    {
      std::lock_guard lock(day->mutex);
      EXPECT_EQ(day->sales[2].value("total", 0.0), 1100.0 + 1400.0) << day->sales.dump();
      EXPECT_EQ(day->holds, 1);
      EXPECT_EQ(day->resumes, 1);
    }

    // The server is gone for an hour: two sales wait on the device.
    server.setReachable(false);
    addByKeyboard(app, "Milk");
    sellByKeyboard(app, "1000", "offline_sale_1");
    addByKeyboard(app, "Sugar");
    addByKeyboard(app, "Eggs");
    sellByKeyboard(app, "5000", "offline_sale_2");
    app.waitUntil([&] { return app.shows("2 pending"); }, "the two sales to wait on the device");
    app.screenshot("offline_waiting");
    app.click(find::key("session-bar-orders"));
    app.waitUntil([&] { return app.shows(find::textContaining("ORD-0081")); }, "the session's orders");
    EXPECT_EQ(listedOrders(app), 5u) << "the waiting sales are not listed once each with the server's";
    app.screenshot("orders_offline");
    app.press(GDK_KEY_Escape);

    // Back online: each waiting sale once, in the order sold, under its own key.
    server.setReachable(true);
    app.waitUntil([&] { std::lock_guard lock(day->mutex); return day->sales.size() == 5; }, "the waiting sales to reach the server", 60s);
    app.waitUntil([&] { return app.shows("Synced"); }, "the chip to read Synced");
    app.settle(server);
    std::vector<std::string> sentKeys;
    for (const auto& sent : server.requestsTo("POST", "/api/orders/orders/")) sentKeys.push_back(sent.header("X-Idempotency-Key"));
    {
      std::lock_guard lock(day->mutex);
      EXPECT_EQ(day->sales[1].value("payment_method", ""), "card") << day->sales.dump();
      EXPECT_EQ(day->sales[3].value("total", 0.0), 800.0) << day->sales.dump();
      EXPECT_EQ(day->sales[4].value("total", 0.0), 950.0 + 1250.0) << day->sales.dump();
      EXPECT_EQ(std::set<std::string>(day->keys.begin(), day->keys.end()).size(), 5u);
    }
    EXPECT_EQ(sentKeys.size(), 5u) << "a sale was sent more than once";
    app.screenshot("synced");
    app.click(find::key("session-bar-orders"));
    app.waitUntil([&] { return app.shows(find::textContaining("ORD-0085")); }, "the session's orders from the server");
    EXPECT_EQ(listedOrders(app), 5u) << "a replayed sale is not listed once";
    app.screenshot("orders_synced");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return app.shows(find::key("session-bar-close")); }, "the till");

    // The afternoon's report looked at, then one more cash sale before the close.
    app.click(find::text("Z-Report").first());
    app.waitUntil([&] { return app.shows(find::key("z-print")) && app.shows("MK 6 650,00"); }, "the report of the afternoon");
    app.screenshot("report_afternoon");
    app.click(find::text("Terminal").last());
    app.waitUntil([&] { return app.shows(find::key("session-bar-close")); }, "the till again");
    // Its customer has a coupon: Tab reaches "Coupon code", Enter opens it, and Tab and Enter press Apply.
    server.answer("/api/discounts/apply-promotion/", {{"applied", true}, {"discount_amount", 150}, {"message", "Promotion applied"}});
    addByKeyboard(app, "Soap");
    app.press(GDK_KEY_F2);
    tabUntil(app, "cart-coupon", 10);
    ASSERT_TRUE(focusInside(app, "cart-coupon")) << "Tab never reached the coupon";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("cart-coupon-field")); }, "the coupon entry");
    app.type("SAVE150", kPersonTyping);
    tabUntil(app, "cart-coupon-apply", 6);
    ASSERT_TRUE(focusInside(app, "cart-coupon-apply")) << "Tab never reached Apply";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("cart-discount")); }, "the coupon's discount in the cart");
    app.screenshot("coupon");
    app.click(find::key("cart-charge"));
    app.waitUntil([&] { return app.shows(find::key("payment-complete")); }, "the payment panel");
    app.type("2000", kPersonTyping);
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return !app.shows(find::key("payment-complete")); }, "the last sale to be completed");
    if (app.spinUntil([&] { return app.shows("Receipt Preview"); }, 5s)) app.press(GDK_KEY_Escape);
    app.waitUntil([&] { std::lock_guard lock(day->mutex); return day->sales.size() == 6; }, "the last sale recorded");
    {
      std::lock_guard lock(day->mutex);
      EXPECT_EQ(day->sales[5].value("total", 0.0), 1550.0) << day->sales[5].dump();
    }

    // The drawer counted short by 10 and the session closed: the Z report holds the server's figures.
    app.click(find::key("session-bar-close"));
    app.waitUntil([&] { return app.shows("Actual Cash in Drawer"); }, "the close screen");
    app.waitUntil([&] { return app.shows("MK 6 950,50"); }, "the expected cash the server counts");
    app.click(find::kind(typeid(ui::EditableText)).inside(find::hint("Actual Cash in Drawer")));
    app.type("6 940,5", kPersonTyping);
    app.waitUntil([&] { return app.shows("Cash Shortage"); }, "the shortage");
    app.screenshot("count_short");
    darkAndCompact(app, "count_short");
    app.click(find::kind(typeid(ui::EditableText)).inside(find::hint("Actual Cash in Drawer")));
    for (int step = 0; step < 8 && !focusInside(app, "close-session"); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "close-session")) << "Tab never reached the close button";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("z-print")); }, "the Z report");
    app.settle(server);
    const auto closes = server.requestsTo("POST", "/api/pos-sessions/sessions/40/close/");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(json::parse(closes.front().body, nullptr, false).value("closing_cash", json()), 6940.5);
    app.screenshot("z_report");
    // The report of the closed session: its count, its difference and the day's sales as the server has them.
    app.waitUntil([&] { return app.shows("Actual Cash"); }, "the count on the Z report");
    EXPECT_TRUE(app.shows("MK 6 940,50")) << "no count on the report";
    EXPECT_TRUE(app.shows("-MK 10,00")) << "no difference on the report";
    EXPECT_TRUE(app.shows("Closed")) << "the report of a closed session has no closing time";
    EXPECT_TRUE(app.shows(find::key("z-open-new")));
    EXPECT_TRUE(app.shows("MK 8 200,00")) << "the day's sales are not the server's";
    EXPECT_TRUE(app.shows("MK 150,00")) << "the coupon's discount is not on the report";
    EXPECT_TRUE(app.shows("MK 7 700,00")) << "the cash sales are not the server's";
    EXPECT_FALSE(app.shows("MK 6 650,00")) << "the report still holds the figures of the afternoon";
    EXPECT_FALSE(app.shows("MK 650,00")) << "the report still holds the figures of midday";
    darkAndCompact(app, "z_report");

    // The session history lists the day's session with the server's figures.
    app.click(find::text("Session History").first());
    app.waitUntil([&] { return app.shows(find::key("session-40")); }, "the day's session in the history");
    EXPECT_TRUE(app.shows(find::text("Variance: -MK 10,00").inside(find::key("session-40"))));
    EXPECT_TRUE(app.shows(find::text("6").inside(find::key("session-40"))));
    app.screenshot("history");

    // The next day's session, opened from the till.
    app.click(find::text("Z-report").inside(find::key("session-40")));
    app.waitUntil([&] { return app.shows(find::key("z-open-new")); }, "the closed session's report");
    app.reveal(find::key("z-open-new"));
    app.click(find::key("z-open-new"));
    app.waitUntil([&] { return app.shows(find::key("gate-submit")); }, "the gate of the next day");
    app.screenshot("next_day_gate");
    for (int step = 0; step < 40 && !focusInside(app, "gate-opening-cash"); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "gate-opening-cash")) << "Tab never reached the float";
    app.press(GDK_KEY_End);
    for (int i = 0; i < 12; ++i) app.press(GDK_KEY_BackSpace);
    EXPECT_FALSE(app.shows(find::textContaining("on another device"))) << "this till's own close is said to be another device's";
    app.type("1 000", kPersonTyping);
    app.press(GDK_KEY_Return);
    // Refused in the server's words, the float stays for another press.
    app.waitUntil([&] { return app.shows(find::textContaining("Register Front already has an open session.")); },
                  "the refusal in the server's words");
    app.screenshot("next_day_refused");
    EXPECT_EQ(keyedFieldText(app, "gate-opening-cash"), "1 000");
    EXPECT_FALSE(app.shows("Fanta 500ml")) << "the till sells over a refused open";
    app.click(find::key("gate-submit"));
    app.waitUntil([&] { return app.shows("Fanta 500ml"); }, "the next day's session to open");
    app.settle(server);
    app.screenshot("next_day");
    const auto allOpens = server.requestsTo("POST", "/api/pos-sessions/sessions/open/");
    ASSERT_EQ(allOpens.size(), 3u);
    EXPECT_EQ(json::parse(allOpens.back().body, nullptr, false).value("opening_cash", json()), 1000.0);
    // The new session starts with nothing of the day before: its orders and its report are its own.
    app.click(find::key("session-bar-orders"));
    app.waitUntil([&] { return app.shows("S-2024-000041"); }, "the new session's orders");
    app.settle(server);
    EXPECT_EQ(listedOrders(app), 0u) << "the new session lists the day before's sales";
    app.screenshot("next_day_orders");
    app.click(find::text("Z-Report").first());
    app.waitUntil([&] { return app.shows("Session #S-2024-000041"); }, "the new session's report");
    app.settle(server);
    EXPECT_FALSE(app.shows("MK 8 200,00")) << "the new session's report holds the day before's sales";
    EXPECT_TRUE(app.shows("MK 1 000,00")) << "the new session's float is not on its report";
    app.screenshot("next_day_report");
    {
      std::lock_guard lock(day->mutex);
      EXPECT_EQ(day->sales.size(), 6u);
      EXPECT_EQ(day->movements.size(), 1u);
      EXPECT_EQ(day->holds, 1);
    }
  });
}

}  // namespace

namespace {

using namespace app_window;

// Two sales made while the server cannot be reached wait on the device, however often it tries to send
// them, and still wait when the program ends in the middle of the session. Started again with the server
// back, it sends each once, in the order sold, under its own key and in its session; the session's orders
// then list each once.
TEST_F(AppWindowTest, SalesWaitingWhenTheProgramEndsAreSentOnceWhenItStartsAgain) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("view_possession");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    ASSERT_NO_FATAL_FAILURE(enterTheTill(app));
    app.click(find::key("gate-submit"));
    app.waitUntil([&] { return app.shows("Fanta 500ml"); }, "the session to open");
    server.setReachable(false);
    addByKeyboard(app, "Milk");
    sellByKeyboard(app, "1000", "offline_sale_1");
    addByKeyboard(app, "Bread");
    sellByKeyboard(app, "1000", "offline_sale_2");
    app.waitUntil([&] { return app.shows("2 pending"); }, "the two sales to wait on the device");
    // The device keeps trying while the server stays away, more often than a refused sale is tried: the
    // sales still wait, in their order, and none is taken for refused.
    app.waitUntil([&] { return server.droppedCount("POST", "/api/orders/orders/") >= 7; }, "the device to keep trying", 200s);
    app.settle();
    app.screenshot("before_the_end");
    // Between the device's tries (the chip reads "Syncing" during one).
    app.waitUntil([&] { return app.shows("2 pending"); }, "the sales the server never answered to wait still");
    EXPECT_FALSE(app.shows(find::textContaining("failed"))) << "a sale the server never answered is taken for refused";
    EXPECT_TRUE(server.requestsTo("POST", "/api/orders/orders/").empty());
  });
  if (::testing::Test::HasFailure()) return;

  // The program starts again on the same device, the server back and the session still open on it.
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_possession"});
    auto records = std::make_shared<KeyedRecords>();
    auto sold = std::make_shared<std::pair<std::mutex, json>>();
    sold->second = json::array();
    server.route("POST", "/api/orders/orders/", [records, sold](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      std::lock_guard lock(sold->first);
      if (records->take(req)) {
        const int id = 91 + int(sold->second.size());
        sold->second.push_back({{"id", id}, {"order_number", "ORD-00" + std::to_string(id)}, {"status", "completed"},
                                {"payment_status", "paid"}, {"payment_method", "cash"}, {"total", body.value("total", json(0))},
                                {"created_at", "2024-05-01T10:00:00Z"}, {"items", json::array()}});
      }
      return std::pair<int, json>{201, sold->second.back()};
    });
    server.route("GET", "/api/pos-sessions/sessions/40/orders/", [sold](const httplib::Request&) {
      std::lock_guard lock(sold->first);
      json orders = json::array();
      for (const json& order : sold->second) orders.push_back({{"id", order["id"]}, {"order_details", order}});
      return std::pair<int, json>{200, {{"orders", orders}}};
    });
    server.answer("/api/pos-sessions/registers/2/current_session/", AccountServer::tillSession());
    server.answer("/api/pos-sessions/sessions/40/", AccountServer::tillSession());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace never showed";
    app.focusWindow();
    app.resize(1280, 720);
    app.waitUntil([&] { return records->count() == 2; }, "the waiting sales to reach the server", 60s);
    app.waitUntil([&] { return app.shows("Synced"); }, "the chip to read Synced");
    app.settle(server);
    app.screenshot("started_again");
    const auto posts = server.requestsTo("POST", "/api/orders/orders/");
    ASSERT_EQ(posts.size(), 2u) << "a waiting sale was sent more than once";
    const json first = json::parse(posts[0].body, nullptr, false);
    const json second = json::parse(posts[1].body, nullptr, false);
    EXPECT_EQ(first.value("total", json()), 800) << "the sales were not sent in the order sold";
    EXPECT_EQ(second.value("total", json()), 650);
    EXPECT_EQ(first.value("session_id", json()), 40);
    EXPECT_EQ(second.value("session_id", json()), 40);
    EXPECT_NE(posts[0].header("X-Idempotency-Key"), posts[1].header("X-Idempotency-Key"));
    for (const auto& sent : posts) EXPECT_EQ(json::parse(sent.body, nullptr, false).value("client_key", ""), sent.header("X-Idempotency-Key"));

    app.click(find::text("Terminal").last());
    app.waitUntil([&] { return app.shows(find::key("session-bar-orders")); }, "the till with its session");
    app.click(find::key("session-bar-orders"));
    app.waitUntil([&] { return app.shows("Orders in this session") && app.shows(find::textContaining("ORD-0092")); },
                  "the session's orders");
    app.settle(server);
    EXPECT_EQ(listedOrders(app), 2u) << "a sale is listed twice after it was sent";
    app.screenshot("orders_started_again");
  });
}

}  // namespace
