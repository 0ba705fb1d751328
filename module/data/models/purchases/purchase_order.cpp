/*
 * Reads purchase orders and their lines from JSON, writes them back, and answers questions about
 * them such as what is still to be received or whether an order is overdue. Field tables carry
 * most keys in both directions; the `fromJson` methods then fill in by hand the values that depend
 * on several keys or on the moment of reading. An order's reader calls the line reader for each
 * entry, and that one calls the receiving policy's. Each required time has a companion flag saying
 * whether it was sent, and writing, comparison and the overdue check all consult these flags.
 */
#include "data/models/purchases/purchase_order.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "async/log.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/json_member.hpp"
#include "core/utils/status_word.hpp"
#include "core/utils/text.hpp"
#include "data/models/purchases/purchase_fields.hpp"
#include "data/services/local_time.hpp"

using nlohmann::json;
namespace pf = purchase_fields;

namespace {

// A whole number: an integer, a real truncated, a text holding an integer; anything else (a nested
// object included) is none.
std::optional<std::int64_t> wholeNumber(const json& value) {
  if (value.is_boolean() || value.is_object() || value.is_array()) return std::nullopt;
  return json_value::integer(value);
}

// True, an integer other than 0, or a text that is "true" in any letter case (not trimmed). A missing
// value or another kind gives the fallback; any other text is false.
bool flag(const json& value, bool fallback) {
  if (value.is_boolean()) return value.get<bool>();
  // A real such as 1.0 matches neither integer test and ends at the fallback.
  if (value.is_number_integer() || value.is_number_unsigned()) return value.get<std::int64_t>() != 0;
  if (value.is_string()) return lowerText(value.get_ref<const std::string&>()) == "true";
  return fallback;
}

// The fallback replaces only a null or missing value; a text that is present but empty is kept.
std::string textOr(const json& value, const char* fallback) { return pf::text(value, fallback); }

std::optional<std::string> purchaseOrderOptionalText(const json& value) { return pf::optionalText(value, false); }

// A time: blank or unreadable is none.
std::optional<Timestamp> optionalTime(const json& value) { return pf::time(value); }

// An absent value takes the table's fallback directly, while any text that is present, known or
// not, is left to `fromWire` to decide.
template <typename Table>
auto fromValue(const Table& table, const std::optional<std::string>& value) {
  return value ? table.fromWire(*value) : table.fallback();
}

std::string optionalInteger(const std::optional<std::int64_t>& value) {
  return value ? std::to_string(*value) : "null";
}

}  // namespace

PurchaseOrderStatus purchaseOrderStatusFromValue(const std::optional<std::string>& value) {
  return fromValue(purchaseOrderStatusTable, value);
}

PurchaseOrderUrgency purchaseOrderUrgencyFromValue(const std::optional<std::string>& value) {
  return fromValue(purchaseOrderUrgencyTable, value);
}

std::string toString(PurchaseOrderStatus status) {
  // Picked by the enumerator's numeric value, so this list must keep the same order and length as
  // the enum; a new status needs its name at the matching position.
  static constexpr const char* names[] = {"draft",   "pending",  "approved",  "ordered", "confirmed",
                                          "partial", "received", "cancelled", "rejected"};
  return std::string("PurchaseOrderStatus.") + names[static_cast<int>(status)];
}

std::string toString(PurchaseOrderUrgency urgency) {
  static constexpr const char* names[] = {"normal", "urgent", "critical"};
  return std::string("PurchaseOrderUrgency.") + names[static_cast<int>(urgency)];
}

// ---- receiving policy ----

ReceivingPolicy ReceivingPolicy::standard() { return ReceivingPolicy{}; }

