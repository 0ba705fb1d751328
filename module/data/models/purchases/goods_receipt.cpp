#include "data/models/purchases/goods_receipt.hpp"

#include <map>
#include <utility>

#include <fmt/format.h>

#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "data/models/purchases/purchase_fields.hpp"
#include "state/hashing.hpp"

using nlohmann::json;
namespace pf = purchase_fields;

namespace {

// "identifier, required": 0 where the identifier reader gives none.
std::int64_t requiredIdentifier(const json& value) { return pf::identifier(value).value_or(0); }

}  // namespace

GoodsReceiptItem GoodsReceiptItem::fromJson(const json& object) {
  GoodsReceiptItem item;
  if (!object.is_object()) return item;
  auto at = [&object](const char* key) -> const nlohmann::json& { return jsonMember(object, key); };
  item.id = pf::identifier(at("id"));
  item.product = requiredIdentifier(at("product"));
  item.productName = pf::text(at("product_name"));
  item.productSku = pf::text(at("product_sku"));
  item.variant = pf::identifier(at("variant"));
  item.variantName = pf::optionalText(at("variant_name"), false);
  item.quantityReceived = pf::number(at("quantity_received"));
  item.quantityDamaged = pf::number(at("quantity_damaged"));
  item.quantityRejected = pf::number(at("quantity_rejected"));
  item.quantityAccepted = pf::number(at("quantity_accepted"));
  item.unitCost = pf::number(at("unit_cost"));
  item.sellingPrice = pf::optionalNumber(at("selling_price"));
  item.wholesalePrice = pf::optionalNumber(at("wholesale_price"));
  item.qualityNotes = pf::optionalText(at("quality_notes"), false);
  item.rejectReason = pf::optionalText(at("reject_reason"), false);
  item.batchNumber = pf::optionalText(at("batch_number"), false);
  item.manufactureDate = pf::time(at("manufacture_date"));
  item.manufactureDay = pf::writtenDay(at("manufacture_date"));
  item.expiryDate = pf::time(at("expiry_date"));
  item.expiryDay = pf::writtenDay(at("expiry_date"));
  item.stockLocation = pf::identifier(at("stock_location"));
  if (object.contains("stock_location_name")) {
    item.stockLocationName = pf::optionalText(at("stock_location_name"), false);
  } else if (at("stock_location").is_object()) {
    item.stockLocationName = pf::optionalText(jsonMember(at("stock_location"), "name"), false);
  }
  item.receivedUnit = pf::text(object.contains("received_unit") ? at("received_unit") : at("unit_label"));
  item.unitsPerItem = pf::optionalNumber(at("units_per_item")).value_or(1);
  item.productUnitName = pf::text(at("product_unit_name"));
  item.productUnitSymbol = pf::text(at("product_unit_symbol"));
  item.productUnitCategory = pf::optionalText(at("product_unit_category"), false).value_or("quantity");
  item.lineTotal = pf::optionalNumber(at("line_total"));
  item.taxRate = pf::number(at("tax_rate"));
  item.taxAmount = pf::number(at("tax_amount"));
  return item;
}

