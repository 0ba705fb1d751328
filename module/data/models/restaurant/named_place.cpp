/*
 * Reads a dining area or a hotel floor into one record, refusing malformed numbers instead of
 * replacing them.
 */
#include "data/models/restaurant/named_place.hpp"

#include "core/utils/json_fields.hpp"

namespace {

using json = nlohmann::json;

std::int64_t placeWholeNumber(const json* value, std::string_view key) {
  if (!value) return 0;
  // Texts are refused before `wholeInteger` sees them, so "3" throws although 3 is accepted.
  const auto number = value->is_number() ? json_value::wholeInteger(*value) : std::nullopt;
  if (!number) throw JsonReadError(std::string("\"") + std::string(key) + "\" must be a whole number, not " + value->type_name());
  return *number;
}

}  // namespace

NamedPlace NamedPlace::fromJson(const json& value) {
  const JsonFields fields(value);
  const json* rooms = fields.find("rooms");
  // A present "rooms" decides the count even when "tables" is there too.
  return {.id = placeWholeNumber(fields.find("id"), "id"),
          .name = fields.text("name"),
          .count = rooms ? placeWholeNumber(rooms, "rooms") : placeWholeNumber(fields.find("tables"), "tables")};
}
