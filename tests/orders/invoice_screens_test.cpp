// The invoices list and one invoice on the headless tester against a loopback server that books payments
// by their client key: a payment whose answer was lost, saved again from a reopened dialog, is booked once
// and the list shows the new amount due; a settlement of two customers' invoices is refused and one that
// found stale amounts asks again; a failed list load shows its retry; a reversal needs its reason; a
// corrected invoice opens in place of the voided one; the e-invoicing retry flag and the server's reason.
// Also the list's local filters and the actions each invoice offers.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <regex>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/services/local_time.hpp"
#include "providers/modules/sales_provider.hpp"
#include "screens/orders/invoice_detail_screen.hpp"
#include "screens/orders/invoice_payments.hpp"
#include "screens/orders/invoices_list.hpp"
#include "support/loopback_screen_test.hpp"
#include "support/losing_transport.hpp"
#include "ui/controls.hpp"
#include "ui/keys.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using testsupport::answer;

json invoiceScreenJson(int id, const std::string& customer, double total, double due, const std::string& status = "sent",
                 int customerId = 5) {
  return {{"id", id},
          {"invoice_number", "INV-" + std::to_string(id)},
          {"order", id * 10},
          {"order_number", "ORD-" + std::to_string(id)},
          {"customer_name", customer},
          {"customer_id", customerId},
          {"invoice_date", "2026-12-01T10:00:00Z"},
          {"due_date", "2026-12-31T10:00:00Z"},
          {"subtotal", total},
          {"total_amount", total},
          {"amount_paid", total - due},
          {"amount_due", due},
          {"currency", "MWK"},
          {"status", status},
          {"void_blocker", ""},
          {"correction_draft", {{"lines", json::array()}}},
          {"payments", json::array()},
          {"items", json::array({{{"id", id * 100}, {"product_name", "Cement 50kg"}, {"quantity", 2}, {"unit_price", total / 2},
                                  {"total", total}}})}};
}

class InvoiceScreensTest : public LoopbackScreenTest {
 protected:
  InvoiceScreensTest() : LoopbackScreenTest({"view_invoice", "payments.add_payment", "orders.change_invoice", "orders.add_invoice"}) {
    for (const auto& [key, value] : testsupport::storedBusinessSession({"view_invoice", "payments.add_payment"}, true, true)) {
      keyring.entries[key] = value;
    }
    invoices[41] = invoiceScreenJson(41, "Chikondi Phiri", 100, 100);
    invoices[42] = invoiceScreenJson(42, "Chikondi Phiri", 50, 50);
    invoices[43] = invoiceScreenJson(43, "Tamara Banda", 80, 80, "sent", 6);
    const auto reply = [this](const httplib::Request& req, httplib::Response& res) {
      if (req.path == "/api/tenant-config/payment-methods/" && slowMethods) std::this_thread::sleep_for(std::chrono::milliseconds(300));
      std::lock_guard lock(mutex);
      if (req.path == "/api/orders/invoices/") {
        if (failLists > 0) {
          --failLists;
          return answer(res, 500, {{"detail", "Down for upkeep."}});
        }
        json results = json::array();
        for (auto it = invoices.rbegin(); it != invoices.rend(); ++it) results.push_back(it->second);
        return answer(res, 200, {{"count", results.size()}, {"next", nullptr}, {"results", results}});
      }
      if (req.path == "/api/tenant-config/integrations/") {
        json list = json::array();
        if (mraEnabled) {
          list.push_back({{"id", 1}, {"integration_type", "tax_authority"}, {"provider_key", "mra_eis"}, {"is_enabled", true}});
        }
        return answer(res, 200, list);
      }
      if (req.path == "/api/tenant-config/payment-methods/") {
        return answer(res, 200, json::array({{{"id", 3}, {"name", "Till cash"}, {"method_type", "cash"}, {"is_active", true}}}));
      }
      if (req.path == "/api/orders/invoices/settle-outstanding/") {
        settlements.push_back(json::parse(req.body));
        return answer(res, 200, {{"ok", true}});
      }
      for (auto& [id, invoice] : invoices) {
        const std::string base = "/api/orders/invoices/" + std::to_string(id) + "/";
        if (req.path == base && staleReads > 0) {  // read from a copy that has not caught up with the last payment
          --staleReads;
          json before = invoice;
          const json last = before["payments"].back();
          before["payments"].erase(before["payments"].size() - 1);
          before["amount_due"] = before["amount_due"].get<double>() + last["amount"].get<double>();
          before["amount_paid"] = before["amount_paid"].get<double>() - last["amount"].get<double>();
          return answer(res, 200, before);
        }
        if (req.path == base) return answer(res, 200, invoice);
        if (req.path == base + "mark_as_paid/") {
          const json body = json::parse(req.body);
          const std::string key = body.value("client_key", "");
          if (paidElsewhere > 0) {  // another device booked a payment first
            invoice["amount_due"] = invoice["amount_due"].get<double>() - paidElsewhere;
            invoice["amount_paid"] = invoice["amount_paid"].get<double>() + paidElsewhere;
            paidElsewhere = 0;
            return answer(res, 409, {{"detail", "Another device changed this invoice."}});
          }
          // The server books a payment once per client key.
          if (bookedKeys.insert(key).second) {
            const double amount = std::stod(body.value("amount", "0"));
            invoice["amount_due"] = invoice["amount_due"].get<double>() - amount;
            invoice["amount_paid"] = invoice["amount_paid"].get<double>() + amount;
            invoice["payments"].push_back({{"id", 900 + static_cast<int>(bookedKeys.size())}, {"amount", amount}, {"status", "completed"},
                                           {"paid_on", body.value("paid_on", "")}});
          }
          return answer(res, 200, invoice);
        }
        if (req.path.starts_with(base + "payments/") && req.path.ends_with("/reverse/")) {
          if (failReversals > 0) {
            --failReversals;
            return answer(res, 503, {{"detail", "Down for upkeep."}});
          }
          for (auto& payment : invoice["payments"]) payment["status"] = "reversed";
          return answer(res, 200, invoice);
        }
        if (req.path == base + "void/") {
          const int status = voidAnswers.empty() ? 200 : voidAnswers.front();
          if (!voidAnswers.empty()) voidAnswers.erase(voidAnswers.begin());
          if (status == 400) return answer(res, 400, {{"detail", "The period of this invoice is closed."}});
          if (status == 409) return answer(res, 409, {{"detail", "Another device changed this invoice."}});
          if (status != 200) return answer(res, status, {{"detail", "Down for upkeep."}});
          invoice["status"] = "cancelled";
          return answer(res, 200, invoice);
        }
        if (req.path == base + "submit-mra-eis/") {
          if (failSubmissions > 0) {
            --failSubmissions;
            return answer(res, 503, {{"detail", "Down for upkeep."}});
          }
          json failed = invoice;
          failed["mra_eis_status"] = "failed";
          failed["mra_eis_last_error"] = "TPIN not registered";
          return answer(res, 200, {{"invoice", failed}});
        }
      }
      return answer(res, 404, {{"detail", "Not found."}});
    };
    server.get(".*", reply);
    server.post(".*", reply);
    losing = std::make_shared<testsupport::LosingTransport>(transport);
    ApiService::reset(losing);
    ApiEndpoints::setBaseUrl(server.url());
  }
  ~InvoiceScreensTest() override { endScreen(); }

