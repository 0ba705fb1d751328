// Under a display (xvfb-run): a chart of 60 day columns by 200 room rows with 300 bars over its cells, in a
// 1280x720 window, scrolled both ways a wheel step at a time.
//   BM_StickyGridScrollFrame  scrolls by (37, 29) pixels, runs the frame (layout of what came into view) and
//                             paints what the frame asked to repaint with the GTK renderer into an image
//                             surface (target: 8 ms)
//   BM_BareCairoGridFrame     the same visible cells, lines, labels, bars and scroll bars drawn with cairo
//                             and pango alone at the same offsets on a surface of the same size: the baseline
// Run with --benchmark_repetitions=7; the closing lines give the medians and their ratio.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/paint_window.hpp"
#include "ui/layout.hpp"
#include "ui/scrollbar.hpp"
#include "ui/sticky_grid.hpp"
#include "ui/text.hpp"

namespace {

// Times one diagonal scroll step of a room chart twice, through the ui toolkit and through
// hand-written cairo. The constants, stays(), cellShade() and the two bar functions feed both
// sides, so a change to the data or shading reaches both, while the layout offsets of the cairo
// side are written out by hand and must be kept in step with chart(). On the toolkit side chart()
// becomes the content of a ChartWindow, whose frame() lays out and paints after each scroll. Both
// sides move their offsets with advance(). MedianReporter then gathers the times by function name,
// and main needs GTK started before the benchmarks run.
constexpr int kDays = 60;
constexpr int kRooms = 200;
constexpr double kDayWidth = 56;
constexpr double kRowHeight = 46;
constexpr double kHeaderHeight = 48;
constexpr double kLabelWidth = 120;
constexpr double kStepX = 37, kStepY = 29;
constexpr int kToday = 1;
const char* const kWeekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

// One bar of the chart: room and arrival are zero-based row and column indexes, and nights is the
// bar's length in columns.
struct Stay {
  int room;
  int arrival;
  int nights;
  std::string guest;
};

// 300 stays: one per room and a second in every other room.
std::vector<Stay> stays() {
  std::vector<Stay> out;
  for (int r = 0; r < kRooms; ++r) {
    out.push_back({r, (r * 7) % 50, 2 + r % 5, fmt::format("Guest {}", r)});
    // The second stay starts 9 days after the first, which lasts at most 6 nights, so bars in one
    // row never overlap. Room 14 arrives on day 48 and again on day 57 for 3 nights, which runs
    // past the last column and relies on the clamp in barTo().
    if (r % 2 == 0) out.push_back({r, (r * 7) % 50 + 9, 1 + r % 3, fmt::format("Guest {}b", r)});
  }
  return out;
}

bool weekend(int day) { return day % 7 >= 5; }
std::optional<ui::Color> cellShade(int day) {
  // Today is tested first, so its colour would win on a weekend too. An empty result means no
  // shade, and the cairo side then leaves the white background showing.
  if (day == kToday) return ui::Color::rgb(0xEFF6FF);
  if (weekend(day)) return ui::Color::rgb(0xF8FAFC);
  return std::nullopt;
}

// A stay's bar: from the middle of its arrival column to the middle of its departure column.
double barFrom(const Stay& s) { return s.arrival + 0.5; }
// The clamp keeps a late stay inside the grid: arrival 57 with 3 nights would end at 60.5 and is
// cut to 60.
double barTo(const Stay& s) { return std::min(double(kDays), s.arrival + s.nights + 0.5); }

// The node keeps pointers to both controllers, so they must outlive whatever holds it. The bars
// are built once here and moved in, so scrolling does not generate the stays again.
ui::Node chart(ui::ScrollController& rows, ui::ScrollController& days) {
  std::vector<ui::GridBar> bars;
  for (const Stay& s : stays()) {
    bars.push_back({.row = s.room, .fromColumn = barFrom(s), .toColumn = barTo(s), .label = s.guest,
                    .color = ui::Color::rgb(0x2563EB).withOpacity(0.9), .tooltip = s.guest, .onTap = [] {}});
  }
  return ui::StickyGrid{
      .columnCount = kDays, .columnWidth = kDayWidth, .rowCount = kRooms, .rowHeight = kRowHeight,
      .headerHeight = kHeaderHeight, .firstColumnWidth = kLabelWidth,
      .header = [](ui::BuildContext&, int day) -> ui::Node {
        return ui::Column{.mainAxisAlignment = ui::MainAxisAlignment::center,
                          .crossAxisAlignment = ui::CrossAxisAlignment::center,
                          .children = {ui::Text{.text = kWeekdays[day % 7], .style = {.size = 11, .color = ui::Color::rgb(0x64748B)}},
                                       ui::Text{.text = std::to_string(1 + day % 30), .style = {.size = 13, .weight = 800}}}};
      },
      .firstColumn = [](ui::BuildContext&, int room) -> ui::Node {
        return ui::Box{.padding = ui::EdgeInsets::symmetric(10, 0),
                       .child = ui::Row{.gap = 6,
                                        .children = {ui::Icon{.name = "check_circle", .size = 16, .color = ui::Color::rgb(0x16A34A)},
                                                     ui::Expanded{.child = ui::Text{.text = fmt::format("{}", 101 + room),
                                                                                    .style = {.weight = 700}, .maxLines = 1}}}}};
      },
      .corner = ui::Text{.text = ""},
      .cellColor = [](int, int day) { return cellShade(day); },
      .onCellTap = [](int, int) {},
      .bars = std::move(bars),
      .markers = {{.column = kToday + 0.5, .color = ui::Color::rgb(0x2563EB)}},
      .lineColor = ui::Color::rgb(0xE2E8F0),
      .background = ui::white,
      .verticalController = &rows,
      .horizontalController = &days};
}

// Member order matters: the controllers are declared before the window, so they exist when chart()
// takes their addresses and are destroyed only after the window that uses them.
struct ChartWindow {
  ui::ScrollController rows, days;
  bench::PaintWindow w{chart(rows, days)};

