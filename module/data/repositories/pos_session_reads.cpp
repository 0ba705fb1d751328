// The session reads of the cash-session repository: a register's and a cashier's current session, one
// session, its fresh copy for the till, voiding, the local copy and its merge with the sales recorded on
// this device.
#include <cmath>
#include <regex>

#include "async/log.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/sync_pull.hpp"
#include "data/local/local_rows.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/local/sessions/local_sessions.hpp"
#include "sql/errors.hpp"

namespace {

using json = nlohmann::json;
using Id = std::int64_t;

constexpr const char* kRegistersPath = "/api/pos-sessions/registers/";
constexpr const char* kPosSessionReadsSessionsPath = "/api/pos-sessions/sessions/";
// Shown for a 403 or 409 whose body carries no message of its own.
constexpr const char* kOccupied = "This register is already open by another cashier.";

std::string posSessionReadsSessionPath(Id sessionId) { return kPosSessionReadsSessionsPath + std::to_string(sessionId) + "/"; }

std::optional<int> refusedStatus(const std::exception_ptr& failure) { return POSSessionRepository::_refusedStatus(failure); }

// The decoded body of a refused answer: its JSON, else its text; null without one.
json refusedBody(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& error) {
    if (error.failure() && error.failure()->response()) {
      const std::string& text = error.failure()->response()->body;
      // Parsing with exceptions off gives a discarded value for anything that is not JSON, so a
      // plain text such as Bad gateway comes back as a JSON string, while {"detail":"Closed"}
      // comes back as an object. _responseMessage handles both.
      json body = json::parse(text, nullptr, false);
      return body.is_discarded() ? json(text) : body;
    }
  } catch (...) {
  }
  return nullptr;
}

// The session of a current-session answer: none for an absent body or an empty object. Another success
// status, or a body that is no session, fails (the caller falls back to the local copy).
std::optional<POSSession> currentSessionAnswer(const ApiResponse& response) {
  const json body(response.data);
  // The status is checked before the body, so a 204 without a body counts as a failure and not as
  // "no session". The difference matters in getCurrentSession, where "no session" also clears the
  // register's stored session.
  if (response.status != 200) throw std::runtime_error("Unexpected current session answer");
  if (body.is_null() || (body.is_object() && body.empty())) return std::nullopt;
  requireObject(body, "session");
  return POSSession::fromJson(body);
}

// The larger of the server's and the local value; the server's on a tie or when either is no number.
double larger(double server, double local) { return local > server ? local : server; }

// One summary value: a number, or a text read as one (0 when it spells none) that ends the search.
std::optional<double> summaryValue(const json& summary, std::initializer_list<const char*> keys) {
  if (!summary.is_object()) return std::nullopt;
  for (const char* key : keys) {
    const auto found = summary.find(key);
    // A missing key, or one holding null, a list or an object, passes the search on to the next
    // key: {"order_count": null, "transaction_count": 7} gives 7 for those two keys.
    if (found == summary.end()) continue;
    if (found->is_number()) return found->get<double>();
    if (found->is_string()) return json_value::number(*found).value_or(0);
  }
  return std::nullopt;
}

// One mark for the whole process, shared by every repository object and every cashier. It is empty
// until the endpoint is found missing.
std::optional<async::TimePoint>& unavailableSince() {
  static std::optional<async::TimePoint> mark;
  return mark;
}

}  // namespace

// Tells a server that answered and refused from every other failure. Only an ApiException with a
// status outside 200 to 299 gives a value; a failure without a status, or a runtime_error thrown
// over an unexpected answer, gives none. The current-session reads turn to the local copy on none,
// so widening this would hide refusals behind stored data.
std::optional<int> POSSessionRepository::_refusedStatus(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ApiException& error) {
    const auto status = error.status();
    if (status && (*status < 200 || *status > 299)) return status;
  } catch (...) {
  }
  return std::nullopt;
}

// Reading summary values.

double POSSessionRepository::_summaryDouble(const json& summary, std::initializer_list<const char*> keys) {
  // A missing figure counts as 0, so in the merge a server figure of 0 or more stands against it.
  return summaryValue(summary, keys).value_or(0);
}

