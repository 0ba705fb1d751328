// The sales hub, the sales orders and the quotation page, in a real window (app_window_fixture.hpp).

#include "e2e/app_window_fixture.hpp"

#include <condition_variable>

namespace {

using namespace app_window;

// The business writes its kwacha "MK 1 234,50": a space between thousands and a comma before the decimals.
void answerCommaKwacha(AccountServer& server) {
  server.answer("/api/tenant-config/currencies/get-default/",
                {{"id", 1}, {"iso_code", "MWK"}, {"name", "Kwacha"}, {"symbol", "MK"}, {"decimal_places", 2},
                 {"thousands_separator", " "}, {"decimal_separator", ","}, {"is_default", true}, {"is_active", true}});
}

// The workspace at 1280x720 with sale ORD-610 open on its page, its Invoice action shown.
void openSale610(AppWindow& app) {
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go("/sales/orders/610");
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("ORD-610") && app.shows(find::text("Invoice")); })) << "the sale never showed";
}

// The invoice's action `label` pressed, from under "More" when the bar holds it there.
void pressInvoiceAction(AppWindow& app, const std::string& label) {
  if (!app.shows(find::text(label))) app.click(find::text("More").first());
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text(label)); }, 10s)) << label << " is not offered";
  app.click(find::text(label).first());
}

// The reversal dialog of the invoice shown, asked with `reason` typed and not yet confirmed.
void askToReverse(AppWindow& app, const std::string& reason) {
  ASSERT_NO_FATAL_FAILURE(pressInvoiceAction(app, "Reverse invoice"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("reverse-invoice-reason")); }, 10s)) << "no reversal dialog";
  replaceIn(app, "reverse-invoice-reason", reason);
}

// Page `page` (twenty a page) of the orders `count` down to 1 whose status is `status` (any when empty), as
// the server lists them.
std::pair<int, json> ordersPage(const std::function<json(int)>& orderJson, int count, const std::string& status, int page) {
  json results = json::array();
  for (int n = count; n >= 1; --n) {
    const json order = orderJson(n);
    if (status.empty() || order["status"] == status) results.push_back(order);
  }
  json shown = json::array();
  for (std::size_t i = (page - 1) * 20; i < results.size() && i < static_cast<std::size_t>(page) * 20; ++i) shown.push_back(results[i]);
  return {200, {{"count", results.size()}, {"next", nullptr}, {"results", shown}}};
}

// The sales hub at "/sales/dashboard" over the server's figures of a month: every period asked for, the
// trend's bar tapped for its value inside the card, wide and compact, dark, the custom range picker left
// with Escape, and the keyboard reaching the chips.
TEST_F(AppWindowTest, TheSalesHubInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_salesdashboard", "view_order"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    json trend = json::array();
    for (int day = 1; day <= 31; ++day) {
      trend.push_back({{"label", std::to_string(day) + " Mar"}, {"revenue", 15000 + 900 * (day % 7)}, {"orders", 3 + day % 5}});
    }
    server.answer("/api/orders/sales-dashboard/",
                  {{"range", {{"label", "This month"}, {"start_date", "2026-03-01"}, {"end_date", "2026-03-31"},
                              {"previous_start_date", "2026-02-01"}, {"previous_end_date", "2026-02-28"}}},
                   {"summary", {{"revenue", 612400}, {"orders", 148}, {"average_order_value", 4137.84}, {"items_sold", 402.5}, {"customers", 61}}},
                   {"previous_summary", {{"revenue", 532000}, {"orders", 150}, {"average_order_value", 3546.67}, {"items_sold", 380}, {"customers", 0}}},
                   {"trend_granularity", "day"},
                   {"trend", trend},
                   {"top_products", json::array({{{"product_name", "Rice 5kg"}, {"total_sold", 40}, {"total_revenue", 180000}},
                                                 {{"product_name", "Cooking oil 2l with a long name that is cut"}, {"total_sold", 22.5}, {"total_revenue", 99000}}})},
                   {"top_customers", json::array({{{"customer__first_name", "Ann"}, {"customer__last_name", "Banda"}, {"order_count", 6}, {"total_spent", 54000}}})},
                   {"payment_methods_breakdown", json::array({{{"payment_method", "cash"}, {"order_count", 90}, {"total_amount", 380000}},
                                                              {{"payment_method", "mobile_money"}, {"order_count", 58}, {"total_amount", 232400}}})},
                   {"open_orders", 3},
                   {"invoice_stats", {{"overdue_invoices", 2}, {"total_amount_due", 87500}}}});
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    router->go("/sales/dashboard");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sales & CRM Dashboard") && app.shows("148"); }))
        << "the sales hub never showed";
    EXPECT_TRUE(app.shows("15% vs previous"));
    EXPECT_TRUE(app.shows("New this period"));
    app.screenshot("sales_hub_1280");
    for (const char* period : {"yesterday", "last_7_days", "this_month", "this_year"}) {
      const std::size_t before = server.requestsTo("/api/orders/sales-dashboard/").size();
      app.reveal(find::key(std::string("sales-period-") + period).first());
      app.click(find::key(std::string("sales-period-") + period).first());
      // A reload of the period shown may come in between (a sync's changes refresh the hub): wait for a
      // request of the period pressed, whatever arrives with it.
      const auto askedFor = [&] {
        const auto sent = server.requestsTo("/api/orders/sales-dashboard/");
        for (std::size_t i = before; i < sent.size(); ++i) {
          const auto found = sent[i].params.find("period");
          if (found != sent[i].params.end() && found->second == period) return true;
        }
        return false;
      };
      EXPECT_TRUE(app.spinUntil(askedFor, 5s)) << period;
    }
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("148"); }, 5s));
    app.reveal(find::key("sales-trend-chart").first());
    app.click(find::key("sales-trend-chart").first());
    app.screenshot("sales_hub_trend_tapped");
    app.screenshot("sales_hub_dark_" + app.appearance(true));
    app.appearance(false);
    for (const int width : {700, 420}) {
      app.resize(width, 900);
      EXPECT_TRUE(app.spinUntil([&] { return app.shows("Sales & CRM") && !app.shows("Sales & CRM Dashboard"); }, 5s)) << width;
      app.screenshot("sales_hub_" + std::to_string(width));
    }
    app.resize(1280, 720);
    app.reveal(find::key("sales-period-custom").first());
    app.click(find::key("sales-period-custom").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Choose the dates to show"); }, 5s)) << "no range picker";
    app.screenshot("sales_hub_range_picker");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Choose the dates to show"); }, 5s)) << "Escape left the picker open";
    EXPECT_TRUE(app.shows("Sales & CRM Dashboard"));
    // Keyboard only: Tab reaches the controls, Enter presses one.
    for (int i = 0; i < 6; ++i) app.press(GDK_KEY_Tab);
    app.screenshot("sales_hub_keyboard");
  });
}

