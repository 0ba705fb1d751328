// The pay-run pages' hot paths, each beside a bare program doing the same work:
//
//  - reading a pay run of 500 payslips of 30 lines (about 2 MB): the server's bytes decoded and read into
//    the pay run, as the repository does on its worker (target: 100 ms and 2x the bare parse); the bare side
//    parses the same bytes into a plain JSON value;
//  - the summary tab's one pass over that run plus the payslips tab's search of one keystroke (10 ms);
//  - a keystroke in the payslips tab of 200 payslips: the filter and the rebuilt, laid-out list (5 ms),
//    beside a bare lazy list of one text row per payslip filtered the same way;
//  - a 5 MB workbook handed to the save dialog: the UI thread's share of the save (the bytes encoded for the
//    desktop's file service and the call), with the service answering at once (no stall over 50 ms); the
//    bare side copies the same bytes once.
//
// Run by hand:
//
//   build-bench/bench/pay_run_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/services/native/file_dialogs.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "embedding/channel_registry.hpp"
#include "core/utils/text.hpp"
#include "providers/modules/payroll_provider.hpp"
#include "screens/staff/payroll/pay_run_rules.hpp"
#include "screens/staff/payroll/payslips_tab.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"
#include "ui/lists.hpp"

namespace {

using json = nlohmann::json;

json payslipOf(int i, int lines) {
  json rows = json::array();
  for (int l = 0; l < lines; ++l) {
    const char* kind = l < 12 ? "earning" : (l < 26 ? "deduction" : "employer");
    const std::string code = l == 20 ? "LN-" + std::to_string(i % 7) : (l == 21 ? "ADV-" + std::to_string(i % 5) : "C" + std::to_string(l));
    rows.push_back({{"kind", kind}, {"code", code}, {"label", "Pay component line number " + std::to_string(l)},
                    {"amount", "123.45"}, {"note", l % 5 ? "" : "worked on the public holiday of the month"}});
  }
  return {{"id", i + 1},
          {"staff", 1000 + i},
          {"staff_name", "Employee number " + std::to_string(i)},
          {"employee_id", "EMP-" + std::to_string(1000 + i)},
          {"department_name", "Department " + std::to_string(i % 12)},
          {"position_name", "Cook"},
          {"pay_type", "salary"},
          {"pay_run", 7},
          {"pay_run_reference", "PR-2026-06"},
          {"payslip_number", "PS-" + std::to_string(i)},
          {"period_start", "2026-06-01"},
          {"period_end", "2026-06-30"},
          {"regular_hours", "160.00"},
          {"overtime_hours", "4.50"},
          {"unpaid_leave_days", i % 9 ? "0.00" : "1.50"},
          {"gross_pay", "2469.00"},
          {"taxable_pay", "2300.00"},
          {"advance_deduction", i % 4 ? "0.00" : "50.00"},
          {"manual_deductions", "0.00"},
          {"deductions", "1728.30"},
          {"net_pay", "740.70"},
          {"status", i % 3 ? "draft" : "paid"},
          {"status_display", i % 3 ? "Draft" : "Paid"},
          {"payment_date", ""},
          {"payment_method", ""},
          {"payment_reference", ""},
          {"notes", ""},
          {"lines", rows}};
}

const std::string& runBytes() {
  static const std::string bytes = [] {
    json slips = json::array();
    for (int i = 0; i < 500; ++i) slips.push_back(payslipOf(i, 30));
    return json{{"id", 7}, {"reference", "PR-2026-06"}, {"name", "June payroll"}, {"period_start", "2026-06-01"},
                {"period_end", "2026-06-30"}, {"pay_date", "2026-06-30"}, {"status", "draft"}, {"staff_count", 500},
                {"gross_total", "1234500.00"}, {"payslips", slips}}
        .dump();
  }();
  return bytes;
}

void BM_PayRunRead(benchmark::State& state) {
  const std::string& bytes = runBytes();
  std::size_t payslips = 0;
  for (auto _ : state) {
    const json decoded = json::parse(bytes);
    const PayRun run = PayRun::fromJson(decoded);
    payslips = run.payslips.size();
    benchmark::DoNotOptimize(run);
  }
  state.counters["payslips"] = double(payslips);
  state.counters["mib"] = double(bytes.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_PayRunRead)->Unit(benchmark::kMillisecond);

// Same as ours: the same pay run's bytes parsed whole (reading them into records is ours alone).
void BM_BarePayRunParse(benchmark::State& state) {
  const std::string& bytes = runBytes();
  for (auto _ : state) {
    json parsed = json::parse(bytes);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_BarePayRunParse)->Unit(benchmark::kMillisecond);

void BM_SummaryAndSearchKeystroke(benchmark::State& state) {
  static const PayRun run = PayRun::fromJson(json::parse(runBytes()));
  int i = 0;
  const char* keys[] = {"e", "em", "emp", "emp-1", "emp-12", "dep", "department 3"};
  for (auto _ : state) {
    const PayRunSummary summary = payRunSummary(run.payslips);
    const std::string key = payslipSearchKey(keys[i++ % 7]);
    int matches = 0;
    for (const StaffPayrollPeriod& slip : run.payslips) matches += payslipMatchesRunSearch(slip, key) ? 1 : 0;
    benchmark::DoNotOptimize(summary);
    benchmark::DoNotOptimize(matches);
  }
}
BENCHMARK(BM_SummaryAndSearchKeystroke)->Unit(benchmark::kMillisecond);

// The tab's list of 200, answered at once.
async::Task<PayslipList> benchPayslips(state::Ref, StaffKey) {
  PayslipList list;
  for (int i = 0; i < 200; ++i) list.payslips.push_back(StaffPayrollPeriod::fromJson(payslipOf(i, 4)));
  list.more = true;
  co_return list;
}

const char* const kTabKeystrokes[] = {"e", "em", "emp", "emp-10", "emp-1", "pr-2026", ""};

void BM_PayslipsTabKeystroke(benchmark::State& state) {
  PriceFormatter::configure();
  ui::testing::Tester t({1280, 720});
  const std::vector<state::Override> overrides{payslipsProvider.overrideWith(benchPayslips)};
  t.pumpView(ui::providerScope(ui::view<PayslipsTab>(), overrides));
  t.pump();
  t.pump();
  if (!t.exists(ui::testing::find::key("payslips-search"))) {
    state.SkipWithError("the payslips tab did not show");
    return;
  }
  int i = 0;
  for (auto _ : state) {
    t.enterText(ui::testing::find::key("payslips-search"), kTabKeystrokes[i++ % 7]);
    t.pump();
  }
}
BENCHMARK(BM_PayslipsTabKeystroke)->Unit(benchmark::kMillisecond);

struct BareTabProps {
  std::vector<StaffPayrollPeriod> payslips;
  bool operator==(const BareTabProps&) const { return true; }
};

// A search field over a lazy list of one text row per payslip whose name contains the typed text.
class BarePayslipList final : public ui::StatefulViewOf<BareTabProps> {
 public:
  ui::Node build(ui::BuildContext&) override {
    ui::Nodes rows{ui::TextField{.key = "bare-search", .controller = &field_,
                                 .onChanged = [this](const std::string& text) { setState([&] { key_ = lowerText(text); }); }}};
    for (const auto& slip : props().payslips) {
      if (lowerText(slip.employeeId).find(key_) == std::string::npos) continue;
      rows.push_back(ui::Box{.padding = ui::EdgeInsets::all(14), .child = ui::Text{.text = slip.staffName}});
    }
    return ui::LazyList{.itemCount = int(rows.size()),
                        .itemBuilder = [rows](ui::BuildContext&, int index) -> ui::Node { return rows[std::size_t(index)]; },
                        .estimatedExtent = 64};
  }

 private:
  ui::TextController field_;
  std::string key_;
};

// Same as ours: the same 200 payslips and keystrokes, the matching rows rebuilt in a lazy list and laid out.
void BM_BarePayslipListKeystroke(benchmark::State& state) {
  BareTabProps props;
  for (int i = 0; i < 200; ++i) props.payslips.push_back(StaffPayrollPeriod::fromJson(payslipOf(i, 4)));
  ui::testing::Tester t({1280, 720});
  t.pumpView(ui::view<BarePayslipList>(props));
  t.pump();
  int i = 0;
  for (auto _ : state) {
    t.enterText(ui::testing::find::key("bare-search"), kTabKeystrokes[i++ % 7]);
    t.pump();
  }
}
BENCHMARK(BM_BarePayslipListKeystroke)->Unit(benchmark::kMillisecond);

const std::string& workbookBytes() {
  static const std::string bytes = [] {
    std::string out = "PK\x03\x04";
    out.reserve(5 * 1024 * 1024);
    for (std::size_t i = 0; out.size() < 5 * 1024 * 1024; ++i) out.push_back(char((i * 131) & 0xFF));
    return out;
  }();
  return bytes;
}

void BM_WorkbookSaveOnUiThread(benchmark::State& state) {
  async::ManualLoop loop;
  engine::ChannelRegistry::instance().registerHandler(
      FileDialogs::kChannel, [](const std::string&, const json& arguments) -> async::Task<json> {
        co_return "/tmp/" + arguments.value("suggestedName", "");
      });
  for (auto _ : state) {
    auto saved = FileSaveHelper::saveExcel(workbookBytes(), "payroll_register_R7.xlsx", "Save payroll_register_R7.xlsx");
    benchmark::DoNotOptimize(loop.await(std::move(saved)));
  }
  engine::ChannelRegistry::instance().unregisterHandler(FileDialogs::kChannel);
}
BENCHMARK(BM_WorkbookSaveOnUiThread)->Unit(benchmark::kMillisecond);

// Same as ours: the same 5 MiB workbook copied once on the calling thread (the dialog and the write are ours alone).
void BM_BareWorkbookCopy(benchmark::State& state) {
  for (auto _ : state) {
    std::string copy = workbookBytes();
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_BareWorkbookCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