std::int64_t POSSessionRepository::_summaryInt(const json& summary, std::initializer_list<const char*> keys) {
  const double value = summaryValue(summary, keys).value_or(0);
  // Casting NaN or an infinity to an integer is undefined behaviour, so both become 0 first. The
  // fraction is then cut towards zero: 3.9 gives 3 and -3.9 gives -3.
  if (!std::isfinite(value)) return 0;
  return static_cast<std::int64_t>(std::trunc(value));
}

// Messages of answers.

std::string POSSessionRepository::_responseMessage(const json& body, const std::string& fallback) {
  if (body.is_object()) {
    // The order of the keys is the order of preference; a key that is null is passed over.
    for (const char* key : {"error", "detail", "message", "non_field_errors"}) {
      const auto found = body.find(key);
      if (found == body.end() || found->is_null()) continue;
      // A list speaks through its first element: {"non_field_errors": ["Session closed", "Try
      // again"]} gives Session closed. A value that is not text is returned as its JSON, so an
      // empty list reads [].
      const json& value = found->is_array() && !found->empty() ? found->front() : *found;
      return value.is_string() ? value.get<std::string>() : value.dump();
    }
  }
  if (body.is_string() && !trimView(body.get_ref<const std::string&>()).empty()) return body.get<std::string>();
  return fallback;
}

std::string POSSessionRepository::_cleanExternalMessage(const std::string& text) {
  // The pattern uses [\s\S] because a dot does not match a line break in this regex grammar, and
  // the lazy *? stops at the first closing tag. The expressions are static, so they are compiled
  // once.
  static const std::regex title("<title[^>]*>([\\s\\S]*?)</title>", std::regex::icase);
  static const std::regex heading("<h1[^>]*>([\\s\\S]*?)</h1>", std::regex::icase);
  static const std::regex tag("<[^>]+>");
  static const std::regex blanks("\\s+");
  std::string cleaned = trimText(text);
  const std::string lower = lowerText(cleaned);
  // The search runs on the lowercased copy so that <HTML> is found too, while the text returned
  // keeps its own case.
  if (lower.find("<html") != std::string::npos || lower.find("<!doctype") != std::string::npos) {
    std::smatch match;
    std::string inner;
    // The title is tried before the first heading. The match points into cleaned, so its text has
    // to be copied to inner before cleaned is assigned again.
    if (std::regex_search(cleaned, match, title) || std::regex_search(cleaned, match, heading)) inner = match[1];
    // Each tag becomes a space and not nothing, so Bad<br>Gateway does not run together; the next
    // step shrinks the blanks to one.
    inner = std::regex_replace(inner, tag, " ");
    cleaned = trimText(std::regex_replace(inner, blanks, " "));
    if (cleaned.empty()) cleaned = "MRA EIS returned a server error page.";
  } else {
    cleaned = std::regex_replace(cleaned, blanks, " ");
  }
  constexpr std::size_t kLimit = 1200;
  // The limit counts bytes. Blanks at the cut are dropped so that the dots follow the text
  // directly, and the result is at most 1203 bytes long.
  if (cleaned.size() > kLimit) {
    cleaned.resize(kLimit);
    while (!cleaned.empty() && std::isspace(static_cast<unsigned char>(cleaned.back()))) cleaned.pop_back();
    cleaned += "...";
  }
  return cleaned;
}

// The missing current-session endpoint.

void POSSessionRepository::_markCurrentUserSessionEndpointUnavailable() { unavailableSince() = async::Loop::current().now(); }

// The check also changes state: the first call at or after kSkipUnavailableEndpoint removes the
// mark, so the endpoint is asked again, and another unexplained 404 sets a new mark.
bool POSSessionRepository::_shouldSkipCurrentUserSessionEndpoint() {
  auto& mark = unavailableSince();
  if (!mark) return false;
  if (async::Loop::current().now() - *mark < kSkipUnavailableEndpoint) return true;
  mark.reset();
  return false;
}

// Lets the next lookup ask the server at once instead of waiting for the mark to run out.
void POSSessionRepository::resetCurrentUserSessionEndpointMark() { unavailableSince().reset(); }

// The local copy.

std::optional<POSSession> POSSessionRepository::sessionOf(const std::optional<json>& stored) {
  // A stored row that cannot be read counts as no session, so one bad row does not make the local
  // fallback throw.
  if (!stored) return std::nullopt;
  try {
    return POSSession::fromJson(*stored);
  } catch (const std::exception& error) {
    async::logWarning("A stored cash session could not be read: {}", error.what());
    return std::nullopt;
  }
}

