// The price-list calls of the product repository: reads of lists and entries, their writes online or
// through the outbox, and the price adjustment. The device's copy is kept by price_list_cache.*.

#include <chrono>
#include <functional>

#include <fmt/format.h>

#include "async/log.hpp"
#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "core/utils/write_key.hpp"
#include "data/local/queued_write.hpp"
#include "data/services/answered_without_record.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/repositories/price_list_cache.hpp"
#include "data/repositories/product_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/catalogue/local_catalogue.hpp"
#include "data/services/local_time.hpp"
#include "data/services/method_call.hpp"
#include "data/services/offline_ids.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/offline_writes.hpp"

namespace {

using json = nlohmann::json;
using namespace price_lists;

// A page of no rows. Both page reads fall back to it when the device holds no copy, so a read made
// offline with an empty cache shows an empty list and does not fail.
json emptyPageData() { return json{{"count", 0}, {"results", json::array()}, {"next", nullptr}, {"previous", nullptr}}; }

// Cache upkeep after the server has the change, or after the write was queued: the outbox holds the
// write, so a cache that cannot be stored is logged and the call goes on.
template <typename Work>
async::Task<void> keepCache(Work work) {
  // The call to `work` stands inside the try as well, so a throw before its first suspension is
  // logged just like one from a later step.
  try {
    co_await work();
  } catch (...) {
    async::logWarning("The price-list cache could not be updated: {}", async::describe(std::current_exception()));
  }
}

// The server's record of a sent write, kept in the device's cache by `keep`.
template <typename Record>
async::Task<Record> keptRecord(const json& answer, async::Task<void> (*keep)(const Record&)) {
  // Parsed outside `keepCache`: an answer that cannot be read as a Record fails the call, while a
  // record that cannot be stored is only logged.
  Record saved = Record::fromJson(answer);
  // `saved` is captured by reference and `keep` may hold on to that reference while it is
  // suspended, so the work has to be awaited to its end before `saved` is returned.
  auto work = [&] { return keep(saved); };
  co_await keepCache(work);
  co_return saved;
}

// The page data of a page read's answer: a bare list, or an object that holds its list; any other answer
// (a text, `{"count": 3}`, `{"results": null}`) is no page, never a page of none.
json answeredPageData(const ApiResponse& answer) {
  (void)answerRows(json(answer.data));
  // `answerRows` above runs only for its refusal and its result is dropped; the page itself is
  // built here from the same data.
  return _pageData(answer.data);
}

// The device's page when nothing else can be had: the filtered all-rows page when that entry exists,
// else the exact cached page, else none.
async::Task<std::optional<json>> cachedPage(std::string exactKey, std::string allKey,
                                            std::function<bool(const json&)> keep, int page, int pageSize) {
  // The all-rows entry wins whenever it exists, even if the filter leaves none of its rows: the
  // exact page is read only when there is no such entry.
  if (const auto all = co_await readEntry(std::move(allKey))) {
    std::vector<json> rows = _rowsFromPageData(*all);
    // Filtered before the page is cut, so page numbers count matching rows only. Cutting first
    // would give short pages and miss matches further down.
    std::erase_if(rows, [&](const json& row) { return !keep(row); });
    co_return _pageDataFromRows(rows, page, pageSize);
  }
  co_return co_await readEntry(std::move(exactKey));
}

// Whole milliseconds since the clock's epoch. `createPriceList` builds the code of an offline list
// from it.
std::int64_t epochMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(wallClockNow().time_since_epoch()).count();
}

// A payload's value, or the fallback when the key is absent or null.
json valueOr(const json& payload, const char* key, json fallback) {
  // A payload that is no object counts as one without the key. With a fallback of true,
  // `{"is_active": null}` gives true, while `{"is_active": false}` stays false.
  if (!payload.is_object()) return fallback;
  const auto found = payload.find(key);
  return found == payload.end() || found->is_null() ? fallback : *found;
}

