// The goods receipts, supplier bills and supplier payments lists on the headless tester against the
// loopback server: narrowing, exporting and paying receipts; disputing a bill online and offline, paging
// past the bills held and paying two bills at once when the first answer is lost; and the payments by
// method, each opening the bill it paid.
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/native/native_bytes.hpp"
#include "data/services/sync_service.hpp"
#include "embedding/channel_registry.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "screens/purchases/bulk_supplier_payment.hpp"
#include "screens/purchases/goods_receipt_screen.hpp"
#include "screens/purchases/purchase_payments_screen.hpp"
#include "screens/purchases/supplier_invoices_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/losing_transport.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

std::vector<Route> listRoutes() {
  const auto text = [](std::string prefix, std::string parameter) {
    return [prefix, parameter](const router::RouteState& s) { return ui::Node(ui::Text{.text = prefix + s.pathParameters.at(parameter)}); };
  };
  return {Route{.path = "/purchases/receipts", .builder = [](const router::RouteState&) { return ui::view<GoodsReceiptScreen>(); }},
          Route{.path = "/purchases/receipts/:id", .builder = text("receipt ", "id")},
          Route{.path = "/purchases/invoices", .builder = [](const router::RouteState&) { return ui::view<SupplierInvoicesScreen>(); }},
          Route{.path = "/purchases/invoices/:id", .builder = text("bill ", "id")},
          Route{.path = "/purchases/payments", .builder = [](const router::RouteState&) { return ui::view<PurchasePaymentsScreen>(); }},
          Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Node(ui::Text{.text = "home"}); }}};
}

json page(const json& rows) { return {{"count", rows.size()}, {"next", nullptr}, {"previous", nullptr}, {"results", rows}}; }

