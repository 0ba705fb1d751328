// The lists whose complete read of the server writes the whole list into the device's copy, over the real
// session and local database against the loopback server: a complete read without a row the device held
// takes it off the device, while a row a queued write still names, a row written while the read ran, and
// every row under a partial read (a page with more to come, a filter) stay.
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data/local/sync/local_sync_queue.hpp"
#include "data/local/services/local_business_services.hpp"
#include "data/local/sessions/local_sessions.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/sync_service.hpp"
#include "support/held_answers.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
using testsupport::answer;

// What the server answers for one list: its rows, either as the whole list or as a page with more to come
// (every page the same, so a walk over its pages stops at the repeat without reaching the end).
struct ServedList {
  std::vector<int> ids;
  // Makes the answer carry a `next` link and a count one above its rows, so a reader can tell from
  // either that the list is not complete.
  bool moreToCome = false;
};

class ServerListPruneTest : public LoopbackScreenTest {
 protected:
  ServerListPruneTest()
      : LoopbackScreenTest({"view_inventory", "manage_stock", "view_service", "view_servicerecord", "view_register"}) {}
  // A failed assertion can leave a test while an answer is still held. Releasing it first keeps
  // the end of the screen from waiting on a handler that nothing would wake.
  ~ServerListPruneTest() override {
    held.hold(false);
    endScreen();
  }

  // Serves `path` from `served[path]`, rows made by `row`; a create answers 201 with the row of id 9.
  void serve(const std::string& path, std::function<json(int)> row) {
    // The path and the row maker are captured by value, since the handler is called long after
    // `serve` has returned.
    server.get(path, [this, path, row](const httplib::Request&, httplib::Response& res) {
      // The list is copied as the request arrives and the wait comes after the lock is released.
      // Waiting under the lock would block `list` and `holdAnswersOf` in the test, and a change
      // made during the wait does not alter the answer already chosen.
      ServedList list;
      bool holds = false;
      {
        std::lock_guard guard(lock);
        list = served[path];
        holds = path == holdPath;
      }
      if (holds) held.waitWhileHeld();
      json rows = json::array();
      for (int id : list.ids) rows.push_back(row(id));
      // With ids {1} and more to come the count is 2 against one row. The link leads back to the
      // same path, where the query is not looked at, so page 2 repeats page 1.
      const std::size_t count = list.ids.size() + (list.moreToCome ? 1 : 0);
      answer(res, 200, {{"count", count}, {"next", list.moreToCome ? json(server.url(path) + "?page=2") : json(nullptr)},
                        {"results", rows}});
    });
    // The body is not read: whatever is created comes back as row 9. This handler does not wait,
    // so a create can finish while the read of the same path is held.
    server.post(path, [row](const httplib::Request&, httplib::Response& res) { answer(res, 201, row(9)); });
  }
  void list(const std::string& path, std::vector<int> ids, bool moreToCome = false) {
    std::lock_guard guard(lock);
    served[path] = ServedList{std::move(ids), moreToCome};
  }
  // The answers of `path` wait while `held` holds them (none: no list's answers wait).
  void holdAnswersOf(std::string path) {
    std::lock_guard guard(lock);
    holdPath = std::move(path);
  }

  // Gives the ids in ascending order, ready to compare with a list. With another column it names
  // the parents of dependent rows, and `DISTINCT` then counts a parent with several rows once.
  std::vector<std::int64_t> deviceIds(const std::string& table, const std::string& column = "id") {
    auto work = [table, column](sql::Connection& c) {
      std::vector<std::int64_t> ids;
      for (const auto& row : c.select("SELECT DISTINCT " + column + " AS id FROM " + table + " ORDER BY id")) {
        ids.push_back(row["id"].asInteger());
      }
      return ids;
    };
    return tester.loop().await(LocalDbService::instance().database().run(work));
  }
  // Puts a write for row 4 in the queue, marked as failed, so that it is still waiting when the
  // list is read. The entry's id is made from the path, so two cases with the same path would use
  // the same id.
  void queueWrite(const std::string& path) {
    json row{{"id", "queued " + path}, {"action", "PATCH"}, {"path", path}, {"data", json::object()},
             {"entity_type", "test"}, {"entity_id", "4"}, {"status", "failed"}};
    tester.loop().await(LocalDbService::instance().area<LocalSyncQueue>().addToSyncQueue(std::move(row), false));
  }
  std::size_t gets(const std::string& path) {
    std::size_t n = 0;
    for (const auto& request : server.requestsTo(path)) n += request.method == "GET" ? 1 : 0;
    return n;
  }

  std::mutex lock;
  std::map<std::string, ServedList> served;
  std::string holdPath;
  testsupport::HeldAnswers held;
};

