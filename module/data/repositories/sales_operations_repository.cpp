/*
 * Reads and writes quotations, customer deposits, exchanges, lost sales and invoices, working from
 * cached answers and the local sync queue when the server cannot be reached. List reads run
 * through getPaged, which falls back on the stored copy, marks rows with a waiting write and puts
 * queued creates before the first page. Creates, conversions and decisions run through
 * postOrQueue, which tries the server and otherwise stores the write through queue; the readers of
 * pending writes later find it by its entity name and path. Deposit payments and refunds,
 * corrections, edits and imports are never queued. A record made offline has a negative id, and a
 * write to such a record is refused until it is synced.
 */
#include "data/repositories/sales_operations_repository.hpp"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>

#include "core/utils/json_fields.hpp"
#include "core/utils/model_fields.hpp"
#include "core/utils/stable_hash.hpp"
#include "core/utils/text.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/api_service.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/api_status.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/offline_writes.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/local_time.hpp"
#include "data/services/offline_ids.hpp"
#include "data/services/write_outcome.hpp"
#include "data/repositories/modules/module_calls.hpp"

namespace {

using json = nlohmann::json;
using Rows = SalesOperationsRepository::Rows;

// The list paths end in a slash, and both recordPath and markWaitingWrites rely on it: the record
// id is appended directly, as in "/api/orders/quotations/12/".
constexpr const char* kQuotationsPath = "/api/orders/quotations/";
constexpr const char* kDepositsPath = "/api/orders/customer-deposits/";
constexpr const char* kExchangesPath = "/api/orders/exchanges/";
constexpr const char* kLostSalesPath = "/api/orders/lost-sales/";
constexpr const char* kDirectInvoicePath = "/api/orders/invoices/create-direct/";
constexpr const char* kInvoicesPath = "/api/orders/invoices/";
constexpr const char* kCachePrefix = "sales_operations.";
// Kept with a queued create so the record shows its offline number until the server's replaces it; keys
// beginning with "_" never leave the device.
constexpr const char* kLocalNumberKey = "_local_number";

// The action brings its own closing slash: id 12 with "cancel/" on the quotations path gives
// "/api/orders/quotations/12/cancel/". A negative id gives a segment such as "/-12/", which
// targetsLocalRecord looks for.
std::string recordPath(const char* base, std::int64_t id, const char* action = "") {
  return std::string(base) + std::to_string(id) + "/" + action;
}

// Empty and blank filters are left out rather than sent as empty text. As the filters also become
// part of the cache key in getPaged, a search of " ab " and one of "ab" share one stored copy.
json filtersOf(const std::optional<std::string>& search, const std::optional<std::string>& status) {
  json filters = json::object();
  if (status && !status->empty()) filters["status"] = *status;
  if (search) {
    if (const std::string trimmed = trimText(*search); !trimmed.empty()) filters["search"] = trimmed;
  }
  return filters;
}

// The key of a decision on a quotation, which its page holds: none fails before anything is sent.
std::optional<std::string> decisionKey(std::string key) {
  // The check is needed because postOrQueue makes a key only when the optional is unset: an empty
  // text inside it would be used as it is, both as the request's key and as the id of the queue
  // row.
  if (key.empty()) throw ApiException("A decision is sent under the key its page holds for it.");
  return key;
}

// Only a boolean true counts. A row where the field is missing, null or a text is taken for a row
// of the server.
bool isPending(const json& record) {
  const auto found = record.find("pending_sync");
  return found != record.end() && found->is_boolean() && found->get<bool>();
}

}  // namespace

// The queue's entity names, with the offline number of the creates.
const SalesOperationsRepository::Queued SalesOperationsRepository::kQuotation{"sales_quotation", "QUO-OFF", "quotation_number"};
const SalesOperationsRepository::Queued SalesOperationsRepository::kDeposit{"customer_deposit", "DEP-OFF", "deposit_number"};
const SalesOperationsRepository::Queued SalesOperationsRepository::kExchange{"sales_exchange", "EXC-OFF", "exchange_number"};
const SalesOperationsRepository::Queued SalesOperationsRepository::kLostSale{"lost_sale", "LOST-OFF", "reference"};
const SalesOperationsRepository::Queued SalesOperationsRepository::kDirectInvoice{"direct_invoice", "INV-OFF", "invoice_number"};
// The kinds from here on act on an existing record. Having no prefix and no number field, they get
// no offline number in queue, and postOrQueue does not demand a created record in the server's
// answer.
const SalesOperationsRepository::Queued SalesOperationsRepository::kConversion{"sales_quotation_conversion", {}, {}};
const SalesOperationsRepository::Queued SalesOperationsRepository::kQuotationAction{"sales_quotation_action", {}, {}};
const SalesOperationsRepository::Queued SalesOperationsRepository::kCompletion{"sales_exchange_completion", {}, {}};

