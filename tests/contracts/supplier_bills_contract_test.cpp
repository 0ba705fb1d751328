// The supplier bills service's calls on the wire: the deliveries to bill, the draft with its query, a bill
// as JSON and as a form with its scan under the caller's key, the receipt balance, and a payment to a
// supplier under the caller's key.

#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/repositories/modules/supplier_bills_repository.hpp"

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;
using contract::Key;

// Drives two purchasing repositories through one table: supplier bills with their drafts and
// receipt balance, and the payment made against a bill. The table checks the shape of each
// request. Afterwards the test reads the server's record of requests to confirm that the keys
// given by the caller arrive unchanged, and in the order of the cases. Reordering the two bill
// cases would therefore break the checks at the end.
class SupplierBillsContractTest : public contract::ContractTest {
 protected:
  SupplierBillsRepository bills;
  PurchasesRepository purchases;
};

TEST_F(SupplierBillsContractTest, EveryCallOnTheWire) {
  answer("GET", "/api/purchases/invoices/billable/", 200, json::array());
  answer("GET", "/api/purchases/invoices/draft/", 200, {{"total_amount", 5}});
  // Both bill cases post to this path, one as JSON and one as a form, and share this reply.
  answer("POST", "/api/purchases/invoices/", 201, {{"id", 4}});
  answer("GET", "/api/purchases/payments/receipt-balance/", 200, {{"balance", 5}});
  answer("POST", "/api/purchases/payments/", 201, {{"id", 8}});
  auto& b = bills;
  auto& p = purchases;
  // Returns a new body on each call, so the two bill cases cannot affect each other through a
  // shared object.
  auto fields = [] {
    ordered_json body = ordered_json::object();
    body["purchase_order"] = 7;
    // The null field is missing from both expected wires: eleven fields go in and ten are expected
    // in the JSON bill. The form has eleven again because invoice_document joins them.
    body["goods_receipt"] = nullptr;
    body["supplier"] = 3;
    body["invoice_number"] = "INV-1";
    body["invoice_date"] = "2026-12-01";
    body["due_date"] = "2026-12-31";
    body["subtotal"] = "10.00";
    body["tax_amount"] = "0.00";
    body["total_amount"] = "10.00";
    body["reference"] = "";
    body["notes"] = "";
    return body;
  };
  // The draft cases pass this date with either an order or a receipt. Order 7 gives a query of
  // invoice_date and purchase_order, receipt 40 one of goods_receipt and invoice_date, and the
  // absent one is left out.
  const Date day{std::chrono::year{2026}, std::chrono::December, std::chrono::day{1}};
  const std::vector<contract::Case> cases{
      {"deliveries to bill", [&b]() -> async::Task<void> { co_await b.getBillable(); }, {{"GET", "/api/purchases/invoices/billable/"}}},
      {"draft of an order",
       [&b, day]() -> async::Task<void> { co_await b.getDraft(std::nullopt, day, std::optional<std::int64_t>(7)); },
       {{"GET", "/api/purchases/invoices/draft/", {"invoice_date", "purchase_order"}}}},
      {"draft of a receipt",
       [&b, day]() -> async::Task<void> { co_await b.getDraft(std::optional<std::int64_t>(40), day, std::nullopt); },
       {{"GET", "/api/purchases/invoices/draft/", {"goods_receipt", "invoice_date"}}}},
      {"bill as JSON",
       [&b, fields]() -> async::Task<void> { co_await b.createInvoice(fields(), std::nullopt, std::nullopt, "supplier-bill-1"); },
       {{"POST", "/api/purchases/invoices/", {},
         {"due_date", "invoice_date", "invoice_number", "notes", "purchase_order", "reference", "subtotal", "supplier", "tax_amount",
          "total_amount"},
         Key::required}}},
      {"bill with its scan",
       [&b, fields]() -> async::Task<void> {
         // The scan's bytes and its file name are two arguments but show up as one form field,
         // invoice_document.
         co_await b.createInvoice(fields(), std::string("%PDF"), std::string("bill.pdf"), "supplier-bill-2");
       },
       {{"POST", "/api/purchases/invoices/", {},
         {"due_date", "invoice_date", "invoice_document", "invoice_number", "notes", "purchase_order", "reference", "subtotal", "supplier",
          "tax_amount", "total_amount"},
         Key::required}}},
      {"receipt balance", [&b]() -> async::Task<void> { co_await b.getReceiptBalance(40); },
       {{"GET", "/api/purchases/payments/receipt-balance/", {"receipt_id"}}}},
      {"payment under the caller's key",
       [&p]() -> async::Task<void> {
         // Unlike the null in the bill, the empty strings stay: bank_account, transaction_id and
         // notes are all expected in the body.
         json payment{{"invoice_id", 4}, {"amount", 10}, {"payment_date", "2026-12-01"}, {"payment_method", "check"},
                      {"reference_number", "CHQ-1"}, {"bank_account", ""}, {"transaction_id", ""}, {"notes", ""}};
         co_await p.createPurchasePayment(std::move(payment), "purchase_purchase_payment_9");
       },
       {{"POST", "/api/purchases/payments/", {},
         {"amount", "bank_account", "invoice_id", "notes", "payment_date", "payment_method", "reference_number", "transaction_id"},
         Key::required}}},
  };
  expectCases(cases);
  // Matches this exact path, so the draft and billable requests below it are not counted, which
  // leaves the two bills.
  const auto sent = server.requestsTo("/api/purchases/invoices/");
  // ASSERT stops the test here on a wrong count, because the indexing that follows needs two
  // entries.
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].header("X-Idempotency-Key"), "supplier-bill-1");
  // Just the first bill can be parsed as JSON, as the second one is a form.
  EXPECT_EQ(json::parse(sent[0].body)["purchase_order"], 7);
  EXPECT_EQ(sent[1].header("X-Idempotency-Key"), "supplier-bill-2");
  EXPECT_EQ(server.requestsTo("/api/purchases/payments/").back().header("X-Idempotency-Key"), "purchase_purchase_payment_9");
}

}  // namespace
