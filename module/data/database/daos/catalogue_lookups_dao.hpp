#pragma once
// The local copies of the catalogue's units and categories, as the server download and the queued unit
// writes keep them. Each operation is a function of a connection; `call` runs it on the worker:
//
//   auto& dao = database.dao<CatalogueLookupsDao>();
//   auto units = co_await dao.call(&CatalogueLookupsDao::units);

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "data/database/app_database.hpp"
#include "sql/accessor.hpp"

class CatalogueLookupsDao : public sql::DatabaseAccessor<AppDatabase> {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  // Every local unit, active or not.
  static std::vector<UnitsTableData> units(sql::Connection& c);
  // Upserts the downloaded units and, for a complete download (`keep` given), deletes every other unit
  // whose id is not in `keep`; all in one transaction.
  static void storeUnits(sql::Connection& c, std::vector<UnitsTableCompanion> rows,
                         std::optional<std::set<std::int64_t>> keep);
  // The unit the server accepted in place of its temporary local row, in one transaction.
  static void replaceUnit(sql::Connection& c, std::int64_t temporaryId, UnitsTableCompanion accepted);

  // The same for categories.
  static std::vector<CategoriesTableData> categories(sql::Connection& c);
  static void storeCategories(sql::Connection& c, std::vector<CategoriesTableCompanion> rows,
                              std::optional<std::set<std::int64_t>> keep);

  // The number of active local products per category id; empty when the device holds no active product.
  struct ProductCounts {
    std::int64_t activeProducts = 0;
    std::map<std::int64_t, std::int64_t> byCategory;
  };
  static ProductCounts activeProductCounts(sql::Connection& c);
};
