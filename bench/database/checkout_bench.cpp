// The offline checkout and the till session's figures, through the local data service on a real file,
// side by side with bare sqlite3 doing the same statements on the calling thread:
//
// - a sale of 20 lines recorded in one transaction (queue row, recorded checkout, order, invoice, the stock
//   change of every line), p95 of the repetitions' times; in an empty store (/0) and in one that holds 2,000
//   of the server's orders and invoices (/2000), whose ids lie above every temporary one;
// - the same key again (the recorded order found and returned, nothing written);
// - an empty job's trip to the database's worker and back, beside two bare threads waking each other;
// - the summary of a 2,000-order session in a store of 100,000 orders;
// - the offline read of that session's stored copy by the cash-session repository, merged with the summary;
// - the close guard's count of a session's unresolved queued writes over 5,000 sync-queue rows and 1,000
//   outbox records, beside bare sqlite3 reading and decoding the same rows.
//
// Each benchmark reports its median and p95 in milliseconds as counters. The bare files have the store's
// settings (write-ahead log, synchronous = NORMAL: harness/bare_sqlite.hpp). Run by hand:
//
//   build-bench/bench/checkout_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "data/models/pos/invoice.hpp"
#include "data/models/pos/order.hpp"
#include "data/repositories/pos_session_repository.hpp"
#include "data/database/daos/sync_dao.hpp"
#include "data/services/offline_outbox.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/sync_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/local/sessions/local_sessions.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/native/secure_storage_channel.hpp"
#include "embedding/channel_registry.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/storage_service.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/bench_keyring.hpp"
#include "harness/median.hpp"
#include "harness/run_folder.hpp"

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kLines = 20;
constexpr int kStoreOrders = 100'000;
constexpr int kSessionOrders = 2'000;

std::filesystem::path benchFolder() { return bench::runFolder("checkout"); }

double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

void report(benchmark::State& state, const std::vector<double>& milliseconds) {
  state.counters["median_ms"] = bench::median(milliseconds);
  state.counters["p95_ms"] = percentile(milliseconds, 0.95);
}

json orderJson(std::int64_t id, std::int64_t session, int lines) {
  json items = json::array();
  for (int i = 0; i < lines; ++i) {
    items.push_back({{"product", i + 1}, {"product_name", fmt::format("Product {}", i + 1)}, {"quantity", 3},
                     {"unit_price", 12.5}, {"total", 37.5}, {"unit_label", "12-pack"}});
  }
  return json{{"id", id},
              {"order_number", fmt::format("ORD-{}", id)},
              {"order_type", "takeaway"},
              {"session_id", session},
              {"cashier_name", "Ann"},
              {"items", std::move(items)},
              {"subtotal", 37.5 * lines},
              {"tax", 0.0},
              {"discount", 0.0},
              {"total", 37.5 * lines},
              {"payment_status", "paid"},
              {"payment_method", id % 3 == 0 ? "card" : "cash"},
              {"payment_method_name", id % 3 == 0 ? "Card" : "Cash"},
              {"paid_amount", 37.5 * lines},
              {"status", "completed"},
              {"created_at", fmt::format("2024-05-01T{:02}:{:02}:{:02}", (id / 3600) % 24, (id / 60) % 60, id % 60)}};
}

json invoiceJson(std::int64_t id) {
  return json{{"id", id}, {"order_id", id}, {"invoice_number", fmt::format("INV-{}", id)}, {"total_amount", 750.0},
              {"invoice_date", "2024-05-01T10:00:00"}, {"due_date", "2024-05-31"}};
}

// The services on a fresh file in the bench folder.
struct Services {
  async::ManualLoop loop;
  Services() {
    const auto folder = benchFolder();
    bench::emptyFolder(folder);
    // The keyring answers at once: the business in use is "bench".
    bench::installKeyring({{"tenant_schema", "bench"}});
    StorageService::reset(folder);
    loop.await(StorageService::init());
    // A till has settings stored, so the preferences file (and the outbox table in it) is there, as the
    // snapshot's refresh after a queued write finds it.
    loop.await(StorageService::saveString("theme_mode", "light"));
    OfflineStoreService::reset();
    LocalDbService::reset(folder);
    loop.await(LocalDbService::instance().configureForTenant("bench"));
  }
  ~Services() {
    loop.await(LocalDbService::instance().database().close());
    loop.await(StorageService::whenSaved());
  }
  LocalDbService& local() { return LocalDbService::instance(); }
};

