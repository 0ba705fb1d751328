// The "To approve" tab with 200 timesheets loaded (target: 16 ms, one frame, for each):
//
//  - a tick: one row's check box tapped, the section rebuilt (its title, its action saying how many go)
//    and laid out;
//  - a search keystroke: the text typed into "Find by staff name", the rows matched again, rebuilt and
//    laid out;
//
// beside a bare program doing the same work: a scrolling column of 200 plain rows (a check box and two
// texts) rebuilt with one tick changed, and the same rows filtered by a lower-cased name scan.
//
// Run by hand:
//
//   build-bench/bench/timesheet_approval_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "screens/staff/attendance/attendance_screen.hpp"
#include "testing/tester.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;

constexpr int kTimesheets = 200;

const char* const kNames[] = {"Ann Banda", "Bob Phiri", "Cy Zulu", "Dee Moyo", "Eve Tembo", "Fay Mwale", "Gus Lungu"};

const TimesheetsToApprove& timesheets() {
  static const TimesheetsToApprove list = [] {
    TimesheetsToApprove made{.capped = true};
    for (int i = 0; i < kTimesheets; ++i) {
      made.records.push_back(StaffAttendance::fromJson({{"id", i + 1},
                                                        {"staff_full_name", std::string(kNames[i % 7]) + " " + std::to_string(i)},
                                                        {"clock_in", "2025-03-05T08:00:00Z"},
                                                        {"clock_out", "2025-03-05T16:30:00Z"},
                                                        {"status", "clocked_out"},
                                                        {"regular_hours", 8},
                                                        {"overtime_hours", i % 3 ? 0 : 0.5},
                                                        {"is_approved", false}}));
    }
    return made;
  }();
  return list;
}

const char* const kKeystrokes[] = {"a", "an", "ann", "ann b", "ann ba", "b", "bo", "bob"};

void showTab(ui::testing::Tester& t) {
  t.pumpView(ui::providerScope(ui::Scroll{.child = ui::view<TimesheetApprovalView>(TimesheetApprovalProps{.list = timesheets()})}));
  t.pump();
}

void BM_ToApprove_Tick(benchmark::State& state) {
  ui::testing::Tester t({1280, 720});
  showTab(t);
  int i = 0;
  for (auto _ : state) {
    t.tap(find::key("timesheet-" + std::to_string(1 + i++ % 8)));  // rows on screen, ticked and unticked in turn
    t.pump();
  }
  if (!t.exists(find::textContaining("Approve"))) state.SkipWithError("the action is missing");
}
BENCHMARK(BM_ToApprove_Tick)->Unit(benchmark::kMillisecond);

void BM_ToApprove_Keystroke(benchmark::State& state) {
  ui::testing::Tester t({1280, 720});
  showTab(t);
  std::size_t i = 0;
  for (auto _ : state) {
    t.enterText(find::key("to-approve-search"), kKeystrokes[i++ % 8]);
    t.pump();
  }
  if (!t.exists(find::key("to-approve-section"))) state.SkipWithError("the section is missing");
}
BENCHMARK(BM_ToApprove_Keystroke)->Unit(benchmark::kMillisecond);

// ---- bare ----

ui::Node bareRows(const std::vector<std::string>& names, const std::vector<bool>& ticked) {
  ui::Nodes rows;
  for (std::size_t i = 0; i < names.size(); ++i) {
    rows.push_back(ui::Row{.gap = 8,
                           .children = {ui::Checkbox{.value = ticked[i], .onChanged = [](bool) {}},
                                        ui::Expanded{.child = ui::Text{.text = names[i]}}, ui::Text{.text = "8.0 h"}}});
  }
  return ui::Scroll{.child = ui::Column{.mainAxisSize = ui::MainAxisSize::min, .children = std::move(rows)}};
}

std::vector<std::string> bareNames() {
  std::vector<std::string> names;
  for (const auto& record : timesheets().records) names.push_back(record.staffFullName);
  return names;
}

// Same as ours: one of the same rows ticked or unticked and the list of rows rebuilt and laid out.
void BM_Bare_Tick(benchmark::State& state) {
  ui::testing::Tester t({1280, 720});
  const std::vector<std::string> names = bareNames();
  std::vector<bool> ticked(names.size(), false);
  t.pumpView(bareRows(names, ticked));
  t.pump();
  int i = 0;
  for (auto _ : state) {
    const std::size_t row = std::size_t(i++ % 8);
    ticked[row] = !ticked[row];
    t.pumpView(bareRows(names, ticked));
    t.pump();
  }
}
BENCHMARK(BM_Bare_Tick)->Unit(benchmark::kMillisecond);

// Same as ours: the same keystrokes matched in the lowered names, the kept rows rebuilt and laid out.
void BM_Bare_Keystroke(benchmark::State& state) {
  ui::testing::Tester t({1280, 720});
  const std::vector<std::string> names = bareNames();
  std::vector<std::string> lower = names;
  for (auto& name : lower) std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string query = kKeystrokes[i++ % 8];
    std::vector<std::string> kept;
    for (std::size_t n = 0; n < names.size(); ++n) {
      if (lower[n].find(query) != std::string::npos) kept.push_back(names[n]);
    }
    t.pumpView(bareRows(kept, std::vector<bool>(kept.size(), false)));
    t.pump();
  }
}
BENCHMARK(BM_Bare_Keystroke)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
