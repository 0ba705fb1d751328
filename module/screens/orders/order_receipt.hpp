#pragma once
// A completed sale's receipt reprinted or previewed from the back office: the business texts of the
// headquarters store (else the first store), the business's receipt design, fiscal when the sale or the
// business is, and the PDF the server renders from the business's designed template when it has one.

#include <optional>
#include <string>
#include <vector>

#include "async/task.hpp"
#include "data/models/pos/order.hpp"
#include "data/models/receipts/receipt.hpp"
#include "data/models/tenant/store_location.hpp"
#include "data/repositories/documents_repository.hpp"
#include "screens/pos/terminal_receipts.hpp"

namespace order_receipt {

// What a reprinted fiscal receipt carries as its watermark.
inline constexpr const char* kCopyMark = "COPY";
// The template types asked for the designed PDF, in order.
inline constexpr const char* kTemplateTypes[] = {"receipt", "sales_receipt", "pos_receipt"};

// The first store marked headquarters, else the first; none without stores.
const StoreLocation* defaultReceiptStore(const std::optional<std::vector<StoreLocation>>& stores);
// The sale has a fiscal reference or a fiscal status that is required, or else the business sends to EIS.
bool isFiscal(const Order& order, bool eisIntegrationEnabled);
// The receipt of the sale; the order's own cashier is named.
Receipt buildReceipt(const Order& order, const ReceiptSources& sources);
// The server's designed PDF: none for a fiscal receipt, an order not on the server or offline; else the
// first of the template types that answers (a failed one moves on silently).
async::Task<std::optional<std::string>> designedPdf(DocumentsRepository& documents, Order order, Receipt receipt, bool online);

}  // namespace order_receipt
