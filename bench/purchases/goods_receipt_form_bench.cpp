// The goods receipt form's hot paths, each beside a bare program doing the same work with the same JSON
// library and the standard library:
//
// - the draft document of 200 lines with two batch splits each, encoded as the autosave writes it
//   (target: 20 ms), beside a bare encoder of the same keys;
// - the warehouse's product list gathered from 80 pages of 50 (one product id kept once, the last record
//   winning, then ordered by name) (target: 3 s for the whole gathering; this is its merging), beside a
//   bare hash-map merge and sort.
//
// Run by hand:
//
//   build-bench/bench/goods_receipt_form_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "screens/purchases/goods_receipt_lines.hpp"

namespace {

using ordered = nlohmann::ordered_json;

std::vector<ReceiptLine> draftLines() {
  std::vector<ReceiptLine> lines;
  for (int i = 0; i < 200; ++i) {
    ReceiptLine line;
    line.poItemId = 1000 + i;
    line.productId = 10 + i;
    line.productName = "Product " + std::to_string(i);
    line.productSku = "SKU-" + std::to_string(i);
    line.orderedQuantity = 24;
    line.remainingQuantity = 24;
    line.quantityReceived = 24;
    line.unitCost = 12.5;
    line.receivingPolicy = traceableReceivingPolicy();
    line.batchAllocations = {{.batchNumber = "L-" + std::to_string(i), .quantity = 12, .expiryDate = Date{std::chrono::year{2027}, std::chrono::May, std::chrono::day{1}}},
                             {.batchNumber = "M-" + std::to_string(i), .quantity = 12, .stockLocationId = 5}};
    lines.push_back(std::move(line));
  }
  return lines;
}

void BM_DraftDocument200Lines(benchmark::State& state) {
  const auto lines = draftLines();
  const ReceiptHeader header{.purchaseOrderId = 9, .warehouseId = 1, .notes = "Check the seals"};
  for (auto _ : state) benchmark::DoNotOptimize(encodeReceiptDraft(header, lines, currentTimestamp()));
}
BENCHMARK(BM_DraftDocument200Lines)->Unit(benchmark::kMillisecond);

// Same as ours: the same 200 lines and their batch splits under the same keys, in order, dumped as one text.
void BM_BareDraftDocument200Lines(benchmark::State& state) {
  const auto lines = draftLines();
  for (auto _ : state) {
    ordered doc{{"version", 1}, {"updated_at", "2026-12-28T10:00:00.000"}, {"mode", "purchaseOrder"}, {"purchase_order_id", 9},
                {"supplier_id", nullptr}, {"warehouse_id", 1}, {"notes", "Check the seals"}};
    ordered items = ordered::array();
    for (const auto& line : lines) {
      ordered splits = ordered::array();
      for (const auto& split : line.batchAllocations) {
        splits.push_back({{"batch_number", split.batchNumber}, {"quantity", split.quantity},
                          {"expiry_date", split.expiryDate ? ordered(formatIsoDate(*split.expiryDate)) : ordered(nullptr)},
                          {"stock_location_id", split.stockLocationId ? ordered(*split.stockLocationId) : ordered(nullptr)}});
      }
      items.push_back({{"po_item_id", *line.poItemId}, {"product_id", line.productId}, {"product_name", line.productName},
                       {"product_sku", line.productSku}, {"quantity_received", line.quantityReceived}, {"unit_cost", line.unitCost},
                       {"receiving_policy", {{"mode", line.receivingPolicy.mode}}}, {"batch_allocations", std::move(splits)}});
    }
    doc["items"] = std::move(items);
    benchmark::DoNotOptimize(doc.dump());
  }
}
BENCHMARK(BM_BareDraftDocument200Lines)->Unit(benchmark::kMillisecond);

std::vector<std::vector<Product>> productPages() {
  std::vector<std::vector<Product>> pages(80);
  for (int p = 0; p < 80; ++p) {
    for (int i = 0; i < 50; ++i) {
      Product product;
      const int n = p * 50 + i;
      product.id = n + 1;
      product.name = "Item " + std::to_string((n * 7919) % 4000);
      product.sku = "SKU" + std::to_string(n);
      pages[p].push_back(std::move(product));
    }
  }
  return pages;
}

void BM_ProductCache80Pages(benchmark::State& state) {
  const auto pages = productPages();
  for (auto _ : state) {
    ProductCacheBuilder all;
    for (const auto& page : pages) all.add(page);
    benchmark::DoNotOptimize(sortProductsByName(all.take()));
  }
}
BENCHMARK(BM_ProductCache80Pages)->Unit(benchmark::kMillisecond);

// Same as ours: the same 80 pages merged by product id, the last record winning, then ordered by name.
void BM_BareProductCache80Pages(benchmark::State& state) {
  const auto pages = productPages();
  for (auto _ : state) {
    std::vector<Product> all;
    std::unordered_map<std::int64_t, std::size_t> at;
    for (const auto& page : pages) {
      for (const auto& product : page) {
        const auto [it, fresh] = at.emplace(*product.id, all.size());
        if (fresh) {
          all.push_back(product);
        } else {
          all[it->second] = product;
        }
      }
    }
    std::stable_sort(all.begin(), all.end(), [](const Product& a, const Product& b) { return a.name < b.name; });
    benchmark::DoNotOptimize(all);
  }
}
BENCHMARK(BM_BareProductCache80Pages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
