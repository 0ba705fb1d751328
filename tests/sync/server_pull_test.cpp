// The server download of the sync service end to end: the permission gates, the incremental products and
// stock-lines downloads with their cursors and pruning, failing datasets, and local rows holding changes
// the server has not seen yet.

#include <gtest/gtest.h>

#include "data/repositories/price_list_cache.hpp"
#include "data/services/sync_pull.hpp"
#include "sql/errors.hpp"
#include "sync/pull_fixture.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/services/local_business_services.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/local/promotions/local_promotions.hpp"
#include "data/local/stock/local_stock.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

const std::string kProducts = "/api/products/";
const std::string kStock = "/api/warehouse/stock-items/";

TEST(SyncPermissionProfileTest, GatesReadEveryShapeOfGrantedCodenames) {
  struct Case {
    const char* name;
    json user;
    std::string codename;
    bool granted;
  };
  const std::vector<Case> cases{
      {"no user", json(), "view_product", false},
      {"another prefix", {{"permissions", {{"permissions", {"sales.add_order"}}}}}, "orders.add_order", true},
      {"spaces and capitals", {{"effective_permissions", {" View_Customer "}}}, "customers.view_customer", true},
      {"a longer codename is not it", {{"effective_permissions", {"view_productpricelist"}}}, "view_product", false},
      {"the flag of rights other than the tenant's", {{"tenant_permissions", json::object()}, {"permissions", {{"is_superuser", true}}}},
       "anything", false},
      {"tenant rights that are no map", {{"tenant_permissions", "x"}, {"permissions", {{"is_superuser", true}}}}, "anything", true},
      {"a group's list", {{"groups", {{{"name", "Tills"}, {"permissions", {"open_session"}}}}}}, "open_session", true},
      {"a detail with its app label",
       {{"permission_details", {{{"codename", "view_order"}, {"content_type", {{"app_label", "orders"}}}}}}},
       "orders.view_order", true},
      {"numbers grant nothing", {{"effective_permissions", {12}}}, "12", false},
      {"superuser as Yes", {{"id", 1}, {"is_superuser", "Yes"}}, "anything", true},
      {"superuser as 2.5 on the rights", {{"permissions", {{"isSuperuser", 2.5}}}}, "anything", true},
      {"superuser as on", {{"id", 1}, {"is_superuser", "on"}}, "anything", false},
      {"superuser as y", {{"id", 1}, {"is_superuser", "y"}}, "anything", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SyncPermissionProfile::fromUser(c.user).has(c.codename), c.granted) << c.name;
  }
  // A cashier who may sell gets products, stock and promotions, and nothing else.
  const auto cashier = SyncPermissionProfile::fromUser({{"effective_permissions", {"add_order", "open_session"}}});
  EXPECT_TRUE(cashier.hasAny(pull_gates::kProducts));
  EXPECT_TRUE(cashier.hasAny(pull_gates::kStock));
  EXPECT_TRUE(cashier.hasAny(pull_gates::kPromotions));
  EXPECT_FALSE(cashier.hasAny(pull_gates::kCustomers));
  EXPECT_FALSE(cashier.hasAny(pull_gates::kPriceLists));
}

class ServerPullTest : public PullTest {};

TEST_F(ServerPullTest, WithoutRightsNothingIsAskedAndThePriceListEntriesAreWrittenEmpty) {
  pull();
  EXPECT_TRUE(http->requestsTo(kProducts).empty());
  EXPECT_TRUE(http->requestsTo("/api/products/categories/").empty());
  EXPECT_TRUE(http->requestsTo("/api/products/units/").empty());
  EXPECT_TRUE(problems().empty());
  const auto entry = loop.await(price_lists::readEntry(loop.await(price_lists::_priceListsAllCacheKey())));
  ASSERT_TRUE(entry);
  EXPECT_EQ((*entry)["count"], 0);

  // A cashier who may sell gets the catalogue's look-ups with its products.
  grant({"add_order"});
  pull();
  EXPECT_EQ(http->requestsTo("/api/products/categories/").size(), 1u);
  EXPECT_EQ(http->requestsTo("/api/products/units/").size(), 1u);
}

