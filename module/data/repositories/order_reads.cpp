// Order reads of the order repository: the server's pages with the sales still queued on the device in
// front of page 1, and the device's copy (the orders side table and the queued sales) with the same
// filters, order and paging whenever the server cannot be reached.
#include <algorithm>
#include <set>

#include "core/utils/text.hpp"
#include "data/models/pos/order_keys.hpp"
#include "data/repositories/order_repository.hpp"
#include "data/repositories/server_else_device.hpp"
#include "data/services/paging.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/services/local_time.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/services/shared_decisions.hpp"

namespace {

using json = nlohmann::json;

constexpr const char* kOrderReadsLoadFailed = "Failed to load orders";
constexpr const char* kNotFound = "Order not found";
constexpr const char* kStatusFailed = "Failed to update order status";
constexpr const char* kOrderReadsNotOffline = "Order is not available offline.";

// The result can be shorter than the input, because a row that does not decode is dropped;
// durablePageFromKeys compares sizes to notice that.
std::vector<Order> ordersOf(const std::vector<json>& rows) { return decodeRecords<Order>(rows); }

// The orders of the queued checkouts as stored; a checkout or order that cannot be read is left out.
std::vector<Order> queuedOrdersOf(const std::vector<std::string>& checkouts) {
  std::vector<json> orders;
  orders.reserve(checkouts.size());
  for (const auto& text : checkouts) {
    // With exceptions off, unreadable text parses to a discarded value, which is not an object, so
    // one bad checkout is skipped and the rest of the queue is still listed.
    json checkout = json::parse(text, nullptr, false);
    if (!checkout.is_object()) continue;
    const auto order = checkout.find("order");
    if (order != checkout.end() && order->is_object()) orders.push_back(std::move(*order));
  }
  return ordersOf(orders);
}

}  // namespace

// ---- the steps ----

bool OrderRepository::_compareOrdersNewestFirst(const Order& a, const Order& b) {
  // Equal times fall back to the higher id, which keeps the order strict and the same on each
  // read. durablePageFromKeys merges by the same two rules, so a change here must be made there
  // too.
  if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
  return a.id > b.id;
}

// The first order of an id wins, so callers put the queued sales ahead of the cached or downloaded
// ones before they call this.
std::vector<Order> OrderRepository::_dedupeOrders(std::vector<Order> orders) { return firstOfEachId(std::move(orders)); }

// A filter that is not set lets every order through, and an order must pass all that are set.
// Search and status are trimmed and lower-cased first, so a search of blanks alone filters
// nothing. The input order is kept.
std::vector<Order> OrderRepository::_filterOrders(std::vector<Order> orders, const OrderFilters& filters) {
  const std::string search = filters.search ? lowerText(trimView(*filters.search)) : std::string();
  const std::string status = filters.status ? lowerText(trimView(*filters.status)) : std::string();
  const std::string firstDay = filters.startDate ? formatLocalDate(*filters.startDate) : std::string();
  const std::string lastDay = filters.endDate ? formatLocalDate(*filters.endDate) : std::string();
  // Any source other than "online" selects the orders that are not online.
  const bool onlineOnly = filters.source && *filters.source == "online";
  std::vector<Order> kept;
  for (auto& order : orders) {
    if (!search.empty() && orderSearchText(order).find(search) == std::string::npos) continue;
    if (!status.empty() && status != orderStatusTable.wire(order.status)) continue;
    // An order without a customer fails as soon as a customer is asked for.
    if (filters.customerId && !(order.customer && order.customer->id == filters.customerId)) continue;
    if (filters.cashierId && order.cashierId != filters.cashierId) continue;
    if (filters.source && order.isOnline() != onlineOnly) continue;
    if (filters.startDate || filters.endDate) {
      // Days are compared as text in the device's zone, which relies on formatLocalDate giving
      // text that sorts like the dates. Both bounds are inclusive: an order made late on the end
      // day still passes.
      const std::string day = formatLocalDate(order.createdAt);
      if (filters.startDate && day < firstDay) continue;
      if (filters.endDate && day > lastDay) continue;
    }
    kept.push_back(std::move(order));
  }
  return kept;
}

