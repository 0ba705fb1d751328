// Invoices of the order repository: the server's pages, the device's copy (the invoices side table and the
// local invoices of the sales still queued) whenever the server cannot be reached, the invoice of an order,
// and the changes that need the server (payments, reversals, voids, deletion, e-invoicing, settlements,
// undoing an import of past sales). None of the changes is queued.
#include <glib.h>

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "core/utils/client_keys.hpp"
#include "core/utils/money.hpp"
#include "core/utils/write_key.hpp"
#include "core/utils/text.hpp"
#include "data/repositories/invoice_order.hpp"
#include "data/repositories/order_repository.hpp"
#include "data/repositories/server_else_device.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/services/local_days.hpp"
#include "data/services/local_time.hpp"
#include "data/services/paging.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/repositories/modules/production_repository.hpp"
#include "data/services/shared_decisions.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kInvoicesPath = "/api/orders/invoices/";
constexpr const char* kCustomerOffline = "Connect to load customer invoices.";
constexpr const char* kLoadFailed = "Failed to load invoices";
constexpr const char* kNoOrderOffline = "Invoice generation requires an online order or a locally saved order.";
constexpr const char* kServerSaleOffline = "Invoicing a sale needs an internet connection. Connect and try again.";
constexpr const char* kNotOffline = "This invoice is not available offline.";
constexpr const char* kDetailFailed = "Failed to load invoice";
constexpr const char* kDeleteFailed = "Failed to delete cancelled invoice";
constexpr const char* kSubmitFailed = "Failed to submit invoice to MRA EIS";
// Used for the e-invoicing submission alone; the other calls here keep the timeout they have by
// default.
constexpr auto kEisReceiveTimeout = 180s;

// `rest` brings its own trailing slash: id 12 with "void/" gives "/api/orders/invoices/12/void/".
std::string invoicePath(std::int64_t id, const std::string& rest = {}) {
  return kInvoicesPath + std::to_string(id) + "/" + rest;
}

// Amounts go to the server as text with two decimals, so 12.5 is sent as "12.50" and not as a
// binary fraction.
std::string amountText(double amount) { return fmt::format("{:.2f}", roundMoney(amount)); }

