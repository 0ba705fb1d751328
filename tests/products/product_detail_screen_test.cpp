// The product detail screen on the headless tester over the real session, providers and local database,
// against the loopback server: the app bar follows the rights, a status change made offline waits in the
// queue and shows on the device, a deletion asks first and either closes the page or keeps it with the
// server's reason, the server's copy replaces an older one on the device (but not a change still queued), and
// the page reloads when it becomes current again only when a reload waits or its arguments ask for one.

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "providers/inventory_providers.hpp"
#include "screens/products/product_detail_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

std::vector<Route> detailRoutes() {
  return {Route{.path = "/products/list", .builder = [](const router::RouteState&) { return ui::Text{.text = "product list"}; }},
          Route{.path = "/other", .builder = [](const router::RouteState&) { return ui::Text{.text = "other page"}; }},
          Route{.path = "/products/:id",
                .builder = [](const router::RouteState& s) {
                  return ui::view<ProductDetailScreen>(ProductDetailProps{.productId = std::stoll(s.pathParameters.at("id"))});
                }}};
}

const std::vector<std::string> kEditAndDelete{"products.change_product", "products.delete_product"};

class ProductDetailTest : public LoopbackScreenTest {
 protected:
  explicit ProductDetailTest(const std::vector<std::string>& rights = kEditAndDelete, bool superuser = false)
      : LoopbackScreenTest(rights) {
    if (superuser) {
      for (const auto& [key, value] : testsupport::storedBusinessSession(rights, true, true)) keyring.entries[key] = value;
    }
    server.get("/api/products/7/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      if (deleted) return answer(res, 404, {{"detail", "Not found."}});
      answer(res, 200, tea);
    });
    server.del(R"(/api/products/7/(permanent-delete/)?)", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      if (conflict) return answer(res, 409, {{"detail", "Tea was changed by someone else."}});
      if (!refusal.empty()) return answer(res, 400, {{"detail", refusal}});
      deleted = true;
      res.status = 204;
    });
    server.patch("/api/products/7/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex);
      if (conflict) return answer(res, 409, {{"detail", "Tea was changed by someone else."}});
      answer(res, 200, tea);
    });
  }
  ~ProductDetailTest() override { endScreen(); }

  // The list, then the product pushed over it (`arguments` handed with the push).
  void open(std::any arguments = {}) {
    if (!appRouter) startRouter(detailRoutes(), "/products/list");
    async::spawn(pushed(std::move(arguments)), "push detail");
    ASSERT_TRUE(waitFor(find::text("Tea"))) << shownTexts();
  }
  async::Task<void> pushed(std::any arguments) { co_await appRouter->push("/products/7", std::move(arguments)); }
  std::size_t productReads() { return sent("GET", "/api/products/7/"); }
  std::size_t sent(const std::string& method, const std::string& path) {
    std::size_t count = 0;
    for (const auto& request : server.requestsTo(path)) count += request.method == method ? 1 : 0;
    return count;
  }
  void openMenu() {
    tester.tap(find::tooltip("More"));
    pumpFor(std::chrono::milliseconds(250));
  }
  // Another page over the product and back.
  void coverAndReturn() {
    async::spawn(pushedOther(), "push other");
    ASSERT_TRUE(waitFor(find::text("other page")));
    appRouter->pop();
    pumpFor(std::chrono::milliseconds(300));
  }
  async::Task<void> pushedOther() { co_await appRouter->push("/other"); }

  std::mutex mutex;
  json tea{{"id", 7}, {"name", "Tea"}, {"sku", "T"}, {"barcode", "6001"}, {"stock_quantity", 10}, {"is_active", true},
           {"track_inventory", true}};
  std::string refusal;
  bool deleted = false;
  bool conflict = false;  // writes are refused as a conflict (the product moved on elsewhere)
};

struct RightsCase {
  const char* name;
  std::vector<std::string> rights;
  bool superuser;
  std::vector<std::string> shown;   // buttons and menu entries present
  std::vector<std::string> absent;  // and those that are not
};

