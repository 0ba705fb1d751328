// The device's catalogue: a product search as typed (one keystroke, a page of 20 from the device's copy
// through the product repository) over 20,000 and 100,000 stored products, against a bare sqlite3 program
// reading and decoding the same matching rows; and a pulled page of 200 products written into the local
// store, against a bare sqlite3 upsert of the same rows; and a scanned code looked up offline among 100,000
// products, against the same indexed read on a bare connection (with the store's settings:
// harness/bare_sqlite.hpp). Run with --benchmark_repetitions=5; ratios of the medians are printed at the end.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "catalogue/bench_products.hpp"
#include "harness/median.hpp"
#include "sql/expression.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/run_folder.hpp"

namespace {

using json = nlohmann::json;
using bench::productForm;

std::filesystem::path benchFolder() { return bench::runFolder("catalogue"); }

template <typename TaskType>
auto awaitLong(async::ManualLoop& loop, TaskType&& task) {
  loop.runUntil([&] { return task.ready(); }, std::chrono::minutes(10));
  return std::move(task).take();
}

// One local store per catalogue size, filled once.
struct Store {
  async::ManualLoop& loop;
  std::filesystem::path file;
};

async::ManualLoop& benchLoop() {
  static async::ManualLoop loop;
  return loop;
}

// The local store of that many products, filled on first use, opened as the current business's database.
Store& storeWith(std::int64_t products) {
  static std::map<std::int64_t, std::unique_ptr<Store>> stores;
  static std::int64_t open = 0;
  auto& store = stores[products];
  const auto folder = benchFolder() / fmt::format("n{}", products);
  if (store) {
    if (open != products) {
      LocalDbService::reset(folder);
      awaitLong(store->loop, LocalDbService::instance().configureForTenant("bench"));
      open = products;
    }
    return *store;
  }
  store = std::make_unique<Store>(Store{benchLoop(), {}});
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  LocalDbService::reset(folder);
  awaitLong(store->loop, LocalDbService::instance().configureForTenant("bench"));
  open = products;
  for (std::int64_t first = 1; first <= products; first += 1000) {
    std::vector<json> forms;
    for (std::int64_t id = first; id < first + 1000 && id <= products; ++id) forms.push_back(productForm(id));
    awaitLong(store->loop, LocalDbService::instance().area<LocalCatalogue>().insertProductModels(std::move(forms)));
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.path().extension() == ".db") store->file = entry.path();
  }
  return *store;
}

void check(int code, sqlite3* db) {
  if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

const char* searchText(std::int64_t kind) { return kind == 0 ? "man" : "mango 42 pack 1"; }

// A keystroke of the product search: page 1 of 20 from the device's copy.
void BM_Search_Repository(benchmark::State& state) {
  Store& store = storeWith(state.range(0));
  ProductRepository repository;
  const std::string text = searchText(state.range(1));
  std::int64_t found = 0;
  for (auto _ : state) {
    ProductPageQuery query{.search = text, .ordering = "name"};
    const auto page = awaitLong(store.loop, repository.getCachedProductsPage(std::move(query)));
    found = page ? page->count : -1;
  }
  state.counters["matches"] = static_cast<double>(found);
}

// The baseline: the same narrowing statement on a bare connection, each match's full form decoded.
// Same as ours: the store's file, the same LIKE over the same columns, prepared once, each match decoded.
void BM_Search_BareSqlite(benchmark::State& state) {
  Store& store = storeWith(state.range(0));
  sqlite3* db = bench::openBare(store.file);
  const std::string pattern = sql::containsPattern(searchText(state.range(1)));
  sqlite3_stmt* stmt = nullptr;
  check(sqlite3_prepare_v2(db,
                           "SELECT data_json FROM products WHERE name LIKE ?1 ESCAPE '\\' OR sku LIKE ?1 ESCAPE '\\' "
                           "OR barcode LIKE ?1 ESCAPE '\\' OR data_json LIKE ?1 ESCAPE '\\'",
                           -1, &stmt, nullptr),
        db);
  std::int64_t found = 0;
  for (auto _ : state) {
    sqlite3_bind_text(stmt, 1, pattern.data(), static_cast<int>(pattern.size()), SQLITE_STATIC);
    std::vector<json> rows;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      rows.push_back(json::parse(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))));
    }
    sqlite3_reset(stmt);
    found = static_cast<std::int64_t>(rows.size());
    benchmark::DoNotOptimize(rows);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.counters["matches"] = static_cast<double>(found);
}

