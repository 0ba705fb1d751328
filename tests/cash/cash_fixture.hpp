/*
 * Prepares the tenant acme for each test: the constructor signs in, loads the schema, points the
 * local database at the tenant and only then marks the server reachable. Tests drive the
 * repository member, script the answers it gets and compare what the local database holds
 * afterwards. The json builders supply whole rows, so a test states only the values it cares
 * about.
 */
#pragma once
// A signed-in business with its real local database file and a scripted server, for the cash-session
// repository and its state holders.

#include <nlohmann/json.hpp>

#include "data/repositories/pos_session_repository.hpp"
#include "data/services/sync_service.hpp"
#include "services/services_fixture.hpp"
#include "data/local/sessions/local_sessions.hpp"

class CashTest : public ServicesTest {
 protected:
  using json = nlohmann::json;

  CashTest() {
    signIn("acme");
    loop.await(api().loadTenantSchema());
    loop.await(LocalDbService::instance().configureForTenant("acme"));
    SyncService::reset();
    POSSessionRepository::resetCurrentUserSessionEndpointMark();
    online();
  }
  // Owed work is settled and the databases are drained while the sync service still exists; the
  // last run of the loop takes what the reset leaves. The repository outlives this body.
  ~CashTest() override {
    settleOwedWork(loop);
    drainDatabases(loop);
    SyncService::reset();
    loop.runUntilIdle();
  }

  void online() { connectivity().markReachable(); }
  void offline() { connectivity().markOffline(); }
  LocalDbService& local() { return LocalDbService::instance(); }

  static json session(std::int64_t id, json extra = json::object()) {
    json value{{"id", id},          {"session_number", "S-" + std::to_string(id)},
               {"register", 3},     {"register_name", "Front"},
               {"opened_by", 5},    {"opened_by_name", "Ann"},
               {"status", "open"},  {"opened_at", "2024-05-01T08:00:00Z"},
               {"opening_cash", 100}, {"total_sales", 50},
               {"order_count", 2}};
    // Keys in extra replace the defaults one by one: {"status": "closed"} changes the status and
    // keeps the opening cash of 100.
    value.update(extra);
    return value;
  }
  void store(const json& value) { loop.await(local().area<LocalSessions>().upsertSessionModel(value)); }
  std::string storedStatus(std::int64_t id) {
    auto stored = loop.await(local().area<LocalSessions>().getSessionById(id));
    return stored ? (*stored)["status"].get<std::string>() : "(none)";
  }
  static json order(std::int64_t id, std::int64_t sessionId, double total, const char* method = "cash") {
    return json{{"id", id},         {"order_number", "ORD-" + std::to_string(id)}, {"status", "completed"},
                {"payment_status", "paid"}, {"payment_method", method},           {"total", total},
                {"tax", 1.0},       {"discount", 0.0},                            {"session_id", sessionId},
                {"created_at", "2024-05-01T10:00:00"}, {"items", json::array()}};
  }
  std::size_t reads(const std::string& path) const { return http->requestsTo(path).size(); }

  POSSessionRepository repository;
};
