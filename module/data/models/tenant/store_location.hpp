#pragma once
// A store (branch) of the business, with its address, defaults and opening hours per weekday.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/tenant/tax_configuration.hpp"

// The hours of one weekday of a store.
struct BusinessHours {
  std::optional<std::int64_t> id;
  std::int64_t store = 0;  // the store's identifier
  std::int64_t weekday = 0;
  std::optional<std::string> weekdayDisplay;
  bool isClosed = false;
  std::optional<std::string> openTime;
  std::optional<std::string> closeTime;
  std::optional<std::string> breakStart;
  std::optional<std::string> breakEnd;
  std::optional<std::string> notes;
  std::optional<bool> isOpenNow;
  Timestamp createdAt{};
  Timestamp updatedAt{};

  // "store" and "weekday" must be integers, texts texts and "is_open_now" a boolean (JsonReadError otherwise).
  static BusinessHours fromJson(const nlohmann::json& object);
  nlohmann::json toJson() const;

  bool operator==(const BusinessHours&) const = default;
};

struct StoreLocation {
  std::optional<std::int64_t> id;
  std::string name;  // "name", else "display_name", else "label"
  std::string code;
  std::optional<std::string> description;
  std::optional<std::string> addressLine1;
  std::optional<std::string> addressLine2;
  std::optional<std::string> city;
  std::optional<std::string> state;
  std::optional<std::string> country;
  std::optional<std::string> postalCode;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> website;
  bool isActive = true;
  bool isHeadquarters = false;
  bool acceptsOnlineOrders = false;
  std::optional<std::int64_t> defaultWarehouse;
  // Shown with the store; never written back.
  std::optional<std::string> defaultWarehouseName;
  std::optional<std::string> defaultWarehouseCode;
  std::optional<std::int64_t> taxOverride;
  std::optional<TaxConfiguration> taxOverrideDetails;
  std::optional<std::string> receiptName;
  std::optional<std::string> receiptFooter;
  std::optional<std::string> image;
  std::optional<std::string> notes;
  std::optional<nlohmann::json> customFields;  // an object
  std::optional<std::vector<BusinessHours>> businessHours;
  std::optional<std::string> fullAddress;
  Timestamp createdAt{};
  Timestamp updatedAt{};

  // Texts must be texts, "custom_fields" and "tax_override_details" objects and "business_hours" a list of
  // objects (JsonReadError otherwise). The default warehouse is "default_warehouse", or
  // "default_warehouse_id" when that is missing or null.
  static StoreLocation fromJson(const nlohmann::json& object);
  nlohmann::json toJson() const;

  bool operator==(const StoreLocation&) const = default;
};