class PurchaseListsTest : public LoopbackScreenTest {
 protected:
  explicit PurchaseListsTest(const std::vector<std::string>& rights) : LoopbackScreenTest(rights) {
    // Writes go through a line that can lose an answer after the server acted on it.
    ApiService::reset(losing);
    ApiEndpoints::setBaseUrl(server.url());
    server.get(R"(/api/purchases/suppliers/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, page(json::array({{{"id", 1}, {"name", "Acme"}, {"supplier_code", "AC"}}, {{"id", 2}, {"name", "Beta Ltd"}}})));
    });
    server.get(R"(/api/purchases/purchase-orders/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, page(json::array({{{"id", 9}, {"po_number", "PO-0009"}, {"supplier", 2}, {"supplier_name", "Beta Ltd"}, {"status", "ordered"}}})));
    });
    server.get(R"(/api/warehouse/warehouses/)", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, page(json::array({{{"id", 4}, {"name", "Central Store"}, {"code", "CS"}}})));
    });
    server.get(R"(/api/purchases/goods-receipts/)", [](const httplib::Request&, httplib::Response& res) {
      const auto row = [](int id, int supplier, const char* name, const char* date) {
        return json{{"id", id}, {"receipt_number", "GRN-000" + std::to_string(id)}, {"purchase_order", 9}, {"purchase_order_number", "PO-0009"},
                    {"supplier", supplier}, {"supplier_name", name}, {"warehouse", 4}, {"warehouse_name", "Central Store"}, {"receipt_date", date},
                    {"status", "received"}, {"items", json::array({{{"id", id * 10}, {"product_name", "Tea 500g"}, {"quantity_received", 1}}})}};
      };
      answer(res, 200, page(json::array({row(1, 1, "Acme", "2026-05-01T09:00:00"), row(2, 2, "Beta Ltd", "2026-05-03T23:59:00"),
                                         row(3, 2, "Beta Ltd", "2026-05-04T00:00:00")})));
    });
    server.get(R"(/api/purchases/goods-receipts/export/)", [](const httplib::Request&, httplib::Response& res) {
      res.status = 200;
      res.set_content(std::string("PK\x03\x04 receipts", 12), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    });
    server.get(R"(/api/purchases/invoices/)", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      json rows = json::array();
      for (int n = 0; n < bills; ++n) {
        const int id = 11 + n;
        rows.push_back({{"id", id}, {"invoice_number", "BILL-" + std::to_string(id)}, {"purchase_order_number", "PO-0009"},
                        {"supplier", n % 2 ? 2 : 1}, {"supplier_name", n % 2 ? "Beta Ltd" : "Acme"},
                        {"invoice_date", "2026-04-" + std::string(n % 28 + 1 < 10 ? "0" : "") + std::to_string(n % 28 + 1)},
                        {"due_date", "2099-01-01"}, {"total_amount", "100.00"}, {"amount_paid", "0"},
                        {"status", billStatus.count(id) ? billStatus[id] : std::string(id == 12 ? "disputed" : "pending")}});
      }
      answer(res, 200, page(rows));
    });
    server.post(R"(/api/purchases/invoices/(\d+)/update_status/)", [this](const httplib::Request& req, httplib::Response& res) {
      const int id = std::stoi(req.matches[1]);
      std::lock_guard guard(lock);
      billStatus[id] = json::parse(req.body).value("status", "");
      answer(res, 200, {{"id", id}, {"invoice_number", "BILL-" + std::to_string(id)}, {"status", billStatus[id]}});
    });
    server.get(R"(/api/purchases/payments/)", [](const httplib::Request&, httplib::Response& res) {
      const auto row = [](int id, int bill, const char* method, int supplier) {
        return json{{"id", id}, {"payment_number", "PAY-" + std::to_string(id)}, {"invoice", bill}, {"invoice_number", "BILL-" + std::to_string(bill)},
                    {"supplier", supplier}, {"supplier_name", supplier == 1 ? "Acme" : "Beta Ltd"}, {"payment_date", "2026-05-02"},
                    {"amount", "50.00"}, {"payment_method", method}};
      };
      answer(res, 200, page(json::array({row(31, 11, "cash", 1), row(32, 13, "bank_transfer", 2), row(33, 15, "credit_card", 1)})));
    });
    // The payable documents: receipts of supplier 2 over three pages, bills of supplier 1 and 2 on one.
    server.get(R"(/api/purchases/payments/bulk/)", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.has_param("supplier_id") && payableReadFailures > 0) {
        --payableReadFailures;
        return answer(res, 503, {{"detail", "Service unavailable"}});
      }
      const std::string kind = req.get_param_value("kind");
      const int at = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
      const auto row = [](int id, int supplier, const char* balance) {
        return json{{"id", id}, {"number", "DOC-" + std::to_string(id)}, {"balance", balance}, {"supplier", supplier == 1 ? "Acme" : "Beta Ltd"},
                    {"supplier_id", supplier}};
      };
      if (kind == "invoice") {
        // A bill that a recorded payment settled is no longer payable.
        json bills = json::array();
        std::lock_guard guard(lock);
        for (json bill : {row(21, 1, "40.00"), row(22, 1, "60.50"), row(23, 2, "5")}) {
          bool paid = false;
          for (const auto& [key, payment] : paymentsByKey) {
            for (const auto& item : payment["items"]) paid = paid || item["id"] == bill["id"];
          }
          if (!paid) bills.push_back(bill);
        }
        return answer(res, 200, {{"results", bills}, {"has_more", false}});
      }
      json rows = json::array({row(100 + at * 2, 2, "10"), row(101 + at * 2, 2, "2.5")});
      if (at == 1 && !req.has_param("supplier_id")) rows.push_back(row(90, 1, "99"));
      answer(res, 200, {{"results", rows}, {"has_more", at < 3}});
    });
    // What is owed to supplier 1: its two payable bills and 7 more, less what the payments recorded settled.
    server.get(R"(/api/purchases/suppliers/1/)", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      double owed = 107.5;
      for (const auto& [key, payment] : paymentsByKey) {
        for (const auto& item : payment["items"]) owed -= std::stod(item["balance"].get<std::string>());
      }
      answer(res, 200, {{"id", 1}, {"name", "Acme"}, {"supplier_code", "AC"}, {"status", "active"}, {"outstanding_balance", owed}});
    });
    // The server keeps one payment per key.
    server.post(R"(/api/purchases/payments/bulk/)", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::unique_lock held(holdLock);
        holdRelease.wait(held, [this] { return !holding; });
      }
      std::lock_guard guard(lock);
      const std::string key = req.get_header_value("X-Idempotency-Key");
      if (!paymentsByKey.count(key)) paymentsByKey[key] = json::parse(req.body);
      answer(res, 201, {{"payment_number", "PAY-BULK"}});
    });
    engine::ChannelRegistry::instance().registerHandler(
        "tavrin/file_selector", [this](const std::string&, const json& arguments) -> async::Task<json> {
          saves.push_back(arguments);
          co_return json((folder.path() / arguments.value("suggestedName", "export")).string());
        });
  }
  ~PurchaseListsTest() override {
    holdPayment(false);
    endScreen();
    engine::ChannelRegistry::instance().unregisterHandler("tavrin/file_selector");
  }

  void open(const std::string& path) {
    startRouter(listRoutes(), "/home");
    appRouter->go(path);
  }
  // The bills list's "Pay multiple" dialog with the two bills of supplier 1 ticked.
  void tickTheFirstSuppliersBills() {
    open("/purchases/invoices");
    ASSERT_TRUE(waitFor(find::key("invoice-row-11"))) << shownTexts();
    tester.tap(find::key("invoice-list-pay-multiple"));
    ASSERT_TRUE(waitFor(find::key("bulk-row-21"))) << shownTexts();
    tester.tap(find::key("bulk-row-21"));
    tester.tap(find::key("bulk-row-22"));
  }
  std::vector<testsupport::RecordedRequest> posts(const std::string& path) {
    std::vector<testsupport::RecordedRequest> found;
    for (auto& request : server.requestsTo(path)) {
      if (request.method == "POST") found.push_back(std::move(request));
    }
    return found;
  }
  void choose(const std::string& field, const std::string& option) {
    ASSERT_TRUE(chooseFromMenu(find::key(field).first(), option)) << shownTexts();
  }
  std::vector<json> queued() { return tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()); }

  void holdPayment(bool hold) {
    {
      std::lock_guard held(holdLock);
      holding = hold;
    }
    holdRelease.notify_all();
  }

  std::mutex holdLock;
  std::condition_variable holdRelease;
  bool holding = false;
  std::atomic<int> payableReadFailures = 0;  // reads of one supplier's payable documents answered with a 503 first
  std::shared_ptr<testsupport::LosingTransport> losing = std::make_shared<testsupport::LosingTransport>(transport);
  std::mutex lock;
  int bills = 3;
  std::map<int, std::string> billStatus;
  std::map<std::string, json> paymentsByKey;
  std::vector<json> saves;
};

