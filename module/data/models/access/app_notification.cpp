/*
 * Reads a notification from JSON through a field table built from the header's field list; the two
 * local readers serve the flag and the time, which need their own handling of missing values.
 */
#include "data/models/access/app_notification.hpp"

#include <tuple>

#include <nlohmann/json.hpp>

#include "core/utils/json_fields.hpp"
#include "data/models/json_field_table.hpp"

namespace {

// A flag only when the key holds a value.
const auto kNotificationReadFlag = [](const nlohmann::json& object, const char* key) -> std::optional<bool> {
  const JsonFields fields(object);
  // Keeps an unknown read state apart from an unread one.
  if (fields.find(key) == nullptr) return std::nullopt;
  return fields.strictFlag(key, false);
};
const auto kNotificationCreatedAt = [](const nlohmann::json& object, const char* key) -> std::optional<Timestamp> {
  // A value that is not text fails, while text that is no time gives none.
  if (const auto created = JsonFields(object).strictOptText(key)) return parseIsoTimestamp(*created);
  return std::nullopt;
};

const auto kNotificationFields = std::tuple{TAVRIN_APP_NOTIFICATION_FIELDS(TAVRIN_RECORD_FIELD, AppNotification)};

}  // namespace

AppNotification AppNotification::fromJson(const nlohmann::json& json) {
  requireObject(json, "A notification");
  return readFields<AppNotification>(json, kNotificationFields);
}
