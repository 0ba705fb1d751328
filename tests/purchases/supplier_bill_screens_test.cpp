// The bill form, the bill's page and the payment screen on the headless tester against the loopback
// server, whose bills and payments are one per idempotency key: a bill whose first answer is lost is
// recorded once, two payments take a bill from partial to paid and its page shows both, a disputed bill is
// never paid, a payment whose answer is lost is queued under its key and replayed once, a payment recorded
// whose answer was lost is found on what is due and not offered again, and a receipt payment whose outcome
// is unknown is kept under its key until the balance shows it; changed after its answer was lost, a bill or
// a payment is sent only once what the server holds shows that the first was not recorded.
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "data/local/sync/local_sync_queue.hpp"
#include "embedding/channel_registry.hpp"
#include "data/services/sync_service.hpp"
#include "screens/purchases/record_payment_screen.hpp"
#include "screens/purchases/supplier_invoice_detail_screen.hpp"
#include "screens/purchases/supplier_invoice_form_screen.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/losing_transport.hpp"
#include "support/typed_amounts.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

std::optional<std::int64_t> queryId(const router::RouteState& s, const char* name) {
  const auto found = s.queryParameters.find(name);
  if (found == s.queryParameters.end()) return std::nullopt;
  return std::stoll(found->second);
}

std::vector<Route> billRoutes() {
  return {Route{.path = "/purchases/invoices/create",
                .builder = [](const router::RouteState& s) {
                  return ui::view<SupplierInvoiceFormScreen>(SupplierInvoiceFormProps{.purchaseOrderId = queryId(s, "purchase_order_id"),
                                                                                      .goodsReceiptId = queryId(s, "goods_receipt_id")});
                }},
          Route{.path = "/purchases/invoices/:id",
                .builder = [](const router::RouteState& s) {
                  return ui::view<SupplierInvoiceDetailScreen>(SupplierInvoiceDetailProps{.invoiceId = std::stoll(s.pathParameters.at("id"))});
                }},
          Route{.path = "/purchases/payments/create",
                .builder = [](const router::RouteState& s) {
                  return ui::view<RecordPaymentScreen>(SupplierPaymentProps{.invoiceId = queryId(s, "invoice_id"), .receiptId = queryId(s, "receipt_id")});
                }},
          Route{.path = "/purchases/receipts/:id", .builder = [](const router::RouteState& s) {
                  return ui::Text{.text = "receipt " + s.pathParameters.at("id")};
                }},
          Route{.path = "/purchases/invoices", .builder = [](const router::RouteState&) { return ui::Text{.text = "bills list"}; }},
          Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }}};
}

