// The warehouse products export over 20,000 stock lines of 5,000 products, each beside a bare program:
//   BM_ExportFromDevice     offline: every line and product read from the device's copy, then the rows and the
//                           workbook made on the export worker. `median_ms` (target 10 s), `ui_ms` (the loop
//                           thread's CPU time meanwhile), `bare_ms` (sqlite3 reading the same lines and
//                           products, libxlsxwriter writing the same cells)
//   BM_ExportOnline         against the loopback server, none of the products on the device: `median_ms`,
//                           `requests` (what one export asks the server: its pages of lines and the products)
//   BM_Workbook100k         the export's workbook of 100,000 rows: `median_ms` (target 5 s), `bare_ms`
//                           (libxlsxwriter's constant-memory mode writing the same cells to a file)
//
//   build-bench/bench/warehouse_export_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "data/database/stock_line_columns.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "harness/bare_sqlite.hpp"
#include "harness/loop_timing.hpp"
#include "harness/loopback_services.hpp"
#include "harness/offline_services.hpp"
#include "harness/run_folder.hpp"
#include "screens/warehouse/warehouse_product_export.hpp"
#include "support/loopback_server.hpp"

namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

constexpr int kProducts = 5000;
constexpr int kLines = 20000;  // four lines (variants and locations) of each product, all in warehouse 1
constexpr int kWorkbookRows = 100000;

std::string productName(int id) { return fmt::format("Product {:05}", (id * 7919) % 100000); }

// Line `i` of warehouse 1 as the server lists it.
json serverLine(int i) {
  const int product = 1 + (i - 1) % kProducts;
  return {{"id", i}, {"warehouse", 1}, {"warehouse_name", "Main"}, {"product", product}, {"product_name", productName(product)},
          {"quantity_on_hand", i % 37}, {"quantity_available", i % 37}, {"average_cost", 4.25}, {"reorder_point", 5},
          {"unit_name", "Piece"}};
}

// Product `id` as the server answers it.
json serverProduct(int id) {
  return {{"id", id}, {"name", productName(id)}, {"sku", fmt::format("SKU{}", id)}, {"barcode", fmt::format("600{:010}", id)},
          {"description", fmt::format("Shelf item {}", id)}, {"selling_price", 9.5 + id % 40}, {"cost_price", 4.25 + id % 30},
          {"low_stock_threshold", 10}, {"reorder_point", 5}, {"track_inventory", true}, {"is_active", true},
          {"unit_details", {{"id", 1}, {"name", "Piece"}}}, {"tags", json::array({"dry", "shelf"})}};
}

// The device's copy: warehouse 1, the products with a category, unit, prices and levels, and the lines.
void fillDevice(bench::OfflineServices& device) {
  device.sql("INSERT INTO warehouses (id, name, code, is_active) VALUES (1, 'Main', 'M', 1)");
  device.sql(fmt::format(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {}) INSERT INTO products (id, name, sku, "
      "barcode, category_name, selling_price, cost_price, stock_quantity, low_stock_threshold, reorder_point, "
      "track_inventory, is_active, tags_json, data_json) SELECT i, 'Product ' || printf('%05d', (i * 7919) % 100000), "
      "'SKU' || i, '600' || printf('%010d', i), 'Dry goods', 9.5 + i % 40, 4.25 + i % 30, 100, 10, 5, 1, 1, "
      "'[\"dry\",\"shelf\"]', json_object('description', 'Shelf item ' || i) FROM n",
      kProducts));
  device.sql(fmt::format(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < {0}) INSERT INTO stock_items (id, "
      "warehouse_id, product_id, quantity_on_hand, quantity_available, is_low_stock, data_json) SELECT i, 1, "
      "1 + (i - 1) % {1}, i % 37, i % 37, 0, json_object('product_name', 'Product ' || printf('%05d', ((1 + (i - 1) % {1}) "
      "* 7919) % 100000), 'warehouse_name', 'Main', 'average_cost', 4.25, 'reorder_point', 5, 'unit_name', 'Piece') FROM n",
      kLines, kProducts));
  device.sql(std::string("UPDATE stock_items SET ") + kStockLineColumnsFromForm);
}

// The cells of row `i` of the export, as the bare writer writes them.
void writeBareRow(lxw_worksheet* sheet, lxw_row_t row, const WarehouseExportRow& cells) {
  for (lxw_col_t column = 0; column < cells.size(); ++column) {
    if (const double* number = std::get_if<double>(&cells[column])) {
      worksheet_write_number(sheet, row, column, *number, nullptr);
    } else if (const auto& text = std::get<std::string>(cells[column]); !text.empty()) {
      worksheet_write_string(sheet, row, column, text.c_str(), nullptr);
    }
  }
}

// libxlsxwriter in its constant-memory mode writing `rows` under the export's headers to a file.
void writeBareWorkbook(const std::filesystem::path& path, const std::vector<WarehouseExportRow>& rows) {
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
  if (book == nullptr) throw std::runtime_error("cannot create " + path.string());
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Products");
  const auto& headers = warehouseProductExportHeaders();
  for (lxw_col_t column = 0; column < headers.size(); ++column) worksheet_write_string(sheet, 0, column, headers[column].c_str(), nullptr);
  for (std::size_t at = 0; at < rows.size(); ++at) writeBareRow(sheet, static_cast<lxw_row_t>(at + 1), rows[at]);
  if (workbook_close(book) != LXW_NO_ERROR) throw std::runtime_error("libxlsxwriter could not write " + path.string());
}

std::filesystem::path bareFile() { return bench::runFolder("warehouse_export") / fmt::format("bare-{}.xlsx", getpid()); }

