/*
 * Turns a restaurant booking from server JSON into a TableReservation and builds the body that
 * creates one. Reading looks fields up through JsonFields and converts numbers and times with the
 * shared restaurant_values helpers, so missing fields fall back to defaults. The create body
 * carries neither the id, the status nor the table number.
 */
#include "data/models/restaurant/table_reservation.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/restaurant/restaurant_floor.hpp"

namespace {

using json = nlohmann::json;

// The text form of any value; empty when absent or null.
std::string reservationText(const JsonFields& fields, std::string_view key) {
  const json* found = fields.find(key);
  if (!found) return {};
  if (found->is_string()) return found->get<std::string>();
  // Values that are not text keep their JSON form, so a table_number of 12 reads as "12".
  return found->dump();
}

}  // namespace

TableReservation TableReservation::fromJson(const json& value) {
  using namespace restaurant_values;
  const JsonFields fields(value);
  const json* table = fields.findFirst({"table", "table_id"});
  std::optional<std::int64_t> customer;
  if (const json* found = fields.find("customer_id")) customer = toInt(*found, 0);
  // Looked up apart from its text so that an absent or null status becomes "pending" while an
  // empty text stays empty.
  const json* status = fields.find("status");
  return {.id = toInt(fields.value("id")),
          .table = table ? toInt(*table) : 0,
          .tableNumber = reservationText(fields, "table_number"),
          .status = status ? reservationText(fields, "status") : std::string("pending"),
          .guestName = reservationText(fields, "guest_name"),
          .guestPhone = reservationText(fields, "guest_phone"),
          .partySize = toInt(fields.value("party_size"), 1),
          .reservedFor = toDateTime(fields.value("reserved_for")),
          .durationMinutes = toInt(fields.value("duration_minutes"), 90),
          .notes = reservationText(fields, "notes"),
          .customerId = customer};
}

nlohmann::ordered_json TableReservation::toCreateJson() const {
  nlohmann::ordered_json body;
  body["table"] = table;
  body["guest_name"] = guestName;
  body["guest_phone"] = guestPhone;
  body["party_size"] = partySize;
  body["reserved_for"] = formatIsoTimestamp(reservedFor);
  body["duration_minutes"] = durationMinutes;
  if (!notes.empty()) body["notes"] = notes;
  if (customerId) body["customer_id"] = *customerId;
  return body;
}
