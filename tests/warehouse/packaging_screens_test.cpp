// The packaging history and the packaging form on the headless tester, over the real session, local
// database and providers, against the loopback server: runs waiting on the device first with their chip
// and no number, "New packaging" only with the right to adjust stock, the error view when nothing is
// saved, and the form's first section and empty preview.

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data/services/offline_store_service.hpp"
#include "screens/warehouse/packaging_form_screen.hpp"
#include "screens/warehouse/packaging_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

std::vector<Route> packagingRoutes() {
  return {Route{.path = "/warehouse/packaging", .builder = [](const router::RouteState&) { return ui::view<PackagingScreen>(); }},
          Route{.path = "/warehouse/packaging/new", .builder = [](const router::RouteState&) { return ui::view<PackagingFormScreen>(); }},
          Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }}};
}

class PackagingScreensTest : public LoopbackScreenTest {
 protected:
  explicit PackagingScreensTest(const std::vector<std::string>& rights) : LoopbackScreenTest(rights) {
    server.get(R"(/api/warehouse/packaging-runs/)", [this](const httplib::Request& req, httplib::Response& res) {
      if (failing) return answer(res, 500, {{"detail", "Down"}});
      if (paged && req.get_param_value("page") == "2") {
        const json older{{"id", 12}, {"run_number", "PK-0012"}, {"source_product_name", "Beans"}, {"source_used", 3}};
        return answer(res, 200, {{"count", 2}, {"next", nullptr}, {"results", json::array({older})}});
      }
      const json run{{"id", 40}, {"run_number", "PK-0040"}, {"source_warehouse", 1}, {"source_warehouse_name", "Main"},
                     {"target_warehouse", 2}, {"target_warehouse_name", "Shop"}, {"source_product_name", "Maize flour"},
                     {"source_used", 10}, {"source_used_display", "10 kg"}, {"performed_by_name", "Ann"},
                     {"lines", json::array({{{"product", 9}, {"product_name", "Flour 1 kg"}, {"quantity", 1250}}})}};
      answer(res, 200, {{"count", paged ? 2 : 1}, {"next", paged ? json("http://server/?page=2") : json()},
                        {"results", json::array({run})}});
    });
    server.get(R"(/api/warehouse/warehouses/)", [](const httplib::Request&, httplib::Response& res) {
      const json main{{"id", 1}, {"name", "Main"}, {"code", "M"}, {"is_active", true}, {"is_default", true}};
      answer(res, 200, {{"count", 1}, {"next", nullptr}, {"results", json::array({main})}});
    });
  }
  ~PackagingScreensTest() override { endScreen(); }

  void open() {
    startRouter(packagingRoutes(), "/home");
    appRouter->go("/warehouse/packaging");
  }
  // A run saved on this device, waiting for the sync.
  void savePendingRun() {
    const json pending{{"id", -5}, {"run_number", "OFFLINE-17-3"}, {"source_warehouse", 1}, {"source_warehouse_name", "Main"},
                       {"target_warehouse", 1}, {"target_warehouse_name", "Main"}, {"source_product_name", "Rice"},
                       {"source_used", 2}, {"source_used_display", "2 kg"}, {"created_at", nullptr}, {"pending_sync", true},
                       {"lines", json::array({{{"product", 8}, {"product_name", "Rice 500 g"}, {"quantity", 4}}})}};
    auto& store = OfflineStoreService::instance();
    const std::string key = tester.loop().await(store.cacheKey("warehouse.packaging_runs.pending"));
    tester.loop().await(store.putCache(key, json::array({pending})));
  }

  std::atomic<bool> failing = false;
  std::atomic<bool> paged = false;  // the server's list has a second page
};

class PackagingViewer : public PackagingScreensTest {
 protected:
  PackagingViewer() : PackagingScreensTest({"warehouse.view_stockitem"}) {}
};
class PackagingClerk : public PackagingScreensTest {
 protected:
  PackagingClerk() : PackagingScreensTest({"manage_stock"}) {}
};

TEST_F(PackagingViewer, WaitingRunsComeFirstAndNoNewPackagingWithoutTheRight) {
  startRouter(packagingRoutes(), "/home");
  savePendingRun();
  appRouter->go("/warehouse/packaging");
  ASSERT_TRUE(waitFor(find::text("PK-0040 - Main → Shop"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("packaging-run-pending-0")));
  EXPECT_TRUE(tester.exists(find::text("Not synced yet")));
  EXPECT_TRUE(tester.exists(find::text("Main")));  // no number, no time, one warehouse
  EXPECT_TRUE(tester.exists(find::text("4 × Rice 500 g")));
  EXPECT_TRUE(tester.exists(find::text("1,250 × Flour 1 kg")));
  EXPECT_TRUE(tester.exists(find::text("By Ann")));
  EXPECT_FALSE(tester.exists(find::key("packaging-run-pending-1")));
  EXPECT_FALSE(tester.exists(find::key("packaging-new")));
}

TEST_F(PackagingViewer, AnUnreadableListWithNothingSavedShowsTheErrorView) {
  failing = true;
  open();
  ASSERT_TRUE(waitFor(find::text("Could not load the packaging history."))) << shownTexts();
  failing = false;
  tester.tap(find::key("packaging-retry"));
  EXPECT_TRUE(waitFor(find::text("PK-0040 - Main → Shop"))) << shownTexts();
}

TEST_F(PackagingViewer, AnUnreadableListWithRunsSavedKeepsThemAndShowsNoError) {
  failing = true;
  startRouter(packagingRoutes(), "/home");
  savePendingRun();
  appRouter->go("/warehouse/packaging");
  ASSERT_TRUE(waitFor(find::text("Not synced yet"))) << shownTexts();
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_FALSE(tester.exists(find::text("Could not load the packaging history.")));
  EXPECT_TRUE(tester.exists(find::text("4 × Rice 500 g")));
}

TEST_F(PackagingViewer, TheNextPageLoadsAsTheListReachesItsEnd) {
  paged = true;
  open();
  ASSERT_TRUE(waitFor(find::text("PK-0040 - Main → Shop"))) << shownTexts();
  EXPECT_TRUE(waitFor(find::text("Beans"))) << shownTexts();
  EXPECT_EQ(server.requestsTo("/api/warehouse/packaging-runs/").size(), 2u);
}

TEST_F(PackagingClerk, NewPackagingOpensTheForm) {
  open();
  ASSERT_TRUE(waitFor(find::key("packaging-new"))) << shownTexts();
  tester.tap(find::key("packaging-new"));
  ASSERT_TRUE(waitFor(find::text("1. What are you packing?"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("First choose the product you are packing.")));
  EXPECT_TRUE(tester.exists(find::text("Choose the warehouse to take stock from.")));
  EXPECT_FALSE(tester.exists(find::text("3. Check before you save")));
}

}  // namespace
