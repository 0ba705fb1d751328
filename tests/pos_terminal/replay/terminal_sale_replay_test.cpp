// A till sale made while the server is down, over the wire: the till records it on the device and queues
// it under its checkout key; once the server is back a sync pass sends it exactly once with that key, the
// local order takes the server's number, and a later pass sends nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>

#include "data/models/receipts/receipt.hpp"
#include "data/repositories/order_repository.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "net/curl_transport.hpp"
#include "providers/cart_provider.hpp"
#include "screens/pos_session/session_orders_screen.hpp"
#include "services/services_fixture.hpp"
#include "services/sync_teardown.hpp"
#include "support/loopback_server.hpp"
#include "pos_terminal/selling_fixture.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/local/sync/local_sync_queue.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

class TerminalSaleReplayTest : public ServicesTest {
 protected:
  TerminalSaleReplayTest() {
    // An address nothing listens on any more: connections to it are refused, as to a server that is down.
    {
      testsupport::LoopbackServer gone;
      downUrl = gone.url();
    }
    transport = std::make_shared<net::CurlTransport>();
    ApiService::reset(transport);
    ConnectivityService::reset(transport, std::make_unique<FakeNetworkMonitor>(&networkAvailable));
    ApiEndpoints::setBaseUrl(downUrl);
    signIn();
    startSellingServices(loop, till.container);

    server.post(OrderRepository::kOrdersPath, [this](const httplib::Request& request, httplib::Response& response) {
      ++orderPosts;
      const json body = json::parse(request.body);
      {
        // As the server does: one sale per key, whatever happens to its answer.
        std::lock_guard lock(mutex);
        heldKeys.insert(request.get_header_value("X-Idempotency-Key"));
      }
      if (loseNextAnswer.exchange(false)) return testsupport::loseAnswer(response);
      json items = json::array();
      for (const auto& line : body["items"]) {
        items.push_back({{"id", 70 + items.size()}, {"product_name", "Water"}, {"quantity", line["quantity"]}});
      }
      const json order{{"id", 901},         {"order_number", "ORD-901"},  {"status", "completed"},
                       {"total", body["total"]}, {"items", items},          {"session_id", body["session_id"]},
                       {"client_key", body["client_key"]}, {"created_at", "2026-01-15T09:00:00Z"}};
      response.status = 201;
      response.set_content(order.dump(), "application/json");
    });

    till.session = openSession();
    TerminalSellingHost host = till.host();
    host.windowWidth = [] { return 1280.0; };
    selling = std::make_unique<TerminalSelling>(std::move(host));
  }
  ~TerminalSaleReplayTest() override {
    selling.reset();
    endSyncing(loop, 6);
    endServices();
  }

  // Two of a product the till shows 50 of, paid in cash with 50 or sold on credit.
  void sellTwoWaters(const std::string& method = "cash") {
    Product water = Product::fromJson({{"id", 1}, {"name", "Water"}, {"sku", "W1"}, {"selling_price", 10},
                                       {"stock_quantity", 50}, {"track_inventory", true}, {"is_active", true}});
    auto& cart = till.container.read(cartProvider.notifier());
    cart.addItem(CartItem::fromProduct(water));
    cart.addItem(CartItem::fromProduct(water));
    PaymentSelection cash;
    cash.methodType = method;
    cash.methodName = method;
    cash.amountTendered = method == "cash" ? 50 : 0;
    loop.await(selling->completeOrder(cash));
  }

  std::vector<testsupport::RecordedRequest> orderRequests() const {
    std::vector<testsupport::RecordedRequest> found;
    for (auto& request : server.requests()) {
      if (request.method == "POST" && request.path == OrderRepository::kOrdersPath) found.push_back(request);
    }
    return found;
  }

  std::string downUrl;
  testsupport::LoopbackServer server;
  std::atomic<int> orderPosts{0};
  std::atomic<bool> loseNextAnswer{false};  // the next sale is recorded but its answer is cut short
  std::mutex mutex;
  std::set<std::string> heldKeys;  // the keys of the sales the server holds
  std::shared_ptr<net::CurlTransport> transport;
  FakeTill till;
  std::unique_ptr<TerminalSelling> selling;
};

