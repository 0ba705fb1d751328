// The purchasing writes: creates, updates, actions and the permanent deletion of a supplier, online with
// the server's record stored, or applied to the local copy and queued under the key of the first attempt.
#include <chrono>
#include <stdexcept>
#include <utility>

#include "async/coordination.hpp"
#include "async/log.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/text.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/models/access/portal_login.hpp"
#include "data/repositories/modules/module_calls.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/services/api_service.hpp"
#include "data/services/business_scope.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/local_time.hpp"
#include "data/services/method_call.hpp"
#include "data/services/offline_writes.hpp"
#include "data/services/shared_decisions.hpp"
#include "data/services/sync_pull.hpp"
#include "data/services/sync_service.hpp"
#include "data/services/answered_without_record.hpp"
#include "data/services/write_outcome.hpp"

namespace {

using json = nlohmann::json;
using Id = std::int64_t;

constexpr const char* kBase = "/api/purchases/";

std::string pathOf(const char* collection, Id id, const char* action = nullptr) {
  std::string path = std::string(kBase) + collection + "/" + std::to_string(id) + "/";
  if (action) path += std::string(action) + "/";
  return path;
}

json objectOr(json value) { return value.is_object() ? std::move(value) : json::object(); }

}  // namespace

// Every purchasing write goes under the key its caller holds for it: without one a retry could not be told
// from a second write.
void PurchasesRepository::requireKey(const std::string& key) {
  if (key.empty()) throw ApiException("A purchasing write was made without its key.");
}

namespace {

json supplierPayloadWithDefaults(json payload) {
  payload = objectOr(std::move(payload));
  for (const char* key : {"address_line1", "city"}) {
    if (!payload.contains(key)) payload[key] = "";
  }
  return payload;
}

// A status change of the local copy.
std::function<json(json)> setStatus(std::string status, std::optional<std::string> display = std::nullopt) {
  return [status = std::move(status), display = std::move(display)](json record) {
    record["status"] = status;
    if (display) record["status_display"] = *display;
    record["updated_at"] = formatLocalDateTime(wallClockNow());
    return record;
  };
}

// The payload laid over the cached copy.
std::function<json(json)> mergePayload(json payload) {
  return [payload = std::move(payload)](json record) {
    for (const auto& [key, value] : payload.items()) record[key] = value;
    record["updated_at"] = formatLocalDateTime(wallClockNow());
    return record;
  };
}

bool positiveId(const json& record) { return PurchasesRepository::intOf(jsonMember(record, "id")).value_or(0) > 0; }

}  // namespace

struct PurchasesRepository::Create {
  std::string type;
  std::string path;
  // Sent online.
  json payload;
  // Queued, and the source of the local copy: the payload less what must not stay on the device.
  json queued;
  // The write's key, sent online and queued with it.
  std::string key = {};
  bool allowOffline = true;
  // What a create that needs the server says when the server is out of reach.
  std::string needsServer = kPaymentNeedsServer;
  // A create that needs the server and may have been recorded (its outcome is unknown: a time-out, a
  // dropped connection, a 5xx): run before the failure is reported, so that the device shows what the
  // server holds; its own failure is dropped.
  std::function<async::Task<void>()> whenOutcomeUnknown = {};
  std::string outcomeUnknown = {};
  // Run with the stored record after it was stored (offline inside the same transaction).
  std::function<async::Task<void>(json)> afterCache = {};
  // Offline only, before it is stored: the record kept on the device, made from the queued form.
  std::function<async::Task<json>(json)> keptRecord = {};
  // Run offline only, inside the transaction, after `afterCache` and before the queue row.
  std::function<async::Task<void>(json)> afterOfflineCache = {};
  // Run online after the server's record was stored (outside its transaction), with that record; its failure
  // is the caller's to handle.
  std::function<async::Task<void>(json)> afterServerCreate = {};
};

struct PurchasesRepository::Change {
  std::string type;
  Id id = 0;
  std::string method;
  std::string path;
  json payload = json::object();
  // Queued instead of the payload when set: the payload less what must not stay on the device.
  json queued = nullptr;
  // The local change of the cached copy (or of an object holding only the id).
  std::function<json(json)> local;
  // The write's key, sent online and queued with it when the server is out of reach (none for a change
  // that is only stored).
  std::string key = {};
};

