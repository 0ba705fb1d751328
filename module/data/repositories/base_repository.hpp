#pragma once
// The base of the module repositories: the shared services, the one message text of any failure, the
// offline test (which also marks the device offline), and the repositories' offline cache entries.
//
//   class ExpenseRepository : public BaseRepository {
//     async::Task<std::vector<Expense>> list() {
//       try {
//         auto answer = co_await apiService.get("/api/expenses/expenses/");
//         ...
//       } catch (const std::exception& error) {
//         if (!isOfflineFailure(std::current_exception())) rethrowTyped(std::current_exception());
//       }
//       ... the offline copy ...
//     }
//   };

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"

class ApiService;
class LocalDbService;
class ConnectivityService;
class OfflineStoreService;
struct BusinessScope;

// A page of a list endpoint.
template <typename T>
struct PaginatedApiResponse {
  std::vector<T> results;
  std::int64_t count = 0;
  std::optional<std::string> next;
  std::optional<std::string> previous;
  std::int64_t totalPages = 0;
  std::int64_t page = 1;

  bool operator==(const PaginatedApiResponse&) const = default;
};

class BaseRepository {
 public:
  // The process-wide services.
  BaseRepository();
  BaseRepository(ApiService& api, LocalDbService& local, ConnectivityService& connectivity, OfflineStoreService& store);
  virtual ~BaseRepository() = default;

  // The message for the user of any failure. A failure that means the server is out of reach marks the
  // device offline unless `markOffline` is false (an answer lost, not the connection).
  std::string handleError(std::exception_ptr failure, bool markOffline = true) const;
  // Whether the failure means the server is out of reach (by the request failure's kind, never by the
  // words of a message); marks the device offline when it does.
  bool isOfflineFailure(std::exception_ptr failure) const;
  // Whether a failed attempt timed out while the request was being sent or its answer awaited, so the
  // server may have committed it: for a write that is queued when the server is out of reach. Whether an
  // online-only write's outcome is unknown (a 5xx and a dropped connection too) is `writeOutcomeOf`'s.
  static bool mayHaveReachedServer(std::exception_ptr failure);
  // Throws the failure on as an `ApiException` with the message of `handleError`, keeping the request
  // failure (kind, status, body) behind it so that callers can decide on those.
  [[noreturn]] void rethrowTyped(std::exception_ptr failure) const;
  // The failure of a write that needs the server and is never queued (an approval, a permanent deletion, an
  // answer to an order). One that never left the device (no connection could be made) marks the device
  // offline and fails with `needsServer` (its own message when none is given). One whose outcome is
  // unknown (a time-out, a dropped connection, a 5xx) fails with the request failure behind it and leaves
  // the device online: the answer was lost, not the connection, and a press again must go out as a retry
  // under the write's key rather than be refused as offline. Any other is thrown on as `rethrowTyped` does.
  [[noreturn]] void rethrowOnlineOnly(std::exception_ptr failure, std::string_view needsServer = {}) const;
  async::Task<bool> isOnline() const;

  async::Task<void> cacheOfflineData(std::string key, nlohmann::json data,
                                     std::optional<std::chrono::seconds> ttl = std::nullopt);
  async::Task<std::string> offlineCacheKey(std::string pathOrName,
                                           std::optional<nlohmann::json> queryParameters = std::nullopt);
  // A read's saved copy, kept in the business the read began in: under that business's key, and not at
  // all once the business or the session changed.
  static std::string offlineCacheKeyIn(const BusinessScope& scope, std::string pathOrName,
                                       std::optional<nlohmann::json> queryParameters = std::nullopt);
  async::Task<void> cacheOfflineDataIn(const BusinessScope& scope, std::string key, nlohmann::json data,
                                       std::optional<std::chrono::seconds> ttl = std::nullopt);
  // The entry's data when it exists, has not expired and holds the wanted kind of value.
  async::Task<std::optional<nlohmann::json>> getOfflineData(std::string key,
                                                            std::optional<nlohmann::json::value_t> kind = std::nullopt);

  // Cleaning and extraction of messages, shared with screens that show server texts.
  static std::string cleanErrorMessage(std::string_view text);
  static std::optional<std::string> extractErrorMessage(const nlohmann::ordered_json& value);
  // The entries of a list answer: the body itself when it is a list, else its "results" list; a body that
  // holds no such list (a text, an empty body, {"results": null}, {"count": 3}) throws `JsonReadError`
  // (`requireHeldList`).
  static nlohmann::json listEntries(const nlohmann::json& body);

 protected:
  ApiService& apiService;
  LocalDbService& localDb;
  ConnectivityService& connectivity;
  OfflineStoreService& offlineStore;
};
