// The service screen with 100 tables (50 of them seated) and 20 takeaways: one keystroke in its search,
// the tables filtered and the page laid out and painted at 1920x1080 (target 5 ms); beside it a bare page
// of the same 100 tiles, filtered by a hand-written loop over the same texts and rebuilt on the same
// keystroke, side by side in the same repetitions. Reports `median_ms`, `ui_ms`, `bare_ms` and `ratio`
// (medians). Run by hand:
//
//   build-bench/bench/service_screen_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "harness/loop_timing.hpp"
#include "harness/signed_in_auth.hpp"
#include "providers/active_business_modules_provider.hpp"
#include "providers/modules/restaurant_floor_providers.hpp"
#include "providers/modules/restaurant_providers.hpp"
#include "screens/verticals/restaurant/service_screen.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"
#include "ui/ui.hpp"

namespace {

namespace find = ui::testing::find;

// Table ids and the loop in checkList both run up to this count. The key service-table-100 looked
// for further down is written out by hand, so a change here must be carried there too.
constexpr int kTables = 100;
// Timed keystrokes for the bare page and the service screen alike, so both medians rest on 30
// samples. Keep it even: the check on the bare page expects the second query to be the last one
// typed.
constexpr int kKeystrokes = 30;
// Two texts typed in turn: every keystroke changes what matches.
const char* const kQueries[] = {"table 1", "table 2"};

// The status tests run in order, so a multiple of 4 wins over a multiple of 7: table 28 is
// reserved, table 7 cleaning and table 1 available. Capacities run from 2 to 7.
std::vector<DiningTable> tableList() {
  std::vector<DiningTable> tables;
  for (int i = 1; i <= kTables; ++i) {
    DiningTable table;
    table.id = i;
    table.number = std::to_string(i);
    table.capacity = 2 + i % 6;
    table.status = i % 4 == 0 ? "reserved" : i % 7 == 0 ? "cleaning" : "available";
    tables.push_back(std::move(table));
  }
  return tables;
}

// The step of 2 gives each odd table a check and leaves the even ones without. Table checks take
// ids 1001 to 1099 and takeaways 5000 to 5019, so no two share an id.
std::vector<ServiceCheck> checkList() {
  std::vector<ServiceCheck> checks;
  for (int i = 1; i <= kTables; i += 2) {
    ServiceCheck check;
    check.id = 1000 + i;
    check.number = fmt::format("C-{}", i);
    check.checkType = "table";
    // Same value as the table's id in tableList, which ties the check to its table.
    check.table = i;
    check.status = i % 5 == 0 ? "billed" : "open";
    check.serverName = "Ana Maria";
    check.label = i % 3 == 0 ? "Birthday" : "";
    check.guests = 1 + i % 6;
    check.totals.total = 12.5 * i;
    check.counts = {.items = 6, .pending = i % 3, .held = i % 2, .inKitchen = 2, .ready = i % 4};
    checks.push_back(std::move(check));
  }
  for (int i = 0; i < 20; ++i) {
    ServiceCheck takeaway;
    takeaway.id = 5000 + i;
    takeaway.number = fmt::format("T-{}", i);
    takeaway.checkType = "takeaway";
    takeaway.label = fmt::format("Guest {}", i);
    checks.push_back(std::move(takeaway));
  }
  return checks;
}

std::string lowered(std::string text) {
  // std::tolower is undefined for negative values other than EOF, so a byte above 127 must pass
  // through unsigned char first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The bare page: a search box and a wrap of 100 tiles, filtered by hand on each keystroke.
class BarePage final : public ui::StatefulView {
 public:
  ui::Node build(ui::BuildContext&) override {
    const std::string query = lowered(search_.text());
    ui::Nodes tiles;
    for (const DiningTable& table : tables_) {
      const std::string name = "Table " + table.number;
      // An empty query keeps every table. Otherwise any substring counts: "table 1" keeps Table 1,
      // 10 to 19 and 100 (12 tiles), "table 2" keeps Table 2 and 20 to 29 (11 tiles).
      if (!query.empty() && lowered(name).find(query) == std::string::npos) continue;
      tiles.push_back(ui::Box{.padding = ui::EdgeInsets::all(12), .width = 224, .minHeight = 108,
                              .border = {ui::Color::rgb(0x10B981), 1},
                              .child = ui::Column{.gap = 6, .children = {ui::Text{.text = name}, ui::Text{.text = "Free"}}}});
    }
    // The callback ignores its argument because build reads the text from the controller; setState
    // is there to bring on that build.
    return ui::Column{.children = {ui::TextField{.key = "bare-search", .controller = &search_,
                                                 .onChanged = [this](const std::string&) { setState(); }},
                                   ui::Expanded{.child = ui::Scroll{.child = ui::Wrap{.spacing = 12, .runSpacing = 12,
                                                                                      .children = std::move(tiles)}}}}};
  }

 private:
  std::vector<DiningTable> tables_ = tableList();
  ui::TextController search_;
};

void BM_ServiceSearchKeystroke(benchmark::State& state) {
  ui::testing::Tester t({1920, 1080});
  bench::LoopFigures figures;
  t.pumpView(ui::view<BarePage>());
  t.pump();
  // Runs before the benchmark's own loop, so the bare keystrokes go into figures.bare and not into
  // the time the library reports.
  for (int i = 0; i < kKeystrokes; ++i) {
    bench::timed(figures.bare, nullptr, [&] {
      t.enterText(find::key("bare-search"), kQueries[i % 2]);
      t.pump();
    });
  }

  // The last keystroke has i = 29 and types "table 2", so Table 2 must be showing and Table 3
  // gone. Without this check a page that ignored its query would still give a figure.
  if (t.exists(find::text("Table 3")) || !t.exists(find::text("Table 2"))) {
    state.SkipWithError("the bare page did not filter");
    return;
  }

  const std::vector<DiningTable> tables = tableList();
  const std::vector<ServiceCheck> checks = checkList();
  // Fixed lists stand in for what these providers would load, so the timings cover the screen and
  // not a fetch.
  const std::vector<state::Override> overrides{
      authProvider.overrideWith(bench::signedInAuth({})),
      restaurantTablesProvider.overrideWith([tables](state::Ref) -> async::Task<std::vector<DiningTable>> { co_return tables; }),
      openChecksProvider.overrideWith([checks](state::Ref) -> async::Task<std::vector<ServiceCheck>> { co_return checks; }),
      activeBusinessModuleKeysProvider.overrideWith([](state::Ref&) { return std::optional<std::set<std::string>>(); })};
  t.pumpView(ui::providerScope(ui::view<ServiceScreen>(ServiceScreenProps{}), overrides));
  // The lists arrive through async tasks, so time is pumped before looking for the last table.
  t.pump(std::chrono::milliseconds(50));
  if (!t.exists(find::key("service-table-100"))) {
    state.SkipWithError("the tables did not show");
    return;
  }
  const auto search = find::type<ui::EditableText>().inside(find::key("service-list"));
  int i = 0;
  for (auto _ : state) {
    bench::timed(figures.ours, &figures.ui, [&] {
      t.enterText(search, kQueries[i++ % 2]);
      t.pump();
    });
  }
  // Accepts either table, as the query typed last decides which one matches.
  if (!t.exists(find::key("service-table-1")) && !t.exists(find::key("service-table-2"))) state.SkipWithError("the search found nothing");
  figures.report(state);
  t.pumpView(ui::SizedBox{});
  t.pump();
}
// The fixed count matches the bare loop and keeps the library from rerunning the costly set-up to
// find an iteration count.
BENCHMARK(BM_ServiceSearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(kKeystrokes);

}  // namespace

BENCHMARK_MAIN();
