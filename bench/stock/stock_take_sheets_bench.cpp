// A stock take's counting sheet as a PDF of 5,000 lines (target: 5 s), beside a bare pango/cairo run
// drawing the same cells at fixed places on A4 pages, with the heading, header row and footer on each.
// Ours besides measures every cell to size the columns, wraps long names and keeps each row whole on a
// page; the bare's places are fixed beforehand, which is what its lower figure buys.
// Counters: `median_ms`, `bare_ms`, `ratio`, `pages`.
//
// Run by hand:
//
//   build-bench/bench/stock_take_sheets_bench --benchmark_repetitions=3

#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "docs/fonts.hpp"
#include "harness/bare_pdf.hpp"
#include "harness/loop_timing.hpp"
#include "harness/median.hpp"
#include "screens/warehouse/stock_take_sheet.hpp"

namespace {

using json = nlohmann::json;

constexpr int kSheetLines = 5'000;
constexpr std::int64_t kTakeId = 7;

json takeJson(int lines) {
  json items = json::array();
  for (int i = 1; i <= lines; ++i) {
    items.push_back({{"id", i},
                     {"product", 1000 + i},
                     {"product_name", fmt::format("Product {} (1 kg)", i)},
                     {"variant_name", i % 5 == 0 ? json("Large") : json(nullptr)},
                     {"product_sku", fmt::format("SKU-{:06}", i)},
                     {"location_name", fmt::format("Aisle {} / Shelf {}", 1 + i % 40, 1 + i % 6)},
                     {"category_name", fmt::format("Category {}", 1 + i % 25)},
                     {"system_quantity", 10 + i % 30},
                     {"counted_quantity", nullptr},
                     {"is_counted", false}});
  }
  return json{{"id", kTakeId},          {"stock_take_number", "ST-0007"}, {"warehouse", 3},
              {"warehouse_name", "Main"}, {"status", "in_progress"},      {"items", std::move(items)}};
}

// Same as ours: the PDF's pages, every cell's text, the page's heading, header row and footer repeated, in
// the same faces and sizes; but without layout: each text set at a fixed place, rows of a fixed height.
int barePdf(const std::vector<CountingSheetLine>& lines, std::string* bytes) {
  constexpr double kWidth = 595.28, kHeight = 841.89, kMargin = 28, kRow = 18.5, kTop = 70, kBottom = 30;
  const int perPage = static_cast<int>((kHeight - 2 * kMargin - kTop - kBottom) / kRow);
  const int pages = (static_cast<int>(lines.size()) + perPage - 1) / perPage;
  bench::BarePdfPages pdf(bytes, kWidth, kHeight);
  cairo_t* cr = pdf.cr;
  PangoFontDescription* body = docs::createFontDescription("Helvetica", 8.5, false, false);
  PangoFontDescription* bold = docs::createFontDescription("Helvetica", 8.5, true, false);
  PangoFontDescription* title = docs::createFontDescription("Helvetica", 15, true, false);
  auto text = [&pdf](const std::string& value, PangoFontDescription* font, double x, double y, double width) {
    pdf.text(value, font, x, y, width);
  };
  const double columns[] = {kMargin, kMargin + 24, kMargin + 230, kMargin + 315, kMargin + 390, kMargin + 460};
  std::size_t next = 0;
  for (int page = 1; page <= pages; ++page) {
    text("Stock counting sheet", title, kMargin, kMargin, 300);
    text("ST-0007  |  Main  |  Printed 5 Mar 2026, 14:07", body, kMargin, kMargin + 22, 400);
    double y = kMargin + kTop;
    cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
    cairo_rectangle(cr, kMargin, y, kWidth - 2 * kMargin, kRow);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    const char* heads[] = {"#", "Product", "SKU", "Location", "Counted", "Notes"};
    for (int c = 0; c < 6; ++c) text(heads[c], bold, columns[c] + 6, y + 4, 80);
    for (int row = 0; row < perPage && next < lines.size(); ++row, ++next) {
      y += kRow;
      const CountingSheetLine& line = lines[next];
      text(std::to_string(next + 1), body, columns[0] + 4, y + 4, 20);
      text(line.product, body, columns[1] + 6, y + 4, 194);
      text(line.sku, body, columns[2] + 6, y + 4, 73);
      text(line.location, body, columns[3] + 6, y + 4, 63);
      cairo_set_line_width(cr, 0.5);
      cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
      cairo_rectangle(cr, kMargin, y, kWidth - 2 * kMargin, kRow);
      cairo_stroke(cr);
      cairo_set_source_rgb(cr, 0, 0, 0);
    }
    text(fmt::format("Counted by: {0}   Checked by: {0}", std::string(22, '_')), body, kMargin, kHeight - kMargin - 12, 400);
    text(fmt::format("Page {} of {}", page, pages), body, kWidth - kMargin - 60, kHeight - kMargin - 12, 60);
    cairo_show_page(cr);
  }
  pango_font_description_free(body);
  pango_font_description_free(bold);
  pango_font_description_free(title);
  return pages;
}

void BM_CountingSheetPdf(benchmark::State& state) {
  const json take = takeJson(kSheetLines);
  const Timestamp printed = *parseIsoTimestamp("2026-03-05T14:07:00Z");
  std::vector<double> ours, bare;
  int pages = 0;
  for (auto _ : state) {
    bench::timed(ours, nullptr, [&] {
      const std::vector<CountingSheetLine> lines = countingSheetLines(take);
      benchmark::DoNotOptimize(buildCountingSheetPdf(take, lines, "Acme Ltd", false, printed));
    });
    bench::timed(bare, nullptr, [&] {
      const std::vector<CountingSheetLine> lines = countingSheetLines(take);
      std::string bytes;
      pages = barePdf(lines, &bytes);
      benchmark::DoNotOptimize(bytes);
    });
  }
  state.counters["median_ms"] = bench::median(ours);
  state.counters["bare_ms"] = bench::median(bare);
  state.counters["ratio"] = bench::median(ours) / bench::median(bare);
  state.counters["pages"] = pages;
}
BENCHMARK(BM_CountingSheetPdf)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
