// The back office's orders list read from the device: 100,000 cached orders filtered by status and cashier
// and paged (page 5 of 20), and page 1 with 1,000 sales still queued on the device merged in front, through
// the order repository on a real file, side by side with bare sqlite3 doing the same read on the calling
// thread (the filter and order on the cached orders' key columns, only the page's orders decoded; for the
// merge, every queued sale decoded and sorted with the first cached orders).
//
// Each benchmark reports its median in milliseconds as a counter. Run by hand:
//
//   build-bench/bench/orders_list_bench --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true

#include <algorithm>
#include <optional>

#include "cached_orders.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/repositories/order_repository.hpp"

namespace {

using namespace cached_orders;

constexpr int kOrders = 100'000;
constexpr int kQueued = 1'000;
constexpr int kPage = 20;
constexpr int kFilteredPage = 5;
constexpr const char* kArea = "orders_list";

// A sale recorded on the device while offline: a negative id, newer than every cached order.
json queuedSale(int n) {
  json order = orderJson(-n);
  order["order_number"] = fmt::format("OFF-{}", n);
  order["created_at"] = fmt::format("2027-01-{:02}T{:02}:{:02}:00", 1 + n % 28, n % 24, n % 60);
  return json{{"id", fmt::format("sale-{}", n)}, {"order", std::move(order)}};
}

struct Services {
  async::ManualLoop loop;
  std::optional<OrderRepository> repository;
  bool queued = false;
  Services() {
    openFreshBusiness(loop, kArea);
    for (int from = 1; from <= kOrders; from += 5000) {
      std::vector<json> rows;
      for (int id = from; id < from + 5000; ++id) rows.push_back(orderJson(id));
      finish(loop, LocalDbService::instance().area<LocalSalesDocuments>().insertOrderModels(std::move(rows)));
    }
    repository.emplace();
    ConnectivityService::instance().markOffline();
  }
  // The queued sales, stored by the first merge benchmark to run (the filtered page runs with or without them).
  void queueSales() {
    if (queued) return;
    queued = true;
    for (int n = 1; n <= kQueued; ++n) {
      finish(loop, LocalDbService::instance().area<LocalSalesDocuments>().saveOfflineOrder(queuedSale(n), false));
    }
  }
  ~Services() { closeBusiness(loop); }
};

Services& services() {
  static Services made;
  return made;
}

struct Bare : BareRows {
  using BareRows::BareRows;
  std::vector<json> filteredPage() {
    return rows(fmt::format("SELECT o.data_json FROM order_keys k JOIN orders o ON o.id = k.id "
                            "WHERE k.status = 'completed' AND k.cashier_id = 3 ORDER BY k.created_us DESC, k.order_id DESC "
                            "LIMIT {} OFFSET {}",
                            kPage, (kFilteredPage - 1) * kPage));
  }
  std::vector<json> mergedFirstPage() {
    std::vector<json> all;
    for (auto& checkout : rows("SELECT order_data FROM offline_orders WHERE synced = 0")) all.push_back(std::move(checkout["order"]));
    for (auto& order : rows(fmt::format("SELECT o.data_json FROM order_keys k JOIN orders o ON o.id = k.id "
                                        "ORDER BY k.created_us DESC, k.order_id DESC LIMIT {}",
                                        kPage))) {
      all.push_back(std::move(order));
    }
    std::stable_sort(all.begin(), all.end(), [](const json& a, const json& b) {
      return a["created_at"].get<std::string>() > b["created_at"].get<std::string>();
    });
    all.resize(std::min<std::size_t>(all.size(), kPage));
    return all;
  }
};

const OrderFilters kFilters{.status = "completed", .cashierId = 3};

void BM_FilteredPage_Repository(benchmark::State& state) {
  Services& s = services();
  measure(state, [&] {
    const auto page = finish(s.loop, s.repository->getOrders(kPage, kFilteredPage, kFilters));
    if (page.size() != kPage) throw std::runtime_error("short page");
  });
}

// Same as ours: the store's key table and indexes, the same filter, order and page, prepared once, rows decoded.
void BM_FilteredPage_BareSqlite(benchmark::State& state) {
  services();
  Bare bare(databaseFile(kArea));
  measure(state, [&] {
    if (bare.filteredPage().size() != kPage) throw std::runtime_error("short page");
  });
}

void BM_QueuedSalesFirstPage_Repository(benchmark::State& state) {
  Services& s = services();
  s.queueSales();
  measure(state, [&] {
    const auto page = finish(s.loop, s.repository->getOrders(kPage, 1, OrderFilters{}));
    if (page.size() != kPage || page.front().id >= 0) throw std::runtime_error("the queued sales are not first");
  });
}

// Same as ours: the queued sales and the first stored page decoded and merged newest first, prepared once.
void BM_QueuedSalesFirstPage_BareSqlite(benchmark::State& state) {
  services().queueSales();
  Bare bare(databaseFile(kArea));
  measure(state, [&] {
    if (bare.mergedFirstPage().size() != kPage) throw std::runtime_error("short page");
  });
}

}  // namespace

BENCHMARK(BM_FilteredPage_Repository)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FilteredPage_BareSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QueuedSalesFirstPage_Repository)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_QueuedSalesFirstPage_BareSqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_MAIN();
