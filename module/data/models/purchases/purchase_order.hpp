#pragma once
// A purchase order as the device holds it: the order, its lines, and the receiving policy each line
// carries (whether the goods-receipt form must split a line's accepted quantity into lots). Read from the
// server's answers and from the purchase cache's stored copies; every member has a fixed fallback, and only
// a value that is not a JSON object at all is refused.
//
// A required time the answer did not carry reads as the moment of reading, for display; the record
// remembers that it was absent (`…Sent`), never counts an order without an expected date as overdue, and
// leaves such a time out of `toJson`.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/purchases/purchase_line_fields.hpp"
#include "data/models/purchases/vocabularies.hpp"
#include "data/models/record_fields.hpp"

PurchaseOrderStatus purchaseOrderStatusFromValue(const std::optional<std::string>& value);
PurchaseOrderUrgency purchaseOrderUrgencyFromValue(const std::optional<std::string>& value);
// "PurchaseOrderStatus.partial", "PurchaseOrderUrgency.normal".
std::string toString(PurchaseOrderStatus status);
std::string toString(PurchaseOrderUrgency urgency);

// How the goods of one line are received: standard, or split into lots ("traceable_lot").
struct ReceivingPolicy {
  std::string mode = "standard";
  bool requiresAllocation = false;
  std::string allocationType = "none";
  // The quantity the allocations must add up to.
  std::string quantityBasis = "accepted";
  bool allowsMultipleAllocations = false;
  bool requiresLotNumber = false;
  bool requiresExpiryDate = false;
  bool requiresStorageLocation = false;
  std::string title = "Standard receiving";
  // Captions of the goods-receipt form for the split, the lot number and the storage location.
  std::string allocationLabel = "Batch split";
  std::string lotLabel = "Batch number";
  std::string locationLabel = "Storage location";

  // Never fails. An object with at least one key is read member by member (the legacy inputs are the
  // fallbacks of the allocation and expiry flags and of the title); otherwise a line that only says it
  // needs batch tracking gets the traceable policy, and anything else the standard one.
  static ReceivingPolicy fromJson(const nlohmann::json& value, const std::string& legacyLabel = {},
                                  bool legacyRequiresAllocation = false, bool legacyRequiresExpiryDate = false);
  static ReceivingPolicy standard();

  bool operator==(const ReceivingPolicy&) const = default;
};

// The line's keys as read and, those the editor changes, as written.
#define TAVRIN_PURCHASE_ORDER_ITEM_FIELDS(F, R) \
  TAVRIN_PURCHASE_LINE_PRODUCT_FIELDS(F, R, readWhole, readWhole, pf::read::text, pf::read::optText) \
  /* Counted in the ordered unit (`unitLabel`). */ \
  F(R, double, quantity, 0, "quantity", pf::read::number) \
  F(R, double, unitCost, 0, "unit_cost", pf::read::number) \
  F(R, double, discountPercent, 0, "discount_percent", pf::read::number) \
  F(R, double, discountAmount, 0, "discount_amount", pf::read::number, Put::never) \
  /* Percent. */ \
  F(R, double, taxRate, 0, "tax_rate", pf::read::number) \
  F(R, double, quantityReceived, 0, "quantity_received", pf::read::number, Put::never) \
  F(R, double, quantityBackordered, 0, "quantity_backordered", pf::read::number, Put::never) \
  F(R, double, lineTotal, 0, "line_total", pf::read::number, Put::never) \
  F(R, std::optional<std::string>, notes, {}, "notes", pf::read::optText, Put::ifNotEmpty) \
  /* The supplier's own code. */ \
  F(R, std::optional<std::string>, supplierSku, {}, "supplier_sku", pf::read::optText, Put::ifNotEmpty) \
  F(R, ReceivingPolicy, receivingPolicy, {}) \
  F(R, std::optional<std::int64_t>, unit, {}, "unit", readWhole, Put::ifSet) \
  F(R, std::string, unitLabel, {}, "unit_label", pf::read::text, Put::never) \
  /* Base units in one ordered unit. An answer whose value cannot be read as a number gives 1 (and is */ \
  /* logged): a pack of 0 would make every received quantity 0 base units. */ \
  F(R, double, unitsPerItem, 1)
struct PurchaseOrderItem {
  TAVRIN_PURCHASE_ORDER_ITEM_FIELDS(TAVRIN_RECORD_MEMBER, PurchaseOrderItem)

  // Never fails: anything but an object is the empty line.
  static PurchaseOrderItem fromJson(const nlohmann::json& value);
  // The editable fields.
  nlohmann::json toJson() const;

  // Ordered in a pack: a unit is named and holds other than exactly one base unit.
  bool inPack() const { return !unitLabel.empty() && unitsPerItem != 1.0; }
  // Still to come; never below 0.
  double remainingQuantity() const;
  // The product's name, with the variant's after " - " unless the name already holds it.
  std::string itemName() const;
  std::string toString() const;

  // Id, product, names and SKU, variant, unit, quantities and prices compared, and the receiving policy.
  bool operator==(const PurchaseOrderItem& other) const;
};