// What the bare program reads: the warehouse's lines and the products they name, every column of each.
int readBare(sqlite3* db) {
  return bench::readAllRows(db, "SELECT * FROM stock_items WHERE warehouse_id = 1 ORDER BY id") +
         bench::readAllRows(db, "SELECT * FROM products WHERE id IN (SELECT DISTINCT product_id FROM stock_items WHERE "
                                "warehouse_id = 1)");
}

void BM_ExportFromDevice(benchmark::State& state) {
  bench::OfflineServices device("warehouse_export");
  fillDevice(device);
  auto& loop = device.loop;
  auto warehouses = std::make_shared<WarehouseRepository>();
  auto catalogue = std::make_shared<ProductRepository>();
  sqlite3* bare = bench::openBare(device.databaseFile());
  bench::LoopFigures figures;
  std::size_t rows = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    bench::timed(figures.ours, &figures.ui, [&] {
      WarehouseExportSource source = bench::finish(loop, readWarehouseExportSource(warehouses, catalogue, 1));
      WarehouseExportWorkbook workbook = bench::finish(loop, makeWarehouseExportWorkbook(std::move(source), true));
      rows = workbook.rows;
      bytes = workbook.bytes ? workbook.bytes->size() : 0;
    });
    // The bare side writes the rows the export wrote; making them is not timed.
    WarehouseExportSource source = bench::finish(loop, readWarehouseExportSource(warehouses, catalogue, 1));
    const auto cells = buildWarehouseProductExportRows(source.lines, source.products, true);
    bench::timed(figures.bare, nullptr, [&] {
      benchmark::DoNotOptimize(readBare(bare));
      writeBareWorkbook(bareFile(), cells);
    });
  }
  sqlite3_close(bare);
  std::filesystem::remove(bareFile());
  figures.report(state);
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["kib"] = static_cast<double>(bytes) / 1024.0;
  if (rows != kProducts) state.SkipWithError("the export did not hold one row per product");
}
BENCHMARK(BM_ExportFromDevice)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The server: warehouse 1's lines in pages, and each product by id; it counts what it is asked.
struct ExportServer {
  testsupport::LoopbackServer server;
  std::atomic<int> requests{0};
  ExportServer() {
    server.get("/api/warehouse/stock-items/", [this](const httplib::Request& request, httplib::Response& response) {
      ++requests;
      const int page = std::stoi(request.get_param_value("page"));
      const int size = std::stoi(request.get_param_value("page_size"));
      json results = json::array();
      for (int i = (page - 1) * size + 1; i <= std::min(kLines, page * size); ++i) results.push_back(serverLine(i));
      const bool more = page * size < kLines;
      response.set_content(json{{"count", kLines}, {"next", more ? json("more") : json()}, {"results", results}}.dump(),
                           "application/json");
    });
    server.get(R"(/api/products/(\d+)/)", [this](const httplib::Request& request, httplib::Response& response) {
      ++requests;
      response.set_content(serverProduct(std::stoi(request.matches[1].str())).dump(), "application/json");
    });
    server.get(R"(/api/.*)", [this](const httplib::Request&, httplib::Response& response) {
      ++requests;
      response.set_content(R"({"count": 0, "next": null, "results": []})", "application/json");
    });
  }
};

void BM_ExportOnline(benchmark::State& state) {
  ExportServer remote;
  bench::LoopbackServices services(bench::runFolder("warehouse_export_online"), remote.server.url());
  auto& loop = services.loop;
  auto warehouses = std::make_shared<WarehouseRepository>();
  auto catalogue = std::make_shared<ProductRepository>();
  std::vector<double> times;
  int requests = 0;
  std::size_t rows = 0;
  for (auto _ : state) {
    // The export stores the products it fetched: start each run without them.
    loop.await(LocalDbService::instance().database().customStatement("DELETE FROM products"));
    remote.requests = 0;
    bench::timed(times, nullptr, [&] {
      WarehouseExportSource source = bench::finish(loop, readWarehouseExportSource(warehouses, catalogue, 1));
      rows = bench::finish(loop, makeWarehouseExportWorkbook(std::move(source), true)).rows;
    });
    requests = remote.requests;
  }
  state.counters["median_ms"] = bench::median(times);
  state.counters["requests"] = requests;
  state.counters["rows"] = static_cast<double>(rows);
  if (rows != kProducts) state.SkipWithError("the export did not hold one row per product");
}
BENCHMARK(BM_ExportOnline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// 100,000 products of one line each, every cell filled.
std::vector<WarehouseExportRow> workbookRows() {
  std::vector<StockItem> lines;
  std::map<std::int64_t, Product> products;
  for (int i = 1; i <= kWorkbookRows; ++i) {
    json line = serverLine(i);
    line["product"] = i;
    line["product_name"] = productName(i);
    lines.push_back(StockItem::fromJson(line));
    products.emplace(i, Product::fromJson(serverProduct(i)));
  }
  return buildWarehouseProductExportRows(lines, products, true);
}

void BM_Workbook100k(benchmark::State& state) {
  const std::vector<WarehouseExportRow> rows = workbookRows();
  bench::LoopFigures figures;
  std::size_t bytes = 0;
  for (auto _ : state) {
    bench::timed(figures.ours, nullptr, [&] { bytes = encodeWarehouseProductExport(rows).value_or("").size(); });
    bench::timed(figures.bare, nullptr, [&] { writeBareWorkbook(bareFile(), rows); });
  }
  std::filesystem::remove(bareFile());
  state.counters["median_ms"] = bench::median(figures.ours);
  state.counters["bare_ms"] = bench::median(figures.bare);
  state.counters["ratio"] = bench::median(figures.ours) / bench::median(figures.bare);
  state.counters["kib"] = static_cast<double>(bytes) / 1024.0;
}
BENCHMARK(BM_Workbook100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
