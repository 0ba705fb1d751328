// Stock adjustments and adjustment reasons: saved on the server, or queued with their local record (and,
// for an adjustment, its local stock change) in one transaction when the server is out of reach.
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "async/log.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "data/database/daos/sync_dao.hpp"
#include "core/utils/pack_units.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/repositories/stock_words.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/repositories/whole_list.hpp"
#include "data/services/api_service.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/local_time.hpp"
#include "data/services/offline_ids.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/offline_writes.hpp"
#include "data/services/page_walk.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/write_outcome.hpp"
#include "data/repositories/modules/module_calls.hpp"

namespace {

using json = nlohmann::json;

// Each queue row for a reason carries this text as its `entity_type`, and the scans and the
// removal below match on it exactly. A reason write queued under another text would be missed by
// them, and a refresh could then overwrite its change.
constexpr const char* kReasonEntity = "adjustment_reason";
// Counted in bytes, because `reasonCode` applies it with `std::string::resize`.
constexpr std::size_t kReasonCodeLength = 20;
// Shown with a queued adjustment that sets quantities rather than changing them.
constexpr const char* kAbsoluteAdjustmentLabel =
    "Sets stock to the counted quantities: sales recorded on other devices before it syncs are overwritten";

// The value of the first of the keys that is present and not null, in the first object that has one.
const json* firstPresent(std::initializer_list<std::pair<const json*, const char*>> places) {
  // The order of the places is their priority. The pointer returned points into one of the
  // caller's objects, so that object must outlive its use; null means that no place held a value.
  for (const auto& [object, key] : places) {
    if (const json* value = JsonFields(*object).find(key)) return value;
  }
  return nullptr;
}

// A missing `items`, or one that is no list, reads as no lines. Entries that are no objects are
// dropped, so a position in the result can differ from the one in the record: `[5, {...}]` gives
// one item, at index 0.
std::vector<json> objectItems(const json& record) {
  std::vector<json> items;
  const json* list = JsonFields(record).find("items");
  if (!list || !list->is_array()) return items;
  for (const auto& item : *list) {
    if (item.is_object()) items.push_back(item);
  }
  return items;
}

// One line with `set_to` is enough to mark the whole adjustment, even when its other lines only
// add or remove.
bool setsAbsoluteQuantities(const json& payload) {
  for (const auto& item : objectItems(payload)) {
    if (JsonFields(item).find("set_to")) return true;
  }
  return false;
}

// What a queued adjustment does, as its sync issue shows it to the user: "Remove 3 Tea leaves 500g ·
// Damage", "Set Salt to 4".
async::Task<std::string> adjustmentInWords(LocalDbService& local, const json& payload, const std::optional<json>& reason) {
  // Without a readable warehouse the id stays empty, and the product name is then looked up with
  // no warehouse given.
  const json* warehouseValue = JsonFields(payload).findFirst({"warehouse", "warehouse_id"});
  const std::optional<std::int64_t> warehouseId = warehouseValue ? WarehouseRepository::readInt(*warehouseValue) : std::nullopt;
  std::vector<std::string> lines;
  for (const auto& item : objectItems(payload)) {
    const JsonFields fields(item);
    const std::string name = co_await stock_words::productName(local, item, warehouseId);
    // A target wins over `quantity_change` on the same line. The pointer is tested, not the
    // number, so a `set_to` of 0 still reads as "Set Salt to 0".
    if (const json* target = fields.find("set_to")) {
      lines.push_back("Set " + name + " to " + formatQuantity(LocalDbService::toDouble(*target)));
    } else {
      // The sign moves into the word and the number is shown without it: -3 gives "Remove 3 ...",
      // 3 gives "Add 3 ...", and 0 counts as an addition.
      const double change = LocalDbService::toDouble(fields.value("quantity_change"));
      lines.push_back(std::string(change < 0 ? "Remove " : "Add ") + stock_words::quantityOf(std::fabs(change), name));
    }
  }
  const std::string reasonName = reason ? WarehouseRepository::readText(jsonMember(*reason, "name")) : std::string();
  // `joined` skips blank parts, so an adjustment without a known reason ends after its lines, with
  // no separator left hanging.
  co_return stock_words::joined({stock_words::joined(lines, ", "), reasonName}, " \u00b7 ");
}

// The answer's `detail` when it carries one, else the fixed sentence.
std::string detailOr(const json& body, const char* sentence) {
  // `readText` trims, so a `detail` of spaces alone counts as none and the fixed sentence is used.
  const std::string detail = WarehouseRepository::readText(jsonMember(body, "detail"));
  return detail.empty() ? sentence : detail;
}

// The body a reason row is sent with.
json adjustmentReasonServerPayload(const json& row) {
  // The row comes from the device's store and also holds fields such as `synced` and
  // `sync_queue_id`. Picking the fields one by one keeps those out of the request; a new field the
  // server should get has to be added here.
  const JsonFields fields(row);
  json payload = json::object();
  if (const std::string name = WarehouseRepository::readText(fields.value("name")); !name.empty()) payload["name"] = name;
  if (const std::string code = WarehouseRepository::readText(fields.value("code")); !code.empty()) {
    payload["code"] = WarehouseRepository::reasonCode(code);
  }
  // These three go with every request, with a default when the row lacks them, whereas a blank
  // name or code is left out so that it cannot blank the server's.
  payload["direction"] = WarehouseRepository::readText(fields.value("direction"), "both");
  payload["requires_approval"] = WarehouseRepository::readBool(fields.value("requires_approval"), false);
  payload["is_active"] = WarehouseRepository::readBool(fields.value("is_active"), true);
  return payload;
}

// Takes out the queued writes held for this reason, whatever their action. The callers run it
// inside `writeInScope`, together with the change that makes those writes pointless.
async::Task<void> removeQueuedReasonWrites(std::int64_t id) {
  auto& db = LocalDbService::instance().database();
  std::string type = kReasonEntity;
  std::string entityId = std::to_string(id);
  co_await db.syncDao().call(&SyncDao::removeItemsForEntity, std::move(type), std::move(entityId));
}

// The id of the queued creation of a reason made on this device, when it still waits.
async::Task<std::optional<std::string>> queuedReasonCreation(std::int64_t id) {
  const std::string entityId = std::to_string(id);
  // Ids are compared as text because `syncQueueRow` callers store `entity_id` through
  // `std::to_string`; -1700 is found as "-1700".
  for (const auto& row : co_await LocalDbService::instance().area<LocalSyncQueue>().getPendingSyncItems()) {
    if (LocalDbService::toText(jsonMember(row, "entity_type")) != kReasonEntity) continue;
    if (LocalDbService::toText(jsonMember(row, "entity_id")) != entityId) continue;
    // Changes and deletions are queued under the same entity type, so the action is what tells a
    // creation from them.
    if (LocalDbService::toText(jsonMember(row, "action")) != "POST") continue;
    // The row's `id` is the key the write is sent under, which lets the caller queue the creation
    // again under that same key.
    co_return LocalDbService::toText(jsonMember(row, "id"));
  }
  co_return std::nullopt;
}

// Stores the server's reasons, but not over a reason whose change on this device still waits to be sent.
// The reasons of one answer of the server, and whether they are all it holds (no next page).
struct ServerReasonList {
  std::vector<json> entries;
  // False until proven: only a complete list lets `storeServerReasons` delete rows, so an answer
  // of doubtful shape must not count as one.
  bool complete = false;
  // The device's reason writes before the read was sent (`LocalStock::reasonWriteMark`).
  std::uint64_t fetchedFrom = 0;
};

// An answer that holds no list ({"detail": ...}, a text) throws `JsonReadError`: read as no reasons, it would
// hide the reasons this device keeps.
ServerReasonList reasonList(const json& body) {
  requireHeldList(body);
  json list = body;
  // A bare list has no paging fields, so it is taken as the whole list. For an object the flag is
  // worked out again below.
  ServerReasonList read{.entries = {}, .complete = body.is_array()};
  if (body.is_object()) {
    const json* results = JsonFields(body).find("results");
    // An object without `results` gives an empty list that is also incomplete, so nothing is
    // stored and nothing is pruned on its account.
    list = results ? *results : json::array();
    read.complete = results && wholeList(body, *results);
  }
  if (!list.is_array()) {
    read.complete = false;
    return read;
  }
  for (const auto& entry : list) {
    if (entry.is_object()) read.entries.push_back(entry);
  }
  return read;
}

// Stores the server's reasons, except those whose change still waits in the sync queue; after a complete
// list the device's copies of the server's reasons (positive ids) it no longer lists go too, so one deleted
// there (from this device after a lost answer, or from another) leaves the adjustment form's list. Reasons
// made on the device and not yet sent (negative ids) and those with a queued change stay.
async::Task<void> storeServerReasons(ServerReasonList reasons) {
  auto& local = LocalDbService::instance();
  // Ids as text, in the form the queue holds them. It gathers creations, changes and deletions
  // alike, so a reason deleted here but not yet on the server is not brought back by a refresh.
  std::set<std::string> waiting;
  for (const auto& row : co_await local.area<LocalSyncQueue>().getPendingSyncItems()) {
    if (LocalDbService::toText(jsonMember(row, "entity_type")) == kReasonEntity) {
      waiting.insert(LocalDbService::toText(jsonMember(row, "entity_id")));
    }
  }
  // `listed` is what the prune must spare and `stored` is what gets written, and they differ on
  // purpose. If the server lists 4 and 7 and 7 has a queued change, `listed` is {4, 7} and
  // `stored` holds only 4: the device's own version of 7 is neither overwritten nor removed.
  std::set<std::int64_t> listed;
  std::vector<json> stored;
  for (auto& reason : reasons.entries) {
    const auto id = WarehouseRepository::readInt(jsonMember(reason, "id"));
    if (id) listed.insert(*id);
    if (id && waiting.contains(std::to_string(*id))) continue;
    stored.push_back(std::move(reason));
  }
  if (!stored.empty()) co_await local.area<LocalStock>().insertAdjustmentReasons(std::move(stored));
  // On a partial list a missing reason may simply be on another page, so its absence proves
  // nothing and the prune is skipped.
  if (!reasons.complete) co_return;
  // A reason with a queued write is spared even when the server no longer lists it, as its change
  // has still to be settled by the replay.
  for (const auto& entity : waiting) {
    if (const auto id = WarehouseRepository::readInt(json(entity))) listed.insert(*id);
  }
  // The mark taken before the read goes along, so that the prune can tell the device's later
  // reason writes from what the answer could have known.
  co_await local.area<LocalStock>().pruneAdjustmentReasonsNotIn(std::move(listed), reasons.fetchedFrom);
}

// The server's reasons, inactive ones included.
async::Task<ServerReasonList> serverReasons(ApiService& api) {
  // Taken before the request is sent. Taken after the answer, it would also cover reasons written
  // while the request was under way, which the list cannot contain, and the prune could take them
  // for deleted ones.
  const std::uint64_t fetchedFrom = LocalDbService::instance().area<LocalStock>().reasonWriteMark();
  const ApiResponse answer = co_await api.get(WarehouseRepository::kAdjustmentReasonsPath);
  if (answer.status != 200) throw std::runtime_error("Failed to load adjustment reasons");
  ServerReasonList read = reasonList(json::parse(answer.data.dump()));
  read.fetchedFrom = fetchedFrom;
  co_return read;
}

// Sends a reason's creation or change under its key; the server's reason is stored and returned.
async::Task<json> sendReason(ApiService& api, const BusinessScope& scope, bool change, std::string path, json body,
                             std::string key, const char* failed) {
  // The key goes with the request so that a later replay from the queue, which uses the same key,
  // is the same write and not a second one.
  ApiCall call = keyedApiCall(key);
  ApiResponse answer;
  if (change) answer = co_await api.patch(path, std::move(body), std::move(call));
  else answer = co_await api.post(path, std::move(body), std::move(call));
  // A change answered without the reason (`{"detail": "Saved."}`, none) stores the reason read again; a
  // create answered without it (no id) may have been recorded, and stores nothing.
  if (change) answer = co_await updatedOrReadAgain(api, std::move(answer), std::move(path));
  // The round trip through text gives a plain `nlohmann::json` value that this function owns and
  // can change.
  json saved = json::parse(answer.data.dump());
  // Each operation accepts one status only, 201 for a creation and 200 for a change. Another 2xx
  // fails too, with the server's `detail` when it has one.
  if (answer.status != (change ? 200 : 201) || !saved.is_object()) throw std::runtime_error(detailOr(saved, failed));
  // This check comes before the store below, so an answer without a created record leaves the
  // device's copy untouched.
  if (!change) saved = createdRecordBody(std::move(saved), answer.status);
  // The business may have changed while the request was under way. The caller still gets its
  // answer, but the reason is not written into the copy of a business it does not belong to.
  if (scope.isCurrent()) {
    std::vector<json> stored{saved};
    co_await LocalDbService::instance().area<LocalStock>().insertAdjustmentReasons(std::move(stored));
  }
  co_return saved;
}

// Reads the reasons again while the cached ones answer; dropped when the business changed meanwhile.
async::Task<void> refreshReasonsInBackground(BusinessScope scope) {
  // The task is spawned and nobody awaits its result, so a failure ends here in the log; the
  // caller already has the cached reasons. The scope is taken by value because the task can
  // outlive the call that started it.
  try {
    const std::uint64_t fetchedFrom = LocalDbService::instance().area<LocalStock>().reasonWriteMark();
    const ApiResponse answer = co_await ApiService::instance().get(WarehouseRepository::kAdjustmentReasonsPath);
    // The scope is checked after the answer has come, since the switch of business to guard
    // against happens during the wait.
    if (answer.status == 200 && scope.isCurrent()) {
      ServerReasonList read = reasonList(json::parse(answer.data.dump()));
      read.fetchedFrom = fetchedFrom;
      co_await storeServerReasons(std::move(read));
    }
  } catch (const std::exception& failure) {
    async::logDebug("The adjustment reasons were not refreshed: {}", failure.what());
  }
}

}  // namespace