// The sales orders from the sidebar against the loopback server: the list with a status filter applied
// from its panel, the second page as it scrolls, a failing server shown with its retry; a part-paid sale
// opened, completed after its question and its receipt previewed; light, dark, compact, keyboard and Escape.
TEST_F(AppWindowTest, TheSalesOrdersAndASaleInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_order", "orders.change_order", "view_invoice"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    struct Shop {
      std::mutex mutex;
      std::string status25 = "pending";
      bool failing = false;
    };
    auto shop = std::make_shared<Shop>();
    const auto orderJson = [shop](int n) {
      const bool open = n == 25;
      json order{{"id", 500 + n}, {"order_number", "SO-" + std::to_string(n)}, {"order_type", n % 3 == 0 ? "delivery" : "takeaway"},
                 {"status", open ? shop->status25 : n % 7 == 0 ? "cancelled" : "completed"},
                 {"payment_status", open ? "partially_paid" : "paid"}, {"payment_method", n % 2 ? "cash" : "mobile_money"},
                 {"subtotal", 1000 * n}, {"total", open ? 12500 : 1000 * n}, {"paid_amount", open ? 5000 : 1000 * n},
                 {"cashier_id", 7}, {"cashier_name", "Ann Banda"},
                 {"created_at", "2026-12-" + std::string(n < 10 ? "0" : "") + std::to_string(n) + "T09:30:00Z"},
                 {"items", json::array({{{"id", n * 10}, {"product_name", "Rice 5kg"}, {"quantity", 2}, {"unit_price", 500 * n},
                                         {"total_price", 1000 * n}},
                                        {{"id", n * 10 + 1}, {"product_name", "Cooking oil"}, {"quantity", 1}, {"unit_price", 0},
                                         {"total_price", 0}}})}};
      if (n % 4 == 0) order["customer"] = {{"id", 90 + n}, {"first_name", "Mercy"}, {"last_name", "Tembo"}, {"phone", "+265 888 222"}};
      return order;
    };
    server.route("GET", "/api/orders/orders/", [shop, orderJson](const httplib::Request& req) {
      std::lock_guard lock(shop->mutex);
      if (shop->failing) return std::pair<int, json>{503, {{"detail", "The order service is resting."}}};
      const int pageNumber = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
      const std::string status = req.has_param("status") ? req.get_param_value("status") : "";
      return ordersPage(orderJson, 25, status, pageNumber);
    });
    server.route("GET", "/api/orders/orders/525/", [shop, orderJson](const httplib::Request&) {
      std::lock_guard lock(shop->mutex);
      return std::pair<int, json>{200, orderJson(25)};
    });
    server.route("POST", "/api/orders/orders/525/update_status/", [shop](const httplib::Request& req) {
      std::lock_guard lock(shop->mutex);
      shop->status25 = json::parse(req.body, nullptr, false).value("status", std::string());
      return std::pair<int, json>{200, {{"ok", true}}};
    });
    server.answer("/api/orders/online-orders/", json::array());

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    const std::string before = router->location();
    app.click(find::text("SALES & CRM"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Orders"); }, 10s)) << "the sales group has no Orders";
    app.reveal(find::text("Orders").last());
    app.click(find::text("Orders").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("SO-25") && app.shows("SO-24"); }, 15s)) << "the list never showed its first page";
    app.screenshot("list_1280");

    // The status waits for "Apply Filters".
    app.click(find::key("sales-orders-filters").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Apply Filters"); }, 10s));
    app.click(find::key("sales-orders-status-pending").first());
    app.screenshot("panel_1280");
    EXPECT_TRUE(app.shows("SO-24")) << "a status reached the list before Apply Filters";
    app.click(find::key("sales-orders-apply").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("SO-25") && !app.shows("SO-24"); }, 10s)) << "the pending filter was not applied";
    app.screenshot("pending_1280");
    app.click(find::key("sales-orders-filters").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Clear All"); }, 10s));
    app.click(find::key("sales-orders-clear").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("SO-24"); }, 10s)) << "Clear All did not bring every order back";

    // Scrolling to the end of the first page brings the second. The list builds only a short way past the
    // cards in view, so the walk reveals, step after step, the built card nearest to the one it goes to: a
    // reload meanwhile (the device coming back online reloads the list at its top) only makes it longer.
    const auto cardOf = [](int n) { return find::key("sales-order-" + std::to_string(500 + n)); };
    const auto walkTo = [&](int target) {
      return app.spinUntil([&] {
        int nearest = 0;
        for (int n = 1; n <= 25; ++n) {
          if (app.shows(cardOf(n)) && (nearest == 0 || std::abs(n - target) < std::abs(nearest - target))) nearest = n;
        }
        if (nearest == 0) return false;
        try {
          app.reveal(cardOf(nearest));
        } catch (const std::runtime_error&) {
          return false;  // the card went with a reload: the next step starts from what is built then
        }
        return nearest == target;
      }, 60s);
    };
    ASSERT_TRUE(walkTo(6)) << "the walk never reached card 6";
    ASSERT_TRUE(walkTo(1)) << "the second page never came";
    app.screenshot("second_page_1280");

    // Dark and compact.
    app.screenshot("list_" + app.appearance(true));
    app.resize(480, 900);
    app.screenshot("list_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);

    // The part-paid sale: completed after its question, then its receipt. The resizes left the list at a
    // scroll offset that depends on how its cards were laid out meanwhile: the walk up starts from there.
    ASSERT_TRUE(walkTo(25)) << "the walk never came back to the first sale";
    app.click(find::key("sales-order-525"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Mark complete") && app.shows("What was sold"); }, 10s)) << "the sale did not open";
    app.screenshot("sale_1280");
    app.click(find::text("Mark complete"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Complete SO-25?"); }, 10s)) << "completing an unpaid sale asked nothing";
    app.screenshot("complete_question");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Complete SO-25?"); }, 10s)) << "Escape did not close the question";
    EXPECT_TRUE(server.requestsTo("/api/orders/orders/525/update_status/").empty());
    app.click(find::text("Mark complete"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("order-ask-confirm")); }, 10s));
    app.click(find::key("order-ask-confirm").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Receipt") && !app.shows("Mark complete"); }, 10s)) << "the sale was not completed";
    EXPECT_EQ(server.requestsTo("/api/orders/orders/525/update_status/").size(), 1u);
    app.screenshot("completed_1280");
    app.click(find::text("Receipt"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("receipt-print")); }, 15s)) << "the receipt preview never showed";
    app.screenshot("receipt_preview");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("receipt-print")); }, 10s)) << "Escape did not close the preview";

    app.appearance(true);
    app.resize(700, 900);
    app.screenshot("sale_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);

    // Keyboard only: Tab moves through the sale without leaving it; Escape goes back to the list.
    for (int step = 0; step < 15; ++step) app.press(GDK_KEY_Tab);
    app.settle();  // the last key's frame drawn: a page left would be gone by now
    EXPECT_TRUE(app.shows("What was sold")) << "tabbing left the sale";
    app.screenshot("sale_keyboard");
    app.click(find::text("What was sold"));
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sales-orders-search")) && !app.shows("What was sold"); }, 10s))
        << "Escape did not lead back to the list";
    app.settle(server);  // the list's own reload on coming back has landed, so the refresh below is a load of its own

    // The server fails: the rows stay and the failure shows with its retry.
    {
      std::lock_guard lock(shop->mutex);
      shop->failing = true;
    }
    // A press while a load runs is lost: the refresh button takes presses again once it has ended.
    ASSERT_TRUE(app.spinUntil([&] { return app.takesTaps(find::key("sales-orders-refresh").first()); }, 15s)) << "the list never stopped loading";
    app.click(find::key("sales-orders-refresh").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("The order service is resting."); }, 15s)) << "the failure was not shown";
    app.screenshot("failed_1280");
    {
      std::lock_guard lock(shop->mutex);
      shop->failing = false;
    }
    app.click(find::key("sales-orders-reload-retry").first());
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("The order service is resting."); }, 10s)) << "the retry did not load";

    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("sales-orders-search")); }, 10s));
  });
}

// The sales orders' second page still on its way when a status filter is applied: the filtered list shows
// at once, and the late second page of the orders before the filter never joins it.
TEST_F(AppWindowTest, AFilterAppliedWhileTheNextPageLoadsShowsOnlyTheFilteredOrders) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_order", "orders.change_order", "view_invoice"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    struct Gate {
      std::mutex mutex;
      std::condition_variable opened;
      bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    const auto orderJson = [](int n) {
      return json{{"id", 500 + n}, {"order_number", "SO-" + std::to_string(n)}, {"order_type", "takeaway"},
                  {"status", n % 7 == 0 ? "cancelled" : "completed"}, {"payment_status", "paid"}, {"payment_method", "cash"},
                  {"subtotal", 1000 * n}, {"total", 1000 * n}, {"paid_amount", 1000 * n}, {"cashier_id", 7}, {"cashier_name", "Ann Banda"},
                  {"created_at", "2026-12-01T09:30:00Z"}, {"items", json::array()}};
    };
    // Forty orders, newest first, twenty a page; the unfiltered second page waits for the gate.
    server.route("GET", "/api/orders/orders/", [gate, orderJson](const httplib::Request& req) {
      const int pageNumber = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
      const std::string status = req.has_param("status") ? req.get_param_value("status") : "";
      if (pageNumber == 2 && status.empty()) {
        std::unique_lock lock(gate->mutex);
        gate->opened.wait_for(lock, 15s, [&] { return gate->open; });
      }
      return ordersPage(orderJson, 40, status, pageNumber);
    });
    server.answer("/api/orders/online-orders/", json::array());
    const auto pagesAsked = [&](const std::string& page) {
      std::size_t asked = 0;
      for (const auto& request : server.requestsTo("GET", "/api/orders/orders/")) {
        const auto found = request.params.find("page");
        if (found != request.params.end() && found->second == page && !request.params.contains("status")) ++asked;
      }
      return asked;
    };

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    app.click(find::text("SALES & CRM"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Orders"); }, 10s)) << "the sales group has no Orders";
    app.reveal(find::text("Orders").last());
    app.click(find::text("Orders").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("SO-40") && app.shows("SO-39"); }, 15s)) << "the list never showed its first page";
    // Down the first page, card by card, until its end asks for the second.
    ASSERT_TRUE(app.spinUntil([&] {
      for (int n = 21; n <= 40; ++n) {
        if (!app.shows(find::key("sales-order-" + std::to_string(500 + n)))) continue;
        try {
          app.reveal(find::key("sales-order-" + std::to_string(500 + n)));
        } catch (const std::runtime_error&) {
          return false;
        }
        break;
      }
      return pagesAsked("2") > 0;
    }, 30s)) << "the end of the first page never asked for the second";
    app.screenshot("loading_more");

    app.click(find::key("sales-orders-filters").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Apply Filters"); }, 10s));
    app.click(find::key("sales-orders-status-cancelled").first());
    app.click(find::key("sales-orders-apply").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("SO-35") && app.shows("SO-7") && !app.shows("SO-40"); }, 10s))
        << "the cancelled orders never showed while the second page was on its way";
    {
      std::lock_guard lock(gate->mutex);
      gate->open = true;
    }
    gate->opened.notify_all();
    app.settle(server);
    EXPECT_TRUE(app.shows("SO-35") && app.shows("SO-28") && app.shows("SO-7"));
    for (const int late : {20, 19, 1}) EXPECT_FALSE(app.shows("SO-" + std::to_string(late))) << "SO-" << late << " of the page before the filter joined the list";
    app.screenshot("filtered");
  });
}

