// The quote comparison of 200 requested items and 10 quotations of 200 lines each (lines in a shuffled
// order), built as the comparison page builds it on every redraw (target: 16 ms): the shown quotations, the
// badge winners and the item-by-item matrix with each item's lowest unit price. Beside it, a bare program
// doing the same work on plain arrays with one hash index per quotation.
//
// Run by hand:
//
//   build-bench/bench/rfq_comparison_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <random>
#include <unordered_map>
#include <vector>

#include "screens/purchases/rfq_quote_matrix.hpp"

namespace {

constexpr int kItems = 200;
constexpr int kQuotes = 10;

RfqComparison makeComparison() {
  RfqComparison comparison;
  comparison.rfq.rfqNumber = "RFQ-1";
  for (int i = 0; i < kItems; ++i) {
    RequestForQuotationItem item;
    item.id = 1000 + i;
    item.productName = "Product " + std::to_string(i);
    item.quantity = 10;
    comparison.rfq.items.push_back(std::move(item));
  }
  std::mt19937 random(7);
  for (int q = 0; q < kQuotes; ++q) {
    SupplierQuotation quotation;
    quotation.id = q + 1;
    quotation.status = q == 3 ? "rejected" : "received";
    quotation.supplierName = "Supplier " + std::to_string(q);
    quotation.leadTimeDays = 1 + (q * 7) % 5;
    for (int i = 0; i < kItems; ++i) {
      SupplierQuotationLine line;
      line.id = q * 1000 + i;
      line.rfqItem = 1000 + i;
      line.quantity = (i % 9 == 0) ? 12 : 10;
      line.unitCost = 5 + ((i * 31 + q * 17) % 23) * 0.25;
      line.lineTotal = line.unitCost * line.quantity;
      line.availability = (i + q) % 13 == 0 ? "unavailable" : "in_stock";
      quotation.totalAmount += line.lineTotal;
      quotation.lines.push_back(std::move(line));
    }
    std::shuffle(quotation.lines.begin(), quotation.lines.end(), random);
    comparison.quotations.push_back(std::move(quotation));
  }
  return comparison;
}

void BM_ComparisonMatrix200x10(benchmark::State& state) {
  const RfqComparison comparison = makeComparison();
  for (auto _ : state) {
    const std::vector<SupplierQuotation> comparable = comparison.comparable();
    benchmark::DoNotOptimize(rfqHighlights(comparable));
    RfqQuoteMatrix matrix = buildRfqQuoteMatrix(comparison, false);
    benchmark::DoNotOptimize(matrix.rows.data());
  }
}
BENCHMARK(BM_ComparisonMatrix200x10)->Unit(benchmark::kMillisecond);

// The bare program: plain arrays of prices, one hash index per quotation, the same cells and best prices.
struct BareLine {
  long long item;
  double quantity, unitCost, lineTotal;
  bool available;
};
struct BareQuote {
  long long id;
  bool comparable;
  double total;
  long long leadTime;
  std::vector<BareLine> lines;
};
struct BareCell {
  int kind;
  double unitCost, lineTotal;
  bool quantityDiffers, best;
};

// Same as ours: the comparable quotes ranked, lowest and fastest found, 200 rows by 10 cells with the best price marked.
void BM_BareComparisonMatrix200x10(benchmark::State& state) {
  const RfqComparison comparison = makeComparison();
  std::vector<BareQuote> quotes;
  for (const auto& q : comparison.quotations) {
    BareQuote bare{q.id, q.status != "rejected" && q.status != "expired", q.totalAmount, q.leadTimeDays, {}};
    for (const auto& l : q.lines) bare.lines.push_back({*l.rfqItem, l.quantity, l.unitCost, l.lineTotal, l.isAvailable()});
    quotes.push_back(std::move(bare));
  }
  std::vector<std::pair<long long, double>> items;
  for (const auto& item : comparison.rfq.items) items.emplace_back(item.id, item.quantity);
  for (auto _ : state) {
    std::vector<const BareQuote*> shown;
    for (const auto& q : quotes) {
      if (q.comparable) shown.push_back(&q);
    }
    std::stable_sort(shown.begin(), shown.end(), [](const BareQuote* a, const BareQuote* b) { return a->total < b->total; });
    std::size_t lowest = 0, fastest = 0;
    for (std::size_t i = 1; i < shown.size(); ++i) {
      if (shown[i]->total < shown[lowest]->total) lowest = i;
      if (shown[i]->leadTime < shown[fastest]->leadTime) fastest = i;
    }
    benchmark::DoNotOptimize(lowest + fastest);
    std::vector<std::unordered_map<long long, const BareLine*>> indexes(shown.size());
    for (std::size_t c = 0; c < shown.size(); ++c) {
      indexes[c].reserve(shown[c]->lines.size());
      for (const auto& line : shown[c]->lines) indexes[c].try_emplace(line.item, &line);
    }
    std::vector<std::vector<BareCell>> rows(items.size());
    for (std::size_t r = 0; r < items.size(); ++r) {
      auto& cells = rows[r];
      cells.resize(shown.size());
      std::optional<double> best;
      for (std::size_t c = 0; c < shown.size(); ++c) {
        const auto found = indexes[c].find(items[r].first);
        if (found == indexes[c].end()) continue;
        const BareLine& line = *found->second;
        if (!line.available) {
          cells[c].kind = 1;
          continue;
        }
        cells[c] = {2, line.unitCost, line.lineTotal, line.quantity != items[r].second, false};
        if (!best || line.unitCost < *best) best = line.unitCost;
      }
      if (best) {
        for (auto& cell : cells) cell.best = cell.kind == 2 && cell.unitCost == *best;
      }
    }
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_BareComparisonMatrix200x10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