class ProductDetailRightsTest : public ProductDetailTest, public ::testing::WithParamInterface<RightsCase> {
 protected:
  ProductDetailRightsTest() : ProductDetailTest(GetParam().rights, GetParam().superuser) {}
};

TEST_P(ProductDetailRightsTest, TheAppBarOffersWhatTheRightsAllow) {
  const RightsCase& c = GetParam();
  open();
  const bool menu = std::find(c.absent.begin(), c.absent.end(), "More") == c.absent.end();
  if (menu) openMenu();
  for (const auto& label : c.shown) EXPECT_TRUE(tester.exists(find::text(label)) || tester.exists(find::tooltip(label))) << label;
  for (const auto& label : c.absent) EXPECT_FALSE(tester.exists(find::text(label)) || tester.exists(find::tooltip(label))) << label;
}

INSTANTIATE_TEST_SUITE_P(
    Rights, ProductDetailRightsTest,
    ::testing::Values(
        RightsCase{"AdjustOnly", {"warehouse.add_stockadjustment"}, false, {"Adjust Stock"},
                   {"Edit", "Duplicate", "Deactivate", "Delete", "Permanently delete"}},
        RightsCase{"EditAndDelete", kEditAndDelete, false, {"Edit", "Deactivate", "Delete"},
                   {"Duplicate", "Adjust Stock", "Permanently delete"}},
        RightsCase{"CreateOnly", {"products.add_product"}, false, {"Duplicate"}, {"Edit", "More"}},
        RightsCase{"Superuser", {}, true, {"Edit", "Duplicate", "Adjust Stock", "Deactivate", "Permanently delete"}, {"Delete"}}),
    [](const ::testing::TestParamInfo<RightsCase>& info) { return std::string(info.param.name); });

TEST_F(ProductDetailTest, DeactivatingOfflineWaitsInTheQueueAndShowsOnTheDevice) {
  open();
  ASSERT_TRUE(pumpUntil([&] {
    return tester.loop().await(LocalDbService::instance().area<LocalCatalogue>().getProduct(7)).has_value();
  }));
  // The server is gone: nothing answers any more, not even a read still on its way.
  server.stop();
  networkAvailable = false;
  ConnectivityService::instance().markOffline();
  openMenu();
  tester.tap(find::text("Deactivate"));
  ASSERT_TRUE(waitFor(find::text("Product deactivated"))) << shownTexts();
  EXPECT_TRUE(waitFor(find::text("Inactive"))) << shownTexts();
  const auto queued = tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems());
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0]["path"], "/api/products/7/");
  openMenu();
  EXPECT_TRUE(tester.exists(find::text("Reactivate")));
}

