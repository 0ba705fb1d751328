// The checkout write path on a real local database file with a scripted server: one sale per client key,
// online or queued, the request it sends, the queued sale's records, and the faults it must survive.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "support/typed_amounts.hpp"
#include "data/models/pos/cart_item.hpp"
#include "data/repositories/order_repository.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/offline_ids.hpp"
#include "services/services_fixture.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/local/sync/local_sync_queue.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

// "sale-" followed by 32 lowercase hex digits is the form whose digits `splitCheckoutKey` takes
// over unchanged.
const std::string kKey = "sale-0123456789abcdef0123456789abcdef";

// The stock of 50 here is the cart's own copy of the product. The stock that a queued sale draws
// on is the row in the `products` table, which the fixture seeds separately, so the two can be
// made to differ.
Product checkoutTestProduct(std::int64_t id, double price, json extra = json::object()) {
  json value = {{"id", id}, {"name", "Water " + std::to_string(id)}, {"sku", "W" + std::to_string(id)},
                {"selling_price", price}, {"stock_quantity", 50}, {"track_inventory", true}};
  value.update(extra);
  return Product::fromJson(value);
}

// Passing `discount` on as an optional means that leaving it out clears any discount on the line
// instead of keeping one. The fixed id makes two builds of the same cart identical, which the
// repeated-key tests rely on.
CartItem checkoutTestLine(const Product& p, int quantity, std::optional<double> discount = std::nullopt) {
  CartItem item = CartItem::fromProduct(p);
  item.id = "line-" + std::to_string(*p.id);
  return item.copyWith({.quantity = quantity, .discount = discount});
}

// Tests share one client key and one cart, so a second `createOrder` in the same test meets the
// record left by the first. Tests that want a separate sale must change `clientKey`.
class CheckoutTest : public ServicesTest {
 protected:
  // The tenant's database has to be configured before the products are inserted into it. The
  // temporary ids are static state, so they are reset here; otherwise the fixed clock that one
  // test installs would carry over to the next.
  CheckoutTest() {
    signIn();
    loop.await(local().configureForTenant("acme"));
    connectivity().markReachable();
    TemporaryIds::reset();
    exec("INSERT INTO products (id, name, sku, stock_quantity) VALUES (1, 'Water 1', 'W1', 50), (2, 'Water 2', 'W2', 50)");
  }
  // Runs while the loop and the other members still exist, because the base fixture is destroyed
  // only after this body.
  ~CheckoutTest() override { drainDatabases(loop); }

  LocalDbService& local() { return LocalDbService::instance(); }
  void exec(const std::string& statement) { loop.await(local().database().customStatement(statement)); }
  std::int64_t count(const std::string& table) {
    return loop.await(local().database().customSelect("SELECT COUNT(*) FROM " + table))[0].values()[0].asInteger();
  }
  // Reads the stock from the table, so it shows what a sale wrote rather than what a `Product`
  // object holds.
  double stock(std::int64_t id) {
    return loop.await(local().database().customSelect(fmt::format("SELECT stock_quantity FROM products WHERE id = {}", id)))[0]
        .values()[0]
        .asReal();
  }
  // Counts over the transport currently in `http`, so a test that installs a new one starts again
  // from zero.
  std::size_t posts() const {
    std::size_t n = 0;
    for (const auto& sent : http->requests()) n += sent.request.method == Method::post;
    return n;
  }

  // Two lines of 10.00 and 5.00 each, 3 and 2 units: 40.00.
  CheckoutRequest checkout(bool offlineFirst = false) {
    // The designated fields must stay in the order the struct declares them, or this does not
    // compile. The cashier's name is padded so that trimming shows, and `offlineFirst` makes
    // `createOrder` queue the sale without trying the server.
    return CheckoutRequest{.items = {checkoutTestLine(checkoutTestProduct(1, 10), 3), checkoutTestLine(checkoutTestProduct(2, 5), 2)},
                           .clientKey = kKey,
                           .orderType = "takeaway",
                           .paymentMethod = "cash",
                           .subtotal = 40,
                           .tax = 0,
                           .discount = 0,
                           .total = 40,
                           .paidAmount = 40,
                           .changeAmount = 0,
                           .cashierId = 7,
                           .cashierName = " Bo ",
                           .sessionId = 12,
                           .offlineFirst = offlineFirst};
  }

