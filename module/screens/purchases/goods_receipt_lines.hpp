#pragma once
// The lines of the goods receipt form and the rules around them: a line being received (against an order
// line or straight from a supplier), its batch splits and the storage locations they may name, the checks
// before saving, the request body, the cost comparison with the supplier's earlier deliveries, and the
// draft the form keeps on the device (its document, its tolerant readers and its storage key).
//
// Lines and splits are values: every edit makes a changed copy.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/purchases/goods_receipt.hpp"
#include "data/models/purchases/purchase_order.hpp"
#include "data/models/purchases/supplier_product.hpp"
#include "data/models/record_fields.hpp"

enum class ReceiptMode { purchaseOrder, direct };

// The receiving policy of a line that came without one.
ReceivingPolicy standardReceivingPolicy();
ReceivingPolicy traceableReceivingPolicy();

struct BatchAllocation {
  std::string batchNumber = {};
  double quantity = 0;
  std::optional<Date> manufactureDate = std::nullopt;
  std::optional<Date> expiryDate = std::nullopt;
  // None: the warehouse only.
  std::optional<std::int64_t> stockLocationId = std::nullopt;

  nlohmann::ordered_json toDraftJson() const;
  static BatchAllocation fromDraftJson(const nlohmann::json& json);
  bool operator==(const BatchAllocation&) const = default;
};

struct StockLocationOption {
  std::int64_t id = 0;
  std::string name;
  std::string code;
  std::string locationType;
  std::string path;

  static StockLocationOption fromJson(const nlohmann::json& json);
  std::string label() const;
  std::string searchText() const;
};
// The options of a warehouse's location maps: those with an id above 0, in the order given.
std::vector<StockLocationOption> stockLocationOptionsOf(const std::vector<nlohmann::json>& maps);

#define TAVRIN_RECEIPT_LINE_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, poItemId, {}, "po_item_id", onValue(&draftInt)) \
  F(R, std::int64_t, productId, 0, "product_id", onValue(&draftInt)) \
  F(R, std::string, productName, {}, "product_name", onValue(&draftText)) \
  F(R, std::string, productSku, {}, "product_sku", onValue(&draftText)) \
  F(R, std::optional<std::int64_t>, variantId, {}, "variant_id", onValue(&draftInt)) \
  F(R, std::optional<std::string>, variantName, {}, "variant_name", onValue(&draftNullableText)) \
  F(R, double, orderedQuantity, 0, "ordered_quantity", onValue(&draftNumber)) \
  F(R, double, previouslyReceived, 0, "previously_received", onValue(&draftNumber)) \
  F(R, double, remainingQuantity, 0, "remaining_quantity", onValue(&draftNumber)) \
  F(R, double, quantityReceived, 0, "quantity_received", onValue(&draftNumber)) \
  F(R, double, quantityDamaged, 0, "quantity_damaged", onValue(&draftNumber)) \
  F(R, double, quantityRejected, 0, "quantity_rejected", onValue(&draftNumber)) \
  F(R, std::string, rejectReason, {}, "reject_reason", onValue(&draftText)) \
  F(R, double, unitCost, 0, "unit_cost", onValue(&draftNumber)) \
  F(R, std::optional<double>, sellingPrice, {}, "selling_price", onValue(&draftNullableDouble)) \
  F(R, std::optional<double>, wholesalePrice, {}, "wholesale_price", onValue(&draftNullableDouble)) \
  F(R, bool, applyPriceUpdate, false, "apply_price_update", onValue(&draftBool)) \
  F(R, std::string, batchNumber, {}, "batch_number", onValue(&draftText)) \
  F(R, std::optional<Date>, manufactureDate, {}, "manufacture_date", onValue(&draftDate), Put::always, &draftDay) \
  F(R, std::optional<Date>, expiryDate, {}, "expiry_date", onValue(&draftDate), Put::always, &draftDay) \
  F(R, ReceivingPolicy, receivingPolicy, standardReceivingPolicy(), "receiving_policy", onValue(&draftPolicy), Put::always, &policyDraftJson) \
  F(R, std::vector<BatchAllocation>, batchAllocations, {}, "batch_allocations", onValue(&draftAllocations), Put::always, &allocationsDraftJson)
