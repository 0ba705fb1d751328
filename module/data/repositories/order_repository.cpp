/*
 * Records a sale exactly under its checkout key: on the server when it can be reached, otherwise
 * in the device's queue with a local order and invoice. createOrder holds a lock for the key while
 * recordCheckout looks for an earlier record, builds the request body, sends it and decides what
 * the outcome means. A server order is copied to the device, and a sale without a clear answer is
 * queued with the same body and key so that a replay can be recognised. Sales with business buyer
 * details are sent or refused, but not queued. The remaining helpers turn the cart into order
 * lines, an invoice and the request's fields, and sum up the sales still waiting.
 */
#include "data/repositories/order_repository.hpp"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "async/coordination.hpp"
#include "async/log.hpp"
#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/answer_records.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/local_time.hpp"
#include "data/services/offline_ids.hpp"
#include "net/request_log.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kB2BQueued =
    "B2B fiscal transactions must be submitted online to MRA EIS. Reconnect before completing this sale.";
// Counts all attempts, the first one included.
constexpr int kLocalWriteAttempts = 3;

// Whole cents can be compared exactly where doubles cannot: 0.1 + 0.2 and 0.3 both give 30.
std::int64_t cents(double amount) { return std::llround(roundMoney(amount) * 100); }

// Checkouts of one key run one after another in this process: a second press, or a retry while the first
// call is under way, waits and then finds the first call's record.
async::KeyedMutex& checkoutLocks() {
  // One set of locks serves the whole process, so two repositories also wait for each other on the
  // same key.
  static async::KeyedMutex locks;
  return locks;
}

// One cart item can give several lines, so the number of lines may differ from the number of
// items. The request, the local order and the check of a recorded sale all use this list and must
// stay in step.
std::vector<CartItem> checkoutLinesOf(const std::vector<CartItem>& items) {
  std::vector<CartItem> lines;
  for (const auto& item : items) {
    for (auto& line : item.checkoutLines()) lines.push_back(std::move(line));
  }
  return lines;
}

double lineDiscountsOf(const std::vector<CartItem>& lines) {
  double sum = 0;
  for (const auto& line : lines) sum += line.discountAmount();
  return sum;
}

// The e-invoicing fields an order and its invoice both carry, under the same names: the order's side, then
// the invoice's.
constexpr std::tuple kEInvoicingFields{
    std::pair{&Order::mraEisStatus, &Invoice::mraEisStatus},
    std::pair{&Order::mraEisInvoiceNumber, &Invoice::mraEisInvoiceNumber},
    std::pair{&Order::mraEisGlobalInvoiceNumber, &Invoice::mraEisGlobalInvoiceNumber},
    std::pair{&Order::mraEisValidationUrl, &Invoice::mraEisValidationUrl},
    std::pair{&Order::mraEisQrCode, &Invoice::mraEisQrCode},
    std::pair{&Order::mraEisOfflineSignature, &Invoice::mraEisOfflineSignature},
    std::pair{&Order::mraEisSubmittedAt, &Invoice::mraEisSubmittedAt},
    std::pair{&Order::mraEisLastError, &Invoice::mraEisLastError},
};

// Assigns each pair of the table in turn. A new shared field needs only a new pair there.
void copyEInvoicingFields(const Order& order, Invoice& invoice) {
  std::apply([&](const auto&... field) { ((invoice.*field.second = order.*field.first), ...); }, kEInvoicingFields);
}

bool hasTenders(const CheckoutRequest& request) {
  return request.paymentTenders.is_array() && !request.paymentTenders.empty();
}