  // The answer leaves out the session and gives a null cashier name, so a test can see those
  // filled from the request. Callers set `lines` and `total` to suit the cart they send, such as 3
  // and 37 for the split sale.
  json serverOrder(std::int64_t id = 900, int lines = 2, double total = 40) {
    json items = json::array();
    for (int i = 0; i < lines; ++i) items.push_back({{"id", i + 1}, {"product_name", "Water"}, {"quantity", 1}});
    return {{"id", id}, {"order_number", "ORD-900"}, {"total", total}, {"items", items}, {"cashier_name", nullptr},
            {"created_at", "2026-03-14T10:00:00Z"}};
  }

  // Constructed before the fixture's constructor body, so before sign-in and before the tenant's
  // database is configured. A test that replaces the transport builds its own repository
  // afterwards.
  OrderRepository repository;
};

TEST_F(CheckoutTest, OnlineTheServersSaleIsRecordedOnceUnderItsKey) {
  http->on(Method::post, OrderRepository::kOrdersPath).reply(201, serverOrder());
  const Order first = loop.await(repository.createOrder(checkout()));
  EXPECT_EQ(first.id, 900);
  EXPECT_EQ(first.sessionId, 12);         // the answer had none
  EXPECT_EQ(first.cashierId, 7);
  EXPECT_EQ(first.cashierName, "Bo");     // null in the answer, trimmed
  ASSERT_EQ(posts(), 1u);
  const auto& sent = http->requests()[0];
  EXPECT_EQ(sent.request.headers.get("X-Idempotency-Key"), kKey);
  // `body` is const, where `operator[]` must not be given a missing key. Absent keys are therefore
  // tested with `contains`, and the comparison with null below relies on the key being sent.
  const json body = json::parse(sent.request.body.data());
  EXPECT_EQ(body["client_key"], kKey);
  EXPECT_FALSE(body.contains("split_checkout_key"));
  EXPECT_FALSE(body.contains("payment_tenders"));
  EXPECT_EQ(body["items"].size(), 2u);
  EXPECT_EQ(body["payment_method_config_id"], nullptr);

  // The same key again: the stored order, nothing sent, nothing queued.
  const Order again = loop.await(repository.createOrder(checkout()));
  // The whole order is compared, so the values filled in from the request must have been stored
  // with it, not just added to the first return value.
  EXPECT_EQ(again, first);
  EXPECT_EQ(posts(), 1u);
  EXPECT_EQ(count("sync_queue"), 0);
  EXPECT_EQ(count("offline_orders"), 1);
  EXPECT_EQ(stock(1), 50);  // the server takes the stock off

  // A key recorded for another cart is not reported as this sale.
  CheckoutRequest changed = checkout();
  // The cart now has a third line and a total of 41 under the same key. The error hands over the
  // sale already recorded, so the caller can show that one instead of taking this cart as paid.
  changed.items.push_back(checkoutTestLine(checkoutTestProduct(3, 1), 1));
  changed.total = 41;
  try {
    loop.await(repository.createOrder(changed));
    FAIL() << "the changed cart was reported as the recorded sale";
  } catch (const CheckoutAlreadyRecordedError& error) {
    EXPECT_EQ(error.recorded().id, 900);
    EXPECT_NE(std::string(error.what()).find("already recorded as #ORD-900"), std::string::npos);
  }
  EXPECT_EQ(posts(), 1u);
}

