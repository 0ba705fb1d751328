/*
 * Prepares a sale's receipt for printing again: the store chosen here and the fiscal decision go
 * into terminal_receipts, and a fiscal result comes back marked as a copy. designedPdf then takes
 * that finished receipt, since its fiscal form decides whether the server is asked at all.
 */
#include "screens/orders/order_receipt.hpp"

#include "async/log.hpp"
#include "core/utils/text.hpp"

namespace order_receipt {

// The pointer leads into the caller's own vector, so it holds only while those stores live and
// stay unchanged.
const StoreLocation* defaultReceiptStore(const std::optional<std::vector<StoreLocation>>& stores) {
  if (!stores || stores->empty()) return nullptr;
  for (const auto& store : *stores) {
    if (store.isHeadquarters) return &store;
  }
  return &stores->front();
}

bool isFiscal(const Order& order, bool eisIntegrationEnabled) {
  if (order.hasMraFiscalReference()) return true;
  // Case and outer spaces don't count: " NOT_REQUIRED " reads as "not_required" and, like a blank
  // status, leaves the answer to the business setting.
  const std::string status = lowerText(trimText(order.mraEisStatus));
  if (!status.empty() && status != "not_required") return true;
  return eisIntegrationEnabled;
}

Receipt buildReceipt(const Order& order, const ReceiptSources& sources) {
  const StoreLocation* store = defaultReceiptStore(sources.stores);
  const bool fiscal = isFiscal(order, sources.eisIntegrationEnabled);
  std::optional<std::string> branch;
  if (store != nullptr) branch = terminal_receipts::firstText({store->name});
  Receipt receipt = terminal_receipts::receiptForStore(nlohmann::json(order.toJson()), sources, store, fiscal, std::move(branch),
                                                       std::nullopt);
  // A fiscal receipt printed again from the back office is a copy of the one the customer took: its legal
  // form stays as it is, and the watermark says so.
  if (receipt.isMraEisReceipt()) receipt.watermark = kCopyMark;
  return receipt;
}

async::Task<std::optional<std::string>> designedPdf(DocumentsRepository& documents, Order order, Receipt receipt, bool online) {
  if (receipt.isMraEisReceipt() && receipt.showTaxBreakdown) co_return std::nullopt;
  if (order.id <= 0 || !online) co_return std::nullopt;
  for (const char* type : kTemplateTypes) {
    std::optional<std::string> pdf;
    try {
      pdf = co_await documents.fetchPdf(type, order.id);
    } catch (const std::exception& error) {
      // Swallowing the error here lets the loop go on to the next template type.
      async::logDebug("No designed {} PDF for order {}: {}", type, order.id, error.what());
    }
    if (pdf) co_return pdf;
  }
  co_return std::nullopt;
}

}  // namespace order_receipt