TEST_F(TerminalSaleReplayTest, ASaleMadeWhileTheServerIsDownIsSentOnceWhenItIsBackAndTakesTheServersNumber) {
  sellTwoWaters();

  // Recorded on the device at once: the notice names the device's order number.
  ASSERT_FALSE(till.snacks.empty());
  EXPECT_FALSE(till.snacks.back().second) << till.snacks.back().first;
  EXPECT_EQ(till.snacks.back().first.rfind("Order #OFF-", 0), 0u) << till.snacks.back().first;
  EXPECT_TRUE(till.container.read(cartProvider).items.empty());

  // The sync pass after the sale finds the server down: the sale stays queued under its key.
  loop.advance(TerminalSelling::kPostSaleDelay);
  loop.runUntil([] { return !SyncService::instance().pushRunning(); });
  drainDatabases(loop);
  auto queued = loop.await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems());
  ASSERT_EQ(queued.size(), 1u);
  const std::string key = queued[0]["id"];
  EXPECT_EQ(key.rfind("sale-", 0), 0u);
  EXPECT_EQ(queued[0]["data"]["client_key"], key);
  const std::int64_t localId = std::stoll(queued[0].value("entity_id", "0"));
  EXPECT_LT(localId, 0);
  const auto local = loop.await(LocalDbService::instance().area<LocalSalesDocuments>().getOrderModel(localId));
  ASSERT_TRUE(local);
  EXPECT_EQ(orderPosts.load(), 0);

  // The receipt prints the device's short number, the one the notice names, and no second reference.
  const std::string printed = local->value("order_number", "");
  EXPECT_EQ(till.snacks.back().first, "Order #" + printed + " completed");
  EXPECT_EQ(local->value("receipt_number", ""), printed);
  const Receipt receipt = Receipt::fromOrder(*local, ReceiptOptions{});
  EXPECT_EQ(receipt.receiptNumber, printed);
  EXPECT_EQ(receipt.receiptNumber.find(key.substr(5)), std::string::npos);
  EXPECT_FALSE(receiptShouldShowOrderReference(receipt));

  // The server is back: one pass sends the sale once, with its key in the body and the header.
  ApiEndpoints::setBaseUrl(server.url());
  connectivity().markReachable();
  loop.await(SyncService::instance().syncPendingActions());
  auto sent = orderRequests();
  ASSERT_EQ(sent.size(), 1u);
  const json body = json::parse(sent[0].body);
  EXPECT_EQ(body["client_key"], key);
  EXPECT_EQ(sent[0].header("X-Idempotency-Key"), key);
  EXPECT_EQ(body["session_id"], 12);
  EXPECT_EQ(body["total"], 20);
  EXPECT_EQ(body["change_amount"], 30);

  // The local order is the server's now, and the recorded checkout holds it.
  EXPECT_TRUE(loop.await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()).empty());
  EXPECT_FALSE(loop.await(LocalDbService::instance().area<LocalSalesDocuments>().getOrderModel(localId)));
  const auto stored = loop.await(LocalDbService::instance().area<LocalSalesDocuments>().getOrderModel(901));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->value("order_number", ""), "ORD-901") << stored->dump();
  const auto recorded = loop.await(LocalDbService::instance().area<LocalSalesDocuments>().findRecordedCheckout(key));
  ASSERT_TRUE(recorded);
  EXPECT_EQ(recorded->value("order_number", ""), "ORD-901") << recorded->dump();

  EXPECT_EQ(stored->value("receipt_number", ""), printed) << stored->dump();

  // The session's orders, the server's numbering: the printed number still finds the sale.
  server.get("/api/pos-sessions/sessions/12/orders/", [](const httplib::Request&, httplib::Response& response) {
    const json order{{"id", 901}, {"order_number", "ORD-901"}, {"status", "completed"}, {"total", 20},
                     {"created_at", "2026-01-15T09:00:00Z"}, {"items", json::array()}};
    response.set_content(json{{"orders", {{{"id", 1}, {"order_details", order}}}}}.dump(), "application/json");
  });
  POSSessionRepository sessions;
  const SessionOrdersSnapshot listed = loop.await(sessions.getSessionOrders(12));
  ASSERT_EQ(listed.orders.size(), 1u);
  EXPECT_TRUE(SessionOrdersScreen::passes(listed.orders[0], std::nullopt, printed));
  EXPECT_TRUE(SessionOrdersScreen::passes(listed.orders[0], std::nullopt, "ord-901"));

  // A later pass sends nothing.
  loop.await(SyncService::instance().syncPendingActions());
  EXPECT_EQ(orderRequests().size(), 1u);
  EXPECT_EQ(orderPosts.load(), 1);
}

// A credit sale goes to the server at once. The server took it but its answer was lost, while the device's copy of the stock holds less than
// the cart asks for (the server's holds enough): the sale may be on the server, so it waits under the key it
// was sent with, without the device's stock changed, and the replay goes under that key.
TEST_F(TerminalSaleReplayTest, ALostAnswerOverALaggingDeviceStockWaitsUnderItsKey) {
  ApiEndpoints::setBaseUrl(server.url());
  auto& local = LocalDbService::instance();
  loop.await(local.database().customStatement("INSERT INTO products (id, name, sku, stock_quantity) VALUES (1, 'Water', 'W1', 1)"));
  till.container.read(cartProvider.notifier()).setCustomer("7", "Ann");
  loseNextAnswer = true;
  sellTwoWaters("credit");

  ASSERT_EQ(orderRequests().size(), 1u);
  const std::string key = orderRequests()[0].header("X-Idempotency-Key");
  ASSERT_FALSE(key.empty());
  ASSERT_FALSE(till.snacks.empty());
  EXPECT_FALSE(till.snacks.back().second) << till.snacks.back().first;
  EXPECT_EQ(till.snacks.back().first.rfind("Credit sale saved.", 0), 0u) << till.snacks.back().first;
  EXPECT_TRUE(till.container.read(cartProvider).items.empty());
  drainDatabases(loop);
  const auto queued = loop.await(local.area<LocalSyncQueue>().getPendingSyncItems());
  ASSERT_EQ(queued.size(), 1u) << "the sale the server may hold is not kept on the device";
  EXPECT_EQ(queued[0]["id"], key);
  EXPECT_EQ(queued[0]["data"]["client_key"], key);
  const auto stock = loop.await(local.database().customSelect("SELECT stock_quantity FROM products WHERE id = 1"));
  ASSERT_EQ(stock.size(), 1u);
  EXPECT_EQ(stock[0].values()[0].asReal(), 1) << "the device's stock was changed";

  // The sync pass after the sale, or the next one, replays it.
  connectivity().markReachable();
  loop.advance(TerminalSelling::kPostSaleDelay);
  loop.runUntil([] { return !SyncService::instance().pushRunning(); });
  loop.await(SyncService::instance().syncPendingActions());
  const auto sent = orderRequests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].header("X-Idempotency-Key"), key) << "the replay went under another key";
  EXPECT_EQ(json::parse(sent[1].body)["client_key"], key);
  EXPECT_TRUE(loop.await(local.area<LocalSyncQueue>().getPendingSyncItems()).empty());
  std::lock_guard lock(mutex);
  EXPECT_EQ(heldKeys, std::set<std::string>{key}) << "the server holds the sale twice";
}

}  // namespace
