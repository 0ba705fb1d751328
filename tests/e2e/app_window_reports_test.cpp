// The report library and the sales and customer reports, in a real window (app_window_fixture.hpp).

#include "e2e/app_window_fixture.hpp"
#include "support/held_answers.hpp"

namespace {

using namespace app_window;

// The report library at "/reports/purchases": the last 30 days asked for, a 26-row report paged 25 + 1, the
// chart and back, the menu left with Escape, the Excel and PDF exports saved under the report's name and one
// that cannot be written said to fail; the purchase order cards; light and
// dark, 1280 and 1920 wide with the navigator, 1000 wide with the picker sheet left by Escape; offline.
TEST_F(AppWindowTest, TheReportLibraryInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("view_report");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const auto report = [](const char* id, const char* title, const char* description) {
      return json{{"id", id}, {"title", title}, {"category", "purchases"}, {"description", description},
                  {"icon", "shopping_cart"}, {"filters", json::array({"supplier"})}};
    };
    server.answer("/api/reports/definitions/",
                  {{"categories", {{{"key", "sales"}, {"label", "Sales"}, {"icon", "sales"}},
                                   {{"key", "purchases"}, {"label", "Purchases"}, {"icon", "purchases"}}}},
                   {"reports", {report("purchases.by_supplier", "Purchases by supplier", "What each supplier delivered"),
                                report("purchases.purchase_orders", "Purchase orders", "Every order line by purchase order"),
                                json{{"id", "sales.daily"}, {"title", "Daily sales"}, {"category", "sales"}}}}});
    json rows = json::array();
    for (int i = 0; i < 26; ++i) {
      rows.push_back({{"supplier", "Supplier " + std::to_string(i + 1) + (i == 3 ? " with a very long trading name that runs past the cell" : "")},
                      {"orders", 1 + i % 4}, {"amount", 12500.5 * (i + 1)}});
    }
    server.answer("/api/reports/run/purchases.by_supplier/",
                  {{"id", "purchases.by_supplier"}, {"title", "Purchases by supplier"}, {"category", "purchases"},
                   {"description", "What each supplier delivered"}, {"generated_at", "2024-06-10T09:30:00Z"},
                   {"period", {{"start_date", "2024-05-12"}, {"end_date", "2024-06-10"}}},
                   {"summary", {{{"label", "Suppliers"}, {"value", 26}, {"type", "number"}},
                                {{"label", "Spend"}, {"value", 4387675.5}, {"type", "money"}},
                                {{"label", "Orders"}, {"value", 64}, {"type", "number"}}}},
                   {"columns", {{{"key", "supplier"}, {"label", "Supplier"}, {"type", "text"}},
                                {{"key", "orders"}, {"label", "Orders"}, {"type", "number"}},
                                {{"key", "amount"}, {"label", "Amount"}, {"type", "money"}}}},
                   {"rows", rows}, {"notes", {"Amounts include tax."}}});
    json lines = json::array();
    for (int i = 0; i < 7; ++i) {
      lines.push_back({{"po_number", "PO-" + std::to_string(100 + i % 3)}, {"supplier", "Agro Supplies"}, {"status", "approved"},
                       {"item", "Maize bag " + std::to_string(i)}, {"quantity", 2 + i}, {"unit", "bag"}, {"unit_cost", 9500},
                       {"with_tax", 9500.0 * (2 + i)}});
    }
    server.answer("/api/reports/run/purchases.purchase_orders/",
                  {{"id", "purchases.purchase_orders"}, {"title", "Purchase orders"}, {"category", "purchases"},
                   {"period", {{"start_date", "2024-05-12"}, {"end_date", "2024-06-10"}}},
                   {"columns", {{{"key", "po_number"}, {"label", "PO"}}, {{"key", "item"}, {"label", "Item"}}}}, {"rows", lines}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    // Scrolls the page to what is clicked next.
    const auto reveal = [&](const ui::testing::Finder& finder) {
      ASSERT_FALSE(app.all(finder).empty()) << finder.description();
      app.reveal(finder.first());
    };
    router->go("/reports/purchases");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Report library") && app.shows("Showing 1-25 of 26"); }))
        << "the report library never showed";
    const auto runs = server.requestsTo("/api/reports/run/purchases.by_supplier/");
    ASSERT_FALSE(runs.empty());
    // Today and 29 calendar days before it, local time.
    ASSERT_TRUE(runs.back().params.count("end_date") && runs.back().params.count("start_date")) << "a run without its dates";
    EXPECT_EQ(runs.back().params.find("end_date")->second, isoDay(0));
    EXPECT_EQ(runs.back().params.find("start_date")->second, isoDay(29));
    app.screenshot("reports_purchases_1280");

    reveal(find::key("report-next-page").first());
    app.click(find::key("report-next-page").first());
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Showing 26-26 of 26"); }, 5s)) << "no second page";
    app.screenshot("reports_page_two");
    reveal(find::text("Chart").first());
    app.click(find::text("Chart").first());
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Showing 26-26 of 26"); }, 5s));
    app.screenshot("reports_chart");
    reveal(find::text("Table").first());
    app.click(find::text("Table").first());
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Showing 1-25 of 26"); }, 5s)) << "the table did not start afresh";

    // The export menu closes with Escape; then the Excel file is saved.
    reveal(find::key("report-export").first());
    app.click(find::key("report-export").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Export as Excel (.xlsx)"); }, 5s));
    app.screenshot("reports_export_menu");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Export as Excel (.xlsx)"); }, 5s)) << "Escape left the menu open";
    // Picks `format` from the export menu.
    const auto exportAs = [&](const std::string& format) {
      reveal(find::key("report-export").first());
      app.click(find::key("report-export").first());
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(format); }, 5s)) << "no export menu for " << format;
      app.click(find::text(format).last());
    };
    const fs::path folder = testDir() / "e2e_report_library_exports";
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
      SaveDialogAcceptor acceptor(folder);
      ASSERT_NO_FATAL_FAILURE(exportAs("Export as Excel (.xlsx)"));
      EXPECT_TRUE(app.spinUntil([&] { return app.shows("Excel report exported. Open it from the folder you selected."); }, 20s))
          << "the spreadsheet was never saved";
      EXPECT_EQ(acceptor.saved().size(), 1u);
      ASSERT_NO_FATAL_FAILURE(exportAs("Export as PDF (.pdf)"));
      EXPECT_TRUE(app.spinUntil([&] { return app.shows("PDF report exported. Open it from the folder you selected."); }, 20s))
          << "the PDF was never saved";
      EXPECT_EQ(acceptor.saved().size(), 2u);
    }
    // Each file under the report's name and the time of the export, with its format's extension and bytes.
    std::vector<std::string> exported;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name.starts_with("purchases_by_supplier_") && name.size() == std::string("purchases_by_supplier_20240610_093000").size() +
                                                                                  entry.path().extension().string().size())
          << name;
      EXPECT_GT(fs::file_size(entry.path()), 100u) << name;
      exported.push_back(entry.path().extension().string());
    }
    std::sort(exported.begin(), exported.end());
    EXPECT_EQ(exported, (std::vector<std::string>{".pdf", ".xlsx"}));
    {
      // Saved where no file can be written: the page says the export failed, never that it was exported.
      SaveDialogAcceptor acceptor("/proc");
      ASSERT_NO_FATAL_FAILURE(exportAs("Export as Excel (.xlsx)"));
      EXPECT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("Could not export report: ")); }, 20s))
          << "a file that could not be written was not said to have failed";
      app.screenshot("reports_export_failed");
      EXPECT_FALSE(app.shows("Excel report exported. Open it from the folder you selected."));
    }

    // The purchase orders page through documents.
    app.click(find::key("report-tile-purchases.purchase_orders").first());
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Showing 1-3 of 3") && app.shows("PO-100"); }, 10s)) << "no purchase cards";
    reveal(find::text("PO-100").first());
    app.click(find::text("PO-100").first());
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Maize bag 3"); }, 5s)) << "the card did not open";
    app.screenshot("reports_purchase_cards");
    app.screenshot("reports_dark_" + app.appearance(true));
    app.appearance(false);
    app.resize(1920, 1080);
    app.settle();
    EXPECT_TRUE(app.shows("Report library"));
    app.screenshot("reports_1920");

    // 1000 wide: the current report opens the picker sheet, which Escape closes.
    app.resize(1000, 800);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Viewing report"); }, 5s)) << "no current-report card at 1000";
    EXPECT_FALSE(app.shows("Report library"));
    app.screenshot("reports_1000");
    app.click(find::key("current-report").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("report-picker")); }, 5s)) << "no picker sheet";
    app.screenshot("reports_picker_1000");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("report-picker")); }, 5s)) << "Escape left the sheet open";
    app.click(find::key("current-report").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("report-picker")); }, 5s));
    app.click(find::key("report-tile-purchases.by_supplier").last());
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("report-picker")) && app.shows("Showing 1-25 of 26"); }, 10s))
        << "choosing in the sheet did not show the report";
    app.screenshot("reports_dark_1000_" + app.appearance(true));
    app.appearance(false);
    // Phone-wide: the toolbar stacks and the rows are listed.
    app.resize(420, 900);
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Viewing report") && app.shows("Date filter"); }, 5s)) << "nothing at 420";
    app.screenshot("reports_420");
    app.resize(1280, 720);

    // Offline: a refresh cannot reach the server and the page stays usable.
    server.stop();
    reveal(find::key("report-refresh").first());
    app.click(find::key("report-refresh").first());
    app.settle();  // the refused refresh has ended and its outcome is drawn
    EXPECT_TRUE(app.shows("Report library") || app.shows("Could not load reports"));
    app.screenshot("reports_offline");
  });
}

