// The full recipe list of a large kitchen: 2,000 recipes over 20 pages of 100 (six ingredient lines, two
// stages and the costing each) through the production repository against the loopback server, page after
// page as the list asks for them. Beside it, in the same repetitions, the repository's reading of the same
// 20 page bodies (decoding and the recipe records) and bare nlohmann-json parsing them. Reports `fetch_ms`
// (the whole list from the server), `read_ms`, `bare_ms` and `ratio` (read over bare), medians. Run by hand:
//
//   build-bench/bench/recipes_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "data/repositories/modules/module_calls.hpp"
#include "data/repositories/modules/production_repository.hpp"
#include "data/services/api_read_cache.hpp"
#include "harness/loopback_services.hpp"
#include "harness/median.hpp"
#include "harness/run_folder.hpp"
#include "support/loopback_server.hpp"

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Page count and page size together fix the expected total of 20 × 100 = 2,000 recipes. The
// bodies, their `next` links and the completeness check all derive from them, so a change here
// carries through.
constexpr int kPages = 20;
constexpr int kPageSize = 100;
constexpr const char* kRecipesPath = "/api/production/recipes/";

// Builds one recipe that depends on nothing but `id`, so every run serves and decodes the same
// data.
json recipeJson(int id) {
  json ingredients = json::array();
  json lines = json::array();
  for (int line = 0; line < 6; ++line) {
    // Ten ids are reserved per recipe and six used, so line ids never collide: recipe 1 takes 10
    // to 15, recipe 2 takes 20 to 25. More than ten lines would overlap the next recipe's.
    const int lineId = id * 10 + line;
    // `unit_ref` alternates between 3 and null, so the decoder meets both forms. Both branches are
    // wrapped in `json` because the conditional needs one common type.
    ingredients.push_back({{"id", lineId}, {"product", 500 + line}, {"product_name", fmt::format("Ingredient {}", line)},
                           {"quantity", "0.250"}, {"unit", "kg"}, {"unit_ref", line % 2 == 0 ? json(3) : json(nullptr)},
                           {"wastage_percent", "5.00"}, {"notes", line == 0 ? "fresh" : ""}, {"is_raw_material", true},
                           {"is_sellable", false}, {"tracks_stock", true}, {"stock_unit", "kg"}, {"stock_unit_id", 3},
                           {"stock_unit_category", "weight"}, {"unit_cost", "4.20"}, {"selling_price", "0.00"}});
    // The costing line carries the id of the ingredient line just added, which keeps the two
    // arrays matched.
    lines.push_back({{"ingredient", lineId}, {"cost", 1.05}, {"stock_quantity", 0.25}, {"stock_unit", "kg"}});
  }
  return {{"id", id},
          {"product", 1000 + id},
          {"product_name", fmt::format("Dish {}", id)},
          {"name", fmt::format("Recipe of dish {}", id)},
          {"yield_quantity", "4.000"},
          {"yield_unit", "portions"},
          {"production_method", id % 3 == 0 ? "batch" : "made_to_order"},
          {"prep_time_minutes", 15},
          {"process_time_minutes", 40},
          {"instructions", "Brown the meat, add the vegetables and simmer slowly until tender; season to taste."},
          {"is_active", true},
          {"ingredients", std::move(ingredients)},
          {"stages", json::array({{{"name", "Prepare"}, {"standard_minutes", 15}, {"instructions", "Chop"}},
                                  {{"name", "Cook"}, {"standard_minutes", 40}, {"instructions", "Simmer"}}})},
          {"costing", {{"total", "6.30"}, {"per_portion", "1.58"}, {"selling_price", "9.50"}, {"food_cost_percent", 16.6},
                       {"margin", "7.92"}, {"problems", json::array()}, {"lines", std::move(lines)}}},
          {"is_combo", false},
          {"ready_portions", "2.000"},
          {"selling_price", "9.50"},
          {"separate_price", nullptr},
          {"category", 7}};
}