class ListClerk : public PurchaseListsTest {
 protected:
  ListClerk()
      : PurchaseListsTest({"purchases.view_goodsreceipt", "purchases.view_supplierinvoice", "purchases.change_supplierinvoice",
                           "purchases.view_purchasepayment", "purchases.add_purchasepayment", "purchases.add_supplierinvoice"}) {}
};
class ListViewer : public PurchaseListsTest {
 protected:
  ListViewer() : PurchaseListsTest({"purchases.view_supplierinvoice", "purchases.view_purchasepayment"}) {}
};

// The receipts narrow by supplier through the holder and by dates on the screen (the whole last day, not
// the day after); a search narrows without a reload; the export with an order chosen sends no order and
// saves the server's workbook under its name.
TEST_F(ListClerk, TheReceiptsNarrowBySupplierAndDatesAndExport) {
  open("/purchases/receipts");
  ASSERT_TRUE(waitFor(find::key("receipt-row-3"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("receipt-row-1")));
  ASSERT_TRUE(waitFor(find::text("Acme")));
  choose("receipt-list-supplier", "Beta Ltd");
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("receipt-row-1")) && tester.exists(find::key("receipt-row-2")); })) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Supplier: Beta Ltd")));
  tester.view<GoodsReceiptScreen>().setDateRange(ui::DateRange{ui::Date{std::chrono::year(2026), std::chrono::May, std::chrono::day(1)},
                                                               ui::Date{std::chrono::year(2026), std::chrono::May, std::chrono::day(3)}});
  // The reload empties the list for a moment: wait for the narrowed list itself.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("receipt-row-3")) && tester.exists(find::key("receipt-row-2")); }))
      << shownTexts();
  tester.tap(find::key("receipt-chip-dates"));
  tester.tap(find::tooltip("Remove").inside(find::key("receipt-chip-dates")));
  ASSERT_TRUE(waitFor(find::key("receipt-row-3"))) << shownTexts();

  const int loads = providers().read(goodsReceiptsProvider.notifier()).loadCounter();
  tester.enterText(find::key("receipt-list-search"), "grn-0002");
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("receipt-row-3")); })) << shownTexts();
  EXPECT_EQ(providers().read(goodsReceiptsProvider.notifier()).loadCounter(), loads);
  tester.tap(find::key("receipt-clear-all"));
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("receipt-row-1")) && !tester.exists(find::text("Supplier: Beta Ltd")); }))
      << shownTexts();

  choose("receipt-list-po", "PO-0009");
  ASSERT_TRUE(waitFor(find::text("PO: PO-0009"))) << shownTexts();
  tester.tap(find::key("export-menu"));
  ASSERT_TRUE(waitFor(find::textContaining("Excel"))) << shownTexts();
  tester.tap(find::textContaining("Excel"));
  ASSERT_TRUE(waitFor(find::text("Exported"))) << shownTexts();
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0]["suggestedName"], "goods_received_all.xlsx");
  const auto asked = server.requestsTo("/api/purchases/goods-receipts/export/");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].param("as"), "xlsx");
  EXPECT_FALSE(asked[0].param("purchase_order"));
  EXPECT_FALSE(asked[0].param("purchase_order_id"));
  EXPECT_EQ(decodeNativeBytes(saves[0].value("bytes", "")), std::string("PK\x03\x04 receipts", 12));
}

