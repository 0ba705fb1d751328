// The push pass of the sync service: the outbox of the offline store, then the sync queue of the local
// database, each oldest first, every item sent with its idempotency key.

#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <regex>

#include "async/log.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/database/daos/sync_dao.hpp"
#include "data/models/offline/sync_issue.hpp"
#include "data/services/answer_records.hpp"
#include "data/services/api_status.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/local_time.hpp"
#include "data/services/media_url.hpp"
#include "data/services/method_call.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/storage_service.hpp"
#include "data/services/sync_refusals.hpp"
#include "data/services/sync_followups.hpp"
#include "data/services/sync_registry.hpp"
#include "data/services/sync_service.hpp"
#include "data/services/waiting_figures.hpp"
#include "data/services/write_outcome.hpp"

namespace {

using json = nlohmann::json;

constexpr const char* kIdempotencyHeader = "X-Idempotency-Key";

// Answers with a status come back to the pass, except 401 (so that the token refresh runs) and server
// errors, which fail the request.
RequestOptions replayOptions(const std::string& idempotencyKey) {
  RequestOptions options;
  options.headers.set(kIdempotencyHeader, idempotencyKey);
  options.acceptStatus = [](int status) { return status != 401 && status < 500; };
  return options;
}

// A request that went out and whose answer never came (a dropped connection, a time-out): the server may
// hold the write. An answer of a gateway (502 to 504) is the server's, and one never sent recorded nothing.
bool answerNeverCame(const std::exception_ptr& failure) {
  return writeOutcomeOf(failure) == WriteOutcome::unknown && !serverAnsweredFailure(failure);
}

// The text a failure is recorded with.
std::string recordedFailureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const async::StateError& error) {
    return std::string("Bad state: ") + error.what();
  } catch (...) {
  }
  return async::describe(failure);
}

async::Task<ApiResponse> sendAs(const std::string& method, std::string path, RequestBody body, ApiCall call) {
  const net::Method sent = methodNamed(method);
  if (sent == net::Method::delete_) {
    // A record gone already counts as deleted; the write goes under its own key.
    std::optional<std::string> key = call.options.headers.get(kIdempotencyHeader);
    co_return co_await sendDelete(ApiService::instance(), std::move(path), std::move(body), std::move(key), std::move(call));
  }
  co_return co_await sendByMethod(ApiService::instance(), sent, std::move(path), std::move(body), std::move(call));
}

RequestBody jsonBody(const json& data) { return data.is_null() ? RequestBody() : RequestBody(data); }

// The object without its device-only keys (those beginning with "_").
json publicData(const json& data) {
  json out = json::object();
  for (const auto& [key, value] : data.items()) {
    if (!startsWith(key, "_")) out[key] = value;
  }
  return out;
}

json withoutLocalImageReferences(json data) {
  const auto image = data.find("image");
  if (image != data.end() && image->is_string() && MediaUrl::isLocalFilePath(image->get_ref<const std::string&>())) {
    data.erase(image);
  }
  const auto gallery = data.find("gallery_images");
  if (gallery != data.end() && gallery->is_array()) {
    json kept = json::array();
    for (const auto& item : *gallery) {
      if (item.is_string() && !MediaUrl::isLocalFilePath(item.get_ref<const std::string&>())) kept.push_back(item);
    }
    if (kept.empty()) {
      data.erase("gallery_images");
    } else {
      data["gallery_images"] = std::move(kept);
    }
  }
  return data;
}

std::vector<std::string> stringList(const json& value) {
  std::vector<std::string> texts;
  if (value.is_array()) {
    for (const auto& item : value) texts.push_back(LocalDbService::textForm(item));
  } else if (value.is_string() && !trimView(value.get_ref<const std::string&>()).empty()) {
    texts.push_back(trimText(value.get_ref<const std::string&>()));
  }
  return texts;
}