TEST_F(ServerPullTest, AFullThenIncrementalProductsPullMovesTheCursorAndPrunesOnlyAfterACompleteFullWalk) {
  grant({"view_product"});
  http->on(Method::get, "/api/products/price-lists/").reply(200, page(json::array()));
  http->on(Method::get, "/api/products/price-list-items/").reply(200, page(json::array()));
  loop.await(localDb().area<LocalCatalogue>().insertProductModels({{{"id", 3}, {"name", "Gone"}}, {{"id", -5}, {"name", "Made offline"}}}));
  http->on(Method::get, kProducts).reply(200, page({{{"id", 1}, {"name", "Tea"}}, {{"id", 2}, {"name", "Milk"}}}), {{"x-server-time", "T1"}});
  pull();
  EXPECT_EQ(productIds(), (std::vector<std::int64_t>{-5, 1, 2}));
  auto sent = http->requestsTo(kProducts);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(query(sent[0], "updated_since"));
  EXPECT_EQ(query(sent[0], "ordering"), "id");

  // Incremental: asks from the cursor, removes nothing. Its pages carry no count: incomplete, so the
  // cursor stays where it was.
  http->on(Method::get, kProducts).reply(200, json{{"results", {{{"id", 4}, {"name", "Sugar"}}}}, {"next", nullptr}}, {{"x-server-time", "T2"}});
  pull();
  sent = http->requestsTo(kProducts);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(query(sent[1], "updated_since"), "T1");
  EXPECT_EQ(productIds(), (std::vector<std::int64_t>{-5, 1, 2, 4}));

  http->on(Method::get, kProducts).reply(200, page(json::array(), 0), {{"x-server-time", "T3"}});
  pull();
  http->on(Method::get, kProducts).reply(200, page(json::array(), 0), {{"x-server-time", "T4"}});
  pull();
  sent = http->requestsTo(kProducts);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(query(sent[2], "updated_since"), "T1");
  EXPECT_EQ(query(sent[3], "updated_since"), "T3");
  EXPECT_TRUE(problems().empty()) << problems().front();
}

TEST_F(ServerPullTest, RowsRepeatedAcrossPagesFallShortOfTheCountAndPruneNothing) {
  grant({"view_product"});
  loop.await(localDb().area<LocalCatalogue>().insertProductModels({{{"id", 3}, {"name", "Kept"}}}));
  http->on(Method::get, kProducts, {{"page", "1"}})
      .reply(200, json{{"results", {{{"id", 1}, {"name", "Tea"}}}}, {"next", "/api/products/?page=2"}, {"count", 2}},
             {{"x-server-time", "T1"}});
  http->on(Method::get, kProducts, {{"page", "2"}})
      .reply(200, json{{"results", {{{"id", 1}, {"name", "Tea"}}}}, {"next", nullptr}, {"count", 2}});
  pull();
  EXPECT_EQ(productIds(), (std::vector<std::int64_t>{1, 3}));
  EXPECT_FALSE(StorageService::getString(loop.await(pull::cursorKey("products"))));
}

// A products page that holds no list is an answer that could not be read: the download fails under its
// label, and the device keeps the products it held rather than take the page as a list of none.
TEST_F(ServerPullTest, AProductsPageThatHoldsNoListFailsAndKeepsTheDevicesProducts) {
  grant({"view_product"});
  http->on(Method::get, "/api/products/price-lists/").reply(200, page(json::array()));
  http->on(Method::get, "/api/products/price-list-items/").reply(200, page(json::array()));
  loop.await(localDb().area<LocalCatalogue>().insertProductModels({{{"id", 3}, {"name", "Kept"}}}));
  for (const json& body : {json{{"count", 0}}, json{{"results", nullptr}, {"count", 0}}, json{{"results", 5}, {"next", nullptr}}}) {
    SCOPED_TRACE(body.dump());
    http->on(Method::get, kProducts).reply(200, body, {{"x-server-time", "T1"}});
    pull();
    EXPECT_EQ(productIds(), (std::vector<std::int64_t>{3}));
    ASSERT_EQ(problems().size(), 1u);
    EXPECT_EQ(problems()[0], "Products: The server returned an invalid response. Please try again.");
    EXPECT_FALSE(StorageService::getString(loop.await(pull::cursorKey("products"))));
  }
}