async::Task<std::vector<Order>> OrderRepository::_getPendingOfflineOrders() {
  std::vector<std::string> checkouts = co_await localDb.area<LocalSalesDocuments>().getUnsyncedOrderTexts();
  co_return co_await decodeQueuedOrders(std::move(checkouts));
}

// Parsing runs on the decoder's worker. The job owns the texts, moved into it, so it does not
// depend on the caller's list.
async::Task<std::vector<Order>> OrderRepository::decodeQueuedOrders(std::vector<std::string> checkouts) {
  auto decode = [checkouts = std::move(checkouts)] { return queuedOrdersOf(checkouts); };
  co_return co_await decoder().run(std::move(decode));
}

// Builds one page from small sort keys, so that only the orders on the page are decoded in full.
// An empty optional means the page could not be built this way and the caller must read the whole
// list. `decoding` and `pending` are references, so they must outlive the wait; `pending` receives
// the queued orders and is emptied once the page uses them.
async::Task<std::optional<std::vector<Order>>> OrderRepository::durablePageFromKeys(async::Task<std::vector<Order>>& decoding,
                                                                                     std::size_t queuedCount,
                                                                                     std::vector<Order>& pending, int page,
                                                                                     int pageSize,
                                                                                     const OrderFilters& filters) {
  // The same filters as `_filterOrders`: all but the calendar days in SQL; the days, which depend on the
  // device's zone, on the keys' times (SQL only narrows them to a few days around the bounds).
  LocalOrderKeyQuery query;
  if (filters.search) query.search = lowerText(trimView(*filters.search));
  if (filters.status) query.status = lowerText(trimView(*filters.status));
  query.customerId = filters.customerId;
  query.cashierId = filters.cashierId;
  if (filters.source) query.online = *filters.source == "online";
  const std::string firstDay = filters.startDate ? formatLocalDate(*filters.startDate) : std::string();
  const std::string lastDay = filters.endDate ? formatLocalDate(*filters.endDate) : std::string();
  // The margins keep SQL from cutting off an order near a bound: a start on 10 March reads from
  // midnight of 8 March, and an end on 12 March reads up to midnight of 15 March. The exact days
  // are checked on the keys below.
  if (filters.startDate) query.createdFrom = localMidnight(Date{std::chrono::sys_days{localDateOf(*filters.startDate)} - std::chrono::days(2)});
  if (filters.endDate) query.createdBefore = localMidnight(Date{std::chrono::sys_days{localDateOf(*filters.endDate)} + std::chrono::days(3)});
  // Without day bounds every key SQL gives is kept but those of queued sales: the page needs no more keys
  // than its end and one for each queued sale.
  if (!filters.startDate && !filters.endDate) {
    // Page 2 of 20 with 3 queued sales asks for 43 keys: even if each queued sale removes one key,
    // the 40 needed to reach the end of the page remain. The product is taken in 64 bits.
    query.limit = static_cast<std::int64_t>(std::max(page, 1)) * pageSize + static_cast<std::int64_t>(queuedCount);
  }
  // Without queued sales in front of them, the page's keys stand at its own places: their orders are read
  // with the keys, and only those a queued sale moved in are read after.
  const std::size_t skip = static_cast<std::size_t>(std::max(page, 1) - 1) * static_cast<std::size_t>(pageSize);
  // Positions run from skip up to but not including end: page 2 of 20 covers 20 to 39. A page
  // below 1 is read as page 1.
  const std::size_t end = skip + static_cast<std::size_t>(pageSize);
  query.storedFrom = skip;
  query.storedTo = end;
  // The keys are read while the queued sales are decoded on the decoder's thread.
  async::Task<std::optional<std::vector<LocalOrderKey>>> reading = localDb.area<LocalSalesDocuments>().listOrderKeys(std::move(query));
  // The queued orders are taken before the keys are checked, so when the keys are not available
  // the caller still gets them in `pending` and need not read them again.
  pending = co_await std::move(decoding);
  auto keys = co_await std::move(reading);
  if (!keys) co_return std::nullopt;
  // A queued sale stands for the cached order of its id, whether or not it passes the filters.
  std::set<std::int64_t> queuedIds;
  // The ids are collected before the list is moved away and filtered. Otherwise a queued sale that
  // fails the filters would let its older cached copy show up in its place.
  for (const auto& order : pending) queuedIds.insert(order.id);

  std::vector<Order> queued = _filterOrders(_dedupeOrders(std::move(pending)), filters);
  std::stable_sort(queued.begin(), queued.end(), _compareOrdersNewestFirst);
  // Removing keys keeps the others in their order, which the merge below depends on.
  std::erase_if(*keys, [&](const LocalOrderKey& key) {
    if (queuedIds.contains(key.orderId)) return true;
    if (!filters.startDate && !filters.endDate) return false;
    const std::string day = formatLocalDate(key.createdAt);
    return (filters.startDate && day < firstDay) || (filters.endDate && day > lastDay);
  });

  // Both lists are newest first: merged, the page is cut, then its cached orders are read.
  struct Slot {
    // One place on the page: `at` is an index into the keys when `cached` is set, and into the
    // queued orders otherwise.
    bool cached;
    std::size_t at;
  };
  std::vector<Slot> slots;
  std::size_t q = 0;
  std::size_t k = 0;
  // The merge starts at position 0 even for later pages, because the places before the page also
  // use up entries of both lists. With a queued sale of 10:00 and keys of 11:00 and 9:00, a first
  // page of two holds the 11:00 key and then the queued sale.
  for (std::size_t position = 0; position < end && (q < queued.size() || k < keys->size()); ++position) {
    bool takeQueued = k >= keys->size();
    if (!takeQueued && q < queued.size()) {
      const LocalOrderKey& key = (*keys)[k];
      const Order& order = queued[q];
      takeQueued = order.createdAt != key.createdAt ? order.createdAt > key.createdAt : order.id > key.orderId;
    }
    // Only the list that was chosen moves forward.
    const Slot slot{.cached = !takeQueued, .at = takeQueued ? q++ : k++};
    if (position >= skip) slots.push_back(slot);
  }
  std::vector<std::int64_t> rowIds;
  std::vector<std::int64_t> unread;
  for (const auto& slot : slots) {
    if (!slot.cached) continue;
    const LocalOrderKey& key = (*keys)[slot.at];
    rowIds.push_back(key.rowId);
    // Keys whose order did not come with them are read in a second query, listed in page order so
    // that the answers can be matched by position.
    if (!key.stored) unread.push_back(key.rowId);
  }
  std::vector<json> read;
  if (!unread.empty()) read = co_await localDb.area<LocalSalesDocuments>().getOrderModelsByRowIds(unread);
  if (read.size() != unread.size()) co_return std::nullopt;  // a row went meanwhile
  std::vector<json> rows;
  rows.reserve(rowIds.size());
  std::size_t nextRead = 0;
  for (const auto& slot : slots) {
    if (!slot.cached) continue;
    auto& stored = (*keys)[slot.at].stored;
    // nextRead moves only for slots without a stored order, the same slots in the same order that
    // filled `unread`.
    rows.push_back(stored ? std::move(*stored) : std::move(read[nextRead++]));
  }
  std::vector<Order> cached = ordersOf(rows);
  // Orders are matched to slots by position, so a single dropped row would shift all the later
  // ones. The page is given up instead.
  if (cached.size() != rowIds.size()) co_return std::nullopt;  // a row that cannot be read
  std::vector<Order> listed;
  listed.reserve(slots.size());
  std::size_t next = 0;
  // Cached orders are taken in sequence, queued ones by their index.
  for (const auto& slot : slots) listed.push_back(slot.cached ? std::move(cached[next++]) : std::move(queued[slot.at]));
  co_return listed;
}