// The 20 page bodies as the server sends them.
const std::vector<std::string>& pageBodies() {
  // The bodies are built on the first call and kept for the process. Initialisation of a
  // function's static runs once even when the server's handler and the benchmark ask from
  // different threads.
  static const std::vector<std::string> bodies = [] {
    std::vector<std::string> made;
    for (int page = 1; page <= kPages; ++page) {
      json results = json::array();
      // Ids run on across pages from 1: page 2 starts at 101 and page 20 ends at 2000.
      for (int i = 0; i < kPageSize; ++i) results.push_back(recipeJson((page - 1) * kPageSize + i + 1));
      // Pages 1 to 19 name their successor, and page 20 has a null `next` to mark the end of the
      // list.
      const json next = page < kPages ? json(fmt::format("http://server{}?page={}", kRecipesPath, page + 1)) : json(nullptr);
      made.push_back(json{{"count", kPages * kPageSize}, {"next", next}, {"previous", nullptr}, {"results", results}}.dump());
    }
    return made;
  }();
  return bodies;
}

// One server is started on first use and shared by all repetitions. It is never deleted, so its
// destructor does not run at exit.
testsupport::LoopbackServer& server() {
  static auto* instance = [] {
    auto* s = new testsupport::LoopbackServer();
    s->get(kRecipesPath, [](const httplib::Request& request, httplib::Response& response) {
      // Every request must carry a numeric `page`, since `std::stoi` throws on an empty value.
      // Pages count from 1 and the vector from 0; page 21 would make `at` throw.
      const int page = std::stoi(request.get_param_value("page"));
      response.set_content(pageBodies().at(static_cast<std::size_t>(page - 1)), "application/json");
    });
    return s;
  }();
  return *instance;
}

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the three timings one after another in each pass, so they meet similar machine conditions.
// The framework's own time spans the whole loop body, including copies and cache saving; the
// counters hold the separate figures.
void BM_Recipes_TwentyPagesFromTheServer(benchmark::State& run) {
  bench::LoopbackServices services(bench::runFolder("recipes"), server().url());
  ProductionRepository repository;
  std::vector<double> fetch, read, bare;
  for (auto _ : run) {
    auto start = Clock::now();
    const std::vector<Recipe> recipes = services.loop.await(repository._getRecipes());
    fetch.push_back(msSince(start));
    // A list cut short would look like a faster fetch, so a wrong total stops the run.
    if (recipes.size() != static_cast<std::size_t>(kPages * kPageSize)) throw std::runtime_error("recipes went missing");

    // The same bodies as the repository holds them after the transfer, read by its own steps.
    std::vector<ApiResponse> answers(pageBodies().size());
    // The bodies are copied before the clock restarts, which keeps the copying out of `read_ms`.
    for (std::size_t i = 0; i < answers.size(); ++i) answers[i].data = pageBodies()[i];
    start = Clock::now();
    std::size_t count = 0;
    for (const auto& answer : answers) {
      count += objectRecords<Recipe>(ProductionRepository::_list(ProductionRepository::bodyOf(answer))).size();
    }
    read.push_back(msSince(start));
    benchmark::DoNotOptimize(count);

    start = Clock::now();
    std::size_t parsed = 0;
    // `size()` counts a body's top-level members, four each, so `parsed` ends at 80; the sum only
    // gives the parse a used result.
    for (const auto& body : pageBodies()) parsed += json::parse(body).size();
    bare.push_back(msSince(start));
    benchmark::DoNotOptimize(parsed);
    // Waits, outside the three timings, for the read cache to finish saving, so this pass's writes
    // do not run into the next fetch.
    services.loop.await(ApiReadCache::instance().whenSaved());
  }
  run.counters["fetch_ms"] = bench::median(fetch);
  run.counters["read_ms"] = bench::median(read);
  run.counters["bare_ms"] = bench::median(bare);
  // This divides one median by the other rather than taking the median of per-pass ratios: 30 ms
  // over 20 ms gives 1.5.
  run.counters["ratio"] = bench::median(read) / bench::median(bare);
}
// Five fixed iterations give each median five samples per repetition.
BENCHMARK(BM_Recipes_TwentyPagesFromTheServer)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
