// The business settings page from its mount to the first frame that shows the business profile, with a
// loopback server answering each of its reads in 50 ms (target: 1 s), beside bare libcurl:
//   BM_SettingsFirstPaint   the page at 1280x720 over the real services: the nine reads at once, then the
//                           default currency, then the profile built, laid out and painted
//   BM_BareCurlReads        libcurl's multi interface making the same nine requests at once and then the
//                           tenth, against the same server: the floor any client pays (two answer times)
// The ratio of the medians (`ratio` of the first) is the page's cost over the bare requests.
//
//   build-bench/bench/settings_first_paint_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness/bare_curl.hpp"
#include "providers/auth_provider.hpp"
#include "screens/settings/settings_screen.hpp"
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

constexpr auto kAnswerTime = 50ms;

const std::vector<std::pair<std::string, json>>& answers() {
  static const std::vector<std::pair<std::string, json>> list{
      {"/api/tenant-config/config/1/", {{"id", 1}}},
      {"/api/tenant-config/branding/1/", {{"id", 1}, {"business_name", "Acme"}}},
      {"/api/tenant-config/tax-rates/", json::array()},
      {"/api/tenant-config/payment-methods/", json::array()},
      {"/api/tenant-config/stores/", {{"results", json::array({{{"id", 4}, {"name", "Head"}, {"is_headquarters", true}}})}, {"next", nullptr}}},
      {"/api/tenant-config/currencies/", json::array()},
      {"/api/tenant-config/notifications/", {{"id", 1}}},
      {"/api/tenant-config/integrations/", json::array()},
      {"/api/tenants/3/", {{"id", 3}, {"name", "acme"}, {"business_name", "Acme Ltd"}, {"schema_name", "acme"}, {"email", "a@acme.mw"}}},
      {"/api/tenant-config/currencies/get-default/", {{"id", 1}, {"iso_code", "MWK"}, {"is_default", true}}},
  };
  return list;
}

void serveSlowly(testsupport::LoopbackServer& server) {
  for (const auto& [path, body] : answers()) {
    server.get(path, [body](const httplib::Request&, httplib::Response& res) {
      std::this_thread::sleep_for(kAnswerTime);
      res.status = 200;
      res.set_content(body.dump(), "application/json");
    });
  }
}

double bareMs = 0;

void BM_SettingsFirstPaint(benchmark::State& state) {
  ui::testing::Tester t({1280, 720});
  TempFolder folder;
  FakeKeyring keyring;
  bool network = true;
  testsupport::LoopbackServer server;
  serveSlowly(server);
  auto transport = testsupport::startTillScreenServices(t.loop(), keyring, folder, &network, server.url(), {});
  for (const auto& [key, value] : testsupport::storedBusinessSession({}, true, true)) keyring.entries[key] = value;
  const std::vector<Route> routes{
      Route{.path = "/home", .builder = [](const router::RouteState&) { return ui::Text{.text = "home"}; }},
      Route{.path = "/settings/general",
            .builder = [](const router::RouteState&) { return ui::view<SettingsScreen>(SettingsScreenProps{}); }}};
  router::RouterConfig<ui::Node> config{.routes = routes, .initialLocation = "/home"};
  auto router = std::make_unique<ui::AppRouter>(std::move(config));
  router->start("/home");
  t.loop().await(LocalDbService::instance().configureForTenant("acme"));
  t.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::routerView(*router)}));
  t.loop().await(ui::containerOf(t.one(find::type<ui::RouterView>())).read(authProvider.notifier()).loadStoredAuth());
  const auto shown = [&] { return t.exists(find::text("Business Information")); };
  std::vector<double> times;
  for (auto _ : state) {
    state.PauseTiming();
    router->go("/home");
    t.pumpUntil([&] { return t.exists(find::text("home")); }, 1ms, 10000);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    router->go("/settings/general");
    if (!t.pumpUntil(shown, 1ms, 100000)) {
      state.SkipWithError("the profile did not show");
      break;
    }
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  if (bareMs > 0 && !times.empty()) {
    std::sort(times.begin(), times.end());
    state.counters["ratio"] = times[times.size() / 2] / bareMs;
  }
  router->go("/home");
  testsupport::endTillScreenServices(t, router, folder, &network, transport);
}

// Same as ours: the same ten reads on the same slow server, nine started together and then the last, each parsed.
void BM_BareCurlReads(benchmark::State& state) {
  testsupport::LoopbackServer server;
  serveSlowly(server);
  const auto fetch = [&](std::size_t from, std::size_t to) {
    std::vector<std::string> urls;
    for (std::size_t i = from; i < to; ++i) urls.push_back(server.url(answers()[i].first));
    for (const auto& body : bench::bareGetTogether(urls)) benchmark::DoNotOptimize(json::parse(body));
  };
  std::vector<double> times;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    fetch(0, 9);
    fetch(9, 10);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  if (!times.empty()) bareMs = times[times.size() / 2];
}

}  // namespace

// The bare floor first, so the page's run can report its ratio to it.
BENCHMARK(BM_BareCurlReads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_SettingsFirstPaint)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

BENCHMARK_MAIN();
