// A write kept on the device together with its queued write, with the business switched at every step of
// it: both land in the business the write began in, or neither lands and the write reports "Request
// cancelled"; the other business never gets any of it. One case per kind of write: held carts (parked,
// resumed, abandoned), the offline checkout, a drawer movement, a product, a unit and a price list (the
// last two through the offline outbox), the edit and the removal of a unit made offline, which change
// the unit's waiting create in the outbox, a stock adjustment and a transfer dispatch made offline, and a
// stock-take count and a counting unit set offline, and a purchase order made and submitted offline.

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "cash/cash_fixture.hpp"
#include "core/utils/pack_units.hpp"
#include "data/models/pos/cart_item.hpp"
#include "data/repositories/order_repository.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/offline_ids.hpp"
#include "data/local/sessions/local_sessions.hpp"
#include "data/local/stock/local_stock.hpp"

namespace {

using json = nlohmann::json;
using net::Method;
// Records of the write's kind and queued writes, in the open business.
using Counts = std::pair<std::int64_t, std::int64_t>;

class QueuedWriteSwitchTest : public CashTest {
 protected:
  QueuedWriteSwitchTest() {
    TemporaryIds::reset();
    offline();
  }

  std::int64_t count(const std::string& query) {
    return loop.await(local().database().customSelect(query))[0].values()[0].asInteger();
  }
  std::int64_t syncRows() { return count("SELECT COUNT(*) FROM sync_queue"); }
  std::int64_t outboxRows() {
    return static_cast<std::int64_t>(loop.await(OfflineStoreService::instance().getOutbox()).size());
  }

  async::Task<void> switchTo(std::string schema) {
    api().setTenantSchema(schema);
    co_await StorageService::saveCurrentTenantSchema(schema);
    co_await LocalDbService::instance().configureForTenant(schema);
  }

  // Starts the write, lets it run `steps` steps of the loop, switches to the other business, and checks
  // where its records went; from step 0 until the write ends before the switch. `prepare(steps)` runs
  // before each attempt, in the write's business.
  void switchAtEveryStep(const std::function<async::Task<void>(int)>& write, const std::function<Counts()>& counts,
                         Counts written = {1, 1}, const std::function<void(int)>& prepare = {}) {
    for (int steps = 0;; ++steps) {
      ASSERT_LT(steps, 100) << "the write never ended before the switch";
      if (prepare) prepare(steps);
      const Counts before = counts();
      auto running = write(steps);
      int step = 0;
      loop.runUntil([&] { return running.ready() || step++ >= steps; });
      const bool endedFirst = running.ready();
      loop.await(switchTo("shop"));
      std::string failure;
      try {
        loop.await(running);
      } catch (const std::exception& error) {
        failure = error.what();
      }
      EXPECT_EQ(counts(), Counts(0, 0)) << "the other business got a part of the write at step " << steps;
      loop.await(switchTo("acme"));
      const Counts after = counts();
      if (failure.empty()) {
        EXPECT_EQ(after, Counts(before.first + written.first, before.second + written.second)) << "step " << steps;
      } else {
        EXPECT_EQ(failure, "Request cancelled") << "step " << steps;
        EXPECT_EQ(after, before) << "step " << steps;
      }
      if (endedFirst) break;
    }
  }

