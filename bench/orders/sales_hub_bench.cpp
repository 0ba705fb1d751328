// The sales hub, each figure beside a bare program doing the same work:
//   BM_LocalDashboard_Repository   offline over 100,000 cached orders and their invoices, the hub's answer for
//                                  "today" built by the order repository from the device (no saved answer);
//                                  `median_ms`, target 500 ms
//   BM_LocalDashboard_BareSqlite   bare sqlite3 reading the same key tables and summing them on the calling thread
//   BM_HubFirstFrame               the hub mounted, laid out and painted at 1280x720 over its answer already
//                                  loaded (warm); target 300 ms
//   BM_BarePageFirstFrame          a bare page of the same cards, chart bars and rows
//
// The store of 100,000 orders is made once and kept in build-bench/bench/kept-stores/ for later runs.
//
//   build-bench/bench/sales_hub_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "cached_orders.hpp"
#include "core/utils/price_formatter.hpp"
#include "harness/first_frame.hpp"
#include "harness/signed_in_auth.hpp"
#include "providers/auth_provider.hpp"
#include "screens/orders/sales_dashboard.hpp"
#include "testing/tester.hpp"

namespace {

using namespace cached_orders;

constexpr int kOrders = 100'000;
constexpr const char* kArea = "sales_hub";

OfflineSales& services() {
  static OfflineSales made(kArea, kOrders, Store::kept);
  return made;
}

void BM_LocalDashboard_Repository(benchmark::State& state) {
  OfflineSales& s = services();
  measure(state, [&] {
    const json stats = finish(s.loop, s.repository->getSalesDashboardStats(std::string("today")));
    if (!stats.value("offline_source", false)) throw std::runtime_error("not the local dashboard");
  });
}

// Same as ours: the order and invoice key tables read whole, lines decoded, totals by day, month, product and customer, amount due.
void BM_LocalDashboard_BareSqlite(benchmark::State& state) {
  BareRows bare(services().databaseFile());
  measure(state, [&] { benchmark::DoNotOptimize(bare.dashboard()); });
}

// A month's answer as the server gives it: a daily trend, five products and customers, four payment methods.
json monthAnswer() {
  json trend = json::array();
  for (int day = 1; day <= 31; ++day) {
    trend.push_back({{"label", fmt::format("{:02} Mar", day)}, {"revenue", 1000.0 + 37 * day}, {"orders", 10 + day % 7}});
  }
  json products = json::array();
  json customers = json::array();
  for (int i = 0; i < 5; ++i) {
    products.push_back({{"product_name", fmt::format("Product {}", i)}, {"total_sold", 40 - i}, {"total_revenue", 9000.0 - 800 * i}});
    customers.push_back({{"customer__first_name", fmt::format("Ann{}", i)}, {"customer__last_name", "Lee"},
                         {"order_count", 12 - i}, {"total_spent", 4000.0 - 300 * i}});
  }
  json methods = json::array();
  for (const char* method : {"cash", "card", "mobile_money", "bank_transfer"}) {
    methods.push_back({{"payment_method", method}, {"order_count", 30}, {"total_amount", 12000.0}});
  }
  return json{{"range", {{"label", "This Month"}, {"start_date", "2026-03-01"}, {"end_date", "2026-03-31"},
                         {"previous_start_date", "2026-02-01"}, {"previous_end_date", "2026-02-28"}}},
              {"summary", {{"revenue", 48500.0}, {"orders", 410}, {"average_order_value", 118.3}, {"items_sold", 1250},
                           {"customers", 160}}},
              {"previous_summary", {{"revenue", 41000.0}, {"orders", 380}}},
              {"trend_granularity", "day"},
              {"trend", std::move(trend)},
              {"top_products", std::move(products)},
              {"top_customers", std::move(customers)},
              {"payment_methods_breakdown", std::move(methods)},
              {"open_orders", 6},
              {"invoice_stats", {{"overdue_invoices", 3}, {"total_amount_due", 2310.25}}}};
}

void BM_HubFirstFrame(benchmark::State& state) {
  PriceFormatter::configure();
  ui::testing::Tester t({1280, 720});
  const json answer = monthAnswer();
  const std::vector<state::Override> overrides{
      authProvider.overrideWith(bench::signedInAuth({"sales.view_order", "sales.view_invoice"})),
      salesDashboardRangeProvider.overrideWith([answer](state::Ref, SalesDashboardQuery) -> async::Task<json> { co_return answer; })};
  bench::timeWarmFirstFrame(
      state, t, overrides, [] { return ui::view<SalesScreen>(); },
      [&] { return t.exists(ui::testing::find::text("Needs attention")); }, "the hub did not show");
}

// The hub's shape: a bar of nine chips, five figure cards, a chart of 31 bars and four panels of five rows.
ui::Node barePage() {
  ui::Nodes chips;
  for (int chip = 0; chip < 9; ++chip) chips.push_back(ui::Text{.text = fmt::format("Period {}", chip)});
  ui::Nodes cards;
  for (int card = 0; card < 5; ++card) {
    cards.push_back(ui::SizedBox{.width = 230,
                                 .child = ui::Box{.padding = ui::EdgeInsets::all(16),
                                                  .border = {.color = ui::Color::rgb(0xE2E8F0), .width = 1},
                                                  .child = ui::Column{.gap = 6, .children = {ui::Icon{.name = "payments", .size = 20},
                                                                                             ui::Text{.text = fmt::format("MK {}", 1200 * card)},
                                                                                             ui::Text{.text = fmt::format("Figure {}", card)}}}}});
  }
  ui::Nodes bars;
  for (int bar = 0; bar < 31; ++bar) {
    bars.push_back(ui::SizedBox{.width = 14, .height = 40.0 + 3 * bar,
                                .child = ui::Box{.color = ui::Color::rgb(0x2563EB)}});
  }
  ui::Nodes blocks{ui::Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)},
                   ui::Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(cards)},
                   ui::Row{.gap = 6, .children = std::move(bars)}};
  for (auto& panel : bench::barePanels(4, 5)) blocks.push_back(std::move(panel));
  return ui::Scroll{.child = ui::Column{.gap = 16, .children = std::move(blocks)}};
}

// Same as ours: a page of the hub's shape: nine chips, five cards, 31 bars and four panels, built, laid out and painted once.
void BM_BarePageFirstFrame(benchmark::State& state) { bench::timeBareFirstFrame(state, barePage); }

}  // namespace

BENCHMARK(BM_LocalDashboard_Repository)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LocalDashboard_BareSqlite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_HubFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePageFirstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
