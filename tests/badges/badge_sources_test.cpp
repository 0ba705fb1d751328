// The counts behind the workspace's badges, from a scripted server and a real local database file.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "data/database/daos/product_dao.hpp"
#include "data/database/daos/warehouse_dao.hpp"
#include "providers/cart_provider.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/notification_providers.hpp"
#include "data/services/sync_service.hpp"
#include "services/services_fixture.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

class BadgeSourcesTest : public ServicesTest {
 protected:
  BadgeSourcesTest() {
    signIn();
    connectivity().markReachable();
  }

  // The provider's settled value, kept alive by a listener while it loads.
  template <typename P>
  auto settled(state::Container& container, const P& provider) {
    auto keep = container.listen(provider, [](const auto&) {});
    auto load = container.read(provider.future());
    loop.runUntil([&] { return load.ready(); });
    return container.read(provider);
  }

  WarehouseDao& stock() { return LocalDbService::instance().database().warehouseDao(); }
  ProductDao& catalogue() { return LocalDbService::instance().database().productDao(); }
};

TEST_F(BadgeSourcesTest, UnreadCountReadsCountThenUnreadCountAndAnythingElseIsZero) {
  const std::pair<json, int> answers[]{
      {json{{"count", 3}, {"unread_count", 5}}, 3},
      {json{{"unread_count", 5}}, 5},
      {json{{"count", nullptr}, {"unread_count", 2}}, 2},
      {json{{"count", 4.9}}, 4},
      {json{{"count", "7"}, {"unread_count", 5}}, 0},  // text is no number; unread_count is not consulted
      {json{{"count", 1e40}}, 2147483647},             // held within an int
      {json::array({1, 2}), 0},
      {json{{"results", json::array()}}, 0},
  };
  for (const auto& [answer, expected] : answers) {
    http->on(Method::get, NotificationRepository::kNotificationsPath, {{"is_read", "false"}, {"page_size", "1"}})
        .reply(200, answer);
    state::Container container;
    const auto value = settled(container, notificationUnreadCountProvider);
    ASSERT_TRUE(value.hasValue()) << answer.dump();
    EXPECT_EQ(value.value(), expected) << answer.dump();
  }
}

TEST_F(BadgeSourcesTest, AFailedUnreadCountIsZeroNotAnError) {
  http->on(Method::get, NotificationRepository::kNotificationsPath).reply(500, json{{"detail", "boom"}});
  {
    state::Container container;
    const auto value = settled(container, notificationUnreadCountProvider);
    ASSERT_FALSE(value.hasError());
    EXPECT_EQ(value.value(), 0);
  }
  http->on(Method::get, NotificationRepository::kNotificationsPath).fail(net::FailureKind::connectionError);
  state::Container container;
  const auto value = settled(container, notificationUnreadCountProvider);
  ASSERT_FALSE(value.hasError());
  EXPECT_EQ(value.value(), 0);
}

TEST_F(BadgeSourcesTest, UnreadCountReloadsAfterANotificationNotice) {
  http->on(Method::get, NotificationRepository::kNotificationsPath).reply(200, json{{"count", 1}});
  state::Container container;
  auto keep = container.listen(notificationUnreadCountProvider, [](const auto&) {});
  EXPECT_EQ(settled(container, notificationUnreadCountProvider).value(), 1);
  http->on(Method::get, NotificationRepository::kNotificationsPath).reply(200, json{{"count", 4}});
  SyncService::instance().notifyDataChanged("notification");
  SyncService::instance().notifyDataChanged("notification");
  loop.advance(399ms);
  EXPECT_EQ(http->requestsTo(NotificationRepository::kNotificationsPath).size(), 1u);
  loop.advance(1ms);
  EXPECT_EQ(settled(container, notificationUnreadCountProvider).value(), 4);
  EXPECT_EQ(http->requestsTo(NotificationRepository::kNotificationsPath).size(), 2u);
}

