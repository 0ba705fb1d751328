// Typing "central" into the warehouse list's search: the requests the server gets when the list asks once
// the typing rests (a keystroke every 80 ms), beside asking at every keystroke, against the loopback
// server; and the memory the page family of one warehouse's stock lines holds after 1,000 distinct queries
// (searches and pages), with the family's limit beside the same family without one.
//
//   build-bench/bench/warehouse_search_bench --benchmark_repetitions=5

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "data/repositories/warehouse_repository.hpp"
#include "harness/loopback_services.hpp"
#include "harness/run_folder.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/modules/warehouse_provider.hpp"
#include "state/provider.hpp"
#include "support/loopback_server.hpp"

namespace {

using json = nlohmann::json;
constexpr const char* kPath = "/api/warehouse/warehouses/";

testsupport::LoopbackServer& server() {
  static auto* instance = [] {
    auto* s = new testsupport::LoopbackServer();
    s->get(kPath, [](const httplib::Request&, httplib::Response& response) {
      json rows = json::array();
      rows.push_back({{"id", 1}, {"name", "Central Store"}, {"code", "WH-1"}, {"warehouse_type", "main"}, {"is_active", true}});
      response.set_content(json{{"count", 1}, {"next", nullptr}, {"results", rows}}.dump(), "application/json");
    });
    return s;
  }();
  return *instance;
}

// Types "central" a letter every 80 ms (virtual time) and waits until the list has the server's answer.
void typeCentral(benchmark::State& run, bool asTyped) {
  bench::LoopbackServices services(bench::runFolder("warehouse_search"), server().url());
  double requests = 0;
  for (auto _ : run) {
    auto notifier = std::make_shared<WarehousesNotifier>(std::make_shared<WarehouseRepository>());
    const std::size_t before = server().requestsTo(kPath).size();
    std::string typed;
    for (const char letter : std::string("central")) {
      typed += letter;
      if (asTyped) {
        notifier->searchWarehousesAsTyped(typed);
      } else {
        notifier->searchWarehouses(typed);
      }
      // 80 ms pass between keystrokes, on the clock and for the device's read and the server.
      services.loop.advance(std::chrono::milliseconds(80));
      std::this_thread::sleep_for(std::chrono::milliseconds(80));
      services.loop.runUntilIdle();
    }
    services.loop.advance(WarehousesNotifier::kSearchDelay);
    services.loop.runUntil([&] { return !notifier->state().isLoading; }, std::chrono::seconds(20));
    services.loop.runUntilIdle();
    requests = static_cast<double>(server().requestsTo(kPath).size() - before);
  }
  run.counters["requests"] = requests;
}

void BM_TypedSearch_AsksOnceTheTypingRests(benchmark::State& run) { typeCentral(run, true); }
void BM_TypedSearch_AsksAtEveryKeystroke(benchmark::State& run) { typeCentral(run, false); }
BENCHMARK(BM_TypedSearch_AsksOnceTheTypingRests)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TypedSearch_AsksAtEveryKeystroke)->Unit(benchmark::kMillisecond)->Iterations(3);

// A page of 15 stock lines, as a tab holds it.
PaginatedApiResponse<StockItem> pageOf(const WarehouseStockItemsQuery& query) {
  PaginatedApiResponse<StockItem> page;
  for (int i = 0; i < 15; ++i) {
    StockItem line;
    line.id = query.page * 100 + i;
    line.warehouseId = query.warehouseId;
    line.productName = "Product " + std::to_string(line.id) + " " + query.search.value_or("");
    line.productSku = "SKU-" + std::to_string(line.id);
    line.quantityOnHand = 12;
    page.results.push_back(std::move(line));
  }
  page.count = 150;
  page.totalPages = 10;
  return page;
}

// Reads 1,000 distinct queries one after the other, as a user searching and paging does, and reports the
// members kept and the heap they hold.
void readThousandQueries(benchmark::State& run, bool limited) {
  async::ManualLoop loop;
  auto build = [](state::Ref, WarehouseStockItemsQuery query) -> async::Task<PaginatedApiResponse<StockItem>> {
    co_return pageOf(query);
  };
  const state::FutureProviderFamily<PaginatedApiResponse<StockItem>, WarehouseStockItemsQuery> unlimited{build};
  double members = 0;
  double bytes = 0;
  for (auto _ : run) {
    const std::size_t heapBefore = mallinfo2().uordblks;
    {
      std::vector<state::Override> overrides;
      if (limited) overrides.push_back(warehouseStockItemsPageProvider.overrideWith(build));
      state::Container container(std::move(overrides));
      for (int key = 0; key < 1000; ++key) {
        const WarehouseStockItemsQuery query{.warehouseId = 1, .page = 1 + key % 10, .pageSize = 15,
                                             .search = "search " + std::to_string(key / 10)};
        if (limited) {
          container.read(warehouseStockItemsPageProvider(query));
        } else {
          container.read(unlimited(query));
        }
        loop.runUntilIdle();
      }
      members = static_cast<double>(container.size());
      bytes = static_cast<double>(mallinfo2().uordblks - heapBefore);
    }
  }
  run.counters["members"] = members;
  run.counters["heap_kib"] = bytes / 1024.0;
}

void BM_StockPageFamily_ThousandQueries_Limited(benchmark::State& run) { readThousandQueries(run, true); }
void BM_StockPageFamily_ThousandQueries_Unlimited(benchmark::State& run) { readThousandQueries(run, false); }
BENCHMARK(BM_StockPageFamily_ThousandQueries_Limited)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StockPageFamily_ThousandQueries_Unlimited)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