// A price list download the server refuses, or that stops short of its last page, keeps the lists and items
// the device holds; a whole one replaces them.
TEST_F(ServerPullTest, APriceListDownloadRefusedOrCutShortKeepsTheListsTheDeviceHolds) {
  grant({"view_productpricelist", "view_productpricelistitem"});
  // The ids of the rows the device holds under the entry.
  auto held = [this](const char* name) {
    const auto entry = loop.await(price_lists::readEntry(loop.await(price_lists::cacheKey(name))));
    json ids = json::array();
    if (entry) {
      for (const auto& row : (*entry)["results"]) ids.push_back(row["id"]);
    }
    return ids;
  };
  http->on(Method::get, "/api/products/price-lists/").reply(200, page(json::array({{{"id", 4}, {"name", "Wholesale"}}})));
  http->on(Method::get, "/api/products/price-list-items/")
      .reply(200, page(json::array({{{"id", 9}, {"price_list", 4}, {"product", 3}, {"price", "12.50"}}})));
  pull();
  ASSERT_EQ(held("products.price_lists.all"), json::array({4}));
  ASSERT_EQ(held("products.price_list_items.all"), json::array({9}));

  // Refused; then a first page that links to a second one, which the server refuses.
  const json firstOfTwo{{"results", json::array({{{"id", 5}, {"name", "Retail"}, {"price_list", 5}, {"product", 3}}})},
                        {"next", "https://api.example/api/products/price-lists/?page=2"}, {"count", 2}};
  for (const json& first : {json(nullptr), firstOfTwo}) {
    SCOPED_TRACE(first.dump());
    for (const char* path : {"/api/products/price-lists/", "/api/products/price-list-items/"}) {
      auto& route = http->on(Method::get, path);
      if (!first.is_null()) route.reply(200, first);
      route.reply(500, {{"detail", "Broken"}});
    }
    pull();
    EXPECT_EQ(held("products.price_lists.all"), json::array({4}));
    EXPECT_EQ(held("products.price_list_items.all"), json::array({9}));
  }

  http->on(Method::get, "/api/products/price-lists/").reply(200, page(json::array()));
  http->on(Method::get, "/api/products/price-list-items/").reply(200, page(json::array()));
  pull();
  EXPECT_EQ(held("products.price_lists.all"), json::array());
  EXPECT_EQ(held("products.price_list_items.all"), json::array());
}

TEST_F(ServerPullTest, AFailingDatasetIsReportedUnderItsLabelAndTheNextOnesRun) {
  grant({"view_customer", "view_order"});
  http->on(Method::get, "/api/customers/customers/").fail(net::FailureKind::connectionError, "refused");
  http->on(Method::get, "/api/orders/orders/").reply(200, page({{{"id", 7}, {"order_number", "S-7"}}}));
  http->on(Method::get, "/api/orders/invoices/").reply(200, page(json::array()));
  pull();
  ASSERT_EQ(problems().size(), 1u);
  EXPECT_TRUE(problems()[0].starts_with("Customers: ")) << problems()[0];
  EXPECT_TRUE(loop.await(localDb().area<LocalSalesDocuments>().getOrderModel(7)));
}

TEST_F(ServerPullTest, AFailingServicesDownloadEndsThePassAsRefresh) {
  grant({"view_service", "view_promotion"});
  http->on(Method::get, "/api/services/").fail(net::FailureKind::receiveTimeout);
  pull();
  ASSERT_EQ(problems().size(), 1u);
  EXPECT_TRUE(problems()[0].starts_with("Refresh: ")) << problems()[0];
  EXPECT_TRUE(http->requestsTo("/api/service-records/").empty());
  EXPECT_TRUE(http->requestsTo("/api/discounts/promotions/offline-catalog/").empty());
}

