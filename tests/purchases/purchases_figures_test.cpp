// The purchasing figures computed from the local copies in a real database file, and the reads that need
// the server (a supplier's figures the device does not have, last costs, exports) against the loopback
// server.
#include <set>
#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/modules/purchases_repository.hpp"

namespace {

using json = nlohmann::json;
using contract::Answer;

// Fixture for figures worked out on the device: rows go straight into the local purchase cache,
// the loop's clock is set to March 2026, and the repository then computes from both. Server
// answers are scripted in the tests whose reads have to leave the device.
class PurchasesFiguresTest : public contract::ContractTest {
 protected:
  // The month figures and the overdue checks depend on today's date, so the clock is set before a
  // test body runs; with the real date the expected sums would change from month to month.
  PurchasesFiguresTest() {
    // Noon of March 15th, local time.
    loop.setWallTime(std::chrono::system_clock::time_point(parseIsoTimestamp("2026-03-15T12:00:00")->time_since_epoch()));
  }
  // Waits until the rows are written, so a read that follows finds them, and puts them there
  // without any server answer.
  void store(const std::string& type, std::vector<json> records) {
    loop.await(LocalDbService::instance().area<LocalPurchases>().insertPurchaseCacheRecords(type, std::move(records)));
  }
  // Four suppliers, seven orders, six invoices, four receipts and four payments around March 2026.
  void storeFixture() {
    // Blantyre has no status at all and Chileka's is capitalised. Acme and Blantyre make up the
    // active count of 2 out of 4.
    store("supplier", {{{"id", 1}, {"name", "Acme"}, {"status", "active"}}, {{"id", 2}, {"name", "Blantyre"}},
                       {{"id", 3}, {"name", "Chileka"}, {"status", "Inactive"}}, {{"id", 4}, {"name", "Dedza"}, {"status", "inactive"}}});
    // Orders 1 and 2 belong to supplier 1, the rest to supplier 2. A null expected date leaves the
    // key out of the record, so order 3 lacks the field instead of holding a null.
    auto order = [](int id, const char* status, double total, json date, json expected) {
      json record{{"id", id}, {"supplier", id <= 2 ? 1 : 2}, {"status", status}, {"total_amount", total}, {"order_date", date}};
      if (!expected.is_null()) record["expected_delivery_date"] = expected;
      return record;
    };
    // Orders 3 and 6 carry a time of day, and order 6 sits on the very first moment of March; both
    // must still count for the month. Order 7 has text that is no date in both date fields.
    store("purchase_order", {order(1, "pending", 100, "2026-03-02", "2026-03-10"),
                             order(2, "approved", 200, "2026-02-27", "2026-04-01"),
                             order(3, "ordered", 50, "2026-03-14T23:30:00", nullptr),
                             order(4, "draft", 1000, "2026-04-02", "2026-03-01"),
                             order(5, "cancelled", 400, "2026-03-05", "2026-03-01"),
                             order(6, "received", 70, "2026-03-01T00:00:00", "2026-03-02"),
                             order(7, "confirmed", 30, "garbage", "not a date")});
    auto invoice = [](int id, const char* status, double due, json dueDate) {
      json record{{"id", id}, {"supplier", id <= 2 ? 1 : 2}, {"status", status}, {"amount_due", due}};
      if (!dueDate.is_null()) record["due_date"] = dueDate;
      return record;
    };
    // Invoice 4 is past its due date but disputed and invoice 3 is past it but paid, so neither is
    // overdue. Invoices 5 and 6 have no due date, yet their 500 and 20 still count towards the
    // amount due.
    store("supplier_invoice", {invoice(1, "pending", 100, "2026-03-15"), invoice(2, "partial", 50, "2026-03-20"),
                               invoice(3, "paid", 0, "2026-03-01"), invoice(4, "disputed", 30, "2026-03-01"),
                               invoice(5, "cancelled", 500, nullptr), invoice(6, "draft", 20, nullptr)});
    // Receipt 2 falls in the last second before March, receipt 3 on the first day of April and
    // receipt 4 has no date, which leaves receipt 1 as the month's one.
    store("goods_receipt", {{{"id", 1}, {"receipt_date", "2026-03-03"}}, {{"id", 2}, {"receipt_date", "2026-02-28T23:59:59"}},
                            {{"id", 3}, {"receipt_date", "2026-04-01"}}, {{"id", 4}}});
    // The month's 35 is 25 + 10: the last minute of March 31st still counts, while the 99 of April
    // 1st and the 5 with an unreadable date do not.
    store("purchase_payment", {{{"id", 1}, {"amount", 25}, {"payment_date", "2026-03-10"}},
                               {{"id", 2}, {"amount", 10}, {"payment_date", "2026-03-31T23:59:00"}},
                               {{"id", 3}, {"amount", 99}, {"payment_date", "2026-04-01"}},
                               {{"id", 4}, {"amount", 5}, {"payment_date", "bad"}}});
  }
  PurchasesRepository repository;
};

TEST_F(PurchasesFiguresTest, TheDashboardIsComputedFromTheLocalCopies) {
  const auto empty = loop.await(repository.getPurchasesDashboard());
  // The figures keep the order they were inserted in and a vector compares in order, so moving a
  // figure fails here just as renaming one does.
  std::vector<std::string> keys;
  for (const auto& [key, value] : empty.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"has_local_data", "total_suppliers", "active_suppliers", "pending_purchase_orders",
                                            "approved_purchase_orders", "total_po_value_pending", "total_po_value_this_month",
                                            "total_invoice_amount_due", "overdue_purchase_orders", "overdue_invoices",
                                            "goods_receipts_this_month", "payments_this_month"}));
  EXPECT_EQ(empty["has_local_data"], false);
  for (const auto& [key, value] : empty.items()) {
    // The flag is a boolean, which get<double>() rejects with an exception, so it is skipped here
    // and checked on its own above.
    if (key != "has_local_data") {
      EXPECT_EQ(value.get<double>(), 0) << key;
    }
  }

  storeFixture();
  const auto figures = loop.await(repository.getPurchasesDashboard());
  // The pending value is 100 + 200 + 50 + 30, from the pending, approved, ordered and confirmed
  // orders. The month's value is 100 + 50 + 70, from orders 1, 3 and 6. The amount due is 100 + 50
  // + 30 + 500 + 20.
  const nlohmann::ordered_json expected{
      {"has_local_data", true},
      {"total_suppliers", 4},
      // "active" exactly: the one without a status reads as active (it is not marked inactive); "Inactive"
      // and "inactive" do not count.
      {"active_suppliers", 2},
      {"pending_purchase_orders", 1},
      {"approved_purchase_orders", 1},
      {"total_po_value_pending", 380.0},
      // March only, by order date; neither next month's order nor the cancelled one.
      {"total_po_value_this_month", 220.0},
      // Every bill but the paid one, whatever its status.
      {"total_invoice_amount_due", 700.0},
      // The draft and the pending order; not one without a readable expected date.
      {"overdue_purchase_orders", 2},
      // Due today, from midnight.
      {"overdue_invoices", 1},
      {"goods_receipts_this_month", 1},
      {"payments_this_month", 35.0},
  };
  EXPECT_EQ(figures, expected);

  // The lists must name the very records behind the two overdue counts. Sets make the check
  // independent of their order, and an order without an id would show up as 0.
  std::set<std::int64_t> orders, invoices;
  for (const auto& order : loop.await(repository.getOverduePurchaseOrders())) orders.insert(order.id.value_or(0));
  for (const auto& invoice : loop.await(repository.getOverdueSupplierInvoices())) invoices.insert(*invoice.id);
  EXPECT_EQ(orders, (std::set<std::int64_t>{1, 4}));
  EXPECT_EQ(invoices, (std::set<std::int64_t>{1}));
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(PurchasesFiguresTest, SupplierFiguresComeFromTheDeviceUnlessItKnowsNothingOfTheSupplier) {
  storeFixture();
  // Orders 1 and 2 give 100 + 200 = 300, and invoices 1 and 2 give 100 + 50 = 150 outstanding.
  const nlohmann::ordered_json known{{"supplier_id", 1}, {"supplier_name", "Acme"}, {"total_purchase_orders", 2},
                                     {"total_purchase_value", 300.0}, {"outstanding_balance", 150.0}};
  EXPECT_EQ(loop.await(repository.getSupplierPerformance(1)), known);

  // Supplier 99 has no local rows, so the server is asked and its object is handed on unchanged,
  // without the keys of the local figures.
  answer("GET", "/api/purchases/suppliers/99/performance/", 200, {{"on_time_rate", 0.9}});
  EXPECT_EQ(loop.await(repository.getSupplierPerformance(99)), nlohmann::ordered_json({{"on_time_rate", 0.9}}));
  // A refused request gives an empty object instead of an exception.
  answer("GET", "/api/purchases/suppliers/98/performance/", 500, {{"detail", "Busy"}});
  EXPECT_TRUE(loop.await(repository.getSupplierPerformance(98)).empty());
  connectivity().markOffline();
  // Offline, an unknown supplier gets zeros under the id that was asked for; the server's earlier
  // answer for 99 is not used again.
  const nlohmann::ordered_json unknown{{"supplier_id", 99}, {"supplier_name", ""}, {"total_purchase_orders", 0},
                                       {"total_purchase_value", 0.0}, {"outstanding_balance", 0.0}};
  EXPECT_EQ(loop.await(repository.getSupplierPerformance(99)), unknown);
  EXPECT_EQ(server.requestsTo("/api/purchases/suppliers/99/performance/").size(), 1u);
}

