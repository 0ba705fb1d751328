// The held carts of the cash-session repository: listing (the server first, the local copy when it
// fails), parking a cart (on the server, or locally with its creation queued), resuming and abandoning.
#include <chrono>

#include "async/log.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "data/services/answer_records.hpp"
#include "data/services/api_service.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/offline_writes.hpp"
#include "data/services/write_outcome.hpp"
#include "data/local/sessions/local_sessions.hpp"
#include "data/local/sync/local_sync_queue.hpp"

namespace {

using json = nlohmann::json;
using Id = std::int64_t;

// The negated millisecond clock, stepping below the last one handed out so that two carts parked within
// one millisecond keep apart.
Id nextTemporaryHeldOrderId() {
  static Id last = 0;
  Id id = -std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  if (last != 0 && id >= last) id = last - 1;
  last = id;
  return id;
}

std::string heldOrderPath(Id id, const char* action) {
  return std::string(POSSessionRepository::kHeldOrdersPath) + std::to_string(id) + "/" + action + "/";
}

json creationBody(const json& cartData, const std::string& label, Id sessionId, double cartTotal) {
  return json{{"session_id", sessionId},
              {"cart_data", cartData.is_object() ? cartData : json::object()},
              {"cart_total", cartTotal},
              {"label", label}};
}

// A sync-queue row of a held-cart write; the row id is also the write's idempotency key.
json queueRow(std::string id, std::string path, json data, Id entityId) {
  json row = json::object();
  row["id"] = std::move(id);
  row["action"] = "POST";
  row["path"] = std::move(path);
  row["data"] = std::move(data);
  row["entity_type"] = POSSessionRepository::kHeldOrderEntityType;
  row["entity_id"] = std::to_string(entityId);
  row["status"] = "pending";
  return row;
}

std::vector<json> posSessionHeldOrdersStoredForms(const std::vector<HeldOrder>& orders) {
  std::vector<json> forms;
  forms.reserve(orders.size());
  for (const auto& order : orders) forms.push_back(order.toStoredJson());
  return forms;
}

}  // namespace

json POSSessionRepository::_unwrapHeldOrderPayload(const json& body) {
  if (!body.is_object()) return body;
  for (const char* key : {"data", "result", "held_order", "heldOrder"}) {
    const auto found = body.find(key);
    if (found != body.end() && (found->is_object() || found->is_array())) return _unwrapHeldOrderPayload(*found);
  }
  return body;
}

std::vector<HeldOrder> POSSessionRepository::_heldOrderListFromResponse(const json& body) {
  const json payload = _unwrapHeldOrderPayload(body);
  const json* list = nullptr;
  if (payload.is_array()) {
    list = &payload;
  } else if (payload.is_object()) {
    for (const char* key : {"results", "items", "held_orders"}) {
      const auto found = payload.find(key);
      if (found != payload.end() && found->is_array()) {
        list = &*found;
        break;
      }
    }
  }
  std::vector<HeldOrder> orders;
  if (!list) return orders;
  for (const auto& element : *list) {
    if (element.is_object()) orders.push_back(HeldOrder::fromJson(element));
  }
  return orders;
}

json POSSessionRepository::_heldOrderObjectFromResponse(const json& body) {
  json payload = _unwrapHeldOrderPayload(body);
  if (!payload.is_object()) throw std::runtime_error("Held order response was not an object");
  return payload;
}

async::Task<std::vector<HeldOrder>> POSSessionRepository::getHeldOrders(std::optional<Id> sessionId) {
  std::exception_ptr failure;
  try {
    ApiCall call;
    call.queryParameters = json{{"status", "held"}};
    if (sessionId) call.queryParameters["session_id"] = *sessionId;
    const ApiResponse response = co_await apiService.get(kHeldOrdersPath, std::move(call));
    if (response.status != 200) throw std::runtime_error("Failed to load held orders");
    std::vector<HeldOrder> orders = _heldOrderListFromResponse(json(response.data));
    try {
      co_await localDb.area<LocalSessions>().insertHeldOrderModels(posSessionHeldOrdersStoredForms(orders));
    } catch (const std::exception& error) {
      async::logDebug("Held orders could not be stored locally: {}", error.what());
    }
    co_return orders;
  } catch (...) {
    failure = std::current_exception();
  }
  isOfflineFailure(failure);
  std::vector<HeldOrder> local;
  try {
    for (const auto& stored : co_await localDb.area<LocalSessions>().getHeldOrders(sessionId)) {
      HeldOrder order = HeldOrder::fromJson(stored);
      if (order.status == "held") local.push_back(std::move(order));
    }
  } catch (const std::exception& error) {
    async::logDebug("Local held orders could not be read: {}", error.what());
  }
  if (!local.empty()) co_return local;
  throw std::runtime_error(handleError(failure));
}

