// The stock adjustment screen on the headless tester over the real session, providers and local database,
// against the loopback server: what each type, quantity and reason sends or refuses, and the reason that
// waits for approval opening its workflow.

#include <gtest/gtest.h>

#include <mutex>

#include <nlohmann/json.hpp>

#include "providers/modules/warehouse_provider.hpp"
#include "screens/products/stock_adjustment_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

std::vector<Route> adjustmentRoutes() {
  return {Route{.path = "/products/:id/stock-adjustment",
                .builder = [](const router::RouteState& s) {
                  return ui::view<StockAdjustmentScreen>(StockAdjustmentProps{.productId = std::stoll(s.pathParameters.at("id"))});
                }},
          Route{.path = "/products/:id",
                .builder = [](const router::RouteState& s) { return ui::Text{.text = "product " + s.pathParameters.at("id")}; }},
          Route{.path = "/workflows/:id",
                .builder = [](const router::RouteState& s) { return ui::Text{.text = "workflow " + s.pathParameters.at("id")}; }}};
}

class StockAdjustmentScreenTest : public LoopbackScreenTest {
 protected:
  StockAdjustmentScreenTest() : LoopbackScreenTest({"warehouse.add_stockadjustment", "products.change_product"}) {
    server.get(R"(/api/products/(\d+)/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"id", 7}, {"name", "Tea"}, {"sku", "T"}, {"stock_quantity", 10}, {"is_active", true},
                        {"track_inventory", true}});
    });
    server.get("/api/warehouse/warehouses/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 2}, {"next", nullptr},
                        {"results", json::array({{{"id", 1}, {"name", "Main store"}, {"code", "MAIN"}, {"is_active", true}},
                                                 {{"id", 2}, {"name", "Annex"}, {"code", "ANX"}, {"is_active", true}, {"is_default", true}}})}});
    });
    server.get("/api/warehouse/adjustment-reasons/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      answer(res, 200, {{"count", reasons.size()}, {"next", nullptr}, {"results", reasons}});
    });
    server.post("/api/warehouse/adjustments/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      const json sent = json::parse(req.body, nullptr, false);
      answer(res, 201, {{"id", 501}, {"status", status}, {"warehouse", sent.value("warehouse_id", 0)}, {"items", sent["items"]}});
    });
    server.get("/api/workflows/instances/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 1}, {"next", nullptr}, {"results", json::array({{{"id", 88}, {"status", "open"}}})}});
    });
  }
  ~StockAdjustmentScreenTest() override { endScreen(); }

  void open() {
    startRouter(adjustmentRoutes(), "/products/7/stock-adjustment");
    ASSERT_TRUE(waitFor(find::text("Tea"))) << shownTexts();
    // The shared list's first load may run before the stored session is restored; load it again now.
    auto load = providers().read(warehousesProvider.notifier()).loadWarehouses(true);
    ASSERT_TRUE(pumpUntil([&] { return load.ready(); }));
    std::move(load).take();
    ASSERT_TRUE(waitFor(find::textContaining("In Annex: "))) << shownTexts();
  }
  std::vector<json> sentAdjustments() {
    std::vector<json> sent;
    for (const auto& request : server.requestsTo("/api/warehouse/adjustments/")) sent.push_back(json::parse(request.body));
    return sent;
  }

  std::mutex mutex;
  json reasons = json::array({{{"id", 1}, {"name", "Found"}, {"direction", "increase"}, {"is_active", true}},
                              {{"id", 2}, {"name", "Damage"}, {"direction", "decrease"}, {"is_active", true}}});
  std::string status = "approved";
};

TEST_F(StockAdjustmentScreenTest, EachTypeQuantityAndReasonSendsOneLineOrIsRefused) {
  struct Case {
    const char* tile;
    const char* typed;
    const char* sentLine;  // the one line sent, or empty for a refusal
    std::int64_t reason;
    const char* refusal;
  };
  const Case cases[] = {
      {"Remove Stock", "3", R"({"notes":"","product_id":7,"quantity_change":-3})", 2, ""},
      {"Set to", "0", R"({"notes":"","product_id":7,"set_to":0})", 1, ""},
      {"Add Stock", "1,250.5", R"({"notes":"","product_id":7,"quantity_change":1250.5})", 1, ""},
      {"Add Stock", "0", "", 0, "Please enter a valid quantity"},
      {"Remove Stock", "12,50", "", 0, "Please enter a valid quantity"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tile) + " " + c.typed);
    if (appRouter) {
      // The last case's message would cover the Apply button and stand for this case's.
      ASSERT_TRUE(pumpUntil([&] {
        return !tester.exists(find::text("Please enter a valid quantity")) && !tester.exists(find::text("Stock updated successfully"));
      }));
      appRouter->go("/products/7/stock-adjustment");
      ASSERT_TRUE(waitFor(find::text("Apply Adjustment"))) << shownTexts();
    } else {
      open();
    }
    const std::size_t before = sentAdjustments().size();
    tester.tap(find::text(c.tile));
    pumpFor(std::chrono::milliseconds(50));
    tester.enterText(find::key("adjustment-quantity"), c.typed);
    pumpFor(std::chrono::milliseconds(50));
    tester.tap(find::text("Apply Adjustment"));
    if (*c.sentLine) {
      ASSERT_TRUE(waitFor(find::text("Stock updated successfully"))) << shownTexts();
      ASSERT_TRUE(waitFor(find::text("product 7"))) << shownTexts();
      const auto sent = sentAdjustments();
      ASSERT_EQ(sent.size(), before + 1);
      EXPECT_EQ(sent.back()["warehouse_id"], 2);  // the default warehouse
      EXPECT_EQ(sent.back()["reason_id"], c.reason);
      EXPECT_EQ(sent.back()["notes"], "Stock adjustment from product screen");
      EXPECT_EQ(sent.back()["items"].size(), 1u);
      EXPECT_EQ(sent.back()["items"][0].dump(), c.sentLine);
    } else {
      ASSERT_TRUE(waitFor(find::text(c.refusal))) << shownTexts();
      pumpFor(std::chrono::milliseconds(100));
      EXPECT_EQ(sentAdjustments().size(), before);
    }
  }
}

TEST_F(StockAdjustmentScreenTest, AReasonThatNeedsApprovalOpensItsWorkflow) {
  {
    std::lock_guard lock(mutex);
    reasons = json::array({{{"id", 4}, {"name", "Count"}, {"direction", "both"}, {"requires_approval", true}, {"is_active", true}}});
    status = "pending_approval";
  }
  open();
  tester.enterText(find::key("adjustment-quantity"), "2");
  pumpFor(std::chrono::milliseconds(50));
  tester.tap(find::text("Apply Adjustment"));
  ASSERT_TRUE(waitFor(find::text("workflow 88"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Stock adjustment submitted for approval")));
  const auto asked = server.requestsTo("/api/workflows/instances/");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].params.find("workflow_type")->second, "stock_adjustment");
  EXPECT_EQ(asked[0].params.find("object_id")->second, "501");
  EXPECT_EQ(asked[0].params.find("model")->second, "stockadjustment");
  EXPECT_EQ(asked[0].params.find("page_size")->second, "1");
  EXPECT_EQ(sentAdjustments().at(0)["reason_id"], 4);
}

}  // namespace
