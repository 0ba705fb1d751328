#include "data/local/queued_write.hpp"

#include <exception>
#include <optional>

#include "async/log.hpp"
#include "async/task_context.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_db_service.hpp"

namespace {

// The one path of a local change and its queued write: `local` before the request is queued, `then` (when
// given) after it, given the mutation's id, both in the transaction of `scope`'s file.
async::Task<std::optional<std::string>> queueInScope(
    const BusinessScope& scope, std::function<async::Task<std::optional<OfflineStoreService::Request>>()> local,
    std::function<async::Task<void>(const std::string& mutationId)> then) {
  std::optional<std::string> mutationId;
  auto body = [&]() -> async::Task<void> {
    const async::TaskContext transaction = async::currentTaskContext();
    std::optional<OfflineStoreService::Request> request = co_await local();
    if (!request) co_return;
    request->tenantSchema = scope.schema.value_or("public");
    mutationId = co_await OfflineStoreService::instance().enqueueRequest(std::move(*request));
    if (!then) co_return;
    // The outbox's turn may have resumed outside the transaction: its statements go on inside it.
    co_await async::ResumeIn(transaction);
    co_await then(*mutationId);
  };
  std::exception_ptr failure;
  try {
    co_await LocalDbService::instance().writeInScope(scope, body);
    co_return mutationId;
  } catch (...) {
    failure = std::current_exception();
  }
  // Queued, but the local change did not commit: a write the device does not show must not go out.
  if (mutationId) {
    try {
      co_await OfflineStoreService::instance().removeMutation(*mutationId);
    } catch (...) {
      async::logWarning("A queued write whose local change failed could not be withdrawn: {}",
                        async::describe(std::current_exception()));
    }
  }
  std::rethrow_exception(failure);
}

}  // namespace

async::Task<std::optional<std::string>> queueAfterLocalChange(
    const BusinessScope& scope, std::function<async::Task<std::optional<OfflineStoreService::Request>>()> local) {
  co_return co_await queueInScope(scope, std::move(local), nullptr);
}

async::Task<std::string> queueThenLocalChange(const BusinessScope& scope, OfflineStoreService::Request request,
                                              std::function<async::Task<void>(const std::string& mutationId)> then) {
  auto step = [&]() -> async::Task<std::optional<OfflineStoreService::Request>> { co_return std::move(request); };
  co_return *co_await queueInScope(scope, step, std::move(then));
}

async::Task<std::string> queueWithLocalChange(const BusinessScope& scope, OfflineStoreService::Request request,
                                              std::function<async::Task<void>()> local) {
  auto step = [&]() -> async::Task<std::optional<OfflineStoreService::Request>> {
    co_await local();
    co_return std::move(request);
  };
  co_return *co_await queueAfterLocalChange(scope, step);
}