// ---- value readers ----

bool WarehouseRepository::readBool(const json& value, bool fallback) {
  // Booleans, numbers and a few words are understood: 2 is true, 0 is false, " YES " is true after
  // trimming and lowering. Text outside these words, null, lists and objects give the fallback, so
  // a caller chooses what an unreadable value means.
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) {
    const std::string text = lowerText(trimText(value.get<std::string>()));
    if (text == "true" || text == "1" || text == "yes") return true;
    if (text == "false" || text == "0" || text == "no") return false;
  }
  return fallback;
}

// Accepts an id as the server may send it: a number, a text such as " 42 ", or a nested record
// such as `{"id": 42}`, which is read through its own `id`. The many callers that test the result
// rely on an unreadable value giving none and not 0.
std::optional<std::int64_t> WarehouseRepository::readInt(const json& value) {
  if (value.is_object()) return readInt(jsonMember(value, "id"));
  // Booleans are turned away before the number reader sees them, so that `true` cannot pass for
  // the id 1.
  if (value.is_boolean() || value.is_null()) return std::nullopt;
  if (value.is_string()) return json_value::integer(json(trimText(value.get<std::string>())));
  return json_value::integer(value);
}

// Null, empty and all-blank values give the fallback; anything else comes back trimmed. Callers
// can therefore test `empty()` alone to know that there is no usable text.
std::string WarehouseRepository::readText(const json& value, std::string_view fallback) {
  if (value.is_null()) return std::string(fallback);
  std::string text = trimText(LocalDbService::textForm(value));
  return text.empty() ? std::string(fallback) : text;
}

