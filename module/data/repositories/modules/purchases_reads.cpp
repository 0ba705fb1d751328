// The purchasing reads: lists and single records from the local purchase cache, refreshed from the
// server's pages, and the full refresh of every kind.
#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>

#include "async/log.hpp"
#include "async/worker.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "data/repositories/modules/purchases_normalize.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/services/answer_rows.hpp"
#include "data/services/api_service.hpp"
#include "data/services/api_status.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/local_time.hpp"
#include "data/services/sync_pull.hpp"

namespace {

using json = nlohmann::json;

// With 200 rows a page, the cap of 1000 pages bounds one walk to 200,000 rows. hasNextPage also
// counts on this size to tell a full page from a last one.
constexpr int kServerPageSize = 200;
constexpr int kMaxServerPages = 1000;

// Every answer comes back whatever its status but 401 (so the token refresh still runs); the status is
// judged here.
ApiCall pageCall(json query, int page, const BusinessScope& scope) {
  ApiCall call{.scope = scope};
  call.queryParameters = query.is_object() ? std::move(query) : json::object();
  call.queryParameters["page"] = page;
  call.queryParameters["page_size"] = kServerPageSize;
  call.options.acceptStatus = [](int status) { return status != 401; };
  return call;
}

// The keys a page answer holds its rows under, in the order they are looked for.
constexpr std::array<const char*, 5> kRowKeys{"results", "items", "records", "data", "results_data"};

// An empty list counts too: the question is whether the answer is a page at all, not whether it
// has rows. takeRows looks under the same keys, so the two agree.
bool hasRowList(const json& body) {
  if (body.is_array()) return true;
  for (const char* key : kRowKeys) {
    if (jsonMember(body, key).is_array()) return true;
  }
  return false;
}

// Pages of at least this many rows are decoded and made uniform on the page worker, away from the UI
// thread; smaller ones are not worth the hop.
constexpr std::size_t kRowsOffThreadFrom = 32;

std::shared_ptr<async::Worker> pageWorker() {
  static const auto worker = std::make_shared<async::Worker>("purchasing pages");
  return worker;
}

// An answer's body as the page reader takes it: its rows taken out, whether it held a list of rows at all.
struct PageBody {
  json body;
  bool page = false;
  std::vector<json> rows;
};

PageBody readPage(nlohmann::ordered_json data) {
  PageBody read;
  read.body = pull::plainJson(data);
  // Lets go of the ordered form before the rows are taken, so the answer is not held in memory
  // twice from here on.
  data = nullptr;
  read.page = hasRowList(read.body);
  read.rows = PurchasesRepository::takeRows(read.body);
  return read;
}

// One page of rows; gives false to end the walk.
using PageSink = std::function<async::Task<bool>(std::vector<json> rows)>;

// The outcome of a walk: whether it reached the server's last page.
struct Walk {
  // Stays false when the sink stops the walk, an answer is no page, or the page cap is reached.
  // refreshEntity removes cached records only on true, so a walk cut short must not set it.
  bool complete = false;
  // Every answer of the walk held a list of rows (see `requireHeldRows`).
  bool held = true;
};

// A walk that is the whole answer of its read (nothing of the device stands in for the server's list):
// an answer that held no list of rows fails it, rather than show as a list of none.
void requireHeldRows(const Walk& walk) {
  if (!walk.held) throw JsonReadError("a page answer holds no list of rows");
}

// Pages 1, 2, ... of `path` with the query's filters, each handed to `sink`; the next page is asked for
// while the sink stores this one (two pages in memory at most). A page answered outside 200-299 fails the
// walk as a refusal with that status and the body's error text (see `refusalOf`).
async::Task<Walk> walkPages(ApiService& api, std::string path, json query, PageSink sink) {
  Walk walk;
  std::size_t gathered = 0;
  // Every page is asked of the business the walk began in, and none is handed on after a switch.
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  std::optional<async::Task<ApiResponse>> next = api.get(path, pageCall(query, 1, scope));
  for (int number = 1; next; ++number) {
    // next is emptied right after the wait, so from here on a value in it means that a further
    // page was asked for, and the loop ends when none was.
    ApiResponse answer = co_await std::move(*next);
    next.reset();
    if (!scope.isCurrent()) throw async::Cancelled({}, ApiService::kBusinessChanged);
    PageBody read;
    // The rows are counted on the raw answer, since decoding it is the very work that is to be
    // moved away. The lambda is mutable so that it can move its data on to readPage instead of
    // copying it.
    if (answerRowCount(answer.data) >= kRowsOffThreadFrom) {
      const std::shared_ptr<async::Worker> worker = pageWorker();
      auto decode = [data = std::move(answer.data)]() mutable { return readPage(std::move(data)); };
      read = co_await worker->run(std::move(decode));
    } else {
      read = readPage(std::move(answer.data));
    }
    json& body = read.body;
    // Judged only after decoding, because the text of a refusal comes from the body.
    if (!isSuccessStatus(answer.status)) {
      throw refusalOf(answer.status, PurchasesRepository::errorDetail(body));
    }
    // An answer that holds no list of rows at all is no page: the walk ends without counting as complete.
    const bool page = read.page;
    if (!page) walk.held = false;
    std::vector<json> rows = std::move(read.rows);
    const std::size_t got = rows.size();
    gathered += got;
    const bool more = PurchasesRepository::hasNextPage(body, gathered);
    // Asked for before the sink runs, so that fetching and storing overlap. An empty page asks for
    // no further one, whatever its "next" says, so a server that keeps sending such pages cannot
    // hold the walk.
    if (page && more && got > 0 && number < kMaxServerPages) next = api.get(path, pageCall(query, number + 1, scope));
    // A sink that gives false ends the walk with complete still false: what was stored so far
    // stays, but no record may be counted as gone from the server.
    if (!co_await sink(std::move(rows))) co_return walk;
    // After an answer without a list next is empty, so this continue ends the loop as well. At the
    // page cap more is true and got is above 0, so neither branch below applies and the walk stays
    // incomplete.
    if (!page || next) continue;
    if (!more) {
      walk.complete = true;
    } else if (got == 0) {
      // An empty page ends a walk whose answers name neither a next page nor a count.
      walk.complete = !body.contains("next") && !body.contains("count") && !body.contains("total");
    }
  }
  co_return walk;
}

// An empty text is treated like no filter at all, both in the query sent and where getSuppliers
// decides whether its read is unfiltered.
std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
  return text && !text->empty() ? text : std::nullopt;
}

