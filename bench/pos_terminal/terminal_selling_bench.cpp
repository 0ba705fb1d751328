// The till's selling path beside the bare work, on a 20,000-product till list:
// - a scan to its cart line: the scanner's keys through the barcode service, the product found in the
//   till's list and the line added, against a bare loop finding the same code in a vector and appending
//   a copy; the same with the keys reaching the program after a 100 ms stall of the UI (their time stamps
//   keep their spacing);
// - Complete to the success notice, local first: the cash sale recorded on the device and queued, against
//   bare SQLite writing an order row and a queue row in one transaction;
// - the same with 10 and with 1,000 sales already queued by the till (the per-sale time must not follow the
//   queue), beside bare SQLite doing the same write into tables holding as many rows.
// Run by hand:
//
//   build-bench/bench/terminal_selling_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

#include "async/manual_loop.hpp"
#include "data/services/barcode_service.hpp"
#include "data/services/local_db_service.hpp"
#include "database/temp_folder.hpp"
#include "harness/bare_sqlite.hpp"
#include "providers/cart_provider.hpp"
#include "providers/product_providers.hpp"
#include "providers/products_notifier.hpp"
#include "providers/receipt_design_providers.hpp"
#include "sales/till_services.hpp"
#include "screens/pos/terminal/terminal_selling.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
constexpr int kProducts = 20000;

json productJson(int id) {
  return {{"id", id}, {"name", "Product " + std::to_string(id)}, {"sku", "SKU" + std::to_string(id)},
          {"barcode", std::to_string(6000000000000LL + id)}, {"selling_price", 2.5}, {"stock_quantity", 1e6},
          {"track_inventory", false}, {"is_active", true}, {"is_sellable", true}};
}

struct Till {
  explicit Till(const std::string& folder) : services(folder, "http://127.0.0.1:9") {
    std::string values;
    for (int i = 1; i <= kProducts; ++i) {
      if (!values.empty()) values += ",";
      values += "(" + std::to_string(i) + ", 'Product " + std::to_string(i) + "', 'SKU" + std::to_string(i) + "', '" +
                std::to_string(6000000000000LL + i) + "', 2.5, 1000000, 0, 1)";
    }
    services.loop.await(LocalDbService::instance().database().customStatement(
        "INSERT INTO products (id, name, sku, barcode, selling_price, stock_quantity, track_inventory, is_active) VALUES " + values));
    services.loop.await(container.read(receiptDesignProvider.future()));
    container.read(posProductsProvider.notifier()).loadForTerminal(std::nullopt);
    services.loop.runUntil([&] { return container.read(posProductsProvider).sellableProducts().size() >= kProducts; }, 60s);
    POSSession open;
    open.id = 1;
    open.registerId = 1;
    open.status = "open";
    TerminalSellingHost host;
    host.container = &container;
    host.shown = [] { return true; };
    host.hasActiveSession = [] { return true; };
    host.currentSession = [open] { return open; };
    host.showSnack = [this](const std::string& message, bool) { lastSnack = message; };
    selling = std::make_unique<TerminalSelling>(std::move(host));
    selling->start();
    BarcodeService::instance().useKeyboard(nullptr);
  }
  ~Till() {
    selling.reset();
    services.loop.runUntilIdle();
  }

  TillServices services;
  state::Container container{{receiptDesignProvider.overrideWith([](state::Ref) -> async::Task<ReceiptDesign> {
    ReceiptDesign design;
    design.settings["auto_print"] = false;
    co_return design;
  })}};
  std::unique_ptr<TerminalSelling> selling;
  std::string lastSnack;
};

// The scanner's keys, 5 ms apart on their own time stamps, starting `stall` before the loop's now.
void scanKeys(async::ManualLoop& loop, const std::string& code, async::Duration stall) {
  auto& scanner = BarcodeService::instance();
  auto at = loop.now() - stall;
  for (char c : code) {
    scanner.onHardwareKey(ui::KeyEvent{.key = ui::LogicalKey::character(static_cast<char32_t>(c)),
                                       .character = std::string(1, c), .timestamp = at});
    at += 5ms;
  }
  scanner.onHardwareKey(ui::KeyEvent{.key = ui::keys::enter, .timestamp = at});
}

void scanToLine(benchmark::State& state, async::Duration stall) {
  TempFolder folder;
  Till till(folder.path().string());
  auto& loop = till.services.loop;
  int i = 0;
  for (auto _ : state) {
    const int id = 1 + (i++ * 7919) % kProducts;
    const std::size_t before = till.container.read(cartProvider).items.size();
    scanKeys(loop, std::to_string(6000000000000LL + id), stall);
    loop.runUntil([&] { return till.container.read(cartProvider).items.size() > before; }, 5s);
    state.PauseTiming();
    if (before > 50) till.container.read(cartProvider.notifier()).clearCart();
    loop.runUntilIdle();
    state.ResumeTiming();
  }
}