// One quotation opened from the sales operations desk: its actions at 1280, compact and dark, by keyboard;
// accepted while the user works offline it says so and the server records one acceptance once back online;
// a converted product offer shows the customer's selection.
TEST_F(AppWindowTest, TheQuotationPageInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_invoice", "view_salesquotation", "change_salesquotation", "view_customerdeposit", "view_salesexchange",
                            "view_lostsale", "view_order"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    struct Quotes {
      std::mutex mutex;
      std::string status = "sent";
      std::vector<std::string> acceptances;  // the keys of the acceptances received
    };
    auto quotes = std::make_shared<Quotes>();
    auto quote = [quotes] {
      std::lock_guard lock(quotes->mutex);
      return json{{"id", 7}, {"quotation_number", "QUO-7"}, {"status", quotes->status}, {"customer_name", "Ann Banda"},
                  {"customer_email", "ann@example.com"}, {"valid_until", "2027-01-31"}, {"share_url", "https://shop.example.com/q/7"},
                  {"items_data", json::array({{{"product_name", "Cement 50kg"}, {"quantity", 2}, {"unit_price", 40}, {"total_price", 80}},
                                              {{"product_name", "Sand (tonne)"}, {"quantity", 0.5}, {"unit_price", 40}, {"total_price", 20}}})},
                  {"subtotal", 100}, {"discount", 0}, {"tax", 0}, {"total", 100}, {"terms", "Valid for 30 days."}};
    };
    server.route("GET", "/api/orders/quotations/", [quote](const httplib::Request&) {
      return std::pair<int, json>{200, json{{"count", 1}, {"next", nullptr}, {"results", json::array({quote()})}}};
    });
    server.route("GET", "/api/orders/quotations/7/", [quote](const httplib::Request&) { return std::pair<int, json>{200, quote()}; });
    server.route("POST", "/api/orders/quotations/7/accept/", [quotes, quote](const httplib::Request& req) {
      {
        std::lock_guard lock(quotes->mutex);
        quotes->acceptances.push_back(req.get_header_value("X-Idempotency-Key"));
        quotes->status = "accepted";
      }
      return std::pair<int, json>{200, quote()};
    });
    server.answer("/api/orders/quotations/8/",
                  {{"id", 8}, {"quotation_number", "QUO-8"}, {"status", "converted"}, {"is_product_offer", true}, {"converted_order", 900},
                   {"customer_name", "Chisomo"}, {"share_url", "https://shop.example.com/q/8"}});
    server.answer("/api/orders/orders/900/",
                  {{"id", 900}, {"order_number", "ORD-900"}, {"status", "pending"}, {"total", 65},
                   {"items", json::array({{{"id", 1}, {"product_name", "Tea 250g"}, {"quantity", 1.5}, {"unit_price", 30}, {"total_price", 45},
                                           {"notes", "Loose leaf"}},
                                          {{"id", 2}, {"product_name", "Sugar 1kg"}, {"quantity", 1}, {"unit_price", 20}, {"total_price", 20}}})}});
    server.answer("/api/orders/customer-deposits/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/orders/exchanges/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/orders/lost-sales/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.answer("/api/orders/lost-sales/summary/", {{"total", 0}});
    server.answer("/api/orders/invoices/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    const std::string before = router->location();
    router->go("/sales/operations");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("QUO-7"); })) << "the desk never showed the quotation";
    app.reveal(find::text("QUO-7").first());  // below the fold at 720
    app.click(find::text("QUO-7").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Line items") && app.shows("Reject"); })) << "the quotation page never showed";
    EXPECT_EQ(router->location(), "/sales/quotations/7");
    app.screenshot("sent_1280");
    darkAndCompact(app, "sent");

    // Keyboard only: Tab moves through the page without leaving it. The accept dialog is left by its
    // "Cancel" (a tap outside or Escape keeps what was typed in it), and nothing is sent.
    for (int step = 0; step < 12; ++step) app.press(GDK_KEY_Tab);
    app.settle();  // the last key's frame drawn: a page left would be gone by now
    EXPECT_TRUE(app.shows("Line items")) << "tabbing through the page left it";
    app.screenshot("keyboard");
    app.click(find::key("quotation-accept"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Accept quotation"); }, 5s)) << "no accept dialog";
    app.screenshot("accept_dialog");
    app.click(find::text("Cancel").last());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Accept quotation"); }, 5s)) << "Cancel did not close the dialog";
    EXPECT_TRUE(server.requestsTo("/api/orders/quotations/7/accept/").empty());

    // Offline by the user's choice, the acceptance waits on the device.
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Synced"));
    app.click(find::key("quotation-accept"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Accept quotation"); }, 5s)) << "no accept dialog offline";
    app.click(find::text("Accept").last());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Quotation accepted — pending sync"); }, 10s)) << "the acceptance was not queued";
    app.screenshot("accepted_offline");
    EXPECT_TRUE(server.requestsTo("/api/orders/quotations/7/accept/").empty());

    // Back online the acceptance is sent once; read again, the quotation offers its conversions.
    ASSERT_NO_FATAL_FAILURE(workOffline(app, "Offline (Manual)"));
    ASSERT_TRUE(app.spinUntil([&] { return !server.requestsTo("/api/orders/quotations/7/accept/").empty(); }, 20s))
        << "the acceptance never synced";
    app.waitUntil(
        [&] {
          std::lock_guard lock(quotes->mutex);
          return !quotes->acceptances.empty();
        },
        "the server to take the acceptance");
    app.settle(server);  // a second send of the acceptance would have reached the server
    {
      std::lock_guard lock(quotes->mutex);
      ASSERT_EQ(quotes->acceptances.size(), 1u);
      EXPECT_FALSE(quotes->acceptances[0].empty()) << "the acceptance went without its key";
    }
    router->go("/sales/operations");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("QUO-7"); })) << "the desk never came back";
    async::spawn(router->push("/sales/quotations/7"), "quotation");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Convert to invoice"); })) << "the accepted quotation offers no conversion";
    app.screenshot("accepted_1280");
    app.click(find::key("quotation-convert-invoice"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("convert-days")); }, 5s)) << "no convert dialog";
    app.screenshot("convert_dialog");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("convert-days")); }, 5s)) << "Escape did not close the convert dialog";
    EXPECT_TRUE(server.requestsTo("/api/orders/quotations/7/convert-to-invoice/").empty());

    // A converted product offer shows what the customer chose.
    async::spawn(router->push("/sales/quotations/8"), "product offer");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Customer selection") && app.shows("Tea 250g"); })) << "no customer selection";
    EXPECT_TRUE(app.shows("Open customer order"));
    app.screenshot("selection_1280");
    darkAndCompact(app, "selection");

    router->go(before);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Customer selection"); }, 10s)) << "leaving the page did not leave it";
  });
}

// An invoice at 420 wide, light and dark: its tab strip shows an arrow where tabs lie beyond its edge, the
// arrow brings the last tab ("History") into view, and Tab reaches it there too.
TEST_F(AppWindowTest, AnInvoicesTabsAreReachableAndShownSoAtACompactWidth) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_invoice"});
    const json invoice{{"id", 61}, {"invoice_number", "INV-61"}, {"order_number", "ORD-610"}, {"customer_name", "Chikondi Phiri"},
                       {"invoice_date", "2026-12-01T10:00:00Z"}, {"due_date", "2027-01-31T10:00:00Z"}, {"subtotal", 2000},
                       {"total_amount", 2000}, {"amount_paid", 0}, {"amount_due", 2000}, {"status", "sent"}, {"payments", json::array()},
                       {"items_data", json::array({{{"id", 1}, {"product_name", "Cement 50kg"}, {"quantity", 2}, {"unit_price", 1000}, {"total", 2000}}})}};
    server.answer("/api/orders/invoices/61/", invoice);
    server.answer("/api/orders/invoices/", {{"count", 1}, {"next", nullptr}, {"results", json::array({invoice})}});
    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(420, 720);
    appRouterOf(app).go("/sales/invoices/61");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("INV-61") && app.shows("Items"); })) << "the invoice never showed";
    app.settle();
    app.screenshot("invoice_tabs_420");
    app.appearance(true);
    app.screenshot("invoice_tabs_420_dark");
    app.appearance(false);
    const Finder strip = find::key("invoice-tabs");
    ASSERT_FALSE(shownInStrip(app, strip, "History")) << "the strip no longer overflows at 420: the case proves nothing";
    ASSERT_TRUE(app.shows(find::icon("chevron_right").inside(strip))) << "nothing shows there are more tabs";
    app.click(find::icon("chevron_right").inside(strip));
    EXPECT_TRUE(app.spinUntil([&] { return shownInStrip(app, strip, "History"); }, 5s)) << "the arrow did not bring History into view";
    app.screenshot("invoice_tabs_420_scrolled");
    EXPECT_TRUE(app.shows(find::icon("chevron_left").inside(strip))) << "nothing shows there are tabs before";
  });
}

