#include "data/models/access/app_notification.hpp"

#include <nlohmann/json.hpp>

#include "core/utils/json_fields.hpp"

AppNotification AppNotification::fromJson(const nlohmann::json& json) {
  requireObject(json, "A notification");
  const JsonFields fields(json);
  AppNotification notification;
  notification.id = fields.requireInteger("id");
  notification.title = fields.strictOptText("title");
  notification.message = fields.strictOptText("message");
  notification.category = fields.strictOptText("category");
  if (fields.find("is_read") != nullptr) notification.isRead = fields.strictFlag("is_read", false);
  if (const auto created = fields.strictOptText("created_at")) notification.createdAt = parseIsoTimestamp(*created);
  return notification;
}