#define TAVRIN_PURCHASE_ORDER_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, id, {}, "id", readWhole, Put::ifSet) \
  F(R, std::string, poNumber, {}, "po_number", pf::read::text) \
  F(R, std::int64_t, supplier, 0, "supplier", readWhole) \
  F(R, std::string, supplierName, {}, "supplier_name", pf::read::text) \
  F(R, std::string, supplierCode, {}, "supplier_code", pf::read::text) \
  F(R, Timestamp, orderDate, {}) \
  F(R, Timestamp, expectedDeliveryDate, {}) \
  F(R, std::optional<Timestamp>, actualDeliveryDate, {}, "actual_delivery_date", readTime, Put::ifSet, localDay) \
  /* The delivery date given with the supplier's confirmation. */ \
  F(R, std::optional<Timestamp>, confirmedDeliveryDate, {}, "confirmed_delivery_date", readTime, Put::never) \
  F(R, PurchaseOrderStatus, status, PurchaseOrderStatus::draft, "status", readStatus, Put::always, wireOf(purchaseOrderStatusTable)) \
  /* The server's status word when it is none the client knows (see core/utils/status_word.hpp). */ \
  F(R, std::string, unknownStatus, {}) \
  F(R, PurchaseOrderUrgency, urgency, PurchaseOrderUrgency::normal, "urgency", readUrgency, Put::always, wireOf(purchaseOrderUrgencyTable)) \
  /* The receiving warehouse. */ \
  F(R, std::optional<std::int64_t>, warehouse, {}, "warehouse", readWhole, Put::ifSet) \
  F(R, std::optional<std::string>, warehouseName, {}, "warehouse_name", pf::read::optText, Put::ifSet) \
  F(R, double, subtotal, 0, "subtotal", pf::read::number) \
  F(R, double, shippingCost, 0, "shipping_cost", pf::read::number) \
  F(R, double, taxAmount, 0, "tax_amount", pf::read::number) \
  F(R, double, discountAmount, 0, "discount_amount", pf::read::number) \
  F(R, double, discountPercent, 0, "discount_percent", pf::read::number) \
  F(R, double, totalAmount, 0, "total_amount", pf::read::number) \
  F(R, std::optional<std::string>, supplierReference, {}, "supplier_reference", pf::read::optText, Put::ifSet) \
  F(R, std::optional<std::string>, shippingMethod, {}, "shipping_method", pf::read::optText, Put::ifSet) \
  F(R, std::optional<std::string>, notes, {}, "notes", pf::read::optText, Put::ifSet) \
  F(R, std::optional<std::string>, internalNotes, {}, "internal_notes", pf::read::optText, Put::ifSet) \
  F(R, std::vector<PurchaseOrderItem>, items, {}, "items", readItems, Put::always, recordList) \
  /* A list answer's stand-in for the lines: their names and number. */ \
  F(R, std::vector<std::string>, itemPreview, {}, "item_preview", readNames) \
  F(R, std::optional<std::int64_t>, itemPreviewCount, {}, "item_preview_count", readWhole) \
  F(R, Timestamp, createdAt, {}) \
  F(R, Timestamp, updatedAt, {}) \
  /* The supplier's answer to the order. */ \
  F(R, std::optional<std::string>, confirmedByName, {}, "confirmed_by_name", pf::read::optText, Put::never) \
  F(R, std::optional<Timestamp>, confirmedAt, {}, "confirmed_at", readTime, Put::never) \
  F(R, std::optional<std::string>, confirmationNotes, {}, "confirmation_notes", pf::read::optText, Put::never) \
  F(R, std::optional<std::string>, rejectedByName, {}, "rejected_by_name", pf::read::optText, Put::never) \
  F(R, std::optional<Timestamp>, rejectedAt, {}, "rejected_at", readTime, Put::never) \
  F(R, std::optional<std::string>, rejectionReason, {}, "rejection_reason", pf::read::optText, Put::never) \
  /* Whether each required time is real: an order built on the device carries its own; `fromJson` clears */ \
  /* the flag of a time the answer did not carry (which then reads as the moment of reading). */ \
  F(R, bool, orderDateSent, true) \
  F(R, bool, expectedDeliveryDateSent, true) \
  F(R, bool, createdAtSent, true) \
  F(R, bool, updatedAtSent, true)
struct PurchaseOrder {
  TAVRIN_PURCHASE_ORDER_FIELDS(TAVRIN_RECORD_MEMBER, PurchaseOrder)

  // An object; anything else throws JsonReadError "PurchaseOrder.fromJson: expected a JSON object, got
  // <type>". A line that cannot be read is left out.
  static PurchaseOrder fromJson(const nlohmann::json& value);
  nlohmann::json toJson() const;

  // Not received, cancelled or rejected, and the expected delivery lies before the start of the local day
  // of `now` (an order due today is not overdue yet). An order without an expected date is never overdue.
  bool isOverdue() const;
  bool isOverdueAt(Timestamp now) const;
  // The lines' product names, else the preview.
  std::vector<std::string> previewNames() const;
  std::string toString() const;

  // Id, number, supplier, status, urgency, total, order and expected dates, the number of lines and the
  // preview.
  // The status as a screen shows it: its label, or the server's word for one the client does not know.
  std::string statusLabel() const;
  bool operator==(const PurchaseOrder& other) const;
};
