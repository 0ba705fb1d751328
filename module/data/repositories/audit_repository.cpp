#include "data/repositories/audit_repository.hpp"

#include "async/log.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/api_service.hpp"
#include "data/services/offline_store_service.hpp"

using nlohmann::json;

namespace {

constexpr const char* kAuditCopyPrefix = "audit.logs";

}  // namespace

async::Task<AuditLogPage> AuditRepository::getAuditLogs(AuditLogQuery query) {
  const json parameters = query.toQueryParameters();
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  const std::string key = offlineCacheKeyIn(scope, kAuditCopyPrefix, parameters);
  std::exception_ptr failure;
  json body;
  try {
    ApiCall call{.queryParameters = parameters, .scope = scope};
    const ApiResponse answer = co_await apiService.get("/api/audit/logs/", std::move(call));
    // An answer that is no page (a text, a list, events that are no list) is a failure: read as a page it
    // would show an empty log and take the place of the query's copy.
    body = answerObject(answer);
    if (const auto results = body.find("results"); results != body.end() && !results->is_array() && !results->is_null()) {
      throw JsonReadError("the audit log's results must be a list");
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    AuditLogPage page = AuditLogPage::fromJson(body);
    try {
      co_await cacheOfflineDataIn(scope, key, std::move(body), kCopyLifetime);
      // Every distinct query leaves a copy: the expired ones go with each write.
      const std::string copies = offlineCacheKeyIn(scope, kAuditCopyPrefix);
      co_await offlineStore.purgeExpiredCache(copies + ":");
    } catch (const std::exception& error) {
      // The page was read; only its offline copy is missing.
      async::logWarning("audit log copy not stored: {}", error.what());
    }
    co_return page;
  }
  if (!isOfflineFailure(failure)) rethrowTyped(failure);
  if (auto copy = co_await getOfflineData(key, json::value_t::object)) co_return AuditLogPage::fromJson(*copy);
  rethrowTyped(failure);
}