TEST_F(ProductDetailTest, ARefusedDeletionKeepsThePageWithTheServersReasonAndAnAcceptedOneClosesIt) {
  {
    std::lock_guard lock(mutex);
    refusal = "Tea has sales; deactivate it instead.";
  }
  open();
  const auto deleteTea = [&] {
    openMenu();
    ASSERT_TRUE(waitFor(find::text("Delete"))) << shownTexts();
    tester.tap(find::text("Delete"));
    ASSERT_TRUE(waitFor(find::text("Delete product?"))) << shownTexts();
    EXPECT_TRUE(tester.exists(find::text("Products connected to transactions or stock can be deactivated.")));
    pumpFor(std::chrono::milliseconds(150));  // the dialog settles before its button is pressed
    tester.tap(find::key("confirm-delete"));
  };
  deleteTea();
  // The list's first load starts with the deletion, and its answers may land between the refusal and the
  // page's reading of it: the snack shows the deletion's own reason all the same.
  ASSERT_TRUE(waitFor(find::text("Tea has sales; deactivate it instead.")))
      << shownTexts() << " deletions sent: " << sent("DELETE", "/api/products/7/");
  EXPECT_TRUE(tester.exists(find::text("Product Details")));
  {
    std::lock_guard lock(mutex);
    refusal.clear();
  }
  deleteTea();
  ASSERT_TRUE(waitFor(find::text("Product deleted"))) << shownTexts();
  EXPECT_TRUE(waitFor(find::text("product list"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Product Details")));
  EXPECT_EQ(sent("DELETE", "/api/products/7/"), 2u);
}

// A status change or a deletion refused because the product moved on elsewhere (a 409): the refusal's text,
// the page kept, and the product read again so the page offers what the server now allows.
TEST_F(ProductDetailTest, AWriteRefusedAsAConflictReadsTheProductAgain) {
  {
    std::lock_guard lock(mutex);
    conflict = true;
  }
  open();
  for (const std::string entry : {"Deactivate", "Delete"}) {
    SCOPED_TRACE(entry);
    ASSERT_TRUE(settle());
    const std::size_t reads = productReads();
    openMenu();
    ASSERT_TRUE(waitFor(find::text(entry))) << shownTexts();
    tester.tap(find::text(entry).last());
    if (entry == "Delete") {
      ASSERT_TRUE(waitFor(find::key("confirm-delete"))) << shownTexts();
      pumpFor(std::chrono::milliseconds(150));
      tester.tap(find::key("confirm-delete"));
    }
    ASSERT_TRUE(waitFor(find::textContaining("Tea was changed by someone else."))) << shownTexts();
    ASSERT_TRUE(settle());
    EXPECT_GT(productReads(), reads) << "the product was not read again after the conflict";
    EXPECT_TRUE(tester.exists(find::text("Product Details")));
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::textContaining("Tea was changed by someone else.")); }));
  }
  EXPECT_EQ(sent("PATCH", "/api/products/7/"), 1u);
  EXPECT_EQ(sent("DELETE", "/api/products/7/"), 1u);
}

class ProductDetailSuperuserTest : public ProductDetailTest {
 protected:
  ProductDetailSuperuserTest() : ProductDetailTest({}, true) {}
};

TEST_F(ProductDetailSuperuserTest, APermanentDeletionNeedsTheTypedNameAndClosesThePage) {
  open();
  openMenu();
  tester.tap(find::text("Permanently delete"));
  ASSERT_TRUE(waitFor(find::key("confirm-name"))) << shownTexts();
  pumpFor(std::chrono::milliseconds(150));
  tester.enterText(find::key("confirm-name"), "Tea");
  pumpFor(std::chrono::milliseconds(50));
  tester.tap(find::key("delete-confirm"));
  ASSERT_TRUE(waitFor(find::text("Product deleted"))) << shownTexts();
  EXPECT_TRUE(waitFor(find::text("product list"))) << shownTexts();
  EXPECT_EQ(sent("DELETE", "/api/products/7/permanent-delete/"), 1u);
  EXPECT_EQ(sent("DELETE", "/api/products/7/"), 0u);
}

TEST_F(ProductDetailTest, TheServersCopyReplacesAnOlderOneOnTheDevice) {
  startRouter(detailRoutes(), "/products/list");
  tester.loop().await(LocalDbService::instance().area<LocalCatalogue>().insertProductModels(
      {{{"id", 7}, {"name", "Tea (old)"}, {"sku", "T"}, {"stock_quantity", 10}, {"is_active", true}}}));
  open();
  EXPECT_FALSE(tester.exists(find::text("Tea (old)")));
  const auto stored = tester.loop().await(LocalDbService::instance().area<LocalCatalogue>().getProduct(7));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ((*stored)["name"], "Tea");
}