async::Task<HeldOrder> POSSessionRepository::createHeldOrder(json cartData, std::string label, Id sessionId,
                                                             double cartTotal, std::string key) {
  // One key for the write, the caller's: the online attempt and the queued creation carry the same one, so
  // an attempt whose answer was lost is not created a second time when the queue replays it.
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  // A session, customer or product made on this device goes as the server's once its create was accepted;
  // until then the cart is parked here and its creation waits behind that create in the queue.
  json named = json::array({std::move(cartData), sessionId});
  OfflineWrites::ServerIds ids = co_await OfflineWrites::instance().serverIdsIn(std::move(named));
  cartData = std::move(ids.body[0]);
  sessionId = ids.body[1].get<Id>();
  if (ids.unsaved || !co_await isOnline()) {
    co_return co_await _createLocalHeldOrder(scope, std::move(cartData), std::move(label), sessionId, cartTotal, key);
  }
  std::exception_ptr failure;
  try {
    ApiCall call = keyedApiCall(key);
    const json body = creationBody(cartData, label, sessionId, cartTotal);
    const ApiResponse response = co_await apiService.post(kHeldOrdersPath, body, std::move(call));
    if (response.status < 200 || response.status > 299) throw std::runtime_error("Failed to create held order");
    const json answer = _heldOrderObjectFromResponse(json(response.data));
    requireAnsweredRecordId(answer);
    HeldOrder created = HeldOrder::fromJson(answer);
    try {
      std::vector<json> forms{created.toStoredJson()};
      co_await localDb.area<LocalSessions>().insertHeldOrderModels(std::move(forms));
    } catch (const std::exception& error) {
      async::logDebug("A held order could not be stored locally: {}", error.what());
    }
    co_return created;
  } catch (...) {
    failure = std::current_exception();
  }
  // Only a server out of reach parks the cart here; a refusal (a 5xx included) or an unreadable answer
  // is reported, since the server may hold the cart.
  if (isOfflineFailure(failure)) {
    co_return co_await _createLocalHeldOrder(scope, std::move(cartData), std::move(label), sessionId, cartTotal, key);
  }
  // A refusal tells its outcome with the request's failure; an answer that could not be read came after the
  // server took the write, so it stays a failure of unknown outcome.
  if (requestFailureOf(failure)) rethrowTyped(failure);
  throw std::runtime_error(handleError(failure));
}

async::Task<HeldOrder> POSSessionRepository::_createLocalHeldOrder(const BusinessScope& scope, json cartData,
                                                                   std::string label, Id sessionId, double cartTotal,
                                                                   std::string key) {
  HeldOrder order;
  order.id = nextTemporaryHeldOrderId();
  order.heldAt = currentTimestamp();
  order.createdAt = order.heldAt;
  order.updatedAt = order.heldAt;
  order.status = "held";
  order.sessionId = sessionId;
  order.label = label;
  order.cartData = cartData.is_object() ? cartData : json::object();
  order.cartTotal = cartTotal;
  std::vector<json> forms{order.toStoredJson()};
  json row = queueRow(key, kHeldOrdersPath, creationBody(order.cartData, label, sessionId, cartTotal), *order.id);
  auto write = [this, &forms, &row]() -> async::Task<void> {
    co_await localDb.area<LocalSessions>().insertHeldOrderModels(std::move(forms));
    co_await localDb.area<LocalSyncQueue>().addToSyncQueue(std::move(row), false);
  };
  co_await localDb.writeInScope(scope, write);
  co_return order;
}

async::Task<bool> POSSessionRepository::cancelQueuedHeldOrderCreate(Id temporaryId) {
  if (temporaryId >= 0) co_return false;
  const std::string entityId = std::to_string(temporaryId);
  bool cancelled = false;
  auto rows = co_await localDb.area<LocalSyncQueue>().getPendingSyncItems();
  for (auto& failed : co_await localDb.area<LocalSyncQueue>().getFailedSyncItems()) rows.push_back(std::move(failed));
  for (const auto& row : rows) {
    if (LocalDbService::toText(row["entity_type"]) != kHeldOrderEntityType) continue;
    if (LocalDbService::toText(row["entity_id"]) != entityId) continue;
    if (LocalDbService::toText(row["action"], "POST") != "POST" || LocalDbService::toText(row["path"]) != kHeldOrdersPath) continue;
    co_await localDb.area<LocalSyncQueue>().removeFromSyncQueue(LocalDbService::toText(row["id"]));
    cancelled = true;
  }
  co_return cancelled;
}

