// Invoice changes that need the server (payments, deletion, e-invoicing, settlements) and the sales
// figures, the server's with their stored copies and the dashboard computed on the device.
#include "data/services/local_time.hpp"
#include "orders/orders_fixture.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/local/sync/local_sync_queue.hpp"

namespace {

using net::Method;
using namespace std::chrono_literals;

json detailJson(std::int64_t id, json extra = json::object()) {
  // The extra fields are laid over the usual invoice, so a test names just what matters to it, and
  // a field given in both takes the extra's value.
  json value = invoiceJson(id, "2026-03-10");
  value.update(extra);
  return value;
}

TEST_F(OrdersTest, APaymentIsSentWithEveryKeyItsAmountInTwoDecimalsAndTheDialogsKey) {
  http->on(Method::post, "/api/orders/invoices/3/mark_as_paid/").reply(200, detailJson(3, {{"status", "paid"}, {"amount_due", 0}}));
  // The time is half an hour before midnight, so a date shifted to another time zone could land on
  // the next day; the body must still say 2025-01-05. The amount 12.345 goes out as the text
  // "12.35".
  InvoicePayment payment{.amount = 12.345, .paidOn = at("2025-01-05T23:30:00"), .paymentMethod = "cash",
                         .clientKey = "pay-1"};
  const InvoiceDetail detail = loop.await(repository.recordInvoicePayment(3, payment));
  EXPECT_EQ(detail.invoice.status, InvoiceStatus::paid);
  EXPECT_EQ(lastBody("/api/orders/invoices/3/mark_as_paid/"),
            (json{{"amount", "12.35"}, {"paid_on", "2025-01-05"}, {"payment_method", "cash"},
                  {"payment_method_config_id", nullptr}, {"payment_method_name", nullptr}, {"reference", nullptr},
                  {"notes", nullptr}, {"client_key", "pay-1"}}));
  EXPECT_EQ(http->requests().back().request.headers.get("X-Idempotency-Key"), "pay-1");
  // Invoice 3 was never cached by this test: the copy found here is the server's answer, stored by
  // the change itself.
  EXPECT_EQ(Invoice::fromJson(*loop.await(local().area<LocalSalesDocuments>().getInvoiceModel(3))).status, InvoiceStatus::paid);

  // A refusal changes nothing on the device and queues nothing.
  http->on(Method::post, "/api/orders/invoices/4/void/").reply(400, {{"detail", "Invoice has payments."}});
  // Cached first so that there is a copy the refused void could wrongly alter.
  cacheInvoices({invoiceJson(4, "2026-03-10")});
  EXPECT_EQ(failureOf(repository.voidInvoice(4, "typo", "invoice-4")), "Invoice has payments.");
  EXPECT_EQ(Invoice::fromJson(*loop.await(local().area<LocalSalesDocuments>().getInvoiceModel(4))).status, InvoiceStatus::sent);
  // An unreachable server is a failure too.
  http->on(Method::post, "/api/orders/invoices/4/void/").fail(net::FailureKind::connectionError);
  // Any failure message will do here; only the helper's text for a task that succeeded is ruled
  // out.
  EXPECT_NE(failureOf(repository.voidInvoice(4, "typo", "invoice-4")), "(no failure)");
  // Neither the refusal nor the lost connection left anything waiting, so a void that failed is
  // not sent later behind the user's back.
  EXPECT_TRUE(loop.await(local().area<LocalSyncQueue>().getPendingSyncItems()).empty());
}

TEST_F(OrdersTest, EveryInvoiceChangeGoesUnderItsCallersKeyAndWithoutOneNothingIsSent) {
  // The paths share one answer, an invoice detail, because this test looks at the keys sent and
  // not at what is made of the answers.
  for (const char* path : {"/api/orders/invoices/3/mark_as_paid/", "/api/orders/invoices/3/payments/8/reverse/",
                           "/api/orders/invoices/3/void/", "/api/orders/invoices/3/submit-mra-eis/",
                           "/api/orders/invoices/settle-outstanding/", "/api/orders/invoices/void-many/"}) {
    http->on(Method::post, path).reply(200, detailJson(3));
  }
  Invoice owed;
  owed.id = 3;
  owed.amountDue = 5;
  struct Case {
    const char* path;
    // The key is taken by value, so the coroutine has its own copy for as long as it runs.
    std::function<async::Task<void>(std::string key)> change;
  };
  // These lambdas are coroutines that reach the repository and `owed` through the closure, so the
  // list has to outlive the tasks made from it. Each call makes a new task, which lets one case be
  // sent twice and then once more without a key.
  const std::vector<Case> cases{
      {"/api/orders/invoices/3/mark_as_paid/",
       [&](std::string key) -> async::Task<void> {
         InvoicePayment payment{.amount = 5, .paymentMethod = "cash"};
         payment.clientKey = std::move(key);
         co_await repository.recordInvoicePayment(3, std::move(payment));
       }},
      {"/api/orders/invoices/3/payments/8/reverse/",
       [&](std::string key) -> async::Task<void> { co_await repository.reverseInvoicePayment(3, 8, "Wrong", key); }},
      {"/api/orders/invoices/3/void/", [&](std::string key) -> async::Task<void> { co_await repository.voidInvoice(3, "Wrong", key); }},
      {"/api/orders/invoices/3/submit-mra-eis/",
       [&](std::string key) -> async::Task<void> { co_await repository.submitInvoiceToMraEis(3, false, key); }},
      {"/api/orders/invoices/settle-outstanding/",
       [&](std::string key) -> async::Task<void> {
         InvoiceSettlement settlement{.paymentMethod = "cash"};
         settlement.invoices.push_back(owed);
         settlement.clientKey = std::move(key);
         co_await repository.settleOutstandingInvoices(std::move(settlement));
       }},
      {"/api/orders/invoices/void-many/",
       [&](std::string key) -> async::Task<void> { co_await repository.voidInvoices("b1", "Wrong file", key); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Sent twice under one key, the change carries it both times: a retry is the same change.
    loop.await(c.change("invoice-5f0c2d3e-1b2a-4c5d-8e9f-000000000001"));
    loop.await(c.change("invoice-5f0c2d3e-1b2a-4c5d-8e9f-000000000001"));
    std::vector<std::string> keys;
    // A missing header becomes an empty text, so a change that forgets its key shows up in the
    // comparison below as a difference.
    for (const auto& sent : http->requestsTo(c.path)) keys.push_back(sent.request.headers.get("X-Idempotency-Key").value_or(""));
    EXPECT_EQ(keys, (std::vector<std::string>{"invoice-5f0c2d3e-1b2a-4c5d-8e9f-000000000001",
                                              "invoice-5f0c2d3e-1b2a-4c5d-8e9f-000000000001"}));
    // Without a key nothing goes out.
    const std::size_t before = http->requests().size();
    EXPECT_EQ(failureOf(c.change("")), "An invoice change is sent under its caller's key.");
    EXPECT_EQ(http->requests().size(), before);
  }
}

// A change the server took and answered with no detail of the invoice ({"detail": ...}, or none): the
// invoice is read again, so what it owes is the server's and no blank invoice is kept.
TEST_F(OrdersTest, AnInvoiceChangeAnsweredWithoutTheInvoiceReadsItAgain) {
  // What the reread returns: 2 still owed. No answer to the changes below carries that figure, so
  // an invoice that shows it can only come from this read.
  http->on(Method::get, "/api/orders/invoices/3/").reply(200, detailJson(3, {{"status", "partially_paid"}, {"amount_due", 2}}));
  struct Case {
    const char* path;
    std::function<async::Task<Invoice>()> change;
  };
  // Three of the changes return a detail whose invoice is taken out, while the e-invoicing one
  // returns the invoice itself, so the four can be checked alike.
  const std::vector<Case> cases{
      {"/api/orders/invoices/3/mark_as_paid/",
       [&]() -> async::Task<Invoice> {
         InvoicePayment payment{.amount = 3, .paymentMethod = "cash", .clientKey = "pay-3"};
         co_return (co_await repository.recordInvoicePayment(3, std::move(payment))).invoice;
       }},
      {"/api/orders/invoices/3/payments/8/reverse/",
       [&]() -> async::Task<Invoice> { co_return (co_await repository.reverseInvoicePayment(3, 8, "Wrong", "invoice-r")).invoice; }},
      {"/api/orders/invoices/3/void/",
       [&]() -> async::Task<Invoice> { co_return (co_await repository.voidInvoice(3, "Wrong", "invoice-v")).invoice; }},
      {"/api/orders/invoices/3/submit-mra-eis/",
       [&]() -> async::Task<Invoice> { co_return co_await repository.submitInvoiceToMraEis(3, false, "invoice-s"); }},
  };
  for (const auto& c : cases) {
    // An object without an invoice, then a bare null. The parentheses matter: json{nullptr} would
    // be a list holding one null.
    for (const json& answered : {json{{"detail", "Done."}}, json(nullptr)}) {
      SCOPED_TRACE(std::string(c.path) + " answered " + answered.dump().substr(0, 40));
      http->on(Method::post, c.path).reply(200, answered);
      // The reads of earlier rounds stay in the log, so the count is taken anew each time, and
      // exactly one more is expected.
      const std::size_t reads = http->requestsTo("/api/orders/invoices/3/").size();
      const Invoice invoice = settle(c.change());
      EXPECT_EQ(invoice.id, 3);
      EXPECT_DOUBLE_EQ(invoice.amountDue, 2);
      EXPECT_EQ(http->requestsTo("/api/orders/invoices/3/").size(), reads + 1) << "the invoice was not read again";
      // An answer without an invoice decodes to one with no id, which would be kept under 0; that
      // is the place to look for it.
      EXPECT_FALSE(loop.await(local().area<LocalSalesDocuments>().getInvoiceModel(0))) << "a blank invoice was kept";
    }
  }
}

TEST_F(OrdersTest, ASettlementSendsEachAmountDueAsTextUnderOneKey) {
  http->on(Method::post, "/api/orders/invoices/settle-outstanding/").reply(200, {{"settled", 2}});
  Invoice a;
  a.id = 1;
  a.amountDue = 100;
  Invoice b;
  b.id = 2;
  b.amountDue = 0.5;
  InvoiceSettlement settlement{.invoices = {a, b}, .clientKey = "settle-9", .paymentMethod = "bank_transfer",
                               .paymentMethodConfigId = 3, .reference = "REF"};
  loop.await(repository.settleOutstandingInvoices(settlement));
  const json body = lastBody("/api/orders/invoices/settle-outstanding/");
  // Amounts are text with two decimals, 100 as "100.00" and 0.5 as "0.50", so no rounding of a
  // floating-point number reaches the server.
  EXPECT_EQ(body["invoices"], (json::array({{{"id", 1}, {"amount", "100.00"}}, {{"id", 2}, {"amount", "0.50"}}})));
  // The same key goes in the body and in the header, as with a single payment.
  EXPECT_EQ(body["client_key"], "settle-9");
  EXPECT_EQ(http->requests().back().request.headers.get("X-Idempotency-Key"), "settle-9");
}

TEST_F(OrdersTest, DeletingACancelledInvoiceRemovesItsOrderAndTheOrdersOtherInvoices) {
  http->on(Method::delete_, "/api/orders/invoices/50/").reply(204, nullptr);
  http->on(Method::delete_, "/api/orders/invoices/60/").reply(204, nullptr);
  // Order 20 has invoices 50 and 51, order 21 has 52. Deleting 50 must therefore take 51 along and
  // leave 52, which the later steps still need.
  cacheOrders({orderJson(20, "2026-03-10T10:00:00"), orderJson(21, "2026-03-10T10:00:00")});
  cacheInvoices({invoiceJson(50, "2026-03-10", {{"order", 20}, {"status", "cancelled"}}),
                 invoiceJson(51, "2026-03-10", {{"order", 20}}), invoiceJson(52, "2026-03-10", {{"order", 21}})});
  // Never cached: the request goes, nothing changes on the device.
  loop.await(repository.deleteCancelledInvoice(60));
  // All three cached invoices are still there, although the server accepted the delete of 60.
  EXPECT_EQ(loop.await(local().area<LocalSalesDocuments>().getInvoiceModels()).size(), 3u);
  loop.await(repository.deleteCancelledInvoice(50));
  std::vector<std::int64_t> left;
  for (const auto& invoice : loop.await(local().area<LocalSalesDocuments>().getInvoiceModels())) left.push_back(invoice["id"]);
  EXPECT_EQ(left, (std::vector<std::int64_t>{52}));
  EXPECT_FALSE(loop.await(local().area<LocalSalesDocuments>().getOrderModel(20)));
  EXPECT_TRUE(loop.await(local().area<LocalSalesDocuments>().getOrderModel(21)));
  // A 2xx other than 200 or 204 is no deletion.
  http->on(Method::delete_, "/api/orders/invoices/52/").reply(202, nullptr);
  // The failure is raised on the device, as the server answered without an error, and both 52 and
  // its order stay cached.
  EXPECT_EQ(failureOf(repository.deleteCancelledInvoice(52)), "Failed to delete cancelled invoice");
  EXPECT_TRUE(loop.await(local().area<LocalSalesDocuments>().getInvoiceModel(52)));
  // Its answer lost: the invoice still on the server keeps the outcome unknown and the device's copy; gone
  // from the server, the delete went through and the copy goes.
  http->on(Method::delete_, "/api/orders/invoices/52/").fail(net::FailureKind::receiveTimeout);
  // This read settles a delete whose answer was lost: found means the outcome cannot be told, so
  // the call fails.
  http->on(Method::get, "/api/orders/invoices/52/").reply(200, detailJson(52));
  EXPECT_NE(failureOf(repository.deleteCancelledInvoice(52)), "(no failure)");
  EXPECT_TRUE(loop.await(local().area<LocalSalesDocuments>().getInvoiceModel(52)));
  http->on(Method::get, "/api/orders/invoices/52/").reply(404, {{"detail", "Not found."}});
  // The delete times out again, but the read now answers 404, so the call succeeds and cleans up
  // as after a confirmed delete, the order included.
  loop.await(repository.deleteCancelledInvoice(52));
  EXPECT_FALSE(loop.await(local().area<LocalSalesDocuments>().getInvoiceModel(52)));
  EXPECT_FALSE(loop.await(local().area<LocalSalesDocuments>().getOrderModel(21)));
}

TEST_F(OrdersTest, AnEInvoicingAnswerKeepsItsResponseAndMayTakeLongerThanTheUsualTimeOut) {
  http->on(Method::post, "/api/orders/invoices/8/submit-mra-eis/")
      .reply(200, {{"invoice", detailJson(8, {{"mra_eis_status", "submitted"}})}, {"response", {{"code", "OK"}}}})
      .after(150s);
  const Invoice submitted = settle(repository.submitInvoiceToMraEis(8, true, "invoice-8"));
  EXPECT_EQ(submitted.mraEisStatus, "submitted");
  // The response stands beside the invoice in the answer, not inside it, so it has to be copied
  // into the invoice before that is returned and stored.
  EXPECT_EQ(submitted.mraEisResponse, (json{{"code", "OK"}}));
  EXPECT_EQ(lastBody("/api/orders/invoices/8/submit-mra-eis/"), (json{{"force", true}}));
  EXPECT_EQ(Invoice::fromJson(*loop.await(local().area<LocalSalesDocuments>().getInvoiceModel(8))).mraEisResponse, (json{{"code", "OK"}}));
  // The invoice's own response stays.
  http->on(Method::post, "/api/orders/invoices/9/submit-mra-eis/")
      .reply(200, {{"invoice", detailJson(9, {{"mra_eis_response", {{"own", 1}}}})}, {"response", {{"code", "OK"}}}});
  // The answer carries two responses. The one inside the invoice wins and the outer one only fills
  // a gap.
  EXPECT_EQ(loop.await(repository.submitInvoiceToMraEis(9, false, "invoice-9")).mraEisResponse, (json{{"own", 1}}));
}

TEST_F(OrdersTest, ImportBatchesAreReadFromTheResultsAndVoidingABatchReturnsTheServersSummary) {
  // The list holds one batch and the number 7. An entry that is not an object is passed over, so
  // one batch comes back and the read does not fail.
  http->on(Method::get, "/api/orders/invoices/import-batches/").reply(200, {{"results", {{{"id", "b1"}}, 7}}});
  EXPECT_EQ(loop.await(repository.invoiceImportBatches()).size(), 1u);
  // A success that holds no list is no batches: the read fails rather than leave nothing to undo.
  for (const char* answered : {R"({"detail": "x"})", R"({"results": null})", R"({"count": 3})", R"("text")", "5"}) {
    http->on(Method::get, "/api/orders/invoices/import-batches/").reply(200, json::parse(answered));
    EXPECT_EQ(failureOf(repository.invoiceImportBatches()), "The server returned an invalid response. Please try again.") << answered;
  }
  http->on(Method::post, "/api/orders/invoices/void-many/").reply(200, {{"voided", 4}});
  EXPECT_EQ(loop.await(repository.voidInvoices("b1", "wrong file", "invoice-b1")), (json{{"voided", 4}}));
  EXPECT_EQ(lastBody("/api/orders/invoices/void-many/"), (json{{"reason", "wrong file"}, {"import_batch", "b1"}}));
}

// ---- sales figures ----

json line(const std::string& sku, const std::string& name, double quantity, double total) {
  // The SKU and name go in as given, blanks and all, because the tests count on untidy ones being
  // grouped. The total is for the whole line, not for one unit.
  return {{"id", 1}, {"product_sku", sku}, {"product_name", name}, {"quantity", quantity}, {"total_price", total}};
}

Order sale(std::int64_t id, const std::string& createdAt, double total, json extra = json::object()) {
  // The extra fields are merged after the total, so a test may replace the total as well as add
  // lines, a customer or a status.
  return Order::fromJson(orderJson(id, createdAt, [&] {
    json value{{"total", total}};
    value.update(extra);
    return value;
  }()));
}

TEST_F(OrdersTest, TheLocalDashboardWithoutOrdersHasEmptyFiguresOverEveryPeriod) {
  // The moment is passed in, so the periods are fixed whatever day the test runs. The 31st is a
  // day that February lacks, yet the months must still step back one by one.
  const json stats = OrderRepository::_salesDashboardOf({}, {}, at("2026-03-31T12:00:00"));
  EXPECT_EQ(stats["today_revenue"], 0.0);
  EXPECT_EQ(stats["average_order_value"], 0.0);
  ASSERT_EQ(stats["weekly_revenue"].size(), 7u);
  // The seven days end with today at index 6, which makes index 0 the 25th. The twelve months
  // likewise end with the current one at index 11.
  EXPECT_EQ(stats["weekly_revenue"][6]["date"], "2026-03-31");
  EXPECT_EQ(stats["weekly_revenue"][6]["day_name"], "Tue");
  ASSERT_EQ(stats["monthly_revenue"].size(), 12u);
  EXPECT_EQ(stats["monthly_revenue"][0]["month"], "2025-04");
  EXPECT_EQ(stats["monthly_revenue"][11]["month_name"], "Mar");
  EXPECT_TRUE(stats["top_products"].empty());
  EXPECT_TRUE(stats["top_customers"].empty());
  EXPECT_EQ(stats["offline_source"], true);
  // From January the list has to reach back over the new year: twelve months ending in 2026-01
  // begin with 2025-02.
  const json january = OrderRepository::_salesDashboardOf({}, {}, at("2026-01-15T12:00:00"));
  EXPECT_EQ(january["monthly_revenue"][0]["month"], "2025-02");
}

TEST_F(OrdersTest, TheLocalDashboardCountsSellableOrdersByDayProductCustomerAndPaymentMethod) {
  // Orders 1 and 2 are today's, 3 is two days old and 6 is from February. Orders 4 and 5 are
  // today's too but cancelled and refunded, with large totals that would show in any figure that
  // let them in.
  std::vector<Order> orders{
      sale(1, "2026-03-31T08:00:00", 30,
           {{"items", {line(" ab-1 ", "Rice", 2, 20), line("", "Tea", 1, 10)}},
            {"customer", {{"id", 4}, {"first_name", "Mary"}, {"last_name", "Ann Lee"}}},
            {"payment_method_name", " Airtel Money "}}),
      sale(2, "2026-03-31T09:00:00", 10,
           {{"items", {line("AB-1", "Rice bag", 1, 10)}}, {"status", "pending"}, {"payment_method", "card"}}),
      sale(3, "2026-03-29T09:00:00", 5, {{"items", {line("", " tea ", 1, 5)}}, {"customer", {{"id", 5}, {"first_name", "Cher"}}}}),
      sale(4, "2026-03-31T10:00:00", 99, {{"status", "cancelled"}, {"items", {line("X", "Gone", 9, 99)}}}),
      sale(5, "2026-03-31T11:00:00", 50, {{"status", "refunded"}}),
      sale(6, "2026-02-10T09:00:00", 7),
  };
  Invoice overdue;
  overdue.amountDue = 40;
  overdue.dueDate = at("2026-03-30T00:00:00");
  Invoice paid;
  // No amount is set on this one, so its status is what the figures have to go by.
  paid.status = InvoiceStatus::paid;
  Invoice credit;
  // Less than nothing is owed. It has to count as paid, and its -5 must not be taken off what
  // others owe.
  credit.amountDue = -5;
  credit.dueDate = at("2026-04-30T00:00:00");
  const json stats = OrderRepository::_salesDashboardOf(orders, {overdue, paid, credit}, at("2026-03-31T12:00:00"));

  // Orders 1 and 2 make 30 + 10 = 40, or 20 each. Order 3 adds its 5 to the week for 45.
  EXPECT_EQ(stats["today_revenue"], 40.0);
  EXPECT_EQ(stats["today_orders"], 2);
  EXPECT_EQ(stats["average_order_value"], 20.0);
  EXPECT_EQ(stats["open_orders"], 1);
  EXPECT_EQ(stats["last_7_days_revenue"], 45.0);
  EXPECT_EQ(stats["local_order_count"], 4);  // cancelled and refunded count nowhere
  // Index 6 is the 31st, so index 4 is the 29th, the day of order 3. Among the months, index 10 is
  // February with order 6 alone.
  EXPECT_EQ(stats["weekly_revenue"][4]["revenue"], 5.0);
  EXPECT_EQ(stats["monthly_revenue"][10]["revenue"], 7.0);
  EXPECT_EQ(stats["monthly_revenue"][11]["order_count"], 3);

  // One product for SKUs that differ in case and blanks; a blank SKU goes under the trimmed name.
  ASSERT_EQ(stats["top_products"].size(), 2u);
  EXPECT_EQ(stats["top_products"][0]["product_sku"], "AB-1");  // the newest order's line made it
  // Rice is 20 from order 1 and 10 from order 2, with 2 + 1 units. Tea, which has no SKU, is 10 +
  // 5 = 15, "Tea" and " tea " being one name.
  EXPECT_EQ(stats["top_products"][0]["total_revenue"], 30.0);
  EXPECT_EQ(stats["top_products"][0]["quantity_sold"], 3.0);
  EXPECT_EQ(stats["top_products"][0]["order_count"], 2);
  EXPECT_EQ(stats["top_products"][1]["total_revenue"], 15.0);

  const json& customers = stats["top_customers"];
  // Sorted by what each spent: Mary 30, then 17 for orders 2 and 6, which name no customer and go
  // together as "Walk-in", then Cher with 5.
  ASSERT_EQ(customers.size(), 3u);
  EXPECT_EQ(customers[0]["customer__first_name"], "Mary");
  EXPECT_EQ(customers[0]["customer__last_name"], "Ann Lee");
  EXPECT_EQ(customers[1]["customer__first_name"], "Walk-in");
  EXPECT_EQ(customers[2]["customer__first_name"], "Cher");
  EXPECT_EQ(customers[2]["customer__last_name"], "");

  const json& methods = stats["payment_methods_breakdown"];
  // Order 1 goes under its payment method's name, trimmed. Order 2 has only the code "card", which
  // is shown with a capital.
  ASSERT_EQ(methods.size(), 2u);
  EXPECT_EQ(methods[0]["payment_method"], "Card");  // the newest of today's orders first
  EXPECT_EQ(methods[1]["payment_method"], "Airtel Money");

  // Two of the three are paid, the credit being one of them, and the total due is 40 rather than
  // 35.
  EXPECT_EQ(stats["invoice_stats"], (json{{"total_invoices", 3}, {"paid_invoices", 2}, {"overdue_invoices", 1},
                                          {"total_amount_due", 40.0}}));
}

// Offline the dashboard sums the figures stored beside each cached order: on a fixture with queued sales,
// ties in time and every kind of line and customer, it equals the dashboard of the decoded orders.
TEST_F(OrdersTest, TheDevicesDashboardFromStoredFiguresEqualsTheDashboardOfTheDecodedOrders) {
  const Timestamp now = wallClockNow();
  const auto hoursAgo = [now](int hours) { return formatLocalDateTime(now - std::chrono::hours(hours)); };
  std::vector<json> orders;
  // The remainders mix the cases so that they meet in different orders: every ninth is cancelled,
  // every fifth pending, every third has no SKU on its first line and every fourth no customer. A
  // code such as "sku-1" must also join the " SKU-1 " that each order carries.
  for (int i = 1; i <= 40; ++i) {
    json extra{{"total", 3.1 * i},
               {"status", i % 9 == 0 ? "cancelled" : i % 5 == 0 ? "pending" : "completed"},
               {"items", {line(i % 3 ? fmt::format("sku-{}", i % 4) : "", fmt::format(" Item {} ", i % 6), 1.5, 0.7 * i),
                          line(" SKU-1 ", "Rice", 2, 0.1 * i)}},
               {"payment_method", i % 2 ? "card" : "cash"}};
    if (i % 4) extra["customer"] = {{"id", i % 7}, {"first_name", i % 2 ? "Ann" : "Bo Ray"}, {"last_name", "Lee"},
                                    {"email", i % 3 ? fmt::format("C{}@shop.example", i % 7) : ""}};
    if (i % 6 == 0) extra["payment_method_name"] = " Airtel Money ";
    // Orders 8, 16, 24, 32 and 40 share the time five hours ago, and the queued sale -8001 joins
    // them, so both ways of computing must break ties alike. The rest are nine hours apart.
    orders.push_back(orderJson(i, hoursAgo(i % 8 == 0 ? 5 : i * 9), extra));
  }
  cacheOrders(orders);
  queueSale(-8001, hoursAgo(5), {{"total", 12.5}, {"items", {line("SKU-1", "Rice", 1, 12.5)}}});
  queueSale(-8002, hoursAgo(30), {{"total", 4.0}});
  // The same id as a queued sale, with another time and total. It may count once only, or the 38
  // below would be 39.
  cacheOrders({orderJson(-8002, hoursAgo(2), {{"total", 99.0}})});
  cacheInvoices({invoiceJson(1, hoursAgo(3)), invoiceJson(2, hoursAgo(300), {{"status", "paid"}, {"amount_due", 0}})});
  // Marked offline only when everything is stored, so the figures that follow have to come from
  // the device.
  connectivity().markOffline();

  const json stats = loop.await(repository.getSalesDashboardStats("quarter"));
  // Filters left at their defaults keep every order and invoice, so the decoded side works from
  // all that the device holds.
  OrderFilters everyOrder;
  InvoiceFilters everyInvoice;
  std::vector<Order> decoded = loop.await(repository._getDurableOfflineOrders(std::nullopt, std::nullopt, everyOrder));
  const auto invoices = loop.await(repository._getDurableOfflineInvoices(std::nullopt, std::nullopt, everyInvoice));
  // The whole document is compared, so each list's order and each sum must match, not just the
  // totals. No period is passed here: "quarter" does not alter the figures computed on the device.
  EXPECT_EQ(stats, OrderRepository::_salesDashboardOf(std::move(decoded), invoices, now));
  // Guards against two dashboards that are equal because both are nearly empty.
  EXPECT_GT(stats["top_products"].size(), 3u);
  EXPECT_EQ(stats["local_order_count"], 38);  // 40 cached, 4 of them cancelled, and the two queued sales
}

// Over thousands of orders and invoices the stored figures are read in the table's order and summed on several threads:
// still the decoded orders' dashboard, with many orders sharing one time (the newest first, then by id,
// whatever the order they were stored in) and amounts whose sums depend on the order they are added in. A
// file where two rows hold one order or invoice id gives the decoded dashboard too.
TEST_F(OrdersTest, TheDevicesDashboardOverManyOrdersAndOverRepeatedIdsEqualsTheDashboardOfTheDecodedOrders) {
  const Timestamp now = wallClockNow();
  const auto hoursAgo = [now](int hours) { return formatLocalDateTime(now - std::chrono::hours(hours)); };
  std::vector<json> orders;
  std::vector<json> invoices;
  for (int n = 0; n < 3000; ++n) {
    // Even n counts up from 1 and odd n down from 3000: 1, 3000, 2, 2999 and so on to 1500 and
    // 1501. Each id from 1 to 3000 comes once, with neighbours in the table far apart in id.
    const int id = n % 2 ? 3000 - n / 2 : n / 2 + 1;  // stored out of time order
    // Fractions like these have no exact binary form, so adding them in another order can change
    // the last digits, and the comparison below allows for no difference.
    json extra{{"total", 0.1 * (id % 97) + 1e-3 * id},
               {"status", id % 11 == 0 ? "refunded" : id % 7 == 0 ? "processing" : "completed"},
               {"items", {line(fmt::format("SKU-{}", id % 300), "Rice", 1.5, 0.3 * (id % 13) + 1e-4 * id),
                          line("", fmt::format("Item {}", id % 40), 2, 0.7 * (id % 5))}},
               {"payment_method", id % 3 ? "cash" : "card"}};
    if (id % 4) extra["customer"] = {{"id", id % 90}, {"first_name", "Ann"}, {"last_name", fmt::format("Lee {}", id % 90)},
                                     {"email", fmt::format("c{}@shop.example", id % 90)}};
    // Every fiftieth order, 60 in all, is exactly three hours old. The other times repeat after
    // 2000 ids, so ids 1 and 2001 tie as well.
    orders.push_back(orderJson(id, hoursAgo(id % 50 == 0 ? 3 : (id * 7) % 2000), extra));
    invoices.push_back(invoiceJson(id, hoursAgo((id * 13) % 2000), {{"amount_due", id % 3 ? 0.0 : 0.1 * (id % 17)}}));
  }
  cacheOrders(orders);
  cacheInvoices(invoices);
  connectivity().markOffline();
  // Thousands of records decoded in the instrumented test build, on a busy machine, can take longer than
  // the loop's usual half minute of waiting.
  const auto awaitLong = [&](auto task) {
    // The task is this function's own, so it lives until its result is taken, and take is reached
    // once the loop has seen it ready.
    loop.runUntil([&] { return task.ready(); }, std::chrono::minutes(3));
    return std::move(task).take();
  };
  // Reads the tables anew at each call, so it also covers the rows inserted further down, while
  // `now` stays the same for all of them.
  const auto decodedDashboard = [&] {
    OrderFilters everyOrder;
    InvoiceFilters everyInvoice;
    std::vector<Order> decoded = awaitLong(repository._getDurableOfflineOrders(std::nullopt, std::nullopt, everyOrder));
    const auto decodedInvoices = awaitLong(repository._getDurableOfflineInvoices(std::nullopt, std::nullopt, everyInvoice));
    return OrderRepository::_salesDashboardOf(std::move(decoded), decodedInvoices, now);
  };

  const json stats = awaitLong(repository.getSalesDashboardStats("today"));
  EXPECT_EQ(stats, decodedDashboard());
  // One in eleven is refunded: 3000 / 11 is 272 in whole numbers, which leaves 2728. The orders in
  // processing do count.
  EXPECT_EQ(stats["local_order_count"], 3000 - 3000 / 11);
  EXPECT_EQ(stats["invoice_stats"]["total_invoices"], 3000);

  // Rows whose record names an id another row holds already.
  auto& db = local().database();
  // Written straight to the table so that the row's id, 90001, can differ from the 12 inside its
  // record.
  awaitLong(db.customStatement("INSERT INTO invoices (id, invoice_date, due_date, data_json) VALUES (?, ?, ?, ?)",
                                {std::int64_t{90001}, hoursAgo(1), hoursAgo(1), invoiceJson(12, hoursAgo(1)).dump()}));
  EXPECT_EQ(awaitLong(repository.getSalesDashboardStats("today")), decodedDashboard());
  // This row is given an id, a time and the record, and no other column. Its total of 55.5 is far
  // from the 1.212 of the first order 12, so choosing between the two differently would show in
  // the sums.
  awaitLong(db.customStatement("INSERT INTO orders (id, created_at, data_json) VALUES (?, ?, ?)",
                                {std::int64_t{90002}, hoursAgo(1), orderJson(12, hoursAgo(1), {{"total", 55.5}}).dump()}));
  EXPECT_EQ(awaitLong(repository.getSalesDashboardStats("today")), decodedDashboard());
}

TEST_F(OrdersTest, TheDashboardFallsBackToItsStoredCopyOrToTheDevicesFigures) {
  const json server{{"today_revenue", 123}, {"source", "server"}};
  // The answer is tied to the period in the query, so a request for another period would not be
  // given it.
  http->on(Method::get, "/api/orders/sales-dashboard/", {{"period", "week"}}).reply(200, server);
  // This read also leaves the stored copy that the rest of the test falls back on.
  EXPECT_EQ(loop.await(repository.getSalesDashboardStats("week")), server);
  // Offline: the stored copy of the same period; another period has none, so the device's figures.
  connectivity().markOffline();
  EXPECT_EQ(loop.await(repository.getSalesDashboardStats("week")), server);
  EXPECT_EQ(loop.await(repository.getSalesDashboardStats("month"))["offline_source"], true);
  // A time-out: the device's figures, not the stored copy.
  connectivity().markReachable();
  // Replaces the good answer for the same period. The copy stored earlier is left alone by the
  // time-out, since the refusal further down still finds it.
  http->on(Method::get, "/api/orders/sales-dashboard/", {{"period", "week"}}).fail(net::FailureKind::receiveTimeout);
  EXPECT_EQ(loop.await(repository.getSalesDashboardStats("week"))["offline_source"], true);
  // A refusal: the stored copy, else the refusal's message.
  connectivity().markReachable();
  http->on(Method::get, "/api/orders/sales-dashboard/", {{"period", "week"}}).reply(403, {{"detail", "No access."}});
  EXPECT_EQ(loop.await(repository.getSalesDashboardStats("week")), server);
  http->on(Method::get, "/api/orders/sales-dashboard/").reply(403, {{"detail", "No access."}});
  // Asked for without a period, for which nothing was stored, so there is no copy to hide the
  // refusal behind.
  EXPECT_EQ(failureOf(repository.getSalesDashboardStats()), "No access.");
}

TEST_F(OrdersTest, TheDailyFiguresOfflineAreTheDevicesTodayFigures) {
  // Dated now, so that it falls within today's figures.
  queueSale(-7001, formatLocalDateTime(wallClockNow()), {{"total", 12.5}});
  connectivity().markOffline();
  const json daily = loop.await(repository.getDailyStats());
  // The figures come under the names the server's daily answer uses, with one sale making the
  // total and the average the same 12.5. The count compares by value, so 1 and 1.0 are equal.
  EXPECT_EQ(daily, (json{{"total_sales", 12.5}, {"order_count", 1.0}, {"average_order_value", 12.5}, {"offline_source", true}}));
  // The reports have no fallback.
  connectivity().markReachable();
  http->on(Method::get, "/api/orders/profit-loss/").fail(net::FailureKind::connectionError);
  // Unlike the dashboard, a report that cannot be fetched fails, so figures from one device are
  // never taken for the full report.
  EXPECT_NE(failureOf(repository.getProfitLossReport(at("2026-03-01T00:00:00"), at("2026-03-31T00:00:00"))), "(no failure)");
  http->on(Method::get, "/api/orders/sales-report/").reply(200, {{"rows", json::array()}});
  EXPECT_EQ(loop.await(repository.getSalesReport(at("2026-03-01T00:00:00"), at("2026-03-31T00:00:00"), "day")),
            (json{{"rows", json::array()}}));
  const auto& sent = http->requests().back();
  // The two moments go out as plain dates without a time, and the grouping is passed on as given.
  EXPECT_EQ(sent.query, (net::QueryParameters{{"end_date", "2026-03-31"}, {"group_by", "day"}, {"start_date", "2026-03-01"}}));
}

}  // namespace
