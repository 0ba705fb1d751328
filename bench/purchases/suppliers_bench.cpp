// The supplier list from a device holding 10,000 suppliers:
//
// - a search through the store's list read, page 1 of 500 (target: 150 ms), beside a bare sqlite3
//   program that reads the suppliers' stored copies in the same order, decodes them with the same JSON
//   library and keeps those whose text fields hold the search, up to 500;
// - the export of 1,000 suppliers: every matching supplier read from the device a page of 1,000 at a time
//   and the workbook built on the export worker (target: 1 s), beside the bare writer filling the same
//   cells without the formula guard.
//
// Run by hand:
//
//   build-bench/bench/suppliers_bench --benchmark_repetitions=3

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "async/worker.hpp"
#include "core/utils/text.hpp"
#include "data/local/purchases/local_purchases.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/services/local_db_service.hpp"
#include "docs/xlsx_writer.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/bench_store.hpp"
#include "harness/median.hpp"
#include "screens/purchases/suppliers_list_screen.hpp"
#include "screens/shared/report_export.hpp"

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kSuppliers = 10'000;
constexpr int kPage = 500;
constexpr const char* kSearch = "mill";

async::ManualLoop& benchLoop() {
  static async::ManualLoop loop;
  return loop;
}

// Every tenth supplier is a mill; every tenth of those is preferred and a wholesaler, 1,000 in all.
json supplierJson(int id) {
  const bool mill = id % 10 == 0;
  return {{"id", id},
          {"supplier_code", fmt::format("SUP-{:05}", id)},
          {"name", mill ? fmt::format("Grain Mill {}", id) : fmt::format("Supplier {}", id)},
          {"contact_person", fmt::format("Contact {}", id % 97)},
          {"email", fmt::format("orders{}@example.mw", id)},
          {"phone", fmt::format("0999 {:06}", id)},
          {"supplier_type", id % 10 == 0 ? "wholesaler" : "local"},
          {"status", id % 13 == 0 ? "inactive" : "active"},
          {"is_preferred", id % 10 == 0},
          {"outstanding_balance", (id % 7) * 1250.5},
          {"quality_rating", id % 5}};
}

const std::filesystem::path& store() {
  static const std::filesystem::path file = bench::freshStore(benchLoop(), "purchases", "suppliers", [] {
    std::vector<json> rows;
    rows.reserve(kSuppliers);
    for (int id = 1; id <= kSuppliers; ++id) rows.push_back(supplierJson(id));
    bench::finish(benchLoop(), LocalDbService::instance().area<LocalPurchases>().insertPurchaseCacheRecords("supplier", std::move(rows)));
  });
  return file;
}

// The suppliers' stored copies in the order the store lists them, those the further condition keeps.
sqlite3_stmt* suppliersInListOrder(sqlite3* db, const std::string& condition = "") {
  sqlite3_stmt* select = nullptr;
  const std::string statement = "SELECT data_json FROM purchase_records_cache WHERE entity_type = 'supplier' " + condition +
                                " ORDER BY title COLLATE NOCASE ASC, id ASC";
  bench::checkSqlite(sqlite3_prepare_v2(db, statement.c_str(), -1, &select, nullptr), db);
  return select;
}

double millisecondsSince(Clock::time_point started) { return std::chrono::duration<double, std::milli>(Clock::now() - started).count(); }

void BM_SupplierSearch_Tavrin(benchmark::State& state) {
  store();
  PurchasesRepository repository;
  std::vector<double> times;
  for (auto _ : state) {
    const auto started = Clock::now();
    SuppliersQuery query{.page = 1, .pageSize = kPage, .search = std::string(kSearch)};
    const auto rows = bench::finish(benchLoop(), repository.getSuppliers(std::move(query)));
    times.push_back(millisecondsSince(started));
    if (rows.size() != static_cast<std::size_t>(kPage)) state.SkipWithError("wrong rows");
  }
  state.counters["median_ms"] = bench::median(times);
}