async::Task<std::optional<POSSession>> POSSessionRepository::storedActiveSession(Id registerId,
                                                                                 std::optional<Id> cashierId) {
  auto& local = LocalDbService::instance();
  std::optional<json> stored;
  if (cashierId) {
    stored = co_await local.area<LocalSessions>().getActiveSessionForRegisterAndCashier(*cashierId, registerId);
  } else {
    stored = co_await local.area<LocalSessions>().getActiveSessionForRegister(registerId);
  }
  // Sales recorded on this device may not be in the stored figures yet, so they are merged in
  // before the session is handed out.
  co_return co_await _withLocalSalesSummaryOrNull(sessionOf(stored));
}

// Best effort: a session without an id, or a scope without a database, is skipped, and a write
// that does not succeed is only logged. Callers can therefore await this before returning the
// server's answer.
async::Task<void> POSSessionRepository::_cacheSessionSafely(POSSession session) {
  if (!session.id) co_return;
  const BusinessScope scope = BusinessScope::capture();
  if (!scope.database) co_return;
  const json form = session.toJson();
  // The lambda is a coroutine that reads form through its closure, so both stay named locals of
  // this frame until the write has been awaited.
  auto store = [&form]() -> async::Task<void> { co_await LocalDbService::instance().area<LocalSessions>().upsertSessionModel(form); };
  auto stillCurrent = [&scope] { return scope.isCurrent(); };
  if (!co_await pull::writeBestEffort(stillCurrent, store)) {
    async::logDebug("A cash session could not be stored locally");
  }
}

// Called when the server reports no open session for the register. Without it the next offline
// read through storedActiveSession could still offer the old one. A failure here is logged and
// does not change the caller's answer.
async::Task<void> POSSessionRepository::_clearStaleActiveSessionCache(Id registerId) {
  try {
    auto& local = LocalDbService::instance();
    const auto stored = co_await local.area<LocalSessions>().getActiveSessionForRegister(registerId);
    if (!stored) co_return;
    if (const auto id = LocalDbService::toInt(jsonMember(*stored, "id"))) co_await local.area<LocalSessions>().updateSessionStatus(*id);
  } catch (const std::exception& error) {
    async::logDebug("A stale cash session could not be marked closed: {}", error.what());
  }
}

async::Task<json> POSSessionRepository::getLocalSessionSalesSummary(Id sessionId, bool withOrders) {
  co_return json(co_await LocalDbService::instance().area<LocalSalesDocuments>().getSessionOrderSummary(sessionId, withOrders));
}

// Works on its arguments alone and returns a new session. Each figure becomes the larger of the
// two sides and not their sum, because a sale already sent to the server may be counted on both.
POSSession POSSessionRepository::_mergeLocalSummary(const POSSession& session, const json& summary) {
  const std::int64_t localCount = _summaryInt(summary, {"order_count", "transaction_count", "total_transactions"});
  const double localTotal = _summaryDouble(summary, {"total_sales", "gross_sales"});
  // Without local sales the session is returned unchanged, even when the summary holds cash_in or
  // cash_out.
  if (localCount <= 0 && localTotal <= 0) return session;
  const double cash = larger(session.totalCashSales, _summaryDouble(summary, {"total_cash_sales", "cash"}));
  // With an opening cash of 100, server cash sales of 200, local cash sales of 260, 20 paid in and
  // 50 taken out, cash is 260 and the drawer 330. A server expected_cash of 250 then rises to 330,
  // while one of 400 stays.
  const double drawer = session.openingCash + cash + _summaryDouble(summary, {"cash_in"}) -
                        _summaryDouble(summary, {"cash_out"});
  // Starting from the session's own JSON carries over the fields that are not overwritten below.
  // The keys set here must be the ones POSSession::fromJson reads.
  json form = session.toJson();
  form["order_count"] = localCount > session.orderCount ? localCount : session.orderCount;
  form["total_sales"] = larger(session.totalSales, localTotal);
  form["total_cash_sales"] = cash;
  form["total_card_sales"] = larger(session.totalCardSales, _summaryDouble(summary, {"total_card_sales", "card"}));
  form["total_mobile_money_sales"] =
      larger(session.totalMobileMoneySales, _summaryDouble(summary, {"total_mobile_money_sales", "mobile_money"}));
  form["total_other_sales"] = larger(session.totalOtherSales, _summaryDouble(summary, {"total_other_sales", "other"}));
  form["total_tax"] = larger(session.totalTax, _summaryDouble(summary, {"total_tax"}));
  form["total_discounts"] = larger(session.totalDiscounts, _summaryDouble(summary, {"total_discounts"}));
  form["net_sales"] = larger(session.netSales, localTotal);
  form["expected_cash"] = larger(session.expectedCash, drawer);
  return POSSession::fromJson(form);
}

