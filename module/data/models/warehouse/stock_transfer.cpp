#include "data/models/warehouse/stock_transfer.hpp"

#include <glib.h>

#include "data/models/warehouse/inventory_json.hpp"

namespace {

using json = nlohmann::json;
using namespace inventory_json;

// A whole number, 0 when missing or unreadable (a nested object or a real with a fraction included).
std::int64_t wholeOrZero(const json& value) { return wholeNumber(value).value_or(0); }

// None when missing or null, else `wholeOrZero`.
std::optional<std::int64_t> optionalWhole(const json& value) {
  if (value.is_null()) return std::nullopt;
  return wholeOrZero(value);
}

// The flat key as text, else the entry of the details object; none when neither is given.
std::optional<std::string> flatOrDetailsOpt(const json& object, const char* key, const char* details,
                                            const char* entry) {
  const json& flat = jsonMember(object, key);
  if (!flat.is_null()) return scalarText(flat);
  const json* nested = objectAt(object, details);
  return nested != nullptr ? scalarText(jsonMember(*nested, entry)) : std::nullopt;
}

}  // namespace

StockTransferItem StockTransferItem::fromJson(const json& object) {
  StockTransferItem item;
  item.id = wholeOrZero(jsonMember(object, "id"));
  item.transferId = wholeOrZero(memberOr(object, "transfer", "transfer_id"));
  item.productId = wholeOrZero(memberOr(object, "product", "product_id"));
  item.productName = flatOrDetails(object, "product_name", "product_details", "name");
  item.productSku = flatOrDetails(object, "product_sku", "product_details", "sku");
  item.variantId = optionalWhole(memberOr(object, "variant", "variant_id"));
  item.variantName = flatOrDetailsOpt(object, "variant_name", "variant_details", "name");
  item.sourceUnitId = optionalWhole(jsonMember(object, "source_unit"));
  item.sourceUnitName = scalarText(jsonMember(object, "source_unit_name"));
  item.sourceUnitCode = scalarText(jsonMember(object, "source_unit_code"));
  item.destinationUnitId = optionalWhole(jsonMember(object, "destination_unit"));
  item.destinationUnitName = scalarText(jsonMember(object, "destination_unit_name"));
  item.destinationUnitCode = scalarText(jsonMember(object, "destination_unit_code"));
  item.sourceUnitQuantity = optReal(jsonMember(object, "source_unit_quantity"));
  item.destinationUnitQuantity = optReal(jsonMember(object, "destination_unit_quantity"));
  item.conversionFactor = optReal(jsonMember(object, "conversion_factor")).value_or(1);
  item.quantityRequested = real(jsonMember(object, "quantity_requested"));
  item.quantityDispatched = optReal(jsonMember(object, "quantity_dispatched"));
  item.quantityReceived = optReal(jsonMember(object, "quantity_received"));
  item.notes = textOrEmpty(jsonMember(object, "notes"));
  return item;
}

nlohmann::ordered_json StockTransferItem::toJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = id;
  out["transfer"] = transferId;
  out["product"] = productId;
  out["product_name"] = productName;
  out["product_sku"] = productSku;
  putIfSet(out, "variant", variantId);
  putIfSet(out, "variant_name", variantName);
  putIfSet(out, "source_unit", sourceUnitId);
  putIfSet(out, "source_unit_name", sourceUnitName);
  putIfSet(out, "source_unit_code", sourceUnitCode);
  putIfSet(out, "destination_unit", destinationUnitId);
  putIfSet(out, "destination_unit_name", destinationUnitName);
  putIfSet(out, "destination_unit_code", destinationUnitCode);
  putIfSet(out, "source_unit_quantity", sourceUnitQuantity);
  putIfSet(out, "destination_unit_quantity", destinationUnitQuantity);
  out["conversion_factor"] = conversionFactor;
  out["quantity_requested"] = quantityRequested;
  putIfSet(out, "quantity_dispatched", quantityDispatched);
  putIfSet(out, "quantity_received", quantityReceived);
  out["notes"] = notes;
  return out;
}