json nullable(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

// A change goes under its caller's key, the one every retry of it is sent under; without one nothing is sent.
ApiCall keyedCall(const std::optional<std::string>& key) {
  if (!key || key->empty()) throw ApiException("An invoice change is sent under its caller's key.");
  return keyedApiCall(*key);
}

std::vector<Invoice> invoicesOf(const std::vector<json>& rows) { return decodeRecords<Invoice>(rows); }

// A page of the device's invoices worked out from the cached invoices' keys: the queued sales' invoices
// (which win over a cached invoice of the same id) merged with the keys in list order, the page's cached
// rows still to be read.
struct KeyedEntry {
  // The day is worked out once for each entry, before sorting, so the comparisons do not convert
  // the timestamps again and again.
  std::chrono::sys_days day;
  std::int64_t id = 0;
  Timestamp invoiceDate{};
  // An index into `KeyedPage::pending`, not an invoice id; it stays valid only while that vector
  // keeps its order.
  std::optional<std::size_t> pending;  // else a cached row
  std::int64_t rowId = 0;
};

// `entries` is the page in its final order. `pending` holds all the queued invoices that passed
// the filters, not just those of the page, because the entries point into it by index. `rowIds`
// names the page's cached rows in the order in which the entries need them.
struct KeyedPage {
  std::vector<KeyedEntry> entries;
  std::vector<Invoice> pending;
  std::vector<std::int64_t> rowIds;
};

// `pending` are the queued sales' invoices that pass the filters, `pendingIds` the ids of all of them.
KeyedPage pageOfKeys(std::vector<Invoice> pending, const std::set<std::int64_t>& pendingIds, std::vector<LocalInvoiceKey> keys,
                     int page, int pageSize) {
  LocalDays days;
  std::vector<KeyedEntry> entries;
  entries.reserve(keys.size() + pending.size());
  for (std::size_t at = 0; at < pending.size(); ++at) {
    entries.push_back({days.of(pending[at].invoiceDate), pending[at].id, pending[at].invoiceDate, at, 0});
  }
  for (const auto& key : keys) {
    // The cached invoice is hidden even when the queued one of the same id failed the filters. Say
    // invoice -5 is paid in the queue but still has an amount due in the cache: a receivables list
    // must not show it through its cached copy.
    if (pendingIds.contains(key.invoiceId)) continue;
    entries.push_back({days.of(key.invoiceAt), key.invoiceId, key.invoiceAt, std::nullopt, key.rowId});
  }
  std::sort(entries.begin(), entries.end(), [](const KeyedEntry& a, const KeyedEntry& b) {
    // Carries just the id and the date, so that keys are ordered by the same `invoiceBefore` as
    // whole invoices without an invoice being decoded for each.
    struct Record {
      std::int64_t id;
      Timestamp invoiceDate;
    };
    return invoiceBefore(a.day, b.day, Record{a.id, a.invoiceDate}, Record{b.id, b.invoiceDate});
  });
  KeyedPage picked;
  // The page is cut while the entries are still only keys, so the invoices of other pages are
  // never read or decoded.
  picked.entries = pageOf(std::move(entries), page, pageSize);
  picked.pending = std::move(pending);
  for (const auto& entry : picked.entries) {
    if (!entry.pending) picked.rowIds.push_back(entry.rowId);
  }
  return picked;
}

// Cached rows carry no link back to their entry: they are taken in sequence, so `rows` must come
// in the order of `rowIds`. With entries cached row 31, queued 0, cached row 12, the row ids are
// 31 and 12, the first row fills the first place and the second row the third. When rows run out,
// the remaining cached entries are left out and the page is shorter.
std::vector<Invoice> assemblePage(KeyedPage picked, const std::vector<json>& rows) {
  std::vector<Invoice> cached = invoicesOf(rows);
  std::vector<Invoice> invoices;
  invoices.reserve(picked.entries.size());
  std::size_t next = 0;
  for (const auto& entry : picked.entries) {
    if (entry.pending) {
      // Moving out is possible because `pageOfKeys` makes exactly one entry for each queued
      // invoice, so no index comes up twice.
      invoices.push_back(std::move(picked.pending[*entry.pending]));
    } else if (next < cached.size()) {
      invoices.push_back(std::move(cached[next++]));
    }
  }
  return invoices;
}

}  // namespace

DecisionKeys OrderRepository::invoiceDecisionKeys() {
  // The maker ignores the text it is given: a new key is a random UUID behind "invoice-", never
  // something derived from the content of the change.
  return DecisionKeys([](const std::string&) { return "invoice-" + randomUuid(); });
}

json OrderRepository::invoiceRecord(const Invoice& invoice, std::optional<std::int64_t> customerId) {
  json record = invoice.toStoredJson();
  // The customer reads of the device's copy match invoices by their customer.
  if (customerId) record["customer"] = *customerId;
  return record;
}

json OrderRepository::offlineInvoiceRecord(const Order& order) {
  return invoiceRecord(offlineOrderToInvoice(order), order.customer ? order.customer->id : std::nullopt);
}

// ---- the steps ----

bool OrderRepository::_compareInvoicesNewestFirst(const Invoice& a, const Invoice& b) {
  return invoiceBefore(std::chrono::sys_days{localDateOf(a.invoiceDate)}, std::chrono::sys_days{localDateOf(b.invoiceDate)}, a, b);
}

void OrderRepository::_sortInvoicesNewestFirst(std::vector<Invoice>& invoices) { sortInvoicesNewestFirst(invoices); }

std::vector<Invoice> OrderRepository::_dedupeInvoices(std::vector<Invoice> invoices) { return firstOfEachId(std::move(invoices)); }