TEST_F(BadgeSourcesTest, LowStockComesFromTheLocalCopyWheneverItHoldsStock) {
  http->on(Method::get, WarehouseRepository::kLowStockReportPath).reply(200, json::array({json{{"id", 1}}}));
  loop.await(catalogue().call(&ProductDao::upsertProducts, std::vector{ProductsTableCompanion::insert("Rice", "R1", {.id = 9, .lowStockThreshold = 4.0, .reorderPoint = 2.0})}));
  loop.await(stock().call(&WarehouseDao::upsertStockItem, StockItemsTableCompanion::insert(1, 9, {.id = 11, .quantityOnHand = 12.0})));
  {
    // Stock but none low: an empty list, and the server is not asked.
    state::Container container;
    const auto value = settled(container, lowStockReportProvider);
    ASSERT_TRUE(value.hasValue());
    EXPECT_TRUE(value.value().empty());
  }
  loop.await(stock().call(&WarehouseDao::upsertStockItem, StockItemsTableCompanion::insert(1, 9, {.id = 12, .quantityOnHand = 4.0})));
  state::Container container;
  const auto value = settled(container, lowStockReportProvider);
  ASSERT_EQ(value.value().size(), 1u);
  EXPECT_EQ(value.value()[0]["id"], 12);
  EXPECT_EQ(value.value()[0]["reorder_point"], 4.0);
  EXPECT_EQ(value.value()[0]["is_low_stock"], true);
  EXPECT_TRUE(http->requestsTo(WarehouseRepository::kLowStockReportPath).empty());
}

TEST_F(BadgeSourcesTest, WithoutLocalStockTheServerAnswersOnlineAndNothingOffline) {
  http->on(Method::get, WarehouseRepository::kLowStockReportPath)
      .reply(200, json::array({json{{"id", 1}}, json{{"id", 2}}, "not a line"}));
  {
    state::Container container;
    EXPECT_EQ(settled(container, lowStockReportProvider).value().size(), 2u);
  }
  loop.await(connectivity().setManualOfflineMode(true));
  http->clearRequests();
  state::Container container;
  const auto value = settled(container, lowStockReportProvider);
  ASSERT_TRUE(value.hasValue());
  EXPECT_TRUE(value.value().empty());
  EXPECT_TRUE(http->requestsTo(WarehouseRepository::kLowStockReportPath).empty());
}

TEST_F(BadgeSourcesTest, TheServerReportFallsBackToTheLinesFlaggedLow) {
  loop.await(stock().call(&WarehouseDao::upsertStockItem, StockItemsTableCompanion::insert(1, 5, {.id = 20, .isLowStock = true})));
  loop.await(stock().call(&WarehouseDao::upsertStockItem, StockItemsTableCompanion::insert(1, 6, {.id = 21})));
  WarehouseRepository repository;
  http->on(Method::get, WarehouseRepository::kLowStockReportPath).reply(500, json{{"detail", "down"}});
  auto failed = loop.await(repository.getLowStockReport());
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0]["id"], 20);
  // A 200 answer that is no list cannot be read either.
  http->on(Method::get, WarehouseRepository::kLowStockReportPath).reply(200, json{{"results", json::array()}});
  EXPECT_EQ(loop.await(repository.getLowStockReport()).size(), 1u);
  // Another 2xx status: none.
  http->on(Method::get, WarehouseRepository::kLowStockReportPath).reply(204, nullptr);
  EXPECT_TRUE(loop.await(repository.getLowStockReport()).empty());
}

TEST_F(BadgeSourcesTest, AnUnreadableLocalCopyLeavesTheLowStockReportWithoutData) {
  const auto blocked = folder / "blocked";
  std::ofstream(blocked) << "a file where the database folder should be";
  LocalDbService::reset(blocked);
  state::Container container;
  const auto value = settled(container, lowStockReportProvider);
  EXPECT_TRUE(value.hasError());
  EXPECT_EQ(value.valueOrNull(), nullptr);
}