  // Runs the pending layout first, because that is what can mark areas for repainting, then paints
  // just the marked area. Taking the update area also clears it on the GDK window and hands the
  // region to the caller, hence the destroy; a null region means nothing needs painting.
  void frame() {
    if (w.engine().framePending()) w.engine().drawFrame();
    if (cairo_region_t* damage = gdk_window_get_update_area(w.gdkWindow())) {
      w.paint(damage);
      cairo_region_destroy(damage);
    }
  }
};

// The next scroll offset of one axis: a step on, back to the start past the end.
double advance(double offset, double step, double max) { return offset + step > max ? 0 : offset + step; }

// The first frame is drawn before the loop, so building the window and its opening layout stay out
// of the times and the scroll extents are read after a layout.
void BM_StickyGridScrollFrame(benchmark::State& state) {
  ChartWindow g;
  g.frame();
  // The middle of the 1280x720 window, to the right of the 120-pixel labels and below the 48-pixel
  // header, so the wheel event lands over the cells.
  const ui::Offset inside{640, 360};
  for (auto _ : state) {
    const double x = advance(g.days.offset(), kStepX, g.days.maxExtent());
    const double y = advance(g.rows.offset(), kStepY, g.rows.maxExtent());
    // Steps are positive, so a zero can only mean that an axis has wrapped. A wheel step cannot
    // express that jump, so both axes are then set directly, including the one that merely moved
    // on.
    if (x == 0 || y == 0) {
      g.days.jumpTo(x);
      g.rows.jumpTo(y);
    } else {
      g.w.engine().dispatchScroll(inside, {kStepX, kStepY});  // a wheel step both ways
    }
    g.frame();
  }
}
BENCHMARK(BM_StickyGridScrollFrame)->Unit(benchmark::kMillisecond);

// ---- the baseline ----

PangoLayout* bareText(PangoContext* context, const std::string& text, const char* font, double width = 0) {
  // The caller owns the returned layout and must unref it. The layout copies the font description,
  // so that can be freed at once. A width of 0 leaves the text at its natural width; a positive
  // one cuts it with an ellipsis.
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* description = pango_font_description_from_string(font);
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);
  pango_layout_set_text(layout, text.c_str(), -1);
  if (width > 0) {
    pango_layout_set_width(layout, int(width * PANGO_SCALE));
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
  return layout;
}

void rgb(cairo_t* cr, std::uint32_t hex, double alpha = 1) {
  cairo_set_source_rgba(cr, ((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0, alpha);
}

void rounded(cairo_t* cr, double x, double y, double w, double h, double r) {
  constexpr double pi = std::numbers::pi;
  // Caps the radius at half the shorter side, so the corner arcs cannot cross on a small shape.
  // The function only adds to the path, and the caller fills it.
  r = std::min({r, w / 2, h / 2});
  // Starts a separate outline, so cairo draws no joining line from an earlier point and several
  // shapes can share one fill, as the two thumbs do.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
  cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
  cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
  cairo_close_path(cr);
}

// Same as ours: the cells, lines, bars and sticky headers in view painted at each scroll step, texts laid out once.
void BM_BareCairoGridFrame(benchmark::State& state) {
  constexpr int width = bench::PaintWindow::width, height = bench::PaintWindow::height;
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  std::vector<PangoLayout*> weekdays, dates, labels, guests;
  for (int d = 0; d < kDays; ++d) {
    weekdays.push_back(bareText(context, kWeekdays[d % 7], "Inter 11px"));
    dates.push_back(bareText(context, std::to_string(1 + d % 30), "Inter Heavy 13px"));
  }
  for (int r = 0; r < kRooms; ++r) labels.push_back(bareText(context, fmt::format("{}", 101 + r), "Inter Bold 14px"));
  PangoLayout* icon = bareText(context, "check_circle", "Material Icons 16px");
  const std::vector<Stay> all = stays();
  // Keeps guests in the same order as all, since the paint loop uses one index for both. A 2-night
  // bar spans 112 pixels and gets 98 for its text: the bar is drawn 110 wide, which leaves 6 on
  // either side.
  for (const Stay& s : all) guests.push_back(bareText(context, s.guest, "Inter Bold 11px", (barTo(s) - barFrom(s)) * kDayWidth - 14));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  const double fullW = kLabelWidth + kDays * kDayWidth, fullH = kHeaderHeight + kRooms * kRowHeight;
  // The furthest offsets are 2200 across and 8528 down. With steps of 37 the horizontal offset
  // reaches 2183, and the next step, 2220, wraps to 0.
  const double maxX = fullW - width, maxY = fullH - height;
  const double bodyW = width - kLabelWidth, bodyH = height - kHeaderHeight;
  double ox = 0, oy = 0;
  for (auto _ : state) {
    ox = advance(ox, kStepX, maxX);
    oy = advance(oy, kStepY, maxY);
    // First and last column at least partly in view. At ox = 37 the right edge is 1197 / 56 = 21.4
    // columns in, so c1 is 22 - 1 = 21; taking the ceiling less one leaves out a column that
    // starts exactly on the edge. The rows follow the same rule.
    const int c0 = int(ox / kDayWidth), c1 = std::min(kDays - 1, int(std::ceil((ox + bodyW) / kDayWidth)) - 1);
    const int r0 = int(oy / kRowHeight), r1 = std::min(kRooms - 1, int(std::ceil((oy + bodyH) / kRowHeight)) - 1);
    const double x0 = kLabelWidth - ox, y0 = kHeaderHeight - oy;  // the window position of cell (0, 0)
    cairo_t* cr = cairo_create(surface);
    // The body: cells, lines, today's marker, then the bars.
    cairo_save(cr);
    // The clip hides the parts of cells and bars that slide under the sticky column and header.
    // Later drawing covers earlier drawing, so the order of the steps below is also the stacking
    // order.
    cairo_rectangle(cr, kLabelWidth, kHeaderHeight, bodyW, bodyH);
    cairo_clip(cr);
    rgb(cr, 0xFFFFFF);
    cairo_paint(cr);
    for (int c = c0; c <= c1; ++c) {
      if (const auto shade = cellShade(c)) {
        // All visible cells of a shaded column go into one path and are filled together.
        for (int r = r0; r <= r1; ++r) cairo_rectangle(cr, x0 + c * kDayWidth, y0 + r * kRowHeight, kDayWidth, kRowHeight);
        cairo_set_source_rgb(cr, shade->r / 255.0, shade->g / 255.0, shade->b / 255.0);
        cairo_fill(cr);
      }
    }
    // Each line takes the last pixel of its cell, and both directions share one path and one fill.
    for (int c = c0; c <= c1; ++c) cairo_rectangle(cr, x0 + (c + 1) * kDayWidth - 1, kHeaderHeight, 1, bodyH);
    for (int r = r0; r <= r1; ++r) cairo_rectangle(cr, kLabelWidth, y0 + (r + 1) * kRowHeight - 1, bodyW, 1);
    rgb(cr, 0xE2E8F0);
    cairo_fill(cr);
    cairo_rectangle(cr, x0 + (kToday + 0.5) * kDayWidth - 1, kHeaderHeight, 2, bodyH);
    rgb(cr, 0x2563EB);
    cairo_fill(cr);
    for (std::size_t i = 0; i < all.size(); ++i) {
      const Stay& s = all[i];
      // Every stay is tested on each frame, and those outside the visible rows or wholly left or
      // right of the body are skipped before any drawing.
      if (s.room < r0 || s.room > r1) continue;
      const double x = x0 + barFrom(s) * kDayWidth + 1, w = (barTo(s) - barFrom(s)) * kDayWidth - 2;
      if (x + w < kLabelWidth || x > width) continue;
      const double y = y0 + s.room * kRowHeight + 7;
      rounded(cr, x, y, w, kRowHeight - 14, 6);
      rgb(cr, 0x2563EB, 0.9);
      cairo_fill(cr);
      rgb(cr, 0xFFFFFF);
      cairo_move_to(cr, x + 6, y + 9);
      pango_cairo_show_layout(cr, guests[i]);
    }
    cairo_restore(cr);
    // The first column.
    cairo_save(cr);
    cairo_rectangle(cr, 0, kHeaderHeight, kLabelWidth, bodyH);
    cairo_clip(cr);
    rgb(cr, 0xFFFFFF);
    cairo_paint(cr);
    for (int r = r0; r <= r1; ++r) cairo_rectangle(cr, 0, y0 + (r + 1) * kRowHeight - 1, kLabelWidth, 1);
    cairo_rectangle(cr, kLabelWidth - 1, kHeaderHeight, 1, bodyH);
    rgb(cr, 0xE2E8F0);
    cairo_fill(cr);
    for (int r = r0; r <= r1; ++r) {
      rgb(cr, 0x16A34A);
      cairo_move_to(cr, 10, y0 + r * kRowHeight + 15);
      pango_cairo_show_layout(cr, icon);
      rgb(cr, 0x0F172A);
      cairo_move_to(cr, 32, y0 + r * kRowHeight + 14);
      pango_cairo_show_layout(cr, labels[std::size_t(r)]);
    }
    // Lifts the clip before the header is drawn; a further clip could only shrink the current one.
    cairo_restore(cr);
    // The header row and the corner.
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, width, kHeaderHeight);
    cairo_clip(cr);
    rgb(cr, 0xFFFFFF);
    cairo_paint(cr);
    for (int c = c0; c <= c1; ++c) cairo_rectangle(cr, x0 + (c + 1) * kDayWidth - 1, 0, 1, kHeaderHeight);
    cairo_rectangle(cr, 0, kHeaderHeight - 1, width, 1);
    cairo_rectangle(cr, kLabelWidth - 1, 0, 1, kHeaderHeight);
    rgb(cr, 0xE2E8F0);
    cairo_fill(cr);
    cairo_rectangle(cr, kLabelWidth, 0, bodyW, kHeaderHeight);
    // Narrows the header clip to the part right of the corner, so the texts of a half-hidden first
    // column do not run into it. The lines above need no such clip: the first visible column's
    // right edge never falls left of the corner.
    cairo_clip(cr);
    for (int c = c0; c <= c1; ++c) {
      const double x = x0 + c * kDayWidth + kDayWidth / 2;
      rgb(cr, 0x64748B);
      // Fixed offsets from the column's middle stand in for measuring and centring each text.
      cairo_move_to(cr, x - 10, 7);
      pango_cairo_show_layout(cr, weekdays[std::size_t(c)]);
      rgb(cr, 0x0F172A);
      cairo_move_to(cr, x - 8, 23);
      pango_cairo_show_layout(cr, dates[std::size_t(c)]);
    }
    cairo_restore(cr);
    // The two scroll bars' thumbs.
    const ui::ScrollThumb down = ui::scrollThumb(oy, maxY, height, height - 4);
    // The last argument is 4 less than the window's side and the thumb is drawn 2 further along,
    // which leaves a 2-pixel gap at both ends.
    const ui::ScrollThumb across = ui::scrollThumb(ox, maxX, width, width - 4);
    rgb(cr, 0x0F172A, 0.35);
    rounded(cr, width - 10, 2 + down.start, 8, down.length, 4);
    rounded(cr, 2 + across.start, height - 10, across.length, 8, 4);
    cairo_fill(cr);
    cairo_destroy(cr);
    // Completes any drawing still pending on the surface inside the timed loop.
    cairo_surface_flush(surface);
  }
  cairo_surface_destroy(surface);
  for (auto* l : weekdays) g_object_unref(l);
  for (auto* l : dates) g_object_unref(l);
  for (auto* l : labels) g_object_unref(l);
  for (auto* l : guests) g_object_unref(l);
  g_object_unref(icon);
  g_object_unref(context);
}
BENCHMARK(BM_BareCairoGridFrame)->Unit(benchmark::kMillisecond);

// Prints the medians of the repetitions and their ratio after the usual table.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // Single repetitions are kept for Finalize() to take the median itself. Times are in the
      // unit each benchmark was registered with, milliseconds for both, as the closing line says.
      if (run.run_type == Run::RT_Iteration) times_[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
      // With --benchmark_report_aggregates_only only the aggregates come.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    auto median = [&](const std::string& name) {
      // The library's own median is preferred when it was reported. Otherwise a copy of the times
      // is sorted: 5, 7, 8 and 10 give 7.5, and an odd count gives the middle one. A benchmark
      // that did not run gives 0.
      if (const auto found = medians_.find(name); found != medians_.end()) return found->second;
      std::vector<double> t = times_[name];
      if (t.empty()) return 0.0;
      std::sort(t.begin(), t.end());
      return t.size() % 2 ? t[t.size() / 2] : (t[t.size() / 2 - 1] + t[t.size() / 2]) / 2;
    };
    const double frame = median("BM_StickyGridScrollFrame"), bare = median("BM_BareCairoGridFrame");
    // With no baseline time, as when a filter leaves it out, the ratio is printed as 0.00 instead
    // of dividing by zero.
    GetOutputStream() << fmt::format("medians (ms): scroll frame {:.3f}, bare cairo {:.3f}, ratio {:.2f}x\n", frame, bare,
                                     bare > 0 ? frame / bare : 0.0);
  }

 private:
  std::map<std::string, std::vector<double>> times_;
  std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  // GTK must be started before a benchmark creates its window, and it ends the program if no
  // display can be opened. It is given no arguments, so the command line is left to the benchmark
  // library.
  gtk_init(nullptr, nullptr);
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