// One invoice paid in parts in a business that writes "1 234,5": the dialog left with Escape sends nothing,
// more than is owed is refused, a payment whose answer is lost is said inside the dialog with its amount
// kept and booked once when saved again under its key; a payment the server refuses (another device took a
// payment meanwhile) says why, keeps the amount, reads the invoice again and, corrected, goes under a new
// key; the last one pays it in full. Light, dark and compact.
TEST_F(AppWindowTest, AnInvoicePaidInPartsInABusinessThatWritesDecimalsWithAComma) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_invoice", "payments.add_payment", "orders.change_invoice"});
    answerCommaKwacha(server);
    server.answer("/api/tenant-config/payment-methods/",
                  json::array({{{"id", 3}, {"name", "Till cash"}, {"method_type", "cash"}, {"is_active", true}},
                               {{"id", 4}, {"name", "Airtel money"}, {"method_type", "mobile_money"}, {"is_active", true}}}));
    struct Book {
      std::mutex mutex;
      double due = 2500;
      std::set<std::string> keys;  // the payments booked, by client key
      json payments = json::array();
      bool refuse = false;
    };
    auto book = std::make_shared<Book>();
    auto invoice = [book] {
      const double paid = 2500 - book->due;
      return json{{"id", 61}, {"invoice_number", "INV-61"}, {"order_number", "ORD-610"}, {"customer_name", "Chikondi Phiri"},
                  {"customer_id", 5}, {"invoice_date", "2026-12-01T10:00:00Z"}, {"due_date", "2027-01-31T10:00:00Z"},
                  {"subtotal", 2300}, {"discount_amount", 100}, {"tax_amount", 300}, {"total_amount", 2500}, {"amount_paid", paid},
                  {"amount_due", book->due}, {"currency", "MWK"},
                  {"status", book->due <= 0 ? "paid" : paid > 0 ? "partially_paid" : "sent"}, {"payments", book->payments},
                  {"items_data", json::array({{{"id", 1}, {"product_name", "Cement 50kg"}, {"quantity", 2}, {"unit_price", 1000}, {"total", 2000}},
                                         {{"id", 2}, {"product_name", "Sand (tonne)"}, {"quantity", 0.5}, {"unit_price", 600},
                                          {"discount", 100}, {"total", 200}}})}};
    };
    server.route("GET", "/api/orders/invoices/61/", [book, invoice](const httplib::Request&) {
      std::lock_guard lock(book->mutex);
      return std::pair<int, json>{200, invoice()};
    });
    server.route("GET", "/api/orders/invoices/", [book, invoice](const httplib::Request&) {
      std::lock_guard lock(book->mutex);
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({invoice()})}}};
    });
    // The server books a payment once per client key.
    auto take = [book](const httplib::Request& request) {
      const json body = json::parse(request.body, nullptr, false);
      const std::string key = body.value("client_key", "");
      std::lock_guard lock(book->mutex);
      if (book->refuse || key.empty() || !book->keys.insert(key).second) return;
      const double amount = std::stod(body.value("amount", "0"));
      book->due -= amount;
      book->payments.push_back({{"id", 900 + static_cast<int>(book->keys.size())}, {"amount", amount}, {"status", "completed"},
                                {"paid_on", body.value("paid_on", "")}, {"payment_method_name", body.value("payment_method_name", "")}});
    };
    server.route("POST", "/api/orders/invoices/61/mark_as_paid/", [book, invoice, take](const httplib::Request& request) {
      take(request);
      std::lock_guard lock(book->mutex);
      if (book->refuse) return std::pair<int, json>{409, {{"detail", "This invoice was changed on another device. Check its balance."}}};
      return std::pair<int, json>{200, invoice()};
    });
    const auto payments = [&] { return server.requestsTo("POST", "/api/orders/invoices/61/mark_as_paid/"); };
    const auto booked = [book] {
      std::lock_guard lock(book->mutex);
      return book->keys.size();
    };

    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/sales/invoices/61");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("INV-61") && app.shows("Record payment"); })) << "the invoice never showed";
    EXPECT_TRUE(app.shows(find::textContaining("2 500,00"))) << "the total is not written as the business writes it";
    EXPECT_TRUE(app.shows("Sand (tonne)")) << "the invoice's lines do not show";
    EXPECT_TRUE(app.shows("0,5 x MK 600,00 - discount MK 100,00")) << "half a tonne is not written as the business writes it";
    app.screenshot("invoice_1280");
    darkAndCompact(app, "invoice");

    const auto openDialog = [&] {
      app.click(find::text("Record payment").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("invoice-payment-amount")); }, 10s)) << "no payment dialog";
    };
    ASSERT_NO_FATAL_FAILURE(openDialog());
    EXPECT_EQ(keyedFieldText(app, "invoice-payment-amount"), "2500,00");
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("invoice-payment-amount")); }, 5s)) << "Escape left the dialog open";
    app.settle(server);
    EXPECT_TRUE(payments().empty()) << "Escape sent a payment";

    // More than is owed is refused in the dialog; a part payment typed as the business writes it is lost on
    // its way back: the invoice read again lists it, so the dialog closes as booked, once.
    ASSERT_NO_FATAL_FAILURE(openDialog());
    replaceIn(app, "invoice-payment-amount", "3 000");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("More than is owed"); }, 5s)) << "an overpayment was not refused";
    EXPECT_FALSE(app.takesTaps(find::key("invoice-payment-save").first())) << "an overpayment may be saved";
    replaceIn(app, "invoice-payment-amount", "1 234,5");
    app.screenshot("payment_dialog");
    server.loseAnswers("POST", "/api/orders/invoices/61/mark_as_paid/", take);
    app.click(find::key("invoice-payment-save").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("invoice-payment-amount")); }, 15s))
        << "the payment found on the invoice read again was offered again";
    server.keepAnswers("POST", "/api/orders/invoices/61/mark_as_paid/");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("1 265,50")); }, 10s)) << "the balance due was not read again";
    app.settle(server);
    ASSERT_EQ(payments().size(), 1u);
    EXPECT_EQ(json::parse(payments()[0].body).value("amount", ""), "1234.50");
    EXPECT_EQ(booked(), 1u) << "the payment whose answer was lost was booked twice";
    app.screenshot("part_paid_1280");

    // Another device took a payment meanwhile and the server refuses this one (a 409): the refusal is said
    // with the amount kept, the invoice behind is read again and shows what is owed now, and the corrected
    // payment is a write of its own.
    ASSERT_NO_FATAL_FAILURE(openDialog());
    EXPECT_EQ(keyedFieldText(app, "invoice-payment-amount"), "1265,50");
    {
      std::lock_guard lock(book->mutex);
      book->refuse = true;
      book->due -= 265.5;
      book->payments.push_back({{"id", 950}, {"amount", 265.5}, {"status", "completed"}, {"paid_on", "2027-01-02"}});
    }
    replaceIn(app, "invoice-payment-amount", "1 265,5");
    app.click(find::key("invoice-payment-save").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("changed on another device")); }, 15s)) << "the refusal was not said";
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("MK 1 000,00"); }, 10s)) << "the invoice behind was not read again";
    app.settle(server);
    EXPECT_EQ(keyedFieldText(app, "invoice-payment-amount"), "1 265,5");
    app.screenshot("payment_refused");
    {
      std::lock_guard lock(book->mutex);
      book->refuse = false;
    }
    // By keyboard, Enter in the reference records the payment as its button does, and sends nothing while
    // the amount is more than is owed.
    replaceIn(app, "invoice-payment-amount", "3 000");
    tabToAndEnter(app, "invoice-payment-reference", 10);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("More than is owed"); }, 5s)) << "an overpayment was not refused";
    app.settle(server);
    EXPECT_EQ(payments().size(), 2u) << "Enter sent an overpayment";
    replaceIn(app, "invoice-payment-amount", "1 000");
    tabToAndEnter(app, "invoice-payment-reference", 10);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Payment recorded - invoice fully paid"); }, 15s)) << "the last payment was not recorded";
    app.settle(server);
    ASSERT_EQ(payments().size(), 3u);
    EXPECT_NE(payments()[2].header("X-Idempotency-Key"), payments()[1].header("X-Idempotency-Key"))
        << "a payment corrected after a refusal went under the refused one's key";
    EXPECT_EQ(booked(), 2u);
    EXPECT_FALSE(app.shows(find::text("Record payment"))) << "a paid invoice offers another payment";
    app.screenshot("paid_payments_1280");
    darkAndCompact(app, "paid");
  });
}

// A completed sale invoiced from its page while answers go astray: a 503 and then a lost answer each say the
// invoice may have been made and read the sale again, pressing again goes under the same key, and the
// server makes one invoice, which opens with the sale's total owed.
TEST_F(AppWindowTest, ASaleInvoicedWhileAnswersGoAstrayMakesOneInvoice) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_order", "orders.change_order", "view_invoice", "orders.add_invoice"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const json order{{"id", 610}, {"order_number", "ORD-610"}, {"order_type", "delivery"}, {"status", "completed"},
                     {"payment_status", "pending"}, {"payment_method", "cash"}, {"subtotal", 2500}, {"total", 2500}, {"paid_amount", 0},
                     {"customer", {{"id", 5}, {"first_name", "Chikondi"}, {"last_name", "Phiri"}}},
                     {"created_at", "2027-01-02T09:30:00Z"},
                     {"items", json::array({{{"id", 1}, {"product_name", "Cement 50kg"}, {"quantity", 2}, {"unit_price", 1000}, {"total_price", 2000}},
                                            {{"id", 2}, {"product_name", "Sand (tonne)"}, {"quantity", 1}, {"unit_price", 500}, {"total_price", 500}}})}};
    const json invoice{{"id", 61}, {"invoice_number", "INV-61"}, {"order_number", "ORD-610"}, {"customer_name", "Chikondi Phiri"},
                       {"customer_id", 5}, {"invoice_date", "2027-01-02T10:00:00Z"}, {"due_date", "2027-02-01T10:00:00Z"},
                       {"subtotal", 2500}, {"total_amount", 2500}, {"amount_paid", 0}, {"amount_due", 2500}, {"status", "sent"},
                       {"payments", json::array()}, {"items_data", order["items"]}};
    struct Books {
      std::mutex mutex;
      std::set<std::string> made;  // the invoices made, by key
      bool resting = true;
      bool held = true;  // the first answer waits until the test lets it go
      std::condition_variable release;
    };
    auto books = std::make_shared<Books>();
    server.answer("/api/orders/orders/610/", order);
    server.answer("/api/orders/invoices/61/", invoice);
    server.answer("/api/orders/invoices/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    auto take = [books](const httplib::Request& request) {
      std::lock_guard lock(books->mutex);
      books->made.insert(request.get_header_value("X-Idempotency-Key"));
    };
    server.route("POST", "/api/orders/invoices/create_from_order/", [books, take, invoice](const httplib::Request& request) {
      {
        std::unique_lock lock(books->mutex);
        books->release.wait_for(lock, 20s, [&] { return !books->held; });
        if (books->resting) return std::pair<int, json>{503, {{"detail", "The invoice service is resting."}}};
      }
      take(request);
      return std::pair<int, json>{201, invoice};
    });
    const auto sends = [&] { return server.requestsTo("POST", "/api/orders/invoices/create_from_order/"); };
    const auto reads = [&] { return server.requestsTo("GET", "/api/orders/orders/610/").size(); };

    ASSERT_NO_FATAL_FAILURE(openSale610(app));
    ui::AppRouter& router = appRouterOf(app);
    app.screenshot("sale_1280");
    darkAndCompact(app, "sale");

    // A 503: nothing made, but the page cannot know; a second press while it runs is ignored.
    std::size_t before = reads();
    app.click(find::text("Invoice").first());
    ASSERT_TRUE(app.spinUntil([&] { return sends().size() == 1; }, 10s)) << "the invoice was not asked for";
    app.click(find::text("Invoice").first());
    app.settle();
    {
      std::lock_guard lock(books->mutex);
      books->held = false;
    }
    books->release.notify_all();
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, 15s)) << "the 503 was not said";
    EXPECT_TRUE(app.spinUntil([&] { return reads() > before; }, 10s)) << "the sale was not read again";
    app.settle(server);
    ASSERT_EQ(sends().size(), 1u) << "a second press while the invoice was being made sent again";
    app.screenshot("invoice_503");

    // The server makes the invoice and the answer is lost.
    {
      std::lock_guard lock(books->mutex);
      books->resting = false;
    }
    server.loseAnswers("POST", "/api/orders/invoices/create_from_order/", take);
    before = reads();
    app.click(find::text("Invoice").first());
    ASSERT_TRUE(app.spinUntil([&] { return sends().size() == 2; }, 15s));
    EXPECT_TRUE(app.spinUntil([&] { return reads() > before; }, 15s)) << "the lost answer did not read the sale again";
    app.settle(server);
    EXPECT_EQ(router.location(), "/sales/orders/610");

    server.keepAnswers("POST", "/api/orders/invoices/create_from_order/");
    app.click(find::text("Invoice").first());
    ASSERT_TRUE(app.spinUntil([&] { return router.location() == "/sales/invoices/61" && app.shows("INV-61"); }, 15s))
        << "the invoice made did not open";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Record payment"); }, 10s));
    EXPECT_TRUE(app.shows(find::textContaining("2,500.00")));
    app.settle(server);
    ASSERT_EQ(sends().size(), 3u);
    for (const auto& sent : sends()) {
      EXPECT_EQ(sent.header("X-Idempotency-Key"), sends()[0].header("X-Idempotency-Key")) << "a retry went under another key";
      EXPECT_EQ(json::parse(sent.body, nullptr, false).value("order_id", 0), 610);
    }
    std::lock_guard lock(books->mutex);
    EXPECT_EQ(books->made.size(), 1u) << "the sale was invoiced twice";
    app.screenshot("invoiced_1280");
  });
}

