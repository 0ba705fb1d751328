// The staff list's work with 2,000 members loaded, each beside a bare program doing the same work:
//
//  - a page of 20 appended (target: 16 ms, one frame): the list's rows (the staff cards, as the staff list
//    builds them, in a lazy list under a scroll controller) rebuilt and laid out for 2,000 and then 2,020
//    members; the bare side is the same lazy list of one plain text row per member;
//  - scrolling past the next-page trigger a wheel step a frame, with each request answered three frames
//    later: the counter "requests_per_page" must stay 1 (one request per page, never two).
//
// Run by hand:
//
//   build-bench/bench/staff_list_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "screens/staff/staff_list_screen.hpp"
#include "testing/tester.hpp"
#include "ui/lists.hpp"

namespace {

using json = nlohmann::json;

std::vector<StaffProfileListItem> members(int count) {
  std::vector<StaffProfileListItem> out;
  for (int i = 0; i < count; ++i) {
    out.push_back(StaffProfileListItem::fromJson({{"id", i + 1},
                                                  {"employee_id", "E-" + std::to_string(i + 1)},
                                                  {"full_name", "Member number " + std::to_string(i + 1)},
                                                  {"email", "m" + std::to_string(i) + "@shop.test"},
                                                  {"department_name", "Kitchen"},
                                                  {"position", "Cook"},
                                                  {"employment_type", "full_time"},
                                                  {"status", i % 4 ? "active" : "on_leave"},
                                                  {"hourly_rate", i % 3 ? 4.5 : 0},
                                                  {"commission_rate", i % 5 ? 0 : 2.5}}));
  }
  return out;
}

ui::Node cardList(const std::vector<StaffProfileListItem>* rows, int count, ui::ScrollController* scroll) {
  return ui::LazyList{.itemCount = count,
                      .itemBuilder = [rows](ui::BuildContext&, int i) -> ui::Node {
                        const auto& member = (*rows)[static_cast<std::size_t>(i)];
                        return ui::Box{.padding = ui::EdgeInsets::only(0, 0, 0, 10),
                                       .child = StaffCard{.key = "staff-card-" + std::to_string(member.id), .member = member,
                                                          .onOpen = [] {}, .onRemove = [] {}}};
                      },
                      .estimatedExtent = 120,
                      .padding = ui::EdgeInsets::only(16, 0, 16, 0),
                      .controller = scroll};
}

ui::Node bareList(const std::vector<StaffProfileListItem>* rows, int count, ui::ScrollController* scroll) {
  return ui::LazyList{.itemCount = count,
                      .itemBuilder = [rows](ui::BuildContext&, int i) -> ui::Node {
                        return ui::Box{.padding = ui::EdgeInsets::all(14),
                                       .child = ui::Text{.text = (*rows)[static_cast<std::size_t>(i)].fullName}};
                      },
                      .estimatedExtent = 120,
                      .padding = ui::EdgeInsets::only(16, 0, 16, 0),
                      .controller = scroll};
}

template <typename Build>
void appendPages(benchmark::State& state, Build build) {
  PriceFormatter::configure();
  static const std::vector<StaffProfileListItem> rows = members(2'020);
  ui::testing::Tester t({1280, 720});
  ui::ScrollController scroll;
  t.pumpView(build(&rows, 2'000, &scroll));
  t.pump();
  scroll.jumpTo(scroll.maxExtent());  // at the end, where a new page shows
  t.pump();
  int frame = 0;
  for (auto _ : state) {
    t.pumpView(build(&rows, frame++ % 2 ? 2'000 : 2'020, &scroll));
    t.pump();
  }
}

void BM_StaffPageAppend(benchmark::State& state) { appendPages(state, cardList); }
BENCHMARK(BM_StaffPageAppend)->Unit(benchmark::kMillisecond);

// Same as ours: the same 2,000 members in a lazy list at its end, the next page of 20 added and taken off again.
void BM_BarePageAppend(benchmark::State& state) { appendPages(state, bareList); }
BENCHMARK(BM_BarePageAppend)->Unit(benchmark::kMillisecond);

void BM_ScrollPastTrigger(benchmark::State& state) {
  PriceFormatter::configure();
  static const std::vector<StaffProfileListItem> rows = members(2'020);
  double requests = 0;
  double pages = 0;
  for (auto _ : state) {
    ui::testing::Tester t({1280, 720});
    ui::ScrollController scroll;
    int loaded = 1'900;
    bool loading = false;
    int answerIn = 0;
    int asked = 0;
    const int listener = scroll.addListener([&] {
      if (!staffListWantsNextPage(scroll.maxExtent() - scroll.offset(), loaded < 2'020, loading)) return;
      loading = true;
      answerIn = 3;
      ++asked;
    });
    t.pumpView(cardList(&rows, loaded, &scroll));
    t.pump();
    scroll.jumpTo(scroll.maxExtent() - 2'000);
    t.pump();
    for (int step = 0; step < 600 && loaded < 2'020; ++step) {
      scroll.jumpTo(scroll.offset() + 40);  // a wheel step a frame
      if (loading && --answerIn == 0) {
        loading = false;
        loaded += 20;
        t.pumpView(cardList(&rows, loaded, &scroll));
      }
      t.pump();
    }
    scroll.removeListener(listener);
    requests += asked;
    pages += (loaded - 1'900) / 20.0;
  }
  state.counters["requests_per_page"] = pages > 0 ? requests / pages : 0;
}
BENCHMARK(BM_ScrollPastTrigger)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