std::optional<std::int64_t> integerOf(const json& payload, const char* key) {
  // An absent key is turned into null first, so absent and null take the same way through the
  // conversion.
  return json_value::integer(valueOr(payload, key, nullptr));
}


// The device's copy of a price list entry, or none when it cannot be read.
async::Task<std::optional<json>> cachedItemOrNone(std::int64_t id, std::optional<std::int64_t> priceListId) {
  // A failed read counts as no copy, so it never stops a write: `updatePriceListItem` then builds
  // its record from the payload alone, and `deletePriceListItem` leaves the cache as it is.
  try {
    co_return co_await _cachedPriceListItemJsonById(id, priceListId);
  } catch (...) {
    // No copy to start from.
  }
  co_return std::nullopt;
}

// The base path needs its own closing slash, since nothing is put between it and the id. Id 7 with
// "set-default" appends `7/set-default/`; without an action it appends `7/`.
std::string listPath(std::int64_t id, const char* action = nullptr) {
  std::string path = fmt::format("{}{}/", ProductRepository::kPriceListsPath, id);
  if (action) path += fmt::format("{}/", action);
  return path;
}

// Same scheme as `listPath`, on the base path of the entries.
std::string itemPath(std::int64_t id, const char* action = nullptr) {
  std::string path = fmt::format("{}{}/", ProductRepository::kPriceListItemsPath, id);
  if (action) path += fmt::format("{}/", action);
  return path;
}

}  // namespace

// ---- reads ----

async::Task<PriceListPage> ProductRepository::getPriceListsPage() {
  // The request and the cache key are made from this one query, so a page stored online is found
  // again offline. The 100 is repeated as the page size in `offlinePage`; change both together.
  const json query = _priceListQuery(100, true);
  const std::string key = co_await cacheKey(kListsPage, query);
  // A coroutine lambda reads its captures through the closure object, so the closure must outlive
  // the task. That is why it is a named local, awaited inside this method.
  auto offlinePage = [key]() -> async::Task<PriceListPage> {
    const std::function<bool(const json&)> active = [](const json& row) {
      // A cached list whose flag is absent or unreadable counts as active and stays on the page.
      return _asBool(row.value("is_active", json())).value_or(true);
    };
    const auto data = co_await cachedPage(key, co_await _priceListsAllCacheKey(), active, 1, 100);
    co_return listPageOf(data.value_or(emptyPageData()));
  };
  // Known to be offline, the call sends no request and goes straight to the device's copy.
  if (!co_await isOnline()) co_return co_await offlinePage();
  // A `co_await` is not allowed inside a catch handler. The failure is carried out of it in this
  // pointer, so that the offline page can still be awaited further down.
  std::exception_ptr failure;
  try {
    ApiCall call;
    call.queryParameters = query;
    const ApiResponse answer = co_await apiService.get(kPriceListsPath, std::move(call));
    // Checked before anything is stored: an answer refused here throws, and the cached page keeps
    // its last good content.
    json data = answeredPageData(answer);
    auto store = [&]() -> async::Task<void> {
      // Both copies are updated. `cachedPage` prefers the all-rows entry, so storing the exact
      // page alone would leave an offline read showing older rows.
      co_await writeEntry(key, data);
      co_await _mergePriceListRows(_rowsFromPageData(data));
    };
    co_await keepCache(store);
    // The server's page is returned whether or not the cache could take it.
    co_return listPageOf(data);
  } catch (...) {
    failure = std::current_exception();
  }
  // Only an offline failure falls back to the device's page. Any other goes to the caller as a
  // message, so that old rows are not shown in place of a real error.
  if (!isOfflineFailure(failure)) throw std::runtime_error(handleError(failure));
  co_return co_await offlinePage();
}

