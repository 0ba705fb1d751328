// The purchases dashboard's snapshot over one hand-counted cache in a real database file, and the
// supplier portal's reads and writes against the loopback server.
#include <set>
#include <string>
#include <vector>

#include "support/typed_amounts.hpp"
#include "contracts/contract_fixture.hpp"
#include "data/repositories/modules/purchases_dashboard.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/local_time.hpp"
#include "screens/purchases/purchases_dashboard_screen.hpp"

namespace {

using json = nlohmann::json;

template <typename Record>
std::vector<std::int64_t> idsOf(const std::vector<Record>& records) {
  std::vector<std::int64_t> ids;
  for (const auto& record : records) ids.push_back(record.id.value_or(0));
  return ids;
}

class PurchasesDashboardTest : public contract::ContractTest {
 protected:
  PurchasesDashboardTest() {
    // Noon of March 15th, local time.
    loop.setWallTime(std::chrono::system_clock::time_point(parseIsoTimestamp("2026-03-15T12:00:00")->time_since_epoch()));
  }
  void store(const std::string& type, std::vector<json> records) {
    loop.await(LocalDbService::instance().area<LocalPurchases>().insertPurchaseCacheRecords(type, std::move(records)));
  }
  // Four suppliers, eight orders, five bills, three receipts and three payments around March 2026.
  void storeFixture() {
    store("supplier", {{{"id", 1}, {"name", "Acme"}, {"status", "active"}, {"email", " Acme@Example.com "},
                        {"quality_rating", 4}, {"avg_lead_time_days", 4.6}, {"on_time_delivery_rate", 92.4}},
                       {{"id", 2}, {"name", "Blantyre"}, {"status", "blacklisted"}},
                       {{"id", 3}, {"name", "Chileka"}, {"status", "inactive"}},
                       {{"id", 4}, {"name", "Dedza"}, {"status", "Active"}}});
    auto order = [](int id, json supplier, const char* status, json total, const char* date, json expected) {
      json record{{"id", id}, {"status", status}, {"total_amount", total}, {"order_date", date}};
      if (!supplier.is_null()) record[supplier.is_string() ? "supplier_id" : "supplier"] = supplier;
      if (!expected.is_null()) record["expected_delivery_date"] = expected;
      return record;
    };
    store("purchase_order", {order(1, {{"id", 1}}, "pending", 100, "2026-03-02", "2026-03-10"),
                             order(2, "1", "approved", 200, "2026-02-27", "2026-04-01"),
                             order(3, 2, "ordered", "50", "2026-03-14T23:30:00", "2026-03-18"),
                             order(4, 2, "partial", 80, "2026-03-01", "2026-03-14"),
                             order(5, 1, "cancelled", 400, "2026-03-05", "2026-03-01"),
                             order(6, 3, "received", 70, "2026-03-01T00:00:00", "2026-03-02"),
                             order(7, nullptr, "confirmed", "abc", "garbage", nullptr),
                             order(8, 2, "confirmed", 30, "2026-03-10", "2026-03-15T08:00:00")});
    auto bill = [](int id, const char* status, json due, json dueDate) {
      json record{{"id", id}, {"supplier", 1}, {"status", status}, {"amount_due", due}};
      if (!dueDate.is_null()) record["due_date"] = dueDate;
      return record;
    };
    store("supplier_invoice", {bill(1, "pending", 100, "2026-03-15"), bill(2, "partial", 50, "2026-03-20"),
                               bill(3, "paid", 25, "2026-03-01"), bill(4, "disputed", 30, "2026-03-01"),
                               bill(5, "cancelled", "40", nullptr)});
    store("goods_receipt", {{{"id", 1}, {"receipt_date", "2026-03-03"}}, {{"id", 2}, {"receipt_date", "2026-02-28T23:59:59"}},
                            {{"id", 3}}});
    store("purchase_payment", {{{"id", 1}, {"amount", 25}, {"payment_date", "2026-03-10"}, {"supplier_name", "Acme"}},
                               {{"id", 2}, {"amount", 10}, {"payment_date", "2026-03-31T23:59:00"}},
                               {{"id", 3}, {"amount", 99}, {"payment_date", "2026-04-01"}}});
  }
  PurchasesRepository repository;
};

TEST_F(PurchasesDashboardTest, TheSnapshotEqualsTheHandCountOfTheCache) {
  const PurchasesDashboardSnapshot empty = loop.await(repository.getDashboardSnapshot());
  for (const auto& [key, value] : empty.summary.items()) {
    if (key != "has_local_data") {
      EXPECT_EQ(value.get<double>(), 0) << key;
    }
  }
  EXPECT_TRUE(empty.purchaseOrders.empty() && empty.topSuppliers.empty() && empty.overduePurchaseOrders.empty());
  EXPECT_EQ(purchasesDashboardCounts(&empty, wallClockNow()), PurchasesDashboardCounts{});

  storeFixture();
  const PurchasesDashboardSnapshot snapshot = loop.await(repository.getDashboardSnapshot());
  const nlohmann::ordered_json expected{
      {"has_local_data", true},
      {"total_suppliers", 4},
      // Neither the blacklisted one nor "Active" in other letters.
      {"active_suppliers", 1},
      {"pending_purchase_orders", 1},
      {"approved_purchase_orders", 1},
      // Orders 1, 2, 3 (its total a text), 7 (an unreadable total) and 8.
      {"total_po_value_pending", 380.0},
      // March by order date, the cancelled order left out: 1, 3, 4, 6 and 8.
      {"total_po_value_this_month", 330.0},
      // Every bill but the paid one, the disputed one and the text amount included.
      {"total_invoice_amount_due", 220.0},
      // The pending order, the partial one and the confirmed one due four hours ago.
      {"overdue_purchase_orders", 3},
      // Due today, from midnight.
      {"overdue_invoices", 1},
      {"goods_receipts_this_month", 1},
      {"payments_this_month", 35.0},
  };
  EXPECT_EQ(snapshot.summary, expected);
  // The cache's order: newest primary date first, equal dates by the higher id; the order whose date
  // does not read is dated by its storing, now.
  EXPECT_EQ(idsOf(snapshot.purchaseOrders), (std::vector<std::int64_t>{7, 3, 8, 5, 1, 6, 4, 2}));
  EXPECT_EQ(idsOf(snapshot.payments), (std::vector<std::int64_t>{3, 2, 1}));
  EXPECT_EQ(snapshot.goodsReceipts.size(), 3u);
  EXPECT_EQ(snapshot.supplierInvoices.size(), 5u);
  EXPECT_EQ(idsOf(snapshot.overduePurchaseOrders), (std::vector<std::int64_t>{8, 1, 4}));
  EXPECT_EQ(idsOf(snapshot.overdueSupplierInvoices), (std::vector<std::int64_t>{1}));

  // Every order counts for its supplier, the cancelled one too; the order without a supplier for nobody.
  std::vector<std::pair<std::int64_t, double>> ranking;
  for (const auto& entry : snapshot.topSuppliers) ranking.emplace_back(entry["supplier_id"], entry["total_purchase_value"]);
  EXPECT_EQ(ranking, (std::vector<std::pair<std::int64_t, double>>{{1, 700}, {2, 160}, {3, 70}, {4, 0}}));
  EXPECT_EQ(snapshot.topSuppliers[0],
            json({{"id", 1}, {"supplier_id", 1}, {"name", "Acme"}, {"supplier_name", "Acme"}, {"total_purchase_value", 700.0},
                  {"quality_rating", 4.0}, {"avg_lead_time_days", 4.6}, {"on_time_delivery_rate", 92.4}}));
  EXPECT_EQ(supplierPerformanceLine(snapshot.topSuppliers[0]), "Lead 5d \u2022 On-time 92%");
  EXPECT_EQ(supplierRating(snapshot.topSuppliers[0]), "4.0");
  {
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    EXPECT_EQ(supplierRating(json{{"quality_rating", 4.5}}), "4,5");
  }

  // What the page counts from it.
  const PurchasesDashboardCounts counts = purchasesDashboardCounts(&snapshot, wallClockNow());
  EXPECT_EQ(counts.openOrders, 7);        // every order but the received one
  EXPECT_EQ(counts.readyToReceive, 4);    // ordered, partial and the two confirmed
  EXPECT_EQ(counts.expectedThisWeek, 2);  // in three days, and four hours ago; not a day and a half ago, nor undated
  EXPECT_EQ(counts.receipts, 3);
  EXPECT_EQ(counts.payables, 5);
  EXPECT_EQ(counts.payablesOverdue, 1);
  EXPECT_EQ(counts.overdueOrderList, 3);
  EXPECT_EQ(counts.overdueInvoiceList, 1);
  EXPECT_EQ(paymentDay(snapshot.payments[2].paymentDate), "10 Mar 2026");

  // The separate reads agree with the snapshot.
  EXPECT_EQ(loop.await(repository.getTopSuppliers()), snapshot.topSuppliers);
  EXPECT_EQ(idsOf(loop.await(repository.getOverduePurchaseOrders())), (std::vector<std::int64_t>{8, 1, 4}));
  EXPECT_EQ(idsOf(loop.await(repository.getCachedPurchaseOrders())), idsOf(snapshot.purchaseOrders));
  EXPECT_EQ(loop.await(repository.getCachedPurchasePayments()).size(), 3u);
  EXPECT_TRUE(server.requests().empty());
}

// A map without null members and without the members only the lists read.
json comparable(json map) {
  for (const char* key : {"number", "title", "primary_date", "secondary_status", "product_id", "product", "synced",
                          "sync_queue_id", "last_synced_at", "entity_type", "has_user_account", "is_preferred", "is_active",
                          "is_overdue"}) {
    map.erase(key);
  }
  for (auto member = map.begin(); member != map.end();) member = member->is_null() ? map.erase(member) : std::next(member);
  return map;
}

template <typename Record>
std::vector<std::string> written(const std::vector<Record>& records) {
  std::vector<std::string> texts;
  for (const auto& record : records) texts.push_back(record.toJson().dump());
  return texts;
}

TEST_F(PurchasesDashboardTest, TheSnapshotReadsEveryRowAsTheListsDo) {
  // Records whose derived columns differ from their stored copies: a status trimmed or taken from
  // `is_active`, references and totals from other keys, numbers and times in text; and rows of an older
  // writer, whose columns say more than the copy, or whose copy does not read.
  store("supplier", {{{"id", 5}, {"name", "Ezra"}, {"is_active", false}},
                     {{"id", 6}, {"supplier_name", "Fyn"}, {"status", " active "}, {"quality_rating", "4.5"}},
                     {{"id", 7}, {"name", "Gale"}}});
  store("purchase_order",
        {{{"id", 1}, {"supplier_id", "6"}, {"warehouse_id", 2}, {"total_amount", nullptr}, {"subtotal", 40}, {"created_at", ""},
          {"order_date", "2026-03-02"}, {"status", " pending "}, {"expected_delivery_date", "2026-03-10"}},
         {{"id", "2"}, {"supplier", {{"id", 5}, {"name", "Ezra"}}}, {"total_amount", "12.5"}, {"urgency", "urgent"},
          {"status", "approved"}, {"items", {{{"product", 3}, {"quantity", 2}}}}},
         {{"id", 3}, {"supplier", 7}, {"total_amount", 30}, {"created_at", "2026-03-01"}, {"updated_at", "2026-03-02T10:00:00Z"}},
         {{"id", 4}, {"supplier", 7}, {"total_amount", 8}}});
  store("supplier_invoice", {{{"id", 3}, {"purchase_order_id", 1}, {"supplier", "abc"}, {"supplier_id", 7},
                              {"amount_due", "5"}, {"due_date", "2026-03-01"}},
                             {{"id", 4}, {"status", "paid"}, {"amount_due", 9}, {"total_amount", 9}}});
  store("goods_receipt", {{{"id", 4}, {"warehouse", 2}, {"created_at", "2026-03-01"}, {"receipt_date", "2026-03-03"}}});
  store("purchase_payment", {{{"id", 5}, {"invoice_id", 3}, {"amount", "7.25"}, {"payment_date", "2026-03-04"}},
                             {{"id", 6}, {"payment_method", "bank"}}});
  loop.await(LocalDbService::instance().database().customStatement(
      "UPDATE purchase_records_cache SET supplier_id = 6, secondary_status = 'critical' WHERE entity_type = 'purchase_order' "
      "AND id = 4"));
  loop.await(LocalDbService::instance().database().customStatement(
      "UPDATE purchase_records_cache SET data_json = 'broken', status = 'ordered' WHERE entity_type = 'purchase_order' AND id = 3"));

  auto& cache = LocalDbService::instance().area<LocalPurchases>();
  // Each kind's rows as the snapshot decodes them.
  auto snapshotMaps = [this, &cache](const std::string& type) {
    std::vector<PurchaseSnapshotRow> rows;
    auto take = [&rows](std::size_t, std::vector<PurchaseSnapshotRow> batch) {
      for (auto& row : batch) rows.push_back(std::move(row));
    };
    bool done = false;
    loop.await(cache.readPurchaseSnapshotRows({type}, take, [&done] { done = true; }, 2));
    EXPECT_TRUE(done);
    std::vector<json> maps;
    for (auto& row : rows) maps.push_back(LocalPurchases::purchaseSnapshotRowToMap(type, std::move(row)));
    return maps;
  };
  std::vector<std::vector<json>> lists;
  for (const char* type : {"supplier", "purchase_order", "supplier_invoice", "goods_receipt", "purchase_payment"}) {
    lists.push_back(loop.await(cache.getPurchaseCacheRecords(type)));
    const std::vector<json> decoded = snapshotMaps(type);
    ASSERT_EQ(decoded.size(), lists.back().size()) << type;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
      EXPECT_EQ(comparable(decoded[i]), comparable(lists.back()[i])) << type << " " << i;
    }
  }