PurchaseCacheQuery paged(int page, int pageSize) {
  PurchaseCacheQuery query;
  query.page = page;
  query.pageSize = pageSize;
  return query;
}

// Runs a task nobody waits for; its failure is logged.
async::Task<void> quietly(async::Task<void> task, std::string what) {
  // Swallows every exception, cancellation included, so the code after the wait runs whether the
  // task succeeded or not; the background refresh counts on that to drop its key.
  try {
    co_await std::move(task);
  } catch (...) {
    async::logWarning("{} failed: {}", what, async::describe(std::current_exception()));
  }
}

}  // namespace

// ---- kinds and answer bodies ----

const std::vector<PurchasesRepository::Kind>& PurchasesRepository::kinds() {
  // Built once and not changed, so references to it and the pointers from kindOf stay valid across
  // waits. Its order is the order of the full refresh. The third field lists the names a single
  // record may be wrapped under, tried in that order.
  static const std::vector<Kind> table{
      {"supplier", "/api/purchases/suppliers/", {"supplier"}},
      {"supplier_product", "/api/purchases/supplier-products/", {"supplier_product"}},
      {"purchase_requisition", "/api/purchases/requisitions/", {"purchase_requisition"}},
      {"request_for_quotation", "/api/purchases/rfqs/", {"request_for_quotation"}},
      {"supplier_quotation", "/api/purchases/quotations/", {"supplier_quotation"}},
      {"purchase_order", "/api/purchases/purchase-orders/", {"purchase_order"}},
      {"goods_receipt", "/api/purchases/goods-receipts/", {"goods_receipt", "receipt"}},
      {"supplier_invoice", "/api/purchases/invoices/", {"supplier_invoice", "invoice"}},
      {"purchase_payment", "/api/purchases/payments/", {"purchase_payment", "payment"}},
  };
  return table;
}

const PurchasesRepository::Kind* PurchasesRepository::kindOf(std::string_view type) {
  for (const auto& kind : kinds()) {
    if (kind.type == type) return &kind;
  }
  // Callers differ on an unknown kind: refreshEntity does nothing, fetchDetail throws, and
  // recordObject goes on with the general envelopes alone.
  return nullptr;
}

json PurchasesRepository::recordObject(const json& body, std::string_view type) {
  if (!body.is_object()) return json::object();
  // A body with an id of its own is the record, even when it also has an object under one of the
  // wrapper names; looking there first would swap the record for a part of it.
  if (!jsonMember(body, "id").is_null()) return body;
  std::vector<std::string_view> keys;
  // The kind's own names come before the general envelopes: for goods_receipt, {"receipt": {"id":
  // 5}} gives the inner object. When nothing matches, the body itself is returned.
  if (const Kind* kind = kindOf(type)) keys = kind->wrappers;
  for (const char* envelope : {"data", "result", "record", "object"}) keys.emplace_back(envelope);
  for (const auto key : keys) {
    const json& value = jsonMember(body, std::string(key).c_str());
    if (value.is_object()) return value;
  }
  return body;
}

std::vector<json> PurchasesRepository::rowsOf(const json& body) {
  // takeRows empties the list it reads, so a caller that has to keep its body has a copy emptied
  // instead.
  json copy = body;
  return takeRows(copy);
}

