// Counting a stock take of 1,000, 10,000 and 100,000 lines (the scan: 1,000 and 10,000), and its report on
// paper, each beside a bare run of the same work:
//   BM_SheetSearchKeystroke  the counting sheet mounted headless at 1280x720; each keystroke of a search
//                            typed letter by letter, from the field's change to the next frame (target
//                            16 ms), beside filtering the same names and SKUs in a plain loop.
//   BM_ScanToCountDialog     a scanned SKU (the last line's) to the frame that shows its count dialog
//                            (target 50 ms), beside finding the SKU in a plain loop.
//   BM_ReportPdf             the report PDF of 5,000 lines, every line (target 5 s), beside bare
//                            pango/cairo setting the same cells at fixed places on A4 landscape pages;
//                            ours besides measures the cells for its column widths and wraps them.
// The search keystroke's bare filters the same texts and builds nothing: ours besides rebuilds the
// sheet's visible rows, lays them out and paints the frame, the work a keystroke costs on screen; it lowers
// every name and SKU at each keystroke, where ours searches keys lowered once when the take was read; the
// second bare lowers them once too and keeps the list of the lines found (`bare_lowered_once_ms`).
// Counters: `median_ms`, `ui_ms` (the calling thread's CPU time), `bare_ms`, `ratio`,
// `bare_lowered_once_ms`, `ratio_lowered_once`. Run by hand:
//
//   build-bench/bench/stock_take_counting_bench --benchmark_repetitions=3

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "docs/fonts.hpp"
#include "harness/bare_pdf.hpp"
#include "harness/loop_timing.hpp"
#include "harness/median.hpp"
#include "providers/stock_takes_provider.hpp"
#include "screens/warehouse/stock_take_counting.hpp"
#include "screens/warehouse/stock_take_report_documents.hpp"
#include "screens/warehouse/stock_take_screen.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;

// The take the counting cases set current; each case sets its size before it mounts the sheet.
int sheetLines = 10'000;
constexpr int kReportLines = 5'000;

json takeJson() {
  json items = json::array();
  for (int i = 1; i <= sheetLines; ++i) {
    items.push_back({{"id", i}, {"product", 1000 + i}, {"product_name", fmt::format("Product {:05} (1 kg)", i)},
                     {"product_sku", fmt::format("SKU-{:06}", i)}, {"system_quantity", 10 + i % 30}, {"is_counted", i % 3 == 0},
                     {"counted_quantity", i % 3 == 0 ? json(9 + i % 30) : json(nullptr)}});
  }
  return {{"id", 7}, {"take_number", "ST-0007"}, {"warehouse", 3}, {"warehouse_name", "Main"}, {"status", "in_progress"}, {"items", items}};
}

// Makes the take current and shows its sheet; `scan` opens the count dialog of a code's line.
class Host final : public ui::ConsumerStatefulView {
 public:
  void initState() override { setCurrentStockTake(container(), takeJson()); }
  ui::Node build(ui::BuildContext&) override { return ui::view<ActiveStockTakeSheet>(); }
  void scan(const std::string& code) {
    auto line = stockTakeLineForCode(read(stockTakeItemsProvider), code);
    if (line) ui::spawnFor(*this, showStockTakeCountDialog(context(), lifetime(), line), "scan");
  }
};

struct BareLine {
  std::string name, sku;
};
std::vector<BareLine> bareLines() {
  std::vector<BareLine> lines;
  for (int i = 1; i <= sheetLines; ++i) lines.push_back({fmt::format("Product {:05} (1 kg)", i), fmt::format("SKU-{:06}", i)});
  return lines;
}

