// Catalogue download into SQLite: 100,000 product rows of about 1.4 KB (data_json included) upserted in
// one transaction through ProductDao on the database's worker, against a bare sqlite3 prepared-statement
// loop writing the same rows with the plain upsert statement (every column but the key assigned on a
// conflict). New rows, changed rows over stored ones, and unchanged rows over stored ones (a re-sync).
//
// Both sides write a fresh file in the same folder, opened with the store's flags and settings
// (harness/bare_sqlite.hpp), with the store's process-wide SQLite settings in place for both (see main).
// Outside the timing, each starts from an empty write-ahead log and with earlier runs' pages written out.
// Timed is the write and its commit, which copies the log into the file (the automatic checkpoint): so
// the wall time also holds the disk's writes, and on a shared disk swings from run to run. The process's
// CPU time (every thread: ours' worker and loop) is measured beside it, split into user and kernel time.
// Repetitions of all cases run in a random interleaved order unless the command line says otherwise, so
// a slow spell of the disk falls on both sides alike. At the end, each case's medians are printed as
// ours | bare | ratio (bare time over ours: 1 is the bare's speed), for the wall and for the CPU. Run by
// hand:
//
//   build-bench/bench/database_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string_view>

#include <sys/resource.h>
#include <unistd.h>

#include <fmt/format.h>

#include "async/manual_loop.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/median.hpp"
#include "harness/run_folder.hpp"
#include "data/database/app_database.hpp"
#include "data/database/daos/product_dao.hpp"
#include "sql/connection.hpp"

