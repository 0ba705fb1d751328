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
  if (object.contains(key)) return pf::optionalText(jsonMember(object, key), false);
  const json& location = jsonMember(object, "stock_location");
  if (location.is_object()) return pf::optionalText(jsonMember(location, "name"), false);
  return std::nullopt;
}

const auto kItemFields = std::tuple{
    jsonField("id", &GoodsReceiptItem::id, rd::identifier, Put::ifSet),
    jsonField("product", &GoodsReceiptItem::product, rd::requiredIdentifier),
    jsonField("product_name", &GoodsReceiptItem::productName, rd::text, Put::never),
    jsonField("product_sku", &GoodsReceiptItem::productSku, rd::text, Put::never),
    jsonField("variant", &GoodsReceiptItem::variant, rd::identifier, Put::ifSet),
    jsonField("variant_name", &GoodsReceiptItem::variantName, rd::optText, Put::never),
    jsonField("quantity_received", &GoodsReceiptItem::quantityReceived, rd::number),
    jsonField("quantity_damaged", &GoodsReceiptItem::quantityDamaged, rd::number),
    jsonField("quantity_rejected", &GoodsReceiptItem::quantityRejected, rd::number),
    jsonField("quantity_accepted", &GoodsReceiptItem::quantityAccepted, rd::number),
    jsonField("unit_cost", &GoodsReceiptItem::unitCost, rd::number),
    jsonField("selling_price", &GoodsReceiptItem::sellingPrice, rd::optNumber, Put::ifSet),
    jsonField("wholesale_price", &GoodsReceiptItem::wholesalePrice, rd::optNumber, Put::ifSet),
    jsonField("quality_notes", &GoodsReceiptItem::qualityNotes, rd::optText, Put::ifSet),
    jsonField("reject_reason", &GoodsReceiptItem::rejectReason, rd::optText, Put::ifSet),
    jsonField("batch_number", &GoodsReceiptItem::batchNumber, rd::optText, Put::ifSet),
    jsonField("manufacture_date", &GoodsReceiptItem::manufactureDate, rd::time, Put::never),
    jsonField("manufacture_date", &GoodsReceiptItem::manufactureDay, rd::writtenDay, Put::ifSet, &pf::dayText),
    jsonField("expiry_date", &GoodsReceiptItem::expiryDate, rd::time, Put::never),
    jsonField("expiry_date", &GoodsReceiptItem::expiryDay, rd::writtenDay, Put::ifSet, &pf::dayText),
    jsonField("stock_location", &GoodsReceiptItem::stockLocation, rd::identifier, Put::ifSet),
    jsonField("stock_location_name", &GoodsReceiptItem::stockLocationName, readStockLocationName, Put::never),
    jsonField("received_unit", &GoodsReceiptItem::receivedUnit, [](const json& object, const char* key) {
      return pf::text(jsonMember(object, object.contains(key) ? key : "unit_label"));
    }, Put::never),
    jsonField("units_per_item", &GoodsReceiptItem::unitsPerItem, rd::optNumber, Put::never),
    jsonField("product_unit_name", &GoodsReceiptItem::productUnitName, rd::text, Put::never),
    jsonField("product_unit_symbol", &GoodsReceiptItem::productUnitSymbol, rd::text, Put::never),
    jsonField("product_unit_category", &GoodsReceiptItem::productUnitCategory, rd::optText, Put::never),
    jsonField("line_total", &GoodsReceiptItem::lineTotal, rd::optNumber, Put::never),
    jsonField("tax_rate", &GoodsReceiptItem::taxRate, rd::number, Put::never),
    jsonField("tax_amount", &GoodsReceiptItem::taxAmount, rd::number, Put::never),
};

// The lines that can be read; one that cannot is left out and the receipt stands.
std::vector<GoodsReceiptItem> readLines(const json& object, const char* key) {
  std::vector<GoodsReceiptItem> lines;
  const json& list = jsonMember(object, key);
  if (!list.is_array()) return lines;
  for (const auto& line : list) {
    try {
      lines.push_back(GoodsReceiptItem::fromJson(line));
    } catch (const std::exception&) {
    }
  }
  return lines;
}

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
  if (!object.is_object()) return {};
  return readFields<GoodsReceiptItem>(object, kItemFields);
}

json GoodsReceiptItem::toJson() const { return writeFields<json>(*this, kItemFields); }

bool GoodsReceiptItem::operator==(const GoodsReceiptItem& other) const {
  return id == other.id && product == other.product && variant == other.variant &&
         quantityReceived == other.quantityReceived && quantityAccepted == other.quantityAccepted &&
         unitCost == other.unitCost && sellingPrice == other.sellingPrice && wholesalePrice == other.wholesalePrice;
}

GoodsReceipt GoodsReceipt::fromJson(const json& object) {
  if (!object.is_object()) {
    throw JsonReadError(fmt::format("GoodsReceipt.fromJson: expected a JSON object, got {}", object.type_name()));
  }
  try {
    return readFields<GoodsReceipt>(object, kReceiptFields, currentTimestamp());
  } catch (const std::exception& error) {
    std::string keys;
    for (const auto& [key, value] : object.items()) keys += (keys.empty() ? "" : ", ") + key;
    throw JsonReadError(fmt::format("GoodsReceipt.fromJson failed: {}\nJSON keys: [{}]", error.what(), keys));
  }
}

json GoodsReceipt::toJson() const {
  json out = writeFields<json>(*this, kReceiptFields);
  out["status"] = statusWire(goodsReceiptStatusTable, status, unknownStatus);
  return out;
}

std::string GoodsReceipt::statusLabel() const { return ::statusLabel(goodsReceiptStatusTable.label(status), unknownStatus); }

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

double GoodsReceipt::acceptedTotal() const { return totalAmount ? *totalAmount : acceptedValue() + acceptedTax(); }

bool GoodsReceipt::canReverse() const {
  return status != GoodsReceiptStatus::reversed && reversalBlocker && reversalBlocker->empty();
}

std::string GoodsReceipt::toString() const {
  auto orNull = [](const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : "null"; };
  return fmt::format("GoodsReceipt(id: {}, receipt: {}, po: {}, warehouse: {}, status: {}, items: {})", orNull(id),
                     receiptNumber, orNull(purchaseOrder), warehouse, goodsReceiptStatusTable.wire(status), items.size());
}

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

std::size_t hashValue(const GoodsReceipt& receipt) {
  return state::hashOf(receipt.id, receipt.receiptNumber, receipt.purchaseOrder, receipt.supplier, receipt.warehouse,
                       static_cast<int>(receipt.status), receipt.receiptDate.time_since_epoch().count(),
                       receipt.items.size());
}
