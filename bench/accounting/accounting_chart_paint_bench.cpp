// Under a display (xvfb-run): the ledger's charts painted by the GTK renderer, each in its chart card 640
// wide in a 1280x720 window, beside cairo and pango alone drawing the same shapes and texts.
//   BM_ChartRepaint/0  income vs expenses, 24 months (48 bars, 24 labels, legend)
//   BM_ChartRepaint/1  the cash position line of a year's days (365 points, 5 date labels)
//   BM_ChartRepaint/2  where the cash went (4 bars, two below zero)
//   BM_ChartRepaint/3  where the money sits (2 bars, one stacked)
//   BM_ChartRepaint/4  how late the money is (5 bars)
//   BM_BareCairoChart/N  the same card, grid, ticks, bars or line and labels with cairo and pango, its
//                        texts laid out once before the frames, painted into an image surface; ours
//                        besides paints through the window (the frame clock, the window's surface and
//                        its copy to the screen) and places its labels from the series at each frame
// Target: each chart within 16 ms a frame. Run with --benchmark_repetitions=7
// --benchmark_report_aggregates_only=true and compare the medians.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "data/services/local_time.hpp"
#include "accounting/ledger_series.hpp"
#include "engine/paint_window.hpp"
#include "screens/accounting/accounting_report_charts.hpp"
#include "state/async_value.hpp"

