// The reservations chart and the rooms page on the headless tester, each beside the bare work:
//   BM_ChartFirstLayout / BM_BareGridFirstLayout   a calendar of 300 rooms in 6 types by 14 nights with 600 stays
//        turned into the chart's rows and bars, built, laid out and painted once, vs the bare toolkit's two-way
//        grid of 300 rows with 600 bars made beforehand; target 100 ms
//   BM_ChartScrollFrame / BM_BareGridScrollFrame   the same chart scrolled by 29 pixels and the frame run (only
//        the rows that come into view are built), vs the bare grid; target 16 ms
//   BM_OfflineStatusToTile                         a room set to "dirty" (or back) with the network gone, from the
//        call to its tile among 300 showing the new status: the outbox write and the local copy on workers, the
//        rooms read again and redrawn, `ui_ms` the UI thread's CPU time; beside bare nlohmann-json writing the
//        same document and outbox record; target 20 ms
// Run by hand:
//
//   build-bench/bench/rooms_chart_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "data/services/api_read_cache.hpp"
#include "data/services/offline_docs.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/offline_writes.hpp"
#include "data/services/storage_service.hpp"
#include "harness/first_frame.hpp"
#include "harness/loop_timing.hpp"
#include "harness/run_folder.hpp"
#include "harness/scripted_services.hpp"
#include "providers/modules/hospitality_providers.hpp"
#include "screens/verticals/hospitality/screens/reservations_chart_screen.hpp"
#include "screens/verticals/hospitality/screens/rooms_screen.hpp"
#include "testing/tester.hpp"
#include "ui/sticky_grid.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using namespace std::chrono;

constexpr int kRooms = 300;
constexpr Date kStart = 2026y / March / 2;

Date benchDay(int fromStart) { return Date(sys_days(kStart) + days(fromStart)); }

// 300 rooms, 50 of each of six types; two stays a room, one of them now and then without a room.
ReservationCalendar busyCalendar() {
  static const char* const types[] = {"Standard", "Deluxe", "Twin", "Family", "Suite", "Penthouse"};
  ReservationCalendar calendar{.start = kStart, .days = 14};
  for (int r = 0; r < kRooms; ++r) {
    calendar.rooms.push_back({.id = 1000 + r, .number = std::to_string(101 + r), .roomType = 1 + r / 50, .roomTypeName = types[r / 50],
                              .status = r % 17 == 0 ? "out_of_order" : r % 3 == 0 ? "dirty" : "clean"});
    const int first = (r * 5) % 11 - 3;
    calendar.stays.push_back({.id = 2 * r, .number = fmt::format("BK-{}", 2 * r), .guestName = fmt::format("Guest {}", 2 * r),
                              .status = "checked_in", .room = 1000 + r, .roomType = 1 + r / 50, .arrivalDate = benchDay(first),
                              .departureDate = benchDay(first + 2 + r % 4)});
    calendar.stays.push_back({.id = 2 * r + 1, .number = fmt::format("BK-{}", 2 * r + 1), .guestName = fmt::format("Guest {}", 2 * r + 1),
                              .status = "confirmed", .room = r % 25 == 0 ? std::nullopt : std::optional<std::int64_t>(1000 + r),
                              .roomType = 1 + r / 50, .arrivalDate = benchDay(first + 6), .departureDate = benchDay(first + 8 + r % 3)});
  }
  return calendar;
}

ui::Node chartOf(const ReservationCalendar& calendar) {
  return ui::SizedBox{.width = 1240, .height = 660,
                      .child = ReservationsChart{.rows = std::make_shared<const std::vector<ChartRow>>(chartRows(calendar)),
                                                 .start = calendar.start, .days = int(calendar.days), .mayBook = true,
                                                 .today = benchDay(1), .open = [](std::string) {}}};
}

// The bare toolkit's grid of the same size: labels, headers and 600 bars made before it is timed.
struct BareGrid {
  std::vector<std::string> labels;
  std::vector<ui::GridBar> bars;
  BareGrid() {
    for (int r = 0; r < kRooms; ++r) {
      labels.push_back(std::to_string(101 + r));
      const int first = (r * 5) % 11 - 3;
      bars.push_back({.row = r, .fromColumn = std::max(0.0, first + 0.5), .toColumn = first + 2.5 + r % 4, .label = "Guest"});
      bars.push_back({.row = r, .fromColumn = first + 6.5, .toColumn = std::min(14.0, first + 8.5 + r % 3), .label = "Guest"});
    }
  }
  ui::Node node() const {
    const auto* self = this;
    return ui::SizedBox{.width = 1240, .height = 660,
                        .child = ui::StickyGrid{.columnCount = 14, .columnWidth = 80, .rowCount = kRooms, .rowHeight = 46,
                                                .firstColumnWidth = 120,
                                                .header = [](ui::BuildContext&, int day) -> ui::Node { return ui::Text{.text = std::to_string(day + 1)}; },
                                                .firstColumn = [self](ui::BuildContext&, int row) -> ui::Node {
                                                  return ui::Text{.text = self->labels[std::size_t(row)]};
                                                },
                                                .bars = bars}};
  }
};