async::Task<PriceListItemPage> ProductRepository::getPriceListItemsPage(std::optional<bool> isActive, int page,
                                                                        int pageSize,
                                                                        std::optional<std::int64_t> priceListId,
                                                                        std::string search, std::string source) {
  // The filters, the page and its size all go into the query the key is made from, together with
  // the price list.
  const json query = _priceListItemQuery(isActive, page, pageSize, priceListId, search, source);
  const std::string key = co_await cacheKey(kItemsPage, query);
  // The filters are captured by reference. They are parameters of this coroutine and live in its
  // frame, so they hold for as long as `offlinePage` is awaited here.
  auto offlinePage = [&, key]() -> async::Task<PriceListItemPage> {
    // Does on the device what the query asks of the server. A filter added to the query needs its
    // counterpart in `itemRowMatches`, or the offline page shows rows the online one leaves out.
    const std::function<bool(const json&)> keep = [&](const json& row) {
      return itemRowMatches(row, isActive, priceListId, search, source);
    };
    // The price list picks which all-rows entry is read; the remaining filters then run over its
    // rows.
    const auto data = co_await cachedPage(key, co_await _priceListItemsAllCacheKey(priceListId), keep, page, pageSize);
    co_return itemPageOf(data.value_or(emptyPageData()), page, pageSize);
  };
  if (!co_await isOnline()) co_return co_await offlinePage();
  std::exception_ptr failure;
  try {
    ApiCall call;
    call.queryParameters = query;
    const ApiResponse answer = co_await apiService.get(kPriceListItemsPath, std::move(call));
    json data = answeredPageData(answer);
    auto store = [&]() -> async::Task<void> {
      co_await writeEntry(key, data);
      // Merged under the same `priceListId` the offline read uses for its key, so the rows land in
      // the entry that read will open.
      co_await _mergePriceListItemRows(_rowsFromPageData(data), priceListId);
    };
    co_await keepCache(store);
    co_return itemPageOf(data, page, pageSize);
  } catch (...) {
    failure = std::current_exception();
  }
  // As in `getPriceListsPage`: a refusal is reported, and only a lost connection is answered from
  // the device.
  if (!isOfflineFailure(failure)) throw std::runtime_error(handleError(failure));
  co_return co_await offlinePage();
}

// ---- the write pattern ----

async::Task<std::optional<json>> ProductRepository::sendPriceListWrite(PriceListWrite& write) {
  // One key for the write, the caller's: the online attempt and every replay of the queued write carry it.
  if (write.key.empty()) throw ApiException("A price list write is sent under its caller's key.");
  // Taken before the first network wait and kept in the write. A write queued later is filed under
  // the business it was made in, even if another is chosen meanwhile. `queuePriceListWrite` relies
  // on this, so this method must run first.
  write.scope = co_await BusinessScope::captureLoaded();
  // An empty result tells the caller to queue the write. A result that holds a value, even a JSON
  // null, means the server answered.
  if (!co_await isOnline()) co_return std::nullopt;
  std::exception_ptr failure;
  try {
    // A null body is sent as no body at all, as for `setDefaultPriceList` and
    // `deletePriceListItem`, which set none. `write.body` stays in place because the outbox needs
    // it if this attempt fails.
    RequestBody body = write.body.is_null() ? RequestBody() : RequestBody(write.body);
    ApiResponse answer =
        co_await sendByMethod(apiService, methodNamed(write.method), write.path, std::move(body), keyedApiCall(write.key));
    // A success of another status than the write's (a 200 for a create) is no answer it can read its record from.
    if (write.requiredStatus && answer.status != *write.requiredStatus) {
      throw AnsweredWithoutRecord(answer.status, write.statusMessage);
    }
    // A list or entry saved sends it back: a body that is none, no object or an object without the
    // server's id holds no record to keep, and the write may have been taken all the same.
    if (write.requiredStatus) co_return createdRecordBody(json(answer.data), answer.status);
    // Without a required status the body is handed on as it came, and each caller reads it in its
    // own way: `deletePriceListItem` looks only at whether there was an answer.
    co_return std::move(answer.data);
  } catch (...) {
    // Kept for after the handler, where the failure is sorted: thrown on, turned into an unknown
    // outcome, or left for the outbox.
    failure = std::current_exception();
  }
  // A refusal, a 5xx and an answer that is no record keep what they say of the write's outcome.
  if (!isOfflineFailure(failure)) rethrowTyped(failure);
  // A relative change compounds: 10 percent on a price of 100 gives 110, and a second run gives
  // 121. If the first attempt may have arrived, the write is therefore not queued and the user is
  // asked to look at the prices. An attempt that cannot have arrived is queued like any other
  // write.
  if (write.relative && mayHaveReachedServer(failure)) {
    throw PriceAdjustmentOutcomeUnknown(
        "The server did not answer in time, so the price adjustment may or may not have been applied. "
        "Check the prices before adjusting them again.");
  }
  // The connection failed, so the caller queues the same write under the same key.
  co_return std::nullopt;
}

