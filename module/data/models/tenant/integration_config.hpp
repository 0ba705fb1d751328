#pragma once
// A link of the business to an outside service (payment gateway, fiscal register, messaging …).

#include <cstdint>
#include <optional>
#include <string>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

#define TAVRIN_INTEGRATION_CONFIG_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, id, {}, "id", rd::optInteger, Put::ifSet) \
  F(R, std::string, name, {}, "name", rd::name) /* "name", else "display_name", else "label" */ \
  F(R, std::string, integrationType, {}, "integration_type", rd::text) \
  F(R, std::optional<std::string>, integrationTypeDisplay, {}, "integration_type_display", rd::optText, Put::ifSet) \
  F(R, std::string, providerKey, {}, "provider_key", rd::text) \
  F(R, bool, isEnabled, false, "is_enabled", rd::flag(false)) \
  F(R, bool, isVerified, false, "is_verified", rd::flag(false)) \
  F(R, std::optional<nlohmann::json>, config, {}, "config", rd::object, Put::ifSet) /* an object */ \
  F(R, std::optional<std::string>, webhookUrl, {}, "webhook_url", rd::optText, Put::ifSet) \
  F(R, std::optional<Timestamp>, lastTestedAt, {}, "last_tested_at", rd::optStamp, Put::ifSet) \
  F(R, std::optional<std::string>, lastError, {}, "last_error", rd::optText, Put::ifSet) \
  F(R, std::optional<std::string>, notes, {}, "notes", rd::optText, Put::ifSet) \
  F(R, Timestamp, createdAt, {}, "created_at", rd::stamp) \
  F(R, Timestamp, updatedAt, {}, "updated_at", rd::stamp)
struct IntegrationConfig {
  TAVRIN_INTEGRATION_CONFIG_FIELDS(TAVRIN_RECORD_MEMBER, IntegrationConfig)

  // Texts must be texts and "config" an object (JsonReadError otherwise); flags are read tolerantly.
  static IntegrationConfig fromJson(const nlohmann::json& object);
  nlohmann::json toJson() const;

  bool operator==(const IntegrationConfig&) const = default;
};