TEST(LowStockLines, FollowTheProductsLevelsAndSkipInactiveWarehouses) {
  ProductsTableData tracked{.id = 1, .name = "Rice", .sku = "R"};
  tracked.trackInventory = true;
  tracked.lowStockThreshold = 3;
  tracked.reorderPoint = 5;
  ProductsTableData untracked{.id = 2, .name = "Service", .sku = "S"};
  untracked.trackInventory = false;
  const std::map<std::int64_t, ProductsTableData> products{{1, tracked}, {2, untracked}};
  const std::vector<json> lines{
      {{"id", 1}, {"warehouse_id", 1}, {"product_id", 1}, {"quantity_on_hand", 5.0}},                       // at the level
      {{"id", 2}, {"warehouse_id", 1}, {"product_id", 1}, {"quantity_on_hand", 5.5}},                       // above
      {{"id", 3}, {"warehouse_id", 1}, {"product_id", 1}, {"quantity_on_hand", 7.0}, {"reorder_point", 8}},  // own level
      {{"id", 4}, {"warehouse_id", 1}, {"product_id", 2}, {"quantity_on_hand", 0.0}},                       // untracked
      {{"id", 5}, {"warehouse_id", 1}, {"product_id", 3}, {"is_low_stock", true}},                          // not in catalogue
      {{"id", 6}, {"warehouse_id", 1}, {"product_id", 4}, {"is_low_stock", false}},
      {{"id", 7}, {"warehouse_id", 2}, {"product_id", 1}, {"quantity_on_hand", 0.0}},                       // inactive
  };
  const auto low = WarehouseRepository::lowStockLines(lines, products, {2});
  std::vector<int> ids;
  for (const auto& line : low) ids.push_back(line["id"].get<int>());
  EXPECT_EQ(ids, (std::vector<int>{1, 3, 5}));
  EXPECT_EQ(low[0]["reorder_point"], 5.0);
  EXPECT_EQ(low[1]["reorder_point"], 8.0);
  EXPECT_FALSE(low[2].contains("reorder_point"));
}

// A cart line of a product (and variant) in a sell unit.
CartItem cartLine(std::string id, std::int64_t productId, int quantity, std::optional<std::int64_t> unitId = std::nullopt,
                  std::optional<std::int64_t> variantId = std::nullopt) {
  CartItem line;
  line.id = std::move(id);
  line.product.id = productId;
  if (variantId) {
    line.variant = ProductVariant{};
    line.variant->id = *variantId;
  }
  line.quantity = quantity;
  line.unitId = unitId;
  return line;
}

TEST(CartState, ItemCountSumsTheLineQuantities) {
  auto cart = std::make_shared<CartNotifier>();
  EXPECT_EQ(cart->state().itemCount(), 0);
  cart->addItem(cartLine("a", 1, 2));
  cart->addItem(cartLine("b", 1, 3));                  // same product and unit: merged
  cart->addItem(cartLine("c", 1, 1, 4));     // another sell unit
  cart->addItem(cartLine("d", 2, 5, std::nullopt, 7));
  ASSERT_EQ(cart->state().items.size(), 3u);
  EXPECT_EQ(cart->state().items[0].id, "a");
  EXPECT_EQ(cart->state().itemCount(), 11);
  cart->updateQuantity("d", 0);
  EXPECT_EQ(cart->state().itemCount(), 6);
  cart->setNotes("");
  EXPECT_FALSE(cart->state().notes.has_value());
  cart->clearCart();
  EXPECT_EQ(cart->state(), CartState{});
}

TEST(CartState, DiscountsAreEitherCartLevelOrPerLine) {
  auto cart = std::make_shared<CartNotifier>();
  cart->addItem(cartLine("a", 1, 2));
  cart->addItem(cartLine("b", 2, 1));
  cart->applyPromotionLineDiscounts({{"a", 1.5}, {"b", 0.0}}, {.discountType = "automatic_promotion", .promotionId = 3});
  EXPECT_EQ(cart->state().items[0].discount, 1.5);
  EXPECT_FALSE(cart->state().items[1].discount.has_value());
  cart->applyDiscount(4.0, {.discountType = "coupon", .promotionCode = "SAVE"});
  EXPECT_FALSE(cart->state().items[0].discount.has_value());
  EXPECT_EQ(cart->state().appliedDiscount, 4.0);
  EXPECT_FALSE(cart->state().appliedPromotionId.has_value());
  cart->removeDiscount();
  EXPECT_FALSE(cart->state().appliedDiscount || cart->state().discountType || cart->state().appliedPromotionCode);
}

}  // namespace
