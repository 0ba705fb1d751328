/*
 * Serves requests for quotation from the device's purchase cache and moves them to and from the
 * server. Reads and writes begin by capturing a BusinessScope; later cache writes go through
 * writeInScope with it, so an answer that arrives after a change of business is not filed under
 * the wrong one. The temporary ids, the request keys and the queue rows tie a request made offline
 * to its later sending. Failures are split by isOfflineFailure: being out of reach falls back to
 * the device, while other failures reach the caller as handleError's text.
 */
#include "data/repositories/modules/rfq_requests.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "async/log.hpp"
#include "core/utils/date_time.hpp"
#include "core/utils/text.hpp"
#include "data/local/purchases/local_purchases.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/api_service.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/sync_pull.hpp"

namespace {

using json = nlohmann::json;

std::int64_t clockMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The negated microsecond clock, stepping below the last one handed out.
std::int64_t nextTemporaryId() {
  // The last id lives for the whole run, because two creations can fall in one microsecond and the
  // system clock can be set back. With last at -1000 and a clock that gives -1000 or -900, the
  // next id is -1001. Ids therefore keep falling and stay below zero, apart from the positive ids
  // the server's records carry.
  static std::int64_t last = 0;
  std::int64_t id = -clockMicros();
  if (last != 0 && id >= last) id = last - 1;
  last = id;
  return id;
}

std::vector<RequestForQuotation> requestsOf(const std::vector<json>& stored) {
  std::vector<RequestForQuotation> requests;
  requests.reserve(stored.size());
  for (const auto& record : stored) {
    // Entries that are not objects are skipped, so the result can be shorter than the stored rows.
    if (record.is_object()) requests.push_back(RequestForQuotation::fromJson(record));
  }
  return requests;
}

// Every page of the server's list into the cache, leaving the requests still waiting to be sent alone.
async::Task<void> refreshFromServer(BusinessScope scope) {
  auto rows = co_await pull::fetchAllRows(RfqRequestStore::kPath);
  // The business may have changed while the pages were coming, so the scope is checked again after
  // the waits and before anything is written.
  if (!scope.isCurrent()) co_return;
  auto kept = pull::withoutIds(std::move(rows), co_await pull::unsyncedIds(pull::UnsyncedTable::purchases, RfqRequestStore::kEntityType));
  // An empty result ends here without touching the cache: this refresh inserts records and removes
  // none.
  if (kept.empty() || !scope.isCurrent()) co_return;
  auto store = [&kept]() -> async::Task<void> {
    co_await LocalDbService::instance().area<LocalPurchases>().insertPurchaseCacheRecords(RfqRequestStore::kEntityType, std::move(kept));
  };
  co_await LocalDbService::instance().writeInScope(scope, store);
}

// Runs detached from the read that started it, with no caller to take a failure, so the failure is
// logged and the list already shown stands.
async::Task<void> refreshQuietly(BusinessScope scope) {
  try {
    co_await refreshFromServer(std::move(scope));
  } catch (const std::exception& error) {
    async::logDebug("The requests for quotation could not be refreshed: {}", error.what());
  }
}

}  // namespace

// For a clock of 1700000000000000 the key is "purchase_request_for_quotation_1700000000000000".
// The caller makes it once and passes the same one to each try of a creation.
std::string RfqRequestStore::newIdempotencyKey() {
  return std::string("purchase_") + kEntityType + "_" + std::to_string(clockMicros());
}

async::Task<RfqRequestList> RfqRequestStore::getRequestForQuotations() {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  // One row beyond the limit is asked for, which tells whether more exist without a count. With 51
  // rows stored, more is true and 50 are shown; with exactly 50, more is false.
  PurchaseCacheQuery query{.page = 1, .pageSize = kListLimit + 1};
  auto stored = co_await localDb.area<LocalPurchases>().getPurchaseCacheRecords(kEntityType, query);
  if (co_await isOnline()) {
    if (stored.empty()) {
      // A handler cannot contain co_await, so the failure is carried out of it and judged
      // afterwards.
      std::exception_ptr failure;
      try {
        co_await refreshFromServer(scope);
      } catch (...) {
        failure = std::current_exception();
      }
      // Being out of reach is no error here: the list is read again and may come back empty.
      if (failure && !isOfflineFailure(failure)) throw std::runtime_error(handleError(failure));
      stored = co_await localDb.area<LocalPurchases>().getPurchaseCacheRecords(kEntityType, query);
    } else {
      // The caller gets the stored rows at once; what this refresh brings shows on a later read.
      async::spawn(refreshQuietly(scope), "refreshing the requests for quotation");
    }
  }
  RfqRequestList list;
  list.more = stored.size() > static_cast<std::size_t>(kListLimit);
  if (list.more) stored.resize(kListLimit);
  list.requests = requestsOf(stored);
  co_return list;
}