json GoodsReceiptItem::toJson() const {
  json out = json::object();
  if (id) out["id"] = *id;
  out["product"] = product;
  if (variant) out["variant"] = *variant;
  out["quantity_received"] = quantityReceived;
  out["quantity_damaged"] = quantityDamaged;
  out["quantity_rejected"] = quantityRejected;
  out["quantity_accepted"] = quantityAccepted;
  out["unit_cost"] = unitCost;
  if (sellingPrice) out["selling_price"] = *sellingPrice;
  if (wholesalePrice) out["wholesale_price"] = *wholesalePrice;
  if (qualityNotes) out["quality_notes"] = *qualityNotes;
  if (rejectReason) out["reject_reason"] = *rejectReason;
  if (batchNumber) out["batch_number"] = *batchNumber;
  if (manufactureDay) out["manufacture_date"] = pf::dayText(*manufactureDay);
  if (expiryDay) out["expiry_date"] = pf::dayText(*expiryDay);
  if (stockLocation) out["stock_location"] = *stockLocation;
  return out;
}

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
    auto at = [&object](const char* key) -> const nlohmann::json& { return jsonMember(object, key); };
    const Timestamp now = currentTimestamp();
    GoodsReceipt receipt;
    receipt.id = pf::identifier(at("id"));
    receipt.receiptNumber = pf::text(at("receipt_number"));
    receipt.purchaseOrder = pf::identifier(at("purchase_order"));
    receipt.purchaseOrderNumber = pf::text(at("purchase_order_number"));
    receipt.supplier = pf::identifier(at("supplier"));
    receipt.supplierName = pf::text(at("supplier_name"));
    receipt.warehouse = requiredIdentifier(at("warehouse"));
    receipt.warehouseName = pf::text(at("warehouse_name"));
    receipt.receiptDate = pf::timeOr(at("receipt_date"), now, receipt.receiptDateSent);
    receipt.status = goodsReceiptStatusTable.fromWire(pf::optionalText(at("status"), false).value_or(""));
    receipt.deliveryNoteNumber = pf::optionalText(at("delivery_note_number"), false);
    receipt.billOfLading = pf::optionalText(at("bill_of_lading"), false);
    receipt.carrierName = pf::optionalText(at("carrier_name"), false);
    receipt.trackingNumber = pf::optionalText(at("tracking_number"), false);
    receipt.qualityRating = pf::optionalNumber(at("quality_rating"));
    receipt.qualityNotes = pf::optionalText(at("quality_notes"), false);
    receipt.notes = pf::optionalText(at("notes"), false);
    if (at("items").is_array()) {
      for (const auto& line : at("items")) {
        try {
          receipt.items.push_back(GoodsReceiptItem::fromJson(line));
        } catch (const std::exception&) {
          // A line that cannot be read is left out; the receipt stands.
        }
      }
    }
    receipt.createdAt = pf::timeOr(at("created_at"), now, receipt.createdAtSent);
    receipt.updatedAt = pf::timeOr(at("updated_at"), now, receipt.updatedAtSent);
    receipt.reversedAt = pf::time(at("reversed_at"));
    receipt.reversedByName = pf::text(at("reversed_by_name"));
    receipt.reversalReason = pf::text(at("reversal_reason"));
    receipt.replacedByNumber = pf::text(at("replaced_by_number"));
    receipt.replacesNumber = pf::text(at("replaces_number"));
    if (!at("reversal_blocker").is_null()) receipt.reversalBlocker = pf::text(at("reversal_blocker"));
    receipt.subtotal = pf::optionalNumber(at("subtotal"));
    receipt.taxAmount = pf::optionalNumber(at("tax_amount"));
    receipt.totalAmount = pf::optionalNumber(at("total_amount"));
    return receipt;
  } catch (const std::exception& error) {
    std::string keys;
    for (const auto& [key, value] : object.items()) keys += (keys.empty() ? "" : ", ") + key;
    throw JsonReadError(fmt::format("GoodsReceipt.fromJson failed: {}\nJSON keys: [{}]", error.what(), keys));
  }
}

json GoodsReceipt::toJson() const {
  json out = json::object();
  if (id) out["id"] = *id;
  out["receipt_number"] = receiptNumber;
  if (purchaseOrder) out["purchase_order"] = *purchaseOrder;
  if (supplier) out["supplier"] = *supplier;
  out["warehouse"] = warehouse;
  if (receiptDateSent) out["receipt_date"] = formatIsoTimestamp(receiptDate);
  out["status"] = std::string(goodsReceiptStatusTable.wire(status));
  if (deliveryNoteNumber) out["delivery_note_number"] = *deliveryNoteNumber;
  if (billOfLading) out["bill_of_lading"] = *billOfLading;
  if (carrierName) out["carrier_name"] = *carrierName;
  if (trackingNumber) out["tracking_number"] = *trackingNumber;
  if (notes) out["notes"] = *notes;
  json lines = json::array();
  for (const auto& item : items) lines.push_back(item.toJson());
  out["items"] = std::move(lines);
  if (createdAtSent) out["created_at"] = formatIsoTimestamp(createdAt);
  if (updatedAtSent) out["updated_at"] = formatIsoTimestamp(updatedAt);
  return out;
}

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
