// The orders and invoices holders over the real repository, a real database file and a scripted server:
// paging, superseded and collapsed loads, the till's new sale, and the reload after change notices.
#include <algorithm>

#include "data/services/sync_service.hpp"
#include "orders/orders_fixture.hpp"
#include "providers/modules/order_provider.hpp"
#include "providers/modules/sales_provider.hpp"

namespace {

using net::Method;
using namespace std::chrono_literals;

// The ids count down from firstId, so page(100, 20) covers 100 to 81 and page(80, 20) carries on
// at 80 without an overlap. The time stamp is the same on all rows.
json page(std::int64_t firstId, int count) {
  json rows = json::array();
  for (int i = 0; i < count; ++i) rows.push_back(orderJson(firstId - i, "2026-03-14T10:00:00"));
  return {{"results", rows}};
}

// The ids start at 100 on each call, so two invoice pages repeat ids: invoicePage(20) holds 100 to
// 81 and invoicePage(19) 100 to 82. The paging test below therefore checks hasMore and not the
// number of rows.
json invoicePage(int count) {
  json rows = json::array();
  for (int i = 0; i < count; ++i) rows.push_back(invoiceJson(100 - i, "2026-03-14"));
  return {{"results", rows}};
}

class OrdersStateTest : public OrdersTest {
 protected:
  std::shared_ptr<OrderRepository> shared = std::make_shared<OrderRepository>();
  std::size_t ordersRequests() const { return http->requestsTo(OrderRepository::kOrdersPath).size(); }
};

TEST_F(OrdersStateTest, ABurstOfChangeNoticesReloadsOnceAndNoticesBeforeTheFirstLoadDoNothing) {
  http->on(Method::get, OrderRepository::kOrdersPath).reply(200, page(100, 5));
  auto orders = std::make_shared<OrdersNotifier>(shared);
  auto invoices = std::make_shared<InvoicesNotifier>(shared);
  http->on(Method::get, "/api/orders/invoices/").reply(200, invoicePage(3));

  // Neither holder has loaded yet. Five seconds of virtual time give a delayed reload the chance
  // to go out, so the zero below means the notice was ignored and not that it was still waiting.
  SyncService::instance().notifyDataChanged("order");
  loop.advance(5s);
  EXPECT_EQ(ordersRequests(), 0u);
  EXPECT_FALSE(orders->state().loaded);

  loop.await(orders->loadOrders());
  loop.await(invoices->loadInvoices({.refresh = true}));
  ASSERT_EQ(ordersRequests(), 1u);
  // Odd steps say payment and even ones order, ten of each. Both holders must answer the whole
  // burst with one reload, so their counts go from 1 to 2 rather than to 21.
  for (int i = 0; i < 20; ++i) SyncService::instance().notifyDataChanged(i % 2 ? "payment" : "order");
  loop.advance(5s);
  drainDatabases(loop);
  EXPECT_EQ(ordersRequests(), 2u);
  EXPECT_EQ(http->requestsTo("/api/orders/invoices/").size(), 2u);
  // A type neither holder shows changes nothing.
  SyncService::instance().notifyDataChanged("product");
  loop.advance(5s);
  EXPECT_EQ(ordersRequests(), 2u);
}

TEST_F(OrdersStateTest, AFilterChangeWhilePageTwoLoadsDropsThatPageAndShowsTheNewFilter) {
  http->on(Method::get, OrderRepository::kOrdersPath).reply(200, page(100, 20));
  auto orders = std::make_shared<OrdersNotifier>(shared);
  loop.await(orders->loadOrders());
  http->on(Method::get, OrderRepository::kOrdersPath, {{"page", "2"}}).reply(200, page(80, 20)).after(10s);
  http->on(Method::get, OrderRepository::kOrdersPath, {{"status", "pending"}}).reply(200, page(50, 2));
  auto more = orders->loadMoreOrders();
  // This runs the work that is ready without moving the clock, so the request for page two is out
  // and its answer stays ten seconds away.
  loop.runUntilIdle();
  EXPECT_TRUE(orders->state().isLoadingMore);
  loop.await(orders->loadOrders({.status = "pending"}));
  // Settling moves the clock past the ten seconds, so the late page does arrive. Had it been
  // appended, ids 80 to 61 would follow 50 and 49.
  settle(more);
  EXPECT_EQ(idsOf(orders->state().orders), (std::vector<std::int64_t>{50, 49}));
  EXPECT_FALSE(orders->state().hasMore);
  // currentPage is the page to ask for next, so it is 2 once a first page has loaded.
  EXPECT_EQ(orders->state().currentPage, 2);
}

TEST_F(OrdersStateTest, RefreshesWithTheSameFiltersDuringALoadRunOnceAfterIt) {
  http->on(Method::get, OrderRepository::kOrdersPath).reply(200, page(100, 3)).after(2s);
  auto orders = std::make_shared<OrdersNotifier>(shared);
  auto first = orders->loadOrders();
  loop.runUntilIdle();
  // Both refreshes come while the first request is unanswered. They ask for the same thing, so
  // they fold into one more load: two requests in all, not three.
  auto second = orders->refresh();
  auto third = orders->refresh();
  settle(first);
  settleUntil([&] { return ordersRequests() == 2 && !orders->state().isLoading; });
  // Nothing more follows.
  loop.advance(10s);
  drainDatabases(loop);
  EXPECT_EQ(ordersRequests(), 2u);
  EXPECT_TRUE(orders->state().loaded);
}

TEST_F(OrdersStateTest, AnInvoicesFilterChangeDuringALoadWaitsForItAndThenAsksOnceWithTheNewFilter) {
  http->on(Method::get, "/api/orders/invoices/").reply(200, invoicePage(3)).after(2s);
  http->on(Method::get, "/api/orders/invoices/", {{"status", "paid"}}).reply(200, invoicePage(1));
  auto invoices = std::make_shared<InvoicesNotifier>(shared);
  auto first = invoices->loadInvoices({.refresh = true});
  // The first request has to be out before the filter changes; otherwise there would be no running
  // load for the new filter to wait for.
  loop.runUntil([&] { return http->requestsTo("/api/orders/invoices/").size() == 1; });
  auto paid = invoices->loadInvoices({.refresh = true, .status = "paid"});
  auto again = invoices->loadInvoices({.refresh = true, .status = "paid"});
  loop.runUntilIdle();
  EXPECT_EQ(http->requestsTo("/api/orders/invoices/").size(), 1u);  // the first load still runs
  settle(first);
  settleUntil([&] { return http->requestsTo("/api/orders/invoices/").size() == 2 && !invoices->state().isLoading; });
  loop.advance(10s);
  drainDatabases(loop);
  const auto asked = http->requestsTo("/api/orders/invoices/");
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_NE(std::find(asked.back().query.begin(), asked.back().query.end(),
                      std::pair<std::string, std::optional<std::string>>{"status", "paid"}),
            asked.back().query.end());
  // One row is the paid answer; the unfiltered one has three.
  EXPECT_EQ(invoices->state().invoices.size(), 1u);
}

TEST_F(OrdersStateTest, AFirstPageWithQueuedSalesCountsAsFullAndTheNextPageIsTwo) {
  // The queued sales get ids -9001 to -9003, apart from the server's. They come on top of its 20
  // rows, giving 23, and must not shift the paging: the next request is for page 2, whose 4 rows
  // make 27 and, being fewer than 20, end the list.
  for (int i = 1; i <= 3; ++i) queueSale(-9000 - i, "2026-03-14T12:00:00");
  http->on(Method::get, OrderRepository::kOrdersPath).reply(200, page(100, 20));
  auto orders = std::make_shared<OrdersNotifier>(shared);
  loop.await(orders->loadOrders());
  EXPECT_EQ(orders->state().orders.size(), 23u);
  EXPECT_TRUE(orders->state().hasMore);
  http->on(Method::get, OrderRepository::kOrdersPath, {{"page", "2"}}).reply(200, page(80, 4));
  loop.await(orders->loadMoreOrders());
  EXPECT_EQ(orders->state().orders.size(), 27u);
  EXPECT_FALSE(orders->state().hasMore);
  EXPECT_EQ(orders->state().currentPage, 3);
  // A failure keeps the rows and tells why.
  http->on(Method::get, OrderRepository::kOrdersPath).reply(500, {{"detail", "Server down for maintenance."}});
  loop.await(orders->refresh());
  EXPECT_EQ(orders->state().orders.size(), 27u);
  EXPECT_EQ(orders->state().error, "Server down for maintenance.");
}

TEST_F(OrdersStateTest, AnInvoicesPageOfTwentyMayHaveMoreAndACustomersHolderNeverShowsTheDevicesCopy) {
  cacheInvoices({invoiceJson(500, "2026-03-20")});
  // The server answers after the device's page is shown (the loop's clock moves only when settled).
  http->on(Method::get, "/api/orders/invoices/").reply(200, invoicePage(20)).after(2s);
  auto all = std::make_shared<InvoicesNotifier>(shared);
  auto cachedFirst = all->loadInvoices({.refresh = true});
  // Runs until the device's row shows, without settling, so the server's answer is still two
  // seconds off. Id 500 is not in invoicePage(20), which tells the two sources apart.
  loop.runUntil([&] { return !all->state().invoices.empty(); });
  ASSERT_FALSE(all->state().invoices.empty());
  EXPECT_EQ(all->state().invoices.front().id, 500);  // the device's page while the server's comes
  settle(cachedFirst);
  EXPECT_TRUE(all->state().hasMore);
  http->on(Method::get, "/api/orders/invoices/", {{"page", "2"}}).reply(200, invoicePage(19));
  loop.await(all->loadInvoices());
  EXPECT_FALSE(all->state().hasMore);

  auto customers = std::make_shared<InvoicesNotifier>(shared, 4);
  http->on(Method::get, "/api/orders/invoices/", {{"customer", "4"}}).reply(200, invoicePage(2)).after(2s);
  auto load = customers->loadInvoices({.refresh = true});
  loop.runUntilIdle();
  // The holder of all invoices showed a stored page at this point of its load; one made for
  // customer 4 has to stay empty until the server answers.
  EXPECT_TRUE(customers->state().invoices.empty());
  settle(load);
  EXPECT_EQ(customers->state().invoices.size(), 2u);
}

TEST_F(OrdersStateTest, ANewSaleGoesFirstOnceAndAFailedOneLeavesItsMessage) {
  // Order 900 is already in the list and the server answers the sale with the same id, so the
  // holder has to replace the row instead of adding one. The listed copy has no items and the
  // created one has Tea, which is how the items check tells which copy was kept.
  http->on(Method::get, OrderRepository::kOrdersPath).reply(200, {{"results", {orderJson(900, "2026-03-14T10:00:00"), orderJson(5, "2026-03-14T09:00:00")}}});
  auto orders = std::make_shared<OrdersNotifier>(shared);
  loop.await(orders->loadOrders());
  http->on(Method::post, OrderRepository::kOrdersPath)
      .reply(201, orderJson(900, "2026-03-14T10:00:00", {{"items", {{{"id", 1}, {"product_name", "Tea"}, {"quantity", 1}}}}}));
  Product tea = Product::fromJson({{"id", 1}, {"name", "Tea"}, {"selling_price", 10}});
  CartItem item = CartItem::fromProduct(tea);
  CheckoutRequest sale{.items = {item}, .clientKey = "sale-x1", .orderType = "takeaway", .paymentMethod = "cash",
                       .subtotal = 10, .total = 10, .paidAmount = 10};
  const auto created = loop.await(orders->createOrder(sale));
  ASSERT_TRUE(created);
  EXPECT_EQ(idsOf(orders->state().orders), (std::vector<std::int64_t>{900, 5}));
  EXPECT_EQ(orders->state().orders.front().items.size(), 1u);

  // A holder no screen has loaded (the till's) keeps no list of its sales.
  auto till = std::make_shared<OrdersNotifier>(shared);
  sale.clientKey = "sale-x0";
  ASSERT_TRUE(loop.await(till->createOrder(sale)));
  EXPECT_TRUE(till->state().orders.empty());
  EXPECT_FALSE(till->state().isLoading);

  http->on(Method::post, OrderRepository::kOrdersPath).reply(400, {{"detail", "Register is blocked."}});
  sale.clientKey = "sale-x2";
  EXPECT_FALSE(loop.await(orders->createOrder(sale)));
  EXPECT_EQ(orders->state().error, "Register is blocked.");
  EXPECT_FALSE(orders->state().isLoading);
}

}  // namespace