// Filters on what is due, on status and on dates, but not on `customerId`: the device's list
// cannot be narrowed to a customer, so the callers refuse such a request or clear the field
// beforehand. The status is trimmed and lowercased first, so " Paid " matches "paid", and a blank
// one lets every status through.
std::vector<Invoice> OrderRepository::_filterInvoices(std::vector<Invoice> invoices, const InvoiceFilters& filters) {
  const std::string status = filters.status ? lowerText(trimView(*filters.status)) : std::string();
  std::vector<Invoice> kept;
  for (auto& invoice : invoices) {
    if (filters.receivablesOnly && !(invoice.amountDue > 0)) continue;
    if (!status.empty() && status != invoice.statusWire()) continue;
    if (filters.startDate && invoice.invoiceDate < *filters.startDate) continue;
    // The end date is moved on by a day so that its own day is included: with an end of 31 March
    // 00:00, an invoice of 31 March 15:00 is kept, and so is one at exactly 1 April 00:00. The key
    // query in `_getDurableOfflineInvoices` uses the same shifted bound, and the two must stay
    // alike.
    if (filters.endDate && invoice.invoiceDate > *filters.endDate + std::chrono::days(1)) continue;
    kept.push_back(std::move(invoice));
  }
  return kept;
}

// These invoices are worked out from the queued orders at each call, so they follow the queue and
// do not depend on an invoice having been stored for the order.
async::Task<std::vector<Invoice>> OrderRepository::_getPendingOfflineInvoices() {
  std::vector<Invoice> invoices;
  for (const auto& order : co_await _getPendingOfflineOrders()) invoices.push_back(offlineOrderToInvoice(order));
  co_return invoices;
}

// Builds the device's list from the queued sales' invoices and the cached ones, in one of two
// ways. With a usable page it orders keys and reads only that page's rows; otherwise it decodes
// every cached invoice, then filters, sorts and cuts. Both ways have to apply the same filters and
// the same precedence of queued invoices, or a page would differ from the same stretch of the
// whole list.
async::Task<std::vector<Invoice>> OrderRepository::_getDurableOfflineInvoices(std::optional<int> page,
                                                                              std::optional<int> pageSize,
                                                                              InvoiceFilters filters) {
  std::vector<Invoice> all = co_await _getPendingOfflineInvoices();
  if (page && pageSize && *pageSize >= 1) {
    // One page: the cached invoices are filtered and ordered by their keys, and only the page's are read.
    LocalInvoiceKeyQuery query{.status = filters.status ? lowerText(trimView(*filters.status)) : std::string(),
                               .receivablesOnly = filters.receivablesOnly,
                               .from = filters.startDate,
                               .to = filters.endDate ? std::optional<Timestamp>(*filters.endDate + std::chrono::days(1)) : std::nullopt};
    auto keys = co_await localDb.area<LocalSalesDocuments>().listInvoiceKeys(std::move(query));
    // No keys means that this way is not available, and the whole read below takes over. `all` is
    // still intact at that point, as it is moved from only inside `pick`.
    if (keys) {
      // The lambda borrows this coroutine's locals by reference and moves out of them, so it has
      // to be finished before they are used again; that is why its run is awaited at once.
      auto pick = [&all, &keys, &filters, page, pageSize] {
        // The ids are collected before `all` is moved away and before the filters drop any,
        // because `pageOfKeys` needs the ids of the queued invoices that were filtered out as
        // well.
        std::set<std::int64_t> pendingIds;
        for (const auto& invoice : all) pendingIds.insert(invoice.id);
        std::vector<Invoice> pending = _filterInvoices(_dedupeInvoices(std::move(all)), filters);
        return pageOfKeys(std::move(pending), pendingIds, std::move(*keys), *page, *pageSize);
      };
      KeyedPage picked = co_await decoder().run(pick);
      std::vector<json> rows = co_await localDb.area<LocalSalesDocuments>().getInvoiceModelsByRowIds(picked.rowIds);
      auto assemble = [&picked, &rows] { return assemblePage(std::move(picked), rows); };
      co_return co_await decoder().run(assemble);
    }
  }
  std::vector<json> rows = co_await localDb.area<LocalSalesDocuments>().getInvoiceModels();
  auto list = [&all, &rows, &filters, page, pageSize] {
    std::vector<Invoice> cached = invoicesOf(rows);
    // Cached invoices are appended behind the queued ones, since `_dedupeInvoices` keeps the first
    // of each id and the queued one has to win.
    all.insert(all.end(), std::make_move_iterator(cached.begin()), std::make_move_iterator(cached.end()));
    // Duplicates go before the filters are applied. The other way round, a queued invoice dropped
    // by a filter would let its cached copy back into the list.
    std::vector<Invoice> kept = _filterInvoices(_dedupeInvoices(std::move(all)), filters);
    _sortInvoicesNewestFirst(kept);
    return pageOf(std::move(kept), page, pageSize);
  };
  co_return co_await decoder().run(list);
}