// "Select all" gathers the supplier's receipts from every page and pays their sum; a dialog closed without
// paying refreshes nothing.
TEST_F(ListClerk, SelectAllGathersTheSuppliersReceiptsFromEveryPage) {
  open("/purchases/receipts");
  ASSERT_TRUE(waitFor(find::key("receipt-row-1"))) << shownTexts();
  tester.tap(find::key("receipt-list-pay"));
  ASSERT_TRUE(waitFor(find::key("bulk-row-102"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Select a receipt to choose its supplier.")));
  tester.tap(find::key("bulk-row-102"));
  ASSERT_TRUE(waitFor(find::key("bulk-select-all")));
  tester.tap(find::key("bulk-select-all"));
  ASSERT_TRUE(waitFor(find::text("6 selected - MK 37.50"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Pay MK 37.50")));
  const auto& dialog = tester.view<BulkSupplierPaymentDialog>();
  EXPECT_FALSE(dialog.selection().holds(90));
  const int loads = providers().read(goodsReceiptsProvider.notifier()).loadCounter();
  tester.tap(find::key("bulk-cancel"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("bulk-payment")); }));
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_FALSE(tester.exists(find::text("Supplier payment recorded.")));
  EXPECT_EQ(providers().read(goodsReceiptsProvider.notifier()).loadCounter(), loads);
  EXPECT_TRUE(posts("/api/purchases/payments/bulk/").empty());
}

// A dispute is asked first (cancel changes nothing), then sent once however often it is pressed; a
// disputed bill cannot be paid from the list, only reopened; a search never reloads, a status does.
TEST_F(ListClerk, ADisputeAsksAndIsRecordedOnce) {
  open("/purchases/invoices");
  ASSERT_TRUE(waitFor(find::key("invoice-status-11"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("invoice-pay-11")));
  EXPECT_FALSE(tester.exists(find::key("invoice-pay-12")));
  EXPECT_TRUE(tester.exists(find::tooltip("Reopen Invoice").inside(find::key("invoice-status-12"))));

  tester.tap(find::key("invoice-status-11"));
  ASSERT_TRUE(waitFor(find::text("Mark as disputed"))) << shownTexts();
  tester.tap(find::key("invoice-status-choice"));
  ASSERT_TRUE(waitFor(find::text("Do you want to mark invoice BILL-11 as disputed?"))) << shownTexts();
  tester.tap(find::key("confirm-cancel"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.view<SupplierInvoicesScreen>().changingStatus(); }));
  EXPECT_TRUE(posts("/api/purchases/invoices/11/update_status/").empty());

  SupplierInvoicesScreen& list = tester.view<SupplierInvoicesScreen>();
  const SupplierInvoice bill = providers().read(supplierInvoicesProvider).invoices.front();
  auto first = list.updateInvoiceStatus(bill, "disputed");
  auto second = list.updateInvoiceStatus(bill, "disputed");
  ASSERT_TRUE(waitFor(find::key("confirm-ok"))) << shownTexts();
  tester.tap(find::key("confirm-ok"));
  ASSERT_TRUE(waitFor(find::text("Invoice status updated"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return first.ready() && second.ready(); }));
  const auto sent = posts("/api/purchases/invoices/" + std::to_string(*bill.id) + "/update_status/");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(json::parse(sent[0].body), (json{{"status", "disputed"}}));
  EXPECT_FALSE(sent[0].header("X-Idempotency-Key").empty());

  const int loads = providers().read(supplierInvoicesProvider.notifier()).loadCounter();
  tester.enterText(find::key("invoice-list-search"), "BILL-13");
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("invoice-row-11")); })) << shownTexts();
  EXPECT_EQ(providers().read(supplierInvoicesProvider.notifier()).loadCounter(), loads);
  choose("invoice-list-status", "Disputed");
  ASSERT_TRUE(waitFor(find::text("Status: DISPUTED")));
  const int filtered = providers().read(supplierInvoicesProvider.notifier()).loadCounter();
  EXPECT_GT(filtered, loads);
  // Removing the chip sets the drop-down back and reloads.
  tester.tap(find::tooltip("Remove").inside(find::key("invoice-chip-status")));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Status: DISPUTED")); }));
  EXPECT_TRUE(tester.exists(find::text("All Status").inside(find::key("invoice-list-status").first())));
  EXPECT_GT(providers().read(supplierInvoicesProvider.notifier()).loadCounter(), filtered);
}

