// The page kit's hot paths, each beside the bare toolkit doing the same work, on the headless tester
// (the real element tree, layout and text measurement; canvases painted into a recording painter):
//   BM_TableFirstFrame / BM_BareTableFirstFrame    200 rows x 12 columns in the kit's table frame (card,
//                                                  two-way scroll, always-visible bars) vs a bare DataTable
//                                                  in a two-way Scroll; target 100 ms
//   BM_TableScrollFrame / BM_BareTableScrollFrame  one wheel step down and its frame; target 16 ms
//   BM_BarHover / BM_BareBarRepaint                90 periods x 3 stacked series: the pointer moves to
//                                                  another group (state, rebuild, frame, paint with the
//                                                  tooltip) vs the bare bar chart painted again; 16 ms
//   BM_LineHover / BM_BareLineRepaint              365 points, the same; 16 ms
//   BM_GridRelayout / BM_BareGridRelayout          12 stat cards relaid out after a window resize vs a
//                                                  bare wrap of 12 boxes of the same sizes; 16 ms
// Run with --benchmark_repetitions=7 --benchmark_report_aggregates_only=true and compare the medians.

#include <benchmark/benchmark.h>

#include <cmath>

#include <fmt/format.h>

#include "core/components/standard_page.hpp"
#include "core/components/table_card.hpp"
#include "core/components/trend_charts.hpp"
#include "testing/recording_painter.hpp"
#include "testing/tester.hpp"
#include "ui/charts.hpp"

namespace find = ui::testing::find;

namespace {

constexpr int rows = 200;
constexpr int columns = 12;

std::vector<ui::DataColumn> tableColumns() {
  std::vector<ui::DataColumn> out;
  for (int c = 0; c < columns; ++c) out.push_back({.label = fmt::format("COLUMN {}", c), .width = 120, .numeric = c > 8});
  return out;
}

ui::Node cell(int r, int c) { return ui::Text{.text = fmt::format("r{} c{}", r, c), .maxLines = 1}; }

ui::Node kitTable() {
  std::vector<AppDetailRow> detail;
  for (int r = 0; r < rows; ++r) {
    ui::Nodes cells;
    for (int c = 0; c < columns; ++c) cells.push_back(cell(r, c));
    detail.push_back(appDetailRow(std::move(cells), [] {}));
  }
  return TableCard{.child = AppDataTableScroll{.table = detailRowsTable(tableColumns(), std::move(detail)), .minTableWidth = 1440}};
}

ui::Node bareTable(ui::ScrollController& rowsController, ui::ScrollController& sideways) {
  return ui::Scroll{.axes = ui::ScrollAxes::horizontal,
                    .controller = &sideways,
                    .child = ui::SizedBox{.width = 1440, .height = 720,
                                          .child = ui::DataTable{.columns = tableColumns(), .rowCount = rows,
                                                                 .cells = [](int r, int c) { return cell(r, c); },
                                                                 .onRowTap = [](int) {}, .controller = &rowsController}}};
}

void BM_TableFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    ui::testing::Tester t({1280, 720});
    t.pumpView(kitTable());
    benchmark::DoNotOptimize(t.engine().frameCount());
  }
}
BENCHMARK(BM_TableFirstFrame)->Unit(benchmark::kMillisecond);

// Same as ours: the same 200 rows by 12 columns in a plain table in a two-way scroll, built, laid out and painted once.
void BM_BareTableFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    ui::ScrollController a, b;
    ui::testing::Tester t({1280, 720});
    t.pumpView(bareTable(a, b));
    benchmark::DoNotOptimize(t.engine().frameCount());
  }
}
BENCHMARK(BM_BareTableFirstFrame)->Unit(benchmark::kMillisecond);

// Wheel steps down to the end and back up again, one frame each.
void scrollFrames(benchmark::State& state, ui::testing::Tester& t, const ui::testing::Finder& target) {
  int step = 0;
  for (auto _ : state) {
    const double dy = (step++ / 150) % 2 == 0 ? 60 : -60;
    t.scroll(target, {0, dy});
    t.pump();
  }
}

void BM_TableScrollFrame(benchmark::State& state) {
  ui::testing::Tester t({1280, 720});
  t.pumpView(kitTable());
  t.pumpAndSettle();
  scrollFrames(state, t, find::text("r1 c1"));
}
BENCHMARK(BM_TableScrollFrame)->Unit(benchmark::kMicrosecond);

// Same as ours: the same plain table moved by the same wheel steps, one frame each.
void BM_BareTableScrollFrame(benchmark::State& state) {
  ui::ScrollController a, b;
  ui::testing::Tester t({1280, 720});
  t.pumpView(bareTable(a, b));
  t.pumpAndSettle();
  scrollFrames(state, t, find::text("r1 c1"));
}
BENCHMARK(BM_BareTableScrollFrame)->Unit(benchmark::kMicrosecond);

std::vector<std::vector<double>> periodSeries(int series, int periods) {
  std::vector<std::vector<double>> out(static_cast<std::size_t>(series), std::vector<double>(static_cast<std::size_t>(periods)));
  for (int s = 0; s < series; ++s) {
    for (int p = 0; p < periods; ++p) out[std::size_t(s)][std::size_t(p)] = 1000 + 700 * std::sin(p * 0.3 + s);
  }
  return out;
}