// Puts the write in the outbox together with its change to the device's cache. `write.scope` must
// already be set by `sendPriceListWrite`. `cache` is optional: `answerOrQueued` passes none.
async::Task<void> ProductRepository::queuePriceListWrite(const PriceListWrite& write, std::string entityId,
                                                         std::function<async::Task<void>()> cache) {
  // Method, path, body and key are those of the online attempt, so the replay is the same request.
  OfflineStoreService::Request request{.method = write.method,
                                       .path = write.path,
                                       .entityType = write.entityType,
                                       .entityId = std::move(entityId),
                                       .operation = write.operation,
                                       .data = write.body,
                                       .idempotencyKey = write.key};
  // Captures by reference the parameters of this coroutine, which stay alive until the await at
  // its end is done.
  auto local = [&cache, &write]() -> async::Task<void> {
    if (!cache) co_return;
    // The cache work runs in the schema of the captured scope, "public" if it names none, and not
    // in whichever is current by now. `keepCache` goes around the whole of it, so a failure here
    // is logged and does not reach the queueing.
    auto store = [&]() -> async::Task<void> { co_await withCacheSchema(write.scope.schema.value_or("public"), cache); };
    co_await keepCache(store);
  };
  co_await queueWithLocalChange(write.scope, std::move(request), local);
}

// For writes whose result only the server can work out. Neither path touches the price-list cache,
// so `queuedReply` must say that nothing has been done yet.
async::Task<json> ProductRepository::answerOrQueued(PriceListWrite& write, std::string entityId, json queuedReply) {
  if (const auto answer = co_await sendPriceListWrite(write)) co_return answerMap(successBody(*answer));
  co_await queuePriceListWrite(write, std::move(entityId));
  co_return queuedReply;
}

// The offline half of a create or an update: `local` becomes the record that is shown and cached,
// while the outbox gets `write.body`. Fields filled in only for display therefore never go to the
// server.
template <typename Record>
async::Task<Record> ProductRepository::queuedPriceListRecord(const PriceListWrite& write, std::int64_t id,
                                                             const json& local,
                                                             async::Task<void> (*keep)(const Record&)) {
  // Parsed before the write is queued: local data that cannot be read as a Record throws with
  // nothing left in the outbox.
  Record record = Record::fromJson(local);
  auto work = [&] { return keep(record); };
  // The outbox entry is tied to the record by this id, which is a temporary one for a record
  // created offline.
  co_await queuePriceListWrite(write, std::to_string(id), work);
  co_return record;
}

// ---- list writes ----

async::Task<ProductPriceList> ProductRepository::createPriceList(json payload, std::string key) {
  // The body is the caller's payload alone. The temporary id, the code and the counts set further
  // down go into `local` only.
  PriceListWrite write{.method = "POST",
                       .path = kPriceListsPath,
                       .body = payload,
                       .entityType = kPriceListEntityType,
                       .operation = "create_product_price_list",
                       .requiredStatus = 201,
                       .statusMessage = "Failed to create price list",
                       .key = std::move(key)};
  if (const auto answer = co_await sendPriceListWrite(write)) co_return co_await keptRecord(*answer, &_upsertPriceListCache);
  // Drawn only once the write is known to go to the outbox; a list the server saved has its own
  // id.
  const std::int64_t id = TemporaryIds::instance().next();
  json local = answerMap(payload);
  local["id"] = id;
  const json code = valueOr(payload, "code", nullptr);
  // A missing or null code gets "OFF-" and the milliseconds, such as `OFF-1700000000000`. A code
  // that was given is kept as text, an empty one included.
  local["code"] = code.is_null() ? fmt::format("OFF-{}", epochMilliseconds()) : json_value::text(code).value_or("");
  local["is_active"] = valueOr(payload, "is_active", true);
  local["is_current"] = true;
  local["items_count"] = 0;
  local["active_items_count"] = 0;
  // One reading of the clock for both fields, so a new list does not look edited.
  local["created_at"] = local["updated_at"] = localNowText();
  co_return co_await queuedPriceListRecord(write, id, local, &_upsertPriceListCache);
}

