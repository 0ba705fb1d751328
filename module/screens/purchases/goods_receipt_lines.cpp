/*
 * Turns purchase orders, existing receipts and the add-product dialog into receipt lines, checks
 * them, and writes them out as the request body or as a draft kept on the device. Lines come from
 * an order, from a receipt being corrected or from typed entries, and edits go through methods
 * that return changed copies with a lone batch split kept in step. Before a save, validateReceipt
 * checks the header, then each line, then the splits, and returns the first problem as text;
 * receiptBody does no checking of its own. Request and draft share one field table for the header,
 * so a key changed there changes both. The draft readers near the end accept numbers held as text
 * and turn unreadable values into empty or zero ones instead of throwing.
 */
#include "screens/purchases/goods_receipt_lines.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "core/utils/business_locale.hpp"
#include "data/models/json_field_table.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/model_fields.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "data/services/local_time.hpp"

namespace {

using json = nlohmann::json;
using ordered = nlohmann::ordered_json;

constexpr double kBalanceTolerance = 0.001;

const json& member(const json& object, const char* key) { return jsonMember(object, key); }

// An absent id is written as an explicit null, so the draft keeps the key either way; draftInt
// reads null back as no value.
json optionalId(const std::optional<std::int64_t>& value) { return value ? json(*value) : json(nullptr); }
// The warehouse and the delivery papers of a receipt, under the keys the server's body and the draft share:
// written into both, read back from the draft.
const auto kReceiptHeaderFields = std::tuple{
    jsonField("warehouse_id", &ReceiptHeader::warehouseId, onValue(&draftInt)),
    jsonField("delivery_note_number", &ReceiptHeader::deliveryNoteNumber, onValue(&draftText)),
    jsonField("bill_of_lading", &ReceiptHeader::billOfLading, onValue(&draftText)),
    jsonField("carrier_name", &ReceiptHeader::carrierName, onValue(&draftText)),
    jsonField("tracking_number", &ReceiptHeader::trackingNumber, onValue(&draftText)),
    jsonField("notes", &ReceiptHeader::notes, onValue(&draftText)),
};

// A template because the request body is a plain json object with sorted keys, while the draft is
// an ordered one that keeps the order in which keys are written.
template <typename Json>
void putReceiptHeaderFields(Json& out, const ReceiptHeader& header) {
  writeFieldsInto(out, header, kReceiptHeaderFields);
}

// draftPolicy reads a stored policy through ReceivingPolicy::fromJson, so a key renamed here has
// to be one that reader knows.
ordered policyDraftJson(const ReceivingPolicy& policy) {
  ordered out;
  out["mode"] = policy.mode;
  out["requires_allocation"] = policy.requiresAllocation;
  out["allocation_type"] = policy.allocationType;
  out["quantity_basis"] = policy.quantityBasis;
  out["allows_multiple_allocations"] = policy.allowsMultipleAllocations;
  out["requires_lot_number"] = policy.requiresLotNumber;
  out["requires_expiry_date"] = policy.requiresExpiryDate;
  out["requires_storage_location"] = policy.requiresStorageLocation;
  out["title"] = policy.title;
  out["allocation_label"] = policy.allocationLabel;
  out["lot_label"] = policy.lotLabel;
  out["location_label"] = policy.locationLabel;
  return out;
}

// Two absent variants count as the same one; an absent variant does not match a present one, so a
// plain product is not paired with one of its variants.
bool sameVariant(std::optional<std::int64_t> a, std::optional<std::int64_t> b) { return a == b; }

std::string trimmed(const std::string& text) { return trimText(text); }

bool hasText(const std::string& text) { return !trimmed(text).empty(); }

}  // namespace

ReceivingPolicy standardReceivingPolicy() { return ReceivingPolicy::standard(); }

// The policy of a direct line entered with several batches. Its splits have to add up to the
// accepted quantity, and each needs a batch number, but expiry date and storage location stay
// optional.
ReceivingPolicy traceableReceivingPolicy() {
  ReceivingPolicy policy;
  policy.mode = "traceable_lot";
  policy.requiresAllocation = true;
  policy.allocationType = "lot";
  policy.quantityBasis = "accepted";
  policy.allowsMultipleAllocations = true;
  policy.requiresLotNumber = true;
  policy.requiresExpiryDate = false;
  policy.requiresStorageLocation = false;
  policy.title = "Batch splits";
  policy.allocationLabel = "Batch split";
  policy.lotLabel = "Batch number";
  policy.locationLabel = "Storage location";
  return policy;
}

// ---- splits and locations ----

namespace {

// A day as the draft writes it: local midnight of the day, without a zone.
std::string draftDay(const Date& date) { return formatIsoDate(date) + "T00:00:00.000"; }

// A split's keys in its draft's order, read and written by the one list.
const auto kAllocationDraftFields = std::tuple{
    jsonField("batch_number", &BatchAllocation::batchNumber, onValue(&draftText)),
    jsonField("quantity", &BatchAllocation::quantity, onValue(&draftNumber)),
    jsonField("manufacture_date", &BatchAllocation::manufactureDate, onValue(&draftDate), Put::always, &draftDay),
    jsonField("expiry_date", &BatchAllocation::expiryDate, onValue(&draftDate), Put::always, &draftDay),
    jsonField("stock_location_id", &BatchAllocation::stockLocationId, onValue(&draftInt)),
};

}  // namespace

