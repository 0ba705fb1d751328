#include "data/services/offline_writes.hpp"

#include <map>
#include <memory>
#include <regex>
#include <set>

#include "core/utils/json_fields.hpp"
#include "data/services/api_service.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_time.hpp"
#include "data/services/method_call.hpp"
#include "data/services/offline_docs.hpp"
#include "data/services/offline_ids.hpp"
#include "data/services/shared_decisions.hpp"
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
async::Task<json> withServerIds(json body, const OfflineWrites::Operations& operations, bool& unsaved) {
  if (!operations.resolveId) co_return body;
  std::set<std::int64_t> temporary;
  collectTemporaryIds(body, temporary);
  std::map<std::int64_t, std::int64_t> serverIds;
  for (const std::int64_t id : temporary) {
    const std::int64_t resolved = co_await operations.resolveId(id);
    if (resolved < 0) {
      unsaved = true;
    } else {
      serverIds[id] = resolved;
    }
  }
  if (!serverIds.empty()) replaceTemporaryIds(body, serverIds);
  co_return body;
}

async::Task<nlohmann::ordered_json> sendOfflineWrite(std::string method, std::string path, std::optional<json> body,
                                                     std::string key) {
  ApiCall call;
  call.options.headers.set("X-Idempotency-Key", key);
  RequestBody data = body && !body->is_null() ? RequestBody(std::move(*body)) : RequestBody();
  const net::Method sent = methodNamed(method);
  ApiResponse answer;
  if (sent == net::Method::delete_) {
    // A record gone already counts as deleted; the write's key goes on as "X-Idempotency-Key".
    answer = co_await sendDelete(ApiService::instance(), std::move(path), std::move(data), std::move(key));
  } else {
    answer = co_await sendByMethod(ApiService::instance(), sent, std::move(path), std::move(data), std::move(call));
  }
  co_return std::move(answer.data);
}

async::Task<std::optional<std::string>> findWaitingWrite(std::string schema, std::string key) {
  co_return co_await OfflineStoreService::instance().waitingUnder(std::move(key), std::move(schema));
}

void pushAfterOfflineWrite() {
  auto& connectivity = ConnectivityService::instance();
  if (!connectivity.isConnected() || connectivity.knownOffline()) return;
  async::spawn(SyncService::instance().syncPendingActions(), "push pass after an offline write");
}

}  // namespace

OfflineWrites::Operations OfflineWrites::sharedOperations() {
  return {
      .send = sendOfflineWrite,
      .enqueue = [](BusinessScope scope, OfflineStoreService::Request request, OfflineDocs::Change change,
                    OfflineDocs::Base base) {
        return OfflineDocs::instance().queue(scope, std::move(request), std::move(change), std::move(base));
      },
      .findWaiting = findWaitingWrite,
      .isOffline = [] { return ConnectivityService::instance().knownOffline(); },
      .hasPending = [](std::string entityType, std::optional<std::string> entityId) {
        return OfflineDocs::instance().hasPending(std::move(entityType), std::move(entityId));
      },
      .triggerSync = pushAfterOfflineWrite,
      .resolveId = [](std::int64_t id) { return OfflineIds::resolve(id); },
      .markOffline = [] { ConnectivityService::instance().markOffline(); },
  };
}

OfflineWrites& OfflineWrites::instance() {
  auto& writes = writesSlot();
  if (!writes) writes = std::make_unique<OfflineWrites>();
  return *writes;
}

void OfflineWrites::reset(std::optional<Operations> operations) {
  writesSlot() = std::make_unique<OfflineWrites>(operations ? std::move(*operations) : sharedOperations());
}

OfflineWrites::OfflineWrites(Operations operations) : operations_(std::move(operations)) {}

async::Task<OfflineWrites::ServerIds> OfflineWrites::serverIdsIn(json body) {
  // The copy this call uses: the instance may be replaced while it waits.
  const Operations operations = operations_;
  ServerIds ids;
  ids.body = co_await withServerIds(std::move(body), operations, ids.unsaved);
  co_return ids;
}

async::Task<OfflineWrites::ServerRequest> OfflineWrites::serverIdsIn(std::string path, json body) {
  // A path segment that is a temporary id, as a number, kept in the order of the segments.
  static const std::regex temporaryInPath(R"(/(-\d{12,})(?=[/?]|$))");
  json pathIds = json::array();
  for (auto it = std::sregex_iterator(path.begin(), path.end(), temporaryInPath); it != std::sregex_iterator(); ++it) {
    const auto id = json_value::integer(json((*it)[1].str()));
    pathIds.push_back(id ? json(*id) : json((*it)[1].str()));
  }
  json named = json::array({std::move(pathIds), std::move(body)});
  ServerIds ids = co_await serverIdsIn(std::move(named));
  ServerRequest request{.path = {}, .body = std::move(ids.body[1]), .unsaved = ids.unsaved};
  std::size_t from = 0;
  std::size_t index = 0;
  for (auto it = std::sregex_iterator(path.begin(), path.end(), temporaryInPath); it != std::sregex_iterator(); ++it, ++index) {
    const auto& found = *it;
    const json& id = ids.body[0].at(index);
    request.path += path.substr(from, static_cast<std::size_t>(found.position(1)) - from);
    request.path += id.is_number_integer() ? id.dump() : found[1].str();
    from = static_cast<std::size_t>(found.position(1) + found.length(1));
  }
  request.path += path.substr(from);
  co_return request;
}