// The `id` of the row is the write's key, the same one a direct attempt was sent under.
// `entity_type` and `entity_id` are what the scans for waiting writes look at, so they must name
// the local record, by its negative id while it has no other.
json WarehouseRepository::syncQueueRow(std::string id, std::string action, std::string path, json data, std::string entityType,
                                       std::string entityId) {
  json row = json::object();
  row["id"] = std::move(id);
  row["action"] = std::move(action);
  row["path"] = std::move(path);
  row["data"] = std::move(data);
  row["entity_type"] = std::move(entityType);
  row["entity_id"] = std::move(entityId);
  row["status"] = "pending";
  return row;
}

// Temporary ids are negative; the sign is turned so that the stamp reads as a plain number inside
// a key.
std::int64_t WarehouseRepository::writeStamp() { return -TemporaryIds::instance().next(); }

// For the entity `stock_adjustment` and the stamp 1700 the key is `create_stock_adjustment_1700`.
std::string WarehouseRepository::createKey(std::string_view entity, std::int64_t stamp) {
  return "create_" + std::string(entity) + "_" + std::to_string(stamp);
}

// ---- adjustments ----

json WarehouseRepository::stockAdjustmentLocalPayload(const json& answer, const json& request) {
  // An answer or request that is no object is treated as an empty one, so the other side alone
  // makes up the record.
  const json sent = request.is_object() ? request : json::object();
  const json got = answer.is_object() ? answer : json::object();
  const std::vector<json> answerItems = objectItems(got);
  const std::vector<json> requestItems = objectItems(sent);
  json items = json::array();
  // Lines are paired by position and the loop runs to the longer list, so a line known to only one
  // side is kept, paired with an empty object.
  for (std::size_t i = 0; i < std::max(answerItems.size(), requestItems.size()); ++i) {
    const json answerItem = i < answerItems.size() ? answerItems[i] : json::object();
    const json requestItem = i < requestItems.size() ? requestItems[i] : json::object();
    json item = answerItem;
    // Within a line the request wins over the answer, the reverse of the record below. An answer
    // line `{"id": 90, "product": {"id": 7}}` and a request line `{"product": 7,
    // "quantity_change": -3}` give id 90, product 7 and change -3.
    item.update(requestItem);
    const json* product = firstPresent(
        {{&requestItem, "product_id"}, {&requestItem, "product"}, {&answerItem, "product_id"}, {&answerItem, "product"}});
    // The plain id goes under both names, replacing a nested product record, so code that reads
    // either name finds a number. When no id can be read, the line keeps what the merge gave it.
    if (const auto productId = product ? readInt(*product) : std::nullopt) item["product_id"] = item["product"] = *productId;
    items.push_back(std::move(item));
  }
  json record = sent;
  // For the record itself the answer wins, so its id, number and status replace what was sent. The
  // warehouse and reason ids below are still taken from the request first.
  record.update(got);
  const json* warehouse = firstPresent({{&sent, "warehouse_id"}, {&sent, "warehouse"}, {&got, "warehouse_id"}, {&got, "warehouse"}});
  if (const auto id = warehouse ? readInt(*warehouse) : std::nullopt) record["warehouse_id"] = record["warehouse"] = *id;
  const json* reason = firstPresent({{&sent, "reason_id"}, {&sent, "reason"}, {&got, "reason_id"}, {&got, "reason"}});
  if (const auto id = reason ? readInt(*reason) : std::nullopt) record["reason_id"] = record["reason"] = *id;
  // Has to come after the merge, which may have put the answer's own `items` in the record.
  record["items"] = std::move(items);
  return record;
}