TEST_F(PurchasesFiguresTest, LastCostsAskOnceForEachProductAndNeverFail) {
  // Product 5 has one usable cost and one that is text, product 7 has text where an object
  // belongs, and "x" is no product id. The call must survive all three.
  answer("GET", "/api/purchases/suppliers/7/last-costs/", 200,
         {{"5", {{"this_supplier", {{"cost", 2.5}, {"reference", "GRN-1"}}}, {"any_supplier", {{"cost", "n/a"}}}}},
          {"7", "nothing"},
          {"x", {{"this_supplier", {{"cost", 1}}}}}});
  const auto costs = loop.await(repository.lastSupplierCosts(7, {5, 5, 7}, "12", "goods_receipt"));
  // Products 5 and 7 remain; the entry under "x" is dropped. Asserted first, because at() below
  // throws on a missing key.
  ASSERT_EQ(costs.size(), 2u);
  ASSERT_TRUE(costs.at(5).thisSupplier.has_value());
  EXPECT_DOUBLE_EQ(costs.at(5).thisSupplier->cost, 2.5);
  EXPECT_EQ(costs.at(5).thisSupplier->reference, "GRN-1");
  EXPECT_FALSE(costs.at(5).anySupplier.has_value());
  // An unreadable entry still yields its product, with neither cost set.
  EXPECT_EQ(costs.at(7), SupplierCostInfo{});
  const auto sent = server.requestsTo("/api/purchases/suppliers/7/last-costs/");
  ASSERT_EQ(sent.size(), 1u);
  // The product asked for twice is sent once: {5, 5, 7} becomes "5,7" in a single request.
  EXPECT_EQ(sent[0].params.find("products")->second, "5,7");
  EXPECT_EQ(sent[0].params.find("exclude")->second, "12");
  EXPECT_EQ(sent[0].params.find("source")->second, "goods_receipt");

  // A list instead of an object, a server error, no products and no connection all end in an empty
  // map rather than a failure.
  answer("GET", "/api/purchases/suppliers/8/last-costs/", 200, json::array());
  EXPECT_TRUE(loop.await(repository.lastSupplierCosts(8, {5})).empty());
  answer("GET", "/api/purchases/suppliers/9/last-costs/", 500, {{"detail", "Busy"}});
  EXPECT_TRUE(loop.await(repository.lastSupplierCosts(9, {5})).empty());
  EXPECT_TRUE(loop.await(repository.lastSupplierCosts(9, {})).empty());
  connectivity().markOffline();
  EXPECT_TRUE(loop.await(repository.lastSupplierCosts(7, {5})).empty());
  EXPECT_EQ(server.requestsTo("/api/purchases/suppliers/7/last-costs/").size(), 1u);
}