// One invoice, one sale and one quotation, each open on its page when the business is switched from inside
// it and after signing out: the same number in the other business is that business's record, and none of
// the business left shows.
TEST_F(AppWindowTest, AnInvoiceASaleAndAQuotationSwitchedAwayFromShowNothingOfTheBusinessLeft) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_invoice", "payments.add_payment", "view_order", "view_salesquotation"});
    const auto acme = [](const httplib::Request& request) { return request.get_header_value("X-Tenant-Schema") == "acme"; };
    server.route("GET", "/api/orders/invoices/41/", [acme](const httplib::Request& request) {
      return std::pair<int, json>{200, {{"id", 41}, {"invoice_number", "INV-41"}, {"status", "sent"},
                                        {"customer_name", acme(request) ? "Ann Phiri" : "Bo Tembo"}, {"total_amount", 100},
                                        {"amount_due", 100}, {"amount_paid", 0}, {"invoice_date", "2026-12-01"}, {"due_date", "2026-12-31"}}};
    });
    server.route("GET", "/api/orders/orders/41/", [acme](const httplib::Request& request) {
      const std::string first = acme(request) ? "Ann" : "Bo";
      return std::pair<int, json>{200, {{"id", 41}, {"order_number", "ORD-41"}, {"status", "completed"}, {"total", 100},
                                        {"paid_amount", 100}, {"created_at", "2026-12-01T09:00:00Z"},
                                        {"customer", {{"id", 5}, {"first_name", first}, {"last_name", acme(request) ? "Phiri" : "Tembo"}}},
                                        {"items", json::array()}}};
    });
    server.route("GET", "/api/orders/quotations/41/", [acme](const httplib::Request& request) {
      return std::pair<int, json>{200, {{"id", 41}, {"quotation_number", "QUO-41"}, {"status", "sent"},
                                        {"customer_name", acme(request) ? "Ann Phiri" : "Bo Tembo"}, {"total", 100},
                                        {"items_data", json::array()}}};
    });
    ASSERT_NO_FATAL_FAILURE(switchAwayAndSignOut(app, server, "/sales/invoices/41", "invoice", "Ann Phiri", "Bo Tembo"));
    for (const auto& [route, page] : {std::pair{"/sales/orders/41", "sale"}, std::pair{"/sales/quotations/41", "quotation"}}) {
      chooseFromAccountMenu(app, "Log out");
      ASSERT_TRUE(app.waitFor(kSignIn));
      ASSERT_NO_FATAL_FAILURE(switchAwayAndSignOut(app, server, route, page, "Ann Phiri", "Bo Tembo"));
    }
  });
}

// After the customer returned one damaged item, the paid invoice in a business that writes "1 234,5" lists
// its credit note with the returned amount and owes nothing; the credit note opens from it, offers no
// payment and its own figures are those of the return; back on the invoice and on the customer's invoices
// nothing is said to be owed. Light, dark and compact.
TEST_F(AppWindowTest, APaidInvoiceWithTheCreditNoteOfAReturnedItemOwesNothing) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_invoice", "payments.add_payment", "orders.change_invoice"});
    answerCommaKwacha(server);
    const json cement{{"id", 1}, {"product_name", "Cement 50kg"}, {"quantity", 2}, {"unit_price", 1000}, {"total", 2000}};
    const json invoice{{"id", 61}, {"invoice_number", "INV-61"}, {"order_number", "ORD-610"}, {"customer_name", "Chikondi Phiri"},
                       {"customer_id", 5}, {"invoice_date", "2026-12-01T10:00:00Z"}, {"due_date", "2027-01-31T10:00:00Z"},
                       {"subtotal", 2500}, {"total_amount", 2500}, {"amount_paid", 2500}, {"amount_due", 0}, {"currency", "MWK"},
                       {"status", "paid"},
                       {"payments", json::array({{{"id", 901}, {"amount", 1234.5}, {"status", "completed"}, {"paid_on", "2027-01-02"}},
                                                 {{"id", 902}, {"amount", 1265.5}, {"status", "completed"}, {"paid_on", "2027-01-03"}}})},
                       {"credit_notes", json::array({{{"id", 62}, {"invoice_number", "CN-62"}, {"invoice_date", "2027-01-03T09:00:00Z"},
                                                      {"total_amount", 1000}, {"notes", "One bag returned damaged"}}})},
                       {"items_data", json::array({cement, {{"id", 2}, {"product_name", "Sand (tonne)"}, {"quantity", 1}, {"unit_price", 500},
                                                            {"total", 500}}})}};
    const json credit{{"id", 62}, {"invoice_number", "CN-62"}, {"customer_name", "Chikondi Phiri"}, {"customer_id", 5},
                      {"invoice_date", "2027-01-03T09:00:00Z"}, {"subtotal", 1000}, {"total_amount", 1000}, {"amount_paid", 0},
                      {"amount_due", 0}, {"currency", "MWK"}, {"status", "credit_note"}, {"credit_note_for", 61},
                      {"payments", json::array()},
                      {"items_data", json::array({{{"id", 3}, {"product_name", "Cement 50kg"}, {"quantity", 1}, {"unit_price", 1000},
                                                   {"total", 1000}}})}};
    server.answer("/api/orders/invoices/61/", invoice);
    server.answer("/api/orders/invoices/62/", credit);
    server.answer("/api/orders/invoices/", {{"count", 2}, {"next", nullptr}, {"results", json::array({credit, invoice})}});

    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter& router = appRouterOf(app);
    router.go("/customers/5/invoices");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("INV-61") && app.shows("CN-62"); })) << "the customer's invoices never showed";
    app.screenshot("customer_invoices_1280");
    darkAndCompact(app, "customer_invoices");

    async::spawn(router.push("/sales/invoices/61"), "invoice");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Chikondi Phiri") && app.shows("Payments"); })) << "the invoice never showed";
    EXPECT_FALSE(app.shows(find::text("Record payment"))) << "a paid invoice offers another payment";
    EXPECT_TRUE(app.shows("2 payments"));
    app.click(find::text("Payments").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Credit notes"); }, 5s)) << "the invoice does not list its credit note";
    EXPECT_TRUE(app.shows("CN-62 - MK 1 000,00")) << "the credit note's amount is not that of the returned bag";
    EXPECT_TRUE(app.shows(find::textContaining("MK 1 234,50")) && app.shows(find::textContaining("MK 1 265,50")));
    app.screenshot("paid_with_credit_note_1280");
    darkAndCompact(app, "paid_with_credit_note");

    app.reveal(find::key("invoice-credit-note-62"));
    app.click(find::key("invoice-credit-note-62"));
    ASSERT_TRUE(app.spinUntil([&] { return router.location() == "/sales/invoices/62" && app.shows("Credit Note"); }, 10s))
        << "the credit note did not open";
    EXPECT_FALSE(app.shows(find::text("Record payment"))) << "a credit note offers a payment";
    EXPECT_TRUE(app.shows(find::textContaining("MK 1 000,00")));
    app.screenshot("credit_note_1280");
    darkAndCompact(app, "credit_note");

    router.pop();
    ASSERT_TRUE(app.spinUntil([&] { return router.location() == "/sales/invoices/61"; }, 10s)) << "Back did not lead to the invoice";
    router.pop();
    ASSERT_TRUE(app.spinUntil([&] { return router.location() == "/customers/5/invoices" && app.shows("CN-62"); }, 10s))
        << "Back did not lead to the customer's invoices";
    EXPECT_TRUE(server.requestsTo("POST", "/api/orders/invoices/61/mark_as_paid/").empty());
  });
}

