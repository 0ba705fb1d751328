// The supplier portal's reads: the signed-in user's supplier, its bills, orders, catalogue links and
// figures. Online they come from "/api/purchases/suppliers/me/" and are stored; offline, or when the
// server is out of reach, the supplier's cached records answer.
#include <stdexcept>
#include <utility>

#include "async/log.hpp"
#include "core/utils/json_member.hpp"
#include "data/repositories/modules/purchases_dashboard.hpp"
#include "data/services/api_service.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/sync_pull.hpp"

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

constexpr const char* kMe = "/api/purchases/suppliers/me/";

// Every status comes back (but 401, so the session is still renewed) and is judged here.
ApiCall judgedCall() {
  ApiCall call;
  call.options.acceptStatus = [](int status) { return status != 401; };
  return call;
}

// The record of the "me" answer: under "supplier", "profile", "data" or "result", else the body.
json meRecord(const json& body) {
  if (!body.is_object()) return json::object();
  for (const char* key : {"supplier", "profile", "data", "result"}) {
    const json& value = jsonMember(body, key);
    if (value.is_object()) return value;
  }
  return body;
}

// What the "me" request found: the record, that the server links the user to no supplier, or what kept
// the server from saying (offline, a failed request, a 5xx).
struct MeAnswer {
  std::optional<json> record;
  bool unlinked = false;
  std::exception_ptr unheard;
};

// The failure of a read left unsent because the device is offline, typed as the request failing for no
// connection: its text says the server could not be reached.
std::exception_ptr notSentOffline(std::string path) {
  auto request = std::make_shared<net::Request>();
  request->url = std::move(path);
  const net::HttpFailure failure(net::FailureKind::notConnected, std::move(request), std::nullopt, "not sent: the device is offline");
  return std::make_exception_ptr(ApiException(ApiService::messageOf(failure), failure));
}

// The server's answer to "me"; the record is stored as a supplier.
async::Task<MeAnswer> askMe(ApiService& api, bool online) {
  MeAnswer found;
  if (!online) {
    found.unheard = notSentOffline(kMe);
    co_return found;
  }
  try {
    const BusinessScope scope = co_await BusinessScope::captureLoaded();
    const ApiResponse answer = co_await api.get(kMe, judgedCall());
    if (answer.status == 204 || answer.status == 404) {
      found.unlinked = true;
      co_return found;
    }
    if (answer.status >= 500) {
      found.unheard = std::make_exception_ptr(refusalOf(answer.status, PurchasesRepository::errorDetail(pull::plainJson(answer.data))));
    }
    if (answer.status != 200) co_return found;
    json record = meRecord(pull::plainJson(answer.data));
    if (record.empty()) co_return found;
    if (const auto stored = PurchasesRepository::serverRecord("supplier", record); stored && scope.isCurrent()) {
      co_await LocalDbService::instance().area<LocalPurchases>().upsertPurchaseCacheRecord("supplier", *stored);
    }
    found.record = std::move(record);
  } catch (const async::Cancelled&) {
    throw;
  } catch (...) {
    async::logDebug("The signed-in supplier could not be asked for: {}", async::describe(std::current_exception()));
    found.unheard = std::current_exception();
  }
  co_return found;
}
}  // namespace

async::Task<std::optional<Supplier>> PurchasesRepository::getCurrentSupplier() {
  const async::LifetimeToken alive = lifetime_.token();
  const bool online = co_await isOnline();
  if (!alive) throw async::Cancelled();
  const MeAnswer found = co_await askMe(apiService, online);
  if (!alive) throw async::Cancelled();
  if (!found.record) co_return std::nullopt;
  try {
    co_return Supplier::fromJson(*found.record);
  } catch (const std::exception& error) {
    async::logWarning("The signed-in supplier could not be read: {}", error.what());
    co_return std::nullopt;
  }
}

// When the server was not heard (offline, a failed request, a 5xx) and the cache has no supplier of the
// address, the look-up fails with why: that is no "not linked".
async::Task<CurrentSupplier> PurchasesRepository::findCurrentSupplier(std::optional<std::string> email) {
  const async::LifetimeToken alive = lifetime_.token();
  const bool online = co_await isOnline();
  if (!alive) throw async::Cancelled();
  const MeAnswer found = co_await askMe(apiService, online);
  if (!alive) throw async::Cancelled();
  CurrentSupplier who;
  if (found.unlinked) {
    who.unlinked = true;
    co_return who;
  }
  if (found.record) {
    try {
      who.supplier = Supplier::fromJson(*found.record);
      co_return who;
    } catch (const std::exception& error) {
      async::logWarning("The signed-in supplier could not be read: {}", error.what());
    }
  }
  who.supplier = co_await getCachedSupplierByEmail(std::move(email));
  // Not "no supplier": the server was not heard and the device knows none.
  if (!who.supplier && found.unheard) rethrowTyped(found.unheard);
  co_return who;
}