// Decides whether a saved adjustment has already moved the server's stock, so that the device's
// copy should move too. A clear status settles it; with any other, such as "pending" or none, the
// reason's need for approval does.
async::Task<bool> WarehouseRepository::shouldMirrorStockAdjustmentLocally(const json& record) {
  const JsonFields fields(record);
  const std::string status = lowerText(readText(fields.value("status")));
  for (const char* refused : {"rejected", "cancelled", "canceled", "void", "voided"}) {
    if (status == refused) co_return false;
  }
  for (const char* done : {"approved", "completed", "complete", "applied", "posted", "executed"}) {
    if (status == done) co_return true;
  }
  // A reason sent along as an object is used as it is. Only a bare id needs the device's copy,
  // which is the usual case for records from `stockAdjustmentLocalPayload`, since that reduces
  // `reason` to its id.
  std::optional<json> reason;
  if (fields.value("reason_details").is_object()) {
    reason = fields.value("reason_details");
  } else if (fields.value("reason").is_object()) {
    reason = fields.value("reason");
  } else {
    const json* reasonValue = fields.findFirst({"reason_id", "reason"});
    if (const auto id = reasonValue ? readInt(*reasonValue) : std::nullopt) {
      reason = co_await localDb.area<LocalStock>().getAdjustmentReasonById(*id);
    }
  }
  // When it is not known whether approval is needed, the stock is left alone.
  // `queueOfflineStockAdjustment` decides the other way for an unknown reason, because there the
  // user has no server answer to go by.
  if (!reason || !reason->contains("requires_approval")) co_return false;
  co_return !readBool((*reason)["requires_approval"]);
}

// The decision to mirror is made first; the record and the stock change are then written together
// in the business the request was made for.
async::Task<void> WarehouseRepository::storeSavedStockAdjustment(const BusinessScope& scope, json record) {
  const bool mirror = co_await shouldMirrorStockAdjustmentLocally(record);
  auto write = [this, &record, mirror]() -> async::Task<void> {
    // The server already holds this adjustment, so the record is tied to no queue row, unlike one
    // stored by `queueOfflineStockAdjustment`.
    std::optional<std::string> noQueueRow;
    co_await localDb.area<LocalStock>().insertStockAdjustmentMap(record, std::move(noQueueRow), true);
    if (!mirror) co_return;
    json applied = record;
    applied["locally_applied"] = true;
    co_await localDb.area<LocalStock>().applyStockAdjustmentMapLocally(std::move(applied));
  };
  co_await localDb.writeInScope(scope, write);
}

