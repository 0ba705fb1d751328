// The sales documents of the local data service on real SQLite files: the offline checkout in one
// transaction, the offline sale's stock change, orders and invoices, and a till session's figures.
#include <fmt/format.h>
#include <sqlite3.h>

#include "data/models/pos_session/cash_movement.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_time.hpp"
#include "data/services/offline_ids.hpp"
#include "services/services_fixture.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/promotions/local_promotions.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/local/sync/local_sync_queue.hpp"

namespace {

using json = nlohmann::json;

// Builds a paid, completed takeaway order of session 12 as the base form of these tests. Members
// of `extra` replace the base ones whole, nested objects included, and new names are added. A
// member can be set to null this way but not taken out, so tests that need it missing erase it
// afterwards.
json order(std::int64_t id, json extra = json::object()) {
  json value = {{"id", id},         {"order_number", "ORD-" + std::to_string(id)}, {"order_type", "takeaway"},
                {"status", "completed"}, {"payment_status", "paid"},               {"payment_method", "cash"},
                {"total", 10.0},    {"tax", 1.0},                                  {"discount", 0.0},
                {"paid_amount", 10.0}, {"session_id", 12},                         {"created_at", "2024-05-01T10:00:00"},
                {"items", json::array()}};
  value.update(extra);
  return value;
}

class LocalSalesTest : public ServicesTest {
 protected:
  // The sign-in comes before the service is configured for the same tenant name, and both are done
  // before a test body runs. The checkouts below capture their business scope from that state.
  LocalSalesTest() {
    signIn("shop");
    loop.await(local().configureForTenant("shop"));
  }
  LocalDbService& local() { return LocalDbService::instance(); }

  void exec(const std::string& statement) { loop.await(local().database().customStatement(statement)); }
  // Reads the first column of the first row as a real number. The query must return a row, so
  // tests pass aggregates or look up a row they know is there; asking for the row of a deleted id
  // would index an empty result.
  double number(const std::string& query) {
    return loop.await(local().database().customSelect(query))[0].values()[0].asReal();
  }
  // Counts a table's rows and takes a table that does not exist as empty. Tests can therefore
  // assert that nothing was written even where the refused write never got as far as creating its
  // table. The name is joined into the SQL as text, so callers pass fixed table names.
  std::int64_t count(const std::string& table) {
    const auto rows = loop.await(local().database().customSelect(
        "SELECT COUNT(*) AS n FROM sqlite_master WHERE type = 'table' AND name = '" + table + "'"));
    if (rows[0]["n"].asInteger() == 0) return 0;
    return loop.await(local().database().customSelect("SELECT COUNT(*) FROM " + table))[0].values()[0].asInteger();
  }

  // A product of 100 base units, and its line of 100 units in warehouse 1.
  void stockProduct(std::int64_t id, double onHand = 100, double reserved = 0) {
    // The stock line gets the product's id as its own id, which is why later queries read
    // `stock_items WHERE id = 5` for product 5. As both statements replace an existing row, a
    // second call resets the stock: one test goes from 20 units to 100 this way.
    exec(fmt::format("INSERT OR REPLACE INTO products (id, name, sku, stock_quantity) VALUES ({0}, 'Water', 'W{0}', {1})", id, onHand));
    exec(fmt::format("INSERT OR REPLACE INTO stock_items (id, warehouse_id, product_id, quantity_on_hand, quantity_reserved, "
                     "quantity_available) VALUES ({0}, 1, {0}, {1}, {2}, {3})",
                     id, onHand, reserved, onHand - reserved));
  }

