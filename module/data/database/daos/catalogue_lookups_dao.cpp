/*
 * Keeps the local unit and category rows in step with downloads and counts active products by
 * category. Both store methods share one template that upserts and then optionally prunes, while
 * replaceUnit swaps a single row.
 */
#include "data/database/daos/catalogue_lookups_dao.hpp"

#include "data/database/server_rows.hpp"

namespace {

// Units made on the device are kept by the callers while their write waits; categories are never made here.
template <typename Table, typename Row>
void store(sql::Connection& c, const std::vector<Row>& rows, const std::optional<std::set<std::int64_t>>& keep) {
  // One transaction, so a failed prune also undoes the upserts.
  c.transaction([&] {
    sql::upsertAll(c, rows);
    // An absent set means the download was partial and nothing is deleted; an empty set still
    // prunes. Device rows are pruned too, so a unit whose write is waiting must have its id in the
    // set.
    if (keep) {
      pruneServerRows(c, ServerList{.table = std::string(Table::info().sqlName), .listed = *keep, .deviceRowsToo = true});
    }
  });
}

}  // namespace

std::vector<UnitsTableData> CatalogueLookupsDao::units(sql::Connection& c) { return sql::Select<UnitsTableData>().get(c); }

void CatalogueLookupsDao::storeUnits(sql::Connection& c, std::vector<UnitsTableCompanion> rows,
                                     std::optional<std::set<std::int64_t>> keep) {
  store<UnitsTable>(c, rows, keep);
}

void CatalogueLookupsDao::replaceUnit(sql::Connection& c, std::int64_t temporaryId, UnitsTableCompanion accepted) {
  c.transaction([&] {
    // Deleting first matters if both ids are equal: the other order would remove the accepted row.
    // A temporary row already gone does not stop the upsert.
    sql::deleteWhere(c, UnitsTable::info(), sql::columnsOf<UnitsTable>().id.equals(temporaryId));
    sql::upsert(c, accepted);
  });
}

std::vector<CategoriesTableData> CatalogueLookupsDao::categories(sql::Connection& c) {
  return sql::Select<CategoriesTableData>().get(c);
}

void CatalogueLookupsDao::storeCategories(sql::Connection& c, std::vector<CategoriesTableCompanion> rows,
                                          std::optional<std::set<std::int64_t>> keep) {
  store<CategoriesTable>(c, rows, keep);
}

CatalogueLookupsDao::ProductCounts CatalogueLookupsDao::activeProductCounts(sql::Connection& c) {
  ProductCounts counts;
  for (const auto& row : c.select("SELECT \"category_id\" AS \"category\", COUNT(*) AS \"n\" FROM \"products\" "
                                  "WHERE \"is_active\" = 1 GROUP BY \"category_id\"")) {
    const std::int64_t n = row["n"].asInteger();
    counts.activeProducts += n;
    // Products without a category form one NULL group, counted in the total only: three in
    // category 7 and two without give activeProducts 5 and byCategory {7: 3}.
    if (!row["category"].isNull()) counts.byCategory[row["category"].asInteger()] = n;
  }
  return counts;
}