  void open(const std::string& location) {
    startRouter({{.path = "/sales/invoices",
                  .builder = [](const router::RouteState&) -> ui::Node { return ui::view<InvoicesList>(InvoicesListProps{}); }},
                 {.path = "/sales/customer-credit",
                  .builder = [](const router::RouteState&) -> ui::Node {
                    return ui::view<InvoicesList>(InvoicesListProps{.status = std::string("unpaid")});
                  }},
                 {.path = "/sales/invoices/:id",
                  .builder = [](const router::RouteState& s) -> ui::Node {
                    return ui::view<InvoiceDetailScreen>(InvoiceDetailProps{.invoiceId = std::stoll(s.param("id"))});
                  }}},
                location == "/sales/customer-credit" ? location : "/sales/invoices");
    tester.setWindowSize({1280, 1400});
    if (location.starts_with("/sales/invoices/")) {
      ASSERT_TRUE(waitFor(find::text("INV-41"))) << shownTexts();
      async::spawn(appRouter->push(location), "invoice");
    }
  }
  void press(const ui::testing::Finder& finder) {
    tester.tap(finder);
    pumpFor(std::chrono::milliseconds(50));
  }
  // The settlement dialog of invoices 41 and 42, ticked in the list.
  void settleChikondisInvoices() {
    open("/sales/invoices");
    ASSERT_TRUE(waitFor(find::key("invoice-tick-42"))) << shownTexts();
    press(find::key("invoice-tick-41"));
    press(find::key("invoice-tick-42"));
    press(find::key("invoices-pay-selected"));
    ASSERT_TRUE(waitFor(find::key("settle-save"))) << shownTexts();
  }
  std::vector<testsupport::RecordedRequest> posts(const std::string& path) {
    std::vector<testsupport::RecordedRequest> matching;
    for (const auto& request : server.requestsTo(path)) {
      if (request.method == "POST") matching.push_back(request);
    }
    return matching;
  }

  std::mutex mutex;
  std::map<int, json> invoices;
  std::set<std::string> bookedKeys;
  std::vector<json> settlements;
  int failLists = 0;
  int staleReads = 0;  // the next reads of one invoice do not show its last payment yet
  int failReversals = 0;
  int failSubmissions = 0;  // fiscal submissions answered with a 503 before the others
  double paidElsewhere = 0;  // paid on another device just before the next payment: it answers 409
  std::vector<int> voidAnswers;  // the statuses the next reversals of an invoice are answered with
  bool mraEnabled = false;
  std::atomic<bool> slowMethods = false;  // the business's payment methods answer after a while
  std::shared_ptr<testsupport::LosingTransport> losing;
};