async::Task<ProductPriceList> ProductRepository::updatePriceList(std::int64_t id, json payload, std::string key) {
  PriceListWrite write{.method = "PATCH",
                       .path = listPath(id),
                       .body = payload,
                       .entityType = kPriceListEntityType,
                       .operation = "update_product_price_list",
                       .requiredStatus = 200,
                       .statusMessage = "Failed to update price list",
                       .key = std::move(key)};
  if (const auto answer = co_await sendPriceListWrite(write)) co_return co_await keptRecord(*answer, &_upsertPriceListCache);
  json local = answerMap(payload);
  // Set after the payload is copied, so the id of the call wins over one inside the payload.
  local["id"] = id;
  local["is_active"] = valueOr(payload, "is_active", true);
  local["is_current"] = true;
  local["updated_at"] = localNowText();
  co_return co_await queuedPriceListRecord(write, id, local, &_upsertPriceListCache);
}

async::Task<ProductPriceList> ProductRepository::setDefaultPriceList(std::int64_t id, std::string key) {
  PriceListWrite write{.method = "POST",
                       .path = listPath(id, "set-default"),
                       .entityType = kPriceListEntityType,
                       .operation = "set_default_price_list",
                       .key = std::move(key)};
  if (const auto answer = co_await sendPriceListWrite(write)) {
    ProductPriceList saved = ProductPriceList::fromJson(answerMap(*answer));
    auto store = [&]() -> async::Task<void> {
      co_await _markDefaultPriceListCache(id);
      // An answer that is not the list (none, a message) marks the default and stores no nameless list.
      if (saved.id == id) co_await _upsertPriceListCache(saved);
    };
    co_await keepCache(store);
    co_return saved;
  }
  // The write is queued with the mark only: the device has no new record of the list to store.
  auto work = [&] { return _markDefaultPriceListCache(id); };
  co_await queuePriceListWrite(write, std::to_string(id), work);
  // A queued write brings no record back, so the list is looked up by its id on the page of lists.
  const PriceListPage page = co_await getPriceListsPage();
  for (const auto& list : page.results) {
    if (list.id == id) co_return list;
  }
  // For a list that is not on that page. Only the id comes from the call; the name and the
  // currency are fixed texts, not read from the list.
  ProductPriceList placeholder;
  placeholder.id = id;
  placeholder.name = "Default price list";
  placeholder.currency = "MWK";
  placeholder.isDefault = true;
  co_return placeholder;
}

// ---- entry writes ----

