#pragma once
// A module of the business (point of sale, inventory, an industry module or one of its parts) and
// whether it is switched on.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

struct BusinessModule {
  std::optional<std::int64_t> id;
  std::string key;
  std::string name;
  std::string description;
  std::string moduleType = "optional";
  std::optional<std::string> moduleTypeDisplay;
  std::string category;
  std::string icon;
  std::string route;
  std::int64_t displayOrder = 0;
  bool isEnabled = false;
  bool isCore = false;
  std::vector<std::string> dependencies;
  nlohmann::json config = nlohmann::json::object();
  nlohmann::json metadata = nlohmann::json::object();
  Timestamp createdAt{};
  Timestamp updatedAt{};

  // Keys with alternatives read the first present and not null ("key", "module_key", "code", "slug";
  // "is_enabled", "enabled", "is_active", "active"; …). Only "description", "module_type_display" and
  // "icon" must be texts (JsonReadError otherwise); everything else is read tolerantly, flags from true,
  // a number other than 0 or the text "true".
  static BusinessModule fromJson(const nlohmann::json& object);
  nlohmann::json toJson() const;

  // The key as modules are compared: trimmed and lower-cased.
  std::string normalizedKey() const;

  bool operator==(const BusinessModule&) const = default;
};

// The parts of the agribusiness module, each a module of its own.
struct AgribusinessSubmoduleKeys {
  static constexpr std::string_view agribusiness = "agribusiness";
  static constexpr std::array<std::string_view, 16> all{
      "agribusiness_crops",        "agribusiness_farm_inputs",     "agribusiness_aggregation",
      "agribusiness_livestock",    "agribusiness_poultry",         "agribusiness_dairy",
      "agribusiness_aquaculture",  "agribusiness_beekeeping",      "agribusiness_mushrooms",
      "agribusiness_agro_processing", "agribusiness_extension",    "agribusiness_climate_advisory",
      "agribusiness_traceability", "agribusiness_farmer_portal",   "agribusiness_ai_advisory",
      "agribusiness_sales"};

  // The key, trimmed and lower-cased, is one of `all`.
  static bool isSubmodule(std::string_view key);
};