ordered BatchAllocation::toDraftJson() const { return writeFields(*this, kAllocationDraftFields); }

BatchAllocation BatchAllocation::fromDraftJson(const json& value) { return readFields<BatchAllocation>(value, kAllocationDraftFields); }

StockLocationOption StockLocationOption::fromJson(const json& value) {
  StockLocationOption option;
  const json& id = member(value, "id");
  if (id.is_number_integer()) {
    option.id = id.get<std::int64_t>();
  } else if (id.is_number()) {
    // A fractional number is cut towards zero, so 12.0 reads as 12.
    option.id = static_cast<std::int64_t>(id.get<double>());
  } else if (id.is_string()) {
    // A text such as "12" is read as a number. Unreadable text becomes 0, which
    // stockLocationOptionsOf later drops.
    option.id = draftInt(id).value_or(0);
  }
  // Null is turned into empty text here, before draftText would render it as text of its own.
  auto text = [&value](const char* key) {
    const json& found = member(value, key);
    return found.is_null() ? std::string() : draftText(found);
  };
  option.name = text("name");
  option.code = text("code");
  option.locationType = text("location_type");
  std::string path = text("parent_path");
  // The full path stands in only when the parent path is null. A parent path that is present but
  // blank stays blank, and label() then falls back to the code and name.
  if (member(value, "parent_path").is_null()) path = text("full_path");
  option.path = trimmed(path);
  return option;
}

// The most telling text wins: the path, else "code - name", else the name alone.
std::string StockLocationOption::label() const {
  if (!path.empty()) return path;
  if (!code.empty()) return code + " - " + name;
  return name;
}

// The label may be only the path, so name, code and type are added to let a search match on them
// too. Repeated words do no harm in a search text.
std::string StockLocationOption::searchText() const { return label() + " " + name + " " + code + " " + locationType; }

std::vector<StockLocationOption> stockLocationOptionsOf(const std::vector<json>& maps) {
  std::vector<StockLocationOption> options;
  for (const auto& map : maps) {
    StockLocationOption option = StockLocationOption::fromJson(map);
    // An id of 0 or below cannot be chosen as a location, so such an entry is left out of the list
    // without an error.
    if (option.id > 0) options.push_back(std::move(option));
  }
  return options;
}

// ---- lines ----

double ReceiptLine::shortQuantity() const { return std::max(0.0, remainingQuantity - acceptedQuantity()); }

// A lone split follows the accepted quantity: with 10 received, 2 damaged and 1 rejected it
// becomes 7. With no split or several, the list is returned as it is, because nothing tells which
// split should take the change. A negative accepted quantity gives a split of 0, not a negative
// one.
std::vector<BatchAllocation> ReceiptLine::syncSingleAllocation(double accepted) const {
  if (!receivingPolicy.requiresAllocation || batchAllocations.size() != 1) return batchAllocations;
  BatchAllocation split = batchAllocations.front();
  split.quantity = accepted < 0 ? 0 : accepted;
  return {split};
}

// Quantities, batch numbers and dates of the splits stay; only the chosen locations go. Locations
// are loaded per warehouse, so an id picked for one warehouse means nothing in another.
ReceiptLine ReceiptLine::withoutAllocationLocations() const {
  ReceiptLine copy = *this;
  for (auto& split : copy.batchAllocations) split.stockLocationId.reset();
  return copy;
}

// The accepted quantity is worked out from the new value, since this line still holds the old one.
// Raising received from 10 to 12 with 2 damaged moves a lone split from 8 to 10.
ReceiptLine ReceiptLine::withReceived(double value) const {
  ReceiptLine copy = *this;
  copy.quantityReceived = value;
  copy.batchAllocations = syncSingleAllocation(value - quantityDamaged - quantityRejected);
  return copy;
}

ReceiptLine ReceiptLine::withDamaged(double value) const {
  ReceiptLine copy = *this;
  copy.quantityDamaged = value;
  copy.batchAllocations = syncSingleAllocation(quantityReceived - value - quantityRejected);
  return copy;
}

ReceiptLine ReceiptLine::withRejected(double value) const {
  ReceiptLine copy = *this;
  copy.quantityRejected = value;
  // receiptLineBody sends a reason whenever it is not empty, so one left over from an earlier
  // rejected quantity has to be cleared here. The negated test also clears it for a value that is
  // not a number.
  if (!(value > 0)) copy.rejectReason.clear();
  copy.batchAllocations = syncSingleAllocation(quantityReceived - quantityDamaged - value);
  return copy;
}

BatchAllocation ReceiptLine::nextAllocation() const {
  // The floor at 0 is also needed by std::clamp below, whose upper bound must not be less than its
  // lower one.
  const double accepted = std::max(0.0, acceptedQuantity());
  double allocated = 0;
  for (const auto& split : batchAllocations) allocated += split.quantity;
  // A new split starts with what is still unassigned: 10 accepted with splits of 4 and 3 gives 3.
  // When the splits already exceed the accepted quantity it starts at 0.
  return BatchAllocation{.quantity = std::clamp(accepted - allocated, 0.0, accepted)};
}