// A scanned code at the till, offline: the product whose barcode it is, through the repository.
void BM_Barcode_Repository(benchmark::State& state) {
  Store& store = storeWith(state.range(0));
  ConnectivityService::instance().markOffline();
  ProductRepository repository;
  std::int64_t id = 1;
  std::int64_t found = 0;
  for (auto _ : state) {
    const auto product = awaitLong(store.loop, repository.getProductByBarcode(fmt::format("{:013}", id)));
    found += product ? 1 : 0;
    id = id * 7919 % state.range(0) + 1;
  }
  if (found != static_cast<std::int64_t>(state.iterations())) state.SkipWithError("a code was not found");
}

// The baseline: the same indexed look-up on a bare connection, the full form decoded into the record.
// Same as ours: the store's file and barcode index, prepared once, the found form decoded into a product.
void BM_Barcode_BareSqlite(benchmark::State& state) {
  Store& store = storeWith(state.range(0));
  sqlite3* db = bench::openBare(store.file);
  sqlite3_stmt* stmt = nullptr;
  check(sqlite3_prepare_v2(db, "SELECT data_json FROM products WHERE barcode = ?1 LIMIT 1", -1, &stmt, nullptr), db);
  std::int64_t id = 1;
  std::int64_t found = 0;
  for (auto _ : state) {
    const std::string code = fmt::format("{:013}", id);
    sqlite3_bind_text(stmt, 1, code.data(), static_cast<int>(code.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      const Product product = Product::fromJson(json::parse(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))));
      found += product.id ? 1 : 0;
    }
    sqlite3_reset(stmt);
    id = id * 7919 % state.range(0) + 1;
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  if (found != static_cast<std::int64_t>(state.iterations())) state.SkipWithError("a code was not found");
}

std::vector<json> pulledPage() {
  std::vector<json> forms;
  for (std::int64_t id = 500'001; id <= 500'200; ++id) forms.push_back(Product::fromJson(productForm(id)).toJson());
  return forms;
}

// A pulled page of 200 products into the device's store of 20,000.
void BM_WritePage_LocalDb(benchmark::State& state) {
  Store& store = storeWith(20'000);
  const auto forms = pulledPage();
  for (auto _ : state) awaitLong(store.loop, LocalDbService::instance().area<LocalCatalogue>().insertProductModels(forms));
}

// Same as ours: the same pulled page upserted into the store's table, prepared once, one commit.
void BM_WritePage_BareSqlite(benchmark::State& state) {
  Store& store = storeWith(20'000);
  sqlite3* db = bench::openBare(store.file);
  sqlite3_stmt* stmt = nullptr;
  check(sqlite3_prepare_v2(db,
                           "INSERT INTO products (id, name, sku, barcode, category_id, cost_price, selling_price, "
                           "stock_quantity, data_json) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) ON CONFLICT (id) DO "
                           "UPDATE SET name = ?2, sku = ?3, barcode = ?4, category_id = ?5, cost_price = ?6, "
                           "selling_price = ?7, stock_quantity = ?8, data_json = ?9",
                           -1, &stmt, nullptr),
        db);
  const auto forms = pulledPage();
  for (auto _ : state) {
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    for (const auto& form : forms) {
      const std::string name = form["name"], sku = form["sku"], barcode = form["barcode"], data = form.dump();
      sqlite3_bind_int64(stmt, 1, form["id"].get<std::int64_t>());
      sqlite3_bind_text(stmt, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(stmt, 3, sku.data(), static_cast<int>(sku.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(stmt, 4, barcode.data(), static_cast<int>(barcode.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(stmt, 5, form["category_id"].get<std::int64_t>());
      sqlite3_bind_double(stmt, 6, form["cost_price"].get<double>());
      sqlite3_bind_double(stmt, 7, form["selling_price"].get<double>());
      sqlite3_bind_double(stmt, 8, form["stock_quantity"].get<double>());
      sqlite3_bind_text(stmt, 9, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
      check(sqlite3_step(stmt), db);
      sqlite3_reset(stmt);
    }
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

#define TAVRIN_CATALOGUE_BENCH(name) \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->ReportAggregatesOnly(true)
TAVRIN_CATALOGUE_BENCH(BM_Search_Repository)->ArgsProduct({{20'000, 100'000}, {0, 1}});
TAVRIN_CATALOGUE_BENCH(BM_Search_BareSqlite)->ArgsProduct({{20'000, 100'000}, {0, 1}});
TAVRIN_CATALOGUE_BENCH(BM_Barcode_Repository)->Unit(benchmark::kMicrosecond)->Arg(100'000);
TAVRIN_CATALOGUE_BENCH(BM_Barcode_BareSqlite)->Unit(benchmark::kMicrosecond)->Arg(100'000);
TAVRIN_CATALOGUE_BENCH(BM_WritePage_LocalDb);
TAVRIN_CATALOGUE_BENCH(BM_WritePage_BareSqlite);

}  // namespace

BENCHMARK_MAIN();
