// The console's businesses page over the loopback server at size: 20,000 businesses in 200 pages of 100
// and 20,000 users in 200 pages of 100, on the headless tester, beside a bare paged read of the same pages:
//   BM_TenantsPageOnScreen  from opening "/system/platform/tenants" (signed in as a platform operator) to the
//                           frame that shows the round's first business and the page's figures (20,000
//                           registered, the round's count of active ones, 10,000 used this week): the 400
//                           reads, their decoding, the usage signals and the page (`median_ms`, target
//                           5,000 ms), beside `bare_ms`: the same 400 GETs over one libcurl handle, each body
//                           parsed; `ratio` of the medians.
//
//   xvfb-run -a build-bench/bench/platform_tenants_load_bench

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/utils/date_time.hpp"
#include "harness/paged_reads.hpp"
#include "harness/routed_screen.hpp"
#include "screens/platform/platform_tenants_screen.hpp"
#include "ui/consumer_view.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using Route = router::Route<ui::Node>;

constexpr int kRows = 20'000;  // businesses, and users
constexpr int kPageSize = 100;
constexpr int kPages = kRows / kPageSize;
constexpr const char* kBusinesses = "/api/tenants/";
constexpr const char* kUsers = "/api/tenants/platform-users/";

// The answers of every page, made before a round is timed so that the server only sends them.
struct Pages {
  std::vector<std::string> businesses;
  std::vector<std::string> users;
};

std::string pageBody(const std::string& base, const char* path, int page, json results) {
  return bench::pagedBody(base, path, page, kPageSize, kRows, std::move(results)).dump();
}

// Round `of`'s businesses carry its number, and its first `of` businesses are switched off, so that the
// page shows that round's rows and figures and no other's.
std::vector<std::string> businessPages(const std::string& base, int of) {
  std::vector<std::string> pages;
  for (int page = 1; page <= kPages; ++page) {
    json results = json::array();
    for (int id = (page - 1) * kPageSize + 1; id <= page * kPageSize; ++id) {
      results.push_back({{"id", id}, {"name", fmt::format("business_{}", id)},
                         {"business_name", fmt::format("Business {} r{}", id, of)}, {"schema_name", fmt::format("biz_{}", id)},
                         {"email", fmt::format("owner@biz{}.test", id)}, {"is_active", id > of},
                         {"primary_vertical_key", id % 3 == 0 ? "retail" : "hospitality"}, {"max_users", 10},
                         {"max_products", 500}, {"max_registers", 2}, {"created_at", "2026-01-02T08:00:00Z"}});
    }
    pages.push_back(pageBody(base, kBusinesses, page, std::move(results)));
  }
  return pages;
}

// One user per business: the users of odd businesses signed in two hours ago, the others ninety days ago,
// so that 10,000 businesses count as used this week.
std::vector<std::string> userPages(const std::string& base) {
  const Timestamp now = currentTimestamp();
  const std::string recent = formatIsoTimestamp(now - std::chrono::hours(2));
  const std::string old = formatIsoTimestamp(now - std::chrono::hours(24 * 90));
  std::vector<std::string> pages;
  for (int page = 1; page <= kPages; ++page) {
    json results = json::array();
    for (int id = (page - 1) * kPageSize + 1; id <= page * kPageSize; ++id) {
      results.push_back({{"id", id}, {"email", fmt::format("user{}@biz{}.test", id, id)}, {"name", fmt::format("User {}", id)},
                         {"is_active", true}, {"last_login", id % 2 == 1 ? recent : old},
                         {"groups", {{{"id", 1 + id % 5}, {"name", fmt::format("Group {}", 1 + id % 5)}}}},
                         {"tenants", {{{"id", id}, {"schema_name", fmt::format("biz_{}", id)},
                                       {"business_name", fmt::format("Business {}", id)}}}}});
    }
    pages.push_back(pageBody(base, kUsers, page, std::move(results)));
  }
  return pages;
}

struct TenantsPage : bench::RoutedScreen {
  std::mutex guard;
  std::shared_ptr<const Pages> pages;

  TenantsPage() : RoutedScreen({1280, 900}, {}) {
    const auto send = [this](std::vector<std::string> Pages::*list) {
      return [this, list](const httplib::Request& request, httplib::Response& response) {
        const int page = request.has_param("page") ? std::stoi(request.get_param_value("page")) : 1;
        std::shared_ptr<const Pages> held;
        {
          std::lock_guard lock(guard);
          held = pages;
        }
        const std::vector<std::string>& bodies = (*held).*list;
        if (page < 1 || page > static_cast<int>(bodies.size())) {
          response.set_content(json{{"count", kRows}, {"next", nullptr}, {"results", json::array()}}.dump(), "application/json");
          return;
        }
        response.set_content(bodies[static_cast<std::size_t>(page - 1)], "application/json");
      };
    };
    server.get(kUsers, send(&Pages::users));
    server.get(kBusinesses, send(&Pages::businesses));
    bench::serveEmptyPages(server);
    const json user{{"id", 1}, {"email", "root@example.com"}, {"name", "Root Admin"}, {"is_superuser", true}};
    keyring.entries["user_data"] = user.dump();
    std::vector<Route> routes{
        Route{.path = "/system/platform/tenants",
              .builder = [](const router::RouteState&) { return ui::view<PlatformTenantsScreen>(); }},
        Route{.path = "/elsewhere", .builder = [](const router::RouteState&) { return ui::Text{.text = "Elsewhere"}; }}};
    start(std::move(routes), "/elsewhere");
  }

  // The answers round `of` sends.
  void serveRound(int of) {
    auto made = std::make_shared<Pages>();
    made->businesses = businessPages(server.url(), of);
    made->users = pages ? pages->users : userPages(server.url());
    std::lock_guard lock(guard);
    pages = std::move(made);
  }

  // The round's first business and the page's figures for the round are on screen.
  bool shown(int of) {
    return t.exists(find::text(fmt::format("Business 1 r{}", of))) && t.exists(find::text(std::to_string(kRows))) &&
           t.exists(find::text(fmt::format("{} active", kRows - of))) && t.exists(find::text(std::to_string(kRows / 2)));
  }
  // Opens the businesses page and pumps frames until the round's rows and figures show; false when they never do.
  bool open(int of) {
    return goUntil("/system/platform/tenants", [this, of] { return shown(of); }, 60000);
  }
  // Leaves the page, so that the next opening loads every page again.
  void leave() { leaveFor("/elsewhere", find::text("Elsewhere")); }
};

void BM_TenantsPageOnScreen(benchmark::State& state) {
  TenantsPage page;
  page.serveRound(1);
  if (!page.open(1)) {
    state.SkipWithError("the businesses never showed");
    return;
  }
  CURL* easy = curl_easy_init();
  // The bare side: the 200 pages of businesses and the 200 of users, one after another over one handle.
  // Same as ours: the same 400 pages read one after another on one kept connection, each parsed, every row counted.
  const auto bare = [&] {
    return bench::barePagedRead(easy, page.server.url(), kBusinesses, kPages, kPageSize) +
           bench::barePagedRead(easy, page.server.url(), kUsers, kPages, kPageSize);
  };
  const auto prepare = [&](int of) {
    page.leave();
    page.serveRound(of);
  };
  bench::timeBesideBare(state, 1, 2 * kRows, prepare, [&](int of) { return page.open(of); }, bare);
  curl_easy_cleanup(easy);
}
BENCHMARK(BM_TenantsPageOnScreen)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