// ---- reads ----

async::Task<std::vector<Invoice>> OrderRepository::getInvoices(int pageSize, int page, InvoiceFilters filters) {
  // Known to be offline, the device's list is used without trying the server. A customer's list is
  // refused instead, as the device's list would hold the invoices of all customers.
  if (!co_await isOnline()) {
    if (filters.customerId) throw std::runtime_error(kCustomerOffline);
    co_return co_await _getDurableOfflineInvoices(page, pageSize, std::move(filters));
  }
  std::exception_ptr failure;
  std::vector<Invoice> invoices;
  try {
    json query{{"page", page}, {"page_size", pageSize}};
    if (filters.status) query["status"] = *filters.status;
    if (filters.customerId) query["customer"] = *filters.customerId;
    if (filters.startDate) query["start_date"] = formatIsoTimestamp(*filters.startDate);
    if (filters.endDate) query["end_date"] = formatIsoTimestamp(*filters.endDate);
    if (filters.receivablesOnly) query["receivables_only"] = "true";
    const ApiResponse answer = co_await getWithQuery(apiService, kInvoicesPath, std::move(query));
    if (answer.status != 200) throw std::runtime_error(kLoadFailed);
    std::vector<json> rows;
    for (const auto& entry : listEntries(json(answer.data))) {
      if (entry.is_object()) rows.push_back(entry);
    }
    // All rows are decoded before any is stored, so a row that cannot be decoded fails the read
    // without writing part of the page to the device.
    for (const auto& row : rows) invoices.push_back(Invoice::fromJson(row));
    _sortInvoicesNewestFirst(invoices);
    // The server's objects as they came: they also name the customer.
    co_await localDb.area<LocalSalesDocuments>().insertInvoiceModels(std::move(rows));
  } catch (...) {
    failure = std::current_exception();
  }
  // The fallback stands outside the handler because C++ does not allow `co_await` in a catch
  // block. It is taken only for a failure that means offline; a refusal by the server is passed
  // on, so that it is not hidden behind an old list.
  if (failure) {
    if (!filters.customerId && isOfflineFailure(failure)) {
      co_return co_await _getDurableOfflineInvoices(page, pageSize, std::move(filters));
    }
    rethrowTyped(failure);
  }
  co_return invoices;
}

// Reads the device without asking whether there is a connection, and gives the first page of at
// most `kCachedPageSize` invoices. The customer filter is dropped, not refused, so the result may
// hold invoices of other customers.
async::Task<std::vector<Invoice>> OrderRepository::getCachedInvoices(InvoiceFilters filters) {
  filters.customerId.reset();
  co_return co_await _getDurableOfflineInvoices(1, kCachedPageSize, std::move(filters));
}