// Lists the device's orders, by keys when a page is asked for and otherwise from all stored rows.
// Both ways apply the same filters and order; without a page or with a page size below 1 the keys
// are not tried.
async::Task<std::vector<Order>> OrderRepository::_getDurableOfflineOrders(std::optional<int> page,
                                                                          std::optional<int> pageSize,
                                                                          OrderFilters filters) {
  std::vector<std::string> checkouts = co_await localDb.area<LocalSalesDocuments>().getUnsyncedOrderTexts();
  std::vector<Order> all;
  if (page && pageSize && *pageSize >= 1) {
    // The page from the keys takes the queued sales once it has its keys; the whole list, its rare
    // fallback, reads them again when the page took them.
    const std::size_t queued = checkouts.size();
    async::Task<std::vector<Order>> decoding = decodeQueuedOrders(std::move(checkouts));
    if (auto listed = co_await durablePageFromKeys(decoding, queued, all, *page, *pageSize, filters)) co_return std::move(*listed);
    // An empty `all` with sales in the queue means that the page consumed them, or that none could
    // be decoded. If the keys were not available, `all` still holds them and this read is skipped.
    if (all.empty() && queued > 0) all = co_await _getPendingOfflineOrders();
  } else {
    all = co_await decodeQueuedOrders(std::move(checkouts));
  }
  std::vector<json> rows = co_await localDb.area<LocalSalesDocuments>().getOrderModels();
  // The captures are references to locals of this coroutine, which stay alive while it waits for
  // the worker. They must not be touched here until the job is done.
  auto list = [&all, &rows, &filters, page, pageSize] {
    std::vector<Order> cached = ordersOf(rows);
    // Queued orders stand first, so removing duplicates drops the cached copy and not the queued
    // sale.
    all.insert(all.end(), std::make_move_iterator(cached.begin()), std::make_move_iterator(cached.end()));
    std::vector<Order> kept = _filterOrders(_dedupeOrders(std::move(all)), filters);
    std::stable_sort(kept.begin(), kept.end(), _compareOrdersNewestFirst);
    return pageOf(std::move(kept), page, pageSize);
  };
  co_return co_await decoder().run(list);
}