TEST_F(InvoiceScreensTest, APaymentWhoseAnswerWasLostIsBookedOnceFromAReopenedDialog) {
  open("/sales/invoices/41");
  ASSERT_TRUE(waitFor(find::text("Record payment"))) << shownTexts();

  press(find::text("Record payment"));
  ASSERT_TRUE(waitFor(find::key("invoice-payment-amount"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Record payment - INV-41")));
  // The dialog opens with the amount focused, ready for typing.
  pumpFor(std::chrono::milliseconds(50));
  const ui::Element& amountField = tester.one(find::type<ui::EditableText>().inside(find::key("invoice-payment-amount")));
  EXPECT_EQ(static_cast<const ui::Element*>(tester.focusedField()), &amountField) << "the amount is not focused at open";
  tester.enterText(find::key("invoice-payment-amount"), "1,040.00");
  ASSERT_TRUE(waitFor(find::text("More than is owed")));
  tester.enterText(find::key("invoice-payment-amount"), "40");
  pumpFor(std::chrono::milliseconds(50));
  losing->losesNext = 1;  // the server books it; the answer never arrives
  {
    std::lock_guard lock(mutex);
    staleReads = 2;  // and the invoice, read again by the page and the dialog, does not show it yet
  }
  const std::size_t reads = server.requestsTo("/api/orders/invoices/41/").size();
  press(find::key("invoice-payment-save"));
  ASSERT_TRUE(pumpUntil([&] { return posts("/api/orders/invoices/41/mark_as_paid/").size() == 1; }));
  // The dialog stays open after the failure and says inside itself (the page's messages lie under it) that
  // the payment may have been booked; the invoice behind is read again. The user gives up and comes back
  // later.
  const auto saveEnded = [&] { return static_cast<bool>(tester.one(find::key("invoice-payment-cancel")).node().as<ui::Button>().onPressed); };
  ASSERT_TRUE(tester.pumpUntil(saveEnded, std::chrono::milliseconds(16), 2000)) << shownTexts();
  ASSERT_TRUE(waitFor(find::textContaining("may have been recorded").inside(find::key("invoice-payment-error")))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/orders/invoices/41/").size() > reads; })) << "the invoice was not read again";
  ASSERT_TRUE(tester.exists(find::key("invoice-payment-amount")));
  press(find::key("invoice-payment-cancel"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("invoice-payment-amount")); })) << shownTexts();

  press(find::text("Record payment"));
  ASSERT_TRUE(waitFor(find::key("invoice-payment-amount")));
  tester.enterText(find::key("invoice-payment-amount"), "40");
  pumpFor(std::chrono::milliseconds(50));
  // Enter in the amount records it as the button does, once however often it is pressed.
  tester.sendKey(ui::keys::enter);
  tester.sendKey(ui::keys::enter);
  ASSERT_TRUE(waitFor(find::text("Payment recorded"))) << shownTexts();

  const auto sent = posts("/api/orders/invoices/41/mark_as_paid/");
  ASSERT_EQ(sent.size(), 2u);
  const json first = json::parse(sent[0].body);
  const json second = json::parse(sent[1].body);
  EXPECT_EQ(first.value("client_key", ""), second.value("client_key", ""));
  EXPECT_FALSE(first.value("client_key", "").empty());
  EXPECT_EQ(sent[0].header("X-Idempotency-Key"), first.value("client_key", ""));
  EXPECT_EQ(sent[1].header("X-Idempotency-Key"), first.value("client_key", ""));
  EXPECT_EQ(second["amount"], "40.00");
  EXPECT_EQ(second["payment_method"], "cash");
  EXPECT_EQ(second["payment_method_config_id"], 3);
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(bookedKeys.size(), 1u);
    EXPECT_DOUBLE_EQ(invoices[41]["amount_due"].get<double>(), 60.0);
  }

  // Back on the list the invoice owes what is left.
  ASSERT_TRUE(appRouter->pop());
  ASSERT_TRUE(waitFor(find::text("Due Amount: MK 60.00"))) << shownTexts();
}

// A payment the server booked whose answer was lost, or answered with a 503: the invoice read again lists it,
// so the dialog closes as recorded rather than offering it again.
TEST_F(InvoiceScreensTest, APaymentBookedWhoseAnswerWasLostIsFoundOnTheInvoiceReadAgain) {
  open("/sales/invoices/41");
  double due = 100;
  for (const auto& outcome : {testsupport::kUnknownOutcomes[0], testsupport::kUnknownOutcomes[1]}) {
    SCOPED_TRACE(outcome.name);
    ASSERT_TRUE(waitFor(find::text("Record payment"))) << shownTexts();
    press(find::text("Record payment"));
    ASSERT_TRUE(waitFor(find::key("invoice-payment-amount"))) << shownTexts();
    tester.enterText(find::key("invoice-payment-amount"), "30");
    pumpFor(std::chrono::milliseconds(50));
    losing.get()->*outcome.next = 1;
    const std::size_t sent = posts("/api/orders/invoices/41/mark_as_paid/").size();
    press(find::key("invoice-payment-save"));
    ASSERT_TRUE(waitFor(find::text("Payment recorded"))) << shownTexts();
    ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("invoice-payment-amount")); })) << "closed once found";
    EXPECT_EQ(posts("/api/orders/invoices/41/mark_as_paid/").size(), sent + 1) << "found, it is not sent again";
    due -= 30;
    std::lock_guard lock(mutex);
    EXPECT_DOUBLE_EQ(invoices[41]["amount_due"].get<double>(), due) << "booked once";
  }
  std::lock_guard lock(mutex);
  EXPECT_EQ(bookedKeys.size(), 2u);
}

