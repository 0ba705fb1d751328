#pragma once
// The server access fixture with a signed-in business, the device online and the real sync service, whose
// downloads and follow-ups write into a real local database file.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/services/sync_service.hpp"
#include "services/services_fixture.hpp"
#include "services/sync_teardown.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/sync/local_sync_queue.hpp"

class PullTest : public ServicesTest {
 protected:
  PullTest() {
    signIn();
    loop.await(LocalDbService::instance().configureForTenant("acme"));
    http->on(net::Method::get, RealtimeService::kPath).replyStream();
    // The catalogue look-ups download with every pass.
    http->on(net::Method::get, "/api/products/categories/").reply(200, nlohmann::json::array());
    http->on(net::Method::get, "/api/products/units/").reply(200, nlohmann::json::array());
    SyncService::reset();
    connectivity().markReachable();
    loop.runUntilIdle();
  }
  ~PullTest() override { endSyncing(loop); }

  // The stored user with these granted codenames.
  void grant(nlohmann::json permissions) {
    loop.await(StorageService::saveUser(nlohmann::json{{"id", 1}, {"permissions", std::move(permissions)}}));
  }
  static nlohmann::json page(nlohmann::json rows, std::optional<int> count = std::nullopt) {
    nlohmann::json body{{"results", rows}, {"next", nullptr}};
    body["count"] = count ? *count : static_cast<int>(rows.size());
    return body;
  }
  void pull() { loop.await(SyncService::instance().syncDataFromServer(true)); }
  void push() { loop.await(SyncService::instance().syncPendingActions()); }
  LocalDbService& localDb() { return LocalDbService::instance(); }
  std::vector<std::string> problems() const { return SyncService::instance().pullProblems(); }

  // Queues a sync-queue row as a repository does.
  void queue(std::string id, std::string action, std::string path, nlohmann::json data, std::string entityType,
             std::optional<std::string> entityId = std::nullopt) {
    nlohmann::json row{{"id", id}, {"action", action}, {"path", path}, {"data", data}, {"entity_type", entityType}};
    if (entityId) row["entity_id"] = *entityId;
    loop.await(localDb().area<LocalSyncQueue>().addToSyncQueue(std::move(row)));
  }
  std::optional<nlohmann::json> queued(const std::string& id) {
    auto rows = loop.await(localDb().area<LocalSyncQueue>().getPendingSyncItems());
    for (auto& failed : loop.await(localDb().area<LocalSyncQueue>().getFailedSyncItems())) rows.push_back(std::move(failed));
    for (auto& row : rows) {
      if (row["id"] == id) return row;
    }
    return std::nullopt;
  }
  std::vector<std::int64_t> productIds() {
    std::vector<std::int64_t> ids;
    for (const auto& product : loop.await(localDb().area<LocalCatalogue>().getProductModels(false))) ids.push_back(product["id"].get<std::int64_t>());
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  std::optional<std::string> query(const net::FakeTransport::SentRequest& request, const std::string& name) const {
    for (const auto& [key, value] : request.query) {
      if (key == name) return value.value_or("");
    }
    return std::nullopt;
  }
};
