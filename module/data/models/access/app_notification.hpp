#pragma once
// One in-app notification of the signed-in user, as the server describes it.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/utils/date_time.hpp"

struct AppNotification {
  std::int64_t id = 0;
  std::optional<std::string> title;
  std::optional<std::string> message;
  std::optional<std::string> category;
  std::optional<bool> isRead;
  // None when absent, null, or text that is no ISO 8601 time.
  std::optional<Timestamp> createdAt;

  // Fails (JsonReadError) unless the value is an object with an integer `id` and its other members are
  // of their types or null; `created_at`, when present, must be text.
  static AppNotification fromJson(const nlohmann::json& json);
};
