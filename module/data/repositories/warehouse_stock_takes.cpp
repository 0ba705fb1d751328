// Stock takes and counting units. A take and its transitions live on the server; the device caches what
// the server answered, and queues only counts (for a take and line the server knows) and counting-unit
// changes, each under the key its first attempt was sent with.
#include <algorithm>
#include <chrono>
#include <set>
#include <stdexcept>

#include "async/log.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/text.hpp"
#include "data/local/stock/local_stock.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/repositories/stock_words.hpp"
#include "data/repositories/warehouse_repository.hpp"
#include "data/repositories/whole_list.hpp"
#include "data/services/api_service.hpp"
#include "data/services/api_status.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/local_time.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/sync_service.hpp"
#include "data/repositories/modules/module_calls.hpp"

namespace {

using json = nlohmann::json;

constexpr const char* kVariancesPath = "/api/warehouse/stock-takes/variances/";

// The take's id sits between slashes, so `actionPath(7, "start")` gives
// "/api/warehouse/stock-takes/7/start/". The sync-queue rows of counts are found again by
// comparing this exact text, so a change of its form would leave the rows already queued
// unmatched.
std::string actionPath(std::int64_t stockTakeId, std::string_view action) {
  return std::string(WarehouseRepository::kStockTakesPath) + std::to_string(stockTakeId) + "/" + std::string(action) + "/";
}

// The number a cached total reads as, 0 when its text form is none.
double cachedNumber(const json& value) {
  // A total goes through its text form, so one cached as a number and one cached as a text are
  // read by the same route. Null is answered before that, without being turned into a text.
  if (value.is_null()) return 0;
  return json_value::number(json(LocalDbService::textForm(value))).value_or(0);
}

// Local midnight of the day the instant falls on.
Timestamp startOfDay(Timestamp instant) { return localMidnight(localDateOf(instant)); }

// Tests only the filters that the cache read does not take: status and warehouse are passed to
// `getStockTakeMaps` instead. `search` must arrive trimmed and in lower case, because only the
// take's own texts are lowered here.
bool passesLocalFilters(const json& take, const StockTakesQuery& query, const std::string& search) {
  const JsonFields fields(take);
  if (query.takeType && !query.takeType->empty() &&
      LocalDbService::textForm(fields.value("take_type")) != *query.takeType) {
    return false;
  }
  // A total that is null or does not read as a number counts as 0, so such a take is left out when
  // only takes with differences are asked for.
  if (query.differencesOnly && cachedNumber(fields.value("total_discrepancies")) <= 0) return false;
  if (!search.empty()) {
    // The three texts are searched as one, joined by spaces, so a search can also match across a
    // joint: "12 main" finds take number "ST-12" in warehouse "Main Store".
    const std::string haystack = lowerText(LocalDbService::textForm(fields.value("take_number")) + " " +
                                           LocalDbService::textForm(fields.value("warehouse_name")) + " " +
                                           LocalDbService::textForm(fields.value("notes")));
    if (haystack.find(search) == std::string::npos) return false;
  }
  if (query.startDate || query.endDate) {
    // With either date set, a take whose creation time is missing or unreadable is dropped, since
    // it cannot be placed inside or outside the range.
    const json& created = fields.value("created_at");
    const auto at = created.is_string() ? parseIsoTimestamp(created.get<std::string>()) : std::nullopt;
    if (!at) return false;
    // The bound is moved back to the start of its local day: a start date of 10 June 15:00 still
    // keeps a take created at 09:00 that morning.
    if (query.startDate && *at < startOfDay(*query.startDate)) return false;
    // The end is exclusive: for 10 June 15:00 the bound is midnight of 10 June plus 24 hours, so a
    // take created at 23:30 that day passes and one created at 00:00 on 11 June does not.
    if (query.endDate && *at >= startOfDay(*query.endDate) + std::chrono::hours(24)) return false;
  }
  return true;
}

// Tells an empty local list that a filter explains from one that only means nothing is cached. It
// has to name the same filters as `passesLocalFilters`: one added only there would turn an honest
// empty result into a thrown failure.
bool hasClientFilter(const StockTakesQuery& query, const std::string& search) {
  return (query.takeType && !query.takeType->empty()) || query.differencesOnly || !search.empty() || query.startDate ||
         query.endDate;
}

// The counting unit the product's lines in the warehouse carry now (an empty object for the base unit).
async::Task<json> currentCountingUnit(std::int64_t productId, std::int64_t warehouseId) {
  // The cache call takes the warehouse first, while this function takes the product first; both
  // are plain integers, so the compiler would not notice a swap. The first line whose unit is an
  // object decides, an empty object included, and lines without one are passed over.
  const auto lines = co_await LocalDbService::instance().area<LocalStock>().getStockItemMaps(warehouseId, productId);
  for (const auto& line : lines) {
    const json& unit = jsonMember(line, "counting_unit");
    if (unit.is_object()) co_return unit;
  }
  co_return json::object();
}

}  // namespace