// Offline the dispute is applied here and queued once under the key it is replayed with; online again the
// replay sends it once.
TEST_F(ListClerk, AnOfflineDisputeIsQueuedOnceAndReplayedOnce) {
  open("/purchases/invoices");
  ASSERT_TRUE(waitFor(find::key("invoice-status-13"))) << shownTexts();
  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(true));
  tester.tap(find::key("invoice-status-13"));
  ASSERT_TRUE(waitFor(find::key("invoice-status-choice"))) << shownTexts();
  tester.tap(find::key("invoice-status-choice"));
  ASSERT_TRUE(waitFor(find::key("confirm-ok"))) << shownTexts();
  tester.tap(find::key("confirm-ok"));
  ASSERT_TRUE(waitFor(find::text("Invoice status updated"))) << shownTexts();
  const std::vector<json> rows = queued();
  ASSERT_EQ(rows.size(), 1u) << json(rows).dump();
  EXPECT_TRUE(posts("/api/purchases/invoices/13/update_status/").empty());
  ASSERT_TRUE(waitFor(find::tooltip("Reopen Invoice").inside(find::key("invoice-status-13")))) << shownTexts();

  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(false));
  tester.loop().await(SyncService::instance().syncPendingActions());
  ASSERT_TRUE(pumpUntil([&] { return posts("/api/purchases/invoices/13/update_status/").size() == 1; })) << shownTexts();
  tester.loop().await(SyncService::instance().syncPendingActions());
  pumpFor(std::chrono::milliseconds(200));
  const auto sent = posts("/api/purchases/invoices/13/update_status/");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(json::parse(sent[0].body)["status"], "disputed");
  EXPECT_NE(sent[0].header("X-Idempotency-Key").find(rows[0].value("id", std::string("?"))), std::string::npos) << rows[0].dump();
  EXPECT_TRUE(pumpUntil([&] { return queued().empty(); })) << json(queued()).dump();
}