void BM_BarHover(benchmark::State& state) {
  const auto series = periodSeries(3, 90);
  ui::testing::Tester t({1280, 720});
  t.pumpView(PeriodBarChart{.labels = std::vector<std::string>(90, "9"), .tooltipTitles = std::vector<std::string>(90, "Mon 9 Mar"),
                            .series = series, .seriesNames = {"Cash", "Card", "Credit"}, .height = 320});
  t.pumpAndSettle();
  int period = 0;
  for (auto _ : state) {
    t.hover(find::key(fmt::format("period-{}", period++ % 90)));
    t.pump();
    auto drawing = ui::testing::recordCanvas(t, find::type<ui::Canvas>());
    benchmark::DoNotOptimize(drawing.ops().size());
  }
}
BENCHMARK(BM_BarHover)->Unit(benchmark::kMicrosecond);

// Same as ours: the same 90 periods of three stacked series painted again (the hover state and tooltip are ours alone).
void BM_BareBarRepaint(benchmark::State& state) {
  const auto values = periodSeries(3, 90);
  std::vector<ui::ChartSeries> series;
  for (int s = 0; s < 3; ++s) series.push_back({.label = "s", .color = ui::Color::rgb(0x2A78D6), .values = values[std::size_t(s)]});
  ui::testing::Tester t({1280, 720});
  t.pumpView(ui::BarChart{.categories = std::vector<std::string>(90, "9"), .series = series, .stacked = true, .height = 320});
  t.pumpAndSettle();
  for (auto _ : state) {
    auto drawing = ui::testing::recordCanvas(t, find::type<ui::Canvas>());
    benchmark::DoNotOptimize(drawing.ops().size());
  }
}
BENCHMARK(BM_BareBarRepaint)->Unit(benchmark::kMicrosecond);

void BM_LineHover(benchmark::State& state) {
  const auto values = periodSeries(1, 365)[0];
  std::vector<double> rates;
  for (double v : values) rates.push_back(v / 20);
  ui::testing::Tester t({1280, 720});
  t.pumpView(RateLineChart{.labels = std::vector<std::string>(365, ""), .tooltipTitles = std::vector<std::string>(365, "Mon 9 Mar"),
                           .values = rates, .formatValue = [](double v) { return fmt::format("{:.0f}%", v); }});
  t.pumpAndSettle();
  int point = 0;
  for (auto _ : state) {
    t.hover(find::key(fmt::format("point-{}", (point += 7) % 365)));
    t.pump();
    auto drawing = ui::testing::recordCanvas(t, find::type<ui::Canvas>());
    benchmark::DoNotOptimize(drawing.ops().size());
  }
}
BENCHMARK(BM_LineHover)->Unit(benchmark::kMicrosecond);

// Same as ours: the same 365 points as a filled line painted again (the hover state and tooltip are ours alone).
void BM_BareLineRepaint(benchmark::State& state) {
  const auto values = periodSeries(1, 365)[0];
  std::vector<double> rates;
  for (double v : values) rates.push_back(v / 20);
  ui::testing::Tester t({1280, 720});
  t.pumpView(ui::LineChart{.categories = std::vector<std::string>(365, ""),
                           .series = {{.label = "rate", .color = ui::Color::rgb(0x2A78D6), .values = rates}},
                           .area = true, .height = 180, .maxValue = 100});
  t.pumpAndSettle();
  for (auto _ : state) {
    auto drawing = ui::testing::recordCanvas(t, find::type<ui::Canvas>());
    benchmark::DoNotOptimize(drawing.ops().size());
  }
}
BENCHMARK(BM_BareLineRepaint)->Unit(benchmark::kMicrosecond);

void BM_GridRelayout(benchmark::State& state) {
  std::vector<TavrinStatCard> cards;
  for (int i = 0; i < 12; ++i) {
    cards.push_back({.label = fmt::format("Figure {}", i), .value = fmt::format("MK {},000", i + 1), .icon = "payments",
                     .caption = i % 2 ? "up 4% on last week" : ""});
  }
  ui::testing::Tester t({1280, 900});
  t.pumpView(TavrinStatsGrid{.cards = cards});
  t.pumpAndSettle();
  int i = 0;
  for (auto _ : state) {
    t.setWindowSize({i++ % 2 ? 1280.0 : 1100.0, 900});
    t.pump();
  }
}
BENCHMARK(BM_GridRelayout)->Unit(benchmark::kMicrosecond);

// Same as ours: 12 boxes of the cards' sizes in a wrap, four or three a row, laid out again after the same resize.
void BM_BareGridRelayout(benchmark::State& state) {
  ui::testing::Tester t({1280, 900});
  t.pumpView(ui::LayoutBuilder{.builder = [](ui::BuildContext&, const ui::Constraints& c) -> ui::Node {
    const int n = c.maxWidth >= 1100 ? 4 : 3;
    const double w = (c.maxWidth - (n - 1) * 12) / n;
    ui::Nodes boxes;
    for (int i = 0; i < 12; ++i) {
      boxes.push_back(ui::Box{.width = w, .height = 158, .color = ui::white, .border = {ui::Color::rgb(0xE2E8F0), 1},
                              .child = ui::Text{.text = fmt::format("MK {},000", i + 1)}});
    }
    return ui::Wrap{.spacing = 12, .runSpacing = 12, .children = std::move(boxes)};
  }});
  t.pumpAndSettle();
  int i = 0;
  for (auto _ : state) {
    t.setWindowSize({i++ % 2 ? 1280.0 : 1100.0, 900});
    t.pump();
  }
}
BENCHMARK(BM_BareGridRelayout)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
