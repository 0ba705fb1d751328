#pragma once
// The business one call or pass works for, captured once at its start: the schema that goes on its
// requests and names its saved reads, the authentication generation it was started under, and that
// business's local database. Work that resumes after an await checks `isCurrent()` before it sends,
// saves or writes anything, and drops its result when the business or the session changed meanwhile.
//
//   const BusinessScope scope = co_await BusinessScope::captureLoaded();
//   auto answer = co_await api.post(path, body);
//   if (!scope.isCurrent()) co_return;        // switched away: nothing lands in the new business
//   co_await scope.database->syncDao().call(&SyncDao::removeItem, id);

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "async/task.hpp"

class AppDatabase;

struct BusinessScope {
  std::optional<std::string> schema;
  std::uint64_t authGeneration = 0;
  std::uint64_t businessEpoch = 0;
  // The local database of `schema`; null when the open file belongs to another business (a local switch
  // that failed or has not landed yet), so no local write may happen under this scope.
  std::shared_ptr<AppDatabase> database;

  static BusinessScope capture();
  // The same, once the business stored on the device has been read when none is known yet.
  static async::Task<BusinessScope> captureLoaded();
  // The same business and session are still in use, and its local database is still the open one.
  bool isCurrent() const;
};