class SupplierBillScreensTest : public LoopbackScreenTest {
 protected:
  SupplierBillScreensTest()
      : LoopbackScreenTest({"purchases.view_supplierinvoice", "purchases.add_supplierinvoice", "purchases.change_supplierinvoice",
                            "purchases.add_purchasepayment"}) {
    bills[900] = bill(900, "INV-900", "pending", 100);
    bills[901] = bill(901, "INV-901", "disputed", 50);
    bills[902] = bill(902, "INV-902", "pending", 80);
    server.get("/api/purchases/invoices/draft/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard guard(lock);
      answer(res, 200, {{"supplier", 3}, {"supplier_name", "Acme Ltd"}, {"payment_terms", "Net 30"}, {"purchase_order", 7},
                        {"purchase_order_number", "PO-0007"}, {"goods_receipt", 40}, {"goods_receipt_number", "GRN-40"},
                        {"invoice_date", "2026-12-01T00:00:00"}, {"due_date", "2026-12-31T00:00:00"}, {"subtotal", "431.03"},
                        {"tax_amount", "68.97"}, {"total_amount", "500.00"}, {"received_total", "500.00"}, {"invoiced_total", 0},
                        {"lines", draftLines}});
    });
    server.post("/api/purchases/invoices/", [this](const httplib::Request& req, httplib::Response& res) {
      if (billFailures > 0) {
        --billFailures;
        return answer(res, 503, {{"detail", "Service unavailable"}});
      }
      std::lock_guard guard(lock);
      const std::string key = req.get_header_value("X-Idempotency-Key");
      if (!billOfKey.count(key)) {
        json made = json::object();
        if (req.is_multipart_form_data()) {
          for (const auto& [name, part] : req.files) made[name] = part.content;
        } else {
          made = json::parse(req.body);
        }
        made["id"] = 910 + static_cast<int>(billOfKey.size());
        made["status"] = "pending";
        made["amount_due"] = made["total_amount"];
        bills[made["id"].get<int>()] = made;
        billOfKey[key] = made["id"].get<int>();
      }
      answer(res, 201, bills[billOfKey[key]]);
    });
    server.get(R"(/api/purchases/invoices/(\d+)/)", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard guard(lock);
      const int id = std::stoi(req.matches[1]);
      if (!bills.count(id)) return answer(res, 404, {{"detail", "Not found."}});
      answer(res, 200, bills[id]);
    });
    server.get("/api/purchases/invoices/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard guard(lock);
      json results = json::array();
      for (const auto& [id, row] : bills) {
        if (!req.has_param("search") || req.get_param_value("search") == row.value("invoice_number", "")) results.push_back(row);
      }
      answer(res, 200, {{"count", results.size()}, {"next", nullptr}, {"results", results}});
    });
    server.post("/api/purchases/payments/", [this](const httplib::Request& req, httplib::Response& res) {
      if (gatewayFailures > 0) {
        --gatewayFailures;
        return answer(res, 503, {{"detail", "The payments service is busy."}});
      }
      std::lock_guard guard(lock);
      if (conflicts > 0) {
        // Paid in part on another device just before: this payment is refused as a conflict.
        --conflicts;
        json& paid = bills[json::parse(req.body)["invoice_id"].get<int>()];
        paid["amount_paid"] = 30.0;
        paid["amount_due"] = paid["total_amount"].get<double>() - 30.0;
        paid["status"] = "partial";
        return answer(res, 409, {{"detail", "This bill was paid on another device."}});
      }
      const std::string key = req.get_header_value("X-Idempotency-Key");
      if (!paymentOfKey.count(key)) {
        json made = json::parse(req.body);
        const int id = 700 + static_cast<int>(payments.size());
        made["id"] = id;
        made["payment_number"] = "PAY-" + std::to_string(id);
        if (made.contains("invoice_id")) {
          json& paid = bills[made["invoice_id"].get<int>()];
          made["invoice"] = made["invoice_id"];
          paid["amount_paid"] = paid["amount_paid"].get<double>() + made["amount"].get<double>();
          paid["amount_due"] = paid["total_amount"].get<double>() - paid["amount_paid"].get<double>();
          paid["status"] = paid["amount_due"].get<double>() <= 0.005 ? "paid" : "partial";
        }
        payments.push_back(made);
        paymentOfKey[key] = payments.size() - 1;
      }
      answer(res, 201, payments[paymentOfKey[key]]);
    });
    server.get("/api/purchases/payments/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard guard(lock);
      json results = json::array();
      for (const auto& payment : payments) {
        if (!req.has_param("invoice") || payment.value("invoice", json()).dump() == req.get_param_value("invoice")) results.push_back(payment);
      }
      answer(res, 200, {{"count", results.size()}, {"next", nullptr}, {"results", results}});
    });
    // Receipt 40 owes 120.50 less what was paid against it.
    server.get("/api/purchases/payments/receipt-balance/", [this](const httplib::Request&, httplib::Response& res) {
      if (balanceFailures > 0) {
        --balanceFailures;
        return answer(res, 503, {{"detail", "Service unavailable"}});
      }
      std::lock_guard guard(lock);
      double balance = 120.50;
      for (const auto& payment : payments) {
        if (payment.value("receipt_id", 0) == 40) balance -= payment["amount"].get<double>();
      }
      answer(res, 200, {{"receipt_number", "GRN-40"}, {"supplier", "Acme Ltd"}, {"balance", fmt::format("{:.2f}", balance)}});
    });
    server.get("/api/workflows/instances/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    });
    server.get("/api/workflows/instances/summary/", [](const httplib::Request&, httplib::Response& res) { answer(res, 200, json::object()); });
    // Writes go through a line that can lose an answer; reads pass.
    losing = std::make_shared<testsupport::LosingTransport>(transport);
    ApiService::reset(losing);
    ApiEndpoints::setBaseUrl(server.url());
    tester.setWindowSize({1280, 1600});
    startRouter(billRoutes(), "/home");
  }
  ~SupplierBillScreensTest() override { endScreen(); }

  static json bill(int id, const char* number, const char* status, double due) {
    return {{"id", id}, {"invoice_number", number}, {"supplier", 3}, {"supplier_name", "Acme Ltd"}, {"purchase_order_number", "PO-0007"},
            {"invoice_date", "2026-12-01"}, {"due_date", "2027-01-31"}, {"subtotal", due}, {"tax_amount", 0}, {"total_amount", due},
            {"amount_paid", 0.0}, {"amount_due", due}, {"status", status}};
  }
  void open(const std::string& location) {
    appRouter->go("/home");
    async::spawn(appRouter->push(location), "push");
    tester.pump();
  }
  std::vector<std::string> keysOf(const std::string& path) {
    std::vector<std::string> keys;
    for (const auto& request : server.requestsTo(path)) {
      if (request.method == "POST") keys.push_back(request.header("X-Idempotency-Key"));
    }
    return keys;
  }
  // The body of the first POST to `path` (reads of the same path may reach the server before it).
  json firstPostBody(const std::string& path) {
    for (const auto& request : server.requestsTo(path)) {
      if (request.method == "POST") return json::parse(request.body);
    }
    return json();
  }
  std::size_t paymentCount() {
    std::lock_guard guard(lock);
    return payments.size();
  }
  json paymentOnServer(std::size_t at) {
    std::lock_guard guard(lock);
    return payments.at(at);
  }
  json billOnServer(int id) {
    std::lock_guard guard(lock);
    return bills[id];
  }
  // A text field shows `text`.
  bool fieldHolds(const std::string& text) {
    for (const ui::Element* field : tester.findAll(find::type<ui::EditableText>())) {
      if (field->textContent() == text) return true;
    }
    return false;
  }
  // The payment of receipt 40, its amount filled with what the receipt still owes (read after the page).
  void openReceiptPayment() {
    open("/purchases/payments/create?receipt_id=40");
    ASSERT_TRUE(waitFor(find::text("GRN-40 · Acme Ltd"))) << shownTexts();
    ASSERT_TRUE(pumpUntil([&] { return fieldHolds("120.50"); })) << shownTexts();
  }
  void tap(const std::string& key) {
    ASSERT_TRUE(waitFor(find::key(key))) << key << "\n" << shownTexts();
    tester.tap(find::key(key));
  }

  std::shared_ptr<testsupport::LosingTransport> losing;
  std::atomic<int> gatewayFailures = 0;
  std::atomic<int> billFailures = 0;
  std::atomic<int> balanceFailures = 0;  // receipt balance reads answered with a 503 before the others
  int conflicts = 0;  // payments refused as a conflict before the others (under `lock`)
  std::mutex lock;
  std::map<int, json> bills;
  std::map<std::string, int> billOfKey;
  std::vector<json> payments;
  std::map<std::string, std::size_t> paymentOfKey;
  json draftLines = json::array({{{"product_name", "Tea 500g"}, {"ordered", 10}, {"received", 10}, {"unit_cost", 50}, {"value", 500}}});
};

