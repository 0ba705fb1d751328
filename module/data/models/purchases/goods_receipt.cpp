/*
 * Reads and writes goods receipts and their lines, and works out their amounts, reversibility,
 * equality and hash. One field table per type serves both directions, and the Put rule of a row
 * decides whether its field is sent back. A broken receipt throws JsonReadError, while a line that
 * throws is dropped and the rest is kept. The amounts prefer the server's own totals and fall back
 * to summing the lines. Equality and hashing look at chosen fields only, so the two must be
 * changed together.
 */
#include "data/models/purchases/goods_receipt.hpp"

#include <map>
#include <tuple>
#include <utility>

#include <fmt/format.h>

#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/status_word.hpp"
#include "data/models/purchases/purchase_fields.hpp"
#include "state/hashing.hpp"

using nlohmann::json;
namespace pf = purchase_fields;

namespace {

namespace rd = purchase_fields::read;

// The location's name as sent, else the name of a nested location object.
std::optional<std::string> readStockLocationName(const json& object, const char* key) {
  // The test is for the key's presence, not its value: a key sent as null is used as it is, and
  // the nested location is not consulted.
  if (object.contains(key)) return pf::optionalText(jsonMember(object, key), false);
  const json& location = jsonMember(object, "stock_location");
  if (location.is_object()) return pf::optionalText(jsonMember(location, "name"), false);
  return std::nullopt;
}

// The received unit's name, else the line's unit label.
std::string readReceivedUnit(const json& object, const char* key) {
  // A unit key that is present but null also counts as sent, so the unit label is used only when
  // the key is missing.
  return pf::text(jsonMember(object, object.contains(key) ? key : "unit_label"));
}

const auto kItemFields = std::tuple{TAVRIN_GOODS_RECEIPT_ITEM_FIELDS(TAVRIN_RECORD_FIELD, GoodsReceiptItem)};

// The lines that can be read; one that cannot is left out and the receipt stands.
std::vector<GoodsReceiptItem> readLines(const json& object, const char* key) {
  std::vector<GoodsReceiptItem> lines;
  const json& list = jsonMember(object, key);
  // Missing, null or mistyped lists all read as no lines, so a receipt is not refused for its
  // items key.
  if (!list.is_array()) return lines;
  for (const auto& line : list) {
    // The try sits inside the loop so that one failure costs one line. Amounts summed from the
    // lines then leave the dropped one out.
    try {
      lines.push_back(GoodsReceiptItem::fromJson(line));
    } catch (const std::exception&) {
    }
  }
  return lines;
}

// Rows with Put::never are filled from the server and stay out of the body; Put::ifSet leaves an
// unset field out. Two rows read "status": one gives the enum, the other keeps a word the table
// does not know, and only the first writes, so they do not compete for the key.
const auto kReceiptFields = std::tuple{
    jsonField("id", &GoodsReceipt::id, rd::identifier, Put::ifSet),
    jsonField("receipt_number", &GoodsReceipt::receiptNumber, rd::text),
    jsonField("purchase_order", &GoodsReceipt::purchaseOrder, rd::identifier, Put::ifSet),
    jsonField("purchase_order_number", &GoodsReceipt::purchaseOrderNumber, rd::text, Put::never),
    jsonField("supplier", &GoodsReceipt::supplier, rd::identifier, Put::ifSet),
    jsonField("supplier_name", &GoodsReceipt::supplierName, rd::text, Put::never),
    jsonField("warehouse", &GoodsReceipt::warehouse, rd::requiredIdentifier),
    jsonField("warehouse_name", &GoodsReceipt::warehouseName, rd::text, Put::never),
    pf::sentTime("receipt_date", &GoodsReceipt::receiptDate, &GoodsReceipt::receiptDateSent),
    jsonField("status", &GoodsReceipt::status, onValue([](const json& value) {
      return goodsReceiptStatusTable.fromWire(pf::optionalText(value, false).value_or(""));
    }), Put::always, wireOf(goodsReceiptStatusTable)),
    jsonField("status", &GoodsReceipt::unknownStatus, unknownWordBy<goodsReceiptStatusTable>, Put::never),
    jsonField("delivery_note_number", &GoodsReceipt::deliveryNoteNumber, rd::optText, Put::ifSet),
    jsonField("bill_of_lading", &GoodsReceipt::billOfLading, rd::optText, Put::ifSet),
    jsonField("carrier_name", &GoodsReceipt::carrierName, rd::optText, Put::ifSet),
    jsonField("tracking_number", &GoodsReceipt::trackingNumber, rd::optText, Put::ifSet),
    jsonField("quality_rating", &GoodsReceipt::qualityRating, rd::optNumber, Put::never),
    jsonField("quality_notes", &GoodsReceipt::qualityNotes, rd::optText, Put::never),
    jsonField("notes", &GoodsReceipt::notes, rd::optText, Put::ifSet),
    jsonField("items", &GoodsReceipt::items, readLines, Put::always, recordList),
    pf::sentTime("created_at", &GoodsReceipt::createdAt, &GoodsReceipt::createdAtSent),
    pf::sentTime("updated_at", &GoodsReceipt::updatedAt, &GoodsReceipt::updatedAtSent),
    jsonField("reversed_at", &GoodsReceipt::reversedAt, rd::time, Put::never),
    jsonField("reversed_by_name", &GoodsReceipt::reversedByName, rd::text, Put::never),
    jsonField("reversal_reason", &GoodsReceipt::reversalReason, rd::text, Put::never),
    jsonField("replaced_by_number", &GoodsReceipt::replacedByNumber, rd::text, Put::never),
    jsonField("replaces_number", &GoodsReceipt::replacesNumber, rd::text, Put::never),
    jsonField("reversal_blocker", &GoodsReceipt::reversalBlocker, rd::textWhenSet, Put::never),
    jsonField("subtotal", &GoodsReceipt::subtotal, rd::optNumber, Put::never),
    jsonField("tax_amount", &GoodsReceipt::taxAmount, rd::optNumber, Put::never),
    jsonField("total_amount", &GoodsReceipt::totalAmount, rd::optNumber, Put::never),
};

}  // namespace

