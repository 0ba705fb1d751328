// The console's due follow-ups against the loopback server: 2,000 rows in 10 pages of 200 that name the
// next page under "links" / "next" (only the "today" list holds rows), beside a bare walk of the same pages
// (one libcurl handle, JSON parse, each row copied into a map):
//   BM_DueFollowUps_Repository  the rows read whole by the follow-ups client through the API client;
//   BM_DueView_Screen           the follow-ups page on the headless tester, signed in as a platform operator:
//                               from the press on its "Due" tab to the frame that shows the first row and the
//                               page's count of 2,000 due today (the four reads, their decoding and the view,
//                               whose rows are built only as far as they are in view); `tiles` counts the
//                               rows built;
//   BM_DueFollowUps_Bare        the bare walk.
//
// Target: within 2 s. Run by hand:
//
//   xvfb-run -a build-bench/bench/follow_ups_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "data/repositories/modules/follow_ups_repository.hpp"
#include "harness/loop_run.hpp"
#include "harness/loopback_services.hpp"
#include "harness/routed_screen.hpp"
#include "harness/run_folder.hpp"
#include "screens/platform/platform_follow_ups_screen.hpp"
#include "support/loopback_server.hpp"

namespace {

using json = nlohmann::json;

constexpr int kPageSize = 200;
constexpr int kFollowUps = 2'000;
const char* const kPath = "/api/tenants/follow-ups/";

json followUp(int id) {
  return json{{"id", id},
              {"tenant", 1 + id % 150},
              {"tenant_name", fmt::format("Business {}", 1 + id % 150)},
              {"channel", id % 3 == 0 ? "call" : id % 3 == 1 ? "whatsapp" : "email"},
              {"channel_label", id % 3 == 0 ? "Call" : id % 3 == 1 ? "WhatsApp" : "E-mail"},
              {"status", "scheduled"},
              {"status_label", "Scheduled"},
              {"outcome_label", ""},
              {"overdue", id % 4 == 0},
              {"scheduled_for", fmt::format("2025-03-{:02}T{:02}:30:00Z", 1 + id % 28, id % 24)},
              {"contact", fmt::format("+2659{:08}", id)},
              {"duration_minutes", nullptr},
              {"done_by", "operator@platform.test"},
              {"notes", fmt::format("Ask about the stock counts ({})", id)},
              {"subject", ""},
              {"message", ""}};
}

std::vector<std::string>& pages() {
  static auto* held = [] {
    auto* list = new std::vector<std::string>;
    for (int first = 1; first <= kFollowUps; first += kPageSize) {
      json rows = json::array();
      for (int id = first; id < first + kPageSize; ++id) rows.push_back(followUp(id));
      const int page = static_cast<int>(list->size()) + 1;
      const json next = first + kPageSize > kFollowUps ? json(nullptr) : json(fmt::format("{}?page={}", kPath, page + 1));
      list->push_back(json{{"count", kFollowUps}, {"links", {{"next", next}}}, {"results", std::move(rows)}}.dump());
    }
    return list;
  }();
  return *held;
}

// The follow-up lists: the pages of the "today" list; the other lists are empty.
void servePage(const httplib::Request& request, httplib::Response& response) {
  const int page = request.has_param("page") ? std::stoi(request.get_param_value("page")) : 1;
  const bool today = !request.has_param("due") || request.get_param_value("due") == "today";
  const bool known = today && page >= 1 && page <= static_cast<int>(pages().size());
  response.set_content(known ? pages()[page - 1] : std::string(R"({"results":[],"links":{"next":null}})"),
                       "application/json");
}

testsupport::LoopbackServer& server() {
  static auto* instance = [] {
    auto* s = new testsupport::LoopbackServer();
    s->get(kPath, servePage);
    return s;
  }();
  return *instance;
}

void BM_DueFollowUps_Repository(benchmark::State& state) {
  server();
  for (auto _ : state) {
    state.PauseTiming();
    auto services = std::make_unique<bench::LoopbackServices>(bench::runFolder("follow_ups"), server().url());
    FollowUpsRepository repository;
    state.ResumeTiming();
    const auto rows = bench::finish(services->loop, repository.followUps(std::string("today")));
    if (static_cast<int>(rows.size()) != kFollowUps) state.SkipWithError("incomplete list");
    state.PauseTiming();
    services.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kFollowUps);
}

std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// Same as ours: the same pages of today's list walked by their next links on one kept connection, parsed, rows kept.
void BM_DueFollowUps_Bare(benchmark::State& state) {
  server();
  for (auto _ : state) {
    CURL* easy = curl_easy_init();
    std::string body;
    std::vector<json> rows;
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collectBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    for (int page = 1;; ++page) {
      body.clear();
      const std::string url = server().url(
          fmt::format("{}?due=today&page={}&page_size={}&today_until=2025-03-14T22%3A00%3A00.000Z", kPath, page, kPageSize));
      curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
      if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
      const json parsed = json::parse(body);
      for (const auto& row : parsed["results"]) {
        if (row.is_object()) rows.push_back(row);
      }
      if (parsed["links"]["next"].is_null()) break;
    }
    curl_easy_cleanup(easy);
    if (static_cast<int>(rows.size()) != kFollowUps) state.SkipWithError("incomplete list");
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * kFollowUps);
}

}  // namespace

