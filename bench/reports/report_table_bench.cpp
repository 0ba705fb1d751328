// The report library's table over a document of 5,000 rows by 20 columns, on the headless tester (the real
// element tree, layout and text measurement):
//   BM_PageChange / BM_BarePageChange        "Next page" and its frame (25 rows: 500 cells formatted, laid
//                                            out and drawn) vs the same 25 x 20 texts in a bare column of
//                                            rows swapped for the next page's; target 16 ms
//   BM_PurchasePageChange                    the same on a purchase-order report of 5,000 lines in 1,000
//                                            documents (25 cards a page), which groups once per document
//   BM_PurchaseGrouping / BM_BareGrouping    the 5,000 rows grouped into their 1,000 documents vs a bare
//                                            hash map of row pointers by number; target 5 ms
// Run with --benchmark_repetitions=7 --benchmark_report_aggregates_only=true and compare the medians:
//
//   build-bench/bench/report_table_bench --benchmark_repetitions=7 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "core/utils/price_formatter.hpp"
#include "screens/reports/report_document.hpp"
#include "testing/tester.hpp"

namespace find = ui::testing::find;

namespace {

using namespace reports;
using ordered_json = nlohmann::ordered_json;

constexpr int kRows = 5000;
constexpr int kColumns = 20;

std::shared_ptr<const ReportDocument> wideDocument() {
  auto document = std::make_shared<ReportDocument>();
  document->id = "inventory.stock_valuation";
  document->title = "Stock valuation";
  document->period = {"2024-05-01", "2024-05-31"};
  for (int c = 0; c < kColumns; ++c) {
    document->columns.push_back({.key = fmt::format("c{}", c), .label = fmt::format("Column {}", c),
                                 .type = c % 4 == 0 ? "money" : c % 4 == 1 ? "number" : "text"});
  }
  for (int r = 0; r < kRows; ++r) {
    ordered_json row = ordered_json::object();
    for (int c = 0; c < kColumns; ++c) {
      if (c % 4 <= 1) {
        row[fmt::format("c{}", c)] = r * 1.5 + c;
      } else {
        row[fmt::format("c{}", c)] = fmt::format("Value {} of row {}", c, r);
      }
    }
    document->rows.push_back(std::move(row));
  }
  return document;
}

std::shared_ptr<const ReportDocument> purchaseDocument() {
  auto document = std::make_shared<ReportDocument>();
  document->id = "purchases.purchase_orders";
  document->title = "Purchase orders";
  document->period = {"2024-05-01", "2024-05-31"};
  document->columns = {{.key = "po_number", .label = "PO"}, {.key = "item", .label = "Item"}};
  for (int r = 0; r < kRows; ++r) {
    document->rows.push_back({{"po_number", fmt::format("PO-{:05}", r / 5)}, {"supplier", "Agro Supplies"},
                              {"order_date", "2024-05-02"}, {"status", "approved"}, {"item", fmt::format("Item {}", r)},
                              {"quantity", 1 + r % 7}, {"unit_cost", 10.5}, {"with_tax", 12.0 * (1 + r % 7)}});
  }
  return document;
}

ui::Node pane(std::shared_ptr<const ReportDocument> document) {
  ReportDefinition report;
  report.id = document->id;
  return ui::Scroll{.child = _ReportDocumentPane{.report = report,
                                                 .document = state::AsyncValue<ReportDocument>::data(*document),
                                                 .desktop = true}};
}

// Next page until the last, then previous pages back to the first, one frame each.
void pageFrames(benchmark::State& state, ui::testing::Tester& t) {
  bool forward = true;
  for (auto _ : state) {
    const auto button = find::key(forward ? "report-next-page" : "report-previous-page");
    t.tap(button);
    t.pump();
    // "Showing a-b of n": at the last page (b = n) turn back, at the first turn forward again.
    const std::string range = t.one(find::key("report-page-range")).textContent();
    const std::size_t dash = range.find('-'), of = range.find(" of ");
    if (forward && range.substr(dash + 1, of - dash - 1) == range.substr(of + 4)) forward = false;
    if (!forward && range.starts_with("Showing 1-")) forward = true;
  }
}

void BM_PageChange(benchmark::State& state) {
  PriceFormatter::configure();
  ui::testing::Tester t({1920, 2400});
  t.pumpView(pane(wideDocument()));
  t.pumpAndSettle();
  pageFrames(state, t);
}
BENCHMARK(BM_PageChange)->Unit(benchmark::kMillisecond);

void BM_PurchasePageChange(benchmark::State& state) {
  PriceFormatter::configure();
  ui::testing::Tester t({1920, 4000});
  t.pumpView(pane(purchaseDocument()));
  t.pumpAndSettle();
  pageFrames(state, t);
}
BENCHMARK(BM_PurchasePageChange)->Unit(benchmark::kMillisecond);

// The same 25 rows of 20 texts, each page's own, in a bare column of rows.
ui::Node barePage(const ReportDocument& document, int page) {
  ui::Nodes rows;
  for (int r = page * 25; r < page * 25 + 25; ++r) {
    ui::Nodes cells;
    for (const ReportColumn& column : document.columns) {
      cells.push_back(ui::SizedBox{.width = 140, .child = ui::Text{.text = _formatValue(document.rows[r][column.key], column.type),
                                                                   .maxLines = 1}});
    }
    rows.push_back(ui::Row{.children = std::move(cells)});
  }
  return ui::Scroll{.axes = ui::ScrollAxes::horizontal, .child = ui::Column{.children = std::move(rows)}};
}

// Same as ours: each page's own 25 rows of 20 formatted cells mounted and laid out in place of the last.
void BM_BarePageChange(benchmark::State& state) {
  PriceFormatter::configure();
  const auto document = wideDocument();
  ui::testing::Tester t({1920, 2400});
  int page = 0;
  t.pumpView(barePage(*document, page));
  t.pumpAndSettle();
  for (auto _ : state) {
    page = (page + 1) % (kRows / 25);
    t.pumpView(barePage(*document, page));
  }
}
BENCHMARK(BM_BarePageChange)->Unit(benchmark::kMillisecond);

void BM_PurchaseGrouping(benchmark::State& state) {
  const auto document = purchaseDocument();
  for (auto _ : state) benchmark::DoNotOptimize(_purchaseReportGroups(*document, document->rows));
}
BENCHMARK(BM_PurchaseGrouping)->Unit(benchmark::kMillisecond);

// Same as ours: the same purchase rows grouped by order number, each group keeping its rows in order.
void BM_BareGrouping(benchmark::State& state) {
  const auto document = purchaseDocument();
  for (auto _ : state) {
    std::unordered_map<std::string, std::vector<const ordered_json*>> groups;
    for (const ordered_json& row : document->rows) groups[row["po_number"].get<std::string>()].push_back(&row);
    benchmark::DoNotOptimize(groups);
  }
}
BENCHMARK(BM_BareGrouping)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