async::Task<ProductPriceListItem> ProductRepository::createPriceListItem(json payload, std::string key) {
  PriceListWrite write{.method = "POST",
                       .path = kPriceListItemsPath,
                       .body = payload,
                       .entityType = kPriceListItemEntityType,
                       .operation = "create_product_price_list_item",
                       .requiredStatus = 201,
                       .statusMessage = "Failed to create product price",
                       .key = std::move(key)};
  if (const auto answer = co_await sendPriceListWrite(write)) co_return co_await keptRecord(*answer, &_upsertPriceListItemCache);
  // The local product first, then the outbox, then the cache.
  const std::int64_t productId = integerOf(payload, "product").value_or(0);
  // Stays an empty object when the payload names no product or the read fails. The entry is then
  // queued all the same, with an empty name and SKU unless the payload has them, and current
  // prices of 0.
  json product = json::object();
  if (productId != 0) {
    try {
      product = (co_await localDb.area<::LocalCatalogue>().getProduct(productId)).value_or(json::object());
    } catch (...) {
      product = json::object();
    }
  }
  const std::int64_t id = TemporaryIds::instance().next();
  json local = answerMap(payload);
  local["id"] = id;
  local["product"] = productId;
  // Three steps: the payload's name, else the local product's, else an empty text. An absent and a
  // null value both move on to the next step. The SKU goes the same way.
  local["product_name"] = valueOr(payload, "product_name", valueOr(product, "name", ""));
  local["product_sku"] = valueOr(payload, "product_sku", valueOr(product, "sku", ""));
  // The product's current prices come from the device's product only; values for them in the
  // payload are overwritten.
  local["product_current_cost_price"] = valueOr(product, "cost_price", 0);
  local["product_current_selling_price"] = valueOr(product, "selling_price", 0);
  local["is_active"] = valueOr(payload, "is_active", true);
  local["is_current"] = true;
  // The two default marks show a draft that waits for the outbox. They are not in the queued body,
  // and a source the payload gives is kept.
  local["source"] = valueOr(payload, "source", "offline_draft");
  local["source_reference"] = valueOr(payload, "source_reference", "pending-sync");
  local["created_at"] = local["updated_at"] = localNowText();
  co_return co_await queuedPriceListRecord(write, id, local, &_upsertPriceListItemCache);
}

async::Task<ProductPriceListItem> ProductRepository::updatePriceListItem(std::int64_t id, json payload, std::string key) {
  PriceListWrite write{.method = "PATCH",
                       .path = itemPath(id),
                       .body = payload,
                       .entityType = kPriceListItemEntityType,
                       .operation = "update_product_price_list_item",
                       .requiredStatus = 200,
                       .statusMessage = "Failed to update product price",
                       .key = std::move(key)};
  if (const auto answer = co_await sendPriceListWrite(write)) co_return co_await keptRecord(*answer, &_upsertPriceListItemCache);
  // The payload's price list, if it has one, is passed on to the lookup; otherwise the entry is
  // looked up by its id alone.
  std::optional<json> cached = co_await cachedItemOrNone(id, integerOf(payload, "price_list"));
  json local = cached.value_or(json::object());
  const json changes = answerMap(payload);
  // Changed fields are laid over the cached entry and the others stay: a cached cost of 80 and
  // price of 100 with a payload that sets only the price to 120 give 80 and 120. A null in the
  // payload replaces the cached value too, unlike in `valueOr`.
  for (const auto& [name, value] : changes.items()) local[name] = value;
  local["id"] = id;
  local["updated_at"] = localNowText();
  co_return co_await queuedPriceListRecord(write, id, local, &_upsertPriceListItemCache);
}

async::Task<void> ProductRepository::deletePriceListItem(std::int64_t id, std::string key) {
  PriceListWrite write{.method = "DELETE",
                       .path = itemPath(id),
                       .entityType = kPriceListItemEntityType,
                       .operation = "delete_product_price_list_item",
                       .key = std::move(key)};
  // Only the presence of an answer counts. A delete answered without a body still gives a value, a
  // JSON null, and is not queued again.
  const bool sent = (co_await sendPriceListWrite(write)).has_value();
  // The caller gives only the entry's id, so its price list is read from the cached copy. This has
  // to come before the removal, which takes that copy away.
  std::optional<json> cached = co_await cachedItemOrNone(id, std::nullopt);
  std::optional<std::int64_t> list;
  if (cached) list = json_value::integer(cached->value("price_list", json()));
  // With no cached copy there is nothing to remove. The write itself is sent or queued either way.
  auto work = [&]() -> async::Task<void> {
    if (cached) co_await _removePriceListItemCache(id, list);
  };
  if (!sent) {
    // The removal goes along with the queued write here; after an answer from the server it runs
    // on its own below.
    co_await queuePriceListWrite(write, std::to_string(id), work);
  } else {
    co_await keepCache(work);
  }
}

