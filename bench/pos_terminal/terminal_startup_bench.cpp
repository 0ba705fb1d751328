// The till's start-up with 20,000 and 100,000 products in the device's catalogue (a real SQLite file) and the cashier's
// open session stored on the device: from the route "/pos/terminal" to an interactive till — the product
// grid showing its first cards and the search field focused by its shortcut (F2) — and on to the whole
// catalogue held by the till's list, on the headless tester, against the loopback server answering the
// registers and the session. Beside it a bare program reading the same rows from the same file with
// sqlite3, decoding them into records and building a plain list of their names and prices: the fastest
// plain program that ends with the same rows listed. Ours besides: the session and registers asked of the
// server, the first products read and shown before the rest, the rows' columns read beside their stored
// form, the search texts made, the grid built and drawn, and the search field focused. Run by hand:
//
//   build-bench/bench/terminal_startup_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "app/routes/router.hpp"
#include "catalogue/bench_products.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/services/cart_draft_store.hpp"
#include "net/curl_transport.hpp"
#include "providers/auth_provider.hpp"
#include "providers/product_providers.hpp"
#include "screens/pos/terminal/terminal_screen.hpp"
#include "services/services_fixture.hpp"
#include "support/loopback_server.hpp"
#include "support/session_fixtures.hpp"
#include "support/till_screen_services.hpp"
#include "testing/tester.hpp"
#include "ui/consumer_view.hpp"
#include "ui/focus.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/local/sessions/local_sessions.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;

void answer(httplib::Response& response, int status, const json& body) {
  response.status = status;
  response.set_content(body.dump(), "application/json");
}

json sessionJson() {
  return {{"id", 40},          {"session_number", "S-40"}, {"register", 2},          {"register_name", "Front"},
          {"opened_by", 7},    {"opened_by_name", "Ann Banda"}, {"status", "open"}, {"opened_at", "2024-05-01T08:00:00Z"},
          {"opening_cash", 100}, {"total_sales", 0},        {"order_count", 0}};
}

// The services, the loopback server and the business's store, filled once; every start-up mounts a new
// provider scope, so the till's state is made anew each time.
struct StartupFixture {
  explicit StartupFixture(std::int64_t products) {
    transport = testsupport::startTillScreenServices(tester.loop(), keyring, folder, &network, server.url(),
                                                     {"add_order", "open_session"});
    const json registers = json::array({{{"id", 2}, {"name", "Front"}, {"code", "R2"}, {"is_active", true},
                                         {"is_open", true}, {"current_session_id", 40}, {"opening_float", 0}}});
    server.get("/api/pos-sessions/registers/",
               [registers](const httplib::Request&, httplib::Response& res) { answer(res, 200, registers); });
    server.get(R"(/api/pos-sessions/registers/(\d+)/current_session/)",
               [](const httplib::Request&, httplib::Response& res) { answer(res, 200, sessionJson()); });
    server.get(R"(/api/pos-sessions/sessions/(\d+)/)",
               [](const httplib::Request&, httplib::Response& res) { answer(res, 200, sessionJson()); });
    // The server's refresh after the cached list is shown brings nothing new.
    server.get("/api/products/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
    });
    server.raw().set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (res.status == 404) res.set_content(R"({"detail":"Not found."})", "application/json");
    });

    auto& loop = tester.loop();
    loop.await(LocalDbService::instance().configureForTenant("acme"));
    for (std::int64_t first = 1; first <= products; first += 1000) {
      std::vector<json> forms;
      for (std::int64_t id = first; id < first + 1000 && id <= products; ++id) forms.push_back(bench::productForm(id));
      loop.await(LocalDbService::instance().area<LocalCatalogue>().insertProductModels(std::move(forms)));
    }
    loop.await(LocalDbService::instance().area<LocalSessions>().upsertSessionModel(sessionJson()));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path())) {
      if (entry.path().extension() == ".db" && entry.path().string().find("acme") != std::string::npos) file = entry.path();
    }
  }
  ~StartupFixture() { testsupport::endTillScreenServices(tester, appRouter, folder, &network, transport); }

  // A signed-in app on "/home" with a fresh provider scope.
  void mountSignedIn() {
    using Route = router::Route<ui::Node>;
    std::vector<Route> routes{
        Route{.path = "/pos/terminal", .builder = [](const router::RouteState&) { return ui::view<PosTerminalScreen>(); }}};
    router::RouterConfig<ui::Node> config{.routes = std::move(routes), .initialLocation = "/home",
                                          .errorBuilder = [](const router::RouteState&) { return ui::Node(ui::Box{}); }};
    appRouter = std::make_unique<ui::AppRouter>(std::move(config));
    appRouter->start("/home");
    tester.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::routerView(*appRouter)}));
    auto& container = ui::containerOf(tester.one(find::type<ui::RouterView>()));
    auto restore = container.read(authProvider.notifier()).loadStoredAuth();
    while (!restore.ready()) tester.pump(std::chrono::milliseconds(1));
    std::move(restore).take();
  }
  void unmount() {
    tester.pumpView(ui::Box{});
    appRouter.reset();
    for (int i = 0; i < 20; ++i) tester.loop().runUntil([] { return false; }, std::chrono::milliseconds(2));
  }

  // The grid holds its cards (a product's name is drawn) and F2 puts the keys in the search field.
  bool interactive() {
    tester.pump();  // what changed since the last look is built and laid out first
    if (!tester.exists(find::key("browser-grid")) || !tester.exists(find::textContaining(" pack "))) return false;
    tester.sendKey(ui::keys::f2);
    tester.pump();
    ui::FocusNode* focused = tester.engine().focus().primaryFocus();
    if (!focused || !focused->element()) return false;
    for (ui::Element* field : tester.findAll(find::key("browser-search"))) {
      bool inside = false;
      ui::visitTree(*field, [&](ui::Element& element) { inside = inside || &element == focused->element(); });
      if (inside || field == focused->element()) return true;
    }
    return false;
  }

  // Whether the till's list holds the whole catalogue.
  bool holdsAll(std::size_t products) {
    auto& container = ui::containerOf(tester.one(find::type<ui::RouterView>()));
    return container.read(posProductsProvider.notifier()).whole() && container.read(posProductsProvider).products.size() == products;
  }

  ui::testing::Tester tester{{1280, 720}};
  TempFolder folder;
  FakeKeyring keyring;
  bool network = true;
  testsupport::LoopbackServer server;
  std::shared_ptr<net::CurlTransport> transport;
  std::unique_ptr<ui::AppRouter> appRouter;
  std::filesystem::path file;
};

