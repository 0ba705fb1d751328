// The drawer movements of the cash-session repository: a session's movements (every page of the server's
// list, stored; the stored ones when the server fails), recording one (on the server, or stored with its
// creation queued under its client key when the server is out of reach), and the history over every
// session page by page.
#include <chrono>

#include "async/log.hpp"
#include "core/utils/date_time.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/page_walk.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/services/local_time.hpp"
#include "data/repositories/modules/module_calls.hpp"

namespace {

using json = nlohmann::json;
using Id = std::int64_t;

// Reads and records the cash movements of a session and pages through the history. Reading walks
// the server's pages, stores the rows and puts movements still waiting to be sent in front; if
// that fails, the stored rows are returned. Recording tries the server first and, when out of
// reach, writes a local row and a queued request under one client key. Both paths meet in the
// local movement table, where the queued status marks rows the server has not confirmed. The
// history comes from the server alone.
constexpr int kSessionPageSize = 100;
// With 100 rows a page, the walk is set up for at most 100 * 1000 = 100,000 movements of one
// session.
constexpr int kMaxSessionPages = 1000;
constexpr int kHistoryPageSize = 50;

// The answer's link to the next page is present and not null ("links": {"next": ...}).
bool hasNextPage(const json& body) {
  // Anything that does not clearly hold a next link counts as the last page: a body that is no
  // object, missing links, or {"links": {"next": null}}.
  if (!body.is_object()) return false;
  const auto links = body.find("links");
  if (links != body.end() && links->is_object()) {
    const auto next = links->find("next");
    return next != links->end() && !next->is_null();
  }
  return false;
}

// A page of movements is a 200 answer whose "results" is a list.
void requireMovementsPage(const ApiResponse& response) {
  const json body(response.data);
  const auto results = body.is_object() ? body.find("results") : body.end();
  // The order of the tests matters: results may be an end iterator, and it is read through only
  // after the body is known to be an object that has the field.
  if (response.status != 200 || !body.is_object() || results == body.end() || !results->is_array()) {
    throw std::runtime_error("Failed to load cash movements");
  }
}

// Keeps the order of the list and passes each entry to fromJson, whatever its kind.
std::vector<CashMovement> movementsOf(const json& results) {
  std::vector<CashMovement> movements;
  for (const auto& entry : results) movements.push_back(CashMovement::fromJson(entry));
  return movements;
}

// Keeps the raw JSON for storing and skips entries that are not objects.
std::vector<json> storedForms(const json& results) {
  std::vector<json> forms;
  for (const auto& entry : results) {
    if (entry.is_object()) forms.push_back(entry);
  }
  return forms;
}

}  // namespace

async::Task<std::vector<CashMovement>> POSSessionRepository::getCashMovements(Id sessionId) {
  std::exception_ptr failure;
  try {
    // Every page, so that the drawer's totals are whole.
    PageWalk walk{.path = kCashMovementsPath, .query = json{{"session", sessionId}}, .pageSize = kSessionPageSize,
                  .maxPages = kMaxSessionPages, .readRows = everyListEntry, .checkAnswer = requireMovementsPage};
    std::vector<json> entries = (co_await walkPages(std::move(walk))).rows;
    const json all(entries);
    std::vector<CashMovement> server = movementsOf(all);
    // Stored before the local rows are read, so the device holds the same movements the next time
    // the server cannot be reached.
    co_await localDb.area<LocalSalesDocuments>().insertCashMovementModels(storedForms(all));
    std::vector<CashMovement> out;
    for (const auto& stored : co_await localDb.area<LocalSalesDocuments>().getCashMovements(sessionId)) {
      CashMovement movement = CashMovement::fromJson(stored);
      // Only queued rows are taken from the device. The others would repeat movements that the
      // server's list already holds.
      if (movement.status == kQueuedStatus) out.push_back(std::move(movement));
    }
    // Queued movements come first, then the server's in the order it sent them.
    for (auto& movement : server) out.push_back(std::move(movement));
    co_return out;
  } catch (...) {
    failure = std::current_exception();
  }
  isOfflineFailure(failure);
  std::vector<CashMovement> stored;
  try {
    // All stored rows of the session are taken here, whatever their status, since there is no
    // server list to complete them.
    for (const auto& row : co_await localDb.area<LocalSalesDocuments>().getCashMovements(sessionId)) stored.push_back(CashMovement::fromJson(row));
  } catch (const std::exception& error) {
    // Only logged, so that the failure of the server request is what the caller sees if nothing
    // can be returned.
    async::logDebug("Stored cash movements could not be read: {}", error.what());
  }
  // An empty local list is not taken for "no movements": it may only mean that nothing was stored,
  // so the failure is thrown.
  if (!stored.empty()) co_return stored;
  throw std::runtime_error(handleError(failure));
}

