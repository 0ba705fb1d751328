// The session history of the cash-session repository: the server's session list page by page, the
// orders of one session (the device's stored orders when the server is out of reach), and the manager's
// close actions: the force close, the approval of a close that waits, and the reconciliation it reads.
#include <map>

#include <fmt/format.h>

#include "core/utils/money.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/sales/local_sales_documents.hpp"

namespace {

using json = nlohmann::json;
using Id = std::int64_t;

constexpr const char* kSessionsPath = "/api/pos-sessions/sessions/";
constexpr const char* kInvalidOrders = "The server returned an invalid session orders response.";
constexpr const char* kInvalidOrder = "The server returned an invalid session order.";

std::string sessionPath(Id sessionId, const char* action) {
  return std::string(kSessionsPath) + std::to_string(sessionId) + "/" + action + "/";
}

// An amount as text with two decimals and a point, rounded half away from zero.
std::string twoDecimals(double amount) { return fmt::format("{:.2f}", roundMoney(amount)); }

}  // namespace

async::Task<std::vector<POSSession>> POSSessionRepository::getSessions(std::optional<Date> startDate,
                                                                       std::optional<Date> endDate, int page,
                                                                       int pageSize) {
  SessionPage answer = co_await getSessionPage(startDate, endDate, page, pageSize);
  co_return std::move(answer.sessions);
}

async::Task<SessionOrdersSnapshot> POSSessionRepository::getSessionOrders(Id sessionId) {
  std::exception_ptr failure;
  try {
    ApiCall call;
    call.queryParameters = json{{"include_summary", "true"}};
    const ApiResponse response = co_await apiService.get(sessionPath(sessionId, "orders"), std::move(call));
    const json body(response.data);
    const json rows = body.is_object() ? (body.contains("orders") ? body["orders"] : json()) : body;
    if (response.status != 200 || !rows.is_array()) throw std::runtime_error(kInvalidOrders);
    SessionOrdersSnapshot snapshot;
    for (const auto& row : rows) {
      if (!row.is_object()) throw std::runtime_error(kInvalidOrder);
      snapshot.orders.push_back(SessionOrder::fromJson(row));
    }
    if (body.is_object() && body.contains("session") && body["session"].is_object()) {
      snapshot.session = POSSession::fromJson(body["session"]);
      co_await _cacheSessionSafely(*snapshot.session);
    }
    co_await keepDeviceReceiptNumbers(snapshot.orders, sessionId);
    co_return snapshot;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!isOfflineFailure(failure)) throw std::runtime_error(handleError(failure));
  SessionOrdersSnapshot offline;
  offline.isOffline = true;
  for (const auto& stored : co_await localDb.area<LocalSalesDocuments>().getOrderModelsForSession(sessionId)) {
    offline.orders.push_back(SessionOrder::fromLocalOrder(Order::fromJson(stored)));
  }
  co_return offline;
}

// A sale made on this device printed the device's receipt number; the server's copy of it, without a
// receipt number of its own, is found by that number too. The device's records are a help here: when they
// cannot be read the server's orders are shown as they came.
async::Task<void> POSSessionRepository::keepDeviceReceiptNumbers(std::vector<SessionOrder>& orders, Id sessionId) {
  std::map<std::int64_t, std::string> printed;
  try {
    for (const auto& stored : co_await localDb.area<LocalSalesDocuments>().getOrderModelsForSession(sessionId)) {
      const auto id = stored.find("id");
      const auto number = stored.find("receipt_number");
      if (id == stored.end() || !id->is_number_integer() || number == stored.end() || !number->is_string()) continue;
      if (!number->get_ref<const std::string&>().empty()) printed[id->get<std::int64_t>()] = number->get<std::string>();
    }
  } catch (const std::exception&) {
    co_return;
  }
  for (SessionOrder& order : orders) {
    if (order.order.receiptNumber && !order.order.receiptNumber->empty()) continue;
    if (const auto found = printed.find(order.order.id); found != printed.end()) order.order.receiptNumber = found->second;
  }
}

async::Task<POSSession> POSSessionRepository::forceCloseSession(std::optional<double> closingCash, std::string reason,
                                                                Id sessionId, std::string closingNotes) {
  json body = json::object();
  if (closingCash) body["closing_cash"] = *closingCash;
  if (!reason.empty()) body["reason"] = reason;
  if (!closingNotes.empty()) body["closing_notes"] = closingNotes;
  co_return co_await postSessionAction(sessionId, "force-close", body, "Failed to force-close session");
}

async::Task<std::optional<POSSession>> POSSessionRepository::approveClose(Id sessionId, std::string reason,
                                                                          double countedCash, double expectedCash) {
  std::exception_ptr failure;
  try {
    json body{{"variance_approved", true},
              {"reviewed_closing_cash", twoDecimals(countedCash)},
              {"reviewed_expected_cash", twoDecimals(expectedCash)}};
    if (!reason.empty()) body["variance_reason"] = reason;
    // A decision: pressed again after a lost answer, the same approval goes under the same key.
    const ApiResponse response =
        co_await sendDecided(apiService, net::Method::post, sessionPath(sessionId, "approve_close"), std::move(body), std::nullopt);
    const json answer(response.data);
    if (!answer.is_object() || !answer.contains("session") || !answer["session"].is_object()) co_return std::nullopt;
    POSSession session = POSSession::fromJson(answer["session"]);
    co_await _cacheSessionSafely(session);
    co_return session;
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}

async::Task<CashReconciliation> POSSessionRepository::getReconciliation(Id sessionId) {
  std::exception_ptr failure;
  try {
    const ApiResponse response = co_await apiService.get(sessionPath(sessionId, "reconciliation"));
    if (response.status != 200) throw std::runtime_error("Failed to load reconciliation");
    co_return CashReconciliation::fromJson(json(response.data));
  } catch (...) {
    failure = std::current_exception();
  }
  throw std::runtime_error(handleError(failure));
}