async::Worker& OrderRepository::decoder() {
  // The worker is made at the first decoding and then shared by all later ones of this repository.
  if (!decoder_) decoder_ = std::make_shared<async::Worker>("sales copy");
  return *decoder_;
}

// ---- the operations ----

async::Task<std::vector<Order>> OrderRepository::getOrders(int pageSize, int page, OrderFilters filters) {
  if (!co_await isOnline()) co_return co_await _getDurableOfflineOrders(page, pageSize, std::move(filters));

  // A coroutine cannot wait inside a catch block, so the failure is kept and the device is read
  // after the block ends.
  std::exception_ptr failure;
  std::vector<Order> orders;
  try {
    json query{{"page", page}, {"page_size", pageSize}};
    if (filters.search && !trimView(*filters.search).empty()) query["search"] = trimText(*filters.search);
    if (filters.startDate) query["start_date"] = formatLocalDate(*filters.startDate);
    if (filters.endDate) query["end_date"] = formatLocalDate(*filters.endDate);
    if (filters.status) query["status"] = *filters.status;
    if (filters.customerId) query["customer"] = *filters.customerId;
    if (filters.cashierId) query["cashier"] = *filters.cashierId;
    if (filters.source) query["source"] = *filters.source;
    const ApiResponse answer = co_await getWithQuery(apiService, kOrdersPath, std::move(query));
    if (answer.status != 200) throw std::runtime_error(kOrderReadsLoadFailed);
    std::vector<json> rows;
    for (const auto& entry : listEntries(json(answer.data))) {
      // Entries that are not objects are left out before decoding.
      if (entry.is_object()) rows.push_back(entry);
    }
    orders = ordersOf(rows);
    std::stable_sort(orders.begin(), orders.end(), _compareOrdersNewestFirst);
    std::vector<json> written;
    written.reserve(orders.size());
    for (const auto& order : orders) written.push_back(order.toStoredJson());
    co_await localDb.area<LocalSalesDocuments>().insertOrderModels(std::move(written));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // Only a failure that counts as offline falls back to the device; any other is passed on to
    // the caller. The filters are still whole here, since the request only copied from them.
    if (isOfflineFailure(failure)) co_return co_await _getDurableOfflineOrders(page, pageSize, std::move(filters));
    rethrowTyped(failure);
  }

  // Queued sales go with the first page alone, or they would repeat on each page, and they are
  // left out when only online orders are asked for. The page is not cut afterwards: 20 orders and
  // 2 queued sales with ids of their own give 22.
  if (page == 1 && filters.source != std::optional<std::string>("online")) {
    std::vector<Order> pending = _filterOrders(co_await _getPendingOfflineOrders(), filters);
    if (!pending.empty()) {
      pending.insert(pending.end(), std::make_move_iterator(orders.begin()), std::make_move_iterator(orders.end()));
      std::vector<Order> merged = _dedupeOrders(std::move(pending));
      std::stable_sort(merged.begin(), merged.end(), _compareOrdersNewestFirst);
      co_return merged;
    }
  }
  co_return orders;
}

