#include "data/database/daos/product_dao.hpp"

#include <algorithm>
#include <span>
#include <string>

#include "data/database/stock_line_columns.hpp"
#include "sql/expression.hpp"
#include "sql/operations.hpp"

namespace {

// From this many rows (each with its id), a batch sets the products' write triggers aside and works out the
// stock lines' low-stock verdict once (stock_line_columns.hpp): a trigger's statement for every row costs
// about half as much again as the row's own write.
constexpr std::size_t kBatchWithoutTriggers = 500;

}  // namespace

void ProductDao::upsertProducts(sql::Connection& c, const std::vector<ProductsTableCompanion>& rows) {
  const bool keyed = std::all_of(rows.begin(), rows.end(), [](const ProductsTableCompanion& row) { return row.id.isPresent(); });
  if (rows.size() < kBatchWithoutTriggers || !keyed) {
    sql::upsertAll(c, rows);
    return;
  }
  // All in one transaction: a failure leaves the rows, the verdicts and the triggers as they were.
  c.transaction([&] {
    // Where the two triggers' rows lie in the schema table, read before they go.
    bool found = false;
    std::int64_t first = 0;
    std::int64_t last = 0;
    {
      auto placed = c.prepare(
          "SELECT min(rowid), max(rowid) FROM sqlite_master WHERE type = 'trigger' AND name IN "
          "('products_low_stock_after_insert', 'products_low_stock_after_update')");
      found = placed->step() && !placed->isNull(0);
      if (found) {
        first = placed->readInteger(0);
        last = placed->readInteger(1);
      }
    }
    c.executeScript(kProductWriteTriggersDrop);
    {
      // The schema page the drop has changed is held by two reads standing on the rows beside the dropped
      // ones until the triggers are made again, which change it (or its neighbours) once more. The batch's
      // rows fill the page cache many times over; unheld, that page would go to the log first of all, and
      // changing it there at the end would make the commit read back and checksum the whole batch again.
      auto rowBefore = c.prepare("SELECT 1 FROM sqlite_master WHERE rowid < ?1 ORDER BY rowid DESC LIMIT 1");
      auto rowAfter = c.prepare("SELECT 1 FROM sqlite_master WHERE rowid > ?1 ORDER BY rowid LIMIT 1");
      if (found) {
        rowBefore->bind(1, first);
        rowBefore->step();
        rowAfter->bind(1, last);
        rowAfter->step();
      }
      // In this transaction alone: its failure undoes the whole batch.
      sql::upsertEachInTransaction(c, std::span<const ProductsTableCompanion>(rows));
      const bool anyLine = c.prepare("SELECT 1 FROM stock_items LIMIT 1")->step();
      if (anyLine) {
        std::string ids = "[";
        for (const auto& row : rows) {
          if (ids.size() > 1) ids += ',';
          ids += std::to_string(row.id.value());
        }
        ids += ']';
        const std::vector<sql::SqlValue> bound{sql::SqlValue(std::move(ids))};
        c.execute(kStockLinesLowOfProducts, bound);
      }
    }
    c.executeScript(kProductWriteTriggers);
  });
}

std::vector<ProductsTableData> ProductDao::getProducts(sql::Connection& c, bool activeOnly,
                                                       std::optional<std::int64_t> categoryId) {
  return productsSelect(activeOnly, categoryId).get(c);
}

sql::Select<ProductsTableData> ProductDao::productsSelect(bool activeOnly, std::optional<std::int64_t> categoryId) {
  sql::Select<ProductsTableData> select;
  if (activeOnly) select.where(sql::columnsOf<ProductsTable>().isActive.equals(true));
  if (categoryId) select.where(sql::columnsOf<ProductsTable>().categoryId.equals(*categoryId));
  return select;
}

std::vector<ProductsTableData> ProductDao::getProductsContaining(sql::Connection& c, const std::string& text,
                                                                 std::optional<std::int64_t> categoryId) {
  return productsContainingSelect(text, categoryId).get(c);
}

