// The industry modules' offline writes against the loopback server, kind by kind: a write and its local
// document are kept as one. The local store failing between the queued write and its document (a full disk
// on the document), the program ending between the two commits, the server refusing the write, and the
// write queued and then accepted each leave one record on the server or none, the same on the device, and
// the status a user expects.

#include <gtest/gtest.h>

#include <functional>

#include <nlohmann/json.hpp>

#include "contracts/offline_writes_fixture.hpp"
#include "data/repositories/modules/agri_repository.hpp"
#include "data/repositories/modules/hospitality_repository.hpp"
#include "data/repositories/modules/restaurant_service_repository.hpp"

namespace {

using json = nlohmann::json;

struct WriteKind {
  const char* name;
  std::string entityType;
  std::string path;  // where the write goes on the server
  std::function<async::Task<void>()> write;
  // What the device shows of the record while its write waits.
  std::function<async::Task<std::string>()> shown;
  std::string waitingStatus;
};

class OfflineWriteKindsTest : public contract::OfflineWritesTest {
 protected:
  OfflineWriteKindsTest() {
    answer("GET", "/api/verticals/restaurant/settings/", 200, {{"service_charge_percent", 0}});
    answer("POST", "/api/verticals/restaurant/checks/", 201, {{"id", 77}, {"status", "open"}, {"check_type", "takeaway"}});
    answer("POST", "/api/orders/orders/", 201, {{"id", 500}});
    answer("POST", "/api/verticals/restaurant/kitchen-orders/5/advance/", 200, {{"id", 5}, {"status", "ready"}});
    answer("POST", "/api/verticals/hospitality/rooms/3/status/", 200, {{"id", 3}, {"status", "clean"}});
    answer("POST", "/api/verticals/hospitality/stays/9/check-in/", 200, {{"id", 9}, {"status", "checked_in"}});
    answer("POST", "/api/verticals/agribusiness/harvests/", 201, {{"id", 31}, {"crop", "Maize"}});
  }

  std::vector<WriteKind> kinds() {
    std::vector<WriteKind> all;
    all.push_back({"open a check", "restaurant_check", "/api/verticals/restaurant/checks/",
                   [this]() -> async::Task<void> {
                     RestaurantServiceRepository::OpenCheckOptions options{.label = "Ann"};
                     co_await service.openCheck("takeaway", options);
                   },
                   [this]() -> async::Task<std::string> {
                     const auto checks = co_await service.openChecks();
                     co_return checks.size() == 1 ? checks[0].statusDisplay : std::to_string(checks.size()) + " checks";
                   },
                   "Open"});
    all.push_back({"pay a check", "restaurant_check", "/api/orders/orders/",
                   [this]() -> async::Task<void> {
                     const ServiceCheck check = ServiceCheck::fromJson(
                         {{"id", 70}, {"number", "C-70"}, {"check_type", "takeaway"}, {"status", "billed"}, {"items", json::array()}});
                     RestaurantServiceRepository::Payment cash{.method = "cash", .amount = 5, .sessionId = 2};
                     co_await service.pay(check, cash);
                   },
                   [this]() -> async::Task<std::string> { co_return (co_await service.check(70)).statusDisplay; },
                   "Paid (waiting to sync)"});
    all.push_back({"move a kitchen ticket on", "kitchen_ticket", "/api/verticals/restaurant/kitchen-orders/5/advance/",
                   [this]() -> async::Task<void> { co_await service.bumpTicket(5, std::string("ready")); },
                   []() -> async::Task<std::string> {
                     const auto document = co_await OfflineDocs::instance().read("kitchen_ticket", 5);
                     co_return document ? document->value("status", "?") : "none";
                   },
                   "ready"});
    all.push_back({"change a room's status", "hotel_room", "/api/verticals/hospitality/rooms/3/status/",
                   [this]() -> async::Task<void> { co_await hotel.setRoomStatus(3, "clean", std::nullopt); },
                   []() -> async::Task<std::string> {
                     const auto document = co_await OfflineDocs::instance().read("hotel_room", 3);
                     co_return document ? document->value("status", "?") : "none";
                   },
                   "clean"});
    all.push_back({"check a guest in", "hotel_stay", "/api/verticals/hospitality/stays/9/check-in/",
                   [this]() -> async::Task<void> {
                     co_await hotel.checkIn(9, false, "passport", "P1", 3, std::string("101"), std::string("stay-9-in"));
                   },
                   [this]() -> async::Task<std::string> { co_return (co_await hotel.stay(9)).statusDisplay; },
                   "In house (waiting to sync)"});
    all.push_back({"record a harvest", "farm:harvests", "/api/verticals/agribusiness/harvests/",
                   [this]() -> async::Task<void> {
                     json body{{"crop", "Maize"}};
                     json shown{{"field_name", "North"}};
                     co_await farm.create("harvests", std::move(body), std::move(shown));
                   },
                   [this]() -> async::Task<std::string> {
                     const AgriPage page = co_await farm.page("harvests", json::object());
                     co_return page.rows.size() == 1 && page.rows[0].value("_pending", false) ? "waiting"
                                                                                            : std::to_string(page.rows.size()) + " rows";
                   },
                   "waiting"});
    return all;
  }

  std::int64_t storedDocuments(const std::string& entityType) {
    std::vector<sql::SqlValue> type{entityType};
    const auto rows = loop.await(LocalDbService::instance().database().customSelect(
        "SELECT COUNT(*) AS n FROM offline_documents WHERE entity_type = ?", std::move(type)));
    return rows.at(0)["n"].asInteger();
  }
  std::size_t received(const std::string& path) {
    std::size_t count = 0;
    for (const auto& request : server.requests()) count += request.method != "GET" && request.path == path;
    return count;
  }
  void fullDiskOnDocuments(bool full) {
    const char* sql = full ? "CREATE TRIGGER full_disk_insert BEFORE INSERT ON offline_documents BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;"
                             "CREATE TRIGGER full_disk_update BEFORE UPDATE ON offline_documents BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;"
                           : "DROP TRIGGER full_disk_insert; DROP TRIGGER full_disk_update;";
    loop.await(LocalDbService::instance().database().run([sql](sql::Connection& c) { c.executeScript(sql); }));
  }