// 35 bills: the holder brings 20 at a time and the pager's next page past them loads the rest; a search
// meanwhile says it looked only at those loaded.
TEST_F(ListClerk, ThePagerReachesEveryBill) {
  bills = 35;
  open("/purchases/invoices");
  ASSERT_TRUE(waitFor(find::text("1-15 of 20+"))) << shownTexts();
  tester.enterText(find::key("invoice-list-search"), "BILL");
  ASSERT_TRUE(waitFor(find::text("Searched in the 20 loaded invoices"))) << shownTexts();
  tester.enterText(find::key("invoice-list-search"), "");
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("purchasing-loaded-note")); }));
  tester.tap(find::tooltip("Next page"));
  ASSERT_TRUE(waitFor(find::text("16-20 of 20+"))) << shownTexts();
  tester.tap(find::tooltip("Next page"));
  ASSERT_TRUE(waitFor(find::text("31-35 of 35"))) << shownTexts();
  tester.view<SupplierInvoicesScreen>().setPageSize(50);
  ASSERT_TRUE(waitFor(find::text("1-35 of 35"))) << shownTexts();
}

// "Pay multiple" pays two bills of one supplier in one payment; a second press while it runs sends nothing,
// and its answer is lost after the server recorded it: the supplier's bills read again show it paid, so the
// dialog says it was recorded and closes rather than offering it again.
TEST_F(ListClerk, PayMultiplePaysTwoBillsOnceWhenTheFirstAnswerIsLost) {
  ASSERT_NO_FATAL_FAILURE(tickTheFirstSuppliersBills());
  tester.tap(find::key("bulk-row-23"));  // another supplier's: refused
  ASSERT_TRUE(waitFor(find::text("2 selected - MK 100.50"))) << shownTexts();
  tester.enterText(find::key("bulk-reference"), "  TRX-9 ");
  // The first answer is held at the server while a second press comes, then lost on the way back.
  losing->losesNext = 1;
  holdPayment(true);
  tester.tap(find::key("bulk-pay"));
  ASSERT_TRUE(pumpUntil([&] { return posts("/api/purchases/payments/bulk/").size() == 1; }));
  EXPECT_TRUE(tester.view<BulkSupplierPaymentDialog>().busy());
  EXPECT_TRUE(tester.exists(find::text("Recording payment...")));
  tester.tap(find::key("bulk-pay"));
  pumpFor(std::chrono::milliseconds(100));
  holdPayment(false);
  ASSERT_TRUE(waitFor(find::text("Supplier payment recorded."))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("bulk-payment")); })) << "closed once found";
  EXPECT_FALSE(tester.exists(find::text("It may have been recorded - check the list before trying again")));

  const auto sent = posts("/api/purchases/payments/bulk/");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_FALSE(sent[0].header("X-Idempotency-Key").empty());
  std::lock_guard guard(lock);
  ASSERT_EQ(paymentsByKey.size(), 1u);
  const json body = paymentsByKey.begin()->second;
  EXPECT_EQ(body["kind"], "invoice");
  EXPECT_EQ(body["items"], (json::array({{{"id", 21}, {"balance", "40.00"}}, {{"id", 22}, {"balance", "60.50"}}})));
  EXPECT_EQ(body["payment_method"], "cash");
  EXPECT_EQ(body["reference_number"], "TRX-9");
  EXPECT_FALSE(body.contains("purchase_advance_id"));
}

// The same payment answered with a 503 after the server recorded it: found on the bills read again, the
// dialog closes; nothing more is sent.
TEST_F(ListClerk, PayMultipleAnsweredWithA503AfterItWasRecordedIsFoundAndClosed) {
  ASSERT_NO_FATAL_FAILURE(tickTheFirstSuppliersBills());
  losing->failsNext = 1;
  tester.tap(find::key("bulk-pay"));
  ASSERT_TRUE(waitFor(find::text("Supplier payment recorded."))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("bulk-payment")); })) << "closed once found";
  EXPECT_EQ(posts("/api/purchases/payments/bulk/").size(), 1u);
  std::lock_guard guard(lock);
  EXPECT_EQ(paymentsByKey.size(), 1u);
}