async::Task<json> WarehouseRepository::createStockAdjustment(json payload, std::string key) {
  // Drawn before anything is sent, so that the fallback key and a record queued later share one
  // number: the id -1700 goes with the key `create_stock_adjustment_1700`.
  const std::int64_t localId = TemporaryIds::instance().next();
  if (key.empty()) key = createKey("stock_adjustment", -localId);
  // Captured before the first request, so that whatever is stored later goes to the business the
  // user was in when saving.
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  // A product or reason made on this device goes as the server's once its create was accepted; until then
  // the adjustment waits behind that create in the queue.
  OfflineWrites::ServerIds ids = co_await OfflineWrites::instance().serverIdsIn(std::move(payload));
  payload = std::move(ids.body);
  // An id the server has not given out yet would mean nothing to it, so such an adjustment is
  // queued even while online. Nothing has been sent on this path, hence the `false`.
  if (ids.unsaved || !co_await isOnline()) {
    co_return co_await queueOfflineStockAdjustment(scope, std::move(payload), localId, key, false);
  }
  // C++ allows no `co_await` inside a catch handler, so the failure is carried out of it and dealt
  // with below, where the queue can be awaited.
  std::exception_ptr failure;
  try {
    ApiCall call = keyedApiCall(key);
    // The payload is copied, not moved: it is needed again for the local record, or for the queue
    // when the request fails.
    const ApiResponse answer = co_await apiService.post(kAdjustmentsPath, payload, std::move(call));
    if (answer.status != 201) throw std::runtime_error("Failed to create stock adjustment");
    const json body = plainBody(answer.data);
    // The server holds the adjustment now: a local copy that cannot be written is left to the next download.
    try {
      json record = stockAdjustmentLocalPayload(body, payload);
      co_await storeSavedStockAdjustment(scope, std::move(record));
    } catch (const std::exception& error) {
      async::logDebug("A saved stock adjustment was not stored locally: {}", error.what());
    }
    co_return body;
  } catch (...) {
    failure = std::current_exception();
  }
  if (isOfflineFailure(failure)) {
    // An unknown outcome means that the request may have reached the server although no answer
    // came back. `sent` carries this on, because it changes what happens when the device's stock
    // would go below zero.
    const bool sent = writeOutcomeOf(failure) == WriteOutcome::unknown;
    co_return co_await queueOfflineStockAdjustment(scope, std::move(payload), localId, key, sent);
  }
  rethrowTyped(failure);
}

async::Task<json> WarehouseRepository::queueOfflineStockAdjustment(const BusinessScope& scope, json payload, std::int64_t localId,
                                                                   std::string key, bool sent) {
  // Must stand before `fields` is made, which reads from this same object.
  if (!payload.is_object()) payload = json::object();
  const JsonFields fields(payload);
  std::optional<json> reason;
  const json* reasonValue = fields.findFirst({"reason", "reason_id"});
  if (const auto reasonId = reasonValue ? readInt(*reasonValue) : std::nullopt) {
    reason = co_await localDb.area<LocalStock>().getAdjustmentReasonById(*reasonId);
  }
  // Only a reason known to wait for approval holds the change back; one the device does not hold changes
  // the stock at once, so that what the user is told was saved is what the device shows.
  bool applyNow = !reason || !readBool(jsonMember(*reason, "requires_approval"));
  const std::string now = formatLocalDateTime(wallClockNow());
  // The device's own fields go on a copy. `payload` stays as the user's request, and that is what
  // the queue row will send.
  json record = payload;
  record["id"] = record["adjustment_id"] = localId;
  // A readable number made from the temporary id by whole division: -1700000123456 gives
  // "OFFLINE-1700000123".
  record["adjustment_number"] = "OFFLINE-" + std::to_string(-localId / 1000);
  record["status"] = "pending";
  record["synced"] = false;
  // Records whether the stock change below was made on the device, so it must agree with
  // `applyNow` each time the record is stored.
  record["locally_applied"] = applyNow;
  if (reason) {
    if (const std::string name = readText(jsonMember(*reason, "name")); !name.empty()) record["reason_name"] = name;
  }
  record["created_at"] = record["updated_at"] = now;

  json row = syncQueueRow(key, "POST", kAdjustmentsPath, payload, "stock_adjustment", std::to_string(localId));
  // The captures are by reference because this may run twice: after a refusal the second run has
  // to see the changed `applyNow` and `record`. For the same reason nothing captured is moved from
  // here.
  auto write = [this, &row, &record, &key, &applyNow, &payload, &reason]() -> async::Task<void> {
    // Device-only, never sent: what the adjustment does and, when it sets quantities, what that overwrites.
    // Read in the write's business, with the write.
    std::string label = co_await adjustmentInWords(localDb, payload, reason);
    if (setsAbsoluteQuantities(payload)) label = stock_words::joined({label, kAbsoluteAdjustmentLabel}, ". ");
    stock_words::put(row, std::move(label));
    // The queue row, the record and the stock change stand or fall together. The stock change
    // comes last, and when it throws, the two inserts before it are undone with it, so the second
    // run starts from a clean state.
    co_await localDb.area<LocalSyncQueue>().addToSyncQueue(row, false);
    // Ties the record to its queue row; a copy of the key is handed over because a second run
    // needs it again.
    std::optional<std::string> queueRowId = key;
    co_await localDb.area<LocalStock>().insertStockAdjustmentMap(record, std::move(queueRowId), false);
    if (applyNow) co_await localDb.area<LocalStock>().applyStockAdjustmentMapLocally(record);
  };
  // The refusal is kept as text and handled after the handler, since the second write has to be
  // awaited.
  std::optional<std::string> refused;
  try {
    co_await localDb.writeInScope(scope, write);
  } catch (const NegativeStockError& error) {
    refused = error.what();
  }
  if (refused) {
    // Nothing was sent: the user is told why, and a corrected adjustment is a write of its own.
    if (!sent) throw ApiException(*refused);
    // It may be on the server already, whose stock the device's copy lags: it waits under its key, and the
    // replay settles it and reads the stock back.
    applyNow = false;
    // The stored record must say that the stock was not changed, in step with `applyNow`.
    record["locally_applied"] = false;
    // The same steps run again, this time without the stock change: the adjustment is queued and
    // shown, while the device's quantities stay as they were.
    co_await localDb.writeInScope(scope, write);
  }
  co_return record;
}