std::string PurchasesRepository::queueId(std::string_view type) {
  return "purchase_" + std::string(type) + "_" + std::to_string(-temporaryId());
}

WriteKey PurchasesRepository::writeKey(std::string type) {
  return WriteKey([type = std::move(type)] { return queueId(type); });
}

DecisionKeys PurchasesRepository::decisionKeys(std::string type) {
  return DecisionKeys([type = std::move(type)](const std::string&) { return queueId(type); });
}

// ---- the write paths ----

async::Task<PurchasesRepository::Written> PurchasesRepository::postAndCache(Create create) {
  const async::LifetimeToken alive = lifetime_.token();
  requireKey(create.key);
  const std::string key = create.key;
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  if (!alive) throw async::Cancelled();
  // A create that names a record made on this device goes with the server's id of it; while that record's
  // own create waits, this one waits behind it in the queue.
  OfflineWrites::ServerIds sent = co_await OfflineWrites::instance().serverIdsIn(std::move(create.payload));
  OfflineWrites::ServerIds kept = co_await OfflineWrites::instance().serverIdsIn(std::move(create.queued));
  if (!alive) throw async::Cancelled();
  create.payload = std::move(sent.body);
  create.queued = std::move(kept.body);
  const bool online = !sent.unsaved && co_await isOnline();
  if (!alive) throw async::Cancelled();
  if (online) {
    std::exception_ptr failure;
    std::optional<Written> created;
    json followWith;
    try {
      const ApiResponse answer = co_await apiService.post(create.path, create.payload, keyedApiCall(key));
      if (!alive) throw async::Cancelled();
      json record = recordObject(pull::plainJson(answer.data), create.type);
      // A success without the server's id is not the record: the create may have been recorded, so it is
      // told as such (its key kept, its page reading its records again) and never opened as record 0.
      if (!positiveId(record)) throw AnsweredWithoutRecord(answer.status);
      record = normalizeRecord(create.type, std::move(record));
      try {
        auto store = [this, &create, &record]() -> async::Task<void> {
          co_await localDb.area<LocalPurchases>().upsertPurchaseCacheRecord(create.type, record);
          if (create.afterCache) co_await create.afterCache(record);
        };
        co_await localDb.writeInScope(scope, store);
      } catch (...) {
        async::logWarning("A created purchasing {} was not stored locally: {}", create.type,
                          async::describe(std::current_exception()));
      }
      followWith = record;
      created = Written{.record = std::move(record)};
    } catch (...) {
      failure = std::current_exception();
    }
    if (created) {
      // Outside the attempt: whatever the follow-up meets, the server has the record, so it is never queued.
      if (create.afterServerCreate) co_await create.afterServerCreate(std::move(followWith));
      if (!alive) throw async::Cancelled();
      co_return std::move(*created);
    }
    if (!alive) std::rethrow_exception(failure);
    if (!create.allowOffline) {
      if (writeOutcomeOf(failure) == WriteOutcome::unknown && create.whenOutcomeUnknown) {
        try {
          co_await create.whenOutcomeUnknown();
        } catch (...) {
          async::logWarning("Reading purchasing {} records again after an unknown outcome failed: {}", create.type,
                            async::describe(std::current_exception()));
        }
        if (!alive) throw async::Cancelled();
        // The lost attempt stays behind the message, so that callers can tell this from a refusal; an answer
        // without the record has none behind it and says so itself.
        if (const auto request = requestFailureOf(failure)) throw ApiException(create.outcomeUnknown, request);
        throw AnsweredWithoutRecord(200, create.outcomeUnknown);
      }
      rethrowOnlineOnly(failure, create.needsServer);
    }
    if (!isOfflineFailure(failure)) rethrowTyped(failure);
  }
  // Nothing was sent.
  if (!create.allowOffline) throw ApiException(create.needsServer);
  // Out of reach: kept here and queued under the key the online attempt carried, so a create the server
  // committed before its answer was lost is not made twice.
  json record = objectOr(create.queued);
  if (create.keptRecord) {
    record = co_await create.keptRecord(std::move(record));
    if (!alive) throw async::Cancelled();
  }
  record["id"] = temporaryId();
  record = normalizeRecord(create.type, std::move(record));
  json row{{"id", key},
           {"action", "POST"},
           {"path", create.path},
           {"data", objectOr(create.queued)},
           {"entity_type", create.type},
           {"entity_id", std::to_string(record["id"].get<Id>())},
           {"status", "pending"}};
  auto write = [this, &create, &record, &row, &key]() -> async::Task<void> {
    co_await localDb.area<LocalPurchases>().upsertPurchaseCacheRecord(create.type, record, key, false);
    if (create.afterCache) co_await create.afterCache(record);
    if (create.afterOfflineCache) co_await create.afterOfflineCache(record);
    co_await localDb.area<LocalSyncQueue>().addToSyncQueue(std::move(row), false);
  };
  co_await localDb.writeInScope(scope, write);
  co_return Written{.record = std::move(record), .queued = true};
}