TEST_F(ServerPullTest, TheServicesDownloadReadsEveryPageOfTheServiceRecords) {
  grant({"view_service"});
  http->on(Method::get, "/api/services/").reply(200, page(json::array()));
  http->on(Method::get, "/api/service-records/", {{"page", "1"}}).reply(200, page({{{"id", 1}}}, 2));
  http->on(Method::get, "/api/service-records/", {{"page", "2"}}).reply(200, page({{{"id", 2}}}, 2));
  pull();
  EXPECT_TRUE(problems().empty());
  EXPECT_EQ(http->requestsTo("/api/service-records/").size(), 2u);
  EXPECT_TRUE(loop.await(localDb().area<LocalBusinessServices>().getServiceRecordModel(2)));
}

TEST_F(ServerPullTest, AStockPageThatCannotBeStoredLeavesTheCursorForTheNextPass) {
  grant({"view_stockitem"});
  http->on(Method::get, "/api/warehouse/warehouses/").reply(200, page(json::array()));
  http->on(Method::get, kStock).reply(200, page({{{"id", 1}, {"quantity_on_hand", 4}}}), {{"x-server-time", "T1"}});
  pull();
  ASSERT_EQ(problems().size(), 1u);
  EXPECT_TRUE(problems()[0].starts_with("Stock levels: ")) << problems()[0];
  EXPECT_FALSE(StorageService::getString(loop.await(pull::cursorKey("stock_items"))));
}

TEST_F(ServerPullTest, LocalRowsWithUnsentChangesAreNotOverwritten) {
  grant({"view_product", "view_stockitem"});
  http->on(Method::get, "/api/products/price-lists/").reply(200, page(json::array()));
  http->on(Method::get, "/api/products/price-list-items/").reply(200, page(json::array()));
  http->on(Method::get, "/api/warehouse/warehouses/").reply(200, page(json::array()));
  loop.await(localDb().area<LocalCatalogue>().insertProductModels({{{"id", 1}, {"name", "Renamed here"}}, {{"id", 2}, {"name", "Sold here"}, {"stock_quantity", 3}}}));
  loop.await(localDb().area<LocalStock>().insertStockItemModels({{{"id", 20}, {"warehouse", 1}, {"product", 2}, {"quantity_on_hand", 3}},
                                                                  {{"id", 24}, {"warehouse", 1}, {"product", 4}, {"quantity_on_hand", 1}}}));
  queue("edit-1", "PATCH", "/api/products/1/", {{"name", "Renamed here"}}, "product", "1");
  queue("sale-1", "POST", "/api/orders/checkout/", {{"items", {{{"product", 2}, {"quantity", 2}}}}}, "order", "-1700000000000001");
  // A dispatch of 5 of product 4 that waits (its answer was lost, or it was made offline): its body names no
  // product, its transfer does.
  loop.await(localDb().area<LocalStock>().insertStockTransferModels(
      {{{"id", 40}, {"status", "in_transit"}, {"source_warehouse", 1}, {"destination_warehouse", 2},
        {"items", {{{"id", 41}, {"transfer", 40}, {"product", 4}, {"quantity_requested", 5}}}}}}));
  queue("dispatch-40", "POST", "/api/warehouse/transfers/40/dispatch/", json::object(), "stock_transfer_action", "40");
  http->on(Method::get, kProducts)
      .reply(200, page({{{"id", 1}, {"name", "Old name"}}, {{"id", 2}, {"name", "Sold here"}, {"stock_quantity", 5}},
                        {{"id", 3}, {"name", "New"}}}),
             {{"x-server-time", "T1"}});
  http->on(Method::get, kStock)
      .reply(200, page({{{"id", 20}, {"warehouse", 1}, {"product", 2}, {"quantity_on_hand", 5}},
                        {{"id", 24}, {"warehouse", 1}, {"product", 4}, {"quantity_on_hand", 6}}}),
             {{"x-server-time", "T1"}});
  // The queued rows go nowhere in this test: the push pass is not run.
  pull();
  EXPECT_TRUE(problems().empty()) << problems()[0];
  EXPECT_EQ(loop.await(localDb().area<LocalCatalogue>().getProduct(1)).value()["name"], "Renamed here");
  EXPECT_EQ(loop.await(localDb().area<LocalCatalogue>().getProduct(2)).value()["stock_quantity"], 3.0);
  EXPECT_TRUE(loop.await(localDb().area<LocalCatalogue>().getProduct(3)));
  const auto lines = loop.await(localDb().area<LocalStock>().getStockItemMaps());
  ASSERT_EQ(lines.size(), 2u);
  for (const auto& line : lines) {
    EXPECT_EQ(line["quantity_on_hand"], line["id"] == 20 ? 3.0 : 1.0) << line.dump();
  }
}

