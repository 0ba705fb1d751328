/*
 * Reads the ids carried by an accepted write and replaces a record's temporary id once the server
 * has given it a real one. entityIdOf yields the id the write was queued under, and serverEntityId
 * the one in the body that answerBody unpacks. rewriteTemporaryId takes such a pair, records it in
 * the id map first, then moves the local copy, and after that goes through the outbox, the sync
 * queue and the recorded orders.
 */
#include "data/services/sync_followups.hpp"

#include <cctype>

#include "async/log.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/offline_docs.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/sync_pull.hpp"

namespace replay {

using json = nlohmann::json;

std::optional<std::int64_t> entityIdOf(const AcceptedWrite& write) {
  if (!write.entityId) return std::nullopt;
  const std::string& text = *write.entityId;
  // Padded text such as " 12" is refused, not trimmed, so only an exact id is read.
  if (trimView(text) != text) return std::nullopt;
  return json_value::integer(json(text));
}

std::optional<std::int64_t> serverEntityId(const json& body) {
  const auto idOf = [](const json& value) -> std::optional<std::int64_t> {
    if (!value.is_object()) return std::nullopt;
    const auto id = value.find("id");
    if (id == value.end() || id->is_null()) return std::nullopt;
    if (id->is_number_integer()) return id->get<std::int64_t>();
    const std::string text = LocalDbService::textForm(*id);
    if (trimView(text) != text) return std::nullopt;
    return json_value::integer(json(text));
  };
  if (!body.is_object()) return std::nullopt;
  // The body's own id wins; a null or unreadable one falls through to the wrappers. {"id": null,
  // "data": {"id": 41}} gives 41.
  if (auto id = idOf(body)) return id;
  for (const char* key : {"data", "result", "prescription", "order", "record"}) {
    const auto nested = body.find(key);
    if (nested == body.end()) continue;
    if (auto id = idOf(*nested)) return id;
  }
  return std::nullopt;
}

json answerBody(const AcceptedWrite& write) { return json::parse(write.answer.data.dump()); }

std::string upperMethod(const std::string& method) {
  std::string upper = method.empty() ? std::string("POST") : method;
  // toupper is undefined for negative values, which a plain char may hold, hence the unsigned
  // cast.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

bool mayWrite(const AcceptedWrite& write) { return !write.isCurrent || write.isCurrent(); }

async::Task<void> rewriteTemporaryId(std::int64_t temporaryId, std::int64_t serverId) {
  // The map entry comes before the rewrites, so if one of them throws, the pair is already
  // recorded.
  co_await OfflineIds::remember(temporaryId, serverId);
  // The record's local copy follows at once. A move that fails is made by the next read of the copies,
  // which follows the id map too: it does not hold the accepted write back.
  try {
    co_await OfflineDocs::instance().moveToServerId(temporaryId, serverId);
  } catch (const std::exception& error) {
    async::logWarning("The local copy of record {} could not move to its server id {}: {}", temporaryId, serverId, error.what());
  }
  const std::string temporary = std::to_string(temporaryId);
  const std::string server = std::to_string(serverId);
  auto& offline = OfflineStoreService::instance();
  auto mutations = co_await offline.getPendingOutbox();
  for (auto& failed : co_await offline.getFailedOutbox()) mutations.push_back(std::move(failed));
  for (const auto& other : mutations) {
    // With a slash on both sides, temporary id -5 changes /orders/-5/pay/ but leaves
    // /orders/-51/pay/ alone.
    const std::string path = replaceAll(other.path, "/" + temporary + "/", "/" + server + "/");
    const json data = LocalDbService::replaceTemporaryIdInJson(other.data, temporary, serverId);
    std::optional<json> query;
    if (other.queryParameters) query = LocalDbService::replaceTemporaryIdInJson(*other.queryParameters, temporary, serverId);
    std::optional<std::string> entityId = other.entityId;
    if (entityId == temporary) entityId = server;
    // Mutations that do not mention the temporary id are not written back.
    if (path == other.path && data == other.data && query == other.queryParameters && entityId == other.entityId) continue;
    OfflineMutation rewritten = other.copyWith({.path = path, .queryParameters = query, .data = data, .entityId = entityId});
    co_await offline.updateMutation(std::move(rewritten));
  }
  auto& localDb = LocalDbService::instance();
  co_await localDb.area<LocalSyncQueue>().rewritePendingSyncEntityReferences(serverId, temporary);
  co_await localDb.area<LocalSalesDocuments>().rewriteOfflineOrderReferences(serverId, temporary);
}

}  // namespace replay