bool OfflineWrites::isTemporaryId(const json& value) {
  return value.is_number_integer() && value.get<std::int64_t>() <= kLargestTemporaryId;
}

std::int64_t OfflineWrites::newTemporaryId() { return TemporaryIds::instance().next(); }

async::Task<OfflineWrites::Outcome> OfflineWrites::write(Write write) {
  // Without the caller's key the write goes under the key of the decision to send this body there: pressed
  // again after a refusal or an answer of unknown outcome (a 500 the server may have acted on), it is the
  // same write; once it is answered or queued (the outbox then holds its key) the next one is a new write.
  // The business the write belongs to: a queued write goes to its outbox, and to no other.
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  std::optional<SharedDecision> decision;
  if (!write.idempotencyKey || write.idempotencyKey->empty()) {
    decision = co_await SharedDecision::take(methodNamed(write.method), write.path, write.data.value_or(nullptr));
  }
  const std::string key = decision ? decision->key() : *write.idempotencyKey;
  auto settle = [&decision](std::exception_ptr failure) {
    if (decision) decision->settle(failure);
  };
  // The copies this call uses: the instance may be replaced while it waits.
  const Operations operations = operations_;
  const auto records = records_;
  auto guard = co_await records->lock(write.entityType + "\n" + write.entityId);

  bool unsaved = false;
  if (write.data) write.data = co_await withServerIds(std::move(*write.data), operations, unsaved);
  if (write.waitingData) write.waitingData = co_await withServerIds(std::move(*write.waitingData), operations, unsaved);

  bool queue = unsaved || write.path.find("/-") != std::string::npos || operations.isOffline();
  if (!queue) queue = co_await operations.hasPending(write.entityType, write.entityId);
  std::exception_ptr failure;
  if (!queue) {
    try {
      nlohmann::ordered_json answer = co_await operations.send(write.method, write.path, write.data, key);
      settle(nullptr);
      co_return Outcome{.data = std::move(answer), .queued = false, .mutationId = std::nullopt,
                        .body = write.data.value_or(nullptr)};
    } catch (...) {
      failure = std::current_exception();
    }
    // A refusal, or any failure that is not the server being out of reach, reaches the caller as it came.
    if (!isUnreachableFailure(failure)) {
      settle(failure);
      std::rethrow_exception(failure);
    }
    // Out of reach: the replay waits for the connection to come back rather than trying again at once.
    if (operations.markOffline) operations.markOffline();
    // The server may hold the write now: its document starts from the record as it was before the attempt.
    if (write.shown) {
      write.base = [before = std::move(*write.shown)]() -> async::Task<std::optional<json>> { co_return before; };
    }
  }

  try {
    json queuedBody = write.waitingData ? *write.waitingData : write.data.value_or(nullptr);
    const std::string schema = scope.schema.value_or("public");
    if (!scope.isCurrent()) throw async::Cancelled({}, ApiService::kBusinessChanged);
    // The same write pressed again while it waits (its key is the write's): it is queued once.
    if (auto waiting = co_await operations.findWaiting(schema, key)) {
      settle(nullptr);
      std::optional<json> document;
      if (const auto id = json_value::integer(json(write.entityId))) document = co_await OfflineDocs::instance().read(write.entityType, *id);
      co_return Outcome{.data = std::nullopt, .queued = true, .mutationId = std::move(*waiting), .body = std::move(queuedBody),
                        .document = std::move(document)};
    }
    OfflineStoreService::Request request{.method = write.method,
                                         .path = write.path,
                                         .entityType = write.entityType,
                                         .entityId = write.entityId,
                                         .operation = write.operation,
                                         .data = queuedBody,
                                         .idempotencyKey = key,
                                         .tenantSchema = schema};
    OfflineDocs::Change change = nullptr;
    if (write.document) {
      change = [document = std::move(write.document), &queuedBody](std::optional<json> stored, const std::string& mutationId) {
        return document(std::move(stored), mutationId, queuedBody);
      };
    } else {
      change = [](std::optional<json>, const std::string&) { return std::optional<json>(); };
    }
    OfflineDocs::Queued queued = co_await operations.enqueue(scope, std::move(request), std::move(change), std::move(write.base));
    // The outbox holds the key from here on.
    settle(nullptr);
    guard.unlock();
    operations.triggerSync();
    co_return Outcome{.data = std::nullopt,
                      .queued = true,
                      .mutationId = std::move(queued.mutationId),
                      .body = std::move(queuedBody),
                      .document = std::move(queued.document),
                      .unreached = failure};
  } catch (...) {
    settle(std::current_exception());
    throw;
  }
}
