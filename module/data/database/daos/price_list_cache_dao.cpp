/*
 * Keeps cached JSON texts by key: a put upserts the row and stamps it with the current system
 * time, while a lookup returns only the text, whatever its age.
 */
#include "data/database/daos/price_list_cache_dao.hpp"

#include <chrono>

std::optional<std::string> PriceListCacheDao::entry(sql::Connection& c, std::string key) {
  const auto row = sql::Select<PriceListCacheTableData>()
                       .where(sql::columnsOf<PriceListCacheTable>().id.equals(key))
                       .getSingleOrNull(c);
  if (!row) return std::nullopt;
  return row->dataJson;
}

void PriceListCacheDao::put(sql::Connection& c, std::string key, std::string dataJson) {
  // The stamp is taken anew on every put.
  sql::upsert(c, PriceListCacheTableCompanion{.id = std::move(key),
                                              .dataJson = std::move(dataJson),
                                              .cachedAt = std::chrono::system_clock::now()});
}