async::Task<json> PurchasesRepository::applyOffline(const BusinessScope& scope, const Change& change) {
  const std::string key = change.key;
  json stored;
  auto write = [this, &change, &stored, &key]() -> async::Task<void> {
    auto cached = co_await localDb.area<LocalPurchases>().getPurchaseCacheRecord(change.type, change.id);
    json record = change.local(cached ? std::move(*cached) : json{{"id", change.id}});
    record["id"] = change.id;
    stored = normalizeRecord(change.type, std::move(record));
    co_await localDb.area<LocalPurchases>().upsertPurchaseCacheRecord(change.type, stored, key, false);
    json row{{"id", key},
             {"action", change.method},
             {"path", change.path},
             {"data", change.queued.is_null() ? change.payload : change.queued},
             {"entity_type", change.type},
             {"entity_id", std::to_string(change.id)},
             {"status", "pending"}};
    co_await localDb.area<LocalSyncQueue>().addToSyncQueue(std::move(row), false);
  };
  co_await localDb.writeInScope(scope, write);
  co_return stored;
}

async::Task<json> PurchasesRepository::storeAccepted(const BusinessScope& scope, const Change& change, const json& body) {
  const async::LifetimeToken alive = lifetime_.token();
  json record = recordObject(body, change.type);
  bool fromServer = positiveId(record);
  if (!fromServer) {
    try {
      record = co_await fetchDetail(change.type, change.id);
      fromServer = true;
    } catch (...) {
      if (!alive) throw;
      async::logWarning("A purchasing {} could not be read again after a change: {}", change.type,
                        async::describe(std::current_exception()));
    }
    if (!alive) throw async::Cancelled();
  }
  json stored;
  try {
    auto store = [this, &change, &record, &stored, fromServer]() -> async::Task<void> {
      if (fromServer) {
        // An answer may carry only what the action changed (the id and the new status): it changes those
        // keys of the cached record and leaves the rest as the device holds it.
        if (auto cached = co_await localDb.area<LocalPurchases>().getPurchaseCacheRecord(change.type, change.id); cached && cached->is_object()) {
          cached->update(record);
          record = std::move(*cached);
        }
        stored = normalizeRecord(change.type, std::move(record));
        co_await localDb.area<LocalPurchases>().upsertPurchaseCacheRecord(change.type, stored);
        co_return;
      }
      auto cached = co_await localDb.area<LocalPurchases>().getPurchaseCacheRecord(change.type, change.id);
      json local = cached ? std::move(*cached) : json{{"id", change.id}};
      if (change.local) local = change.local(std::move(local));
      local["id"] = change.id;
      stored = normalizeRecord(change.type, std::move(local));
      // A record the device does not hold is left to the next refresh rather than made up here.
      if (!cached) co_return;
      // Not marked synced: the server's own copy replaces it at the next refresh.
      co_await localDb.area<LocalPurchases>().upsertPurchaseCacheRecord(change.type, stored, std::nullopt, false);
    };
    co_await localDb.writeInScope(scope, store);
  } catch (...) {
    if (!alive) throw;
    async::logWarning("A changed purchasing {} was not stored locally: {}", change.type,
                      async::describe(std::current_exception()));
    if (stored.is_null()) stored = normalizeRecord(change.type, fromServer ? record : json{{"id", change.id}});
  }
  co_return stored;
}

