// Sales hot paths beside the bare work: cart totals with the free-with rule against a plain loop over the
// same lines. Run by hand: build/bench/sales_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include "async/manual_loop.hpp"
#include "data/models/pos/cart_summary.hpp"

namespace {

std::vector<CartItem> cart(int lines) {
  async::ManualLoop loop;
  std::vector<CartItem> items;
  for (int i = 0; i < lines; ++i) {
    nlohmann::json product = {{"id", i + 1}, {"name", "P"}, {"selling_price", 1.0 + i % 17}, {"is_taxable", true}, {"tax_rate", 16.5}};
    if (i % 2 == 1) product["free_with"] = nlohmann::json::array({i});  // every other product free with the one before
    CartItem item = CartItem::fromProduct(Product::fromJson(product));
    item.id = std::to_string(i);
    items.push_back(item.copyWith({.quantity = 1 + i % 3}));
  }
  return items;
}

void BM_CartTotalsWithFreeWith(benchmark::State& state) {
  const auto items = cart(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto settled = applyFreeWith(items);
    benchmark::DoNotOptimize(CartSummary::fromCart(settled, {{"A", 16.5}}, 5.0));
  }
}
BENCHMARK(BM_CartTotalsWithFreeWith)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The bare work: one pass summing prices, discounts and an included-tax share per line.
void BM_BareLineSums(benchmark::State& state) {
  const auto items = cart(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    double total = 0, tax = 0;
    for (const auto& item : items) {
      const double line = item.unitPrice * item.quantity;
      total += line;
      tax += line * 16.5 / 116.5;
    }
    benchmark::DoNotOptimize(total);
    benchmark::DoNotOptimize(tax);
  }
}
BENCHMARK(BM_BareLineSums)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