// The selection changed after a lost answer whose bills could not be read again: the bills read back show
// the first payment, so the changed one is not sent under any key.
TEST_F(ListClerk, PayMultipleChangedAfterALostAnswerIsReadBackFirst) {
  ASSERT_NO_FATAL_FAILURE(tickTheFirstSuppliersBills());
  losing->losesNext = 1;
  payableReadFailures = 1;
  tester.tap(find::key("bulk-pay"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  tester.tap(find::key("bulk-row-22"));  // only the first bill now
  ASSERT_TRUE(waitFor(find::text("1 selected - MK 40.00"))) << shownTexts();
  tester.tap(find::key("bulk-pay"));
  ASSERT_TRUE(waitFor(find::text(kBulkEarlierPaymentRecorded))) << shownTexts();
  EXPECT_EQ(posts("/api/purchases/payments/bulk/").size(), 1u);
  bool readBack = false;
  for (const auto& request : server.requestsTo("/api/purchases/payments/bulk/")) {
    readBack = readBack || (request.method == "GET" && request.param("supplier_id") == std::optional<std::string>("1") &&
                            request.param("kind") == std::optional<std::string>("invoice"));
  }
  EXPECT_TRUE(readBack);
  // The paid bills are gone from the page read again.
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("bulk-row-22")); })) << shownTexts();
  std::lock_guard guard(lock);
  EXPECT_EQ(paymentsByKey.size(), 1u);
}

// A bulk payment whose answer was lost may have settled what is owed: the supplier, open meanwhile, is read
// again and shows what the server holds.
TEST_F(ListClerk, ABulkPaymentWhoseAnswerWasLostReadsTheSupplierAgain) {
  ASSERT_NO_FATAL_FAILURE(tickTheFirstSuppliersBills());
  auto supplier = providers().listen(supplierDetailProvider(1), [](const auto&, const auto&) {});
  const auto shown = [&] {
    const auto& value = providers().read(supplierDetailProvider(1));
    return value.valueOrNull() && *value.valueOrNull() ? std::optional<double>((*value.valueOrNull())->outstandingBalance) : std::nullopt;
  };
  ASSERT_TRUE(pumpUntil([&] { return shown() == std::optional<double>(107.5); })) << "the supplier shows " << shown().value_or(-1);
  settle();

  losing->losesNext = 1;
  tester.tap(find::key("bulk-pay"));
  ASSERT_TRUE(waitFor(find::text("Supplier payment recorded."))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return shown() == std::optional<double>(7); }))
      << "the supplier still shows " << shown().value_or(-1) << " owed";
}

// The method narrows through the holder, the supplier on the screen; a payment opens the bill it paid.
TEST_F(ListClerk, PaymentsFilterByMethodAndOpenTheBillPaid) {
  open("/purchases/payments");
  ASSERT_TRUE(waitFor(find::key("payment-row-33"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Card")));
  const int loads = providers().read(purchasePaymentsProvider.notifier()).loadCounter();
  choose("payment-list-method", "Bank Transfer");
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("payment-row-31")) && tester.exists(find::key("payment-row-32")); }))
      << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Method: BANK TRANSFER")));
  EXPECT_GT(providers().read(purchasePaymentsProvider.notifier()).loadCounter(), loads);
  tester.tap(find::key("payment-view-32"));
  ASSERT_TRUE(waitFor(find::text("bill 13"))) << shownTexts();
}

// Without the right to pay suppliers neither "Pay multiple" nor "Record Payment" shows; without the right
// to add bills, no "Record Invoice".
TEST_F(ListViewer, NoPaymentActionsWithoutTheRight) {
  open("/purchases/payments");
  ASSERT_TRUE(waitFor(find::key("payment-row-31"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::tooltip("Pay multiple")));
  EXPECT_FALSE(tester.exists(find::key("payment-list-fab")));
  appRouter->go("/purchases/invoices");
  ASSERT_TRUE(waitFor(find::key("invoice-row-11"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::tooltip("Pay multiple")));
  EXPECT_FALSE(tester.exists(find::key("invoice-list-fab")));
}

}  // namespace