// The sign matters: a positive result is still to be assigned, a negative one means the splits
// hold more than was accepted. For 10 accepted and splits of 6 and 5 it is -1.
double ReceiptLine::allocationRemaining() const {
  double allocated = 0;
  for (const auto& split : batchAllocations) allocated += split.quantity;
  return acceptedQuantity() - allocated;
}

bool ReceiptLine::balanced() const { return std::abs(allocationRemaining()) <= kBalanceTolerance; }

namespace {

// A stored policy that is an object with keys, else the standard one.
ReceivingPolicy draftPolicy(const json& policy) {
  return policy.is_object() && !policy.empty() ? ReceivingPolicy::fromJson(policy) : standardReceivingPolicy();
}

// Anything that is not an array gives no splits, and entries that are not objects are skipped, so
// one damaged entry does not lose the others.
std::vector<BatchAllocation> draftAllocations(const json& splits) {
  std::vector<BatchAllocation> read;
  if (splits.is_array()) {
    for (const auto& split : splits) {
      if (split.is_object()) read.push_back(BatchAllocation::fromDraftJson(split));
    }
  }
  return read;
}

ordered allocationsDraftJson(const std::vector<BatchAllocation>& splits) {
  ordered list = ordered::array();
  for (const auto& split : splits) list.push_back(split.toDraftJson());
  return list;
}

// A line's keys in its draft's order, read and written by the one list.
const auto kLineDraftFields = std::tuple{TAVRIN_RECEIPT_LINE_FIELDS(TAVRIN_RECORD_FIELD, ReceiptLine)};

}  // namespace

ordered ReceiptLine::toDraftJson() const { return writeFields(*this, kLineDraftFields); }

ReceiptLine ReceiptLine::fromDraftJson(const json& value) { return readFields<ReceiptLine>(value, kLineDraftFields); }

// Each pair holds the stored code first and the text to show second. The list is built once on the
// first call, so the returned reference stays valid until the program ends.
const std::vector<RejectReason>& receiptRejectReasons() {
  static const std::vector<RejectReason> reasons{{"wrong_item", "Wrong item shipped"},
                                                 {"expired", "Expired / near-expiry"},
                                                 {"quality_issue", "Quality issue"},
                                                 {"other", "Other"}};
  return reasons;
}