async::Task<POSSession> POSSessionRepository::_withLocalSalesSummary(POSSession session) {
  // Only an active session is merged; a closed one keeps the figures it came with, and without an
  // id there is nothing to look the sales up by.
  if (!session.id || !session.isActive()) co_return session;
  // The merge reads the figures only.
  const json summary = co_await getLocalSessionSalesSummary(*session.id, false);
  co_return _mergeLocalSummary(session, summary);
}

async::Task<std::optional<POSSession>> POSSessionRepository::_withLocalSalesSummaryOrNull(
    std::optional<POSSession> session) {
  if (!session) co_return std::nullopt;
  co_return co_await _withLocalSalesSummary(std::move(*session));
}

// Reads the device only and never asks the server. Without a cashier id the lookup is not narrowed
// to one cashier.
async::Task<std::optional<POSSession>> POSSessionRepository::getCachedCurrentUserSession(std::optional<Id> cashierId) {
  auto& local = LocalDbService::instance();
  std::optional<json> stored;
  if (cashierId) {
    stored = co_await local.area<LocalSessions>().getActiveSessionForCashier(*cashierId);
  } else {
    stored = co_await local.area<LocalSessions>().getActiveSession();
  }
  co_return co_await _withLocalSalesSummaryOrNull(sessionOf(stored));
}

// The server's reads.

async::Task<std::optional<POSSession>> POSSessionRepository::getCurrentSession(Id registerId, std::optional<Id> cashierId,
                                                                               bool mineOnly) {
  // Offline, the stored session is the answer. Online, the server decides, and the stored session
  // is used only when the request fails without a refusal status.
  if (!co_await isOnline()) co_return co_await storedActiveSession(registerId, cashierId);
  // The failure is carried out of the handler because co_await is not allowed inside a catch
  // block, and the fallback has to await the database.
  std::exception_ptr failure;
  std::optional<POSSession> fresh;
  try {
    ApiCall call;
    if (mineOnly) call.queryParameters = json{{"mine", "true"}};
    const std::string path = kRegistersPath + std::to_string(registerId) + "/current_session/";
    auto response = co_await apiService.get(path, std::move(call));
    fresh = currentSessionAnswer(response);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (const auto status = refusedStatus(failure)) {
      // These two statuses are taken to mean that someone else holds the register, so they get
      // their own exception type with the server's message. They must be tested before
      // rethrowTyped, which ends the handling of every other refusal but 404.
      if (*status == 403 || *status == 409) throw RegisterOccupiedException(_responseMessage(refusedBody(failure), kOccupied));
      if (*status == 404) co_return std::nullopt;
      rethrowTyped(failure);
    }
    isOfflineFailure(failure);
    co_return co_await storedActiveSession(registerId, cashierId);
  }
  if (!fresh) {
    co_await _clearStaleActiveSessionCache(registerId);
    co_return std::nullopt;
  }
  // An openedBy of 0 names no opener and is let through. The check comes before the caching, so
  // another cashier's session is not stored by this call.
  if (mineOnly && cashierId && fresh->openedBy != 0 && fresh->openedBy != *cashierId) {
    const std::string registerName =
        fresh->registerName.empty() ? std::to_string(fresh->registerId) : fresh->registerName;
    const std::string opener = fresh->openedByName.empty() ? "another cashier" : fresh->openedByName;
    throw RegisterOccupiedException("Register " + registerName + " is already open by " + opener + ".");
  }
  co_await _cacheSessionSafely(*fresh);
  co_return fresh;
}