// Chooses among three sources: a non-empty policy object, else the older separate line fields when
// they ask for allocation, else the standard policy. An empty object {} counts as no policy. The
// legacy arguments also serve as fallbacks for single keys of a policy object.
ReceivingPolicy ReceivingPolicy::fromJson(const json& value, const std::string& legacyLabel,
                                          bool legacyRequiresAllocation, bool legacyRequiresExpiryDate) {
  if (value.is_object() && !value.empty()) {
    auto at = [&value](const char* key) -> const json& { return jsonMember(value, key); };
    ReceivingPolicy policy;
    policy.mode = textOr(at("mode"), "standard");
    // The key wins over the legacy flag whenever it is readable: false here with a legacy true
    // gives false. The legacy flag counts only when the key is missing or of an unusable kind.
    policy.requiresAllocation = flag(at("requires_allocation"), legacyRequiresAllocation);
    policy.allocationType = textOr(at("allocation_type"), "none");
    policy.quantityBasis = textOr(at("quantity_basis"), "accepted");
    policy.allowsMultipleAllocations = flag(at("allows_multiple_allocations"), false);
    policy.requiresLotNumber = flag(at("requires_lot_number"), false);
    policy.requiresExpiryDate = flag(at("requires_expiry_date"), legacyRequiresExpiryDate);
    policy.requiresStorageLocation = flag(at("requires_storage_location"), false);
    policy.title = textOr(at("title"), legacyLabel.empty() ? "Standard receiving" : legacyLabel.c_str());
    policy.allocationLabel = textOr(at("allocation_label"), "Batch split");
    policy.lotLabel = textOr(at("lot_label"), "Batch number");
    policy.locationLabel = textOr(at("location_label"), "Storage location");
    return policy;
  }
  if (legacyRequiresAllocation) {
    ReceivingPolicy policy;
    // Members not set in this branch, such as `quantityBasis` and the lot label, keep the defaults
    // of a newly made `ReceivingPolicy`.
    policy.mode = "traceable_lot";
    policy.requiresAllocation = true;
    policy.allocationType = "lot";
    policy.allowsMultipleAllocations = true;
    policy.requiresLotNumber = true;
    policy.requiresExpiryDate = legacyRequiresExpiryDate;
    policy.title = legacyLabel.empty() ? "Batch splits" : legacyLabel;
    return policy;
  }
  return standard();
}

// ---- line ----

namespace {

const auto readWhole = onValue(&wholeNumber);

// One table serves both `fromJson` and `toJson`, so a change to an entry affects reading and
// writing together.
const auto kPurchaseOrderItemFields = std::tuple{TAVRIN_PURCHASE_ORDER_ITEM_FIELDS(TAVRIN_RECORD_FIELD, PurchaseOrderItem)};

}  // namespace

PurchaseOrderItem PurchaseOrderItem::fromJson(const json& value) {
  PurchaseOrderItem item;
  // A value that is not an object yields a default line without throwing, unlike
  // `PurchaseOrder::fromJson`, which rejects it.
  if (!value.is_object()) return item;
  readFieldsInto(item, value, kPurchaseOrderItemFields);
  auto at = [&value](const char* key) -> const json& { return jsonMember(value, key); };
  // Set apart from the table because the policy draws on four keys of the line: its own object and
  // the three legacy ones.
  item.receivingPolicy = ReceivingPolicy::fromJson(at("receiving_policy"), pf::text(at("receiving_requirements_label")),
                                                   flag(at("requires_batch_tracking"), false),
                                                   flag(at("requires_expiry_date"), false));
  // A missing or null pack size leaves the member's default without a word, while an unreadable
  // one also keeps the default but is logged. 12 and "12" both give 12; "a dozen" is logged. The
  // message uses the id and product, so the table must have been read first.
  const json& pack = at("units_per_item");
  if (!pack.is_null()) {
    if (const auto units = pf::optionalNumber(pack)) {
      item.unitsPerItem = *units;
    } else {
      async::logWarning("Purchase order line {} (product {}): units_per_item {} is not a number; read as 1",
                        optionalInteger(item.id), item.product, pack.dump());
    }
  }
  return item;
}

json PurchaseOrderItem::toJson() const { return writeFields<json>(*this, kPurchaseOrderItemFields); }

// Never negative: with 10 ordered and 12 received the result is 0, not -2.
double PurchaseOrderItem::remainingQuantity() const { return std::max(0.0, quantity - quantityReceived); }