async::Task<json> ProductRepository::bulkUpdatePriceListItems(std::int64_t priceListId, json changes, std::string key) {
  // The server gets the changes wrapped under "updates", while the cache merge below takes the
  // bare list.
  PriceListWrite write{.method = "POST",
                       .path = listPath(priceListId, "bulk-update-items"),
                       .body = json{{"updates", changes}},
                       .entityType = kPriceListItemEntityType,
                       .operation = "bulk_update_price_list_items",
                       .key = std::move(key)};
  // The same merge serves both paths: the cache follows the changes as they were sent, not the
  // server's reply.
  auto work = [&] { return _mergePriceListItemCacheUpdates(priceListId, changes); };
  if (const auto answer = co_await sendPriceListWrite(write)) {
    // The answer is checked before the cache is changed, so a body that is refused throws and
    // leaves the cached prices alone.
    json saved = answerMap(successBody(*answer));
    co_await keepCache(work);
    co_return saved;
  }
  co_await queuePriceListWrite(write, std::to_string(priceListId), work);
  // `updated_count` is the number of changes handed in, not of rows confirmed: three queued
  // changes give 3, and a value that is no array gives 0.
  co_return json{{"queued", true},
                 {"updated_count", changes.is_array() ? changes.size() : 0},
                 {"message", "Edited prices saved offline and queued for sync."}};
}

async::Task<json> ProductRepository::applyPriceListToProducts(std::int64_t priceListId, bool applyCost,
                                                              bool applySelling, bool applyWholesale,
                                                              std::vector<std::int64_t> itemIds, bool onlyCurrent,
                                                              std::string key) {
  json body = json::object();
  // With no ids the key is left out altogether, not sent as an empty list.
  if (!itemIds.empty()) body["item_ids"] = itemIds;
  body["apply_cost"] = applyCost;
  body["apply_selling"] = applySelling;
  body["apply_wholesale"] = applyWholesale;
  body["only_current"] = onlyCurrent;
  PriceListWrite write{.method = "POST",
                       .path = listPath(priceListId, "apply-to-products"),
                       .body = std::move(body),
                       .entityType = kPriceListEntityType,
                       .operation = "apply_price_list_to_products",
                       .key = std::move(key)};
  // The counts are 0 because nothing has been applied yet; `queued` tells this reply from a
  // server's answer with the same counts.
  json queued{{"queued", true},
              {"applied_count", 0},
              {"skipped_count", 0},
              {"message", "Price application queued and will update the catalogue after sync."}};
  co_return co_await answerOrQueued(write, std::to_string(priceListId), std::move(queued));
}

async::Task<json> ProductRepository::seedPriceListFromCatalogue(std::int64_t priceListId, bool overwriteExisting,
                                                                std::string key) {
  PriceListWrite write{.method = "POST",
                       .path = listPath(priceListId, "seed-from-catalogue"),
                       .body = json{{"overwrite_existing", overwriteExisting}},
                       .entityType = kPriceListEntityType,
                       .operation = "seed_price_list_from_catalogue",
                       .key = std::move(key)};
  // Used only if the write goes to the outbox. The device does not try to work out which entries
  // the pull would create.
  json queued{{"queued", true},
              {"created", 0},
              {"updated", 0},
              {"skipped", 0},
              {"message", "Price pull queued and will run when the device is back online."}};
  co_return co_await answerOrQueued(write, std::to_string(priceListId), std::move(queued));
}

async::Task<json> ProductRepository::applyPriceListItemToProduct(std::int64_t id, bool applyCost, bool applySelling,
                                                                 bool applyWholesale, std::string key) {
  PriceListWrite write{.method = "POST",
                       .path = itemPath(id, "apply-to-product"),
                       .body = json{{"apply_cost", applyCost}, {"apply_selling", applySelling},
                                    {"apply_wholesale", applyWholesale}},
                       .entityType = kPriceListItemEntityType,
                       .operation = "apply_price_list_item_to_product",
                       .key = std::move(key)};
  // `applied` stays false until the server has run the write; the product on the device is not
  // changed here.
  json queued{{"queued", true},
              {"applied", false},
              {"message", "Catalogue price update queued and will apply after sync."}};
  co_return co_await answerOrQueued(write, std::to_string(id), std::move(queued));
}