TEST_F(PurchasesFiguresTest, ExportsAreTheServersFilesOrAClearFailure) {
  struct Case {
    const char* name;
    PurchasesExportQuery query;
    const char* path;
    int status;
    std::string bytes;
    std::string failure;  // empty: the bytes are answered
  };
  // Both times of day are dropped on the way out: the end at 18:00 is sent as plain 2026-03-31, as
  // checked below.
  const Timestamp start = *parseIsoTimestamp("2026-03-01T00:00:00");
  const Timestamp end = *parseIsoTimestamp("2026-03-31T18:00:00");
  // Success depends on the content as well as the status: the bytes must look like the asked
  // format, so an HTML page answered with 200 is a failure. A 404 has its own message, and other
  // errors name their status.
  const std::vector<Case> cases{
      {"orders", {.kind = "orders", .format = "xlsx", .supplierId = 7, .warehouseId = 2, .status = "ordered", .startDate = start, .endDate = end},
       "/api/purchases/purchase-orders/export/", 200, std::string("PK\x03\x04", 4) + "sheet", ""},
      {"receipts", {.kind = "receipts", .format = "pdf"}, "/api/purchases/goods-receipts/export/", 200, "%PDF-1.7", ""},
      {"a supplier's orders", {.kind = "supplier", .format = "xlsx", .supplierId = 7}, "/api/purchases/suppliers/7/orders-export/", 200,
       "PK\x03\x04zz", ""},
      {"a page instead of a file", {.kind = "orders", .format = "pdf"}, "/api/purchases/purchase-orders/export/", 200,
       "<html>login</html>", "Could not export (200)."},
      {"no such export", {.kind = "receipts", .format = "xlsx"}, "/api/purchases/goods-receipts/export/", 404, "{}",
       "The server does not offer this export yet - update the server."},
      {"a failure", {.kind = "orders", .format = "xlsx"}, "/api/purchases/purchase-orders/export/", 500, "{}", "Could not export (500)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler refers into the table of cases, which outlives the loop. Requests for other
    // paths are left unanswered by it.
    script([&c](const httplib::Request& request) -> std::optional<Answer> {
      if (request.path != c.path) return std::nullopt;
      return Answer{.status = c.status, .raw = c.bytes, .contentType = "application/octet-stream"};
    });
    // Three cases share the orders path and two the receipts path, so the requests are counted
    // from here.
    const std::size_t before = server.requestsTo(c.path).size();
    if (c.failure.empty()) {
      EXPECT_EQ(loop.await(repository.exportPurchases(c.query)), c.bytes);
    } else {
      EXPECT_EQ(failureOf(repository.exportPurchases(c.query)), c.failure);
    }
    const auto sent = server.requestsTo(c.path);
    // Exactly one more request, so a failed export is not tried again.
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back().params.find("as")->second, c.query.format);
  }
  // The first request on this path comes from the case with all the filters set; the later ones on
  // it have none.
  const auto orders = server.requestsTo("/api/purchases/purchase-orders/export/").front();
  std::set<std::string> keys;
  for (const auto& [key, value] : orders.params) keys.insert(key);
  EXPECT_EQ(keys, (std::set<std::string>{"as", "end_date", "start_date", "status", "supplier", "warehouse"}));
  EXPECT_EQ(orders.params.find("start_date")->second, "2026-03-01");
  EXPECT_EQ(orders.params.find("end_date")->second, "2026-03-31");
  // A supplier's export names the supplier in its path only.
  EXPECT_EQ(server.requestsTo("/api/purchases/suppliers/7/orders-export/").front().params.count("supplier"), 0u);
}

}  // namespace