async::Task<PurchasesRepository::Written> PurchasesRepository::sendChange(Change change, bool queueable) {
  const async::LifetimeToken alive = lifetime_.token();
  requireKey(change.key);
  if (!queueable && change.id <= 0) throw ApiException(kNotSentYet);
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  if (!alive) throw async::Cancelled();
  // A record made offline exists only here: its change waits behind its create, as does a change that names
  // such a record.
  OfflineWrites::ServerIds sent = co_await OfflineWrites::instance().serverIdsIn(std::move(change.payload));
  if (!alive) throw async::Cancelled();
  change.payload = std::move(sent.body);
  bool online = change.id > 0 && !sent.unsaved;
  if (online) online = co_await isOnline();
  if (!alive) throw async::Cancelled();
  // One key for the online attempt and the queued row: a change the server applied before its answer was
  // lost is not applied again by the replay.
  if (online) {
    const std::string key = change.key;
    std::exception_ptr failure;
    try {
      ApiResponse answer =
          co_await sendByMethod(apiService, methodNamed(change.method), change.path, change.payload, keyedApiCall(key));
      if (!alive) throw async::Cancelled();
      Written written{.body = pull::plainJson(answer.data)};
      written.record = co_await storeAccepted(scope, change, written.body);
      co_return written;
    } catch (...) {
      failure = std::current_exception();
    }
    if (!alive) std::rethrow_exception(failure);
    // An approval is never queued: its replay would pass it whatever the rights of the user who gave it.
    if (!queueable) rethrowOnlineOnly(failure, kApprovalNeedsServer);
    if (!isOfflineFailure(failure)) rethrowTyped(failure);
  }
  if (!queueable) throw ApiException(kApprovalNeedsServer);
  Written written{.queued = true};
  written.record = co_await applyOffline(scope, change);
  co_return written;
}

async::Task<std::optional<json>> PurchasesRepository::postAction(Change change, bool queueable) {
  const Written written = co_await sendChange(std::move(change), queueable);
  if (written.body.is_object()) co_return written.body;
  co_return std::nullopt;
}

async::Task<PurchaseOrder> PurchasesRepository::postOnlineOnly(std::string path, Id id, json payload,
                                                               std::string key) {
  const async::LifetimeToken alive = lifetime_.token();
  if (id <= 0) throw ApiException(kNotSentYet);
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  if (!alive) throw async::Cancelled();
  std::exception_ptr failure;
  try {
    const ApiResponse answer = co_await apiService.post(path, std::move(payload), keyedApiCall(key));
    if (!alive) throw async::Cancelled();
    const Change change{.type = "purchase_order", .id = id, .method = "POST", .path = path, .local = {}};
    const json stored = co_await storeAccepted(scope, change, pull::plainJson(answer.data));
    co_return PurchaseOrder::fromJson(stored);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) std::rethrow_exception(failure);
  rethrowOnlineOnly(failure);
}

// ---- suppliers ----

async::Task<SupplierSaved> PurchasesRepository::createSupplier(json payload, std::string key) {
  payload = supplierPayloadWithDefaults(std::move(payload));
  const bool portalLogin = asksForPortalLogin(payload);
  Create create{.type = "supplier", .path = std::string(kBase) + "suppliers/", .payload = payload,
                .queued = withoutPortalLogin(payload), .key = std::move(key)};
  const Written written = co_await postAndCache(std::move(create));
  SupplierSaved saved{.supplier = Supplier::fromJson(written.record)};
  if (portalLogin && written.queued) saved.notice = kPortalLoginOffline;
  co_return saved;
}

async::Task<SupplierSaved> PurchasesRepository::updateSupplier(Id id, json payload, std::string key) {
  // A change carries only what it changes: an absent address is left as the server holds it.
  payload = objectOr(std::move(payload));
  const bool portalLogin = asksForPortalLogin(payload);
  json kept = withoutPortalLogin(payload);
  Change change{.type = "supplier", .id = id, .method = "PATCH", .path = pathOf("suppliers", id), .payload = payload,
                .queued = kept, .local = mergePayload(kept), .key = std::move(key)};
  const Written written = co_await sendChange(std::move(change));
  SupplierSaved saved{.supplier = Supplier::fromJson(written.record)};
  if (portalLogin && written.queued) saved.notice = kPortalLoginOffline;
  co_return saved;
}

async::Task<std::optional<json>> PurchasesRepository::activateSupplier(Id id, std::string key) {
  Change change{.type = "supplier", .id = id, .method = "POST", .path = pathOf("suppliers", id, "activate"),
                .local = setStatus("active", "Active"), .key = std::move(key)};
  co_return co_await postAction(std::move(change));
}