  // What the checkout write path writes for a temporary id: queue row, recorded checkout, local order and
  // invoice.
  static std::function<QueuedCheckout(std::int64_t)> offlineSale(const std::string& key) {
    // Captures the key by value because the returned function runs after this one has ended. The
    // temporary id is an argument, not chosen here, so that the order, its invoice and the queue
    // row carry whichever id the store settles on.
    return [key](std::int64_t id) {
      // Status becomes pending while the payment stays paid and the session stays 12, so the sale
      // counts in that session's summary. The total of 36.0 is fixed and does not follow the lines
      // sold: a sale of one unit also records 36.0.
      const json local = order(id, {{"status", "pending"}, {"total", 36.0}});
      QueuedCheckout checkout;
      // The object under `data` is what the recorded checkout later holds as `queued_data`. The
      // order's id goes in as text, which is why a query on `entity_id` compares with '-9002' in
      // quotes.
      checkout.queueRow = {{"id", key}, {"action", "POST"}, {"path", "/api/pos/orders/"}, {"data", {{"client_key", key}}},
                           {"entity_type", "order"}, {"entity_id", std::to_string(id)}, {"status", "pending"}};
      checkout.order = local;
      checkout.invoice = {{"id", id}, {"order_id", id}, {"invoice_number", "INV"}, {"total_amount", 36.0},
                          {"invoice_date", "2024-05-01"}, {"due_date", "2024-05-31"}};
      return checkout;
    };
  }
  // The checkout with the stock change of `lines` in warehouse 1.
  async::Task<json> checkout(std::string key, std::vector<OfflineSaleLine> lines) {
    // The key and the lines are taken by value so that they live in the coroutine's own frame. A
    // caller may hold the task and await it later, after the arguments it passed are gone.
    const BusinessScope scope = co_await BusinessScope::captureLoaded();
    co_return co_await local_().area<LocalSalesDocuments>().persistQueuedCheckout(scope, key, lines, 1, offlineSale(key));
  }
  static LocalDbService& local_() { return LocalDbService::instance(); }
};

// The product as the cart holds it, with its own `stock_quantity` of 100. Where the database has a
// row for the product, that row's figure decides: with 20 units stored, a sale of 36 is refused
// although the cart says 100. The cart's figure counts when no row is found.
const json kWater = {{"id", 5}, {"name", "Water"}, {"track_inventory", true}, {"allow_backorder", false},
                     {"low_stock_threshold", 10}, {"reorder_point", 5}, {"stock_quantity", 100}};

// Runs the same checkout twice with one key, as a double tap would. The second run has to return
// the order recorded by the first, same id included, and leave the queue, the documents and the
// stock as they were.
TEST_F(LocalSalesTest, AnOfflineSaleTappedTwiceIsRecordedOnceTakesItsPacksOffStockAndCountsInItsSession) {
  stockProduct(5);
  const std::vector<OfflineSaleLine> packs{{.product = kWater, .quantity = 3, .unitsPerItem = 12}};
  const json first = loop.await(checkout("key-1", packs));
  const json second = loop.await(checkout("key-1", packs));
  EXPECT_EQ(first, second);
  ASSERT_TRUE(first["id"].is_number_integer());
  const std::int64_t id = first["id"].get<std::int64_t>();
  // Temporary ids are negative, which keeps them apart from the positive ids of server rows. Other
  // parts of the store rely on the sign, such as the prunes that leave negative rows alone.
  EXPECT_LT(id, 0);

  EXPECT_EQ(count("sync_queue"), 1);
  EXPECT_EQ(count("offline_orders"), 1);
  EXPECT_EQ(count("orders"), 1);
  EXPECT_EQ(count("invoices"), 1);
  // 3 packs of 12 units take 36 off, so 100 becomes 64. Had the second tap been applied as well,
  // 28 would be left. Product and warehouse line are separate rows and must move together.
  EXPECT_EQ(number("SELECT stock_quantity FROM products WHERE id = 5"), 64);
  EXPECT_EQ(number("SELECT quantity_on_hand FROM stock_items WHERE id = 5"), 64);
  EXPECT_EQ(loop.await(local().area<LocalSalesDocuments>().getUnsyncedOrders()).size(), 1u);
  EXPECT_EQ(OfflineStoreService::instance().snapshot().pendingCount, 1);

  const auto summary = loop.await(local().area<LocalSalesDocuments>().getSessionOrderSummary(12));
  // The sale is still pending, but it has a total above zero and is counted. A pending order with
  // a total of 0 is left out of the summary, as a later test shows.
  EXPECT_EQ(summary["order_count"], 1);
  EXPECT_EQ(summary["total_sales"], 36.0);
  EXPECT_EQ(summary["orders"][0]["id"], id);
}

// Compares the stored checkout as text, not just as parsed JSON, so a change in member order,
// spacing or escaping shows up here.
TEST_F(LocalSalesTest, TheCheckoutIsRecordedAsOneJsonTextOfItsKeyOrderAndQueuedData) {
  stockProduct(5);
  const std::vector<OfflineSaleLine> packs{{.product = kWater, .quantity = 1, .unitsPerItem = 1}};
  // A key that JSON must escape.
  const std::string key = "till \"2\" \\ \u00e9";
  const json sold = loop.await(checkout(key, packs));
  // This JSON type sorts its members by name, so the dumped text runs `id`, `order`, `queued_data`
  // whatever order they are written in. Code that puts the text together from ready-made pieces
  // has to keep that order and escape the key's quotes and backslash exactly as `dump` does.
  const json expected{{"id", key}, {"order", sold}, {"queued_data", {{"client_key", key}}}};
  const auto rows = loop.await(local().database().customSelect("SELECT order_data FROM offline_orders"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["order_data"].asText(), expected.dump());
  EXPECT_EQ(loop.await(local().area<LocalSalesDocuments>().getUnsyncedOrders()), std::vector<json>{expected});
  const auto stored = loop.await(local().database().customSelect("SELECT data_json FROM orders"));
  ASSERT_EQ(stored.size(), 1u);
  // The order's own row holds the same JSON that the checkout returned, so the order can be read
  // back without going through the recorded checkout.
  EXPECT_EQ(json::parse(stored[0]["data_json"].asText()), sold);
}

// Covers the ways a checkout can fail: too little stock, a recorded checkout that cannot be read,
// and a builder that throws. After a failure the queue, the documents and the stock must be as
// before, while an unrelated write made at the same time must survive.
TEST_F(LocalSalesTest, ARefusedSaleLeavesNothingAndAConcurrentWriteStays) {
  stockProduct(5, 20);
  const std::vector<OfflineSaleLine> packs{{.product = kWater, .quantity = 3, .unitsPerItem = 12}};
  // The task is kept instead of awaited at once, so that the download's task exists alongside it
  // before either result is collected.
  auto sale = checkout("key-2", packs);
  // A download writing while the checkout runs neither joins it nor goes with its rollback.
  auto pull = local().area<LocalSalesDocuments>().insertOrderModels({order(500)});
  // Catches the error by hand because its message is compared as well. The message gives base
  // units with two decimals: 3 packs of 12 are 36.00 requested, against the 20.00 stored.
  try {
    loop.await(sale);
    FAIL() << "the sale was accepted";
  } catch (const InsufficientStockError& error) {
    EXPECT_STREQ(error.what(), "Insufficient stock for Water. Available: 20.00, requested: 36.00.");
  }
  loop.await(pull);
  EXPECT_EQ(count("sync_queue"), 0);
  EXPECT_EQ(count("offline_orders"), 0);
  EXPECT_EQ(count("invoices"), 0);
  // Order 500 from the download must be the one order left. If the download had joined the
  // checkout's transaction, the rollback would have taken it too; if the refused sale had stayed,
  // there would be two.
  const auto orders = loop.await(local().area<LocalSalesDocuments>().getOrderModels());
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(orders[0]["id"], 500);
  EXPECT_EQ(number("SELECT stock_quantity FROM products WHERE id = 5"), 20);

  // A recorded checkout that cannot be read fails the checkout instead of recording it again.
  exec("INSERT INTO offline_orders (id, order_data, created_at, synced) VALUES ('key-3', '[1]', 0, 0)");
  EXPECT_THROW(loop.await(checkout("key-3", packs)), std::runtime_error);
  // Nor does an order only inside its queued data stand for the recorded order.
  exec(R"(INSERT INTO offline_orders (id, order_data, created_at, synced) VALUES ('key-5', '{"queued_data":{"order":{"id":1}}}', 0, 0))");
  EXPECT_THROW(loop.await(checkout("key-5", packs)), std::runtime_error);
  EXPECT_EQ(count("sync_queue"), 0);
  EXPECT_EQ(count("invoices"), 0);

  // A sale that cannot be made fails with its own error and writes nothing; the key sells afterwards.
  stockProduct(5, 100);
  auto unmade = [](std::int64_t) -> QueuedCheckout { throw std::invalid_argument("no lines to sell"); };
  // A coroutine lambda reads its captures through the lambda object, not through copies in its
  // frame. `refused` is therefore a named variable that outlives the await below; calling a
  // temporary lambda and awaiting it later would read a destroyed object.
  auto refused = [&]() -> async::Task<json> {
    const BusinessScope scope = co_await BusinessScope::captureLoaded();
    co_return co_await local_().area<LocalSalesDocuments>().persistQueuedCheckout(scope, "key-6", packs, 1, unmade);
  };
  try {
    loop.await(refused());
    FAIL() << "the sale was recorded";
  } catch (const std::invalid_argument& error) {
    EXPECT_STREQ(error.what(), "no lines to sell");
  }
  EXPECT_EQ(count("sync_queue"), 0);
  // Counts by key, because the rows of `key-3` and `key-5` inserted above are still in the table.
  EXPECT_EQ(number("SELECT COUNT(*) FROM offline_orders WHERE id = 'key-6'"), 0);
  EXPECT_EQ(count("invoices"), 0);
  EXPECT_EQ(number("SELECT stock_quantity FROM products WHERE id = 5"), 100);
  // The failed attempt must not leave the key marked as used. The same key now sells normally and
  // takes 36 units, from 100 to 64.
  EXPECT_EQ(loop.await(checkout("key-6", packs))["status"], "pending");
  EXPECT_EQ(count("sync_queue"), 1);
  EXPECT_EQ(number("SELECT stock_quantity FROM products WHERE id = 5"), 64);
}

// The queue's counts after a sale are the kept ones plus the sale's row only while nothing else wrote the
// queue: after every other kind of change (a status, a row removed, a refused sale rolled back, the whole
// queue emptied, another connection's row) the snapshot still shows what the queue holds.
TEST_F(LocalSalesTest, TheQueueCountsAfterEachSaleAreWhatTheQueueHoldsWhateverChangedItBetween) {
  stockProduct(5);
  const std::vector<OfflineSaleLine> one{{.product = kWater, .quantity = 1, .unitsPerItem = 1}};
  const std::vector<OfflineSaleLine> tooMany{{.product = kWater, .quantity = 1000, .unitsPerItem = 1}};
  auto& queue = local().area<LocalSyncQueue>();
  // Writes through a second SQLite connection to the same file, so the service's own connection
  // does not see the statement go by. `ASSERT_EQ` returns from this lambda alone; the test itself
  // goes on.
  const auto otherConnection = [this](const std::string& statement) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder.path() / local().databaseName()).c_str(), &db), SQLITE_OK);
    // Waits up to five seconds for a lock held by the service's connection instead of failing at
    // once with a busy error.
    sqlite3_busy_timeout(db, 5000);
    EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  };
  // One round of the test: `before` changes the queue, then a sale is made, and `pending` and
  // `failed` are what the queue must hold after that sale.
  struct Step {
    const char* what;
    std::function<void()> before;
    std::int64_t pending, failed;
  };
  // The steps build on each other, so their order matters. After k-1 and k-2 there are 2 pending.
  // k-1 fails and k-3 is sold: 2 pending, 1 failed. k-2 is deleted and k-4 sold: still 2 and 1.
  // The refused sale adds nothing and k-5 makes it 3 and 1. The emptied queue holds k-6 alone. The
  // other connection adds a failed row next to k-6 and k-7, giving 2 and 1, and k-8 ends at 3 and
  // 1.
  const std::vector<Step> steps{
      {"the first sale", [] {}, 1, 0},
      {"a second one", [] {}, 2, 0},
      {"after a row failed", [&] { loop.await(queue.updateSyncStatus("k-1", "failed")); }, 2, 1},
      {"after a row went", [&] { exec("DELETE FROM sync_queue WHERE id = 'k-2'"); }, 2, 1},
      {"after a refused sale", [&] { EXPECT_THROW(loop.await(checkout("k-refused", tooMany)), InsufficientStockError); }, 3, 1},
      {"after the queue was emptied", [&] { exec("DELETE FROM sync_queue"); }, 1, 0},
      {"after another connection's row",
       [&] {
         otherConnection("INSERT INTO sync_queue (id, action, path, data, entity_type, created_at, retry_count, status) "
                         "VALUES ('other', 'POST', '/api/pos/orders/', '{}', 'order', 0, 0, 'failed')");
       },
       2, 1},
      {"a sale after a sale", [] {}, 3, 1},
  };
  int sale = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.before();
    // The counter gives the keys k-1, k-2 and so on, which the steps above name in their
    // statements. The refused sale uses a key of its own so that it does not shift this numbering.
    loop.await(checkout(fmt::format("k-{}", ++sale), one));
    // Checks the table itself first, then the snapshot against the same numbers. A wrong
    // expectation in the step list therefore shows apart from a stale count. Rows being processed
    // count as pending.
    EXPECT_EQ(number("SELECT COUNT(*) FROM sync_queue WHERE status IN ('pending', 'processing')"), step.pending);
    EXPECT_EQ(number("SELECT COUNT(*) FROM sync_queue WHERE status = 'failed'"), step.failed);
    EXPECT_EQ(OfflineStoreService::instance().snapshot().pendingCount, step.pending);
    EXPECT_EQ(OfflineStoreService::instance().snapshot().failedCount, step.failed);
  }
}