TEST_F(SupplierBillScreensTest, ABillWithinTheToleranceMatchesAndIsRecordedOnceWhenItsFirstAnswerIsLost) {
  open("/purchases/invoices/create?purchase_order_id=7");
  ASSERT_TRUE(waitFor(find::text("Still to bill"))) << shownTexts();
  // The draft's amounts are written in: 500 to bill, 500 entered.
  EXPECT_TRUE(tester.exists(find::text("Matches the goods received.")));
  tester.enterText(find::key("bill-subtotal").first(), "436.02");
  EXPECT_TRUE(tester.exists(find::text("Matches the goods received.")));  // 504.99 of 500
  tap("bill-record");
  ASSERT_TRUE(waitFor(find::text("Enter the invoice number")));
  EXPECT_TRUE(server.requestsTo("/api/purchases/invoices/").empty());

  tester.enterText(find::key("bill-number").first(), " INV-77 ");
  losing->losesNext = 1;
  tap("bill-record");
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key("bill-save-error"))))
      << shownTexts();
  tap("bill-record");
  ASSERT_TRUE(waitFor(find::text("Invoice Details"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("INV-77"))) << shownTexts();

  // One bill, sent once under the form's key and found by its number afterwards.
  const auto keys = keysOf("/api/purchases/invoices/");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].rfind("supplier-bill-", 0), 0u);
  EXPECT_EQ(billOfKey.size(), 1u);
  const json sent = firstPostBody("/api/purchases/invoices/");
  EXPECT_EQ(sent["purchase_order"], 7);
  EXPECT_EQ(sent["goods_receipt"], 40);  // the receipt the draft named goes too
  EXPECT_EQ(sent["supplier"], 3);
  EXPECT_EQ(sent["invoice_number"], "INV-77");
  EXPECT_EQ(sent["subtotal"], "436.02");
  EXPECT_EQ(sent["tax_amount"], "68.97");
  EXPECT_EQ(sent["total_amount"], "504.99");
  EXPECT_EQ(sent["due_date"], "2026-12-31");
  EXPECT_EQ(sent["reference"], "");
}

