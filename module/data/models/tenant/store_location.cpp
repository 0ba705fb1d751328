#include "data/models/tenant/store_location.hpp"

#include <utility>

#include "core/utils/json_fields.hpp"
#include "data/models/tenant/config_fields.hpp"

using nlohmann::json;
using namespace config_fields;

namespace {

constexpr std::pair<const char*, std::optional<std::string> BusinessHours::*> hoursTexts[] = {
    {"open_time", &BusinessHours::openTime},   {"close_time", &BusinessHours::closeTime},
    {"break_start", &BusinessHours::breakStart}, {"break_end", &BusinessHours::breakEnd},
    {"notes", &BusinessHours::notes},
};

// The optional texts written before the coordinates, and those after them.
constexpr std::pair<const char*, std::optional<std::string> StoreLocation::*> addressTexts[] = {
    {"description", &StoreLocation::description}, {"address_line1", &StoreLocation::addressLine1},
    {"address_line2", &StoreLocation::addressLine2}, {"city", &StoreLocation::city},
    {"state", &StoreLocation::state},             {"country", &StoreLocation::country},
    {"postal_code", &StoreLocation::postalCode},
};
constexpr std::pair<const char*, std::optional<std::string> StoreLocation::*> contactTexts[] = {
    {"phone", &StoreLocation::phone}, {"email", &StoreLocation::email}, {"website", &StoreLocation::website},
};
constexpr std::pair<const char*, std::optional<std::string> StoreLocation::*> receiptTexts[] = {
    {"receipt_name", &StoreLocation::receiptName}, {"receipt_footer", &StoreLocation::receiptFooter},
    {"image", &StoreLocation::image},             {"notes", &StoreLocation::notes},
};

// An integer, a real number truncated, or a text holding an integer; anything else is absent.
std::optional<std::int64_t> looseIdentifier(const json* value) {
  return value != nullptr ? json_value::integer(*value) : std::nullopt;
}

}  // namespace

BusinessHours BusinessHours::fromJson(const json& object) {
  requireObject(object, "business hours");
  const JsonFields fields(object);
  const Timestamp now = currentTimestamp();
  BusinessHours h;
  h.id = fields.optInteger("id");
  h.store = fields.strictOptInteger("store").value_or(0);
  h.weekday = fields.strictOptInteger("weekday").value_or(0);
  h.weekdayDisplay = fields.strictOptText("weekday_display");
  h.isClosed = flag(fields, "is_closed", false);
  for (const auto& [key, field] : hoursTexts) h.*field = fields.strictOptText(key);
  h.isOpenNow = strictOptFlag(fields, "is_open_now");
  h.createdAt = timestamp(fields, "created_at", now);
  h.updatedAt = timestamp(fields, "updated_at", now);
  return h;
}

json BusinessHours::toJson() const {
  json out = json::object();
  putIfPresent(out, "id", id);
  out["store"] = store;
  out["weekday"] = weekday;
  putIfPresent(out, "weekday_display", weekdayDisplay);
  out["is_closed"] = isClosed;
  for (const auto& [key, field] : hoursTexts) putIfPresent(out, key, this->*field);
  putIfPresent(out, "is_open_now", isOpenNow);
  putTimestamp(out, "created_at", createdAt);
  putTimestamp(out, "updated_at", updatedAt);
  return out;
}

StoreLocation StoreLocation::fromJson(const json& object) {
  requireObject(object, "store");
  const JsonFields fields(object);
  const Timestamp now = currentTimestamp();
  StoreLocation s;
  s.id = fields.optInteger("id");
  s.name = config_fields::name(fields);
  s.code = fields.strictText("code");
  for (const auto& [key, field] : addressTexts) s.*field = fields.strictOptText(key);
  s.latitude = optionalAmount(fields, "latitude");
  s.longitude = optionalAmount(fields, "longitude");
  for (const auto& [key, field] : contactTexts) s.*field = fields.strictOptText(key);
  s.isActive = flag(fields, "is_active", true);
  s.isHeadquarters = flag(fields, "is_headquarters", false);
  s.acceptsOnlineOrders = flag(fields, "accepts_online_orders", false);
  s.defaultWarehouse = looseIdentifier(fields.findFirst({"default_warehouse", "default_warehouse_id"}));
  s.defaultWarehouseName = fields.strictOptText("default_warehouse_name");
  s.defaultWarehouseCode = fields.strictOptText("default_warehouse_code");
  s.taxOverride = looseIdentifier(fields.find("tax_override"));
  if (const json* details = fields.strictOptObject("tax_override_details")) {
    s.taxOverrideDetails = TaxConfiguration::fromJson(*details);
  }
  for (const auto& [key, field] : receiptTexts) s.*field = fields.strictOptText(key);
  s.customFields = config_fields::object(fields, "custom_fields");
  s.businessHours = objectList(fields, "business_hours", BusinessHours::fromJson);
  s.fullAddress = fields.strictOptText("full_address");
  s.createdAt = timestamp(fields, "created_at", now);
  s.updatedAt = timestamp(fields, "updated_at", now);
  return s;
}

json StoreLocation::toJson() const {
  json out = json::object();
  putIfPresent(out, "id", id);
  out["name"] = name;
  out["code"] = code;
  for (const auto& [key, field] : addressTexts) putIfPresent(out, key, this->*field);
  putIfPresent(out, "latitude", latitude);
  putIfPresent(out, "longitude", longitude);
  for (const auto& [key, field] : contactTexts) putIfPresent(out, key, this->*field);
  out["is_active"] = isActive;
  out["is_headquarters"] = isHeadquarters;
  out["accepts_online_orders"] = acceptsOnlineOrders;
  putIfPresent(out, "default_warehouse", defaultWarehouse);
  putIfPresent(out, "tax_override", taxOverride);
  if (taxOverrideDetails) out["tax_override_details"] = taxOverrideDetails->toJson();
  for (const auto& [key, field] : receiptTexts) putIfPresent(out, key, this->*field);
  putIfPresent(out, "custom_fields", customFields);
  if (businessHours) {
    json hours = json::array();
    for (const auto& day : *businessHours) hours.push_back(day.toJson());
    out["business_hours"] = std::move(hours);
  }
  putIfPresent(out, "full_address", fullAddress);
  putTimestamp(out, "created_at", createdAt);
  putTimestamp(out, "updated_at", updatedAt);
  return out;
}