TEST_F(CheckoutTest, TheRequestCarriesLinesDiscountsTendersAndOneSplitKey) {
  // Payment tenders send the sale to the split path, so only that path is scripted. The answer has
  // three lines because the part-free line is sent as two.
  http->on(Method::post, OrderRepository::kSplitCheckoutPath).reply(200, serverOrder(901, 3, 37));
  CheckoutRequest request = checkout();
  // 3 units of which 1 is free, 1.00 off each paid unit; 2 units at 5.00; 5.00 off the cart on top.
  request.items[0] = request.items[0].copyWith({.discount = 1.0, .freeUnits = 1});
  // The padded code checks trimming; the line must carry the trimmed value under all three tax id
  // names.
  request.items[0].product.mraEisTaxRateId = " A ";
  request.discount = 7;
  request.total = 37;
  request.tableNumber = "  T4 ";
  request.paymentTenders = json::array({{{"payment_method", "cash"}, {"amount", "20.00"}}, {{"payment_method", "card"}, {"amount", "17.00"}}});
  request.clientKey = "till-42";
  loop.await(repository.createOrder(request));
  const json body = json::parse(http->requests().at(0).request.body.data());
  ASSERT_EQ(body["items"].size(), 3u);
  // The line sends its paid units only, with the discount for the whole line: 2 × 1.00 = 2.0.
  EXPECT_EQ(body["items"][0], (json{{"product_id", 1}, {"quantity", 2}, {"unit_price", 10.0}, {"discount", 2.0},
                                    {"mra_eis_tax_rate_id", "A"}, {"tax_rate_id", "A"}, {"tax_external_rate_id", "A"}}));
  EXPECT_EQ(body["items"][1]["unit_price"], 0.0);
  EXPECT_EQ(body["items"][1]["quantity"], 1);
  // The request's 7 covers both kinds of discount, so 7 − 2 leaves 5. Sending 7 beside the line's
  // 2 would count those 2 twice.
  EXPECT_EQ(body["discount"], 5.0);  // the cart's own discount, line discounts taken out
  EXPECT_EQ(body["table_number"], "T4");
  EXPECT_EQ(body["payment_tenders"], request.paymentTenders);
  // A key of another form gets a split key derived from it: the same on every attempt.
  const std::string split = body["split_checkout_key"];
  EXPECT_EQ(split.size(), 32u);
  EXPECT_EQ(split, OrderRepository::splitCheckoutKey("till-42"));
  EXPECT_EQ(OrderRepository::splitCheckoutKey(kKey), "0123456789abcdef0123456789abcdef");
  // Uppercase digits do not match the expected form, so they go through the derivation like any
  // other key.
  EXPECT_NE(OrderRepository::splitCheckoutKey("sale-0123456789ABCDEF0123456789ABCDEF"), "0123456789ABCDEF0123456789ABCDEF");

  CheckoutRequest less = checkout();
  // The lines give 3 × 2 = 6 off while the request states only 1; the difference of −5 is held at
  // 0 so that no negative discount is sent.
  less.items[0] = less.items[0].copyWith({.discount = 2.0});
  less.discount = 1;  // below the line discounts
  EXPECT_EQ(OrderRepository::checkoutBody(less)["discount"], 0.0);
}

TEST_F(CheckoutTest, QueuedTheSaleIsRecordedOnTheDeviceInOneGo) {
  // The server is marked reachable, so the sale is queued because of the flag alone and not
  // because a request failed.
  const Order order = loop.await(repository.createOrder(checkout(true)));
  EXPECT_EQ(posts(), 0u);
  EXPECT_LT(order.id, 0);
  // The number drops the last three digits of the temporary id: 1700000000000000 would give
  // OFF-1700000000000.
  EXPECT_EQ(order.orderNumber, "OFF-" + std::to_string(-order.id / 1000));
  EXPECT_EQ(order.receiptNumber, order.orderNumber);  // the receipt prints the device's own number
  EXPECT_EQ(order.status, OrderStatus::completed);
  EXPECT_EQ(order.paymentStatus, PaymentStatus::paid);
  EXPECT_EQ(order.orderType, OrderType::takeaway);
  ASSERT_EQ(order.items.size(), 2u);
  // Line ids count down with the order's id, so they are negative too and cannot be mistaken for
  // ids from the server.
  EXPECT_EQ(order.items[1].id, order.id - 1);
  EXPECT_EQ(order.fiscalMetadata->at("queued_offline"), true);

  const auto queued = loop.await(local().area<LocalSyncQueue>().getPendingSyncItems());
  ASSERT_EQ(queued.size(), 1u);
  // The queue row's id is the client key itself, and the same key travels in the data, so a replay
  // sends the sale under the key of the first attempt.
  EXPECT_EQ(queued[0]["id"], kKey);
  EXPECT_EQ(queued[0]["path"], OrderRepository::kOrdersPath);
  EXPECT_EQ(queued[0]["entity_type"], "order");
  EXPECT_EQ(queued[0]["entity_id"], std::to_string(order.id));
  EXPECT_EQ(queued[0]["data"]["_session_id"], 12);
  EXPECT_EQ(queued[0]["data"]["client_key"], kKey);
  // The invoice is stored under the order's own temporary id, which is how it is found here; its
  // number uses that id in full, unlike the order number.
  const auto invoice = loop.await(local().area<LocalSalesDocuments>().getInvoiceModel(order.id));
  ASSERT_TRUE(invoice);
  EXPECT_EQ((*invoice)["invoice_number"], "OFF-INV-" + std::to_string(-order.id));
  EXPECT_EQ((*invoice)["customer_name"], "Walk-in Customer");
  EXPECT_EQ((*invoice)["status"], "paid");
  // The device takes the units off itself when it queues a sale: 50 − 3 = 47 and 50 − 2 = 48. A
  // sale answered by the server leaves this stock alone.
  EXPECT_EQ(stock(1), 47);
  EXPECT_EQ(stock(2), 48);

  // Once recorded, the key answers its sale: nothing sent, nothing written twice.
  const Order again = loop.await(repository.createOrder(checkout(false)));
  // This second request does not ask for the queue and the server is reachable, yet the recorded
  // sale is found first. Otherwise the queued sale could be sent a second time beside its replay.
  EXPECT_EQ(again, order);
  EXPECT_EQ(posts(), 0u);
  EXPECT_EQ(count("sync_queue"), 1);
  EXPECT_EQ(stock(1), 47);

  const auto metrics = loop.await(repository.getOfflineFiscalQueueMetrics());
  EXPECT_EQ(metrics.count, 1);
  EXPECT_EQ(metrics.totalAmount, 40);
  EXPECT_EQ(metrics.oldestCreatedAt, order.createdAt);
}