async::Task<std::optional<POSSession>> POSSessionRepository::getCurrentUserSession(Id cashierId) {
  auto& local = LocalDbService::instance();
  if (!co_await isOnline()) {
    co_return co_await _withLocalSalesSummaryOrNull(sessionOf(co_await local.area<LocalSessions>().getActiveSessionForCashier(cashierId)));
  }
  // Throws instead of returning none, so the caller can tell "could not be looked up" from "no
  // session is open".
  if (_shouldSkipCurrentUserSessionEndpoint()) throw CurrentSessionLookupUnavailableException();
  std::exception_ptr failure;
  std::optional<POSSession> fresh;
  try {
    auto response = co_await apiService.get(std::string(kPosSessionReadsSessionsPath) + "current/");
    fresh = currentSessionAnswer(response);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (const auto status = refusedStatus(failure)) {
      // A 404 has two readings. {"detail":"No active session."} contains a known phrase once
      // lowercased and means that no session is open; any other text, such as Not found., is taken
      // as a missing endpoint, which sets the mark and throws.
      if (*status == 404) {
        const std::string message = lowerText(_responseMessage(refusedBody(failure), ""));
        for (const char* phrase : {"no open session", "no active session", "no current session"}) {
          if (message.find(phrase) != std::string::npos) co_return std::nullopt;
        }
        _markCurrentUserSessionEndpointUnavailable();
        throw CurrentSessionLookupUnavailableException();
      }
      rethrowTyped(failure);
    }
    isOfflineFailure(failure);
    auto stored = sessionOf(co_await local.area<LocalSessions>().getActiveSession());
    if (!stored || stored->openedBy != cashierId) co_return std::nullopt;
    co_return co_await _withLocalSalesSummary(std::move(*stored));
  }
  // A session opened by someone else counts as none and is not cached; one with openedBy 0 is
  // accepted.
  if (!fresh || (fresh->openedBy != 0 && fresh->openedBy != cashierId)) co_return std::nullopt;
  co_await _cacheSessionSafely(*fresh);
  co_return fresh;
}

async::Task<POSSession> POSSessionRepository::getSession(Id sessionId) {
  std::exception_ptr failure;
  try {
    auto response = co_await apiService.get(posSessionReadsSessionPath(sessionId));
    if (response.status != 200) throw std::runtime_error("Session not found");
    POSSession session = POSSession::fromJson(json(response.data));
    co_await _cacheSessionSafely(session);
    co_return session;
  } catch (...) {
    failure = std::current_exception();
  }
  // Only an offline failure may be answered from the device. A refusal reaches the caller even
  // when a stored copy exists, and so does an offline failure when no copy is stored. The stored
  // session is returned without merging local sales.
  if (isOfflineFailure(failure)) {
    if (auto stored = sessionOf(co_await LocalDbService::instance().area<LocalSessions>().getSessionById(sessionId))) co_return *stored;
  }
  rethrowTyped(failure);
}

// Unlike getSession, this never answers with the stored copy: the caller gets the server's state
// or an exception.
async::Task<POSSession> POSSessionRepository::refreshSessionFromServer(Id sessionId) {
  std::exception_ptr failure;
  try {
    auto response = co_await apiService.get(posSessionReadsSessionPath(sessionId));
    if (response.status != 200) throw std::runtime_error("Could not read session " + std::to_string(sessionId));
    POSSession session = POSSession::fromJson(json(response.data));
    co_await _cacheSessionSafely(session);
    co_return session;
  } catch (...) {
    failure = std::current_exception();
  }
  const auto status = refusedStatus(failure);
  // Without a refusal status the original exception is passed on unchanged, so its type is kept.
  if (!status) std::rethrow_exception(failure);
  // The server no longer knows the session, so the stored one is updated before the exception
  // leaves. A failing local write is only logged, so that SessionGoneException still reaches the
  // caller.
  if (*status == 404) {
    try {
      co_await LocalDbService::instance().area<LocalSessions>().updateSessionStatus(sessionId);
    } catch (const std::exception& error) {
      async::logDebug("A vanished cash session could not be marked closed: {}", error.what());
    }
    throw SessionGoneException(sessionId);
  }
  rethrowTyped(failure);
}

async::Task<POSSession> POSSessionRepository::voidSession(Id sessionId) {
  // The reason is the same for every void, and no orders are looked up here before the request is
  // sent.
  json body{{"reason", "Voided - no orders"}};
  co_return co_await postSessionAction(sessionId, "void", std::move(body), "Failed to void session");
}
