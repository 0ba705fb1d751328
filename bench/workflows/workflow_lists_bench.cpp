// The workflow inbox and the workflow activity log with 1,000 loaded items, each beside a bare program
// doing the same work:
//
//  - the inbox: a page of 20 appended (target: 16 ms, one frame): the screen, scrolled to its end, rebuilt
//    and laid out for 1,000 and then 1,020 instances; the bare side is a lazy list of one plain text row per
//    instance under the same scroll controller;
//  - the log: the pager's next on the last loaded page (page 50 of 1,000 entries): the next server page
//    appended and page 51 shown; the bare side is a table of the same 20 rows of plain texts moving from
//    the entries of page 50 to those of page 51;
//  - scrolling the inbox a wheel step a frame into its last 400 pixels, each page answered three frames
//    later: the counter "requests_per_page" must stay 1 (one request per page, none while one runs).
//
// The lists come from holders that answer from memory, so only the screens' own work is measured.
//
// Run by hand:
//
//   build-bench/bench/workflow_lists_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "providers/workflow_providers.hpp"
#include "screens/workflows/workflow_audit_screen.hpp"
#include "screens/workflows/workflows_screen.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"
#include "ui/data_table.hpp"
#include "ui/lists.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;

std::vector<WorkflowInstance> instances(int count) {
  std::vector<WorkflowInstance> out;
  for (int i = 1; i <= count; ++i) {
    out.push_back(WorkflowInstance::fromJson({{"id", std::to_string(i)}, {"object_repr", "PO-2026-" + std::to_string(i)},
                                              {"definition_name", "Purchase approval"}, {"current_state_name", "Pending approval"},
                                              {"current_state_color", i % 2 ? "#F59E0B" : "green"}, {"priority", "normal"},
                                              {"assigned_to_email", "bo@shop.test"}, {"is_overdue", i % 7 == 0}}));
  }
  return out;
}

std::vector<WorkflowLog> logs(int count) {
  std::vector<WorkflowLog> out;
  for (int i = 1; i <= count; ++i) {
    out.push_back(WorkflowLog::fromJson({{"id", i}, {"workflow_instance_id", std::to_string(i)}, {"workflow_name", "Purchase approval"},
                                         {"workflow_type", "purchase_order"}, {"action_type", "transition"},
                                         {"transition_name", "Approve"}, {"performed_by_name", "Ann Moyo"},
                                         {"state_change", "Pending -> Approved"}, {"resource_model_label", "Purchase order"},
                                         {"resource_reference", "PO-" + std::to_string(i)}, {"created_at", "2026-12-01T09:05:00Z"}}));
  }
  return out;
}

// Pages of 20 of `all`, answered `delay` after they are asked for.
class MemoryInbox : public WorkflowInboxNotifier {
 public:
  MemoryInbox(const std::vector<WorkflowInstance>* all, async::Duration delay)
      : WorkflowInboxNotifier(std::make_shared<WorkflowRepository>()), all_(all), delay_(delay) {}
  // The first `count` instances as loaded, with more to come.
  void show(int count) {
    setState(state().copyWith({.instances = std::vector<WorkflowInstance>(all_->begin(), all_->begin() + count), .isLoading = false,
                               .hasMore = count < static_cast<int>(all_->size()), .currentPage = count / 20 + 1}));
  }
  int asked = 0;

 protected:
  async::Task<std::vector<WorkflowInstance>> fetchPage(int page, WorkflowInboxState) override {
    ++asked;
    if (delay_ > async::Duration::zero()) co_await async::sleep(delay_);
    const auto first = std::min<std::size_t>(static_cast<std::size_t>(page - 1) * 20, all_->size());
    const auto last = std::min<std::size_t>(first + 20, all_->size());
    co_return std::vector<WorkflowInstance>(all_->begin() + first, all_->begin() + last);
  }

 private:
  const std::vector<WorkflowInstance>* all_;
  async::Duration delay_;
};

