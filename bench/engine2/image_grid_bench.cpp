// Under a display (xvfb-run): a grid of 200 product cards, each with its own 800x800 JPEG photo, in a
// 1280x720 window painted by the GTK renderer.
//   BM_ScrollFrames          once every photo was decoded: each iteration scrolls the grid by a wheel step,
//                            runs the frame and paints what it asked to repaint; reports the median and
//                            95th percentile frame times (target: 8 ms and 16 ms)
//   BM_UiThreadPerNewImage   an empty decoded-image cache: the grid shows its first screen and is scrolled to
//                            the end and back, until every photo was decoded and painted; reports all the
//                            processor time the UI thread took for it (building, layout and painting of
//                            the cards included) divided by the 200 photos (target: 1 ms), and the wall time
//                            until the last was in
//   BM_BarePrescaledCards    the cards of one screen drawn with bare cairo from photos scaled beforehand: the
//                            baseline of a frame
//   BM_BarePixbufEveryPaint  the same with each 800x800 photo converted and scaled at every paint, as the
//                            renderer did before decoded images were kept
// Run with --benchmark_repetitions=5: the closing lines give the medians and the ratios to the baseline.

#include <benchmark/benchmark.h>
#include <gdk/gdk.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/paint_window.hpp"
#include "ui/decoded_images.hpp"
#include "ui/lists.hpp"
#include "ui/ui.hpp"

namespace {

constexpr int width = bench::PaintWindow::width;
constexpr int height = bench::PaintWindow::height;
constexpr int cards = 200;
constexpr int photoSide = 800;
constexpr double photoHeight = 140;

std::string folder() {
  static const std::string path = fmt::format("{}/tavrin-image-grid-{}", g_get_tmp_dir(), getpid());
  return path;
}

std::string photoPath(int i) { return fmt::format("{}/photo-{:03}.jpg", folder(), i); }

// Photos with some detail (a JPEG of a flat colour would decode faster than any real one).
void writePhotos() {
  g_mkdir_with_parents(folder().c_str(), 0700);
  for (int i = 0; i < cards; ++i) {
    if (g_file_test(photoPath(i).c_str(), G_FILE_TEST_EXISTS)) continue;
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, photoSide, photoSide);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < photoSide; ++y) {
      for (int x = 0; x < photoSide; ++x) {
        guchar* p = pixels + y * stride + x * 3;
        p[0] = guchar((x * 7 + i * 13) ^ (y * 3));
        p[1] = guchar(128 + 127 * std::sin((x + i) / 23.0) * std::cos(y / 17.0));
        p[2] = guchar((x * y / 97 + i * 29) & 0xFF);
      }
    }
    gdk_pixbuf_save(pixbuf, photoPath(i).c_str(), "jpeg", nullptr, "quality", "85", nullptr);
    g_object_unref(pixbuf);
  }
}

void removePhotos() {
  for (int i = 0; i < cards; ++i) g_remove(photoPath(i).c_str());
  g_rmdir(folder().c_str());
}

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

ui::Node card(int i) {
  return ui::Box{.padding = ui::EdgeInsets::all(8),
                 .color = ui::white,
                 .border = {ui::Color::rgb(0xE2E8F0), 1},
                 .radius = ui::BorderRadius::all(12),
                 .child = ui::Column{.gap = 6,
                                     .crossAxisAlignment = ui::CrossAxisAlignment::stretch,
                                     .children = {ui::Image{.file = photoPath(i), .height = photoHeight, .fit = ui::ImageFit::cover},
                                                  ui::Text{.text = fmt::format("Product {}", i), .style = {.weight = 600}, .maxLines = 1},
                                                  ui::Text{.text = fmt::format("{}.{:02}", 10 + i % 90, i % 100), .style = {.weight = 700}}}}};
}

ui::Node grid(ui::ScrollController& scroll) {
  return ui::LazyGrid{.itemCount = cards,
                      .itemBuilder = [](ui::BuildContext&, int i) { return card(i); },
                      .maxCrossAxisExtent = 200,
                      .mainAxisExtent = 210,
                      .mainAxisSpacing = 12,
                      .crossAxisSpacing = 12,
                      .padding = ui::EdgeInsets::all(16),
                      .controller = &scroll};
}

