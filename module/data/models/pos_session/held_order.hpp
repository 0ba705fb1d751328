#pragma once
// A cart parked during a till session: its cart data, its total when it was held, and its status ("held"
// until resumed or abandoned). A cart parked while the server was out of reach carries a negative id
// until its queued creation is accepted.
//
// `fromJson` never fails: every field that cannot be read takes its default. `toJson` writes the
// creation form ("session_id", "label" when not empty, "cart_data", "cart_total").

#include <cstdint>
#include <optional>
#include <string>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

// The members in their order, with the key each is read from and stored under.
#define TAVRIN_HELD_ORDER_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, id, {}, "id", heldWhole) \
  F(R, std::int64_t, sessionId, 0, "session", orKey("session_id", heldWhole)) \
  F(R, std::string, sessionNumber, {}, "session_number", heldText) \
  F(R, std::int64_t, heldBy, 0, "held_by", orKey("held_by_id", heldWhole)) \
  F(R, std::string, heldByName, {}, "held_by_name", heldText) \
  F(R, std::optional<std::int64_t>, resumedBy, {}, "resumed_by", orKey("resumed_by_id", heldWhole)) \
  F(R, std::optional<std::string>, resumedByName, {}, "resumed_by_name", heldText) \
  F(R, std::string, label, {}, "label", heldText) \
  F(R, std::string, status, "held", "status", heldText) \
  F(R, std::string, statusDisplay, {}, "status_display", heldText) \
  F(R, nlohmann::json, cartData, nlohmann::json::object(), "cart_data", onValue(HeldOrder::_asMap)) \
  F(R, double, cartTotal, 0, "cart_total", heldAmount) \
  F(R, Timestamp, heldAt, {}, "held_at", heldTimeElse()) /* unreadable: the moment of reading */ \
  F(R, std::optional<Timestamp>, resumedAt, {}, "resumed_at", heldTime) \
  F(R, std::optional<Timestamp>, abandonedAt, {}, "abandoned_at", heldTime) \
  F(R, std::optional<std::int64_t>, completedOrder, {}, "completed_order", heldWhole) \
  F(R, std::optional<double>, durationHeldHours, {}, "duration_held_hours", heldAmount) \
  F(R, Timestamp, createdAt, {}, "created_at", heldTimeElse("held_at")) /* unreadable: as held */ \
  F(R, Timestamp, updatedAt, {}, "updated_at", heldTimeElse("created_at", "held_at")) /* unreadable: as created */
struct HeldOrder {
  TAVRIN_HELD_ORDER_FIELDS(TAVRIN_RECORD_MEMBER, HeldOrder)

  static HeldOrder fromJson(const nlohmann::json& json);
  nlohmann::json toJson() const;
  // Every field, for the local store (the form `fromJson` reads back to an equal record).
  nlohmann::json toStoredJson() const;

  bool operator==(const HeldOrder&) const = default;

  // The tolerant readers of the record.
  static std::optional<std::int64_t> _asInt(const nlohmann::json& value);
  static std::optional<double> _asDouble(const nlohmann::json& value);
  static nlohmann::json _asMap(const nlohmann::json& value);
};
