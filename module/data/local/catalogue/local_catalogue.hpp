#pragma once
// The catalogue mirror of the local store (products, categories, units, customers) and the pruning of
// mirrored server rows after a complete download.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/database/app_database.hpp"
#include "data/database/server_rows.hpp"
#include "data/local/local_area.hpp"
#include "data/models/catalogue/unit_of_measurement.hpp"
#include "sql/written_rows.hpp"

struct Product;

class LocalCatalogue : public LocalArea {
 public:
  using LocalArea::LocalArea;

  // Pruning after a complete download: the server rows (positive ids) whose id is not in the set go, one
  // statement per row; rows made on the device stay. An empty set removes nothing. Each gives the number
  // of rows removed.
  async::Task<std::int64_t> pruneCategoriesNotIn(std::set<std::int64_t> ids);
  async::Task<std::int64_t> pruneUnitsNotIn(std::set<std::int64_t> ids);
  // A mark of the products stored so far, taken before a download walks the server's list; its prune then
  // spares the products stored since (a save answered, a replay, a read) and those a queued write still
  // waiting names by path ("/api/products/<id>/...").
  std::uint64_t productWriteMark() const { return productWrites_.mark(); }
  async::Task<std::int64_t> pruneProductsNotIn(std::set<std::int64_t> ids, std::uint64_t mark);
  // The rows with a positive id in one of the generated tables (any other name is refused).
  async::Task<std::int64_t> countServerRows(std::string table);

  // Catalogue mirror: products, categories, units and customers cached from the server or made on the
  // device (negative ids). Products, categories and customers travel in their JSON forms; a product row
  // reads back as its stored full form with the columns written over it, or from the columns alone with
  // the defaults of a bare product when the full form is missing or unreadable. The product's JSON form
  // carries no variants. Each list write is one batch: all of it or nothing.
  // The pages of the products download are what it lists (`listedByDownload`): their ids are not noted as
  // stored since a mark.
  async::Task<void> insertProductModels(std::vector<nlohmann::json> products, bool listedByDownload = false);
  async::Task<std::vector<nlohmann::json>> getProductModels(bool activeOnly = true,
                                                            std::optional<std::int64_t> categoryId = std::nullopt);
  async::Task<std::vector<nlohmann::json>> getPendingProducts();
  // The active products whose stock is tracked and at most the larger of their low-stock threshold and
  // reorder point, lowest stock first: chosen in SQL, so only those rows are read.
  async::Task<std::vector<nlohmann::json>> getLowStockProductModels();
  // Products, active and inactive, narrowed for a text search (see `ProductDao::getProductsContaining`);
  // every product for a blank text.
  async::Task<std::vector<nlohmann::json>> getProductModelsContaining(std::string text,
                                                                      std::optional<std::int64_t> categoryId = std::nullopt);
  // The rows of the same search, for reading straight into records with `productOfRow`.
  async::Task<std::vector<ProductsTableData>> getProductRowsContaining(std::string text,
                                                                       std::optional<std::int64_t> categoryId = std::nullopt);
  // The rows of the same search handed to `takeRun` (on the database's thread) a run of `perRun` rows at a
  // time as they are read, the last run shorter; gives how many rows were read.
  using RowRunTaker = std::function<void(std::vector<ProductsTableData>)>;
  async::Task<std::size_t> readProductRowsContaining(std::string text, std::optional<std::int64_t> categoryId,
                                                     std::size_t perRun, RowRunTaker takeRun);
  // A mark of the products and stock lines as they stand: the same mark later means that neither table
  // was written since.
  async::Task<sql::WriteMark> catalogueWriteMark();
  // The first `count` rows in the till's name order (`ProductDao::getFirstProductsByName`).
  async::Task<std::vector<ProductsTableData>> getFirstProductRowsByName(std::int64_t count, bool activeOnly);
  // The product a row reads back as (the form described above); throws `JsonReadError` when unreadable.
  // Pure work, for any thread.
  static Product productOfRow(const ProductsTableData& row);
  // Whether any product (of the category when given) is stored, active or not.
  async::Task<bool> hasProductModels(std::optional<std::int64_t> categoryId = std::nullopt);
  // Whether the store holds at least one active product (one row read, nothing decoded).
  async::Task<bool> hasActiveProductModels();
  // The full form with the columns written over it (a column wins, also when null).
  async::Task<std::optional<nlohmann::json>> getProduct(std::int64_t id);
  // The product whose barcode is exactly the code (see `ProductDao::getByBarcode`).
  async::Task<std::optional<nlohmann::json>> getProductByBarcode(std::string code);
  async::Task<void> deleteProduct(std::int64_t id);
  async::Task<void> insertCategoryModels(std::vector<nlohmann::json> categories);
  // The active categories.
  async::Task<std::vector<nlohmann::json>> getCategoryModels();
  async::Task<void> removeCategoryModel(std::int64_t id);
  // Units with an id other than 0.
  async::Task<void> insertUnitModels(std::vector<UnitOfMeasurement> units);
  // Every cached unit, active or not.
  async::Task<std::vector<UnitOfMeasurement>> getUnits();
  async::Task<void> removeUnitModel(std::int64_t id);
  // Server customer maps; one without a usable id fails the call ("Customer cache row is missing an id")
  // before anything is written.
  async::Task<void> insertCustomers(std::vector<nlohmann::json> customers);
  // Active customers: the stored full form alone, or the columns with a bare customer's defaults.
  async::Task<std::vector<nlohmann::json>> getCustomerModels();
  async::Task<std::optional<nlohmann::json>> getCustomerModel(std::int64_t id);
  async::Task<void> deleteCustomer(std::int64_t id);
  // `email` given trimmed and in lower case; the lowest id among several.
  async::Task<std::optional<nlohmann::json>> getActiveCustomerModelByEmail(std::string email);
  // One row per cached customer for the customer list: the columns with the full form written over them.
  // With `words`, only the rows whose stored texts hold each of them (a wider set than the list's search
  // keeps, never a narrower one, so the search still decides).
  async::Task<std::vector<nlohmann::json>> getCachedCustomerListRows(std::vector<std::string> words = {});
  async::Task<bool> hasCustomers();

 private:
  async::Task<std::int64_t> pruneServerRowsNotIn(std::string table, std::set<std::int64_t> ids);

  // Counted on the loop's thread, where the area's operations start.
  ServerRowWrites productWrites_;
};