json warehouseRow(int id) { return {{"id", id}, {"name", "Store " + std::to_string(id)}, {"code", "W" + std::to_string(id)}}; }
// Each take has one item with an id of ten times its own (take 4 has item 40), so items of
// different takes do not collide in their table.
json stockTakeRow(int id) {
  return {{"id", id}, {"take_number", "ST-" + std::to_string(id)}, {"warehouse", 1}, {"status", "draft"},
          {"created_at", "2026-12-01T10:00:00Z"},
          {"items", json::array({{{"id", id * 10}, {"product", 1}, {"expected_quantity", 5}}})}};
}
json transferRow(int id) {
  return {{"id", id}, {"transfer_number", "TR-" + std::to_string(id)}, {"source_warehouse", 1}, {"destination_warehouse", 2},
          {"status", "draft"}, {"created_at", "2026-12-01T10:00:00Z"},
          {"items", json::array({{{"id", id * 10}, {"transfer", id}, {"product", 1}, {"quantity_requested", 2}}})}};
}
json registerRow(int id) { return {{"id", id}, {"name", "Till " + std::to_string(id)}, {"code", "T" + std::to_string(id)}, {"is_active", true}}; }
json reasonRow(int id) { return {{"id", id}, {"name", "Reason " + std::to_string(id)}, {"code", "R" + std::to_string(id)}}; }
json serviceRow(int id) { return {{"id", id}, {"name", "Service " + std::to_string(id)}, {"price", "10.00"}, {"is_active", true}}; }
json serviceRecordRow(int id) { return {{"id", id}, {"service", 1}, {"status", "scheduled"}, {"created_at", "2026-12-01T10:00:00Z"}}; }

// Takes every list through the same steps: a full read of 1 to 4, a partial read, a filtered read
// where there is one, and a complete read of only row 1 during which row 9 is stored. Row 2 and
// row 3 are the ones with no reason to stay.
TEST_F(ServerListPruneTest, ACompleteReadDropsWhatTheServerNoLongerListsAndKeepsWhatWaitsOrWasWrittenMeanwhile) {
  startRouter({router::Route<ui::Node>{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }}},
              "/home");
  WarehouseRepository warehouses;
  POSSessionRepository registers;
  auto& services = LocalDbService::instance().area<LocalBusinessServices>();
  struct Case {
    const char* name;
    std::string path;
    std::string table;
    std::function<json(int)> row;
    // The column of a table whose rows belong to the list's ("stock_take_items.stock_take_id"), if any.
    std::string dependent;
    // The complete read, a filtered read (none: the list has no filter), and a write that stores row 9.
    std::function<async::Task<void>()> read;
    // Null where the list has no filter; the step is then skipped.
    std::function<async::Task<void>()> filtered;
    std::function<async::Task<void>()> write;
  };
  // The reads and writes return different types, and this turns each into a `Task<void>` so they
  // fit one kind of function. The task is taken by value, so it lives in the coroutine's frame
  // until it is done.
  auto discard = [](auto task) -> async::Task<void> { co_await std::move(task); };
  auto pull = [&] { return discard(SyncService::instance().syncDataFromServer(true)); };
  // The two warehouse cases share a path and a table and differ in how the list is read: by the
  // repository or by the full download. Services and service records have no create in the
  // repositories used here, so row 9 is written to the device's store directly.
  const std::vector<Case> cases{
      {"warehouses", "/api/warehouse/warehouses/", "warehouses", warehouseRow, "",
       [&] { return discard(warehouses.getWarehouses({})); },
       [&] { return discard(warehouses.getWarehouses({.search = "Store"})); },
       [&] { return discard(warehouses.createWarehouse(warehouseRow(9), "warehouse-key")); }},
      {"warehouses downloaded", "/api/warehouse/warehouses/", "warehouses", warehouseRow, "", pull, nullptr,
       [&] { return discard(warehouses.createWarehouse(warehouseRow(9), "warehouse-key-2")); }},
      {"stock takes", "/api/warehouse/stock-takes/", "stock_takes", stockTakeRow, "stock_take_items.stock_take_id",
       [&] { return discard(warehouses.getStockTakes({})); },
       [&] { return discard(warehouses.getStockTakes({.status = "draft"})); },
       [&] { return discard(warehouses.createStockTake({{"warehouse", 1}}, "take-key")); }},
      {"stock transfers", "/api/warehouse/transfers/", "stock_transfers", transferRow, "stock_transfer_items.transfer_id",
       [&] { return discard(warehouses.getStockTransfers()); }, nullptr,
       [&] { return discard(warehouses.createStockTransfer(transferRow(9), "transfer-key")); }},
      {"registers", "/api/pos-sessions/registers/", "registers", registerRow, "",
       [&] { return discard(registers.getRegisters()); },
       [&] { return discard(registers.getRegisters(true)); },
       [&] { return discard(registers.createRegister({{"name", "Till 9"}, {"code", "T9"}}, "register-key")); }},
      {"adjustment reasons", "/api/warehouse/adjustment-reasons/", "adjustment_reasons", reasonRow, "",
       [&] { return discard(warehouses.getAllAdjustmentReasons()); }, nullptr,
       [&] { return discard(warehouses.createAdjustmentReason({{"name", "Reason 9"}, {"code", "R9"}}, "reason-key")); }},
      {"services downloaded", "/api/services/", "business_services", serviceRow, "", pull, nullptr,
       [&] { return services.upsertBusinessServiceModel(serviceRow(9)); }},
      {"service records downloaded", "/api/service-records/", "service_records", serviceRecordRow, "", pull, nullptr,
       [&] { return services.upsertServiceRecordModel(serviceRecordRow(9)); }},
  };
  for (const auto& c : cases) serve(c.path, c.row);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string table = c.table;
    // Starts each case with an empty table; the second warehouse case would otherwise begin with
    // the rows the first one left.
    auto clear = [table](sql::Connection& db) { db.execute("DELETE FROM " + table); };
    tester.loop().await(LocalDbService::instance().database().run(clear));
    // Every list is filled, not only the case's own, because the download behind `pull` reads them
    // together.
    for (const auto& other : cases) list(other.path, {1, 2, 3, 4});
    tester.loop().await(c.read());
    ASSERT_EQ(deviceIds(c.table), (std::vector<std::int64_t>{1, 2, 3, 4}));
    // From here on row 4 has a write waiting, which must keep it on the device when the server's
    // list no longer has it.
    queueWrite(c.path + "4/");

    // A first page with more to come, and a filtered read, name only part of the list.
    list(c.path, {1}, true);
    tester.loop().await(c.read());
    EXPECT_EQ(deviceIds(c.table), (std::vector<std::int64_t>{1, 2, 3, 4}));
    if (c.filtered) {
      // The answer is complete in itself, without a next page. Only the filter in the request
      // tells that rows 2 to 4 may still exist.
      list(c.path, {1});
      tester.loop().await(c.filtered());
      EXPECT_EQ(deviceIds(c.table), (std::vector<std::int64_t>{1, 2, 3, 4}));
    }

    // The whole list, without 2, 3 and 4, answered after this device stored 9.
    list(c.path, {1});
    holdAnswersOf(c.path);
    held.hold(true);
    // Counted before the read starts, so the wait below ends only when this read's own request has
    // reached the server.
    const std::size_t asked = gets(c.path);
    auto reading = c.read();
    ASSERT_TRUE(pumpUntil([&] { return gets(c.path) > asked; }));
    // Row 9 is stored after the request went out and before its answer comes. The answer cannot
    // name it, and its absence there must not be taken for a removal.
    tester.loop().await(c.write());
    held.hold(false);
    ASSERT_TRUE(pumpUntil([&] { return reading.ready(); }));
    std::move(reading).take();
    holdAnswersOf("");
    // Rows 2 and 3 are gone, 4 is kept by the queued write and 9 by being written during the read.
    EXPECT_EQ(deviceIds(c.table), (std::vector<std::int64_t>{1, 4, 9}));
    if (!c.dependent.empty()) {
      // Splits "stock_take_items.stock_take_id" into the table and the column that names the
      // parent. The dependent rows must go and stay with their parents, so the same three ids are
      // expected.
      const auto dot = c.dependent.find('.');
      EXPECT_EQ(deviceIds(c.dependent.substr(0, dot), c.dependent.substr(dot + 1)), (std::vector<std::int64_t>{1, 4, 9}));
    }
    // Clears the write for row 4, so it cannot protect rows or clash with the same entry id in the
    // next case.
    auto clearQueue = [](sql::Connection& db) { db.execute("DELETE FROM sync_queue"); };
    tester.loop().await(LocalDbService::instance().database().run(clearQueue));
  }
}

