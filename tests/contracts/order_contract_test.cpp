// The order repository's requests on the wire: checkout (one tender and split), the order status, and the
// invoice changes.

#include <functional>
#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/order_repository.hpp"

namespace {

using json = nlohmann::json;
using contract::Key;
using contract::Wire;

// Builds small sample sales and invoices, scripts the loopback server's answers from them, then
// runs tables of named repository calls against the requests expected of each. The helpers supply
// both sides: waterLine() and sale() make what the device sends, serverOrder() and invoiceDetail()
// what the server returns. An expected request lists the names of its body keys, not their values.
// Answers are set before the calls run, since the repository reads them during the call.
CartItem waterLine() {
  CartItem item = CartItem::fromProduct(Product::fromJson({{"id", 1}, {"name", "Water"}, {"selling_price", 10}}));
  item.id = "line-1";
  return item.copyWith({.quantity = 2});
}

CheckoutRequest sale(std::string key) {
  // The amounts agree with the one line: 2 waters at 10 make a subtotal, total and paid amount of
  // 20, with nothing to give back. No tenders are set here, so the request as it stands is the
  // one-tender checkout.
  return CheckoutRequest{.items = {waterLine()}, .clientKey = std::move(key), .orderType = "takeaway",
                         .paymentMethod = "cash", .subtotal = 20, .total = 20, .paidAmount = 20, .sessionId = 12};
}

json serverOrder(std::int64_t id) {
  // The extra braces around the item make "items" an array of one object; with one pair fewer, its
  // three name and value pairs would become a single object.
  return {{"id", id}, {"order_number", "ORD-" + std::to_string(id)}, {"total", 20},
          {"items", {{{"id", 1}, {"product_name", "Water"}, {"quantity", 2}}}}, {"created_at", "2026-03-14T10:00:00Z"}};
}

json invoiceDetail(std::int64_t id) {
  return {{"id", id}, {"invoice_number", "INV-" + std::to_string(id)}, {"total_amount", 20}, {"amount_due", 0}};
}

class OrderContractTest : public contract::ContractTest {
 protected:
  OrderRepository repository;
};

TEST_F(OrderContractTest, CheckoutAndOrderCalls) {
  answer("POST", "/api/orders/orders/", 201, serverOrder(900));
  answer("POST", "/api/orders/orders/split-checkout/", 201, serverOrder(901));
  answer("GET", "/api/orders/orders/5/", 200, serverOrder(5));

  // Discount, tax, change and the payment method's config id are expected in the body although
  // sale() leaves them unset.
  const std::set<std::string> checkoutKeys{"change_amount", "client_key", "discount", "items", "order_type",
                                           "paid_amount", "payment_method", "payment_method_config_id",
                                           "session_id", "subtotal", "tax", "total"};
  std::set<std::string> splitKeys = checkoutKeys;
  splitKeys.insert({"payment_tenders", "split_checkout_key"});
  CheckoutRequest split = sale("sale-0123456789abcdef0123456789abcdef");
  // The tenders, 10 in cash and 10 by card, add up to the sale's total of 20. They are the only
  // change to the request, and with them the expected path becomes split-checkout and two more
  // body keys are due.
  split.paymentTenders = json::array({{{"method", "cash"}, {"amount", 10}}, {{"method", "card"}, {"amount", 10}}});

  struct Case {
    const char* name;
    std::function<async::Task<void>()> call;
    std::vector<Wire> wires;
  };
  // The table outlives the calls made from it. That matters because a lambda that is a coroutine
  // reads its captures through the lambda object, even after it has been suspended. The status
  // change expects two requests, the POST and a GET of the same order, which is what the answer
  // for order 5 serves.
  const std::vector<Case> cases{
      {"checkout with one tender",
       [&]() -> async::Task<void> { co_await repository.createOrder(sale("sale-11111111111111111111111111111111")); },
       {{"POST", "/api/orders/orders/", {}, checkoutKeys, Key::required}}},
      {"split checkout", [&]() -> async::Task<void> { co_await repository.createOrder(split); },
       {{"POST", "/api/orders/orders/split-checkout/", {}, splitKeys, Key::required}}},
      {"order status",
       [&]() -> async::Task<void> { co_await repository.updateOrderStatus(5, "completed"); },
       {{"POST", "/api/orders/orders/5/update_status/", {}, {"status"}, Key::required}, {"GET", "/api/orders/orders/5/"}}},
  };
  for (const auto& c : cases) expectWires(c.name, c.call, c.wires);
}

TEST_F(OrderContractTest, InvoiceChanges) {
  for (const char* path : {"/api/orders/invoices/3/mark_as_paid/", "/api/orders/invoices/3/payments/8/reverse/",
                           "/api/orders/invoices/3/void/"}) {
    answer("POST", path, 200, invoiceDetail(3));
  }
  // This answer holds the invoice under "invoice", while the payment, reversal and void above
  // return it bare.
  answer("POST", "/api/orders/invoices/3/submit-mra-eis/", 200, {{"invoice", invoiceDetail(3)}});
  answer("DELETE", "/api/orders/invoices/3/", 204, nullptr);
  answer("POST", "/api/orders/invoices/void-many/", 200, {{"voided", 1}});
  answer("POST", "/api/orders/invoices/create_from_order/", 201, invoiceDetail(3));

  // Notes, reference and the method's config id and name stay unset, yet their keys are expected
  // in the payment's body.
  const InvoicePayment payment{.amount = 12.5, .paidOn = Timestamp{}, .paymentMethod = "cash", .clientKey = "pay-1"};
  InvoiceSettlement settlement{.invoices = {Invoice::fromJson(invoiceDetail(3))}, .clientKey = "settle-1",
                               .paymentMethod = "cash", .reference = "R1"};
  struct Case {
    const char* name;
    std::function<async::Task<void>()> call;
    Wire wire;
  };
  // One request is expected per change, so a case holds a single Wire. Payment and settlement name
  // their client_key in the body as well. Reversal, void, submission and the import's void take a
  // key as last argument, and their expected bodies do not list it. The delete and the invoice of
  // a sale are given no key by the caller, but one is still required.
  const std::vector<Case> cases{
      {"invoice payment", [&]() -> async::Task<void> { co_await repository.recordInvoicePayment(3, payment); },
       {"POST", "/api/orders/invoices/3/mark_as_paid/", {},
        {"amount", "client_key", "notes", "paid_on", "payment_method", "payment_method_config_id",
         "payment_method_name", "reference"},
        Key::required}},
      {"payment reversal", [&]() -> async::Task<void> { co_await repository.reverseInvoicePayment(3, 8, "Wrong", "invoice-r1"); },
       {"POST", "/api/orders/invoices/3/payments/8/reverse/", {}, {"reason"}, Key::required}},
      {"void", [&]() -> async::Task<void> { co_await repository.voidInvoice(3, "Wrong", "invoice-v1"); },
       {"POST", "/api/orders/invoices/3/void/", {}, {"reason"}, Key::required}},
      {"invoice of a sale", [&]() -> async::Task<void> { co_await repository.generateInvoice(5); },
       {"POST", "/api/orders/invoices/create_from_order/", {}, {"due_days", "order_id"}, Key::required}},
      {"delete cancelled", [&]() -> async::Task<void> { co_await repository.deleteCancelledInvoice(3); },
       {"DELETE", "/api/orders/invoices/3/", {}, {}, Key::required}},
      {"fiscal submission", [&]() -> async::Task<void> { co_await repository.submitInvoiceToMraEis(3, true, "invoice-s1"); },
       {"POST", "/api/orders/invoices/3/submit-mra-eis/", {}, {"force"}, Key::required}},
      {"settlement", [&]() -> async::Task<void> { co_await repository.settleOutstandingInvoices(settlement); },
       {"POST", "/api/orders/invoices/settle-outstanding/", {},
        {"client_key", "invoices", "payment_method", "payment_method_config_id", "reference"}, Key::required}},
      {"void an import", [&]() -> async::Task<void> { co_await repository.voidInvoices("batch-1", "Wrong file", "invoice-b1"); },
       {"POST", "/api/orders/invoices/void-many/", {}, {"import_batch", "reason"}, Key::required}},
  };
  for (const auto& c : cases) expectWire(c.name, c.call, c.wire);
}

}  // namespace
