#pragma once
// The device's copies of the price lists and their price entries: one row per cache entry, its key the
// offline cache key (business schema, cache name and the stable JSON of its query) and its data the JSON
// text of a page. Kept in the business database rather than the preferences file, which is rewritten
// whole on every save and would carry every entry of every list with it.

#include <optional>
#include <string>

#include "data/database/app_database.hpp"
#include "sql/accessor.hpp"

class PriceListCacheDao : public sql::DatabaseAccessor<AppDatabase> {
 public:
  using DatabaseAccessor::DatabaseAccessor;

  // The stored JSON text under the key, if any.
  static std::optional<std::string> entry(sql::Connection& c, std::string key);
  // Stores the text under the key, replacing what was there.
  static void put(sql::Connection& c, std::string key, std::string dataJson);
};