// Blank text counts as absent, and other text comes back trimmed: " T4 " gives "T4".
std::optional<std::string> notBlank(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string trimmed = trimText(*text);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

// The recorded order when it is the sale of this cart; a key reused for another cart is refused.
Order matchingRecorded(const CheckoutRequest& request, Order recorded) {
  // The total in cents and the number of lines decide whether it is the same cart. Changes that
  // leave both as they were, such as another product at the same price, are not told apart.
  const auto lines = checkoutLinesOf(request.items);
  if (cents(recorded.total) != cents(request.total) || recorded.items.size() != lines.size()) {
    throw CheckoutAlreadyRecordedError(std::move(recorded));
  }
  return recorded;
}

// The pointer leads into the given object, so it holds only while that object lives and the entry
// is not replaced or removed.
const json* objectAt(const json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found != object.end() && found->is_object() ? &*found : nullptr;
}

// Accepts a null object, so the result of objectAt can be passed on unchecked. A value that is not
// a string counts as absent.
std::optional<std::string> textAt(const json* object, const char* key) {
  if (!object) return std::nullopt;
  const auto found = object->find(key);
  if (found == object->end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

void logBody([[maybe_unused]] const char* what, [[maybe_unused]] const std::string& key,
             [[maybe_unused]] const json& body) {
#ifndef NDEBUG
  // Sale bodies carry customer details: only debug builds write them, with their secrets and personal
  // numbers masked as every logged body is.
  async::logDebug("checkout {}: {} {}", key, what, net::redacted(body).dump());
#endif
}

}  // namespace

// The message is built while the base class is initialised, before the order is moved into
// recorded_.
CheckoutAlreadyRecordedError::CheckoutAlreadyRecordedError(Order recorded)
    : std::runtime_error("This checkout was already recorded as #" + recorded.orderNumber +
                         " for another cart. Start a new sale."),
      recorded_(std::move(recorded)) {}

// Empty when nothing is waiting. The age is negative if `now` lies before the oldest sale.
std::optional<std::chrono::microseconds> OfflineFiscalQueueMetrics::oldestAge(Timestamp now) const {
  if (!oldestCreatedAt) return std::nullopt;
  return now - *oldestCreatedAt;
}

OrderRepository::OrderRepository() : OrderRepository(Options{}) {}
OrderRepository::OrderRepository(Options options) : options_(options) {}

// ---- the request ----

std::string OrderRepository::splitCheckoutKey(const std::string& clientKey) {
  // A key made of "sale-" and 32 lower-case hex digits gives just those digits. Any other form,
  // upper-case hex included, takes the digest of the whole key.
  std::string rest = clientKey;
  if (const auto at = rest.find("sale-"); at != std::string::npos) rest.erase(at, 5);
  const bool hex = rest.size() == 32 && std::all_of(rest.begin(), rest.end(), [](char c) {
                     return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
                   });
  if (hex) return rest;
  // Derived from the key, so that a retry of the checkout carries the same split key.
  gchar* digest = g_compute_checksum_for_string(G_CHECKSUM_SHA256, clientKey.c_str(), static_cast<gssize>(clientKey.size()));
  // The digest text has 64 hex digits and the first 32 are kept, so both branches return the same
  // length. GLib allocated the text, so g_free must release it after the copy.
  std::string derived(digest, 32);
  g_free(digest);
  return derived;
}

// A buyer number that is not blank settles it, whatever the transaction type says. Without one,
// the type must read "b2b" after trimming and lower-casing. Missing or empty metadata is not B2B.
bool OrderRepository::isB2BFiscalMetadata(const std::optional<json>& metadata) {
  if (!metadata || !metadata->is_object() || metadata->empty()) return false;
  const auto firstNonNull = [&metadata](std::initializer_list<const char*> keys) -> const json* {
    for (const char* key : keys) {
      const auto found = metadata->find(key);
      if (found != metadata->end() && !found->is_null()) return &*found;
    }
    return nullptr;
  };
  // A number given as a JSON number counts too: 12345 is read as the text "12345".
  const auto textOf = [](const json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
  };
  if (const json* tin = firstNonNull({"buyer_tin", "buyerTIN", "buyerTin"}); tin && !trimView(textOf(*tin)).empty()) {
    return true;
  }
  if (const json* type = firstNonNull({"transaction_type", "transactionType"})) return lowerText(trimView(textOf(*type))) == "b2b";
  return false;
}

// Builds the body that is both sent and, if need be, queued, so a replay carries the same sale.
// Optional fields are mostly left out when absent.
json OrderRepository::checkoutBody(const CheckoutRequest& r) {
  const auto lines = checkoutLinesOf(r.items);
  json items = json::array();
  for (const auto& line : lines) {
    // The product id is always present, as null for a line without one.
    json item{{"product_id", line.product.id ? json(*line.product.id) : json(nullptr)}, {"quantity", line.quantity}};
    if (line.unitId) item["unit_id"] = *line.unitId;
    item["unit_price"] = line.unitPrice;
    item["discount"] = line.discountAmount();
    // The same code goes out under three names, so a change to one must be made to all.
    if (const std::string code = trimText(line.product.mraEisTaxRateId); !code.empty()) {
      item["mra_eis_tax_rate_id"] = code;
      item["tax_rate_id"] = code;
      item["tax_external_rate_id"] = code;
    }
    if (line.notes && !line.notes->empty()) item["notes"] = *line.notes;
    items.push_back(std::move(item));
  }

  json body{{"client_key", r.clientKey}, {"order_type", r.orderType}};
  if (r.customerId) body["customer_id"] = *r.customerId;
  if (r.tableId) body["table_id"] = *r.tableId;
  if (auto table = notBlank(r.tableNumber)) body["table_number"] = *table;
  body["items"] = std::move(items);
  body["subtotal"] = r.subtotal;
  body["tax"] = r.tax;
  // The lines already carry their own discounts, so only the rest belongs to the order: 5.00 in
  // all with 3.00 on the lines sends 2.00. The floor at zero keeps rounding from sending a
  // negative discount.
  body["discount"] = std::max(r.discount - lineDiscountsOf(lines), 0.0);
  body["total"] = r.total;
  body["payment_method"] = r.paymentMethod;
  body["payment_method_config_id"] = r.paymentMethodConfigId ? json(*r.paymentMethodConfigId) : json(nullptr);
  if (auto name = notBlank(r.paymentMethodName)) body["payment_method_name"] = *name;
  if (auto reference = notBlank(r.paymentReference)) body["payment_reference"] = *reference;
  body["paid_amount"] = r.paidAmount;
  if (r.depositAmount > 0) body["deposit_amount"] = r.depositAmount;
  if (hasTenders(r)) body["payment_tenders"] = r.paymentTenders;
  body["change_amount"] = r.changeAmount;
  if (r.sessionId) body["session_id"] = *r.sessionId;
  if (r.heldOrderId) body["held_order_id"] = *r.heldOrderId;
  if (r.fiscalMetadata && r.fiscalMetadata->is_object() && !r.fiscalMetadata->empty()) body["fiscal_metadata"] = *r.fiscalMetadata;
  if (r.notes && !r.notes->empty()) body["notes"] = *r.notes;
  if (r.deliveryFee) body["delivery_fee"] = *r.deliveryFee;
  // The split key goes only with payment tenders, the same condition that picks the split path in
  // sendCheckout.
  if (hasTenders(r)) body["split_checkout_key"] = splitCheckoutKey(r.clientKey);
  return body;
}

// ---- the write path ----

async::Task<Order> OrderRepository::createOrder(CheckoutRequest request) {
  // The key is copied because the request is moved on whole below. The guard lives until the
  // checkout is finished, which holds back a second call with the same key until then.
  std::string key = request.clientKey;
  auto guard = co_await checkoutLocks().lock(std::move(key));
  co_return co_await recordCheckout(std::move(request));
}

async::Task<Order> OrderRepository::recordCheckout(CheckoutRequest request) {
  const std::string key = request.clientKey;
  // Taken before the sale is sent, so that the later writes belong to the business the sale was
  // made in even if another is opened meanwhile.
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  // A sale queued at once is looked up by its key in the job that queues it: one trip to the database.
  const bool send = !request.offlineFirst && co_await isOnline();
  // A sale to be sent needs the lookup before it goes out, and a B2B sale needs it because it
  // never reaches the queueing job.
  if (send || isB2BFiscalMetadata(request.fiscalMetadata)) {
    if (auto recorded = co_await localDb.area<LocalSalesDocuments>().findRecordedCheckout(key)) {
      co_return matchingRecorded(request, Order::fromJson(*recorded));
    }
  }
  json body = checkoutBody(request);
  logBody("request", key, body);

  bool outcomeUnknown = false;  // answered, with nothing that reads as the sale
  bool mayBeRecorded = false;   // sent, and the answer lost
  std::exception_ptr failure;
  if (send) {
    std::optional<Order> recorded;
    try {
      recorded = co_await sendCheckout(request, body);
      // A call that returned without an order is kept apart from one that threw: the server did
      // answer, so it may hold the sale.
      outcomeUnknown = !recorded;
    } catch (...) {
      failure = std::current_exception();
    }
    if (recorded) {
      // The server holds the sale: that is the outcome, whatever happens to the device's copy.
      co_await storeServerOrder(scope, key, *recorded);
      // storeServerOrder logs failed writes and does not throw them, so a full or locked database
      // does not turn a recorded sale into an error.
      co_return *recorded;
    }
    if (failure) {
      async::logDebug("checkout {}: {}", key, async::describe(failure));
      // A failure that does not count as offline ends the checkout here with its message, and
      // nothing is queued.
      if (!isOfflineFailure(failure)) throw std::runtime_error(handleError(failure));
      // Tells a request that never left from one whose answer was lost. Only the second may
      // already be on the server.
      mayBeRecorded = writeOutcomeOf(failure) == WriteOutcome::unknown;
    }
  }

  if (isB2BFiscalMetadata(request.fiscalMetadata)) {
    // Sent and perhaps recorded: it is never queued, and the cart keeps its key for the next press.
    if (outcomeUnknown) throw AnsweredWithoutRecord(201);
    // Three different errors let the caller tell an unreadable answer, a lost answer and a sale
    // that was not sent apart.
    if (mayBeRecorded) throw ApiException(kMayHaveBeenRecorded, requestFailureOf(failure));
    throw std::runtime_error(kB2BQueued);
  }
  // Not sent, not answered, or answered with nothing readable: the sale is kept on the device under its key,
  // and the replay with that key lets the server recognise a sale it already holds.
  co_return co_await queueOfflineOrder(scope, request, std::move(body), outcomeUnknown || mayBeRecorded);
}

// Sends the body under the checkout key. An empty optional means an answer came that does not read
// as the sale; transport failures are thrown, and recordCheckout treats the two differently.
async::Task<std::optional<Order>> OrderRepository::sendCheckout(const CheckoutRequest& request, const json& body) {
  ApiCall call = keyedApiCall(request.clientKey);
  call.options.receiveTimeout = options_.receiveTimeout;
  const std::string path = hasTenders(request) ? kSplitCheckoutPath : kOrdersPath;
  const ApiResponse answer = co_await apiService.post(path, body, std::move(call));
  const json data(answer.data);
  async::logDebug("checkout {}: answer {}", request.clientKey, answer.status);
  logBody("answer", request.clientKey, data);
  if ((answer.status != 200 && answer.status != 201) || !data.is_object()) co_return std::nullopt;

  json copy = data;
  // The check for the key comes first, because reading a missing key with [] would add it to the
  // copy.
  const auto missing = [&copy](const char* key) { return !copy.contains(key) || copy[key].is_null(); };
  // The session and cashier come from the request only where the answer lacks them; values the
  // server gave are kept.
  if (request.sessionId && missing("session_id")) copy["session_id"] = *request.sessionId;
  if (request.cashierId && missing("cashier_id")) copy["cashier_id"] = *request.cashierId;
  if (auto name = notBlank(request.cashierName); name && missing("cashier_name")) copy["cashier_name"] = *name;
  // An object that names no order of the server's (no id) is no answer to the sale: its outcome is unknown.
  if (!answeredRecordId(copy)) co_return std::nullopt;
  co_return Order::fromJson(copy);
}

// Writes the server's order under its checkout key, where a repeat of the checkout finds it, and
// then to the orders side table. A retry repeats both writes, even when only the second one
// failed.
async::Task<void> OrderRepository::storeServerOrder(const BusinessScope& scope, const std::string& clientKey,
                                                   const Order& order) {
  const json written(order.toJson());
  for (int attempt = 1; attempt <= kLocalWriteAttempts; ++attempt) {
    // Checked before each attempt, since another business may have been opened during the pause.
    // The copy is then dropped, not written to the wrong business.
    if (!scope.isCurrent()) co_return;
    std::exception_ptr failure;
    try {
      json record{{"id", clientKey}, {"order", written}};
      co_await localDb.area<LocalSalesDocuments>().saveOfflineOrder(std::move(record), true);
      json side = written;
      co_await localDb.area<LocalSalesDocuments>().upsertOrderModel(std::move(side), true);
      co_return;
    } catch (...) {
      failure = std::current_exception();
    }
    // The next download brings the server's order to the device; a later checkout of the key goes to the
    // server, which answers with the order it holds.
    async::logWarning("checkout {}: the recorded sale could not be stored on the device (attempt {}): {}", clientKey,
                      attempt, async::describe(failure));
    // Waits 100 ms after the first failure and 200 ms after the second; the last failure ends the
    // loop without a pause.
    if (attempt < kLocalWriteAttempts) co_await async::sleep(100ms * attempt);
  }
}

// Builds the local order and invoice and stores them with the queue row. `sent` says that the
// server may already hold the sale, which decides what happens when the device's stock is too low.
async::Task<Order> OrderRepository::queueOfflineOrder(const BusinessScope& scope, const CheckoutRequest& r, json body,
                                                     bool sent) {
  // One clock reading serves the fiscal data, the creation and the completion, so the three agree.
  const Timestamp saleTime = wallClockNow();
  json fiscal = r.fiscalMetadata && r.fiscalMetadata->is_object() ? *r.fiscalMetadata : json::object();
  fiscal["queued_offline"] = true;
  fiscal["device_created_at"] = formatIsoTimestamp(saleTime);
  json queued = std::move(body);
  queued["fiscal_metadata"] = fiscal;
  if (r.sessionId) queued["_session_id"] = *r.sessionId;
  // Points into `fiscal`, which must therefore stay unchanged until the receipt's fields are read
  // below. The split tenders are added to a copy for this reason.
  const json* receipt = objectAt(fiscal, "device_offline_receipt");

  const auto lines = checkoutLinesOf(r.items);
  double lineTotals = 0;
  for (const auto& item : r.items) lineTotals += item.total();
  double cartLineDiscounts = 0;
  for (const auto& item : r.items) cartLineDiscounts += item.discountAmount();
  const double orderDiscount = std::max(r.discount - cartLineDiscounts, 0.0);
  // The path follows the body that is queued, so a replay goes where that body belongs.
  const std::string path = queued.contains("payment_tenders") ? kSplitCheckoutPath : kOrdersPath;

  std::vector<OfflineSaleLine> stockLines;
  // Stock is counted by cart item and not by checkout line, with the units per item passed along.
  for (const auto& item : r.items) {
    stockLines.push_back(OfflineSaleLine{.product = json(item.product.toJson()),
                                         .quantity = item.quantity,
                                         .unitsPerItem = item.unitsPerItem,
                                         .variantId = item.variantId()});
  }

  Order order;
  // Any type other than "takeaway" and "delivery" is stored as dine-in.
  order.orderType = orderTypeTable.fromWire(r.orderType == "takeaway" || r.orderType == "delivery" ? r.orderType : "dine_in");
  order.sessionId = r.sessionId;
  order.cashierId = r.cashierId;
  order.cashierName = r.cashierName;
  order.tableId = r.tableId;
  order.tableNumber = r.tableNumber;
  order.subtotal = r.subtotal;
  order.tax = r.tax;
  order.discount = r.discount;
  order.total = r.total;
  // A credit sale with nothing paid is still owed in full.
  order.paymentStatus = cents(r.paidAmount) >= cents(r.total) ? PaymentStatus::paid
                        : cents(r.paidAmount) <= 0            ? PaymentStatus::pending
                                                              : PaymentStatus::partiallyPaid;
  order.paymentMethod = r.paymentMethod;
  if (queued.contains("payment_method_name")) order.paymentMethodName = queued["payment_method_name"].get<std::string>();
  // checkoutBody writes null when there is no method configuration, so being present is not
  // enough.
  if (queued.contains("payment_method_config_id") && queued["payment_method_config_id"].is_number_integer()) {
    order.paymentMethodConfig = queued["payment_method_config_id"].get<std::int64_t>();
  }
  if (queued.contains("payment_reference")) order.paymentReference = queued["payment_reference"].get<std::string>();
  order.paidAmount = r.paidAmount;
  order.tenderedAmount = r.tenderedAmount;
  order.changeAmount = r.changeAmount;
  order.status = OrderStatus::completed;
  order.notes = r.notes;
  order.deliveryFee = r.deliveryFee;
  // Only a sale with an offline receipt waits for e-invoicing. Without one, the three texts below
  // stay empty too.
  order.mraEisStatus = receipt ? "pending" : "not_required";
  order.mraEisInvoiceNumber = textAt(receipt, "invoice_number");
  order.mraEisValidationUrl = textAt(receipt, "validation_url");
  order.mraEisOfflineSignature = textAt(receipt, "offline_signature");
  json orderFiscal = fiscal;
  if (queued.contains("payment_tenders")) orderFiscal["split_tenders"] = queued["payment_tenders"];
  order.fiscalMetadata = orderFiscal;
  order.createdAt = saleTime;
  order.completedAt = saleTime;

  // Holds the id last given to `make`. Zero means `make` never ran, so the stored order was there
  // before.
  std::int64_t allocated = 0;
  auto make = [&](std::int64_t id) {
    allocated = id;
    // Each call works on a fresh copy, because the job may run a second time with another id and
    // must not find the lines of the first run.
    Order local = order;
    local.id = id;
    // Local ids are negative: -1234000 gives "OFF-1234". The lines count down from the order's id,
    // here -1234000, -1234001 and so on.
    local.orderNumber = "OFF-" + std::to_string((-id) / 1000);
    // The receipt prints the device's number: short, and what the order search finds the sale by.
    local.receiptNumber = local.orderNumber;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const CartItem& line = lines[i];
      double share = 0;
      // Without this check a cart whose items add up to zero would divide by zero.
      if (orderDiscount > 0 && lineTotals > 0) {
        // The order's discount is spread by each line's net amount, with free units left out: a
        // line of 2 at 10.00 in a cart of 50.00 with 5.00 off takes 20 / 50 * 5 = 2.00.
        share = (line.unitPrice * (line.quantity - line.freeUnits) - line.discountAmount()) / lineTotals * orderDiscount;
      }
      local.items.push_back(offlineOrderItemFromCart(line, id - static_cast<std::int64_t>(i), share, r.taxRatesByCode));
    }
    // The JSON and the invoice must be made from `local` before it is moved into the shared record
    // at the end.
    json orderJson = local.toStoredJson();
    QueuedCheckout checkout;
    // The row's id is the checkout key, while entity_id carries the local order's negative id.
    checkout.queueRow = json{{"id", r.clientKey}, {"action", "POST"},  {"path", path},          {"data", queued},
                             {"entity_type", kOrderEntityType},      {"entity_id", std::to_string(id)}, {"status", "pending"}};
    Invoice invoice = offlineOrderToInvoice(local);
    // The record is written from the invoice first, since the next line moves the invoice away.
    checkout.invoice = invoiceRecord(invoice, local.customer ? local.customer->id : std::nullopt);
    checkout.invoiceRecord = std::make_shared<const Invoice>(std::move(invoice));
    checkout.order = std::move(orderJson);
    checkout.record = std::make_shared<const Order>(std::move(local));
    return checkout;
  };
  // Stays empty only when the stock was refused for a sale that had been sent, which leads to the
  // second attempt below.
  std::optional<json> stored;
  try {
    stored = co_await localDb.area<LocalSalesDocuments>().persistQueuedCheckout(scope, r.clientKey, stockLines, r.warehouseId, make);
  } catch (const InsufficientStockError&) {
    // Nothing was sent: the device's stock decides, and the cashier is told why.
    if (!sent) throw;
  }
  if (!stored) {
    // It may be on the server already, whose stock the device's copy lags: it waits under its key without
    // the stock change, and the replay settles it.
    async::logWarning("checkout {}: queued without the device's stock change, which the device's stock refused", r.clientKey);
    // With no stock lines the second attempt has nothing to take from the stock.
    const std::vector<OfflineSaleLine> unchanged;
    stored = co_await localDb.area<LocalSalesDocuments>().persistQueuedCheckout(scope, r.clientKey, unchanged, r.warehouseId, make);
  }
  Order recorded = Order::fromJson(*stored);
  // An id other than the one just given means the key already had a record, so that order is
  // returned only if it matches this cart.
  if (allocated == 0 || recorded.id != allocated) co_return matchingRecorded(r, std::move(recorded));
  co_return recorded;
}

OrderItem OrderRepository::offlineOrderItemFromCart(const CartItem& line, std::int64_t id, double discountShare,
                                                    const TaxRatesByCode& taxRatesByCode) {
  const Product& product = line.product;
  const std::string code = product.mraEisTaxRateId;
  return OrderItem{.id = id,
                   .productName = line.displayName(),
                   .productSku = line.sku(),
                   .quantity = static_cast<double>(line.quantity),
                   .unitPrice = line.unitPrice,
                   .totalPrice = std::max(line.total() - discountShare, 0.0),
                   .taxableAmount = CartSummary::calculateLineTaxableAmount(line, discountShare, taxRatesByCode),
                   .tax = CartSummary::calculateLineTax(line, discountShare, taxRatesByCode),
                   .taxRate = product.isTaxable ? product.taxRate : 0.0,
                   .taxCode = code,
                   .taxName = std::nullopt,
                   .taxExternalRateId = code,
                   .isTaxable = product.isTaxable,
                   .discount = line.discountAmount() + discountShare,
                   .notes = line.notes};
}

Invoice OrderRepository::offlineOrderToInvoice(const Order& order) {
  // Paid in part, 100.00 with 40.00 paid leaves 60.00 due and the status sent. Paying more than
  // the total leaves zero due, not a negative amount.
  const double due = std::max(order.total - order.paidAmount, 0.0);
  // Judged in cents, so a tiny remainder from double arithmetic does not leave a paid invoice
  // open.
  const bool owed = cents(due) > 0;
  Invoice invoice;
  invoice.id = order.id;
  invoice.order = order.id;
  // Uses the whole id without its sign, unlike the order number: -1234000 gives "OFF-INV-1234000".
  invoice.invoiceNumber = "OFF-INV-" + std::to_string(order.id < 0 ? -order.id : order.id);
  invoice.orderNumber = order.orderNumber;
  const std::string name = order.customer ? order.customer->fullName() : std::string();
  invoice.customerName = name.empty() ? "Walk-in Customer" : name;
  invoice.customerEmail = order.customer ? order.customer->email : std::string();
  invoice.customerPhone = order.customer ? order.customer->phone : std::string();
  invoice.billingAddress = order.deliveryAddress.value_or("");
  invoice.shippingAddress = order.deliveryAddress.value_or("");
  invoice.invoiceDate = order.createdAt;
  invoice.dueDate = order.createdAt + std::chrono::days(30);
  // An invoice with money still due has no payment time.
  if (!owed) invoice.paidAt = order.completedAt;
  invoice.subtotal = order.subtotal;
  invoice.taxAmount = order.tax;
  invoice.discountAmount = order.discount;
  invoice.totalAmount = order.total;
  invoice.amountPaid = order.paidAmount;
  invoice.shippingCost = order.deliveryFee.value_or(0);
  invoice.amountDue = due;
  invoice.currency = PriceFormatter::currencyCode();
  invoice.status = owed ? InvoiceStatus::sent : InvoiceStatus::paid;
  invoice.notes = order.notes;
  invoice.terms = "Offline sale pending sync";
  invoice.footerNote = "This invoice was created locally and will be finalized after sync.";
  copyEInvoicingFields(order, invoice);
  for (const auto& item : order.items) {
    // Lines keep the ids of the order's lines, and missing discounts and tax rates become zero.
    invoice.items.push_back(InvoiceItem{.id = item.id,
                                        .productName = item.productName,
                                        .productSku = item.productSku,
                                        .quantity = item.quantity,
                                        .unitPrice = item.unitPrice,
                                        .discount = item.discount.value_or(0),
                                        .taxRate = item.taxRate.value_or(0),
                                        .total = item.totalPrice});
  }
  return invoice;
}

// Counts each queued checkout that has an order object, whatever its e-invoicing status, and adds
// up the totals. With an empty queue the oldest time stays unset.
async::Task<OfflineFiscalQueueMetrics> OrderRepository::getOfflineFiscalQueueMetrics() {
  OfflineFiscalQueueMetrics metrics;
  for (const auto& checkout : co_await localDb.area<LocalSalesDocuments>().getUnsyncedOrders()) {
    const auto order = checkout.find("order");
    if (order == checkout.end() || !order->is_object()) continue;
    const Order read = Order::fromJson(*order);
    ++metrics.count;
    metrics.totalAmount += read.total;
    if (!metrics.oldestCreatedAt || read.createdAt < *metrics.oldestCreatedAt) metrics.oldestCreatedAt = read.createdAt;
  }
  co_return metrics;
}
