#pragma once
// Products, categories and units of the catalogue.
//
// Each operation is a function of a connection (usable inside the caller's jobs and transactions); `call`
// runs it as one job on the database's worker:
//
//   auto products = co_await db.productDao().call(&ProductDao::getProducts, true, std::nullopt);

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/database/app_database.hpp"
#include "sql/accessor.hpp"
#include "sql/operations.hpp"

class ProductDao : public sql::DatabaseAccessor<AppDatabase> {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  ProductsTable& productsTable() { return database_.productsTable(); }
  CategoriesTable& categoriesTable() { return database_.categoriesTable(); }
  UnitsTable& unitsTable() { return database_.unitsTable(); }

  // One batch of upserts on `id`: all rows or none.
  static void upsertProducts(sql::Connection& c, const std::vector<ProductsTableCompanion>& rows);
  // Active products only unless `activeOnly` is false; of one category when given.
  static std::vector<ProductsTableData> getProducts(sql::Connection& c, bool activeOnly = true,
                                                    std::optional<std::int64_t> categoryId = std::nullopt);
  // The selects of `getProducts` and `getProductsContaining`, for reading their rows one at a time.
  static sql::Select<ProductsTableData> productsSelect(bool activeOnly, std::optional<std::int64_t> categoryId);
  static sql::Select<ProductsTableData> productsContainingSelect(const std::string& text,
                                                                 std::optional<std::int64_t> categoryId);
  // The products (active and inactive; of one category when given) whose name, sku, barcode or stored full
  // form contains `text` (ASCII letters in any case; "%" and "_" match themselves). A narrowing for the
  // caller's exact search: a match in the full form may be under any of its keys.
  static std::vector<ProductsTableData> getProductsContaining(sql::Connection& c, const std::string& text,
                                                              std::optional<std::int64_t> categoryId = std::nullopt);
  // The first `count` products (the active ones only when `activeOnly`) in plain character order of their
  // names, as the till's grid sorts them: picked by name before the rows are read, so the stored full forms
  // of the others are never loaded.
  static std::vector<ProductsTableData> getFirstProductsByName(sql::Connection& c, std::int64_t count, bool activeOnly);
  // Whether any product (of one category when given) is stored.
  static bool hasProducts(sql::Connection& c, std::optional<std::int64_t> categoryId = std::nullopt,
                          bool activeOnly = false);
  // Products made on the device: negative identifiers.
  static std::vector<ProductsTableData> getPendingProducts(sql::Connection& c);
  static std::optional<ProductsTableData> getById(sql::Connection& c, std::int64_t id);
  // The product whose barcode is exactly `code` (the lowest id when several are), by the barcode index;
  // none for an empty code.
  static std::optional<ProductsTableData> getByBarcode(sql::Connection& c, const std::string& code);
  static std::int64_t deleteProduct(sql::Connection& c, std::int64_t id);

  static void upsertCategories(sql::Connection& c, const std::vector<CategoriesTableCompanion>& rows);
  // Active categories only.
  static std::vector<CategoriesTableData> getCategories(sql::Connection& c);
  // Deletes the categories whose id is not in `ids` (all of them for an empty set).
  static std::int64_t deleteCategoriesNotIn(sql::Connection& c, const std::set<std::int64_t>& ids);
  static std::int64_t deleteCategoryById(sql::Connection& c, std::int64_t id);

  static void upsertUnits(sql::Connection& c, const std::vector<UnitsTableCompanion>& rows);
  // Every unit, active or not.
  static std::vector<UnitsTableData> getUnits(sql::Connection& c);
  static std::int64_t deleteUnitsNotIn(sql::Connection& c, const std::set<std::int64_t>& ids);
  static std::int64_t deleteUnitById(sql::Connection& c, std::int64_t id);
};