namespace {

constexpr std::int64_t kRows = 100'000;
// What AppDatabase makes on the products table beside the table itself (checked against a file it made).
constexpr const char* kStoreIndex = "CREATE INDEX idx_products_barcode ON products (barcode)";
// The products' triggers, which keep the stock lines' low-stock verdict: a batch this large sets those of an
// insert and an update aside and works the verdict out once for the stock lines it finds (none here).
constexpr const char* kStoreTriggers =
    "products_low_stock_after_delete products_low_stock_after_insert products_low_stock_after_update";

std::vector<ProductsTableCompanion> makeRows(int version) {
  std::vector<ProductsTableCompanion> rows;
  rows.reserve(kRows);
  const std::string variants = R"([{"id":1,"name":"Small","sku":"S","price":1.5,"stock":12},)"
                               R"({"id":2,"name":"Medium","sku":"M","price":2.5,"stock":7},)"
                               R"({"id":3,"name":"Large","sku":"L","price":3.5,"stock":0}])";
  for (std::int64_t id = 1; id <= kRows; ++id) {
    const std::string name = fmt::format("Product {} v{} with a longer display name", id, version);
    const std::string sku = fmt::format("SKU-{:08}", id);
    std::string data = fmt::format(
        R"({{"id":{},"name":"{}","sku":"{}","barcode":"{:013}","category":{{"id":{},"name":"Category {}"}},)"
        R"("cost_price":"{}.25","selling_price":"{}.99","stock_quantity":"{}.000","description":")",
        id, name, sku, id, id % 40, id % 40, id % 90, id % 90 + 3, id % 500);
    data.append(720, 'd');
    data += R"(","variants":)" + variants + R"(,"is_active":true,"track_inventory":true})";
    rows.push_back(ProductsTableCompanion::insert(
        name, sku,
        {.id = id,
         .barcode = fmt::format("{:013}", id),
         .categoryId = std::optional<std::int64_t>(id % 40),
         .categoryName = std::optional<std::string>(fmt::format("Category {}", id % 40)),
         .costPrice = static_cast<double>(id % 90) + 0.25,
         .sellingPrice = static_cast<double>(id % 90) + 3.99,
         .stockQuantity = static_cast<double>(id % 500),
         .lowStockThreshold = 10.0,
         .reorderPoint = 5.0,
         .isActive = true,
         .isFeatured = id % 17 == 0,
         .hasVariants = true,
         .trackInventory = true,
         .allowBackorder = false,
         .image = std::optional<std::string>(fmt::format("https://media.example.com/products/{}/main.jpg", id)),
         .tagsJson = R"(["tea","organic","loose leaf","imported"])",
         .variantsJson = variants,
         .dataJson = std::move(data),
         .lastSyncedAt = std::optional<sql::DateTime>(sql::DateTime(std::chrono::seconds(1'700'000'000 + version)))}));
  }
  return rows;
}

const std::vector<ProductsTableCompanion>& rowsV1() {
  static const auto rows = makeRows(1);
  return rows;
}
const std::vector<ProductsTableCompanion>& rowsV2() {
  static const auto rows = makeRows(2);
  return rows;
}

std::filesystem::path benchFolder() { return bench::runFolder("database"); }

// Writes out what earlier runs left in the page cache, outside the timing: a timed write then pays for its
// own pages only, not for the last run's (of either path) being written back meanwhile.
void settleDisk() { ::sync(); }

// The process's CPU time so far, in user and in kernel mode, in milliseconds.
struct CpuTime {
  double userMs = 0;
  double systemMs = 0;
};
CpuTime processCpuTime() {
  rusage use{};
  ::getrusage(RUSAGE_SELF, &use);
  auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3; };
  return {ms(use.ru_utime), ms(use.ru_stime)};
}

// Adds up the CPU time of the timed parts, and reports it per iteration as `user_ms` and `sys_ms`.
class TimedCpu {
 public:
  void start() { started_ = processCpuTime(); }
  void stop() {
    const CpuTime now = processCpuTime();
    total_.userMs += now.userMs - started_.userMs;
    total_.systemMs += now.systemMs - started_.systemMs;
  }
  void report(benchmark::State& state) const {
    state.counters["user_ms"] = benchmark::Counter(total_.userMs, benchmark::Counter::kAvgIterations);
    state.counters["sys_ms"] = benchmark::Counter(total_.systemMs, benchmark::Counter::kAvgIterations);
  }

 private:
  CpuTime started_;
  CpuTime total_;
};

// Runs the loop until the task is ready: a write of 100,000 rows may take longer than the loop's usual wait.
// Between the worker's posts the loop sleeps, as the application's loop does, instead of looking every few
// milliseconds (the test loop's habit), which would add its wake-ups to ours' CPU time.
template <typename TaskType>
auto awaitLong(async::ManualLoop& loop, TaskType&& task) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  loop.runUntilIdle();
  while (!task.ready() && std::chrono::steady_clock::now() < deadline) {
    loop.waitForOtherThreads(std::chrono::minutes(1));
    loop.runUntilIdle();
  }
  return std::move(task).take();
}

// What the timed write meets in the file: nothing, the same rows with other values, or the same rows.
enum class Stored { none, older, same };

// Through the data-access object: one job on the worker, one batch in one transaction.
void upsertThroughDao(benchmark::State& state, Stored stored) {
  async::ManualLoop loop;
  const auto folder = benchFolder();
  const auto& rows = rowsV1();
  const auto& changed = rowsV2();
  {
    bench::removeDatabaseFile(folder / "tavrin_bench.db");
    auto db = AppDatabase::open("tavrin_bench.db", folder);
    const auto indexes = loop.await(db->customSelect(
        "SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'products' AND sql IS NOT NULL"));
    const auto triggers = loop.await(db->customSelect(
        "SELECT group_concat(name, ' ') AS names FROM (SELECT name FROM sqlite_master WHERE type = 'trigger' AND "
        "tbl_name = 'products' ORDER BY name)"));
    loop.await(db->close());
    if (indexes.size() != 1 || indexes.front()["sql"].asText() != kStoreIndex) {
      state.SkipWithError("the store's products indexes are not the bare baseline's");
      return;
    }
    if (triggers.size() != 1 || triggers.front()["names"].asText() != kStoreTriggers) {
      state.SkipWithError("the store's products triggers are not the ones the bare baseline allows for");
      return;
    }
  }
  TimedCpu cpu;
  for (auto _ : state) {
    state.PauseTiming();
    bench::removeDatabaseFile(folder / "tavrin_bench.db");
    auto db = AppDatabase::open("tavrin_bench.db", folder);
    loop.await(db->customSelect("SELECT 1"));  // opened and created outside the timing
    if (stored != Stored::none) awaitLong(loop, db->run([&](sql::Connection& c) { ProductDao::upsertProducts(c, rows); }));
    loop.await(db->customSelect("PRAGMA wal_checkpoint(TRUNCATE)"));
    settleDisk();
    state.ResumeTiming();
    cpu.start();
    const auto& written = stored == Stored::older ? changed : rows;
    awaitLong(loop, db->run([&](sql::Connection& c) { ProductDao::upsertProducts(c, written); }));
    cpu.stop();
    state.PauseTiming();
    loop.await(db->close());
    db.reset();
    state.ResumeTiming();
  }
  cpu.report(state);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows * state.iterations()), benchmark::Counter::kIsRate);
}

using bench::checkSqlite;