  // The snapshot's figures, records, ranking and overdue lists are those of the lists' maps.
  const PurchasesDashboardSnapshot snapshot = loop.await(repository.getDashboardSnapshot());
  EXPECT_EQ(snapshot.summary, PurchasesRepository::dashboardOf(lists[0], lists[1], lists[2], lists[3], lists[4], wallClockNow()));
  EXPECT_EQ(snapshot.topSuppliers, PurchasesRepository::topSuppliersOf(lists[0], lists[1]));
  EXPECT_EQ(written(snapshot.purchaseOrders), written(loop.await(repository.getCachedPurchaseOrders())));
  EXPECT_EQ(written(snapshot.supplierInvoices), written(loop.await(repository.getCachedSupplierInvoices())));
  EXPECT_EQ(written(snapshot.goodsReceipts), written(loop.await(repository.getCachedGoodsReceipts())));
  EXPECT_EQ(written(snapshot.payments), written(loop.await(repository.getCachedPurchasePayments())));
  EXPECT_EQ(written(snapshot.overduePurchaseOrders), written(loop.await(repository.getOverduePurchaseOrders())));
  EXPECT_EQ(written(snapshot.overdueSupplierInvoices), written(loop.await(repository.getOverdueSupplierInvoices())));
  // What the columns give: the order named by `supplier_id` only, and the older row's urgency.
  EXPECT_EQ(snapshot.purchaseOrders.size(), 4u);
  for (const auto& order : snapshot.purchaseOrders) {
    if (order.id == 1) {
      EXPECT_EQ(order.supplier, 6);
    }
    if (order.id == 4) {
      EXPECT_EQ(order.urgency, PurchaseOrderUrgency::critical);
    }
  }
}

