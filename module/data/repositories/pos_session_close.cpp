// Opening and closing a cash session, and the session's Z report.
#include "data/repositories/pos_session_repository.hpp"
#include "core/utils/json_fields.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/answered_without_record.hpp"
#include "data/services/api_service.hpp"
#include "data/services/api_status.hpp"
#include "data/services/shared_decisions.hpp"

namespace {

using json = nlohmann::json;
using Id = std::int64_t;

// Opens and closes cash sessions on the server and produces a session's Z report. Opening first
// looks for a current session and creates one only if there is none, then looks again when the
// server refuses or answers without the session. Closing goes through postSessionAction, which
// sends an action and caches the session that results. Both need the server, while the Z report
// can fall back to a sales summary kept on the device. Each method stores its failure and handles
// it after the try block, since a catch handler cannot contain co_await.
constexpr const char* kOpenPath = "/api/pos-sessions/sessions/open/";
constexpr const char* kOpenNeedsConnection =
    "Opening a new POS session requires an internet connection. Reconnect once, open the register, then sales "
    "can continue offline.";

}  // namespace

async::Task<POSSession> POSSessionRepository::openSession(Id registerId, double openingCash, std::string notes,
                                                          std::optional<Id> cashierId) {
  std::exception_ptr failure;
  try {
    // A current session is returned as it is, so pressing the button twice does not open a second
    // one. This also runs before the connection check, so a session already known can be returned
    // while offline.
    if (auto existing = co_await getCurrentSession(registerId, cashierId, true)) co_return *existing;
    if (!co_await isOnline()) throw std::runtime_error(kOpenNeedsConnection);
    json body{{"register_id", registerId}, {"opening_cash", openingCash}, {"notes", notes}};
    // A decision: pressed again after a lost answer, the same opening goes under the same key.
    const ApiResponse response = co_await sendDecided(apiService, net::Method::post, kOpenPath, std::move(body), std::nullopt);
    const json opened = json(response.data);
    // Only a positive id counts: {"id": 42} names a session, while a missing id, null or 0 does
    // not.
    const bool named = opened.is_object() && json_value::integer(opened.value("id", json())).value_or(0) > 0;
    if (isSuccessStatus(response.status) && (opened.is_null() || (opened.is_object() && !named))) {
      // Opened without the session sent back (none, or an object without its id): it is the register's
      // current session of this cashier.
      if (auto opened = co_await getCurrentSession(registerId, cashierId, true)) co_return *opened;
      // The server reported success but no session can be found, so the error carries the status
      // instead of a made-up session being returned.
      throw AnsweredWithoutRecord(response.status);
    }
    if (response.status != 201) throw std::runtime_error("Failed to open session");
    POSSession session = POSSession::fromJson(createdBody(json(response.data), response.status));
    co_await _cacheSessionSafely(session);
    co_return session;
  } catch (const RegisterOccupiedException&) {
    // Passed on unchanged, so the caller can tell an occupied register from other failures; the
    // handler below would send it through the general treatment.
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  const auto status = _refusedStatus(failure);
  // Only these two refusals lead to another look for a session; other failures are reported
  // directly.
  if (status && (*status == 400 || *status == 409)) {
    // Another device of the cashier may have opened the register meanwhile.
    std::optional<POSSession> opened;
    // An error in this second look is dropped, so that the caller gets the server's refusal and
    // not a follow-up problem. An occupied register is the exception and is thrown.
    try {
      opened = co_await getCurrentSession(registerId, cashierId, true);
    } catch (const RegisterOccupiedException&) {
      throw;
    } catch (const std::exception&) {
    }
    if (opened) co_return *opened;
  }
  rethrowOnlineOnly(failure, kOpenNeedsConnection);
}

// The key comes from the caller and is passed on to the request, so a repeated attempt at the same
// closing can be sent under the same key.
async::Task<POSSession> POSSessionRepository::closeSession(std::string closingNotes, Id sessionId, double closingCash,
                                                           std::string key) {
  json body{{"closing_cash", closingCash}, {"closing_notes", closingNotes}};
  co_return co_await postSessionAction(sessionId, "close", std::move(body), "Failed to close session", std::move(key));
}

async::Task<POSSession> POSSessionRepository::postSessionAction(Id sessionId, std::string action, json body,
                                                                std::string failureText, std::optional<std::string> key) {
  std::exception_ptr failure;
  try {
    // Session 7 with the action "close" gives /api/pos-sessions/sessions/7/close/.
    std::string path = "/api/pos-sessions/sessions/" + std::to_string(sessionId) + "/" + action + "/";
    const ApiResponse response = co_await sendDecided(apiService, net::Method::post, std::move(path), std::move(body), std::move(key));
    if (response.status != 200 && response.status != 204) throw std::runtime_error(failureText);
    // Answered without the session (a 204, an empty 200), the action went through: the session is read again rather than a
    // session of defaults cached and shown.
    auto readAgain = [this, sessionId]() -> async::Task<POSSession> { co_return co_await refreshSessionFromServer(sessionId); };
    // The captures of a lambda coroutine live in the closure and not in the coroutine's frame;
    // readAgain is a named local so that it outlives the awaited call.
    POSSession session = co_await recordOrReadAgain<POSSession>(json(response.data), readAgain);
    co_await _cacheSessionSafely(session);
    co_return session;
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}

async::Task<nlohmann::ordered_json> POSSessionRepository::generateZReport(Id sessionId) {
  std::exception_ptr failure;
  try {
    ApiCall call;
    call.queryParameters = json{{"include_product_details", "true"},
                                {"include_hourly_breakdown", "true"},
                                {"include_tax_details", "true"}};
    const std::string path = "/api/pos-sessions/reports/z-report/" + std::to_string(sessionId) + "/";
    const ApiResponse response = co_await apiService.get(path, std::move(call));
    if (response.status != 200 || !response.data.is_object()) throw std::runtime_error("Failed to generate Z-report");
    co_return response.data;
  } catch (...) {
    failure = std::current_exception();
  }
  // Only an offline failure may be answered from the device. A refusal or a malformed answer is
  // reported, so local figures never hide it.
  if (!isOfflineFailure(failure)) throw std::runtime_error(handleError(failure));
  json summary = co_await getLocalSessionSalesSummary(sessionId);
  // A summary without orders and without sales says nothing about the session, so the original
  // failure is thrown instead of a report of zeros.
  if (_summaryInt(summary, {"order_count"}) > 0 || _summaryDouble(summary, {"total_sales"}) > 0) {
    // Writing the summary as text and parsing it again converts it to the ordered JSON type that
    // the method returns.
    co_return nlohmann::ordered_json::parse(summary.dump());
  }
  throw std::runtime_error(handleError(failure));
}
