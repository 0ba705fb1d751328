// The sales operations repository's writes on the wire: the desk's creates, the deposit money calls with
// their keys, and the direct invoice, its draft edit and its correction.

#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/sales_operations_repository.hpp"

namespace {

using json = nlohmann::json;
using contract::Key;

// Runs the sales writes of one repository against the test server and compares each request with
// an expected wire: method, path, query names, body field names and whether an idempotency key
// must go along. Answers are registered first, then a table pairs each repository call with its
// wire, and the shared fixture works through the table. A wire lists the names of fields and not
// their values, so the sample amounts and texts matter just for which fields they put in the body.
class SalesOperationsContractTest : public contract::ContractTest {
 protected:
  SalesOperationsRepository repository;
};

TEST_F(SalesOperationsContractTest, EveryWriteOnTheWire) {
  // A local reference lets each lambda name r in its capture list, while the JSON payloads are
  // captured by copy. The captures live in the closure and not in the coroutine frame, so the
  // table has to outlive the tasks it starts.
  auto& r = repository;
  // The extra braces make an array holding one object. With one pair of braces fewer the field
  // pairs themselves would become the elements.
  const json line = json::array({{{"line_type", "custom"}, {"product_name", "Labour"}, {"quantity", 1.0}, {"unit_price", 5.0}}});
  // The reference and the notes are empty strings, and the wire still lists both: an empty text is
  // sent as a field, not left out.
  const json deposit{{"customer_id", 4}, {"amount", 50.0}, {"payment_method", "cash"}, {"payment_reference", ""}, {"notes", ""}};
  const json exchange{{"original_order_id", 9}, {"reason", "Size"}, {"items", json::array()}, {"complete", false}};
  const json lost{{"product_name", "Tea"}, {"description", ""}, {"requested_quantity", 1.0}, {"unit", ""},
                  {"customer_contact", ""}, {"reason", "not_stocked"}, {"notes", ""}};
  const json invoice{{"items", line}, {"client_key", "invoice-1-a"}, {"save_as_draft", true}};
  // A correction posts to the same create-direct path as a new invoice. The replaced invoice, 7,
  // travels in replaces_invoice and not in the path, and client_key repeats the key handed to the
  // call.
  const json correction{{"items", line}, {"client_key", "invoice-2-b"}, {"replaces_invoice", 7}, {"correction_reason", "Wrong price"}};
  const json draft{{"items", line}, {"issue", true}};
  const json toOrder{{"order_type", "service"}, {"payment_method", "cash"}, {"paid_amount", 0.0}, {"notes", ""}};
  // The invoice conversion differs from the order conversion by due_days. Its call is given no
  // key, yet the wire requires one, so the repository side has to supply it.
  const json toInvoice{{"order_type", "service"}, {"payment_method", "card"}, {"paid_amount", 5.0}, {"notes", ""}, {"due_days", 30}};
  // A create answers its record.
  for (const char* path : {"/api/orders/customer-deposits/", "/api/orders/exchanges/", "/api/orders/lost-sales/", "/api/orders/invoices/create-direct/"}) {
    // The create-direct answer serves two cases, the new invoice and the correction, as both post
    // there.
    answer("POST", path, 201, {{"id", 1}});
  }
  // Numbers passed as the first argument become path segments, so refundDeposit(8, ...) is
  // expected at customer-deposits/8/refund/ with a body that has notes although the call passes
  // none. Marking a quotation sent and cancelling it expect an empty body, so the path and the key
  // carry the whole request.
  const std::vector<contract::Case> cases{
      {"receive a deposit", [&r, deposit]() -> async::Task<void> { co_await r.createCustomerDeposit(deposit); },
       {{"POST", "/api/orders/customer-deposits/", {}, {"amount", "customer_id", "notes", "payment_method", "payment_reference"}, Key::required}}},
      {"refund a deposit", [&r]() -> async::Task<void> { co_await r.refundDeposit(8, "cash", "R1", 20, "deposit-refund-1"); },
       {{"POST", "/api/orders/customer-deposits/8/refund/", {}, {"amount", "notes", "payment_method", "reference"}, Key::required}}},
      {"pay an invoice from a deposit", [&r]() -> async::Task<void> { co_await r.payInvoiceFromDeposit(3, 20, "deposit-payment-1"); },
       {{"POST", "/api/orders/invoices/3/pay-from-deposit/", {}, {"amount"}, Key::required}}},
      {"create an exchange", [&r, exchange]() -> async::Task<void> { co_await r.createExchange(exchange); },
       {{"POST", "/api/orders/exchanges/", {}, {"complete", "items", "original_order_id", "reason"}, Key::required}}},
      {"record a lost sale", [&r, lost]() -> async::Task<void> { co_await r.createLostSale(lost); },
       {{"POST", "/api/orders/lost-sales/", {}, {"customer_contact", "description", "notes", "product_name", "reason", "requested_quantity", "unit"},
         Key::required}}},
      {"create a direct invoice", [&r, invoice]() -> async::Task<void> { co_await r.createDirectInvoice(invoice, "invoice-1-a"); },
       {{"POST", "/api/orders/invoices/create-direct/", {}, {"client_key", "items", "save_as_draft"}, Key::required}}},
      {"correct an invoice", [&r, correction]() -> async::Task<void> { co_await r.correctDirectInvoice(7, correction, "invoice-2-b"); },
       {{"POST", "/api/orders/invoices/create-direct/", {}, {"client_key", "correction_reason", "items", "replaces_invoice"}, Key::required}}},
      {"mark a quotation sent", [&r]() -> async::Task<void> { co_await r.markQuotationSent(11, "quotation-mark-sent-1"); },
       {{"POST", "/api/orders/quotations/11/mark-sent/", {}, {}, Key::required}}},
      {"cancel a quotation", [&r]() -> async::Task<void> { co_await r.cancelQuotation(11, "quotation-cancel-1"); },
       {{"POST", "/api/orders/quotations/11/cancel/", {}, {}, Key::required}}},
      {"accept a quotation", [&r]() -> async::Task<void> { co_await r.acceptQuotation(11, "quotation-accept-1", "email", "REF-1"); },
       {{"POST", "/api/orders/quotations/11/accept/", {}, {"response_channel", "response_reference"}, Key::required}}},
      {"reject a quotation", [&r]() -> async::Task<void> { co_await r.rejectQuotation(11, "quotation-reject-1", "Too dear", "phone", "Called"); },
       {{"POST", "/api/orders/quotations/11/reject/", {}, {"reason", "response_channel", "response_reference"}, Key::required}}},
      {"convert a quotation to an order",
       [&r, toOrder]() -> async::Task<void> { co_await r.convertQuotationToOrder(11, toOrder, "sales_quotation_conversion_1"); },
       {{"POST", "/api/orders/quotations/11/convert-to-order/", {}, {"notes", "order_type", "paid_amount", "payment_method"}, Key::required}}},
      {"convert a quotation to an invoice", [&r, toInvoice]() -> async::Task<void> { co_await r.convertQuotationToInvoice(11, toInvoice); },
       {{"POST", "/api/orders/quotations/11/convert-to-invoice/", {}, {"due_days", "notes", "order_type", "paid_amount", "payment_method"},
         Key::required}}},
      {"edit a draft invoice", [&r, draft]() -> async::Task<void> { co_await r.updateDirectInvoiceDraft(5, draft, "invoice-draft-1"); },
       {{"POST", "/api/orders/invoices/5/edit-draft/", {}, {"issue", "items"}, Key::required}}},
  };
  expectCases(cases);
}

}  // namespace
