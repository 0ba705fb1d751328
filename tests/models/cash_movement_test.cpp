#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data/models/pos_session/cash_movement.hpp"

namespace {

using nlohmann::json;

// People come as ids, as "_id" keys or as person objects; the written form is the create body.
TEST(CashMovementWire, ReadsPeopleAnyWayAndWritesTheCreateBody) {
  const CashMovement movement = CashMovement::fromJson({
      {"id", "12"},
      {"session", nullptr},
      {"session_id", 7.9},
      {"performed_by_details", {{"id", 4}, {"full_name", " Ann "}}},
      {"authorized_by_id", "5"},
      {"authorized_by_name", "Bo"},
      {"movement_type", "cash_out"},
      {"amount", "25.50"},
      {"reason", "Float"},
      {"notes", "  "},
      {"status", ""},
      {"created_at", "2025-01-02T03:04:05Z"},
  });
  EXPECT_EQ(movement.id, 12);
  EXPECT_EQ(movement.sessionId, 7);
  EXPECT_EQ(movement.performedBy, 4);
  EXPECT_EQ(movement.performedByName, "Ann");
  EXPECT_EQ(movement.authorizedByName, "Bo");
  EXPECT_EQ(movement.status, "pending");
  EXPECT_EQ(movement.updatedAt, movement.createdAt);
  EXPECT_EQ(movement.toJson(), (json{{"session_id", 7},
                                     {"movement_type", "cash_out"},
                                     {"amount", 25.5},
                                     {"reason", "Float"},
                                     {"authorized_by_id", 5}}));
  EXPECT_EQ(CashMovement::fromJson(json::object()).toJson(),
            (json{{"session_id", 0}, {"movement_type", "cash_in"}, {"amount", 0.0}, {"reason", ""}}));
}

}  // namespace
