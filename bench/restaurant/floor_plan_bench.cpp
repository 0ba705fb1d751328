// The floor plan's hot paths, each beside the bare work in the same repetitions:
//   BM_LayoutRoomOf200Tables   `layoutRoom` of 200 tables on 12 columns (half with stored places, a tenth of
//        them clashing) vs a bare std::unordered_set marking the same cells and scanning for the free ones;
//        target 2 ms
//   BM_HoverWhileDragging      one frame of a table dragged across the cells of a 200-table room while
//        arranging (drag image, lit cell) at 1920x1080 vs a bare page of one drag source over 200 drop
//        targets; target 16 ms a frame
// Each reports `median_ms`, `bare_ms` and `ratio` (medians). Run by hand:
//
//   build-bench/bench/floor_plan_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <any>
#include <string>
#include <unordered_set>
#include <vector>

#include "harness/loop_timing.hpp"
#include "harness/signed_in_auth.hpp"
#include "providers/modules/restaurant_floor_providers.hpp"
#include "providers/modules/restaurant_reservations_provider.hpp"
#include "providers/modules/restaurant_setup_providers.hpp"
#include "screens/verticals/restaurant/floor_layout.hpp"
#include "screens/verticals/restaurant/floor_plan_screen.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"
#include "ui/drag.hpp"
#include "ui/ui.hpp"