// ---- reasons ----

std::string WarehouseRepository::reasonCode(std::string_view text) {
  // The cut is made after the label has been turned into a code, so the limit holds for what is
  // sent: a code of 26 characters keeps its first 20.
  std::string code = codeFromLabel(text, "REASON");
  if (code.size() > kReasonCodeLength) code.resize(kReasonCodeLength);
  return code;
}

// Shared by creation, which needs a name, and change, which may leave it out. Bad input is thrown
// here, before the callers send or queue anything.
json WarehouseRepository::normalizeAdjustmentReasonPayload(const json& payload, bool requireName) {
  const JsonFields fields(payload);
  json normalized = json::object();
  const std::string name = readText(fields.value("name"));
  if (requireName && name.empty()) throw ApiException("Reason name is required");
  if (!name.empty()) normalized["name"] = name;
  const std::string code = readText(fields.value("code"));
  // Without a code of its own the reason gets one made from its name. A change that gives neither
  // name nor code leaves `code` out, so the stored one survives the later merge.
  if (!code.empty() || !name.empty() || requireName) normalized["code"] = reasonCode(code.empty() ? name : code);
  const std::string direction = readText(fields.value("direction"), "both");
  // The comparison is exact, so "Increase" with a capital is refused.
  if (direction != "increase" && direction != "decrease" && direction != "both") {
    throw ApiException("Adjustment direction must be increase, decrease, or both");
  }
  normalized["direction"] = direction;
  // The two flags are copied only when the payload has them, so a change that does not mention
  // them does not reset them.
  if (fields.has("requires_approval")) normalized["requires_approval"] = readBool(fields.value("requires_approval"));
  if (fields.has("is_active")) normalized["is_active"] = readBool(fields.value("is_active"), true);
  return normalized;
}

// The device's copy answers at once and is refreshed behind the caller's back, so the server's
// changes show at the next read. The server is waited for only when the copy is empty.
async::Task<std::vector<json>> WarehouseRepository::getAdjustmentReasons() {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  auto cached = co_await localDb.area<LocalStock>().getAdjustmentReasons();
  if (!cached.empty()) {
    if (co_await isOnline()) async::spawn(refreshReasonsInBackground(scope), "adjustment reasons refresh");
    co_return cached;
  }
  // Offline with nothing kept is answered with an empty list, not with a failure.
  if (!co_await isOnline()) co_return cached;
  std::exception_ptr failure;
  try {
    ServerReasonList reasons = co_await serverReasons(apiService);
    // Copied first, because the list itself is moved into the store below.
    std::vector<json> entries = reasons.entries;
    if (scope.isCurrent()) co_await storeServerReasons(std::move(reasons));
    co_return entries;
  } catch (...) {
    failure = std::current_exception();
  }
  isOfflineFailure(failure);
  // Read again, since reasons may have been stored while the request was under way. Whatever kind
  // of failure it was, a kept list is preferred to an error.
  cached = co_await localDb.area<LocalStock>().getAdjustmentReasons();
  if (!cached.empty()) co_return cached;
  rethrowTyped(failure);
}

// Unlike `getAdjustmentReasons`, this asks the server first when online and uses the copy only
// offline or after a failure. The answer is then merged with the writes still waiting on the
// device, so the user sees their own edits.
async::Task<std::vector<json>> WarehouseRepository::getAllAdjustmentReasons() {
  auto& local = localDb.area<LocalStock>();
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  if (!co_await isOnline()) co_return co_await local.getAllAdjustmentReasons();
  std::exception_ptr failure;
  try {
    ServerReasonList read = co_await serverReasons(apiService);
    std::vector<json> server = read.entries;
    // After a switch of business the device's copy belongs to another one, so the server's list is
    // returned without storing or merging.
    if (!scope.isCurrent()) co_return server;
    co_await storeServerReasons(std::move(read));
    std::set<std::string> waiting;
    for (const auto& row : co_await localDb.area<LocalSyncQueue>().getPendingSyncItems()) {
      if (LocalDbService::toText(jsonMember(row, "entity_type")) == kReasonEntity) {
        waiting.insert(LocalDbService::toText(jsonMember(row, "entity_id")));
      }
    }
    // What the device holds after the store above, by id. Being an ordered map, it has the
    // device-made negative ids first.
    std::map<std::int64_t, json> held;
    for (auto& reason : co_await local.getAllAdjustmentReasons()) {
      if (const auto id = readInt(jsonMember(reason, "id"))) held.emplace(*id, std::move(reason));
    }
    std::vector<json> reasons;
    for (auto& reason : server) {
      const auto id = readInt(jsonMember(reason, "id"));
      // A reason with no waiting write is shown as the server has it; one with a waiting write is
      // shown as the device has it. With the server listing 4 and 7, a queued change to 7 and a
      // new reason -1700 here, the result is the server's 4, the device's 7, then -1700.
      if (!id || !waiting.contains(std::to_string(*id))) {
        reasons.push_back(std::move(reason));
      } else if (const auto found = held.find(*id); found != held.end()) {
        reasons.push_back(found->second);  // a deletion waiting here leaves no row, so the reason is gone
      }
    }
    // The server cannot list reasons made here and not yet sent, so they are added at the end.
    for (const auto& [id, reason] : held) {
      if (id < 0) reasons.push_back(reason);
    }
    co_return reasons;
  } catch (...) {
    failure = std::current_exception();
  }
  isOfflineFailure(failure);
  auto cached = co_await local.getAllAdjustmentReasons();
  if (!cached.empty()) co_return cached;
  rethrowTyped(failure);
}

