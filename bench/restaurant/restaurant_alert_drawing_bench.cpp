// Alert sounds and floor drawings, each beside the bare library doing the same work in the same repetitions:
//   BM_StoredSoundFirst   a 700 KB stored sound text decoded on its first play (target 30 ms); beside it bare
//                         GLib Base64 decoding the same text
//   BM_StoredSoundCached  the same text served again from the decoded-sound cache
//   BM_ThemeSwitch        200 table drawings made again after a switch of theme (target one 16 ms frame);
//                         beside it the same 200 outlines built as bare toolkit paths
// Run by hand:
//
//   build-bench/bench/restaurant_alert_drawing_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <glib.h>

#include <chrono>
#include <string>

#include "core/widgets/tones.hpp"
#include "screens/verticals/restaurant/floor_drawing.hpp"
#include "screens/verticals/restaurant/shared/restaurant_alerts.hpp"

namespace {

// "audio/mpeg;" and the Base64 of 512 KiB (about 700 KB of text).
const std::string& storedSound() {
  static const std::string text = [] {
    std::string bytes(512 * 1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) & 0xFF);
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out = std::string("audio/mpeg;") + encoded;
    g_free(encoded);
    return out;
  }();
  return text;
}

double bareDecodeMs() {
  const auto start = std::chrono::steady_clock::now();
  gsize length = 0;
  guchar* bytes = g_base64_decode(storedSound().c_str() + 11, &length);
  benchmark::DoNotOptimize(bytes);
  g_free(bytes);
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Plays of the stored sound through the cache: decoded afresh each time (`first`) or served from it.
void timeSoundPlays(benchmark::State& state, bool first) {
  RestaurantSoundCache::instance().clear();
  RestaurantSoundCache::instance().source("1-front", storedSound(), RestaurantAlertChannel::front);
  double ours = 0, bare = 0;
  for (auto _ : state) {
    if (first) RestaurantSoundCache::instance().clear();
    const auto start = std::chrono::steady_clock::now();
    auto source = RestaurantSoundCache::instance().source("1-front", storedSound(), RestaurantAlertChannel::front);
    benchmark::DoNotOptimize(source);
    ours = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    bare = bareDecodeMs();
    state.SetIterationTime(ours / 1000);
  }
  state.counters["ui_ms"] = ours;
  state.counters["bare_ms"] = bare;
  state.counters["ratio"] = bare > 0 ? ours / bare : 0;
}

void BM_StoredSoundFirst(benchmark::State& state) { timeSoundPlays(state, true); }
BENCHMARK(BM_StoredSoundFirst)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StoredSoundCached(benchmark::State& state) { timeSoundPlays(state, false); }
BENCHMARK(BM_StoredSoundCached)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ThemeSwitch(benchmark::State& state) {
  std::vector<FloorDrawingCache<FloorTablePainter>> caches(200);
  std::vector<FloorTablePainter> painters;
  for (int i = 0; i < 200; ++i) {
    const int seats = 1 + i % 16;
    painters.push_back({.seats = seats, .rectangular = seats > 6, .color = i % 2 ? tones::kGreen : tones::kRed, .occupied = i % 2 == 0});
  }
  const ui::Size cell{120, 100};
  for (std::size_t i = 0; i < caches.size(); ++i) caches[i].shapesFor(painters[i], cell);
  bool dark = false;
  double ours = 0, bare = 0;
  for (auto _ : state) {
    dark = !dark;
    auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < caches.size(); ++i) {
      painters[i].dark = dark;
      benchmark::DoNotOptimize(caches[i].shapesFor(painters[i], cell));
    }
    ours = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    for (const FloorTablePainter& painter : painters) {
      std::vector<ui::Path> paths;
      for (const FloorChair& chair : painter.chairs(cell)) {
        ui::Path seat;
        seat.addRoundedRect({chair.center.x - 6.5, chair.center.y - 4.5, 13, 9}, ui::BorderRadius::all(4));
        benchmark::DoNotOptimize(seat.flatten(0.25));  // as a turned chair is outlined
        paths.push_back(std::move(seat));
      }
      ui::Path top;
      top.addCircle({60, 50}, 35);
      paths.push_back(top);
      paths.push_back(top);
      benchmark::DoNotOptimize(paths);
    }
    bare = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(ours / 1000);
  }
  state.counters["ui_ms"] = ours;
  state.counters["bare_ms"] = bare;
  state.counters["ratio"] = bare > 0 ? ours / bare : 0;
}
BENCHMARK(BM_ThemeSwitch)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
