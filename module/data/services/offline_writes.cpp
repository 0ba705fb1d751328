#include "data/services/offline_writes.hpp"

#include <fmt/format.h>

#include <map>
#include <memory>
#include <set>

#include "core/utils/json_fields.hpp"
#include "data/services/api_service.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_time.hpp"
#include "data/services/offline_docs.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/sync_refusals.hpp"
#include "data/services/sync_service.hpp"

namespace {

using json = nlohmann::json;

std::unique_ptr<OfflineWrites>& writesSlot() {
  static std::unique_ptr<OfflineWrites> writes;
  return writes;
}

constexpr std::int64_t kLargestTemporaryId = -100000000000;  // -1e11: twelve digits

// Every temporary id the value holds, at any depth.
void collectTemporaryIds(const json& value, std::set<std::int64_t>& ids) {
  if (OfflineWrites::isTemporaryId(value)) {
    ids.insert(value.get<std::int64_t>());
  } else if (value.is_object() || value.is_array()) {
    for (const auto& element : value) collectTemporaryIds(element, ids);
  }
}

void replaceTemporaryIds(json& value, const std::map<std::int64_t, std::int64_t>& serverIds) {
  if (OfflineWrites::isTemporaryId(value)) {
    if (const auto found = serverIds.find(value.get<std::int64_t>()); found != serverIds.end()) value = found->second;
  } else if (value.is_object() || value.is_array()) {
    for (auto& element : value) replaceTemporaryIds(element, serverIds);
  }
}

// The body with each temporary id the sync has learnt replaced by its server id; `unsaved` is set when one
// is left.
async::Task<json> withServerIds(json body, bool& unsaved) {
  std::set<std::int64_t> temporary;
  collectTemporaryIds(body, temporary);
  std::map<std::int64_t, std::int64_t> serverIds;
  for (const std::int64_t id : temporary) {
    const std::int64_t resolved = co_await OfflineIds::resolve(id);
    if (resolved < 0) {
      unsaved = true;
    } else {
      serverIds[id] = resolved;
    }
  }
  if (!serverIds.empty()) replaceTemporaryIds(body, serverIds);
  co_return body;
}

async::Task<ApiResponse> sendOfflineWrite(const OfflineWrites::Request& request, const json& body,
                                          const std::string& key) {
  ApiCall call;
  call.options.headers.set("X-Idempotency-Key", key);
  auto& api = ApiService::instance();
  if (request.method == "PATCH") co_return co_await api.patch(request.path, body, std::move(call));
  if (request.method == "PUT") co_return co_await api.put(request.path, body, std::move(call));
  if (request.method == "DELETE") {
    RequestBody none = body.is_null() ? RequestBody() : RequestBody(body);
    co_return co_await api.delete_(request.path, std::move(none), std::move(call));
  }
  co_return co_await api.post(request.path, body, std::move(call));
}

}  // namespace

OfflineWrites& OfflineWrites::instance() {
  auto& writes = writesSlot();
  if (!writes) writes = std::make_unique<OfflineWrites>();
  return *writes;
}

void OfflineWrites::reset() { writesSlot() = std::make_unique<OfflineWrites>(); }

std::string OfflineWrites::newKey() {
  return fmt::format("w{}-{}", wallClockNow().time_since_epoch().count(), ++sequence_);
}

bool OfflineWrites::isTemporaryId(const json& value) {
  return value.is_number_integer() && value.get<std::int64_t>() <= kLargestTemporaryId;
}

async::Task<OfflineWrites::Outcome> OfflineWrites::write(Request request) {
  const std::string key = request.idempotencyKey && !request.idempotencyKey->empty() ? *request.idempotencyKey : newKey();
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  bool unsaved = false;
  json body = co_await withServerIds(std::move(request.data), unsaved);

  bool sendNow = request.path.find("/-") == std::string::npos && !unsaved && !ConnectivityService::instance().knownOffline();
  if (sendNow) {
    const auto id = json_value::integer(json(request.entityId));
    // A record whose earlier write still waits is written behind it, so the server gets them in order.
    sendNow = !id || !co_await OfflineDocs::instance().hasPending(request.entityType, *id);
  }
  if (sendNow) {
    std::exception_ptr failure;
    try {
      ApiResponse answer = co_await sendOfflineWrite(request, body, key);
      co_return Outcome{.queued = false, .answer = std::move(answer), .data = std::move(body)};
    } catch (...) {
      failure = std::current_exception();
    }
    if (!isUnreachableFailure(failure)) std::rethrow_exception(failure);
    // Out of reach: the replay waits for the connection to come back rather than trying again at once.
    ConnectivityService::instance().markOffline();
  }

  if (!scope.isCurrent()) throw ApiException("Request cancelled");
  OfflineStoreService::Request queued{.method = request.method,
                                      .path = request.path,
                                      .entityType = request.entityType,
                                      .entityId = request.entityId,
                                      .operation = request.operation,
                                      .data = body,
                                      .idempotencyKey = key,
                                      .tenantSchema = scope.schema.value_or("public")};
  std::string outboxId = co_await OfflineStoreService::instance().enqueueRequest(std::move(queued));
  if (ConnectivityService::instance().isConnected() && !ConnectivityService::instance().knownOffline()) {
    async::spawn(SyncService::instance().syncPendingActions(), "replay after a queued write");
  }
  co_return Outcome{.queued = true, .outboxId = std::move(outboxId), .data = std::move(body)};
}