// A list, text or null becomes an empty object, so callers can look up fields without testing the
// type first.
json SalesOperationsRepository::asMap(const json& value) { return value.is_object() ? value : json::object(); }

Rows SalesOperationsRepository::extractRows(const json& answer) { return answerRows(answer); }

// Looks for a whole path segment that is a negative number: "/api/orders/quotations/-5000/accept/"
// matches, "/api/orders/quotations/5000/accept/" does not. The pattern is compiled once, on the
// first call.
bool SalesOperationsRepository::targetsLocalRecord(const std::string& path) {
  static const std::regex localId(R"(/-\d+/)");
  return std::regex_search(path, localId);
}

// Only rows waiting in the queue are tested; other rows pass unchanged and the order is kept. A
// waiting row must equal the wanted status exactly and contain the search text, ignoring case, in
// one of the given fields. With no fields given, every value of the row is searched, ids and times
// included.
Rows SalesOperationsRepository::filterPending(Rows rows, const std::string& search, const std::optional<std::string>& status,
                                              const std::vector<std::string>& fields) {
  const std::string needle = lowerText(trimText(search));
  Rows kept;
  for (auto& row : rows) {
    if (!isPending(row)) {
      kept.push_back(std::move(row));
      continue;
    }
    if (status && !status->empty() && jsonText(row.value("status", json())) != *status) continue;
    if (!needle.empty()) {
      bool found = false;
      auto matches = [&](const json& value) { return lowerText(jsonText(value)).find(needle) != std::string::npos; };
      if (fields.empty()) {
        for (const auto& [key, value] : row.items()) found = found || matches(value);
      } else {
        for (const auto& field : fields) found = found || matches(row.value(field, json()));
      }
      if (!found) continue;
    }
    kept.push_back(std::move(row));
  }
  return kept;
}

// Takes the balance as a number or as text, and answers 0 for whatever cannot be read. Text must
// be a number to its last character: "12.50" gives 12.5, while "12.50 x" gives 0 because strtod
// stops before the end.
double SalesOperationsRepository::readBalance(const json& answer) {
  if (!answer.is_object()) return 0;
  const auto found = answer.find("balance");
  if (found == answer.end()) return 0;
  double value = 0;
  if (found->is_number()) {
    value = found->get<double>();
  } else if (found->is_string()) {
    const std::string text = trimText(found->get<std::string>());
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size()) return 0;
  }
  // strtod also accepts texts such as "nan" and "inf", and gives infinity for a number too large
  // for a double; these become 0 here, so no sum is built on them.
  return std::isfinite(value) ? value : 0;
}

// Tests the connection state as it is known now and throws before any request is built. Callers
// run it first, so a refusal here means that nothing was sent.
void SalesOperationsRepository::requireOnline() const {
  if (!connectivity.isConnected()) throw ApiException(kDepositNeedsInternet);
}

// ---- reads ----

async::Task<Rows> SalesOperationsRepository::getPaged(std::string path, Queued kind, int page, json filters, HasMore onHasMore) {
  // One query serves as the request's parameters and as part of the cache key, so each combination
  // of page and filters has its own stored copy. A filter added to the request but not to this
  // query would make different lists overwrite each other.
  json query{{"page", page}, {"page_size", kPageSize}};
  for (const auto& [key, value] : filters.items()) query[key] = value;
  const std::string key = co_await offlineCacheKey(kCachePrefix + kind.entity, query);
  Rows rows;
  bool fromServer = false;
  if (co_await isOnline()) {
    // The failure is carried out of the handler because co_await is not allowed inside a catch
    // block, and the steps that follow, such as reading the stored copy, need it. The other
    // coroutines here that await after a failure do the same.
    std::exception_ptr failure;
    try {
      ApiCall call;
      call.queryParameters = query;
      const ApiResponse answer = co_await apiService.get(path, std::move(call));
      const json body = json(answer.data);
      rows = extractRows(body);
      if (onHasMore) {
        // The server's "next" link decides when there is one: null means the last page. Without it
        // a full page is taken as a sign of more, so a list that ends exactly on a page boundary
        // reports one further page, which then comes back empty.
        const json* links = body.is_object() && body.contains("links") && body["links"].is_object() ? &body["links"] : nullptr;
        if (links && links->contains("next")) {
          onHasMore(!(*links)["next"].is_null());
        } else {
          onHasMore(rows.size() >= static_cast<std::size_t>(kPageSize));
        }
      }
      fromServer = true;
    } catch (...) {
      failure = std::current_exception();
    }
    // A refusal by the server ends the read even when a copy exists. Only a failure to reach the
    // server goes on to the stored copy.
    if (failure && !isOfflineFailure(failure)) throw std::runtime_error(handleError(failure));
    if (fromServer) co_await cacheOfflineData(key, json(rows));
  }
  if (!fromServer) {
    // Without a stored copy the list stays empty and no error is raised, so offline an empty
    // result can also mean that this page was never loaded.
    if (const auto stored = co_await getOfflineData(key, json::value_t::array)) {
      for (const auto& row : *stored) rows.push_back(asMap(row));
    }
    if (onHasMore) onHasMore(rows.size() >= static_cast<std::size_t>(kPageSize));
  }
  // Runs after the rows were cached, so the mark is worked out from the queue at each read and is
  // not stored in the copy, where it would outlast the write it stands for.
  co_await markWaitingWrites(path, rows);
  // Queued creates are added to the first page only, or they would appear again on every page.
  // They come on top of the server's rows, so page 1 can hold more than kPageSize entries;
  // onHasMore was already answered from the server's rows alone.
  if (page != 1) co_return rows;
  Rows merged = co_await pendingCreates(std::move(kind));
  for (auto& row : rows) merged.push_back(std::move(row));
  co_return merged;
}

