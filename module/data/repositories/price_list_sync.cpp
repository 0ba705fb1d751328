// Price lists in the sync service: the lists and their items, once every page of them came, replace the
// device's price-list copy (price_list_cache.hpp: all of them, and the items of each list), written empty for
// a user who may not see them; and a list or entry made offline gives way to the server's once its create is
// accepted.

#include <map>

#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "data/models/catalogue/product_price_list.hpp"
#include "data/repositories/price_list_cache.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/services/answer_records.hpp"
#include "data/services/sync_followups.hpp"
#include "data/services/sync_pull.hpp"
#include "data/services/sync_registry.hpp"

namespace {

using json = nlohmann::json;

constexpr const char* kAllItems = price_lists::kItemsAll;

async::Task<void> replaceEntry(std::string name, std::vector<json> rows, std::optional<json> query = std::nullopt) {
  const std::string key = co_await price_lists::cacheKey(std::move(name), std::move(query));
  co_await price_lists::writeEntry(key, pull::pageForm(rows));
}

// Every row of the list at `path`, or none when the server refused a page or the walk stopped short: what
// the device holds then stays as it is, rather than be replaced by part of the list or by none.
async::Task<std::optional<std::vector<json>>> wholeList(std::string path) {
  pull::WholeList list = co_await pull::fetchWholeList(std::move(path));
  if (!list.complete) co_return std::nullopt;
  co_return std::move(list.rows);
}

async::Task<void> pullPriceLists(PullPass pass) {
  std::vector<json> rows;
  if (pass.allows(pull_gates::kPriceLists)) {
    auto whole = co_await wholeList("/api/products/price-lists/");
    if (!whole) co_return;
    rows = std::move(*whole);
  }
  if (!pass.isCurrent()) co_return;
  co_await replaceEntry(price_lists::kListsAll, std::move(rows));
}

async::Task<void> pullPriceListItems(PullPass pass) {
  std::vector<json> rows;
  if (pass.allows(pull_gates::kPriceLists)) {
    auto whole = co_await wholeList("/api/products/price-list-items/");
    if (!whole) co_return;
    rows = std::move(*whole);
  }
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

// The temporary id of an accepted create queued under one; none for any other accepted write.
std::optional<std::int64_t> temporaryIdOf(const AcceptedWrite& write) {
  if (write.method != "POST") return std::nullopt;
  const auto id = replay::entityIdOf(write);
  if (!id || *id >= 0) return std::nullopt;
  return id;
}

// The record the server made of an accepted create; an answer naming no record leaves the create queued
// under its key.
template <typename Record>
Record acceptedRecord(const AcceptedWrite& write) {
  const json body = replay::answerBody(write);
  requireAnsweredRecordId(body);
  return Record::fromJson(body);
}

// A list made offline: its device row makes way for the server's, so the lists read offline hold it once.
async::Task<void> listAccepted(AcceptedWrite write) {
  const auto temporaryId = temporaryIdOf(write);
  if (!temporaryId) co_return;
  const ProductPriceList saved = acceptedRecord<ProductPriceList>(write);
  if (!write.isCurrent()) co_return;
  co_await price_lists::_removePriceListCache(*temporaryId);
  if (!write.isCurrent()) co_return;
  co_await price_lists::_upsertPriceListCache(saved);
}

// A price made offline: the same for its entry, in its list's rows and in all lists' rows.
async::Task<void> itemAccepted(AcceptedWrite write) {
  const auto temporaryId = temporaryIdOf(write);
  if (!temporaryId) co_return;
  const ProductPriceListItem saved = acceptedRecord<ProductPriceListItem>(write);
  if (!write.isCurrent()) co_return;
  const auto cached = co_await price_lists::_cachedPriceListItemJsonById(*temporaryId, saved.priceList);
  const auto list = cached ? json_value::integer(cached->value("price_list", json())) : std::optional<std::int64_t>(saved.priceList);
  if (!write.isCurrent()) co_return;
  co_await price_lists::_removePriceListItemCache(*temporaryId, list);
  if (!write.isCurrent()) co_return;
  co_await price_lists::_upsertPriceListItemCache(saved);
}

const PullDatasetRegistration kPriceListsDataset{{.label = "Price lists", .order = 40, .run = pullPriceLists}};
const PullDatasetRegistration kPriceListItemsDataset{{.label = "Price list prices", .order = 41, .run = pullPriceListItems}};
const ReplayHandlerRegistration kPriceListReplay{ProductRepository::kPriceListEntityType, listAccepted};
const ReplayHandlerRegistration kPriceListItemReplay{ProductRepository::kPriceListItemEntityType, itemAccepted};

}  // namespace
