// The report library and the sales and customer reports, in a real window (app_window_fixture.hpp).

#include "e2e/app_window_fixture.hpp"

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

}  // namespace
