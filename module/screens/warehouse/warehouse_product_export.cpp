/*
 * Takes one warehouse from a question to a saved file in stages that hand values forward:
 * exportWarehouseProducts asks about quantities, readWarehouseExportSource gathers lines and
 * products, makeWarehouseExportWorkbook groups, sorts and encodes them on a worker, and the bytes
 * go to the save helper. Columns are matched by position alone, so the header list and both
 * branches of rowFor have to change together. A product that fails to load costs only detail in
 * its row, while a failure to read the stock lines ends the export with an error message.
 */
#include "screens/warehouse/warehouse_product_export.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>

#include "async/combinators.hpp"
#include "async/coordination.hpp"
#include "async/worker.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/native/file_save_helper.hpp"
#include "docs/xlsx_writer.hpp"
#include "providers/inventory_providers.hpp"
#include "providers/product_providers.hpp"
#include "screens/shared/report_export.hpp"
#include "screens/shared/feedback.hpp"
#include "ui/overlay.hpp"
#include "ui/snack_bar_messenger.hpp"
#include "ui/ui.hpp"

namespace {

// Passed with kMostLinePages to readWarehouseStock: 500 lines a page over 200 pages comes to
// 100,000 lines.
constexpr std::int64_t kLinePageSize = 500;
constexpr int kMostLinePages = 200;
// Products not on the device are asked for this many at a time.
constexpr std::size_t kProductBatch = 16;

// Flags go out as words because a row cell holds only a number or a text.
std::string flag(bool value) { return value ? "true" : "false"; }

// The comma is added only once there is text before it, so {"new", "sale"} gives "new,sale" and an
// empty list gives empty text.
std::string joinedTags(const std::vector<std::string>& tags) {
  std::string out;
  for (const auto& tag : tags) {
    if (!out.empty()) out += ",";
    out += tag;
  }
  return out;
}

// Builds the cells in the order of warehouseProductExportHeaders. `product` may be null, and then
// `first`, the product's first stock line, supplies what it can. The quantity cell is a number
// with stock and empty text without, so leaving it out never reads as zero.
WarehouseExportRow rowFor(const StockItem& first, const Product* product, double total, bool withStock) {
  WarehouseExportValue stock = withStock ? WarehouseExportValue(total) : WarehouseExportValue(std::string());
  if (product) {
    const std::string category = product->category ? product->category->name : std::string();
    const std::string unit = product->unit ? product->unit->name : std::string();
    return {product->name,          product->barcode,       product->hsCode,
            product->description,   category,               unit,
            product->sellingPrice,  product->costPrice,     stock,
            product->lowStockThreshold, product->reorderPoint, flag(product->isActive),
            flag(product->isTaxable), flag(product->trackInventory), flag(product->allowBackorder),
            joinedTags(product->tags)};
  }
  // The unit's name wins when it is present and not empty; otherwise its code is used, and empty
  // text when there is no code either.
  const std::string unit = first.unitName && !first.unitName->empty() ? *first.unitName : first.unitCode.value_or("");
  WarehouseExportValue reorder =
      first.reorderPoint ? WarehouseExportValue(*first.reorderPoint) : WarehouseExportValue(std::string());
  // What a stock line does not supply stays blank, such as barcode, selling price and tags. The
  // line's average cost stands in as the cost price, and the row is marked active, tracked and
  // without backorder, with the taxable cell left empty.
  return {first.productName, std::string(), std::string(), std::string(), std::string(), unit,
          std::string(),     first.averageCost, stock, std::string(), reorder, std::string("true"),
          std::string(),     std::string("true"), std::string("false"), std::string()};
}

// Gives the lower-cased sort key. The row must have at least one cell, since front() on an empty
// vector is undefined; a first cell holding a number yields an empty key.
std::string nameOf(const WarehouseExportRow& row) {
  const auto* name = std::get_if<std::string>(&row.front());
  return name ? lowerText(*name) : std::string();
}

// Turns any failure into an empty result, so one unreadable product cannot fail the whole batch
// awaited in productsOf. The repository pointer is taken by value, which keeps the repository
// alive while the coroutine is suspended.
async::Task<std::optional<Product>> productOrNone(std::shared_ptr<ProductRepository> repository, std::int64_t id) {
  try {
    Product product = co_await repository->getProduct(id);
    co_return product;
  } catch (...) {
  }
  co_return std::nullopt;
}

// The products of the lines that can be read, by id: those on the device without a request, the others
// a batch at a time.
async::Task<std::map<std::int64_t, Product>> productsOf(std::shared_ptr<ProductRepository> repository,
                                                        std::vector<std::int64_t> ids) {
  std::map<std::int64_t, Product> products;
  for (std::size_t from = 0; from < ids.size(); from += kProductBatch) {
    // The last batch may be short: 40 ids run as 0-15, 16-31 and 32-39.
    const std::size_t to = std::min(ids.size(), from + kProductBatch);
    std::vector<async::Task<std::optional<Product>>> batch;
    for (std::size_t at = from; at < to; ++at) batch.push_back(productOrNone(repository, ids[at]));
    std::vector<std::optional<Product>> found = co_await async::whenAll(std::move(batch));
    for (std::size_t at = from; at < to; ++at) {
      // Results line up with the tasks, so found[at - from] belongs to ids[at]. Products that
      // could not be read are left out of the map, which is how the row builder later recognises
      // them.
      if (found[at - from]) products.emplace(ids[at], std::move(*found[at - from]));
    }
  }
  co_return products;
}

// Has three outcomes: true with stock, false without, and empty when Cancel closes the dialog with
// no value. Callers must keep false and empty apart.
async::Task<std::optional<bool>> askWithStock(ui::BuildContext& context) {
  ui::DialogOptions options{.maxWidth = 520};
  ui::OverlayBuilder content = [](ui::BuildContext&) -> ui::Node {
    using namespace ui;
    return AlertDialog{
        .title = "Export products",
        .content = Scroll{.child = Column{
                                  .gap = 12,
                                  .crossAxisAlignment = CrossAxisAlignment::stretch,
                                  .mainAxisSize = MainAxisSize::min,
                                  .children = {Text{.text = "Include stock quantities?"},
                                               Text{.text = "Include them to set up another business or start fresh: importing "
                                                            "sets each product's total stock to this warehouse's quantity."},
                                               Text{.text = "Leave them out to update product details (prices, categories, "
                                                            "units...) in this business without changing any stock."}}}},
        .actions = {Builder{.builder = [](BuildContext& b) -> Node {
                      return Button{.key = "export-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                    .onPressed = [&b] { closePopup(b); }};
                    }},
                    Builder{.builder = [](BuildContext& b) -> Node {
                      return Button{.key = "export-without-stock", .label = "Without stock", .variant = ButtonVariant::outlined,
                                    .onPressed = [&b] { closePopup(b, false); }};
                    }},
                    Builder{.builder = [](BuildContext& b) -> Node {
                      return Button{.key = "export-with-stock", .label = "With stock", .onPressed = [&b] { closePopup(b, true); }};
                    }}}};
  };
  auto answer = co_await ui::showDialog<bool>(context, options, std::move(content));
  co_return answer;
}

// localtime_r fills the caller's struct instead of a buffer shared across the process, so other
// threads converting times do not disturb it.
std::tm localToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid.
const std::vector<std::string>& warehouseProductExportHeaders() {
  static const std::vector<std::string> headers{
      "name",          "barcode",       "hs_code",        "description",         "category",      "unit",
      "selling_price", "cost_price",    "stock_quantity", "low_stock_threshold", "reorder_point", "is_active",
      "is_taxable",    "track_inventory", "allow_backorder", "tags"};
  return headers;
}

std::vector<WarehouseExportRow> buildWarehouseProductExportRows(const std::vector<StockItem>& lines,
                                                                const std::map<std::int64_t, Product>& products,
                                                                bool withStock) {
  std::vector<std::int64_t> order;
  // Holds each product's first line and running total. The pointers lead into `lines`, which must
  // stay unchanged until the rows are built. The map is ordered by id, so `order` separately keeps
  // the sequence of first appearance.
  std::map<std::int64_t, std::pair<const StockItem*, double>> byProduct;
  for (const auto& line : lines) {
    auto [entry, added] = byProduct.try_emplace(line.productId, &line, 0.0);
    if (added) order.push_back(line.productId);
    // Runs for new and repeated products alike, which is why an entry starts at 0.0. Lines A 3, B
    // 5, A 2 give A a total of 5 and B 5, in the order A, B.
    entry->second.second += line.quantityOnHand;
  }
  std::vector<WarehouseExportRow> rows;
  rows.reserve(order.size());
  for (const std::int64_t id : order) {
    const auto& [first, total] = byProduct.at(id);
    const auto product = products.find(id);
    rows.push_back(rowFor(*first, product == products.end() ? nullptr : &product->second, total, withStock));
  }
  // Each key is lower-cased once and paired with its row's index, so sorting moves small pairs
  // rather than whole rows. Rows "Bolt", "anchor", "bolt" become keys bolt/0, anchor/1, bolt/2 and
  // come out as anchor, Bolt, bolt; the stable sort keeps equal names in first-line order.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(rows.size());
  for (std::size_t at = 0; at < rows.size(); ++at) keys.emplace_back(nameOf(rows[at]), at);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<WarehouseExportRow> sorted;
  sorted.reserve(rows.size());
  // Each index occurs once among the keys, so no row is moved from twice.
  for (const auto& key : keys) sorted.push_back(std::move(rows[key.second]));
  return sorted;
}

std::optional<std::string> encodeWarehouseProductExport(const std::vector<WarehouseExportRow>& rows) {
  try {
    docs::XlsxWriter book({.guardFormulaText = true});
    docs::XlsxSheet& sheet = book.addSheet("Products");
    std::vector<docs::XlsxCell> cells;
    for (const auto& header : warehouseProductExportHeaders()) cells.emplace_back(header);
    sheet.appendRow(cells);
    for (const auto& row : rows) {
      cells.clear();
      for (const auto& value : row) {
        // Numbers stay numeric cells in the sheet; everything else is written as text, including
        // the true and false words and blank quantities.
        if (const double* number = std::get_if<double>(&value)) {
          cells.emplace_back(*number);
        } else {
          cells.emplace_back(std::get<std::string>(value));
        }
      }
      sheet.appendRow(cells);
    }
    return book.finish();
  } catch (...) {
    return std::nullopt;
  }
}

std::string warehouseProductExportFileName(std::string_view warehouseName, const std::tm& localDate) {
  const std::string trimmed = trimText(warehouseName);
  std::string base;
  // A gap is only remembered here and written when the next plain character arrives, which keeps
  // "_" off both ends. " Main - Hall #2 " becomes "Main_Hall_2". Each byte of a non-ASCII
  // character counts as a gap, so "Café 1" becomes "Caf_1".
  bool gap = false;
  for (const char c : trimmed) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (plain) {
      if (gap && !base.empty()) base += '_';
      gap = false;
      base += c;
    } else {
      gap = true;
    }
  }
  if (base.empty()) base = "warehouse";
  // tm counts years from 1900 and months from 0: tm_year 125, tm_mon 2 and tm_mday 5 give
  // 2025-03-05.
  const std::string date = fmt::format("{:04}-{:02}-{:02}", localDate.tm_year + 1900, localDate.tm_mon + 1, localDate.tm_mday);
  return base + "_products_" + date + ".xlsx";
}

async::Task<WarehouseExportSource> readWarehouseExportSource(std::shared_ptr<WarehouseRepository> warehouses,
                                                             std::shared_ptr<ProductRepository> catalogue,
                                                             std::int64_t warehouseId) {
  WarehouseStockRead read = co_await warehouses->readWarehouseStock(warehouseId, kLinePageSize, kMostLinePages);
  WarehouseExportSource source{.lines = std::move(read.lines), .products = {}};
  std::vector<std::int64_t> ids;
  std::set<std::int64_t> seen;
  for (const auto& line : source.lines) {
    // insert reports whether the id is new, so a product with several lines is requested once.
    if (seen.insert(line.productId).second) ids.push_back(line.productId);
  }
  source.products = co_await productsOf(std::move(catalogue), std::move(ids));
  co_return source;
}

async::Task<WarehouseExportWorkbook> makeWarehouseExportWorkbook(WarehouseExportSource source, bool withStock) {
  const std::shared_ptr<async::Worker> worker = reports::reportExportWorker();
  // The closure owns the source by move, so the work on the worker does not depend on this
  // coroutine's copy.
  auto make = [source = std::move(source), withStock] {
    const auto rows = buildWarehouseProductExportRows(source.lines, source.products, withStock);
    // `rows` counts products, not stock lines, and is set even when encoding fails and `bytes` is
    // empty.
    return WarehouseExportWorkbook{.rows = rows.size(), .bytes = encodeWarehouseProductExport(rows)};
  };
  WarehouseExportWorkbook workbook = co_await worker->run(std::move(make));
  co_return workbook;
}

async::Task<void> exportWarehouseProducts(ui::BuildContext& context, async::LifetimeToken alive,
                                          state::Container& providers, std::int64_t warehouseId,
                                          std::string warehouseName) {
  // Captured before the first suspension, so a change of business during the dialog or the reads
  // can be noticed by builtUnderScope. The repositories are fetched here too, and `providers` is
  // not touched after the dialog.
  const BusinessScope scope = BusinessScope::capture();
  auto warehouses = providers.read(warehouseRepositoryProvider);
  auto catalogue = providers.read(productRepositoryProvider);
  const std::optional<bool> withStock = co_await askWithStock(context);
  // The liveness check has to come before `context` is used again. `!withStock` tests whether
  // there was an answer, not its value, so "Without stock" carries on.
  if (!alive.alive() || !withStock) co_return;
  // The window's message area, so the outcome still shows after the user leaves the screen.
  const ui::SnackBarMessenger messages = ui::windowSnackBars(context);
  // Long enough to stay up during the work; each way out below hides it explicitly rather than
  // waiting for it to expire.
  ui::SnackBar preparing{.message = "Preparing product export...", .duration = std::chrono::seconds(120)};
  messages.hide();
  messages.show(std::move(preparing));
  std::exception_ptr failure;
  try {
    WarehouseExportSource source = co_await readWarehouseExportSource(warehouses, catalogue, warehouseId);
    if (source.lines.empty()) {
      messages.hide();
      messages.show(AppSnackBar::error("This warehouse has no products to export."));
      co_return;
    }
    async::Task<WarehouseExportWorkbook> making = makeWarehouseExportWorkbook(std::move(source), *withStock);
    std::optional<WarehouseExportWorkbook> workbook = co_await reports::builtUnderScope(scope, std::move(making));
    if (!workbook) {
      messages.hide();  // made for a business left meanwhile: nothing is offered
      co_return;
    }
    // Thrown so that a failed encoding takes the same path to the error message as a failed read
    // or save.
    if (!workbook->bytes) throw std::runtime_error("Could not build the Excel file");
    std::string fileName = warehouseProductExportFileName(warehouseName, localToday());
    const auto saved =
        co_await FileSaveHelper::saveExcel(std::move(*workbook->bytes), std::move(fileName), "Save warehouse products");
    messages.hide();
    // An empty result from the save ends quietly, with neither a success nor an error message.
    if (!saved) co_return;
    // Only `bytes` was moved out of the workbook, so `rows` is still good to read here.
    messages.show(AppSnackBar::success("Exported " + countText(workbook->rows, "product") + ". The file can be imported in Products > Import."));
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  messages.hide();
  messages.show(AppSnackBar::error("Could not export products: " + failureText(failure)));
}
