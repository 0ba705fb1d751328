// The sales report over an answer of 2,000 orders of 10 lines: the report built once per answer, and one
// search keystroke of the screen's filter over it, beside a bare scan of the same orders' search texts
// summing the same totals; the screen itself mounted headless at 1280x900, each keystroke of a search from
// the field's change to the frame that shows its figures, with the UI thread's CPU time for it (`ui_ms`, the
// median, and `ui_max_ms`, the costliest keystroke; target 16 ms: the report is made and narrowed on the
// screen's worker, the UI thread only draws the page; the bench's own polling counts in it), beside the
// same bare scan; and the dashboards' offline low-stock list over 100,000 local products, beside a bare
// sqlite3 program running the same query and reading the same rows. Run with --benchmark_repetitions=5 for
// medians.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "catalogue/bench_products.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/repositories/dashboard_repository.hpp"
#include "data/services/local_db_service.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/bench_store.hpp"
#include "harness/loop_run.hpp"
#include "harness/run_folder.hpp"
#include "core/utils/price_formatter.hpp"
#include "harness/loop_timing.hpp"
#include "screens/reports/sales_report_model.hpp"
#include "screens/reports/sales_report_screen.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"

namespace {

using json = nlohmann::json;
using namespace sales_report;

const json& answer() {
  static const json made = [] {
    json orders = json::array();
    for (int id = 1; id <= 2000; ++id) {
      json items = json::array();
      for (int line = 0; line < 10; ++line) {
        items.push_back({{"product_name", fmt::format("{} {}", bench::kWords[(id + line) % 20], line)},
                         {"quantity", 1 + line % 3},
                         {"total_price", 2.5 * (line + 1)}});
      }
      orders.push_back({{"id", id},
                        {"order_number", fmt::format("ORD-{:05}", id)},
                        {"total", 137.5},
                        {"status", id % 50 == 0 ? "void" : "completed"},
                        {"created_at", fmt::format("2024-03-{:02}T{:02}:15:00", 1 + id % 28, id % 24)},
                        {"payment_method", id % 3 == 0 ? "card" : "cash"},
                        {"customer_name", fmt::format("Customer {}", id % 300)},
                        {"cashier_name", fmt::format("Cashier {}", id % 7)},
                        {"items", std::move(items)}});
    }
    return json{{"summary", {{"total_revenue", 275000}}}, {"orders", std::move(orders)}};
  }();
  return made;
}

const SalesReportRequest& request() {
  static const SalesReportRequest made{.start = *parseDate(json("2024-03-01")), .end = endOfDay(*parseDate(json("2024-03-31")))};
  return made;
}

const std::vector<std::string>& keystrokes() {
  static const std::vector<std::string> typed{"c", "cu", "cus", "cust", "customer 1", "customer 12", "", "m", "ma", "man",
                                              "mango", ""};
  return typed;
}

void BM_SalesReport_FromRaw(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(SalesReport::fromRaw(answer(), request()).orders.size());
}

void BM_SalesReport_FilterKeystroke(benchmark::State& state) {
  const auto report = std::make_shared<const SalesReport>(SalesReport::fromRaw(answer(), request()));
  std::size_t at = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SalesReport::filtered(report, request(), "all", keystrokes()[at], "all")->summary.revenue);
    at = (at + 1) % keystrokes().size();
  }
}

// The baseline: each order's search text made and lower-cased, scanned for the keystroke, and the
// matching orders' totals summed.
// Same as ours: every order's search text lower-cased and scanned for the typed text, the matches' totals summed (ours also sums every panel).
void BM_SalesReport_BareScan(benchmark::State& state) {
  struct Order {
    json source;
    double total;
  };
  std::vector<Order> orders;
  for (const auto& order : answer()["orders"]) orders.push_back({order, order["total"].get<double>()});
  std::size_t at = 0;
  for (auto _ : state) {
    const std::string& needle = keystrokes()[at];
    at = (at + 1) % keystrokes().size();
    double revenue = 0;
    for (const auto& order : orders) {
      const json& o = order.source;
      std::string text = fmt::format("{} {} {} {} {} {}", o["id"].get<int>(), o["order_number"].get<std::string>(),
                                     o["customer_name"].get<std::string>(), o["cashier_name"].get<std::string>(),
                                     o["payment_method"].get<std::string>(), o["status"].get<std::string>());
      for (const auto& line : o["items"]) text += " " + line["product_name"].get<std::string>();
      std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
      if (needle.empty() || text.find(needle) != std::string::npos) revenue += order.total;
    }
    benchmark::DoNotOptimize(revenue);
  }
}

// The bare scan of one keystroke: each order's search text made and lower-cased, the matches' totals summed.
// Same as ours: the keystroke's orders found and their total summed, on the calling thread (ours on its worker, then the page drawn).
double bareScan(const std::vector<json>& orders, const std::string& needle) {
  double revenue = 0;
  for (const json& o : orders) {
    std::string text = fmt::format("{} {} {} {} {} {}", o["id"].get<int>(), o["order_number"].get<std::string>(),
                                   o["customer_name"].get<std::string>(), o["cashier_name"].get<std::string>(),
                                   o["payment_method"].get<std::string>(), o["status"].get<std::string>());
    for (const auto& line : o["items"]) text += " " + line["product_name"].get<std::string>();
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    if (needle.empty() || text.find(needle) != std::string::npos) revenue += o["total"].get<double>();
  }
  return revenue;
}

