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

constexpr auto whole = onValue(wholeOrZero);
constexpr auto optWhole = onValue(optionalWhole);
constexpr auto text = onValue(textOrEmpty);
constexpr auto optText = onValue(scalarText);
constexpr auto optNumber = onValue(optReal);
constexpr auto details(const char* object, const char* entry) {
  return [object, entry](const json& record, const char* key) { return flatOrDetails(record, key, object, entry); };
}
constexpr auto optDetails(const char* object, const char* entry) {
  return [object, entry](const json& record, const char* key) { return flatOrDetailsOpt(record, key, object, entry); };
}

using Item = StockTransferItem;
const auto kItemFields = std::tuple{
    field("id", &Item::id, whole),
    field("transfer", &Item::transferId, orKey("transfer_id", whole)),
    field("product", &Item::productId, orKey("product_id", whole)),
    field("product_name", &Item::productName, details("product_details", "name")),
    field("product_sku", &Item::productSku, details("product_details", "sku")),
    field("variant", &Item::variantId, orKey("variant_id", optWhole), Put::ifSet),
    field("variant_name", &Item::variantName, optDetails("variant_details", "name"), Put::ifSet),
    field("source_unit", &Item::sourceUnitId, optWhole, Put::ifSet),
    field("source_unit_name", &Item::sourceUnitName, optText, Put::ifSet),
    field("source_unit_code", &Item::sourceUnitCode, optText, Put::ifSet),
    field("destination_unit", &Item::destinationUnitId, optWhole, Put::ifSet),
    field("destination_unit_name", &Item::destinationUnitName, optText, Put::ifSet),
    field("destination_unit_code", &Item::destinationUnitCode, optText, Put::ifSet),
    field("source_unit_quantity", &Item::sourceUnitQuantity, optNumber, Put::ifSet),
    field("destination_unit_quantity", &Item::destinationUnitQuantity, optNumber, Put::ifSet),
    field("conversion_factor", &Item::conversionFactor,
          onValue([](const json& value) { return optReal(value).value_or(1); })),
    field("quantity_requested", &Item::quantityRequested, onValue(real)),
    field("quantity_dispatched", &Item::quantityDispatched, optNumber, Put::ifSet),
    field("quantity_received", &Item::quantityReceived, optNumber, Put::ifSet),
    field("notes", &Item::notes, text),
};

// The lines that are objects; a warning for each other one.
constexpr auto transferLines = [](const json& object, const char* key) {
  std::vector<StockTransferItem> lines;
  const json& items = jsonMember(object, key);
  if (!items.is_array()) return lines;
  lines.reserve(items.size());
  for (const auto& line : items) {
    if (line.is_object()) {
      lines.push_back(StockTransferItem::fromJson(line));
    } else {
      g_warning("A line of stock transfer %lld is not an object; it was left out",
                static_cast<long long>(wholeOrZero(jsonMember(object, "id"))));
    }
  }
  return lines;
};

// The transfer's keys but its time stamps, which default to one and the same now.
const auto kTransferFields = std::tuple{
    field("id", &StockTransfer::id, whole),
    field("transfer_number", &StockTransfer::transferNumber, text),
    field("source_warehouse", &StockTransfer::sourceWarehouseId, orKey("source_warehouse_id", whole)),
    field("source_warehouse_name", &StockTransfer::sourceWarehouseName, details("source_warehouse_details", "name")),
    field("destination_warehouse", &StockTransfer::destinationWarehouseId, orKey("destination_warehouse_id", whole)),
    field("destination_warehouse_name", &StockTransfer::destinationWarehouseName,
          details("destination_warehouse_details", "name")),
    field("status", &StockTransfer::status, text),
    field("requested_by", &StockTransfer::requestedById, optWhole, Put::ifSet),
    field("requested_by_name", &StockTransfer::requestedByName, optDetails("requested_by_details", "email"), Put::ifSet),
    field("approved_by", &StockTransfer::approvedById, optWhole, Put::ifSet),
    field("approved_by_name", &StockTransfer::approvedByName, optDetails("approved_by_details", "email"), Put::ifSet),
    field("received_by", &StockTransfer::receivedById, optWhole, Put::ifSet),
    field("received_by_name", &StockTransfer::receivedByName, optDetails("received_by_details", "email"), Put::ifSet),
    field("expected_date", &StockTransfer::expectedDate, onValue(inventory_json::time), Put::ifSet),
    field("dispatched_at", &StockTransfer::dispatchedAt, onValue(inventory_json::time), Put::ifSet),
    field("received_at", &StockTransfer::receivedAt, onValue(inventory_json::time), Put::ifSet),
    field("notes", &StockTransfer::notes, text),
    field("reference", &StockTransfer::reference, text),
    jsonField("items", &StockTransfer::items, transferLines, Put::always, recordList),
};

}  // namespace

StockTransferItem StockTransferItem::fromJson(const json& object) {
  return readFields<StockTransferItem>(object, kItemFields);
}

nlohmann::ordered_json StockTransferItem::toJson() const { return writeFields(*this, kItemFields); }

StockTransfer StockTransfer::fromJson(const json& object) {
  const Timestamp now = currentTimestamp();
  auto transfer = readFields<StockTransfer>(object, kTransferFields);
  transfer.createdAt = inventory_json::time(jsonMember(object, "created_at")).value_or(now);
  transfer.updatedAt = inventory_json::time(jsonMember(object, "updated_at")).value_or(now);
  return transfer;
}

nlohmann::ordered_json StockTransfer::toJson() const {
  nlohmann::ordered_json out = writeFields(*this, kTransferFields);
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
