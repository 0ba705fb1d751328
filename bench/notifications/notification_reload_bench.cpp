// A bulk sync announces 1,000 change notices ("notification", "stock" and "product") while the unread count
// is watched and the low-stock alerts page is open; the server takes 300 ms to answer each request.
//   BM_BulkSyncReloads/0   the 1,000 notices at once (one burst)
//   BM_BulkSyncReloads/1   ten pages of 100 notices, 250 ms apart (a 2.5 s sync)
// Counters: `count_requests` and `alert_requests` (reloads asked of the server), `max_in_flight` (requests of
// one kind at once, never above 1), `min_gap_ms` (the shortest time between two reloads of one kind on
// notices, at least 1,000 ms; absent with a single reload), `median_ms` (wall time to deliver the notices and settle), `bare_ms` (the same
// notices on a bare broadcast to one counting listener) and `ratio`.
//
//   build-bench/bench/notification_reload_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "async/stream.hpp"
#include "data/services/sync_service.hpp"
#include "harness/loop_timing.hpp"
#include "harness/run_folder.hpp"
#include "harness/scripted_services.hpp"
#include "providers/notification_providers.hpp"
#include "screens/system/low_stock_alerts_screen.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr auto kAnswerTime = 300ms;
const char* kTypes[] = {"notification", "stock", "product"};

struct Sent {
  std::vector<async::TimePoint> at;
  int maxInFlight() const {
    int most = 0;
    for (const auto& start : at) {
      int overlapping = 0;
      for (const auto& other : at) overlapping += other <= start && start < other + kAnswerTime;
      most = std::max(most, overlapping);
    }
    return most;
  }
  double minGapMs() const {
    double gap = 1e9;
    for (std::size_t i = 1; i < at.size(); ++i) gap = std::min(gap, std::chrono::duration<double, std::milli>(at[i] - at[i - 1]).count());
    return gap;
  }
};

void announce(int notices, int first) {
  for (int i = first; i < first + notices; ++i) SyncService::instance().notifyDataChanged(kTypes[i % 3]);
}

void BM_BulkSyncReloads(benchmark::State& state) {
  const bool paged = state.range(0) == 1;
  ui::testing::Tester t({1280, 720});
  auto& loop = t.loop();
  auto http = std::make_shared<net::FakeTransport>();
  bench::startScriptedServices(loop, http, bench::runFolder("notification_reload"));
  ConnectivityService::instance().markReachable();
  std::map<std::string, Sent> sent;
  const auto answering = [&](const char* kind, json body) {
    return [&, kind, body](const net::Request&) {
      sent[kind].at.push_back(loop.now());
      net::FakeAnswer reply;
      reply.body = body.dump();
      reply.delay = kAnswerTime;
      return reply;
    };
  };
  http->on(net::Method::get, "/api/notifications/notifications/").handle(answering("count", json{{"count", 3}}));
  http->on(net::Method::get, "/api/notifications/low-stock-alerts/")
      .handle(answering("alerts", json::array({{{"id", 1}, {"status", "new"}, {"product_name", "Rice"}, {"current_stock", 2}}})));

  t.pumpView(ui::providerScope(ui::view<LowStockAlertsScreen>()));
  auto& container = ui::containerOf(t.one(ui::testing::find::type<LowStockAlertsScreen>()));
  auto keep = container.listen(notificationUnreadCountProvider, [](const auto&) {});
  t.pumpUntil([&] { return t.exists(ui::testing::find::text("Rice")); }, 16ms, 600);
  loop.advance(3s);
  loop.runUntilIdle();

  bench::LoopFigures figures;
  std::size_t countRequests = 0, alertRequests = 0;
  int inFlight = 0;
  double minGap = 1e9;
  for (auto _ : state) {
    sent.clear();
    bench::timed(figures.ours, nullptr, [&] {
      if (paged) {
        for (int page = 0; page < 10; ++page) {
          announce(100, page * 100);
          loop.runUntilIdle();
          loop.advance(250ms);
        }
      } else {
        announce(1000, 0);
        loop.runUntilIdle();
      }
      loop.advance(4s);
      loop.runUntilIdle();
    });
    countRequests = sent["count"].at.size();
    alertRequests = sent["alerts"].at.size();
    inFlight = std::max(sent["count"].maxInFlight(), sent["alerts"].maxInFlight());
    minGap = std::min(sent["count"].minGapMs(), sent["alerts"].minGapMs());
    bench::timed(figures.bare, nullptr, [&] {
      async::Broadcast<RealtimeEvent> bare;
      int heard = 0;
      auto listening = bare.listen([&](const RealtimeEvent&) { ++heard; });
      for (int i = 0; i < 1000; ++i) {
        RealtimeEvent event;
        event.type = kTypes[i % 3];
        bare.announce(std::move(event));
      }
      benchmark::DoNotOptimize(heard);
    });
    loop.advance(3s);  // the next repetition starts clear of this one's pacing
    loop.runUntilIdle();
  }
  figures.report(state);
  state.counters["count_requests"] = static_cast<double>(countRequests);
  state.counters["alert_requests"] = static_cast<double>(alertRequests);
  state.counters["max_in_flight"] = inFlight;
  if (minGap < 1e9) state.counters["min_gap_ms"] = minGap;  // only with two reloads or more
}
BENCHMARK(BM_BulkSyncReloads)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