// ---- the list ----

async::Task<std::vector<json>> WarehouseRepository::getStockTakes(StockTakesQuery query) {
  // Trimmed and lowered for the local comparison only. The server is sent the text as it was
  // typed, and only when something is left of it after trimming.
  const std::string search = lowerText(trimText(query.search.value_or("")));
  // C++ does not allow `co_await` inside a catch handler, so the failure is carried out of the
  // handler in this pointer and the fallback runs after it. The other methods here that keep a
  // `failure` have the same shape.
  std::exception_ptr failure;
  try {
    json parameters{{"page", query.page}, {"page_size", kStockTakePageSize}};
    if (query.status) parameters["status"] = *query.status;
    if (query.warehouseId) parameters["warehouse"] = *query.warehouseId;
    if (query.takeType) parameters["take_type"] = *query.takeType;
    if (!trimText(query.search.value_or("")).empty()) parameters["search"] = *query.search;
    if (query.startDate) parameters["start_date"] = formatLocalDate(*query.startDate);
    if (query.endDate) parameters["end_date"] = formatLocalDate(*query.endDate);
    if (query.differencesOnly) parameters["has_variance"] = "true";
    // The first page of the unfiltered list, when it holds the whole list, names every take the server has.
    const bool unfiltered = query.page == 1 && !query.status && !query.warehouseId && !query.takeType &&
                            !parameters.contains("search") && !query.startDate && !query.endDate && !query.differencesOnly;
    const BusinessScope scope = co_await BusinessScope::captureLoaded();
    LocalStock& stock = localDb.area<LocalStock>();
    // Read before the request goes out and handed to the prune below. Taken after the answer, the
    // mark would also cover takes written while the call was under way, which the server's list
    // may not know.
    const std::uint64_t fetchedFrom = stock.stockTakeWriteMark();
    const ApiResponse answer = co_await getWithQuery(apiService, kStockTakesPath, std::move(parameters));
    if (answer.status != 200) co_return std::vector<json>{};
    const json body = plainBody(answer.data);
    std::vector<json> takes;
    std::set<std::int64_t> listed;
    const json entries = listEntries(body);
    for (const auto& entry : entries) {
      if (!entry.is_object()) continue;
      co_await stock.insertStockTakeMap(entry);
      if (const auto id = LocalDbService::toInt(JsonFields(entry).value("id"))) listed.insert(*id);
      takes.push_back(entry);
    }
    // An id missing from a filtered, later or partial page says nothing about whether the take
    // still exists, so the prune needs the whole list. It is also left out when the business
    // changed during the call, because the ids then belong to the former one.
    if (unfiltered && wholeList(body, entries) && scope.isCurrent()) {
      co_await stock.pruneStockTakesNotIn(std::move(listed), fetchedFrom);
    }
    co_return takes;
  } catch (...) {
    failure = std::current_exception();
  }
  // The verdict is not used: whether the device is offline or the call failed otherwise, the
  // answer comes from the cached takes.
  isOfflineFailure(failure);
  std::vector<json> kept;
  // Read without a page, because the remaining filters run on the result. Cutting to 20 first and
  // filtering afterwards would give short or empty pages while matching takes lie further on.
  std::vector<json> cached = co_await localDb.area<LocalStock>().getStockTakeMaps(query.status, query.warehouseId);
  for (auto& take : cached) {
    if (passesLocalFilters(take, query, search)) kept.push_back(std::move(take));
  }
  // Judged before the list is cut to a page, so a page past the end comes back empty instead of
  // failing. With status and warehouse alone, an empty result cannot be told from a list never
  // loaded, and the failure is thrown.
  if (kept.empty() && !hasClientFilter(query, search)) rethrowTyped(failure);
  // The local list is cut to the server's pages, so that a list that loads more as it scrolls ends.
  const auto size = static_cast<std::int64_t>(kept.size());
  // With 45 takes kept, page 3 runs from 40 to 45 and gives five; page 4 would start at 60, is
  // clamped to 45 and gives none. The clamp also keeps both iterators inside the vector.
  const std::int64_t start = std::clamp<std::int64_t>(kStockTakePageSize * (query.page - 1), 0, size);
  const std::int64_t end = std::min<std::int64_t>(start + kStockTakePageSize, size);
  co_return std::vector<json>(std::make_move_iterator(kept.begin() + start), std::make_move_iterator(kept.begin() + end));
}