TEST_F(PurchasesDashboardTest, MoreThanTenSuppliersKeepTheTenHighestTotals) {
  std::vector<json> suppliers, orders;
  for (int id = 1; id <= 12; ++id) {
    suppliers.push_back({{"id", id}, {"name", "Supplier " + std::to_string(100 + id)}});
    orders.push_back({{"id", id}, {"supplier", id}, {"total_amount", id * 10}, {"order_date", "2026-03-01"}});
  }
  store("supplier", suppliers);
  store("purchase_order", orders);
  const auto top = loop.await(repository.getTopSuppliers());
  ASSERT_EQ(top.size(), 10u);
  EXPECT_EQ(top.front()["id"], 12);
  EXPECT_EQ(top.back()["id"], 3);
}

TEST_F(PurchasesDashboardTest, ASupplierIsFoundByItsAddressInAnyLetterCase) {
  storeFixture();
  const auto found = loop.await(repository.getCachedSupplierByEmail("  ACME@example.COM "));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->id, 1);
  EXPECT_FALSE(loop.await(repository.getCachedSupplierByEmail("")).has_value());
  EXPECT_FALSE(loop.await(repository.getCachedSupplierByEmail(std::nullopt)).has_value());
  EXPECT_FALSE(loop.await(repository.getCachedSupplierByEmail("nobody@example.com")).has_value());
}