class MemoryLogs : public WorkflowLogsNotifier {
 public:
  explicit MemoryLogs(const std::vector<WorkflowLog>* all) : WorkflowLogsNotifier(std::make_shared<WorkflowRepository>()), all_(all) {}
  void show(int count) {
    setState(state().copyWith({.logs = std::vector<WorkflowLog>(all_->begin(), all_->begin() + count), .isLoading = false,
                               .hasMore = true, .currentPage = count / 20 + 1}));
  }

 protected:
  async::Task<std::vector<WorkflowLog>> fetchPage(int page, WorkflowLogsState) override {
    const auto first = std::min<std::size_t>(static_cast<std::size_t>(page - 1) * 20, all_->size());
    const auto last = std::min<std::size_t>(first + 20, all_->size());
    co_return std::vector<WorkflowLog>(all_->begin() + first, all_->begin() + last);
  }

 private:
  const std::vector<WorkflowLog>* all_;
};

std::vector<state::Override> overrides(std::shared_ptr<MemoryInbox> inbox, std::shared_ptr<MemoryLogs> logs) {
  std::vector<state::Override> list{
      workflowSummaryProvider.overrideWithValue(nlohmann::ordered_json{{"overdue_count", 3}}),
      workflowDefinitionsProvider(std::nullopt).overrideWithValue(std::vector<WorkflowDefinition>{
          WorkflowDefinition::fromJson({{"id", 1}, {"name", "Purchase approval"}, {"workflow_type", "purchase_order"}})}),
  };
  if (inbox) list.push_back(workflowInboxProvider.overrideWith([inbox](state::Ref&) { return inbox; }));
  if (logs) list.push_back(workflowLogsProvider.overrideWith([logs](state::Ref&) { return logs; }));
  return list;
}

WorkflowsScreen& inboxOf(ui::testing::Tester& t) { return t.view<WorkflowsScreen>(); }

