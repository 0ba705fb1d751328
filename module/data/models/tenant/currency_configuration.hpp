#pragma once
// A currency the business trades in, with its display format and exchange rate.

#include <cstdint>
#include <optional>
#include <string>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

struct CurrencyConfiguration {
  std::optional<std::int64_t> id;
  std::string isoCode;
  std::string name;  // "name", else "display_name", else "label"
  std::string symbol;
  std::string symbolPosition = "before";
  std::int64_t decimalPlaces = 2;
  std::string thousandsSeparator = ",";
  std::string decimalSeparator = ".";
  bool isDefault = false;
  bool isActive = false;
  double exchangeRate = 1;
  std::optional<std::string> exchangeRateDisplay;
  std::optional<Timestamp> rateUpdatedAt;
  bool autoUpdateRate = false;
  std::optional<std::string> rateSource;
  std::optional<std::string> formattedExample;
  Timestamp createdAt{};
  Timestamp updatedAt{};

  // Texts must be texts (JsonReadError otherwise); numbers and flags are read tolerantly.
  static CurrencyConfiguration fromJson(const nlohmann::json& object);
  nlohmann::json toJson() const;

  bool operator==(const CurrencyConfiguration&) const = default;
};
