// The kitchen display with 60 open tickets of 10 dishes each, each figure beside the bare toolkit or the
// bare JSON library doing the same work, side by side in the same repetitions:
//   BM_ClockRepaint     one tick of the 1-second clock at 1920x1080: the ages and preparation timers of
//                       the cards on screen worked out again, laid out and painted (target 4 ms); beside
//                       it a bare grid of as many cards whose one label each a tick rebuilds
//   BM_TicketReload     the tickets read again through the service repository on a scripted transport
//                       (no network) with 30 local ticket documents laid over them, each with its write
//                       waiting in the outbox (target 20 ms); beside it bare nlohmann-json parsing the
//                       answer and the 30 documents
// Each reports `median_ms`, `ui_ms`, `bare_ms` and `ratio` (medians). Run by hand:
//
//   build-bench/bench/kitchen_display_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <map>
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
#include "harness/signed_in_auth.hpp"
#include "net/fake_transport.hpp"
#include "providers/modules/kitchen_display_providers.hpp"
#include "screens/verticals/restaurant/kitchen/kitchen_display_screen.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"
#include "ui/lists.hpp"
#include "ui/ui.hpp"

namespace {

using json = nlohmann::json;

constexpr int kTickets = 60;
constexpr int kDishes = 10;
constexpr int kDocuments = 30;
// Ticks of the clock alone: the 10-second reload falls on the tenth.
constexpr int kTicks = 9;
constexpr const char* kTicketsPath = "/api/verticals/restaurant/kitchen-orders/";

json ticketJson(int id) {
  static const char* kStatuses[] = {"new", "acknowledged", "preparing", "ready"};
  json items = json::array();
  for (int d = 0; d < kDishes; ++d) {
    items.push_back({{"id", id * 100 + d}, {"product_name", fmt::format("Dish {}", d)}, {"quantity", 1 + d % 3},
                     {"status", d % 4 == 0 ? "done" : d == 9 ? "voided" : "pending"},
                     {"modifiers", d % 3 == 0 ? json::array({"No onion", "Extra sauce"}) : json::array()},
                     {"notes", d == 1 ? "Allergy: nuts" : ""}, {"seat", d % 2 == 0 ? json(1 + d % 4) : json(nullptr)}});
  }
  return {{"id", id}, {"status", kStatuses[id % 4]}, {"created_at", fmt::format("2026-03-05T11:{:02}:00Z", id % 60)},
          {"elapsed_seconds", 60 * (id % 25)}, {"estimated_ready_at", id % 3 == 0 ? json("2026-03-05T12:30:00Z") : json(nullptr)},
          {"prep_update", id % 5 == 0 ? "Fresh batch" : ""}, {"table_number", std::to_string(1 + id % 30)},
          {"course_label", "Mains"}, {"station", "Grill"}, {"guests", 2 + id % 4}, {"server_name", "Ana Maria"},
          {"items", std::move(items)}};
}

std::vector<json> ticketList() {
  std::vector<json> tickets;
  for (int i = 1; i <= kTickets; ++i) tickets.push_back(ticketJson(i));
  return tickets;
}

// ---- the clock's repaint ----

// A bare card's one changing label, rebuilt by the bare clock's tick.
struct BareTicker {
  std::map<int, std::function<void()>> listeners;
  int seconds = 0;
  int next = 0;
};
struct BareLabelProps {
  BareTicker* ticker = nullptr;
};
class BareLabel final : public ui::StatefulViewOf<BareLabelProps> {
 public:
  void initState() override {
    id_ = props().ticker->next++;
    props().ticker->listeners[id_] = [this] { setState(); };
  }
  void dispose() override { props().ticker->listeners.erase(id_); }
  ui::Node build(ui::BuildContext&) override {
    return ui::Text{.text = fmt::format("{}:{:02}", props().ticker->seconds / 60, props().ticker->seconds % 60)};
  }