// The sales report at its address: the seven days' figures and panels, a search typed as a person types
// that asks the server nothing, the pickers left with Escape, the three exports saved, light, dark and
// compact, offline; then the customer report over its own read of the customers, wide and compact, with
// its filter dialog left by keyboard and its export dialog.
TEST_F(AppWindowTest, TheSalesAndCustomerReportsInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("view_report");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const auto now = std::chrono::system_clock::now();
    json orders = json::array();
    const char* customers[] = {"Ann Banda", "Bo Phiri", "Chikondi Zulu", ""};
    const char* methods[] = {"cash", "card", "mobile_money", "bank_transfer"};
    const char* statuses[] = {"completed", "completed", "completed", "pending", "refunded"};
    for (int k = 0; k < 24; ++k) {
      const std::time_t when = std::chrono::system_clock::to_time_t(now - std::chrono::hours(7 * k));
      std::tm local{};
      localtime_r(&when, &local);
      char stamp[32];
      std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
      orders.push_back({{"id", 500 + k}, {"order_number", "ORD-" + std::to_string(500 + k)}, {"total", 1500 + 250 * (k % 7)},
                        {"status", statuses[k % 5]}, {"created_at", stamp}, {"payment_method", methods[k % 4]},
                        {"customer_name", customers[k % 4]}, {"cashier_name", k % 3 ? "Temwa" : "Chisomo"}, {"tax", 120},
                        {"discount", k % 6 == 0 ? 50 : 0},
                        {"items", json::array({{{"product_name", k % 2 ? "Soap" : "Salt"}, {"quantity", 1 + k % 3}, {"total_price", 900}},
                                               {{"product_name", "Sugar " + std::to_string(k % 5)}, {"quantity", 1}, {"total_price", 600}}})}});
    }
    server.answer("/api/orders/sales-report/", {{"summary", {{"total_orders", 1234}, {"total_revenue", 2450000}, {"net_sales", 0}}},
                                                {"orders", orders}});
    server.answer("/api/orders/profit-loss/",
                  {{"system", {{"revenue", 2450000}, {"cost", 1600000}, {"gross_profit", 850000}, {"gross_margin_percent", 34.69}}},
                   {"expenses", {{"total_operating_expenses", 300000}, {"record_count", 12},
                                 {"by_category", json::array({{{"category", "Rent"}, {"total_amount", 200000}},
                                                              {{"category", {{"name", "Power"}}}, {"amount", "100000"}}})}}},
                   {"collective_products", {{"profitable_products", 14}, {"loss_making_products", 2}}},
                   {"batches", json::array({1, 2, 3})},
                   {"products", json::array({{{"product_name", "Soap"}, {"gross_profit", 120000}, {"gross_margin_percent", 40},
                                              {"sales_band", "fast_moving"}},
                                             {{"product_name", "Salt"}, {"gross_profit", -5000}, {"gross_margin_percent", -3.5}}})}});
    json people = json::array();
    const char* types[] = {"regular", "vip", "wholesale", "other"};
    const char* tiers[] = {"Bronze", "Silver", "Gold", "gold"};
    for (int k = 0; k < 12; ++k) {
      people.push_back({{"id", 900 + k}, {"full_name", "Customer " + std::to_string(k + 1)}, {"email", "c" + std::to_string(k) + "@example.com"},
                        {"phone", "0999 000 " + std::to_string(100 + k)}, {"customer_type", types[k % 4]},
                        {"total_spent", 10000.0 * (12 - k)}, {"loyalty_points", 15 * k}, {"loyalty_tier", tiers[k % 4]},
                        {"is_active", k != 5}, {"created_at", "2024-01-01T00:00:00"}});
    }
    server.answer("/api/customers/customers/", {{"count", people.size()}, {"next", nullptr}, {"results", people}});
    server.answer("/api/customers/customers/loyalty_stats/", {{"total_loyalty_points", 990}, {"avg_points_per_customer", 82.5}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    ASSERT_NE(router, nullptr);
    router->go("/reports/sales-detail");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sales performance") && app.shows("ORD-500"); })) << "the sales report never showed";
    app.screenshot("sales_7_days_1280");
    EXPECT_TRUE(app.shows("1,234"));
    EXPECT_TRUE(app.shows("24 loaded"));

    // A search typed as a person types: the figures narrow and the server hears nothing.
    const auto asked = [&] {
      return server.requestsTo("/api/orders/sales-report/").size() + server.requestsTo("/api/orders/profit-loss/").size();
    };
    const std::size_t before = asked();
    typeInto(app, "sales-search", "ann");
    // A search sent to the server would go out once typing pauses: waits that long for one, no longer.
    app.spinUntil([&] { return asked() != before; }, 600ms);
    EXPECT_EQ(asked(), before) << "typing asked the server";
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("from 24 listed orders"); }, 5s));
    EXPECT_FALSE(app.shows("Bo Phiri"));
    app.screenshot("sales_search_ann");

    // The payment picker and the export menu close with Escape and change nothing.
    app.click(find::kind(typeid(ui::Tappable)).inside(find::key("sales-payment")).first());
    app.screenshot("sales_payment_picker");
    app.press(GDK_KEY_Escape);
    app.settle();
    EXPECT_TRUE(app.shows("from 24 listed orders"));
    app.click(find::key("sales-clear-filters"));
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Bo Phiri"); }, 5s));

    // By keyboard: Tab from the search reaches the payment picker, Enter opens it, Escape leaves it.
    app.click(find::kind(typeid(ui::EditableText)).inside(find::key("sales-search")));
    app.press(GDK_KEY_Tab);
    app.press(GDK_KEY_Return);
    EXPECT_TRUE(app.spinUntil([&] { return app.all(find::text("All payment methods")).size() > 1; }, 5s))
        << "Enter did not open the payment picker";
    app.screenshot("sales_payment_picker_by_keyboard");
    app.press(GDK_KEY_Escape);
    app.settle();
    EXPECT_EQ(app.all(find::text("All payment methods")).size(), 1u);

    // The three exports, each saved from the system's save dialog.
    const fs::path folder = testDir() / "e2e_sales_exports";
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
      SaveDialogAcceptor acceptor(folder);
      for (const char* format : {"CSV", "Excel", "PDF"}) {
        ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("sales-export")); }, 10s)) << format;
        app.click(find::key("sales-export"));
        ASSERT_TRUE(app.spinUntil([&] { return app.shows(format); }, 5s)) << "no export menu for " << format;
        if (std::string(format) == "CSV") app.screenshot("sales_export_menu");
        app.click(find::text(format).last());
        EXPECT_TRUE(app.spinUntil([&] { return app.shows(std::string(format) + " report saved. Open it from the folder you selected."); }, 20s))
            << format << " never saved";
      }
      EXPECT_EQ(acceptor.saved().size(), 3u);
    }
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
      EXPECT_GT(fs::file_size(entry.path()), 100u) << entry.path();
      files.push_back(entry.path().extension().string());
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{".csv", ".pdf", ".xlsx"}));

    app.screenshot("sales_dark_" + app.appearance(true));
    app.appearance(false);
    app.resize(1920, 1080);
    app.screenshot("sales_1920");
    app.resize(1400, 3200);
    app.screenshot("sales_panels_1400");
    app.resize(460, 4400);
    app.screenshot("sales_panels_460");
    for (const int width : {700, 420}) {
      app.resize(width, 900);
      EXPECT_TRUE(app.spinUntil([&] { return app.shows("Sales performance"); }, 5s)) << width;
      app.screenshot("sales_narrow_" + std::to_string(width));
    }
    app.resize(1280, 720);

    // The customer report.
    router->go("/reports/customers");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Customer Distribution"); })) << "the customer report never showed";
    app.screenshot("customers_1280");
    app.resize(1280, 2000);
    app.screenshot("customers_tall");
    app.resize(1280, 720);
    app.click(find::key("customer-report-filter").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Filter Reports"); }, 5s));
    app.screenshot("customers_filter_dialog");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Filter Reports"); }, 5s)) << "Escape did not close the filter dialog";
    app.click(find::key("customer-report-export").first());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Export customer report"); }, 5s));
    app.screenshot("customers_export_dialog");
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows("Export customer report"); }, 5s));
    app.screenshot("customers_dark_" + app.appearance(true));
    app.appearance(false);
    app.resize(420, 900);
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Customer Distribution"); }, 5s));
    app.screenshot("customers_narrow_420");
    app.resize(1280, 720);

    // Offline, the sales answer cannot load: a refresh shows the error view with its retry.
    router->go("/reports/sales-detail");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sales performance"); }, 10s));
    server.stop();
    app.click(find::key("sales-refresh").first());
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Could not load sales report"); }, 30s)) << "no error view offline";
    app.screenshot("sales_offline");
  });
}

