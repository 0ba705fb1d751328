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

struct HeldOrder {
  std::optional<std::int64_t> id = {};
  std::int64_t sessionId = 0;
  std::string sessionNumber = {};
  std::int64_t heldBy = 0;
  std::string heldByName = {};
  std::optional<std::int64_t> resumedBy = {};
  std::optional<std::string> resumedByName = {};
  std::string label = {};
  std::string status = "held";
  std::string statusDisplay = {};
  nlohmann::json cartData = nlohmann::json::object();
  double cartTotal = 0;
  Timestamp heldAt{};
  std::optional<Timestamp> resumedAt = {};
  std::optional<Timestamp> abandonedAt = {};
  std::optional<std::int64_t> completedOrder = {};
  std::optional<double> durationHeldHours = {};
  Timestamp createdAt{};
  Timestamp updatedAt{};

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
