/*
 * Reads a station from the server's JSON and writes back the fields a request body carries,
 * leaving out the id.
 */
#include "data/models/restaurant/kitchen_station.hpp"

#include "core/utils/json_fields.hpp"

namespace {

using json = nlohmann::json;

bool stationFlag(const JsonFields& fields, const char* key) {
  // The type is tested first because `get<bool>` throws on anything but a boolean; 1 or "true"
  // reads false.
  const json& value = fields.value(key);
  return value.is_boolean() && value.get<bool>();
}

}  // namespace

KitchenStationInfo KitchenStationInfo::fromJson(const json& value) {
  const JsonFields fields(value);
  KitchenStationInfo station;
  station.id = json_value::integer(fields.value("id"));
  station.name = fields.text("name");
  // Anything but a list leaves the categories empty; ["3", "x", 5] gives 3 and 5.
  if (const json* categories = fields.find("categories"); categories && categories->is_array()) {
    for (const auto& entry : *categories) {
      if (const auto category = json_value::integer(entry)) station.categories.push_back(*category);
    }
  }
  station.isDefault = stationFlag(fields, "is_default");
  station.isBar = stationFlag(fields, "is_bar");
  return station;
}

json KitchenStationInfo::toJson() const {
  json body = json::object();
  body["name"] = name;
  body["categories"] = categories;
  body["is_default"] = isDefault;
  body["is_bar"] = isBar;
  return body;
}
