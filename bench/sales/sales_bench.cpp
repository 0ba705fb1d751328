// Sales hot paths beside the bare work: cart totals with the free-with rule against a plain loop over the
// same lines; a queued checkout of 20 lines over a 100,000-product catalogue against bare SQLite doing the
// same writes in one transaction; and the checkout-key look-up after 10,000 recorded keys against a bare
// primary-key select. The bare files have the store's settings (write-ahead log, synchronous = NORMAL:
// harness/bare_sqlite.hpp). Each run makes its own services and files, so the benchmarks run in any
// order. Run by hand:
//
//   build-bench/bench/sales_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>

#include "async/manual_loop.hpp"
#include "data/models/pos/cart_summary.hpp"
#include "data/repositories/order_repository.hpp"
#include "database/temp_folder.hpp"
#include "harness/bare_sqlite.hpp"
#include "sales/till_services.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/sales/local_sales_documents.hpp"

namespace {

std::vector<CartItem> cart(int lines) {
  async::ManualLoop loop;
  std::vector<CartItem> items;
  for (int i = 0; i < lines; ++i) {
    nlohmann::json product = {{"id", i + 1}, {"name", "P"}, {"selling_price", 1.0 + i % 17}, {"is_taxable", true}, {"tax_rate", 16.5}};
    if (i % 2 == 1) product["free_with"] = nlohmann::json::array({i});  // every other product free with the one before
    CartItem item = CartItem::fromProduct(Product::fromJson(product));
    item.id = std::to_string(i);
    items.push_back(item.copyWith({.quantity = 1 + i % 3}));
  }
  return items;
}

void BM_CartTotalsWithFreeWith(benchmark::State& state) {
  // The till's case: the rule applied again after a change to a settled cart, then the totals.
  const auto items = applyFreeWith(cart(static_cast<int>(state.range(0))));
  const TaxRatesByCode rates{{"A", 16.5}};
  for (auto _ : state) {
    std::vector<CartItem> changed;
    const auto& settled = applyFreeWith(items, changed);
    benchmark::DoNotOptimize(CartSummary::fromCart(settled, rates, 5.0));
  }
}
BENCHMARK(BM_CartTotalsWithFreeWith)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The bare work: one pass summing prices, discounts and an included-tax share per line.
// Same as ours: the same cart's lines summed once with the included tax share (ours adds the free-with rule).
void BM_BareLineSums(benchmark::State& state) {
  const auto items = cart(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    double total = 0, tax = 0;
    for (const auto& item : items) {
      const double line = item.unitPrice * item.quantity;
      total += line;
      tax += line * 16.5 / 116.5;
    }
    benchmark::DoNotOptimize(total);
    benchmark::DoNotOptimize(tax);
  }
}
BENCHMARK(BM_BareLineSums)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

// ---- the queued checkout ----

constexpr int kCatalogue = 100000;
constexpr int kLines = 20;

struct Shop {
  Shop() : till(folder.path().string(), "http://127.0.0.1:1") {
    std::vector<nlohmann::json> products;
    for (int i = 1; i <= kCatalogue; ++i) {
      products.push_back({{"id", i}, {"name", "Product " + std::to_string(i)}, {"sku", "S" + std::to_string(i)},
                          {"selling_price", 1.0 + i % 50}, {"stock_quantity", 1e9}, {"track_inventory", true}});
    }
    till.loop.await(LocalDbService::instance().area<LocalCatalogue>().insertProductModels(std::move(products)));
  }
  CheckoutRequest sale(int n) {
    CheckoutRequest request{.clientKey = "sale-bench-" + std::to_string(n), .orderType = "dine_in", .paymentMethod = "cash",
                            .offlineFirst = true};
    for (int i = 0; i < kLines; ++i) {
      const int id = 1 + (n * 7919 + i * 104729) % kCatalogue;
      nlohmann::json product = {{"id", id}, {"name", "Product"}, {"selling_price", 2.0}, {"stock_quantity", 1e9}};
      CartItem item = CartItem::fromProduct(Product::fromJson(product));
      item.id = std::to_string(i);
      request.items.push_back(item);
      request.total += 2.0;
    }
    request.subtotal = request.paidAmount = request.total;
    return request;
  }
  TempFolder folder;
  TillServices till;
  OrderRepository repository;
  int next = 0;
};

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

void BM_QueuedCheckout20Lines(benchmark::State& state) {
  Shop s;
  std::vector<double> millis;
  for (auto _ : state) {
    CheckoutRequest request = s.sale(s.next++);
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(s.till.loop.await(s.repository.createOrder(std::move(request))));
    millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["p95_ms"] = percentile(millis, 0.95);
}
BENCHMARK(BM_QueuedCheckout20Lines)->Unit(benchmark::kMillisecond)->Iterations(200);

// The same writes on bare SQLite in one transaction: the queue row, the record, the order, the invoice and
// 20 product stock updates, each statement prepared once before the sales and reset after each use, as the
// store keeps its statements. Ours besides: the sale's JSON made, the hop to the database worker, the key
// look-up and the stock rows' read before each change.
// Same as ours: the queue row, record, order, invoice and 20 stock changes, prepared once, one commit.
void BM_BareSqliteCheckoutWrites(benchmark::State& state) {
  TempFolder folder;
  sqlite3* db = bench::openBare(folder / "bare.db");
  sqlite3_exec(db,
               "CREATE TABLE q (id TEXT PRIMARY KEY, data TEXT); CREATE TABLE r (id TEXT PRIMARY KEY, data TEXT);"
               "CREATE TABLE o (id INTEGER PRIMARY KEY, data TEXT); CREATE TABLE i (id INTEGER PRIMARY KEY, data TEXT);"
               "CREATE TABLE p (id INTEGER PRIMARY KEY, stock REAL);",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* product = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO p VALUES (?, 1e9)", -1, &product, nullptr);
  for (int i = 1; i <= kCatalogue; ++i) {
    sqlite3_bind_int(product, 1, i);
    sqlite3_step(product);
    sqlite3_reset(product);
  }
  sqlite3_finalize(product);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  const std::string body(4000, 'x');  // about the size of a queued 20-line sale
  sqlite3_stmt* begin = nullptr;
  sqlite3_stmt* commit = nullptr;
  sqlite3_prepare_v2(db, "BEGIN", -1, &begin, nullptr);
  sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
  std::vector<sqlite3_stmt*> keyed, numbered;
  for (const char* table : {"q", "r"}) {
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, (std::string("INSERT INTO ") + table + " VALUES (?, ?)").c_str(), -1, &insert, nullptr);
    keyed.push_back(insert);
  }
  for (const char* table : {"o", "i"}) {
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, (std::string("INSERT INTO ") + table + " VALUES (?, ?)").c_str(), -1, &insert, nullptr);
    numbered.push_back(insert);
  }
  sqlite3_stmt* update = nullptr;
  sqlite3_prepare_v2(db, "UPDATE p SET stock = stock - 1 WHERE id = ?", -1, &update, nullptr);
  auto step = [](sqlite3_stmt* statement) {
    sqlite3_step(statement);
    sqlite3_reset(statement);
  };
  std::vector<double> millis;
  int n = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    ++n;
    step(begin);
    const std::string key = "k" + std::to_string(n);
    for (sqlite3_stmt* insert : keyed) {
      sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, body.c_str(), -1, SQLITE_TRANSIENT);
      step(insert);
    }
    for (sqlite3_stmt* insert : numbered) {
      sqlite3_bind_int(insert, 1, -n);
      sqlite3_bind_text(insert, 2, body.c_str(), -1, SQLITE_TRANSIENT);
      step(insert);
    }
    for (int i = 0; i < kLines; ++i) {
      sqlite3_bind_int(update, 1, 1 + (n * 7919 + i * 104729) % kCatalogue);
      step(update);
    }
    step(commit);
    millis.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["p95_ms"] = percentile(millis, 0.95);
  for (sqlite3_stmt* statement : keyed) sqlite3_finalize(statement);
  for (sqlite3_stmt* statement : numbered) sqlite3_finalize(statement);
  for (sqlite3_stmt* statement : {begin, commit, update}) sqlite3_finalize(statement);
  sqlite3_close(db);
}
BENCHMARK(BM_BareSqliteCheckoutWrites)->Unit(benchmark::kMillisecond)->Iterations(200);