sql::Select<ProductsTableData> ProductDao::productsContainingSelect(const std::string& text,
                                                                    std::optional<std::int64_t> categoryId) {
  const auto& products = sql::columnsOf<ProductsTable>();
  sql::Select<ProductsTableData> select;
  select.where(sql::containsText(products.name, text) || sql::containsText(products.sku, text) ||
               sql::containsText(products.barcode, text) || sql::containsText(products.dataJson, text));
  if (categoryId) select.where(products.categoryId.equals(*categoryId));
  return select;
}

std::vector<ProductsTableData> ProductDao::getFirstProductsByName(sql::Connection& c, std::int64_t count, bool activeOnly) {
  const auto& products = sql::columnsOf<ProductsTable>();
  std::string first = "\"id\" IN (SELECT \"id\" FROM \"products\"";
  if (activeOnly) first += " WHERE \"is_active\" = 1";
  first += " ORDER BY \"name\", \"id\" LIMIT ?)";
  sql::Condition picked{std::move(first), {}};
  picked.args.emplace_back(count);
  sql::Select<ProductsTableData> select;
  select.where(std::move(picked)).orderBy({products.name.asc(), products.id.asc()});
  return select.get(c);
}

bool ProductDao::hasProducts(sql::Connection& c, std::optional<std::int64_t> categoryId, bool activeOnly) {
  sql::Select<ProductsTableData> select;
  if (activeOnly) select.where(sql::columnsOf<ProductsTable>().isActive.equals(true));
  if (categoryId) select.where(sql::columnsOf<ProductsTable>().categoryId.equals(*categoryId));
  return select.limit(1).getSingleOrNull(c).has_value();
}

std::vector<ProductsTableData> ProductDao::getPendingProducts(sql::Connection& c) {
  return sql::Select<ProductsTableData>().where(sql::columnsOf<ProductsTable>().id.isSmallerThanValue(0)).get(c);
}

std::optional<ProductsTableData> ProductDao::getById(sql::Connection& c, std::int64_t id) {
  return sql::Select<ProductsTableData>().where(sql::columnsOf<ProductsTable>().id.equals(id)).getSingleOrNull(c);
}

std::optional<ProductsTableData> ProductDao::getByBarcode(sql::Connection& c, const std::string& code) {
  if (code.empty()) return std::nullopt;
  const auto& products = sql::columnsOf<ProductsTable>();
  return sql::Select<ProductsTableData>().where(products.barcode.equals(code)).orderBy({products.id.asc()}).limit(1).getSingleOrNull(c);
}

std::int64_t ProductDao::deleteProduct(sql::Connection& c, std::int64_t id) {
  return sql::deleteWhere(c, ProductsTable::info(), sql::columnsOf<ProductsTable>().id.equals(id));
}

void ProductDao::upsertCategories(sql::Connection& c, const std::vector<CategoriesTableCompanion>& rows) { sql::upsertAll(c, rows); }

std::vector<CategoriesTableData> ProductDao::getCategories(sql::Connection& c) {
  return sql::Select<CategoriesTableData>().where(sql::columnsOf<CategoriesTable>().isActive.equals(true)).get(c);
}

std::int64_t ProductDao::deleteCategoriesNotIn(sql::Connection& c, const std::set<std::int64_t>& ids) {
  return sql::deleteWhere(c, CategoriesTable::info(), sql::columnsOf<CategoriesTable>().id.isNotIn(ids));
}

std::int64_t ProductDao::deleteCategoryById(sql::Connection& c, std::int64_t id) {
  return sql::deleteWhere(c, CategoriesTable::info(), sql::columnsOf<CategoriesTable>().id.equals(id));
}

void ProductDao::upsertUnits(sql::Connection& c, const std::vector<UnitsTableCompanion>& rows) { sql::upsertAll(c, rows); }

std::vector<UnitsTableData> ProductDao::getUnits(sql::Connection& c) { return sql::Select<UnitsTableData>().get(c); }

std::int64_t ProductDao::deleteUnitsNotIn(sql::Connection& c, const std::set<std::int64_t>& ids) {
  return sql::deleteWhere(c, UnitsTable::info(), sql::columnsOf<UnitsTable>().id.isNotIn(ids));
}

std::int64_t ProductDao::deleteUnitById(sql::Connection& c, std::int64_t id) {
  return sql::deleteWhere(c, UnitsTable::info(), sql::columnsOf<UnitsTable>().id.equals(id));
}
