#include "data/models/tenant/integration_config.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/tenant/config_fields.hpp"

using nlohmann::json;
using namespace config_fields;

IntegrationConfig IntegrationConfig::fromJson(const json& object) {
  requireObject(object, "integration");
  const JsonFields fields(object);
  const Timestamp now = currentTimestamp();
  IntegrationConfig i;
  i.id = fields.optInteger("id");
  i.name = config_fields::name(fields);
  i.integrationType = fields.strictText("integration_type");
  i.integrationTypeDisplay = fields.strictOptText("integration_type_display");
  i.providerKey = fields.strictText("provider_key");
  i.isEnabled = flag(fields, "is_enabled", false);
  i.isVerified = flag(fields, "is_verified", false);
  i.config = config_fields::object(fields, "config");
  i.webhookUrl = fields.strictOptText("webhook_url");
  i.lastTestedAt = optionalTimestamp(fields, "last_tested_at", now);
  i.lastError = fields.strictOptText("last_error");
  i.notes = fields.strictOptText("notes");
  i.createdAt = timestamp(fields, "created_at", now);
  i.updatedAt = timestamp(fields, "updated_at", now);
  return i;
}

json IntegrationConfig::toJson() const {
  json out = json::object();
  putIfPresent(out, "id", id);
  out["name"] = name;
  out["integration_type"] = integrationType;
  putIfPresent(out, "integration_type_display", integrationTypeDisplay);
  out["provider_key"] = providerKey;
  out["is_enabled"] = isEnabled;
  out["is_verified"] = isVerified;
  putIfPresent(out, "config", config);
  putIfPresent(out, "webhook_url", webhookUrl);
  putIfPresent(out, "last_tested_at", lastTestedAt);
  putIfPresent(out, "last_error", lastError);
  putIfPresent(out, "notes", notes);
  putTimestamp(out, "created_at", createdAt);
  putTimestamp(out, "updated_at", updatedAt);
  return out;
}