std::vector<OfflineSaleLine> saleLines() {
  std::vector<OfflineSaleLine> lines;
  for (int i = 1; i <= kLines; ++i) {
    lines.push_back({.product = {{"id", i}, {"name", fmt::format("Product {}", i)}, {"track_inventory", true},
                                 {"low_stock_threshold", 10}, {"reorder_point", 5}},
                     .quantity = 3,
                     .unitsPerItem = 12});
  }
  return lines;
}

void stockProducts(Services& services) {
  for (int i = 1; i <= kLines; ++i) {
    std::string statement = fmt::format(
        "INSERT INTO products (id, name, sku, stock_quantity) VALUES ({0}, 'Product {0}', 'SKU{0}', 1e9)", i);
    services.loop.await(services.local().database().customStatement(std::move(statement)));
    statement = fmt::format(
        "INSERT INTO stock_items (id, warehouse_id, product_id, quantity_on_hand, quantity_available) VALUES ({0}, 1, {0}, 1e9, 1e9)", i);
    services.loop.await(services.local().database().customStatement(std::move(statement)));
  }
}

// The checkout of the till's write path for the temporary id it is given: as the till does, the order is
// made from the record it holds, given that id, and handed over with its JSON form.
std::function<QueuedCheckout(std::int64_t)> createSale(const std::string& key) {
  static const Order sale = Order::fromJson(orderJson(0, 7, kLines));
  static const Invoice bill = Invoice::fromJson(invoiceJson(0));
  return [key](std::int64_t orderId) {
    Order local = sale;
    local.id = orderId;
    local.orderNumber = fmt::format("ORD-{}", orderId);
    json order = local.toStoredJson();
    QueuedCheckout checkout;
    checkout.queueRow = {{"id", key}, {"action", "POST"}, {"path", "/api/pos/orders/checkout/"}, {"data", order},
                         {"entity_type", "order"}, {"entity_id", std::to_string(orderId)}, {"status", "pending"}};
    checkout.order = std::move(order);
    // The invoice likewise, from the record the till makes.
    Invoice invoice = bill;
    invoice.id = orderId;
    invoice.order = orderId;
    invoice.invoiceNumber = fmt::format("INV-{}", orderId);
    checkout.invoice = invoice.toStoredJson();
    checkout.record = std::make_shared<const Order>(std::move(local));
    checkout.invoiceRecord = std::make_shared<const Invoice>(std::move(invoice));
    return checkout;
  };
}

// The cart's lines, as the till has them before the checkout, taken off the stock of warehouse 1.
json persist(Services& services, const std::string& key) {
  static const std::vector<OfflineSaleLine> lines = saleLines();
  const BusinessScope scope = services.loop.await(BusinessScope::captureLoaded());
  return services.loop.await(services.local().area<LocalSalesDocuments>().persistQueuedCheckout(scope, key, lines, 1, createSale(key)));
}

// A till that has downloaded the server's sales: its orders and invoices with ids 1 to `count`, so that the
// tables keyed by id hold rows above every temporary id.
void storeServerOrders(Services& services, int count) {
  std::vector<json> orders;
  std::vector<json> invoices;
  for (std::int64_t id = 1; id <= count; ++id) {
    orders.push_back(orderJson(id, 100 + id % 49, 4));
    invoices.push_back(invoiceJson(id));
  }
  services.loop.await(services.local().area<LocalSalesDocuments>().insertOrderModels(std::move(orders)));
  services.loop.await(services.local().area<LocalSalesDocuments>().insertInvoiceModels(std::move(invoices)));
}