// A complete full download prunes the products and stock lines the server no longer lists, but not those
// this device stored while the walk ran (a save answered meanwhile), nor those a write still queued names:
// a product's own edit, the products of a queued sale and their lines.
TEST_F(ServerPullTest, ACompleteDownloadSparesWhatWasStoredMeanwhileAndWhatQueuedWritesName) {
  grant({"view_product", "view_stockitem"});
  http->on(Method::get, "/api/products/price-lists/").reply(200, page(json::array()));
  http->on(Method::get, "/api/products/price-list-items/").reply(200, page(json::array()));
  http->on(Method::get, "/api/warehouse/warehouses/").reply(200, page(json::array()));
  auto& catalogue = localDb().area<LocalCatalogue>();
  auto& stock = localDb().area<LocalStock>();
  loop.await(catalogue.insertProductModels({{{"id", 3}, {"name", "Gone"}}, {{"id", 6}, {"name", "Sold here"}},
                                            {{"id", 7}, {"name", "Renamed here"}}, {{"id", -5}, {"name", "Made here"}}}));
  loop.await(stock.insertStockItemModels({{{"id", 21}, {"warehouse", 1}, {"product", 6}, {"quantity_on_hand", 2}},
                                          {{"id", 22}, {"warehouse", 1}, {"product", 3}, {"quantity_on_hand", 9}}}));
  queue("edit-7", "PATCH", "/api/products/7/", {{"name", "Renamed here"}}, "product", "7");
  queue("sale-1", "POST", "/api/orders/checkout/", {{"items", {{{"product", 6}, {"quantity", 1}}}}}, "order", "-1700000000000001");
  http->on(Method::get, kProducts)
      .reply(200, page({{{"id", 1}, {"name", "Tea"}}, {{"id", 2}, {"name", "Milk"}}}), {{"x-server-time", "T1"}})
      .after(5s);
  http->on(Method::get, kStock)
      .reply(200, page({{{"id", 20}, {"warehouse", 1}, {"product", 1}, {"quantity_on_hand", 4}}}), {{"x-server-time", "T1"}})
      .after(5s);

  auto running = SyncService::instance().syncDataFromServer(true);
  ASSERT_TRUE(loop.runUntil([&] { return http->requestsTo(kProducts).size() == 1; }));
  // Stored while each walk waits for its page, as the answer of a save made online meanwhile is.
  loop.await(catalogue.insertProductModels({{{"id", 8}, {"name", "Saved meanwhile"}}}));
  loop.advance(6s);
  ASSERT_TRUE(loop.runUntil([&] { return http->requestsTo(kStock).size() == 1; }));
  loop.await(stock.insertStockItemModels({{{"id", 30}, {"warehouse", 1}, {"product", 8}, {"quantity_on_hand", 1}}}));
  loop.advance(6s);
  loop.await(running);

  EXPECT_TRUE(problems().empty()) << problems().front();
  EXPECT_EQ(productIds(), (std::vector<std::int64_t>{-5, 1, 2, 6, 7, 8}));
  std::vector<std::int64_t> lines;
  for (const auto& line : loop.await(stock.getStockItemMaps())) lines.push_back(line["id"].get<std::int64_t>());
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::int64_t>{20, 21, 30}));

  // Once those writes are sent, the next complete download prunes what the server still does not list.
  loop.await(localDb().area<LocalSyncQueue>().removeFromSyncQueue("edit-7"));
  loop.await(localDb().area<LocalSyncQueue>().removeFromSyncQueue("sale-1"));
  http->on(Method::get, kProducts).reply(200, page({{{"id", 1}, {"name", "Tea"}}}), {{"x-server-time", "T2"}});
  http->on(Method::get, kStock).reply(200, page({{{"id", 20}, {"warehouse", 1}, {"product", 1}}}), {{"x-server-time", "T2"}});
  loop.await(StorageService::remove(loop.await(pull::cursorKey("products"))));
  loop.await(StorageService::remove(loop.await(pull::cursorKey("stock_items"))));
  pull();
  EXPECT_EQ(productIds(), (std::vector<std::int64_t>{-5, 1}));
  lines.clear();
  for (const auto& line : loop.await(stock.getStockItemMaps())) lines.push_back(line["id"].get<std::int64_t>());
  EXPECT_EQ(lines, (std::vector<std::int64_t>{20}));
}

