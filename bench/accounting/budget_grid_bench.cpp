// The plan grid of a budget of 24 months and 200 accounts (100 income, 100 expense lines, with their group
// titles and subtotals).
//   BM_BudgetGridBuild      on the headless tester at 1280x720: building and laying out the grid from a blank
//                           window (target: 100 ms)
//   BM_BareGridBuild        the same count of cells as plain fixed-width texts in rows: the toolkit alone
//   BM_BudgetGridScroll     under a display (xvfb-run), painted by the GTK renderer in a 1280x720 window:
//                           each iteration scrolls the plan down by a wheel step, runs the frame and paints
//                           what it asked to repaint (target: 16 ms a frame)
//   BM_BareCairoGridFrame   the rows of one screen (cells, texts and row lines) drawn with cairo and pango
// Run with --benchmark_repetitions=5 --benchmark_report_aggregates_only=true and compare the medians.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/utils/price_formatter.hpp"
#include "engine/paint_window.hpp"
#include "screens/accounting/budget_views.hpp"
#include "testing/tester.hpp"
#include "ui/scroll.hpp"

namespace {

using namespace accounting;

constexpr int kMonths = 24;
constexpr int kLines = 200;

std::vector<Date> months() {
  std::vector<Date> out;
  for (int i = 0; i < kMonths; ++i) out.push_back(std::chrono::year{2026 + i / 12} / unsigned(1 + i % 12) / 1);
  return out;
}

std::vector<_BudgetGroup> groups() {
  std::vector<_BudgetGroup> out{{"Income", {}}, {"Expenses", {}}};
  for (int i = 0; i < kLines; ++i) {
    BudgetPlanLine line{.account = i + 1, .accountCode = std::to_string(4000 + i), .accountName = fmt::format("Account number {}", i),
                        .accountType = i < kLines / 2 ? "income" : "expense"};
    for (int k = 0; k < kMonths; ++k) line.amounts.push_back((k % 5 == 0) ? 0 : 1000.0 * (1 + (i + k) % 17));
    out[i < kLines / 2 ? 0 : 1].lines.push_back(std::move(line));
  }
  return out;
}

ui::Node grid() {
  return _BudgetGrid{.months = months(), .groups = groups(), .onEdit = [](const BudgetPlanLine&) {}};
}

ui::Node bareGrid() {
  ui::Nodes rows;
  const int rowCount = 1 + kLines + 4;
  for (int r = 0; r < rowCount; ++r) {
    ui::Nodes cells{ui::SizedBox{.width = 220.0, .child = ui::Text{.text = fmt::format("{}  Account number {}", 4000 + r, r), .maxLines = 1}}};
    for (int k = 0; k <= kMonths; ++k) {
      cells.push_back(ui::SizedBox{.width = 96.0, .child = ui::Text{.text = "MK 12K", .maxLines = 1, .align = ui::TextAlign::end}});
    }
    rows.push_back(ui::Row{.mainAxisSize = ui::MainAxisSize::min, .children = std::move(cells)});
  }
  return ui::Scroll{.axes = ui::ScrollAxes::both, .child = ui::Column{.mainAxisSize = ui::MainAxisSize::min, .children = std::move(rows)}};
}

void timeBuild(benchmark::State& state, const std::function<ui::Node()>& make) {
  PriceFormatter::configure();
  ui::testing::Tester t({1280, 720});
  for (auto _ : state) {
    state.PauseTiming();
    t.pumpView(ui::SizedBox{});
    t.pump();
    ui::Node node = make();
    state.ResumeTiming();
    t.pumpView(ui::Scroll{.child = std::move(node)});
    t.pump();
  }
}

void BM_BudgetGridBuild(benchmark::State& state) { timeBuild(state, grid); }
BENCHMARK(BM_BudgetGridBuild)->Unit(benchmark::kMillisecond);

// Same as ours: the same rows of an account cell and a cell per month built and laid out in a scroll, from blank.
void BM_BareGridBuild(benchmark::State& state) { timeBuild(state, bareGrid); }
BENCHMARK(BM_BareGridBuild)->Unit(benchmark::kMillisecond);

// ---- scrolling under a display ----

struct GridWindow {
  ui::ScrollController scroll;
  bench::PaintWindow w{ui::Scroll{.controller = &scroll, .padding = ui::EdgeInsets::all(16), .child = grid()}};

  void frame() {
    if (w.engine().framePending()) w.engine().drawFrame();
    if (cairo_region_t* damage = gdk_window_get_update_area(w.gdkWindow())) {
      w.paint(damage);
      cairo_region_destroy(damage);
    }
  }
};

void BM_BudgetGridScroll(benchmark::State& state) {
  PriceFormatter::configure();
  GridWindow g;
  g.frame();
  for (auto _ : state) {
    const double next = g.scroll.offset() + 48;
    g.scroll.jumpTo(next > g.scroll.maxExtent() ? 0 : next);
    g.frame();
  }
}
BENCHMARK(BM_BudgetGridScroll)->Unit(benchmark::kMillisecond);

// Same as ours: the rows in view, account and month texts and rules, painted on a 1280x720 surface one row on per frame.
void BM_BareCairoGridFrame(benchmark::State& state) {
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  PangoFontDescription* font = pango_font_description_from_string("Inter 12px");
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, 720);
  const int rows = 720 / 33 + 2;
  const int columns = int((1280 - 220) / 96) + 1;
  int first = 0;
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    pango_layout_set_font_description(layout, font);
    for (int r = 0; r < rows; ++r) {
      const double y = r * 33.0;
      cairo_set_source_rgb(cr, 0.06, 0.09, 0.16);
      pango_layout_set_text(layout, fmt::format("{}  Account number {}", 4000 + first + r, first + r).c_str(), -1);
      cairo_move_to(cr, 24, y + 8);
      pango_cairo_show_layout(cr, layout);
      for (int k = 0; k < columns; ++k) {
        pango_layout_set_text(layout, fmt::format("MK {}K", 1 + (first + r + k) % 17).c_str(), -1);
        cairo_move_to(cr, 236 + k * 96.0 + 40, y + 8);
        pango_cairo_show_layout(cr, layout);
      }
      cairo_set_source_rgb(cr, 0.89, 0.91, 0.94);
      cairo_set_line_width(cr, 0.8);
      cairo_move_to(cr, 16, y + 32.5);
      cairo_line_to(cr, 1264, y + 32.5);
      cairo_stroke(cr);
    }
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    first = (first + 1) % kLines;
  }
  cairo_surface_destroy(surface);
  pango_font_description_free(font);
  g_object_unref(context);
}
BENCHMARK(BM_BareCairoGridFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  gtk_init(nullptr, nullptr);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
