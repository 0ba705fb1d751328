// A filled-in counting sheet of 2,000 lines brought back against an instant loopback server: the workbook
// read and matched to the current take's lines, then every count stored through the repository one at a
// time, each awaited (a POST to the take's record_count action, then the cached line and the take's
// totals updated in the local database), as the import dialog does. Beside it a bare run: libcurl posting
// the same bodies with the same headers over one connection and sqlite3 updating the same line row and the
// take's totals with prepared statements, one transaction per line.
// Three imports of each, medians. Counters: `median_ms` and `lines_per_s` (the whole import), `read_ms`
// (workbook read and matched), `store_ms` (the counts stored), `bare_ms`, `bare_lines_per_s`, `ratio`
// (store_ms / bare_ms).
//
// Run by hand:
//
//   build-bench/bench/stock_take_import_bench

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "async/task.hpp"
#include "core/utils/date_time.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/local_db_service.hpp"
#include "docs/xlsx_writer.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/loop_run.hpp"
#include "harness/loop_timing.hpp"
#include "harness/loopback_services.hpp"
#include "harness/median.hpp"
#include "harness/run_folder.hpp"
#include "screens/warehouse/stock_take_import.hpp"
#include "support/loopback_server.hpp"

namespace {

using json = nlohmann::json;

// Times storing one counted stock sheet in two ways against the same loopback server and sets the
// two medians side by side. One set of generated line maps feeds the cached take, the workbook,
// the matching step and the bare tables, so ids and system quantities agree throughout. Each
// iteration first runs the repository import in its own scope, then seeds a new bare database and
// posts the same parsed lines through libcurl and sqlite3. Seeding stays outside the timed parts.
// Both halves must end with 2,000 stored lines, or the benchmark is marked as failed and its loop
// left.
constexpr int kLines = 2'000;
// The 7 is also written out in kCountPath, in the SQL texts and in the idempotency key, so
// changing the id here alone would leave the posts and the bare updates on another take.
constexpr std::int64_t kTakeId = 7;
constexpr const char* kCountPath = "/api/warehouse/stock-takes/7/record_count/";

// Everything derives from `i`, so repeated calls give equal maps. The system quantity is 10 + i %
// 30, which runs from 10 to 39; seedBare and countOf repeat that formula and must change with it.
json lineJson(int i) {
  return json{{"id", i},
              {"stock_take", kTakeId},
              {"product", 1000 + i},
              {"product_name", fmt::format("Product {} (1 kg)", i)},
              {"product_sku", fmt::format("SKU-{:06}", i)},
              {"location_name", fmt::format("Aisle {} / Shelf {}", 1 + i % 40, 1 + i % 6)},
              {"category_name", fmt::format("Category {}", 1 + i % 25)},
              {"system_quantity", 10 + i % 30},
              {"counted_quantity", nullptr},
              {"variance", nullptr},
              {"notes", ""},
              {"is_counted", false}};
}

// Ids start at 1 and match the line numbers written in the workbook. Every line starts uncounted,
// so the rows found counted after an import come from that import.
json takeJson() {
  json items = json::array();
  for (int i = 1; i <= kLines; ++i) items.push_back(lineJson(i));
  return json{{"id", kTakeId},         {"stock_take_number", "ST-0007"}, {"warehouse", 3},
              {"warehouse_name", "Main"}, {"status", "in_progress"},      {"take_type", "full"},
              {"items", std::move(items)}};
}

// The counted quantity of line `i`: most match the system, every seventh is one short.
double countOf(int i) { return 10 + i % 30 - (i % 7 == 0 ? 1 : 0); }

// The sheet as a user brings it back: the title rows, the header, every line counted, a few with notes.
std::string filledSheet() {
  docs::XlsxWriter book;
  docs::XlsxSheet& sheet = book.addSheet();
  // Two title rows and an empty one put the header on the fourth row, so the reader has to get
  // past text that is not a count.
  sheet.appendRow({"Stock counting sheet"});
  sheet.appendRow({"ST-0007 | Main"});
  sheet.appendEmptyRow();
  sheet.appendRow({"Line", "Product", "SKU", "Location", "Counted", "Notes"}, {.bold = true});
  for (int i = 1; i <= kLines; ++i) {
    const json line = lineJson(i);
    sheet.appendRow({docs::XlsxCell(i, "0"), docs::XlsxCell(line["product_name"].get<std::string>()),
                     docs::XlsxCell(line["product_sku"].get<std::string>()),
                     docs::XlsxCell(line["location_name"].get<std::string>()), docs::XlsxCell(countOf(i)),
                     docs::XlsxCell(i % 50 == 0 ? "behind the door" : "")});
  }
  return book.finish();
}

// Built on the first call and then shared by both runs in all iterations; the instance is not
// deleted, so it stays up until the process ends.
testsupport::LoopbackServer& server() {
  static auto* instance = [] {
    auto* s = new testsupport::LoopbackServer();
    s->post(kCountPath, [](const httplib::Request& request, httplib::Response& response) {
      // Parsing without exceptions gives a discarded value on a bad body. It is swapped for an
      // empty object because value() throws on anything that is not an object.
      json body = json::parse(request.body, nullptr, false);
      if (!body.is_object()) body = json::object();
      response.set_content(json{{"id", body.value("item_id", std::int64_t{0})}, {"stock_take", kTakeId},
                                {"counted_quantity", body.value("counted_quantity", 0.0)}, {"is_counted", true}}
                               .dump(),
                           "application/json");
    });
    return s;
  }();
  return *instance;
}

// The same maps that takeJson puts in the cached take, so each sheet row has a line to match.
std::vector<json> lineMaps() {
  std::vector<json> maps;
  for (int i = 1; i <= kLines; ++i) maps.push_back(lineJson(i));
  return maps;
}

// Every line stored in sheet order, each awaited; the number stored.
async::Task<int> storeAll(std::shared_ptr<WarehouseRepository> repository, std::vector<CountedLine> lines) {
  // Counts the awaits that completed, not what they returned, which is why the benchmark also asks
  // the database how many rows are counted. The lines are taken by value so that they live in the
  // coroutine's frame across each suspension.
  int stored = 0;
  for (const CountedLine& line : lines) {
    co_await repository->recordStockTakeCount(line.counted, line.itemId, line.notes, kTakeId);
    ++stored;
  }
  co_return stored;
}

// libcurl may deliver one answer in several pieces, so each is appended. Returning anything but
// the full byte count would make the transfer fail.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

void exec(sqlite3* db, const char* statement) { bench::checkSqlite(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), db); }