// Adds the variant only when the product name does not already contain it, ignoring letter case.
// "Cola" with " 500ml " gives "Cola - 500ml", while "Cola 500ML" with "500ml" stays "Cola 500ML".
// A missing or blank variant gives the product name alone.
std::string PurchaseOrderItem::itemName() const {
  const std::string variantText = variantName ? trimText(*variantName) : std::string();
  if (variantText.empty()) return productName;
  if (lowerText(productName).find(lowerText(variantText)) != std::string::npos) return productName;
  return productName + " - " + variantText;
}

std::string PurchaseOrderItem::toString() const {
  return fmt::format("PurchaseOrderItem(id: {}, product: {} \"{}\", qty: {}, cost: {}, received: {})",
                     optionalInteger(id), product, productName, numberText(quantity), numberText(unitCost),
                     numberText(quantityReceived));
}

// `variantName` and `unitsPerItem` take no part, so lines that differ only there are equal.
// Quantities and amounts are compared exactly, with no tolerance.
bool PurchaseOrderItem::operator==(const PurchaseOrderItem& other) const {
  return id == other.id && product == other.product && productName == other.productName &&
         productSku == other.productSku && variant == other.variant && unit == other.unit &&
         quantity == other.quantity && unitCost == other.unitCost && discountPercent == other.discountPercent &&
         discountAmount == other.discountAmount && quantityReceived == other.quantityReceived &&
         lineTotal == other.lineTotal && receivingPolicy == other.receivingPolicy;
}

// ---- order ----

namespace {

// The lines: one that cannot be read is left out, and the order stands.
const auto readItems = onValue([](const json& value) {
  std::vector<PurchaseOrderItem> items;
  if (!value.is_array()) return items;
  for (const auto& line : value) {
    // Caught per line, because an exception leaving this loop would reach the catch in
    // `PurchaseOrder::fromJson` and fail the whole order.
    try {
      items.push_back(PurchaseOrderItem::fromJson(line));
    } catch (const std::exception&) {
    }
  }
  return items;
});
const auto readNames = onValue([](const json& value) {
  std::vector<std::string> names;
  if (!value.is_array()) return names;
  for (const auto& name : value) {
    // Entries that are not strings are skipped, so the result can be shorter than the array sent.
    if (name.is_string()) names.push_back(name.get<std::string>());
  }
  return names;
});
// `purchaseOrderOptionalText` turns empty text into none, so an empty status is treated like a
// missing one and takes the table's fallback.
const auto readStatus = onValue([](const json& value) { return purchaseOrderStatusFromValue(purchaseOrderOptionalText(value)); });
const auto readUrgency = onValue([](const json& value) { return purchaseOrderUrgencyFromValue(purchaseOrderOptionalText(value)); });
const auto readTime = onValue(&optionalTime);
constexpr auto localDay = [](Timestamp instant) { return formatLocalDate(instant); };

// The order's keys but its four required times, which say whether the answer carried them.
const auto kPurchaseOrderFields = std::tuple{TAVRIN_PURCHASE_ORDER_FIELDS(TAVRIN_RECORD_FIELD, PurchaseOrder)};

}  // namespace

// Every failure leaves as a `JsonReadError`, whether the value is not an object or something
// thrown while reading it, so callers have a single type to catch.
PurchaseOrder PurchaseOrder::fromJson(const json& value) {
  if (!value.is_object()) {
    throw JsonReadError(fmt::format("PurchaseOrder.fromJson: expected a JSON object, got {}", value.type_name()));
  }
  try {
    auto at = [&value](const char* key) -> const json& { return jsonMember(value, key); };
    // Taken once, so all times missing from one answer share the same instant.
    const Timestamp now = currentTimestamp();
    PurchaseOrder order;
    readFieldsInto(order, value, kPurchaseOrderFields);
    order.orderDate = pf::timeOr(at("order_date"), now, order.orderDateSent);
    order.expectedDeliveryDate = pf::timeOr(at("expected_delivery_date"), now, order.expectedDeliveryDateSent);
    // Kept beside the enum value because `toJson`, `statusLabel` and `operator==` each use the two
    // together.
    order.unknownStatus = unknownWordIn(purchaseOrderStatusTable, purchaseOrderOptionalText(at("status")).value_or(""));
    order.createdAt = pf::timeOr(at("created_at"), now, order.createdAtSent);
    order.updatedAt = pf::timeOr(at("updated_at"), now, order.updatedAtSent);
    return order;
  } catch (const std::exception& error) {
    // Lists the key names but not their values, for example [id, status]. The check above
    // guarantees an object, so `items()` yields real keys.
    std::string keys;
    for (const auto& [key, member] : value.items()) keys += (keys.empty() ? "" : ", ") + key;
    throw JsonReadError(fmt::format("PurchaseOrder.fromJson failed: {}\nJSON keys: [{}]", error.what(), keys));
  }
}

