// The server download and the push pass against the loopback server, through the real services on a real
// database file:
//
// - a full download of a 100,000-product catalogue (500 pages of 200) by the products dataset's walk and
//   writer, side by side with a bare pipeline (libcurl, JSON parse, prepared inserts in one transaction per
//   page) doing the same; items per second are rows per second, and `loop_cpu_ms_per_page` is the UI
//   thread's CPU time per page (its stall);
// - one push pass over 1,000 sync-queue rows and 500 outbox mutations answered at once, side by side with a
//   bare push of 1,500 rows (read by id, POST with libcurl, delete in its own SQLite commit).
//
// The bare files have the store's settings (write-ahead log, synchronous = NORMAL: harness/bare_sqlite.hpp).
// Run by hand:
//
//   build-bench/bench/sync_bench --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sqlite3.h>
#include <time.h>

#include <filesystem>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "core/config/api_endpoints.hpp"
#include "data/services/api_service.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/storage_service.hpp"
#include "data/services/sync_pull.hpp"
#include "data/services/sync_service.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/bench_keyring.hpp"
#include "harness/loop_run.hpp"
#include "harness/loopback_services.hpp"
#include "harness/run_folder.hpp"
#include "net/curl_transport.hpp"
#include "support/loopback_server.hpp"

namespace {

using json = nlohmann::json;

constexpr int kProducts = 100'000;
constexpr int kPageSize = 200;
constexpr int kPages = kProducts / kPageSize;

json productJson(int id) {
  return json{{"id", id},
              {"name", fmt::format("Product {}", id)},
              {"sku", fmt::format("SKU-{:06}", id)},
              {"barcode", fmt::format("{:013}", 4000000000000LL + id)},
              {"category", 1 + id % 20},
              {"category_name", fmt::format("Category {}", 1 + id % 20)},
              {"cost_price", "4.50"},
              {"selling_price", "9.99"},
              {"stock_quantity", id % 50},
              {"is_active", true},
              {"track_inventory", true}};
}

testsupport::LoopbackServer& server() {
  static auto* instance = [] {
    auto* pages = new std::vector<std::string>(kPages);
    for (int page = 0; page < kPages; ++page) {
      json rows = json::array();
      for (int i = 1; i <= kPageSize; ++i) rows.push_back(productJson(page * kPageSize + i));
      const bool last = page + 1 == kPages;
      (*pages)[page] = json{{"count", kProducts},
                            {"next", last ? json(nullptr) : json(fmt::format("/api/products/?page={}", page + 2))},
                            {"results", std::move(rows)}}
                           .dump();
    }
    auto* s = new testsupport::LoopbackServer();
    s->get("/api/products/", [pages](const httplib::Request& request, httplib::Response& response) {
      const int page = request.has_param("page") ? std::stoi(request.get_param_value("page")) : 1;
      response.set_header("x-server-time", "2026-12-19T10:00:00Z");
      response.set_content(page >= 1 && page <= kPages ? (*pages)[page - 1] : std::string(R"({"count":0,"results":[]})"),
                           "application/json");
    });
    s->post("/api/instant/", [](const httplib::Request&, httplib::Response& response) {
      response.status = 201;
      response.set_content(R"({"id":1})", "application/json");
    });
    return s;
  }();
  return *instance;
}

std::filesystem::path benchFolder() { return bench::runFolder("sync"); }

// The services on a fresh file, the API client on the loopback server.
struct Services : bench::LoopbackServices {
  Services() : LoopbackServices(benchFolder(), server().url()) { SyncService::reset(); }
};

// The products dataset's walk and writer; without `store`, the walk alone (what the transport and the
// answers' decoding cost).
async::Task<pull::SyncRowsResult> productsWalk(bool store) {
  PullPass pass{.isCurrent = [] { return true; }, .permissions = nullptr};
  pull::PageWriter write = [store](std::vector<json> rows) -> async::Task<bool> {
    if (store) co_await LocalDbService::instance().area<LocalCatalogue>().insertProductModels(std::move(rows));
    co_return true;
  };
  pull::SyncRowsRequest request{.path = "/api/products/", .dataset = "products", .countedTable = "products",
                                .query = json{{"ordering", "id"}}};
  co_return co_await pull::fetchSyncRows(pass, std::move(request), write);
}

void BM_FullProductPull_Tavrin(benchmark::State& state) {
  const bool store = state.range(0) == 1;
  server();
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Services services;
    state.ResumeTiming();
    const double before = bench::threadCpuMs();
    const auto result = bench::finish(services.loop, productsWalk(store));
    cpu += bench::threadCpuMs() - before;
    if (!result.complete || result.walk.ids.size() != kProducts) state.SkipWithError("incomplete walk");
    state.PauseTiming();
    services.loop.runUntilIdle();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kProducts);
  state.counters["loop_cpu_ms_per_page"] = cpu / static_cast<double>(state.iterations() * kPages);
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// Same as ours: the same pages fetched and parsed, each row upserted by one statement prepared once, one commit per page.
void BM_FullProductPull_Bare(benchmark::State& state) {
  server();
  const auto file = benchFolder() / "bare.db";
  for (auto _ : state) {
    state.PauseTiming();
    bench::removeDatabaseFile(file);
    sqlite3* db = bench::openBare(file);
    sqlite3_exec(db,
                 "CREATE TABLE products (id INTEGER PRIMARY KEY, name TEXT, sku TEXT, barcode TEXT, category_id INTEGER, "
                 "category_name TEXT, cost_price REAL, selling_price REAL, stock_quantity REAL, is_active INTEGER, "
                 "data_json TEXT, last_synced_at INTEGER); "
                 // The store's own index on the table (the barcode look-up's).
                 "CREATE INDEX idx_products_barcode ON products (barcode)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO products (id, name, sku, barcode, category_id, category_name, cost_price, "
                       "selling_price, stock_quantity, is_active, data_json, last_synced_at) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &insert, nullptr);
    CURL* easy = curl_easy_init();
    state.ResumeTiming();
    std::string body;
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    // The same answers as the program's transport gets: it accepts every encoding curl decodes.
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    for (int page = 1; page <= kPages; ++page) {
      body.clear();
      const std::string url = server().url(fmt::format("/api/products/?ordering=id&page={}&page_size={}", page, kPageSize));
      curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
      if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
      const json parsed = json::parse(body);
      sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
      for (const auto& row : parsed["results"]) {
        const std::string name = row["name"], sku = row["sku"], barcode = row["barcode"], category = row["category_name"];
        const std::string data = row.dump();
        sqlite3_bind_int64(insert, 1, row["id"].get<std::int64_t>());
        sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, sku.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, barcode.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 5, row["category"].get<std::int64_t>());
        sqlite3_bind_text(insert, 6, category.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 7, std::stod(row["cost_price"].get<std::string>()));
        sqlite3_bind_double(insert, 8, std::stod(row["selling_price"].get<std::string>()));
        sqlite3_bind_double(insert, 9, row["stock_quantity"].get<double>());
        sqlite3_bind_int(insert, 10, row["is_active"].get<bool>() ? 1 : 0);
        sqlite3_bind_text(insert, 11, data.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 12, 0);
        sqlite3_step(insert);
        sqlite3_reset(insert);
      }
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
      if (parsed["next"].is_null()) break;
    }
    state.PauseTiming();
    curl_easy_cleanup(easy);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kProducts);
}

void BM_PushPass_1000Rows500Mutations(benchmark::State& state) {
  server();
  for (auto _ : state) {
    state.PauseTiming();
    Services services;
    auto& local = LocalDbService::instance();
    for (int i = 0; i < 1000; ++i) {
      json row{{"id", fmt::format("row-{}", i)}, {"action", "POST"}, {"path", "/api/instant/"},
               {"data", {{"n", i}}}, {"entity_type", "held_order"}};
      services.loop.await(local.area<LocalSyncQueue>().addToSyncQueue(std::move(row), false));
    }
    for (int i = 0; i < 500; ++i) {
      OfflineStoreService::Request request{.method = "POST", .path = "/api/instant/", .entityType = "note",
                                           .operation = "create", .data = {{"n", i}}};
      services.loop.await(OfflineStoreService::instance().enqueueRequest(std::move(request)));
    }
    state.ResumeTiming();
    bench::finish(services.loop, SyncService::instance().syncPendingActions());
    state.PauseTiming();
    if (!services.loop.await(local.area<LocalSyncQueue>().getPendingSyncItems()).empty()) state.SkipWithError("rows left in the queue");
    services.loop.runUntilIdle();
    state.ResumeTiming();
  }
}

// The bare push: 1,500 rows of one SQLite table (the store's settings), each read by id,
// sent as a JSON POST with its key over one libcurl handle and deleted in a commit of its own.
// Same as ours: the same 1,500 queue rows read by id, posted with their keys on one kept connection, each deleted.
void BM_PushPass_Bare(benchmark::State& state) {
  server();
  const auto file = benchFolder() / "bare-push.db";
  for (auto _ : state) {
    state.PauseTiming();
    bench::removeDatabaseFile(file);
    sqlite3* db = bench::openBare(file);
    sqlite3_exec(db, "CREATE TABLE queue (id TEXT PRIMARY KEY, data TEXT, created INTEGER)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO queue (id, data, created) VALUES (?, ?, ?)", -1, &insert, nullptr);
    for (int i = 0; i < 1500; ++i) {
      const std::string id = fmt::format("row-{}", i), data = json{{"n", i}}.dump();
      sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 2, data.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 3, i);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt* list = nullptr;
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* remove = nullptr;
    sqlite3_prepare_v2(db, "SELECT id FROM queue ORDER BY created", -1, &list, nullptr);
    sqlite3_prepare_v2(db, "SELECT data FROM queue WHERE id = ?", -1, &read, nullptr);
    sqlite3_prepare_v2(db, "DELETE FROM queue WHERE id = ?", -1, &remove, nullptr);
    CURL* easy = curl_easy_init();
    const std::string url = server().url("/api/instant/");
    state.ResumeTiming();
    std::vector<std::string> ids;
    while (sqlite3_step(list) == SQLITE_ROW) ids.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
    std::string answer;
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    for (const auto& id : ids) {
      sqlite3_bind_text(read, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(read) != SQLITE_ROW) state.SkipWithError("row missing");
      const std::string body = reinterpret_cast<const char*>(sqlite3_column_text(read, 0));
      sqlite3_reset(read);
      const std::string key = "X-Idempotency-Key: " + id;
      curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
      headers = curl_slist_append(headers, key.c_str());
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
      answer.clear();
      if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
      curl_slist_free_all(headers);
      sqlite3_bind_text(remove, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(remove);
      sqlite3_reset(remove);
    }
    state.PauseTiming();
    curl_easy_cleanup(easy);
    sqlite3_finalize(list);
    sqlite3_finalize(read);
    sqlite3_finalize(remove);
    sqlite3_close(db);
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_FullProductPull_Tavrin)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_FullProductPull_Bare)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PushPass_1000Rows500Mutations)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PushPass_Bare)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_MAIN();