// Changes the rows in place. Both parameters are references that the suspended coroutine keeps
// using, so the caller must await it while they are alive, as getPaged does.
async::Task<void> SalesOperationsRepository::markWaitingWrites(const std::string& path, Rows& rows) {
  std::vector<std::string> waiting;
  for (const auto& row : co_await localDb.area<LocalSyncQueue>().getPendingSyncItems()) {
    std::string queued = jsonText(row.value("path", json()));
    // A create goes to the list's own path; a write of one record to a path below it.
    if (queued.starts_with(path) && queued.size() > path.size()) waiting.push_back(std::move(queued));
  }
  if (waiting.empty()) co_return;
  for (auto& row : rows) {
    const auto id = json_value::integer(row.value("id", json()));
    if (!id || *id <= 0) continue;
    // The closing slash keeps ids apart: a queued ".../12/cancel/" starts with ".../12/" but not
    // with ".../1/", so record 1 is not marked for a write to record 12.
    const std::string own = path + std::to_string(*id) + "/";
    for (const auto& queued : waiting) {
      if (queued.starts_with(own)) row[kWriteWaitsKey] = true;
    }
  }
}

// Rebuilds list records from the queue rows that queue stored, giving them the same shape as the
// record it returned at the time. Conversions and decisions have entity names of their own and so
// do not show up as new records.
async::Task<Rows> SalesOperationsRepository::pendingCreates(Queued kind) {
  const std::string& entity = kind.entity;
  const std::optional<std::string>& numberField = kind.numberField;
  Rows records;
  for (const auto& row : co_await localDb.area<LocalSyncQueue>().getPendingSyncItems()) {
    if (jsonText(row.value("entity_type", json())) != entity || jsonText(row.value("action", json())) != "POST") continue;
    const std::string createdAt = jsonText(row.value("created_at", json()));
    json record = json::object();
    if (const auto id = json_value::integer(row.value("entity_id", json()))) {
      record["id"] = *id;
    } else {
      // A row without a readable id gets one worked out from its creation time instead of a fresh
      // temporary id, so that a later read of the queue does not present it as another record.
      record["id"] = stableNegativeId(createdAt);
    }
    const json data = row.value("data", json::object());
    if (data.is_object()) {
      for (const auto& [key, value] : data.items()) {
        if (key.starts_with("_")) continue;
        record[key] = value;
      }
      // The offline number goes into the field where the server's number would stand, for example
      // quotation_number, so a list shows both kinds of record in the same way.
      if (numberField && data.contains(kLocalNumberKey)) record[*numberField] = data[kLocalNumberKey];
    }
    // Set after the body's fields are copied, so a field of the same name in the body cannot hide
    // that the record is still waiting.
    record["pending_sync"] = true;
    const std::string status = jsonText(row.value("status", json()));
    // This is the state of the queue row, not of the document: a "status" sent in the body stays
    // under its own name.
    record["sync_status"] = status.empty() ? "pending" : status;
    record["created_at"] = record["updated_at"] = createdAt.empty() ? localNowText() : createdAt;
    records.push_back(std::move(record));
  }
  co_return records;
}