json PurchaseOrder::toJson() const {
  json out = writeFields<json>(*this, kPurchaseOrderFields);
  // The `Sent` flags keep a moment of reading from being written back as if it were a real date.
  // The order and delivery dates go out as local days, the created and updated times as full time
  // stamps.
  if (orderDateSent) out["order_date"] = formatLocalDate(orderDate);
  if (expectedDeliveryDateSent) out["expected_delivery_date"] = formatLocalDate(expectedDeliveryDate);
  out["status"] = statusWire(purchaseOrderStatusTable, status, unknownStatus);
  if (createdAtSent) out["created_at"] = formatIsoTimestamp(createdAt);
  if (updatedAtSent) out["updated_at"] = formatIsoTimestamp(updatedAt);
  return out;
}

// For a delivery due on 5 March at 15:00 local time, the limit on 5 March is 00:00 that day, so it
// is not overdue at 18:00; from 00:00 on 6 March it is. An order whose delivery date was not sent
// is never overdue.
bool PurchaseOrder::isOverdueAt(Timestamp now) const {
  // These three statuses end the wait for a delivery, so the date no longer matters.
  if (status == PurchaseOrderStatus::received || status == PurchaseOrderStatus::cancelled ||
      status == PurchaseOrderStatus::rejected) {
    return false;
  }
  // Counted in calendar days: an order due today is overdue only once tomorrow begins.
  return expectedDeliveryDateSent && expectedDeliveryDate < localMidnight(localDateOf(now));
}

bool PurchaseOrder::isOverdue() const { return isOverdueAt(currentTimestamp()); }

// The full lines take precedence; `itemPreview` is used only when the order holds none. Names
// follow the order of the lines, and repeated products are kept.
std::vector<std::string> PurchaseOrder::previewNames() const {
  if (items.empty()) return itemPreview;
  std::vector<std::string> names;
  names.reserve(items.size());
  for (const auto& item : items) names.push_back(item.productName);
  return names;
}

std::string PurchaseOrder::toString() const {
  return fmt::format("PurchaseOrder(id: {}, po: {}, supplier: {} \"{}\", status: {}, total: {}, items: {})",
                     optionalInteger(id), poNumber, supplier, supplierName, purchaseOrderStatusTable.wire(status),
                     numberText(totalAmount), items.size());
}

std::string PurchaseOrder::statusLabel() const {
  // The leading `::` is required: inside the class the plain name finds this member, which takes
  // no arguments and hides the free function.
  return ::statusLabel(purchaseOrderStatusTable.label(status), unknownStatus);
}

// Lines are compared by count alone, so two orders whose lines differ only in content are equal;
// compare `items` directly to detect such a change.
bool PurchaseOrder::operator==(const PurchaseOrder& other) const {
  // A time the answer did not carry is the moment of reading: two reads of one answer are still equal.
  auto sameTime = [](bool sent, Timestamp time, bool otherSent, Timestamp otherTime) {
    return sent == otherSent && (!sent || time == otherTime);
  };
  return id == other.id && poNumber == other.poNumber && supplier == other.supplier && status == other.status &&
         unknownStatus == other.unknownStatus && urgency == other.urgency && totalAmount == other.totalAmount &&
         sameTime(orderDateSent, orderDate, other.orderDateSent, other.orderDate) &&
         sameTime(expectedDeliveryDateSent, expectedDeliveryDate, other.expectedDeliveryDateSent,
                  other.expectedDeliveryDate) &&
         items.size() == other.items.size() && itemPreview == other.itemPreview &&
         itemPreviewCount == other.itemPreviewCount;
}