std::vector<json> PurchasesRepository::takeRows(json& body) {
  json* list = body.is_array() ? &body : nullptr;
  if (body.is_object()) {
    // The first key that holds an array wins. A key with null or an object is passed over, so with
    // "results" null and "items" an array, items is read; an empty array under an earlier key
    // still ends the search.
    for (const char* key : kRowKeys) {
      const auto found = body.find(key);
      if (found != body.end() && found->is_array()) {
        list = &*found;
        break;
      }
    }
  }
  std::vector<json> rows;
  if (!list) return rows;
  rows.reserve(list->size());
  for (auto& element : *list) {
    if (element.is_object()) rows.push_back(std::move(element));
  }
  *list = json::array();
  return rows;
}

bool PurchasesRepository::hasNextPage(const json& body, std::size_t gathered) {
  if (!body.is_object()) return false;
  const json& next = jsonMember(body, "next");
  // A "next" that is not blank settles it. The link itself is not followed, since the walk asks
  // for pages by number.
  if (!next.is_null() && !trimView(LocalDbService::textForm(next)).empty()) return true;
  const json& count = body.contains("count") ? body["count"] : jsonMember(body, "total");
  // With a count of 450, having 200 or 400 rows asks for more and having 450 does not.
  if (const auto total = intOf(count)) return static_cast<std::int64_t>(gathered) < *total;
  // With neither a link nor a count, a sum that is a multiple of the page size suggests that the
  // last page was full: 200 rows ask for page 2, 350 stop.
  return gathered > 0 && gathered % kServerPageSize == 0;
}

std::optional<std::string> PurchasesRepository::errorDetail(const json& body) {
  if (!body.is_object()) return std::nullopt;
  for (const char* key : {"detail", "error", "message"}) {
    if (!body.contains(key)) continue;
    std::string text = trimText(LocalDbService::textForm(body[key]));
    // The first of these keys that is present decides: a blank "detail" gives no text even when
    // "message" has one.
    if (text.empty()) return std::nullopt;
    return text;
  }
  return std::nullopt;
}

json PurchasesRepository::queryOf(const PurchaseCacheQuery& filters) {
  json query{{"page", filters.page.value_or(1)}, {"page_size", filters.pageSize.value_or(20)}};
  if (auto status = nonEmpty(filters.status)) query["status"] = *status;
  if (auto type = nonEmpty(filters.supplierType)) query["supplier_type"] = *type;
  // A given false is a filter too and is sent; only an unset value leaves the key out.
  if (filters.isPreferred) query["is_preferred"] = *filters.isPreferred;
  if (auto search = nonEmpty(filters.search)) query["search"] = *search;
  if (filters.supplierId) query["supplier"] = *filters.supplierId;
  if (filters.purchaseOrderId) query["purchase_order"] = *filters.purchaseOrderId;
  if (filters.warehouseId) query["warehouse"] = *filters.warehouseId;
  if (filters.invoiceId) query["invoice"] = *filters.invoiceId;
  if (auto urgency = nonEmpty(filters.urgency)) query["urgency"] = *urgency;
  if (auto method = nonEmpty(filters.paymentMethod)) query["payment_method"] = *method;
  if (filters.startDate) query["start_date"] = formatLocalDate(*filters.startDate);
  if (filters.endDate) query["end_date"] = formatLocalDate(*filters.endDate);
  return query;
}

// ---- storing and refreshing ----

std::uint64_t PurchasesRepository::writeMark() { return LocalDbService::instance().area<LocalPurchases>().writeMark(); }

// Makes the rows uniform, stores them in one call and gives back the ids the server listed. Those
// include rows for which the store keeps the device's copy, so that a later prune does not take
// them for gone. fetchedFrom must be a write mark taken before the request went out.
async::Task<std::set<std::int64_t>> PurchasesRepository::storeServerRows(std::string type, std::vector<json> rows,
                                                                         std::uint64_t fetchedFrom) {
  std::vector<json> records;
  records.reserve(rows.size());
  std::set<std::int64_t> listed;
  // At the time read here, on the loop thread, wherever the rows are made uniform.
  const Timestamp clock = wallClockNow();
  // Captures this coroutine's locals by reference. That holds on the worker too, because the
  // coroutine stays suspended with its frame, and leaves them alone, until the job is done.
  auto normalize = [&type, &rows, &records, &listed, clock] {
    for (auto& row : rows) {
      auto record = purchases_records::serverRecordAt(type, std::move(row), clock);
      if (!record) continue;
      listed.insert((*record)["id"].get<std::int64_t>());
      records.push_back(std::move(*record));
    }
    rows.clear();
  };
  if (rows.size() >= kRowsOffThreadFrom) {
    const std::shared_ptr<async::Worker> worker = pageWorker();
    co_await worker->run(std::move(normalize));
  } else {
    normalize();
  }
  co_await LocalDbService::instance().area<LocalPurchases>().storeServerPurchaseRecords(type, std::move(records), fetchedFrom);
  co_return listed;
}

