// An online goods receipt of 50 lines against one purchase order, saved through the purchasing store to a
// loopback server that adds 20 ms to every answer, beside a bare program:
//
//   BM_SaveToDetail_Receipt  from the save call until the create's task resolves: the receipt form opens
//                            the detail then (the receipts list holder and the form await nothing more).
//                            `median_ms` is the median save (target 3 s); `reread_ms` the median time until
//                            the re-read of the 50 products, their stock lines and the order has landed,
//                            which runs after the save and is waited for outside the timing
//   BM_SaveToDetail_Bare     libcurl posting the same body once to the same server: one round trip, the floor
//
//   build-bench/bench/goods_receipt_save_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/local/purchases/local_purchases.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "harness/loopback_services.hpp"
#include "harness/median.hpp"
#include "harness/run_folder.hpp"
#include "support/loopback_server.hpp"

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kLines = 50;
constexpr auto kLatency = std::chrono::milliseconds(20);
constexpr const char* kReceipts = "/api/purchases/goods-receipts/";

std::atomic<int> orderReads{0};

json orderItems() {
  json items = json::array();
  for (int i = 0; i < kLines; ++i) {
    items.push_back({{"id", 5000 + i}, {"product", 100 + i}, {"quantity", 24}, {"quantity_received", 12},
                     {"units_per_item", 1}, {"unit_cost", 6.5}});
  }
  return items;
}

// The body the receipt form sends for 50 order lines.
json receiptBody() {
  json items = json::array();
  for (int i = 0; i < kLines; ++i) {
    items.push_back({{"quantity_received", 12}, {"quantity_damaged", 0}, {"quantity_rejected", 0}, {"po_item_id", 5000 + i}});
  }
  return {{"purchase_order_id", 9}, {"warehouse_id", 2}, {"delivery_note_number", "DN-1"}, {"bill_of_lading", ""},
          {"carrier_name", ""}, {"tracking_number", ""}, {"notes", ""}, {"items", std::move(items)}};
}

void answer(httplib::Response& response, int status, const json& body) {
  std::this_thread::sleep_for(kLatency);
  response.status = status;
  response.set_content(body.dump(), "application/json");
}

testsupport::LoopbackServer& server() {
  static auto* instance = [] {
    auto* s = new testsupport::LoopbackServer();
    s->post(kReceipts, [](const httplib::Request&, httplib::Response& response) {
      static std::atomic<int> next{1};
      json items = json::array();
      for (int i = 0; i < kLines; ++i) {
        items.push_back({{"id", i + 1}, {"po_item", 5000 + i}, {"product", 100 + i}, {"quantity_received", 12},
                         {"quantity_accepted", 12}, {"units_per_item", 1}});
      }
      const int id = next++;
      answer(response, 201, {{"id", id}, {"receipt_number", "GRN-" + std::to_string(id)}, {"purchase_order", 9},
                             {"warehouse", 2}, {"status", "completed"}, {"items", std::move(items)}});
    });
    s->get(R"(/api/products/(\d+)/)", [](const httplib::Request& request, httplib::Response& response) {
      const int id = std::stoi(request.matches[1].str());
      answer(response, 200, {{"id", id}, {"name", "Product " + std::to_string(id)}, {"selling_price", "10.00"},
                             {"stock_quantity", 36}});
    });
    s->get("/api/warehouse/stock-items/", [](const httplib::Request& request, httplib::Response& response) {
      const int product = std::stoi(request.get_param_value("product"));
      answer(response, 200, {{"results", {{{"id", 9000 + product}, {"warehouse", 2}, {"product", product},
                                           {"quantity_on_hand", 36}, {"quantity_reserved", 0}, {"quantity_available", 36}}}}});
    });
    s->get("/api/purchases/purchase-orders/9/", [](const httplib::Request&, httplib::Response& response) {
      answer(response, 200, {{"id", 9}, {"po_number", "PO-9"}, {"status", "partial"}, {"warehouse", 2}, {"items", orderItems()}});
      ++orderReads;
    });
    return s;
  }();
  return *instance;
}

double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

void BM_SaveToDetail_Receipt(benchmark::State& state) {
  const json body = receiptBody();
  bench::LoopbackServices services(bench::runFolder("goods_receipt_save"), server().url());
  PurchasesRepository repository;
  std::vector<double> saves;
  std::vector<double> rereads;
  int n = 0;
  for (auto _ : state) {
    const int ordersBefore = orderReads.load();
    const auto started = Clock::now();
    auto save = repository.createGoodsReceipt(body, "purchase_goods_receipt_bench_" + std::to_string(n++));
    services.loop.runUntil([&] { return save.ready(); }, std::chrono::minutes(2));
    const GoodsReceipt receipt = services.loop.await(save);
    saves.push_back(msSince(started));
    state.PauseTiming();
    if (receipt.id.value_or(0) <= 0) state.SkipWithError("the receipt was not recorded");
    // The re-read ends with the order's answer; its store is let through before the next save.
    const bool landed = services.loop.runUntil(
        [&] { return orderReads.load() > ordersBefore && services.http->transfersInFlight() == 0; }, std::chrono::minutes(2));
    // The file's work runs in order: this read ends after the order's copy was stored.
    const auto order = services.loop.await(LocalDbService::instance().area<LocalPurchases>().getPurchaseCacheRecord("purchase_order", 9));
    rereads.push_back(msSince(started));
    if (!landed || !order) state.SkipWithError("the re-read did not end");
    state.ResumeTiming();
  }
  state.counters["median_ms"] = bench::median(saves);
  state.counters["reread_ms"] = bench::median(rereads);
}
BENCHMARK(BM_SaveToDetail_Receipt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// Same as ours: the same receipt body posted on one kept connection, its 201 read (the re-read after it is ours alone).
void BM_SaveToDetail_Bare(benchmark::State& state) {
  const std::string body = receiptBody().dump();
  const std::string url = server().url(kReceipts);
  CURL* easy = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
  std::vector<double> saves;
  for (auto _ : state) {
    const auto started = Clock::now();
    long status = 0;
    if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("the post failed");
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    saves.push_back(msSince(started));
    if (status != 201) state.SkipWithError("the receipt was not recorded");
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(easy);
  state.counters["median_ms"] = bench::median(saves);
}
BENCHMARK(BM_SaveToDetail_Bare)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
