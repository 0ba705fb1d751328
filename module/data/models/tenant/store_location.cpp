/*
 * Reads and writes stores and their weekly hours through two tables expanded from the header's
 * macro lists. The lists use names found only here, such as json, looseId and the config_fields
 * functions, so those must be declared above the expansions. A store reads its nested hours
 * through BusinessHours::fromJson, and an unreadable entry there fails the whole store.
 */
#include "data/models/tenant/store_location.hpp"

#include <tuple>

#include "core/utils/json_fields.hpp"
#include "data/models/tenant/config_fields.hpp"

using nlohmann::json;
using namespace config_fields;

namespace {

namespace rd = config_read;

// An integer, a real number truncated, or a text holding an integer; anything else is absent.
std::optional<std::int64_t> looseIdentifier(const json* value) {
  return value != nullptr ? json_value::integer(*value) : std::nullopt;
}

const auto looseId = [](const json& object, const char* key) { return looseIdentifier(JsonFields(object).find(key)); };

const auto kHoursFields = std::tuple{TAVRIN_BUSINESS_HOURS_FIELDS(TAVRIN_RECORD_FIELD, BusinessHours)};

const auto kStoreFields = std::tuple{TAVRIN_STORE_LOCATION_FIELDS(TAVRIN_RECORD_FIELD, StoreLocation)};

}  // namespace

BusinessHours BusinessHours::fromJson(const json& object) {
  requireObject(object, "business hours");
  return readFields<BusinessHours>(object, kHoursFields, currentTimestamp());
}

json BusinessHours::toJson() const { return writeFields<json>(*this, kHoursFields); }

StoreLocation StoreLocation::fromJson(const json& object) {
  requireObject(object, "store");
  // The instant covers the store's own stamps; each nested hours record takes its own when it is
  // read.
  return readFields<StoreLocation>(object, kStoreFields, currentTimestamp());
}

json StoreLocation::toJson() const { return writeFields<json>(*this, kStoreFields); }