// The temporary id must be free among orders and invoices alike, since a sale stores one of each
// under the same id.
TEST_F(LocalSalesTest, ASaleTakesAnotherTemporaryIdWhenAStoredOrderOrInvoiceHoldsTheFirst) {
  stockProduct(5);
  const std::vector<OfflineSaleLine> one{{.product = kWater, .quantity = 1, .unitsPerItem = 1}};
  // Holds the clock behind the temporary ids at 9000, so the first id tried is -9000 and the next
  // ones are -9001 and -9002. The destructor puts the normal clock back even when an assertion
  // ends the test early; otherwise later tests would go on drawing ids from the fixed time.
  struct FixedClock {
    FixedClock() { TemporaryIds::reset([] { return std::int64_t{9'000}; }); }
    ~FixedClock() { TemporaryIds::reset(); }
  } fixed;
  loop.await(local().area<LocalSalesDocuments>().insertOrderModels({order(-9000)}));
  loop.await(local().area<LocalSalesDocuments>().insertInvoiceModels(
      {json{{"id", -9001}, {"invoice_number", "INV-OLD"}, {"invoice_date", "2024-05-01"}}}));
  const json sale = loop.await(checkout("key-4", one));
  // -9000 is taken by an order and -9001 by an invoice alone, so the sale ends at -9002. A check
  // of the orders table by itself would have stopped at -9001 and clashed with the old invoice.
  EXPECT_EQ(sale["id"], -9002);
  EXPECT_EQ(number("SELECT COUNT(*) FROM orders WHERE id IN (-9000, -9002)"), 2);
  EXPECT_EQ(number("SELECT COUNT(*) FROM sync_queue WHERE entity_id = '-9002'"), 1);
  // Trying several ids must not take stock several times: one unit sold leaves 99.
  EXPECT_EQ(number("SELECT stock_quantity FROM products WHERE id = 5"), 99);
}

TEST_F(LocalSalesTest, TheStockChangeChecksAndWritesLineByLine) {
  // A starting stock, one sale line and the figures expected afterwards. `productStock` is the
  // product row's own figure and may differ from the warehouse line's `onHand`. `low` and `out`
  // are the flags the line must show after the change.
  struct Case {
    const char* what;
    json product;
    int quantity;
    double unitsPerItem;
    double onHand, reserved, productStock;
    bool refused;
    double productAfter, onHandAfter, availableAfter;
    bool low, out;
  };
  const json backorder = [] { json p = kWater; p["allow_backorder"] = true; return p; }();
  const json untracked = [] { json p = kWater; p["track_inventory"] = false; return p; }();
  // 5 × 1.00001 asks for 5.00005 of 5 units, which passes and leaves exactly 0; 5 × 1.0002 asks
  // for 5.001 and is refused. A line of 10 covers 5 units even though the product says 2, and the
  // product then stops at 0 instead of -3. With 4 on hand and 3 reserved, 1 is available, so 2 are
  // refused. With backorder the same sale leaves 2 on hand and -1 available, and the out-of-stock
  // flag follows the -1.
  const std::vector<Case> cases{
      {"within the tolerance", kWater, 5, 1.00001, 5, 0, 5, false, 0, 0, 0, true, true},
      {"just over it", kWater, 5, 1.0002, 5, 0, 5, true, 5, 5, 5, false, false},
      {"the line decides, not the product", kWater, 5, 1, 10, 0, 2, false, 0, 5, 5, true, false},
      {"reserved units are not available", kWater, 2, 1, 4, 3, 4, true, 4, 4, 1, false, false},
      {"backorders go below zero", backorder, 2, 1, 4, 3, 4, false, 2, 2, -1, true, true},
      {"untracked products change nothing", untracked, 2, 1, 4, 0, 4, false, 4, 4, 4, false, false},
      {"nothing to take off", kWater, 0, 12, 4, 0, 4, false, 4, 4, 4, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    exec(fmt::format("INSERT OR REPLACE INTO products (id, name, sku, stock_quantity) VALUES (5, 'Water', 'W', {})", c.productStock));
    // Replacing the row deletes the old one, so columns not named here return to their defaults.
    // The two stock flags set by one case therefore do not carry over to the next, and a refused
    // or unchanged case must read 0 for both.
    exec(fmt::format("INSERT OR REPLACE INTO stock_items (id, warehouse_id, product_id, quantity_on_hand, quantity_reserved, "
                     "quantity_available) VALUES (5, 1, 5, {}, {}, {})", c.onHand, c.reserved, c.onHand - c.reserved));
    const std::vector<OfflineSaleLine> lines{{.product = c.product, .quantity = c.quantity, .unitsPerItem = c.unitsPerItem}};
    auto change = local().area<LocalSalesDocuments>().applyOfflineSaleStockChange(lines, 1);
    if (c.refused) {
      EXPECT_THROW(loop.await(change), InsufficientStockError);
    } else {
      loop.await(change);
    }
    // The figures are checked after a refusal too, where they must equal the starting ones. The
    // margin of 1e-9 is far below the 0.00005 overdraw of the first case, so a leftover of that
    // size would be noticed.
    EXPECT_NEAR(number("SELECT stock_quantity FROM products WHERE id = 5"), c.productAfter, 1e-9);
    EXPECT_NEAR(number("SELECT quantity_on_hand FROM stock_items WHERE id = 5"), c.onHandAfter, 1e-9);
    EXPECT_NEAR(number("SELECT quantity_available FROM stock_items WHERE id = 5"), c.availableAfter, 1e-9);
    // The expected value comes to 1 for a case that is low and not refused, and to 0 otherwise.
    EXPECT_EQ(number("SELECT is_low_stock FROM stock_items WHERE id = 5"), c.low && !c.refused ? 1 : (c.refused ? 0 : c.low));
    EXPECT_EQ(number("SELECT is_out_of_stock FROM stock_items WHERE id = 5"), c.out ? 1 : 0);
  }
}

// The line's kept low-stock verdict (the low lines' count and list read it) follows the sale's change of its
// quantity: the product's threshold is 10.
TEST_F(LocalSalesTest, ALinesLowStockVerdictFollowsTheSale) {
  // Starts two units above the threshold, so the verdict can be seen on both sides of the limit
  // within two sales.
  exec("INSERT INTO products (id, name, sku, stock_quantity, low_stock_threshold, reorder_point) VALUES (5, 'Water', 'W', 12, 10, 5)");
  exec("INSERT INTO stock_items (id, warehouse_id, product_id, quantity_on_hand, quantity_available) VALUES (5, 1, 5, 12, 12)");
  // `unitsPerItem` is left at its default, which counts one base unit per item. The function
  // returns the line's `low_stock` column, a different column from the `is_low_stock` flag checked
  // in the test above.
  const auto sell = [this](int quantity) {
    loop.await(local().area<LocalSalesDocuments>().applyOfflineSaleStockChange({{.product = kWater, .quantity = quantity}}, 1));
    return number("SELECT low_stock FROM stock_items WHERE id = 5");
  };
  EXPECT_EQ(number("SELECT low_stock FROM stock_items WHERE id = 5"), 0);
  EXPECT_EQ(sell(1), 0);  // 11 left
  // A quantity equal to the threshold already counts as low: 11 is not, 10 is.
  EXPECT_EQ(sell(1), 1);  // 10 left
  // `INDEXED BY` makes SQLite reject the query if that index is missing or cannot serve it. The
  // line thus checks the index as well as the count.
  EXPECT_EQ(number("SELECT COUNT(*) FROM stock_items INDEXED BY idx_stock_items_low WHERE low_stock = 1"), 1);
}

TEST_F(LocalSalesTest, TheSaleDrawsOnItsOwnVariantsLineAndARefusedSecondLineUndoesTheFirst) {
  exec("INSERT INTO products (id, name, sku, stock_quantity) VALUES (5, 'Water', 'W', 50)");
  exec("INSERT INTO stock_items (id, warehouse_id, product_id, variant_id, location_id, quantity_on_hand, quantity_available) VALUES "
       "(1, 1, 5, 2, NULL, 20, 20), (2, 1, 5, 3, 7, 20, 20), (3, 1, 5, 3, NULL, 20, 20), (4, 2, 5, 3, NULL, 20, 20), "
       "(5, 1, 5, 3, NULL, 20, 20)");
  // The variant's line in the warehouse without a location, the first of those by id.
  const std::vector<OfflineSaleLine> sale{{.product = kWater, .quantity = 4, .unitsPerItem = 1, .variantId = 3},
                                          {.product = kWater, .quantity = 6, .unitsPerItem = 1, .variantId = 3}};
  loop.await(local().area<LocalSalesDocuments>().applyOfflineSaleStockChange(sale, 1));
  const auto rows = loop.await(local().database().customSelect("SELECT group_concat(quantity_on_hand) AS q FROM (SELECT quantity_on_hand FROM stock_items ORDER BY id)"));
  EXPECT_EQ(rows[0]["q"].asText(), "20.0,20.0,10.0,20.0,20.0");
  EXPECT_EQ(number("SELECT stock_quantity FROM products WHERE id = 5"), 40);

  // The first line alone would fit and leave 9, and the second then asks for 30. The product still
  // has enough with 39, so it is the variant's own line that refuses the sale. Both figures must
  // return to 10 and 40, which shows that the lines of one sale are applied together or not at
  // all.
  const std::vector<OfflineSaleLine> tooMuch{{.product = kWater, .quantity = 1, .unitsPerItem = 1, .variantId = 3},
                                             {.product = kWater, .quantity = 30, .unitsPerItem = 1, .variantId = 3}};
  EXPECT_THROW(loop.await(local().area<LocalSalesDocuments>().applyOfflineSaleStockChange(tooMuch, 1)), InsufficientStockError);
  EXPECT_EQ(number("SELECT quantity_on_hand FROM stock_items WHERE id = 3"), 10);
  EXPECT_EQ(number("SELECT stock_quantity FROM products WHERE id = 5"), 40);

  // Without a warehouse only the product's stock changes; without a row, the cart's figure is checked.
  loop.await(local().area<LocalSalesDocuments>().applyOfflineSaleStockChange({{.product = kWater, .quantity = 5}}, std::nullopt));
  EXPECT_EQ(number("SELECT stock_quantity FROM products WHERE id = 5"), 35);
  json unknown = kWater;
  unknown["id"] = 9;
  // Product 9 has no row in the database, so the cart's figure decides: 1 unit is fewer than the 2
  // sold. With the 100 copied from `kWater` the sale would not be refused.
  unknown["stock_quantity"] = 1;
  EXPECT_THROW(loop.await(local().area<LocalSalesDocuments>().applyOfflineSaleStockChange({{.product = unknown, .quantity = 2}}, std::nullopt)),
               InsufficientStockError);
}

TEST_F(LocalSalesTest, OrdersAndInvoicesAreStoredWholeAndReadBackFromTheirColumnsWhenTheFullFormIsGone) {
  // Stores id 1 twice to show that the second write replaces the first. Both forms give a balance
  // of -5 (10 - 15 and 20 - 25), so it is the total of 20.0 that tells them apart. The negative
  // balance is kept and not raised to 0.
  loop.await(local().area<LocalSalesDocuments>().upsertOrderModel(order(1, {{"total", 10.0}, {"paid_amount", 15.0}})));
  loop.await(local().area<LocalSalesDocuments>().upsertOrderModel(order(1, {{"total", 20.0}, {"paid_amount", 25.0}, {"status", "Canceled"}})));
  EXPECT_EQ(count("orders"), 1);
  EXPECT_EQ(number("SELECT balance_due FROM orders WHERE id = 1"), -5);
  EXPECT_EQ((*loop.await(local().area<LocalSalesDocuments>().getOrderModel(1)))["total"], 20.0);
  EXPECT_FALSE(loop.await(local().area<LocalSalesDocuments>().getOrderModel(2)).has_value());

  // Column texts read back by their members, ignoring case and blanks.
  exec("UPDATE orders SET data_json = '{}', status = ' CANCELED ', payment_status = 'PARTIALLY_PAID', order_type = 'dine_in'");
  const json columns = *loop.await(local().area<LocalSalesDocuments>().getOrderModel(1));
  EXPECT_EQ(columns["status"], "cancelled");
  EXPECT_EQ(columns["payment_status"], "partially_paid");
  EXPECT_EQ(columns["order_type"], "dine_in");
  EXPECT_EQ(columns["items"], json::array());
  // With the full form emptied, the order reads back without a session. That is why session 12's
  // list no longer holds it, although the order itself can still be read by id.
  EXPECT_TRUE(columns["session_id"].is_null());
  EXPECT_TRUE(loop.await(local().area<LocalSalesDocuments>().getOrderModelsForSession(12)).empty());

  loop.await(local().area<LocalSalesDocuments>().upsertInvoiceModel(json{{"id", 4}, {"status", "credit_note"}, {"invoice_date", "2024-05-01"}}));
  EXPECT_EQ(loop.await(local().database().customSelect("SELECT status FROM invoices"))[0]["status"].asText(), "credit_note");
  // Pairs of the status text in the column and the one read back. Case is ignored and the form
  // without an underscore is accepted, but a blank inside the word is not: "credit note" matches
  // nothing and falls back to "draft". The one-l spelling of cancelled is turned into the two-l
  // one.
  for (const auto& [stored, read] : std::vector<std::pair<std::string, std::string>>{
           {"creditNote", "credit_note"}, {"CREDITNOTE", "credit_note"}, {"credit note", "draft"}, {"canceled", "cancelled"}}) {
    exec("UPDATE invoices SET data_json = '{}', status = '" + stored + "'");
    const json invoice = *loop.await(local().area<LocalSalesDocuments>().getInvoiceModel(4));
    EXPECT_EQ(invoice["status"], read) << stored;
    // The invoice was stored without terms, and this text is what a reader gets for them.
    EXPECT_EQ(invoice["terms"], "Payment due within 30 days");
  }
}

TEST_F(LocalSalesTest, ListsSortLocalAndUtcTimesAsInstantsAndPageFromPageOne) {
  // Three hours east of UTC, the local text "2024-05-02T02:00:00" names 23:00 UTC of 1 May: it sorts after
  // both "Z" texts as text, but is the earliest of the three instants.
  const std::string previousZone = getenv("TZ") ? getenv("TZ") : "";
  // In this notation the sign counts hours west of UTC, so "EAT-3" is three hours east. `tzset`
  // has to follow each change for the C library to take it up.
  setenv("TZ", "EAT-3", 1);
  tzset();
  loop.await(local().area<LocalSalesDocuments>().insertOrderModels({order(1, {{"created_at", "2024-05-02T00:00:00Z"}}),
                                        order(2, {{"created_at", "2024-05-02T02:00:00"}}),
                                        order(3, {{"created_at", "2024-05-01T23:59:59Z"}})}));
  std::vector<std::int64_t> ids;
  for (const auto& o : loop.await(local().area<LocalSalesDocuments>().getOrderModels())) ids.push_back(o["id"]);
  // The old time zone is put back before the result is checked, so a failing expectation cannot
  // leave the changed zone to later tests.
  if (previousZone.empty()) {
    unsetenv("TZ");
  } else {
    setenv("TZ", previousZone.c_str(), 1);
  }
  tzset();
  // Newest first by instant: order 1 is midnight UTC, order 3 one second earlier and order 2 at
  // 23:00. Sorting the texts would have put order 2 first.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 3, 2}));

  std::vector<json> invoices;
  // Odd ids belong to Ann, which makes 23 of the 45 invoices hers. Ids 31 to 45 are dated one day
  // later than the first 30.
  for (int i = 1; i <= 45; ++i) {
    invoices.push_back({{"id", i}, {"customer_email", i % 2 ? "Ann@Example.com" : "bob@example.com"},
                        {"invoice_date", i <= 30 ? "2024-05-01T08:00:00" : "2024-05-02T23:00:00"}});
  }
  loop.await(local().area<LocalSalesDocuments>().insertInvoiceModels(invoices));
  // Page 0 gives the first page. It holds ids 45 down to 31 from the later day, which fill
  // positions 0 to 14, so position 15 is id 30, the newest of the earlier day.
  const auto firstPage = loop.await(local().area<LocalSalesDocuments>().getInvoiceModels(std::nullopt, 0, 20));
  ASSERT_EQ(firstPage.size(), 20u);
  EXPECT_EQ(firstPage[0]["id"], 45);  // the later day first, then newest id first
  EXPECT_EQ(firstPage[15]["id"], 30);
  // Pages count from one, so page 3 skips 40 of the 45 invoices and has 5 left.
  EXPECT_EQ(loop.await(local().area<LocalSalesDocuments>().getInvoiceModels(std::nullopt, 3, 20)).size(), 5u);
  // A customer's read matches the whole e-mail, never a part of it, and a blank one shows nothing.
  EXPECT_EQ(loop.await(local().area<LocalSalesDocuments>().getInvoiceModels(std::string(" ann@example.COM "), std::nullopt, std::nullopt)).size(), 23u);
  // Once its blanks are trimmed, this text is the beginning of Ann's address. It still finds
  // nothing, as the comparison is for equality.
  EXPECT_EQ(loop.await(local().area<LocalSalesDocuments>().getInvoiceModels(std::string("  ann@"), std::nullopt, std::nullopt)).size(), 0u);
  EXPECT_EQ(loop.await(local().area<LocalSalesDocuments>().getInvoiceModels(std::string(" "), std::nullopt, std::nullopt)).size(), 0u);
}

TEST_F(LocalSalesTest, ACustomersInvoicesAreTheOnesNamingThatCustomerAndNoneWithoutAnIdentity) {
  // The invoices name their customer in three ways: a plain number in `customer`, an object with
  // an id, or `customer_id`. Invoice 3 has an e-mail and no customer, invoice 5 an address that
  // merely contains Ann's, and invoice 6 neither.
  loop.await(local().area<LocalSalesDocuments>().insertInvoiceModels({
      {{"id", 1}, {"customer", 7}, {"customer_email", "ann@example.com"}, {"invoice_date", "2024-05-01"}},
      {{"id", 2}, {"customer", {{"id", 8}}}, {"customer_email", "ann@example.com"}, {"invoice_date", "2024-05-01"}},
      {{"id", 3}, {"customer_email", "Ann@Example.com "}, {"invoice_date", "2024-05-01"}},
      {{"id", 4}, {"customer_id", 7}, {"invoice_date", "2024-05-02"}},
      {{"id", 5}, {"customer_email", "joann@example.com"}, {"invoice_date", "2024-05-01"}},
      {{"id", 6}, {"invoice_date", "2024-05-01"}},
  }));
  using Customer = LocalSalesDocuments::InvoiceCustomer;
  const auto ids = [this](Customer customer) {
    std::vector<std::int64_t> listed;
    for (const auto& invoice : loop.await(local().area<LocalSalesDocuments>().getCustomerInvoiceModels(std::move(customer)))) listed.push_back(invoice["id"]);
    return listed;
  };
  // For customer 7 with Ann's e-mail, invoices 1 and 4 match by id and invoice 3 by e-mail because
  // it names nobody. Invoice 2 has the same e-mail but names customer 8, so it stays hidden.
  // Invoice 4 comes first by its later date, then 3 and 1 by falling id.
  const struct {
    const char* what;
    Customer customer;
    std::vector<std::int64_t> expected;
  } cases[] = {
      {"id and e-mail: own invoices by id, unnamed ones by e-mail", {.id = 7, .email = "ann@example.com"}, {4, 3, 1}},
      {"another customer with the same e-mail", {.id = 8, .email = "ann@example.com"}, {3, 2}},
      {"id alone", {.id = 7}, {4, 1}},
      // Invoices 1 and 2 name two customers who share the e-mail: an e-mail alone shows neither.
      {"e-mail alone matches unnamed invoices exactly", {.email = " ANN@example.com"}, {3}},
      {"no identity", {}, {}},
      {"a blank e-mail is no identity", {.email = "  "}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ids(c.customer), c.expected) << c.what;
}

TEST_F(LocalSalesTest, TheServersOrderReplacesTheTemporaryOneInItsSessionAndThePurgeKeepsWaitingSales) {
  loop.await(local().area<LocalSalesDocuments>().upsertOrderModel(order(-5, {{"session_id", 12}}), false));
  loop.await(local().area<LocalSalesDocuments>().upsertInvoiceModel(json{{"id", -5}, {"order_id", -5}, {"invoice_date", "2024-05-01"}}, false));
  json server = order(900);
  // The server's order arrives without a session, so the store has to carry session 12 over from
  // the temporary order it replaces. Otherwise the sale would drop out of its session's figures
  // once it is synced. The temporary invoice goes along with the temporary order.
  server.erase("session_id");
  loop.await(local().area<LocalSalesDocuments>().replaceOfflineOrderWithServer(-5, server));
  EXPECT_FALSE(loop.await(local().area<LocalSalesDocuments>().getOrderModel(-5)).has_value());
  EXPECT_EQ(count("invoices"), 0);
  EXPECT_EQ((*loop.await(local().area<LocalSalesDocuments>().getOrderModel(900)))["session_id"], 12);
  // This order names its session as an object, and that session is used. `orderSessionId` reads
  // this form as well as a plain `session_id`.
  json own = order(901, {{"session", {{"id", 40}}}});
  own.erase("session_id");
  loop.await(local().area<LocalSalesDocuments>().replaceOfflineOrderWithServer(3, own));  // a positive local id deletes nothing
  EXPECT_EQ(LocalSalesDocuments::orderSessionId(*loop.await(local().area<LocalSalesDocuments>().getOrderModel(901))), 40);
  EXPECT_EQ(loop.await(local().area<LocalSalesDocuments>().getOrderModelsForSession(40)).size(), 1u);

  // Sets up two temporary orders that differ in one point: the checkout of -6 still waits to be
  // sent, while that of -7 is marked as synced. The purge may remove -7 but must keep -6, whose
  // sale has not reached the server.
  loop.await(local().area<LocalSalesDocuments>().upsertOrderModel(order(-6), false));
  loop.await(local().area<LocalSalesDocuments>().upsertOrderModel(order(-7), false));
  loop.await(local().area<LocalSalesDocuments>().saveOfflineOrder(json{{"id", "k6"}, {"order", order(-6)}}, false));
  loop.await(local().area<LocalSalesDocuments>().saveOfflineOrder(json{{"id", "k7"}, {"order", order(-7)}}, false));
  loop.await(local().area<LocalSalesDocuments>().markOrderSynced("k7"));
  loop.await(local().area<LocalSalesDocuments>().purgeOrphanOfflinePlaceholders());
  EXPECT_TRUE(loop.await(local().area<LocalSalesDocuments>().getOrderModel(-6)).has_value());
  EXPECT_FALSE(loop.await(local().area<LocalSalesDocuments>().getOrderModel(-7)).has_value());
  // Discarding takes both the temporary order and its recorded checkout, so nothing of the sale is
  // left waiting under `k6`.
  loop.await(local().area<LocalSalesDocuments>().discardOfflineSale(-6, "k6"));
  EXPECT_FALSE(loop.await(local().area<LocalSalesDocuments>().getOrderModel(-6)).has_value());
  EXPECT_TRUE(loop.await(local().area<LocalSalesDocuments>().getUnsyncedOrders()).empty());
  // The recorded checkout's id is the text key of the sale. A number in its place is refused
  // instead of being converted.
  EXPECT_THROW(loop.await(local().area<LocalSalesDocuments>().saveOfflineOrder(json{{"id", 6}})), std::invalid_argument);
}

TEST_F(LocalSalesTest, TheSessionSummaryCountsSalesByTenderAndApprovedDrawerMovements) {
  // The tenders add up to 90 of the order's 100. The summary puts the missing 10 under cash and
  // lists it by name as "Not recorded", so the parts still add up to the total sold.
  const json splitFiscal = {{"split_tenders", json::array({{{"payment_method", "cash"}, {"amount", 60}},
                                                           {{"payment_method", "card"}, {"amount", 30}, {"method_name", "Visa"}}})}};
  // The orders cover the choices the summary makes. Cancelled order 6, refunded order 7, pending
  // order 8 with total 0 and order 11 of another session are left out. Pending order 9 counts
  // because it has a total, and order 10 counts with total 0 because it is completed. The sum is 5
  // + 7 + 3 + 2 + 100 + 25 + 0 = 142.
  loop.await(local().area<LocalSalesDocuments>().insertOrderModels({
      order(1, {{"payment_method", "airtel_money"}, {"payment_method_name", "Airtel"}, {"total", 5.0}}),
      order(2, {{"payment_method", "MasterCard"}, {"payment_method_name", "card"}, {"total", 7.0}}),
      order(3, {{"payment_method", "mobile_cash"}, {"payment_method_name", "Cash"}, {"total", 3.0}}),
      order(4, {{"payment_method", "cheque"}, {"total", 2.0}}),
      order(5, {{"payment_method", "split"}, {"total", 100.0}, {"fiscal_metadata", splitFiscal}}),
      order(6, {{"status", "cancelled"}}),
      order(7, {{"payment_status", "refunded"}}),
      order(8, {{"status", "pending"}, {"payment_status", "pending"}, {"total", 0.0}}),
      order(9, {{"status", "pending"}, {"payment_status", "pending"}, {"total", 25.0}, {"payment_method", ""}}),
      order(10, {{"total", 0.0}, {"payment_method", "visa"}, {"payment_method_name", "Visa"}}),
      order(11, {{"session_id", 13}}),
  }));
  loop.await(local().area<LocalSalesDocuments>().insertCashMovement(json{{"id", "cm_1"}, {"session_id", 12}, {"movement_type", "cash_in"}, {"amount", 50}, {"synced", true}, {"status", "approved"}}));
  loop.await(local().area<LocalSalesDocuments>().insertCashMovement(json{{"id", "cm_2"}, {"session_id", 12}, {"movement_type", "cash_out"}, {"amount", 20}, {"synced", true}, {"status", "approved"}}));
  loop.await(local().area<LocalSalesDocuments>().insertCashMovement(json{{"id", "cm_3"}, {"session_id", 12}, {"movement_type", "purchase_return"}, {"amount", 4}, {"synced", true}, {"status", "approved"}}));
  // Approved but not marked as synced, so its 30 stay out of `cash_in` until the server's row
  // takes its place.
  loop.await(local().area<LocalSalesDocuments>().insertCashMovement(json{{"id", "cm_4"}, {"session_id", 12}, {"movement_type", "cash_in"}, {"amount", 30}, {"status", "approved"}}));
  EXPECT_THROW(loop.await(local().area<LocalSalesDocuments>().insertCashMovement(json{{"session_id", "12"}, {"movement_type", "cash_in"}, {"amount", 1}})),
               std::invalid_argument);

  const auto summary = loop.await(local().area<LocalSalesDocuments>().getSessionOrderSummary(12));
  // The summary keeps its members in the order they were added. A JSON object sorted by name would
  // begin with `card` or `cash` instead.
  EXPECT_EQ(summary.begin().key(), "offline_source");
  EXPECT_EQ(summary["order_count"], 7);  // 1 to 5, 9 and 10
  EXPECT_DOUBLE_EQ(summary["total_sales"].get<double>(), 142.0);
  EXPECT_DOUBLE_EQ(summary["cash"].get<double>(), 3.0 + 60 + 10 + 25);  // the unrecorded split rest and the blank code too
  EXPECT_DOUBLE_EQ(summary["card"].get<double>(), 7.0 + 30);
  EXPECT_DOUBLE_EQ(summary["mobile_money"].get<double>(), 5.0);
  EXPECT_DOUBLE_EQ(summary["other"].get<double>(), 2.0);
  // Refunded order 7 adds nothing here; it is left out of the sales and is not reported as a
  // refund either.
  EXPECT_EQ(summary["total_refunds"], 0.0);
  // 50 paid in and 4 from the purchase return make 54, so a purchase return counts as money coming
  // into the drawer.
  EXPECT_EQ(summary["cash_in"], 54.0);
  EXPECT_EQ(summary["cash_out"], 20.0);
  const auto& buckets = summary["payment_methods_breakdown"];
  // Going from order 10 down, card is met first, then cash with order 9, other with order 4 and
  // mobile money with order 1.
  ASSERT_EQ(buckets.size(), 4u);  // in the order first met, newest order first
  EXPECT_EQ(buckets[0]["payment_method"], "card");
  EXPECT_EQ(buckets[0]["order_count"], 3);  // 10 (a completed order of total 0), 5 and 2
  EXPECT_EQ(buckets[1]["payment_method"], "cash");
  EXPECT_EQ(buckets[1]["order_count"], 3);  // 9, 5 (two tenders, counted once) and 3
  EXPECT_EQ(buckets[3]["payment_method"], "mobile_money");
  std::map<std::string, double> byName;
  // This list is by name, not by kind of tender. "Visa" and "card" are both card payments but stay
  // apart, and the 60 of the unnamed cash tender falls under "Cash". That entry reaches 88 and
  // heads the list.
  for (const auto& entry : summary["payment_methods"]) byName[entry["payment_method"]] = entry["total_amount"];
  EXPECT_DOUBLE_EQ(byName["Cash"], 3.0 + 60 + 25);  // "Cash" and the label of "cash" merge
  EXPECT_DOUBLE_EQ(byName["card"], 7.0);
  EXPECT_DOUBLE_EQ(byName["Visa"], 30.0);
  EXPECT_DOUBLE_EQ(byName["Not recorded"], 10.0);
  EXPECT_EQ(summary["payment_methods"][0]["payment_method"], "Cash");

  // The accepted movement replaces its local row in one step.
  loop.await(local().area<LocalSalesDocuments>().reconcileCashMovementSync("cm_4", json{{"id", 81}, {"session", 12}, {"movement_type", "cash_in"},
                                                            {"amount", 30}, {"status", "approved"}}));
  // Still four movements: `cm_4` is gone and 81 stands in its place. If both were kept, the same
  // 30 would be listed twice. The accepted row now counts, so `cash_in` rises from 54 to 84.
  const auto movements = loop.await(local().area<LocalSalesDocuments>().getCashMovements(12));
  ASSERT_EQ(movements.size(), 4u);
  EXPECT_EQ(std::count_if(movements.begin(), movements.end(), [](const json& m) { return m["id"] == 81; }), 1);
  EXPECT_EQ(loop.await(local().area<LocalSalesDocuments>().getSessionOrderSummary(12))["cash_in"], 84.0);

  // Session 0 gives a summary with zero figures and an empty order list instead of an error, so a
  // caller can read its members without a check.
  const auto empty = loop.await(local().area<LocalSalesDocuments>().getSessionOrderSummary(0));
  EXPECT_EQ(empty["order_count"], 0);
  EXPECT_EQ(empty["offline_source"], true);
  EXPECT_TRUE(empty["orders"].empty());
}

TEST_F(LocalSalesTest, TheSessionFiguresReadOddStoredOrdersAsTheWholeOrdersWouldAndTheDrawerTotalsAgree) {
  // Erasing `session_id` leaves the `session` object as the one place that names the session. The
  // base order would otherwise supply 12 and hide whether the object is read.
  json bySessionObject = order(2, {{"session", {{"id", 12}}}, {"payment_method", "card"}, {"total", 7}});
  bySessionObject.erase("session_id");
  json noTotal = order(4);
  noTotal.erase("total");
  // Session 12 appears as text, as an object, under `pos_session_id` and as 12.0, and these must
  // match; "twelve" must not. Order 1 also holds its amounts as text. Order 4 has no total, yet it
  // counts as an order and adds nothing to the sales. Order 6 is a split without readable tenders,
  // so its whole 0.2 goes to cash. Order 8 has 4 on card, which leaves 6 of its 10 for cash.
  loop.await(local().area<LocalSalesDocuments>().insertOrderModels({
      order(1, {{"session_id", "12"}, {"total", "12.50"}, {"tax", "1.5"}, {"discount", "0.5"}}),
      bySessionObject,
      order(3, {{"status", "CANCELED"}, {"total", 99}}),
      noTotal,
      order(5, {{"session_id", nullptr}, {"pos_session_id", 12}, {"total", 0.1}, {"payment_method", nullptr}}),
      order(6, {{"session_id", 12.0}, {"total", 0.2}, {"payment_method", "split"}, {"fiscal_metadata", "not an object"}}),
      order(7, {{"session_id", "twelve"}}),
      order(8, {{"payment_method", "split"},
                {"fiscal_metadata", {{"queued_offline", true},
                                     {"split_tenders", json::array({{{"payment_method", "card"}, {"amount", 4}}})}}}}),
  }));
  // A drawer movement the server sent without its type: cash in, as the drawer reads it.
  loop.await(local().area<LocalSalesDocuments>().insertCashMovementModels({json{{"id", 90}, {"session", 12}, {"amount", 15}, {"status", "approved"}},
                                                json{{"id", 91}, {"session", 12}, {"movement_type", "payout"},
                                                     {"amount", "4"}, {"status", "approved"}}}));

  const auto whole = loop.await(local().area<LocalSalesDocuments>().getSessionOrderSummary(12));
  EXPECT_EQ(whole["order_count"], 6);  // 1, 2, 4, 5, 6 and 8
  EXPECT_DOUBLE_EQ(whole["total_sales"].get<double>(), 12.5 + 7 + 0.1 + 0.2 + 10);
  EXPECT_DOUBLE_EQ(whole["total_tax"].get<double>(), 1.5 + 5 * 1.0);  // the others carry the fixture's 1.0
  EXPECT_DOUBLE_EQ(whole["total_discounts"].get<double>(), 0.5);
  // A missing code and the unrecorded rest of a split are cash.
  EXPECT_DOUBLE_EQ(whole["cash"].get<double>(), 12.5 + 0.1 + 0.2 + 6);
  EXPECT_DOUBLE_EQ(whole["card"].get<double>(), 7.0 + 4);
  std::vector<std::int64_t> ids;
  for (const auto& listed : whole["orders"]) ids.push_back(listed["id"].get<std::int64_t>());
  // The orders share one creation time, so they are listed by falling id. Order 1 is therefore at
  // position 5, where its total is still the text "12.50" although the sums above used it as a
  // number.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{8, 6, 5, 4, 2, 1}));
  EXPECT_EQ(whole["orders"][5]["total"], "12.50");  // the stored form as it is

  // Asking without the orders must change nothing but the missing list. The comparison covers the
  // remaining members, so figures worked out in a different way for this form would be noticed.
  auto figures = loop.await(local().area<LocalSalesDocuments>().getSessionOrderSummary(12, false));
  EXPECT_FALSE(figures.contains("orders"));
  auto wholeFigures = whole;
  wholeFigures.erase("orders");
  EXPECT_EQ(figures, wholeFigures);

  // Works out the drawer's totals a second way, from the stored movements themselves, and compares
  // them with the summary. The two must agree on the movement without a type, which counts as 15
  // paid in, and on the one whose amount is text.
  std::vector<CashMovement> movements;
  for (const auto& stored : loop.await(local().area<LocalSalesDocuments>().getCashMovements(12))) movements.push_back(CashMovement::fromJson(stored));
  const CashMovementTotals drawer = approvedTotals(movements);
  EXPECT_EQ(drawer.cashIn, 15.0);
  EXPECT_EQ(whole["cash_in"], drawer.cashIn);
  EXPECT_EQ(whole["cash_out"], drawer.cashOut);
}

}  // namespace

namespace {

// Ids above zero stand for server rows and negative ids for rows made on the device. A prune gets
// the ids the server still has, removes other server rows and returns how many went.
TEST_F(LocalSalesTest, PrunesRemoveOnlyServerRowsAndAnEmptyDownloadRemovesNoCatalogueRow) {
  exec("INSERT INTO products (id, name, sku) VALUES (1, 'a', 'a'), (2, 'b', 'b'), (3, 'c', 'c'), (-5, 'd', 'd')");
  exec("INSERT INTO categories (id, name) VALUES (1, 'a'), (2, 'b'), (-4, 'c')");
  exec("INSERT INTO units (id, name, code, symbol, category, decimal_places, is_base_unit, conversion_factor) VALUES "
       "(1, 'a', 'a', 'a', 'quantity', 0, 1, 1), (-2, 'b', 'b', 'b', 'quantity', 0, 0, 1)");
  exec("INSERT INTO stock_items (id, warehouse_id, product_id) VALUES (1, 1, 1), (-3, 1, 1)");
  // Taken once the rows are in place and handed to both product prunes, with no product write in
  // between. The empty list then removes nothing, and {1, 2} removes product 3 and keeps -5, which
  // leaves 3 rows.
  const std::uint64_t mark = local().area<LocalCatalogue>().productWriteMark();
  EXPECT_EQ(loop.await(local().area<LocalCatalogue>().pruneProductsNotIn({}, mark)), 0);
  EXPECT_EQ(loop.await(local().area<LocalCatalogue>().pruneProductsNotIn({1, 2}, mark)), 1);
  EXPECT_EQ(count("products"), 3);
  EXPECT_EQ(loop.await(local().area<LocalCatalogue>().pruneCategoriesNotIn({})), 0);
  EXPECT_EQ(loop.await(local().area<LocalCatalogue>().pruneCategoriesNotIn({1})), 1);  // -4 was made on the device and stays
  EXPECT_EQ(count("categories"), 2);
  EXPECT_EQ(loop.await(local().area<LocalCatalogue>().pruneUnitsNotIn({})), 0);
  // Id 7 is not stored here, yet the list is not empty, so the prune goes ahead and removes unit
  // 1. Unit -2 stays.
  EXPECT_EQ(loop.await(local().area<LocalCatalogue>().pruneUnitsNotIn({7})), 1);
  EXPECT_EQ(count("units"), 1);
  const std::uint64_t lines = local().area<LocalStock>().stockLineWriteMark();
  EXPECT_EQ(loop.await(local().area<LocalStock>().pruneStockItemsNotIn({}, lines)), 1);  // a complete, empty stock download
  EXPECT_EQ(count("stock_items"), 1);
  // Counts products 1 and 2 and leaves out -5. The next call shows that a text which is not a
  // known table name is refused before it can run as SQL.
  EXPECT_EQ(loop.await(local().area<LocalCatalogue>().countServerRows("products")), 2);
  EXPECT_THROW(loop.await(local().area<LocalCatalogue>().countServerRows("products; DROP TABLE units")), std::invalid_argument);
}

}  // namespace

namespace {

TEST_F(LocalSalesTest, PromotionRulesAreFoundByCodeListedByPriorityAndFilteredByStatus) {
  EXPECT_TRUE(loop.await(local().area<LocalPromotions>().getPromotionRules()).empty());  // the table is made by the first read
  // Rule 8 is active but starts in the far future and has its flag as the number 1; rule 3 is both
  // inactive and past its end date. The rule with id 0 must not be stored, and the lists below
  // hold three rules.
  const std::vector<json> rules{
      {{"id", 5}, {"code", "SPRING"}, {"name", "Spring"}, {"priority", 2}, {"is_active", true}},
      {{"id", 3}, {"code", "OLD"}, {"name", "Old"}, {"priority", 1}, {"is_active", false}, {"end_date", "2020-01-01T00:00:00Z"}},
      {{"id", 8}, {"code", "soon"}, {"name", "Soon"}, {"priority", 1}, {"is_active", 1}, {"start_date", "2999-01-01T00:00:00"},
       {"description", "Opening WEEK offer"}},
      {{"id", 0}, {"code", "NONE"}},
  };
  loop.await(local().area<LocalPromotions>().insertPromotionRules(rules));
  // Replaces rule 5 with a form that does not say whether it is active. The rule must still be
  // found under the active filter afterwards.
  loop.await(local().area<LocalPromotions>().upsertPromotionRule(json{{"id", 5}, {"code", "SPRING"}, {"name", "Spring sale"}, {"priority", 2}}));
  const auto ids = [&](std::optional<std::string> status, std::optional<std::string> search = std::nullopt) {
    std::vector<std::int64_t> found;
    for (const auto& rule : loop.await(local().area<LocalPromotions>().getPromotionRules(status, search))) found.push_back(rule["id"]);
    return found;
  };
  // A lower priority number comes first. Rules 8 and 3 share priority 1 and are then listed with
  // the higher id first.
  EXPECT_EQ(ids(std::nullopt), (std::vector<std::int64_t>{8, 3, 5}));
  EXPECT_EQ(ids("all"), (std::vector<std::int64_t>{8, 3, 5}));
  // The filter ignores case and surrounding blanks. Rule 8 is missing although its flag is set,
  // because its start date has not come; it is listed as upcoming instead.
  EXPECT_EQ(ids(" Active "), (std::vector<std::int64_t>{5}));
  EXPECT_EQ(ids("upcoming"), (std::vector<std::int64_t>{8}));
  EXPECT_EQ(ids("expired"), (std::vector<std::int64_t>{3}));
  // Rule 3 answers to two filters, expired by its end date and inactive by its flag, so the status
  // lists can overlap.
  EXPECT_EQ(ids("inactive"), (std::vector<std::int64_t>{3}));
  // The search found the word in the description, where it is written "WEEK"; neither the code nor
  // the name of rule 8 contains it.
  EXPECT_EQ(ids(std::nullopt, "week"), (std::vector<std::int64_t>{8}));
  EXPECT_EQ((*loop.await(local().area<LocalPromotions>().getPromotionRule(5)))["name"], "Spring sale");
  // Codes are matched without regard to case and outer blanks, so "  Soon " finds the stored
  // "soon". A blank code finds nothing instead of some rule with an empty one.
  EXPECT_EQ((*loop.await(local().area<LocalPromotions>().getPromotionRuleByCode("  Soon "))) ["id"], 8);
  EXPECT_FALSE(loop.await(local().area<LocalPromotions>().getPromotionRuleByCode("  ")).has_value());
  EXPECT_FALSE(loop.await(local().area<LocalPromotions>().getPromotionRule(0)).has_value());
  // Reads the three rules two at a time: two in the first part and the one left over in the
  // second.
  EXPECT_EQ(loop.await(local().area<LocalPromotions>().getPromotionRules(std::nullopt, std::nullopt, 0, 2)).size(), 2u);
  EXPECT_EQ(loop.await(local().area<LocalPromotions>().getPromotionRules(std::nullopt, std::nullopt, 2, 2)).size(), 1u);
}

}  // namespace