// ---- the server's steps ----

async::Task<void> WarehouseRepository::cacheStockTakeBestEffort(const json& take, std::string_view step) {
  // The server has taken the step: an answer the cache cannot hold is left to the next list read.
  try {
    co_await localDb.area<LocalStock>().insertStockTakeMap(take);
  } catch (const std::exception& error) {
    async::logDebug("A stock take's {} answer was not cached: {}", step, error.what());
  }
}

async::Task<json> WarehouseRepository::createStockTake(json payload, std::string key) {
  std::exception_ptr failure;
  try {
    // A success that holds no stock take (none, or an object without its id) may have been recorded: read in
    // the write's check, so that the press again goes under the same key.
    json take;
    // The check fills `take` through a reference, so `take` is declared outside it and lives until
    // the awaited call is over. For a status that is no success it stays null, and the status is
    // left to `needSuccess` below.
    auto check = [&take](const ApiResponse& sent) {
      if (isSuccessStatus(sent.status)) take = createdRecordBody(plainBody(sent.data), sent.status);
    };
    ApiCall call;
    const ApiResponse answer = co_await sendDecided(apiService, net::Method::post, kStockTakesPath, std::move(payload),
                                                    std::move(key), std::move(call), std::move(check));
    needSuccess(answer, "Failed to create stock take");
    co_await cacheStockTakeBestEffort(take, "create");
    co_return take;
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}

async::Task<json> WarehouseRepository::startStockTake(std::int64_t stockTakeId) {
  std::exception_ptr failure;
  try {
    const ApiResponse answer = co_await sendDecided(apiService, net::Method::post, actionPath(stockTakeId, "start"), RequestBody(), std::nullopt);
    needSuccess(answer, "Failed to start stock take");
    json take = plainBody(answer.data);
    const JsonFields fields(take);
    // Only an answer that looks like a take, an object with its id and its warehouse, goes into
    // the cache. Any other successful answer is still returned to the caller, with the cached take
    // left as it was.
    if (take.is_object() && fields.has("id") && (fields.has("warehouse") || fields.has("warehouse_id"))) {
      co_await localDb.area<LocalStock>().insertStockTakeMap(take);
    }
    co_return take;
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}

// `action` is both the last part of the path and the word used in the log, and `failed` is the
// message for a status that is no success. Neither the connection nor the waiting counts are
// looked at here; callers whose step depends on them check first.
async::Task<json> WarehouseRepository::stockTakeAction(std::int64_t stockTakeId, const char* action, json body,
                                                       const char* failed, bool cacheAnswer) {
  std::exception_ptr failure;
  try {
    const ApiResponse answer = co_await sendDecided(apiService, net::Method::post, actionPath(stockTakeId, action), std::move(body), std::nullopt);
    needSuccess(answer, failed);
    json take = plainBody(answer.data);
    if (cacheAnswer) co_await cacheStockTakeBestEffort(take, action);
    co_return take;
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}

async::Task<std::size_t> WarehouseRepository::queuedStockTakeCounts(std::int64_t stockTakeId) {
  // The take is recognised by the path, because a count's row carries the line's id as its entity
  // id, not the take's. The slash after the id keeps take 7 from matching the rows of take 71.
  const std::string path = actionPath(stockTakeId, "record_count");
  auto& queue = localDb.area<LocalSyncQueue>();
  std::vector<json> rows = co_await queue.getPendingSyncItems();
  std::vector<json> failed = co_await queue.getFailedSyncItems();
  // Refused rows are added to the waiting ones: a count the server refused is missing from its
  // figures just as much as one not sent yet.
  rows.insert(rows.end(), std::make_move_iterator(failed.begin()), std::make_move_iterator(failed.end()));
  std::size_t count = 0;
  for (const auto& row : rows) {
    if (jsonMember(row, "entity_type") == "stock_take_count" && jsonMember(row, "path") == path) ++count;
  }
  co_return count;
}

std::string WarehouseRepository::queuedCountsMessage(std::size_t count) {
  if (count == 1) {
    return "1 count of this stock take is still waiting to be sent to the server. Try again once it has been sent (see the sync "
           "issues if it was refused).";
  }
  return std::to_string(count) + " counts of this stock take are still waiting to be sent to the server. Try again once they have been "
         "sent (see the sync issues if one was refused).";
}

async::Task<void> WarehouseRepository::sendQueuedStockTakeCounts(std::int64_t stockTakeId) {
  if (co_await queuedStockTakeCounts(stockTakeId) == 0) co_return;
  co_await SyncService::instance().syncPendingActions();
  // Counted afresh after the sync, since the sync may leave rows behind. With three counts queued,
  // two sent and one refused, 1 is left and the step stops with the message for one count.
  const std::size_t left = co_await queuedStockTakeCounts(stockTakeId);
  // Refused here, before the step is sent.
  if (left > 0) throw ApiException(queuedCountsMessage(left));
}

async::Task<json> WarehouseRepository::zeroUncountedStockTakeItems(std::int64_t stockTakeId) {
  // Checked before the queue, so that offline the user reads that a connection is needed, not that
  // counts are waiting.
  if (!co_await isOnline()) throw ApiException(kOfflineZeroUncounted);
  // This has to come before the step: a line counted only on the device is still uncounted for the
  // server, which would set it to 0.
  co_await sendQueuedStockTakeCounts(stockTakeId);
  json empty = json::object();
  json take = co_await stockTakeAction(stockTakeId, "zero_uncounted", std::move(empty), "Failed to set the remaining items to 0", true);
  co_return take;
}

async::Task<json> WarehouseRepository::completeStockTake(json payload, std::int64_t stockTakeId) {
  if (!co_await isOnline()) throw ApiException(kOfflineCompletion);
  co_await sendQueuedStockTakeCounts(stockTakeId);
  json take = co_await stockTakeAction(stockTakeId, "complete", std::move(payload), "Failed to complete stock take", true);
  co_return take;
}

// The one place that builds this body. `completionInDoubt` builds it again to ask after an earlier
// completion, so a payload put together elsewhere with other content would not be recognised as
// the same decision.
json WarehouseRepository::stockTakeCompletion(bool adjust) { return json{{"create_adjustments", adjust}}; }

async::Task<std::optional<bool>> WarehouseRepository::completionInDoubt(std::int64_t stockTakeId) {
  // Both choices are asked for, because each body is a decision of its own. `false` is a real
  // answer here, the completion that only keeps the counts, so a caller must test whether there is
  // a value before reading it.
  for (const bool adjust : {true, false}) {
    if (co_await SharedDecision::outcomeUnknown(net::Method::post, actionPath(stockTakeId, "complete"), stockTakeCompletion(adjust))) {
      co_return adjust;
    }
  }
  co_return std::nullopt;
}

async::Task<void> WarehouseRepository::deleteStockTake(std::int64_t stockTakeId) {
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  if (!co_await isOnline()) throw ApiException(kOfflineStockTakeDelete);
  std::exception_ptr failure;
  try {
    // Its answer lost, the delete went through when the stock take is gone from the server.
    ApiCall call{.scope = scope};
    const ApiResponse answer =
        co_await sendDeleteReadBack(apiService, recordPath(kStockTakesPath, stockTakeId), RequestBody(), std::nullopt, std::move(call));
    needSuccess(answer, "Failed to delete stock take");
  } catch (...) {
    failure = std::current_exception();
  }
  // The cached take is dropped only after this point, so a delete that failed leaves it in the
  // offline list.
  if (failure) rethrowOnlineOnly(failure, kOfflineStockTakeDelete);
  // The list reads the device's copy offline: the take and its items leave it in the business the delete
  // was sent in.
  auto drop = [this, stockTakeId]() -> async::Task<void> { co_await localDb.area<LocalStock>().deleteStockTake(stockTakeId); };
  // A lambda coroutine reads its captures through the closure object, so `drop` must live until
  // this await ends, which it does as a local of the method. The same holds for the `write`
  // lambdas below.
  co_await localDb.writeInScope(scope, drop);
}

async::Task<void> WarehouseRepository::explainStockTakeLine(std::int64_t stockTakeId, std::int64_t itemId, std::string notes) {
  std::exception_ptr failure;
  try {
    json body{{"item_id", itemId}, {"notes", std::move(notes)}};
    co_await sendDecided(apiService, net::Method::post, actionPath(stockTakeId, "explain"), std::move(body), std::nullopt);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}

// A plain read: it has no cached copy to fall back on and no write whose outcome could be in
// doubt, so its failure goes through `rethrowTyped` and not `rethrowOnlineOnly`.
async::Task<json> WarehouseRepository::stockTakeReport(std::int64_t stockTakeId) {
  std::exception_ptr failure;
  try {
    const ApiResponse answer = co_await apiService.get(actionPath(stockTakeId, "report"));
    co_return plainBody(answer.data);
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowTyped(failure);
}

// The answer is handed back without being cached, unlike those of the steps that go through
// `stockTakeAction`, so the local takes are not changed here.
async::Task<json> WarehouseRepository::applyStockTakeAdjustments(std::int64_t stockTakeId) {
  std::exception_ptr failure;
  try {
    json empty = json::object();
    const ApiResponse answer = co_await sendDecided(apiService, net::Method::post, actionPath(stockTakeId, "apply-adjustments"), std::move(empty), std::nullopt);
    co_return plainBody(answer.data);
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowOnlineOnly(failure);
}

// The end date comes before the start date. Both have the same type, so a call with the two
// swapped compiles and asks for a reversed range.
async::Task<json> WarehouseRepository::stockVariances(std::optional<Timestamp> endDate, std::optional<Timestamp> startDate,
                                                      std::optional<std::int64_t> warehouseId) {
  json parameters = json::object();
  if (startDate) parameters["start_date"] = formatLocalDate(*startDate);
  if (endDate) parameters["end_date"] = formatLocalDate(*endDate);
  if (warehouseId) parameters["warehouse"] = *warehouseId;
  ApiCall call;
  call.queryParameters = std::move(parameters);
  std::exception_ptr failure;
  try {
    const ApiResponse answer = co_await apiService.get(kVariancesPath, std::move(call));
    co_return plainBody(answer.data);
  } catch (...) {
    failure = std::current_exception();
  }
  rethrowTyped(failure);
}

// ---- counts ----

std::string WarehouseRepository::stockTakeCountKey(std::int64_t stockTakeId, std::int64_t itemId) {
  return "stock_take_count_" + std::to_string(stockTakeId) + "_" + std::to_string(itemId) + "_" + std::to_string(writeStamp());
}

// Offline, the count is queued at once; online, it is posted and then copied to the cached line.
// When the post fails because the server is out of reach, the count is queued under the key
// already sent, so both attempts carry one key. The line's id comes before the take's id, both
// plain integers.
async::Task<json> WarehouseRepository::recordStockTakeCount(double countedQuantity, std::int64_t itemId, std::string notes,
                                                            std::int64_t stockTakeId, std::optional<std::string> callerKey) {
  // The key of the queue row the count becomes when the server is out of reach, sent from the first attempt.
  const std::string key = callerKey ? std::move(*callerKey) : stockTakeCountKey(stockTakeId, itemId);
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  // Known to be offline: no attempt waits for the network first.
  if (!co_await isOnline()) {
    json queuedLine = co_await queueOfflineStockTakeCount(scope, countedQuantity, itemId, std::move(notes), stockTakeId, key);
    co_return queuedLine;
  }
  std::exception_ptr failure;
  try {
    // `notes` is copied into the body, not moved: if the post fails, the offline path after the
    // handler still needs the text.
    json body{{"item_id", itemId}, {"counted_quantity", countedQuantity}, {"notes", notes}};
    ApiCall call = keyedApiCall(key);
    const ApiResponse answer = co_await apiService.post(actionPath(stockTakeId, "record_count"), std::move(body), std::move(call));
    needSuccess(answer, "Failed to record stock take count");
    json saved = plainBody(answer.data);
    // The server holds the count now: a cached line that cannot take it is left to the next list read.
    try {
      // After a switch of business during the call, the line belongs to the former business, so
      // the current copy is left alone. The server's answer is returned either way.
      if (scope.isCurrent()) {
        std::optional<std::string> note = notes;
        co_await localDb.area<LocalStock>().updateStockTakeCountMap(itemId, std::move(note), stockTakeId, countedQuantity);
      }
    } catch (const std::exception& error) {
      async::logDebug("A saved stock-take count was not cached: {}", error.what());
    }
    co_return saved;
  } catch (...) {
    failure = std::current_exception();
  }
  // A refusal is thrown and not queued. Queued, it would go on counting in `queuedStockTakeCounts`
  // and hold back the take's completion.
  if (!isOfflineFailure(failure)) rethrowTyped(failure);
  json queuedLine = co_await queueOfflineStockTakeCount(scope, countedQuantity, itemId, std::move(notes), stockTakeId, key);
  co_return queuedLine;
}

async::Task<json> WarehouseRepository::queueOfflineStockTakeCount(const BusinessScope& scope, double countedQuantity,
                                                                  std::int64_t itemId, std::string notes,
                                                                  std::int64_t stockTakeId, std::string key) {
  // Refused here, before anything is queued.
  if (stockTakeId < 1 || itemId < 1) throw ApiException(kOfflineCountWithoutServerTake);
  json data{{"item_id", itemId}, {"counted_quantity", countedQuantity}, {"notes", notes}};
  json row = syncQueueRow(key, "POST", actionPath(stockTakeId, "record_count"), data, "stock_take_count", std::to_string(itemId));
  // Stays empty when the update gives back no cached line. The count is queued all the same, and
  // the two cases part at the return below.
  std::optional<json> line;
  auto write = [this, &row, &line, &notes, itemId, stockTakeId, countedQuantity]() -> async::Task<void> {
    std::optional<std::string> note = notes;
    line = co_await localDb.area<LocalStock>().updateStockTakeCountMap(itemId, std::move(note), stockTakeId, countedQuantity);
    // The counted line names its product; read in the write's business, with the write.
    const json counted = line ? *line : json::object();
    const std::string name = co_await stock_words::productName(localDb, counted, std::nullopt);
    // The wording is put on `row` before the row is added to the queue; added first, the row would
    // be stored without it.
    stock_words::put(row, "Count " + stock_words::quantityOf(countedQuantity, name));
    co_await localDb.area<LocalSyncQueue>().addToSyncQueue(row, false);
  };
  co_await localDb.writeInScope(scope, write);
  if (line) co_return *line;
  // Without a cached line, the answer is built from the request in the shape of a counted line,
  // with the device's clock as its time, so that the caller can show the count.
  co_return json{{"id", itemId},
                 {"stock_take", stockTakeId},
                 {"item_id", itemId},
                 {"counted_quantity", countedQuantity},
                 {"notes", notes},
                 {"is_counted", true},
                 {"counted_at", formatLocalDateTime(wallClockNow())}};
}

// ---- counting units ----

json WarehouseRepository::countingUnitObject(const PackUnitOption& option) {
  // The base unit is the option without a pack and with factor 1, and it is stored as an empty
  // object. A pack of 12 gives factor 12 and `is_pack` true; a pack of factor 1 is still written
  // out in full, because it has a pack.
  if (!option.pack && option.factor == 1) return json::object();
  return json{{"id", option.unitId ? json(*option.unitId) : json(nullptr)},
              {"name", option.name},
              {"symbol", option.symbol},
              {"category", option.category},
              {"factor", option.factor},
              {"is_pack", option.pack.has_value()}};
}

async::Task<std::string> WarehouseRepository::setCountingUnit(const PackUnitOption& option, std::int64_t productId,
                                                             std::int64_t warehouseId) {
  const json unit = countingUnitObject(option);
  const bool baseUnit = unit.empty();
  // A null `unit_id` is sent both for the base unit and for an option that has no id of its own.
  const json data{{"warehouse_id", warehouseId},
                  {"product_id", productId},
                  {"unit_id", baseUnit || !option.unitId ? json(nullptr) : json(*option.unitId)}};
  const std::string entityId = std::to_string(warehouseId) + "_" + std::to_string(productId);
  const std::string key = "counting_unit_" + entityId + "_" + std::to_string(writeStamp());
  json row = syncQueueRow(key, "POST", kCountingUnitPath, data, "stock_counting_unit", entityId);
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  if (!co_await isOnline()) {
    co_await queueCountingUnit(scope, std::move(row), unit, productId, warehouseId);
    co_return key;
  }
  // Must be read before the next line sets the new unit. Read afterwards, it would return the new
  // unit, and a refusal would have nothing to put back.
  const json previous = co_await currentCountingUnit(productId, warehouseId);
  // Stands outside the try block, so if the local change fails, the call ends before anything is
  // sent to the server.
  co_await localDb.area<LocalStock>().setLocalCountingUnit(unit, productId, warehouseId);
  std::exception_ptr failure;
  try {
    ApiCall call = keyedApiCall(key);
    co_await apiService.post(kCountingUnitPath, data, std::move(call));
    co_return key;
  } catch (...) {
    failure = std::current_exception();
  }
  if (isOfflineFailure(failure)) {
    // The lines already show the new unit here and `queueCountingUnit` sets it once more. It has
    // to do so for the offline path above, which queues before any line was changed.
    co_await queueCountingUnit(scope, std::move(row), unit, productId, warehouseId);
    co_return key;
  }
  // Refused: the lines show the unit the server still holds.
  if (scope.isCurrent()) {
    // A handler of its own, so that a failure to restore is only logged and the caller still gets
    // the server's refusal.
    try {
      co_await localDb.area<LocalStock>().setLocalCountingUnit(previous, productId, warehouseId);
    } catch (const std::exception& error) {
      async::logWarning("The previous counting unit could not be put back: {}", error.what());
    }
  }
  rethrowTyped(failure);
}

async::Task<void> WarehouseRepository::queueCountingUnit(const BusinessScope& scope, json row, json countingUnit,
                                                         std::int64_t productId, std::int64_t warehouseId) {
  auto write = [this, &row, &countingUnit, productId, warehouseId]() -> async::Task<void> {
    // Read in the write's business, with the write: "Count Tea in Carton", "Count Tea in its base unit".
    const json product{{"product", productId}};
    const std::string name = co_await stock_words::productName(localDb, product, warehouseId);
    // The empty object of the base unit has no name, so the text read here is empty and the label
    // falls back to "its base unit".
    const std::string unit = WarehouseRepository::readText(jsonMember(countingUnit, "name"));
    stock_words::put(row, "Count " + name + " in " + (unit.empty() ? std::string("its base unit") : unit));
    // The queue row and the unit on the lines are written inside one `writeInScope` call, in the
    // business where the change was made, so the lines do not show a unit that no queued write
    // stands for.
    co_await localDb.area<LocalSyncQueue>().addToSyncQueue(row, false);
    co_await localDb.area<LocalStock>().setLocalCountingUnit(countingUnit, productId, warehouseId);
  };
  co_await localDb.writeInScope(scope, write);
}