async::Task<void> PurchasesRepository::refreshEntity(std::string type, json query) {
  const Kind* kind = kindOf(type);
  if (!kind) co_return;
  const async::LifetimeToken alive = lifetime_.token();
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  if (!alive) co_return;
  json filters = query.is_object() ? query : json::object();
  // Paging is taken out so that the walk covers the whole list for the filters; what is left then
  // tells whether that is the list of the entire kind.
  filters.erase("page");
  filters.erase("page_size");
  const bool unfiltered = filters.empty();
  auto listed = std::make_shared<std::set<std::int64_t>>();
  // Taken before the first request, so the store can tell what the device wrote while the pages
  // were on their way; those writes must not give way to older server rows.
  const std::uint64_t mark = writeMark();
  // Each page is stored before the next is asked for, while the business it was asked for is still open.
  PageSink store = [this, alive, scope, type, listed, mark](std::vector<json> rows) -> async::Task<bool> {
    if (!alive || !scope.isCurrent()) co_return false;
    auto stored = co_await storeServerRows(type, std::move(rows), mark);
    if (!alive) co_return false;
    listed->merge(stored);
    co_return scope.isCurrent();
  };
  Walk walk;
  try {
    std::string path(kind->path);
    walk = co_await walkPages(apiService, std::move(path), std::move(filters), store);
  } catch (...) {
    if (!alive) co_return;
    // Out of reach: what the table holds stands.
    if (isOfflineFailure(std::current_exception())) co_return;
    throw;
  }
  // Each condition guards the removal below: a walk that was cut short or filtered leaves out
  // records that still exist, and after a switch the ids belong to the business that was left. If
  // the device holds 1, 2 and 3 and a full, unfiltered walk listed 1 and 3, then 2 is up for
  // removal.
  if (!alive || !walk.complete || !unfiltered || !scope.isCurrent()) co_return;
  const std::size_t removed = co_await localDb.area<LocalPurchases>().prunePurchaseCacheRecords(type, std::move(*listed), mark);
  if (removed > 0) async::logInfo("{} purchasing {} records the server no longer lists were removed", removed, type);
}

void PurchasesRepository::refreshEntityInBackground(std::string type, json query) {
  // The walk asks for every page whatever page the read showed: one walk per kind and filters.
  json filters = query;
  filters.erase("page");
  filters.erase("page_size");
  // json objects keep their keys sorted, so equal filters dump to the same text whatever order
  // they were set in. Pages 1 and 2 of one list share a key, and the second call returns at the
  // insert while the first walk still runs.
  std::string key = type + " " + filters.dump();
  if (!backgroundRefreshes_.insert(key).second) return;
  // Takes everything as parameters, which live in the coroutine's frame. Captures would live in
  // the lambda object, which is gone once this method returns, while the refresh may still be
  // running.
  auto run = [](PurchasesRepository* self, async::LifetimeToken alive, std::string type, json query,
                std::string key) -> async::Task<void> {
    std::string what = "The background refresh of purchasing " + type;
    co_await quietly(self->refreshEntity(type, std::move(query)), std::move(what));
    // Reached after a failure too, since quietly swallows it; a key left behind would block later
    // refreshes of that kind and filters. self may be used only while the token holds.
    if (alive) self->backgroundRefreshes_.erase(key);
  };
  async::spawn(run(this, lifetime_.token(), std::move(type), std::move(query), std::move(key)), "purchasing refresh");
}

async::Task<json> PurchasesRepository::fetchDetail(std::string type, std::int64_t id) {
  const Kind* kind = kindOf(type);
  if (!kind) throw std::invalid_argument("Unknown purchasing record type " + type);
  ApiCall call;
  call.options.acceptStatus = [](int status) { return status != 401; };
  std::string path = std::string(kind->path) + std::to_string(id) + "/";
  const ApiResponse answer = co_await apiService.get(std::move(path), std::move(call));
  if (!isSuccessStatus(answer.status)) throw refusalOf(answer.status);
  // Gives an object in any case, which writing the id below depends on.
  json record = recordObject(pull::plainJson(answer.data), type);
  // The record asked for: an answer that does not name itself is stored under the id of the request.
  if (intOf(jsonMember(record, "id")).value_or(0) <= 0) record["id"] = id;
  co_return record;
}

async::Task<void> PurchasesRepository::refreshDetail(std::string type, std::int64_t id) {
  const async::LifetimeToken alive = lifetime_.token();
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  try {
    const std::uint64_t mark = writeMark();
    json record = co_await fetchDetail(type, id);
    if (!alive || !scope.isCurrent()) co_return;
    std::vector<json> rows{std::move(record)};
    co_await storeServerRows(type, std::move(rows), mark);
  } catch (...) {
    // Being out of reach is no failure for a refresh, as the cached copy stands; a refusal by the
    // server, such as a 404, goes to the caller. Once the repository is gone the failure passes on
    // unjudged.
    if (alive && isOfflineFailure(std::current_exception())) co_return;
    throw;
  }
}

async::Task<std::vector<json>> PurchasesRepository::fetchAllPages(std::string path, json query) {
  auto rows = std::make_shared<std::vector<json>>();
  PageSink gather = [rows](std::vector<json> page) -> async::Task<bool> {
    for (auto& row : page) rows->push_back(std::move(row));
    co_return true;
  };
  // The rows reach the caller as received, neither made uniform nor stored. If an answer lacked a
  // list, the rows gathered so far are dropped with the failure.
  requireHeldRows(co_await walkPages(apiService, std::move(path), std::move(query), gather));
  co_return std::move(*rows);
}

