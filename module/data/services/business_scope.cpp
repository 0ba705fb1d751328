/*
 * Takes a snapshot of the API service's schema and two counters, and later compares the counters
 * and the open database with the live ones to tell whether the snapshot still holds.
 */
#include "data/services/business_scope.hpp"

#include "data/services/api_service.hpp"
#include "data/services/local_db_service.hpp"

BusinessScope BusinessScope::capture() {
  auto& api = ApiService::instance();
  BusinessScope scope;
  scope.schema = api.schemaInUse();
  scope.authGeneration = api.authGeneration();
  scope.businessEpoch = api.businessEpoch();
  scope.database = LocalDbService::instance().databaseFor(scope.schema);
  return scope;
}

async::Task<BusinessScope> BusinessScope::captureLoaded() {
  auto& api = ApiService::instance();
  // Awaited before the snapshot, so the counters are the ones in force after the load.
  if (!api.tenantSchema() && !api.storedTenantSchema()) co_await api.loadTenantSchema();
  co_return capture();
}

bool BusinessScope::isCurrent() const {
  const auto& api = ApiService::instance();
  if (api.businessEpoch() != businessEpoch || api.authGeneration() != authGeneration) return false;
  // A scope captured without a database is judged by the two counters alone.
  return !database || LocalDbService::instance().databaseFor(schema) == database;
}