namespace {

namespace find = ui::testing::find;

constexpr int kTables = 200;
constexpr int kLayoutRuns = 200;
constexpr int kHoverFrames = 60;

std::vector<DiningTable> floorTables() {
  std::vector<DiningTable> tables;
  for (int i = 1; i <= kTables; ++i) {
    DiningTable table;
    table.id = i;
    table.number = std::to_string(i);
    table.capacity = i % 5 == 0 ? 8 : 4;
    if (i % 2 == 0) {
      // Every tenth stored place clashes with the one before it.
      const int slot = i % 10 == 0 ? i - 2 : i;
      table.layoutCol = slot % 12;
      table.layoutRow = slot / 12;
    }
    tables.push_back(std::move(table));
  }
  return tables;
}

std::int64_t packed(std::int64_t col, std::int64_t row) { return row * 64 + col; }

// The same marking and scanning with nothing but the standard set.
std::size_t bareLayout(const std::vector<DiningTable>& tables) {
  std::unordered_set<std::int64_t> taken;
  std::vector<const DiningTable*> rest;
  auto free = [&](std::int64_t col, std::int64_t row, int width) {
    for (int k = 0; k < width; ++k) {
      if (taken.contains(packed(col + k, row))) return false;
    }
    return true;
  };
  for (const DiningTable& table : tables) {
    const int width = table.capacity > 6 ? 2 : 1;
    if (!table.layoutCol || !table.layoutRow || !free(*table.layoutCol, *table.layoutRow, width)) {
      rest.push_back(&table);
      continue;
    }
    for (int k = 0; k < width; ++k) taken.insert(packed(*table.layoutCol + k, *table.layoutRow));
  }
  for (const DiningTable* table : rest) {
    const int width = table->capacity > 6 ? 2 : 1;
    for (std::int64_t row = 0;; ++row) {
      bool placed = false;
      for (std::int64_t col = 0; col <= 12 - width && !placed; ++col) {
        if (!free(col, row, width)) continue;
        for (int k = 0; k < width; ++k) taken.insert(packed(col + k, row));
        placed = true;
      }
      if (placed) break;
    }
  }
  return taken.size();
}

void BM_LayoutRoomOf200Tables(benchmark::State& state) {
  const std::vector<DiningTable> tables = floorTables();
  bench::LoopFigures figures;
  std::size_t sink = 0;
  for (int i = 0; i < kLayoutRuns; ++i) bench::timed(figures.bare, nullptr, [&] { sink += bareLayout(tables); });
  for (auto _ : state) {
    bench::timed(figures.ours, nullptr, [&] { sink += layoutRoom(tables, 12).size(); });
  }
  benchmark::DoNotOptimize(sink);
  figures.report(state);
}
BENCHMARK(BM_LayoutRoomOf200Tables)->Unit(benchmark::kMillisecond)->Iterations(kLayoutRuns);

// The bare page: one drag source above 200 drop targets that light up under it.
class BareDragPage final : public ui::StatefulView {
 public:
  ui::Node build(ui::BuildContext&) override {
    ui::Nodes cells;
    for (int i = 0; i < kTables; ++i) {
      cells.push_back(ui::DropTarget{.key = ui::Key("bare-cell-" + std::to_string(i)),
                                     .builder = [](ui::BuildContext&, bool hovered) -> ui::Node {
                                       return ui::Box{.width = 140, .height = 120, .color = hovered ? ui::Color::rgb(0xDBEAFE) : ui::Color{},
                                                      .border = {ui::Color::rgb(0x94A3B8), 1}};
                                     }});
    }
    // The key goes on a box around the source, as the floor's tables have it: a draggable's key is also
    // its view's, which a finder then meets twice.
    return ui::Column{.children = {ui::Box{.key = "bare-source",
                                           .child = ui::Draggable{.data = std::int64_t{1},
                                                                  .feedback = ui::Box{.width = 140, .height = 120, .opacity = 0.9,
                                                                                      .child = ui::Text{.text = "1"}},
                                                                  .child = ui::Box{.width = 140, .height = 120,
                                                                                   .child = ui::Text{.text = "1"}}}},
                                   ui::Expanded{.child = ui::Scroll{.child = ui::Wrap{.spacing = 6, .runSpacing = 6,
                                                                                      .children = std::move(cells)}}}}};
  }
};

// Presses on `from` and moves past the drag slop, then returns where the pointer stands.
ui::Offset startDrag(ui::testing::Tester& t, ui::Offset from) {
  t.engine().dispatchPointer({.kind = ui::PointerKind::down, .position = from});
  const ui::Offset moved{from.x + 20, from.y + 20};
  t.engine().dispatchPointer({.kind = ui::PointerKind::move, .position = moved});
  t.pump();
  return moved;
}

void hoverFrames(ui::testing::Tester& t, std::vector<double>& into, const std::vector<ui::Offset>& stops) {
  for (int i = 0; i < kHoverFrames; ++i) {
    bench::timed(into, nullptr, [&] {
      t.engine().dispatchPointer({.kind = ui::PointerKind::move, .position = stops[static_cast<std::size_t>(i) % stops.size()]});
      t.pump();
    });
  }
}

void BM_HoverWhileDragging(benchmark::State& state) {
  ui::testing::Tester t({1920, 1080});
  bench::LoopFigures figures;
  t.pumpView(ui::view<BareDragPage>());
  t.pump();
  std::vector<ui::Offset> bareStops;
  for (int i = 0; i < 24; ++i) bareStops.push_back(t.rectOf(find::key("bare-cell-" + std::to_string(i))).center());
  startDrag(t, t.rectOf(find::key("bare-source")).center());
  hoverFrames(t, figures.bare, bareStops);
  t.engine().dispatchPointer({.kind = ui::PointerKind::up, .position = bareStops.back()});
  t.pump();

  std::vector<DiningTable> tables = floorTables();
  for (DiningTable& table : tables) table.section = "Hall";
  const std::vector<state::Override> overrides{
      authProvider.overrideWith(bench::signedInAuth({"change_diningtable"})),
      restaurantTablesProvider.overrideWith([tables](state::Ref) -> async::Task<std::vector<DiningTable>> { co_return tables; }),
      restaurantReservationsProvider.overrideWith([](state::Ref) -> async::Task<std::vector<TableReservation>> { co_return std::vector<TableReservation>{}; }),
      diningAreasProvider.overrideWith([](state::Ref) -> async::Task<std::vector<NamedPlace>> { co_return std::vector<NamedPlace>{}; })};
  t.pumpView(ui::providerScope(ui::view<FloorPlanScreen>(FloorPlanScreenProps{}), overrides));
  t.pump(std::chrono::milliseconds(50));
  if (!t.exists(find::key("floor-arrange"))) {
    state.SkipWithError("the floor did not show");
    return;
  }
  t.tap(find::key("floor-arrange"));
  t.pump();
  std::vector<ui::Offset> stops;
  for (int i = 0; i < 24; ++i) {
    const auto cell = find::key("floor-cell-Hall-" + std::to_string(i % 12) + "-" + std::to_string(i / 12));
    if (!t.exists(cell)) break;
    stops.push_back(t.rectOf(cell).center());
  }
  if (stops.empty()) {
    state.SkipWithError("no cells to hover");
    return;
  }
  startDrag(t, t.rectOf(find::key("floor-table-1")).center());
  for (auto _ : state) hoverFrames(t, figures.ours, stops);
  // Let go outside any cell: nothing is sent.
  t.engine().dispatchPointer({.kind = ui::PointerKind::cancel, .position = stops.back()});
  t.pump();
  figures.report(state);
  t.pumpView(ui::SizedBox{});
  t.pump();
}
BENCHMARK(BM_HoverWhileDragging)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
