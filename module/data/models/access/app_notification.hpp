#pragma once
// One in-app notification of the signed-in user, as the server describes it.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/utils/date_time.hpp"
#include "data/models/record_fields.hpp"

#define TAVRIN_APP_NOTIFICATION_FIELDS(F, R) \
  F(R, std::int64_t, id, 0, "id", field_read::fieldsBy<&JsonFields::requireInteger>) \
  F(R, std::optional<std::string>, title, {}, "title", field_read::strictOptText) \
  F(R, std::optional<std::string>, message, {}, "message", field_read::strictOptText) \
  F(R, std::optional<std::string>, category, {}, "category", field_read::strictOptText) \
  F(R, std::optional<bool>, isRead, {}, "is_read", kNotificationReadFlag) \
  /* None when absent, null, or text that is no ISO 8601 time. */ \
  F(R, std::optional<Timestamp>, createdAt, {}, "created_at", kNotificationCreatedAt)
struct AppNotification {
  TAVRIN_APP_NOTIFICATION_FIELDS(TAVRIN_RECORD_MEMBER, AppNotification)

  // Fails (JsonReadError) unless the value is an object with an integer `id` and its other members are
  // of their types or null; `created_at`, when present, must be text.
  static AppNotification fromJson(const nlohmann::json& json);
};