GoodsReceiptItem GoodsReceiptItem::fromJson(const json& object) {
  // Gives a default item where GoodsReceipt::fromJson would throw, so in readLines such a value
  // still counts as a line.
  if (!object.is_object()) return {};
  return readFields<GoodsReceiptItem>(object, kItemFields);
}

json GoodsReceiptItem::toJson() const { return writeFields<json>(*this, kItemFields); }

// Line total and tax are left out, so two lines that differ only there are equal. The item's
// hashValue uses these same eight fields; a field added to the hash must be added here too, or
// equal items could hash differently.
bool GoodsReceiptItem::operator==(const GoodsReceiptItem& other) const {
  return id == other.id && product == other.product && variant == other.variant &&
         quantityReceived == other.quantityReceived && quantityAccepted == other.quantityAccepted &&
         unitCost == other.unitCost && sellingPrice == other.sellingPrice && wholesalePrice == other.wholesalePrice;
}

GoodsReceipt GoodsReceipt::fromJson(const json& object) {
  // Checked before the try, so this message reaches the caller without the wrapping below.
  if (!object.is_object()) {
    throw JsonReadError(fmt::format("GoodsReceipt.fromJson: expected a JSON object, got {}", object.type_name()));
  }
  try {
    // The clock is read once for the receipt, so fields filled from this value share one moment.
    return readFields<GoodsReceipt>(object, kReceiptFields, currentTimestamp());
  } catch (const std::exception& error) {
    std::string keys;
    // Lists the key names without their values, which shows the shape of the answer. The keys come
    // out sorted by name, as nlohmann::json stores them, and not in the order sent.
    for (const auto& [key, value] : object.items()) keys += (keys.empty() ? "" : ", ") + key;
    throw JsonReadError(fmt::format("GoodsReceipt.fromJson failed: {}\nJSON keys: [{}]", error.what(), keys));
  }
}

json GoodsReceipt::toJson() const {
  json out = writeFields<json>(*this, kReceiptFields);
  // Must follow writeFields: the status row has written the enum's word, and this replaces it with
  // one chosen from the enum and the unknown word together.
  out["status"] = statusWire(goodsReceiptStatusTable, status, unknownStatus);
  return out;
}

// The leading :: is needed, since the member of the same name hides the free function.
std::string GoodsReceipt::statusLabel() const { return ::statusLabel(goodsReceiptStatusTable.label(status), unknownStatus); }

// A subtotal that is present wins even when it is 0. Otherwise each line gives its own total or
// accepted quantity times unit cost: a line total of 50 and a line of 3 accepted at 4 make 62.
// Received but not accepted units add nothing.
double GoodsReceipt::acceptedValue() const {
  if (subtotal) return *subtotal;
  double sum = 0;
  for (const auto& item : items) sum += item.lineTotal.value_or(item.quantityAccepted * item.unitCost);
  return sum;
}

double GoodsReceipt::acceptedTax() const {
  if (taxAmount) return *taxAmount;
  double sum = 0;
  for (const auto& item : items) sum += item.taxAmount;
  return sum;
}

// Without a total, value and tax each choose their own source: a subtotal of 100 with no tax
// amount and line taxes of 5 and 3 gives 108.
double GoodsReceipt::acceptedTotal() const { return totalAmount ? *totalAmount : acceptedValue() + acceptedTax(); }

// The blocker has three states: unset means the server gave no answer and counts as no, a text
// blocks the reversal, and only a set but empty text allows it.
bool GoodsReceipt::canReverse() const {
  return status != GoodsReceiptStatus::reversed && reversalBlocker && reversalBlocker->empty();
}

std::string GoodsReceipt::toString() const {
  auto orNull = [](const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : "null"; };
  // Prints the enum's wire word alone, so a status kept in unknownStatus does not show here.
  return fmt::format("GoodsReceipt(id: {}, receipt: {}, po: {}, warehouse: {}, status: {}, items: {})", orNull(id),
                     receiptNumber, orNull(purchaseOrder), warehouse, goodsReceiptStatusTable.wire(status), items.size());
}

// Lines are compared by count only, so a changed quantity within the same number of lines leaves
// two receipts equal. Compare the items themselves where that matters.
bool GoodsReceipt::operator==(const GoodsReceipt& other) const {
  return id == other.id && receiptNumber == other.receiptNumber && purchaseOrder == other.purchaseOrder &&
         supplier == other.supplier && warehouse == other.warehouse && status == other.status &&
         unknownStatus == other.unknownStatus &&
         receiptDate == other.receiptDate && items.size() == other.items.size();
}

std::size_t hashValue(const GoodsReceiptItem& item) {
  return state::hashOf(item.id, item.product, item.variant, item.quantityReceived, item.quantityAccepted, item.unitCost,
                       item.sellingPrice, item.wholesalePrice);
}

// Leaves out unknownStatus, which equality does compare. That keeps the rule that equal receipts
// hash alike; receipts differing only in that word merely collide.
std::size_t hashValue(const GoodsReceipt& receipt) {
  return state::hashOf(receipt.id, receipt.receiptNumber, receipt.purchaseOrder, receipt.supplier, receipt.warehouse,
                       static_cast<int>(receipt.status), receipt.receiptDate.time_since_epoch().count(),
                       receipt.items.size());
}
