#pragma once
// A tax rate of the business (value-added tax and others), with how it applies and shows.

#include <cstdint>
#include <optional>
#include <string>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

struct TaxConfiguration {
  std::optional<std::int64_t> id;
  std::string name;  // "name", else "display_name", else "label"
  std::string code;
  std::optional<std::string> externalRateId;  // written only when not empty
  std::string taxType = "vat";
  double rate = 0;
  std::optional<std::string> rateDisplay;
  bool isCompound = false;
  bool isInclusive = false;
  std::string applyTo = "all";
  std::optional<std::string> registrationNumber;
  std::optional<std::string> filingFrequency;
  std::optional<Timestamp> effectiveFrom;
  std::optional<Timestamp> effectiveTo;
  bool isDefault = false;
  bool isActive = false;
  std::optional<std::string> description;
  bool displayOnReceipt = false;
  std::optional<double> calculatedTax;
  Timestamp createdAt{};
  Timestamp updatedAt{};

  // Texts must be texts (JsonReadError otherwise); numbers and flags are read tolerantly.
  static TaxConfiguration fromJson(const nlohmann::json& object);
  nlohmann::json toJson() const;

  bool operator==(const TaxConfiguration&) const = default;
};
