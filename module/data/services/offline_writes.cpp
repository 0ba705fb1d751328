#include "data/services/offline_writes.hpp"

#include <fmt/format.h>

#include <memory>

#include "async/log.hpp"
#include "data/services/api_service.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_time.hpp"
#include "data/services/offline_docs.hpp"
#include "data/services/offline_ids.hpp"
#include "data/services/sync_refusals.hpp"
#include "data/services/sync_service.hpp"

namespace {

using json = nlohmann::json;

std::unique_ptr<OfflineWrites>& writesSlot() {
  static std::unique_ptr<OfflineWrites> writes;
  return writes;
}

async::Task<nlohmann::ordered_json> sendOfflineWrite(std::string method, std::string path, std::optional<json> body,
                                                     std::string key) {
  ApiCall call;
  call.options.headers.set("X-Idempotency-Key", key);
  RequestBody data = body ? RequestBody(std::move(*body)) : RequestBody();
  auto& api = ApiService::instance();
  ApiResponse answer;
  if (method == "PATCH") {
    answer = co_await api.patch(std::move(path), std::move(data), std::move(call));
  } else if (method == "DELETE") {
    answer = co_await api.delete_(std::move(path), std::move(data), std::move(call));
  } else {
    answer = co_await api.post(std::move(path), std::move(data), std::move(call));
  }
  co_return std::move(answer.data);
}

void pushAfterOfflineWrite() {
  if (!ConnectivityService::instance().isConnected()) return;
  async::spawn(SyncService::instance().syncPendingActions(), "push pass after an offline write");
}

}  // namespace

OfflineWrites::Operations OfflineWrites::sharedOperations() {
  return {
      .send = sendOfflineWrite,
      .enqueue = [](OfflineStoreService::Request request) {
        return OfflineStoreService::instance().enqueueRequest(std::move(request));
      },
      .isOffline = [] { return ConnectivityService::instance().knownOffline(); },
      .hasPending = [](std::string entityType, std::optional<std::string> entityId) {
        return OfflineDocs::instance().hasPending(std::move(entityType), std::move(entityId));
      },
      .triggerSync = pushAfterOfflineWrite,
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

std::string OfflineWrites::newKey() {
  return fmt::format("w{}-{}", wallClockNow().time_since_epoch().count(), ++sequence_);
}

std::int64_t OfflineWrites::newTemporaryId() { return TemporaryIds::instance().next(); }

async::Task<OfflineWrites::Outcome> OfflineWrites::write(Write write) {
  const std::string key = newKey();
  // The business the write belongs to: a queued write goes to its outbox, and to no other.
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  // The copies this call uses: the instance may be replaced while it waits.
  const Operations operations = operations_;
  const auto records = records_;
  auto guard = co_await records->lock(write.entityType + "\n" + write.entityId);

  bool queue = write.path.find("/-") != std::string::npos || operations.isOffline();
  if (!queue) queue = co_await operations.hasPending(write.entityType, write.entityId);
  if (!queue) {
    std::exception_ptr failure;
    try {
      nlohmann::ordered_json answer = co_await operations.send(write.method, write.path, write.data, key);
      co_return Outcome{.data = std::move(answer), .queued = false, .mutationId = std::nullopt};
    } catch (...) {
      failure = std::current_exception();
    }
    // A refusal, or any failure that is not the server being out of reach, reaches the caller as it came.
    if (!isUnreachableFailure(failure)) std::rethrow_exception(failure);
  }

  OfflineStoreService::Request request{.method = write.method,
                                       .path = write.path,
                                       .entityType = write.entityType,
                                       .entityId = write.entityId,
                                       .operation = write.operation,
                                       .data = write.waitingData ? *write.waitingData : write.data.value_or(nullptr),
                                       .idempotencyKey = key,
                                       .tenantSchema = scope.schema.value_or("public")};
  if (!scope.isCurrent()) throw async::Cancelled({}, ApiService::kBusinessChanged);
  std::string mutationId = co_await operations.enqueue(std::move(request));
  guard.unlock();
  operations.triggerSync();
  co_return Outcome{.data = std::nullopt, .queued = true, .mutationId = std::move(mutationId)};
}
