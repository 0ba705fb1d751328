/*
 * Reads and writes an integration record through a field table expanded from the header's macro
 * list. The list names its readers as rd::, so the alias must stand above the expansion.
 */
#include "data/models/tenant/integration_config.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/tenant/config_fields.hpp"

using nlohmann::json;

namespace {

namespace rd = config_read;

const auto kIntegrationConfigFields = std::tuple{TAVRIN_INTEGRATION_CONFIG_FIELDS(TAVRIN_RECORD_FIELD, IntegrationConfig)};

}  // namespace

IntegrationConfig IntegrationConfig::fromJson(const json& object) {
  requireObject(object, "integration");
  return readFields<IntegrationConfig>(object, kIntegrationConfigFields, currentTimestamp());
}

json IntegrationConfig::toJson() const { return writeFields<json>(*this, kIntegrationConfigFields); }