// Derives the key from the wall clock in microseconds: a count of 1700000000123456 gives
// "cm_1700000000123456".
std::string POSSessionRepository::newCashMovementKey() {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(wallClockNow().time_since_epoch()).count();
  return "cm_" + std::to_string(micros);
}

async::Task<CashMovement> POSSessionRepository::createCashMovement(Id sessionId, std::string movementType, double amount,
                                                                   std::string reason, std::optional<Id> purchaseAdvanceId,
                                                                   std::string clientKey) {
  // Captured first, so a movement queued after a long wait is still filed under the business in
  // which it was entered.
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  // Taken before the request, so a movement queued after a failed attempt carries the time it was
  // entered and not the time the attempt ended.
  const Timestamp createdAt = std::chrono::time_point_cast<std::chrono::microseconds>(wallClockNow());
  // A caller that repeats an attempt can pass the earlier key. The same key goes into the body,
  // the request, the local row and the queue entry, which ties the online attempt and a later
  // queued one to the same movement.
  if (clientKey.empty()) clientKey = newCashMovementKey();
  json body{{"session_id", sessionId}, {"client_key", clientKey}, {"movement_type", movementType},
            {"amount", amount}, {"reason", reason}};
  if (purchaseAdvanceId) body["purchase_advance_id"] = *purchaseAdvanceId;

  if (co_await isOnline()) {
    std::exception_ptr failure;
    try {
      // The body is passed without being moved, because the queued request below needs it again if
      // this attempt fails.
      const ApiResponse response = co_await sendJson(apiService, net::Method::post, kCashMovementsPath, body, clientKey);
      const json answer(response.data);
      if (!answer.is_object()) throw std::logic_error("Invalid cash movement response.");
      CashMovement created = CashMovement::fromJson(answer);
      // A movement without an id cannot be matched with the server's record, so the answer is
      // treated as a failure and not stored.
      if (!created.id) throw std::logic_error("The cash movement response has no ID.");
      std::vector<json> stored{answer};
      co_await localDb.area<LocalSalesDocuments>().insertCashMovementModels(std::move(stored));
      co_return created;
    } catch (...) {
      failure = std::current_exception();
    }
    // A refusal is reported and never queued; only a failure that counts as offline goes on to the
    // local path.
    if (!isOfflineFailure(failure)) throw std::runtime_error(handleError(failure));
  }

  // Out of reach: the row under the client key and its queued creation are written together.
  json row{{"id", clientKey},          {"session_id", sessionId}, {"performed_by", 0},
           {"movement_type", movementType}, {"amount", amount},   {"reason", reason},
           {"reference", ""},          {"notes", ""},             {"status", kQueuedStatus},
           {"synced", false},          {"created_at", formatLocalDateTime(createdAt)}};
  // Repeats the online request (same path, same body) for later sending. Its entity_id equals the
  // id of the local row, which links the two.
  json queued{{"id", clientKey},
              {"action", "POST"},
              {"path", kCashMovementsPath},
              {"data", body},
              {"entity_type", kCashMovementEntityType},
              {"entity_id", clientKey},
              {"status", "pending"}};
  co_await localDb.area<LocalSalesDocuments>().persistQueuedCashMovement(scope, std::move(row), std::move(queued));

  // Built from the arguments, as there is no server answer to decode. The queued status tells the
  // caller that the movement is not confirmed yet.
  CashMovement movement;
  movement.sessionId = sessionId;
  movement.movementType = movementType;
  movement.amount = amount;
  movement.reason = reason;
  movement.status = kQueuedStatus;
  movement.createdAt = createdAt;
  movement.updatedAt = createdAt;
  co_return movement;
}

// Asks for 50 movements a page without naming a session. There is no stored fallback, so request
// failures reach the caller directly.
async::Task<CashMovementPage> POSSessionRepository::getCashMovementHistory(int page) {
  ApiCall call;
  call.queryParameters = json{{"page", page}, {"page_size", kHistoryPageSize}};
  const ApiResponse response = co_await apiService.get(kCashMovementsPath, std::move(call));
  const json body(response.data);
  CashMovementPage out;
  // A body without a list of results leaves the page empty instead of raising an error.
  if (body.is_object() && body.contains("results") && body["results"].is_array()) out.movements = movementsOf(body["results"]);
  out.hasNext = hasNextPage(body);
  co_return out;
}