// A bill answered with a 503 may have been recorded: the form says so rather than the server's text, keeps
// what was typed, and the same bill recorded again goes under the first attempt's key.
TEST_F(SupplierBillScreensTest, ABillAnsweredWithAServerFailureSaysItMayHaveBeenRecordedAndGoesAgainUnderItsKey) {
  open("/purchases/invoices/create?purchase_order_id=7");
  ASSERT_TRUE(waitFor(find::text("Still to bill"))) << shownTexts();
  tester.enterText(find::key("bill-number").first(), "INV-78");
  billFailures = 1;
  tap("bill-record");
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key("bill-save-error"))))
      << shownTexts();
  EXPECT_FALSE(tester.exists(find::textContaining("Service unavailable")));
  EXPECT_TRUE(fieldHolds("INV-78"));
  tap("bill-record");
  ASSERT_TRUE(waitFor(find::text("Invoice Details"))) << shownTexts();
  const auto keys = keysOf("/api/purchases/invoices/");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_FALSE(keys[0].empty());
  EXPECT_EQ(keys[1], keys[0]);
}

// Where the business writes "1 234,5", a part-received line says so in its quantities.
TEST_F(SupplierBillScreensTest, WhatWasReceivedIsWrittenWithTheBusinesssSeparators) {
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  {
    std::lock_guard guard(lock);
    draftLines = json::array({{{"product_name", "Sugar (kg)"}, {"ordered", 12.5}, {"received", 10}, {"unit_cost", 50}, {"value", 500}}});
  }
  open("/purchases/invoices/create?purchase_order_id=7");
  ASSERT_TRUE(waitFor(find::text("Still to bill"))) << shownTexts();
  tester.tap(find::key("bill-received-lines").first());
  EXPECT_TRUE(waitFor(find::text("Sugar (kg)  (10 of 12,50 × " + PriceFormatter::format(50) + ")"))) << shownTexts();
}

TEST_F(SupplierBillScreensTest, ABillOverWhatIsLeftAsksFirstAndTheChooserLeadsToTheDraft) {
  server.get("/api/purchases/invoices/billable/", [](const httplib::Request&, httplib::Response& res) {
    answer(res, 200, json::array({{{"kind", "purchase_order"}, {"id", 7}, {"number", "PO-0007"}, {"supplier_name", "Acme Ltd"}, {"remaining", 500}},
                                  {{"kind", "goods_receipt"}, {"id", 41}, {"number", "GRN-41"}, {"supplier_name", "Bolt Traders"}, {"remaining", 20}}}));
  });
  open("/purchases/invoices/create");
  ASSERT_TRUE(waitFor(find::text("What is this bill for?"))) << shownTexts();
  tester.enterText(find::key("bill-delivery-search").first(), "  BOLT ");
  EXPECT_FALSE(tester.exists(find::key("bill-delivery-7")));
  tester.enterText(find::key("bill-delivery-search").first(), "   ");
  tap("bill-delivery-7");
  ASSERT_TRUE(waitFor(find::text("Still to bill"))) << shownTexts();
  EXPECT_EQ(server.requestsTo("/api/purchases/invoices/draft/").back().param("purchase_order"), "7");

  tester.enterText(find::key("bill-number").first(), "INV-78");
  tester.enterText(find::key("bill-subtotal").first(), "436.04");  // 505.01 of 500
  ASSERT_TRUE(tester.exists(find::text(PriceFormatter::format(5.01) + " more than the goods received and not yet billed (" +
                                       PriceFormatter::format(500) + "). Check prices and quantities with the supplier.")));
  tap("bill-record");
  tap("bill-over-back");
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(keysOf("/api/purchases/invoices/").empty());
  tap("bill-record");
  tap("bill-over-record");
  ASSERT_TRUE(waitFor(find::text("Invoice Details"))) << shownTexts();
  EXPECT_EQ(keysOf("/api/purchases/invoices/").size(), 1u);
}

TEST_F(SupplierBillScreensTest, AScanOver10MBIsRefusedBeforeItIsReadAndOneWithinGoesWithTheBill) {
  const std::string big = (folder.path() / "big.pdf").string();
  const std::string scan = (folder.path() / "bill.pdf").string();
  std::ofstream(big, std::ios::binary) << std::string(10 * 1024 * 1024 + 1, 'a');
  std::ofstream(scan, std::ios::binary) << "%PDF-1.4 bill";
  std::vector<json> dialogs;
  std::string picked = big;
  engine::ChannelRegistry::instance().registerHandler("tavrin/file_selector", [&](const std::string&, const json& arguments) -> async::Task<json> {
    dialogs.push_back(arguments);
    co_return json(picked);
  });
  open("/purchases/invoices/create?goods_receipt_id=40");
  ASSERT_TRUE(waitFor(find::text("Still to bill"))) << shownTexts();
  tap("bill-attach");
  ASSERT_TRUE(waitFor(find::text("That file is over 10 MB."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Attach the bill (photo or PDF)")));
  ASSERT_FALSE(dialogs.empty());
  EXPECT_NE(dialogs[0].dump().find("Bill (photo or PDF)"), std::string::npos);
  EXPECT_NE(dialogs[0].dump().find("heic"), std::string::npos);

  picked = scan;
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("That file is over 10 MB.")); }));
  tap("bill-attach");
  ASSERT_TRUE(waitFor(find::text("bill.pdf"))) << shownTexts();
  tester.enterText(find::key("bill-number").first(), "INV-79");
  tap("bill-record");
  ASSERT_TRUE(waitFor(find::text("Invoice Details"))) << shownTexts();
  engine::ChannelRegistry::instance().unregisterHandler("tavrin/file_selector");
  const auto sent = server.requestsTo("/api/purchases/invoices/");
  ASSERT_EQ(sent.size(), 1u);
  std::map<std::string, std::string> parts;
  for (const auto& part : sent[0].files) parts[part.name] = part.content;
  EXPECT_EQ(parts["invoice_document"], "%PDF-1.4 bill");
  EXPECT_EQ(parts["purchase_order"], "7");
  EXPECT_EQ(parts["goods_receipt"], "40");
  EXPECT_EQ(parts["total_amount"], "500.00");
}