// Same as ours: the suppliers' stored copies in list order, decoded, kept while their text fields hold the search.
void BM_SupplierSearch_Bare(benchmark::State& state) {
  sqlite3* db = bench::openBare(store());
  sqlite3_stmt* select = suppliersInListOrder(db);
  std::vector<double> times;
  for (auto _ : state) {
    const auto started = Clock::now();
    std::vector<json> kept;
    while (sqlite3_step(select) == SQLITE_ROW) {
      json row = json::parse(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
      std::string text;
      for (const char* key : {"supplier_code", "name", "contact_person", "email", "phone"}) text += lowerText(row.value(key, "")) + " ";
      if (text.find(kSearch) != std::string::npos) kept.push_back(std::move(row));
    }
    sqlite3_reset(select);
    if (kept.size() > static_cast<std::size_t>(kPage)) kept.resize(kPage);
    times.push_back(millisecondsSince(started));
    if (kept.size() != static_cast<std::size_t>(kPage)) state.SkipWithError("wrong rows");
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  state.counters["median_ms"] = bench::median(times);
}

// The export's work: every preferred wholesaler (1,000) read a page at a time, sorted, and the workbook
// built on the worker.
void BM_SupplierExport_Tavrin(benchmark::State& state) {
  store();
  auto repository = std::make_shared<PurchasesRepository>();
  const auto worker = reports::reportExportWorker();
  std::vector<double> times;
  for (auto _ : state) {
    const auto started = Clock::now();
    SupplierListFilters filters{.type = "wholesaler", .preferredOnly = true};
    auto rows = bench::finish(benchLoop(), readEverySupplier(repository, filters));
    rows = sortSuppliers(std::move(rows), SupplierSortColumn::name, true);
    const std::size_t count = rows.size();
    auto make = [rows = std::move(rows)] { return encodeSuppliersWorkbook(rows, "MWK"); };
    const auto bytes = bench::finish(benchLoop(), worker->run(std::move(make)));
    times.push_back(millisecondsSince(started));
    if (count != 1000 || !bytes) state.SkipWithError("wrong export");
  }
  state.counters["median_ms"] = bench::median(times);
}

// Same as ours: the same 1,000 suppliers (the type chosen by the table's secondary-status column, as the
// store does, preferred read from each stored copy) read on a bare connection, sorted, the same cells written.
// Ours besides reads through the repository (a page of 1,000 and then the short page that ends the walk,
// each decoding the 1,000 copies), makes each row a list record on the loop's thread, and guards every
// text cell against formulas.
void BM_SupplierExport_Bare(benchmark::State& state) {
  sqlite3* db = bench::openBare(store());
  sqlite3_stmt* select = suppliersInListOrder(db, "AND lower(secondary_status) = 'wholesaler'");
  std::vector<double> times;
  for (auto _ : state) {
    const auto started = Clock::now();
    std::vector<json> rows;
    while (sqlite3_step(select) == SQLITE_ROW) {
      json row = json::parse(reinterpret_cast<const char*>(sqlite3_column_text(select, 0)));
      if (row.value("supplier_type", "") == "wholesaler" && row.value("is_preferred", false)) rows.push_back(std::move(row));
    }
    sqlite3_reset(select);
    std::sort(rows.begin(), rows.end(), [](const json& a, const json& b) { return a.value("name", "") < b.value("name", ""); });
    docs::XlsxWriter book;
    docs::XlsxSheet& sheet = book.addSheet("Suppliers");
    sheet.appendRow({"Supplier Code", "Name", "Contact Person", "Email", "Phone", "Type", "Status", "Preferred",
                     "Outstanding Balance (MWK)", "Quality Rating"});
    for (const auto& row : rows) {
      sheet.appendRow({row.value("supplier_code", ""), row.value("name", ""), row.value("contact_person", ""), row.value("email", ""),
                       row.value("phone", ""), "Wholesaler", "Active", "Yes", docs::XlsxCell(row.value("outstanding_balance", 0.0)),
                       docs::XlsxCell(row.value("quality_rating", 0.0))});
    }
    const std::string bytes = book.finish();
    times.push_back(millisecondsSince(started));
    if (rows.size() != 1000 || bytes.empty()) state.SkipWithError("wrong export");
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  state.counters["median_ms"] = bench::median(times);
}

BENCHMARK(BM_SupplierSearch_Tavrin)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_SupplierSearch_Bare)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();
BENCHMARK(BM_SupplierExport_Tavrin)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_SupplierExport_Bare)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