void BM_ChartFirstLayout(benchmark::State& state) {
  const ReservationCalendar calendar = busyCalendar();
  bench::timeBareFirstFrame(state, [&] { return chartOf(calendar); });
}
BENCHMARK(BM_ChartFirstLayout)->Unit(benchmark::kMillisecond);

// Same as ours: a grid of the same rooms by days built, laid out and painted once at 1280x720, from blank.
void BM_BareGridFirstLayout(benchmark::State& state) {
  const BareGrid grid;
  bench::timeBareFirstFrame(state, [&] { return grid.node(); });
}
BENCHMARK(BM_BareGridFirstLayout)->Unit(benchmark::kMillisecond);

// Scrolls the grid down 29 pixels a frame, back to the top past the end.
void timeScrollFrames(benchmark::State& state, ui::Node node, const std::string& shown) {
  ui::testing::Tester t({1280, 720});
  t.pumpView(std::move(node));
  t.pump();
  if (!t.exists(find::text(shown))) {
    state.SkipWithError("the grid did not show its first row");
    return;
  }
  int step = 0;
  for (auto _ : state) {
    const bool back = ++step % 400 == 0;
    t.scroll(find::type<ui::StickyGrid>(), {0, back ? -400.0 * 29 : 29.0});
    t.pump();
  }
}

void BM_ChartScrollFrame(benchmark::State& state) { timeScrollFrames(state, chartOf(busyCalendar()), "STANDARD"); }
BENCHMARK(BM_ChartScrollFrame)->Unit(benchmark::kMillisecond);

// Same as ours: the same grid scrolled by the same steps, each frame laid out and painted.
void BM_BareGridScrollFrame(benchmark::State& state) {
  const BareGrid grid;
  timeScrollFrames(state, grid.node(), "101");
}
BENCHMARK(BM_BareGridScrollFrame)->Unit(benchmark::kMillisecond);

json benchRooms() {
  json rooms = json::array();
  for (int r = 0; r < kRooms; ++r) {
    json room{{"id", 1000 + r}, {"number", std::to_string(101 + r)}, {"room_type", 1 + r / 50}, {"room_type_name", "Deluxe"},
              {"floor", std::to_string(1 + r / 30)}, {"status", "clean"}};
    if (r % 2 == 0) room["occupant"] = {{"stay", r}, {"guest_name", fmt::format("Guest {}", r)}, {"departure_date", "2026-03-09"}};
    rooms.push_back(std::move(room));
  }
  return rooms;
}

// One tester (one loop) for the whole run: a second tester would take the loop the screen's tasks resume on.
void BM_OfflineStatusToTile(benchmark::State& state) {
  ui::testing::Tester t({1280, 720});
  auto& loop = t.loop();
  auto http = std::make_shared<net::FakeTransport>();
  bench::startScriptedServices(loop, http, bench::runFolder("rooms_status"));
  OfflineStoreService::reset();
  OfflineDocs::reset();
  OfflineWrites::Operations operations = OfflineWrites::sharedOperations();
  operations.triggerSync = [] {};  // no sync service here
  OfflineWrites::reset(operations);
  const json rooms = benchRooms();
  http->on(net::Method::get, "/api/verticals/hospitality/rooms/").reply(200, rooms);
  t.pumpView(ui::providerScope(ui::view<RoomsScreen>()));
  t.pumpUntil([&] { return t.exists(find::key("room-tile-status-101")); }, milliseconds(1));
  loop.await(ApiReadCache::instance().whenSaved());
  loop.await(ConnectivityService::instance().setManualOfflineMode(true));
  if (!t.exists(find::key("room-tile-status-101"))) {
    state.SkipWithError("the rooms did not load");
    return;
  }
  const RoomInfo room = RoomInfo::fromJson(rooms[0]);
  bench::LoopFigures figures;
  int n = 0;
  for (auto _ : state) {
    const bool dirty = ++n % 2 == 1;
    const std::string status = dirty ? "dirty" : "clean";
    const std::string shownLabel = dirty ? "DIRTY" : "CLEAN";
    bool shown = false;
    // The bare work: nlohmann-json writing the room's document and the outbox record.
    bench::timed(figures.bare, nullptr, [&] {
      const std::string document = json{{"id", 1000}, {"status", status}}.dump();
      const std::string record =
          json{{"entity_id", "1000"}, {"path", "/api/verticals/hospitality/rooms/1000/status/"}, {"data", {{"status", status}}}}.dump();
      benchmark::DoNotOptimize(document.data());
      benchmark::DoNotOptimize(record.data());
    });
    bench::timed(figures.ours, &figures.ui, [&] {
      RoomsScreen& screen = t.view<RoomsScreen>();
      auto changing = RoomsScreen::_changeStatus(deskPage(screen.context(), screen.lifetime()), room, status, std::nullopt);
      shown = t.pumpUntil([&] { return changing.ready() && t.one(find::key("room-tile-status-101")).textContent() == shownLabel; },
                          milliseconds(1), 5000);
    });
    if (!shown) {
      state.SkipWithError("the tile did not change");
      return;
    }
  }
  figures.report(state);
  loop.await(StorageService::whenSaved());
}
BENCHMARK(BM_OfflineStatusToTile)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