// ---- the supplier portal ----

class SupplierPortalTest : public PurchasesDashboardTest {
 protected:
  void storeOrdersOfAcme(int count) {
    std::vector<json> orders;
    for (int id = 1; id <= count; ++id) {
      orders.push_back({{"id", 100 + id}, {"supplier", 1}, {"status", "ordered"},
                        {"order_date", "2026-02-" + std::string(id < 10 ? "0" : "") + std::to_string(id % 28 + 1)}});
    }
    store("purchase_order", orders);
  }

  // The text a user reads for the failure of `task`.
  template <typename T>
  std::string failureOf(async::Task<T> task) {
    try {
      loop.await(task);
    } catch (const std::exception& error) {
      return failureText(error);
    }
    return "(no failure)";
  }
};

TEST_F(SupplierPortalTest, TheServerNamesTheSupplierAndTheListsAskForIt) {
  answer("GET", "/api/purchases/suppliers/me/", 200, {{"profile", {{"id", 7}, {"name", "Portal Ltd"}, {"email", "p@x.com"}}}});
  answer("GET", "/api/purchases/suppliers/me/purchase_orders/", 200,
         {{"results", {{{"id", 70}, {"supplier", 7}, {"status", "ordered"}, {"po_number", "PO-70"}}}}, {"next", nullptr}});
  answer("GET", "/api/purchases/suppliers/me/invoices/", 200, {{"results", json::array()}, {"next", nullptr}});
  answer("GET", "/api/purchases/suppliers/me/performance/", 200, {{"on_time_rate", 0.9}});

  const CurrentSupplier who = loop.await(repository.findCurrentSupplier("someone@else.com"));
  ASSERT_TRUE(who.supplier.has_value());
  EXPECT_EQ(who.supplier->id, 7);
  EXPECT_TRUE(loop.await(LocalDbService::instance().area<LocalPurchases>().getPurchaseCacheRecord("supplier", 7)).has_value());

  const auto orders = loop.await(repository.getCurrentSupplierPurchaseOrders(who));
  EXPECT_EQ(idsOf(orders), (std::vector<std::int64_t>{70}));
  const auto sent = server.requestsTo("/api/purchases/suppliers/me/purchase_orders/");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].params.find("supplier")->second, "7");
  EXPECT_EQ(sent[0].params.find("page_size")->second, "200");
  EXPECT_TRUE(loop.await(LocalDbService::instance().area<LocalPurchases>().getPurchaseCacheRecord("purchase_order", 70)).has_value());
  EXPECT_TRUE(loop.await(repository.getCurrentSupplierInvoices(who)).empty());
  EXPECT_EQ(loop.await(repository.getCurrentSupplierPerformance(who)), nlohmann::ordered_json({{"on_time_rate", 0.9}}));

  // A refusal that is no connection failure reaches the caller; the cache is not used.
  answer("GET", "/api/purchases/suppliers/me/products/", 403, {{"detail", "Not a supplier account."}});
  EXPECT_THROW(loop.await(repository.getCurrentSupplierProducts(who)), std::exception);
}