// The invoices list keeps the invoices it read on the device, per business: switched away from inside it
// and signed out, none of the business left shows.
TEST_F(AppWindowTest, TheInvoicesListSwitchedAwayFromOrSignedOutOfShowsNoInvoiceOfTheBusinessLeft) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_invoice", "payments.add_payment"});
    server.route("GET", "/api/orders/invoices/", [](const httplib::Request& request) {
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      const json one{{"id", acme ? 41 : 42}, {"invoice_number", acme ? "INV-ACME-41" : "INV-SHOP-42"}, {"status", "sent"},
                     {"customer_name", acme ? "Ann Phiri" : "Bo Tembo"}, {"total_amount", 100}, {"amount_due", 100},
                     {"amount_paid", 0}, {"invoice_date", "2026-12-01"}, {"due_date", "2026-12-31"}};
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({one})}}};
    });
    switchAwayAndSignOut(app, server, "/sales/invoices", "invoices", "INV-ACME-41", "INV-SHOP-42");
  });
}

}  // namespace

// A representative converts an accepted quotation of 1 234,50 (three lines, one discounted) into an order
// in a business that writes decimals with a comma, paid in full with the amount typed as the business
// writes it. The server refuses it first with its own words (the dialog keeps what was typed), then rests
// (503: the house sentence, the quotation read again, the key kept), then records it and loses the answer:
// every attempt goes under the one key and the server holds one order. A second quotation already converted
// elsewhere is refused with a 409: its dialog says so and the page, read again, shows it converted. The
// dialog is left with Escape, and reached and worked through by keyboard at 420 wide in the dark.
TEST_F(AppWindowTest, AQuotationConvertedWhileAnswersGoAstrayMakesOneOrder) {
  std::vector<std::string> rights = AccountServer::kRights;
  for (const char* right : {"view_invoice", "view_salesquotation", "change_salesquotation", "view_order", "add_order"}) {
    rights.push_back(right);
  }
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    answerCommaKwacha(server);
    struct Books {
      std::mutex mutex;
      std::map<int, std::string> status{{7, "accepted"}, {9, "converted"}};
      std::set<std::string> made;  // the orders made, by key
      int phase = 0;               // 0: refused with its own words, 1: resting, 2: recorded
    };
    auto books = std::make_shared<Books>();
    auto quote = [books](int id) {
      std::lock_guard lock(books->mutex);
      json q{{"id", id}, {"quotation_number", "QUO-" + std::to_string(id)}, {"status", books->status[id]},
             {"customer_name", "Chikondi Phiri"}, {"customer_email", "chikondi@example.com"}, {"valid_until", "2027-01-31"},
             {"items_data", json::array({{{"product_name", "Cement 50kg"}, {"quantity", 2}, {"unit_price", 400}, {"discount", 40},
                                          {"total_price", 760}},
                                         {{"product_name", "Sand (tonne)"}, {"quantity", 1}, {"unit_price", 274.5}, {"total_price", 274.5}},
                                         {{"product_name", "Delivery"}, {"quantity", 1}, {"unit_price", 200}, {"total_price", 200}}})},
             {"subtotal", 1274.5}, {"discount", 40}, {"tax", 0}, {"total", 1234.5}};
      if (books->status[id] == "converted") q["converted_order"] = 900 + id;
      return q;
    };
    for (int id : {7, 9}) {
      server.route("GET", "/api/orders/quotations/" + std::to_string(id) + "/",
                   [quote, id](const httplib::Request&) { return std::pair<int, json>{200, quote(id)}; });
    }
    server.answer("/api/orders/invoices/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    auto take = [books](const httplib::Request& request) {
      std::lock_guard lock(books->mutex);
      books->made.insert(request.get_header_value("X-Idempotency-Key"));
      books->status[7] = "converted";
    };
    const json order{{"id", 907}, {"order_number", "ORD-907"}, {"status", "pending"}, {"total", 1234.5}};
    server.route("POST", "/api/orders/quotations/7/convert-to-order/", [books, take, order](const httplib::Request& request) {
      {
        std::lock_guard lock(books->mutex);
        if (books->phase == 0) return std::pair<int, json>{422, {{"paid_amount", json::array({"The customer's credit is on hold."})}}};
        if (books->phase == 1) return std::pair<int, json>{503, {{"detail", "The order service is resting."}}};
      }
      take(request);
      return std::pair<int, json>{201, order};
    });
    server.route("POST", "/api/orders/quotations/9/convert-to-order/", [](const httplib::Request&) {
      return std::pair<int, json>{409, {{"detail", "This quotation was converted by someone else."}}};
    });
    const auto sends = [&] { return server.requestsTo("POST", "/api/orders/quotations/7/convert-to-order/"); };
    const auto reads = [&] { return server.requestsTo("GET", "/api/orders/quotations/7/").size(); };

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter& router = appRouterOf(app);
    async::spawn(router.push("/sales/quotations/7"), "quotation");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Convert to order"); })) << "the accepted quotation offers no conversion";
    EXPECT_TRUE(app.shows(find::textContaining("1 234,50"))) << "the total is not written as the business writes it";
    app.screenshot("accepted_1280");
    darkAndCompact(app, "accepted");

    // Escape leaves the dialog and sends nothing.
    app.click(find::key("quotation-convert-order"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("convert-amount")); }, 5s)) << "no convert dialog";
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("convert-amount")); }, 5s)) << "Escape did not close the dialog";
    EXPECT_TRUE(sends().empty());

    // By keyboard at 420 in the dark: the dialog opens from its button and Tab reaches each of its controls.
    app.appearance(true);
    app.resize(420, 820);
    app.settle();
    tabUntil(app, "quotation-convert-order", 40);
    ASSERT_TRUE(focusInside(app, "quotation-convert-order")) << "Tab never reached the conversion at 420";
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("convert-amount")); }, 5s)) << "Enter opened no convert dialog at 420";
    app.screenshot("convert_compact_dark");
    for (const char* control : {"convert-method", "convert-notes", "convert-cancel", "convert-submit"}) {
      const auto passed = tabUntil(app, control, 12);
      EXPECT_TRUE(focusInside(app, control)) << "Tab never reached " << control << " (last: " << (passed.empty() ? "" : passed.back()) << ")";
    }
    // The keys go to the field Tab reaches: the amount first (around from the last button), then the notes.
    tabUntil(app, "convert-amount", 12);
    ASSERT_TRUE(focusInside(app, "convert-amount"));
    app.press(GDK_KEY_End);
    app.press(GDK_KEY_BackSpace);
    app.type("1 234,50", kPersonTyping);
    tabUntil(app, "convert-notes", 6);
    ASSERT_TRUE(focusInside(app, "convert-notes"));
    app.type("Paid in full", kPersonTyping);
    app.screenshot("convert_typed_compact_dark");

    // Refused with its own words: said in the dialog, what was typed kept.
    app.click(find::key("convert-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("credit is on hold")); }, 10s)) << "the refusal was not said";
    app.settle(server);
    EXPECT_EQ(keyedFieldText(app, "convert-amount"), "1 234,50");
    EXPECT_EQ(keyedFieldText(app, "convert-notes"), "Paid in full");
    ASSERT_EQ(sends().size(), 1u);
    EXPECT_EQ(json::parse(sends()[0].body, nullptr, false).value("paid_amount", 0.0), 1234.5);
    app.screenshot("refused_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.settle();

    // Resting: the house sentence in the dialog, the input kept, the quotation read again.
    {
      std::lock_guard lock(books->mutex);
      books->phase = 1;
    }
    std::size_t before = reads();
    app.click(find::key("convert-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); }, 10s))
        << "the 503 was not said";
    EXPECT_TRUE(app.spinUntil([&] { return reads() > before; }, 10s)) << "the quotation was not read again";
    app.settle(server);
    EXPECT_EQ(keyedFieldText(app, "convert-amount"), "1 234,50");
    app.screenshot("resting_1280");

    // Recorded, and the answer lost: one order, every attempt under the first key that reached the server.
    {
      std::lock_guard lock(books->mutex);
      books->phase = 2;
    }
    server.loseAnswers("POST", "/api/orders/quotations/7/convert-to-order/", take);
    app.click(find::key("convert-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return sends().size() >= 3; }, 15s));
    app.settle(server);
    app.screenshot("lost_1280");
    server.keepAnswers("POST", "/api/orders/quotations/7/convert-to-order/");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("This quotation has already been converted."); }, 30s))
        << "the quotation never showed converted";
    app.settle(server);
    app.screenshot("converted_1280");
    // The refusal settled its attempt; from the 503 on, every attempt and the replay are the one conversion.
    const auto sent = sends();
    ASSERT_GE(sent.size(), 3u);
    for (std::size_t at = 2; at < sent.size(); ++at) {
      EXPECT_EQ(sent[at].header("X-Idempotency-Key"), sent[1].header("X-Idempotency-Key")) << "attempt " << at << " went under another key";
    }
    EXPECT_FALSE(sent[1].header("X-Idempotency-Key").empty());
    {
      std::lock_guard lock(books->mutex);
      EXPECT_EQ(books->made.size(), 1u) << "the quotation was converted twice";
    }

    // Already converted elsewhere: the page still offers the conversion until read again.
    {
      std::lock_guard lock(books->mutex);
      books->status[9] = "accepted";
    }
    async::spawn(router.push("/sales/quotations/9"), "quotation");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("QUO-9") && app.shows("Convert to order"); })) << "the second quotation never showed";
    {
      std::lock_guard lock(books->mutex);
      books->status[9] = "converted";
    }
    app.click(find::key("quotation-convert-order"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("convert-amount")); }, 5s)) << "no convert dialog";
    app.click(find::key("convert-submit"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("converted by someone else")); }, 10s))
        << "the 409 was not said";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("This quotation has already been converted."); }, 10s))
        << "the page was not read again after the 409";
    app.screenshot("conflict_1280");
    darkAndCompact(app, "conflict");
    EXPECT_EQ(server.requestsTo("POST", "/api/orders/quotations/9/convert-to-order/").size(), 1u);
  });
}