// An owner reads the month in the report library of a business that writes decimals with a comma, by
// keyboard: figures sent as texts, with many decimals and very large show as the server holds them, whole on
// their cards, light and dark, 1280 and 420 wide; an empty day says so; the refresh reads the report shown
// again, an answer that is not a document says it failed and Try again reads it once more; a slow answer for
// a period left behind never replaces the period chosen after it, nor shows once the owner has left the page
// or switched business.
TEST_F(AppWindowTest, AnOwnerReadsTheMonthInTheReportLibraryAsTheServerSentIt) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_report"});
    writeDecimalsWithAComma(server);
    server.answer("/api/reports/definitions/",
                  {{"categories", {{{"key", "sales"}, {"label", "Sales"}, {"icon", "sales"}}}},
                   {"reports", {{{"id", "sales.by_category"}, {"title", "Sales by category"}, {"category", "sales"},
                                 {"description", "What each category sold"}}}}});
    // The owner's slow answers: acme's answer for a period waits while the case holds that period's start;
    // `broken` makes acme's month answer a text in place of a document.
    struct Server {
      testsupport::HeldAnswers held;
      std::mutex lock;
      std::string heldStart;
      bool broken = false;
      void hold(const std::string& start) {
        {
          std::lock_guard guard(lock);
          heldStart = start;
        }
        held.hold(!start.empty());
      }
    };
    auto state = std::make_shared<Server>();
    const std::string month = isoDay(0).substr(0, 8) + "01";
    server.route("GET", "/api/reports/run/sales.by_category/", [state, month](const httplib::Request& request) {
      const std::string start = request.get_param_value("start_date");
      const bool shop = request.get_header_value("X-Tenant-Schema") == "shop";
      bool holds = false;
      bool broken = false;
      {
        std::lock_guard guard(state->lock);
        holds = !shop && state->heldStart == start;
        broken = state->broken;
      }
      if (holds) state->held.waitWhileHeld();
      const auto document = [&](json summary, json rows) {
        return json{{"id", "sales.by_category"}, {"title", "Sales by category"}, {"category", "sales"},
                    {"period", {{"start_date", start}, {"end_date", request.get_param_value("end_date")}}},
                    {"summary", std::move(summary)},
                    {"columns", {{{"key", "category"}, {"label", "Category"}, {"type", "text"}},
                                 {{"key", "orders"}, {"label", "Orders"}, {"type", "number"}},
                                 {{"key", "amount"}, {"label", "Amount"}, {"type", "money"}},
                                 {{"key", "share"}, {"label", "Share"}, {"type", "percent"}}}},
                    {"rows", std::move(rows)}};
      };
      const auto one = [&](const char* category) {
        return std::pair<int, json>{200, document(json::array(), json::array({{{"category", category}, {"orders", 1}, {"amount", 5}, {"share", 100}}}))};
      };
      if (shop) return one("Shop hardware");
      if (start == isoDay(0)) return one("Today's takings");
      if (start == isoDay(1)) return std::pair<int, json>{200, document(json::array(), json::array())};
      if (start == isoDay(6)) return one("Week drinks");
      if (start == isoDay(29)) return one("Thirty days of food");
      if (broken) return std::pair<int, json>{200, json("the report engine is restarting")};
      return std::pair<int, json>{
          200, document({{{"label", "Revenue"}, {"value", "2450000.505"}, {"type", "money"}},
                         {{"label", "Stock value"}, {"value", 98765432109876.5}, {"type", "money"}},
                         {{"label", "Margin"}, {"value", 34.6789}, {"type", "percent"}},
                         {{"label", "Orders"}, {"value", "1234"}, {"type", "number"}}},
                        json::array({{{"category", "Drinks"}, {"orders", "12"}, {"amount", "1250.5"}, {"share", "12.3456"}},
                                     {{"category", "Food"}, {"orders", 3.14159}, {"amount", 0.123456}, {"share", 0.5}},
                                     {{"category", "Bulk grain"}, {"orders", 1}, {"amount", 98765432109876.5}, {"share", 87.1}}}))};
    });
    app.focusWindow();
    app.resize(1280, 720);
    signInTo(app, "acme Ltd");
    ui::AppRouter* router = &appRouterOf(app);
    router->go("/reports/sales");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Drinks") && app.shows("Bulk grain"); }, 20s)) << "the month never showed";
    const auto runs = server.requestsTo("/api/reports/run/sales.by_category/");
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().params.find("start_date")->second, month);
    app.screenshot("month_1280");
    // The summary in the business's decimal sign, each figure whole on its card.
    for (const char* figure : {"MK 2,5M", "MK 98,8T", "34,68%", "1 234"}) {
      EXPECT_TRUE(app.shows(find::text(figure).inside(find::key("report-summary")))) << figure;
    }
    EXPECT_EQ(cutShortTexts(app, "report-summary"), std::vector<std::string>{}) << "a summary figure is cut short";
    app.reveal(find::text("Bulk grain").first());
    app.screenshot("month_table");
    for (const char* cell : {"MK 1 250,50", "MK 0,12", "MK 98 765 432 109 876,50", "12,35%"}) EXPECT_TRUE(app.shows(cell)) << cell;
    // Dark and 420 wide: the cards scroll sideways, each figure still whole.
    app.appearance(true);
    app.resize(420, 900);
    app.settle(server);
    EXPECT_EQ(cutShortTexts(app, "report-summary"), std::vector<std::string>{}) << "a summary figure is cut short at 420";
    app.screenshot("month_420_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.settle(server);

    // By keyboard, a period whose answer is slow, then another one: only the last one chosen shows.
    // Tab to the control keyed `key`, then Enter.
    const auto press = [&](const std::string& key) {
      tabUntil(app, key, 60);
      ASSERT_TRUE(focusInside(app, key)) << "Tab never reached " << key;
      app.press(GDK_KEY_Return);
    };
    const auto choose = [&](const std::string& preset) { press("report-preset-" + preset); };
    const auto asked = [&](const std::string& start) {
      std::size_t count = 0;
      for (const auto& request : server.requestsTo("/api/reports/run/sales.by_category/")) {
        const auto found = request.params.find("start_date");
        count += found != request.params.end() && found->second == start;
      }
      return count;
    };
    state->hold(isoDay(6));
    ASSERT_NO_FATAL_FAILURE(choose("7d"));
    ASSERT_TRUE(app.spinUntil([&] { return asked(isoDay(6)) == 1; }, 10s)) << "7d was never asked for";
    ASSERT_NO_FATAL_FAILURE(choose("30d"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Thirty days of food"); }, 10s)) << "30d never showed";
    state->hold("");
    app.settle(server);
    EXPECT_TRUE(app.shows("Thirty days of food"));
    EXPECT_FALSE(app.shows("Week drinks")) << "the slow answer of the period left behind shows";
    app.screenshot("thirty_days_after_slow_week");

    // An empty day says so.
    ASSERT_NO_FATAL_FAILURE(choose("Yesterday"));
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("No rows for this period"); }, 10s)) << "an empty day is not said to be empty";

    // A refresh reads the month again; an answer that is no document is a failure, never an empty month, and
    // Try again reads it once more.
    // Away to the stock dashboard and back.
    app.click(find::text("Stock").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Date filter"); }, 10s));
    router->go("/reports/sales");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Drinks"); }, 10s)) << "the month did not show again";
    {
      std::lock_guard guard(state->lock);
      state->broken = true;
    }
    const std::size_t monthRuns = asked(month);
    ASSERT_NO_FATAL_FAILURE(press("report-refresh"));
    ASSERT_TRUE(app.spinUntil([&] { return asked(month) > monthRuns; }, 10s)) << "the refresh asked nothing";
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Report failed to load"); }, 10s)) << "an answer that is no document shows as a report";
    EXPECT_FALSE(app.shows("Drinks")) << "the month shows after an answer that is no document";
    EXPECT_FALSE(app.shows("No rows for this period")) << "an answer that is no document shows as an empty month";
    app.screenshot("month_answer_no_document");
    {
      std::lock_guard guard(state->lock);
      state->broken = false;
    }
    ASSERT_NO_FATAL_FAILURE(press("report-retry"));
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Drinks") && app.shows("Bulk grain"); }, 10s)) << "Try again did not read the month again";

    // Left while today's answer is on its way: nothing of it shows where the owner went.
    state->hold(isoDay(0));
    ASSERT_NO_FATAL_FAILURE(choose("Today"));
    ASSERT_TRUE(app.spinUntil([&] { return asked(isoDay(0)) == 1; }, 10s)) << "today was never asked for";
    app.click(find::text("Stock").first());
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("Date filter"); }, 10s));
    state->hold("");
    app.settle(server);
    EXPECT_FALSE(app.shows("Today's takings"));
    EXPECT_FALSE(app.shows("Report failed to load"));
    app.screenshot("left_while_today_slow");

    // Switched to shop while acme's month is on its way: shop's report shows shop's figures only.
    router->go("/reports/sales");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sales by category"); }, 10s));
    state->hold(month);
    const std::size_t before = asked(month);
    ASSERT_NO_FATAL_FAILURE(press("report-refresh"));
    ASSERT_TRUE(app.spinUntil([&] { return asked(month) > before; }, 10s));
    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 2, "shop Ltd", server.requestsTo("/api/auth/switch-tenant/").size());
    state->hold("");
    router->go("/reports/sales");
    EXPECT_TRUE(app.spinUntil([&] { return app.shows("Shop hardware"); }, 20s)) << "shop's report never showed";
    app.settle(server);
    EXPECT_FALSE(app.shows("Drinks")) << "acme's month shows in shop";
    app.screenshot("shop_after_switch");
  });
}