TEST_F(SupplierBillScreensTest, TwoPaymentsTakeABillFromPartialToPaidAndItsPageShowsBoth) {
  open("/purchases/invoices/900");
  ASSERT_TRUE(waitFor(find::key("bill-pay"))) << shownTexts();
  tap("bill-pay");
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("bill-pay-amount")) && fieldHolds("100.00"); }))
      << shownTexts();
  tester.enterText(find::key("bill-pay-amount").first(), "6O");  // a letter O: refused, the amount stays
  EXPECT_TRUE(fieldHolds("100.00"));
  tester.enterText(find::key("bill-pay-amount").first(), "100.01");
  tap("bill-pay-submit");
  ASSERT_TRUE(waitFor(find::text("Amount cannot exceed " + PriceFormatter::format(100))));
  tester.enterText(find::key("bill-pay-amount").first(), "60");
  tap("bill-pay-submit");
  ASSERT_TRUE(waitFor(find::text("Payment recorded successfully"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return billOnServer(900)["status"] == "partial"; }));
  ASSERT_TRUE(waitFor(find::text("PARTIALLY PAID"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Payment recorded successfully")); }));  // off the bar

  tap("bill-pay");
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("bill-pay-amount")) && fieldHolds("40.00"); }))
      << shownTexts();
  tap("bill-pay-submit");
  ASSERT_TRUE(waitFor(find::text("PAID"))) << shownTexts();
  EXPECT_EQ(billOnServer(900)["status"], "paid");
  EXPECT_FALSE(tester.exists(find::key("bill-actions")));  // nothing is due
  tester.tap(find::text("Payments"));
  ASSERT_TRUE(waitFor(find::text("PAY-700"))) << shownTexts();
  EXPECT_TRUE(waitFor(find::text("PAY-701"))) << shownTexts();
  const auto keys = keysOf("/api/purchases/payments/");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_NE(keys[0], keys[1]);  // two payments, two keys
}

// A payment answered with a 503 may have been recorded: the dialog says so inside itself, keeps the amount
// and the key, and the bill is read again; sent again it goes under the same key and is recorded once.
TEST_F(SupplierBillScreensTest, APaymentThatFailedOnTheServerIsSaidInItsDialogAndGoesAgainUnderItsKey) {
  open("/purchases/invoices/902");
  gatewayFailures = 1;
  tap("bill-pay");
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("bill-pay-amount")) && fieldHolds("80.00"); })) << shownTexts();
  const std::size_t readsBefore = server.requestsTo("/api/purchases/invoices/902/").size();
  tap("bill-pay-submit");
  ASSERT_TRUE(waitFor(find::key("bill-pay-failure"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("It may have been recorded - check the list before trying again").inside(find::key("bill-pay-failure"))))
      << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("bill-pay-submit"))) << "the dialog stays";
  EXPECT_EQ(typedIn("bill-pay-amount"), "80.00");
  ASSERT_TRUE(pumpUntil([&] { return server.requestsTo("/api/purchases/invoices/902/").size() > readsBefore; })) << "the bill read again";
  tap("bill-pay-submit");
  ASSERT_TRUE(waitFor(find::text("Payment recorded successfully"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("bill-pay-submit")); })) << "closed once recorded";
  std::vector<testsupport::RecordedRequest> sent;
  for (auto& request : server.requestsTo("/api/purchases/payments/")) {
    if (request.method == "POST") sent.push_back(std::move(request));
  }
  ASSERT_EQ(sent.size(), 2u);
  for (const auto& request : sent) EXPECT_FALSE(request.header("X-Idempotency-Key").empty());
  EXPECT_EQ(sent[0].header("X-Idempotency-Key"), sent[1].header("X-Idempotency-Key"));  // the same payment sent again
  EXPECT_EQ(json::parse(sent[0].body)["amount"], json::parse(sent[1].body)["amount"]);
  EXPECT_EQ(paymentCount(), 1u);
}

