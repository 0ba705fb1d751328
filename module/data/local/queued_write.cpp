#include "data/local/queued_write.hpp"

#include <exception>
#include <optional>

#include "async/log.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_db_service.hpp"

async::Task<std::string> queueWithLocalChange(const BusinessScope& scope, OfflineStoreService::Request request,
                                              std::function<async::Task<void>()> local) {
  request.tenantSchema = scope.schema.value_or("public");
  std::optional<std::string> mutationId;
  auto body = [&]() -> async::Task<void> {
    co_await local();
    mutationId = co_await OfflineStoreService::instance().enqueueRequest(std::move(request));
  };
  std::exception_ptr failure;
  try {
    co_await LocalDbService::instance().writeInScope(scope, body);
    co_return *mutationId;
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
