// Price lists in the sync service: the lists and their items replace the device's price-list copy
// (price_list_cache.hpp: all of them, and the items of each list), written empty for a user who may not
// see them.

#include <map>

#include "core/utils/json.hpp"
#include "data/repositories/price_list_cache.hpp"
#include "data/services/sync_pull.hpp"
#include "data/services/sync_registry.hpp"

namespace {

using json = nlohmann::json;

constexpr const char* kAllItems = price_lists::kItemsAll;

async::Task<void> replaceEntry(std::string name, std::vector<json> rows, std::optional<json> query = std::nullopt) {
  const std::string key = co_await price_lists::cacheKey(std::move(name), std::move(query));
  co_await price_lists::writeEntry(key, pull::pageForm(rows));
}

async::Task<void> pullPriceLists(PullPass pass) {
  std::vector<json> rows;
  if (pass.allows(pull_gates::kPriceLists)) rows = co_await pull::fetchAllRows("/api/products/price-lists/");
  if (!pass.isCurrent()) co_return;
  co_await replaceEntry(price_lists::kListsAll, std::move(rows));
}

async::Task<void> pullPriceListItems(PullPass pass) {
  std::vector<json> rows;
  if (pass.allows(pull_gates::kPriceLists)) rows = co_await pull::fetchAllRows("/api/products/price-list-items/");
  if (!pass.isCurrent()) co_return;
  co_await replaceEntry(kAllItems, rows);
  // One entry per list, lists in the order of their first item; a list without items keeps its entry.
  std::vector<std::int64_t> order;
  std::map<std::int64_t, std::vector<json>> groups;
  for (const auto& row : rows) {
    const auto list = pull::readInteger(row.value("price_list", json()));
    if (!list) continue;
    if (!groups.contains(*list)) order.push_back(*list);
    groups[*list].push_back(row);
  }
  for (const auto list : order) {
    if (!pass.isCurrent()) co_return;
    std::optional<json> query = price_lists::itemsAllQuery(list);
    co_await replaceEntry(kAllItems, std::move(groups[list]), std::move(query));
  }
}

const PullDatasetRegistration kPriceListsDataset{{.label = "Price lists", .order = 40, .run = pullPriceLists}};
const PullDatasetRegistration kPriceListItemsDataset{{.label = "Price list prices", .order = 41, .run = pullPriceListItems}};

}  // namespace
