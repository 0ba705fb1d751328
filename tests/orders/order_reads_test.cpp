// Order and invoice reads: the server's pages with the sales waiting on the device in front of page 1, the
// device's copy with the same filters, order and paging offline, and the invoice of an order.
#include "data/models/pos/invoice_correction.hpp"
#include "orders/orders_fixture.hpp"
#include "data/services/paging.hpp"
#include "sql/connection.hpp"
#include "data/local/sales/local_sales_documents.hpp"

namespace {

using net::Method;

const char* kOrders = OrderRepository::kOrdersPath;
const char* kInvoices = "/api/orders/invoices/";

std::optional<std::string> queryValue(const net::FakeTransport::SentRequest& sent, const std::string& name) {
  for (const auto& [key, value] : sent.query) {
    if (key == name) return value;
  }
  return std::nullopt;
}

TEST_F(OrdersTest, PageOneOnlineHasTheQueuedSalesFirstOnceEachAndOtherPagesOnlyTheServers) {
  queueSale(-2001, "2026-03-14T12:00:00");
  queueSale(-2002, "2026-03-14T09:00:00");
  // The server already holds the second queued sale under its temporary id: listed once, the device's copy.
  http->on(Method::get, kOrders)
      .reply(200, {{"results", {orderJson(10, "2026-03-14T10:00:00"), orderJson(-2002, "2026-03-14T09:00:00"),
                                orderJson(9, "2026-03-13T10:00:00")}}});
  const auto first = loop.await(repository.getOrders(20, 1, {.search = "  ", .status = "completed"}));
  EXPECT_EQ(idsOf(first), (std::vector<std::int64_t>{-2001, 10, -2002, 9}));
  EXPECT_EQ(first[2].orderNumber, "OFF-2002");
  const auto& sent = http->requests().back();
  EXPECT_EQ(queryValue(sent, "page"), "1");
  EXPECT_EQ(queryValue(sent, "page_size"), "20");
  EXPECT_EQ(queryValue(sent, "status"), "completed");
  EXPECT_FALSE(queryValue(sent, "search"));  // blank
  // The server's rows went into the side table as synced.
  EXPECT_TRUE(loop.await(local().area<LocalSalesDocuments>().getOrderModel(10)));

  EXPECT_EQ(idsOf(loop.await(repository.getOrders(20, 2))), (std::vector<std::int64_t>{10, -2002, 9}));
  // Till sales are never the online shop's orders.
  EXPECT_EQ(idsOf(loop.await(repository.getOrders(20, 1, {.source = "online"}))), (std::vector<std::int64_t>{10, -2002, 9}));
}

TEST_F(OrdersTest, OfflineTheDevicesCopyIsFilteredSortedAndPagedLikeTheServers) {
  queueSale(-3001, "2026-03-14T23:30:00", {{"cashier_id", 7}, {"receipt_number", "sale-abc123"}});
  cacheOrders({
      orderJson(1, "2026-03-14T00:05:00", {{"cashier_id", 7}, {"customer", {{"id", 5}, {"first_name", "Ann"}, {"last_name", "Lee"}}}}),
      orderJson(2, "2026-03-13T23:59:00", {{"status", "pending"}, {"cashier_id", 8}}),
      orderJson(3, "2026-03-15T00:00:00", {{"fiscal_metadata", {{"source", "online_store"}}}}),
  });
  connectivity().markOffline();
  const struct {
    const char* what;
    OrderFilters filters;
    std::vector<std::int64_t> expected;
  } cases[] = {
      {"no filter: newest first", {}, {3, -3001, 1, 2}},
      {"one local day, whatever the time", {.startDate = at("2026-03-14T18:00:00"), .endDate = at("2026-03-14T01:00:00")}, {-3001, 1}},
      {"a status with a blank, in capitals", {.status = "Completed "}, {3, -3001, 1}},
      {"a blank status filters nothing", {.status = "  "}, {3, -3001, 1, 2}},
      {"queued sales by their number", {.search = "off-"}, {-3001}},
      {"queued sales by part of their key", {.search = "ABC1"}, {-3001}},
      {"a customer's", {.customerId = 5}, {1}},
      {"a cashier's", {.cashierId = 7}, {-3001, 1}},
      {"the online shop's", {.source = "online"}, {3}},
      {"the till's", {.source = "pos"}, {-3001, 1, 2}},
  };
  for (const auto& c : cases) EXPECT_EQ(idsOf(loop.await(repository.getOrders(20, 1, c.filters))), c.expected) << c.what;
  EXPECT_TRUE(http->requests().empty());

  // A pending copy wins over the side table's placeholder, which getOrder still finds offline.
  EXPECT_EQ(loop.await(repository.getOrder(-3001)).orderNumber, "OFF-3001");
  EXPECT_EQ(failureOf(repository.getOrder(404)), "Order is not available offline.");
  // The cached first page ignores search and customer.
  EXPECT_EQ(idsOf(loop.await(repository.getCachedOrders({.search = "nothing", .customerId = 99}))),
            (std::vector<std::int64_t>{3, -3001, 1, 2}));
}

TEST_F(OrdersTest, OfflinePagingAndAnUnreachableServerServeTheDevicesCopy) {
  std::vector<json> orders;
  for (int i = 1; i <= 45; ++i) orders.push_back(orderJson(i, fmt::format("2026-03-{:02d}T10:00:00", 1 + i % 20)));
  cacheOrders(orders);
  http->on(Method::get, kOrders).fail(net::FailureKind::connectionError);
  EXPECT_EQ(loop.await(repository.getOrders(20, 3)).size(), 5u);
  EXPECT_EQ(loop.await(repository.getOrders(20, 4)).size(), 0u);
  EXPECT_EQ(loop.await(repository.getOrders(0, 1)).size(), 45u);
  // A refusal is not an offline failure: it reaches the caller.
  connectivity().markReachable();
  http->on(Method::get, kOrders).reply(403, {{"detail", "Not allowed."}});
  EXPECT_EQ(failureOf(repository.getOrders(20, 1)), "Not allowed.");
}

// The device's pages come from the cached orders' keys and decode only the page's orders: on a fixture
// that exercises each filter and repeats two order ids, they equal the decoded whole list filtered, sorted
// and paged in memory.
TEST_F(OrdersTest, OfflinePagesFromTheKeysEqualTheDecodedListFilteredInMemory) {
  std::vector<json> orders;
  for (int i = 1; i <= 60; ++i) {
    json extra{{"cashier_id", i % 3},
               {"status", i % 4 == 0 ? "pending" : i % 7 == 0 ? "Canceled" : "completed"},
               {"customer", {{"id", i % 5}, {"first_name", i % 2 ? "Ann" : "Bo"}, {"last_name", "Lee"},
                             {"email", fmt::format("c{}@Shop.example", i % 5)}, {"phone", "0999"}}}};
    if (i % 9 == 0) extra["fiscal_metadata"] = {{"source", "online_store"}};
    if (i % 11 == 0) extra.erase("customer");
    // Some share their time, so the id decides; some stand at the edges of local days.
    const std::string time = i % 6 == 0 ? "2026-03-10T12:00:00" : fmt::format("2026-03-{:02d}T{}", 1 + i % 20, i % 2 ? "00:00:00" : "23:59:59");
    orders.push_back(orderJson(i, time, extra));
  }
  cacheOrders(orders);
  // A queued sale shadows the cached order of its id even where the filters leave it out.
  queueSale(-7001, "2026-03-10T12:00:00", {{"cashier_id", 1}});
  queueSale(-7002, "2026-03-05T08:00:00", {{"status", "pending"}});
  cacheOrders({orderJson(-7002, "2026-03-20T08:00:00", {{"status", "completed"}})});
  // Rows whose record names an id another row holds: the newest of all, read by every page; and one among
  // the oldest, read only by the pages that reach it.
  auto& db = local().database();
  loop.await(db.customStatement("INSERT INTO orders (id, created_at, data_json) VALUES (?, ?, ?)",
                                {std::int64_t{90001}, std::string("2026-03-20T09:00:00"),
                                 orderJson(19, "2026-03-20T09:00:00", {{"status", "pending"}}).dump()}));
  loop.await(db.customStatement("INSERT INTO orders (id, created_at, data_json) VALUES (?, ?, ?)",
                                {std::int64_t{90002}, std::string("2026-02-01T09:00:00"), orderJson(40, "2026-02-01T09:00:00").dump()}));
  connectivity().markOffline();

  const std::vector<OrderFilters> filters{
      {},
      {.search = " ANN "},
      {.search = "c3@shop"},
      {.search = "off-"},
      {.status = "pending"},
      {.status = "cancelled"},
      {.customerId = 2},
      {.cashierId = 0},
      {.source = "online"},
      {.source = "pos"},
      {.startDate = at("2026-03-05T13:00:00"), .endDate = at("2026-03-09T02:00:00")},
      {.startDate = at("2026-03-10T00:00:00")},
      {.search = "lee", .endDate = at("2026-03-12T00:00:00"), .status = "completed", .cashierId = 1},
  };
  for (std::size_t f = 0; f < filters.size(); ++f) {
    std::vector<Order> all = loop.await(repository._getPendingOfflineOrders());
    for (auto& order : decodeRecords<Order>(loop.await(local().area<LocalSalesDocuments>().getOrderModels()))) all.push_back(std::move(order));
    std::vector<Order> expected = OrderRepository::_filterOrders(OrderRepository::_dedupeOrders(std::move(all)), filters[f]);
    std::stable_sort(expected.begin(), expected.end(), OrderRepository::_compareOrdersNewestFirst);
    for (const auto& [page, size] : std::vector<std::pair<int, int>>{{1, 20}, {2, 20}, {3, 7}, {1, 100}, {0, 5}}) {
      EXPECT_EQ(idsOf(loop.await(repository.getOrders(size, page, filters[f]))), idsOf(pageOf(expected, page, size)))
          << "filters " << f << ", page " << page << " of " << size;
    }
  }
}

// A file of the version before the keys: its cached orders get their keys on the first read.
TEST_F(OrdersTest, OrdersCachedBeforeAnUpgradeAreListedAfterIt) {
  cacheOrders({orderJson(1, "2026-03-14T10:00:00", {{"cashier_id", 4}}), orderJson(2, "2026-03-15T10:00:00"),
               orderJson(3, "2026-03-13T10:00:00", {{"cashier_id", 4}})});
  const std::string name = local().databaseName();
  loop.await(local().configureForTenant("elsewhere"));  // the business's file is closed
  {
    sql::Connection file(folder / name);
    file.executeScript("DROP TABLE order_keys");
    file.setUserVersion(7);
  }
  loop.await(local().configureForTenant("acme"));
  connectivity().markOffline();
  EXPECT_EQ(idsOf(loop.await(repository.getOrders(20, 1))), (std::vector<std::int64_t>{2, 1, 3}));
  EXPECT_EQ(idsOf(loop.await(repository.getOrders(20, 1, {.cashierId = 4}))), (std::vector<std::int64_t>{1, 3}));
  // Later writes keep rows and keys together, deletes included.
  cacheOrders({orderJson(4, "2026-03-16T10:00:00", {{"cashier_id", 4}})});
  EXPECT_EQ(idsOf(loop.await(repository.getOrders(2, 1, {.cashierId = 4}))), (std::vector<std::int64_t>{4, 1}));
  // Rows written by hand, without keys, after the keys were found whole: through the store's own connection,
  // then through another connection to the open file. Each is listed on the next read.
  loop.await(local().database().customStatement("INSERT INTO orders (id, created_at, data_json) VALUES (?, ?, ?)",
                                                {std::int64_t{5}, std::string("2026-03-17T10:00:00"),
                                                 orderJson(5, "2026-03-17T10:00:00", {{"cashier_id", 4}}).dump()}));
  EXPECT_EQ(idsOf(loop.await(repository.getOrders(2, 1, {.cashierId = 4}))), (std::vector<std::int64_t>{5, 4}));
  {
    sql::Connection file(folder / name);
    const std::vector<sql::SqlValue> row{std::int64_t{6}, std::string("2026-03-18T10:00:00"),
                                         orderJson(6, "2026-03-18T10:00:00", {{"cashier_id", 4}}).dump()};
    file.execute("INSERT INTO orders (id, created_at, data_json) VALUES (?, ?, ?)", row);
  }
  EXPECT_EQ(idsOf(loop.await(repository.getOrders(2, 1, {.cashierId = 4}))), (std::vector<std::int64_t>{6, 5}));
}

TEST_F(OrdersTest, ASessionsOrdersKeepTheCashiersAndThoseWithoutACashier) {
  queueSale(-4001, "2026-03-14T12:00:00", {{"session_id", 12}, {"cashier_id", 7}});
  cacheOrders({orderJson(1, "2026-03-14T10:00:00", {{"session_id", 12}, {"cashier_id", 8}}),
               orderJson(2, "2026-03-14T11:00:00", {{"session_id", 12}}),
               orderJson(3, "2026-03-14T11:00:00", {{"session_id", 13}, {"cashier_id", 7}})});
  EXPECT_EQ(idsOf(loop.await(repository.getSessionOrders(7, 12))), (std::vector<std::int64_t>{-4001, 2}));
  EXPECT_EQ(idsOf(loop.await(repository.getSessionOrders(std::nullopt, 12))), (std::vector<std::int64_t>{-4001, 2, 1}));
  EXPECT_TRUE(http->requests().empty());
}

TEST_F(OrdersTest, AStatusChangeReadsTheOrderBackAndStoresIt) {
  http->on(Method::post, "/api/orders/orders/5/update_status/").reply(200, {{"ok", true}});
  http->on(Method::get, "/api/orders/orders/5/").reply(200, orderJson(5, "2026-03-14T10:00:00", {{"status", "processing"}}));
  EXPECT_EQ(loop.await(repository.updateOrderStatus(5, "processing")).status, OrderStatus::processing);
  EXPECT_EQ(lastBody("/api/orders/orders/5/update_status/"), (json{{"status", "processing"}}));
  EXPECT_EQ(Order::fromJson(*loop.await(local().area<LocalSalesDocuments>().getOrderModel(5))).status, OrderStatus::processing);
  http->on(Method::post, "/api/orders/orders/6/update_status/").fail(net::FailureKind::connectionError);
  EXPECT_NE(failureOf(repository.updateOrderStatus(6, "processing")), "(no failure)");
  EXPECT_EQ(loop.await(local().area<LocalSalesDocuments>().getOrderModels()).size(), 1u);
}

// ---- invoices ----

TEST_F(OrdersTest, OfflineInvoicesListTheQueuedSalesLocalInvoiceFirstAndFilterLikeTheServer) {
  queueSale(-5001, "2026-03-31T09:00:00");  // paid in full
  queueSale(-5002, "2026-03-31T08:00:00", {{"paid_amount", 4.0}});
  cacheInvoices({invoiceJson(7, "2026-03-31T10:00:00"),
                 invoiceJson(8, "2026-04-01T00:00:00", {{"status", "paid"}, {"amount_due", 0}}),
                 invoiceJson(9, "2026-04-01T00:00:01", {{"status", "credit_note"}, {"amount_due", 0}}),
                 invoiceJson(6, "2026-03-30T10:00:00")});
  connectivity().markOffline();
  const struct {
    const char* what;
    InvoiceFilters filters;
    std::vector<std::int64_t> expected;
  } cases[] = {
      {"local invoices first on their day", {}, {9, 8, -5001, -5002, 7, 6}},
      {"receivables only", {.receivablesOnly = true}, {-5002, 7, 6}},
      {"credit notes", {.status = "credit_note"}, {9}},
      {"paid, in capitals", {.status = "Paid"}, {8, -5001}},
      {"up to midnight after the last day", {.startDate = at("2026-03-31T00:00:00"), .endDate = at("2026-03-31T00:00:00")},
       {8, -5001, -5002, 7}},
  };
  for (const auto& c : cases) EXPECT_EQ(idsOf(loop.await(repository.getInvoices(20, 1, c.filters))), c.expected) << c.what;
  const auto local = loop.await(repository.getInvoices(20, 1, {.receivablesOnly = true}));
  EXPECT_EQ(local[0].invoiceNumber, "OFF-INV-5002");
  EXPECT_DOUBLE_EQ(local[0].amountDue, 6.0);
  // A customer's invoices never come from the device's copy.
  EXPECT_EQ(failureOf(repository.getInvoices(20, 1, {.customerId = 3})), "Connect to load customer invoices.");
}

TEST_F(OrdersTest, OnlineInvoiceAnswersMayBeABareListOrAnEmptyPageButNotAPageWithoutAList) {
  http->on(Method::get, kInvoices, {{"page", "1"}}).reply(200, json::array({invoiceJson(1, "2026-03-01"), invoiceJson(2, "2026-03-02")}));
  const auto bare = loop.await(repository.getInvoices(20, 1, {.receivablesOnly = true, .customerId = 4}));
  EXPECT_EQ(idsOf(bare), (std::vector<std::int64_t>{2, 1}));
  const auto& sent = http->requests().back();
  EXPECT_EQ(queryValue(sent, "receivables_only"), "true");
  EXPECT_EQ(queryValue(sent, "customer"), "4");
  EXPECT_TRUE(loop.await(local().area<LocalSalesDocuments>().getInvoiceModel(2)));
  http->on(Method::get, kInvoices, {{"page", "2"}}).reply(200, {{"count", 0}, {"results", json::array()}});
  EXPECT_TRUE(loop.await(repository.getInvoices(20, 2)).empty());
  http->on(Method::get, kInvoices, {{"page", "2"}}).reply(200, {{"count", 0}});
  EXPECT_EQ(failureOf(repository.getInvoices(20, 2)), "The server returned an invalid response. Please try again.");
  // An unreachable server: the device's copy, but never for one customer.
  http->on(Method::get, kInvoices, {{"page", "1"}}).fail(net::FailureKind::receiveTimeout);
  EXPECT_EQ(idsOf(loop.await(repository.getInvoices(20, 1))), (std::vector<std::int64_t>{2, 1}));
  connectivity().markReachable();
  EXPECT_NE(failureOf(repository.getInvoices(20, 1, {.customerId = 4})), "(no failure)");
}

// A sale the server holds is invoiced by the server: offline, nothing is made on the device, where an
// invoice under the sale's number would stand in the place of the server's invoice of that number and
// never reach the server.
TEST_F(OrdersTest, ASaleTheServerHoldsIsNotInvoicedOffline) {
  loop.await(local().area<LocalSalesDocuments>().upsertOrderModel(orderJson(525, "2026-03-14T09:00:00"), true));
  loop.await(local().area<LocalSalesDocuments>().upsertInvoiceModel(invoiceJson(525, "2026-03-01", {{"invoice_number", "INV-525"}}), true));
  connectivity().markOffline();
  EXPECT_EQ(failureOf(repository.generateInvoice(525)), "Invoicing a sale needs an internet connection. Connect and try again.");
  const auto kept = loop.await(local().area<LocalSalesDocuments>().getInvoiceModel(525));
  ASSERT_TRUE(kept);
  EXPECT_EQ(Invoice::fromJson(*kept).invoiceNumber, "INV-525");
  EXPECT_TRUE(http->requests().empty());
}

TEST_F(OrdersTest, AnInvoiceOfAQueuedSaleIsMadeOnTheDeviceAndADetailReadOnceOpensOffline) {
  queueSale(-6001, "2026-03-14T09:00:00", {{"customer", {{"id", 5}, {"first_name", "Ann"}, {"email", "ann@example.com"}}}});
  connectivity().markOffline();
  const Invoice made = loop.await(repository.generateInvoice(-6001));
  EXPECT_EQ(made.invoiceNumber, "OFF-INV-6001");
  EXPECT_EQ(made.dueDate, at("2026-03-14T09:00:00") + std::chrono::days(30));
  // Stored naming its customer, so the customer's read finds it.
  LocalSalesDocuments::InvoiceCustomer ann{.id = 5};
  EXPECT_EQ(loop.await(local().area<LocalSalesDocuments>().getCustomerInvoiceModels(ann)).size(), 1u);
  EXPECT_EQ(failureOf(repository.generateInvoice(-77)),
            "Invoice generation requires an online order or a locally saved order.");

  connectivity().markReachable();
  http->on(Method::get, "/api/orders/invoices/40/")
      .reply(200, invoiceJson(40, "2026-03-10", {{"customer_id", 5}, {"correction_draft", {{"lines", json::array()}}}}));
  const auto correction = InvoiceCorrection::of(loop.await(repository.getInvoiceDetail(40)), "wrong price");
  ASSERT_TRUE(correction);
  EXPECT_EQ(correction->invoiceNumber, "INV-40");
  EXPECT_EQ(correction->draft, (json{{"lines", json::array()}}));
  http->on(Method::get, "/api/orders/invoices/40/").fail(net::FailureKind::connectionError);
  const InvoiceDetail cached = loop.await(repository.getInvoiceDetail(40));
  EXPECT_EQ(cached.invoice.invoiceNumber, "INV-40");
  EXPECT_FALSE(InvoiceCorrection::of(cached, "wrong price"));  // a cached copy offers no draft
  connectivity().markOffline();
  EXPECT_EQ(loop.await(repository.getInvoiceDetail(40)).invoice.invoiceNumber, "INV-40");
  EXPECT_EQ(failureOf(repository.getInvoiceDetail(41)), "This invoice is not available offline.");
  EXPECT_EQ(loop.await(local().area<LocalSalesDocuments>().getCustomerInvoiceModels(ann)).size(), 2u);
}

TEST_F(OrdersTest, AnOfflineInvoiceCarriesEveryEInvoicingFieldOfTheOrder) {
  Order order;
  order.id = -7001;
  order.mraEisStatus = "pending";
  order.mraEisInvoiceNumber = "EIS-1";
  order.mraEisGlobalInvoiceNumber = "G-1";
  order.mraEisValidationUrl = "https://example.com/v/1";
  order.mraEisQrCode = "QR";
  order.mraEisOfflineSignature = "SIG";
  order.mraEisSubmittedAt = at("2026-03-14T09:00:00");
  order.mraEisLastError = "refused";
  const Invoice invoice = OrderRepository::offlineOrderToInvoice(order);
  EXPECT_EQ(invoice.mraEisStatus, "pending");
  EXPECT_EQ(invoice.mraEisInvoiceNumber, "EIS-1");
  EXPECT_EQ(invoice.mraEisGlobalInvoiceNumber, "G-1");
  EXPECT_EQ(invoice.mraEisValidationUrl, "https://example.com/v/1");
  EXPECT_EQ(invoice.mraEisQrCode, "QR");
  EXPECT_EQ(invoice.mraEisOfflineSignature, "SIG");
  EXPECT_EQ(invoice.mraEisSubmittedAt, at("2026-03-14T09:00:00"));
  EXPECT_EQ(invoice.mraEisLastError, "refused");
}

}  // namespace
