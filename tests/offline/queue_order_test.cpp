// The order in which the two queues replay writes that depend on one another: the outbox first, then the
// business's sync queue, each oldest first; a write naming a record whose create has not been accepted
// waits for it, and then goes out under the server's id. A held cart parked and resumed offline sends
// neither write.

#include <gtest/gtest.h>

#include "cash/cash_fixture.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/services/offline_ids.hpp"
#include "data/local/sync/local_sync_queue.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

class QueueOrderTest : public CashTest {
 protected:
  QueueOrderTest() {
    TemporaryIds::reset();
    offline();
  }

  void push() {
    online();
    loop.await(SyncService::instance().syncPendingActions());
    loop.runUntilIdle();
    // A pass asked for while one ran follows it.
    loop.await(SyncService::instance().syncPendingActions());
  }
  // The paths of the writes sent, in order.
  std::vector<std::string> writesSent() const {
    std::vector<std::string> paths;
    for (const auto& sent : http->requests()) {
      if (sent.request.method != Method::get) paths.push_back(sent.path);
    }
    return paths;
  }
  json bodyOf(const std::string& path) const {
    for (const auto& sent : http->requests()) {
      if (sent.request.method != Method::get && sent.path == path) return json::parse(sent.body);
    }
    return nullptr;
  }

  ProductRepository products;
};

TEST_F(QueueOrderTest, AHeldCartParkedAndResumedOfflineReplaysNeitherWrite) {
  const json cart{{"items", json::array({{{"product_id", 1}, {"quantity", 2}}})}};
  const HeldOrder parked = loop.await(repository.createHeldOrder(cart, "Held", 42, 30, "held_order_1"));
  ASSERT_TRUE(parked.id && *parked.id < 0);
  EXPECT_EQ(loop.await(repository.resumeHeldOrder(*parked.id)).cartData, cart);
  EXPECT_TRUE(loop.await(local().area<LocalSyncQueue>().getPendingSyncItems()).empty());
  push();
  EXPECT_TRUE(writesSent().empty());
}

TEST_F(QueueOrderTest, AProductUsingAUnitMadeOfflineGoesOutAfterItUnderTheUnitsServerId) {
  http->on(Method::post, "/api/products/units/").reply(201, {{"id", 31}, {"name", "Crate"}, {"code", "crt"}});
  http->on(Method::post, "/api/products/").reply(201, {{"id", 500}, {"name", "Soap"}, {"unit_id", 31}});
  const UnitOfMeasurement unit = loop.await(products.createUnit(json{{"name", "Crate"}, {"code", "crt"}}, "unit-write-1"));
  ASSERT_TRUE(unit.id && *unit.id < 0);
  loop.await(products.createProduct(json{{"name", "Soap"}, {"unit_id", *unit.id}}));
  push();
  EXPECT_EQ(writesSent(), (std::vector<std::string>{"/api/products/units/", "/api/products/"}));
  EXPECT_EQ(bodyOf("/api/products/")["unit_id"], 31);
}

TEST_F(QueueOrderTest, AnOutboxWriteUsingAProductMadeOfflineWaitsForItsCreate) {
  http->on(Method::post, "/api/products/").reply(201, {{"id", 500}, {"name", "Soap"}});
  http->on(Method::post, "/api/products/price-list-items/").reply(201, {{"id", 70}, {"price_list", 5}, {"product", 500}});
  const Product soap = loop.await(products.createProduct(json{{"name", "Soap"}}));
  ASSERT_TRUE(soap.id && *soap.id < 0);
  loop.await(products.createPriceListItem(json{{"price_list", 5}, {"product", *soap.id}, {"selling_price", 3}}, "price-write-1"));
  push();
  EXPECT_EQ(writesSent(), (std::vector<std::string>{"/api/products/", "/api/products/price-list-items/"}));
  EXPECT_EQ(bodyOf("/api/products/price-list-items/")["product"], 500);
}

}  // namespace