  RestaurantServiceRepository service;
  HospitalityRepository hotel;
  AgriRepository farm;
};

TEST_F(OfflineWriteKindsTest, TheStoreFailingBetweenTheQueuedWriteAndItsDocumentLeavesNeither) {
  for (const auto& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    setOffline(true);
    fullDiskOnDocuments(true);
    EXPECT_NE(failureOf(kind.write()), "(no failure)");
    EXPECT_TRUE(waiting().empty());
    fullDiskOnDocuments(false);
    EXPECT_EQ(storedDocuments(kind.entityType), 0);
    setOffline(false);
    push();
    EXPECT_EQ(received(kind.path), 0u);
  }
}

TEST_F(OfflineWriteKindsTest, AWriteTheServerRefusesIsNeitherQueuedNorKept) {
  for (const auto& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    answer("POST", kind.path, 400, {{"detail", "Not allowed."}});
    EXPECT_NE(failureOf(kind.write()), "(no failure)");
    EXPECT_TRUE(waiting().empty());
    EXPECT_EQ(storedDocuments(kind.entityType), 0);
    EXPECT_EQ(received(kind.path), 1u);
  }
}

TEST_F(OfflineWriteKindsTest, AQueuedWriteShowsAsWaitingWithItsDocumentAndReachesTheServerOnce) {
  for (const auto& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    setOffline(true);
    loop.await(kind.write());
    ASSERT_EQ(waiting().size(), 1u);
    EXPECT_EQ(storedDocuments(kind.entityType), 1);
    EXPECT_EQ(loop.await(kind.shown()), kind.waitingStatus);
    setOffline(false);
    push();
    EXPECT_TRUE(waiting().empty());
    EXPECT_EQ(received(kind.path), 1u);
    // Accepted: the device's copy gives way to the server's record.
    loop.await(OfflineDocs::instance().all(kind.entityType));
    EXPECT_EQ(storedDocuments(kind.entityType), 0);
  }
}

// The program ended after the outbox took a create and before the local store committed its document (two
// files, two commits): the next run's first list of the type takes the write back, so the record is
// neither shown nor sent, and the user, who never saw it saved, makes it once.
TEST_F(OfflineWriteKindsTest, ACreateWhoseDocumentNeverCommittedIsTakenBackInTheNextRun) {
  struct Create {
    const char* name;
    std::string entityType;
    std::string path;
    std::function<async::Task<std::size_t>()> listed;
  };
  const std::vector<Create> creates{
      {"a check", "restaurant_check", "/api/verticals/restaurant/checks/",
       [this]() -> async::Task<std::size_t> { co_return (co_await service.openChecks()).size(); }},
      {"a harvest", "farm:harvests", "/api/verticals/agribusiness/harvests/",
       [this]() -> async::Task<std::size_t> { co_return (co_await farm.page("harvests", json::object())).rows.size(); }},
  };
  setOffline(true);
  for (const auto& create : creates) {
    SCOPED_TRACE(create.name);
    OfflineStoreService::Request left{.method = "POST", .path = create.path, .entityType = create.entityType,
                                      .entityId = "-1700000000000001", .operation = "create", .data = {{"label", "Ann"}},
                                      .idempotencyKey = "w-left"};
    loop.await(OfflineStoreService::instance().enqueueRequest(std::move(left)));
    OfflineDocs::reset();  // the next run
    // Out of reach with nothing saved, the list itself fails as it did; the write is taken back either way.
    (void)failureOf(create.listed());
    EXPECT_TRUE(waiting().empty());
    EXPECT_EQ(storedDocuments(create.entityType), 0);
  }
  setOffline(false);
  push();
  for (const auto& create : creates) EXPECT_EQ(received(create.path), 0u) << create.name;
}

// A check opened offline whose create is accepted while a later write of it still waits: its copy, its
// waiting write and the list move to the server's id together, and the list shows the check once.
TEST_F(OfflineWriteKindsTest, ACreateAcceptedWithLaterWritesWaitingMovesToTheServerIdOnce) {
  answer("GET", "/api/verticals/restaurant/checks/", 200,
         json::array({{{"id", 77}, {"number", "C-77"}, {"status", "open"}, {"check_type", "takeaway"}}}));
  answer("POST", "/api/verticals/restaurant/checks/77/bill/", 503, {{"detail", "Busy"}});
  setOffline(true);
  RestaurantServiceRepository::OpenCheckOptions options{.label = "Ann"};
  const ServiceCheck opened = loop.await(service.openCheck("takeaway", options));
  loop.await(service.bill(opened.id));
  ASSERT_EQ(waiting().size(), 2u);

  setOffline(false);
  push();
  const auto left = waiting();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].entityId, "77");
  EXPECT_EQ(left[0].path, "/api/verticals/restaurant/checks/77/bill/");
  const auto checks = loop.await(service.openChecks());
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].id, 77);
  EXPECT_EQ(checks[0].status, "billed");  // this device's waiting change, over the server's row
  EXPECT_EQ(loop.await(service.check(opened.id)).id, 77);  // a screen still holding the temporary id
  std::vector<sql::SqlValue> none;
  const auto ids = loop.await(LocalDbService::instance().database().customSelect("SELECT id FROM offline_documents", none));
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids[0]["id"].asText(), "77");
}

}  // namespace