void seedBare(sqlite3* db) {
  exec(db,
       "CREATE TABLE stock_takes (id INTEGER PRIMARY KEY, status TEXT, total_items_counted INTEGER DEFAULT 0, "
       "total_discrepancies INTEGER DEFAULT 0, data_json TEXT, updated_at INTEGER)");
  exec(db,
       "CREATE TABLE stock_take_items (id INTEGER PRIMARY KEY, stock_take_id INTEGER, system_quantity REAL, "
       "counted_quantity REAL, variance REAL, is_counted INTEGER DEFAULT 0, notes TEXT DEFAULT '', counted_at INTEGER, "
       "data_json TEXT)");
  // One transaction around the seeding saves a commit for each of the 2,000 rows.
  exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO stock_take_items (id, stock_take_id, system_quantity, data_json) VALUES (?, 7, ?, ?)", -1,
                     &insert, nullptr);
  for (int i = 1; i <= kLines; ++i) {
    const std::string data = lineJson(i).dump();
    sqlite3_bind_int(insert, 1, i);
    sqlite3_bind_double(insert, 2, 10 + i % 30);
    // SQLITE_TRANSIENT makes sqlite copy the text, since `data` is gone at the end of each turn
    // while the statement lives on.
    sqlite3_bind_text(insert, 3, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  exec(db, "INSERT INTO stock_takes (id, status, data_json) VALUES (7, 'in_progress', '{}')");
  exec(db, "COMMIT");
}

// The same posts (body, headers, one kept-alive connection) and, per line, the line's row updated with
// its count, variance, notes, time and map, and the take's totals, in one transaction.
int bareImport(sqlite3* db, const std::vector<CountedLine>& lines, const std::string& baseUrl) {
  sqlite3_stmt* select = nullptr;
  sqlite3_stmt* update = nullptr;
  sqlite3_stmt* totals = nullptr;
  sqlite3_prepare_v2(db, "SELECT system_quantity, data_json FROM stock_take_items WHERE id = ? AND stock_take_id = 7", -1, &select,
                     nullptr);
  sqlite3_prepare_v2(db,
                     "UPDATE stock_take_items SET counted_quantity = ?, variance = ?, is_counted = 1, notes = ?, "
                     "counted_at = ?, data_json = ? WHERE id = ? AND stock_take_id = 7",
                     -1, &update, nullptr);
  // Both totals are recounted from the line rows, so this has to run after the line's own update.
  // The table has no index on stock_take_id, so each count scans all 2,000 rows. The first stored
  // line moves the status from in_progress to counting and later ones leave it. A variance of -1
  // is a discrepancy, while a rounding remainder below 0.0001 is not.
  sqlite3_prepare_v2(db,
                     "UPDATE stock_takes SET total_items_counted = (SELECT COUNT(*) FROM stock_take_items WHERE "
                     "stock_take_id = 7 AND is_counted = 1), total_discrepancies = (SELECT COUNT(*) FROM stock_take_items "
                     "WHERE stock_take_id = 7 AND is_counted = 1 AND ABS(variance) > 0.0001), status = CASE WHEN status = "
                     "'in_progress' THEN 'counting' ELSE status END, updated_at = ? WHERE id = 7",
                     -1, &totals, nullptr);
  // One handle serves all the posts, because libcurl keeps the open connection with the handle and
  // can use it again for the next one.
  CURL* easy = curl_easy_init();
  const std::string url = baseUrl + kCountPath;
  std::string answer;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);
  int stored = 0;
  for (const CountedLine& line : lines) {
    const std::string body = json{{"item_id", line.itemId}, {"counted_quantity", line.counted}, {"notes", line.notes}}.dump();
    const std::string key = fmt::format("X-Idempotency-Key: stock_take_count_7_{}_{}", line.itemId, stored);
    curl_slist* headers = nullptr;
    for (const char* header : {"Content-Type: application/json", "Accept: application/json", "Authorization: Bearer token",
                               "X-Tenant-Schema: bench", "X-Tenant-Slug: bench"}) {
      headers = curl_slist_append(headers, header);
    }
    headers = curl_slist_append(headers, key.c_str());
    // collect only appends, so without this the second answer would follow the first and the two
    // together would not parse as one JSON document.
    answer.clear();
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps only the pointer here, so `body` must outlive curl_easy_perform. The header
    // list is under the same rule and is freed after the call.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    const CURLcode code = curl_easy_perform(easy);
    curl_slist_free_all(headers);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // A failed post, another status or an unreadable answer leaves the line uncounted in the
    // database and in `stored`, and the caller then sees a total below kLines.
    if (code != CURLE_OK || status != 200 || json::parse(answer, nullptr, false).is_discarded()) continue;

    sqlite3_bind_int64(select, 1, line.itemId);
    if (sqlite3_step(select) != SQLITE_ROW) {
      // A statement that has been stepped must be reset before it can be bound again for the next
      // line.
      sqlite3_reset(select);
      continue;
    }
    const double system = sqlite3_column_double(select, 0);
    // The column's text belongs to the statement and is valid only until it is reset, so it is
    // parsed first.
    json item = json::parse(reinterpret_cast<const char*>(sqlite3_column_text(select, 1)));
    sqlite3_reset(select);
    const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    item["counted_quantity"] = line.counted;
    item["variance"] = line.counted - system;
    item["is_counted"] = true;
    item["notes"] = line.notes;
    item["counted_at"] = now;
    const std::string data = item.dump();
    // The post, the read and the JSON work are done before the transaction opens, so it holds only
    // the two updates.
    exec(db, "BEGIN");
    sqlite3_bind_double(update, 1, line.counted);
    sqlite3_bind_double(update, 2, line.counted - system);
    sqlite3_bind_text(update, 3, line.notes.data(), static_cast<int>(line.notes.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(update, 4, now);
    sqlite3_bind_text(update, 5, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(update, 6, line.itemId);
    sqlite3_step(update);
    sqlite3_reset(update);
    sqlite3_bind_int64(totals, 1, now);
    sqlite3_step(totals);
    sqlite3_reset(totals);
    exec(db, "COMMIT");
    ++stored;
  }
  curl_easy_cleanup(easy);
  // Statements must be finalized before the caller's sqlite3_close, which refuses to close a
  // connection that still has some.
  sqlite3_finalize(select);
  sqlite3_finalize(update);
  sqlite3_finalize(totals);
  return stored;
}

// One import through the repository, then one bare, per iteration; medians of each.
void BM_SheetImport2000Lines(benchmark::State& state) {
  const std::string bytes = filledSheet();
  const std::vector<json> maps = lineMaps();
  const auto bareFile = bench::runFolder("stock_take_import_bare") / "bare.db";
  std::vector<double> total, read, store, bare;
  for (auto _ : state) {
    {
      // Declared before the repository, so the repository handle is released first when the scope
      // ends. The scope closes before the bare run starts.
      bench::LoopbackServices services(bench::runFolder("stock_take_import"), server().url());
      // Awaited before the clock starts, so caching the take and its 2,000 lines is not part of
      // the import's time.
      services.loop.await(LocalDbService::instance().area<LocalStock>().insertStockTakeMap(takeJson()));
      auto repository = std::make_shared<WarehouseRepository>();
      const auto started = std::chrono::steady_clock::now();
      CountedSheet sheet;
      bench::timed(read, nullptr, [&] { sheet = readCountedSheet(countedSheetRows(bytes, NumberConvention{}), maps); });
      int stored = 0;
      bench::timed(store, nullptr, [&] { stored = bench::finish(services.loop, storeAll(repository, sheet.lines)); });
      total.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
      fmt::print(stderr, "import: {:.0f} ms (read {:.0f} ms, store {:.0f} ms)\n", total.back(), read.back(), store.back());
      const auto rows = services.loop.await(LocalDbService::instance().database().customSelect(
          "SELECT COUNT(*) AS n FROM stock_take_items WHERE stock_take_id = 7 AND is_counted = 1", {}));
      // Checks three things: awaits completed, rows the sheet reader rejected, and rows marked
      // counted in the local database. SkipWithError does not leave the loop by itself, hence the
      // break.
      if (stored != kLines || !sheet.errors.empty() || rows.front()["n"].asInteger() != kLines) {
        state.SkipWithError("incomplete import");
        break;
      }
    }
    // The path is the same in every iteration, and seedBare's CREATE TABLE would fail on a file
    // left from the one before.
    bench::removeDatabaseFile(bareFile);
    sqlite3* db = bench::openBare(bareFile);
    seedBare(db);
    // Read again outside the timing, so `bare` covers only posting and storing and is comparable
    // with `store`, not with `total`.
    const CountedSheet sheet = readCountedSheet(countedSheetRows(bytes, NumberConvention{}), maps);
    int stored = 0;
    bench::timed(bare, nullptr, [&] { stored = bareImport(db, sheet.lines, server().url()); });
    sqlite3_close(db);
    fmt::print(stderr, "bare: {:.0f} ms\n", bare.back());
    if (stored != kLines) {
      state.SkipWithError("incomplete bare import");
      break;
    }
  }
  state.counters["median_ms"] = bench::median(total);
  // The median is in milliseconds: 4,000 ms would give 2000 / 4 = 500 lines per second.
  state.counters["lines_per_s"] = kLines / (bench::median(total) / 1000.0);
  state.counters["read_ms"] = bench::median(read);
  state.counters["store_ms"] = bench::median(store);
  state.counters["bare_ms"] = bench::median(bare);
  state.counters["bare_lines_per_s"] = kLines / (bench::median(bare) / 1000.0);
  // Above 1 the repository is slower than the bare run: 3,000 ms against 1,500 ms gives 2.
  state.counters["ratio"] = bench::median(store) / bench::median(bare);
}
// Three fixed iterations give three samples for each median. The benchmark's own time column
// covers the whole loop body, seeding and bare run included, so the import's figures are in the
// counters.
BENCHMARK(BM_SheetImport2000Lines)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