async::Task<std::optional<json>> PurchasesRepository::deactivateSupplier(Id id, std::string key) {
  Change change{.type = "supplier", .id = id, .method = "POST", .path = pathOf("suppliers", id, "deactivate"),
                .local = setStatus("inactive", "Inactive"), .key = std::move(key)};
  co_return co_await postAction(std::move(change));
}

async::Task<bool> PurchasesRepository::permanentlyDeleteSupplier(Id id, std::string key) {
  const async::LifetimeToken alive = lifetime_.token();
  const BusinessScope scope = co_await BusinessScope::captureLoaded();
  if (!alive) throw async::Cancelled();
  if (id < 0) {
    // Made here and never sent: it goes with its queued writes, and the server is not asked.
    auto drop = [this, id]() -> async::Task<void> {
      co_await localDb.area<LocalPurchases>().deletePurchaseCacheRecord("supplier", id);
      co_await localDb.area<LocalSyncQueue>().removePendingSyncItemsForEntity(std::to_string(id), "supplier");
    };
    co_await localDb.writeInScope(scope, drop);
    co_return true;
  }
  requireKey(key);
  if (!co_await isOnline()) throw ApiException(kDeleteNeedsServer);
  if (!alive) throw async::Cancelled();
  std::exception_ptr failure;
  try {
    // Its answer lost, the delete went through when the supplier is gone from the server.
    ApiCall call{.scope = scope};
    co_await sendDeleteReadBack(apiService, pathOf("suppliers", id, "permanent-delete"), RequestBody(), key, std::move(call),
                                pathOf("suppliers", id));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) {
    if (failure) std::rethrow_exception(failure);
    throw async::Cancelled();
  }
  if (failure) rethrowOnlineOnly(failure, kDeleteNeedsServer);
  auto drop = [this, id]() -> async::Task<void> {
    co_await localDb.area<LocalPurchases>().deletePurchaseCacheRecord("supplier", id);
  };
  co_await localDb.writeInScope(scope, drop);
  co_return true;
}

// ---- purchase orders ----

async::Task<json> PurchasesRepository::createPlain(std::string type, const char* resource, json payload, std::string key) {
  payload = objectOr(std::move(payload));
  Create create{.type = std::move(type), .path = std::string(kBase) + resource, .payload = payload, .queued = payload,
                .key = std::move(key)};
  const Written written = co_await postAndCache(std::move(create));
  co_return written.record;
}

async::Task<PurchaseOrder> PurchasesRepository::createPurchaseOrder(json payload, std::string key) {
  const json record = co_await createPlain("purchase_order", "purchase-orders/", std::move(payload), std::move(key));
  co_return PurchaseOrder::fromJson(record);
}

async::Task<PurchaseOrder> PurchasesRepository::updatePurchaseOrder(Id id, json payload, std::string key) {
  payload = objectOr(std::move(payload));
  Change change{.type = "purchase_order", .id = id, .method = "PUT", .path = pathOf("purchase-orders", id), .payload = payload,
                .local = mergePayload(payload), .key = std::move(key)};
  const Written written = co_await sendChange(std::move(change));
  co_return PurchaseOrder::fromJson(written.record);
}

async::Task<std::optional<json>> PurchasesRepository::submitPurchaseOrder(Id id, std::string key) {
  Change change{.type = "purchase_order", .id = id, .method = "POST", .path = pathOf("purchase-orders", id, "submit"),
                .local = setStatus("pending"), .key = std::move(key)};
  co_return co_await postAction(std::move(change));
}

async::Task<std::optional<json>> PurchasesRepository::approvePurchaseOrder(Id id, std::string key) {
  Change change{.type = "purchase_order", .id = id, .method = "POST", .path = pathOf("purchase-orders", id, "approve"),
                .local = setStatus("approved"), .key = std::move(key)};
  co_return co_await postAction(std::move(change), false);
}

async::Task<std::optional<std::string>> PurchasesRepository::sendPurchaseOrder(Id id, std::string key) {
  Change change{.type = "purchase_order", .id = id, .method = "POST", .path = pathOf("purchase-orders", id, "send_order"),
                .local = setStatus("ordered"), .key = std::move(key)};
  const auto answer = co_await postAction(std::move(change));
  if (!answer) co_return std::nullopt;
  const json& warning = jsonMember(*answer, "email_warning");
  if (warning.is_string() && !warning.get_ref<const std::string&>().empty()) co_return warning.get<std::string>();
  co_return std::nullopt;
}