// A clerk invoices a completed sale and takes a part payment while the server answers each write with a
// success that is not the record ({"detail": ...}): the invoice made is not opened as invoice 0, the sale is
// read again and, pressed again under the same key, the invoice the server made opens; the payment is not
// said to pay the invoice in full, the invoice read again shows what is still owed; the invoice reversed the
// same way shows as the server holds it. The server ends with one invoice, one payment and one reversal.
TEST_F(AppWindowTest, AnInvoiceMadePaidAndReversedThroughAnswersWithoutTheRecordIsRecordedOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_order", "orders.change_order", "view_invoice", "orders.add_invoice", "payments.add_payment",
                               "orders.change_invoice"});
  run(testsupport::storedBusinessSession(rights, true, true), [](AppWindow& app, AccountServer& server) {
    const json items = json::array({{{"id", 1}, {"product_name", "Cement 50kg"}, {"quantity", 2}, {"unit_price", 1000}, {"total_price", 2000}},
                                    {{"id", 2}, {"product_name", "Sand (tonne)"}, {"quantity", 1}, {"unit_price", 500}, {"total_price", 500}}});
    const json order{{"id", 610}, {"order_number", "ORD-610"}, {"order_type", "delivery"}, {"status", "completed"},
                     {"payment_status", "pending"}, {"payment_method", "cash"}, {"subtotal", 2500}, {"total", 2500}, {"paid_amount", 0},
                     {"customer", {{"id", 5}, {"first_name", "Chikondi"}, {"last_name", "Phiri"}}},
                     {"created_at", "2027-01-02T09:30:00Z"}, {"items", items}};
    struct Books {
      std::mutex mutex;
      std::set<std::string> made;      // invoices made, by key
      std::set<std::string> payments;  // payments booked, by client key
      std::set<std::string> voids;     // reversals, by key
      int deletes = 0;                 // deletes taken (the first deletes it)
      double due = 2500;
      bool bare = true;  // every write answered with a success that is not the record
    };
    auto books = std::make_shared<Books>();
    auto invoice = [books, items] {
      const double paid = 2500 - books->due;
      const bool voided = !books->voids.empty();
      return json{{"id", 61}, {"invoice_number", "INV-61"}, {"order_number", "ORD-610"}, {"customer_name", "Chikondi Phiri"},
                  {"customer_id", 5}, {"invoice_date", "2027-01-02T10:00:00Z"}, {"due_date", "2027-02-01T10:00:00Z"},
                  {"subtotal", 2500}, {"total_amount", 2500}, {"amount_paid", paid}, {"amount_due", books->due},
                  {"status", voided ? "cancelled" : paid > 0 ? "partially_paid" : "sent"}, {"payments", json::array()},
                  {"void_blocker", voided ? json("Already voided.") : json("")}, {"items_data", items}};
    };
    server.answer("/api/orders/orders/610/", order);
    server.route("GET", "/api/orders/invoices/61/", [books, invoice](const httplib::Request&) {
      std::lock_guard lock(books->mutex);
      if (books->deletes > 0) return std::pair<int, json>{404, {{"detail", "Not found."}}};
      return std::pair<int, json>{200, invoice()};
    });
    server.route("GET", "/api/orders/invoices/", [books, invoice](const httplib::Request&) {
      std::lock_guard lock(books->mutex);
      json rows = books->made.empty() || books->deletes > 0 ? json::array() : json::array({invoice()});
      return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
    });
    server.route("POST", "/api/orders/invoices/create_from_order/", [books, invoice](const httplib::Request& request) {
      std::lock_guard lock(books->mutex);
      books->made.insert(request.get_header_value("X-Idempotency-Key"));
      if (books->bare) return std::pair<int, json>{201, {{"detail", "Invoice created."}}};
      return std::pair<int, json>{201, invoice()};
    });
    server.route("POST", "/api/orders/invoices/61/mark_as_paid/", [books, invoice](const httplib::Request& request) {
      const json body = json::parse(request.body, nullptr, false);
      std::lock_guard lock(books->mutex);
      if (books->payments.insert(body.value("client_key", "")).second) books->due -= std::stod(body.value("amount", "0"));
      if (books->bare) return std::pair<int, json>{200, {{"detail", "Payment recorded."}}};
      return std::pair<int, json>{200, invoice()};
    });
    server.route("POST", "/api/orders/invoices/61/void/", [books, invoice](const httplib::Request& request) {
      std::lock_guard lock(books->mutex);
      books->voids.insert(request.get_header_value("X-Idempotency-Key"));
      if (books->bare) return std::pair<int, json>{200, {{"detail", "Invoice voided."}}};
      return std::pair<int, json>{200, invoice()};
    });
    auto remove = [books](const httplib::Request&) {
      std::lock_guard lock(books->mutex);
      ++books->deletes;
    };
    server.route("DELETE", "/api/orders/invoices/61/", [books, remove](const httplib::Request& request) {
      {
        std::lock_guard lock(books->mutex);
        if (books->deletes > 0) return std::pair<int, json>{404, {{"detail", "Not found."}}};
      }
      remove(request);
      return std::pair<int, json>{204, nullptr};
    });
    const auto sends = [&] { return server.requestsTo("POST", "/api/orders/invoices/create_from_order/"); };
    const auto saleReads = [&] { return server.requestsTo("GET", "/api/orders/orders/610/").size(); };
    const auto invoiceReads = [&] { return server.requestsTo("GET", "/api/orders/invoices/61/").size(); };

    ASSERT_NO_FATAL_FAILURE(openSale610(app));
    ui::AppRouter& router = appRouterOf(app);

    // Made, answered without the invoice: the page cannot know which invoice it is.
    std::size_t before = saleReads();
    app.click(find::text("Invoice").first());
    ASSERT_TRUE(app.spinUntil([&] { return sends().size() == 1; }, 10s)) << "the invoice was not asked for";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, 15s))
        << "an answer without the invoice was not said as perhaps made";
    EXPECT_TRUE(app.spinUntil([&] { return saleReads() > before; }, 10s)) << "the sale was not read again";
    app.settle(server);
    EXPECT_EQ(router.location(), "/sales/orders/610") << "an answer without the invoice opened an invoice";
    app.screenshot("invoice_answered_bare");

    {
      std::lock_guard lock(books->mutex);
      books->bare = false;
    }
    app.click(find::text("Invoice").first());
    ASSERT_TRUE(app.spinUntil([&] { return router.location() == "/sales/invoices/61" && app.shows("Record payment"); }, 15s))
        << "the invoice made did not open";
    app.settle(server);
    ASSERT_EQ(sends().size(), 2u);
    EXPECT_EQ(sends()[1].header("X-Idempotency-Key"), sends()[0].header("X-Idempotency-Key")) << "pressed again under another key";

    // A part payment answered without the invoice: the invoice read again says what is owed.
    {
      std::lock_guard lock(books->mutex);
      books->bare = true;
    }
    app.click(find::text("Record payment").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("invoice-payment-amount")); }, 10s)) << "no payment dialog";
    replaceIn(app, "invoice-payment-amount", "1000");
    before = invoiceReads();
    app.click(find::key("invoice-payment-save").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("invoice-payment-amount")); }, 15s)) << "the payment dialog stayed";
    EXPECT_TRUE(app.spinUntil([&] { return invoiceReads() > before && app.shows(find::textContaining("1,500.00")); }, 10s))
        << "the balance due was not read again";
    app.settle(server);
    EXPECT_FALSE(app.shows(find::textContaining("invoice fully paid")))
        << "a part payment answered without the invoice was said to pay it in full";
    EXPECT_TRUE(app.shows("Record payment")) << "an invoice still owing offers no payment";
    app.screenshot("paid_answered_bare");

    // Reversed, answered without the invoice: the invoice read again shows it reversed.
    ASSERT_NO_FATAL_FAILURE(askToReverse(app, "Wrong customer"));
    app.click(find::key("reverse-invoice-confirm").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Invoice reversed")); }, 15s)) << "the reversal was not said";
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Delete cancelled invoice") || app.shows(find::text("More")); }, 10s));
    app.settle(server);
    EXPECT_FALSE(app.shows(find::text("Record payment"))) << "a reversed invoice offers a payment";
    app.screenshot("reversed_answered_bare");

    // Deleted for good, the answer lost on its way back: the invoice read again is gone from the server, so
    // the delete is said as done and the page leaves, rather than saying the invoice could not be found.
    server.loseAnswers("DELETE", "/api/orders/invoices/61/", remove);
    ASSERT_NO_FATAL_FAILURE(pressInvoiceAction(app, "Delete cancelled invoice"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("Delete permanently")); }, 10s)) << "no delete confirmation";
    app.click(find::text("Delete permanently").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Cancelled invoice and sale deleted"); }, 15s))
        << "a delete whose answer was lost and whose invoice is gone was not said as done";
    server.keepAnswers("DELETE", "/api/orders/invoices/61/");
    app.settle(server);
    app.screenshot("deleted_answer_lost");
    EXPECT_NE(router.location(), "/sales/invoices/61") << "the deleted invoice's page stayed";
    EXPECT_FALSE(app.shows("Could not load the invoice"));
    EXPECT_FALSE(app.shows(find::textContaining("may have been recorded")));
    EXPECT_EQ(server.requestsTo("DELETE", "/api/orders/invoices/61/").size(), 1u) << "the delete went again";
    router.go("/sales/invoices");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Invoices"); }, 10s));
    app.settle(server);
    EXPECT_FALSE(app.shows(find::textContaining("INV-61"))) << "the deleted invoice is still listed";
    app.screenshot("deleted_list");

    std::lock_guard lock(books->mutex);
    EXPECT_EQ(books->made.size(), 1u) << "the sale was invoiced twice";
    EXPECT_EQ(books->payments.size(), 1u);
    EXPECT_EQ(books->voids.size(), 1u);
    EXPECT_DOUBLE_EQ(books->due, 1500);
    EXPECT_EQ(books->deletes, 1);
  });
}