// ---- the key look-up ----

struct RecordedKeys {
  RecordedKeys() : till(folder.path().string(), "http://127.0.0.1:1") {
    for (int i = 0; i < 10000; ++i) {
      nlohmann::json record = {{"id", "sale-key-" + std::to_string(i)}, {"order", {{"id", 900000 + i}, {"total", 25.0}}}};
      till.loop.await(LocalDbService::instance().area<LocalSalesDocuments>().saveOfflineOrder(std::move(record), true));
    }
  }
  TempFolder folder;
  TillServices till;
};

void BM_CheckoutKeyLookupAfter10000Keys(benchmark::State& state) {
  RecordedKeys keys;
  int n = 0;
  for (auto _ : state) {
    std::string key = "sale-key-" + std::to_string((n++ * 7919) % 10000);
    benchmark::DoNotOptimize(keys.till.loop.await(LocalDbService::instance().area<LocalSalesDocuments>().findRecordedCheckout(std::move(key))));
  }
}
BENCHMARK(BM_CheckoutKeyLookupAfter10000Keys)->Unit(benchmark::kMicrosecond);

// Same as ours: 10,000 recorded keys, the look-up by key prepared once and the stored record decoded.
void BM_BareSqliteKeyLookup(benchmark::State& state) {
  TempFolder folder;
  sqlite3* db = bench::openBare(folder / "bare.db");
  sqlite3_exec(db, "CREATE TABLE r (id TEXT PRIMARY KEY, data TEXT); BEGIN", nullptr, nullptr, nullptr);
  for (int i = 0; i < 10000; ++i) {
    const std::string insert = "INSERT INTO r VALUES ('sale-key-" + std::to_string(i) + "', '{\"order\":{\"id\":1}}')";
    sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr);
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, "SELECT data FROM r WHERE id = ?", -1, &select, nullptr);
  int n = 0;
  for (auto _ : state) {
    const std::string key = "sale-key-" + std::to_string((n++ * 7919) % 10000);
    sqlite3_bind_text(select, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(select) == SQLITE_ROW) benchmark::DoNotOptimize(nlohmann::json::parse(reinterpret_cast<const char*>(sqlite3_column_text(select, 0))));
    sqlite3_reset(select);
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
}
BENCHMARK(BM_BareSqliteKeyLookup)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