// Opens the till and times it to an interactive grid and, with `whole`, on to the whole catalogue listed;
// untimed, the till is then left to hold every product before it is closed.
void runTillStartUp(benchmark::State& state, bool whole) {
  const auto products = static_cast<std::size_t>(state.range(0));
  StartupFixture fixture(state.range(0));
  std::size_t shown = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fixture.mountSignedIn();
    state.ResumeTiming();
    fixture.appRouter->go("/pos/terminal");
    const auto started = std::chrono::steady_clock::now();
    // The headless loop's clock stands still while work owed by other threads is pending, and a timer due
    // in a step waits for all of it: the first cards are looked for in steps that move no time, as a real
    // loop draws them while the rest is still decoded.
    auto waitFor = [&](auto done, async::Duration step) {
      bool reached = false;
      while (!(reached = done()) && std::chrono::steady_clock::now() - started < std::chrono::seconds(60)) {
        fixture.tester.pump(step);
      }
      return reached;
    };
    bool ready = waitFor([&] { return fixture.interactive(); }, async::Duration::zero());
    if (ready && whole) ready = waitFor([&] { return fixture.holdsAll(products); }, std::chrono::milliseconds(1));
    state.PauseTiming();
    if (!ready) {
      state.SkipWithError("the till did not become interactive");
      break;
    }
    if (!waitFor([&] { return fixture.holdsAll(products); }, std::chrono::milliseconds(1))) {
      state.SkipWithError("the till did not hold the whole catalogue");
      break;
    }
    shown = products;
    fixture.unmount();
    state.ResumeTiming();
  }
  state.counters["products"] = static_cast<double>(shown);
}

void BM_TillStartUp_FirstPage(benchmark::State& state) { runTillStartUp(state, false); }
void BM_TillStartUp_WholeList(benchmark::State& state) { runTillStartUp(state, true); }

void check(int code, sqlite3* db) {
  if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

// The bare program: the same file's active products read, decoded and listed by name with their prices.
// Same as ours: the same file's active products read in name order, each decoded into a product and listed
// (both figures of ours are set against it: the first cards shown, and the whole catalogue listed).
void BM_TillStartUp_BareList(benchmark::State& state) {
  // The fixture's own file, read beside its open connection (its write-ahead log holds the latest rows).
  StartupFixture fixture(state.range(0));
  sqlite3* db = nullptr;
  check(sqlite3_open_v2(fixture.file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db);
  std::size_t listed = 0;
  for (auto _ : state) {
    sqlite3_stmt* stmt = nullptr;
    check(sqlite3_prepare_v2(db, "SELECT data_json FROM products WHERE is_active = 1 ORDER BY name", -1, &stmt, nullptr), db);
    std::vector<Product> products;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      products.push_back(Product::fromJson(json::parse(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)))));
    }
    sqlite3_finalize(stmt);
    std::vector<std::string> lines;
    lines.reserve(products.size());
    for (const auto& product : products) lines.push_back(product.name + "  " + std::to_string(product.sellingPrice));
    listed = lines.size();
    benchmark::DoNotOptimize(lines.data());
  }
  sqlite3_close(db);
  if (listed != static_cast<std::size_t>(state.range(0))) state.SkipWithError("the bare read did not list every product");
  state.counters["products"] = static_cast<double>(listed);
}

BENCHMARK(BM_TillStartUp_FirstPage)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TillStartUp_WholeList)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_TillStartUp_BareList)->Arg(20'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