// Online, the server makes the invoice and its answer is kept on the device. Offline, the invoice
// is worked out from the stored order, which is possible only for an id that is not positive; a
// positive id is that of a sale the server holds.
async::Task<Invoice> OrderRepository::generateInvoice(std::int64_t orderId) {
  if (co_await isOnline()) {
    std::exception_ptr failure;
    try {
      json body{{"order_id", orderId}, {"due_days", 30}};
      std::string path = std::string(kInvoicesPath) + "create_from_order/";
      // A decision: pressed again after a lost answer, or after a success without the invoice made
      // ({"detail": "Created."}, which names no invoice to open), the invoice of the order goes under the same
      // key and is made once.
      std::function<void(const json&)> isInvoice = [](const json& answer) { (void)createdRecordBody(answer); };
      json record = co_await ProductionRepository::decidedWrite(apiService, net::Method::post, std::move(path), std::move(body),
                                                                std::move(isInvoice));
      // Awaited inside the try, so a failure to decode or store the invoice takes the same path
      // out as a failed request.
      co_return co_await keptInvoice(std::move(record));
    } catch (...) {
      failure = std::current_exception();
    }
    rethrowOnlineOnly(failure);
  }
  // Only a sale still queued on the device is invoiced there: the invoice of a sale the server holds is the
  // server's, and one made here would stand in the device's copy in place of the server's invoice that has
  // the sale's number, and never reach the server.
  if (orderId > 0) throw ApiException(kServerSaleOffline);
  const auto cached = co_await localDb.area<LocalSalesDocuments>().getOrderModel(orderId);
  if (!cached) throw std::runtime_error(kNoOrderOffline);
  const Order order = Order::fromJson(*cached);
  json record = offlineInvoiceRecord(order);
  // The flag is false for an invoice made on the device, whereas `keptInvoice` and
  // `keptInvoiceDetail` pass true for one that came from the server.
  co_await localDb.area<LocalSalesDocuments>().upsertInvoiceModel(std::move(record), false);
  co_return offlineOrderToInvoice(order);
}

// Gives `serverElseDevice` two ways to get the invoice. The server's answer is also stored on its
// way through, which is what makes the invoice available to `fromDevice` at a later call.
async::Task<InvoiceDetail> OrderRepository::getInvoiceDetail(std::int64_t id) {
  auto fromServer = [this, id]() -> async::Task<InvoiceDetail> {
    std::string path = invoicePath(id);
    const ApiResponse answer = co_await apiService.get(std::move(path));
    // Thrown before `keptInvoiceDetail` runs, so an answer that is no object never replaces the
    // device's copy.
    if (!answer.data.is_object()) throw std::runtime_error(kDetailFailed);
    json record(answer.data);
    co_return co_await keptInvoiceDetail(std::move(record));
  };
  auto fromDevice = [this, id]() -> async::Task<std::optional<InvoiceDetail>> {
    const auto cached = co_await localDb.area<LocalSalesDocuments>().getInvoiceModel(id);
    // An empty result says that the device has no copy either, the case that the `kNotOffline`
    // text is for.
    if (!cached) co_return std::nullopt;
    co_return InvoiceDetail::cached(Invoice::fromJson(*cached));
  };
  co_return co_await serverElseDevice(*this, fromServer, fromDevice, kNotOffline);
}

// ---- changes ----

async::Task<Invoice> OrderRepository::keptInvoice(json record) {
  Invoice invoice = Invoice::fromJson(record);
  co_await localDb.area<LocalSalesDocuments>().upsertInvoiceModel(std::move(record), true);
  co_return invoice;
}

async::Task<InvoiceDetail> OrderRepository::keptInvoiceDetail(json answer) {
  InvoiceDetail detail = InvoiceDetail::fromJson(answer);
  // Unlike `keptInvoice`, this stores a record rebuilt from the decoded invoice, with the
  // customer's id set on it, rather than the detail answer itself.
  json record = invoiceRecord(detail.invoice, detail.customerId);
  co_await localDb.area<LocalSalesDocuments>().upsertInvoiceModel(std::move(record), true);
  co_return detail;
}