std::vector<ReceiptLine> receiptLinesFromOrder(const PurchaseOrder& order) {
  std::vector<ReceiptLine> lines;
  for (const auto& item : order.items) {
    const double remaining = item.remainingQuantity();
    // Items already received in full make no line. If that holds for the whole order the result is
    // empty, and validateReceipt answers with "No items to receive."
    if (!(remaining > 0)) continue;
    ReceiptLine line;
    line.poItemId = item.id;
    line.productId = item.product;
    line.productName = item.productName;
    line.productSku = item.productSku;
    line.variantId = item.variant;
    line.variantName = item.variantName;
    line.orderedQuantity = item.quantity;
    line.previouslyReceived = item.quantityReceived;
    line.remainingQuantity = remaining;
    // The line starts as if everything still expected had arrived, so the user changes only what
    // differs. An item with 6 to come starts at 6 received, with one split of 6 below when its
    // policy needs allocation.
    line.quantityReceived = remaining;
    line.unitCost = item.unitCost;
    line.receivingPolicy = item.receivingPolicy;
    // A required expiry date is not guessed: the split starts without one and the save asks for it.
    if (item.receivingPolicy.requiresAllocation) line.batchAllocations.push_back(BatchAllocation{.quantity = remaining});
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<ReceiptLine> receiptLinesForCorrection(const GoodsReceipt& receipt, const std::optional<PurchaseOrder>& order) {
  std::vector<ReceiptLine> lines;
  for (const auto& item : receipt.items) {
    const PurchaseOrderItem* match = nullptr;
    if (order) {
      for (const auto& candidate : order->items) {
        // A receipt item is tied to its order line by product and variant. If the order lists the
        // same pair twice, the first one is taken.
        if (candidate.product == item.product && sameVariant(candidate.variant, item.variant)) {
          match = &candidate;
          break;
        }
      }
    }
    ReceiptLine line;
    line.poItemId = match ? match->id : std::nullopt;
    // An order line without an id cannot be referred to in the request, so it is treated as no
    // match from here on, and its quantities and policy are not used either. This has to follow
    // the line above, which still reads through the pointer.
    if (match && !match->id) match = nullptr;
    line.productId = item.product;
    line.productName = item.productName;
    line.productSku = item.productSku;
    line.variantId = item.variant;
    line.variantName = item.variantName;
    line.orderedQuantity = match ? match->quantity : 0;
    // The order's received count already includes this receipt, so its own accepted quantity is
    // taken out. With 10 ordered, 8 received in total and 5 of them from this receipt, 3 came
    // earlier and 7 remain open to it. The floor at 0 keeps a receipt larger than the order's
    // count from going negative.
    line.previouslyReceived = match ? std::max(0.0, match->quantityReceived - item.quantityAccepted) : 0;
    // Without an order line nothing else says what was expected, so the received quantity stands
    // in for it.
    line.remainingQuantity = match ? line.orderedQuantity - line.previouslyReceived : item.quantityReceived;
    line.quantityReceived = item.quantityReceived;
    line.quantityDamaged = item.quantityDamaged;
    line.quantityRejected = item.quantityRejected;
    line.rejectReason = item.rejectReason.value_or("");
    line.unitCost = item.unitCost;
    line.batchNumber = item.batchNumber.value_or("");
    line.manufactureDate = item.manufactureDay;
    line.expiryDate = item.expiryDay;
    line.receivingPolicy = match ? match->receivingPolicy : standardReceivingPolicy();
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<ReceiptLine> clampToOrder(std::vector<ReceiptLine> lines, const PurchaseOrder& order) {
  std::vector<ReceiptLine> kept;
  for (auto& line : lines) {
    // A line not tied to the order has nothing to be compared with and passes through unchanged.
    if (!line.poItemId) {
      kept.push_back(std::move(line));
      continue;
    }
    const PurchaseOrderItem* item = nullptr;
    for (const auto& candidate : order.items) {
      if (candidate.id == line.poItemId) item = &candidate;
    }
    // The order no longer has this item, so the line is dropped together with what was typed on
    // it.
    if (!item) continue;
    const double remaining = item->remainingQuantity();
    // Received in full since the draft was written: nothing of it is still expected.
    if (!(remaining > 0)) continue;
    // Only goods received since the lines were read cut back what is typed: over an order line that
    // moved on, what is typed was meant for what was expected then. On a line as it was, a delivery
    // above what the order expects is what the user counted, and stays.
    const bool receivedSince = std::abs(item->quantityReceived - line.previouslyReceived) > 1e-9;
    // These lines overwrite the earlier received count, so receivedSince has to be worked out
    // before them; afterwards the comparison would find no difference.
    line.orderedQuantity = item->quantity;
    line.previouslyReceived = item->quantityReceived;
    line.remainingQuantity = remaining;
    // If 4 of 10 expected units have come in since, 6 remain: a typed 10 is cut to 6, while a
    // typed 5 stays. Going through withReceived moves a lone split as well. Several splits keep
    // their quantities, and validateBatchAllocations then asks the user to make them add up.
    if (receivedSince && line.quantityReceived > remaining) line = line.withReceived(remaining);
    kept.push_back(std::move(line));
  }
  return kept;
}

// The result points into the caller's order and is valid only while that order lives unchanged.
// Pass an existing optional: a plain PurchaseOrder would be wrapped in a temporary, and the
// pointer would outlive it. Null means a direct line, no order, or an item no longer on the order.
const PurchaseOrderItem* orderLineOf(const ReceiptLine& line, const std::optional<PurchaseOrder>& order) {
  if (!line.poItemId || !order) return nullptr;
  for (const auto& item : order->items) {
    if (item.id == line.poItemId) return &item;
  }
  return nullptr;
}

// The factor from one ordered unit to single units: 12 for an item ordered in packs of 12, and 1
// for direct lines or items not in a pack. compareReceiptCost multiplies the last cost by it.
double receiptUnitsPer(const ReceiptLine& line, const std::optional<PurchaseOrder>& order) {
  const PurchaseOrderItem* item = orderLineOf(line, order);
  return item && item->inPack() ? item->unitsPerItem : 1.0;
}

// Uses the same pack test as receiptUnitsPer, so the name shown and the factor belong together.
// Change both or neither.
std::string receiptUnitName(const ReceiptLine& line, const std::optional<PurchaseOrder>& order) {
  const PurchaseOrderItem* item = orderLineOf(line, order);
  return item && item->inPack() ? item->unitLabel : std::string("unit");
}

// ---- checks and the request ----

std::optional<std::string> validateBatchAllocations(const std::vector<ReceiptLine>& lines) {
  for (const auto& line : lines) {
    const double accepted = line.acceptedQuantity();
    // A line whose goods were all damaged or rejected puts nothing into stock, so it needs no
    // batch details.
    if (accepted <= 0) continue;
    const std::string& name = line.productName;
    // A missing date passes, and so does making and expiring on the same day; only a later
    // manufacture date is refused.
    auto datesOutOfOrder = [](const std::optional<Date>& made, const std::optional<Date>& expires) {
      return made && expires && std::chrono::sys_days(*made) > std::chrono::sys_days(*expires);
    };
    // Without allocation the batch dates sit on the line itself, and any splits it may hold are
    // not looked at, just as receiptLineBody does not send them.
    if (!line.receivingPolicy.requiresAllocation) {
      if (datesOutOfOrder(line.manufactureDate, line.expiryDate)) return "Manufacture date cannot be after expiry date for " + name + ".";
      continue;
    }
    std::vector<const BatchAllocation*> positive;
    double sum = 0;
    for (const auto& split : line.batchAllocations) {
      // Splits of 0 or less are ignored here and left out of the request, so an unused split does
      // not ask for a batch number.
      if (split.quantity > 0) {
        positive.push_back(&split);
        sum += split.quantity;
      }
    }
    if (positive.empty()) return "Add at least one batch split for " + name + ".";
    // With 10 accepted, splits of 6 and 3.5 are refused; 3.333, 3.333 and 3.334 pass.
    if (std::abs(sum - accepted) > kBalanceTolerance) {
      return "Allocation quantities for " + name + " must equal the accepted quantity (" + formatQuantity(accepted) + ").";
    }
    for (const auto* split : positive) {
      if (line.receivingPolicy.requiresLotNumber && !hasText(split->batchNumber)) return "Enter a batch number for " + name + ".";
      if (line.receivingPolicy.requiresExpiryDate && !split->expiryDate) return "Select an expiry date for " + name + ".";
      if (datesOutOfOrder(split->manufactureDate, split->expiryDate)) return "Manufacture date cannot be after expiry date for " + name + ".";
    }
  }
  return std::nullopt;
}

std::optional<std::string> validateReceipt(const ReceiptHeader& header, const std::vector<ReceiptLine>& lines) {
  // The header is checked from top to bottom before the lines, so the user is told of one problem
  // at a time. Order and supplier are each required only in their own mode.
  if (header.mode == ReceiptMode::purchaseOrder && !header.purchaseOrderId) return std::string("Please select a purchase order.");
  if (header.mode == ReceiptMode::direct && !header.supplierId) return std::string("Please select a supplier.");
  if (!header.warehouseId) return std::string("Please select a warehouse.");
  if (lines.empty()) return std::string("No items to receive.");
  for (const auto& line : lines) {
    const std::string& name = line.productName;
    // Written as a negation so that a quantity that is not a number is refused as well as 0 or
    // less.
    if (!(line.quantityReceived > 0)) return "Enter a received quantity for " + name + ".";
    // Damaged and rejected units are part of those received: 3 damaged and 3 rejected out of 5 is
    // refused. Together they may equal the received quantity, which leaves nothing accepted.
    if (line.quantityDamaged < 0 || line.quantityRejected < 0 || line.quantityDamaged + line.quantityRejected > line.quantityReceived) {
      return "Check damaged/rejected quantity for " + name + ".";
    }
    if (line.quantityRejected > 0 && line.rejectReason.empty()) return "Select a reject reason for " + name + ".";
  }
  return validateBatchAllocations(lines);
}

json receiptLineBody(const ReceiptLine& line) {
  json out = json::object();
  out["quantity_received"] = line.quantityReceived;
  out["quantity_damaged"] = line.quantityDamaged;
  out["quantity_rejected"] = line.quantityRejected;
  if (!line.rejectReason.empty()) out["reject_reason"] = line.rejectReason;
  // An order line is named by its id alone. Product, variant, cost and prices are sent only for a
  // line without one.
  if (line.poItemId) {
    out["po_item_id"] = *line.poItemId;
  } else {
    out["product_id"] = line.productId;
    if (line.variantId) out["variant_id"] = *line.variantId;
    out["unit_cost"] = line.unitCost;
    if (line.sellingPrice) out["selling_price"] = *line.sellingPrice;
    if (line.wholesalePrice) out["wholesale_price"] = *line.wholesalePrice;
    // The key is present only when the update is wanted; its absence means no price change was
    // asked for.
    if (line.applyPriceUpdate) out["apply_price_update"] = true;
  }
  if (line.receivingPolicy.requiresAllocation) {
    json splits = json::array();
    for (const auto& split : line.batchAllocations) {
      if (!(split.quantity > 0)) continue;
      // Splits cover only accepted goods, so their damaged count is always 0; damaged and rejected
      // units are reported on the line above. With 10 received and 2 damaged, the splits add up to
      // 8.
      json entry{{"quantity_received", split.quantity}, {"quantity_damaged", 0}, {"batch_number", trimmed(split.batchNumber)}};
      if (split.manufactureDate) entry["manufacture_date"] = formatIsoDate(*split.manufactureDate);
      if (split.expiryDate) entry["expiry_date"] = formatIsoDate(*split.expiryDate);
      if (split.stockLocationId) entry["stock_location_id"] = *split.stockLocationId;
      splits.push_back(std::move(entry));
    }
    out["batch_allocations"] = std::move(splits);
  } else {
    // These batch keys and the split list exclude each other: the policy decides which of the two
    // a line sends.
    if (!line.batchNumber.empty()) out["batch_number"] = line.batchNumber;
    if (line.manufactureDate) out["manufacture_date"] = formatIsoDate(*line.manufactureDate);
    if (line.expiryDate) out["expiry_date"] = formatIsoDate(*line.expiryDate);
  }
  return out;
}

json receiptBody(const ReceiptHeader& header, const std::vector<ReceiptLine>& lines) {
  json body = json::object();
  // Only the id that belongs to the chosen mode is sent, so a supplier or order left over from the
  // other mode does not reach the request.
  if (header.mode == ReceiptMode::purchaseOrder && header.purchaseOrderId) body["purchase_order_id"] = *header.purchaseOrderId;
  if (header.mode == ReceiptMode::direct && header.supplierId) body["supplier_id"] = *header.supplierId;
  putReceiptHeaderFields(body, header);
  json items = json::array();
  for (const auto& line : lines) items.push_back(receiptLineBody(line));
  body["items"] = std::move(items);
  return body;
}

ReceiptTotals receiptTotals(const std::vector<ReceiptLine>& lines) {
  ReceiptTotals totals;
  for (const auto& line : lines) {
    totals.received += line.quantityReceived;
    totals.damaged += line.quantityDamaged;
    totals.rejected += line.quantityRejected;
  }
  totals.accepted = totals.received - totals.damaged - totals.rejected;
  return totals;
}

namespace {

// Empty or unreadable text counts as 0 (the dialog's checks refuse unreadable text first).
double typedCount(const std::string& text) { return readTypedNumber(text).value_or(0); }

}  // namespace

// ---- the direct line dialog ----

std::size_t ProductCacheBuilder::add(const std::vector<Product>& page) {
  // Merges a page into the products gathered so far and returns how many were new. After a page
  // with ids 1 and 2, a page with 2 and 3 returns 1, so a result of 0 tells the caller that the
  // page brought nothing further.
  std::size_t added = 0;
  for (const auto& product : page) {
    if (!product.id) continue;
    // The size before the append is the index the product will get. For an id already known,
    // emplace changes nothing and hands back the earlier index.
    const auto [found, fresh] = at_.emplace(*product.id, products_.size());
    if (fresh) {
      products_.push_back(product);
      ++added;
    } else {
      // The newer copy replaces the older one in place, so the order of first appearance is kept.
      products_[found->second] = product;
    }
  }
  return added;
}

std::vector<Product> sortProductsByName(std::vector<Product> products) {
  std::erase_if(products, [](const Product& product) { return !product.id; });
  // Each name is lowered once, and small pairs of name and index are sorted instead of whole
  // products.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(products.size());
  for (std::size_t i = 0; i < products.size(); ++i) keys.emplace_back(lowerText(products[i].name), i);
  // Comparing names only, with a stable sort, keeps products of the same name in the order they
  // came in.
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Product> sorted;
  sorted.reserve(products.size());
  // Each index occurs once, so every product is moved out exactly once.
  for (const auto& [name, at] : keys) sorted.push_back(std::move(products[at]));
  return sorted;
}

std::vector<std::pair<std::string, std::string>> directLineFieldErrors(const DirectLineEntry& entry) {
  std::vector<std::pair<std::string, std::string>> errors;
  const auto received = readTypedNumber(entry.received);
  if (!received || !(*received > 0)) errors.emplace_back("received", "Enter quantity");
  for (const auto& [field, text] : {std::pair<const char*, const std::string*>{"damaged", &entry.damaged}, {"rejected", &entry.rejected}}) {
    const auto value = readTypedNumber(*text);
    // Blank is allowed and later counts as 0; text that is not a number, or a negative one, is
    // marked.
    if (!trimView(*text).empty() && (!value || *value < 0)) errors.emplace_back(field, "Invalid");
  }
  if (typedCount(entry.rejected) > 0 && entry.rejectReason.empty()) errors.emplace_back("reason", "Select a reason");
  const auto cost = readTypedNumber(entry.unitCost);
  // A cost of 0 is accepted, for goods that came free, but it has to be typed: blank is an error.
  if (!cost || *cost < 0) errors.emplace_back("cost", "Enter cost");
  for (const auto& [field, text] :
       {std::pair<const char*, const std::string*>{"selling", &entry.sellingPrice}, {"wholesale", &entry.wholesalePrice}}) {
    // A blank price means that none is given, which differs from a price of 0.
    if (trimText(*text).empty()) continue;
    const auto value = readTypedNumber(*text);
    if (!value || *value < 0) errors.emplace_back(field, "Enter valid price");
  }
  return errors;
}

DirectLineResult directReceiptLine(const Product& product, const DirectLineEntry& entry) {
  DirectLineResult result;
  // Without an id there is nothing to receive against, so the result carries neither a line nor a
  // message.
  if (!product.id) return result;
  const double received = typedCount(entry.received);
  const double damaged = typedCount(entry.damaged);
  const double rejected = typedCount(entry.rejected);
  const double cost = typedCount(entry.unitCost);
  const std::optional<double> selling = readTypedNumber(entry.sellingPrice);
  const std::optional<double> wholesale = readTypedNumber(entry.wholesalePrice);
  // This check needs several fields at once, which is why it gives a message for the whole dialog
  // and not an error on one field.
  if (damaged + rejected > received) {
    result.message = "Damaged + rejected quantity exceeds received";
    return result;
  }
  if (rejected > 0 && entry.rejectReason.empty()) {
    result.message = "Select a reject reason";
    return result;
  }
  if (entry.manufactureDate && entry.expiryDate && std::chrono::sys_days(*entry.manufactureDate) > std::chrono::sys_days(*entry.expiryDate)) {
    result.message = "Manufacture date cannot be after expiry date.";
    return result;
  }
  ReceiptLine line;
  line.productId = *product.id;
  line.productName = product.name;
  line.productSku = product.sku;
  // No order says what was expected, so the received quantity is used for both the ordered and the
  // remaining one.
  line.orderedQuantity = received;
  line.remainingQuantity = received;
  line.quantityReceived = received;
  line.quantityDamaged = damaged;
  line.quantityRejected = rejected;
  // A reason picked before the rejected quantity went back to 0 is not carried over.
  line.rejectReason = rejected > 0 ? entry.rejectReason : std::string();
  line.unitCost = cost;
  line.sellingPrice = selling;
  line.wholesalePrice = wholesale;
  // Ticking the update without typing a price has no effect, as there would be nothing to update.
  line.applyPriceUpdate = entry.updateCataloguePrice && (selling || wholesale);
  const std::string batch = trimText(entry.batchNumber);
  // The batch details go where the chosen policy makes receiptLineBody look for them: into a first
  // split of the accepted quantity, or onto the line itself.
  if (entry.multipleBatches) {
    line.receivingPolicy = traceableReceivingPolicy();
    line.batchAllocations.push_back(BatchAllocation{.batchNumber = batch,
                                                    .quantity = std::max(0.0, received - damaged - rejected),
                                                    .manufactureDate = entry.manufactureDate,
                                                    .expiryDate = entry.expiryDate});
  } else {
    line.receivingPolicy = standardReceivingPolicy();
    line.batchNumber = batch;
    line.manufactureDate = entry.manufactureDate;
    line.expiryDate = entry.expiryDate;
  }
  result.line = std::move(line);
  return result;
}

// ---- costs ----

std::string lastCostsKey(std::optional<std::int64_t> supplierId, const std::vector<ReceiptLine>& lines) {
  // The set sorts the ids and drops repeats, so the key depends only on the supplier and on which
  // products are present. Supplier 5 with products 7, 3 and 7 gives "5:3,7"; no supplier gives
  // "null:3,7".
  std::set<std::int64_t> products;
  for (const auto& line : lines) products.insert(line.productId);
  std::string key = (supplierId ? std::to_string(*supplierId) : std::string("null")) + ":";
  bool first = true;
  for (const auto id : products) {
    if (!first) key += ",";
    key += std::to_string(id);
    first = false;
  }
  return key;
}

ReceiptCostComparison compareReceiptCost(double unitCost, double unitsPer, const std::string& unitName,
                                         const std::optional<SupplierCostPoint>& last) {
  ReceiptCostComparison out;
  out.costText = "Cost: " + PriceFormatter::format(unitCost) + " per " + unitName;
  // The last cost is per single unit and is scaled to the unit of this line: 2.00 each in a pack
  // of 12 compares as 24.00.
  const double previous = last ? last->cost * unitsPer : 0.0;
  if (!last) {
    out.lastText = "First delivery of this product from this supplier";
  } else {
    out.lastText = "Last delivery: " + PriceFormatter::format(previous);
    if (last->date) out.lastText += " on " + formatCostDate(*last->date);
    if (!last->reference.empty()) out.lastText += " (" + last->reference + ")";
  }
  // Both costs have to be above 0: this avoids a division by zero, and a free delivery gets no
  // percentage. The badge is then left unset.
  if (previous > 0 && unitCost > 0) {
    const double change = (unitCost - previous) / previous * 100.0;
    // A smaller change would show as 0.0 at one decimal, so it counts as the same price. From
    // 24.00 to 25.20 is 5 percent more, with direction 1.
    if (std::abs(change) < 0.05) {
      out.badge = "Same price";
    } else {
      out.badge = PriceFormatter::formatWithoutSymbol(std::abs(change), 1) + (change > 0 ? "% more" : "% less");
      out.direction = change > 0 ? 1 : -1;
    }
  }
  return out;
}

// ---- dates ----

std::string formatReceiptDate(Date date) {
  return BusinessLocale::date(date);
}

std::string formatCostDate(Timestamp instant) {
  // The instant is turned into a local day first, because the same instant can fall on different
  // days in different time zones.
  return BusinessLocale::date(localDateOf(instant));
}

// ---- the draft ----

std::optional<std::int64_t> draftInt(const json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_number_integer()) return value.get<std::int64_t>();
  // A fraction is cut off, not rounded: 7.9 reads as 7.
  if (value.is_number()) return static_cast<std::int64_t>(value.get<double>());
  const std::string text = trimmed(draftText(value));
  if (text.empty()) return std::nullopt;
  std::size_t used = 0;
  try {
    const long long parsed = std::stoll(text, &used);
    // std::stoll stops at the first character it cannot use and would take "12abc" as 12, so the
    // whole text has to be consumed.
    if (used != text.size()) return std::nullopt;
    return parsed;
  } catch (const std::exception&) {
    // Text without a number and numbers too large for the type both throw, and both end up as no
    // value.
    return std::nullopt;
  }
}

std::string draftText(const json& value) { return jsonDumpText(value); }

std::optional<std::string> draftNullableText(const json& value) {
  std::string text = trimmed(draftText(value));
  if (text.empty()) return std::nullopt;
  return text;
}

namespace {
std::optional<double> decimalOf(const std::string& raw) {
  const std::string text = trimmed(raw);
  if (text.empty()) return std::nullopt;
  std::size_t used = 0;
  try {
    const double parsed = std::stod(text, &used);
    // std::stod also accepts "inf" and "nan", which would upset later sums and comparisons, so
    // only finite numbers pass. Trailing text such as in "1.5kg" is refused too.
    if (used != text.size() || !std::isfinite(parsed)) return std::nullopt;
    return parsed;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}
}  // namespace

// Keeps "no value" apart from 0, which matters for optional prices; draftNumber gives 0 for both.
std::optional<double> draftNullableDouble(const json& value) {
  if (value.is_null()) return std::nullopt;
  if (value.is_number()) return value.get<double>();
  return decimalOf(draftText(value));
}

bool draftBool(const json& value) {
  if (value.is_null()) return false;
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  const std::string text = lowerText(trimmed(draftText(value)));
  // Any other text, including an empty one, counts as false.
  return text == "true" || text == "1" || text == "yes";
}

std::optional<Date> draftDate(const json& value) {
  if (value.is_null()) return std::nullopt;
  const std::string text = trimmed(draftText(value));
  if (text.empty()) return std::nullopt;
  // The text has to be a valid timestamp, but the day is then read from the text itself and not
  // from the instant, so no time zone can shift it.
  if (!parseIsoTimestamp(text)) return std::nullopt;
  return parseIsoDate(text);
}

double draftNumber(const json& value) {
  if (value.is_null()) return 0;
  if (value.is_number()) return value.get<double>();
  return decimalOf(draftText(value)).value_or(0);
}

std::string receiptDraftKey(const std::optional<std::string>& schema, std::optional<std::int64_t> routeOrderId) {
  // A missing and an empty schema share one scope. Each schema and each order opened by route has
  // its own key, ending in "po_42" or "new", so their drafts do not overwrite one another.
  const std::string scope = schema && !schema->empty() ? *schema : std::string("public");
  return "purchases.goods_receipt.form_draft.v1." + scope + "." + (routeOrderId ? "po_" + std::to_string(*routeOrderId) : std::string("new"));
}

bool receiptDraftHasContent(const ReceiptHeader& header, const std::vector<ReceiptLine>& lines) {
  // Direct mode alone counts as content, because the form starts in purchase order mode and the
  // user must have switched. A chosen warehouse alone does not count.
  if (header.mode == ReceiptMode::direct || header.purchaseOrderId || header.supplierId) return true;
  for (const auto* text : {&header.deliveryNoteNumber, &header.billOfLading, &header.carrierName, &header.trackingNumber}) {
    if (hasText(*text)) return true;
  }
  return hasText(header.notes) || !lines.empty();
}

std::string encodeReceiptDraft(const ReceiptHeader& header, const std::vector<ReceiptLine>& lines, Timestamp now,
                               const std::optional<std::string>& sentKey) {
  ordered doc;
  doc["version"] = 1;
  doc["updated_at"] = formatLocalDateTime(now);
  doc["mode"] = header.mode == ReceiptMode::direct ? "direct" : "purchaseOrder";
  doc["purchase_order_id"] = optionalId(header.purchaseOrderId);
  doc["supplier_id"] = optionalId(header.supplierId);
  putReceiptHeaderFields(doc, header);
  ordered items = ordered::array();
  for (const auto& line : lines) items.push_back(line.toDraftJson());
  doc["items"] = std::move(items);
  // Written only when a key is given, so a restored draft can repeat the same request under the
  // same key.
  if (sentKey) doc["idempotency_key"] = *sentKey;
  return doc.dump();
}

DecodedReceiptDraft decodeReceiptDraft(const std::string& text) {
  DecodedReceiptDraft out;
  // With exceptions turned off, broken text yields a discarded value, and the result goes back as
  // not valid.
  const json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return out;
  out.valid = true;
  ReceiptDraft& draft = out.draft;
  const json& items = member(doc, "items");
  if (items.is_array()) {
    for (const auto& item : items) {
      if (!item.is_object()) continue;
      ReceiptLine line = ReceiptLine::fromDraftJson(item);
      // A line without a usable product id could not be received, so it is dropped while the
      // others are kept.
      if (line.productId > 0) draft.lines.push_back(std::move(line));
    }
  }
  ReceiptHeader& header = draft.header;
  // Anything but "direct", including a missing mode, falls back to purchase order mode.
  header.mode = draftText(member(doc, "mode")) == "direct" ? ReceiptMode::direct : ReceiptMode::purchaseOrder;
  header.purchaseOrderId = draftInt(member(doc, "purchase_order_id"));
  header.supplierId = draftInt(member(doc, "supplier_id"));
  readFieldsInto(header, doc, kReceiptHeaderFields);
  draft.updatedAt = parseIsoTimestamp(draftText(member(doc, "updated_at")));
  // The key is trimmed only to test for blankness and is kept exactly as stored, since a changed
  // key would no longer match the one sent before.
  if (const std::string key = draftText(member(doc, "idempotency_key")); !trimText(key).empty()) draft.sentKey = key;
  // The restore test does not trim: a text of one blank is content.
  const bool texts = !header.deliveryNoteNumber.empty() || !header.billOfLading.empty() || !header.carrierName.empty() ||
                     !header.trackingNumber.empty() || !header.notes.empty();
  // Direct mode or a warehouse alone is not enough to restore, so a draft saved just for its
  // switch to direct mode is valid but not worth restoring.
  out.worthRestoring = !draft.lines.empty() || header.purchaseOrderId || header.supplierId || texts;
  return out;
}