struct ReceiptLine {
  TAVRIN_RECEIPT_LINE_FIELDS(TAVRIN_RECORD_MEMBER, ReceiptLine)

  // Not clamped: negative while damaged and rejected exceed what arrived.
  double acceptedQuantity() const { return quantityReceived - quantityDamaged - quantityRejected; }
  double shortQuantity() const;
  bool fromOrder() const { return poItemId.has_value(); }

  // The splits after the accepted quantity changed: a single split follows it (never below 0); two or
  // more, and lines without splits, stay as they are.
  std::vector<BatchAllocation> syncSingleAllocation(double accepted) const;
  ReceiptLine withoutAllocationLocations() const;
  // Each sets a quantity and keeps a single split in step.
  ReceiptLine withReceived(double value) const;
  ReceiptLine withDamaged(double value) const;
  // Rejecting nothing clears the reason.
  ReceiptLine withRejected(double value) const;
  // The split to add: what is left of the accepted quantity (0 to accepted).
  BatchAllocation nextAllocation() const;
  // Accepted less every split (not clamped).
  double allocationRemaining() const;
  bool balanced() const;

  nlohmann::ordered_json toDraftJson() const;
  static ReceiptLine fromDraftJson(const nlohmann::json& json);
  bool operator==(const ReceiptLine&) const = default;
};

// Reject reasons in the order offered: code and label.
struct RejectReason {
  const char* code;
  const char* label;
};
const std::vector<RejectReason>& receiptRejectReasons();

// The open lines of an order (remaining above 0), received in full. An order line that needs splits gets
// one split of its remaining quantity, without dates: a required expiry date is left for the user.
std::vector<ReceiptLine> receiptLinesFromOrder(const PurchaseOrder& order);
// The lines of a receipt being corrected, matched to the order's lines by product and variant.
std::vector<ReceiptLine> receiptLinesForCorrection(const GoodsReceipt& receipt, const std::optional<PurchaseOrder>& order);
// Restored lines against the order as it reads now: a line whose order line is gone becomes a direct line;
// ordered, previously received and remaining come from the order. On a line received since the lines were
// read, what is received never exceeds what is still expected; on a line as it was, an over-receipt stays.
std::vector<ReceiptLine> clampToOrder(std::vector<ReceiptLine> lines, const PurchaseOrder& order);

// The order line a line receives, or none.
const PurchaseOrderItem* orderLineOf(const ReceiptLine& line, const std::optional<PurchaseOrder>& order);
// Base units in one received unit, and its name ("unit" outside a pack).
double receiptUnitsPer(const ReceiptLine& line, const std::optional<PurchaseOrder>& order);
std::string receiptUnitName(const ReceiptLine& line, const std::optional<PurchaseOrder>& order);

// ---- checks and the request ----

struct ReceiptHeader {
  ReceiptMode mode = ReceiptMode::purchaseOrder;
  std::optional<std::int64_t> purchaseOrderId = std::nullopt;
  std::optional<std::int64_t> supplierId = std::nullopt;
  std::optional<std::int64_t> warehouseId = std::nullopt;
  std::string deliveryNoteNumber = {};
  std::string billOfLading = {};
  std::string carrierName = {};
  std::string trackingNumber = {};
  std::string notes = {};
};

// The first message that stops the save, or none: the header's choices, then every line.
std::optional<std::string> validateReceipt(const ReceiptHeader& header, const std::vector<ReceiptLine>& lines);
// The batch checks alone (lines accepting nothing are skipped).
std::optional<std::string> validateBatchAllocations(const std::vector<ReceiptLine>& lines);
nlohmann::json receiptLineBody(const ReceiptLine& line);
nlohmann::json receiptBody(const ReceiptHeader& header, const std::vector<ReceiptLine>& lines);

struct ReceiptTotals {
  double received = 0;
  double damaged = 0;
  double rejected = 0;
  double accepted = 0;
};
ReceiptTotals receiptTotals(const std::vector<ReceiptLine>& lines);

// ---- the direct line dialog ----

