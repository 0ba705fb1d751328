#include "data/models/tenant/integration_config.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/tenant/config_fields.hpp"

using nlohmann::json;

namespace {

namespace rd = config_read;
using Integration = IntegrationConfig;

const auto kIntegrationConfigFields = std::tuple{
    jsonField("id", &Integration::id, rd::optInteger, Put::ifSet),
    jsonField("name", &Integration::name, rd::name),
    jsonField("integration_type", &Integration::integrationType, rd::text),
    jsonField("integration_type_display", &Integration::integrationTypeDisplay, rd::optText, Put::ifSet),
    jsonField("provider_key", &Integration::providerKey, rd::text),
    jsonField("is_enabled", &Integration::isEnabled, rd::flag(false)),
    jsonField("is_verified", &Integration::isVerified, rd::flag(false)),
    jsonField("config", &Integration::config, rd::object, Put::ifSet),
    jsonField("webhook_url", &Integration::webhookUrl, rd::optText, Put::ifSet),
    jsonField("last_tested_at", &Integration::lastTestedAt, rd::optStamp, Put::ifSet),
    jsonField("last_error", &Integration::lastError, rd::optText, Put::ifSet),
    jsonField("notes", &Integration::notes, rd::optText, Put::ifSet),
    jsonField("created_at", &Integration::createdAt, rd::stamp),
    jsonField("updated_at", &Integration::updatedAt, rd::stamp),
};

}  // namespace

IntegrationConfig IntegrationConfig::fromJson(const json& object) {
  requireObject(object, "integration");
  return readFields<IntegrationConfig>(object, kIntegrationConfigFields, currentTimestamp());
}

json IntegrationConfig::toJson() const { return writeFields<json>(*this, kIntegrationConfigFields); }