// The network is lost while a clerk works an invoice (connections end before any answer): a payment and a
// reversal each say inside their dialogs that they may have been recorded, with the amount and the reason
// kept and nothing queued; with the network back each, pressed again, is recorded once.
TEST_F(AppWindowTest, AnInvoicePaidAndReversedWhileTheNetworkIsLostIsRecordedOnceWhenItIsBack) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_invoice", "payments.add_payment", "orders.change_invoice"});
  run(testsupport::storedBusinessSession(rights, true, true), [](AppWindow& app, AccountServer& server) {
    struct Books {
      std::mutex mutex;
      std::set<std::string> payments;
      std::set<std::string> voids;
      double due = 2500;
    };
    auto books = std::make_shared<Books>();
    auto invoice = [books] {
      const bool voided = !books->voids.empty();
      return json{{"id", 61}, {"invoice_number", "INV-61"}, {"customer_name", "Chikondi Phiri"}, {"customer_id", 5},
                  {"invoice_date", "2027-01-02T10:00:00Z"}, {"due_date", "2027-02-01T10:00:00Z"}, {"subtotal", 2500},
                  {"total_amount", 2500}, {"amount_paid", 2500 - books->due}, {"amount_due", books->due},
                  {"status", voided ? "cancelled" : books->due < 2500 ? "partially_paid" : "sent"}, {"payments", json::array()},
                  {"void_blocker", voided ? json("Already voided.") : json("")}, {"items_data", json::array()}};
    };
    server.route("GET", "/api/orders/invoices/61/", [books, invoice](const httplib::Request&) {
      std::lock_guard lock(books->mutex);
      return std::pair<int, json>{200, invoice()};
    });
    server.route("POST", "/api/orders/invoices/61/mark_as_paid/", [books, invoice](const httplib::Request& request) {
      const json body = json::parse(request.body, nullptr, false);
      std::lock_guard lock(books->mutex);
      if (books->payments.insert(body.value("client_key", "")).second) books->due -= std::stod(body.value("amount", "0"));
      return std::pair<int, json>{200, invoice()};
    });
    server.route("POST", "/api/orders/invoices/61/void/", [books, invoice](const httplib::Request& request) {
      std::lock_guard lock(books->mutex);
      books->voids.insert(request.get_header_value("X-Idempotency-Key"));
      return std::pair<int, json>{200, invoice()};
    });
    const auto paymentsSent = [&] { return server.requestsTo("POST", "/api/orders/invoices/61/mark_as_paid/").size(); };

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/sales/invoices/61");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("INV-61") && app.shows("Record payment"); })) << "the invoice never showed";

    server.setReachable(false);
    app.click(find::text("Record payment").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("invoice-payment-amount")); }, 10s)) << "no payment dialog";
    replaceIn(app, "invoice-payment-amount", "1000");
    app.click(find::key("invoice-payment-save").first());
    app.settle();
    app.screenshot("payment_offline");
    const Finder save = find::key("invoice-payment-save");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(save) && app.takesTaps(save.first()); }, 15s))
        << "the payment dialog did not come back to its input";
    EXPECT_EQ(keyedFieldText(app, "invoice-payment-amount"), "1000") << "the amount was lost";
    darkAndCompact(app, "payment_offline");

    // Pressed again from the keyboard.
    server.setReachable(true);
    ASSERT_NO_FATAL_FAILURE(tabToAndEnter(app, "invoice-payment-save", 20));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("invoice-payment-amount")); }, 15s))
        << "the payment was not recorded with the network back";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("1,500.00")); }, 10s));
    app.settle(server);
    {
      std::lock_guard lock(books->mutex);
      EXPECT_EQ(books->payments.size(), 1u);
    }

    server.setReachable(false);
    ASSERT_NO_FATAL_FAILURE(askToReverse(app, "Wrong customer"));
    app.click(find::key("reverse-invoice-confirm").first());
    app.settle();
    app.screenshot("reversal_offline");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("reverse-invoice-failure")); }, 15s))
        << "the outcome was not said in the dialog";
    EXPECT_EQ(keyedFieldText(app, "reverse-invoice-reason"), "Wrong customer");
    server.setReachable(true);
    ASSERT_NO_FATAL_FAILURE(tabToAndEnter(app, "reverse-invoice-confirm", 20));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Invoice reversed")); }, 15s)) << "the reversal was not said";
    app.settle(server);
    std::lock_guard lock(books->mutex);
    EXPECT_EQ(books->payments.size(), 1u);
    EXPECT_EQ(books->voids.size(), 1u);
    EXPECT_EQ(paymentsSent(), 1u) << "a payment refused offline reached the server";
  });
}

// A sale invoiced in one business while its answer is on its way, and the business switched meanwhile: the
// other business shows none of it, and back in the first the invoice pressed again goes under the same key,
// so the server holds one invoice of the sale.
TEST_F(AppWindowTest, ASaleInvoicedAcrossASwitchOfBusinessMakesOneInvoice) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_order", "orders.change_order", "view_invoice", "orders.add_invoice"});
    const json order{{"id", 610}, {"order_number", "ORD-610"}, {"order_type", "delivery"}, {"status", "completed"},
                     {"payment_status", "pending"}, {"payment_method", "cash"}, {"subtotal", 2500}, {"total", 2500}, {"paid_amount", 0},
                     {"created_at", "2027-01-02T09:30:00Z"}, {"items", json::array()}};
    const json invoice{{"id", 61}, {"invoice_number", "INV-61"}, {"order_number", "ORD-610"}, {"customer_name", "Chikondi Phiri"},
                       {"total_amount", 2500}, {"amount_paid", 0}, {"amount_due", 2500}, {"status", "sent"}, {"payments", json::array()},
                       {"items_data", json::array()}};
    struct Books {
      std::mutex mutex;
      std::map<std::string, std::set<std::string>> made;  // schema -> keys of the invoices made
      testsupport::HeldAnswers held;
    };
    auto books = std::make_shared<Books>();
    testsupport::ReleasedAtTheEnd release{books->held};
    server.route("GET", "/api/orders/orders/610/", [order](const httplib::Request& request) {
      json shown = order;
      if (request.get_header_value("X-Tenant-Schema") != "acme") shown["order_number"] = "SHOP-610";
      return std::pair<int, json>{200, shown};
    });
    server.answer("/api/orders/invoices/61/", invoice);
    server.answer("/api/orders/invoices/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    server.route("POST", "/api/orders/invoices/create_from_order/", [books, invoice](const httplib::Request& request) {
      books->held.waitWhileHeld();
      std::lock_guard lock(books->mutex);
      books->made[request.get_header_value("X-Tenant-Schema")].insert(request.get_header_value("X-Idempotency-Key"));
      return std::pair<int, json>{201, invoice};
    });
    const auto sends = [&] { return server.requestsTo("POST", "/api/orders/invoices/create_from_order/"); };

    signInTo(app, "acme Ltd");
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter& router = appRouterOf(app);
    router.go("/sales/orders/610");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("ORD-610") && app.shows(find::text("Invoice")); })) << "the sale never showed";
    books->held.hold(true);
    app.click(find::text("Invoice").first());
    ASSERT_TRUE(app.spinUntil([&] { return sends().size() == 1; }, 10s)) << "the invoice was not asked for";

    chooseFromAccountMenu(app, "Switch Business");
    ASSERT_NO_FATAL_FAILURE(switchTo(app, server, 2, "shop Ltd", server.requestsTo("/api/auth/switch-tenant/").size()));
    books->held.hold(false);
    app.settle(server);
    router.go("/sales/orders/610");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("SHOP-610"); }, 15s)) << "shop's sale never showed";
    app.settle(server);
    EXPECT_FALSE(app.shows("INV-61")) << "acme's invoice opened in shop";
    EXPECT_EQ(router.location(), "/sales/orders/610");
    app.screenshot("shop_after_switch");

    chooseFromAccountMenu(app, "Switch Business");
    ASSERT_NO_FATAL_FAILURE(switchTo(app, server, 1, "acme Ltd", server.requestsTo("/api/auth/switch-tenant/").size()));
    router.go("/sales/orders/610");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("ORD-610") && app.shows(find::text("Invoice")); }, 15s)) << "acme's sale never showed";
    app.click(find::text("Invoice").first());
    ASSERT_TRUE(app.spinUntil([&] { return router.location() == "/sales/invoices/61" && app.shows("INV-61"); }, 15s))
        << "the invoice did not open";
    app.settle(server);
    ASSERT_EQ(sends().size(), 2u);
    EXPECT_EQ(sends()[1].header("X-Idempotency-Key"), sends()[0].header("X-Idempotency-Key")) << "pressed again under another key";
    std::lock_guard lock(books->mutex);
    EXPECT_EQ(books->made["acme"].size(), 1u) << "the sale was invoiced twice";
    EXPECT_TRUE(books->made["shop"].empty()) << "acme's invoice was made in shop";
  });
}