async::Task<std::optional<json>> PurchasesRepository::updatePurchaseOrderStatus(Id id, std::string status, std::string key) {
  Change change{.type = "purchase_order", .id = id, .method = "POST", .path = pathOf("purchase-orders", id, "update_status"),
                .payload = json{{"status", status}}, .local = setStatus(status), .key = std::move(key)};
  if (status == "approved") co_return co_await postAction(std::move(change), false);
  co_return co_await postAction(std::move(change));
}

namespace {

json confirmationBody(const std::optional<std::string>& date, const std::optional<std::string>& notes) {
  json body = json::object();
  if (date && !date->empty()) body["confirmed_delivery_date"] = *date;
  if (notes && !notes->empty()) body["notes"] = *notes;
  return body;
}

json rejectionBody(const std::string& reason) {
  json body = json::object();
  if (!reason.empty()) body["reason"] = reason;
  return body;
}

}  // namespace

async::Task<PurchaseOrder> PurchasesRepository::confirmPurchaseOrder(Id id, std::optional<std::string> confirmedDeliveryDate,
                                                                     std::optional<std::string> notes, std::string key) {
  co_return co_await postOnlineOnly(pathOf("purchase-orders", id, "confirm"), id, confirmationBody(confirmedDeliveryDate, notes),
                                    std::move(key));
}

async::Task<PurchaseOrder> PurchasesRepository::rejectPurchaseOrder(Id id, std::string reason, std::string key) {
  co_return co_await postOnlineOnly(pathOf("purchase-orders", id, "reject"), id, rejectionBody(reason), std::move(key));
}

async::Task<PurchaseOrder> PurchasesRepository::confirmMyPurchaseOrder(Id id, std::optional<std::string> confirmedDeliveryDate,
                                                                       std::optional<std::string> notes, std::string key) {
  co_return co_await postOnlineOnly(pathOf("suppliers/me/purchase_orders", id, "confirm"), id,
                                    confirmationBody(confirmedDeliveryDate, notes), std::move(key));
}

async::Task<PurchaseOrder> PurchasesRepository::rejectMyPurchaseOrder(Id id, std::string reason, std::string key) {
  co_return co_await postOnlineOnly(pathOf("suppliers/me/purchase_orders", id, "reject"), id, rejectionBody(reason), std::move(key));
}

// ---- requests for quotation ----

async::Task<RequestForQuotation> PurchasesRepository::createRequestForQuotation(json payload, std::string key) {
  payload = objectOr(std::move(payload));
  Create create{.type = "request_for_quotation", .path = std::string(kBase) + "rfqs/", .payload = payload, .queued = payload,
                .key = std::move(key),
                .keptRecord = [this](json rfq) -> async::Task<json> { co_return co_await offlineRfqRecord(std::move(rfq)); }};
  const Written written = co_await postAndCache(std::move(create));
  co_return RequestForQuotation::fromJson(written.record);
}

async::Task<PurchasesRepository::RfqSendOutcome> PurchasesRepository::sendRequestForQuotation(Id id, std::string key) {
  Change change{.type = "request_for_quotation", .id = id, .method = "POST",
                .path = pathOf("rfqs", id, "send"), .local = setStatus("sent"), .key = std::move(key)};
  const Written written = co_await sendChange(std::move(change));
  RfqSendOutcome outcome{.emailFailures = {}, .queued = written.queued};
  if (!written.body.is_object()) co_return outcome;
  const json& listed = jsonMember(written.body, "email_failures");
  if (!listed.is_array()) co_return outcome;
  for (const auto& element : listed) outcome.emailFailures.push_back(LocalDbService::toText(element));
  co_return outcome;
}

// ---- payments and supplier invoices ----