  void failHeldAction(std::int64_t id, const char* action) {
    http->on(Method::post, std::string(POSSessionRepository::kHeldOrdersPath) + std::to_string(id) + "/" + action + "/")
        .fail(net::FailureKind::connectionError);
  }
  void storeHeldCart(std::int64_t id) {
    std::vector<json> carts{{{"id", id}, {"session", 42}, {"status", "held"}, {"label", "Table"}, {"cart_total", 5}}};
    loop.await(local().area<LocalSessions>().insertHeldOrderModels(std::move(carts)));
  }
  Counts heldCarts(const char* status) {
    return {count(std::string("SELECT COUNT(*) FROM held_orders WHERE status = '") + status + "'"), syncRows()};
  }
};

TEST_F(QueuedWriteSwitchTest, AHeldCartParkedOffline) {
  const json cart{{"items", json::array({{{"product_id", 1}, {"quantity", 2}}})}};
  // Each attempt is a hold of its own, under a key of its own.
  auto park = [&](int attempt) -> async::Task<void> {
    co_await repository.createHeldOrder(cart, "Held", 42, 30, "held_order_" + std::to_string(attempt));
  };
  switchAtEveryStep(park, [&] { return heldCarts("held"); });
}

TEST_F(QueuedWriteSwitchTest, AHeldCartResumedAndOneAbandonedOffline) {
  for (const char* action : {"resume", "abandon"}) {
    SCOPED_TRACE(action);
    const bool resume = std::string(action) == "resume";
    auto change = [&, resume, action](int steps) -> async::Task<void> {
      const std::int64_t id = (resume ? 1000 : 2000) + steps;
      storeHeldCart(id);
      failHeldAction(id, action);
      if (resume) {
        co_await repository.resumeHeldOrder(id);
      } else {
        co_await repository.abandonHeldOrder(id);
      }
    };
    switchAtEveryStep(change, [&, resume] { return heldCarts(resume ? "resumed" : "abandoned"); });
  }
}

TEST_F(QueuedWriteSwitchTest, AnOfflineCheckout) {
  OrderRepository orders;
  Product water = Product::fromJson(json{{"id", 1}, {"name", "Water"}, {"selling_price", 10}, {"track_inventory", false}});
  auto sell = [&](int steps) -> async::Task<void> {
    CartItem item = CartItem::fromProduct(water);
    item.id = "line-1";
    CheckoutRequest request{.items = {item.copyWith({.quantity = 1})},
                            .clientKey = "sale-switch-" + std::to_string(steps),
                            .orderType = "takeaway",
                            .paymentMethod = "cash",
                            .subtotal = 10,
                            .total = 10,
                            .paidAmount = 10,
                            .sessionId = 42,
                            .offlineFirst = true};
    co_await orders.createOrder(std::move(request));
  };
  switchAtEveryStep(sell, [&] { return Counts(count("SELECT COUNT(*) FROM offline_orders"), syncRows()); });
}

TEST_F(QueuedWriteSwitchTest, ADrawerMovementOffline) {
  auto move = [&](int) -> async::Task<void> {
    loop.setWallTime(loop.wallNow() + 1ms);  // a movement's client key is made of the time
    co_await repository.createCashMovement(42, "cash_in", 10, "Float");
  };
  switchAtEveryStep(move, [&] { return Counts(count("SELECT COUNT(*) FROM cash_movements"), syncRows()); });
}

TEST_F(QueuedWriteSwitchTest, AProductAndAUnitAndAPriceListMadeOffline) {
  ProductRepository products;
  auto product = [&](int steps) -> async::Task<void> {
    json payload{{"name", "Soap " + std::to_string(steps)}};
    co_await products.createProduct(std::move(payload));
  };
  switchAtEveryStep(product, [&] { return Counts(count("SELECT COUNT(*) FROM products"), syncRows()); });

  auto unit = [&](int steps) -> async::Task<void> {
    json payload{{"name", "Crate " + std::to_string(steps)}, {"code", "c" + std::to_string(steps)}};
    co_await products.createUnit(std::move(payload), "unit-" + std::to_string(steps));
  };
  switchAtEveryStep(unit, [&] { return Counts(count("SELECT COUNT(*) FROM units WHERE id < 0"), outboxRows()); });

  // The list shows in the cache's page of every list row seen on the device.
  auto list = [&](int steps) -> async::Task<void> {
    json payload{{"name", "Promo " + std::to_string(steps)}};
    co_await products.createPriceList(std::move(payload), "price-list-" + std::to_string(steps));
  };
  auto lists = [&] {
    const auto page = loop.await(products.getPriceListsPage());
    std::int64_t made = 0;
    for (const auto& entry : page.results) made += entry.id && *entry.id < 0;
    return Counts(made, outboxRows());
  };
  switchAtEveryStep(list, lists);
}

TEST_F(QueuedWriteSwitchTest, AUnitMadeOfflineEditedAndRemovedOffline) {
  ProductRepository products;
  std::int64_t unitId = 0;
  auto makeUnit = [&](int steps) {
    json payload{{"name", "Crate " + std::to_string(steps)}, {"code", "k" + std::to_string(steps)}};
    unitId = *loop.await(products.createUnit(std::move(payload), "unit-k" + std::to_string(steps))).id;
    ASSERT_LT(unitId, 0);
  };
  // Units named "Box" here, and waiting creates in the outbox that carry the name.
  auto renamed = [&] {
    std::int64_t queued = 0;
    for (const auto& mutation : loop.await(OfflineStoreService::instance().getOutbox())) {
      queued += mutation.data.is_object() && mutation.data.value("name", "") == "Box";
    }
    return Counts(count("SELECT COUNT(*) FROM units WHERE name = 'Box'"), queued);
  };
  auto rename = [&](int) -> async::Task<void> {
    json changes{{"name", "Box"}};
    co_await products.updateUnit(unitId, std::move(changes), "unit-rename" + std::to_string(unitId));
  };
  switchAtEveryStep(rename, renamed, {1, 1}, makeUnit);

  auto remove = [&](int) -> async::Task<void> { co_await products.deleteUnit(unitId, "unit-remove" + std::to_string(unitId)); };
  switchAtEveryStep(remove, [&] { return Counts(count("SELECT COUNT(*) FROM units WHERE id < 0"), outboxRows()); },
                    {-1, -1}, makeUnit);
}

TEST_F(QueuedWriteSwitchTest, AStockAdjustmentAndATransferDispatchOffline) {
  std::vector<json> warehouses{{{"id", 1}, {"name", "Main"}, {"code", "M"}, {"allows_negative_stock", true}}};
  loop.await(local().area<LocalStock>().insertWarehouseMaps(std::move(warehouses)));
  std::vector<json> reasons{{{"id", 3}, {"name", "Found"}, {"requires_approval", false}}};
  loop.await(local().area<LocalStock>().insertAdjustmentReasons(std::move(reasons)));
  WarehouseRepository stock;
  auto movements = [&] { return count("SELECT COUNT(*) FROM stock_movements"); };

  auto adjust = [&](int) -> async::Task<void> {
    json payload{{"warehouse", 1}, {"reason", 3}, {"items", json::array({{{"product", 7}, {"quantity_change", 2}}})}};
    co_await stock.createStockAdjustment(std::move(payload));
  };
  // The adjustment and its movement, and its queued write.
  switchAtEveryStep(adjust, [&] { return Counts(count("SELECT COUNT(*) FROM stock_adjustments") + movements(), syncRows()); },
                    {2, 1});

  auto approved = [&](int steps) {
    const std::int64_t id = 3000 + steps;
    std::vector<json> transfers{{{"id", id}, {"source_warehouse", 1}, {"destination_warehouse", 2}, {"status", "approved"},
                                 {"items", json::array({{{"id", id}, {"transfer", id}, {"product", 7}, {"quantity_requested", 1}}})}}};
    loop.await(local().area<LocalStock>().insertStockTransferModels(std::move(transfers)));
  };
  auto dispatch = [&](int steps) -> async::Task<void> { co_await stock.dispatchStockTransfer(3000 + steps); };
  switchAtEveryStep(dispatch, [&] { return Counts(movements(), syncRows()); }, {1, 1}, approved);
}

TEST_F(QueuedWriteSwitchTest, APurchaseOrderMadeAndSubmittedOffline) {
  PurchasesRepository purchases;
  auto& cache = local().area<LocalPurchases>();
  // The orders of the open business: those made here, and those changed here whose change waits.
  auto orders = [&] {
    std::int64_t changed = 0;
    for (const auto& order : loop.await(cache.getPurchaseCacheRecords("purchase_order"))) changed += order["synced"] == false ? 1 : 0;
    return Counts(changed, syncRows());
  };
  auto create = [&](int steps) -> async::Task<void> {
    json payload{{"supplier", 7}, {"notes", "Order " + std::to_string(steps)}};
    co_await purchases.createPurchaseOrder(std::move(payload), "order-made-" + std::to_string(steps));
  };
  switchAtEveryStep(create, orders);

  auto cached = [&](int steps) {
    loop.await(cache.upsertPurchaseCacheRecord("purchase_order", {{"id", 4000 + steps}, {"status", "draft"}}));
  };
  auto submit = [&](int steps) -> async::Task<void> { co_await purchases.submitPurchaseOrder(4000 + steps, "order-submitted-" + std::to_string(steps)); };
  switchAtEveryStep(submit, orders, {1, 1}, cached);
}

TEST_F(QueuedWriteSwitchTest, AStockTakeCountAndACountingUnitOffline) {
  WarehouseRepository stock;
  auto cacheTake = [&](int steps) {
    const std::int64_t id = 4000 + steps;
    json take{{"id", id}, {"warehouse", 1}, {"status", "in_progress"},
              {"items", json::array({{{"id", id}, {"product", 7}, {"system_quantity", 5}}})}};
    loop.await(local().area<LocalStock>().insertStockTakeMap(std::move(take)));
  };
  auto record = [&](int steps) -> async::Task<void> {
    co_await stock.recordStockTakeCount(4, 4000 + steps, "", 4000 + steps);
  };
  switchAtEveryStep(record, [&] { return Counts(count("SELECT COUNT(*) FROM stock_take_items WHERE is_counted = 1"), syncRows()); },
                    {1, 1}, cacheTake);

  auto cacheLine = [&](int steps) {
    json line{{"id", 6000 + steps}, {"warehouse", 1}, {"product", 6000 + steps}, {"quantity_on_hand", 3}};
    loop.await(local().area<LocalStock>().upsertStockItemMap(std::move(line)));
  };
  const PackUnitOption box{.unitId = 6, .name = "Box", .symbol = "bx", .category = "packaging", .factor = 12, .pack = PackSize{}};
  auto setUnit = [&](int steps) -> async::Task<void> { co_await stock.setCountingUnit(box, 6000 + steps, 1); };
  const char* boxed = "SELECT COUNT(*) FROM stock_items WHERE json_extract(data_json, '$.counting_unit.name') = 'Box'";
  switchAtEveryStep(setUnit, [&] { return Counts(count(boxed), syncRows()); }, {1, 1}, cacheLine);
}

TEST_F(QueuedWriteSwitchTest, AScopeNoLongerCurrentWritesNothing) {
  const BusinessScope scope = loop.await(BusinessScope::captureLoaded());
  loop.await(switchTo("shop"));
  bool ran = false;
  auto body = [&]() -> async::Task<void> {
    ran = true;
    co_return;
  };
  auto write = local().writeInScope(scope, body);
  EXPECT_THROW(loop.await(write), async::Cancelled);
  EXPECT_FALSE(ran);
  // Nor when the business comes back: the scope belongs to the file that was closed.
  loop.await(switchTo("acme"));
  auto again = local().writeInScope(scope, body);
  EXPECT_THROW(loop.await(again), async::Cancelled);
  EXPECT_FALSE(ran);
}

}  // namespace