// A payment refused because another device paid the invoice meanwhile (a 409) leaves its dialog open on what
// was typed, now saying what is owed as the server holds it and checking the amount against that.
TEST_F(InvoiceScreensTest, APaymentRefusedBecauseAnotherDevicePaidMeanwhileShowsWhatIsOwedNow) {
  {
    std::lock_guard lock(mutex);
    paidElsewhere = 30;
  }
  open("/sales/invoices/41");
  ASSERT_TRUE(waitFor(find::text("Record payment"))) << shownTexts();
  press(find::text("Record payment"));
  ASSERT_TRUE(waitFor(find::key("invoice-payment-amount"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Chikondi Phiri owes MK 100.00 of MK 100.00."))) << shownTexts();
  tester.enterText(find::key("invoice-payment-amount"), "80");
  pumpFor(std::chrono::milliseconds(50));
  press(find::key("invoice-payment-save"));
  ASSERT_TRUE(waitFor(find::textContaining("Another device changed this invoice.").inside(find::key("invoice-payment-error"))))
      << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Chikondi Phiri owes MK 70.00 of MK 100.00."))) << "the dialog still says what was owed: " << shownTexts();
  ASSERT_TRUE(waitFor(find::text("More than is owed"))) << shownTexts();
  EXPECT_EQ(tester.one(find::key("invoice-payment-amount")).node().as<ui::TextField>().controller->text(), "80");
  EXPECT_EQ(posts("/api/orders/invoices/41/mark_as_paid/").size(), 1u);
}

// "Record payment" pressed twice before its dialog shows (the business's payment methods are still being
// read) opens one dialog: a second would book the same payment again under a key of its own.
TEST_F(InvoiceScreensTest, RecordPaymentPressedTwiceOpensOneDialogAndBooksOnePayment) {
  open("/sales/invoices/41");
  ASSERT_TRUE(waitFor(find::text("Record payment"))) << shownTexts();
  slowMethods = true;
  tester.tap(find::text("Record payment"));
  tester.tap(find::text("Record payment"));
  ASSERT_TRUE(waitFor(find::key("invoice-payment-amount"))) << shownTexts();
  pumpFor(std::chrono::milliseconds(300));
  ASSERT_EQ(tester.count(find::key("invoice-payment-amount")), 1u) << "a second payment dialog opened";
  tester.enterText(find::key("invoice-payment-amount"), "40");
  pumpFor(std::chrono::milliseconds(50));
  press(find::key("invoice-payment-save"));
  ASSERT_TRUE(waitFor(find::text("Payment recorded"))) << shownTexts();
  pumpFor(std::chrono::milliseconds(300));
  EXPECT_FALSE(tester.exists(find::key("invoice-payment-amount"))) << "a payment dialog is still open";
  EXPECT_EQ(posts("/api/orders/invoices/41/mark_as_paid/").size(), 1u);
}

TEST_F(InvoiceScreensTest, ASettlementPaysOneCustomerWithTheAmountsDueNow) {
  open("/sales/invoices");
  ASSERT_TRUE(waitFor(find::key("invoice-tick-43"))) << shownTexts();

  // Two customers' invoices are refused before anything is asked of the server.
  press(find::key("invoice-tick-41"));
  press(find::key("invoice-tick-43"));
  ASSERT_TRUE(waitFor(find::text("Pay 2 selected")));
  press(find::key("invoices-pay-selected"));
  ASSERT_TRUE(waitFor(find::text("Choose invoices of one customer."))) << shownTexts();
  EXPECT_TRUE(posts("/api/orders/invoices/settle-outstanding/").empty());

  // One customer's: the server's amounts are read again before sending.
  press(find::key("invoice-tick-43"));
  press(find::key("invoice-tick-42"));
  {
    std::lock_guard lock(mutex);
    invoices[42]["amount_due"] = 20.0;  // paid in part elsewhere since the list was loaded
  }
  press(find::key("invoices-pay-selected"));
  ASSERT_TRUE(waitFor(find::text("Pay 2 invoices"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Chikondi Phiri · MK 150.00")));
  press(find::key("settle-save"));
  ASSERT_TRUE(waitFor(find::key("settle-error"))) << shownTexts();
  EXPECT_TRUE(posts("/api/orders/invoices/settle-outstanding/").empty());
  EXPECT_TRUE(tester.exists(find::text("Chikondi Phiri · MK 120.00")));
  press(find::key("settle-save"));
  ASSERT_TRUE(waitFor(find::text("Invoice payments recorded."))) << shownTexts();

  const auto sent = posts("/api/orders/invoices/settle-outstanding/");
  ASSERT_EQ(sent.size(), 1u);
  const json body = json::parse(sent[0].body);
  EXPECT_EQ(body["invoices"], (json::array({{{"id", 41}, {"amount", "100.00"}}, {{"id", 42}, {"amount", "20.00"}}})));
  EXPECT_EQ(body["payment_method"], "cash");
  EXPECT_EQ(body["payment_method_config_id"], 3);
  EXPECT_EQ(sent[0].header("X-Idempotency-Key"), body["client_key"].get<std::string>());
  EXPECT_TRUE(std::regex_match(body["client_key"].get<std::string>(),
                               std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
  EXPECT_FALSE(tester.exists(find::key("invoices-selection")));
}

// A settlement whose outcome is unknown (a 503) keeps its dialog, says it may have been recorded and has the
// list read again; recorded again it goes under the same key.
TEST_F(InvoiceScreensTest, ASettlementWhoseOutcomeIsUnknownSaysItMayHaveBeenRecordedAndGoesAgainUnderItsKey) {
  ASSERT_NO_FATAL_FAILURE(settleChikondisInvoices());
  const std::size_t reads = server.requestsTo("/api/orders/invoices/").size();
  losing->failsNext = 1;
  press(find::key("settle-save"));
  ASSERT_TRUE(waitFor(find::textContaining("may have been recorded").inside(find::key("settle-error")))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/orders/invoices/").size() > reads; })) << "the list was not read again";
  press(find::key("settle-save"));
  ASSERT_TRUE(waitFor(find::text("Invoice payments recorded."))) << shownTexts();
  const auto sent = posts("/api/orders/invoices/settle-outstanding/");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(sent[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key"));
}

TEST_F(InvoiceScreensTest, ASettlementOfOneNameButTwoCustomersIsRefusedAfterTheReread) {
  {
    std::lock_guard lock(mutex);
    invoices[42]["customer_id"] = 9;  // another customer of the same name
  }
  ASSERT_NO_FATAL_FAILURE(settleChikondisInvoices());
  press(find::key("settle-save"));
  ASSERT_TRUE(waitFor(find::text("Choose invoices of one customer."))) << shownTexts();
  EXPECT_TRUE(posts("/api/orders/invoices/settle-outstanding/").empty());
}

TEST_F(InvoiceScreensTest, CustomerCreditAsksForReceivablesOnlyAndSearchesTheLoadedInvoices) {
  {
    std::lock_guard lock(mutex);
    invoices[44] = invoiceScreenJson(44, "Chikondi Phiri", 30, 30, "draft");
  }
  open("/sales/customer-credit");
  ASSERT_TRUE(waitFor(find::text("INV-43"))) << shownTexts();
  const auto reads = server.requestsTo("/api/orders/invoices/");
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(reads.back().param("receivables_only"), "true");
  EXPECT_EQ(reads.back().param("status"), std::nullopt);
  EXPECT_FALSE(tester.exists(find::text("INV-44")));  // a draft is not owed yet

  const std::size_t before = server.requestsTo("/api/orders/invoices/").size();
  tester.enterText(find::key("invoices-search"), "tamara");
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::text("INV-41")); })) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("INV-43")));
  EXPECT_EQ(server.requestsTo("/api/orders/invoices/").size(), before);
}

TEST_F(InvoiceScreensTest, EachInvoiceShowsTheStatusTheServerSent) {
  {
    std::lock_guard lock(mutex);
    invoices.clear();
    invoices[44] = invoiceScreenJson(44, "Grace Mwale", 8300, 3300, "partially_paid");
    invoices[45] = invoiceScreenJson(45, "Grace Mwale", 100, 100, "on_hold");
  }
  open("/sales/invoices");
  ASSERT_TRUE(waitFor(find::text("INV-45"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Partially paid")));
  EXPECT_TRUE(tester.exists(find::text("On hold")));
  EXPECT_FALSE(tester.exists(find::text("Draft")));
}

// A document the server sent without a due date names none, in the list and on its page; it is never
// "due" on the day it was read.
TEST_F(InvoiceScreensTest, ADocumentWithoutADueDateNamesNone) {
  {
    std::lock_guard lock(mutex);
    invoices.clear();
    invoices[44] = invoiceScreenJson(44, "Grace Mwale", 100, 100, "draft");
    invoices[44]["due_date"] = nullptr;
    invoices[45] = invoiceScreenJson(45, "Grace Mwale", 30, 0, "credit_note");
    invoices[45].erase("due_date");
  }
  open("/sales/invoices");
  ASSERT_TRUE(waitFor(find::text("INV-45"))) << shownTexts();
  ASSERT_TRUE(tester.exists(find::text("INV-44")));
  EXPECT_FALSE(tester.exists(find::textContaining("Due: "))) << shownTexts();
  async::spawn(appRouter->push("/sales/invoices/44"), "invoice");
  ASSERT_TRUE(waitFor(find::textContaining("Issued "))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::textContaining(" - due "))) << shownTexts();
}

TEST_F(InvoiceScreensTest, AFailedLoadShowsItsErrorWithARetry) {
  failLists = 1;
  open("/sales/invoices");
  ASSERT_TRUE(waitFor(find::key("invoices-retry"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("invoices-loading")));
  press(find::key("invoices-retry"));
  ASSERT_TRUE(waitFor(find::text("INV-41"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("invoices-retry")));
}

TEST_F(InvoiceScreensTest, APaymentIsReversedOnlyWithAReason) {
  {
    std::lock_guard lock(mutex);
    invoices[41]["payments"] = json::array({{{"id", 7}, {"amount", 40}, {"status", "completed"}, {"paid_on", "2026-12-02"}},
                                            {{"id", 8}, {"amount", 10}, {"status", "completed"}, {"completed_sale", true}}});
  }
  open("/sales/invoices/41");
  ASSERT_TRUE(waitFor(find::text("Payments"))) << shownTexts();
  press(find::text("Payments"));
  ASSERT_TRUE(waitFor(find::key("invoice-payment-menu-7"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("invoice-payment-menu-8")));  // part of a completed sale

  press(find::key("invoice-payment-menu-7"));
  ASSERT_TRUE(waitFor(find::text("Reverse this payment")));
  press(find::text("Reverse this payment"));
  ASSERT_TRUE(waitFor(find::key("reverse-payment-confirm"))) << shownTexts();
  tester.enterText(find::key("reverse-payment-reason"), "   ");
  press(find::key("reverse-payment-confirm"));
  pumpFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(posts("/api/orders/invoices/41/payments/7/reverse/").empty());
  press(find::key("reverse-payment-back"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("reverse-payment-reason")); })) << shownTexts();

  // The server fails on the first reversal without saying what became of it: the dialog stays with the
  // reason and says so inside itself, the page reads the invoice again, and the reversal pressed again is a
  // retry of the first, under its key and with its reason.
  {
    std::lock_guard lock(mutex);
    failReversals = 1;
  }
  const std::size_t reads = server.requestsTo("/api/orders/invoices/41/").size();
  press(find::key("invoice-payment-menu-7"));
  ASSERT_TRUE(waitFor(find::text("Reverse this payment")));
  press(find::text("Reverse this payment"));
  ASSERT_TRUE(waitFor(find::key("reverse-payment-reason")));
  tester.enterText(find::key("reverse-payment-reason"), " Cheque bounced ");
  press(find::key("reverse-payment-confirm"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again").inside(find::key("reverse-payment-failure"))))
      << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/orders/invoices/41/").size() > reads; })) << "the invoice was not read again";
  ASSERT_TRUE(tester.exists(find::key("reverse-payment-reason"))) << "the dialog closed over a reversal that may have been recorded";
  EXPECT_EQ(static_cast<ui::EditableElement&>(tester.one(find::type<ui::EditableText>().inside(find::key("reverse-payment-reason"))))
                .controller()
                .text(),
            " Cheque bounced ");
  press(find::key("reverse-payment-confirm"));
  ASSERT_TRUE(waitFor(find::text("Payment reversed"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("reverse-payment-reason")));
  const auto sent = posts("/api/orders/invoices/41/payments/7/reverse/");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(json::parse(sent[0].body), (json{{"reason", "Cheque bounced"}}));
  EXPECT_EQ(json::parse(sent[1].body), (json{{"reason", "Cheque bounced"}}));
  EXPECT_TRUE(sent[0].header("X-Idempotency-Key").starts_with("invoice-")) << sent[0].header("X-Idempotency-Key");
  EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key"));
}

// The list is read again after the new-invoice dialog made an invoice or may have made one (its save
// answered with an unknown outcome, then Cancel); a plain Cancel reads nothing.
TEST_F(InvoiceScreensTest, TheListIsReadAgainOnlyAfterTheNewInvoiceDialogMadeOrMayHaveMadeOne) {
  bool writes = false;
  std::optional<std::int64_t> closesWith;
  open("/sales/invoices");
  providers().read(invoiceDialogsProvider.notifier()).setState(InvoiceDialogs{
      .open = [&writes, &closesWith](ui::StatefulView&, InvoiceDialogRequest request) -> async::Task<std::optional<std::int64_t>> {
        if (writes) request.wrote();
        co_return closesWith;
      }});
  ASSERT_TRUE(waitFor(find::key("invoices-new"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("INV-41"))) << shownTexts();
  const auto settled = [&] { return pumpUntil([&] { return !providers().read(invoicesProvider).isLoading; }); };
  ASSERT_TRUE(settled());
  const std::size_t reads = server.requestsTo("/api/orders/invoices/").size();
  press(find::key("invoices-new"));  // Cancel
  ASSERT_TRUE(settled());
  EXPECT_EQ(server.requestsTo("/api/orders/invoices/").size(), reads) << "a plain Cancel read the list";
  writes = true;
  press(find::key("invoices-new"));  // an unknown outcome, then Cancel
  ASSERT_TRUE(pumpUntil([&] { return server.requestsTo("/api/orders/invoices/").size() > reads; })) << "the list was not read again";
}

TEST_F(InvoiceScreensTest, ACorrectedInvoiceOpensInPlaceOfTheVoidedOne) {
  {
    std::lock_guard lock(mutex);
    invoices[77] = invoiceScreenJson(77, "Chikondi Phiri", 90, 90);
  }
  std::optional<InvoiceDialogRequest> asked;
  open("/sales/invoices");
  providers().read(invoiceDialogsProvider.notifier()).setState(InvoiceDialogs{
      .open = [&asked](ui::StatefulView&, InvoiceDialogRequest request) -> async::Task<std::optional<std::int64_t>> {
        asked = request;
        co_return 77;
      }});
  ASSERT_TRUE(waitFor(find::text("INV-41"))) << shownTexts();
  async::spawn(appRouter->push("/sales/invoices/41"), "invoice");
  ASSERT_TRUE(waitFor(find::text("Record payment"))) << shownTexts();
  if (!tester.exists(find::text("Correct invoice"))) press(find::text("More"));
  ASSERT_TRUE(waitFor(find::text("Correct invoice")));
  press(find::text("Correct invoice"));
  ASSERT_TRUE(waitFor(find::text("Correct invoice INV-41"))) << shownTexts();
  tester.enterText(find::type<ui::TextField>().last(), "Wrong price");
  pumpFor(std::chrono::milliseconds(50));
  press(find::text("Continue"));
  ASSERT_TRUE(waitFor(find::text("INV-77"))) << shownTexts();
  ASSERT_TRUE(asked && asked->correction);
  EXPECT_EQ(asked->correction->invoiceId, 41);
  EXPECT_EQ(asked->correction->reason, "Wrong price");
  EXPECT_EQ(asked->correction->draft, (json{{"lines", json::array()}}));

  // Going back skips the voided invoice.
  ASSERT_TRUE(appRouter->pop());
  ASSERT_TRUE(waitFor(find::key("invoices-search"))) << shownTexts();
}

// An invoice reversal asked from its reason dialog: a refusal and an unknown outcome are each said inside the
// dialog, which keeps the reason; the invoice is read again after the unknown one and after a refusal because
// another device changed it (a 409). Each press again is a retry of the one decision, under its key.
TEST_F(InvoiceScreensTest, AReversalRefusedOrWithAnUnknownOutcomeKeepsItsReasonInItsDialog) {
  {
    std::lock_guard lock(mutex);
    voidAnswers = {400, 409, 503};
  }
  open("/sales/invoices/41");
  ASSERT_TRUE(waitFor(find::text("Record payment"))) << shownTexts();
  if (!tester.exists(find::text("Reverse invoice"))) press(find::text("More"));
  ASSERT_TRUE(waitFor(find::text("Reverse invoice")));
  press(find::text("Reverse invoice"));
  ASSERT_TRUE(waitFor(find::key("reverse-invoice-reason"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Reverse invoice INV-41?")));
  tester.enterText(find::key("reverse-invoice-reason"), "  ");
  press(find::key("reverse-invoice-confirm"));
  EXPECT_TRUE(posts("/api/orders/invoices/41/void/").empty()) << "a reason of spaces was sent";
  tester.enterText(find::key("reverse-invoice-reason"), "Wrong customer");
  pumpFor(std::chrono::milliseconds(50));
  const auto reason = [&] {
    return static_cast<ui::EditableElement&>(tester.one(find::type<ui::EditableText>().inside(find::key("reverse-invoice-reason"))))
        .controller()
        .text();
  };

  std::size_t reads = server.requestsTo("/api/orders/invoices/41/").size();
  press(find::key("reverse-invoice-confirm"));
  ASSERT_TRUE(waitFor(find::textContaining("period of this invoice is closed").inside(find::key("reverse-invoice-failure"))))
      << shownTexts();
  EXPECT_EQ(reason(), "Wrong customer");
  pumpFor(std::chrono::milliseconds(100));
  EXPECT_EQ(server.requestsTo("/api/orders/invoices/41/").size(), reads) << "a refusal of what was sent read the invoice again";

  // Refused because another device changed the invoice: said, and the invoice behind is read again.
  press(find::key("reverse-invoice-confirm"));
  ASSERT_TRUE(waitFor(find::text("Another device changed this invoice.").inside(find::key("reverse-invoice-failure")))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/orders/invoices/41/").size() > reads; })) << "the invoice was not read again";
  EXPECT_EQ(reason(), "Wrong customer");

  reads = server.requestsTo("/api/orders/invoices/41/").size();
  press(find::key("reverse-invoice-confirm"));
  ASSERT_TRUE(waitFor(find::textContaining("may have been recorded").inside(find::key("reverse-invoice-failure")))) << shownTexts();
  EXPECT_TRUE(pumpUntil([&] { return server.requestsTo("/api/orders/invoices/41/").size() > reads; })) << "the invoice was not read again";
  EXPECT_EQ(reason(), "Wrong customer");

  press(find::key("reverse-invoice-confirm"));
  ASSERT_TRUE(waitFor(find::text("Invoice reversed"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("reverse-invoice-reason")));
  const auto sent = posts("/api/orders/invoices/41/void/");
  ASSERT_EQ(sent.size(), 4u);
  for (const auto& request : sent) EXPECT_EQ(json::parse(request.body), (json{{"reason", "Wrong customer"}}));
  // One decision, one key however often it is pressed.
  for (const auto& request : sent) EXPECT_EQ(request.header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key"));
}

TEST_F(InvoiceScreensTest, AFiscalRetryForcesAndShowsTheServersReason) {
  {
    std::lock_guard lock(mutex);
    invoices[41]["mra_eis_status"] = "pending";
    mraEnabled = true;
  }
  open("/sales/invoices/41");
  ASSERT_TRUE(waitFor(find::text("Record payment"))) << shownTexts();
  // The action shows in the bar or under "More", once the bar has settled.
  const auto retry = find::text("Retry MRA submission");
  ASSERT_TRUE(pumpUntil([&] { return tester.tappable(retry) || tester.tappable(find::text("More")); })) << shownTexts();
  if (!tester.tappable(retry)) press(find::text("More"));
  ASSERT_TRUE(pumpUntil([&] { return tester.tappable(retry); })) << shownTexts();
  press(find::text("Retry MRA submission"));
  // The server answers 200 with the invoice still refused: its own reason is shown.
  ASSERT_TRUE(waitFor(find::text("TPIN not registered"))) << shownTexts();
  const auto sent = posts("/api/orders/invoices/41/submit-mra-eis/");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(json::parse(sent[0].body), (json{{"force", true}}));
}

// A fiscal submission answered with a 503 may have reached the authority: the page says so, not the
// gateway's words, and pressed again it goes under the same key.
TEST_F(InvoiceScreensTest, AFiscalSubmissionOfUnknownOutcomeSaysSoAndGoesAgainUnderItsKey) {
  {
    std::lock_guard lock(mutex);
    invoices[41]["mra_eis_status"] = "pending";
    mraEnabled = true;
    failSubmissions = 1;
  }
  open("/sales/invoices/41");
  ASSERT_TRUE(waitFor(find::text("Record payment"))) << shownTexts();
  const auto retry = find::text("Retry MRA submission");
  const auto pressRetry = [&] {
    ASSERT_TRUE(pumpUntil([&] { return tester.tappable(retry) || tester.tappable(find::text("More")); })) << shownTexts();
    if (!tester.tappable(retry)) press(find::text("More"));
    ASSERT_TRUE(pumpUntil([&] { return tester.tappable(retry); })) << shownTexts();
    press(retry);
  };
  ASSERT_NO_FATAL_FAILURE(pressRetry());
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Down for upkeep.")));
  ASSERT_NO_FATAL_FAILURE(pressRetry());
  ASSERT_TRUE(waitFor(find::text("TPIN not registered"))) << shownTexts();
  const auto sent = posts("/api/orders/invoices/41/submit-mra-eis/");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(sent[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(sent[0].header("X-Idempotency-Key"), sent[1].header("X-Idempotency-Key"));
}

// ---- rules ----

Invoice dated(int id, const char* day, InvoiceStatus status = InvoiceStatus::sent, double due = 10) {
  Invoice invoice;
  invoice.id = id;
  invoice.invoiceNumber = "INV-" + std::to_string(id);
  invoice.invoiceDate = localMidnight(*parseIsoDate(day)) + std::chrono::hours(23);
  invoice.status = status;
  invoice.amountDue = due;
  return invoice;
}

std::vector<std::int64_t> idsOf(const std::vector<Invoice>& invoices) {
  std::vector<std::int64_t> ids;
  for (const auto& invoice : invoices) ids.push_back(invoice.id);
  return ids;
}

TEST(InvoicesListRules, TheFiltersKeepBothEndsOfTheRangeAndOnlyWhatIsOwed) {
  const std::vector<Invoice> loaded{dated(1, "2026-12-09"), dated(2, "2026-12-10"), dated(3, "2026-12-20"), dated(4, "2026-12-21"),
                                    dated(5, "2026-12-15", InvoiceStatus::draft), dated(6, "2026-12-15", InvoiceStatus::sent, 0.005),
                                    dated(7, "2026-12-15", InvoiceStatus::overdue)};
  const ui::DateRange range{*parseIsoDate("2026-12-10"), *parseIsoDate("2026-12-20")};
  EXPECT_EQ(idsOf(invoices_list::filterInvoices(loaded, "", std::nullopt, range)), (std::vector<std::int64_t>{2, 3, 5, 6, 7}));
  EXPECT_EQ(idsOf(invoices_list::filterInvoices(loaded, "", std::string("unpaid"), std::nullopt)), (std::vector<std::int64_t>{1, 2, 3, 4, 7}));
  EXPECT_EQ(idsOf(invoices_list::filterInvoices(loaded, "", std::string("draft"), std::nullopt)), (std::vector<std::int64_t>{5}));
  EXPECT_EQ(idsOf(invoices_list::filterInvoices(loaded, "inv-7", std::nullopt, std::nullopt)), (std::vector<std::int64_t>{7}));

  Invoice offline = dated(-3, "2026-12-15");
  EXPECT_FALSE(invoices_list::isSettleable(offline));
  EXPECT_TRUE(invoices_list::isSettleable(dated(3, "2026-12-15")));
}

TEST(InvoicePaymentRules, AnAmountMayExceedWhatIsOwedByLessThanACent) {
  PriceFormatter::configure();
  EXPECT_EQ(invoice_payments::amountError(100.0005, 100), "");
  EXPECT_EQ(invoice_payments::amountError(100.01, 100), "More than is owed");
}

TEST(InvoicePaymentRules, AKeyIsKeptForItsContentUntilTheServerAnswersForGood) {
  invoice_payments::PendingWriteKeys keys;
  const json fifty{{"amount", 50}}, sixty{{"amount", 60}};
  const std::string first = keys.attempt("payment:41", fifty).key;
  EXPECT_TRUE(std::regex_match(first, std::regex(R"(\d+-\d+)"))) << first;
  EXPECT_EQ(keys.attempt("payment:41", fifty).key, first);
  EXPECT_NE(keys.attempt("payment:42", fifty).key, first);
  // Lost: the same payment again goes under its key; another one waits until the invoice is read again.
  keys.settle("payment:41", WriteOutcome::unknown);
  EXPECT_EQ(keys.attempt("payment:41", fifty).key, first);
  keys.settle("payment:41", WriteOutcome::unknown);
  EXPECT_TRUE(keys.attempt("payment:41", sixty).readBackFirst);
  // Refused before sending (offline, a check of the device's own): the lost one is still unknown.
  EXPECT_EQ(keys.attempt("payment:41", fifty).key, first);
  keys.settle("payment:41", WriteOutcome::unsent);
  EXPECT_TRUE(keys.attempt("payment:41", sixty).readBackFirst);
  EXPECT_EQ(keys.attempt("payment:41", fifty).key, first);
  // Refused or booked: the next attempt is a new write.
  keys.settle("payment:41", WriteOutcome::notRecorded);
  EXPECT_NE(keys.attempt("payment:41", fifty).key, first);
  EXPECT_TRUE(keys.attempt("quotation-conversion:9", json::object()).key.starts_with("sales_quotation_conversion_"));
}

struct OfferCase {
  const char* name;
  std::function<void(InvoiceDetail&)> shape;
  invoice_detail::Rights rights;
  std::vector<std::string> labels;
};

TEST(InvoiceDetailRules, EachInvoiceOffersTheActionsItsStateAllows) {
  const std::vector<OfferCase> cases{
      {"issued and owing", [](InvoiceDetail&) {}, {.payment = true, .voiding = true},
       {"Record payment", "View / print / share", "Open customer", "Correct invoice", "Reverse invoice"}},
      {"cancelled, still owing", [](InvoiceDetail& d) { d.invoice.status = InvoiceStatus::cancelled; }, {.payment = true, .voiding = true},
       {"View / print / share", "Open customer", "Correct invoice", "Reverse invoice", "Delete cancelled invoice"}},
      {"credit note", [](InvoiceDetail& d) { d.invoice.status = InvoiceStatus::creditNote; }, {.payment = true},
       {"View / print / share", "Open customer"}},
      {"editable draft", [](InvoiceDetail& d) { d.editableDraft = true; }, {.edit = true, .payment = true, .voiding = true},
       {"Edit invoice", "View / print / share", "Open customer"}},
      {"only on the device", [](InvoiceDetail& d) { d.voidBlocker.reset(); }, {.payment = true, .voiding = true},
       {"Record payment", "View / print / share", "Open customer"}},
  };
  for (const auto& c : cases) {
    InvoiceDetail detail = InvoiceDetail::fromJson(invoiceScreenJson(41, "Chikondi Phiri", 100, 100));
    c.shape(detail);
    std::vector<std::string> labels;
    for (const auto& offer : invoice_detail::offersFor(detail, c.rights, false, 0, false, true)) labels.push_back(offer.label);
    EXPECT_EQ(labels, c.labels) << c.name;
  }
  // Without the right, "Record payment" is there but cannot be pressed; a deposit pays what is due.
  InvoiceDetail detail = InvoiceDetail::fromJson(invoiceScreenJson(41, "Chikondi Phiri", 100, 100));
  const auto offers = invoice_detail::offersFor(detail, {}, false, 150, false, false);
  ASSERT_FALSE(offers.empty());
  EXPECT_EQ(offers[0].label, "Record payment");
  EXPECT_FALSE(offers[0].enabled);
  EXPECT_EQ(invoice_detail::depositConfirmation(100, 150, 100), "MK 100.00 of the MK 150.00 deposit balance pays this invoice in full.");
  EXPECT_EQ(invoice_detail::depositConfirmation(30, 30, 100), "MK 30.00 of the MK 30.00 deposit balance pays this invoice, leaving MK 70.00 owing.");
}

}  // namespace