async::Task<json> WarehouseRepository::createAdjustmentReason(json payload, std::string key) {
  // No key is made up here, unlike for an adjustment: the form's own key must be used, so that
  // pressing save again repeats the same write.
  if (key.empty()) throw ApiException("A reason is sent under its form's key.");
  const json normalized = normalizeAdjustmentReasonPayload(payload, true);
  // Used only if the reason ends up in the queue; a reason the server accepts has the server's id.
  const std::int64_t localId = TemporaryIds::instance().next();
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  if (!co_await isOnline()) co_return co_await queueOfflineAdjustmentReasonCreate(scope, normalized, localId, key);
  std::exception_ptr failure;
  try {
    co_return co_await sendReason(apiService, scope, false, kAdjustmentReasonsPath, normalized, key,
                                  "Failed to create adjustment reason");
  } catch (...) {
    failure = std::current_exception();
  }
  // Queued under the key already sent, so that a creation whose answer was lost is replayed as the
  // same write.
  if (isOfflineFailure(failure)) co_return co_await queueOfflineAdjustmentReasonCreate(scope, normalized, localId, key);
  rethrowTyped(failure);
}

async::Task<json> WarehouseRepository::queueOfflineAdjustmentReasonCreate(const BusinessScope& scope, json payload,
                                                                          std::int64_t localId, std::string key) {
  // Serves both a new reason and the edit of one whose creation still waits. Only in the second
  // case is a row expected here, and its values are the base for the new ones.
  const std::optional<json> existing = co_await localDb.area<LocalStock>().getAdjustmentReasonById(localId);
  const std::string now = formatLocalDateTime(wallClockNow());
  json row = existing ? *existing : json::object();
  row.update(payload);
  row["id"] = localId;
  row["is_active"] = readBool(jsonMember(payload, "is_active"), true);
  row["synced"] = false;
  // An edit keeps the time at which the reason was first made; only `updated_at` moves.
  const std::string created = existing ? readText(jsonMember(*existing, "created_at")) : std::string();
  row["created_at"] = created.empty() ? now : created;
  row["updated_at"] = now;
  // `reasonWaitsOnDevice` later finds the queued write through this field.
  row["sync_queue_id"] = key;
  // Built from the merged row and not from the payload, because the creation is sent as one whole
  // record with the edits already in it.
  json queued = syncQueueRow(key, "POST", kAdjustmentReasonsPath, adjustmentReasonServerPayload(row), kReasonEntity,
                             std::to_string(localId));
  auto write = [this, &row, &queued, localId]() -> async::Task<void> {
    // Goes first: one creation may wait for a reason, and the new row has the same entity id, so
    // removing after adding would take it out as well.
    co_await removeQueuedReasonWrites(localId);
    co_await localDb.area<LocalSyncQueue>().addToSyncQueue(queued, false);
    std::vector<json> stored{row};
    co_await localDb.area<LocalStock>().insertAdjustmentReasons(std::move(stored));
  };
  co_await localDb.writeInScope(scope, write);
  co_return row;
}

async::Task<bool> WarehouseRepository::reasonWaitsOnDevice(const json& reason) {
  // A key on the row shows only that a write was queued at some time; whether it still waits is
  // asked of the queue. Without a key there is nothing to ask.
  const std::string key = readText(jsonMember(reason, "sync_queue_id"));
  if (key.empty()) co_return false;
  co_return co_await writeWaitsOnDevice(key);
}

async::Task<json> WarehouseRepository::updateAdjustmentReason(std::int64_t id, json payload) {
  const json normalized = normalizeAdjustmentReasonPayload(payload, false);
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  if (id < 0) {
    // The creation still waits: it takes the new values under its own key, so that a creation the server
    // may already hold is not made a second time.
    std::optional<std::string> queuedKey = co_await queuedReasonCreation(id);
    // When no creation is found in the queue, the reason is queued as a creation again under a
    // fresh key.
    std::string key = queuedKey ? *queuedKey : createKey("adjustment_reason");
    co_return co_await queueOfflineAdjustmentReasonCreate(scope, normalized, id, std::move(key));
  }
  // The stamp makes each edit a write of its own. Without it, two edits of reason 7 would share a
  // key and the second could pass for a repeat of the first.
  const std::string key = "update_adjustment_reason_" + std::to_string(id) + "_" + std::to_string(writeStamp());
  if (!co_await isOnline()) co_return co_await queueOfflineAdjustmentReasonUpdate(scope, id, normalized, key);
  std::exception_ptr failure;
  try {
    co_return co_await sendReason(apiService, scope, true, recordPath(kAdjustmentReasonsPath, id), normalized, key,
                                  "Failed to update adjustment reason");
  } catch (...) {
    failure = std::current_exception();
  }
  // The direct attempt and the queued one share `key`, so a change the server may already have
  // taken is repeated as the same write.
  if (isOfflineFailure(failure)) co_return co_await queueOfflineAdjustmentReasonUpdate(scope, id, normalized, key);
  rethrowTyped(failure);
}

async::Task<json> WarehouseRepository::queueOfflineAdjustmentReasonUpdate(const BusinessScope& scope, std::int64_t id,
                                                                          json payload, std::string key) {
  // If the device holds no copy of the reason, the row consists of the payload alone, and
  // `adjustmentReasonServerPayload` fills the gaps with its defaults.
  const std::optional<json> cached = co_await localDb.area<LocalStock>().getAdjustmentReasonById(id);
  json row = cached ? *cached : json::object();
  row.update(payload);
  row["id"] = id;
  row["synced"] = false;
  row["sync_queue_id"] = key;
  row["updated_at"] = formatLocalDateTime(wallClockNow());
  // The request carries the merged row, not just the edited fields. An earlier change that still
  // waits stays in the queue, and this later one already includes its values when the row was held
  // here.
  json queued = syncQueueRow(key, "PATCH", recordPath(kAdjustmentReasonsPath, id), adjustmentReasonServerPayload(row),
                             kReasonEntity, std::to_string(id));
  auto write = [this, &row, &queued]() -> async::Task<void> {
    co_await localDb.area<LocalSyncQueue>().addToSyncQueue(queued, false);
    std::vector<json> stored{row};
    co_await localDb.area<LocalStock>().insertAdjustmentReasons(std::move(stored));
  };
  co_await localDb.writeInScope(scope, write);
  co_return row;
}

