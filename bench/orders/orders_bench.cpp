// The offline orders page and the local sales dashboard over 50,000 cached orders (and as many invoices),
// through the order repository on a real file, side by side with bare sqlite3 doing the same read on the
// calling thread: every stored order decoded from its JSON, filtered, sorted newest first and cut to the
// first page of 20; for the dashboard, every order and invoice decoded and summed by day, month, product
// and customer.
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
    std::vector<json> orders = rows("SELECT data_json FROM orders ORDER BY created_at DESC, id DESC");
    std::vector<json> kept;
    for (auto& order : orders) {
      if (order.value("status", "") == "completed") kept.push_back(std::move(order));
    }
    std::stable_sort(kept.begin(), kept.end(), [](const json& a, const json& b) {
      return a["created_at"].get<std::string>() > b["created_at"].get<std::string>();
    });
    kept.resize(std::min<std::size_t>(kept.size(), kPage));
    return kept;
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

// Same as ours: the store's file, every order decoded, the completed ones newest first, a page of 20 kept.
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

// Same as ours: every stored order and invoice decoded, totals by day, month, product and customer, amount due.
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
