// The purchasing list holders over the purchasing store, the loopback server and a real database file: a
// load overtaken by a newer one drops its answer; pages end on a short page; writes that fail keep the
// rows and leave the store's message, which a good load after them leaves for their page; a row refreshed
// after an action leaves a list filtered on another status; a receipt saved offline goes first without a
// stock read; a burst of supplier events reloads once.
#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "data/services/offline_store_service.hpp"
#include "data/services/realtime_service.hpp"
#include "data/services/sync_service.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "providers/modules/purchases_lists.hpp"
#include "purchases/purchases_server_fixture.hpp"

namespace {

using json = nlohmann::json;
using contract::Answer;
using namespace std::chrono_literals;

// The fixture keeps a ledger of purchase orders as server JSON and scripts the loopback server to
// answer from it: the list route filters by status, an order's own route returns its record, and
// its approve route changes the status in the ledger. Online tests fill the ledger with serverHas
// and read it back through a list holder. Offline tests put rows straight into the purchase cache
// and call goOffline before the holder loads.
class PurchasingListsTest : public PurchasesServerTest {
 protected:
  PurchasingListsTest() {
    // The server's orders, listed under their status filter.
    script([this](const httplib::Request& request) -> std::optional<Answer> {
      // The test fills the ledger through serverHas while this handler reads and changes it, so
      // both take the same mutex.
      std::lock_guard lock(ledgerMutex);
      if (request.path == "/api/purchases/purchase-orders/" && request.method == "GET") {
        const std::string status = request.get_param_value("status");
        // Only a list request with this exact status is delayed. The default "none" matches no
        // filter used here, so other lists answer at once.
        if (status == slowStatus) std::this_thread::sleep_for(300ms);
        json rows = json::array();
        for (const auto& [id, order] : orders) {
          if (status.empty() || order["status"] == status) rows.push_back(order);
        }
        // The whole filtered list goes out as one answer with no next page; a page number in the
        // request is not looked at.
        return Answer{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
      }
      // An order's own record and its approval share this loop. An id missing from the ledger
      // matches neither path and falls through to the nullopt below.
      for (const auto& [id, order] : orders) {
        const std::string path = "/api/purchases/purchase-orders/" + std::to_string(id) + "/";
        if (request.path == path) return Answer{200, order};
        if (request.path == path + "approve/") {
          // The loop's binding is const, so the change goes through the map. The id is already a
          // key, so nothing is inserted while the loop runs.
          orders[id]["status"] = "approved";
          return Answer{200, {{"detail", "Approved."}}};
        }
      }
      return std::nullopt;
    });
  }

  // The pointer is made with an empty owner: it points at the fixture's repository but never
  // deletes it. A holder built on it must therefore not be used after the fixture is gone.
  std::shared_ptr<PurchasesRepository> store() { return {std::shared_ptr<void>(), &repository}; }
  void serverHas(std::int64_t id, const char* status) {
    std::lock_guard lock(ledgerMutex);
    // The day is 10 plus the id, so order 1 is dated 2026-01-11 and order 2 the day after: a
    // higher id is a newer order. Ids above 21 would run past the end of January.
    orders[id] = json{{"id", id}, {"po_number", "PO-" + std::to_string(id)}, {"status", status},
                      {"order_date", "2026-01-" + std::to_string(10 + id) + "T09:00:00"}};
  }
  // An order without an id is listed as 0, so it shows up in a comparison instead of being
  // skipped.
  static std::vector<std::int64_t> idsOf(const std::vector<PurchaseOrder>& orders) {
    std::vector<std::int64_t> ids;
    for (const auto& order : orders) ids.push_back(order.id.value_or(0));
    return ids;
  }

  std::mutex ledgerMutex;
  std::map<std::int64_t, json> orders;
  // Set this before the load it should slow down starts.
  std::string slowStatus = "none";
};

// Every list it publishes, in order.
class RecordingOrdersNotifier : public PurchaseOrdersNotifier {
 public:
  using PurchaseOrdersNotifier::PurchaseOrdersNotifier;
  std::vector<std::vector<std::int64_t>> published;

