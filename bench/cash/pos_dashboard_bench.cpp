// The POS dashboard and reports' hot paths, each beside a bare program doing the same work:
//   BM_DashboardFirstFrame / BM_BarePageFirstFrame   the dashboard mounted and laid out at 1280x720 over
//                                                    figures already loaded (warm: the provider scope and its
//                                                    values stay) vs a bare column of the same number of
//                                                    texts, icons and boxes; target 300 ms
//   BM_ReportBundle300 / BM_BareSessionSums          the report of 300 sessions (sorted, summed, grouped by
//                                                    cashier and register, flagged) vs one loop summing the
//                                                    same figures; target 10 ms
// Run with --benchmark_repetitions=7 --benchmark_report_aggregates_only=true and compare the medians.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "harness/first_frame.hpp"
#include "harness/signed_in_auth.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/models/pos_session/pos_reports.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/sales_provider.hpp"
#include "providers/pos_dashboard_provider.hpp"
#include "providers/product_providers.hpp"
#include "screens/pos/pos_dashboard.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"

namespace {

using json = nlohmann::json;

json dashboardAnswer() {
  return {{"today_sales", 184500}, {"today_orders", 42}, {"active_sessions", 2}, {"pending_approvals", 1},
          {"top_cashier", {{"name", "Ann Banda"}, {"sales", 96400}}},
          {"payment_methods_today", json::array({{{"payment_method", "cash"}, {"amount", 98500}},
                                                 {{"payment_method", "card"}, {"amount", 52000}}})}};
}

json salesAnswer() {
  json week = json::array();
  json top = json::array();
  for (int i = 0; i < 7; ++i) week.push_back({{"day_name", fmt::format("D{}", i)}, {"revenue", 100000 + 9000 * i}});
  for (int i = 0; i < 5; ++i) top.push_back({{"product_name", fmt::format("Product {}", i)}, {"total_sold", 10 + i}, {"total_revenue", 5000 * i}});
  return {{"weekly_revenue", week}, {"top_products", top}};
}

std::vector<Product> lowStock() {
  std::vector<Product> products;
  for (int i = 0; i < 5; ++i) {
    Product product;
    product.id = i + 1;
    product.name = fmt::format("Low item {}", i);
    product.stockQuantity = i;
    products.push_back(product);
  }
  return products;
}

void BM_DashboardFirstFrame(benchmark::State& state) {
  PriceFormatter::configure();
  ui::testing::Tester t({1280, 720});
  const std::vector<state::Override> overrides{
      canViewPosDashboardProvider.overrideWithValue(true),
      authProvider.overrideWith(bench::signedInAuth({"view_posdashboard", "manage_settings"})),
      posDashboardProvider.overrideWithValue(dashboardAnswer()),
      salesDashboardStatsProvider.overrideWithValue(salesAnswer()),
      dailySalesStatsProvider.overrideWithValue(json::object()),
      lowStockProductsProvider.overrideWithValue(lowStock())};
  bench::timeWarmFirstFrame(
      state, t, overrides, [] { return ui::view<PosDashboard>(); },
      [&] { return t.exists(ui::testing::find::text("Today's sales")) && t.exists(ui::testing::find::text("Product 0")); },
      "the dashboard did not show its loaded figures");
}
BENCHMARK(BM_DashboardFirstFrame)->Unit(benchmark::kMillisecond);

ui::Node barePage() { return ui::Scroll{.child = ui::Column{.gap = 16, .children = bench::barePanels(10, 6)}}; }

// Same as ours: a page of ten panels of six rows built, laid out and painted once at 1280x720 by the same toolkit.
void BM_BarePageFirstFrame(benchmark::State& state) { bench::timeBareFirstFrame(state, barePage); }
BENCHMARK(BM_BarePageFirstFrame)->Unit(benchmark::kMillisecond);

std::vector<POSSession> sessions300() {
  std::vector<POSSession> sessions;
  for (int i = 0; i < 300; ++i) {
    sessions.push_back(POSSession::fromJson({{"id", i + 1}, {"status", i % 7 ? "closed" : "open"},
                                             {"opened_at", fmt::format("2026-12-{:02d}T{:02d}:00:00Z", 1 + i % 28, i % 24)},
                                             {"opened_by_name", fmt::format("Cashier {}", i % 12)},
                                             {"register", i % 6}, {"register_name", fmt::format("Till {}", i % 6)},
                                             {"net_sales", 1000 + i}, {"total_sales", 1100 + i}, {"total_cash_sales", 600 + i},
                                             {"total_card_sales", 400}, {"variance", (i % 5) - 2}, {"order_count", i % 40}}));
  }
  return sessions;
}

void BM_ReportBundle300(benchmark::State& state) {
  const std::vector<POSSession> sessions = sessions300();
  const json report = json::object();
  for (auto _ : state) benchmark::DoNotOptimize(PosReportsBundle::from(sessions, report));
}
BENCHMARK(BM_ReportBundle300)->Unit(benchmark::kMicrosecond);

// Same as ours: the same 300 sessions copied newest first, their figures summed, net sales ranked by cashier and till.
void BM_BareSessionSums(benchmark::State& state) {
  const std::vector<POSSession> sessions = sessions300();
  for (auto _ : state) {
    std::vector<POSSession> sorted = sessions;
    std::stable_sort(sorted.begin(), sorted.end(), [](const POSSession& a, const POSSession& b) { return a.openedAt > b.openedAt; });
    double sales = 0, cash = 0, variance = 0;
    std::int64_t orders = 0;
    std::unordered_map<std::string, double> byCashier, byTill;
    for (const POSSession& s : sorted) {
      sales += s.totalSales;
      cash += s.totalCashSales;
      variance += s.variance.value_or(0);
      orders += s.orderCount;
      byCashier[s.openedByName] += s.netSales;
      byTill[s.registerName] += s.netSales;
    }
    std::vector<std::pair<std::string, double>> cashiers(byCashier.begin(), byCashier.end()), tills(byTill.begin(), byTill.end());
    for (auto* ranked : {&cashiers, &tills}) {
      std::sort(ranked->begin(), ranked->end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    }
    benchmark::DoNotOptimize(sales + cash + variance + static_cast<double>(orders));
    benchmark::DoNotOptimize(cashiers.data());
    benchmark::DoNotOptimize(tills.data());
  }
}
BENCHMARK(BM_BareSessionSums)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
