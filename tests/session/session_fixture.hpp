#pragma once
// The server access fixture with a provider container, a recording sync service and helpers that store
// a session on the fake keyring.

#include <string>
#include <vector>

#include "providers/auth_provider.hpp"
#include "data/services/sync_service.hpp"
#include "services/services_fixture.hpp"
#include "state/provider.hpp"

// Records the calls the session makes of synchronisation, in order.
class RecordingSync : public SyncService {
 public:
  void startSync() override { calls.push_back("start"); }
  void stopSync() override { calls.push_back("stop"); }
  async::Task<void> syncPendingActions() override {
    calls.push_back("push");
    co_return;
  }
  async::Task<void> syncDataFromServer(bool force) override {
    calls.push_back(force ? "pull forced" : "pull");
    co_return;
  }
  std::vector<std::string> calls;
};

inline nlohmann::json userJson(std::int64_t id = 7, bool platformAdmin = false) {
  return {{"id", id}, {"email", "ann@example.com"}, {"name", "Ann Banda"}, {"is_superuser", platformAdmin}};
}

inline nlohmann::json tenantJson(std::int64_t id, const std::string& schema, const std::string& vertical = "retail") {
  return {{"id", id}, {"name", schema + " ltd"}, {"schema_name", schema}, {"primary_vertical_key", vertical}};
}

inline nlohmann::json permissionsJson(std::vector<std::string> codenames, bool superuser = false) {
  return {{"is_staff", true}, {"is_superuser", superuser}, {"permissions", codenames}};
}

class SessionTest : public ServicesTest {
 protected:
  SessionTest() {
    sync = std::make_shared<RecordingSync>();
    SyncService::reset(sync);
  }
  ~SessionTest() override {
    // A sign-out still running finishes before the services go.
    if (container->exists(authProvider)) loop.runUntil([this] { return !session().isSigningOut; });
    // Reads still owed a result resume while the providers that asked for them are alive.
    settleOwedWork(loop);
    container.reset();
    loop.runUntilIdle();
    SyncService::reset();
  }

  void storeSession(const nlohmann::json& user, std::optional<nlohmann::json> tenant = std::nullopt) {
    keyring.entries["auth_token"] = "access-1";
    keyring.entries["refresh_token"] = "refresh-1";
    keyring.entries["user_data"] = user.dump();
    if (tenant) {
      keyring.entries["current_tenant"] = tenant->dump();
      keyring.entries["tenant_schema"] = (*tenant)["schema_name"].get<std::string>();
    }
  }

  // The session holder; on first use it is created and restores the stored session, as at start-up, and
  // its start settles.
  AuthNotifier& auth() {
    const bool created = !container->exists(authProvider);
    auto& notifier = container->read(authProvider.notifier());
    if (created) loop.await(notifier.loadStoredAuth());
    loop.runUntilIdle();
    return notifier;
  }
  const AuthState& session() { return container->read(authProvider); }
  std::int64_t epoch() { return container->read(tenantEpochProvider); }

  std::shared_ptr<RecordingSync> sync;
  std::unique_ptr<state::Container> container = std::make_unique<state::Container>();
};