async::Task<void> PurchasesRepository::refreshFromServer() {
  // Calls during a run fold into one repeat: if two more arrive while the first works, both return
  // at once without waiting for data, and one further run follows.
  if (refreshing_) {
    refreshAgain_ = true;
    co_return;
  }
  refreshing_ = true;
  refreshAgain_ = false;
  const async::LifetimeToken alive = lifetime_.token();
  std::exception_ptr failure;
  try {
    co_await runFullRefresh();
  } catch (...) {
    failure = std::current_exception();
  }
  // The members below must not be touched when the repository went away during the wait.
  if (!alive) co_return;
  refreshing_ = false;
  // refreshing_ has to be cleared first, or the repeat would find it set, ask for yet another and
  // do nothing. The repeat starts even when this run failed, and its own failure is only logged.
  if (refreshAgain_) async::spawn(quietly(refreshFromServer(), "The repeated purchasing refresh"), "purchasing refresh");
  if (failure) std::rethrow_exception(failure);
}

async::Task<void> PurchasesRepository::runFullRefresh() {
  const async::LifetimeToken alive = lifetime_.token();
  if (!co_await isOnline()) co_return;
  // The kinds are refreshed one after the other. One that fails is logged and the rest still run,
  // so the caller does not hear of it.
  for (const auto& kind : kinds()) {
    if (!alive) co_return;
    try {
      co_await refreshEntity(std::string(kind.type), json::object());
    } catch (...) {
      async::logWarning("The purchasing refresh of {} failed: {}", kind.type, async::describe(std::current_exception()));
    }
  }
}

// ---- the cache-first reads ----

template <typename Record>
async::Task<std::vector<Record>> PurchasesRepository::list(ListRead read, Record (*reader)(const json&)) {
  // Reads the cache first and then chooses: wait for the server, refresh behind the answer, or
  // leave it at that. If the repository goes away meanwhile, the records already read are still
  // answered, where detail throws Cancelled.
  const async::LifetimeToken alive = lifetime_.token();
  auto cached = co_await localDb.area<LocalPurchases>().getPurchaseCacheRecords(read.type, read.filters);
  if (!alive) co_return readRecords(cached, reader, read.type);
  const bool online = co_await isOnline();
  if (!alive) co_return readRecords(cached, reader, read.type);
  if (online && ((cached.empty() && read.askServerWhenEmpty) || read.freshWhenOnline)) {
    std::exception_ptr failure;
    try {
      // Walks every page for the filters, not just the page shown. Being out of reach ends quietly
      // inside refreshEntity, so failure stays unset and the second read below gives what the
      // device has.
      co_await refreshEntity(read.type, queryOf(read.filters));
    } catch (...) {
      failure = std::current_exception();
    }
    if (!alive) co_return readRecords(cached, reader, read.type);
    if (failure) rethrowTyped(failure);
    cached = co_await localDb.area<LocalPurchases>().getPurchaseCacheRecords(read.type, read.filters);
  } else if (online && read.refreshInBackground) {
    // The caller gets the cached rows now; what the refresh brings shows at a later read.
    refreshEntityInBackground(read.type, queryOf(read.filters));
  }
  co_return readRecords(cached, reader, read.type);
}

// Answers from the cache when it can and waits for the server only when the device has no copy.
// The id is resolved first, since the cache and the server's path both need the id the record goes
// by now.
template <typename Record>
async::Task<Record> PurchasesRepository::detail(std::string type, std::int64_t id, Record (*reader)(const json&)) {
  const async::LifetimeToken alive = lifetime_.token();
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  // A record made on this device is read under its server id once its create was accepted; before that
  // the server does not know its id, and only the device's copy answers.
  if (id < 0) {
    id = co_await OfflineIds::resolve(id);
    if (!alive) throw async::Cancelled();
  }
  const auto cached = co_await localDb.area<LocalPurchases>().getPurchaseCacheRecord(type, id);
  if (!alive) throw async::Cancelled();
  if (id < 0) {
    if (cached && !cached->empty()) co_return reader(*cached);
    throw std::runtime_error(kNotOffline);
  }
  const bool online = co_await isOnline();
  if (!alive) throw async::Cancelled();
  if (cached && !cached->empty()) {
    // Runs on its own beside the answer, and its failure is only logged; the fresher copy is there
    // for a later read.
    if (online) async::spawn(quietly(refreshDetail(type, id), "The background refresh of a purchasing " + type), "purchasing refresh");
    co_return reader(*cached);
  }
  if (!online) throw std::runtime_error(kNotOffline);
  std::exception_ptr failure;
  try {
    const std::uint64_t mark = writeMark();
    const json fetched = co_await fetchDetail(type, id);
    if (!alive) throw async::Cancelled();
    // Needs no check for an id, as storeServerRows makes: fetchDetail has filled in the one asked
    // for when the answer had none.
    const json record = normalizeRecord(type, fetched);
    // After a switch of business the record is still answered to the caller who asked, but it is
    // not stored.
    if (scope.isCurrent()) {
      std::vector<json> rows{record};
      const auto kept = co_await localDb.area<LocalPurchases>().storeServerPurchaseRecords(type, std::move(rows), mark);
      if (!alive) throw async::Cancelled();
      // A change still queued, or written here while the read was under way, keeps the device's copy.
      if (kept.contains(id)) {
        if (auto local = co_await localDb.area<LocalPurchases>().getPurchaseCacheRecord(type, id)) co_return reader(*local);
      }
    }
    co_return reader(record);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) std::rethrow_exception(failure);
  if (isOfflineFailure(failure) && cached) co_return reader(*cached);
  rethrowTyped(failure);
}

