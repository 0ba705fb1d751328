// Matching a location against a route table the size of the application's (about 300 routes).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "router/router.hpp"

namespace {

using Route = router::Route<int>;

// Crosses 15 areas with 20 leaves, giving 300 routes such as /hotel/:id/edit, all nested in one
// shell route that has no path of its own. The builders return a constant and the shell hands its
// page back unchanged, so the pages carry no work.
router::Router<int> makeTable() {
  static const std::vector<std::string> areas = {"products", "customers", "sales",   "purchases", "warehouse",
                                                 "staff",    "reports",   "system",  "settings",  "expenses",
                                                 "pos",      "hotel",     "clinic",  "school",    "farm"};
  static const std::vector<std::string> leaves = {"list", "create", ":id", ":id/edit", "import", "report",
                                                  "dashboard", ":id/history", "categories", "categories/:id/edit",
                                                  "settings", "export", "approvals", ":id/lines", "archive",
                                                  "drafts", "templates", "summary", ":id/print", "search"};
  std::vector<Route> inShell;
  for (const auto& area : areas) {
    for (const auto& leaf : leaves) {
      inShell.push_back(Route{.path = "/" + area + "/" + leaf, .builder = [](const router::RouteState&) { return 1; }});
    }
  }
  return router::Router<int>({.routes = {Route{.shell = [](const router::RouteState&, int page) { return page; },
                                               .routes = std::move(inShell)}}});
}

void matchIn300Routes(benchmark::State& run) {
  auto table = makeTable();
  // The cases differ in where they fall: a parameter route in the last area, the very first route,
  // a parameter in the third segment, and a location under a known area that fits no route.
  const std::vector<std::string> paths = {"/farm/12/print", "/products/list", "/school/categories/4/edit",
                                          "/clinic/nowhere/at/all"};
  const auto& path = paths[run.range(0)];
  for (auto _ : run) {
    // Made anew in each iteration so that no parameters carry over from the previous match; its
    // construction is part of the measured time.
    router::PathParameters params;
    benchmark::DoNotOptimize(table.match(path, params));
  }
  run.SetLabel(path);
}
// Both ends are included, so the arguments 0 to 3 index the four paths; a path added there needs a
// higher end here.
BENCHMARK(matchIn300Routes)->DenseRange(0, 3);

}  // namespace

BENCHMARK_MAIN();
