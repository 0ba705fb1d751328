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

// Signs in and marks the server reachable before each test, so a test starts online and goes
// offline only by its own call to setManualOfflineMode.
class BadgeSourcesTest : public ServicesTest {
 protected:
  BadgeSourcesTest() {
    signIn();
    connectivity().markReachable();
  }

  // The provider's settled value, kept alive by a listener while it loads.
  template <typename P>
  auto settled(state::Container& container, const P& provider) {
    // The load is waited for with runUntil, not await, because await would rethrow a failed load.
    // Reading the provider afterwards gives the value or the error, and the tests check both.
    auto keep = container.listen(provider, [](const auto&) {});
    auto load = container.read(provider.future());
    loop.runUntil([&] { return load.ready(); });
    return container.read(provider);
  }

  // Both accessors ask the service at every call instead of keeping a reference, so they follow
  // whichever database it holds at that moment.
  WarehouseDao& stock() { return LocalDbService::instance().database().warehouseDao(); }
  ProductDao& catalogue() { return LocalDbService::instance().database().productDao(); }
};

TEST_F(BadgeSourcesTest, UnreadCountReadsCountThenUnreadCountAndAnythingElseIsZero) {
  // A numeric count wins even when unread_count differs (3 against 5), a null one gives way to
  // unread_count, and a fraction is cut off, so 4.9 becomes 4. A list, or an object with neither
  // key, gives 0.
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
    // The query asks for unread notifications with a page size of one: the figure comes from the
    // count in the answer, not from its rows.
    http->on(Method::get, NotificationRepository::kNotificationsPath, {{"is_read", "false"}, {"page_size", "1"}})
        .reply(200, answer);
    // A container of its own for each answer makes the provider load again instead of giving back
    // the previous row's value.
    state::Container container;
    const auto value = settled(container, notificationUnreadCountProvider);
    ASSERT_TRUE(value.hasValue()) << answer.dump();
    EXPECT_EQ(value.value(), expected) << answer.dump();
  }
}

// Covers both ways to fail: an answer with an error status and no answer at all. The provider must
// settle on the value 0 in each case, with no error for the badge to handle.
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
  // Held to the end of the test so that the provider stays listened to between the calls to
  // settled(), whose own listener goes away on return.
  auto keep = container.listen(notificationUnreadCountProvider, [](const auto&) {});
  EXPECT_EQ(settled(container, notificationUnreadCountProvider).value(), 1);
  http->on(Method::get, NotificationRepository::kNotificationsPath).reply(200, json{{"count", 4}});
  // Two notices cause one reload, 400 ms later: at 399 ms there is still just the first request,
  // and at the end there are two, not three.
  SyncService::instance().notifyDataChanged("notification");
  SyncService::instance().notifyDataChanged("notification");
  loop.advance(399ms);
  EXPECT_EQ(http->requestsTo(NotificationRepository::kNotificationsPath).size(), 1u);
  loop.advance(1ms);
  EXPECT_EQ(settled(container, notificationUnreadCountProvider).value(), 4);
  EXPECT_EQ(http->requestsTo(NotificationRepository::kNotificationsPath).size(), 2u);
}

// Online the server's report answers (the device may hold only some warehouses); offline the local copy.
TEST_F(BadgeSourcesTest, OfflineLowStockComesFromTheLocalCopyWheneverItHoldsStock) {
  // The server's line has id 1 and the local ones 11 and 12, so an id tells where a report came
  // from.
  http->on(Method::get, WarehouseRepository::kLowStockReportPath).reply(200, json::array({json{{"id", 1}}}));
  // Of the product's two levels the larger counts: with 4 and 2 a line is low at 4 or less. The 12
  // on hand in the next line is therefore plenty.
  loop.await(catalogue().call(&ProductDao::upsertProducts, std::vector{ProductsTableCompanion::insert("Rice", "R1", {.id = 9, .lowStockThreshold = 4.0, .reorderPoint = 2.0})}));
  loop.await(stock().call(&WarehouseDao::upsertStockItem, StockItemsTableCompanion::insert(1, 9, {.id = 11, .quantityOnHand = 12.0})));
  {
    state::Container container;
    // The local copy has stock but no low line, so the one line found here must be the server's.
    EXPECT_EQ(settled(container, lowStockReportProvider).value().size(), 1u);
  }
  loop.await(connectivity().setManualOfflineMode(true));
  // Forgets the online request, so that the check at the end of the test sees only what was sent
  // while offline.
  http->clearRequests();
  {
    // Stock but none low: an empty list, and the server is not asked.
    state::Container container;
    const auto value = settled(container, lowStockReportProvider);
    ASSERT_TRUE(value.hasValue());
    EXPECT_TRUE(value.value().empty());
  }
  // Exactly at the level of 4 counts as low. The reported line carries that level as its
  // reorder_point, although the product's own reorder point is 2.
  loop.await(stock().call(&WarehouseDao::upsertStockItem, StockItemsTableCompanion::insert(1, 9, {.id = 12, .quantityOnHand = 4.0})));
  state::Container container;
  const auto value = settled(container, lowStockReportProvider);
  ASSERT_EQ(value.value().size(), 1u);
  EXPECT_EQ(value.value()[0]["id"], 12);
  EXPECT_EQ(value.value()[0]["reorder_point"], 4.0);
  EXPECT_EQ(value.value()[0]["is_low_stock"], true);
  EXPECT_TRUE(http->requestsTo(WarehouseRepository::kLowStockReportPath).empty());
}