// The warehouse's product list as it is gathered page by page: each product id kept once, in its first
// place, with the record seen last; products without an id dropped. Merging in place keeps 80 pages of
// 50 linear (a merge into a copy of the list gathered so far copies it for every page).
class ProductCacheBuilder {
 public:
  // The number of products added (not replaced).
  std::size_t add(const std::vector<Product>& page);
  std::size_t size() const { return products_.size(); }
  std::vector<Product> take() { return std::move(products_); }

 private:
  std::vector<Product> products_;
  std::unordered_map<std::int64_t, std::size_t> at_;
};

// Products with an id, by name compared in lower case.
std::vector<Product> sortProductsByName(std::vector<Product> products);

// What the dialog's fields hold.
struct DirectLineEntry {
  std::string received = "1";
  std::string damaged = "0";
  std::string rejected = "0";
  std::string rejectReason = {};
  std::string unitCost = {};
  std::string sellingPrice = {};
  std::string wholesalePrice = {};
  std::string batchNumber = {};
  std::optional<Date> manufactureDate = std::nullopt;
  std::optional<Date> expiryDate = std::nullopt;
  bool updateCataloguePrice = true;
  bool multipleBatches = false;
};

// The message of each field that does not pass, by field ("received", "damaged", "rejected", "reason",
// "cost", "selling", "wholesale"); empty when all pass.
std::vector<std::pair<std::string, std::string>> directLineFieldErrors(const DirectLineEntry& entry);
// The line to add, or the message that keeps the dialog open (the field checks passed).
struct DirectLineResult {
  std::optional<ReceiptLine> line;
  std::string message;
};
DirectLineResult directReceiptLine(const Product& product, const DirectLineEntry& entry);

// ---- costs ----

// The supplier (or "null") and the distinct product ids, ascending: "4:3,12".
std::string lastCostsKey(std::optional<std::int64_t> supplierId, const std::vector<ReceiptLine>& lines);

struct ReceiptCostComparison {
  std::string costText;
  std::string lastText;
  // Empty: no badge.
  std::string badge;
  // -1 less, 0 same, 1 more.
  int direction = 0;
};
ReceiptCostComparison compareReceiptCost(double unitCost, double unitsPer, const std::string& unitName,
                                         const std::optional<SupplierCostPoint>& last);

// ---- dates ----

// "Jan 05, 2026".
std::string formatReceiptDate(Date date);
// "5 Jan 2026".
std::string formatCostDate(Timestamp instant);

// ---- the draft ----

std::optional<std::int64_t> draftInt(const nlohmann::json& value);
std::string draftText(const nlohmann::json& value);
std::optional<std::string> draftNullableText(const nlohmann::json& value);
std::optional<double> draftNullableDouble(const nlohmann::json& value);
bool draftBool(const nlohmann::json& value);
std::optional<Date> draftDate(const nlohmann::json& value);
double draftNumber(const nlohmann::json& value);

// "purchases.goods_receipt.form_draft.v1." + schema (or "public") + "." + "po_<id>" or "new".
std::string receiptDraftKey(const std::optional<std::string>& schema, std::optional<std::int64_t> routeOrderId);

struct ReceiptDraft {
  ReceiptHeader header;
  std::vector<ReceiptLine> lines;
  std::optional<Timestamp> updatedAt;
  // The idempotency key of a save that was sent ("idempotency_key"): a save of the restored draft repeats
  // it, so the server answers with the receipt it may already hold.
  std::optional<std::string> sentKey;
};
bool receiptDraftHasContent(const ReceiptHeader& header, const std::vector<ReceiptLine>& lines);
std::string encodeReceiptDraft(const ReceiptHeader& header, const std::vector<ReceiptLine>& lines, Timestamp now,
                               const std::optional<std::string>& sentKey = std::nullopt);
// None for text that is no JSON object, and for a draft without lines, order, supplier or texts
// (`worthRestoring` tells the two apart).
struct DecodedReceiptDraft {
  bool valid = false;
  bool worthRestoring = false;
  ReceiptDraft draft;
};
DecodedReceiptDraft decodeReceiptDraft(const std::string& text);
