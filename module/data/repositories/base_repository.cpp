/*
 * Turns whatever a repository call threw into one text for the user and into a judgement about the
 * connection, and passes offline copies on to the offline store. `handleError` makes the text;
 * `rethrowTyped` and `rethrowOnlineOnly` build on it and throw again with the request failure
 * attached, so that callers further up can still decide by kind and status. Judging a failure can
 * change shared state: `isOfflineFailure`, and `handleError` unless told otherwise, mark the
 * connectivity service offline.
 */
#include "data/repositories/base_repository.hpp"

#include <array>
#include <regex>
#include <stdexcept>

#include "core/utils/json_fields.hpp"
#include "core/utils/field_name_text.hpp"
#include "core/utils/text.hpp"
#include "data/services/answered_without_record.hpp"
#include "data/services/api_service.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/page_walk.hpp"
#include "data/services/write_outcome.hpp"

namespace {

using ordered_json = nlohmann::ordered_json;

// Stands in for a null failure and for errors whose own text is meant for programmers, not users.
constexpr const char* kUnknownError = "An unknown error occurred";
constexpr const char* kUnreachable = "Could not reach the Tavrin server. Check your connection and try again.";
// A failure that carries a response is not an offline one, whatever its kind, because the server
// did answer: a 503 stays a server error. Kinds outside this list leave the device online.
bool isOfflineKind(const net::HttpFailure& failure) {
  if (failure.response()) return false;
  const auto kind = failure.kind();
  return kind == net::FailureKind::connectTimeout || kind == net::FailureKind::receiveTimeout ||
         kind == net::FailureKind::sendTimeout || kind == net::FailureKind::connectionError ||
         kind == net::FailureKind::notConnected;
}

}  // namespace

BaseRepository::BaseRepository()
    : BaseRepository(ApiService::instance(), LocalDbService::instance(), ConnectivityService::instance(),
                     OfflineStoreService::instance()) {}

// Only references are kept, so the four services must outlive the repository.
BaseRepository::BaseRepository(ApiService& api, LocalDbService& local, ConnectivityService& connectivityService,
                               OfflineStoreService& store)
    : apiService(api), localDb(local), connectivity(connectivityService), offlineStore(store) {}

// Strips each prefix at most once, in this order: "HttpFailure [x]: Exception: No stock" first
// loses the bracketed part, then "Exception:", and "No stock" remains.
std::string BaseRepository::cleanErrorMessage(std::string_view text) {
  static const std::regex libraryPrefix(R"(^HttpFailure\s*\[[^\]]*\]\s*:\s*)");
  static const std::regex typePrefix(R"(^\s*(Exception|HttpFailure)\s*:\s*)");
  // Trimming comes first because `libraryPrefix` is anchored to the start and allows no blanks
  // before it.
  std::string cleaned = trimText(text);
  cleaned = std::regex_replace(cleaned, libraryPrefix, "", std::regex_constants::format_first_only);
  cleaned = std::regex_replace(cleaned, typePrefix, "", std::regex_constants::format_first_only);
  return trimText(cleaned);
}

// Walks the answer recursively. Numbers, booleans and null yield no text, and the ordered JSON
// type keeps the field lines in the order the server sent them.
std::optional<std::string> BaseRepository::extractErrorMessage(const ordered_json& value) {
  if (value.is_string()) {
    std::string cleaned = cleanErrorMessage(value.get<std::string>());
    return cleaned.empty() ? std::nullopt : std::optional(cleaned);
  }
  if (value.is_array()) {
    std::string lines;
    for (const auto& item : value) {
      auto message = extractErrorMessage(item);
      if (!message || trimView(*message).empty()) continue;
      if (!lines.empty()) lines += '\n';
      lines += *message;
    }
    return lines.empty() ? std::nullopt : std::optional(lines);
  }
  if (value.is_object()) {
    // The first of these keys with a usable text wins and the other fields are dropped. An empty
    // text does not count: {"error": "", "detail": "Not found"} gives "Not found".
    for (const char* key : {"error", "detail", "message", "non_field_errors"}) {
      auto it = value.find(key);
      if (it == value.end()) continue;
      if (auto message = extractErrorMessage(*it); message && !message->empty()) return message;
    }
    // With no general message, each field gets a labelled entry. A field holding two messages has
    // its label before the first only, since the inner list is already joined by line breaks.
    std::string lines;
    for (const auto& [key, item] : value.items()) {
      auto message = extractErrorMessage(item);
      if (!message || message->empty()) continue;
      if (!lines.empty()) lines += '\n';
      lines += fieldNameText(key) + ": " + *message;
    }
    return lines.empty() ? std::nullopt : std::optional(lines);
  }
  return std::nullopt;
}

// The handlers go from specific to general. Logic errors and JSON library errors are standard
// exceptions too, so behind the `std::exception` handler their technical text would reach the
// user.
std::string BaseRepository::handleError(std::exception_ptr failure, bool markOffline) const {
  if (!failure) return kUnknownError;
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& error) {
    return cleanErrorMessage(error.what());
  } catch (const net::HttpFailure& error) {
    if (const auto& response = error.response()) {
      // Parsing without exceptions gives a discarded value for a body that is not JSON; that body
      // is then treated as plain text. An empty body yields no message, and the failure's own
      // detail is tried further down.
      const ordered_json body = ordered_json::parse(response->body, nullptr, false);
      const auto message = extractErrorMessage(body.is_discarded() ? ordered_json(response->body) : body);
      if (message && !message->empty()) return *message;
    }
    if (isOfflineKind(error)) {
      if (markOffline) connectivity.markOffline();
      return kUnreachable;
    }
    if (!trimView(error.detail()).empty()) return cleanErrorMessage(error.detail());
    return cleanErrorMessage(error.what());
  } catch (const JsonReadError&) {
    return kInvalidAnswer;  // an answer that could not be read as what was asked for
  } catch (const std::logic_error&) {
    return kUnknownError;
  } catch (const nlohmann::json::exception&) {
    return kUnknownError;
  } catch (const std::exception& error) {
    return cleanErrorMessage(error.what());
  } catch (...) {
    return kUnknownError;
  }
}