// A success that holds no list of rows fails the read with the invalid-answer sentence instead of showing
// no orders, invitations or quotations, and the device's copy of the supplier's orders stays.
TEST_F(SupplierPortalTest, AListAnsweredWithoutAListFailsTheReadAndLeavesTheSavedCopy) {
  storeFixture();
  storeOrdersOfAcme(3);
  answer("GET", "/api/purchases/suppliers/me/", 200, {{"profile", {{"id", 1}, {"name", "Acme"}}}});
  const CurrentSupplier who = loop.await(repository.findCurrentSupplier("acme@example.com"));
  ASSERT_TRUE(who.supplier.has_value());
  const std::size_t saved = loop.await(LocalDbService::instance().area<LocalPurchases>().getPurchaseCacheRecords("purchase_order")).size();
  const std::vector<std::pair<const char*, json>> answers{
      {"a detail", {{"detail", "x"}}}, {"null results", {{"results", nullptr}}}, {"a text", "text"}, {"a number", 5}};
  const std::string invalid = "The server returned an invalid response. Please try again.";
  for (const auto& [name, body] : answers) {
    SCOPED_TRACE(name);
    answer("GET", "/api/purchases/suppliers/me/purchase_orders/", 200, body);
    answer("GET", "/api/purchases/suppliers/me/rfqs/", 200, body);
    answer("GET", "/api/purchases/rfqs/5/quotations/", 200, body);
    EXPECT_EQ(failureOf(repository.getCurrentSupplierPurchaseOrders(who)), invalid);
    EXPECT_EQ(failureOf(repository.getMyRfqs()), invalid);
    EXPECT_EQ(failureOf(repository.getQuotationsForRfq(5)), invalid);
    EXPECT_EQ(loop.await(LocalDbService::instance().area<LocalPurchases>().getPurchaseCacheRecords("purchase_order")).size(), saved);
  }
}