// A mapped window with an engine view showing the grid.
struct GridWindow {
  ui::ScrollController scroll;
  bench::PaintWindow w{grid(scroll)};

  ui::Engine& engine() { return w.engine(); }

  // Runs a due frame and paints what the window was asked to repaint; the time it took, in seconds.
  double frame() {
    const auto start = std::chrono::steady_clock::now();
    if (engine().framePending()) engine().drawFrame();
    if (cairo_region_t* damage = gdk_window_get_update_area(w.gdkWindow())) {
      w.paint(damage);
      cairo_region_destroy(damage);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // Scrolls by `step` pixels, back to the top past the end.
  void scrollBy(double step) {
    const double next = scroll.offset() + step;
    scroll.jumpTo(next > scroll.maxExtent() ? 0 : next);
  }
  // Frames and the worker's answers until every photo shown was decoded.
  void settle() {
    auto& cache = ui::DecodedImageCache::instance();
    do {
      g_main_context_iteration(nullptr, cache.pending() > 0);
      frame();
    } while (cache.pending() > 0 || engine().framePending());
  }
  // Shows every row once, so that every photo is decoded.
  void visitAll(double step) {
    scroll.jumpTo(0);
    settle();
    while (scroll.offset() < scroll.maxExtent()) {
      scroll.jumpTo(std::min(scroll.offset() + step, scroll.maxExtent()));
      settle();
    }
    scroll.jumpTo(0);
    settle();
  }
};

double quantile(std::vector<double> values, double q) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const double at = q * double(values.size() - 1);
  const auto low = std::size_t(std::floor(at)), high = std::size_t(std::ceil(at));
  return values[low] + (values[high] - values[low]) * (at - double(low));
}

void BM_ScrollFrames(benchmark::State& state) {
  ui::DecodedImageCache::instance().clear();
  GridWindow w;
  w.visitAll(300);
  bench::spin();
  w.frame();
  std::vector<double> frames;
  for (auto _ : state) {
    w.scrollBy(48);  // one wheel notch
    const double seconds = w.frame();
    frames.push_back(seconds);
    state.SetIterationTime(seconds);
  }
  state.counters["median_ms"] = quantile(frames, 0.5) * 1e3;
  state.counters["p95_ms"] = quantile(frames, 0.95) * 1e3;
  state.counters["decodes"] = ui::DecodedImageCache::instance().decodes();
}
BENCHMARK(BM_ScrollFrames)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(400);

void BM_UiThreadPerNewImage(benchmark::State& state) {
  double perImage = 0, workerWall = 0;
  for (auto _ : state) {
    ui::DecodedImageCache::instance().clear();
    const double before = threadSeconds();
    const auto start = std::chrono::steady_clock::now();
    GridWindow w;
    w.visitAll(300);
    const double ui = threadSeconds() - before;
    workerWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    perImage = ui / cards;
    state.SetIterationTime(perImage);
  }
  state.counters["ui_ms_per_image"] = perImage * 1e3;
  state.counters["all_decoded_s"] = workerWall;
  state.counters["decodes"] = ui::DecodedImageCache::instance().decodes();
}
BENCHMARK(BM_UiThreadPerNewImage)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// ---- the baselines ----

// Where the cards of the first screen stand, and their photos' boxes.
struct BareCard {
  double x, y;
};
constexpr double cardWidth = 196, cardHeight = 210;

std::vector<BareCard> firstScreen() {
  std::vector<BareCard> out;
  for (double y = 16; y < height; y += cardHeight + 12) {
    for (double x = 16; x + cardWidth <= width; x += cardWidth + 12) out.push_back({x, y});
  }
  return out;
}

void paintCards(cairo_t* cr, const std::vector<BareCard>& at, const std::function<void(cairo_t*, int, double, double)>& photo) {
  cairo_set_source_rgb(cr, 0.97, 0.98, 0.99);
  cairo_paint(cr);
  for (std::size_t i = 0; i < at.size(); ++i) {
    cairo_rectangle(cr, at[i].x, at[i].y, cardWidth, cardHeight);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_rectangle(cr, at[i].x + 8, at[i].y + 8, cardWidth - 16, photoHeight);
    cairo_clip(cr);
    photo(cr, int(i), at[i].x + 8, at[i].y + 8);
    cairo_restore(cr);
  }
}

// Same as ours: the first screen's cards painted with each photo decoded and scaled once to its box beforehand.
void BM_BarePrescaledCards(benchmark::State& state) {
  const auto at = firstScreen();
  const int side = int(cardWidth - 16);  // a square photo covering the box
  std::vector<cairo_surface_t*> photos;
  for (std::size_t i = 0; i < at.size(); ++i) {
    GdkPixbuf* scaled = gdk_pixbuf_new_from_file_at_scale(photoPath(int(i)).c_str(), side, side, FALSE, nullptr);
    cairo_surface_t* s = gdk_cairo_surface_create_from_pixbuf(scaled, 1, nullptr);
    g_object_unref(scaled);
    photos.push_back(s);
  }
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  for (auto _ : state) {
    cairo_t* cr = cairo_create(target);
    paintCards(cr, at, [&](cairo_t* c, int i, double x, double y) {
      cairo_set_source_surface(c, photos[std::size_t(i)], x, y - (side - photoHeight) / 2);
      cairo_paint(c);
    });
    cairo_destroy(cr);
    cairo_surface_flush(target);
  }
  for (auto* s : photos) cairo_surface_destroy(s);
  cairo_surface_destroy(target);
  state.counters["cards"] = double(at.size());
}
BENCHMARK(BM_BarePrescaledCards)->Unit(benchmark::kMillisecond);

// Same as ours: the first screen's cards painted with each full-size photo scaled down at every paint.
void BM_BarePixbufEveryPaint(benchmark::State& state) {
  const auto at = firstScreen();
  std::vector<GdkPixbuf*> photos;
  for (std::size_t i = 0; i < at.size(); ++i) photos.push_back(gdk_pixbuf_new_from_file(photoPath(int(i)).c_str(), nullptr));
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  const double scale = (cardWidth - 16) / photoSide;
  for (auto _ : state) {
    cairo_t* cr = cairo_create(target);
    paintCards(cr, at, [&](cairo_t* c, int i, double x, double y) {
      cairo_translate(c, x, y - (photoSide * scale - photoHeight) / 2);
      cairo_scale(c, scale, scale);
      gdk_cairo_set_source_pixbuf(c, photos[std::size_t(i)], 0, 0);
      cairo_pattern_set_filter(cairo_get_source(c), CAIRO_FILTER_GOOD);
      cairo_paint(c);
    });
    cairo_destroy(cr);
    cairo_surface_flush(target);
  }
  for (auto* p : photos) g_object_unref(p);
  cairo_surface_destroy(target);
}
BENCHMARK(BM_BarePixbufEveryPaint)->Unit(benchmark::kMillisecond);

// Prints the medians of the repetitions and their ratios to the baseline after the usual table.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.run_name.function_name;
      times_[name].push_back(run.GetAdjustedRealTime());
      for (const auto& [counter, value] : run.counters) counters_[name + " " + counter].push_back(value);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto median = [](std::vector<double> v) { return quantile(std::move(v), 0.5); };
    auto& out = GetOutputStream();
    out << "medians of the repetitions:\n";
    for (const auto& [name, values] : counters_) out << "  " << name << ": " << median(values) << "\n";
    const double bare = median(times_["BM_BarePrescaledCards"]);
    for (const auto& [name, values] : times_) {
      out << "  " << name << " (ms): " << median(values);
      if (bare > 0) out << " (" << median(values) / bare << "x the bare prescaled drawing)";
      out << "\n";
    }
  }

 private:
  std::map<std::string, std::vector<double>> times_;
  std::map<std::string, std::vector<double>> counters_;
};

}  // namespace

int main(int argc, char** argv) {
  gtk_init(nullptr, nullptr);
  writePhotos();
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  removePhotos();
  return 0;
}