// A payment refused as a conflict (the bill was paid in part on another device meanwhile): the refusal inside
// the dialog, which keeps the amount, and the bill read again from the server.
TEST_F(SupplierBillScreensTest, APaymentRefusedAsAConflictReadsTheBillAgain) {
  open("/purchases/invoices/902");
  {
    std::lock_guard guard(lock);
    conflicts = 1;
  }
  tap("bill-pay");
  ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("bill-pay-amount")) && fieldHolds("80.00"); })) << shownTexts();
  const std::size_t readsBefore = server.requestsTo("/api/purchases/invoices/902/").size();
  tap("bill-pay-submit");
  ASSERT_TRUE(waitFor(find::textContaining("This bill was paid on another device.").inside(find::key("bill-pay-failure")))) << shownTexts();
  EXPECT_EQ(typedIn("bill-pay-amount"), "80.00");
  EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/purchases/invoices/902/").size() > readsBefore; }))
      << "the bill was not read again after the conflict";
  EXPECT_EQ(paymentCount(), 0u);
}

// On the payment screen too, a payment refused as a conflict says the refusal and reads the bill again, so
// that it shows what is due now; what was typed stays.
TEST_F(SupplierBillScreensTest, APaymentRefusedAsAConflictOnThePaymentScreenReadsTheBillAgain) {
  open("/purchases/payments/create?invoice_id=902");
  ASSERT_TRUE(waitFor(find::key("payment-invoice-summary"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return fieldHolds("80.00"); })) << shownTexts();
  {
    std::lock_guard guard(lock);
    conflicts = 1;
  }
  const auto reads = requestsAfter([&] { return server.requestsTo("/api/purchases/invoices/902/").size(); },
                                   [&] { tester.tap(find::key("payment-save")); });
  ASSERT_TRUE(reads.has_value());
  EXPECT_GE(*reads, 1u) << "the bill was not read again after the conflict";
  EXPECT_TRUE(tester.exists(find::text("This bill was paid on another device."))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text(PriceFormatter::format(50)).inside(find::key("payment-invoice-summary")))) << shownTexts();
  EXPECT_TRUE(fieldHolds("80.00"));
  EXPECT_EQ(paymentCount(), 0u);
}

// A receipt payment that failed on the server (a 503 that recorded nothing): the balance read again still
// owes it, so the page keeps the payment and its key; sent again, its answer lost after the server recorded
// it, the balance read back against what was due before the first attempt shows it, and the page leaves.
TEST_F(SupplierBillScreensTest, AReceiptPaymentOfUnknownOutcomeIsKeptUntilTheBalanceReadBackShowsIt) {
  ASSERT_NO_FATAL_FAILURE(openReceiptPayment());
  const auto balanceReads = [&] { return server.requestsTo("/api/purchases/payments/receipt-balance/").size(); };
  gatewayFailures = 1;
  const auto reads = requestsAfter(balanceReads, [&] { tester.tap(find::key("payment-save")); });
  ASSERT_TRUE(reads.has_value());
  EXPECT_GE(*reads, 1u) << "the balance was not read again after the 503";
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_TRUE(fieldHolds("120.50")) << "what was typed stays";
  EXPECT_TRUE(tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()).empty());
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("It may have been recorded - check the list before trying again")); }));
  losing->losesNext = 1;
  tap("payment-save");
  ASSERT_TRUE(waitFor(find::text("Payment recorded successfully"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("receipt 40"))) << shownTexts();
  const auto keys = keysOf("/api/purchases/payments/");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], keys[1]);
  EXPECT_EQ(paymentCount(), 1u);
  EXPECT_EQ(firstPostBody("/api/purchases/payments/")["receipt_id"], 40);
}

