#pragma once
// The three tabs of a purchase order's page: the order itself (information, the supplier's answer, the
// lines with what was received, shipping, money and notes), its goods receipts and its supplier invoices,
// each receipt and invoice leading to its own page; and the life-cycle actions an order's status offers.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/models/purchases/goods_receipt.hpp"
#include "data/models/purchases/purchase_order.hpp"
#include "data/models/purchases/supplier_invoice.hpp"
#include "state/async_value.hpp"
#include "ui/ui.hpp"

// The colour of a status (grey draft, orange pending, blue approved, indigo ordered, teal confirmed, amber
// partial, green received, red cancelled and rejected), and a small tinted label.
ui::Color purchaseOrderStatusColor(PurchaseOrderStatus status);
// Grey normal, orange urgent, red critical.
ui::Color purchaseOrderUrgencyColor(PurchaseOrderUrgency urgency);
ui::Node purchaseBadge(const std::string& text, ui::Color tone);
// Grey draft, blue received, orange partial, purple quality check, green completed, red rejected and reversed.
ui::Color goodsReceiptStatusColor(GoodsReceiptStatus status);
// A receipt's number and status badge; one recorded on this device and not yet sent (a negative id) has no
// number of its own yet and shows "WAITING TO SYNC" in amber.
std::string goodsReceiptNumberText(const GoodsReceipt& receipt);
ui::Node goodsReceiptStatusBadge(const GoodsReceipt& receipt);
// Orange pending, blue matched, amber partial, green paid, red disputed and overdue.
ui::Color supplierInvoiceStatusColor(SupplierInvoiceStatus status);

// The actions of a status, in their order: "submit", "approve", "send", "confirm", "reject", "receive".
std::vector<std::string> purchaseOrderActionsFor(PurchaseOrderStatus status);

// The line's figures: net = quantity × cost less its discount; tax on the net at its rate.
struct PurchaseLineMoney {
  double net = 0;
  double tax = 0;
};
PurchaseLineMoney purchaseLineMoney(const PurchaseOrderItem& item);
// "5 Carton" for a line in a pack, "5" otherwise.
std::string purchaseLineQuantity(const PurchaseOrderItem& item, double quantity);
// Ordered more than 0 and received all of it.
bool purchaseLineComplete(const PurchaseOrderItem& item);

ui::Node purchaseOrderDetailsTab(ui::BuildContext& context, const PurchaseOrder& order);
ui::Node purchaseOrderReceiptsTab(ui::BuildContext& context, const state::AsyncValue<std::vector<GoodsReceipt>>& receipts,
                                  std::function<void(std::int64_t)> onOpen);
// `canRecord`: something of the order was received; `mayRecord`: the user may record a supplier invoice.
ui::Node purchaseOrderInvoicesTab(ui::BuildContext& context, const state::AsyncValue<std::vector<SupplierInvoice>>& invoices,
                                  bool canRecord, bool mayRecord, std::function<void(std::int64_t)> onOpen,
                                  std::function<void()> onRecord);