namespace {

// One of the portal's lists: its server path, its kind, the page of the cache that stands in for it.
struct PortalList {
  const char* path;
  const char* type;
  int cachedPageSize;
};

// The query of a list: the supplier when one was found.
json supplierQuery(const CurrentSupplier& who) {
  json query = json::object();
  if (who.supplier && who.supplier->id != 0) query["supplier"] = who.supplier->id;
  return query;
}

template <typename Record>
std::vector<Record> readAll(const std::vector<json>& maps, Record (*reader)(const json&)) {
  std::vector<Record> records;
  records.reserve(maps.size());
  for (const auto& map : maps) records.push_back(reader(map));
  return records;
}

// Online: every page of the server's list, stored and answered as received; another refusal than being
// out of reach fails with its message. Offline or out of reach: the supplier's cached records, the first
// page of the list's size (none without a supplier).
template <typename Record>
async::Task<std::vector<Record>> portalList(PurchasesRepository& store, CurrentSupplier who, PortalList list,
                                            Record (*reader)(const json&), async::LifetimeToken alive) {
  if (who.unlinked) co_return std::vector<Record>{};
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  const bool online = co_await store.isOnline();
  if (!alive) throw async::Cancelled();
  if (online) {
    std::exception_ptr failure;
    try {
      const std::uint64_t mark = PurchasesRepository::writeMark();
      std::vector<json> rows = co_await store.fetchAllPages(std::string(kMe) + list.path, supplierQuery(who));
      if (!alive) throw async::Cancelled();
      if (scope.isCurrent()) co_await PurchasesRepository::storeServerRows(list.type, rows, mark);
      if (!alive) throw async::Cancelled();
      co_return readAll(rows, reader);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!alive) std::rethrow_exception(failure);
    if (!store.isOfflineFailure(failure)) store.rethrowTyped(failure);
  }
  if (!who.supplier || who.supplier->id == 0) co_return std::vector<Record>{};
  PurchaseCacheQuery query{.supplierId = who.supplier->id, .page = 1, .pageSize = list.cachedPageSize};
  const auto maps = co_await LocalDbService::instance().area<LocalPurchases>().getPurchaseCacheRecords(list.type, query);
  if (!alive) throw async::Cancelled();
  co_return readAll(maps, reader);
}

}  // namespace

async::Task<std::vector<SupplierInvoice>> PurchasesRepository::getCurrentSupplierInvoices(CurrentSupplier who) {
  const PortalList list{.path = "invoices/", .type = "supplier_invoice", .cachedPageSize = 200};
  co_return co_await portalList(*this, std::move(who), list, &SupplierInvoice::fromJson, lifetime_.token());
}

async::Task<std::vector<PurchaseOrder>> PurchasesRepository::getCurrentSupplierPurchaseOrders(CurrentSupplier who) {
  const PortalList list{.path = "purchase_orders/", .type = "purchase_order", .cachedPageSize = 20};
  co_return co_await portalList(*this, std::move(who), list, &PurchaseOrder::fromJson, lifetime_.token());
}

async::Task<std::vector<SupplierProduct>> PurchasesRepository::getCurrentSupplierProducts(CurrentSupplier who) {
  const PortalList list{.path = "products/", .type = "supplier_product", .cachedPageSize = 200};
  co_return co_await portalList(*this, std::move(who), list, &SupplierProduct::fromJson, lifetime_.token());
}

async::Task<ordered_json> PurchasesRepository::getCurrentSupplierPerformance(CurrentSupplier who) {
  const async::LifetimeToken alive = lifetime_.token();
  if (who.unlinked) co_return ordered_json::object();
  const bool online = co_await isOnline();
  if (!alive) throw async::Cancelled();
  if (online) {
    std::exception_ptr failure;
    try {
      const ApiResponse answer = co_await apiService.get(std::string(kMe) + "performance/", judgedCall());
      if (!alive) throw async::Cancelled();
      const ordered_json body = answer.data;
      if (answer.status < 200 || answer.status > 299) {
        throw refusalOf(answer.status, errorDetail(pull::plainJson(answer.data)));
      }
      if (body.is_object()) co_return body;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      if (!alive) std::rethrow_exception(failure);
      if (!isOfflineFailure(failure)) rethrowTyped(failure);
    }
  }
  if (!who.supplier || who.supplier->id == 0) co_return ordered_json::object();
  co_return co_await getSupplierPerformance(who.supplier->id);
}