TEST_F(SupplierBillScreensTest, ADisputedBillCannotBePaid) {
  open("/purchases/invoices/901");
  ASSERT_TRUE(waitFor(find::text("Resolve Dispute First"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::key("bill-reopen")));
  EXPECT_FALSE(tester.exists(find::key("bill-pay")));

  // Preselected by its id on the payment screen, it is summarised and still refused.
  open("/purchases/payments/create?invoice_id=901");
  ASSERT_TRUE(waitFor(find::key("payment-invoice-summary"))) << shownTexts();
  tap("payment-save");
  ASSERT_TRUE(waitFor(find::text("Resolve the dispute first")));
  EXPECT_TRUE(keysOf("/api/purchases/payments/").empty());
}

TEST_F(SupplierBillScreensTest, APaymentWhoseAnswerIsLostIsQueuedUnderItsKeyAndRecordedOnce) {
  open("/purchases/payments/create?invoice_id=902");
  ASSERT_TRUE(waitFor(find::key("payment-invoice-summary"))) << shownTexts();
  EXPECT_TRUE(fieldHolds("80.00"));
  losing->losesNext = 1;
  tap("payment-save");
  ASSERT_TRUE(waitFor(find::text("Saved on this device. It will sync when you are back online."))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Invoice Details"))) << shownTexts();
  const auto queued = tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems());
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0]["id"], keysOf("/api/purchases/payments/").front());

  ConnectivityService::instance().markReachable();
  ASSERT_TRUE(pumpUntil([&] {
    if (!SyncService::instance().pushRunning()) async::spawn(SyncService::instance().syncPendingActions(), "push");
    return keysOf("/api/purchases/payments/").size() >= 2;
  }));
  ASSERT_TRUE(pumpUntil([&] { return !SyncService::instance().pushRunning(); }));
  const auto keys = keysOf("/api/purchases/payments/");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0], keys[1]);
  EXPECT_EQ(paymentCount(), 1u);
}

// A payment recorded whose answer does not come back (a 503 after the server recorded it, or on a receipt a
// time-out; a bill's payment whose answer timed out is queued instead): what is due read back shows it, so
// the bill's dialog, or the payment page, says it was recorded and closes rather than offering it again;
// nothing more is sent, under any key.
struct FoundPaymentCase {
  const char* name;
  bool onReceipt;  // the payment page of receipt 40, else the dialog of bill 902
  testsupport::UnknownOutcome outcome;
};

TEST_F(SupplierBillScreensTest, APaymentRecordedWhoseAnswerWasLostIsFoundOnWhatIsDueAndNotOfferedAgain) {
  const FoundPaymentCase cases[] = {{"the bill's dialog", false, testsupport::kUnknownOutcomes[1]},
                                    {"the receipt's payment page", true, testsupport::kUnknownOutcomes[0]},
                                    {"the receipt's payment page", true, testsupport::kUnknownOutcomes[1]}};
  for (const FoundPaymentCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ", " + c.outcome.name);
    {
      std::lock_guard guard(lock);
      payments.clear();
      paymentOfKey.clear();
      bills[902] = bill(902, "INV-902", "pending", 80);
    }
    const std::size_t sentBefore = keysOf("/api/purchases/payments/").size();
    if (c.onReceipt) {
      ASSERT_NO_FATAL_FAILURE(openReceiptPayment());
    } else {
      open("/purchases/invoices/902");
      tap("bill-pay");
      ASSERT_TRUE(pumpUntil([&] { return tester.exists(find::key("bill-pay-amount")) && fieldHolds("80.00"); })) << shownTexts();
    }
    losing.get()->*c.outcome.next = 1;
    tap(c.onReceipt ? "payment-save" : "bill-pay-submit");
    ASSERT_TRUE(waitFor(find::text("Payment recorded successfully"))) << shownTexts();
    if (c.onReceipt) {
      ASSERT_TRUE(waitFor(find::text("receipt 40"))) << shownTexts();
    } else {
      ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("bill-pay-submit")); })) << "closed once found";
      EXPECT_EQ(billOnServer(902)["status"], "paid");
    }
    EXPECT_FALSE(tester.exists(find::text("It may have been recorded - check the list before trying again")));
    EXPECT_EQ(keysOf("/api/purchases/payments/").size(), sentBefore + 1) << "found, it is not sent again";
    EXPECT_EQ(paymentCount(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("Payment recorded successfully")); }));  // off the bar
  }
}

// A payment whose answer timed out after the server recorded it, while the balance could not be read again,
// edited to another amount and saved: the receipt's balance read back shows the first, and the second is
// never sent under any key.
TEST_F(SupplierBillScreensTest, ATimedOutPaymentEditedToAnotherAmountNeverRecordsTheFirstAmountSilently) {
  ASSERT_NO_FATAL_FAILURE(openReceiptPayment());
  losing->losesNext = 1;
  balanceFailures = 1;
  tap("payment-save");
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  ConnectivityService::instance().markReachable();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("It may have been recorded - check the list before trying again")); }));  // off the bar
  tester.enterText(find::key("payment-amount").first(), "100");
  tap("payment-save");
  ASSERT_TRUE(waitFor(find::textContaining("The earlier payment of " + PriceFormatter::format(120.5) + " was recorded"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("receipt 40")));
  ASSERT_EQ(keysOf("/api/purchases/payments/").size(), 1u);
  ASSERT_EQ(paymentCount(), 1u);
  EXPECT_EQ(paymentOnServer(0)["amount"], 120.5);
  // The balance is read again: nothing is left to pay.
  ASSERT_TRUE(pumpUntil([&] { return fieldHolds("0.00"); })) << shownTexts();
}

