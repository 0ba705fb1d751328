#include "data/models/bakery/bakery_records.hpp"

#include <cmath>
#include <ctime>

#include <fmt/format.h>

#include "core/utils/date_time.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/typed_number.hpp"

namespace {

using nlohmann::json;

const json* bakeryValue(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

[[noreturn]] void bakeryWrongType(const char* key, const char* wanted) {
  throw JsonReadError(std::string("The bakery record's \"") + key + "\" is not " + wanted);
}

std::optional<std::int64_t> bakeryInteger(const json& object, const char* key) {
  const json* value = bakeryValue(object, key);
  if (!value) return std::nullopt;
  if (!value->is_number_integer()) bakeryWrongType(key, "an integer");
  return value->get<std::int64_t>();
}

std::optional<double> bakeryNumber(const json& object, const char* key) {
  const json* value = bakeryValue(object, key);
  if (!value) return std::nullopt;
  if (!value->is_number()) bakeryWrongType(key, "a number");
  return value->get<double>();
}

std::optional<std::string> bakeryText(const json& object, const char* key) {
  const json* value = bakeryValue(object, key);
  if (!value) return std::nullopt;
  if (!value->is_string()) bakeryWrongType(key, "a text");
  return value->get<std::string>();
}

std::optional<bool> bakeryFlag(const json& object, const char* key) {
  const json* value = bakeryValue(object, key);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) bakeryWrongType(key, "a flag");
  return value->get<bool>();
}

const json& bakeryObject(const json& item) {
  if (!item.is_object()) throw JsonReadError("A bakery record is not an object");
  return item;
}

std::int64_t bakeryId(const json& object) {
  const std::optional<std::int64_t> id = bakeryInteger(object, "id");
  if (!id) throw JsonReadError("A bakery record has no id");
  return *id;
}

}  // namespace

BakeryRecipe BakeryRecipe::fromJson(const json& item) {
  const json& object = bakeryObject(item);
  return {.id = bakeryId(object),
          .name = bakeryText(object, "name").value_or(""),
          .yieldQuantity = bakeryNumber(object, "yield_quantity").value_or(0),
          .prepTimeMinutes = bakeryInteger(object, "prep_time_minutes").value_or(0),
          .bakeTimeMinutes = bakeryInteger(object, "bake_time_minutes").value_or(0),
          .productId = bakeryInteger(object, "product_id"),
          .isActive = bakeryFlag(object, "is_active").value_or(true)};
}

bakery::ProductionBatch bakery::ProductionBatch::fromJson(const json& item) {
  const json& object = bakeryObject(item);
  const std::optional<std::int64_t> recipe = bakeryInteger(object, "recipe");
  (void)bakeryNumber(object, "actual_quantity");
  (void)bakeryText(object, "started_at");
  (void)bakeryText(object, "completed_at");
  std::optional<std::string> name = bakeryText(object, "recipe_name");
  return {.id = bakeryId(object),
          .recipeName = name ? *name : "Recipe #" + (recipe ? std::to_string(*recipe) : std::string("null")),
          .status = bakeryText(object, "status").value_or("planned"),
          .plannedQuantity = bakeryNumber(object, "planned_quantity").value_or(0),
          .scheduledFor = bakeryText(object, "scheduled_for")};
}

std::string bakeryQuantityText(double value) {
  if (std::isfinite(value) && std::floor(value) == value && std::abs(value) < 1e15) return fmt::format("{:.0f}", value);
  std::string out = fmt::format("{:.3f}", value);
  while (!out.empty() && out.back() == '0') out.pop_back();
  if (!out.empty() && out.back() == '.') out.pop_back();
  return inTypedForm(std::move(out));
}

// With the business's decimal separator: "24,0" where it writes decimals with a comma.
std::string bakeryNumberText(double value) { return inTypedForm(numberText(value)); }

std::string bakeryShortDate(const std::string& text) {
  if (const std::optional<Timestamp> at = parseIsoTimestamp(text); at && text.size() > 10) {
    const std::time_t whole = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::seconds>(*at));
    std::tm local{};
    localtime_r(&whole, &local);
    return fmt::format("{}/{}/{}", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
  }
  if (const std::optional<Date> day = parseIsoDate(text)) {
    return fmt::format("{}/{}/{}", static_cast<unsigned>(day->day()), static_cast<unsigned>(day->month()), static_cast<int>(day->year()));
  }
  return text;
}