// A register missing from the server's list is kept while the device has an open or a paused
// session on it. Nothing is queued and no write runs meanwhile, so the session alone decides.
TEST_F(ServerListPruneTest, ARegisterWithASessionOpenOrPausedOnTheDeviceStaysUntilTheSessionCloses) {
  startRouter({router::Route<ui::Node>{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }}},
              "/home");
  POSSessionRepository registers;
  auto& sessions = LocalDbService::instance().area<LocalSessions>();
  serve("/api/pos-sessions/registers/", registerRow);
  list("/api/pos-sessions/registers/", {1, 2, 3});
  tester.loop().await(registers.getRegisters());
  tester.loop().await(sessions.upsertSessionModel({{"id", 20}, {"register", 2}, {"opened_by", 1}, {"status", "open"},
                                                   {"opened_at", "2026-12-01T08:00:00Z"}}));
  tester.loop().await(sessions.upsertSessionModel({{"id", 30}, {"register", 3}, {"opened_by", 1}, {"status", "paused"},
                                                   {"opened_at", "2026-12-01T08:00:00Z"}}));
  // This list is complete and names only register 1, which would take 2 and 3 off the device if
  // they had no session.
  list("/api/pos-sessions/registers/", {1});
  tester.loop().await(registers.getRegisters());
  EXPECT_EQ(deviceIds("registers"), (std::vector<std::int64_t>{1, 2, 3}));

  // Called with the session's id alone, this closes session 20. The next read gets the same list
  // as before and now drops register 2, while 3 stays with its paused session.
  tester.loop().await(sessions.updateSessionStatus(20));
  tester.loop().await(registers.getRegisters());
  EXPECT_EQ(deviceIds("registers"), (std::vector<std::int64_t>{1, 3}));
}

}  // namespace