void BM_SalesReportScreen_SearchKeystroke(benchmark::State& state) {
  PriceFormatter::configure();
  namespace find = ui::testing::find;
  auto sales = [](state::Ref, SalesReportRequest) -> async::Task<std::shared_ptr<const json>> {
    co_return std::make_shared<const json>(answer());
  };
  auto profit = [](state::Ref, SalesReportRequest) -> async::Task<json> {
    co_return json{{"system", {{"revenue", 275000}, {"gross_profit", 55000}}}};
  };
  ui::testing::Tester t({1280, 900});
  t.pumpView(ui::providerScope(ui::view<SalesReportScreen>(SalesReportScreenProps{}),
                               {_salesReportProvider.overrideWith(sales), _profitLossReportProvider.overrideWith(profit)}));
  const auto loaded = [&](std::size_t count) { return find::text(std::to_string(count) + " loaded"); };
  // The tester's clock is its own: the worker's report is waited for on the real one.
  const auto pumpUntil = [&](const ui::testing::Finder& finder) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!t.exists(finder) && std::chrono::steady_clock::now() < deadline) {
      t.pump();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  };
  pumpUntil(loaded(2000));
  if (!t.exists(loaded(2000))) {
    state.SkipWithError("the report did not show its 2,000 orders");
    return;
  }
  // The orders each keystroke leaves, counted beforehand by the model.
  const auto report = std::make_shared<const SalesReport>(SalesReport::fromRaw(answer(), t.view<SalesReportScreen>()._request()));
  std::vector<std::size_t> expected;
  for (const auto& typed : keystrokes()) {
    expected.push_back(SalesReport::filtered(report, t.view<SalesReportScreen>()._request(), "all", typed, "all")->orders.size());
  }
  std::vector<json> orders(answer()["orders"].begin(), answer()["orders"].end());
  // Found once: looking the screen up by type at every poll would walk the whole tree on the UI thread.
  const SalesReportScreen& screen = t.view<SalesReportScreen>();
  bench::LoopFigures figures;
  for (auto _ : state) {
    for (std::size_t at = 0; at < keystrokes().size(); ++at) {
      const std::string& typed = keystrokes()[at];
      bench::timed(figures.ours, &figures.ui, [&] {
        t.enterText(find::key("sales-search"), typed);
        t.pump();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (screen.shownSearch() != typed && std::chrono::steady_clock::now() < deadline) {
          t.pump();
          std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
      });
      if (!t.exists(loaded(expected[at]))) {
        state.SkipWithError("a keystroke's figures never showed");
        return;
      }
      bench::timed(figures.bare, nullptr, [&] { benchmark::DoNotOptimize(bareScan(orders, typed)); });
    }
  }
  figures.report(state);
  // The costliest keystroke's UI-thread share (the target holds for every keystroke, not only the median).
  state.counters["ui_max_ms"] = figures.ui.empty() ? 0.0 : *std::max_element(figures.ui.begin(), figures.ui.end());
}

// ---- low stock ----

async::ManualLoop& benchLoop() {
  static async::ManualLoop loop;
  return loop;
}

const std::filesystem::path& store() {
  static const std::filesystem::path file = bench::freshStore(benchLoop(), "reports", "low_stock", [] {
    for (std::int64_t first = 1; first <= 100'000; first += 2000) {
      std::vector<json> forms;
      for (std::int64_t id = first; id < first + 2000; ++id) forms.push_back(bench::productForm(id));
      bench::finish(benchLoop(), LocalDbService::instance().area<LocalCatalogue>().insertProductModels(std::move(forms)));
    }
  });
  return file;
}

void BM_LowStock_Device100k(benchmark::State& state) {
  store();
  DashboardRepository repository;
  std::size_t listed = 0;
  for (auto _ : state) {
    listed = bench::finish(benchLoop(), repository._getCachedLowStockProducts()).size();
    benchmark::DoNotOptimize(listed);
  }
  state.counters["listed"] = static_cast<double>(listed);
}

// The baseline: the same query on a bare connection, its rows read into the same records.
// Same as ours: the same statement on a file of the same rows with the store's settings, each row's copy decoded into a Product.
void BM_LowStock_BareSqlite(benchmark::State& state) {
  sqlite3* db = bench::openBare(store());
  sqlite3_stmt* stmt = nullptr;
  bench::checkSqlite(sqlite3_prepare_v2(db,
                                        "SELECT data_json FROM products WHERE is_active = 1 AND track_inventory = 1 AND "
                                        "stock_quantity <= MAX(low_stock_threshold, reorder_point) ORDER BY stock_quantity ASC",
                                        -1, &stmt, nullptr),
                     db);
  std::size_t listed = 0;
  for (auto _ : state) {
    std::vector<Product> products;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      products.push_back(Product::fromJson(json::parse(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)))));
    }
    sqlite3_reset(stmt);
    listed = products.size();
    benchmark::DoNotOptimize(listed);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  state.counters["listed"] = static_cast<double>(listed);
}

BENCHMARK(BM_SalesReport_FromRaw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SalesReport_FilterKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SalesReport_BareScan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SalesReportScreen_SearchKeystroke)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_LowStock_Device100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_LowStock_BareSqlite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