// The checkouts, in a store that holds `state.range(0)` of the server's orders.
void BM_Checkout20Lines_LocalDb(benchmark::State& state) {
  Services services;
  stockProducts(services);
  storeServerOrders(services, static_cast<int>(state.range(0)));
  std::vector<double> times;
  std::int64_t next = 1;
  for (auto _ : state) {
    const std::string key = fmt::format("checkout-{}", next);
    ++next;
    const auto started = Clock::now();
    persist(services, key);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  report(state, times);
}

void BM_RepeatedKey_LocalDb(benchmark::State& state) {
  Services services;
  stockProducts(services);
  persist(services, "checkout-1");
  std::vector<double> times;
  for (auto _ : state) {
    const auto started = Clock::now();
    persist(services, "checkout-1");
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  report(state, times);
}

// Bare sqlite3, the fastest plain program doing the checkout's work: the same statements in one
// transaction on the calling thread, on a file with the store's settings (write-ahead log, synchronous =
// NORMAL), each statement prepared once when the file opens and only reset and bound again at every
// checkout, as the store keeps its own prepared. The lists read the order's and the invoice's keys, so the
// bare writes them too, in the plainest form: as columns of its orders and invoices rows, taken from the
// till's own order object, with the indexes the order list (newest first, by session) and the invoice list
// (by status and date) read; the queue has its status index, is counted by status when the file opens and
// its count kept, one more for every sale written (the bare program is the queue's only writer); the stock
// lines are found by the index of product and warehouse that ours keeps. What ours does besides: the hop to
// the database worker and back, the business scope check, the queue's write mark before and after the job
// (which tells whether anything but the sale wrote the queue, and ours counts it again then), the keys as
// rows of tables of their own
// (order_keys, invoice_keys: one more b-tree each, so that a key layout changes without rewriting the
// stored records), taken from the till's order and invoice records, the orders' session
// index on the session read from the order's JSON, each stock line's low-stock verdict checked by a
// trigger, and the offline snapshot's refresh.
using bench::checkSqlite;

struct Bare {
  sqlite3* db = nullptr;
  std::vector<sqlite3_stmt*> prepared;
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* commit = nullptr;
  sqlite3_stmt* find = nullptr;
  sqlite3_stmt* queue = nullptr;
  sqlite3_stmt* record = nullptr;
  sqlite3_stmt* order = nullptr;
  sqlite3_stmt* invoice = nullptr;
  sqlite3_stmt* productStock = nullptr;
  sqlite3_stmt* itemStock = nullptr;
  sqlite3_stmt* takeProduct = nullptr;
  sqlite3_stmt* takeItem = nullptr;
  sqlite3_stmt* count = nullptr;
  std::int64_t queued = 0;

  Bare() {
    const auto file = benchFolder() / "bare.db";
    bench::removeDatabaseFile(file);
    db = bench::openBare(file);
    exec("CREATE TABLE products (id INTEGER PRIMARY KEY, name TEXT, stock_quantity REAL)");
    exec("CREATE TABLE stock_items (id INTEGER PRIMARY KEY, warehouse_id INTEGER, product_id INTEGER, variant_id INTEGER, "
         "location_id INTEGER, quantity_on_hand REAL, quantity_reserved REAL DEFAULT 0, quantity_available REAL, "
         "is_low_stock INTEGER, is_out_of_stock INTEGER)");
    exec("CREATE INDEX stock_items_product ON stock_items (product_id, warehouse_id)");
    exec("CREATE TABLE sync_queue (id TEXT PRIMARY KEY, action TEXT, path TEXT, data TEXT, entity_type TEXT, "
         "entity_id TEXT, created_at INTEGER, retry_count INTEGER, status TEXT)");
    exec("CREATE INDEX sync_queue_status ON sync_queue (status)");
    exec("CREATE TABLE offline_orders (id TEXT PRIMARY KEY, order_data TEXT, created_at INTEGER, synced INTEGER)");
    exec("CREATE TABLE orders (id INTEGER PRIMARY KEY, data_json TEXT, created_at TEXT, status TEXT, total REAL, "
         "session_id INTEGER, created_us INTEGER, customer_id INTEGER, cashier_id INTEGER, is_online INTEGER, "
         "search_text TEXT, customer_name TEXT, customer_email TEXT, payment_method_name TEXT, payment_method TEXT, "
         "lines_json TEXT)");
    exec("CREATE INDEX orders_newest ON orders (created_us DESC, id DESC)");
    exec("CREATE INDEX orders_session ON orders (session_id, created_at DESC, id DESC)");
    exec("CREATE TABLE invoices (id INTEGER PRIMARY KEY, order_id INTEGER, data_json TEXT, invoice_date TEXT, "
         "status TEXT, invoice_us INTEGER, due_us INTEGER, amount_due REAL)");
    exec("CREATE INDEX invoices_status_date ON invoices (status, invoice_us)");
    exec("CREATE INDEX invoices_date ON invoices (invoice_us)");
    for (int i = 1; i <= kLines; ++i) {
      exec(fmt::format("INSERT INTO products VALUES ({0}, 'Product {0}', 1e9)", i));
      exec(fmt::format("INSERT INTO stock_items (id, warehouse_id, product_id, quantity_on_hand, quantity_available) "
                       "VALUES ({0}, 1, {0}, 1e9, 1e9)", i));
    }
    begin = prepare("BEGIN IMMEDIATE");
    commit = prepare("COMMIT");
    find = prepare("SELECT order_data FROM offline_orders WHERE id = ?");
    queue = prepare("INSERT INTO sync_queue VALUES (?, 'POST', '/api/pos/orders/checkout/', ?, 'order', ?, 0, 0, 'pending')");
    record = prepare("INSERT OR REPLACE INTO offline_orders VALUES (?, ?, 0, 0)");
    order = prepare("INSERT OR REPLACE INTO orders VALUES (?, ?, '2024-05-01T10:00:00.000000Z', 'completed', 750, ?, ?, "
                    "NULL, NULL, 0, ?, '', '', ?, ?, ?)");
    invoice = prepare("INSERT OR REPLACE INTO invoices VALUES (?, ?, ?, '2024-05-01T10:00:00.000000Z', 'draft', "
                      "1714557600000000, 1717113600000000, 750)");
    count = prepare("SELECT status, COUNT(*) FROM sync_queue WHERE status IN ('pending', 'processing', 'failed') GROUP BY status");
    productStock = prepare("SELECT stock_quantity FROM products WHERE id = ?");
    itemStock = prepare("SELECT id, quantity_on_hand, quantity_reserved, quantity_available FROM stock_items WHERE warehouse_id = 1 "
                        "AND product_id = ? LIMIT 1");
    takeProduct = prepare("UPDATE products SET stock_quantity = stock_quantity - 36 WHERE id = ?");
    takeItem = prepare("UPDATE stock_items SET quantity_on_hand = quantity_on_hand - 36, quantity_available = quantity_available - 36 "
                       "WHERE id = ?");
    // The queue's count, taken once; each sale written adds its row.
    while (sqlite3_step(count) == SQLITE_ROW) queued += sqlite3_column_int64(count, 1);
    sqlite3_reset(count);
  }
  ~Bare() {
    for (sqlite3_stmt* statement : prepared) sqlite3_finalize(statement);
    sqlite3_close(db);
  }
  void exec(const std::string& statement) { checkSqlite(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), db); }
  sqlite3_stmt* prepare(const char* text) {
    sqlite3_stmt* statement = nullptr;
    checkSqlite(sqlite3_prepare_v3(db, text, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr), db);
    prepared.push_back(statement);
    return statement;
  }
  // Steps a prepared statement to its end and makes it ready for the next binding.
  void run(sqlite3_stmt* statement) {
    int code = SQLITE_ROW;
    while (code == SQLITE_ROW) code = sqlite3_step(statement);
    checkSqlite(code, db);
    sqlite3_reset(statement);
  }
  bool recorded(const std::string& key) {
    sqlite3_bind_text(find, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    const bool found = sqlite3_step(find) == SQLITE_ROW;
    if (found) {
      const json recorded = json::parse(reinterpret_cast<const char*>(sqlite3_column_text(find, 0)));
      if (!recorded.contains("order")) throw std::runtime_error("no order");
    }
    sqlite3_reset(find);
    return found;
  }
  // The order's row with its list keys, taken from the order object in hand, and its invoice's row.
  void writeOrder(const json& orderObject, const std::string& orderText) {
    const std::int64_t orderId = orderObject["id"].get<std::int64_t>();
    const std::string search = fmt::format("{} {} {}", orderObject["order_number"].get_ref<const std::string&>(),
                                           orderObject["cashier_name"].get_ref<const std::string&>(),
                                           orderObject["payment_method"].get_ref<const std::string&>());
    json lines = json::array();
    for (const auto& item : orderObject["items"]) lines.push_back(json::array({"", item["product_name"], item["quantity"], item["total"]}));
    const std::string linesText = lines.dump();
    sqlite3_bind_int64(order, 1, orderId);
    sqlite3_bind_text(order, 2, orderText.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(order, 3, orderObject["session_id"].get<std::int64_t>());
    sqlite3_bind_int64(order, 4, 1714557600000000 + orderId);
    sqlite3_bind_text(order, 5, search.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(order, 6, orderObject["payment_method_name"].get_ref<const std::string&>().c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(order, 7, orderObject["payment_method"].get_ref<const std::string&>().c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(order, 8, linesText.c_str(), -1, SQLITE_TRANSIENT);
    run(order);
    const std::string invoiceText = invoiceJson(orderId).dump();
    sqlite3_bind_int64(invoice, 1, orderId);
    sqlite3_bind_int64(invoice, 2, orderId);
    sqlite3_bind_text(invoice, 3, invoiceText.c_str(), -1, SQLITE_TRANSIENT);
    run(invoice);
  }
  // The server's orders and invoices with ids 1 to `count`, in one transaction.
  void storeServerOrders(int count) {
    run(begin);
    for (std::int64_t id = 1; id <= count; ++id) {
      const json orderObject = orderJson(id, 100 + id % 49, 4);
      writeOrder(orderObject, orderObject.dump());
    }
    run(commit);
  }
  void checkout(const std::string& key, std::int64_t orderId) {
    run(begin);
    const bool written = !recorded(key);
    if (written) {
      const json orderObject = orderJson(orderId, 7, kLines);
      const std::string orderText = orderObject.dump();
      const std::string id = std::to_string(orderId);
      sqlite3_bind_text(queue, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(queue, 2, orderText.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(queue, 3, id.c_str(), -1, SQLITE_TRANSIENT);
      run(queue);
      // The record spelled from the order's text, as ours spells it.
      const std::string checkout = fmt::format(R"({{"id":{},"order":{},"queued_data":{}}})", json(key).dump(), orderText, orderText);
      sqlite3_bind_text(record, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(record, 2, checkout.c_str(), -1, SQLITE_TRANSIENT);
      run(record);
      writeOrder(orderObject, orderText);
      for (int i = 1; i <= kLines; ++i) {
        for (sqlite3_stmt* statement : {productStock, itemStock, takeProduct, takeItem}) {
          sqlite3_bind_int(statement, 1, i);
          run(statement);
        }
      }
    }
    run(commit);
    if (written) ++queued;
  }
};

// Same as ours: the queue row, the recorded checkout, the order and invoice rows with their list keys and
// the lists' indexes, every line's stock read and change, each statement prepared once, in one transaction
// with one commit, on the same journal; the queue's count kept, one more for each sale.
void BM_Checkout20Lines_BareSqlite(benchmark::State& state) {
  Bare bare;
  bare.storeServerOrders(static_cast<int>(state.range(0)));
  std::vector<double> times;
  std::int64_t next = 1;
  for (auto _ : state) {
    const auto started = Clock::now();
    bare.checkout(fmt::format("checkout-{}", next), -next);
    ++next;
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  report(state, times);
}

// Same as ours: the recorded key looked up and its stored checkout decoded, one transaction, nothing written.
void BM_RepeatedKey_BareSqlite(benchmark::State& state) {
  Bare bare;
  bare.checkout("checkout-1", -1);
  std::vector<double> times;
  for (auto _ : state) {
    const auto started = Clock::now();
    bare.checkout("checkout-1", -1);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  report(state, times);
}

// The trip to the database's worker and back alone, that every checkout makes: an empty job through the
// store's worker, answered on the calling thread's loop.
void BM_EmptyJob_LocalDb(benchmark::State& state) {
  Services services;
  auto nothing = [](sql::Connection&) {};
  std::vector<double> times;
  for (auto _ : state) {
    const auto started = Clock::now();
    services.loop.await(services.local().database().run(nothing));
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  report(state, times);
}

// The fastest plain trip between two threads: a waiting thread woken through a condition variable, which
// wakes the caller back through another. Same as ours: one thread asleep until the job comes, the caller
// asleep until the answer comes; what ours does besides is queue a closure and resume a coroutine.
void BM_EmptyJob_BareThreads(benchmark::State& state) {
  std::mutex mutex;
  std::condition_variable asked;
  std::condition_variable answered;
  bool job = false;
  bool done = false;
  bool stop = false;
  std::thread worker([&] {
    std::unique_lock lock(mutex);
    for (;;) {
      asked.wait(lock, [&] { return job || stop; });
      if (stop) return;
      job = false;
      done = true;
      answered.notify_one();
    }
  });
  std::vector<double> times;
  for (auto _ : state) {
    const auto started = Clock::now();
    {
      std::unique_lock lock(mutex);
      job = true;
      asked.notify_one();
      answered.wait(lock, [&] { return done; });
      done = false;
    }
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  asked.notify_one();
  worker.join();
  report(state, times);
}

// 100,000 orders of 4 lines each over 50 sessions; session 7 holds 2,000 of them.
void fillStore(Services& services) {
  std::vector<json> orders;
  for (std::int64_t id = 1; id <= kStoreOrders; ++id) {
    const std::int64_t session = id <= kSessionOrders ? 7 : 100 + id % 49;
    orders.push_back(orderJson(id, session, 4));
    if (orders.size() == 10'000) {
      auto batch = std::move(orders);
      orders.clear();
      auto write = [&]() -> async::Task<void> { co_await services.local().area<LocalSalesDocuments>().insertOrderModels(std::move(batch)); };
      auto task = services.local().database().transactionAsync(write);
      services.loop.runUntil([&] { return task.ready(); }, std::chrono::minutes(5));
      std::move(task).take();
    }
  }
}

void BM_SessionSummary_LocalDb(benchmark::State& state) {
  Services services;
  fillStore(services);
  std::vector<double> times;
  for (auto _ : state) {
    const auto started = Clock::now();
    const auto summary = services.loop.await(services.local().area<LocalSalesDocuments>().getSessionOrderSummary(7));
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    if (summary["order_count"] != kSessionOrders) state.SkipWithError("wrong session");
  }
  report(state, times);
}

// The bare program: the session's rows by the same indexed expression, each JSON parsed and summed.
// Same as ours: the store's own file and session index, the read prepared once, every order decoded and summed.
void BM_SessionSummary_BareSqlite(benchmark::State& state) {
  sqlite3* db = nullptr;
  {
    Services services;
    fillStore(services);
  }
  const auto file = benchFolder() / "tavrin_bench.db";
  checkSqlite(sqlite3_open(file.c_str(), &db), db);
  // The statement the service runs (its session expression, copied from the index it made).
  sqlite3_stmt* indexSql = nullptr;
  checkSqlite(sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE name = 'idx_orders_session_created'", -1, &indexSql, nullptr), db);
  checkSqlite(sqlite3_step(indexSql), db);
  std::string index = reinterpret_cast<const char*>(sqlite3_column_text(indexSql, 0));
  sqlite3_finalize(indexSql);
  const auto open = index.find('(') + 1;
  const std::string key = index.substr(open, index.rfind(", created_at DESC") - open);
  const std::string query = "SELECT data_json FROM orders WHERE " + key + " = ? ORDER BY created_at DESC, id DESC";
  // Prepared once, as the store keeps its statements.
  sqlite3_stmt* select = nullptr;
  checkSqlite(sqlite3_prepare_v2(db, query.c_str(), -1, &select, nullptr), db);
  std::vector<double> times;
  for (auto _ : state) {
    const auto started = Clock::now();
    sqlite3_bind_int(select, 1, 7);
    double total = 0;
    int count = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      const json order = json::parse(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
      total += order["total"].get<double>();
      ++count;
    }
    sqlite3_reset(select);
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    if (count != kSessionOrders || total <= 0) state.SkipWithError("wrong session");
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  report(state, times);
}

// Offline (the connectivity service never probed): the stored open session of register 3, merged.
void BM_OfflineSessionRead_Repository(benchmark::State& state) {
  Services services;
  fillStore(services);
  const json session{{"id", 7}, {"register", 3}, {"opened_by", 5}, {"status", "open"}, {"opening_cash", 100},
                     {"total_sales", 10}, {"order_count", 1}, {"opened_at", "2024-05-01T08:00:00Z"}};
  services.loop.await(services.local().area<LocalSessions>().upsertSessionModel(session));
  POSSessionRepository repository;
  std::vector<double> times;
  for (auto _ : state) {
    const auto started = Clock::now();
    const auto merged = services.loop.await(repository.getCurrentSession(3));
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    if (!merged || merged->orderCount != kSessionOrders) state.SkipWithError("wrong session");
  }
  report(state, times);
}

// 5,000 queued writes (sales and drawer entries of 50 sessions, a few failed) in the sync queue and 1,000
// in the outbox, each queue filled in one transaction.
constexpr int kQueueRows = 5'000;
constexpr int kOutboxRecords = 1'000;

void fillQueues(Services& services) {
  auto& database = services.local().database();
  auto queue = [](sql::Connection& c) {
    c.transaction([&] {
      for (int i = 0; i < kQueueRows; ++i) {
        SyncQueueTableCompanion row;
        row.id = fmt::format("sale_{}", i);
        row.action = "POST";
        row.path = "/api/pos/orders/checkout/";
        row.data = json{{"session_id", i % 50}, {"total", 10.5}, {"items", json::array({{{"product", 1}}})}}.dump();
        row.entityType = i % 4 == 0 ? "cash_movement" : "order";
        row.createdAt = std::chrono::system_clock::now();
        row.retryCount = 0;
        row.status = i % 97 == 0 ? "failed" : "pending";
        SyncDao::enqueue(c, row);
      }
    });
  };
  services.loop.await(database.run(queue));
  auto preferences = services.loop.await(StorageService::database());
  auto outbox = [](sql::Connection& c) {
    c.transaction([&] {
      for (int i = 0; i < kOutboxRecords; ++i) {
        OfflineMutation mutation;
        mutation.id = fmt::format("m_{}", i);
        mutation.tenantSchema = "bench";
        mutation.path = "/api/pos-sessions/cash-movements/";
        mutation.data = json{{"session_id", i % 50}, {"amount", 5}};
        mutation.entityType = i % 2 == 0 ? "cash_movement" : "order";
        mutation.idempotencyKey = mutation.id;
        offline_outbox::insert(c, "bench", mutation);
      }
    });
  };
  services.loop.await(preferences->run(outbox));
}

void BM_CloseGuard_UnresolvedSessionActions(benchmark::State& state) {
  Services services;
  fillQueues(services);
  SyncService::reset();
  std::vector<double> times;
  for (auto _ : state) {
    const auto started = Clock::now();
    const auto counts = services.loop.await(SyncService::instance().unresolvedSessionActions(7));
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    if (counts.pending + counts.failed != kQueueRows / 50 + kOutboxRecords / 50) state.SkipWithError("wrong count");
  }
  report(state, times);
}

// The bare program: both tables read with sqlite3 on the calling thread, each row's data decoded and its
// session compared. The files are opened and the reads prepared once, as the store keeps its connections
// and statements; what ours does besides is the hop to each database's worker and the merge of the counts.
// Same as ours: both stores' files, reads prepared once, every queued row decoded and its session compared.
void BM_CloseGuard_BareSqlite(benchmark::State& state) {
  Services services;
  fillQueues(services);
  std::vector<sqlite3*> files;
  std::vector<sqlite3_stmt*> reads;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(benchFolder())) {
    if (!entry.is_regular_file() || entry.path().extension() != ".db") continue;
    sqlite3* db = nullptr;
    checkSqlite(sqlite3_open_v2(entry.path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db);
    files.push_back(db);
    for (const char* query : {"SELECT data FROM sync_queue WHERE status IN ('pending', 'failed')",
                              "SELECT record FROM offline_outbox WHERE tenant_schema = 'bench'"}) {
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(db, query, -1, &statement, nullptr) == SQLITE_OK) reads.push_back(statement);
    }
  }
  std::vector<double> times;
  for (auto _ : state) {
    const auto started = Clock::now();
    std::int64_t count = 0;
    for (sqlite3_stmt* statement : reads) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        json value = json::parse(text ? text : "{}", nullptr, false);
        if (value.contains("data")) value = value["data"];
        if (value.is_object() && value.value("session_id", -1) == 7) ++count;
      }
      sqlite3_reset(statement);
    }
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    if (count != kQueueRows / 50 + kOutboxRecords / 50) state.SkipWithError("wrong count");
  }
  for (sqlite3_stmt* statement : reads) sqlite3_finalize(statement);
  for (sqlite3* db : files) sqlite3_close(db);
  report(state, times);
}

}  // namespace

// In an empty store, and beside 2,000 of the server's orders and invoices.
BENCHMARK(BM_Checkout20Lines_LocalDb)->Arg(0)->Arg(2'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);
BENCHMARK(BM_Checkout20Lines_BareSqlite)->Arg(0)->Arg(2'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);
BENCHMARK(BM_RepeatedKey_LocalDb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);
BENCHMARK(BM_RepeatedKey_BareSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);
BENCHMARK(BM_EmptyJob_LocalDb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);
BENCHMARK(BM_EmptyJob_BareThreads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(200);
BENCHMARK(BM_SessionSummary_LocalDb)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_SessionSummary_BareSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_OfflineSessionRead_Repository)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

BENCHMARK(BM_CloseGuard_UnresolvedSessionActions)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
BENCHMARK(BM_CloseGuard_BareSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

BENCHMARK_MAIN();