async::Task<Rows> SalesOperationsRepository::getQuotations(std::optional<std::int64_t> customerId, HasMore onHasMore, int page,
                                                           std::string search, std::optional<std::string> status) {
  json filters = json::object();
  if (customerId) filters["customer"] = *customerId;
  filters.update(filtersOf(search, status));
  Rows rows = co_await getPaged(kQuotationsPath, kQuotation, page, std::move(filters), std::move(onHasMore));
  // The server filtered its own rows by customer, but getPaged adds the queued quotations of all
  // customers to page 1. They are filtered here; later pages hold none.
  if (!customerId || page != 1) co_return rows;
  const std::string wanted = std::to_string(*customerId);
  Rows kept;
  for (auto& row : rows) {
    if (isPending(row)) {
      const json& customer = row.contains("customer_id") ? row["customer_id"] : row.value("customer", json());
      // Compared as text, so a customer stored as 7 and one stored as "7" both match. When the row
      // has both fields, customer_id is used and customer is ignored.
      if (jsonText(customer) != wanted) continue;
    }
    kept.push_back(std::move(row));
  }
  co_return kept;
}

async::Task<Rows> SalesOperationsRepository::getCustomerDeposits(int page, std::optional<std::string> search,
                                                                 std::optional<std::string> status) {
  co_return co_await getPaged(kDepositsPath, kDeposit, page, filtersOf(search, status), HasMore());
}

async::Task<Rows> SalesOperationsRepository::getExchanges(int page, std::optional<std::string> search, std::optional<std::string> status) {
  co_return co_await getPaged(kExchangesPath, kExchange, page, filtersOf(search, status), HasMore());
}

async::Task<Rows> SalesOperationsRepository::getLostSales(int page, std::optional<std::string> search, std::optional<std::string> status) {
  co_return co_await getPaged(kLostSalesPath, kLostSale, page, filtersOf(search, status), HasMore());
}

// Asks the server without testing the connection first. If it cannot be reached, a summary is
// built from the queued creates alone: with three waiting, open_count is 3 and planned_count 0,
// whatever the server holds. Its pending_sync field tells the two apart.
async::Task<json> SalesOperationsRepository::getLostSalesSummary() {
  std::exception_ptr failure;
  try {
    const ApiResponse answer = co_await apiService.get("/api/orders/lost-sales/summary/");
    co_return asMap(json(answer.data));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!isOfflineFailure(failure)) throw std::runtime_error(handleError(failure));
  Rows pending = co_await pendingCreates(kLostSale);
  const auto count = static_cast<std::int64_t>(pending.size());
  co_return json{{"frequently_requested", json(pending)}, {"open_count", count}, {"planned_count", 0}, {"pending_sync", true}};
}

async::Task<json> SalesOperationsRepository::getQuotation(std::int64_t id) {
  // A negative id exists only in the queue, so the server is not asked. Once the create has left
  // the queue the old id is no longer found and the read fails.
  if (id < 0) {
    for (auto& record : co_await pendingCreates(kQuotation)) {
      if (json_value::integer(record.value("id", json())) == id) co_return record;
    }
    throw std::runtime_error(kQuotationNotOffline);
  }
  const std::string key = co_await offlineCacheKey(std::string(kCachePrefix) + "sales_quotation_detail." + std::to_string(id));
  if (!co_await isOnline()) {
    if (auto stored = co_await getOfflineData(key, json::value_t::object)) co_return *stored;
    throw std::runtime_error(kQuotationNotOffline);
  }
  std::exception_ptr failure;
  json record;
  try {
    const ApiResponse answer = co_await apiService.get(recordPath(kQuotationsPath, id));
    // An answer that is no object fails the read and leaves the copy kept for offline use as it was.
    record = answerObject(answer);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    co_await cacheOfflineData(key, record);
    co_return record;
  }
  // The device may count as online while the request still cannot get through, so the copy is
  // tried a second time here. A refusal skips it, and an unreachable server without a copy ends in
  // the error below.
  if (isOfflineFailure(failure)) {
    if (auto stored = co_await getOfflineData(key, json::value_t::object)) co_return *stored;
  }
  throw std::runtime_error(handleError(failure));
}

// A write belongs to the record when its path lies below the record's own; the slash at the end of
// the prefix keeps 12 from matching 123. The entity name separates conversions from the other
// decisions on the same quotation.
async::Task<bool> SalesOperationsRepository::hasPendingWrite(std::int64_t id, const Queued& kind) {
  const std::string prefix = recordPath(kQuotationsPath, id);
  for (const auto& row : co_await localDb.area<LocalSyncQueue>().getPendingSyncItems()) {
    if (jsonText(row.value("entity_type", json())) != kind.entity) continue;
    if (jsonText(row.value("path", json())).starts_with(prefix)) co_return true;
  }
  co_return false;
}

async::Task<bool> SalesOperationsRepository::hasPendingConversion(std::int64_t id) { co_return co_await hasPendingWrite(id, kConversion); }

async::Task<bool> SalesOperationsRepository::hasPendingAction(std::int64_t id) { co_return co_await hasPendingWrite(id, kQuotationAction); }

