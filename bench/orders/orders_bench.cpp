// The offline orders page and the local sales dashboard over 50,000 cached orders (and as many invoices),
// through the order repository on a real file, side by side with bare sqlite3 doing the same read on the
// calling thread: the completed orders' keys read newest first off the key table's index and only the first
// page of 20 decoded; for the dashboard, the order and invoice key tables read whole, each order's lines
// decoded, and summed by day, month, product and customer.
//
// Each benchmark reports its median in milliseconds as a counter. The bare connection has the store's
// settings (harness/bare_sqlite.hpp). Run by hand:
//
//   build-bench/bench/orders_bench --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true

#include <algorithm>
#include <optional>

#include "cached_orders.hpp"

namespace {

using namespace cached_orders;

constexpr int kOrders = 50'000;
constexpr int kPage = 20;
constexpr const char* kArea = "orders";

// Bare sqlite3 on the file the services wrote (a copy, so that both read the same rows).
struct Bare : BareRows {
  using BareRows::BareRows;
  std::vector<json> ordersPage() {
    std::vector<json> page = rows("SELECT order_data FROM offline_orders WHERE synced = 0");
    for (auto& order : rows(fmt::format("SELECT o.data_json FROM order_keys k JOIN orders o ON o.id = k.id "
                                        "WHERE k.status = 'completed' ORDER BY k.created_us DESC, k.order_id DESC LIMIT {}",
                                        kPage))) {
      page.push_back(std::move(order));
    }
    return page;
  }
};

OfflineSales& services() {
  static OfflineSales made(kArea, kOrders);
  return made;
}

void BM_OfflineOrdersPage_Repository(benchmark::State& state) {
  OfflineSales& s = services();
  measure(state, [&] {
    OrderFilters filters{.status = "completed"};
    const auto page = finish(s.loop, s.repository->getOrders(kPage, 1, filters));
    if (page.size() != kPage) throw std::runtime_error("short page");
  });
}

// Same as ours: the queued sales and the store's key table and index, the completed ones newest first, the page of 20 decoded.
void BM_OfflineOrdersPage_BareSqlite(benchmark::State& state) {
  services();
  Bare bare(databaseFile(kArea));
  measure(state, [&] {
    if (bare.ordersPage().size() != kPage) throw std::runtime_error("short page");
  });
}

void BM_LocalDashboard_Repository(benchmark::State& state) {
  OfflineSales& s = services();
  measure(state, [&] {
    const json stats = finish(s.loop, s.repository->getSalesDashboardStats());
    if (!stats.value("offline_source", false)) throw std::runtime_error("not the local dashboard");
  });
}

// Same as ours: the order and invoice key tables read whole, lines decoded, totals by day, month, product and customer, amount due.
void BM_LocalDashboard_BareSqlite(benchmark::State& state) {
  services();
  Bare bare(databaseFile(kArea));
  measure(state, [&] { benchmark::DoNotOptimize(bare.dashboard()); });
}

}  // namespace

BENCHMARK(BM_OfflineOrdersPage_Repository)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OfflineOrdersPage_BareSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LocalDashboard_Repository)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LocalDashboard_BareSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