namespace {

async::Task<std::optional<HeldOrder>> localHeldOrder(LocalDbService& local, Id id) {
  for (const auto& stored : co_await local.area<LocalSessions>().getHeldOrders(std::nullopt)) {
    HeldOrder order = HeldOrder::fromJson(stored);
    if (order.id == id) co_return order;
  }
  co_return std::nullopt;
}

}  // namespace

async::Task<bool> POSSessionRepository::_changeHeldOrderLocally(const BusinessScope& scope, Id heldOrderId,
                                                                std::string status, std::optional<json> queued) {
  bool changed = false;
  auto write = [&]() -> async::Task<void> {
    if (!queued && !co_await cancelQueuedHeldOrderCreate(heldOrderId)) co_return;
    co_await localDb.area<LocalSessions>().updateHeldOrderStatus(heldOrderId, status);
    if (queued) co_await localDb.area<LocalSyncQueue>().addToSyncQueue(std::move(*queued), false);
    changed = true;
  };
  co_await localDb.writeInScope(scope, write);
  co_return changed;
}

async::Task<ApiResponse> POSSessionRepository::sendHeldOrderStep(const std::string& path, std::string& key) {
  auto send = [this, &path, &key](std::string decided) {
    key = decided;
    return apiService.post(path, RequestBody(), keyedApiCall(decided));
  };
  co_return co_await decided(net::Method::post, path, json(), send);
}

async::Task<HeldOrder> POSSessionRepository::resumeHeldOrder(Id heldOrderId) {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  // A cart parked offline whose creation still waits never reached the server: resuming it drops the
  // queued creation instead of asking the server about an id it does not know.
  if (heldOrderId < 0) {
    const auto local = co_await localHeldOrder(localDb, heldOrderId);
    if (co_await _changeHeldOrderLocally(scope, heldOrderId, "resumed", std::nullopt)) {
      if (!local) throw std::runtime_error("Held order not found locally");
      co_return *local;
    }
  }
  const std::string path = heldOrderPath(heldOrderId, "resume");
  std::string key;
  std::exception_ptr failure;
  try {
    const ApiResponse response = co_await sendHeldOrderStep(path, key);
    if (response.status != 200) throw std::runtime_error("Failed to resume held order");
    const json body(response.data);
    if (!body.is_object()) throw std::runtime_error("Held order response was not an object");
    HeldOrder resumed = HeldOrder::fromJson(body);
    co_await localDb.area<LocalSessions>().updateHeldOrderStatus(heldOrderId, "resumed");
    co_return resumed;
  } catch (...) {
    failure = std::current_exception();
  }
  isOfflineFailure(failure);
  if (co_await isOnline()) rethrowOnlineOnly(failure);
  const auto local = co_await localHeldOrder(localDb, heldOrderId);
  json row = queueRow(std::move(key), path, json::object(), heldOrderId);
  co_await _changeHeldOrderLocally(scope, heldOrderId, "resumed", std::move(row));
  if (!local) throw std::runtime_error("Held order not found locally");
  co_return *local;
}

async::Task<void> POSSessionRepository::abandonHeldOrder(Id heldOrderId) {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  if (heldOrderId < 0 && co_await _changeHeldOrderLocally(scope, heldOrderId, "abandoned", std::nullopt)) co_return;
  const std::string path = heldOrderPath(heldOrderId, "abandon");
  std::string key;
  std::exception_ptr failure;
  try {
    co_await sendHeldOrderStep(path, key);
    co_await localDb.area<LocalSessions>().updateHeldOrderStatus(heldOrderId, "abandoned");
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  isOfflineFailure(failure);
  if (co_await isOnline()) rethrowOnlineOnly(failure);
  // Queued, so the server's copy does not come back as held with the next download.
  json row = queueRow(std::move(key), path, json::object(), heldOrderId);
  co_await _changeHeldOrderLocally(scope, heldOrderId, "abandoned", std::move(row));
}