 protected:
  // The ids are copied out first, because the state is moved into the base class afterwards and
  // its orders can't be read from then on.
  void setState(PurchaseOrdersState next) override {
    std::vector<std::int64_t> ids;
    for (const auto& order : next.orders) ids.push_back(order.id.value_or(0));
    published.push_back(std::move(ids));
    PurchaseOrdersNotifier::setState(std::move(next));
  }
};

TEST_F(PurchasingListsTest, ALoadOvertakenByANewerOneDropsItsAnswer) {
  serverHas(1, "pending");
  serverHas(2, "approved");
  slowStatus = "pending";
  auto holder = std::make_shared<RecordingOrdersNotifier>(store());
  // Neither load is awaited before the other starts, so the pending load is still open when the
  // approved one overtakes it.
  auto first = holder->setFilters({.status = "pending"});
  auto second = holder->setFilters({.status = "approved"});
  loop.await(second);
  // The overtaken load is awaited too. Without this the checks could run before its late answer
  // had a chance to do harm.
  loop.await(first);
  // Whether its answer came before the second's or after it, the first load's rows never showed.
  const std::vector<std::int64_t> pendingOnly{1};
  // Order 1 is the only pending one, so a published list of exactly {1} could only be the first
  // load's rows. Looking through each published state also catches rows that showed briefly and
  // were then replaced.
  EXPECT_EQ(std::count(holder->published.begin(), holder->published.end(), pendingOnly), 0);
  EXPECT_EQ(idsOf(holder->state().orders), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(holder->state().status, "approved");
  EXPECT_FALSE(holder->state().isLoading);
}

TEST_F(PurchasingListsTest, PagesEndOnAShortPageAndFailedWritesKeepTheRows) {
  // With 25 rows and pages of 20, the first page is full and the second holds 5, which is how the
  // holder learns that the list has ended.
  for (std::int64_t id = 1; id <= 25; ++id) {
    loop.await(cache().upsertPurchaseCacheRecord(
        "purchase_order", {{"id", id}, {"status", "pending"}, {"order_date", "2026-01-01T09:00:00"}}));
  }
  loop.await(cache().upsertPurchaseCacheRecord("supplier", {{"id", 5}, {"name", "Acme Mills"}, {"status", "active"}}));
  goOffline();
  auto holder = std::make_shared<PurchaseOrdersNotifier>(store());
  holder->start();
  loop.runUntil([&] { return !holder->state().isLoading; });
  EXPECT_EQ(holder->state().orders.size(), 20u);
  EXPECT_TRUE(holder->state().hasMore);
  // After page 1 has loaded, currentPage already names the page to ask for next.
  EXPECT_EQ(holder->state().currentPage, 2);
  loop.await(holder->loadOrders());
  EXPECT_EQ(holder->state().orders.size(), 25u);
  EXPECT_FALSE(holder->state().hasMore);
  // With hasMore false, another loadOrders must not even begin a load, so the counter has to stay
  // where it is.
  const int loads = holder->loadCounter();
  loop.await(holder->loadOrders());
  EXPECT_EQ(holder->loadCounter(), loads);

  // Approval is refused offline rather than queued: the call returns false, the message lands in
  // the state, and the 25 rows already loaded stay.
  EXPECT_FALSE(loop.await(holder->approveOrder(3, "purchase_purchase_order_29")));
  EXPECT_EQ(holder->state().error,
            "Approving needs an internet connection so the server can check your approval rights.");
  EXPECT_EQ(holder->state().orders.size(), 25u);
  EXPECT_FALSE(holder->state().isLoading);
  // The next good load clears the error; the write's own failure stays for its page to say.
  loop.await(holder->refresh());
  EXPECT_EQ(holder->state().error, std::nullopt);
  EXPECT_EQ(holder->lastWriteError(), "Approving needs an internet connection so the server can check your approval rights.");

  auto suppliers = std::make_shared<SuppliersNotifier>(store());
  suppliers->start();
  loop.runUntil([&] { return !suppliers->state().isLoading; });
  // The checks below index the first supplier, so the test stops here if the list is empty.
  ASSERT_EQ(suppliers->state().suppliers.size(), 1u);
  EXPECT_FALSE(loop.await(suppliers->permanentlyDeleteSupplier(5, "purchase_supplier_56")));
  EXPECT_EQ(suppliers->state().suppliers.size(), 1u);
  EXPECT_EQ(suppliers->state().error,
            "Permanent deletion needs an internet connection so linked records can be checked safely.");
  // Unlike permanent deletion, deactivating is accepted offline, and the row changes at once. The
  // cached supplier had no display text, so "Inactive" has to be filled in along with the status.
  EXPECT_TRUE(loop.await(suppliers->deactivateSupplier(5, "purchase_supplier_30")));
  EXPECT_EQ(suppliers->state().suppliers[0].status, "inactive");
  EXPECT_EQ(suppliers->state().suppliers[0].statusDisplay, "Inactive");
  EXPECT_EQ(suppliers->state().error, std::nullopt);
  // A write that succeeds also clears the failure left by the refused deletion before it.
  EXPECT_EQ(suppliers->lastWriteError(), std::nullopt);
}

TEST_F(PurchasingListsTest, AnApprovedOrderLeavesAListFilteredOnPending) {
  serverHas(1, "pending");
  serverHas(2, "pending");
  auto holder = std::make_shared<PurchaseOrdersNotifier>(store());
  loop.await(holder->setFilters({.status = "pending"}));
  // The server sends the orders by rising id, so the newest-first order seen here is made on the
  // client's side.
  ASSERT_EQ(idsOf(holder->state().orders), (std::vector<std::int64_t>{2, 1}));
  EXPECT_TRUE(loop.await(holder->approveOrder(1, "purchase_purchase_order_31")));
  // The approval brings back order 1 as approved. That no longer fits the pending filter, so the
  // row goes and order 2 stays.
  EXPECT_EQ(idsOf(holder->state().orders), (std::vector<std::int64_t>{2}));
  // Without a filter the row is replaced where it stands; an order the list does not hold changes nothing.
  loop.await(holder->setFilters({}));
  ASSERT_EQ(idsOf(holder->state().orders), (std::vector<std::int64_t>{2, 1}));
  EXPECT_TRUE(loop.await(holder->approveOrder(2, "purchase_purchase_order_32")));
  EXPECT_EQ(idsOf(holder->state().orders), (std::vector<std::int64_t>{2, 1}));
  EXPECT_EQ(holder->state().orders[0].status, PurchaseOrderStatus::approved);
  // Order 3 reaches the server only after the list was loaded, so its approval succeeds without a
  // row to replace, and it must not be added.
  serverHas(3, "pending");
  EXPECT_TRUE(loop.await(holder->approveOrder(3, "purchase_purchase_order_33")));
  EXPECT_EQ(idsOf(holder->state().orders), (std::vector<std::int64_t>{2, 1}));
}

TEST_F(PurchasingListsTest, AReceiptSavedOfflineGoesFirstWithoutAStockRead) {
  goOffline();
  int stockChanges = 0;
  auto holder = std::make_shared<GoodsReceiptsNotifier>(store(), [&stockChanges] { ++stockChanges; });
  const json receipt{{"supplier_id", 3}, {"warehouse_id", 2}, {"items", {{{"product_id", 12}, {"quantity_received", 5}}}}};
  const auto saved = loop.await(holder->createGoodsReceipt(receipt, "purchase_goods_receipt_1"));
  ASSERT_TRUE(saved.has_value());
  // A negative id marks a receipt that the server has not numbered yet.
  EXPECT_LT(saved->id.value_or(0), 0);
  ASSERT_EQ(holder->state().receipts.size(), 1u);
  EXPECT_EQ(holder->state().receipts[0].id, saved->id);
  EXPECT_EQ(stockChanges, 1);
  // Work still queued gets to run first, so a stock read started late would be recorded before the
  // check for none.
  loop.runUntilIdle();
  EXPECT_TRUE(server.requestsTo("/api/warehouse/stock-items/").empty());
}

// While the list shows a receipt made offline, an accepted goods receipt write reads the list again, so the
// server's record takes its place; once none is waiting, such notices leave the list alone.
TEST_F(PurchasingListsTest, AReceiptMadeOfflineGivesWayToTheServersRecordAfterItsReplay) {
  goOffline();
  auto holder = std::make_shared<GoodsReceiptsNotifier>(store());
  holder->start();
  loop.runUntil([&] { return !holder->state().isLoading; });
  const json receipt{{"supplier_id", 3}, {"warehouse_id", 2}, {"items", {{{"product_id", 12}, {"quantity_received", 5}}}}};
  const auto saved = loop.await(holder->createGoodsReceipt(receipt, "purchase_goods_receipt_1"));
  ASSERT_TRUE(saved && saved->waitingToSync());

  // These three steps leave what a replay leaves: the offline id is tied to 701, the server's
  // record is cached and the offline row is gone. All of it must be in place before the notice,
  // because the list reads the cache again when told.
  loop.await(OfflineIds::remember(*saved->id, 701));
  loop.await(cache().upsertPurchaseCacheRecord("goods_receipt", {{"id", 701}, {"receipt_number", "GRN-701"}, {"warehouse", 2},
                                                                 {"status", "completed"}}));
  loop.await(cache().deletePurchaseCacheRecord("goods_receipt", *saved->id));
  SyncService::instance().notifyDataChanged("goods_receipt");
  ASSERT_TRUE(loop.runUntil([&] { return holder->state().receipts.size() == 1 && holder->state().receipts[0].id == 701; }, 5s))
      << "the list kept the receipt made offline";
  // The reload has to finish before its count is taken as the baseline for the second notice.
  loop.runUntil([&] { return !holder->state().isLoading; });
  const int loads = holder->loadCounter();
  SyncService::instance().notifyDataChanged("goods_receipt");
  loop.runUntilIdle();
  // Receipt 701 is not waiting to sync, so the same notice no longer causes a load.
  EXPECT_EQ(holder->loadCounter(), loads);
}

TEST_F(PurchasingListsTest, ABurstOfSupplierEventsReloadsTheSuppliersOnce) {
  goOffline();
  auto holder = std::make_shared<SuppliersNotifier>(store());
  holder->start();
  loop.runUntil([&] { return !holder->state().isLoading; });
  const int loads = holder->loadCounter();
  auto& events = RealtimeService::instance().events();
  // The supplier events fall at 0, 300 and 600 ms. Each gap is shorter than the 800 ms wait, so
  // each event starts the wait again and the reload is due at 1400 ms.
  for (int i = 0; i < 3; ++i) {
    events.announce(RealtimeEvent{.type = "supplier", .id = std::nullopt, .op = std::nullopt});
    events.announce(RealtimeEvent{.type = "purchase_order", .id = std::nullopt, .op = std::nullopt});
    loop.runUntilIdle();
    loop.advance(300ms);
  }
  // 800 ms after the third event.
  loop.advance(499ms);
  EXPECT_EQ(holder->loadCounter(), loads);
  loop.advance(1ms);
  EXPECT_EQ(holder->loadCounter(), loads + 1);
  loop.runUntil([&] { return !holder->state().isLoading; });
  // Two more seconds would bring out a second reload if one of the earlier events had kept its own
  // timer.
  loop.advance(2s);
  EXPECT_EQ(holder->loadCounter(), loads + 1);
}

TEST_F(PurchasingListsTest, EachBusinessGetsItsOwnHoldersAndTheSupplierPickerItsFirstThousand) {
  loop.await(cache().upsertPurchaseCacheRecord("purchase_order", {{"id", 1}, {"status", "pending"}}));
  std::vector<json> suppliers;
  // Names are padded to four digits so that sorting them as text gives the same order as their
  // numbers.
  for (int id = 1; id <= 1200; ++id) suppliers.push_back({{"id", id}, {"name", fmt::format("Supplier {:04}", id)}});
  loop.await(cache().insertPurchaseCacheRecords("supplier", suppliers));
  goOffline();
  state::Container container;
  auto settled = [&] { return !container.read(purchaseOrdersProvider).isLoading; };
  loop.runUntil(settled);
  EXPECT_EQ(container.read(purchaseOrdersProvider).orders.size(), 1u);
  // The only order is pending, so this filter empties the old holder's list. A filter carried over
  // to the next holder would then be noticed.
  loop.await(container.read(purchaseOrdersProvider.notifier()).setFilters({.status = "approved"}));
  EXPECT_TRUE(container.read(purchaseOrdersProvider).orders.empty());

  // Another business: a new holder, in its initial state and loading page 1 without the old filter.
  container.read(tenantEpochProvider.notifier()).update([](std::int64_t epoch) { return epoch + 1; });
  // The new holder is checked before the loop runs again, while its first load is still open.
  const PurchaseOrdersState& fresh = container.read(purchaseOrdersProvider);
  EXPECT_TRUE(fresh.orders.empty());
  EXPECT_TRUE(fresh.isLoading);
  EXPECT_EQ(fresh.status, std::nullopt);
  loop.runUntil(settled);
  EXPECT_EQ(container.read(purchaseOrdersProvider).orders.size(), 1u);

  auto all = container.read(allSuppliersProvider.future());
  const auto listed = loop.await(all);
  // 1200 suppliers are cached, so a list of exactly 1000 shows the limit at work.
  ASSERT_EQ(listed.size(), 1000u);
  EXPECT_EQ(listed.front().name, "Supplier 0001");
}

// A saved supplier's row in the list: each of the row's members from the supplier, the type and status as
// their wire texts, whatever else the supplier holds left out.
TEST(SupplierListRow, CarriesTheSuppliersListedMembersWithTypeAndStatusAsWireTexts) {
  // The city and the currency are the two members here that have no place in the list row.
  const Supplier supplier = Supplier::fromJson(json{
      {"id", 5}, {"has_user_account", true}, {"supplier_code", "S-005"}, {"name", "Acme"}, {"contact_person", "Ann"},
      {"email", "ann@acme.test"}, {"phone", "0991"}, {"city", "Blantyre"}, {"supplier_type", "importer"},
      {"status", "blacklisted"}, {"is_preferred", true}, {"outstanding_balance", 120.5}, {"quality_rating", 4.5},
      {"status_display", "Blacklisted"}, {"supplier_type_display", "Importer"}, {"currency", "MWK"}});
  // Members not named here keep their defaults in the expected row.
  const SupplierListItem expected{.id = 5, .hasUserAccount = true, .supplierCode = "S-005", .name = "Acme",
                                  .contactPerson = "Ann", .email = "ann@acme.test", .phone = "0991",
                                  .supplierType = "importer", .status = "blacklisted", .isPreferred = true,
                                  .outstandingBalance = 120.5, .qualityRating = 4.5, .statusDisplay = "Blacklisted",
                                  .supplierTypeDisplay = "Importer"};
  EXPECT_EQ(SuppliersNotifier::listItemFromSupplier(supplier), expected);
}

}  // namespace