async::Task<void> WarehouseRepository::deleteAdjustmentReason(std::int64_t id) {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  // The server knows no reason by a negative id, so there is nothing to send. The queued creation
  // and the row go together: were the creation left behind, the replay would make a reason the
  // user had deleted.
  if (id < 0) {
    auto write = [this, id]() -> async::Task<void> {
      co_await removeQueuedReasonWrites(id);
      co_await localDb.area<LocalStock>().deleteAdjustmentReasonLocal(id);
    };
    co_await localDb.writeInScope(scope, write);
    co_return;
  }
  const std::string key = "delete_adjustment_reason_" + std::to_string(id) + "_" + std::to_string(writeStamp());
  if (!co_await isOnline()) {
    co_await queueOfflineAdjustmentReasonDelete(scope, id, key);
    co_return;
  }
  std::exception_ptr failure;
  try {
    const ApiResponse answer = co_await sendDeleteReadBack(apiService, recordPath(kAdjustmentReasonsPath, id), RequestBody(), key);
    if (answer.status != 200 && answer.status != 204) {
      throw std::runtime_error(detailOr(plainBody(answer.data), "Failed to delete adjustment reason"));
    }
    // The row goes only after the server has accepted the deletion, and only while its business is
    // still the current one.
    if (scope.isCurrent()) co_await localDb.area<LocalStock>().deleteAdjustmentReasonLocal(id);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  // A refusal by the server reaches the caller and the reason stays on the device. Only a failure
  // of the connection goes on to queue the deletion.
  if (!isOfflineFailure(failure)) rethrowTyped(failure);
  co_await queueOfflineAdjustmentReasonDelete(scope, id, key);
}

async::Task<void> WarehouseRepository::queueOfflineAdjustmentReasonDelete(const BusinessScope& scope, std::int64_t id,
                                                                          std::string key) {
  // A deletion has no body, hence the null data. The entity id matters here: it makes the reason
  // count as waiting, so a refresh before the replay does not store it again from the server's
  // list.
  json queued = syncQueueRow(std::move(key), "DELETE", recordPath(kAdjustmentReasonsPath, id), nullptr, kReasonEntity,
                             std::to_string(id));
  auto write = [this, &queued, id]() -> async::Task<void> {
    // Both steps share one write. With the row removed and no deletion queued, the next refresh
    // would bring the reason back.
    co_await localDb.area<LocalSyncQueue>().addToSyncQueue(queued, false);
    co_await localDb.area<LocalStock>().deleteAdjustmentReasonLocal(id);
  };
  co_await localDb.writeInScope(scope, write);
}

// ---- a queued stock write in words ----

namespace stock_words {

using json = nlohmann::json;

// The sources are tried in order: the name on the line itself, the local catalogue, the stock
// rows, and last a name made from the id. The user therefore gets some wording even for a product
// the device does not hold.
async::Task<std::string> productName(LocalDbService& local, const json& line, std::optional<std::int64_t> warehouseId) {
  const JsonFields fields(line);
  if (std::string name = WarehouseRepository::readText(fields.value("product_name")); !name.empty()) co_return name;
  const json* productValue = fields.findFirst({"product", "product_id"});
  const std::optional<std::int64_t> productId = productValue ? WarehouseRepository::readInt(*productValue) : std::nullopt;
  if (!productId) co_return "A product";
  if (const auto product = co_await local.area<LocalCatalogue>().getProduct(*productId)) {
    if (std::string name = WarehouseRepository::readText(jsonMember(*product, "name")); !name.empty()) co_return name;
  }
  for (const auto& stocked : co_await local.area<LocalStock>().getStockItemMaps(warehouseId, productId)) {
    if (std::string name = WarehouseRepository::readText(jsonMember(stocked, "product_name")); !name.empty()) co_return name;
  }
  // The last resort names the product by its id, for example "Product 42".
  co_return "Product " + std::to_string(*productId);
}

std::string quantityOf(double quantity, const std::string& name) { return formatQuantity(quantity) + " " + name; }

// Blank parts are skipped together with their separator: {"", "Damage"} gives "Damage", and a list
// of blanks gives an empty text.
std::string joined(const std::vector<std::string>& parts, const char* separator) {
  std::string text;
  for (const auto& part : parts) {
    if (!part.empty()) text += (text.empty() ? "" : separator) + part;
  }
  return text;
}

// Either end may be blank: "A" and "B" give "from A to B", a blank first place gives "to B", and
// two blanks give an empty text.
std::string places(const std::string& from, const std::string& to) {
  return joined({from.empty() ? "" : "from " + from, to.empty() ? "" : "to " + to}, " ");
}

void put(json& row, std::string words) {
  // Blank words leave the row as it was, so no empty label is stored.
  if (words.empty()) return;
  // A row without an object body, such as a deletion with null data, gets one so that the label
  // has a place. A second call replaces the label and does not add to it.
  if (!row["data"].is_object()) row["data"] = json::object();
  row["data"]["_label"] = std::move(words);
}

}  // namespace stock_words