// The same, when the first attempt failed on the server (a 503 whose result is unknown) and recorded
// nothing: the balance read back is unchanged, and the edited payment goes under a new key.
TEST_F(SupplierBillScreensTest, AnEditedPaymentGoesUnderANewKeyOnceTheFirstIsReadBackAsNotRecorded) {
  ASSERT_NO_FATAL_FAILURE(openReceiptPayment());
  gatewayFailures = 1;
  tap("payment-save");
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("It may have been recorded - check the list before trying again")); }));  // off the bar
  tester.enterText(find::key("payment-amount").first(), "100");
  tap("payment-save");
  ASSERT_TRUE(waitFor(find::text("receipt 40"))) << shownTexts();
  const auto keys = keysOf("/api/purchases/payments/");
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_NE(keys[0], keys[1]);
  ASSERT_EQ(paymentCount(), 1u);
  EXPECT_EQ(paymentOnServer(0)["amount"], 100);
  // On opening, twice after the 503 (the payment looked for, then the page's balance), and the read back.
  EXPECT_EQ(server.requestsTo("/api/purchases/payments/receipt-balance/").size(), 4u);
}

// A bill whose answer was lost, corrected and recorded again: the supplier's bills read back by its number
// hold the first, so the form says so and sends nothing more.
TEST_F(SupplierBillScreensTest, ABillChangedAfterItsAnswerWasLostIsReadBackByItsNumberFirst) {
  open("/purchases/invoices/create?purchase_order_id=7");
  ASSERT_TRUE(waitFor(find::text("Still to bill"))) << shownTexts();
  tester.enterText(find::key("bill-number").first(), "INV-78");
  losing->losesNext = 1;
  tap("bill-record");
  ASSERT_TRUE(waitFor(find::key("bill-save-error"))) << shownTexts();
  tester.enterText(find::key("bill-subtotal").first(), "430.00");
  tap("bill-record");
  ASSERT_TRUE(waitFor(find::textContaining("Invoice INV-78 was recorded before the connection dropped"))) << shownTexts();
  EXPECT_EQ(keysOf("/api/purchases/invoices/").size(), 1u);
  EXPECT_EQ(billOfKey.size(), 1u);
  const auto searches = server.requestsTo("/api/purchases/invoices/");
  EXPECT_TRUE(std::any_of(searches.begin(), searches.end(), [](const auto& request) {
    return request.method == "GET" && request.param("search") == std::optional<std::string>("INV-78");
  }));
}

// A bill whose answer was lost, pressed again while its scan cannot be read (nothing is sent), then
// corrected with the scan back: the first outcome is still unknown, so the supplier's bills are read back
// by its number first and no second bill is made.
TEST_F(SupplierBillScreensTest, ABillRefusedOnTheDeviceAfterALostAnswerIsStillReadBackBeforeItIsChanged) {
  const std::string scan = (folder.path() / "bill.pdf").string();
  std::ofstream(scan, std::ios::binary) << "%PDF-1.4 bill";
  engine::ChannelRegistry::instance().registerHandler("tavrin/file_selector", [&](const std::string&, const json&) -> async::Task<json> {
    co_return json(scan);
  });
  open("/purchases/invoices/create?purchase_order_id=7");
  ASSERT_TRUE(waitFor(find::text("Still to bill"))) << shownTexts();
  tap("bill-attach");
  ASSERT_TRUE(waitFor(find::text("bill.pdf"))) << shownTexts();
  tester.enterText(find::key("bill-number").first(), "INV-78");
  losing->losesNext = 1;
  tap("bill-record");
  ASSERT_TRUE(waitFor(find::key("bill-save-error"))) << shownTexts();
  std::filesystem::remove(scan);
  tap("bill-record");
  ASSERT_TRUE(waitFor(find::text("The attached file could not be read.").inside(find::key("bill-save-error")))) << shownTexts();
  std::ofstream(scan, std::ios::binary) << "%PDF-1.4 bill";
  tester.enterText(find::key("bill-subtotal").first(), "430.00");
  tap("bill-record");
  ASSERT_TRUE(waitFor(find::textContaining("Invoice INV-78 was recorded before the connection dropped"))) << shownTexts();
  engine::ChannelRegistry::instance().unregisterHandler("tavrin/file_selector");
  EXPECT_EQ(keysOf("/api/purchases/invoices/").size(), 1u);
  EXPECT_EQ(billOfKey.size(), 1u);
}

}  // namespace
