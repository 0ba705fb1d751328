/*
 * Reads and writes the notification settings through a table expanded from the header's macro
 * list, the same list that declares the members, so the struct and its JSON form cannot drift
 * apart.
 */
#include "data/models/tenant/notification_config.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/tenant/config_fields.hpp"

using nlohmann::json;

namespace {

namespace rd = config_read;

const auto kNotificationConfigFields = std::tuple{TAVRIN_NOTIFICATION_CONFIG_FIELDS(TAVRIN_RECORD_FIELD, NotificationConfig)};

}  // namespace

NotificationConfig NotificationConfig::fromJson(const json& object) {
  requireObject(object, "notification settings");
  return readFields<NotificationConfig>(object, kNotificationConfigFields, currentTimestamp());
}

json NotificationConfig::toJson() const { return writeFields<json>(*this, kNotificationConfigFields); }
