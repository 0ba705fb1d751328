// The general ledger's overview at 1280x720 on the headless tester, mounted under a provider scope whose
// values stay loaded (warm): the summary cards, the workflow panel, the income statement with its four
// figures, its four charts (24 months of income and expenses, a year's cash line, seven expense lines) and
// its line groups; beside a bare page of ten bordered panels of six rows.
// Target: 300 ms. Run with --benchmark_repetitions=7 --benchmark_report_aggregates_only=true.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "core/utils/price_formatter.hpp"
#include "data/services/local_time.hpp"
#include "accounting/ledger_series.hpp"
#include "harness/first_frame.hpp"
#include "providers/accounting_providers.hpp"
#include "screens/accounting/accounting_screen.hpp"

namespace {

using json = nlohmann::json;

AccountingIncomeStatement statement() {
  json expenses = json::array();
  for (int i = 0; i < 7; ++i) expenses.push_back({{"code", fmt::format("{}", 6100 + i)}, {"name", fmt::format("Expense {}", i)}, {"amount", 90000 - 9000 * i}});
  return AccountingIncomeStatement::fromJson(
      {{"period", {{"start_date", "2025-01-01"}, {"end_date", "2025-12-31"}}},
       {"summary", {{"total_income", 900000}, {"gross_profit", 700000}, {"operating_expenses", 500000}, {"total_expenses", 700000},
                    {"cost_of_goods_sold", 200000}, {"net_profit", 200000}, {"net_margin_percent", 22.2}}},
       {"income", {{{"code", "4000"}, {"name", "Sales"}, {"amount", 900000}}}},
       {"cost_of_goods_sold", {{{"code", "5000"}, {"name", "Stock sold"}, {"amount", 200000}}}},
       {"operating_expenses", expenses}});
}

void BM_OverviewWarm(benchmark::State& state) {
  PriceFormatter::configure();
  ui::testing::Tester t({1280, 720});
  AccountingSummary summary;
  summary.totalEntries = 42, summary.postedEntries = 38, summary.accounts = 27;
  const AccountingIncomeStatement s = statement();
  const CashPositionReport cash = bench::yearOfDays();
  const std::vector<state::Override> overrides{
      accountingDashboardProvider.overrideWithValue(summary),
      postingFailuresProvider.overrideWithValue({PostingFailure{}}),
      accountingMonthlyTrendProvider.overrideWithValue(bench::months24()),
      accountingProfitLossProvider.overrideWith([s](state::Ref, AccountingReportRequest) { return async::ready(s); }),
      accountingCashPositionProvider.overrideWith([cash](state::Ref, AccountingReportRequest) { return async::ready(cash); })};
  bench::timeWarmFirstFrame(
      state, t, overrides, [] { return ui::view<AccountingScreen>(); },
      [&] { return t.exists(ui::testing::find::text("Expenses by category")) && t.exists(ui::testing::find::text("Journal Entries")); },
      "the overview did not show its loaded figures and charts");
}
BENCHMARK(BM_OverviewWarm)->Unit(benchmark::kMillisecond);

// Same as ours: a first frame of a page of bordered panels with rows of text on the same tester. It plainly
// does less: no charts, figures or workflow panel, ten panels of six rows where ours builds four charts.
ui::Node barePage() { return ui::Scroll{.child = ui::Column{.gap = 16, .children = bench::barePanels(10, 6)}}; }

// Same as ours: a page of ten panels of six rows built, laid out and painted once at 1280x720 by the same toolkit.
void BM_BarePageFirstFrame(benchmark::State& state) { bench::timeBareFirstFrame(state, barePage); }
BENCHMARK(BM_BarePageFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