json cashMovementPayload(const json& data, const std::string& rowId) {
  json payload = publicData(data);
  if (const auto session = payload.find("session"); session != payload.end()) {
    json value = *session;
    payload.erase(session);
    if (!value.is_null()) payload["session_id"] = std::move(value);
  }
  const auto clientKey = payload.find("client_key");
  if (clientKey == payload.end() || clientKey->is_null()) payload["client_key"] = rowId;
  return payload;
}

// The product as a multipart form carrying its photos taken offline; none when no photo file exists.
std::optional<net::Multipart> productFormWithOfflineImages(const json& data) {
  std::vector<std::string> paths;
  const auto listed = data.find("_image_file_paths");
  for (const auto& text : stringList(listed == data.end() ? json() : *listed)) {
    if (auto path = MediaUrl::toLocalFilePath(std::string_view(text))) paths.push_back(std::move(*path));
  }
  if (paths.empty()) return std::nullopt;

  net::Multipart form;
  const json fields = withoutLocalImageReferences(publicData(data));
  for (const auto& [key, value] : fields.items()) {
    if (value.is_null()) continue;
    form.field(key, value.is_array() || value.is_object() ? value.dump() : LocalDbService::textForm(value));
  }
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(wallClockNow().time_since_epoch()).count();
  bool anyFile = false;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::filesystem::path path(paths[i]);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) continue;
    const std::string name = "offline_" + std::to_string(millis) + "_" + std::to_string(i) + path.extension().string();
    form.file(i == 0 ? "image_file" : "gallery_files", path, name);
    anyFile = true;
  }
  if (!anyFile) return std::nullopt;
  return form;
}

RequestBody requestDataForLocalSync(const json& row) {
  const json& data = row["data"];
  if (!data.is_object()) return jsonBody(data);
  const std::string entityType = LocalDbService::toText(row["entity_type"]);
  if (entityType == "cash_movement") return cashMovementPayload(data, LocalDbService::toText(row["id"]));
  if (entityType == "product") {
    if (auto form = productFormWithOfflineImages(data)) return std::move(*form);
    return withoutLocalImageReferences(publicData(data));
  }
  return publicData(data);
}

std::string rowId(const json& row) {
  const auto id = row.find("id");
  return id == row.end() || id->is_null() ? std::string() : LocalDbService::textForm(*id);
}

std::int64_t rowRetryCount(const json& row) {
  const auto count = row.find("retry_count");
  if (count == row.end()) return 0;
  return json_value::integer(*count).value_or(0);
}

// A record made on the device (a create queued under a temporary id) takes the server's id from the answer:
// a create answered with none stays queued under its key, and the writes naming the record wait for it.
void requireCreatedRecord(const OfflineMutation& mutation, const json& body) {
  if (!mutation.entityId || replay::upperMethod(mutation.method) != "POST") return;
  const auto temporary = json_value::integer(json(*mutation.entityId));
  if (!temporary || *temporary >= 0) return;
  json named = json::object();
  if (const auto id = replay::serverEntityId(body)) named["id"] = *id;
  requireAnsweredRecordId(named);
}

// The registered follow-up of an accepted write of the entity type, when there is one.
async::Task<void> runReplayHandler(AcceptedWrite write) {
  const auto handler = SyncRegistry::instance().replayHandler(write.entityType);
  if (handler) co_await (*handler)(std::move(write));
}

// The temporary ids of records created offline whose create waits or failed, each with the item that
// creates it (the oldest waiting or failed item queued under that id, in either queue).
async::Task<std::map<std::string, std::string>> unacceptedCreates() {
  std::map<std::string, std::string> creates;
  auto& offline = OfflineStoreService::instance();
  auto mutations = co_await offline.getPendingOutbox();
  for (auto& failed : co_await offline.getFailedOutbox()) mutations.push_back(std::move(failed));
  for (const auto& mutation : mutations) {
    if (mutation.entityId && startsWith(*mutation.entityId, "-")) creates.emplace(*mutation.entityId, mutation.id);
  }
  auto& localDb = LocalDbService::instance();
  auto rows = co_await localDb.area<LocalSyncQueue>().getPendingSyncItems();
  for (auto& failed : co_await localDb.area<LocalSyncQueue>().getFailedSyncItems()) rows.push_back(std::move(failed));
  for (const auto& row : rows) {
    const std::string entity = LocalDbService::toText(row["entity_id"]);
    if (startsWith(entity, "-") && json_value::integer(json(entity))) creates.emplace(entity, rowId(row));
  }
  co_return creates;
}