void BM_InboxPageAppend(benchmark::State& state) {
  static const std::vector<WorkflowInstance> all = instances(1'020);
  auto inbox = std::make_shared<MemoryInbox>(&all, async::Duration::zero());
  ui::testing::Tester t({1280, 720});
  t.pumpView(ui::providerScope(ui::view<WorkflowsScreen>(), overrides(inbox, nullptr)));
  t.pump();
  inbox->show(1'000);
  t.pump();
  ui::ScrollController& scroll = inboxOf(t).scrollController();
  for (int i = 0; i < 40 && scroll.offset() < scroll.maxExtent() - 1; ++i) {
    scroll.jumpTo(scroll.maxExtent());  // measured extents settle as the end comes into view
    t.pump();
  }
  int frame = 0;
  for (auto _ : state) {
    inbox->show(frame++ % 2 ? 1'000 : 1'020);
    t.pump();
  }
  state.counters["asked"] = inbox->asked;
}
BENCHMARK(BM_InboxPageAppend)->Unit(benchmark::kMillisecond);

ui::Node bareInboxList(const std::vector<WorkflowInstance>* rows, int count, ui::ScrollController* scroll) {
  return ui::LazyList{.itemCount = count,
                      .itemBuilder = [rows](ui::BuildContext&, int i) -> ui::Node {
                        return ui::Box{.padding = ui::EdgeInsets::all(14),
                                       .child = ui::Text{.text = (*rows)[static_cast<std::size_t>(i)].objectRepr}};
                      },
                      .estimatedExtent = 80,
                      .padding = ui::EdgeInsets::all(16),
                      .controller = scroll};
}

// Same as ours: the same 1,000 instances in a lazy list at its end, the next page of 20 added and taken off again.
void BM_BareInboxPageAppend(benchmark::State& state) {
  static const std::vector<WorkflowInstance> all = instances(1'020);
  ui::testing::Tester t({1280, 720});
  ui::ScrollController scroll;
  t.pumpView(bareInboxList(&all, 1'000, &scroll));
  t.pump();
  for (int i = 0; i < 40 && scroll.offset() < scroll.maxExtent() - 1; ++i) {
    scroll.jumpTo(scroll.maxExtent());
    t.pump();
  }
  int frame = 0;
  for (auto _ : state) {
    t.pumpView(bareInboxList(&all, frame++ % 2 ? 1'000 : 1'020, &scroll));
    t.pump();
  }
}
BENCHMARK(BM_BareInboxPageAppend)->Unit(benchmark::kMillisecond);

void BM_LogNextServerPage(benchmark::State& state) {
  static const std::vector<WorkflowLog> all = logs(1'020);
  auto logsHolder = std::make_shared<MemoryLogs>(&all);
  ui::testing::Tester t({1280, 1800});
  t.pumpView(ui::providerScope(ui::view<WorkflowAuditScreen>(), overrides(nullptr, logsHolder)));
  t.pump();
  const auto next = find::icon("chevron_right").inside(find::key("workflow-audit-pager"));
  for (auto _ : state) {
    state.PauseTiming();
    logsHolder->show(1'000);
    t.pump();
    t.tap(find::text("50").inside(find::key("workflow-audit-pager")));
    t.pump();
    state.ResumeTiming();
    t.tap(next);  // the last loaded page: the next server page, then page 51
    t.pump();
  }
  if (t.view<WorkflowAuditScreen>().storedPage() != 51) state.SkipWithError("the pager did not move to page 51");
}
BENCHMARK(BM_LogNextServerPage)->Unit(benchmark::kMillisecond);

ui::Node bareLogTable(const std::vector<WorkflowLog>* rows, int first) {
  return ui::DataTable{.columns = {{.label = "When", .width = 160}, {.label = "Workflow", .width = 220}, {.label = "Resource", .width = 280},
                                   {.label = "Action", .width = 240}, {.label = "Actor", .width = 210}, {.label = "State", .width = 180}},
                       .rowCount = 20,
                       .cells = [rows, first](int row, int column) -> ui::Node {
                         const WorkflowLog& log = (*rows)[static_cast<std::size_t>(first + row)];
                         const std::string* texts[] = {&log.workflowInstanceId, &log.workflowName, &log.resourceReference,
                                                       &log.transitionName, &log.performedByName, &log.stateChange};
                         return ui::Text{.text = *texts[column], .maxLines = 2};
                       },
                       .rowHeight = 64};
}

// Same as ours: a table of the same six columns moved on by one page of 20 rows, laid out and painted.
void BM_BareLogNextPage(benchmark::State& state) {
  static const std::vector<WorkflowLog> all = logs(1'020);
  ui::testing::Tester t({1280, 1800});
  for (auto _ : state) {
    state.PauseTiming();
    t.pumpView(bareLogTable(&all, 980));
    t.pump();
    state.ResumeTiming();
    t.pumpView(bareLogTable(&all, 1'000));
    t.pump();
  }
}
BENCHMARK(BM_BareLogNextPage)->Unit(benchmark::kMillisecond);

void BM_InboxScrollIntoLast400(benchmark::State& state) {
  static const std::vector<WorkflowInstance> all = instances(1'100);
  double requests = 0;
  double pages = 0;
  for (auto _ : state) {
    auto inbox = std::make_shared<MemoryInbox>(&all, std::chrono::milliseconds(48));  // three frames
    ui::testing::Tester t({1280, 720});
    t.pumpView(ui::providerScope(ui::view<WorkflowsScreen>(), overrides(inbox, nullptr)));
    t.pump();
    inbox->show(1'000);
    t.pump();
    inbox->asked = 0;
    ui::ScrollController& scroll = inboxOf(t).scrollController();
    scroll.jumpTo(scroll.maxExtent() - 1'500);
    t.pump();
    for (int step = 0; step < 1'500 && inbox->state().instances.size() < all.size(); ++step) {
      t.scroll(find::key("workflow-inbox-list").first(), {0, 40});  // a wheel step a frame
      t.pump(std::chrono::milliseconds(16));
    }
    requests += inbox->asked;
    pages += (static_cast<double>(inbox->state().instances.size()) - 1'000) / 20.0;
  }
  state.counters["requests_per_page"] = pages > 0 ? requests / pages : 0;
  state.counters["pages"] = pages / static_cast<double>(state.iterations());
  state.counters["requests"] = requests / static_cast<double>(state.iterations());
}
BENCHMARK(BM_InboxScrollIntoLast400)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
