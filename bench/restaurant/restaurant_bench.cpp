// The open checks of a busy floor through the restaurant service repository, on a scripted transport (no
// network) and a real preferences file: a 100-row answer of checks with five lines each, and 50 check
// documents of this device (half of them replacing a listed check, half opened offline), each with its write
// waiting in the outbox. The run reads the documents, decodes the answer, lays the documents over it and
// reads every check. Beside it, bare nlohmann-json parsing the same 101 texts. Reports `median_ms`, `ui_ms`,
// `bare_ms` and `ratio` (medians, side by side in the same repetitions). Run by hand:
//
//   build-bench/bench/restaurant_bench --benchmark_repetitions=3

#include <benchmark/benchmark.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "data/repositories/modules/restaurant_service_repository.hpp"
#include "data/services/api_read_cache.hpp"
#include "data/services/api_service.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/offline_docs.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/storage_service.hpp"
#include "harness/bench_keyring.hpp"
#include "harness/loop_run.hpp"
#include "harness/loop_timing.hpp"
#include "harness/run_folder.hpp"
#include "harness/scripted_services.hpp"
#include "net/fake_transport.hpp"

namespace {

using json = nlohmann::json;

constexpr int kRows = 100;
constexpr int kDocuments = 50;
constexpr const char* kChecksPath = "/api/verticals/restaurant/checks/";

json checkJson(std::int64_t id, bool offline) {
  json items = json::array();
  for (int line = 0; line < 5; ++line) {
    items.push_back({{"id", id * 10 + line}, {"product", 100 + line}, {"name", fmt::format("Dish {}", line)},
                     {"quantity", 1 + line % 2}, {"unit_price", 12.5}, {"line_total", 12.5 * (1 + line % 2)},
                     {"modifiers", {{{"id", 7}, {"name", "Large"}, {"group", "Size"}, {"price", "2.00"}}}},
                     {"notes", line == 0 ? "no chilli" : ""}, {"course", 1 + line % 3}, {"seat", 1 + line % 4},
                     {"status", line < 2 ? "sent" : "pending"}, {"status_display", "In the kitchen"},
                     {"station_name", "Grill"}, {"sent_at", "2026-03-05T13:55:00Z"}});
  }
  json check{{"id", id}, {"number", offline ? "Waiting to sync" : fmt::format("C-{:04}", id)}, {"check_type", "table"},
             {"table", id % 30 + 1}, {"table_name", fmt::format("Table {}", id % 30 + 1)}, {"label", ""}, {"guests", 4},
             {"server", 3}, {"server_name", "Ana"}, {"status", id % 7 == 0 ? "billed" : "open"},
             {"status_display", "Open"},
             {"totals", {{"subtotal", 93.75}, {"free_with", 0}, {"service_charge", 9.38}, {"service_charge_percent", 10},
                         {"total", 103.13}}},
             {"counts", {{"items", 5}, {"pending", 3}, {"held", 0}, {"in_kitchen", 2}, {"ready", 0}}},
             {"kitchen_progress", {{"estimated_ready_at", "2026-03-05T14:20:00Z"}, {"prep_update", ""},
                                   {"ready_alerts", {"r-1"}}, {"prep_reminders", json::array()}}},
             {"created_at", "2026-03-05T13:40:00Z"}, {"items", std::move(items)}};
  if (offline) check["_offline"] = true;
  return check;
}

struct Floor {
  async::ManualLoop loop;
  std::shared_ptr<net::FakeTransport> http = std::make_shared<net::FakeTransport>();
  std::filesystem::path folder = bench::runFolder("restaurant");
  std::string answer;
  std::vector<std::string> documentTexts;
  std::optional<RestaurantServiceRepository> repository;

  Floor() {
    bench::startScriptedServices(loop, http, folder);
    ConnectivityService::instance().markReachable();
    OfflineStoreService::reset();
    OfflineDocs::reset();

    json rows = json::array();
    for (int i = 1; i <= kRows; ++i) rows.push_back(checkJson(i, false));
    answer = json{{"count", kRows}, {"next", nullptr}, {"results", std::move(rows)}}.dump();
    http->on(net::Method::get, kChecksPath).handle([this](const net::Request&) {
      net::FakeAnswer reply;
      reply.headers.set("Content-Type", "application/json");
      reply.body = answer;
      return reply;
    });

    for (int d = 0; d < kDocuments; ++d) {
      // Every other document stands for a listed check changed here, the rest for checks opened offline.
      const std::int64_t id = d % 2 == 0 ? 2 * d + 1 : -1767000000000 - d;
      json document = checkJson(id, true);
      documentTexts.push_back(document.dump());
      OfflineStoreService::Request write{.method = "POST",
                                         .path = fmt::format("{}{}/add_items/", kChecksPath, id),
                                         .entityType = "restaurant_check",
                                         .entityId = std::to_string(id),
                                         .operation = "add_items",
                                         .data = json::object()};
      loop.await(OfflineStoreService::instance().enqueueRequest(std::move(write)));
      loop.await(OfflineDocs::instance().save("restaurant_check", id, std::move(document)));
    }
    repository.emplace();
  }
  ~Floor() {
    loop.await(ApiReadCache::instance().whenSaved());
    loop.await(StorageService::whenSaved());
  }
};

void BM_OpenChecksWithWaitingDocuments(benchmark::State& state) {
  Floor floor;
  const std::size_t expected = kRows + kDocuments / 2;
  bench::LoopFigures figures;
  for (auto _ : state) {
    bench::timed(figures.ours, &figures.ui, [&] {
      const auto checks = floor.loop.await(floor.repository->openChecks());
      if (checks.size() != expected) throw std::runtime_error(fmt::format("{} checks", checks.size()));
      benchmark::DoNotOptimize(checks.data());
    });
    bench::timed(figures.bare, nullptr, [&] {
      std::size_t parsed = json::parse(floor.answer)["results"].size();
      for (const auto& text : floor.documentTexts) parsed += json::parse(text).is_object() ? 1 : 0;
      if (parsed != kRows + kDocuments) throw std::runtime_error("parse");
      benchmark::DoNotOptimize(parsed);
    });
    // The answer's saved copy is written on a worker; it ends before the next run is timed.
    floor.loop.await(ApiReadCache::instance().whenSaved());
  }
  figures.report(state);
}
BENCHMARK(BM_OpenChecksWithWaitingDocuments)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