void BM_SheetSearchKeystroke(benchmark::State& state) {
  sheetLines = static_cast<int>(state.range(0));
  ui::testing::Tester t({1280, 720});
  t.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::view<Host>()}));
  t.pumpAndSettle();
  // The name of the line before the last: typed in full, it leaves that one line.
  const int wanted = sheetLines - 1;
  const std::string typed = fmt::format("product {:05}", wanted);
  const std::vector<BareLine> bare = bareLines();
  // The same texts lowered once, before the first keystroke, as ours keeps them: one key per line.
  std::vector<std::string> lowered;
  lowered.reserve(bare.size());
  for (const auto& line : bare) lowered.push_back(lowerText(line.name) + '\0' + lowerText(line.sku));
  bench::LoopFigures figures;
  std::vector<double> loweredOnce;
  for (auto _ : state) {
    for (std::size_t n = 1; n <= typed.size(); ++n) {
      const std::string text = typed.substr(0, n);
      bench::timed(figures.ours, &figures.ui, [&] {
        t.enterText(find::key("active-stock-take-search"), text);
        t.pump();
      });
      // Same as ours: the same names and SKUs filtered by the lower-cased search, each lowered per keystroke.
      bench::timed(figures.bare, nullptr, [&] {
        const std::string needle = lowerText(text);
        std::size_t kept = 0;
        for (const auto& line : bare) kept += lowerText(line.name).find(needle) != std::string::npos || lowerText(line.sku).find(needle) != std::string::npos;
        benchmark::DoNotOptimize(kept);
      });
      // Same as ours: the same lines' texts, lowered once, filtered by the lower-cased search into the list of
      // the lines kept.
      bench::timed(loweredOnce, nullptr, [&] {
        const std::string needle = lowerText(text);
        std::vector<std::size_t> kept;
        for (std::size_t i = 0; i < lowered.size(); ++i) {
          if (lowered[i].find(needle) != std::string::npos) kept.push_back(i);
        }
        benchmark::DoNotOptimize(kept);
      });
    }
    if (!t.exists(find::key(fmt::format("stock-take-line-{}", wanted))) || t.exists(find::key(fmt::format("stock-take-line-{}", wanted - 1)))) {
      state.SkipWithError("the search did not narrow the sheet to its line");
      return;
    }
    t.enterText(find::key("active-stock-take-search"), "");
    t.pump();
  }
  figures.report(state);
  state.counters["bare_lowered_once_ms"] = bench::median(loweredOnce);
  state.counters["ratio_lowered_once"] = bench::median(figures.ours) / bench::median(loweredOnce);
}
BENCHMARK(BM_SheetSearchKeystroke)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ScanToCountDialog(benchmark::State& state) {
  sheetLines = static_cast<int>(state.range(0));
  ui::testing::Tester t({1280, 720});
  t.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::view<Host>()}));
  t.pumpAndSettle();
  const std::vector<BareLine> bare = bareLines();
  const std::string code = fmt::format("SKU-{:06}", sheetLines);
  bench::LoopFigures figures;
  for (auto _ : state) {
    bench::timed(figures.ours, &figures.ui, [&] {
      t.view<Host>().scan(code);
      for (int frame = 0; frame < 100 && !t.exists(find::key("stock-take-count-dialog")); ++frame) t.pump();
    });
    // Same as ours: the line of the scanned SKU found among the take's lines.
    bench::timed(figures.bare, nullptr, [&] {
      const auto found = std::find_if(bare.begin(), bare.end(), [&](const BareLine& line) { return line.sku == code; });
      benchmark::DoNotOptimize(found);
    });
    if (!t.exists(find::textContaining(fmt::format("Count: Product {:05}", sheetLines)))) {
      state.SkipWithError("the scan opened no count dialog for its line");
      return;
    }
    t.tap(find::key("stock-take-count-cancel"));
    t.pumpAndSettle();
  }
  figures.report(state);
}
BENCHMARK(BM_ScanToCountDialog)->Arg(1'000)->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

json reportJson() {
  json lines = json::array();
  for (int i = 1; i <= kReportLines; ++i) {
    const int variance = i % 3 - 1;
    lines.push_back({{"id", i}, {"name", fmt::format("Product {:05}", i)}, {"variant", i % 5 == 0 ? "Large" : ""},
                     {"sku", fmt::format("SKU-{:06}", i)}, {"category", fmt::format("Category {}", i % 25)}, {"system", 10},
                     {"counted", 10 + variance}, {"variance", variance}, {"after", 10 + variance}, {"unit_cost", "1,250.00"},
                     {"variance_value", variance * 1250}, {"counted_by", "Ann Banda"}, {"notes", i % 7 == 0 ? "Bag torn" : ""},
                     {"kind", variance < 0 ? "short" : variance > 0 ? "over" : "matched"}});
  }
  return {{"take_number", "ST-0007"}, {"warehouse_name", "Main"}, {"take_type_display", "Full count"}, {"completed_at", "2026-03-05T14:07:00"},
          {"adjusted", true}, {"summary", {{"counted", kReportLines}, {"net_value", 0}}}, {"lines", lines}};
}

// Same as ours: the report's cells, header row and footer on each page, in the same faces and sizes; but
// without layout: the cells of every row at fixed places.
int barePdf(const json& report, std::string* bytes) {
  constexpr double kWidth = 841.89, kHeight = 595.28, kMargin = 24, kRow = 17, kTop = 40, kBottom = 24;
  const std::vector<json> lines = reportLines(report);
  const int perPage = static_cast<int>((kHeight - 2 * kMargin - kTop - kBottom) / kRow);
  const int pages = (static_cast<int>(lines.size()) + perPage - 1) / perPage;
  bench::BarePdfPages pdf(bytes, kWidth, kHeight);
  cairo_t* cr = pdf.cr;
  PangoFontDescription* body = docs::createFontDescription("Helvetica", 7.5, false, false);
  const double widths[] = {170, 75, 80, 50, 50, 55, 50, 70, 80, 90, 123};
  auto row = [&](const std::vector<std::string>& cells, double y) {
    double x = kMargin;
    for (std::size_t c = 0; c < cells.size(); ++c) {
      pdf.text(cells[c], body, x + 3, y + 4, widths[c] - 6);
      x += widths[c];
    }
    cairo_move_to(cr, kMargin, y + kRow);
    cairo_line_to(cr, kWidth - kMargin, y + kRow);
    cairo_stroke(cr);
  };
  const std::vector<std::string> titles{"Product", "SKU", "Category", "Before", "Counted", "Difference", "After", "Cost", "Value", "Counted by", "Note"};
  std::size_t next = 0;
  for (int page = 1; page <= pages; ++page) {
    double y = kMargin + kTop;
    row(titles, y);
    for (int r = 0; r < perPage && next < lines.size(); ++r, ++next) {
      y += kRow;
      const json& l = lines[next];
      row({reportProduct(l), reportText(l["sku"]), reportText(l["category"]), reportOrDash(l["system"]), reportOrDash(l["counted"]), reportSigned(l["variance"]),
           reportOrDash(l["after"]), reportMoney(l["unit_cost"]), reportSigned(l["variance_value"], true), reportText(l["counted_by"]), reportText(l["notes"])},
          y);
    }
    row({fmt::format("Page {} of {}", page, pages)}, kHeight - kMargin - kBottom);
    cairo_show_page(cr);
  }
  pango_font_description_free(body);
  return pages;
}

void BM_ReportPdf(benchmark::State& state) {
  PriceFormatter::configure();
  const json report = reportJson();
  const Timestamp printed = *parseIsoTimestamp("2026-03-05T14:07:00Z");
  bench::LoopFigures figures;
  int pages = 0;
  for (auto _ : state) {
    bench::timed(figures.ours, &figures.ui, [&] { benchmark::DoNotOptimize(buildStockTakeReportPdf(report, "Acme Ltd", false, printed)); });
    bench::timed(figures.bare, nullptr, [&] {
      std::string bytes;
      pages = barePdf(report, &bytes);
      benchmark::DoNotOptimize(bytes);
    });
  }
  figures.report(state);
  state.counters["pages"] = pages;
}
BENCHMARK(BM_ReportPdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
