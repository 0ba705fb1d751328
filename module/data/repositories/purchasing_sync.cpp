// Purchasing in the sync service: the nine purchasing record types of every download (suppliers and
// supplier products whole, the others their first page), and the follow-up of an accepted purchasing write,
// which stores the server's record, applies an accepted goods receipt or supplier payment to the local
// copies, and gives a record made offline its server id.

#include <array>
#include <string_view>

#include "core/utils/json.hpp"
#include "core/utils/text.hpp"
#include "data/services/answer_records.hpp"
#include "data/services/api_service.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/purchases/local_purchases.hpp"
#include "data/repositories/modules/purchases_repository.hpp"
#include "data/services/sync_followups.hpp"
#include "data/services/sync_pull.hpp"
#include "data/services/sync_registry.hpp"
#include "data/services/sync_service.hpp"

namespace {

using json = nlohmann::json;

struct PurchaseType {
  const char* type;
  const char* path;
  int maxPages;
  // The label of the type's download problems: "Purchasing (" + the type with spaces for "_" + ")".
  const char* label;
};

constexpr std::array<PurchaseType, 9> kPurchaseTypes{{
    {"supplier", "/api/purchases/suppliers/", pull::kMaxPages, "Purchasing (supplier)"},
    {"supplier_product", "/api/purchases/supplier-products/", pull::kMaxPages, "Purchasing (supplier product)"},
    {"purchase_requisition", "/api/purchases/requisitions/", 1, "Purchasing (purchase requisition)"},
    {"request_for_quotation", "/api/purchases/rfqs/", 1, "Purchasing (request for quotation)"},
    {"supplier_quotation", "/api/purchases/quotations/", 1, "Purchasing (supplier quotation)"},
    {"purchase_order", "/api/purchases/purchase-orders/", 1, "Purchasing (purchase order)"},
    {"goods_receipt", "/api/purchases/goods-receipts/", 1, "Purchasing (goods receipt)"},
    {"supplier_invoice", "/api/purchases/invoices/", 1, "Purchasing (supplier invoice)"},
    {"purchase_payment", "/api/purchases/payments/", 1, "Purchasing (purchase payment)"},
}};

const PurchaseType* purchaseType(std::string_view type) {
  for (const auto& entry : kPurchaseTypes) {
    if (entry.type == type) return &entry;
  }
  return nullptr;
}

async::Task<void> storePurchaseRows(std::function<bool()> isCurrent, std::string type, std::vector<json> rows) {
  if (rows.empty()) co_return;
  auto store = [type = std::move(type), rows = std::move(rows)]() -> async::Task<void> {
    co_await LocalDbService::instance().area<LocalPurchases>().insertPurchaseCacheRecords(type, rows);
  };
  co_await pull::writeBestEffort(std::move(isCurrent), store);
}

async::Task<void> pullPurchaseType(const PurchaseType& entry, PullPass pass) {
  if (!pass.allows(pull_gates::kPurchasing)) co_return;
  const std::uint64_t mark = PurchasesRepository::writeMark();
  auto rows = co_await pull::fetchAllRows(entry.path, nullptr, entry.maxPages);
  if (rows.empty() || !pass.isCurrent()) co_return;
  co_await pull::putCacheEntry(std::string("purchases.") + entry.type + ".bootstrap", json(rows));
  // Records changed on the device and not yet sent keep their local copy.
  auto kept = pull::withoutIds(std::move(rows), co_await pull::unsyncedIds(pull::UnsyncedTable::purchases, entry.type));
  if (!pass.isCurrent() || kept.empty()) co_return;
  // Normalised as every server row is, rows without an id passed over, and records whose change is still
  // queued (a receipt's order among them) keeping the device's copy.
  auto store = [type = std::string(entry.type), rows = std::move(kept), mark]() -> async::Task<void> {
    co_await PurchasesRepository::storeServerRows(type, rows, mark);
  };
  co_await pull::writeBestEffort(pass.isCurrent, store);
}

// One record's detail from the server; an empty object on any failure.
async::Task<json> fetchPurchaseDetail(std::string type, std::int64_t id) {
  const PurchaseType* entry = purchaseType(type);
  if (!entry) co_return json::object();
  try {
    ApiCall call;
    call.options.acceptStatus = [](int status) { return status != 401; };
    const ApiResponse answer = co_await ApiService::instance().get(entry->path + std::to_string(id) + "/", std::move(call));
    if (answer.status < 200 || answer.status >= 300) co_return json::object();
    co_return PurchasesRepository::recordObject(pull::plainJson(answer.data), type);
  } catch (...) {
    co_return json::object();
  }
}

// The cached purchase order or supplier invoice a receipt or payment changed, as the server now has it.
async::Task<void> refreshAffectedRecord(const AcceptedWrite& write, std::string type, json record,
                                        std::vector<std::string> keys) {
  for (const auto& key : keys) {
    const json value = record.contains(key) ? record[key] : json();
    auto id = value.is_object() ? pull::readInteger(value.value("id", json())) : pull::readInteger(value);
    if (!id || *id <= 0) continue;
    json fetched = co_await fetchPurchaseDetail(type, *id);
    if (!fetched.empty()) {
      fetched["id"] = *id;
      std::vector<json> rows{std::move(fetched)};
      co_await storePurchaseRows(write.isCurrent, type, std::move(rows));
    }
    co_return;
  }
}

async::Task<void> purchaseAccepted(AcceptedWrite write) {
  const std::string type = write.entityType;
  const auto temporary = replay::entityIdOf(write);
  auto& localDb = LocalDbService::instance();
  if (replay::upperMethod(write.method) == "DELETE") {
    if (temporary && replay::mayWrite(write)) co_await localDb.area<LocalPurchases>().deletePurchaseCacheRecord(type, *temporary);
    co_return;
  }
  const json body = replay::answerBody(write);
  json record = PurchasesRepository::recordObject(body, type);
  std::optional<std::int64_t> serverId = replay::serverEntityId(body);
  if (!serverId) serverId = pull::readInteger(record.value("id", json()));
  if (temporary && *temporary < 0) {
    // A record made on the device takes the server's id from the answer: a create answered with none
    // stays queued under its key.
    json named = record.is_object() ? record : json::object();
    if (serverId) named["id"] = *serverId;
    serverId = requireAnsweredRecordId(named);
  }
  // An answer that does not carry the record (an action's "detail") is none: a record the server knows is
  // read again, and only a create falls back to what was sent, so a cached record is never replaced by
  // the few keys of a change.
  if (pull::readInteger(record.value("id", json())).value_or(0) <= 0) record = json::object();
  const bool known = temporary && *temporary >= 1;
  if (record.empty() && known) record = co_await fetchPurchaseDetail(type, *temporary);
  if (record.empty() && !known && write.data.is_object()) {
    record = write.data;
    if (serverId && *serverId >= 1) {
      record["id"] = *serverId;
    } else if (temporary) {
      record["id"] = *temporary;
    }
  }
  if (record.empty()) {
    SyncService::instance().notifyDataChanged(type);
    co_return;
  }
  if (!serverId) serverId = pull::readInteger(record.value("id", json()));
  if (serverId && *serverId > 0) record["id"] = *serverId;
  // An answer may carry only what the write changed (the id and the new status): it changes those keys of
  // the cached record (under its server id, or still under its temporary one) and leaves the rest.
  std::optional<json> cached;
  if (serverId && *serverId > 0) cached = co_await localDb.area<LocalPurchases>().getPurchaseCacheRecord(type, *serverId);
  if (!cached && temporary && (!serverId || *temporary != *serverId)) {
    cached = co_await localDb.area<LocalPurchases>().getPurchaseCacheRecord(type, *temporary);
  }
  if (cached && cached->is_object()) {
    const json id = record.value("id", json());
    cached->update(record);
    record = std::move(*cached);
    if (!id.is_null()) record["id"] = id;
  }
  if (!replay::mayWrite(write)) co_return;
  std::vector<json> stored{record};
  co_await storePurchaseRows(write.isCurrent, type, std::move(stored));

  const bool madeOffline = temporary && *temporary < 0;
  if (type == "goods_receipt") {
    // The server holds it now and its figures count it: whether or not this device applied it when it was
    // queued (its answer lost), its products, stock lines and order are read back instead of adding it.
    if (!replay::mayWrite(write)) co_return;
    PurchasesRepository purchases;
    co_await purchases.followServerReceipt(record, write.rowId);
  } else if (type == "purchase_payment") {
    if (madeOffline) {
      // Its effect was applied locally when it was queued: the server's copy of the invoice is read
      // instead of applying it a second time.
      std::vector<std::string> keys{"invoice", "invoice_id"};
      co_await refreshAffectedRecord(write, "supplier_invoice", record, std::move(keys));
    } else {
      if (!replay::mayWrite(write)) co_return;
      co_await localDb.area<LocalPurchases>().applyPurchasePaymentToInvoiceCache(record);
    }
  }
  if (madeOffline && serverId && *serverId > 0) {
    if (!replay::mayWrite(write)) co_return;
    co_await replay::rewriteTemporaryId(*temporary, *serverId);
    co_await localDb.area<LocalPurchases>().replacePurchaseCacheReferences(*serverId, std::to_string(*temporary));
    co_await localDb.area<LocalPurchases>().deletePurchaseCacheRecord(type, *temporary);
  }
  SyncService::instance().notifyDataChanged(type);
}

template <std::size_t I>
async::Task<void> pullType(PullPass pass) {
  co_await pullPurchaseType(kPurchaseTypes[I], std::move(pass));
}

template <std::size_t I>
PullDataset datasetOf() {
  return {.label = kPurchaseTypes[I].label, .order = 90 + static_cast<int>(I), .run = pullType<I>};
}

const PullDatasetRegistration kSuppliers{datasetOf<0>()};
const PullDatasetRegistration kSupplierProducts{datasetOf<1>()};
const PullDatasetRegistration kRequisitions{datasetOf<2>()};
const PullDatasetRegistration kQuotationRequests{datasetOf<3>()};
const PullDatasetRegistration kQuotations{datasetOf<4>()};
const PullDatasetRegistration kPurchaseOrders{datasetOf<5>()};
const PullDatasetRegistration kGoodsReceipts{datasetOf<6>()};
const PullDatasetRegistration kSupplierInvoices{datasetOf<7>()};
const PullDatasetRegistration kPurchasePayments{datasetOf<8>()};

// Receipts the server recorded whose stock could not be read back when they were saved: read again on
// every download until it lands.
async::Task<void> pullWaitingReceiptStock(PullPass pass) {
  if (!pass.allows(pull_gates::kPurchasing) || !pass.isCurrent()) co_return;
  PurchasesRepository purchases;
  co_await purchases.retryWaitingReceiptReads();
}

const PullDatasetRegistration kWaitingReceiptStock{{.label = "Goods receipt stock", .order = 99, .run = pullWaitingReceiptStock}};

// Every purchasing record a replay sends is accepted the same way.
const ReplayHandlerRegistration kPurchaseReplays[]{
    {"supplier", purchaseAccepted},
    {"supplier_product", purchaseAccepted},
    {"purchase_requisition", purchaseAccepted},
    {"request_for_quotation", purchaseAccepted},
    {"supplier_quotation", purchaseAccepted},
    {"purchase_order", purchaseAccepted},
    {"goods_receipt", purchaseAccepted},
    {"supplier_invoice", purchaseAccepted},
    {"purchase_payment", purchaseAccepted},
};

}  // namespace