// An order-detail report and a purchase-order report read at 420 wide in dark mode: every figure of their
// summary and of their cards, a card opened to its lines included, shows whole.
TEST_F(AppWindowTest, TheReportsOrderAndPurchaseCardsShowEveryFigureWholeAt420InDarkMode) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.push_back("view_report");
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/reports/definitions/",
                  {{"categories", {{{"key", "sales"}, {"label", "Sales"}, {"icon", "sales"}},
                                   {{"key", "purchases"}, {"label", "Purchases"}, {"icon", "purchases"}}}},
                   {"reports", {{{"id", "sales.orders_detail"}, {"title", "Order details"}, {"category", "sales"}},
                                {{"id", "purchases.purchase_orders"}, {"title", "Purchase orders"}, {"category", "purchases"}}}}});
    const json period{{"start_date", isoDay(29)}, {"end_date", isoDay(0)}};
    server.answer("/api/reports/run/sales.orders_detail/",
                  {{"id", "sales.orders_detail"}, {"title", "Order details"}, {"category", "sales"}, {"period", period},
                   {"summary", {{{"label", "Units"}, {"value", 98765432109876}, {"type", "number"}},
                                {{"label", "Revenue"}, {"value", 98765432109.5}, {"type", "money"}},
                                {{"label", "Margin"}, {"value", -123456.789}, {"type", "percent"}}}},
                   {"columns", {{{"key", "order_number"}, {"label", "Order"}}}},
                   {"rows", {{{"order_id", 41}, {"order_number", "ORD-2024-000041"}, {"status", "completed"},
                              {"order_total", 98765432109.5}, {"paid_amount", 98765432109.5}, {"order_discount", 1234567.25},
                              {"order_tax", 12345678.75}, {"payment_method", "Bank transfer"}, {"item_count", 2},
                              {"item_quantity", 1250}, {"customer", "Chikondi Wholesale Distributors"},
                              {"cashier", "Grace Banda"}, {"created_at", "2024-06-10T09:30:00Z"},
                              {"item_lines", {{{"name", "Maize flour 50 kg"}, {"sku", "MF-50"}, {"quantity", 1000}, {"unit", "bag"},
                                          {"unit_price", 87654321.5}, {"line_total", 87654321098.5}, {"discount", 1234567.25},
                                          {"tax", 12345678.75}},
                                         {{"name", "Cooking oil"}, {"quantity", 250}, {"unit_price", 44444444.4},
                                          {"line_total", 11111111011}}}}}}}});
    json lines = json::array();
    for (int i = 0; i < 2; ++i) {
      lines.push_back({{"po_number", "PO-2024-000100"}, {"supplier", "Agro Supplies and Logistics"}, {"status", "approved"},
                       {"item", "Maize bag " + std::to_string(i)}, {"quantity", 125000}, {"unit", "bag"}, {"unit_cost", 98765432.5},
                       {"with_tax", 12345678901234.5}});
    }
    server.answer("/api/reports/run/purchases.purchase_orders/",
                  {{"id", "purchases.purchase_orders"}, {"title", "Purchase orders"}, {"category", "purchases"}, {"period", period},
                   {"columns", {{{"key", "po_number"}, {"label", "PO"}}, {{"key", "item"}, {"label", "Item"}}}}, {"rows", lines}});

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.appearance(true);
    app.resize(420, 900);
    ui::AppRouter* router = &appRouterOf(app);
    // Each report's cards, closed and then opened.
    const std::vector<std::pair<std::string, std::string>> reports{{"/reports/sales", "order-41"},
                                                                   {"/reports/purchases", "purchase-PO-2024-000100"}};
    for (const auto& [route, card] : reports) {
      router->go(route);
      app.waitUntil([&, card = card] { return app.shows(find::key(card)); }, "the report's card");
      app.settle(server);
      if (card == "order-41") {
        // The summary's own cards: a long count and percentage are laid out smaller, not cut short.
        for (const char* figure : {"98,765,432,109,876", "MK 98.8B", "-123,456.79%"}) {
          EXPECT_TRUE(app.shows(find::text(figure).inside(find::key("report-summary")))) << figure;
        }
        EXPECT_EQ(cutShortTexts(app, "report-summary"), std::vector<std::string>{}) << "a summary figure is cut short";
        app.screenshot("order_summary_420_dark");
      }
      app.reveal(find::key(card).first());
      app.screenshot(card + "_420_dark");
      EXPECT_EQ(cutShortTexts(app, card), std::vector<std::string>{}) << card << " closed";
      app.click(find::key("report-card-toggle").inside(find::key(card)));
      app.waitUntil([&, card = card] { return app.shows(find::key(card == "order-41" ? "order-line-1" : "purchase-line-1")); },
                    "the card's lines");
      app.settle();
      app.reveal(find::key(card).first());
      app.screenshot(card + "_open_420_dark");
      EXPECT_EQ(cutShortTexts(app, card), std::vector<std::string>{}) << card << " opened";
    }
  });
}

}  // namespace