// ---- list reads ----

async::Task<std::vector<SupplierListItem>> PurchasesRepository::getSuppliers(SuppliersQuery query) {
  // Only the plain first page refreshes in the background; that walk is unfiltered and so may also
  // remove suppliers the server no longer lists. An empty page 3 may just be the end of the list,
  // so an empty result asks the server only on the first page.
  const bool unfiltered = !nonEmpty(query.status) && !nonEmpty(query.supplierType) && !query.isPreferred && !nonEmpty(query.search);
  ListRead read{.type = "supplier", .filters = paged(query.page, query.pageSize), .freshWhenOnline = false,
                .refreshInBackground = unfiltered && query.page <= 1, .askServerWhenEmpty = query.page <= 1};
  read.filters.status = query.status;
  read.filters.supplierType = query.supplierType;
  read.filters.isPreferred = query.isPreferred;
  read.filters.search = query.search;
  co_return co_await list(std::move(read), &SupplierListItem::fromJson);
}

async::Task<std::vector<PurchaseOrder>> PurchasesRepository::getPurchaseOrders(PurchaseOrdersQuery query) {
  ListRead read{.type = "purchase_order", .filters = paged(query.page, query.pageSize),
                .freshWhenOnline = query.freshWhenOnline};
  read.filters.status = query.status;
  read.filters.supplierId = query.supplierId;
  read.filters.urgency = query.urgency;
  read.filters.search = query.search;
  read.filters.startDate = query.startDate;
  read.filters.endDate = query.endDate;
  co_return co_await list(std::move(read), &PurchaseOrder::fromJson);
}

async::Task<std::vector<PurchaseOrder>> PurchasesRepository::getSupplierPurchaseOrders(std::int64_t supplierId, int pageSize) {
  PurchaseOrdersQuery query{.page = 1, .pageSize = pageSize, .supplierId = supplierId, .freshWhenOnline = true};
  co_return co_await getPurchaseOrders(std::move(query));
}

async::Task<std::vector<PurchaseOrder>> PurchasesRepository::getEverySupplierPurchaseOrder(std::int64_t supplierId) {
  // No page or size is set, so the cache is not asked for a slice. refreshEntity strips the paging
  // from the query, so the defaults that queryOf adds do not cut the server walk short either.
  ListRead read{.type = "purchase_order", .filters = {}, .freshWhenOnline = true};
  read.filters.supplierId = supplierId;
  co_return co_await list(std::move(read), &PurchaseOrder::fromJson);
}

async::Task<std::vector<GoodsReceipt>> PurchasesRepository::getEverySupplierGoodsReceipt(std::int64_t supplierId) {
  ListRead read{.type = "goods_receipt", .filters = {}, .freshWhenOnline = true};
  read.filters.supplierId = supplierId;
  co_return co_await list(std::move(read), &GoodsReceipt::fromJson);
}

async::Task<std::vector<GoodsReceipt>> PurchasesRepository::getGoodsReceipts(GoodsReceiptsQuery query) {
  ListRead read{.type = "goods_receipt", .filters = paged(query.page, query.pageSize),
                .freshWhenOnline = query.freshWhenOnline};
  read.filters.purchaseOrderId = query.purchaseOrderId;
  read.filters.warehouseId = query.warehouseId;
  read.filters.supplierId = query.supplierId;
  read.filters.status = query.status;
  co_return co_await list(std::move(read), &GoodsReceipt::fromJson);
}

async::Task<std::vector<GoodsReceipt>> PurchasesRepository::getPurchaseOrderReceipts(std::int64_t purchaseOrderId) {
  GoodsReceiptsQuery query{.page = 1, .pageSize = 200, .purchaseOrderId = purchaseOrderId};
  co_return co_await getGoodsReceipts(std::move(query));
}

async::Task<std::vector<SupplierInvoice>> PurchasesRepository::getSupplierInvoices(SupplierInvoicesQuery query) {
  ListRead read{.type = "supplier_invoice", .filters = paged(query.page, query.pageSize)};
  read.filters.status = query.status;
  read.filters.supplierId = query.supplierId;
  read.filters.purchaseOrderId = query.purchaseOrderId;
  co_return co_await list(std::move(read), &SupplierInvoice::fromJson);
}

