// The sync service's operations on queued writes as the user sees them: listing both queues as issues,
// and retrying or discarding one.
#include <algorithm>
#include <set>

#include "core/utils/json_fields.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/local/local_rows.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/local_time.hpp"
#include "async/log.hpp"
#include "data/services/sync_registry.hpp"
#include "data/services/sync_service.hpp"

namespace {

using json = nlohmann::json;

std::string rowText(const json& row, const char* key, std::string_view fallback = {}) {
  return LocalDbService::toText(jsonMember(row, key), fallback);
}

// A queued sale's local order id: the entity id when it is a whole number.
std::optional<std::int64_t> saleOrderId(const std::optional<std::string>& entityId) {
  if (!entityId) return std::nullopt;
  return json_value::integer(json(*entityId));
}

// Turns one sync queue row into the form shared with outbox issues. Missing columns get defaults:
// POST as action, pending as status, no attempts. `id` is the row's id as text and also the key
// into `refusals`; callers that need no reason pass an empty map.
SyncIssue issueFromQueueRow(const json& row, const std::string& id, const std::map<std::string, SyncItemError>& refusals) {
  SyncIssue issue;
  issue.id = id;
  issue.source = SyncQueueSource::local;
  issue.entityType = rowText(row, "entity_type");
  if (const json& entityId = jsonMember(row, "entity_id"); !entityId.is_null()) issue.entityId = LocalDbService::textForm(entityId);
  issue.action = rowText(row, "action", "POST");
  issue.path = rowText(row, "path");
  issue.data = jsonMember(row, "data");
  const json& created = jsonMember(row, "created_at");
  // A missing or unreadable creation time becomes the present moment, which puts the row among the
  // newest of its group in the sorted list.
  issue.createdAt = (created.is_null() ? std::nullopt : parseIsoTimestamp(LocalDbService::textForm(created))).value_or(wallClockNow());
  issue.attempts = LocalDbService::toInt(jsonMember(row, "retry_count")).value_or(0);
  issue.status = rowText(row, "status", "pending");
  if (const auto refusal = refusals.find(id); refusal != refusals.end()) {
    issue.reason = refusal->second.error;
    issue.httpStatus = refusal->second.httpStatus;
  }
  return issue;
}

}  // namespace

// Reads the recorded refusals once, then builds issues from the outbox and the sync queue and
// sorts them together. Refusals are keyed by item id, so the same map serves both queues.
async::Task<std::vector<SyncIssue>> SyncService::listSyncIssues() {
  auto& local = LocalDbService::instance();
  const std::map<std::string, SyncItemError> refusals = co_await local.area<LocalSyncQueue>().getSyncErrors();
  std::vector<SyncIssue> issues;

  for (const auto& mutation : co_await OfflineStoreService::instance().getOutbox()) {
    if (mutation.status == OfflineMutationStatus::synced) continue;
    SyncIssue issue{.id = mutation.id,
                    .source = SyncQueueSource::outbox,
                    .entityType = mutation.entityType,
                    .entityId = mutation.entityId,
                    .action = mutation.method,
                    .path = mutation.path,
                    .data = mutation.data,
                    .createdAt = mutation.createdAt,
                    .attempts = mutation.retryCount,
                    .status = std::string(offlineMutationStatusName(mutation.status))};
    const auto refusal = refusals.find(mutation.id);
    // The mutation's own last error is preferred, while the HTTP status can come only from the
    // recorded refusal, so the two may stem from different records.
    if (mutation.lastError && !mutation.lastError->empty()) issue.reason = *mutation.lastError;
    else if (refusal != refusals.end()) issue.reason = refusal->second.error;
    if (refusal != refusals.end()) issue.httpStatus = refusal->second.httpStatus;
    issues.push_back(std::move(issue));
  }

  // Failed rows first, so that a row both failed and waiting is listed as failed.
  std::vector<json> rows = co_await local.area<LocalSyncQueue>().getFailedSyncItems();
  for (auto& row : co_await local.area<LocalSyncQueue>().getPendingSyncItems()) rows.push_back(std::move(row));
  std::set<std::string> seen;
  for (const auto& row : rows) {
    const json& idValue = jsonMember(row, "id");
    if (idValue.is_null()) continue;
    const std::string id = LocalDbService::textForm(idValue);
    // insert reports false for an id already taken, so the first row wins, which is the failed one
    // when both lists hold it.
    if (id.empty() || !seen.insert(id).second) continue;
    issues.push_back(issueFromQueueRow(row, id, refusals));
  }

  // Failed issues come first, and inside each group the newest. With equal times the stable sort
  // keeps outbox entries ahead of sync queue rows, as they were added.
  std::stable_sort(issues.begin(), issues.end(), [](const SyncIssue& a, const SyncIssue& b) {
    if (a.isFailed() != b.isFailed()) return a.isFailed();
    return a.createdAt > b.createdAt;
  });
  co_return issues;
}