TEST_F(ServerPullTest, AStopDuringThePassWritesNothingMore) {
  grant({"view_product"});
  http->on(Method::get, kProducts).reply(200, page({{{"id", 1}, {"name", "Tea"}}}), {{"x-server-time", "T1"}}).after(5s);
  auto running = SyncService::instance().syncDataFromServer(true);
  loop.runUntilIdle();
  SyncService::instance().stopSync();
  loop.advance(6s);
  loop.await(running);
  EXPECT_TRUE(productIds().empty());
  EXPECT_FALSE(StorageService::getString(loop.await(pull::cursorKey("products"))));
}

// A download's or a replay's local write tried again while the database is busy: only while its pass may still
// write, so that a business left during the pause gets nothing of it in its file.
TEST_F(ServerPullTest, ABusyLocalWriteIsTriedAgainOnlyWhileItsPassMayWrite) {
  for (const bool left : {false, true}) {
    SCOPED_TRACE(left ? "left while busy" : "still current");
    bool current = true;
    int attempts = 0;
    std::function<async::Task<void>()> write = [&]() -> async::Task<void> {
      ++attempts;
      if (attempts == 1) {
        if (left) current = false;
        throw sql::SqliteError(5, "database is locked");
      }
      co_return;
    };
    auto written = pull::writeBestEffort([&] { return current; }, write);
    loop.runUntilIdle();
    loop.advance(1s);
    EXPECT_EQ(loop.await(written), !left);
    EXPECT_EQ(attempts, left ? 1 : 2);
  }
}

}  // namespace

namespace {

// The promotions download: a refused catalogue leaves the device's rules; a complete one is the whole of
// what the till may give, so a rule it no longer lists (switched off or deleted on the server) goes, and an
// empty one leaves none.
TEST_F(ServerPullTest, ACompletePromotionCatalogueTakesTheRulesItNoLongerListsOffTheDevice) {
  grant({"view_promotion"});
  auto& stored = localDb().area<LocalPromotions>();
  loop.await(stored.insertPromotionRules({{{"id", 1}, {"name", "Gone"}, {"promotion_type", "auto"}},
                                          {{"id", 2}, {"name", "Kept"}, {"promotion_type", "auto"}}}));
  const auto ids = [&] {
    std::vector<std::int64_t> listed;
    for (const auto& rule : loop.await(stored.getPromotionRules())) listed.push_back(rule.value("id", std::int64_t{0}));
    return listed;
  };
  const std::string path = "/api/discounts/promotions/offline-catalog/";
  http->on(Method::get, path).reply(403, json{{"detail", "Not allowed here."}});
  pull();
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{2, 1}));
  http->on(Method::get, path).reply(200, page({{{"id", 2}, {"name", "Kept"}, {"promotion_type", "auto"}}}));
  pull();
  EXPECT_EQ(ids(), (std::vector<std::int64_t>{2}));
  http->on(Method::get, path).reply(200, page(json::array()));
  pull();
  EXPECT_TRUE(ids().empty());
}

}  // namespace
