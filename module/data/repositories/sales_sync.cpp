// Sales documents in the sync service: the first page of sales and the merged invoices of every download,
// and the follow-ups of an accepted queued sale and of an accepted drawer movement.

#include <set>

#include "core/utils/json.hpp"
#include "data/services/answer_records.hpp"
#include "data/services/local_db_service.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/services/sync_followups.hpp"
#include "data/services/sync_pull.hpp"
#include "data/services/sync_registry.hpp"
#include "data/services/sync_service.hpp"

namespace {

using json = nlohmann::json;

constexpr const char* kSalesSyncInvoicesPath = "/api/orders/invoices/";

bool hasText(const json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() && !found->get_ref<const std::string&>().empty();
}

async::Task<void> pullSales(PullPass pass) {
  if (!pass.allows(pull_gates::kOrders)) co_return;
  auto rows = co_await pull::fetchAllRows("/api/orders/orders/", nullptr, 1);
  if (rows.empty() || !pass.isCurrent()) co_return;
  co_await pull::putCacheEntry("orders.bootstrap", pull::pageForm(rows));
  if (!pass.isCurrent()) co_return;
  auto store = [rows = std::move(rows)]() -> async::Task<void> { co_await LocalDbService::instance().area<LocalSalesDocuments>().insertOrderModels(rows); };
  co_await pull::writeBestEffort(pass.isCurrent, store);
}

// The receivables (every page), then the recent invoices of the first page that are not among them.
async::Task<void> pullInvoices(PullPass pass) {
  if (!pass.allows(pull_gates::kInvoices)) co_return;
  json receivablesOnly{{"receivables_only", "true"}};
  auto merged = co_await pull::fetchAllRows(kSalesSyncInvoicesPath, std::move(receivablesOnly));
  const auto recent = co_await pull::fetchAllRows(kSalesSyncInvoicesPath, nullptr, 1);
  std::set<std::string> receivable;
  for (const auto& row : merged) receivable.insert(row.value("id", json()).dump());
  for (const auto& row : recent) {
    if (!receivable.contains(row.value("id", json()).dump())) merged.push_back(row);
  }
  if (merged.empty() || !pass.isCurrent()) co_return;
  co_await pull::putCacheEntry("invoices.bootstrap", pull::pageForm(merged));
  if (!pass.isCurrent()) co_return;
  auto store = [rows = std::move(merged)]() -> async::Task<void> { co_await LocalDbService::instance().area<LocalSalesDocuments>().insertInvoiceModels(rows); };
  co_await pull::writeBestEffort(pass.isCurrent, store);
}

// The recorded checkout (keyed by the row's id, the checkout key) is marked synced, holding the server's
// order when the answer is one; the local sale gives way to the server's.
async::Task<void> orderAccepted(AcceptedWrite write) {
  if (!write.data.is_object()) co_return;
  const json body = replay::answerBody(write);
  std::optional<json> order;
  if (body.is_object()) {
    // An object naming no order of the server's is no answer to the sale: it stays queued under its key.
    requireAnsweredRecordId(body);
    order = body;
  }
  auto& localDb = LocalDbService::instance();
  if (!replay::mayWrite(write)) co_return;
  // The receipt printed the device's number: the server's order keeps it when it brings none of its own.
  if (order && !hasText(*order, "receipt_number")) {
    if (const auto localId = replay::entityIdOf(write)) {
      const auto local = co_await localDb.area<LocalSalesDocuments>().getOrderModel(*localId);
      if (local && hasText(*local, "receipt_number")) (*order)["receipt_number"] = (*local)["receipt_number"];
    }
    if (!replay::mayWrite(write)) co_return;
  }
  if (!order) {
    co_await localDb.area<LocalSalesDocuments>().markOrderSynced(write.rowId);
  } else {
    json checkout{{"id", write.rowId}};
    for (const auto& recorded : co_await localDb.area<LocalSalesDocuments>().getUnsyncedOrders()) {
      if (recorded.value("id", json()) == write.rowId) checkout = recorded;
    }
    checkout["order"] = *order;
    if (!replay::mayWrite(write)) co_return;
    co_await localDb.area<LocalSalesDocuments>().saveOfflineOrder(std::move(checkout), true);
  }
  if (!replay::mayWrite(write)) co_return;
  co_await localDb.area<LocalSalesDocuments>().replaceOfflineOrderWithServer(replay::entityIdOf(write), order);
  SyncService::instance().notifyDataChanged("order");
}

// The server's movement replaces the one kept under the row's id (its client key), in one transaction. An
// answer naming no movement of the server's leaves it queued under its key.
async::Task<void> cashMovementAccepted(AcceptedWrite write) {
  const json body = replay::answerBody(write);
  if (write.rowId.empty()) co_return;
  requireAnsweredRecordId(body);
  if (!replay::mayWrite(write)) co_return;
  co_await LocalDbService::instance().area<LocalSalesDocuments>().reconcileCashMovementSync(write.rowId, body);
}

const PullDatasetRegistration kSalesDataset{{.label = "Sales", .order = 60, .run = pullSales}};
const PullDatasetRegistration kInvoicesDataset{{.label = "Invoices", .order = 70, .run = pullInvoices}};
const ReplayHandlerRegistration kOrderReplay{"order", orderAccepted};
const ReplayHandlerRegistration kCashMovementReplay{"cash_movement", cashMovementAccepted};

}  // namespace