void bareLoop(sqlite3* db, const std::vector<ProductsTableCompanion>& rows) {
  static constexpr const char* kUpsert =
      "INSERT INTO \"products\" (\"id\", \"name\", \"sku\", \"barcode\", \"category_id\", \"category_name\", "
      "\"cost_price\", \"selling_price\", \"stock_quantity\", \"low_stock_threshold\", \"reorder_point\", "
      "\"is_active\", \"is_featured\", \"has_variants\", \"track_inventory\", \"allow_backorder\", \"image\", "
      "\"tags_json\", \"variants_json\", \"data_json\", \"last_synced_at\") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
      "?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21) ON CONFLICT (\"id\") DO UPDATE SET "
      "\"name\" = ?2, \"sku\" = ?3, \"barcode\" = ?4, \"category_id\" = ?5, \"category_name\" = ?6, "
      "\"cost_price\" = ?7, \"selling_price\" = ?8, \"stock_quantity\" = ?9, \"low_stock_threshold\" = ?10, "
      "\"reorder_point\" = ?11, \"is_active\" = ?12, \"is_featured\" = ?13, \"has_variants\" = ?14, "
      "\"track_inventory\" = ?15, \"allow_backorder\" = ?16, \"image\" = ?17, \"tags_json\" = ?18, "
      "\"variants_json\" = ?19, \"data_json\" = ?20, \"last_synced_at\" = ?21";
  sqlite3_stmt* stmt = nullptr;
  checkSqlite(sqlite3_prepare_v2(db, kUpsert, -1, &stmt, nullptr), db);
  checkSqlite(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  auto text = [&](int i, const std::string& s) { sqlite3_bind_text(stmt, i, s.data(), static_cast<int>(s.size()), SQLITE_STATIC); };
  for (const auto& r : rows) {
    sqlite3_bind_int64(stmt, 1, r.id.value());
    text(2, r.name.value());
    text(3, r.sku.value());
    text(4, r.barcode.value());
    sqlite3_bind_int64(stmt, 5, *r.categoryId.value());
    text(6, *r.categoryName.value());
    sqlite3_bind_double(stmt, 7, r.costPrice.value());
    sqlite3_bind_double(stmt, 8, r.sellingPrice.value());
    sqlite3_bind_double(stmt, 9, r.stockQuantity.value());
    sqlite3_bind_double(stmt, 10, r.lowStockThreshold.value());
    sqlite3_bind_double(stmt, 11, r.reorderPoint.value());
    sqlite3_bind_int(stmt, 12, r.isActive.value());
    sqlite3_bind_int(stmt, 13, r.isFeatured.value());
    sqlite3_bind_int(stmt, 14, r.hasVariants.value());
    sqlite3_bind_int(stmt, 15, r.trackInventory.value());
    sqlite3_bind_int(stmt, 16, r.allowBackorder.value());
    text(17, *r.image.value());
    text(18, r.tagsJson.value());
    text(19, r.variantsJson.value());
    text(20, r.dataJson.value());
    sqlite3_bind_int64(stmt, 21, sql::toStoredSeconds(*r.lastSyncedAt.value()));
    checkSqlite(sqlite3_step(stmt), db);
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  // Any stock line whose low-stock verdict the products may change? (None: nothing to work out.)
  checkSqlite(sqlite3_prepare_v2(db, "SELECT 1 FROM stock_items LIMIT 1", -1, &stmt, nullptr), db);
  const int found = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  if (found != SQLITE_DONE) throw std::runtime_error("the bare file holds stock lines");
  checkSqlite(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
}

// The baseline: the same rows on a bare connection on the calling thread.
// Same as ours: the store's table, index, open flags, journal and upsert, prepared once, every row bound in
// place (no copy), the look for stock lines to give a verdict, one commit with its checkpoint, in the same
// folder. Ours alone: each row checked, the products' write triggers set aside and made again, the hop
// to the worker and back, and a conflict that changes nothing writes nothing (the bare rewrites it).
void upsertBare(benchmark::State& state, Stored stored) {
  const auto folder = benchFolder();
  const auto file = folder / "bare_bench.db";
  const auto& rows = rowsV1();
  const auto& changed = rowsV2();
  TimedCpu cpu;
  for (auto _ : state) {
    state.PauseTiming();
    bench::removeDatabaseFile(file);
    sqlite3* db = bench::openBare(file);
    // The store's table with the store's index on it (the barcode look-up's), and its stock lines' table.
    checkSqlite(sqlite3_exec(db, sql::createTableStatement(ProductsTable::info()).c_str(), nullptr, nullptr, nullptr), db);
    checkSqlite(sqlite3_exec(db, sql::createTableStatement(StockItemsTable::info()).c_str(), nullptr, nullptr, nullptr), db);
    checkSqlite(sqlite3_exec(db, kStoreIndex, nullptr, nullptr, nullptr), db);
    if (stored != Stored::none) bareLoop(db, rows);
    checkSqlite(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), db);
    settleDisk();
    state.ResumeTiming();
    cpu.start();
    bareLoop(db, stored == Stored::older ? changed : rows);
    cpu.stop();
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
  cpu.report(state);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(kRows * state.iterations()), benchmark::Counter::kIsRate);
}

void BM_NewRows_ProductDao(benchmark::State& state) { upsertThroughDao(state, Stored::none); }
// Same as ours: 100,000 new rows through the store's upsert, prepared once, into an empty table, one commit.
void BM_NewRows_BareSqlite(benchmark::State& state) { upsertBare(state, Stored::none); }
void BM_Changed_ProductDao(benchmark::State& state) { upsertThroughDao(state, Stored::older); }
// Same as ours: every stored row replaced by its changed copy through the same upsert, one commit.
void BM_Changed_BareSqlite(benchmark::State& state) { upsertBare(state, Stored::older); }
void BM_Unchanged_ProductDao(benchmark::State& state) { upsertThroughDao(state, Stored::same); }
// Same as ours: every stored row offered again unchanged to the same upsert, one commit.
void BM_Unchanged_BareSqlite(benchmark::State& state) { upsertBare(state, Stored::same); }

#define TAVRIN_UPSERT_BENCH(name) \
  BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations(1)
TAVRIN_UPSERT_BENCH(BM_NewRows_BareSqlite);
TAVRIN_UPSERT_BENCH(BM_NewRows_ProductDao);
TAVRIN_UPSERT_BENCH(BM_Changed_BareSqlite);
TAVRIN_UPSERT_BENCH(BM_Changed_ProductDao);
TAVRIN_UPSERT_BENCH(BM_Unchanged_BareSqlite);
TAVRIN_UPSERT_BENCH(BM_Unchanged_ProductDao);

// One measured run: wall and process CPU time of the timed part, and its CPU split (milliseconds).
struct Measured {
  double wallMs = 0;
  double cpuMs = 0;
  double userMs = 0;
  double systemMs = 0;
};

// Prints the usual table, then each case as ours | bare | ratio, from the medians of its repetitions (or
// the reported medians where only the aggregates are reported), for the wall and for the CPU.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      const bool repetition = run.run_type == Run::RT_Iteration;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if ((!repetition && !median) || run.error_occurred) continue;
      auto counter = [&run](const char* name) {
        const auto it = run.counters.find(name);
        return it != run.counters.end() ? it->second.value : 0.0;
      };
      auto& measured = repetition ? repetitions_ : medians_;
      measured[run.run_name.function_name].push_back(
          {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(), counter("user_ms"), counter("sys_ms")});
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto& measured = repetitions_.empty() ? medians_ : repetitions_;
    for (const char* kind : {"NewRows", "Changed", "Unchanged"}) {
      const auto dao = measured.find(fmt::format("BM_{}_ProductDao", kind));
      const auto bare = measured.find(fmt::format("BM_{}_BareSqlite", kind));
      if (dao == measured.end() || bare == measured.end()) continue;
      const Measured ours = medians(dao->second);
      const Measured base = medians(bare->second);
      GetOutputStream() << fmt::format(
          "{}: wall ours {:.0f} ms | bare {:.0f} ms | ratio {:.2f}; CPU ours {:.0f} ms (user {:.0f}, sys {:.0f}) | "
          "bare {:.0f} ms (user {:.0f}, sys {:.0f}) | ratio {:.2f} ({})\n",
          kind, ours.wallMs, base.wallMs, base.wallMs / ours.wallMs, ours.cpuMs, ours.userMs, ours.systemMs, base.cpuMs,
          base.userMs, base.systemMs, base.cpuMs / ours.cpuMs,
          repetitions_.empty() ? std::string("the reported medians")
                               : fmt::format("medians of {} and {} runs", dao->second.size(), bare->second.size()));
    }
  }

 private:
  static Measured medians(const std::vector<Measured>& runs) {
    auto of = [&runs](double Measured::*field) {
      std::vector<double> values;
      for (const auto& run : runs) values.push_back(run.*field);
      return bench::median(std::move(values));
    };
    return {of(&Measured::wallMs), of(&Measured::cpuMs), of(&Measured::userMs), of(&Measured::systemMs)};
  }

  std::map<std::string, std::vector<Measured>> repetitions_;
  std::map<std::string, std::vector<Measured>> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  // Repetitions run interleaved in a random order unless the command line chooses.
  std::vector<char*> args(argv, argv + argc);
  static char interleaved[] = "--benchmark_enable_random_interleaving=true";
  const bool chosen = std::any_of(args.begin() + 1, args.end(), [](const char* arg) {
    return std::string_view(arg).starts_with("--benchmark_enable_random_interleaving");
  });
  if (!chosen) args.insert(args.begin() + 1, interleaved);
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  // A store connection opened first applies the SQL layer's process-wide SQLite settings (its page cache)
  // before SQLite initialises, so they hold for the bare connections too, whichever case runs first.
  { sql::Connection first(":memory:"); }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