StockTransfer StockTransfer::fromJson(const json& object) {
  const Timestamp now = currentTimestamp();
  StockTransfer transfer;
  transfer.id = wholeOrZero(jsonMember(object, "id"));
  transfer.transferNumber = textOrEmpty(jsonMember(object, "transfer_number"));
  transfer.sourceWarehouseId = wholeOrZero(memberOr(object, "source_warehouse", "source_warehouse_id"));
  transfer.sourceWarehouseName =
      flatOrDetails(object, "source_warehouse_name", "source_warehouse_details", "name");
  transfer.destinationWarehouseId = wholeOrZero(memberOr(object, "destination_warehouse", "destination_warehouse_id"));
  transfer.destinationWarehouseName =
      flatOrDetails(object, "destination_warehouse_name", "destination_warehouse_details", "name");
  transfer.status = textOrEmpty(jsonMember(object, "status"));
  transfer.requestedById = optionalWhole(jsonMember(object, "requested_by"));
  transfer.requestedByName = flatOrDetailsOpt(object, "requested_by_name", "requested_by_details", "email");
  transfer.approvedById = optionalWhole(jsonMember(object, "approved_by"));
  transfer.approvedByName = flatOrDetailsOpt(object, "approved_by_name", "approved_by_details", "email");
  transfer.receivedById = optionalWhole(jsonMember(object, "received_by"));
  transfer.receivedByName = flatOrDetailsOpt(object, "received_by_name", "received_by_details", "email");
  transfer.expectedDate = time(jsonMember(object, "expected_date"));
  transfer.dispatchedAt = time(jsonMember(object, "dispatched_at"));
  transfer.receivedAt = time(jsonMember(object, "received_at"));
  transfer.notes = textOrEmpty(jsonMember(object, "notes"));
  transfer.reference = textOrEmpty(jsonMember(object, "reference"));
  const json& items = jsonMember(object, "items");
  if (items.is_array()) {
    transfer.items.reserve(items.size());
    for (const auto& line : items) {
      if (line.is_object()) {
        transfer.items.push_back(StockTransferItem::fromJson(line));
      } else {
        g_warning("A line of stock transfer %lld is not an object; it was left out",
                  static_cast<long long>(transfer.id));
      }
    }
  }
  transfer.createdAt = time(jsonMember(object, "created_at")).value_or(now);
  transfer.updatedAt = time(jsonMember(object, "updated_at")).value_or(now);
  return transfer;
}

nlohmann::ordered_json StockTransfer::toJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["id"] = id;
  out["transfer_number"] = transferNumber;
  out["source_warehouse"] = sourceWarehouseId;
  out["source_warehouse_name"] = sourceWarehouseName;
  out["destination_warehouse"] = destinationWarehouseId;
  out["destination_warehouse_name"] = destinationWarehouseName;
  out["status"] = status;
  putIfSet(out, "requested_by", requestedById);
  putIfSet(out, "requested_by_name", requestedByName);
  putIfSet(out, "approved_by", approvedById);
  putIfSet(out, "approved_by_name", approvedByName);
  putIfSet(out, "received_by", receivedById);
  putIfSet(out, "received_by_name", receivedByName);
  putIfSet(out, "expected_date", expectedDate);
  putIfSet(out, "dispatched_at", dispatchedAt);
  putIfSet(out, "received_at", receivedAt);
  out["notes"] = notes;
  out["reference"] = reference;
  nlohmann::ordered_json lines = nlohmann::ordered_json::array();
  for (const auto& item : items) lines.push_back(item.toJson());
  out["items"] = std::move(lines);
  out["created_at"] = timeText(createdAt);
  out["updated_at"] = timeText(updatedAt);
  return out;
}

ui::Color StockTransfer::statusColor() const {
  if (status == "submitted") return ui::Color::rgb(0x2196F3);
  if (status == "approved") return ui::Color::rgb(0x4CAF50);
  if (status == "in_transit") return ui::Color::rgb(0xFF9800);
  if (status == "received") return ui::Color::rgb(0x10B981);
  if (status == "cancelled") return ui::Color::rgb(0xEF4444);
  return ui::Color::rgb(0x9E9E9E);
}