 private:
  int id_ = 0;
};

ui::Node bareGrid(BareTicker* ticker) {
  return ui::LazyGrid{.itemCount = kTickets,
                      .itemBuilder = [ticker](ui::BuildContext&, int index) -> ui::Node {
                        ui::Nodes rows{ui::Row{.children = {ui::Expanded{.child = ui::Text{.text = fmt::format("Table {}", index)}},
                                                            ui::view<BareLabel>({.ticker = ticker})}}};
                        for (int d = 0; d < kDishes; ++d) rows.push_back(ui::Text{.text = fmt::format("1 x Dish {}", d)});
                        return ui::Box{.padding = ui::EdgeInsets::all(12), .border = {ui::Color::rgb(0x2564EB), 2},
                                       .child = ui::Column{.gap = 4, .children = std::move(rows)}};
                      },
                      .crossAxisCount = 5,
                      .mainAxisExtent = 390.0,
                      .mainAxisSpacing = 12,
                      .crossAxisSpacing = 12,
                      .padding = ui::EdgeInsets::all(24)};
}

void BM_ClockRepaint(benchmark::State& state) {
  // One tester (a process has one loop): the bare grid's ticks first, then the screen's, in the same run.
  ui::testing::Tester t({1920, 1080});
  bench::LoopFigures figures;
  BareTicker ticker;
  t.pumpView(bareGrid(&ticker));
  t.pump();
  for (int i = 0; i < kTicks; ++i) {
    bench::timed(figures.bare, nullptr, [&] {
      ++ticker.seconds;
      for (auto& [id, repaint] : ticker.listeners) repaint();
      t.pump(std::chrono::seconds(1));
    });
  }
  if (!t.exists(ui::testing::find::text(fmt::format("0:{:02}", kTicks)))) {
    state.SkipWithError("the bare labels did not change");
    return;
  }

  const std::vector<json> tickets = ticketList();
  const std::vector<state::Override> overrides{
      authProvider.overrideWith(bench::signedInAuth({})),
      _ticketsProvider.overrideWith([tickets](state::Ref, bool) -> async::Task<std::vector<json>> { co_return tickets; }),
      kitchenStationsProvider.overrideWith(
          [](state::Ref) -> async::Task<std::vector<KitchenStationInfo>> { co_return std::vector<KitchenStationInfo>{}; })};
  t.pumpView(ui::providerScope(ui::view<KitchenDisplayScreen>(KitchenDisplayScreenProps{.isBar = false}), overrides));
  t.pump(std::chrono::milliseconds(50));
  if (!t.exists(ui::testing::find::text("All tickets (60)"))) {
    state.SkipWithError("the tickets did not show");
    return;
  }
  for (auto _ : state) {
    bench::timed(figures.ours, &figures.ui, [&] { t.pump(KitchenDisplayScreen::kClockEvery); });
  }
  figures.report(state);
  t.pumpView(ui::SizedBox{});
  t.pump();
}
BENCHMARK(BM_ClockRepaint)->Unit(benchmark::kMillisecond)->Iterations(kTicks);

// ---- the reload ----

struct Kitchen {
  async::ManualLoop loop;
  std::shared_ptr<net::FakeTransport> http = std::make_shared<net::FakeTransport>();
  std::filesystem::path folder = bench::runFolder("kitchen_display");
  std::string answer;
  std::vector<std::string> documentTexts;
  std::optional<RestaurantServiceRepository> repository;

  Kitchen() {
    bench::startScriptedServices(loop, http, folder);
    ConnectivityService::instance().markReachable();
    OfflineStoreService::reset();
    OfflineDocs::reset();
    json rows = json::array();
    for (const json& ticket : ticketList()) rows.push_back(ticket);
    answer = json{{"results", std::move(rows)}}.dump();
    http->on(net::Method::get, kTicketsPath).handle([this](const net::Request&) {
      net::FakeAnswer reply;
      reply.headers.set("Content-Type", "application/json");
      reply.body = answer;
      return reply;
    });
    for (int d = 1; d <= kDocuments; ++d) {
      // Every other ticket has a dish ticked here; a few were moved on as well.
      const int id = 2 * d;
      json document{{"items", {{std::to_string(id * 100 + 2), "done"}, {std::to_string(id * 100 + 3), "done"}}}};
      if (d % 5 == 0) document["status"] = "preparing";
      documentTexts.push_back(document.dump());
      OfflineStoreService::Request write{.method = "POST",
                                         .path = fmt::format("{}{}/items/{}/done/", kTicketsPath, id, id * 100 + 2),
                                         .entityType = "kitchen_ticket",
                                         .entityId = std::to_string(id),
                                         .operation = "dish_done",
                                         .data = json{{"undo", false}}};
      loop.await(OfflineStoreService::instance().enqueueRequest(std::move(write)));
      loop.await(OfflineDocs::instance().save("kitchen_ticket", id, std::move(document)));
    }
    repository.emplace();
  }
  ~Kitchen() {
    loop.await(ApiReadCache::instance().whenSaved());
    loop.await(StorageService::whenSaved());
  }
};

void BM_TicketReload(benchmark::State& state) {
  Kitchen kitchen;
  bench::LoopFigures figures;
  for (auto _ : state) {
    bench::timed(figures.ours, &figures.ui, [&] {
      const auto tickets = kitchen.loop.await(kitchen.repository->kitchenTickets("kitchen"));
      if (tickets.size() != kTickets) throw std::runtime_error(fmt::format("{} tickets", tickets.size()));
      benchmark::DoNotOptimize(tickets.data());
    });
    bench::timed(figures.bare, nullptr, [&] {
      std::size_t parsed = json::parse(kitchen.answer)["results"].size();
      for (const auto& text : kitchen.documentTexts) parsed += json::parse(text).is_object() ? 1 : 0;
      if (parsed != kTickets + kDocuments) throw std::runtime_error("parse");
      benchmark::DoNotOptimize(parsed);
    });
    kitchen.loop.await(ApiReadCache::instance().whenSaved());
  }
  figures.report(state);
}
BENCHMARK(BM_TicketReload)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
