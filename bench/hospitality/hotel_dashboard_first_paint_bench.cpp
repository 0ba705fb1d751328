// The hotel home page from its mount to the first frame that shows every read, with a loopback server
// answering each in 200 ms (target: 1 s, about one answer time rather than the sum):
//   BM_BareCurlReads          libcurl's multi interface making the same eight requests at once against the same
//                             server: the floor any client pays (one answer time)
//   BM_HotelDashboardFirstPaint  the page at 1280x720 over the real services: the overview, today's arrivals,
//                             the rooms, today's events, the open checks, the open tabs and the kitchen and bar
//                             tickets read together, then built, laid out and painted
// The ratio of the medians (`ratio` of the second) is the page's cost over the bare requests.
//
//   build-bench/bench/hotel_dashboard_first_paint_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/date_time.hpp"
#include "data/models/hospitality/hospitality.hpp"
#include "harness/bare_curl.hpp"
#include "providers/auth_provider.hpp"
#include "providers/modules/event_providers.hpp"
#include "providers/modules/hospitality_providers.hpp"
#include "providers/modules/restaurant_providers.hpp"
#include "screens/verticals/hospitality/screens/hospitality_screen.hpp"
#include "screens/verticals/hospitality/screens/hotel_dashboard_screen.hpp"
#include "support/loopback_server.hpp"
#include "support/till_screen_services.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using Route = router::Route<ui::Node>;
using namespace std::chrono_literals;

constexpr auto kAnswerTime = 200ms;

const std::vector<std::string> kRights{"view_stay", "view_room", "run_night_audit", "view_servicecheck", "view_kitchenorder",
                                       "view_event"};

json dashboardRows(int count, const std::function<json(int)>& row) {
  json rows = json::array();
  for (int i = 1; i <= count; ++i) rows.push_back(row(i));
  return {{"results", std::move(rows)}};
}

struct SlowRead {
  std::string path;
  std::string query;  // the URL's query for the bare side
  json body;
};

const std::vector<SlowRead>& slowReads() {
  static const std::vector<SlowRead> reads = [] {
    const std::string today = formatIsoDate(hotelToday());
    json forecast = json::array();
    for (int i = 0; i < 14; ++i) {
      forecast.push_back({{"date", formatIsoDate(Date(std::chrono::sys_days(hotelToday()) + std::chrono::days(i)))},
                          {"booked", 20 + i}, {"rooms", 40}});
    }
    json audits = json::array();
    for (int i = 1; i <= 14; ++i) {
      audits.push_back({{"audit_date", formatIsoDate(Date(std::chrono::sys_days(hotelToday()) - std::chrono::days(i)))},
                        {"rooms_available", 40}, {"rooms_occupied", 30}, {"room_revenue", 3600}, {"occupancy", 75.0}, {"adr", 120},
                        {"revpar", 90}});
    }
    const json overview{{"rooms_total", 40}, {"rooms_sellable", 40}, {"rooms_occupied", 30}, {"occupancy", 75.0},
                        {"arrivals_expected", 12}, {"last_audit_date", formatIsoDate(Date(std::chrono::sys_days(hotelToday()) - std::chrono::days(1)))},
                        {"audit_due", true}, {"recent_audits", audits}, {"forecast", forecast}};
    const json checks = dashboardRows(20, [](int i) {
      return json{{"id", i}, {"number", "C-" + std::to_string(i)}, {"check_type", i % 2 ? "table" : "tab"}, {"table_name", "T" + std::to_string(i)},
                  {"status", "open"}, {"status_display", "Open"}, {"counts", {{"items", 4}}}};
    });
    const json tickets = json::array({{{"id", 1}, {"order_number", 41}, {"station", "Grill"}, {"status", "new"}, {"status_display", "New"}}});
    return std::vector<SlowRead>{
        {"/api/verticals/hospitality/overview/", "", overview},
        {"/api/verticals/hospitality/stays/", "?view=arrivals", dashboardRows(12, [&](int i) {
           return json{{"id", i}, {"guest_name", "Guest " + std::to_string(i)}, {"status", "confirmed"}, {"room_type_name", "Deluxe"},
                       {"nights", 2}, {"arrival_date", today}, {"departure_date", today}};
         })},
        {"/api/verticals/hospitality/rooms/", "", json::array()},
        {"/api/verticals/hospitality/events/", "?view=today", dashboardRows(3, [](int i) {
           return json{{"id", i}, {"title", "Meeting " + std::to_string(i)}, {"venue_name", "Hall"}, {"start_time", "09:00"}};
         })},
        {"/api/verticals/restaurant/checks/", "?status=open", checks},
        {"/api/verticals/restaurant/checks/", "?status=open&type=tab", checks},
        {"/api/verticals/restaurant/kitchen-orders/", "?area=kitchen", tickets},
        {"/api/verticals/restaurant/kitchen-orders/", "?area=bar", tickets},
    };
  }();
  return reads;
}