// A null failure, or one with no request failure behind it, is not offline and leaves the
// connectivity state untouched.
bool BaseRepository::isOfflineFailure(std::exception_ptr failure) const {
  if (!failure) return false;
  const auto request = requestFailureOf(failure);
  const bool offline = request && isOfflineKind(*request);
  if (offline) connectivity.markOffline();
  return offline;
}

// Narrower than the offline test: a failed connection cannot have delivered the write, and an
// answer settles its outcome. A receive time-out is therefore both offline and possibly committed.
bool BaseRepository::mayHaveReachedServer(std::exception_ptr failure) {
  if (!failure) return false;
  const auto request = requestFailureOf(failure);
  if (!request || request->response()) return false;
  return request->kind() == net::FailureKind::sendTimeout || request->kind() == net::FailureKind::receiveTimeout;
}

void BaseRepository::rethrowTyped(std::exception_ptr failure) const {
  // A failure read from an answer keeps the answer's status, which tells what became of the write. An answer
  // that came and could not be read as what was asked for (not JSON, JSON of the wrong shape) is one that holds
  // no record: a read says the read's message, and a write, which the server may have recorded, keeps its key
  // and reads its page again (`writeOutcomeOf` gives unknown) instead of counting as never sent.
  try {
    // A null failure throws nothing here and goes on to the end, where it becomes an
    // `ApiException` with the unknown-error text.
    if (failure) std::rethrow_exception(failure);
  } catch (const AnsweredFailure&) {
    throw;
  } catch (const JsonReadError&) {
    throw AnsweredWithoutRecord(200, handleError(failure));
  } catch (const nlohmann::json::exception&) {
    // A throw from inside a handler leaves the whole block; the `catch (...)` beside it only ends
    // the original failure, so that the code below can wrap it.
    throw AnsweredWithoutRecord(200, handleError(failure));
  } catch (...) {
  }
  std::string message = handleError(failure);
  throw ApiException(std::move(message), failure ? requestFailureOf(failure) : std::nullopt);
}

void BaseRepository::rethrowOnlineOnly(std::exception_ptr failure, std::string_view needsServer) const {
  // This test must come before the offline one: a receive time-out also counts as offline there
  // and would mark the device offline.
  if (auto request = requestFailureOf(failure); request && writeOutcomeOf(failure) == WriteOutcome::unknown) {
    throw ApiException(handleError(failure, false), std::move(request));
  }
  // With no text given the offline test is not run here; `rethrowTyped` then does the marking
  // through `handleError`.
  if (!needsServer.empty() && isOfflineFailure(failure)) throw ApiException(std::string(needsServer));
  rethrowTyped(failure);
}

async::Task<bool> BaseRepository::isOnline() const { co_return connectivity.isConnected(); }

async::Task<void> BaseRepository::cacheOfflineData(std::string key, nlohmann::json data,
                                                   std::optional<std::chrono::seconds> ttl) {
  std::optional<async::Duration> lifetime;
  if (ttl) lifetime = *ttl;
  co_await offlineStore.putCache(std::move(key), std::move(data), lifetime);
}

async::Task<std::string> BaseRepository::offlineCacheKey(std::string pathOrName,
                                                         std::optional<nlohmann::json> queryParameters) {
  co_return co_await offlineStore.cacheKey(std::move(pathOrName), std::move(queryParameters));
}

std::string BaseRepository::offlineCacheKeyIn(const BusinessScope& scope, std::string pathOrName,
                                             std::optional<nlohmann::json> queryParameters) {
  return OfflineStoreService::cacheKeyIn(scope, std::move(pathOrName), std::move(queryParameters));
}

async::Task<void> BaseRepository::cacheOfflineDataIn(const BusinessScope& scope, std::string key, nlohmann::json data,
                                                     std::optional<std::chrono::seconds> ttl) {
  // The scope is read inside the coroutine through a reference, so the caller keeps it alive until
  // the task is done. A copy from a business that is no longer current is dropped silently.
  if (!scope.isCurrent()) co_return;
  std::optional<async::Duration> lifetime;
  if (ttl) lifetime = *ttl;
  co_await offlineStore.putCache(std::move(key), std::move(data), lifetime, scope.schema.value_or("public"));
}

async::Task<std::optional<nlohmann::json>> BaseRepository::getOfflineData(std::string key,
                                                                          std::optional<nlohmann::json::value_t> kind) {
  auto entry = co_await offlineStore.getCache(std::move(key));
  if (!entry) co_return std::nullopt;
  // The types must match exactly: a positive whole number parsed from text is `number_unsigned`
  // and does not match `number_integer`.
  if (kind && entry->data.type() != *kind) co_return std::nullopt;
  co_return std::move(entry->data);
}

nlohmann::json BaseRepository::listEntries(const nlohmann::json& body) {
  // Throws before the access below, which can then rely on "results" being there. The entries are
  // returned as a copy, independent of the body.
  requireHeldList(body);
  return body.is_array() ? body : body.at("results");
}
