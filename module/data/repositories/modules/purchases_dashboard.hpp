#pragma once
// The purchases dashboard's snapshot and the signed-in supplier of the supplier portal, both values that
// `PurchasesRepository` computes from the local purchase cache (and, for the supplier, the server).

#include <cstdint>
#include <optional>
#include <vector>

#include "core/utils/json.hpp"
#include "data/repositories/modules/purchases_repository.hpp"

// Every figure and record list of the purchases dashboard at one moment. The lists keep the cache's
// order (newest primary date first, then the higher id); nothing changes them after the build.
struct PurchasesDashboardSnapshot {
  // The dashboard's figures (`getPurchasesDashboard`'s keys).
  nlohmann::ordered_json summary = nlohmann::ordered_json::object();
  std::vector<PurchaseOrder> purchaseOrders;
  std::vector<GoodsReceipt> goodsReceipts;
  std::vector<SupplierInvoice> supplierInvoices;
  std::vector<PurchasePayment> payments;
  // At most ten entries: id, supplier_id, name, supplier_name, total_purchase_value, quality_rating,
  // avg_lead_time_days, on_time_delivery_rate.
  std::vector<nlohmann::json> topSuppliers;
  std::vector<PurchaseOrder> overduePurchaseOrders;
  std::vector<SupplierInvoice> overdueSupplierInvoices;
  // The tenant epoch the snapshot was built under; a screen shows no snapshot of an earlier one.
  std::int64_t epoch = 0;
};

// The signed-in user's supplier, found once per session and business and shared by the portal's reads.
struct CurrentSupplier {
  std::optional<Supplier> supplier = std::nullopt;
  // The server answered that the user belongs to no supplier (204 or 404): nothing is listed for them.
  bool unlinked = false;
};