// The common path of payments, reversals and voids: it posts the change, checks the answer and
// stores the invoice as it now stands. `call` must already carry the caller's key, which is why
// each caller builds it with `keyedCall`. The result is the invoice after the change, from the
// answer or from a second read.
async::Task<InvoiceDetail> OrderRepository::sendInvoiceChange(std::int64_t invoiceId, std::string path, nlohmann::json body,
                                                              ApiCall call) {
  std::exception_ptr failure;
  try {
    const ApiResponse answer = co_await apiService.post(std::move(path), std::move(body), std::move(call));
    json record = successBody(json(answer.data), answer.status);
    // The change went through; an answer that is not this invoice ({"detail": "Payment recorded."}, none)
    // tells nothing of what it owes now, so the invoice is read again rather than kept as a record of blanks.
    if (!record.is_object() || InvoiceDetail::fromJson(record).invoice.id != invoiceId) co_return co_await getInvoiceDetail(invoiceId);
    co_return co_await keptInvoiceDetail(std::move(record));
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowTyped(failure);
}

// Details that were not given are sent as explicit nulls, not left out, so the body has the same
// keys for every payment.
async::Task<InvoiceDetail> OrderRepository::recordInvoicePayment(std::int64_t invoiceId, InvoicePayment payment) {
  json body{{"amount", amountText(payment.amount)},
            {"paid_on", formatLocalDate(payment.paidOn)},
            {"payment_method", nullable(payment.paymentMethod)},
            {"payment_method_config_id",
             payment.paymentMethodConfigId ? json(*payment.paymentMethodConfigId) : json(nullptr)},
            {"payment_method_name", nullable(payment.paymentMethodName)},
            {"reference", nullable(payment.reference)},
            {"notes", nullable(payment.notes)},
            {"client_key", nullable(payment.clientKey)}};
  std::string path = invoicePath(invoiceId, "mark_as_paid/");
  // The key is the one that also stands in the body as "client_key". Without it this throws before
  // anything is sent, even though the body has been built with a null in its place.
  ApiCall call = keyedCall(payment.clientKey);
  co_return co_await sendInvoiceChange(invoiceId, std::move(path), std::move(body), std::move(call));
}

async::Task<InvoiceDetail> OrderRepository::reverseInvoicePayment(std::int64_t invoiceId, std::int64_t paymentId,
                                                                  std::string reason, std::string key) {
  json body{{"reason", std::move(reason)}};
  // For invoice 12 and payment 3 this is "/api/orders/invoices/12/payments/3/reverse/".
  std::string path = invoicePath(invoiceId, "payments/" + std::to_string(paymentId) + "/reverse/");
  ApiCall call = keyedCall(key);
  co_return co_await sendInvoiceChange(invoiceId, std::move(path), std::move(body), std::move(call));
}

async::Task<InvoiceDetail> OrderRepository::voidInvoice(std::int64_t invoiceId, std::string reason, std::string key) {
  json body{{"reason", std::move(reason)}};
  std::string path = invoicePath(invoiceId, "void/");
  ApiCall call = keyedCall(key);
  co_return co_await sendInvoiceChange(invoiceId, std::move(path), std::move(body), std::move(call));
}

async::Task<void> OrderRepository::deleteCancelledInvoice(std::int64_t invoiceId) {
  // The business is fixed before the first read and used for both the request and the local
  // removal, so switching business while the delete is under way cannot make the removal hit
  // another business's copies.
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  std::exception_ptr failure;
  std::optional<json> cached;
  try {
    // Read before the delete, because the stored copy is what names the order to be removed
    // together with the invoice.
    cached = co_await localDb.area<LocalSalesDocuments>().getInvoiceModel(invoiceId);
    // Its answer lost, the delete went through when the invoice is gone from the server.
    ApiCall call{.scope = scope};
    const ApiResponse answer = co_await sendDeleteReadBack(apiService, invoicePath(invoiceId), RequestBody(), std::nullopt, std::move(call));
    if (answer.status != 200 && answer.status != 204) throw std::runtime_error(kDeleteFailed);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) rethrowOnlineOnly(failure);
  // Without a stored copy the order is not known, and the server's delete is all there is to do.
  if (!cached) co_return;
  // The invoice and its order leave the copies of the business the delete was sent in.
  const Invoice invoice = Invoice::fromJson(*cached);
  auto drop = [this, &invoice]() -> async::Task<void> {
    co_await localDb.area<LocalSalesDocuments>().deleteInvoiceAndOrderModels(invoice.id, invoice.order);
  };
  co_await localDb.writeInScope(scope, drop);
}

async::Task<Invoice> OrderRepository::submitInvoiceToMraEis(std::int64_t invoiceId, bool force, std::string key) {
  std::exception_ptr failure;
  try {
    const json body{{"force", force}};
    ApiCall call = keyedCall(key);
    call.options.receiveTimeout = kEisReceiveTimeout;
    std::string path = invoicePath(invoiceId, "submit-mra-eis/");
    const ApiResponse answer = co_await apiService.post(std::move(path), body, std::move(call));
    if (answer.status != 200) throw std::runtime_error(kSubmitFailed);
    const json data(answer.data);
    // Two shapes are understood: the invoice under "invoice", possibly with a "response" beside
    // it, or the invoice as the whole answer. For anything else `copy` is the answer itself, and
    // the checks below sort it out.
    const auto nested = data.is_object() ? data.find("invoice") : data.end();
    json copy = nested != data.end() && nested->is_object() ? *nested : data;
    // Submitted, but answered without the invoice (none, {"detail": ...}): the invoice read again shows what
    // the authority said.
    if (copy.is_null() || (copy.is_object() && Invoice::fromJson(copy).id != invoiceId)) {
      co_return (co_await getInvoiceDetail(invoiceId)).invoice;
    }
    // What is left here is an array, a text, a number or a boolean, none of which can be kept as
    // an invoice.
    if (!copy.is_object()) throw std::runtime_error(kSubmitFailed);
    // The authority's response may come beside the invoice instead of inside it. It is copied in
    // before storing, so the device's copy has it too, but only when the invoice has none of its
    // own, which would otherwise be overwritten.
    const auto response = data.find("response");
    if (response != data.end() && response->is_object() &&
        (!copy.contains("mra_eis_response") || copy["mra_eis_response"].is_null())) {
      copy["mra_eis_response"] = *response;
    }
    co_return co_await keptInvoice(std::move(copy));
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowTyped(failure);
}

// Pays several invoices in one request under one key. The answer is not read and the device's
// copies are not touched, so they show the earlier amounts until the invoices are next read from
// the server.
async::Task<void> OrderRepository::settleOutstandingInvoices(InvoiceSettlement settlement) {
  std::exception_ptr failure;
  try {
    json lines = json::array();
    for (const auto& invoice : settlement.invoices) {
      // Each invoice is settled for the amount due that the caller's copy holds, not for one
      // fetched anew: an `amountDue` of 80 goes as "80.00".
      lines.push_back({{"id", invoice.id}, {"amount", amountText(invoice.amountDue)}});
    }
    json body{{"invoices", std::move(lines)},
              {"client_key", settlement.clientKey},
              {"payment_method", settlement.paymentMethod},
              {"payment_method_config_id",
               settlement.paymentMethodConfigId ? json(*settlement.paymentMethodConfigId) : json(nullptr)},
              {"reference", settlement.reference}};
    std::string path = std::string(kInvoicesPath) + "settle-outstanding/";
    ApiCall call = keyedCall(settlement.clientKey);
    co_await apiService.post(std::move(path), std::move(body), std::move(call));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) rethrowTyped(failure);
}

// Server only: there is no device copy of the batches to fall back on, so being offline is a
// failure here. Entries of the list that are no objects are skipped.
async::Task<std::vector<ImportBatch>> OrderRepository::invoiceImportBatches() {
  std::exception_ptr failure;
  try {
    std::string path = std::string(kInvoicesPath) + "import-batches/";
    const ApiResponse answer = co_await apiService.get(std::move(path));
    std::vector<ImportBatch> batches;
    for (const auto& entry : listEntries(answerObject(answer))) {
      if (entry.is_object()) batches.push_back(ImportBatch::fromJson(entry));
    }
    co_return batches;
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowTyped(failure);
}

// Voids by import batch and hands back the server's answer undecoded, whatever its shape. Unlike
// `voidInvoice`, it stores nothing, so the voided invoices change on the device only once they are
// read again.
async::Task<json> OrderRepository::voidInvoices(std::string importBatch, std::string reason, std::string key) {
  std::exception_ptr failure;
  try {
    json body{{"reason", std::move(reason)}, {"import_batch", std::move(importBatch)}};
    std::string path = std::string(kInvoicesPath) + "void-many/";
    ApiCall call = keyedCall(key);
    const ApiResponse answer = co_await apiService.post(std::move(path), std::move(body), std::move(call));
    co_return json(answer.data);
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowTyped(failure);
}