void serveSlowly(testsupport::LoopbackServer& server) {
  for (const SlowRead& read : slowReads()) {
    if (read.query == "?status=open&type=tab" || read.query == "?area=bar") continue;  // one route answers both
    server.get(read.path, [path = read.path](const httplib::Request& req, httplib::Response& res) {
      std::this_thread::sleep_for(kAnswerTime);
      for (const SlowRead& r : slowReads()) {
        if (r.path != path) continue;
        const bool tab = req.get_param_value("type") == "tab";
        const bool bar = req.get_param_value("area") == "bar";
        if ((r.query == "?status=open&type=tab") != tab || (r.query == "?area=bar") != bar) continue;
        res.status = 200;
        res.set_content(r.body.dump(), "application/json");
        return;
      }
      res.status = 404;
    });
  }
  server.get("/api/tenant-config/business-modules/.*", [](const httplib::Request&, httplib::Response& res) {
    res.status = 200;
    res.set_content(json::array({{{"id", 1}, {"key", "restaurant"}, {"is_active", true}}, {{"id", 2}, {"key", "bar"}, {"is_active", true}}}).dump(),
                    "application/json");
  });
}

double bareMs = 0;

// Same as ours: the same reads started together on the same server, each answer waited for and parsed.
void BM_BareCurlReads(benchmark::State& state) {
  testsupport::LoopbackServer server;
  serveSlowly(server);
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> urls;
    for (const SlowRead& read : slowReads()) urls.push_back(server.url(read.path + read.query));
    for (const auto& body : bench::bareGetTogether(urls)) benchmark::DoNotOptimize(json::parse(body));
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  if (!times.empty()) bareMs = times[times.size() / 2];
}

void BM_HotelDashboardFirstPaint(benchmark::State& state) {
  ui::testing::Tester t({1280, 720});
  TempFolder folder;
  FakeKeyring keyring;
  bool network = true;
  testsupport::LoopbackServer server;
  serveSlowly(server);
  auto transport = testsupport::startTillScreenServices(t.loop(), keyring, folder, &network, server.url(), kRights);
  const std::vector<Route> routes{
      Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }},
      Route{.path = "/verticals/hospitality/dashboard",
            .builder = [](const router::RouteState&) { return ui::view<HospitalityScreen>(HospitalityScreenProps{.section = 0}); }}};
  router::RouterConfig<ui::Node> config{.routes = routes, .initialLocation = "/home"};
  auto router = std::make_unique<ui::AppRouter>(std::move(config));
  router->start("/home");
  t.loop().await(LocalDbService::instance().configureForTenant("acme"));
  t.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::routerView(*router)}));
  state::Container& container = ui::containerOf(t.one(find::type<ui::RouterView>()));
  t.loop().await(container.read(authProvider.notifier()).loadStoredAuth());
  // Every read shown: the figures, an arrival, the events, the checks, the tabs and both ticket queues.
  const auto shown = [&] {
    return t.exists(find::text("30 of 40 rooms")) && t.exists(find::key("hotel-arrival-1")) && t.exists(find::text("Meeting 1")) &&
           t.exists(find::key("hotel-panel-restaurant-count")) && t.exists(find::key("hotel-panel-bar-count")) &&
           t.exists(find::key("hotel-panel-kitchen-count")) && t.exists(find::key("hotel-panel-drinks-count"));
  };
  std::vector<double> times;
  for (auto _ : state) {
    state.PauseTiming();
    router->go("/home");
    t.pumpUntil([&] { return t.exists(find::text("home")); }, 1ms, 10000);
    // Nothing held over from the last visit: every read goes to the server again.
    refreshFrontDesk(container);
    refreshEvents(container);
    container.invalidate(openChecksProvider);
    container.invalidate(openTabsProvider);
    container.invalidate(_hotelKitchenProvider);
    t.pump();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    router->go("/verticals/hospitality/dashboard");
    if (!t.pumpUntil(shown, 1ms, 100000)) {
      state.SkipWithError("the dashboard did not show every read");
      break;
    }
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  if (!times.empty()) {
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times[times.size() / 2];
    if (bareMs > 0) state.counters["ratio"] = times[times.size() / 2] / bareMs;
  }
  router->go("/home");
  testsupport::endTillScreenServices(t, router, folder, &network, transport);
}

}  // namespace

// The bare floor first, so the page's run can report its ratio to it.
BENCHMARK(BM_BareCurlReads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_HotelDashboardFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

BENCHMARK_MAIN();
