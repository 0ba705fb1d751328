#pragma once
// The bakery module's records, read strictly: a value that is present must have its JSON type (an integer
// where an integer is expected, a text where a text is), else the record, and the list it came in, fails
// with `JsonReadError`. A missing or null value takes its default; the id is required.
//
//   std::vector<BakeryRecipe> recipes = readBakeryList<BakeryRecipe>(answer);

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/strict_list.hpp"

struct BakeryRecipe {
  std::int64_t id = 0;
  std::string name = {};
  double yieldQuantity = 0;
  std::int64_t prepTimeMinutes = 0;
  std::int64_t bakeTimeMinutes = 0;
  std::optional<std::int64_t> productId = {};
  bool isActive = true;

  static BakeryRecipe fromJson(const nlohmann::json& json);
  bool operator==(const BakeryRecipe&) const = default;
};

namespace bakery {

// A production batch of the bakery (not the production area's batch).
struct ProductionBatch {
  std::int64_t id = 0;
  std::string recipeName = {};  // missing: "Recipe #" and the recipe value
  std::string status = "planned";
  double plannedQuantity = 0;
  std::optional<std::string> scheduledFor = {};

  static ProductionBatch fromJson(const nlohmann::json& json);
  bool operator==(const ProductionBatch&) const = default;
};

}  // namespace bakery

// The records of a list answer: its "results" when it is an object, or the answer itself when it is a
// list; anything else fails.
template <typename T>
std::vector<T> readBakeryList(const nlohmann::json& answer) {
  return readStrictList<T>(answer);
}

// A quantity offered for editing: whole numbers without decimals, others with up to three decimals and no
// trailing zeros ("24", "2.125"; "2,125" where the business writes decimals with a comma).
std::string bakeryQuantityText(double value);
// The shortest text that reads back as the number, always with a point ("24.0", "2.5").
std::string bakeryNumberText(double value);
// Day/month/year of a date or date-time in local time without leading zeros ("5/3/2025"); unreadable text
// is given back unchanged.
std::string bakeryShortDate(const std::string& text);
