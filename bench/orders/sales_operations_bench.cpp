// The sales operations desk's first paint, warm, beside a bare page doing the same drawing:
//   BM_DeskFirstPaint   the desk mounted at 1280x720 over what the device holds (offline): per tab 150
//                       records made offline and waiting in the sync queue plus the kept copy of page 1
//                       (50 rows), so 200 records per tab; timed from mounting to the frame that shows
//                       every tab's rows (SQLite reads on the store's worker included). Target 500 ms.
//   BM_BareCardsPaint   the toolkit alone laying out the same 200 cards' texts of the first tab.
// Run with --benchmark_repetitions=7 --benchmark_report_aggregates_only=true and compare the medians.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "harness/first_frame.hpp"
#include "data/repositories/sales_operations_repository.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/local_db_service.hpp"
#include "screens/sales_operations/sales_operations_screen.hpp"
#include "support/loopback_server.hpp"
#include "support/till_screen_services.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"

namespace {

using json = nlohmann::json;

constexpr int kWaiting = 150;

json page(const char* numberKey, const char* prefix) {
  json rows = json::array();
  for (int i = 0; i < 50; ++i) {
    rows.push_back({{"id", i + 1}, {numberKey, fmt::format("{}-{}", prefix, i + 1)}, {"customer_name", fmt::format("Customer {}", i)},
                    {"status", "draft"}, {"total", 1000 + i}, {"balance", 50}, {"amount", 100}, {"product_name", "Item"}});
  }
  return {{"results", rows}, {"links", {{"next", "more"}}}};
}

struct HostProps {
  bool* shown = nullptr;
};
class Host final : public ui::StatefulViewOf<HostProps> {
 public:
  ui::Node build(ui::BuildContext&) override { return *props().shown ? ui::view<SalesOperationsScreen>() : ui::Node(ui::SizedBox{}); }
};

bool deskShown(ui::testing::Tester& t) {
  if (!t.exists(ui::testing::find::type<SalesOperationsScreen>())) return false;
  auto& desk = t.view<SalesOperationsScreen>();
  for (int tab = 0; tab < SalesOperationsScreen::kTabs; ++tab) {
    if (desk.rowsOf(tab).size() != static_cast<std::size_t>(50 + kWaiting)) return false;
  }
  return t.exists(ui::testing::find::text("QUO-1"));
}

void BM_DeskFirstPaint(benchmark::State& state) {
  ui::testing::Tester t({1280, 720});
  TempFolder folder;
  FakeKeyring keyring;
  bool network = true;
  testsupport::LoopbackServer server;
  server.get(".*", [](const httplib::Request& req, httplib::Response& res) {
    json body = json::object();
    if (req.path == "/api/orders/quotations/") body = page("quotation_number", "QUO");
    if (req.path == "/api/orders/customer-deposits/") body = page("deposit_number", "DEP");
    if (req.path == "/api/orders/exchanges/") body = page("exchange_number", "EXC");
    if (req.path == "/api/orders/lost-sales/") body = page("reference", "LOST");
    if (req.path == "/api/orders/invoices/") body = {{"results", json::array()}};
    res.status = 200;
    res.set_content(body.dump(), "application/json");
  });
  auto transport = testsupport::startTillScreenServices(t.loop(), keyring, folder, &network, server.url(), {});
  bool shown = false;
  t.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::view<Host>({.shown = &shown})}));
  t.loop().await(LocalDbService::instance().configureForTenant("acme"));
  {
    // Online once, so page 1 of each list is kept; then offline, the records made here wait in the queue.
    SalesOperationsRepository repository;
    t.loop().await(repository.getQuotations());
    t.loop().await(repository.getCustomerDeposits());
    t.loop().await(repository.getExchanges());
    t.loop().await(repository.getLostSales());
    ConnectivityService::instance().markOffline();
    for (int i = 0; i < kWaiting; ++i) {
      t.loop().await(repository.createQuotation({{"customer_name", fmt::format("Walk-in {}", i)}, {"total", 10 + i}}));
      t.loop().await(repository.createCustomerDeposit({{"customer_name", fmt::format("Walk-in {}", i)}, {"amount", 20}, {"balance", 20}}));
      t.loop().await(repository.createExchange({{"original_order", i + 1}, {"returned_total", 5}}));
      t.loop().await(repository.createLostSale({{"product_name", fmt::format("Item {}", i)}, {"requested_quantity", 1}}));
    }
  }
  auto mount = [&](bool on) {
    shown = on;
    t.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::view<Host>({.shown = &shown})}));
  };
  mount(true);
  if (!t.pumpUntil([&] { return deskShown(t); })) {
    state.SkipWithError("the desk did not show what the device holds");
  }
  for (auto _ : state) {
    state.PauseTiming();
    mount(false);
    t.pump();
    state.ResumeTiming();
    mount(true);
    t.pumpUntil([&] { return deskShown(t); }, std::chrono::milliseconds(1), 100000);
  }
  mount(false);
  std::unique_ptr<ui::AppRouter> noRouter;
  testsupport::endTillScreenServices(t, noRouter, folder, &network, transport);
}
BENCHMARK(BM_DeskFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

ui::Node bareCards() {
  ui::Nodes cards;
  for (int i = 0; i < 50 + kWaiting; ++i) {
    cards.push_back(ui::Box{.padding = ui::EdgeInsets::all(14), .border = {.color = ui::Color::rgb(0xE2E8F0), .width = 1},
                            .child = ui::Row{.gap = 12, .children = {ui::Icon{.name = "request_quote", .size = 22},
                                                                     ui::Expanded{.child = ui::Column{.gap = 4, .children = {
                                                                         ui::Text{.text = fmt::format("QUO-{}", i)},
                                                                         ui::Text{.text = fmt::format("Customer {}", i)},
                                                                         ui::Text{.text = "MK 1,000.00"},
                                                                         ui::Text{.text = "0 lines"}}}},
                                                                     ui::Text{.text = "Draft"}}}});
  }
  return ui::Scroll{.child = ui::Column{.gap = 12, .children = std::move(cards)}};
}

// Same as ours: the same number of quote cards of an icon, four texts and a status, built, laid out and painted once.
void BM_BareCardsPaint(benchmark::State& state) { bench::timeBareFirstFrame(state, bareCards); }
BENCHMARK(BM_BareCardsPaint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