async::Task<std::vector<SupplierInvoice>> PurchasesRepository::getPurchaseOrderInvoices(std::int64_t purchaseOrderId) {
  SupplierInvoicesQuery query{.page = 1, .pageSize = 200, .purchaseOrderId = purchaseOrderId};
  co_return co_await getSupplierInvoices(std::move(query));
}

async::Task<std::vector<PurchasePayment>> PurchasesRepository::getPurchasePayments(PurchasePaymentsQuery query) {
  ListRead read{.type = "purchase_payment", .filters = paged(query.page, query.pageSize)};
  read.filters.invoiceId = query.invoiceId;
  read.filters.paymentMethod = query.paymentMethod;
  co_return co_await list(std::move(read), &PurchasePayment::fromJson);
}

async::Task<std::vector<PurchasePayment>> PurchasesRepository::getInvoicePayments(std::int64_t invoiceId) {
  PurchasePaymentsQuery query{.invoiceId = invoiceId, .page = 1, .pageSize = 200};
  co_return co_await getPurchasePayments(std::move(query));
}

async::Task<std::vector<SupplierProduct>> PurchasesRepository::getAllSupplierProducts(std::int64_t supplierId) {
  ListRead read{.type = "supplier_product", .filters = paged(1, 200)};
  read.filters.supplierId = supplierId;
  co_return co_await list(std::move(read), &SupplierProduct::fromJson);
}

async::Task<std::vector<RequestForQuotation>> PurchasesRepository::getRequestForQuotations() {
  ListRead read{.type = "request_for_quotation", .filters = paged(1, 50)};
  co_return co_await list(std::move(read), &RequestForQuotation::fromJson);
}

async::Task<RfqRequestList> PurchasesRepository::getRequestForQuotationList() {
  // One more than is shown tells whether the device holds more.
  ListRead read{.type = "request_for_quotation", .filters = paged(1, kRfqListLimit + 1)};
  RfqRequestList newest;
  newest.requests = co_await list(std::move(read), &RequestForQuotation::fromJson);
  // When all kRfqListLimit + 1 come back, the extra one only sets the flag and is cut off; exactly
  // kRfqListLimit leaves more false.
  newest.more = newest.requests.size() > static_cast<std::size_t>(kRfqListLimit);
  if (newest.more) newest.requests.resize(kRfqListLimit);
  co_return newest;
}

async::Task<std::vector<SupplierListItem>> PurchasesRepository::getActiveSuppliers() {
  // The status makes this a filtered read, so getSuppliers starts no background refresh and asks
  // the server only when the cache has no match.
  SuppliersQuery query{.page = 1, .pageSize = 500, .status = std::string("active")};
  std::vector<SupplierListItem> suppliers = co_await getSuppliers(std::move(query));
  // Checked again on the records as read, so the list holds exactly "active" and nothing else the
  // cache's own filter may have let through.
  std::erase_if(suppliers, [](const SupplierListItem& supplier) { return supplier.status != "active"; });
  // Compared in lower case, so "north" comes before "South"; the stable sort leaves equal names in
  // the order the cache gave.
  std::stable_sort(suppliers.begin(), suppliers.end(),
                   [](const SupplierListItem& a, const SupplierListItem& b) { return lowerText(a.name) < lowerText(b.name); });
  co_return suppliers;
}

async::Task<std::vector<SupplierQuotation>> PurchasesRepository::getSupplierQuotations() {
  ListRead read{.type = "supplier_quotation", .filters = paged(1, 50)};
  co_return co_await list(std::move(read), &SupplierQuotation::fromJson);
}

async::Task<std::vector<PurchaseRequisition>> PurchasesRepository::getPurchaseRequisitions() {
  ListRead read{.type = "purchase_requisition", .filters = paged(1, 50)};
  co_return co_await list(std::move(read), &PurchaseRequisition::fromJson);
}

// Asks neither the server nor whether the device is online: it reads the records of the kind
// without paging or filters. If the repository is gone by then, the read ends with Cancelled.
template <typename Record>
async::Task<std::vector<Record>> PurchasesRepository::cached(std::string type, Record (*reader)(const json&)) {
  const async::LifetimeToken alive = lifetime_.token();
  std::vector<json> maps = co_await localDb.area<LocalPurchases>().getPurchaseCacheRecords(type);
  if (!alive) throw async::Cancelled();
  co_return readRecords(maps, reader, type);
}

async::Task<std::vector<SupplierQuotation>> PurchasesRepository::getCachedSupplierQuotations() {
  co_return co_await cached("supplier_quotation", &SupplierQuotation::fromJson);
}

async::Task<std::vector<RequestForQuotation>> PurchasesRepository::getCachedRequestForQuotations() {
  co_return co_await cached("request_for_quotation", &RequestForQuotation::fromJson);
}

async::Task<std::vector<PurchaseRequisition>> PurchasesRepository::getCachedPurchaseRequisitions() {
  co_return co_await cached("purchase_requisition", &PurchaseRequisition::fromJson);
}

// ---- detail reads ----

async::Task<Supplier> PurchasesRepository::getSupplier(std::int64_t id) {
  co_return co_await detail("supplier", id, &Supplier::fromJson);
}

