#pragma once
// A link of the business to an outside service (payment gateway, fiscal register, messaging …).

#include <cstdint>
#include <optional>
#include <string>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

struct IntegrationConfig {
  std::optional<std::int64_t> id;
  std::string name;  // "name", else "display_name", else "label"
  std::string integrationType;
  std::optional<std::string> integrationTypeDisplay;
  std::string providerKey;
  bool isEnabled = false;
  bool isVerified = false;
  std::optional<nlohmann::json> config;  // an object
  std::optional<std::string> webhookUrl;
  std::optional<Timestamp> lastTestedAt;
  std::optional<std::string> lastError;
  std::optional<std::string> notes;
  Timestamp createdAt{};
  Timestamp updatedAt{};

  // Texts must be texts and "config" an object (JsonReadError otherwise); flags are read tolerantly.
  static IntegrationConfig fromJson(const nlohmann::json& object);
  nlohmann::json toJson() const;

  bool operator==(const IntegrationConfig&) const = default;
};