// Resets the item in the queue it came from, then pushes at once when there is a connection.
// Offline, it ends after the snapshot, and the reset item waits for a later push pass.
async::Task<void> SyncService::retryIssue(SyncIssue issue) {
  if (issue.source == SyncQueueSource::outbox) co_await OfflineStoreService::instance().resetMutation(issue.id);
  else co_await LocalDbService::instance().area<LocalSyncQueue>().resetSyncItem(issue.id);
  // The recorded refusal stays: the item shows its last reason until the next attempt ends.
  auto& connectivity = ConnectivityService::instance();
  co_await refreshSnapshot(connectivity.isConnected());
  if (connectivity.isConnected()) co_await syncPendingActions();
}

// Removes the write from its queue before undoing its local effects. A sale from the sync queue
// also has its recorded order discarded. The change notice goes out last, so states reload after
// the handlers have finished.
async::Task<void> SyncService::discardIssue(SyncIssue issue) {
  auto& local = LocalDbService::instance();
  if (issue.source == SyncQueueSource::outbox) {
    co_await OfflineStoreService::instance().removeMutation(issue.id);
  } else {
    co_await local.area<LocalSyncQueue>().removeFromSyncQueue(issue.id);
    // The stock the sale took stays taken.
    if (issue.isSale()) co_await local.area<LocalSalesDocuments>().discardOfflineSale(saleOrderId(issue.entityId), issue.id);
  }
  co_await local.area<LocalSyncQueue>().clearSyncError(issue.id);
  // Built from the issue passed in, because the stored write has already been removed.
  std::vector<DiscardedWrite> discarded{DiscardedWrite{.entityType = issue.entityType,
                                                       .entityId = issue.entityId,
                                                       .data = issue.data,
                                                       .rowId = issue.id,
                                                       .path = issue.path}};
  co_await runDiscardHandlers(std::move(discarded));
  co_await refreshSnapshot(ConnectivityService::instance().isConnected());
  notifyDataChanged("*");
}

// Collects what runDiscardHandlers needs from the failed writes of both queues. It reads them from
// the stores, so it has to run while they are still there.
async::Task<std::vector<DiscardedWrite>> SyncService::failedWrites() {
  std::vector<DiscardedWrite> writes;
  const auto& registry = SyncRegistry::instance();
  for (const auto& mutation : co_await OfflineStoreService::instance().getFailedOutbox()) {
    // Types with no discard handler would be skipped by runDiscardHandlers anyway, so they are
    // left out.
    if (!registry.discardHandler(mutation.entityType)) continue;
    writes.push_back({.entityType = mutation.entityType, .entityId = mutation.entityId, .data = mutation.data,
                      .rowId = mutation.id, .path = mutation.path});
  }
  for (const auto& row : co_await LocalDbService::instance().area<LocalSyncQueue>().getFailedSyncItems()) {
    const json& idValue = jsonMember(row, "id");
    if (idValue.is_null()) continue;
    SyncIssue issue = issueFromQueueRow(row, LocalDbService::textForm(idValue), {});
    if (!registry.discardHandler(issue.entityType)) continue;
    writes.push_back({.entityType = std::move(issue.entityType), .entityId = std::move(issue.entityId),
                      .data = std::move(issue.data), .rowId = std::move(issue.id), .path = std::move(issue.path)});
  }
  co_return writes;
}

async::Task<void> SyncService::runDiscardHandlers(std::vector<DiscardedWrite> writes) {
  for (auto& write : writes) {
    const auto handler = SyncRegistry::instance().discardHandler(write.entityType);
    if (!handler) continue;
    // Kept for the warning, as `write` is moved into the handler below and may be empty by then.
    const std::string type = write.entityType;
    // Each handler fails on its own: the error is logged and the remaining writes still get their
    // turn.
    try {
      co_await (*handler)(std::move(write));
    } catch (...) {
      async::logWarning("Taking back a discarded {} write failed: {}", type, async::describe(std::current_exception()));
    }
  }
}

// Discards the recorded order of each failed sale in the sync queue and returns how many were
// handled. The queue rows themselves are not removed here.
async::Task<std::size_t> SyncService::discardFailedOfflineSales() {
  auto& local = LocalDbService::instance();
  std::size_t discarded = 0;
  for (const auto& row : co_await local.area<LocalSyncQueue>().getFailedSyncItems()) {
    const json& idValue = jsonMember(row, "id");
    if (idValue.is_null()) continue;
    const std::string id = LocalDbService::textForm(idValue);
    const SyncIssue issue = issueFromQueueRow(row, id, {});
    if (id.empty() || !issue.isSale()) continue;
    // The row id goes along with the order id, which is empty when the entity id is missing or not
    // a whole number.
    co_await local.area<LocalSalesDocuments>().discardOfflineSale(saleOrderId(issue.entityId), id);
    ++discarded;
  }
  co_return discarded;
}
