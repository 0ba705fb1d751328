// A pay component given to 100 staff members from the assignment dialog: "Save" pressed with all 100 ticked,
// one call per member to a loopback server that answers each in 50 ms, until the dialog has closed with its
// success message (target: 10 s, with the progress line shown and the UI thread never busy for a frame's
// worth). Beside it, in the same run, a bare HTTP client posting the same 100 bodies one after another to
// the same server. Reports `total_ms`, `bare_ms`, `ratio` (total over bare), `longest_frame_cpu_ms` (the
// UI thread's largest CPU time between two frames while saving) and `progress_seen`, medians. Run by hand:
//
//   build-bench/bench/component_assignment_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness/loop_run.hpp"
#include "harness/median.hpp"
#include "screens/staff/payroll/pay_components_view.hpp"
#include "support/loopback_server.hpp"
#include "support/session_fixtures.hpp"
#include "support/till_screen_services.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace find = ui::testing::find;

constexpr int kStaff = 100;
constexpr auto kAnswerTime = std::chrono::milliseconds(50);

PayComponent transport() {
  PayComponent component;
  component.id = 5;
  component.name = "Transport";
  component.kind = "earning";
  component.calculation = "fixed";
  component.amount = 15000;
  return component;
}

void serveStaff(testsupport::LoopbackServer& server) {
  server.get("/api/staff/staff/", [](const httplib::Request& req, httplib::Response& res) {
    const int page = req.has_param("page") ? std::stoi(req.get_param_value("page")) : 1;
    json rows = json::array();
    for (int id = (page - 1) * 20 + 1; id <= std::min(kStaff, page * 20); ++id) {
      rows.push_back({{"id", id}, {"full_name", "Member " + std::to_string(id)}, {"employee_id", "E-" + std::to_string(id)}});
    }
    res.set_content(json{{"count", kStaff}, {"results", rows}}.dump(), "application/json");
  });
  server.get("/api/staff/staff-pay-components/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("[]", "application/json");
  });
  server.get("/api/staff/pay-components/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("[]", "application/json");
  });
  server.post("/api/staff/staff-pay-components/", [](const httplib::Request& req, httplib::Response& res) {
    std::this_thread::sleep_for(kAnswerTime);  // the server's own time to answer
    json made = json::parse(req.body);
    made["id"] = made["staff"];
    res.status = 201;
    res.set_content(made.dump(), "application/json");
  });
}

// A page with the button that opens the dialog.
class AssignHost final : public ui::ConsumerStatefulView {
 public:
  ui::Node build(ui::BuildContext&) override {
    return ui::Button{.key = "open-assign", .label = "Give to staff",
                      .onPressed = [this] { ui::spawnFor(*this, showAssignComponentDialog(*this, transport()), "assign"); }};
  }
};

void BM_Assign_HundredMembers(benchmark::State& state) {
  ui::testing::Tester t({1280, 720});
  TempFolder folder;
  FakeKeyring keyring;
  bool network = true;
  testsupport::LoopbackServer server;
  serveStaff(server);
  auto transportLink = testsupport::startTillScreenServices(t.loop(), keyring, folder, &network, server.url(),
                                                            {"view_staffprofile", "manage_staff"});
  t.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::view<AssignHost>()}));
  std::vector<double> totals, frames, progress;
  for (auto _ : state) {
    state.PauseTiming();
    t.tap(find::key("open-assign"));
    if (!t.pumpUntil([&] { return t.count(find::type<ui::Checkbox>()) == std::size_t(kStaff); })) {
      state.SkipWithError("the dialog did not list the staff");
      break;
    }
    for (int id = 1; id <= kStaff; ++id) {
      t.one(find::key("assign-tick-" + std::to_string(id))).node().as<ui::Checkbox>().onChanged(true);
    }
    t.pump();
    state.ResumeTiming();
    const auto start = Clock::now();
    double lastCpu = bench::threadCpuMs();
    double longest = 0;
    bool sawProgress = false;
    t.tap(find::key("assign-save"));
    const bool done = t.pumpUntil([&] { return t.exists(find::text("Saved - recalculate draft pay runs to include it")); },
                                  std::chrono::milliseconds(16), 100000, std::chrono::seconds(60), [&] {
                                    const double now = bench::threadCpuMs();
                                    longest = std::max(longest, now - lastCpu);
                                    lastCpu = now;
                                    sawProgress = sawProgress || t.exists(find::text("Saving 50 of 100"));
                                  });
    totals.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    frames.push_back(longest);
    progress.push_back(sawProgress ? 1 : 0);
    state.PauseTiming();
    if (!done || server.requestsTo("/api/staff/staff-pay-components/").size() < std::size_t(kStaff)) {
      state.SkipWithError("not every member was given the component");
      break;
    }
    t.pumpUntil([&] { return !t.exists(find::text("Saved - recalculate draft pay runs to include it")); },
                std::chrono::milliseconds(500), 100);
    state.ResumeTiming();
  }

  // The bare side: the same 100 bodies, one after another, from a plain HTTP client.
  std::vector<double> bare;
  httplib::Client client("127.0.0.1", server.port());
  for (std::size_t round = 0; round < totals.size(); ++round) {
    const auto start = Clock::now();
    int answered = 0;
    for (int id = 1; id <= kStaff; ++id) {
      const json body{{"staff", id}, {"component", 5}, {"amount", nullptr}, {"is_active", true}};
      const auto answer = client.Post("/api/staff/staff-pay-components/", body.dump(), "application/json");
      if (answer && answer->status == 201) ++answered;
    }
    bare.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (answered != kStaff) state.SkipWithError("the bare client lost answers");
  }
  if (!totals.empty()) {
    state.counters["total_ms"] = bench::median(totals);
    state.counters["bare_ms"] = bench::median(bare);
    state.counters["ratio"] = bench::median(totals) / bench::median(bare);
    state.counters["longest_frame_cpu_ms"] = bench::median(frames);
    state.counters["progress_seen"] = bench::median(progress);
  }
  std::unique_ptr<ui::AppRouter> noRouter;
  testsupport::endTillScreenServices(t, noRouter, folder, &network, transportLink);
}
BENCHMARK(BM_Assign_HundredMembers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