// The follow-ups page routed on the headless tester over its own loopback server with the same pages.
struct FollowUpsPage : bench::RoutedScreen {
  FollowUpsPage() : RoutedScreen({1280, 900}, {}) {
    server.get(kPath, servePage);
    server.get("/api/tenants/engagement/", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(json{{"results", json::array()}, {"counts", {{"overdue", 0}, {"due_today", kFollowUps}}}}.dump(),
                           "application/json");
    });
    const json user{{"id", 1}, {"email", "root@example.com"}, {"name", "Root Admin"}, {"is_superuser", true}};
    keyring.entries["user_data"] = user.dump();
    using Route = router::Route<ui::Node>;
    std::vector<Route> routes{
        Route{.path = "/system/platform/follow-ups",
              .builder = [](const router::RouteState&) { return ui::view<PlatformFollowUpsScreen>(); }},
        Route{.path = "/elsewhere", .builder = [](const router::RouteState&) { return ui::Text{.text = "Elsewhere"}; }}};
    start(std::move(routes), "/elsewhere");
  }
  // Pumps frames until `done`; false when it never is.
  bool pumpUntil(const std::function<bool()>& done) {
    for (int frame = 0; frame < 60000; ++frame) {
      t.pump(std::chrono::milliseconds(1));
      if (done()) return true;
      t.loop().waitForOtherThreads(std::chrono::milliseconds(1));
    }
    return false;
  }
};

void BM_DueView_Screen(benchmark::State& state) {
  namespace find = ui::testing::find;
  FollowUpsPage page;
  std::size_t tiles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    page.router->go("/elsewhere");
    page.waitFor(find::text("Elsewhere"));
    page.router->go("/system/platform/follow-ups");
    if (!page.pumpUntil([&] { return page.t.exists(find::text(fmt::format("Due ({})", kFollowUps))); })) {
      state.SkipWithError("the page never loaded");
      break;
    }
    state.ResumeTiming();
    page.t.tap(find::text(fmt::format("Due ({})", kFollowUps)));
    const bool shown = page.pumpUntil([&] {
      return page.t.exists(find::key("follow-up-1")) && page.t.exists(find::text("Nothing overdue."));
    });
    state.PauseTiming();
    if (!shown) {
      state.SkipWithError("the due rows never showed");
      break;
    }
    tiles = page.t.findAll(find::textContaining("Business ")).size();
    state.ResumeTiming();
  }
  state.counters["tiles"] = static_cast<double>(tiles);
  state.SetItemsProcessed(state.iterations() * kFollowUps);
}

BENCHMARK(BM_DueFollowUps_Repository)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_DueView_Screen)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_DueFollowUps_Bare)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_MAIN();
