// Forms and pages that keep one layout in a real window against the loopback server, measured on the element
// tree at 1280 by 720 and at a compact width, light and dark: buttons of one size stand equally high, the
// console's top bar reaches the right edge and its sidebar keeps every entry's box when the selection
// moves, the front desk's and the kitchen's chips and rows are inset as the page title is, and a refused
// finish of a work order shows its reason beside the button with the focus.

#include "app_window_fixture.hpp"

namespace app_window {
namespace {

// The box of what `finder` names, once the window shows it (a page rebuilt for a new look or width may
// read its record again first).
ui::Rect rectOf(AppWindow& app, const Finder& finder) {
  app.waitUntil([&] { return !app.all(finder).empty(); }, "something matching " + finder.description());
  return app.all(finder).front()->globalRect();
}

// The boxes of the console's sidebar entries, in their order.
std::vector<ui::Rect> consoleEntries(AppWindow& app) {
  std::vector<ui::Rect> boxes;
  for (const char* path : {"", "/tenants", "/users", "/payment-methods", "/merchant-payments", "/follow-ups", "/notifications",
                           "/announcements", "/analytics", "/audit"}) {
    boxes.push_back(rectOf(app, find::key(std::string("platform-nav-/system/platform") + path)));
  }
  return boxes;
}

TEST_F(AppWindowTest, TheConsoleKeepsItsBarAtTheEdgeItsEntriesInPlaceAndItsButtonsEven) {
  run(operatorSession(), [](AppWindow& app, AccountServer& server) {
    const json business{{"id", 5}, {"name", "mango"}, {"business_name", "Mango Traders"}, {"schema_name", "mango"},
                        {"email", "mango@example.com"}, {"is_active", true}, {"created_at", "2024-03-01T08:00:00Z"}};
    server.answer("/api/tenants/", json::array({business}));
    server.answer("/api/tenants/5/", business);
    server.answer("/api/tenants/platform-users/", json::array());
    app.waitUntil([&] { return app.shows(find::key("platform-sidebar")) || app.shows(find::key("workspace-sidebar")); },
                  "the console never showed");
    ui::AppRouter* router = &appRouterOf(app);
    app.focusWindow();
    app.resize(1280, 720);
    router->go("/system/platform/tenants/5");
    app.waitUntil([&] { return app.shows(find::key("platform-tenant-delete")); }, "the business's page never showed");
    app.settle();
    for (const bool dark : {false, true}) {
      const std::string look = app.appearance(dark);
      app.resize(1280, 720);
      app.screenshot("console_business_1280_" + look);
      // The top bar's last action ends at the bar's right padding.
      const ui::Rect bar = rectOf(app, find::key("platform-top-bar"));
      const ui::Rect account = rectOf(app, find::key("platform-account-menu"));
      EXPECT_NEAR(account.right(), bar.right() - 20, 1) << look;
      // Outlined and filled buttons side by side stand equally high and on one line.
      const ui::Rect remove = rectOf(app, find::key("platform-tenant-delete"));
      for (const char* key : {"platform-tenant-state", "platform-tenant-initialize", "platform-tenant-add-domain"}) {
        const ui::Rect other = rectOf(app, find::key(key));
        EXPECT_EQ(other.height, remove.height) << key << " " << look;
      }
      EXPECT_EQ(rectOf(app, find::key("platform-tenant-state")).y, remove.y) << look;

      // Moving the selection to another entry, and back, changes no entry's box.
      const auto before = consoleEntries(app);
      app.click(find::key("platform-nav-/system/platform/follow-ups"));
      app.waitUntil([&] { return router->location() == "/system/platform/follow-ups"; }, "the follow-ups never opened");
      app.settle();
      app.screenshot("console_follow_ups_1280_" + look);
      EXPECT_EQ(consoleEntries(app), before) << look;
      app.click(find::key("platform-nav-/system/platform/tenants"));
      app.waitUntil([&] { return router->location() == "/system/platform/tenants"; }, "the businesses never opened");
      app.settle();
      EXPECT_EQ(consoleEntries(app), before) << look;
      router->go("/system/platform/tenants/5");
      app.waitUntil([&] { return app.shows(find::key("platform-tenant-delete")); }, "the business's page never came back");
      app.settle();

      // Compact: the bar's last action at its right edge too, the buttons still even.
      app.resize(420, 820);
      app.screenshot("console_business_compact_" + look);
      const ui::Rect compactBar = rectOf(app, find::key("platform-compact-bar"));
      EXPECT_NEAR(rectOf(app, find::key("platform-account-menu")).right(), compactBar.right() - 8, 1) << look;
      app.reveal(find::key("platform-tenant-delete"));
      const double height = rectOf(app, find::key("platform-tenant-delete")).height;
      EXPECT_EQ(rectOf(app, find::key("platform-tenant-state")).height, height) << look;
    }
    app.appearance(false);
    app.resize(1280, 720);
  });
}

// Runs `step` light and dark, at 1280 by 720 and at a compact 420 by 820, with the stage's name and the
// window's height; ends light at 1280 by 720.
void inEveryLook(AppWindow& app, const std::function<void(const std::string& stage, int height)>& step) {
  for (const bool dark : {false, true}) {
    const std::string look = app.appearance(dark);
    for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{420, 820}}) {
      app.resize(width, height);
      step(std::to_string(width) + "_" + look, height);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  app.appearance(false);
  app.resize(1280, 720);
}

// The page's parts start where its title (and the subtitle under it) starts.
void expectInsetAsTheTitle(AppWindow& app, const Finder& title, const std::vector<Finder>& parts, const std::string& stage) {
  const double inset = rectOf(app, title).x;
  for (const Finder& part : parts) EXPECT_NEAR(rectOf(app, part).x, inset, 1) << part.description() << " " << stage;
}

TEST_F(AppWindowTest, TheFrontDeskAndTheKitchenInsetTheirContentAsTheirTitles) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_stay", "add_stay", "change_stay", "view_kitchenorder", "change_kitchenorder"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "restaurant"}, {"name", "Restaurant"}, {"is_enabled", true}, {"is_active", true}},
                               {{"id", 2}, {"key", "hospitality"}, {"name", "Hotel"}, {"is_enabled", true}, {"is_active", true}}}));
    server.answer("/api/verticals/restaurant/kitchen-orders/", json::array());
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    ui::AppRouter* router = &appRouterOf(app);
    inEveryLook(app, [&](const std::string& stage, int) {
      router->go("/verticals/hospitality/front-desk");
      app.waitUntil([&] { return app.shows(find::key("front-desk-search")); }, "the front desk never showed");
      app.settle();
      app.screenshot("front_desk_" + stage);
      expectInsetAsTheTitle(app, find::text("Check guests in and out, and open any stay for its bill."),
                            {find::key("front-desk-view-arrivals"), find::key("front-desk-search")}, "front desk " + stage);
      router->go("/verticals/restaurant/kitchen");
      app.waitUntil([&] { return app.shows(find::key("kitchen-queue-all")); }, "the kitchen display never showed");
      app.settle();
      app.screenshot("kitchen_" + stage);
      expectInsetAsTheTitle(app, find::text("Preparation and pickup queue"), {find::key("kitchen-queue-all")}, "kitchen " + stage);
    });
  });
}