// ---- price adjustment ----

async::Task<json> ProductRepository::adjustPriceListPrices(std::int64_t priceListId, bool applyImmediately,
                                                           std::optional<double> costAdjustmentPercent,
                                                           std::vector<std::int64_t> itemIds,
                                                           std::optional<double> markupPercent, bool preserveMargin,
                                                           std::optional<std::string> reason, std::string scope,
                                                           std::optional<double> sellingAdjustmentPercent,
                                                           std::optional<double> targetMarginPercent, bool taxableOnly,
                                                           std::string key) {
  // Starts as null and becomes an object with the first key assigned.
  json body;
  body["scope"] = scope;
  // Sent even when empty, unlike in `applyPriceListToProducts`.
  body["item_ids"] = itemIds;
  body["product_ids"] = json::array();
  body["taxable_only"] = taxableOnly;
  body["preserve_margin_when_cost_changes"] = preserveMargin;
  body["apply_immediately"] = applyImmediately;
  // A percentage is sent only if it was given. A given 0 is still sent, so it stays distinct from
  // one that was left out.
  if (costAdjustmentPercent) body["cost_adjustment_percent"] = *costAdjustmentPercent;
  if (sellingAdjustmentPercent) body["selling_adjustment_percent"] = *sellingAdjustmentPercent;
  if (targetMarginPercent) body["target_margin_percent"] = *targetMarginPercent;
  if (markupPercent) body["markup_percent"] = *markupPercent;
  // A reason of blanks only is left out; any other goes without its outer blanks, so "  sale " is
  // sent as "sale".
  if (reason && !trimView(*reason).empty()) body["reason"] = trimText(*reason);
  // `relative` makes `sendPriceListWrite` throw `PriceAdjustmentOutcomeUnknown` after a lost
  // answer, so the code below runs only when the request cannot have reached the server.
  PriceListWrite write{.method = "POST",
                       .path = listPath(priceListId, "adjust-prices"),
                       .body = std::move(body),
                       .entityType = kPriceListEntityType,
                       .operation = "adjust_price_list_prices",
                       .relative = true,
                       .key = std::move(key)};
  if (const auto answer = co_await sendPriceListWrite(write)) co_return answerMap(successBody(*answer));
  // Filled by `recompute` while the write is being queued, so it may be read only after that
  // await. It keeps its starting values for a taxable-only change or when the cache work fails.
  PriceAdjustmentCounts counts;
  // The same percentages as in the body, for the device's own calculation. A rule added to one
  // must be added to the other, or the offline prices drift from the server's.
  const PriceAdjustment rule{.costAdjustmentPercent = costAdjustmentPercent,
                             .sellingAdjustmentPercent = sellingAdjustmentPercent,
                             .markupPercent = markupPercent,
                             .targetMarginPercent = targetMarginPercent,
                             .preserveMargin = preserveMargin,
                             .reason = reason};
  // The device does not know which products carry a tax rate: a taxable-only change waits for the server.
  auto recompute = [&]() -> async::Task<void> {
    if (!taxableOnly) counts = co_await _adjustCachedPriceListItems(priceListId, rule, itemIds);
  };
  // The whole adjustment is queued, whatever the device could work out itself: the cached prices
  // are a preview until the server has run it.
  co_await queuePriceListWrite(write, std::to_string(priceListId), recompute);
  // The message follows the count: with 0 entries adjusted it promises the change for later, with
  // 1 or more it says that the visible entries already show it.
  co_return json{{"queued", true},
                 {"adjusted_count", counts.adjusted},
                 {"skipped_count", counts.skipped},
                 {"message", counts.adjusted == 0 ? "Price adjustment queued and will be applied when the device is back online."
                                           : "Price adjustment saved offline for visible entries and queued for full sync."}};
}