async::Task<void> PurchasesRepository::refreshOnline(std::string type, std::int64_t id) {
  // Offline this ends without a failure, so its return does not prove that anything was refreshed.
  // The id goes into the path as it is: unlike in detail, nothing here resolves a temporary one.
  const bool online = co_await isOnline();
  if (online) co_await refreshDetail(std::move(type), id);
}

async::Task<void> PurchasesRepository::refreshSupplier(std::int64_t id) { co_await refreshOnline("supplier", id); }

async::Task<PurchaseOrder> PurchasesRepository::getPurchaseOrder(std::int64_t id) {
  co_return co_await detail("purchase_order", id, &PurchaseOrder::fromJson);
}

async::Task<void> PurchasesRepository::refreshPurchaseOrder(std::int64_t id) { co_await refreshOnline("purchase_order", id); }

async::Task<GoodsReceipt> PurchasesRepository::getGoodsReceipt(std::int64_t id) {
  co_return co_await detail("goods_receipt", id, &GoodsReceipt::fromJson);
}

async::Task<SupplierInvoice> PurchasesRepository::getSupplierInvoice(std::int64_t id) {
  co_return co_await detail("supplier_invoice", id, &SupplierInvoice::fromJson);
}

async::Task<void> PurchasesRepository::refreshSupplierInvoice(std::int64_t id) { co_await refreshOnline("supplier_invoice", id); }

async::Task<RequestForQuotation> PurchasesRepository::getRequestForQuotationDetail(std::int64_t id) {
  co_return co_await detail("request_for_quotation", id, &RequestForQuotation::fromJson);
}

// ---- reads with their own paths ----

async::Task<std::vector<SupplierQuotation>> PurchasesRepository::getQuotationsForRfq(std::int64_t rfqId,
                                                                                     std::optional<std::string> rfqNumber) {
  // Online the server picks the quotations by the request's id; in the cache they are picked by
  // its number, which is why both are taken.
  const async::LifetimeToken alive = lifetime_.token();
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  if (co_await isOnline()) {
    if (!alive) throw async::Cancelled();
    std::exception_ptr failure;
    try {
      ApiCall call{.scope = scope};
      call.options.acceptStatus = [](int status) { return status != 401; };
      std::string path = "/api/purchases/rfqs/" + std::to_string(rfqId) + "/quotations/";
      const std::uint64_t mark = writeMark();
      const ApiResponse answer = co_await apiService.get(std::move(path), std::move(call));
      if (!alive) throw async::Cancelled();
      if (!isSuccessStatus(answer.status)) throw refusalOf(answer.status);
      const json body = pull::plainJson(answer.data);
      if (!hasRowList(body)) throw JsonReadError("the quotations answer holds no list of rows");
      const std::vector<json> rows = rowsOf(body);
      if (scope.isCurrent()) {
        std::string type = "supplier_quotation";
        // The rows are passed as a copy because they are read once more below: the caller gets
        // them as received, while the cache gets the uniform form.
        co_await storeServerRows(std::move(type), rows, mark);
      }
      co_return readRecords(rows, &SupplierQuotation::fromJson, "supplier_quotation");
    } catch (...) {
      // Kept and judged outside the handler, because the cache read that follows when out of reach
      // needs co_await, which C++ does not allow inside a catch block.
      failure = std::current_exception();
    }
    if (!alive) std::rethrow_exception(failure);
    // Only being out of reach falls back on the cache; a refusal is passed on instead of being
    // hidden behind older rows.
    if (!isOfflineFailure(failure)) rethrowTyped(failure);
  }
  // Without the number nothing in the cache can be matched, so the answer is empty rather than
  // every quotation held.
  if (!rfqNumber || rfqNumber->empty()) co_return std::vector<SupplierQuotation>{};
  std::vector<json> matching;
  std::string type = "supplier_quotation";
  for (auto& map : co_await localDb.area<LocalPurchases>().getPurchaseCacheRecords(std::move(type))) {
    if (LocalDbService::toText(jsonMember(map, "rfq_number")) == *rfqNumber) matching.push_back(std::move(map));
  }
  co_return readRecords(matching, &SupplierQuotation::fromJson, "supplier_quotation");
}

async::Task<std::vector<SupplierRfqInvite>> PurchasesRepository::getMyRfqs() {
  auto invites = std::make_shared<std::vector<SupplierRfqInvite>>();
  PageSink gather = [invites](std::vector<json> rows) -> async::Task<bool> {
    // Each row is read as its page arrives, so one that the reader throws on fails the whole list.
    for (const auto& row : rows) invites->push_back(SupplierRfqInvite::fromJson(row));
    co_return true;
  };
  try {
    std::string path = "/api/purchases/suppliers/me/rfqs/";
    // These invites are not stored here, so there is nothing to fall back on: being out of reach
    // fails the call just as a refusal does.
    requireHeldRows(co_await walkPages(apiService, std::move(path), json::object(), gather));
  } catch (...) {
    rethrowTyped(std::current_exception());
  }
  co_return std::move(*invites);
}