async::Task<std::vector<Order>> OrderRepository::getCachedOrders(OrderFilters filters) {
  // Search and customer are dropped, while the status, cashier, source and day filters still
  // apply. At most the first kCachedPageSize orders come back.
  filters.search.reset();
  filters.customerId.reset();
  co_return co_await _getDurableOfflineOrders(1, kCachedPageSize, std::move(filters));
}

async::Task<Order> OrderRepository::getOrder(std::int64_t id) {
  auto fromServer = [this, id]() -> async::Task<Order> {
    std::string path = std::string(kOrdersPath) + std::to_string(id) + "/";
    const ApiResponse answer = co_await apiService.get(std::move(path));
    // Throwing before the write keeps an unusable answer from replacing the device's copy.
    if (answer.status != 200 || !answer.data.is_object()) throw std::runtime_error(kNotFound);
    Order order = Order::fromJson(json(answer.data));
    json written(order.toJson());
    co_await localDb.area<LocalSalesDocuments>().upsertOrderModel(std::move(written), true);
    co_return order;
  };
  auto fromDevice = [this, id]() -> async::Task<std::optional<Order>> {
    const auto cached = co_await localDb.area<LocalSalesDocuments>().getOrderModel(id);
    // An empty optional tells serverElseDevice that the device holds no such order.
    if (!cached) co_return std::nullopt;
    co_return Order::fromJson(*cached);
  };
  co_return co_await serverElseDevice(*this, fromServer, fromDevice, kOrderReadsNotOffline);
}

// The change is made on the server only and is not queued. The device's copy changes through the
// read that follows, so a failed request leaves it as it was.
async::Task<Order> OrderRepository::updateOrderStatus(std::int64_t id, std::string status) {
  std::exception_ptr failure;
  try {
    json body{{"status", status}};
    std::string path = std::string(kOrdersPath) + std::to_string(id) + "/update_status/";
    const ApiResponse answer = co_await sendDecided(apiService, net::Method::post, std::move(path), std::move(body), std::nullopt);
    if (answer.status != 200) throw std::runtime_error(kStatusFailed);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) rethrowOnlineOnly(failure);
  // getOrder stores the order it reads.
  co_return co_await getOrder(id);
}

// Gathers a session's orders from the queue and the device's table without asking the server. The
// cashier is checked last, after duplicates are gone, so that a cached copy cannot come back when
// its queued sale belongs to another cashier.
async::Task<std::vector<Order>> OrderRepository::getSessionOrders(std::optional<std::int64_t> cashierId,
                                                                  std::int64_t sessionId) {
  std::vector<Order> all;
  for (auto& order : co_await _getPendingOfflineOrders()) {
    if (order.sessionId == sessionId) all.push_back(std::move(order));
  }
  std::vector<Order> cached = ordersOf(co_await localDb.area<LocalSalesDocuments>().getOrderModelsForSession(sessionId));
  all.insert(all.end(), std::make_move_iterator(cached.begin()), std::make_move_iterator(cached.end()));
  std::vector<Order> orders = _dedupeOrders(std::move(all));
  std::stable_sort(orders.begin(), orders.end(), _compareOrdersNewestFirst);
  std::vector<Order> kept;
  for (auto& order : orders) {
    // An order without a cashier is kept for whoever asks: for cashier 7, orders of 7 and orders
    // with no cashier stay, and those of 9 go.
    if (!cashierId || !order.cashierId || order.cashierId == cashierId) kept.push_back(std::move(order));
  }
  co_return kept;
}