// Does not fail on an ordinary error: offline, a status other than 200 and an unreadable answer
// all give 0. A zero therefore means either no balance or one that could not be read, and callers
// cannot tell which.
async::Task<double> SalesOperationsRepository::getDepositBalance(std::int64_t customerId) {
  if (connectivity.knownOffline()) co_return 0.0;
  try {
    ApiCall call;
    call.queryParameters = json{{"customer", std::to_string(customerId)}};
    const ApiResponse answer = co_await apiService.get(kDepositBalancePath, std::move(call));
    if (answer.status != 200) co_return 0.0;
    co_return readBalance(json(answer.data));
  } catch (const std::exception&) {
    co_return 0.0;
  }
}

// Online only, with no stored copy to fall back on. It asks for one page of 100 and follows no
// further pages; entries that are not objects are dropped.
async::Task<Rows> SalesOperationsRepository::getUnpaidInvoicesFor(std::int64_t customerId) {
  requireOnline();
  std::exception_ptr failure;
  Rows rows;
  try {
    ApiCall call;
    call.queryParameters = json{{"customer", customerId}, {"receivables_only", "true"}, {"page_size", 100}};
    const ApiResponse answer = co_await apiService.get(kInvoicesPath, std::move(call));
    for (const auto& row : listEntries(json(answer.data))) {
      if (row.is_object()) rows.push_back(row);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) throw std::runtime_error(handleError(failure));
  co_return rows;
}

// ---- writes ----

async::Task<json> SalesOperationsRepository::postOnline(std::string path, json body, std::optional<std::string> idempotencyKey) {
  ApiCall call = idempotencyKey ? keyedApiCall(*idempotencyKey) : ApiCall{};
  std::exception_ptr failure;
  json answerBody;
  bool accepted = false;
  try {
    RequestBody sent;
    // A null body sends an empty RequestBody, which is how cancelDeposit posts without content. An
    // empty object would be sent as a body.
    if (!body.is_null()) sent = RequestBody(body);
    const ApiResponse answer = co_await apiService.post(std::move(path), std::move(sent), std::move(call));
    accepted = isSuccessStatus(answer.status);
    answerBody = json(answer.data);
  } catch (...) {
    failure = std::current_exception();
  }
  // Typed, so that a caller can tell a refusal (an answer) from a failure that may have reached the server;
  // a lost answer leaves the device online.
  if (failure) rethrowOnlineOnly(failure);
  if (!accepted) throw std::runtime_error("Request failed");
  co_return asMap(answerBody);
}

async::Task<json> SalesOperationsRepository::postOrQueue(std::string path, json body, Queued queued, bool requireServerRecord,
                                                         std::optional<std::string> idempotencyKey) {
  // The server does not know a negative id, and a queued write would keep it in its path.
  // Conversions, decisions and completions therefore stop here, before a key is made or anything
  // is stored.
  if (requireServerRecord && targetsLocalRecord(path)) throw ApiException(kSyncFirst);
  // The business is fixed before the network is tried and handed on to writeInScope, so the queued
  // row is tied to the business the write was started in and not to one opened during the wait.
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  // One key for the online attempt and every replay: a time-out after the server committed then makes
  // no second record.
  const std::int64_t localId = TemporaryIds::instance().next();
  // Temporary ids are negative, so the sign is dropped: a quotation with local id -1234567 gets
  // the key "sales_quotation_1234567". Without a key from the caller each call makes a new one, so
  // a repeat by the user counts as a separate write.
  std::string key = idempotencyKey ? *idempotencyKey : queued.entity + "_" + std::to_string(-localId);
  // A customer or product made on this device goes as the server's once its create was accepted; until
  // then the write waits behind that create in the queue.
  OfflineWrites::ServerIds ids = co_await OfflineWrites::instance().serverIdsIn(std::move(body));
  body = std::move(ids.body);
  if (ids.unsaved || !co_await isOnline()) co_return co_await queue(scope, std::move(key), localId, std::move(path), std::move(body), std::move(queued));
  std::exception_ptr failure;
  json answered;
  int status = 0;
  try {
    ApiCall call = keyedApiCall(key);
    // Path and body are copied, not moved, because the same values are needed again if the request
    // fails and the write goes to the queue.
    const ApiResponse answer = co_await apiService.post(path, RequestBody(body), std::move(call));
    status = answer.status;
    answered = json(answer.data);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure && isSuccessStatus(status)) {
    // A create the server took answers its record: one without the server's id tells nothing of the record
    // made, so it may have been recorded (its key is kept and the desk reads its lists again).
    if (queued.numberField) co_return createdRecordBody(std::move(answered), status);
    co_return asMap(answered);
  }
  if (!failure) throw std::runtime_error("Request failed");
  // A refusal goes back to the caller and is not queued. Only a failure to reach the server passes
  // on to the queue, under the key already used for the attempt.
  if (!isOfflineFailure(failure)) rethrowTyped(failure);
  co_return co_await queue(scope, std::move(key), localId, std::move(path), std::move(body), std::move(queued));
}

async::Task<json> SalesOperationsRepository::queue(const BusinessScope& scope, std::string key, std::int64_t localId, std::string path,
                                                   json body, Queued queued) {
  const std::string stamp = localNowText();
  std::optional<std::string> number;
  // The number is the local id without its sign and last three digits: -1234567 gives 1234, so a
  // quotation shows "QUO-OFF-1234". Kinds without a prefix or number field get none.
  if (queued.prefix && queued.numberField) number = *queued.prefix + "-" + std::to_string(-localId / 1000);
  // The number is added to a copy, so the local key stays out of the body from which the returned
  // record is built below.
  json data = body;
  if (number && data.is_object()) data[kLocalNumberKey] = *number;
  json row{{"id", key}, {"action", "POST"}, {"path", path}, {"data", std::move(data)}, {"entity_type", queued.entity},
           {"entity_id", std::to_string(localId)}, {"status", "pending"}};
  // The lambda holds the row by reference and is itself a coroutine, so row and lambda must both
  // outlive the write. They do because writeInScope is awaited here; starting it without waiting
  // would leave it with dangling references.
  auto write = [this, &row]() -> async::Task<void> { co_await localDb.area<LocalSyncQueue>().addToSyncQueue(row, false); };
  co_await localDb.writeInScope(scope, write);
  json record{{"id", localId}};
  if (body.is_object()) {
    for (const auto& [name, value] : body.items()) record[name] = value;
  }
  if (number) record[*queued.numberField] = *number;
  record["pending_sync"] = true;
  record["sync_status"] = "pending";
  record["created_at"] = record["updated_at"] = stamp;
  co_return record;
}

// The creates pass false for requireServerRecord because their paths name no record. Their kinds
// have a number field, so postOrQueue accepts a success only when createdRecordBody finds the
// created record in it.
async::Task<json> SalesOperationsRepository::createQuotation(json body, std::optional<std::string> idempotencyKey) {
  co_return co_await postOrQueue(kQuotationsPath, std::move(body), kQuotation, false, std::move(idempotencyKey));
}

async::Task<json> SalesOperationsRepository::createCustomerDeposit(json body, std::optional<std::string> idempotencyKey) {
  co_return co_await postOrQueue(kDepositsPath, std::move(body), kDeposit, false, std::move(idempotencyKey));
}

async::Task<json> SalesOperationsRepository::createExchange(json body, std::optional<std::string> idempotencyKey) {
  co_return co_await postOrQueue(kExchangesPath, std::move(body), kExchange, false, std::move(idempotencyKey));
}

async::Task<json> SalesOperationsRepository::createLostSale(json body, std::optional<std::string> idempotencyKey) {
  co_return co_await postOrQueue(kLostSalesPath, std::move(body), kLostSale, false, std::move(idempotencyKey));
}

async::Task<json> SalesOperationsRepository::createDirectInvoice(json body, std::optional<std::string> idempotencyKey) {
  co_return co_await postOrQueue(kDirectInvoicePath, std::move(body), kDirectInvoice, false, std::move(idempotencyKey));
}

// Sends the correction and, when its outcome is unclear, reads the corrected invoice again to find
// out. The result is the new record, a confirmation from that reading, or an error saying that the
// correction was not made or that this is unknown.
async::Task<json> SalesOperationsRepository::correctDirectInvoice(std::int64_t invoiceId, json body, std::string idempotencyKey) {
  if (!co_await isOnline()) throw ApiException(kCorrectionNeedsInternet);
  std::exception_ptr failure;
  try {
    const ApiResponse answer = co_await apiService.post(kDirectInvoicePath, RequestBody(body), keyedApiCall(idempotencyKey));
    // An answer without the correcting invoice tells no more than a lost one: the invoice is read again.
    if (isSuccessStatus(answer.status)) co_return createdRecordBody(json(answer.data), answer.status);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) throw std::runtime_error("Request failed");
  const bool lost = writeOutcomeOf(failure) == WriteOutcome::unknown || isOfflineFailure(failure);
  // A clear refusal ends here with its type kept. Only a lost or unclear answer is worth the
  // second request.
  if (!lost) rethrowTyped(failure);
  // Whether the server made the correction is known only from the invoice itself: a voided invoice was
  // replaced (by this request, whose key the server keeps, or by one it already had).
  json invoice;
  // Kept apart from the invoice itself: after a failed read the invoice is only null, and without
  // this flag that would pass for one that was not voided and be reported as a correction not
  // made.
  bool read = false;
  try {
    const ApiResponse answer = co_await apiService.get(recordPath(kInvoicesPath, invoiceId));
    invoice = asMap(json(answer.data));
    read = isSuccessStatus(answer.status);
  } catch (...) {
  }
  if (!read) throw std::runtime_error(kCorrectionUnknown);
  const json voided = invoice.value("voided", json());
  // An invoice that was read and has no "voided" object still stands, so the correction did not
  // happen. This is an ApiException, while the unknown outcome above is a runtime_error.
  if (!voided.is_object()) throw ApiException(kCorrectionNotMade);
  // Not the server's record but a short confirmation: at most the flag and the id of the replacing
  // invoice, as in id 57 when replaced_by points to 57. The id is left out when the invoice does
  // not name its replacement.
  json result{{"confirmed_by_reread", true}};
  if (const auto replacedBy = json_value::foreignKey(voided.value("replaced_by", json()))) result["id"] = *replacedBy;
  co_return result;
}

// Both conversions are queued under kConversion, so hasPendingConversion answers true whichever of
// the two is waiting.
async::Task<json> SalesOperationsRepository::convertQuotationToOrder(std::int64_t id, json body,
                                                                     std::optional<std::string> idempotencyKey) {
  co_return co_await postOrQueue(recordPath(kQuotationsPath, id, "convert-to-order/"), std::move(body),
                                 kConversion, true, std::move(idempotencyKey));
}

async::Task<json> SalesOperationsRepository::convertQuotationToInvoice(std::int64_t id, json body,
                                                                       std::optional<std::string> idempotencyKey) {
  co_return co_await postOrQueue(recordPath(kQuotationsPath, id, "convert-to-invoice/"), std::move(body),
                                 kConversion, true, std::move(idempotencyKey));
}

// Cancel, reject, accept and mark-sent share kQuotationAction, so hasPendingAction tells that some
// decision is waiting but not which. The page's key goes with both the online attempt and the
// queued row, so a repeat under it is the same decision.
async::Task<json> SalesOperationsRepository::cancelQuotation(std::int64_t id, std::string idempotencyKey) {
  co_return co_await postOrQueue(recordPath(kQuotationsPath, id, "cancel/"), json::object(), kQuotationAction, true,
                                 decisionKey(std::move(idempotencyKey)));
}

async::Task<json> SalesOperationsRepository::rejectQuotation(std::int64_t id, std::string idempotencyKey, std::optional<std::string> reason,
                                                             std::optional<std::string> responseChannel,
                                                             std::optional<std::string> responseReference) {
  // Details left empty are not sent at all, so the server sees a missing field rather than an
  // empty text. acceptQuotation does the same.
  json body = json::object();
  if (responseChannel && !responseChannel->empty()) body["response_channel"] = *responseChannel;
  if (responseReference && !responseReference->empty()) body["response_reference"] = *responseReference;
  if (reason && !reason->empty()) body["reason"] = *reason;
  co_return co_await postOrQueue(recordPath(kQuotationsPath, id, "reject/"), std::move(body), kQuotationAction, true,
                                 decisionKey(std::move(idempotencyKey)));
}

async::Task<json> SalesOperationsRepository::acceptQuotation(std::int64_t id, std::string idempotencyKey, std::optional<std::string> responseChannel,
                                                             std::optional<std::string> responseReference) {
  json body = json::object();
  if (responseChannel && !responseChannel->empty()) body["response_channel"] = *responseChannel;
  if (responseReference && !responseReference->empty()) body["response_reference"] = *responseReference;
  co_return co_await postOrQueue(recordPath(kQuotationsPath, id, "accept/"), std::move(body), kQuotationAction, true,
                                 decisionKey(std::move(idempotencyKey)));
}

async::Task<json> SalesOperationsRepository::markQuotationSent(std::int64_t id, std::string idempotencyKey) {
  co_return co_await postOrQueue(recordPath(kQuotationsPath, id, "mark-sent/"), json::object(), kQuotationAction, true,
                                 decisionKey(std::move(idempotencyKey)));
}

async::Task<json> SalesOperationsRepository::completeExchange(std::int64_t id, json body, std::optional<std::string> idempotencyKey) {
  co_return co_await postOrQueue(recordPath(kExchangesPath, id, "complete/"), std::move(body), kCompletion, true,
                                 std::move(idempotencyKey));
}

// Sends an edit straight to the server and never queues it. There is no test of the connection
// beforehand: being offline shows as a failed request, which leaves through rethrowOnlineOnly.
async::Task<json> SalesOperationsRepository::sendFormOnline(net::Method method, std::string path, json body, std::string idempotencyKey) {
  if (idempotencyKey.empty()) throw ApiException("A form's write is sent under its form's key.");
  std::exception_ptr failure;
  json record;
  int status = 200;
  try {
    const ApiResponse answer = co_await sendDecided(apiService, method, std::move(path), RequestBody(body), std::move(idempotencyKey));
    record = json(answer.data);
    status = answer.status;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) rethrowOnlineOnly(failure);
  // Taken, the change is made: an answer without a body changed it without sending it back; one that is no
  // record tells nothing of what the server did, so it may have been recorded.
  record = successBody(std::move(record), status);
  // A success without content becomes an empty object, so callers can look up fields in the result
  // without testing for null.
  co_return record.is_null() ? json::object() : record;
}

async::Task<json> SalesOperationsRepository::updateQuotation(std::int64_t id, json body, std::string idempotencyKey) {
  co_return co_await sendFormOnline(net::Method::patch, recordPath(kQuotationsPath, id), std::move(body), std::move(idempotencyKey));
}

async::Task<json> SalesOperationsRepository::updateDirectInvoiceDraft(std::int64_t id, json body, std::string idempotencyKey) {
  co_return co_await sendFormOnline(net::Method::post, recordPath(kInvoicesPath, id, "edit-draft/"), std::move(body),
                                    std::move(idempotencyKey));
}

// A payment is not queued: it is refused offline before the request, and a later failure leaves
// postOnline as an error. The caller has to keep the key and repeat the payment under it, since a
// lost answer may belong to a payment that was made.
async::Task<json> SalesOperationsRepository::payInvoiceFromDeposit(std::int64_t invoiceId, double amount, std::string idempotencyKey) {
  requireOnline();
  json body{{"amount", amount}};
  co_return co_await postOnline(recordPath(kInvoicesPath, invoiceId, "pay-from-deposit/"), std::move(body), std::move(idempotencyKey));
}

async::Task<json> SalesOperationsRepository::refundDeposit(std::int64_t depositId, std::string paymentMethod, std::string reference,
                                                           double amount, std::string idempotencyKey) {
  requireOnline();
  json body{{"amount", amount}, {"payment_method", std::move(paymentMethod)}, {"reference", std::move(reference)}, {"notes", ""}};
  co_return co_await postOnline(recordPath(kDepositsPath, depositId, "refund/"), std::move(body), std::move(idempotencyKey));
}

async::Task<json> SalesOperationsRepository::cancelDeposit(std::int64_t depositId, std::string idempotencyKey) {
  requireOnline();
  co_return co_await postOnline(recordPath(kDepositsPath, depositId, "cancel/"), json(nullptr), std::move(idempotencyKey));
}

// Sends the rows in one request and returns the server's verdicts. A dry run goes to the same
// address and differs only in the dry_run field; batch and file are sent only when given.
async::Task<json> SalesOperationsRepository::importHistoricalSales(json rows, bool allowUnlistedProducts, bool dryRun,
                                                                   std::optional<std::string> importBatch,
                                                                   std::optional<std::string> importFile) {
  const bool online = co_await isOnline();
  if (!online) throw ApiException(kImportNeedsInternet);
  json body{{"rows", std::move(rows)}, {"dry_run", dryRun}, {"allow_unlisted_products", allowUnlistedProducts}};
  if (importBatch) body["import_batch"] = std::move(*importBatch);
  if (importFile) body["import_file"] = std::move(*importFile);
  // The same rows of the same batch sent again go under the first attempt's key: a batch whose answer was
  // lost is imported once.
  try {
    // Its verdicts are read before the key is let go: an answer that holds none (a list, a text) may have
    // imported the rows, so the retry of the same rows goes under the same key.
    json verdicts;
    // Runs inside sendChecked and fills the local verdicts by reference, which is valid because
    // sendChecked is awaited in this frame. When answerObject refuses the answer, the error arises
    // before sendChecked has finished with the key.
    std::function<void(const ApiResponse&)> read = [&verdicts](const ApiResponse& answer) {
      if (isSuccessStatus(answer.status)) verdicts = answerObject(answer);
    };
    const ApiResponse answer = co_await sendChecked(apiService, net::Method::post, "/api/orders/invoices/import-historical/",
                                                    std::move(body), std::nullopt, std::move(read));
    if (!isSuccessStatus(answer.status)) throw std::runtime_error("Request failed");
    co_return verdicts;
  } catch (...) {
    // Nothing is awaited in this handler, so the failure can be passed on in place. The "Request
    // failed" error thrown above comes through here as well.
    rethrowOnlineOnly(std::current_exception());
  }
}
