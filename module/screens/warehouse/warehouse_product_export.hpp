#pragma once
// The products held in one warehouse written to a workbook the product import reads without mapping: one
// sheet "Products", the import template's sixteen headers, and a row per product with stock lines there,
// with or without the warehouse's quantities. The flow asks which, reads the lines and the products,
// builds the file in memory and hands it to the save dialog; it reports through a dialog and messages only.

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "async/coordination.hpp"
#include "async/task.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/warehouse/stock_item.hpp"

class ProductRepository;
class WarehouseRepository;
namespace ui {
class BuildContext;
}
namespace state {
class Container;
}

// A cell of an export row: a number or a text.
using WarehouseExportValue = std::variant<double, std::string>;
using WarehouseExportRow = std::vector<WarehouseExportValue>;

// The sixteen header names, in column order.
const std::vector<std::string>& warehouseProductExportHeaders();

// One row per product of the lines, in the order of its first line, then sorted by name ignoring case.
// With stock, "stock_quantity" is the sum of the product's lines on hand; without, empty text. A product
// missing from `products` is filled from its first line.
std::vector<WarehouseExportRow> buildWarehouseProductExportRows(const std::vector<StockItem>& lines,
                                                                const std::map<std::int64_t, Product>& products,
                                                                bool withStock);

// The workbook's bytes, "Products" its only sheet; none when it cannot be written. Texts that begin with
// "=", "+", "-" or "@" are written as literal text.
std::optional<std::string> encodeWarehouseProductExport(const std::vector<WarehouseExportRow>& rows);

// The suggested file name: the warehouse name with each run of characters other than ASCII letters and
// digits as one "_" (none at either end; "warehouse" when nothing is left), "_products_", the local date
// as yyyy-mm-dd, ".xlsx".
std::string warehouseProductExportFileName(std::string_view warehouseName, const std::tm& localDate);

// What the export writes: every line of the warehouse from one source, and the products they name that
// can be read (those on the device without a request, the others a batch at a time). Throws when the
// lines cannot be read.
struct WarehouseExportSource {
  std::vector<StockItem> lines;
  std::map<std::int64_t, Product> products;
};
async::Task<WarehouseExportSource> readWarehouseExportSource(std::shared_ptr<WarehouseRepository> warehouses,
                                                             std::shared_ptr<ProductRepository> catalogue,
                                                             std::int64_t warehouseId);

// The rows and the workbook's bytes, made on the export worker so the window keeps drawing; no bytes when
// the file cannot be written.
struct WarehouseExportWorkbook {
  std::size_t rows = 0;
  std::optional<std::string> bytes;
};
async::Task<WarehouseExportWorkbook> makeWarehouseExportWorkbook(WarehouseExportSource source, bool withStock);

// Asks whether to include quantities, then exports. `alive` is the calling screen's: when it is gone by
// the answer, nothing happens. Never fails.
async::Task<void> exportWarehouseProducts(ui::BuildContext& context, async::LifetimeToken alive,
                                          state::Container& providers, std::int64_t warehouseId,
                                          std::string warehouseName);