async::Task<PurchasePayment> PurchasesRepository::createPurchasePayment(json payload, std::string idempotencyKey) {
  payload = objectOr(std::move(payload));
  // Drawer cash and payments against a receipt need the server to check the balance.
  const bool serverChecks = !jsonMember(payload, "purchase_advance_id").is_null() || !jsonMember(payload, "receipt_id").is_null();
  // A lost answer may hide a recorded payment: the device reads the payments again rather than guess.
  std::function<async::Task<void>()> reread = [this]() -> async::Task<void> {
    json firstPage = json::object();
    firstPage["page"] = 1;
    firstPage["page_size"] = 20;
    co_await refreshEntity("purchase_payment", std::move(firstPage));
  };
  Create create{.type = "purchase_payment", .path = std::string(kBase) + "payments/", .payload = payload, .queued = payload,
                .key = std::move(idempotencyKey), .allowOffline = !serverChecks,
                .whenOutcomeUnknown = std::move(reread), .outcomeUnknown = kPaymentOutcomeUnknown,
                .afterCache = [this](json payment) -> async::Task<void> {
                  co_await localDb.area<LocalPurchases>().applyPurchasePaymentToInvoiceCache(std::move(payment));
                }};
  const Written written = co_await postAndCache(std::move(create));
  // What is owed to the supplier changed (a queued payment says so once it is replayed).
  if (!written.queued) SyncService::instance().notifyDataChanged("purchase_payment");
  co_return PurchasePayment::fromJson(written.record);
}

async::Task<std::optional<json>> PurchasesRepository::updateSupplierInvoiceStatus(Id id, std::string status, std::string key) {
  Change change{.type = "supplier_invoice", .id = id, .method = "POST", .path = pathOf("invoices", id, "update_status"),
                .payload = json{{"status", status}}, .local = setStatus(status), .key = std::move(key)};
  if (status == "approved") co_return co_await postAction(std::move(change), false);
  co_return co_await postAction(std::move(change));
}

// ---- goods receipts (the follow-ups are in purchases_receipts.cpp) ----

async::Task<GoodsReceipt> PurchasesRepository::createGoodsReceipt(json payload, std::string key) {
  payload = objectOr(std::move(payload));
  const async::LifetimeToken alive = lifetime_.token();
  requireKey(key);
  const std::string receiptKey = std::move(key);
  // A receipt this device already holds under the key (kept offline, or answered by the server) is the
  // answer: the stock it added counts once, and a second write could only repeat it.
  if (auto known = co_await localDb.area<LocalPurchases>().goodsReceiptEffect(receiptKey); known && known->receiptId) {
    if (!alive) throw async::Cancelled();
    auto stored = co_await localDb.area<LocalPurchases>().getPurchaseCacheRecord("goods_receipt", *known->receiptId);
    if (!alive) throw async::Cancelled();
    co_return GoodsReceipt::fromJson(stored ? *stored : known->receipt);
  }
  if (!alive) throw async::Cancelled();
  // A correction has the server reverse the receipt it replaces: it is never queued, and a time-out after
  // it was sent may have done both, so the receipts are read again instead of adding the stock here.
  const std::optional<Id> replaces = LocalDbService::toInt(jsonMember(payload, "replaces_receipt"));
  std::function<async::Task<void>()> reread;
  if (replaces) {
    reread = [this, replaced = *replaces]() -> async::Task<void> {
      // From the server before the outcome is told, even when the device holds a copy: the correction may
      // have reversed it.
      co_await refreshDetail("goods_receipt", replaced);
      GoodsReceiptsQuery query{.freshWhenOnline = true};
      co_await getGoodsReceipts(std::move(query));
    };
  }
  Create create{.type = "goods_receipt", .path = std::string(kBase) + "goods-receipts/", .payload = payload, .queued = payload,
                .key = receiptKey, .allowOffline = !replaces, .needsServer = kCorrectionNeedsServer,
                .whenOutcomeUnknown = std::move(reread), .outcomeUnknown = kCorrectionOutcomeUnknown,
                .keptRecord = [this](json receipt) -> async::Task<json> { co_return co_await offlineReceiptRecord(std::move(receipt)); },
                .afterOfflineCache = [this, payload, receiptKey](json receipt) -> async::Task<void> {
                  co_await applyReceiptLocally(std::move(receipt), payload, receiptKey);
                },
                // The save ends with the server's answer: the re-read runs on its own while the receipt
                // is shown, for as long as this repository exists.
                .afterServerCreate = [this, receiptKey](json receipt) -> async::Task<void> {
                  async::spawnFor(lifetime_.token(), followServerReceipt(std::move(receipt), receiptKey),
                                  "re-read after a goods receipt");
                  co_return;
                }};
  const Written written = co_await postAndCache(std::move(create));
  co_return GoodsReceipt::fromJson(written.record);
}
