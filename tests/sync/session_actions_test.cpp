// The counts of a cash session's unresolved queued items, the start of the service, and the purge of
// orphaned offline placeholders on a real database file.

#include <gtest/gtest.h>

#include "sync/sync_fixture.hpp"
#include "data/local/sales/local_sales_documents.hpp"

namespace {

using json = nlohmann::json;

// Each test fills the device's queues or tables through the fixture, runs one operation of the
// sync service or the local store, and compares counts or the ids that remain. The sync queue and
// the outbox are filled side by side, because the counts have to cover both. The purge test writes
// orders and invoices with plain SQL and checkouts through the DAO, so a document can exist
// without the sale that would justify it.
class SessionActionsTest : public SyncTest {};

TEST_F(SessionActionsTest, CountsTheQueuedSalesAndDrawerEntriesOfASession) {
  const auto item = [&](std::string id, std::string type, json data, std::string status = "pending") {
    queue({{"id", id}, {"action", "POST"}, {"path", "/api/x/"}, {"entity_type", type}, {"data", data}, {"status", status}});
  };
  // An order that names no session counts for every session asked about, and so does the cash
  // movement below whose session is not a number. Held orders and products are not counted.
  item("no-session", "order", json::object());
  item("number", "order", {{"session_id", 12}});
  item("text", "cash_movement", {{"session", "12"}});
  item("device-key", "order", {{"_session_id", 13}});
  item("unreadable", "cash_movement", {{"session_id", "twelve"}});
  item("held", "held_order", {{"session_id", 12}});
  item("other-type", "product", json::object());
  item("failed-12", "order", {{"session_id", 12}}, "failed");
  item("failed-13", "order", {{"session_id", 13}}, "failed");
  enqueue("POST", "/api/orders/", {{"session_id", 12}}, "order");
  const auto failedId = enqueue("POST", "/api/pos/cash-movements/", {{"session_id", "12"}}, "cash_movement");
  // enqueue takes no status, so the stored mutation is read back, marked failed and written again.
  auto failed = mutation(failedId);
  failed.status = OfflineMutationStatus::failed;
  loop.await(offline().updateMutation(failed));
  enqueue("POST", "/api/pos/held-orders/", {{"session_id", 12}}, "held_order");

  // Session 12 has five pending: no-session, number, text, unreadable and the outbox order; its
  // two failed are failed-12 and the outbox cash movement. No item names session 99, so it gets
  // just the two without a readable session.
  const struct {
    std::int64_t session;
    UnresolvedSessionActions expected;
  } cases[] = {{12, {.failed = 2, .pending = 5}}, {13, {.failed = 1, .pending = 3}}, {99, {.failed = 0, .pending = 2}}};
  for (const auto& c : cases) {
    const auto counts = loop.await(sync->unresolvedSessionActions(c.session));
    EXPECT_EQ(counts.failed, c.expected.failed) << c.session;
    EXPECT_EQ(counts.pending, c.expected.pending) << c.session;
  }
}

TEST_F(SessionActionsTest, InitPublishesTheSnapshotWithBothQueuesAndTheOnlineState) {
  enqueue("POST", "/api/units/", {{"name", "Box"}});
  queue({{"id", "row-1"}, {"action", "POST"}, {"path", "/api/x/"}, {"data", json::object()}});
  queue({{"id", "row-2"}, {"action", "POST"}, {"path", "/api/x/"}, {"data", json::object()}, {"status", "failed"}});
  connectivity().markOffline();
  loop.await(sync->init());
  EXPECT_FALSE(sync->snapshot().isOnline);
  EXPECT_FALSE(sync->snapshot().isSyncing);
  // The outbox request and row-1 are the two pending; row-2 is the failed one.
  EXPECT_EQ(sync->snapshot().pendingCount, 2);
  EXPECT_EQ(sync->snapshot().failedCount, 1);
  EXPECT_TRUE(sent().empty()) << "init does not start syncing";
}

class PlaceholderPurgeTest : public SyncTest {
 protected:
  void statement(std::string sql) { loop.await(localDb().database().customStatement(std::move(sql))); }
  std::vector<std::int64_t> ids(const std::string& table) {
    std::vector<std::int64_t> found;
    for (const auto& r : loop.await(localDb().database().customSelect("SELECT id FROM " + table + " ORDER BY id"))) {
      found.push_back(r["id"].asInteger());
    }
    return found;
  }
  // Stores only the checkout, tied to its order by the id inside the JSON. Saving again under the
  // same key changes the synced mark, which is how the test confirms a sale later.
  void checkout(const std::string& key, std::int64_t orderId, bool synced) {
    OfflineOrdersTableCompanion row;
    row.id = key;
    row.orderData = json{{"id", key}, {"order", {{"id", orderId}}}}.dump();
    row.createdAt = std::chrono::system_clock::now();
    row.synced = synced;
    loop.await(localDb().database().syncDao().call(&SyncDao::saveOfflineOrder, std::move(row)));
  }
};

TEST_F(PlaceholderPurgeTest, KeepsOnlyTheTemporaryDocumentsOfUnsyncedSales) {
  loop.await(localDb().area<LocalSalesDocuments>().purgeOrphanOfflinePlaceholders());  // no sales documents stored yet

  // Order -4 gets no checkout, -6 a synced one and -5 an unsynced one; 7 has a permanent id and
  // must survive without any.
  statement("INSERT INTO orders (id, created_at) VALUES (-6, ''), (-5, ''), (-4, ''), (7, '')");
  statement("INSERT INTO invoices (id, order_id, invoice_date, due_date) VALUES (-6, -6, '', ''), (-5, -5, '', ''), "
            "(8, 7, '', '')");
  checkout("sale-waiting", -5, false);
  checkout("sale-confirmed", -6, true);

  loop.await(localDb().area<LocalSalesDocuments>().purgeOrphanOfflinePlaceholders());
  EXPECT_EQ(ids("orders"), (std::vector<std::int64_t>{-5, 7}));
  EXPECT_EQ(ids("invoices"), (std::vector<std::int64_t>{-5, 8}));

  // The start of syncing purges again, once the waiting sale is confirmed too.
  checkout("sale-waiting", -5, true);
  sync->startSync();
  // pulls already rises when the download starts, so the wait also needs pullRunning to turn
  // false.
  loop.runUntil([&] { return sync->pulls == 1 && !sync->pullRunning(); });
  EXPECT_EQ(ids("orders"), (std::vector<std::int64_t>{7}));
  EXPECT_EQ(ids("invoices"), (std::vector<std::int64_t>{8}));
}

}  // namespace