// The queue row while it still waits (pending or processing), read by its id from the pass's database.
async::Task<std::optional<json>> waitingRow(const BusinessScope& scope, std::string id) {
  const auto row = co_await scope.database->syncDao().call(&SyncDao::getPendingItem, std::move(id));
  if (!row) co_return std::nullopt;
  co_return LocalSyncQueue::syncRowToMap(*row);
}

// Whether processing the row can change the set of unaccepted creates: it creates a record offline (its
// entity id is temporary) or is listed as the item creating one. Other rows leave the set as it was.
bool mayChangeUnacceptedCreates(const json& row, const std::map<std::string, std::string>& creates) {
  if (startsWith(LocalDbService::toText(row["entity_id"]), "-")) return true;
  const std::string id = rowId(row);
  for (const auto& [temporary, creator] : creates) {
    if (creator == id) return true;
  }
  return false;
}

bool refersToUnsavedRecord(const json& row, const std::map<std::string, std::string>& creates) {
  const std::string id = rowId(row);
  const std::string path = LocalDbService::toText(row["path"]);
  const std::string entity = LocalDbService::toText(row["entity_id"]);
  for (const auto& [temporary, creator] : creates) {
    if (creator == id) continue;
    if (entity == temporary || path.find("/" + temporary + "/") != std::string::npos) return true;
    if (LocalDbService::replaceTemporaryIdInJson(row["data"], temporary, 0) != row["data"]) return true;
  }
  return false;
}

}  // namespace

async::Task<void> SyncService::syncPendingActions() { co_await pushPass(false); }