void BM_ScanToCartLine(benchmark::State& state) { scanToLine(state, 0ms); }
BENCHMARK(BM_ScanToCartLine)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_ScanToCartLineAfterUiStall(benchmark::State& state) { scanToLine(state, 100ms); }
BENCHMARK(BM_ScanToCartLineAfterUiStall)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare work: the code found in a vector of the same products and a copy appended.
// Same as ours: the same 20,000 decoded products searched by barcode and the found one copied into the cart.
void BM_BareFindAndAppend(benchmark::State& state) {
  std::vector<Product> products;
  for (int i = 1; i <= kProducts; ++i) products.push_back(Product::fromJson(productJson(i)));
  std::vector<Product> cart;
  int i = 0;
  for (auto _ : state) {
    const std::string code = std::to_string(6000000000000LL + 1 + (i++ * 7919) % kProducts);
    for (const auto& product : products) {
      if (product.barcode == code) {
        cart.push_back(product);
        break;
      }
    }
    if (cart.size() > 50) cart.clear();
    benchmark::DoNotOptimize(cart.data());
  }
}
BENCHMARK(BM_BareFindAndAppend)->Unit(benchmark::kMillisecond)->UseRealTime();

// A cash sale of one line of `product` through the selling flow, to its notice; the line's adding is not
// timed.
void sellOne(benchmark::State* state, Till& till, const Product& product) {
  if (state) state->PauseTiming();
  till.container.read(cartProvider.notifier()).addItem(CartItem::fromProduct(product));
  till.lastSnack.clear();
  if (state) state->ResumeTiming();
  PaymentSelection cash;
  cash.amountTendered = 10;
  till.services.loop.await(till.selling->completeOrder(cash));
  if (state && till.lastSnack.find(" completed") == std::string::npos) state->SkipWithError(till.lastSnack.c_str());
  if (state) state->PauseTiming();
  till.services.loop.advance(100ms);
  till.services.loop.runUntilIdle();
  if (state) state->ResumeTiming();
}

// Sales after `queued` sales of the same till already wait in its queue.
void completeToNotice(benchmark::State& state, std::int64_t queued) {
  TempFolder folder;
  Till till(folder.path().string());
  const Product product = Product::fromJson(productJson(1));
  for (std::int64_t i = 0; i < queued; ++i) sellOne(nullptr, till, product);
  for (auto _ : state) sellOne(&state, till, product);
}

void BM_CompleteToNotice(benchmark::State& state) { completeToNotice(state, 0); }
BENCHMARK(BM_CompleteToNotice)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_CompleteToNoticeWithQueued(benchmark::State& state) { completeToNotice(state, state.range(0)); }
BENCHMARK(BM_CompleteToNoticeWithQueued)->Arg(10)->Arg(1000)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

// The bare work: an order row and a queue row in one transaction of a file database, after `queued` such
// writes.
// Same as ours: an order row and a queue row in one commit, same journal, statements prepared once.
void bareOrderAndQueueRows(benchmark::State& state, std::int64_t queued) {
  TempFolder folder;
  sqlite3* db = bench::openBare(folder.path() / "bare.db");
  sqlite3_exec(db, "CREATE TABLE orders (id INTEGER PRIMARY KEY, body TEXT); CREATE TABLE queue (id TEXT PRIMARY KEY, body TEXT)",
               nullptr, nullptr, nullptr);
  const std::string body = productJson(1).dump();
  // Prepared once and only bound again at every sale, as the store keeps its statements.
  std::vector<sqlite3_stmt*> statements;
  auto prepare = [&](const char* text) {
    sqlite3_stmt* statement = nullptr;
    bench::checkSqlite(sqlite3_prepare_v2(db, text, -1, &statement, nullptr), db);
    statements.push_back(statement);
    return statement;
  };
  sqlite3_stmt* begin = prepare("BEGIN");
  sqlite3_stmt* order = prepare("INSERT INTO orders (body) VALUES (?)");
  sqlite3_stmt* entry = prepare("INSERT INTO queue VALUES (?, ?)");
  sqlite3_stmt* commit = prepare("COMMIT");
  auto run = [&](sqlite3_stmt* statement) {
    bench::checkSqlite(sqlite3_step(statement), db);
    sqlite3_reset(statement);
  };
  std::int64_t n = 0;
  auto write = [&] {
    ++n;
    const std::string key = "k" + std::to_string(n);
    run(begin);
    sqlite3_bind_text(order, 1, body.c_str(), -1, SQLITE_TRANSIENT);
    run(order);
    sqlite3_bind_text(entry, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(entry, 2, body.c_str(), -1, SQLITE_TRANSIENT);
    run(entry);
    run(commit);
  };
  while (n < queued) write();
  for (auto _ : state) write();
  for (sqlite3_stmt* statement : statements) sqlite3_finalize(statement);
  sqlite3_close(db);
}

// Same as ours: an order row and a queue row in one commit on a fresh file, same journal, prepared once.
void BM_BareOrderAndQueueRows(benchmark::State& state) { bareOrderAndQueueRows(state, 0); }
BENCHMARK(BM_BareOrderAndQueueRows)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_BareOrderAndQueueRowsWithQueued(benchmark::State& state) { bareOrderAndQueueRows(state, state.range(0)); }
BENCHMARK(BM_BareOrderAndQueueRowsWithQueued)->Arg(10)->Arg(1000)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