// Finishing a work order that uses more grain than the store holds: the press on "Finish work order" shows
// why on its own line just under the buttons (beside them it was squeezed to a letter a line at a compact
// width), in view at the bottom of the scrolled form with the button above it, with the keyboard's focus on it.
TEST_F(AppWindowTest, AFailedFinishShowsItsReasonUnderTheButtonWithTheFocus) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_productionbatch", "change_productionbatch"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "manufacturing"}, {"name", "Factory"}, {"is_enabled", true}, {"is_active", true}}}));
    server.answer("/api/production/work-orders/5/",
                  {{"id", 5}, {"number", "WO-0005"}, {"recipe", 3}, {"product", 40}, {"product_name", "Maize flour"},
                   {"status", "planned"}, {"planned_quantity", 10}, {"unit", "bags"}, {"stages", json::array()},
                   {"labour", json::array()}});
    json inputs = json::array({{{"product", 31}, {"product_name", "Maize grain"}, {"quantity", 50}, {"unit_label", "kg"},
                                {"tracks_stock", true}, {"unit_cost", 2}, {"on_hand", 20}}});
    for (int i = 0; i < 6; ++i) {
      inputs.push_back({{"product", 60 + i}, {"product_name", "Sack " + std::to_string(i + 1)}, {"quantity", 1},
                        {"unit_label", "pcs"}, {"tracks_stock", false}, {"unit_cost", 1}, {"on_hand", 0}});
    }
    server.answer("/api/production/recipes/3/standard/", {{"inputs", inputs}});
    server.answer("/api/production/manufacturing/settings/",
                  {{"overhead_per_labour_hour", "0"}, {"overhead_per_unit", "0"}, {"default_labour_rate", "0"}});
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    ui::AppRouter* router = &appRouterOf(app);
    inEveryLook(app, [&](const std::string& stage, int height) {
      router->go("/verticals/manufacturing/work-orders/5");
      app.waitUntil([&] { return app.shows(find::key("order-finish")); }, "the work order never showed");
      app.click(find::key("order-finish"));
      app.waitUntil([&] { return app.shows(find::key("finish-send")) && app.shows("Maize grain"); }, "the finish form never showed");
      app.settle();
      // The button is at the bottom of the scrolled form, below the materials.
      app.reveal(find::key("finish-send"));
      app.click(find::key("finish-send"));
      app.waitUntil([&] { return app.shows("Not enough in stock: Maize grain."); }, "the finish showed no reason");
      app.settle();
      app.screenshot("finish_refused_" + stage);
      EXPECT_TRUE(focusInside(app, "finish-error")) << "the focus is not on the reason, " << stage;
      const ui::Rect reason = rectOf(app, find::text("Not enough in stock: Maize grain."));
      const ui::Rect button = rectOf(app, find::key("finish-send"));
      EXPECT_GE(reason.y, 0) << stage;
      EXPECT_LE(reason.bottom(), height) << stage;
      EXPECT_LE(button.bottom(), height) << "the button that failed is in view, " << stage;
      EXPECT_GE(reason.y, button.bottom()) << "under the button, " << stage;
      EXPECT_LT(reason.y, button.bottom() + 80) << "just under the button, " << stage;
      EXPECT_TRUE(server.requestsTo("/api/production/work-orders/5/finish/").empty()) << "a refused finish was sent";
      app.press(GDK_KEY_Escape);
      app.waitUntil([&] { return !app.shows(find::key("finish-send")); }, "Escape left the finish form open");
    });
  });
}

}  // namespace
}  // namespace app_window