// The list keys a queued sale writes from the till's own order and invoice are those their stored texts
// read back as: storing those texts again leaves the key rows as they were.
TEST_F(CheckoutTest, AQueuedSalesListKeysAreThoseOfItsStoredText) {
  const Order order = loop.await(repository.createOrder(checkout(true)));
  const auto rows = [this](const std::string& query) { return loop.await(local().database().customSelect(query)); };
  const std::string orderKeys = fmt::format("SELECT * FROM order_keys WHERE id = {}", order.id);
  const std::string invoiceKeys = fmt::format("SELECT * FROM invoice_keys WHERE id = {}", order.id);
  // The rows must be read before the upserts below, which write the same ids again; read later,
  // they would only be compared with themselves.
  const auto writtenOrder = rows(orderKeys);
  const auto writtenInvoice = rows(invoiceKeys);
  ASSERT_EQ(writtenOrder.size(), 1u);
  ASSERT_EQ(writtenInvoice.size(), 1u);
  EXPECT_EQ(writtenOrder[0]["cashier_id"].asInteger(), 7);
  EXPECT_EQ(writtenInvoice[0]["readable"].asInteger(), 1);
  EXPECT_EQ(writtenInvoice[0]["status"].asText(), "paid");
  const auto orderText = rows(fmt::format("SELECT data_json FROM orders WHERE id = {}", order.id));
  const auto invoiceText = rows(fmt::format("SELECT data_json FROM invoices WHERE id = {}", order.id));
  ASSERT_EQ(orderText.size(), 1u);
  ASSERT_EQ(invoiceText.size(), 1u);
  // Parsing the stored text and saving it takes the decoding route to the key rows, whereas the
  // queued sale wrote them from the objects it had in hand.
  loop.await(local().area<LocalSalesDocuments>().upsertOrderModel(json::parse(orderText[0]["data_json"].asText()), false));
  loop.await(local().area<LocalSalesDocuments>().upsertInvoiceModel(json::parse(invoiceText[0]["data_json"].asText()), false));
  for (const auto& [written, query] : {std::pair(writtenOrder, orderKeys), std::pair(writtenInvoice, invoiceKeys)}) {
    const auto decoded = rows(query);
    ASSERT_EQ(decoded.size(), 1u) << query;
    // Comparing column by column lets a failure name the column that differs, and a column added
    // to the table is covered without changing this test.
    for (std::size_t i = 0; i < written[0].size(); ++i) {
      EXPECT_EQ(written[0].values()[i], decoded[0].values()[i]) << query << ": " << written[0].names()[i];
    }
  }
}