namespace {

using namespace app_window;

std::string fileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The month's close in a business that writes "1 234,50", keyboard first: the library from its menu item,
// the month's table and the chart of its counts, both exports read back (the figures as the business
// writes them in the PDF, every figure whole in the spreadsheet), a refusal in the server's words, a
// list and a document of unknown kinds, offline with the saved month, and signed out with a report open.
TEST_F(AppWindowTest, AnOwnerClosesTheMonthFromTheReportLibraryToItsFiles) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_report"});
    writeDecimalsWithAComma(server);
    const auto definition = [](const char* id, const char* title) {
      return json{{"id", id}, {"title", title}, {"category", "sales"}, {"description", std::string(title) + " of the month"}};
    };
    server.answer("/api/reports/definitions/",
                  {{"categories", {{{"key", "sales"}, {"label", "Sales"}, {"icon", "sales"}}}},
                   {"reports", {definition("sales.daily", "Daily sales"), definition("sales.refused", "Refused sales"),
                                definition("sales.listed", "Listed sales"), definition("sales.kinds", "Odd kinds"),
                                definition("sales.quiet", "Quiet days")}}});
    const auto document = [](const char* id, const char* title, json columns, json rows) {
      return json{{"id", id}, {"title", title}, {"category", "sales"}, {"generated_at", "2024-06-10T09:30:00Z"},
                  {"period", {{"start_date", isoDay(0).substr(0, 8) + "01"}, {"end_date", isoDay(0)}}},
                  {"summary", {{{"label", "Revenue"}, {"value", 1234.5}, {"type", "money"}}}},
                  {"columns", std::move(columns)}, {"rows", std::move(rows)}};
    };
    const json dayColumns = {{{"key", "day"}, {"label", "Day"}, {"type", "text"}},
                             {{"key", "orders"}, {"label", "Orders"}, {"type", "number"}},
                             {{"key", "amount"}, {"label", "Amount"}, {"type", "money"}}};
    server.answer("/api/reports/run/sales.daily/",
                  document("sales.daily", "Daily sales", dayColumns,
                           {{{"day", "Mon"}, {"orders", 2}, {"amount", 1234.5}},
                            {{"day", "Tue"}, {"orders", "1"}, {"amount", "1250.5"}},
                            {{"day", "Wed"}, {"orders", 0}, {"amount", 0.125}}}));
    server.route("GET", "/api/reports/run/sales.refused/", [](const httplib::Request&) {
      return std::pair<int, json>{400, {{"detail", "Pick a period of at most one year."}}};
    });
    server.answer("/api/reports/run/sales.listed/", json::array({{{"day", "Mon"}, {"amount", 5}}}));
    server.answer("/api/reports/run/sales.kinds/",
                  document("sales.kinds", "Odd kinds",
                           {{{"key", "day"}, {"label", "Day"}}, {{"key", "wait"}, {"label", "Wait"}, {"type", "duration"}}},
                           {{{"day", "Thu"}, {"wait", "PT5M"}}}));
    server.answer("/api/reports/run/sales.quiet/",
                  document("sales.quiet", "Quiet days", dayColumns,
                           {{{"day", "Sat"}, {"orders", 0}, {"amount", 0}}, {{"day", "Sun"}, {"orders", 0}, {"amount", 0}}}));