async::Task<RequestForQuotation> RfqRequestStore::createRequestForQuotation(json body, std::string idempotencyKey) {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  std::exception_ptr failure;
  if (co_await isOnline()) {
    try {
      ApiCall call;
      call.options.headers.set("X-Idempotency-Key", idempotencyKey);
      const ApiResponse answer = co_await apiService.post(kPath, body, std::move(call));
      if (answer.status < 200 || answer.status > 299) throw std::runtime_error("Server returned " + std::to_string(answer.status));
      json record = pull::extractObject(json::parse(answer.data.dump()));
      // Only an object with an id above zero is cached; a missing or unreadable id counts as 0.
      // The object test comes before value(), which throws on other JSON types.
      if (scope.isCurrent() && record.is_object() && pull::readInteger(record.value("id", json())).value_or(0) > 0) {
        // The server has already created the request, so a failed local copy is only logged.
        // Letting it fail the call would invite the user to create the request a second time.
        try {
          auto store = [&record]() -> async::Task<void> {
            co_await LocalDbService::instance().area<LocalPurchases>().upsertPurchaseCacheRecord(kEntityType, record);
          };
          co_await localDb.writeInScope(scope, store);
        } catch (const std::exception& error) {
          async::logDebug("A created request for quotation could not be stored: {}", error.what());
        }
      }
      co_return RequestForQuotation::fromJson(record);
    } catch (...) {
      failure = std::current_exception();
    }
    // A refusal stops here, before anything is queued; only an offline failure, or having been
    // offline from the start, goes on to the local copy.
    if (!isOfflineFailure(failure)) throw std::runtime_error(handleError(failure));
  }
  // Out of reach: kept here and queued under the key the online attempt carried.
  const std::int64_t temporaryId = nextTemporaryId();
  json record = body;
  record["id"] = temporaryId;
  // A temporary id of -1700000000000000 gives "RFQ-OFF-1700000000000000", so the number shown is
  // as distinct as the id.
  record["rfq_number"] = "RFQ-OFF-" + std::to_string(-temporaryId);
  if (!record.contains("status")) record["status"] = "draft";
  if (record.contains("supplier_ids") && record["supplier_ids"].is_array()) record["supplier_count"] = record["supplier_ids"].size();
  record["quote_count"] = 0;
  record["created_at"] = formatIsoTimestamp(currentTimestamp());
  json row = json::object();
  row["id"] = idempotencyKey;
  row["action"] = "POST";
  row["path"] = kPath;
  // The queue holds the caller's body, not the local record, so the temporary id and the made-up
  // number, counts and time are not sent.
  row["data"] = body;
  row["entity_type"] = kEntityType;
  // Links the queue row to the cached record it will create on the server.
  row["entity_id"] = std::to_string(temporaryId);
  row["status"] = "pending";
  // Both writes go through one scoped call, so the cached request and its queue row belong to the
  // same business.
  auto write = [&record, &row, &idempotencyKey]() -> async::Task<void> {
    co_await LocalDbService::instance().area<LocalPurchases>().upsertPurchaseCacheRecord(kEntityType, record, idempotencyKey, false);
    co_await LocalDbService::instance().area<LocalSyncQueue>().addToSyncQueue(std::move(row), false);
  };
  co_await localDb.writeInScope(scope, write);
  co_return RequestForQuotation::fromJson(record);
}

async::Task<std::vector<SupplierListItem>> RfqRequestStore::getActiveSuppliers() {
  std::vector<json> rows;
  bool fromServer = false;
  if (co_await isOnline()) {
    std::exception_ptr failure;
    try {
      ApiCall call;
      call.queryParameters = json{{"status", "active"}, {"page", 1}, {"page_size", 500}};
      const ApiResponse answer = co_await apiService.get("/api/purchases/suppliers/", std::move(call));
      if (answer.status >= 200 && answer.status <= 299) {
        rows = pull::extractRows(json::parse(answer.data.dump()));
        // Set even when the answer holds no rows, so a server list of none is not replaced by the
        // device's copy. An answer outside 200 to 299 leaves it false.
        fromServer = true;
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure && !isOfflineFailure(failure)) throw std::runtime_error(handleError(failure));
  }
  if (!fromServer) {
    PurchaseCacheQuery query{.status = std::string("active")};
    rows = co_await localDb.area<LocalPurchases>().getPurchaseCacheRecords("supplier", query);
  }
  std::vector<SupplierListItem> suppliers;
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    SupplierListItem supplier = SupplierListItem::fromJson(row);
    // Both sources pass this test, so a row of another status is dropped wherever it came from.
    if (supplier.status == "active") suppliers.push_back(std::move(supplier));
  }
  // Names compare without regard to case, and suppliers whose names are equal that way keep the
  // order they arrived in.
  std::stable_sort(suppliers.begin(), suppliers.end(),
                   [](const SupplierListItem& a, const SupplierListItem& b) { return lowerText(a.name) < lowerText(b.name); });
  co_return suppliers;
}