namespace {

using namespace accounting;

CashFlowReport cashFlow() {
  CashFlowReport r;
  r.operating.total = 300000, r.investing.total = -200000, r.financing.total = -50000, r.netChange = 50000;
  return r;
}

BalanceSheet sheet() {
  BalanceSheet s;
  s.totalAssets = 900000, s.totalLiabilities = 350000, s.totalEquity = 550000;
  return s;
}

AgingRow aging() {
  AgingRow t;
  t.current = 52000, t.days1To30 = 50000, t.days31To60 = 21000, t.days61To90 = 9000, t.over90 = 14000;
  return t;
}

// Kept alive for the cards that point at them.
const auto kTrend = std::make_shared<state::AsyncValue<std::vector<MonthlyTrendPoint>>>(
    state::AsyncValue<std::vector<MonthlyTrendPoint>>::data(bench::months24()));
const auto kCash = std::make_shared<state::AsyncValue<CashPositionReport>>(state::AsyncValue<CashPositionReport>::data(bench::yearOfDays()));

ui::Node chart(int kind) {
  switch (kind) {
    case 0: return _MonthlyTrendChart{.trend = kTrend.get()};
    case 1: return _CashPositionChart{.report = kCash.get()};
    case 2: return _CashFlowChart{.report = cashFlow()};
    case 3: return _BalanceSheetChart{.sheet = sheet()};
    default: return _AgingChart{.totals = aging()};
  }
}

void BM_ChartRepaint(benchmark::State& state) {
  bench::PaintWindow w(ui::Align{.alignment = ui::alignment::topLeft,
                                 .child = ui::SizedBox{.width = 640.0, .child = chart(int(state.range(0)))}});
  gdk_window_get_update_area(w.gdkWindow());
  for (auto _ : state) w.paint(nullptr);
}
BENCHMARK(BM_ChartRepaint)->Unit(benchmark::kMicrosecond)->DenseRange(0, 4);

// ---- the bare drawing ----

PangoLayout* layout(PangoContext* context, const std::string& text, const char* font) {
  PangoLayout* l = pango_layout_new(context);
  PangoFontDescription* d = pango_font_description_from_string(font);
  pango_layout_set_font_description(l, d);
  pango_font_description_free(d);
  pango_layout_set_text(l, text.c_str(), -1);
  return l;
}

void rounded(cairo_t* cr, double x, double y, double w, double h, double r) {
  r = std::min({r, w / 2, h / 2});
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
  cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

struct BareChart {
  std::vector<double> bars;    // heights 0..1 of the plot, negative below the middle
  std::vector<double> points;  // 0..1, a line instead of bars
  int labels = 0;
};

BareChart bareOf(int kind) {
  BareChart c;
  if (kind == 0) {
    for (const auto& m : bench::months24()) c.bars.push_back(m.income / 800000), c.bars.push_back(m.expenses / 800000);
    c.labels = 24;
  } else if (kind == 1) {
    for (const auto& p : bench::yearOfDays().series) c.points.push_back(p.balance / 400000);
    c.labels = 5;
  } else {
    const int n = kind == 2 ? 4 : kind == 3 ? 3 : 5;
    for (int i = 0; i < n; ++i) c.bars.push_back((i % 2 ? -0.3 : 0.6));
    c.labels = n;
  }
  return c;
}

// Same as ours: the card, its title and subtitle, grid, ticks, bars or line and labels drawn each frame.
// Ours besides paints through the window (frame clock, window surface, copy to the screen) and the
// card's whole tree, and measures its ticks and labels at each frame; the bare's texts are laid out once.
void BM_BareCairoChart(benchmark::State& state) {
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  const BareChart c = bareOf(int(state.range(0)));
  PangoLayout* title = layout(context, "Income vs expenses", "Inter Heavy 15px");
  PangoLayout* subtitle = layout(context, "Month by month, last six months", "Inter 12px");
  std::vector<PangoLayout*> ticks, labels;
  for (int i = 0; i < 5; ++i) ticks.push_back(layout(context, std::to_string(200 * i) + "K", "Inter 9px"));
  for (int i = 0; i < c.labels; ++i) labels.push_back(layout(context, "Mar", "Inter 9px"));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1280, 720);
  const double left = 16 + 44, top = 90, width = 640 - 32 - 52, height = 200;
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.97, 0.98, 0.99);
    cairo_paint(cr);
    rounded(cr, 0.5, 0.5, 640, 330, 12);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.89, 0.91, 0.94);
    cairo_set_line_width(cr, 0.8);
    cairo_stroke(cr);
    rounded(cr, 16, 16, 34, 34, 10);
    cairo_set_source_rgba(cr, 0.15, 0.39, 0.92, 0.12);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.06, 0.09, 0.16);
    cairo_move_to(cr, 60, 16);
    pango_cairo_show_layout(cr, title);
    cairo_move_to(cr, 60, 36);
    pango_cairo_show_layout(cr, subtitle);
    for (int i = 0; i < 5; ++i) {
      const double y = top + height - i * height / 4;
      cairo_move_to(cr, left, y);
      cairo_line_to(cr, left + width, y);
      cairo_set_source_rgb(cr, 0.89, 0.91, 0.94);
      cairo_stroke(cr);
      cairo_set_source_rgb(cr, 0.39, 0.45, 0.55);
      cairo_move_to(cr, left - 30, y - 6);
      pango_cairo_show_layout(cr, ticks[i]);
    }
    const double zero = top + height / 2;
    if (!c.bars.empty()) {
      const double slot = width / double(c.bars.size());
      for (std::size_t i = 0; i < c.bars.size(); ++i) {
        const double h = std::abs(c.bars[i]) * height / 2;
        rounded(cr, left + slot * (i + 0.25), c.bars[i] >= 0 ? zero - h : zero, std::min(30.0, slot / 2), h, 4);
        cairo_set_source_rgb(cr, i % 2 ? 0.94 : 0.06, i % 2 ? 0.27 : 0.73, i % 2 ? 0.27 : 0.51);
        cairo_fill(cr);
      }
    } else {
      for (std::size_t i = 0; i < c.points.size(); ++i) {
        const double x = left + width * double(i) / double(c.points.size() - 1);
        const double y = top + height - c.points[i] * height;
        i == 0 ? cairo_move_to(cr, x, y) : cairo_line_to(cr, x, y);
      }
      cairo_set_source_rgb(cr, 0.15, 0.39, 0.92);
      cairo_set_line_width(cr, 2);
      cairo_stroke(cr);
    }
    for (std::size_t i = 0; i < labels.size(); ++i) {
      cairo_set_source_rgb(cr, 0.39, 0.45, 0.55);
      cairo_move_to(cr, left + width * (i + 0.5) / double(labels.size()), top + height + 6);
      pango_cairo_show_layout(cr, labels[i]);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  for (auto* l : ticks) g_object_unref(l);
  for (auto* l : labels) g_object_unref(l);
  g_object_unref(title);
  g_object_unref(subtitle);
  cairo_surface_destroy(surface);
  g_object_unref(context);
}
BENCHMARK(BM_BareCairoChart)->Unit(benchmark::kMicrosecond)->DenseRange(0, 4);

}  // namespace

int main(int argc, char** argv) {
  gtk_init(nullptr, nullptr);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