    app.focusWindow();
    app.resize(1280, 720);
    signInTo(app, "acme Ltd");
    // From the menu item.
    app.click(find::text("Reports").inside(find::key("workspace-sidebar")).first());
    app.waitUntil([&] { return app.shows(find::text("Report Center").inside(find::key("workspace-sidebar"))); }, "the Reports menu");
    app.click(find::text("Report Center").inside(find::key("workspace-sidebar")).first());
    app.waitUntil([&] { return app.shows("Report library") && app.shows("MK 1 234,50"); }, "the month's daily sales");
    for (const char* cell : {"MK 1 250,50", "MK 0,13"}) EXPECT_TRUE(app.shows(cell)) << cell;
    app.screenshot("close_month_1280");

    // Both files of the month, read back.
    const fs::path folder = testDir() / "e2e_close_month_exports";
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
      SaveDialogAcceptor acceptor(folder);
      for (const std::string format : {"Export as Excel (.xlsx)", "Export as PDF (.pdf)"}) {
        app.reveal(find::key("report-export").first());
        app.click(find::key("report-export").first());
        app.waitUntil([&] { return app.shows(format); }, "the export menu");
        app.click(find::text(format).last());
        const std::string said = format.find("PDF") != std::string::npos ? "PDF" : "Excel";
        app.waitUntil([&] { return app.shows(said + " report exported. Open it from the folder you selected."); }, said + " saved");
      }
    }
    std::string workbook, pdf;
    for (const auto& entry : fs::directory_iterator(folder)) {
      (entry.path().extension() == ".pdf" ? pdf : workbook) = fileBytes(entry.path());
    }
    ASSERT_FALSE(workbook.empty());
    ASSERT_FALSE(pdf.empty());
    const docs::Workbook book = docs::readXlsx(workbook);
    const docs::Sheet* data = book.sheet("Report Data");
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(data->rows().size(), 4u);
    // Every figure as the server holds it, a figure sent as text included; none rounded to the cent.
    const std::vector<std::pair<double, double>> figures{{2, 1234.5}, {1, 1250.5}, {0, 0.125}};
    for (std::size_t i = 0; i < figures.size(); ++i) {
      EXPECT_DOUBLE_EQ(data->cell(i + 1, 1).number(), figures[i].first) << "orders of row " << i + 1;
      EXPECT_DOUBLE_EQ(data->cell(i + 1, 2).number(), figures[i].second) << "amount of row " << i + 1;
    }
    std::string printed;
    for (const std::string& page : testsupport::pdfPageTexts(pdf)) printed += page;
    for (const char* figure : {"MK 1 234,50", "MK 1 250,50", "MK 0,13", "Daily sales"}) {
      EXPECT_NE(printed.find(figure), std::string::npos) << figure << " is not in the PDF: " << printed;
    }

    // A quiet month's report, shown as its chart.
    // The exports left the page scrolled to its export button: the library's tiles above are brought back.
    app.reveal(find::key("report-tile-sales.quiet").first());
    app.click(find::key("report-tile-sales.quiet").first());
    app.waitUntil([&] { return app.shows("Sun"); }, "the quiet days");
    app.reveal(find::text("Chart").first());
    app.click(find::text("Chart").first());
    app.settle(server);
    app.screenshot("close_month_quiet_chart");

    // By keyboard: a refusal says the server's words, never an empty month.
    tabToAndEnter(app, "report-tile-sales.refused");
    app.waitUntil([&] { return app.shows("Report failed to load"); }, "the refusal");
    EXPECT_TRUE(app.shows(find::textContaining("Pick a period of at most one year.")));
    EXPECT_FALSE(app.shows("No rows for this period"));
    app.screenshot("close_month_refused");
    // A list where the document belongs fails to load; it is no empty month either.
    tabToAndEnter(app, "report-tile-sales.listed");
    app.waitUntil([&] { return app.shows("Report failed to load") && !app.shows(find::textContaining("Pick a period")); }, "the list");
    EXPECT_FALSE(app.shows("No rows for this period"));
    app.screenshot("close_month_list");
    // A kind the program does not know shows the cell as sent.
    tabToAndEnter(app, "report-tile-sales.kinds");
    app.waitUntil([&] { return app.shows("PT5M"); }, "the unknown kind's cell");
    app.screenshot("close_month_kinds_" + app.appearance(true));
    app.resize(420, 900);
    app.settle(server);
    app.screenshot("close_month_kinds_420_dark");
    app.appearance(false);
    app.resize(1280, 720);

    // Signed out with a report open: nothing of it shows, and the next sign-in starts clean.
    app.reveal(find::key("report-tile-sales.daily").first());
    app.click(find::key("report-tile-sales.daily").first());
    app.waitUntil([&] { return app.shows("MK 1 234,50"); }, "the month again");
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn));
    EXPECT_FALSE(app.shows("MK 1 234,50"));
    app.screenshot("close_month_signed_out");
    signInTo(app, "acme Ltd");
    appRouterOf(app).go("/reports/sales");
    app.waitUntil([&] { return app.shows("MK 1 234,50"); }, "the month after signing in again");

    // Offline: the month read before shows from the device; a report never read is said so, never empty.
    server.stop();
    const std::size_t reads = server.requestsTo("/api/reports/run/sales.daily/").size();
    app.reveal(find::key("report-refresh").first());
    app.click(find::key("report-refresh").first());
    app.settle();
    EXPECT_EQ(server.requestsTo("/api/reports/run/sales.daily/").size(), reads);
    app.waitUntil([&] { return app.shows("MK 1 234,50") && !app.shows(find::key("report-table-skeleton")); }, "the saved month offline");
    app.reveal(find::key("report-tile-sales.refused").first());
    app.click(find::key("report-tile-sales.refused").first());
    app.waitUntil([&] { return app.shows("Report failed to load"); }, "a report never read offline");
    EXPECT_FALSE(app.shows("No rows for this period"));
    app.screenshot("close_month_offline");
  });
}

}  // namespace
