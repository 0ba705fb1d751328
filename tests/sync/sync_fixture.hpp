#pragma once
// The server access fixture with a signed-in business, the device online, an open event stream, and a
// sync service whose download body, follow-ups and stock re-reads are recorded instead of run.

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/database/daos/sync_dao.hpp"
#include "data/services/sync_service.hpp"
#include "services/services_fixture.hpp"
#include "services/sync_teardown.hpp"
#include "data/local/sync/local_sync_queue.hpp"

class ProbedSync : public SyncService {
 public:
  using SyncService::notePullProblem;

  // "pull" for every started download body, beside what the test adds.
  std::vector<std::string>* log = nullptr;
  std::function<async::Task<void>(std::uint64_t)> onPull;
  int pulls = 0;
  std::vector<nlohmann::json> followUps;
  std::vector<std::vector<std::int64_t>> stockRefreshes;

 protected:
  async::Task<void> pullDatasets(std::uint64_t generation) override {
    ++pulls;
    if (log) log->push_back("pull");
    if (onPull) co_await async::invokeKeepingAlive(onPull, generation);
  }
  async::Task<void> afterLocalSyncSuccess(nlohmann::json row, ApiResponse) override {
    followUps.push_back(std::move(row));
    co_return;
  }
  async::Task<void> refreshStockLines(std::vector<std::int64_t> ids, std::uint64_t) override {
    stockRefreshes.push_back(std::move(ids));
    co_return;
  }
};

class SyncTest : public ServicesTest {
 protected:
  SyncTest() {
    signIn();
    loop.await(LocalDbService::instance().configureForTenant("acme"));  // the business's own file, as a session opens it
    http->on(net::Method::get, RealtimeService::kPath).replyStream();
    sync = std::make_shared<ProbedSync>();
    SyncService::reset(sync);
    connectivity().markReachable();
    loop.runUntilIdle();
  }
  ~SyncTest() override {
    sync->stopSync();
    // A pass still waiting for a scripted answer or for the database ends before the service goes.
    const auto idle = [this] { return !sync->pushRunning() && !sync->pullRunning(); };
    if (!loop.runUntil(idle, std::chrono::seconds(2))) {
      loop.advance(std::chrono::hours(1));
      loop.runUntil(idle);
    }
    endSyncing(loop);
  }

  OfflineStoreService& offline() { return OfflineStoreService::instance(); }
  LocalDbService& localDb() { return LocalDbService::instance(); }

  std::string enqueue(std::string method, std::string path, nlohmann::json data, std::string entityType = "unit",
                      std::optional<std::string> entityId = std::nullopt, std::optional<std::string> key = std::nullopt) {
    OfflineStoreService::Request request{.method = std::move(method),
                                         .path = std::move(path),
                                         .entityType = std::move(entityType),
                                         .entityId = std::move(entityId),
                                         .operation = "create",
                                         .data = std::move(data),
                                         .idempotencyKey = std::move(key)};
    return loop.await(offline().enqueueRequest(std::move(request)));
  }
  OfflineMutation mutation(const std::string& id) {
    for (auto& m : loop.await(offline().getOutbox(true))) {
      if (m.id == id) return m;
    }
    ADD_FAILURE() << "no mutation " << id;
    return {};
  }

  // Queues a sync-queue row created `secondsAgo` seconds before now.
  void queue(nlohmann::json row, int secondsAgo = 0) {
    const std::string id = row["id"];
    loop.await(localDb().area<LocalSyncQueue>().addToSyncQueue(std::move(row)));
    const auto at = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count() -
                    secondsAgo;
    std::vector<sql::SqlValue> arguments{sql::SqlValue(std::int64_t{at}), sql::SqlValue(id)};
    loop.await(localDb().database().customStatement("UPDATE sync_queue SET created_at = ? WHERE id = ?", std::move(arguments)));
  }
  // The row as the queue holds it, or none once it left the queue.
  std::optional<nlohmann::json> row(const std::string& id) {
    auto rows = loop.await(localDb().area<LocalSyncQueue>().getPendingSyncItems());
    for (auto& failed : loop.await(localDb().area<LocalSyncQueue>().getFailedSyncItems())) rows.push_back(std::move(failed));
    for (auto& r : rows) {
      if (r["id"] == id) return r;
    }
    return std::nullopt;
  }
  std::optional<SyncItemError> recordedError(const std::string& id) {
    auto errors = loop.await(localDb().area<LocalSyncQueue>().getSyncErrors());
    auto found = errors.find(id);
    return found == errors.end() ? std::nullopt : std::optional(found->second);
  }

  void push() { loop.await(sync->syncPendingActions()); }

  // "METHOD path" of every request but the event stream's.
  std::vector<std::string> sent() const {
    std::vector<std::string> lines;
    for (const auto& request : http->requests()) {
      if (request.path == RealtimeService::kPath) continue;
      lines.push_back(std::string(net::methodName(request.request.method)) + " " + request.path);
    }
    return lines;
  }
  std::vector<net::FakeTransport::SentRequest> sentTo(const std::string& path) const { return http->requestsTo(path); }

  std::shared_ptr<ProbedSync> sync;
};