// The third entry of the server's list is a string and is dropped, which leaves 2 lines. Offline
// with no local stock the result is an empty list, neither an error nor a request.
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
  // Called directly and not through the provider, because the fallback under test happens inside
  // the repository while the app is online.
  WarehouseRepository repository;
  http->on(Method::get, WarehouseRepository::kLowStockReportPath).reply(500, json{{"detail", "down"}});
  // The 500 does not reach the caller; the cached low lines are returned in its place.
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
  // The stream is a temporary, closed at the end of this statement, so the file exists before the
  // service is pointed at it. A plain file cannot serve as a folder, and opening the database
  // there fails.
  std::ofstream(blocked) << "a file where the database folder should be";
  LocalDbService::reset(blocked);
  state::Container container;
  const auto value = settled(container, lowStockReportProvider);
  // The failure has to show as an error. An empty list would read as nothing being low.
  EXPECT_TRUE(value.hasError());
  EXPECT_EQ(value.valueOrNull(), nullptr);
}

TEST_F(BadgeSourcesTest, LowStockLinesFollowTheProductsLevelsAndSkipInactiveWarehouses) {
  loop.await(catalogue().call(&ProductDao::upsertProducts,
                              std::vector{ProductsTableCompanion::insert("Rice", "R", {.id = 1, .lowStockThreshold = 3.0, .reorderPoint = 5.0}),
                                          ProductsTableCompanion::insert("Service", "S", {.id = 2, .trackInventory = false})}));
  loop.await(stock().call(&WarehouseDao::upsertWarehouse, WarehousesTableCompanion::insert("Main", "M", {.id = 1})));
  loop.await(stock().call(&WarehouseDao::upsertWarehouse, WarehousesTableCompanion::insert("Shut", "X", {.id = 2, .isActive = false})));
  const std::vector<StockItemsTableCompanion> lines{
      StockItemsTableCompanion::insert(1, 1, {.id = 1, .quantityOnHand = 5.0}),                        // at the level
      StockItemsTableCompanion::insert(1, 1, {.id = 2, .quantityOnHand = 5.5}),                        // above
      StockItemsTableCompanion::insert(1, 1, {.id = 3, .quantityOnHand = 7.0, .reorderPoint = 8.0}),  // own level
      StockItemsTableCompanion::insert(1, 2, {.id = 4, .quantityOnHand = 0.0}),                        // untracked
      StockItemsTableCompanion::insert(1, 3, {.id = 5, .isLowStock = true}),                           // not in catalogue
      StockItemsTableCompanion::insert(1, 4, {.id = 6, .isLowStock = false}),
      StockItemsTableCompanion::insert(2, 1, {.id = 7, .quantityOnHand = 0.0}),                        // inactive warehouse
  };
  for (const auto& line : lines) loop.await(stock().call(&WarehouseDao::upsertStockItem, line));
  WarehouseRepository repository;
  const auto low = loop.await(repository.getCachedLowStockLines());
  std::map<int, json> levels;  // the level each low line is measured against
  for (const auto& line : low) {
    EXPECT_EQ(line["is_low_stock"], true);
    levels[line["id"].get<int>()] = line.value("reorder_point", json());
  }
  EXPECT_EQ(levels, (std::map<int, json>{{1, 5.0}, {3, 8.0}, {5, nullptr}}));
}

// A cart line of a product (and variant) in a sell unit.
CartItem cartLine(std::string id, std::int64_t productId, int quantity, std::optional<std::int64_t> unitId = std::nullopt,
                  std::optional<std::int64_t> variantId = std::nullopt) {
  CartItem line;
  line.id = std::move(id);
  line.product.id = productId;
  // The variant stays unset unless an id is given, and it must be assigned before its id can be
  // written through it. The cart then sees a plain product and a variant as different lines.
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
  // The quantities add up to 2 + 3 + 1 + 5 = 11 over three lines: b joins a, which keeps its id,
  // while c stays apart because of its sell unit.
  cart->addItem(cartLine("a", 1, 2));
  cart->addItem(cartLine("b", 1, 3));                  // same product and unit: merged
  cart->addItem(cartLine("c", 1, 1, 4));     // another sell unit
  cart->addItem(cartLine("d", 2, 5, std::nullopt, 7));
  ASSERT_EQ(cart->state().items.size(), 3u);
  EXPECT_EQ(cart->state().items[0].id, "a");
  EXPECT_EQ(cart->state().itemCount(), 11);
  // Setting d to 0 takes its 5 out of the sum, leaving 6.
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
  // The amounts are matched to lines by id. A discount of 0.0 is stored as no discount, so b stays
  // without one.
  cart->applyPromotionLineDiscounts({{"a", 1.5}, {"b", 0.0}}, {.discountType = "automatic_promotion", .promotionId = 3});
  EXPECT_EQ(cart->state().items[0].discount, 1.5);
  EXPECT_FALSE(cart->state().items[1].discount.has_value());
  // A discount on the whole cart clears the per-line amounts and the promotion id 3 set above, so
  // the two kinds never add up.
  cart->applyDiscount(4.0, {.discountType = "coupon", .promotionCode = "SAVE"});
  EXPECT_FALSE(cart->state().items[0].discount.has_value());
  EXPECT_EQ(cart->state().appliedDiscount, 4.0);
  EXPECT_FALSE(cart->state().appliedPromotionId.has_value());
  cart->removeDiscount();
  EXPECT_FALSE(cart->state().appliedDiscount || cart->state().discountType || cart->state().appliedPromotionCode);
}

}  // namespace