async::Task<void> SyncService::pushPass(bool lostOnly) {
  if (pushRunning_) {
    // The running pass follows itself when it loses an answer; one asked for by a caller runs after it.
    if (!lostOnly) pushAgain_ = true;
    co_return;
  }
  if (!ConnectivityService::instance().isConnected()) {
    co_await refreshSnapshot(false);
    co_return;
  }
  pushRunning_ = true;
  pushAgain_ = false;
  answerLost_ = false;
  passSettled_ = false;
  std::optional<LostReplays> only;
  if (lostOnly) only = lostReplays_;
  const std::uint64_t generation = generation_;
  // A pass whose business or session is left reads nothing more of it: the snapshot is the next one's to
  // make. (Only the server access's stamps: the business's file is not opened for them.)
  std::optional<std::pair<std::uint64_t, std::uint64_t>> started;
  std::exception_ptr failure;
  try {
    if (!ApiService::instance().schemaInUse()) co_await ApiService::instance().loadTenantSchema();
    started.emplace(ApiService::instance().businessEpoch(), ApiService::instance().authGeneration());
    co_await refreshSnapshot(true, true);
    co_await runPushPass(generation, std::move(only));
  } catch (...) {
    failure = std::current_exception();
  }
  pushRunning_ = false;
  const bool again = std::exchange(pushAgain_, false);
  const bool lostAnswer = std::exchange(answerLost_, false);
  const bool sameScope = started && ApiService::instance().businessEpoch() == started->first &&
                         ApiService::instance().authGeneration() == started->second;
  if (generation_ == generation && sameScope) {
    if (!failure) followPass(lostAnswer, generation, *started);
    try {
      // The online state stays as the connectivity changes left it: the device may have gone offline
      // while the pass ran.
      co_await refreshSnapshot(std::nullopt, false);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (again) async::spawn(syncPendingActions(), "push pass");
  if (failure) std::rethrow_exception(failure);
}

async::Task<void> SyncService::runPushPass(std::uint64_t generation, std::optional<LostReplays> only) {
  auto& offline = OfflineStoreService::instance();
  auto& localDb = LocalDbService::instance();
  // Nothing can wait where neither the outbox nor the business's file was ever made (a device that has
  // not signed in yet): the pass ends before it opens either.
  if (!localDb.fileMayExist() && !co_await StorageService::databaseToRead()) co_return;
  // One business for the whole pass: its requests, its outbox and its local queue. A pass whose business
  // is left midway stops, and what it was replaying waits for the next pass in that business.
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  if (!scope.database) co_return;
  const auto stillHere = [this, generation, &scope] { return generation_ == generation && scope.isCurrent(); };

  const auto waiting = co_await offline.getPendingOutbox();
  for (const auto& listed : waiting) {
    if (!stillHere()) co_return;
    if (only && !only->mutations.contains(listed.id)) continue;
    auto current = co_await offline.getWaitingMutation(listed.id);
    if (!stillHere()) co_return;
    if (!current || dependsOnUnsavedRecord(*current)) continue;
    if (!co_await processMutation(std::move(*current), scope)) break;
  }

  if (!stillHere()) co_return;
  const auto rows = co_await localDb.area<LocalSyncQueue>().getPendingSyncItems();
  // Read again only after a row that can change it (see mayChangeUnacceptedCreates).
  std::optional<std::map<std::string, std::string>> creates;
  for (const auto& listed : rows) {
    if (!stillHere()) co_return;
    if (only && !only->rows.contains(rowId(listed))) continue;
    auto current = co_await waitingRow(scope, rowId(listed));
    if (!stillHere()) co_return;
    if (!current) continue;
    if (!creates) creates = co_await unacceptedCreates();
    if (!stillHere()) co_return;
    // A row using a record whose create has not been accepted yet waits for it (no attempt counted).
    if (refersToUnsavedRecord(*current, *creates)) continue;
    if (mayChangeUnacceptedCreates(*current, *creates)) creates.reset();
    if (!co_await processLocalSyncItem(std::move(*current), scope)) break;
  }

  if (!stillHere()) co_return;
  co_await offline.removeSynced();
  // Either queue: a list showing a record as waiting reads again whichever queue held its write, once the
  // pass settled one.
  if (passSettled_) outboxSynced_.announce(async::Unit{});
}

// ---- outbox ----

async::Task<bool> SyncService::processMutation(OfflineMutation mutation, const BusinessScope& scope) {
  if (mutation.status == OfflineMutationStatus::failed && mutation.retryCount >= kMaxAttempts) co_return true;
  auto& offline = OfflineStoreService::instance();
  // Claimed in one step of the outbox: an edit folded into the waiting write after it was listed is sent
  // with it, and none can come in between and be written over by this pass's copy.
  auto claimed = co_await offline.claimWaitingMutation(mutation.id);
  if (!claimed) co_return true;
  mutation = std::move(*claimed);
  std::exception_ptr failure;
  try {
    const ApiResponse answer = co_await send(mutation);
    if (!scope.isCurrent()) co_return false;
    if (isSuccessStatus(answer.status)) {
      requireCreatedRecord(mutation, answer.data);
      AcceptedWrite write{.entityType = mutation.entityType,
                          .method = mutation.method,
                          .entityId = mutation.entityId,
                          .data = mutation.data,
                          .answer = answer,
                          .rowId = mutation.id,
                          .path = mutation.path,
                          .isCurrent = [scope] { return scope.isCurrent(); }};
      co_await runReplayHandler(std::move(write));
      co_await rewriteDependentMutations(mutation, answer.data);
      co_await offline.markSynced(mutation.id);
      noteReplay(&LostReplays::mutations, mutation.id, true);
      async::spawn(LocalDbService::instance().area<LocalSyncQueue>().clearSyncError(mutation.id), "clear sync error");
      co_return true;
    }
    co_await markFailed(mutation, refusalReason(answer), answer.status, scope);
    noteReplay(&LostReplays::mutations, mutation.id, true);
    co_return true;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!scope.isCurrent()) co_return false;
  if (isUnreachableFailure(failure)) {
    if (answerNeverCame(failure)) noteReplay(&LostReplays::mutations, mutation.id, false);
    OfflineMutation waiting = mutation.copyWith({.status = OfflineMutationStatus::pending});
    co_await offline.updateMutation(std::move(waiting));
    co_return false;
  }
  co_await markFailed(mutation, recordedFailureText(failure), std::nullopt, scope);
  noteReplay(&LostReplays::mutations, mutation.id, true);
  co_return true;
}

async::Task<ApiResponse> SyncService::send(const OfflineMutation& mutation) {
  ApiCall call;
  call.queryParameters = mutation.queryParameters ? *mutation.queryParameters : json(nullptr);
  call.options = replayOptions(mutation.idempotencyKey);
  co_return co_await sendAs(mutation.method, mutation.path, jsonBody(withoutFigureBefore(mutation.data)), std::move(call));
}

async::Task<void> SyncService::markFailed(const OfflineMutation& mutation, std::string reason,
                                          std::optional<int> httpStatus, const BusinessScope& scope) {
  const std::int64_t attempts = mutation.retryCount + 1;
  const bool final = attempts >= kMaxAttempts || isPermanentSyncFailure(httpStatus, reason);
  if (!scope.isCurrent()) co_return;
  co_await LocalDbService::instance().area<LocalSyncQueue>().recordSyncError(mutation.id, reason, httpStatus);
  if (!scope.isCurrent()) co_return;
  OfflineMutation marked = mutation.copyWith({.status = final ? OfflineMutationStatus::failed : OfflineMutationStatus::pending,
                                              .retryCount = attempts,
                                              .lastError = std::move(reason)});
  co_await OfflineStoreService::instance().updateMutation(std::move(marked));
}

bool SyncService::dependsOnUnsavedRecord(const OfflineMutation& mutation) {
  static const std::regex temporaryIdInPath(R"(/-\d+/)");
  static const std::regex temporaryIdInData(R"(:-\d{12,}\b)");
  if (std::regex_search(mutation.path, temporaryIdInPath)) return true;
  std::string encoded;
  try {
    encoded = mutation.data.dump();
  } catch (const json::exception&) {
    return false;
  }
  return std::regex_search(encoded, temporaryIdInData);
}

std::optional<std::int64_t> SyncService::serverEntityId(const json& body) { return replay::serverEntityId(body); }

async::Task<void> SyncService::rewriteDependentMutations(const OfflineMutation& mutation, const json& body) {
  if (!mutation.entityId || !startsWith(*mutation.entityId, "-")) co_return;
  const auto serverId = serverEntityId(body);
  if (!serverId || *serverId <= 0) co_return;
  const auto temporary = json_value::integer(json(*mutation.entityId));
  if (!temporary) co_return;
  // Both queues: a queued product may use a unit created in the outbox.
  co_await replay::rewriteTemporaryId(*temporary, *serverId);
}

// ---- sync queue ----

async::Task<bool> SyncService::processLocalSyncItem(json row, const BusinessScope& scope) {
  const std::string id = rowId(row);
  if (id.empty()) co_return true;
  const auto status = row.find("status");
  const std::string state = status == row.end() || status->is_null() ? "pending" : LocalDbService::textForm(*status);
  if (rowRetryCount(row) >= kMaxAttempts && state == "failed") co_return true;

  auto& localDb = LocalDbService::instance();
  std::string processing = "processing";
  co_await localDb.area<LocalSyncQueue>().updateSyncStatus(id, std::move(processing));
  std::exception_ptr failure;
  try {
    if (!scope.isCurrent()) co_return false;
    ApiResponse answer = co_await sendLocalSyncItem(row);
    if (!scope.isCurrent()) co_return false;
    if (isSuccessStatus(answer.status)) {
      co_await afterLocalSyncSuccess(row, std::move(answer));
      if (!scope.isCurrent()) co_return false;
      co_await localDb.area<LocalSyncQueue>().removeFromSyncQueue(id);
      noteReplay(&LostReplays::rows, id, true);
      async::spawn(localDb.area<LocalSyncQueue>().clearSyncError(id), "clear sync error");
      co_return true;
    }
    co_await markLocalFailed(row, refusalReason(answer), answer.status, scope);
    noteReplay(&LostReplays::rows, id, true);
    co_return true;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!scope.isCurrent()) co_return false;
  // As in the outbox: a server that cannot be reached refused nothing. The row waits, with no attempt
  // counted, and the rows after it wait behind it, so they are sent in the order they were made.
  if (isUnreachableFailure(failure)) {
    if (answerNeverCame(failure)) noteReplay(&LostReplays::rows, id, false);
    std::string waiting = "pending";
    co_await localDb.area<LocalSyncQueue>().updateSyncStatus(id, std::move(waiting));
    co_return false;
  }
  co_await markLocalFailed(row, recordedFailureText(failure), std::nullopt, scope);
  noteReplay(&LostReplays::rows, id, true);
  co_return true;
}

async::Task<ApiResponse> SyncService::sendLocalSyncItem(const json& row) {
  const std::string id = rowId(row);
  const auto pathValue = row.find("path");
  const std::string path = pathValue == row.end() || pathValue->is_null() ? std::string() : LocalDbService::textForm(*pathValue);
  if (path.empty()) throw async::StateError("Queued sync item " + id + " has no request path");
  const auto action = row.find("action");
  std::string method = action == row.end() || action->is_null() ? std::string("POST") : LocalDbService::textForm(*action);
  for (char& c : method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  RequestBody body = requestDataForLocalSync(row);
  ApiCall call;
  call.options = replayOptions(id);
  if (body.form()) call.options.headers.set("Content-Type", "multipart/form-data");
  if (method == "GET") body = RequestBody();
  co_return co_await sendAs(method, path, std::move(body), std::move(call));
}

async::Task<void> SyncService::markLocalFailed(const json& row, std::string reason, std::optional<int> httpStatus,
                                               const BusinessScope& scope) {
  const std::string id = rowId(row);
  if (id.empty()) co_return;
  const std::int64_t attempts = rowRetryCount(row) + 1;
  const bool final = attempts >= kMaxAttempts || isPermanentSyncFailure(httpStatus, reason);
  auto& localDb = LocalDbService::instance();
  if (!scope.isCurrent()) co_return;
  co_await localDb.area<LocalSyncQueue>().recordSyncError(id, reason, httpStatus);
  if (!scope.isCurrent()) co_return;
  co_await localDb.area<LocalSyncQueue>().incrementSyncRetry(id);
  if (!scope.isCurrent()) co_return;
  std::string next = final ? "failed" : "pending";
  co_await localDb.area<LocalSyncQueue>().updateSyncStatus(id, std::move(next));
}

async::Task<void> SyncService::afterLocalSyncSuccess(json row, ApiResponse answer) {
  const auto entityId = row.find("entity_id");
  std::string method = LocalDbService::toText(row["action"], "POST");
  for (char& c : method) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The pass checked its business just before: the follow-up stays bound to that one.
  const BusinessScope scope = BusinessScope::capture();
  AcceptedWrite write{.entityType = LocalDbService::toText(row["entity_type"]),
                      .method = std::move(method),
                      .entityId = entityId == row.end() || entityId->is_null() ? std::nullopt
                                                                                : std::optional(LocalDbService::textForm(*entityId)),
                      .data = row["data"],
                      .answer = std::move(answer),
                      .rowId = rowId(row),
                      .path = LocalDbService::toText(row["path"]),
                      .isCurrent = [scope] { return scope.isCurrent(); }};
  co_await runReplayHandler(std::move(write));
}
