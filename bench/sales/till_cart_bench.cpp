// The till cart beside the bare work: one change of a 200-line cart (the new state, the free-with rule
// and the draft text) against a plain copy-and-sum of the same lines, with the draft write to a file timed
// on its own; and the automatic promotions of a 200-line cart against 500 rules against a plain loop doing
// the same eligibility sums. Run by hand:
//
//   build/bench/till_cart_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "async/manual_loop.hpp"
#include "data/models/discounts/promotion.hpp"
#include "data/services/cart_draft_store.hpp"
#include "database/temp_folder.hpp"
#include "providers/cart_provider.hpp"

namespace {

using json = nlohmann::json;

std::vector<CartItem> lines(int count) {
  std::vector<CartItem> items;
  for (int i = 0; i < count; ++i) {
    json product = {{"id", i + 1}, {"name", "Product " + std::to_string(i)}, {"sku", "SKU" + std::to_string(i)},
                    {"selling_price", 1.0 + i % 17}, {"category_details", {{"id", i % 20}, {"name", "C"}}}};
    CartItem item = CartItem::fromProduct(Product::fromJson(product));
    item.id = "line-" + std::to_string(i);
    items.push_back(item.copyWith({.quantity = 1 + i % 3}));
  }
  return items;
}

std::vector<PromotionRule> rules(int count) {
  std::vector<PromotionRule> made;
  const char* types[] = {"percentage", "fixed", "bogo"};
  const char* targets[] = {"all", "products", "category", "customers"};
  for (int i = 0; i < count; ++i) {
    json rule = {{"id", i + 1}, {"name", "Rule"}, {"promotion_type", "auto"}, {"discount_type", types[i % 3]},
                 {"apply_to", targets[i % 4]}, {"discount_value", 1 + i % 9}, {"buy_quantity", 2}, {"get_quantity", 1},
                 {"minimum_order_amount", i % 50}, {"priority", i % 5},
                 {"product_ids", {i % 200 + 1, (i * 7) % 200 + 1}}, {"category_ids", {i % 20}}};
    made.push_back(PromotionRule::fromJson(rule));
  }
  return made;
}

void BM_CartChange200Lines(benchmark::State& state) {
  async::ManualLoop loop;
  auto cart = std::make_shared<CartNotifier>();
  for (const auto& item : lines(200)) cart->addItem(item);
  int quantity = 1;
  for (auto _ : state) {
    cart->updateQuantity("line-100", 1 + (quantity++ % 5));
    benchmark::DoNotOptimize(cart->draftText());
  }
}
BENCHMARK(BM_CartChange200Lines)->Unit(benchmark::kMicrosecond);

// The change alone: the new state and the free-with rule, without the draft text.
void BM_CartChangeOnly200Lines(benchmark::State& state) {
  async::ManualLoop loop;
  auto cart = std::make_shared<CartNotifier>();
  for (const auto& item : lines(200)) cart->addItem(item);
  int quantity = 1;
  for (auto _ : state) cart->updateQuantity("line-100", 1 + (quantity++ % 5));
}
BENCHMARK(BM_CartChangeOnly200Lines)->Unit(benchmark::kMicrosecond);

// The bare work: the lines copied with one quantity changed, and one pass over them.
// Same as ours: the same 200 lines copied with the one quantity changed and passed over once for the sums.
void BM_BareCartCopy200Lines(benchmark::State& state) {
  const auto items = lines(200);
  int quantity = 1;
  for (auto _ : state) {
    std::vector<CartItem> next = items;
    next[100].quantity = 1 + (quantity++ % 5);
    double total = 0;
    for (const auto& item : next) total += item.unitPrice * item.quantity;
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_BareCartCopy200Lines)->Unit(benchmark::kMicrosecond);

// The draft write of a 200-line cart through the store (temporary file, flush to the disk, rename), beside
// a bare write, flush and rename of the same text.
void BM_DraftWrite200Lines(benchmark::State& state) {
  async::ManualLoop loop;
  TempFolder folder;
  CartDraftStore::reset(folder.path());
  auto cart = std::make_shared<CartNotifier>();
  for (const auto& item : lines(200)) cart->addItem(item);
  const std::string text = *cart->draftText();
  for (auto _ : state) loop.await(CartDraftStore::instance().write("cart_1_1", text));
  CartDraftStore::reset(folder.path());
}
BENCHMARK(BM_DraftWrite200Lines)->Unit(benchmark::kMicrosecond);

// Same as ours: the same draft text to a temporary file, flushed to the disk, renamed over the draft.
void BM_BareFileWrite200Lines(benchmark::State& state) {
  async::ManualLoop loop;
  TempFolder folder;
  auto cart = std::make_shared<CartNotifier>();
  for (const auto& item : lines(200)) cart->addItem(item);
  const std::string text = *cart->draftText();
  const auto file = folder / "draft.json";
  const auto temporary = folder / "draft.json.tmp";
  for (auto _ : state) {
    // Flushed to the disk before the rename, as the draft store makes each write last.
    std::FILE* out = std::fopen(temporary.c_str(), "wb");
    const bool written = out != nullptr && std::fwrite(text.data(), 1, text.size(), out) == text.size() &&
                         std::fflush(out) == 0 && ::fsync(fileno(out)) == 0;
    if (out != nullptr) std::fclose(out);
    if (!written) state.SkipWithError("the draft could not be written");
    std::filesystem::rename(temporary, file);
  }
}
BENCHMARK(BM_BareFileWrite200Lines)->Unit(benchmark::kMicrosecond);

void BM_AutomaticPromotions200x500(benchmark::State& state) {
  async::ManualLoop loop;
  const auto items = lines(200);
  const auto candidates = rules(500);
  double subtotal = 0;
  for (const auto& item : items) subtotal += item.total();
  const Timestamp now = currentTimestamp();
  for (auto _ : state) {
    std::optional<PromotionEvaluation> best;
    for (const auto& rule : candidates) {
      if (!rule.canApplyAutomatically()) continue;
      auto outcome = rule.evaluate(5, 100, std::string("vip"), items, subtotal, now);
      if (outcome.isApplied && (!best || outcome.discountAmount > best->discountAmount)) best = std::move(outcome);
    }
    benchmark::DoNotOptimize(best);
  }
}
BENCHMARK(BM_AutomaticPromotions200x500)->Unit(benchmark::kMillisecond);

// The bare work: per rule, the eligible lines' sums by product or category, and the amount.
// Same as ours: the same 500 rules over the same 200 lines, each rule's eligible sum and its best amount.
void BM_BarePromotionSums200x500(benchmark::State& state) {
  const auto items = lines(200);
  const auto candidates = rules(500);
  for (auto _ : state) {
    double best = 0;
    for (const auto& rule : candidates) {
      double eligible = 0;
      for (const auto& item : items) {
        bool take = true;
        if (rule.applyTo == "products") {
          take = std::find(rule.productIds.begin(), rule.productIds.end(), *item.product.id) != rule.productIds.end();
        } else if (rule.applyTo == "category") {
          take = std::find(rule.categoryIds.begin(), rule.categoryIds.end(), *item.product.category->id) !=
                 rule.categoryIds.end();
        }
        if (take) eligible += item.total();
      }
      best = std::max(best, eligible * rule.discountValue / 100);
    }
    benchmark::DoNotOptimize(best);
  }
}
BENCHMARK(BM_BarePromotionSums200x500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
