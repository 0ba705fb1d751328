// The expenses screen's work for one keystroke and for one frame of its charts, each beside a bare
// program doing the same work:
//
//  - the review filters over 2,000 loaded expenses (target: 10 ms a keystroke): the search over the nine
//    texts of each row with a review lens, the three option lists and the active filter count, as the
//    screen recomputes them on every build; the bare side looks for the query in texts joined and
//    lower-cased in advance, the floor any filter pays;
//  - the dashboard's three charts over 24 months of rows (target: 16 ms, one frame): the charts panel built
//    and laid out on the headless tester for a new dashboard; the bare side is a panel of three plain
//    canvases of the same size.
//
// Run by hand:
//
//   build-bench/bench/expenses_screen_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <cctype>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/services/local_time.hpp"
#include "screens/expenses/expense_dashboard.hpp"
#include "screens/expenses/expense_review.hpp"
#include "testing/tester.hpp"
#include "ui/canvas.hpp"

namespace {

using json = nlohmann::json;

const std::vector<Expense>& expenses() {
  static const std::vector<Expense> list = [] {
    std::vector<Expense> out;
    for (int i = 0; i < 2'000; ++i) {
      out.push_back(Expense::fromJson({{"id", i + 1},
                                       {"expense_number", fmt::format("EXP-{:05}", i)},
                                       {"description", fmt::format("Generator service visit {}", i)},
                                       {"category_name", fmt::format("Category {}", i % 40)},
                                       {"supplier_name", fmt::format("Supplier {}", i % 120)},
                                       {"reference", fmt::format("REF-{}", i)},
                                       {"notes", i % 3 ? "paid at the counter" : ""},
                                       {"account_name", "Repairs and maintenance"},
                                       {"paid_from_account_name", "Airtel Money"},
                                       {"payment_method", i % 2 ? "bank_transfer" : "cash"},
                                       {"expense_date", fmt::format("2026-{:02}-{:02}", 1 + i % 12, 1 + i % 28)},
                                       {"amount", 1000 + i},
                                       {"tax_amount", i % 4 ? 0 : 160},
                                       {"total_amount", 1160 + i}}));
    }
    return out;
  }();
  return list;
}

std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

void BM_ReviewFiltersKeystroke(benchmark::State& state) {
  const Timestamp now = wallClockNow();
  const ExpenseReviewFilters filters{.search = "Service visit 19", .review = "taxable"};
  for (auto _ : state) {
    benchmark::DoNotOptimize(filterExpenses(expenses(), filters, now));
    benchmark::DoNotOptimize(expenseFilterOptions(expenses(), ExpenseOptionField::category));
    benchmark::DoNotOptimize(expenseFilterOptions(expenses(), ExpenseOptionField::method));
    benchmark::DoNotOptimize(expenseFilterOptions(expenses(), ExpenseOptionField::supplier));
    benchmark::DoNotOptimize(activeExpenseFilterCount(filters));
  }
}
BENCHMARK(BM_ReviewFiltersKeystroke)->Unit(benchmark::kMillisecond);

// Same as ours: the same phrase and taxable rule over each expense's lowered texts (ours also gathers three option lists).
void BM_BareFilterKeystroke(benchmark::State& state) {
  std::vector<std::string> texts;
  for (const auto& e : expenses()) {
    texts.push_back(lowered(e.expenseNumber + " " + e.description + " " + e.categoryName + " " + e.supplierName.value_or("") +
                            " " + e.reference + " " + e.notes + " " + e.accountName + " " + e.paidFromAccountName));
  }
  for (auto _ : state) {
    const std::string query = lowered("Service visit 19");
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (expenses()[i].taxAmount > 0 && texts[i].find(query) != std::string::npos) found.push_back(i);
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_BareFilterKeystroke)->Unit(benchmark::kMillisecond);

ExpenseDashboard dashboard(int shift) {
  json months = json::array();
  for (int i = 0; i < 24; ++i) {
    months.push_back({{"month", fmt::format("{}-{:02}-01", 2025 + i / 12, 1 + i % 12)}, {"total_amount", 1000 * ((i + shift) % 9 + 1)}});
  }
  json statuses = json::array();
  for (const char* status : {"draft", "submitted", "approved", "paid", "rejected", "cancelled"}) {
    statuses.push_back({{"status", status}, {"total_amount", 500 + 100 * shift}});
  }
  json categories = json::array();
  for (int i = 0; i < 9; ++i) categories.push_back({{"category", fmt::format("Category {}", i)}, {"total_amount", 300 * (i + 1 + shift)}});
  return ExpenseDashboard::fromJson({{"by_month", months}, {"by_status", statuses}, {"by_category", categories}});
}

void BM_ChartsFrame(benchmark::State& state) {
  PriceFormatter::configure();
  ui::testing::Tester t({1280, 720});
  const ExpenseDashboard dashboards[] = {dashboard(0), dashboard(1)};
  int frame = 0;
  for (auto _ : state) {
    t.pumpView(ui::Scroll{.child = _ExpenseChartsPanel{.dashboard = dashboards[frame++ % 2]}});
    t.pump();
  }
}
BENCHMARK(BM_ChartsFrame)->Unit(benchmark::kMillisecond);

// Same as ours: three cards of 24 bars, the bars moved each frame, rebuilt, laid out and painted by the same toolkit.
void BM_BareChartsFrame(benchmark::State& state) {
  ui::testing::Tester t({1280, 720});
  int frame = 0;
  for (auto _ : state) {
    const int shift = frame++ % 2;
    ui::Nodes cards;
    for (int card = 0; card < 3; ++card) {
      cards.push_back(ui::SizedBox{.width = 408.0,
                                   .child = ui::Canvas{.height = 220, .paint = [shift](ui::CanvasContext& c, ui::Size size) {
                                     for (int i = 0; i < 24; ++i) {
                                       const double height = size.height * ((i + shift) % 9 + 1) / 10.0;
                                       c.drawRoundedRect({i * size.width / 24, size.height - height, 6, height},
                                                         ui::BorderRadius::all(2), {.color = ui::Color::rgb(0x2564EB)});
                                     }
                                   }}});
    }
    t.pumpView(ui::Scroll{.child = ui::Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(cards)}});
    t.pump();
  }
}
BENCHMARK(BM_BareChartsFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
