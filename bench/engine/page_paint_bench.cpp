// Under a display (xvfb-run): the GTK renderer paints a page of 100, 1,000 or 10,000 cards in a
// scroll view, in a 1280x720 window.
//   BM_RepaintPage/N          an unchanged page painted whole (what an expose of the window costs)
//   BM_RebuildOneCardPaint/N  a visible card rebuilds, the frame runs, and the view paints the area the
//                             frame asked to repaint
//   BM_BareCairoVisibleCards  the cards that fit in the window drawn with cairo and pango alone, the same
//                             shapes and texts: the baseline the repaint is compared with
// Run with --benchmark_repetitions=7; the closing lines give the medians, their ratios to the baseline,
// and how the 10,000-card figures compare with the 1,000-card ones.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "embedding/engine_view.hpp"
#include "engine/card_page.hpp"
#include "engine/paint_window.hpp"

namespace {

constexpr int width = bench::PaintWindow::width;
constexpr int height = bench::PaintWindow::height;

// A mapped window with an engine view showing the card page.
struct PageWindow : bench::PaintWindow {
  explicit PageWindow(int cards) : bench::PaintWindow(bench::cardPage(cards)) {}
};

void BM_RepaintPage(benchmark::State& state) {
  PageWindow w(int(state.range(0)));
  gdk_window_get_update_area(w.gdkWindow());  // forget what the start-up queued
  for (auto _ : state) w.paint(nullptr);
  state.counters["cards"] = double(state.range(0));
}
BENCHMARK(BM_RepaintPage)->Unit(benchmark::kMicrosecond)->Arg(100)->Arg(1000)->Arg(10000);

void BM_RebuildOneCardPaint(benchmark::State& state) {
  PageWindow w(int(state.range(0)));
  bench::Card* card = bench::findCard(*w.engine().root(), 2);  // the third card, on screen
  if (!card) {
    state.SkipWithError("no card");
    return;
  }
  cairo_region_t* none = gdk_window_get_update_area(w.gdkWindow());
  if (none) cairo_region_destroy(none);
  double painted = 0;
  for (auto _ : state) {
    card->press();
    w.engine().drawFrame();
    cairo_region_t* damage = gdk_window_get_update_area(w.gdkWindow());
    if (damage) {
      cairo_rectangle_int_t extents;
      cairo_region_get_extents(damage, &extents);
      painted = double(extents.width) * extents.height;
      w.paint(damage);
      cairo_region_destroy(damage);
    }
  }
  state.counters["painted_px"] = painted;
}
BENCHMARK(BM_RebuildOneCardPaint)->Unit(benchmark::kMicrosecond)->Arg(100)->Arg(1000)->Arg(10000);

// ---- the baseline ----

struct BareCard {
  double y;
  PangoLayout* icon;
  PangoLayout* text;
  PangoLayout* label;
};

PangoLayout* bareLayout(PangoContext* context, const std::string& text, const char* font) {
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* description = pango_font_description_from_string(font);
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);
  pango_layout_set_text(layout, text.c_str(), -1);
  return layout;
}

void roundedBox(cairo_t* cr, double x, double y, double w, double h, double r) {
  constexpr double pi = std::numbers::pi;
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
  cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
  cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
  cairo_close_path(cr);
}

// Same as ours: the cards in view, shadow, box, icon, text and button painted on the same surface, texts laid out once.
void BM_BareCairoVisibleCards(benchmark::State& state) {
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  constexpr double cardHeight = 64, gap = 8;
  std::vector<BareCard> cards;
  for (int i = 0; i * (cardHeight + gap) < height; ++i) {
    cards.push_back({i * (cardHeight + gap), bareLayout(context, "inventory_2", "Material Icons 24px"),
                     bareLayout(context, "Product " + std::to_string(i) + " (0)", "Inter 14px"),
                     bareLayout(context, "Add", "Inter Semi-Bold 14px")});
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.97, 0.98, 0.99);
    cairo_paint(cr);
    for (const BareCard& c : cards) {
      for (int step = 2; step >= 1; --step) {  // the shadow: two widening, fading copies
        const double grow = 1.5 * step / 2;
        roundedBox(cr, -grow, c.y + 1 - grow, width + 2 * grow, cardHeight + 2 * grow, 12 + grow);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.05);
        cairo_fill(cr);
      }
      roundedBox(cr, 0, c.y, width, cardHeight, 12);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 0.2, 0.25, 0.33);
      cairo_move_to(cr, 12, c.y + 20);
      pango_cairo_show_layout(cr, c.icon);
      cairo_move_to(cr, 48, c.y + 22);
      pango_cairo_show_layout(cr, c.text);
      roundedBox(cr, width - 90, c.y + 12, 78, 40, 8);
      cairo_set_source_rgb(cr, 0.15, 0.39, 0.92);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_move_to(cr, width - 64, c.y + 22);
      pango_cairo_show_layout(cr, c.label);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  cairo_surface_destroy(surface);
  for (auto& c : cards) {
    g_object_unref(c.icon);
    g_object_unref(c.text);
    g_object_unref(c.label);
  }
  g_object_unref(context);
  state.counters["cards"] = double(cards.size());
}
BENCHMARK(BM_BareCairoVisibleCards)->Unit(benchmark::kMicrosecond);

// Prints the medians of the repetitions and their ratios after the usual table.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) times_[run.run_name.function_name + "/" + run.run_name.args].push_back(run.GetAdjustedRealTime());
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto median = [&](const std::string& name) {
      auto found = times_.find(name);
      if (found == times_.end() || found->second.empty()) return 0.0;
      std::vector<double> t = found->second;
      std::sort(t.begin(), t.end());
      return t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
    };
    const double bare = median("BM_BareCairoVisibleCards/");
    auto& out = GetOutputStream();
    out << "medians (us):\n";
    for (const char* name : {"BM_RepaintPage", "BM_RebuildOneCardPaint"}) {
      for (const char* cards : {"100", "1000", "10000"}) {
        const double m = median(std::string(name) + "/" + cards);
        out << "  " << name << "/" << cards << ": " << m << " (" << (bare > 0 ? m / bare : 0) << "x the bare drawing)\n";
      }
      const double small = median(std::string(name) + "/1000");
      out << "  " << name << " 10000 vs 1000 cards: " << (small > 0 ? median(std::string(name) + "/10000") / small : 0) << "x\n";
    }
    out << "  BM_BareCairoVisibleCards: " << bare << "\n";
  }

 private:
  std::map<std::string, std::vector<double>> times_;
};

}  // namespace

int main(int argc, char** argv) {
  gtk_init(nullptr, nullptr);
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
