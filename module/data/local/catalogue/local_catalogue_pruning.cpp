// The pruning and counting of server rows in the catalogue and stock mirrors of the local database service.
#include "data/local/catalogue/local_catalogue.hpp"

#include <set>
#include <stdexcept>

#include "data/database/server_rows.hpp"
#include "data/services/local_db_service.hpp"

// An empty set is what a failed or empty download gives: it removes nothing.
async::Task<std::int64_t> LocalCatalogue::pruneServerRowsNotIn(std::string table, std::set<std::int64_t> ids) {
  if (ids.empty()) co_return 0;
  ServerList list{.table = std::move(table), .listed = std::move(ids)};
  co_return co_await pruneServerList(lease(), std::move(list));
}

async::Task<std::int64_t> LocalCatalogue::pruneProductsNotIn(std::set<std::int64_t> ids, std::uint64_t mark) {
  if (ids.empty()) co_return 0;
  ServerList list{.table = "products", .listed = productWrites_.keptBy(std::move(ids), mark), .path = "/api/products/"};
  co_return co_await pruneServerList(lease(), std::move(list));
}
async::Task<std::int64_t> LocalCatalogue::pruneCategoriesNotIn(std::set<std::int64_t> ids) {
  co_return co_await pruneServerRowsNotIn("categories", std::move(ids));
}
async::Task<std::int64_t> LocalCatalogue::pruneUnitsNotIn(std::set<std::int64_t> ids) {
  co_return co_await pruneServerRowsNotIn("units", std::move(ids));
}

async::Task<std::int64_t> LocalCatalogue::countServerRows(std::string table) {
  bool known = false;
  for (const auto* info : AppDatabase::allTables()) known = known || info->sqlName == table;
  if (!known) throw std::invalid_argument("No mirror table is named " + table);
  const std::shared_ptr<AppDatabase> db = lease();
  auto work = [&table](sql::Connection& c) {
    return c.select("SELECT COUNT(*) AS n FROM \"" + table + "\" WHERE id > 0")[0]["n"].asInteger();
  };
  co_return co_await db->run(work);
}