TEST_F(CheckoutTest, FaultsOfTheServerAndTheDeviceNeverGiveASecondSale) {
  struct Case {
    const char* what;
    std::function<void(net::FakeRoute&)> script;
    bool queued;
    std::optional<std::string> message;
  };
  // The first five leave it open whether a sale exists on the server, so the device queues it
  // under the same key. The last two are definite answers with a reason: the message reaches the
  // caller and nothing is recorded, even for status 500.
  const std::vector<Case> cases{
      {"a time-out", [](net::FakeRoute& r) { r.fail(net::FailureKind::receiveTimeout); }, true, {}},
      {"a refused connection", [](net::FakeRoute& r) { r.fail(net::FailureKind::connectionError); }, true, {}},
      {"an answer without an order", [](net::FakeRoute& r) { r.reply(202, json(nullptr)); }, true, {}},
      {"an answer that is not an object", [](net::FakeRoute& r) { r.reply(201, json::array()); }, true, {}},
      {"an object that names no order", [](net::FakeRoute& r) { r.reply(201, {{"detail", "Created"}}); }, true, {}},
      {"a refusal", [](net::FakeRoute& r) { r.reply(400, {{"detail", "Session closed"}}); }, false, "Session closed"},
      {"a server error", [](net::FakeRoute& r) { r.reply(500, {{"detail", "Boom"}}); }, false, "Boom"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh transport, so `posts()` counts that case alone. The API service must
    // be switched to it before the repository is built.
    http = std::make_shared<net::FakeTransport>();
    ApiService::reset(http);
    // Set again for each case, so that a connection failure in the previous one does not keep this
    // one from sending.
    connectivity().markReachable();
    c.script(http->on(Method::post, OrderRepository::kOrdersPath));
    OrderRepository repository;  // on the new server
    CheckoutRequest request = checkout();
    request.clientKey = "sale-" + std::to_string(++n);
    try {
      const Order order = loop.await(repository.createOrder(request));
      EXPECT_TRUE(c.queued);
      EXPECT_LT(order.id, 0);
      // Asking again with the same key must return the queued sale without another request; the
      // count of one POST below covers both calls.
      EXPECT_EQ(loop.await(repository.createOrder(request)), order);  // the same queued sale
    } catch (const std::exception& error) {
      EXPECT_FALSE(c.queued) << error.what();
      EXPECT_EQ(c.message.value_or(""), error.what());
    }
    EXPECT_EQ(posts(), 1u);
    // A refused sale leaves no record under its key, so the cashier can correct the problem and
    // use that key again.
    EXPECT_EQ(loop.await(local().area<LocalSalesDocuments>().findRecordedCheckout(request.clientKey)).has_value(), c.queued);
  }
  // One row for each of the five queued cases, though each was asked for twice.
  EXPECT_EQ(count("sync_queue"), 5);

  // The server recorded the sale but the device cannot store it: still the sale, reported once.
  OrderRepository repository;
  http->on(Method::post, OrderRepository::kOrdersPath).reply(201, serverOrder(950));
  exec("DROP TABLE orders");
  // The table still exists but lacks the columns an order row needs, so reads by id can work while
  // the writes fail.
  exec("CREATE TABLE orders (id INTEGER PRIMARY KEY)");  // every write of an order row now fails
  CheckoutRequest stored = checkout();
  stored.clientKey = "sale-local-failure";
  // Not awaited at once: the pauses between local attempts run on the manual clock, which moves
  // only when the loop below advances it. Twenty rounds of 100 ms limit the wait if the write does
  // not finish.
  auto write = repository.createOrder(stored);
  for (int i = 0; i < 20 && !write.ready(); ++i) {
    loop.runUntil([&write] { return write.ready(); }, std::chrono::milliseconds(200));
    loop.advance(100ms);  // the pauses between the attempts of the local write
  }
  EXPECT_EQ(loop.await(write).id, 950);
}

TEST_F(CheckoutTest, ABusinessSaleIsNeverQueuedAndTwoPressesSendOnce) {
  CheckoutRequest b2b = checkout(true);
  // The buyer number is blank, so the sale counts as B2B through its transaction type, whose
  // trailing space must be ignored. Even with `offlineFirst` set it is refused before anything is
  // written.
  b2b.fiscalMetadata = json{{"buyerTin", " "}, {"transactionType", "B2B "}};
  EXPECT_EQ(failureOf(repository.createOrder(b2b)),
            "B2B fiscal transactions must be submitted online to MRA EIS. Reconnect before completing this sale.");
  EXPECT_EQ(count("sync_queue"), 0);
  EXPECT_EQ(count("offline_orders"), 0);
  EXPECT_FALSE(OrderRepository::isB2BFiscalMetadata(json{{"buyer_tin", nullptr}}));
  // A null under one spelling does not end the search: the number under another spelling still
  // makes it a business sale.
  EXPECT_TRUE(OrderRepository::isB2BFiscalMetadata(json{{"buyer_tin", nullptr}, {"buyerTIN", "123"}}));

  // The delayed answer keeps the first request open while the second starts. Advancing 3 s passes
  // the 2 s delay, and the second call then gets the first one's sale instead of sending its own.
  http->on(Method::post, OrderRepository::kOrdersPath).reply(201, serverOrder()).after(2s);
  auto first = repository.createOrder(checkout());
  auto second = repository.createOrder(checkout());
  loop.runUntil([this] { return posts() == 1; });  // the first is on the wire; the second waits for it
  loop.advance(3s);
  EXPECT_EQ(loop.await(first).id, 900);
  EXPECT_EQ(loop.await(second).id, 900);
  EXPECT_EQ(posts(), 1u);
}

// A business sale sent and perhaps recorded says so, whatever left it unknown; one that never left the
// device says it needs the connection. None is queued.
TEST_F(CheckoutTest, ABusinessSaleThatMayHaveBeenRecordedSaysSoAndIsNotQueued) {
  const struct {
    const char* what;
    // The scripts differ in what is known afterwards: a receive time-out comes after the request
    // was sent, a connect time-out before anything could be.
    std::function<void(net::FakeRoute&)> script;
    const char* shown;
  } cases[] = {
      {"a lost answer", [](net::FakeRoute& r) { r.fail(net::FailureKind::receiveTimeout); },
       "It may have been recorded - check the list before trying again"},
      {"an answer without an order", [](net::FakeRoute& r) { r.reply(202, json(nullptr)); },
       "It may have been recorded - check the list before trying again"},
      {"no connection made", [](net::FakeRoute& r) { r.fail(net::FailureKind::connectTimeout); },
       "B2B fiscal transactions must be submitted online to MRA EIS. Reconnect before completing this sale."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    connectivity().markReachable();
    c.script(http->on(Method::post, OrderRepository::kOrdersPath));
    // All cases can use the same key because none of them leaves a record; if one did, the next
    // would be answered from it and would not fail as expected.
    CheckoutRequest b2b = checkout();
    b2b.fiscalMetadata = json{{"buyer_tin", "1000123"}};
    std::exception_ptr failure;
    try {
      loop.await(repository.createOrder(b2b));
    } catch (...) {
      failure = std::current_exception();
    }
    ASSERT_TRUE(failure);
    // The text is checked as the user would see it, after `failureText` has turned the exception
    // into words for a failed write.
    EXPECT_EQ(failureText(failure, FailedWork::write), c.shown);
  }
  EXPECT_EQ(count("sync_queue"), 0);
  EXPECT_EQ(count("offline_orders"), 0);
}

TEST_F(CheckoutTest, AQueuedSaleTaxesAndOwesAsItsCartDoes) {
  // One product carries its own rate, the other only a code that gets its rate from
  // `taxRatesByCode`, so both sources are covered in one sale.
  const Product taxed = checkoutTestProduct(1, 100, {{"is_taxable", true}, {"tax_rate", 16.5}});
  const Product mapped = checkoutTestProduct(2, 60, {{"mra_eis_tax_rate_id", "A"}});
  CheckoutRequest credit = checkout(true);
  credit.items = {checkoutTestLine(taxed, 1), checkoutTestLine(mapped, 1)};
  credit.discount = 10;  // over 100 + 60: shares 6.25 and 3.75
  credit.total = 150;
  credit.paidAmount = 0;
  credit.taxRatesByCode = {{"A", 16.5}};
  const Order owed = loop.await(repository.createOrder(credit));
  // The status follows the amount paid against the total, not the payment method, which is still
  // "cash" here.
  EXPECT_EQ(owed.paymentStatus, PaymentStatus::pending);  // nothing paid yet
  ASSERT_EQ(owed.items.size(), 2u);
  EXPECT_DOUBLE_EQ(*owed.items[0].discount, 6.25);
  EXPECT_DOUBLE_EQ(owed.items[0].totalPrice, 93.75);
  EXPECT_DOUBLE_EQ(*owed.items[0].tax, 13.28);  // 93.75 × 16.5 / 116.5
  // The business's rate of the code taxes the line as it taxed the cart.
  EXPECT_DOUBLE_EQ(*owed.items[1].tax, 7.97);   // 56.25 × 16.5 / 116.5
  // What remains after the tax is taken out: 56.25 − 7.97 = 48.28.
  EXPECT_DOUBLE_EQ(*owed.items[1].taxableAmount, 48.28);
  const auto invoice = Invoice::fromJson(*loop.await(local().area<LocalSalesDocuments>().getInvoiceModel(owed.id)));
  // With nothing paid the invoice is sent rather than paid: it has no payment time, owes the full
  // 150 and falls due 30 days after the sale.
  EXPECT_EQ(invoice.status, InvoiceStatus::sent);
  EXPECT_FALSE(invoice.paidAt);
  EXPECT_EQ(invoice.amountDue, 150);
  EXPECT_EQ(invoice.dueDate, owed.createdAt + std::chrono::days(30));
  EXPECT_EQ(invoice.terms, "Offline sale pending sync");

  CheckoutRequest part = checkout(true);
  // A new key is needed because `kKey` now belongs to the credit sale, whose cart differs.
  part.clientKey = "sale-part";
  part.paidAmount = 15;
  // The device's own receipt gives the order its fiscal invoice number, while the status stays
  // pending.
  part.fiscalMetadata = json{{"device_offline_receipt", {{"invoice_number", "EIS-1"}, {"offline_signature", "sig"}}}};
  part.paymentTenders = json::array({{{"payment_method", "cash"}, {"amount", "15.00"}}});
  const Order partly = loop.await(repository.createOrder(part));
  EXPECT_EQ(partly.paymentStatus, PaymentStatus::partiallyPaid);
  EXPECT_EQ(partly.mraEisStatus, "pending");
  EXPECT_EQ(partly.mraEisInvoiceNumber, "EIS-1");
  EXPECT_EQ(partly.fiscalMetadata->at("split_tenders"), part.paymentTenders);
  // Index 1 is this sale, after the credit sale. A single tender is enough to queue it for the
  // split path.
  EXPECT_EQ(loop.await(local().area<LocalSyncQueue>().getPendingSyncItems())[1]["path"], OrderRepository::kSplitCheckoutPath);

  // A short stock refuses the whole sale.
  CheckoutRequest tooMany = checkout(true);
  tooMany.clientKey = "sale-short";
  // The cart's copy says 40, but the message must give the table's figure: 50 less 1 for the
  // credit sale and 2 for the part-paid one is 47.
  tooMany.items = {checkoutTestLine(checkoutTestProduct(2, 5, {{"stock_quantity", 40}}), 100)};
  EXPECT_EQ(failureOf(repository.createOrder(tooMany)), "Insufficient stock for Water 2. Available: 47.00, requested: 100.00.");
  {
    // The convention applies only inside this block, so the checks after it run under the earlier
    // one.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    EXPECT_EQ(failureOf(repository.createOrder(tooMany)), "Insufficient stock for Water 2. Available: 47,00, requested: 100,00.")
        << "as the business writes decimals";
  }
  EXPECT_FALSE(loop.await(local().area<LocalSalesDocuments>().findRecordedCheckout("sale-short")));
  // Still the two earlier sales: the refused one left neither a record nor a queue row.
  EXPECT_EQ(count("sync_queue"), 2);
}

TEST_F(CheckoutTest, TemporaryIdsStepPastStoredOrdersAfterAClockStepBack) {
  // A placeholder left by an earlier run holds the id the clock would give now.
  TemporaryIds::reset([] { return std::int64_t{1'700'000'000'000'000}; });
  loop.await(local().area<LocalSalesDocuments>().upsertOrderModel(json{{"id", -1700000000000000}, {"order_number", "OFF-old"}}, false));
  const Order order = loop.await(repository.createOrder(checkout(true)));
  // The id moves one further from zero instead of reusing the stored one, which would overwrite
  // the older order.
  EXPECT_EQ(order.id, -1700000000000001);
  EXPECT_EQ(loop.await(local().area<LocalSalesDocuments>().getOrderModel(-1700000000000000)).value()["order_number"], "OFF-old");
}

}  // namespace
