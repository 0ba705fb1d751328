/*
 * Declares a store and the opening hours of its weekdays, each from a macro list that yields both
 * the data members and the table used for JSON. A store can hold a list of hours records and the
 * details of a tax override, which are read and written by their own types. BusinessHours comes
 * first because the store's members need it as a complete type.
 */
#pragma once
// A store (branch) of the business, with its address, defaults and opening hours per weekday.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"
#include "data/models/tenant/tax_configuration.hpp"

// The hours of one weekday of a store.
#define TAVRIN_BUSINESS_HOURS_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, id, {}, "id", rd::optInteger, Put::ifSet) \
  F(R, std::int64_t, store, 0, "store", rd::strictInteger) /* the store's identifier */ \
  F(R, std::int64_t, weekday, 0, "weekday", rd::strictInteger) \
  F(R, std::optional<std::string>, weekdayDisplay, {}, "weekday_display", rd::optText, Put::ifSet) \
  F(R, bool, isClosed, false, "is_closed", rd::flag(false)) \
  F(R, std::optional<std::string>, openTime, {}, "open_time", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, closeTime, {}, "close_time", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, breakStart, {}, "break_start", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, breakEnd, {}, "break_end", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, notes, {}, "notes", rd::optText, Put::ifSet) \
  F(R, std::optional<bool>, isOpenNow, {}, "is_open_now", [](const json& object, const char* key) { return strictOptFlag(JsonFields(object), key); }, Put::ifSet) \
  F(R, Timestamp, createdAt, {}, "created_at", rd::stamp) \
  F(R, Timestamp, updatedAt, {}, "updated_at", rd::stamp)
// The times are kept as the texts received, with no check of their format or order here. "store"
// and "weekday" fall back to 0 when missing or null, so a 0 does not show whether the key was
// sent.
struct BusinessHours {
  TAVRIN_BUSINESS_HOURS_FIELDS(TAVRIN_RECORD_MEMBER, BusinessHours)

  // "store" and "weekday" must be integers, texts texts and "is_open_now" a boolean (JsonReadError otherwise).
  static BusinessHours fromJson(const nlohmann::json& object);
  // The store, weekday and closed flag are always written, even at their defaults; the optional
  // texts appear only when set.
  nlohmann::json toJson() const;

  // The time stamps count as well, so records that differ only in "updated_at" are unequal.
  bool operator==(const BusinessHours&) const = default;
};

// A row may carry a writer after the Put rule, for members that are records themselves: the tax
// override goes out through its toJson and the hours through recordList. The inline readers are
// macro arguments, so a comma in them must stand inside parentheses; braces alone do not protect
// it. "default_warehouse" and "tax_override" use the loose integer rule, by which 7, 7.9 and "7"
// all read as 7. Coordinates are absent when missing or null, but a text holding no number reads
// as 0.
#define TAVRIN_STORE_LOCATION_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, id, {}, "id", rd::optInteger, Put::ifSet) \
  F(R, std::string, name, {}, "name", rd::name) /* "name", else "display_name", else "label" */ \
  F(R, std::string, code, {}, "code", rd::text) \
  F(R, std::optional<std::string>, description, {}, "description", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, addressLine1, {}, "address_line1", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, addressLine2, {}, "address_line2", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, city, {}, "city", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, state, {}, "state", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, country, {}, "country", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, postalCode, {}, "postal_code", rd::optText, Put::ifSet) \
  F(R, std::optional<double>, latitude, {}, "latitude", rd::amount, Put::ifSet) \
  F(R, std::optional<double>, longitude, {}, "longitude", rd::amount, Put::ifSet) \
  F(R, std::optional<std::string>, phone, {}, "phone", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, email, {}, "email", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, website, {}, "website", rd::optText, Put::ifSet) \
  F(R, bool, isActive, true, "is_active", rd::flag(true)) \
  F(R, bool, isHeadquarters, false, "is_headquarters", rd::flag(false)) \
  F(R, bool, acceptsOnlineOrders, false, "accepts_online_orders", rd::flag(false)) \
  F(R, std::optional<std::int64_t>, defaultWarehouse, {}, "default_warehouse", [](const json& object, const char* key) { return looseIdentifier(JsonFields(object).findFirst({key, "default_warehouse_id"})); }, Put::ifSet) \
  /* Shown with the store; never written back. */ \
  F(R, std::optional<std::string>, defaultWarehouseName, {}, "default_warehouse_name", rd::optText, Put::never) \
  F(R, std::optional<std::string>, defaultWarehouseCode, {}, "default_warehouse_code", rd::optText, Put::never) \
  F(R, std::optional<std::int64_t>, taxOverride, {}, "tax_override", looseId, Put::ifSet) \
  F(R, std::optional<TaxConfiguration>, taxOverrideDetails, {}, "tax_override_details", [](const json& object, const char* key) { const json* details = JsonFields(object).strictOptObject(key); return details != nullptr ? std::optional(TaxConfiguration::fromJson(*details)) : std::nullopt; }, Put::ifSet, [](const TaxConfiguration& tax) { return tax.toJson(); }) \
  F(R, std::optional<std::string>, receiptName, {}, "receipt_name", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, receiptFooter, {}, "receipt_footer", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, image, {}, "image", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, notes, {}, "notes", rd::optText, Put::ifSet) \
  F(R, std::optional<nlohmann::json>, customFields, {}, "custom_fields", rd::object, Put::ifSet) /* an object */ \
  F(R, std::optional<std::vector<BusinessHours>>, businessHours, {}, "business_hours", [](const json& object, const char* key) { return objectList(JsonFields(object), key, BusinessHours::fromJson); }, Put::ifSet, recordList) \
  F(R, std::optional<std::string>, fullAddress, {}, "full_address", rd::optText, Put::ifSet) \
  F(R, Timestamp, createdAt, {}, "created_at", rd::stamp) \
  F(R, Timestamp, updatedAt, {}, "updated_at", rd::stamp)
// A store is active unless told otherwise: a missing "is_active" gives true, while the text "no"
// gives false. "business_hours" separates a missing list, which stays absent, from an empty one,
// which is held as an empty list.
struct StoreLocation {
  TAVRIN_STORE_LOCATION_FIELDS(TAVRIN_RECORD_MEMBER, StoreLocation)

  // Texts must be texts, "custom_fields" and "tax_override_details" objects and "business_hours" a list of
  // objects (JsonReadError otherwise). The default warehouse is "default_warehouse", or
  // "default_warehouse_id" when that is missing or null.
  static StoreLocation fromJson(const nlohmann::json& object);
  // The warehouse is written as "default_warehouse" even when it was read from
  // "default_warehouse_id". Its name and code are left out, so reading the output back loses them.
  nlohmann::json toJson() const;

  // Includes the nested hours in their order and the warehouse name and code, so a store carrying
  // those two is not equal to its copy read back from toJson.
  bool operator==(const StoreLocation&) const = default;
};
