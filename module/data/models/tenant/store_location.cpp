#include "data/models/tenant/store_location.hpp"

#include <tuple>

#include "core/utils/json_fields.hpp"
#include "data/models/tenant/config_fields.hpp"

using nlohmann::json;
using namespace config_fields;

namespace {

namespace rd = config_read;
using Hours = BusinessHours;
using Store = StoreLocation;

// An integer, a real number truncated, or a text holding an integer; anything else is absent.
std::optional<std::int64_t> looseIdentifier(const json* value) {
  return value != nullptr ? json_value::integer(*value) : std::nullopt;
}

const auto looseId = [](const json& object, const char* key) { return looseIdentifier(JsonFields(object).find(key)); };

const auto kHoursFields = std::tuple{
    jsonField("id", &Hours::id, rd::optInteger, Put::ifSet),
    jsonField("store", &Hours::store, rd::strictInteger),
    jsonField("weekday", &Hours::weekday, rd::strictInteger),
    jsonField("weekday_display", &Hours::weekdayDisplay, rd::optText, Put::ifSet),
    jsonField("is_closed", &Hours::isClosed, rd::flag(false)),
    jsonField("open_time", &Hours::openTime, rd::optText, Put::ifSet),
    jsonField("close_time", &Hours::closeTime, rd::optText, Put::ifSet),
    jsonField("break_start", &Hours::breakStart, rd::optText, Put::ifSet),
    jsonField("break_end", &Hours::breakEnd, rd::optText, Put::ifSet),
    jsonField("notes", &Hours::notes, rd::optText, Put::ifSet),
    jsonField("is_open_now", &Hours::isOpenNow, [](const json& object, const char* key) {
      return strictOptFlag(JsonFields(object), key);
    }, Put::ifSet),
    jsonField("created_at", &Hours::createdAt, rd::stamp),
    jsonField("updated_at", &Hours::updatedAt, rd::stamp),
};

const auto kStoreFields = std::tuple{
    jsonField("id", &Store::id, rd::optInteger, Put::ifSet),
    jsonField("name", &Store::name, rd::name),
    jsonField("code", &Store::code, rd::text),
    jsonField("description", &Store::description, rd::optText, Put::ifSet),
    jsonField("address_line1", &Store::addressLine1, rd::optText, Put::ifSet),
    jsonField("address_line2", &Store::addressLine2, rd::optText, Put::ifSet),
    jsonField("city", &Store::city, rd::optText, Put::ifSet),
    jsonField("state", &Store::state, rd::optText, Put::ifSet),
    jsonField("country", &Store::country, rd::optText, Put::ifSet),
    jsonField("postal_code", &Store::postalCode, rd::optText, Put::ifSet),
    jsonField("latitude", &Store::latitude, rd::amount, Put::ifSet),
    jsonField("longitude", &Store::longitude, rd::amount, Put::ifSet),
    jsonField("phone", &Store::phone, rd::optText, Put::ifSet),
    jsonField("email", &Store::email, rd::optText, Put::ifSet),
    jsonField("website", &Store::website, rd::optText, Put::ifSet),
    jsonField("is_active", &Store::isActive, rd::flag(true)),
    jsonField("is_headquarters", &Store::isHeadquarters, rd::flag(false)),
    jsonField("accepts_online_orders", &Store::acceptsOnlineOrders, rd::flag(false)),
    jsonField("default_warehouse", &Store::defaultWarehouse, [](const json& object, const char* key) {
      return looseIdentifier(JsonFields(object).findFirst({key, "default_warehouse_id"}));
    }, Put::ifSet),
    jsonField("default_warehouse_name", &Store::defaultWarehouseName, rd::optText, Put::never),
    jsonField("default_warehouse_code", &Store::defaultWarehouseCode, rd::optText, Put::never),
    jsonField("tax_override", &Store::taxOverride, looseId, Put::ifSet),
    jsonField("tax_override_details", &Store::taxOverrideDetails, [](const json& object, const char* key) {
      const json* details = JsonFields(object).strictOptObject(key);
      return details != nullptr ? std::optional(TaxConfiguration::fromJson(*details)) : std::nullopt;
    }, Put::ifSet, [](const TaxConfiguration& tax) { return tax.toJson(); }),
    jsonField("receipt_name", &Store::receiptName, rd::optText, Put::ifSet),
    jsonField("receipt_footer", &Store::receiptFooter, rd::optText, Put::ifSet),
    jsonField("image", &Store::image, rd::optText, Put::ifSet),
    jsonField("notes", &Store::notes, rd::optText, Put::ifSet),
    jsonField("custom_fields", &Store::customFields, rd::object, Put::ifSet),
    jsonField("business_hours", &Store::businessHours, [](const json& object, const char* key) {
      return objectList(JsonFields(object), key, BusinessHours::fromJson);
    }, Put::ifSet, recordList),
    jsonField("full_address", &Store::fullAddress, rd::optText, Put::ifSet),
    jsonField("created_at", &Store::createdAt, rd::stamp),
    jsonField("updated_at", &Store::updatedAt, rd::stamp),
};

}  // namespace

BusinessHours BusinessHours::fromJson(const json& object) {
  requireObject(object, "business hours");
  return readFields<BusinessHours>(object, kHoursFields, currentTimestamp());
}

json BusinessHours::toJson() const { return writeFields<json>(*this, kHoursFields); }

StoreLocation StoreLocation::fromJson(const json& object) {
  requireObject(object, "store");
  return readFields<StoreLocation>(object, kStoreFields, currentTimestamp());
}

json StoreLocation::toJson() const { return writeFields<json>(*this, kStoreFields); }