// A count made offline sets the stock to 0; back online before it is sent, the page reads the server's copy,
// which still says 10: the device's copy keeps the count and the page shows it.
TEST_F(ProductDetailTest, AnAdjustmentStillQueuedWinsOverTheServersCopy) {
  {
    std::lock_guard lock(mutex);
    tea["low_stock_threshold"] = 2;
    tea["reorder_point"] = 2;
  }
  open(json{{"refresh", true}});
  auto& local = LocalDbService::instance();
  ASSERT_TRUE(pumpUntil([&] { return tester.loop().await(local.area<LocalCatalogue>().getProduct(7)).has_value(); }));
  EXPECT_TRUE(waitFor(find::text("In Stock"))) << shownTexts();
  tester.loop().await(local.area<LocalStock>().insertStockItemModels(
      {{{"id", 70}, {"warehouse", 1}, {"product", 7}, {"quantity_on_hand", 10}, {"quantity_available", 10}}}));
  tester.loop().await(local.area<LocalStock>().insertAdjustmentReasons(
      {{{"id", 2}, {"name", "Count"}, {"direction", "both"}, {"requires_approval", false}, {"is_active", true}}}));
  ASSERT_TRUE(goOfflineOnceSettled());
  auto repository = providers().read(warehouseRepositoryProvider);
  const json count{{"warehouse_id", 1}, {"reason_id", 2}, {"items", json::array({{{"product_id", 7}, {"set_to", 0}}})}};
  const json queued = tester.loop().await(repository->createStockAdjustment(count));
  ASSERT_LT(queued["id"].get<std::int64_t>(), 0);

  goOnline();
  const std::size_t reads = productReads();
  coverAndReturn();
  ASSERT_TRUE(tester.pumpUntil(
      [&] { return productReads() > reads && !tester.view<ProductDetailScreen>().readingServerCopy(); },
      std::chrono::milliseconds(16), 5000));
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(tester.exists(find::text("Low Stock"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("In Stock")));
  const auto stored = tester.loop().await(local.area<LocalCatalogue>().getProduct(7));
  ASSERT_TRUE(stored.has_value());
  EXPECT_DOUBLE_EQ((*stored)["stock_quantity"].get<double>(), 0);
}

TEST_F(ProductDetailTest, ItReloadsWhenCurrentAgainOnlyWhenAReloadWaitsOrItsArgumentsAskForOne) {
  open();
  // The first load (nothing on the device yet) and the server's copy asked for at the start.
  ASSERT_TRUE(pumpUntil([&] { return productReads() >= 2; }));
  pumpFor(std::chrono::milliseconds(200));
  std::size_t reads = productReads();
  coverAndReturn();
  EXPECT_EQ(productReads(), reads);

  // A product the packs panel saved shows at once, without asking the server.
  Product saved = Product::fromJson(tea);
  saved.name = "Tea in packs";
  tester.view<ProductDetailScreen>().showChangedProduct(saved);
  ASSERT_TRUE(waitFor(find::text("Tea in packs")));
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_EQ(productReads(), reads);
  // Current again: the waiting reload runs once and shows the product as it is held.
  coverAndReturn();
  EXPECT_TRUE(waitFor(find::text("Tea"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Tea in packs")));
  pumpUntil([&] { return productReads() >= reads + 1; });
  EXPECT_EQ(productReads(), reads + 1);
  reads = productReads();
  coverAndReturn();
  EXPECT_EQ(productReads(), reads);

  // Opened with {"refresh": true}: every return reloads.
  appRouter->pop();
  ASSERT_TRUE(waitFor(find::text("product list")));
  reads = productReads();
  open(json{{"refresh", true}});
  ASSERT_TRUE(pumpUntil([&] { return productReads() >= reads + 1; }));  // the server's copy at the start
  // Each return's read is counted once the screen has taken its answer (stored it on the device too): a
  // return while the last read still runs shares it. On a loaded machine that can take longer than the
  // usual wait, so these waits go on for more frames.
  const auto readsSettle = [&](std::size_t count) {
    return tester.pumpUntil(
        [&] { return productReads() >= count && !tester.view<ProductDetailScreen>().readingServerCopy(); },
        std::chrono::milliseconds(16), 5000);
  };
  ASSERT_TRUE(readsSettle(productReads()));
  pumpFor(std::chrono::milliseconds(200));
  reads = productReads();
  coverAndReturn();
  readsSettle(reads + 1);
  EXPECT_EQ(productReads(), reads + 1);
  pumpFor(std::chrono::milliseconds(200));
  coverAndReturn();
  readsSettle(reads + 2);
  EXPECT_EQ(productReads(), reads + 2);
}

}  // namespace