TEST_F(SupplierPortalTest, AUserTheServerLinksToNoSupplierSeesNothing) {
  storeFixture();
  std::size_t before = 0;
  for (const int status : {204, 404}) {
    answer("GET", "/api/purchases/suppliers/me/", status, json::object());
    // The cached supplier of the same address is not taken: that stand-in is for offline only.
    const CurrentSupplier who = loop.await(repository.findCurrentSupplier("acme@example.com"));
    EXPECT_FALSE(who.supplier.has_value()) << status;
    EXPECT_TRUE(who.unlinked) << status;
    EXPECT_FALSE(loop.await(repository.getCurrentSupplier()).has_value()) << status;
    EXPECT_TRUE(loop.await(repository.getCurrentSupplierPurchaseOrders(who)).empty()) << status;
    EXPECT_TRUE(loop.await(repository.getCurrentSupplierInvoices(who)).empty()) << status;
    EXPECT_TRUE(loop.await(repository.getCurrentSupplierPerformance(who)).empty()) << status;
    // The two "me" requests, and no list.
    EXPECT_EQ(server.requests().size() - before, 2u) << status;
    before = server.requests().size();
  }
}

TEST_F(SupplierPortalTest, OfflineTheCachedSupplierOfTheAddressAnswersFromTheCache) {
  storeFixture();
  storeOrdersOfAcme(30);
  connectivity().markOffline();
  const CurrentSupplier who = loop.await(repository.findCurrentSupplier("acme@example.com"));
  ASSERT_TRUE(who.supplier.has_value());
  EXPECT_EQ(who.supplier->id, 1);
  EXPECT_FALSE(who.unlinked);
  // The 20 newest of the supplier's orders.
  const auto orders = loop.await(repository.getCurrentSupplierPurchaseOrders(who));
  EXPECT_EQ(orders.size(), 20u);
  EXPECT_EQ(loop.await(repository.getCurrentSupplierInvoices(who)).size(), 5u);
  EXPECT_EQ(loop.await(repository.getCurrentSupplierPerformance(who))["supplier_name"], "Acme");
  // Without a match the look-up could not be made: it says the server could not be reached, never that
  // the user has no supplier; the lists of no supplier stay empty.
  EXPECT_EQ(failureOf(repository.findCurrentSupplier("nobody@example.com")),
            "Could not reach the Tavrin server. Check your connection and try again.");
  const CurrentSupplier nobody;
  EXPECT_TRUE(loop.await(repository.getCurrentSupplierPurchaseOrders(nobody)).empty());
  EXPECT_TRUE(loop.await(repository.getCurrentSupplierPerformance(nobody)).empty());
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(SupplierPortalTest, AServerFailureOfMeFallsBackToTheAddressElseSaysTheServerWasNotHeard) {
  storeFixture();
  answer("GET", "/api/purchases/suppliers/me/", 500, {{"detail", "Busy"}});
  const CurrentSupplier who = loop.await(repository.findCurrentSupplier("ACME@example.com"));
  ASSERT_TRUE(who.supplier.has_value());
  EXPECT_EQ(who.supplier->id, 1);
  // No cached supplier of the address: a 5xx or a failed request is no "not linked".
  EXPECT_EQ(failureOf(repository.findCurrentSupplier("nobody@example.com")), "Busy");
  // A refusal below 500 is the server's word: none, without a failure.
  answer("GET", "/api/purchases/suppliers/me/", 403, {{"detail", "Not a supplier account."}});
  const CurrentSupplier refused = loop.await(repository.findCurrentSupplier("nobody@example.com"));
  EXPECT_FALSE(refused.supplier.has_value());
  EXPECT_FALSE(refused.unlinked);
  server.setReachable(false);
  EXPECT_EQ(failureOf(repository.findCurrentSupplier("nobody@example.com")),
            "Could not reach the Tavrin server. Check your connection and try again.");
}

TEST_F(SupplierPortalTest, AConfirmationAnswerWrappingOrderAndSupplierUpdatesTheOrder) {
  storeFixture();
  answer("POST", "/api/purchases/suppliers/me/purchase_orders/8/confirm/", 200,
         {{"supplier", {{"id", 2}, {"name", "Renamed by the answer"}}},
          {"purchase_order", {{"id", 8}, {"supplier", 2}, {"status", "confirmed"}, {"confirmation_notes", "On the way"}}}});
  const PurchaseOrder confirmed = loop.await(repository.confirmMyPurchaseOrder(8, "2026-03-20", "", "portal-answer-1"));
  EXPECT_EQ(confirmed.id, 8);
  auto& cache = LocalDbService::instance().area<LocalPurchases>();
  const auto order = loop.await(cache.getPurchaseCacheRecord("purchase_order", 8));
  ASSERT_TRUE(order.has_value());
  EXPECT_EQ((*order)["confirmation_notes"], "On the way");
  const auto supplier = loop.await(cache.getPurchaseCacheRecord("supplier", 2));
  ASSERT_TRUE(supplier.has_value());
  EXPECT_EQ((*supplier)["name"], "Blantyre");
  const auto sent = server.requestsTo("/api/purchases/suppliers/me/purchase_orders/8/confirm/");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(json::parse(sent[0].body), json({{"confirmed_delivery_date", "2026-03-20"}}));
}

}  // namespace
