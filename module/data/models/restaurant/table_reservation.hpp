#pragma once
// A table booking of the restaurant as the server keeps it below /api/verticals/restaurant/reservations/:
// who, how many, which table, when and for how long, and its stage ("pending", "confirmed", "seated",
// "completed", "cancelled", "no_show"). Read tolerantly with the floor's conversions (an integer field
// takes any number truncated, or a text holding a whole number; an unreadable time is now).

#include <cstdint>
#include <optional>
#include <string>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

struct TableReservation {
  std::int64_t id = 0;
  std::int64_t table = 0;
  std::string tableNumber = {};
  std::string status = "pending";
  std::string guestName = {};
  std::string guestPhone = {};
  std::int64_t partySize = 1;
  Timestamp reservedFor = {};
  std::int64_t durationMinutes = 90;
  std::string notes = {};
  std::optional<std::int64_t> customerId = std::nullopt;

  static TableReservation fromJson(const nlohmann::json& json);
  // "table", "guest_name", "guest_phone", "party_size", "reserved_for" (UTC), "duration_minutes", then
  // "notes" when there are any and "customer_id" when a customer is linked.
  nlohmann::ordered_json toCreateJson() const;

  bool operator==(const TableReservation&) const = default;
};
