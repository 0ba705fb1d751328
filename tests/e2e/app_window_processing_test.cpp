// Processing batches and packaging runs in a real window against the loopback server: the runs list with its
// two groups, the batch form's first step, the packaging history and its form, each reached from its route,
// wide, dark and at a compact width; Escape leaves a form without saving anything.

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

}  // namespace
}  // namespace app_window
