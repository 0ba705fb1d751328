// The Accounts tab's work for one keystroke over a chart of 2,000 accounts (target: 5 ms a keystroke):
// the word filter over code, name, type and type label as the tab runs it on every build, and the whole
// tab rebuilt and laid out on the headless tester after a keystroke, from warm providers; beside a bare
// scan that looks for one lower-case word in texts joined and lower-cased in advance, the floor any
// filter pays.
//
// Run by hand:
//
//   build-bench/bench/account_search_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/utils/price_formatter.hpp"
#include "harness/first_frame.hpp"
#include "providers/accounting_providers.hpp"
#include "screens/accounting/accounting_screen.hpp"
#include "testing/tester.hpp"

namespace {

const std::vector<Account>& chart() {
  static const std::vector<Account> accounts = [] {
    static constexpr const char* kTypes[] = {"asset", "liability", "equity", "income", "expense"};
    static constexpr const char* kLabels[] = {"Asset", "Liability", "Equity", "Income", "Expense"};
    std::vector<Account> out;
    for (int i = 0; i < 2'000; ++i) {
      Account a;
      a.id = i + 1;
      a.code = fmt::format("{}", 1000 + i);
      a.name = fmt::format("Ledger account {} of branch {}", i, i % 37);
      a.accountType = kTypes[i % 5];
      a.accountTypeDisplay = kLabels[i % 5];
      out.push_back(std::move(a));
    }
    return out;
  }();
  return accounts;
}

const char* const kKeystrokes[] = {"b", "br", "bra", "bran", "branch", "branch 1", "branch 12"};

void BM_AccountSearch_Filter(benchmark::State& state) {
  std::size_t i = 0, kept = 0;
  for (auto _ : state) {
    kept += accounting::_matchingAccounts(chart(), kKeystrokes[i++ % 7]).size();
    benchmark::DoNotOptimize(kept);
  }
}
BENCHMARK(BM_AccountSearch_Filter)->Unit(benchmark::kMicrosecond);

// Same as ours: the same seven keystrokes matched in each account's lowered code, name and type texts.
void BM_AccountSearch_Bare(benchmark::State& state) {
  std::vector<std::string> texts;
  for (const auto& a : chart()) texts.push_back(a.code + " " + a.name + " " + a.accountType + " " + a.accountTypeDisplay);
  for (auto& t : texts) {
    for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  std::size_t i = 0, kept = 0;
  for (auto _ : state) {
    const std::string word = kKeystrokes[i++ % 7];
    for (const auto& t : texts) kept += t.find(word) != std::string::npos;
    benchmark::DoNotOptimize(kept);
  }
}
BENCHMARK(BM_AccountSearch_Bare)->Unit(benchmark::kMicrosecond);

// The tab's rebuild after one keystroke: the filter, the count line and the account list laid out.
void BM_AccountSearch_TabKeystroke(benchmark::State& state) {
  PriceFormatter::configure();
  ui::testing::Tester t({1280, 720});
  const std::vector<state::Override> overrides{accountingChartProvider.overrideWithValue(chart()),
                                               accountingTrialBalanceProvider.overrideWithValue(TrialBalanceSummary{})};
  t.pumpView(ui::providerScope(ui::view<AccountingScreen>(), overrides));
  t.pump();
  t.tap(ui::testing::find::text("Accounts").first());
  t.pump();
  std::size_t i = 0;
  for (auto _ : state) {
    t.enterText(ui::testing::find::key("accounting-account-search"), kKeystrokes[i++ % 7]);
    t.pump();
  }
  if (!t.exists(ui::testing::find::key("accounting-account-count"))) state.SkipWithError("the search showed no count line");
}
BENCHMARK(BM_AccountSearch_TabKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
