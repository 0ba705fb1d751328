#pragma once
// The business's general settings: locale and formats, accounting, tax display, till behaviour,
// loyalty and the switches of optional features.

#include <cstdint>
#include <optional>
#include <string>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

struct TenantConfiguration {
  std::optional<std::int64_t> id;
  std::string timezone = "Africa/Blantyre";
  std::string locale = "en-MW";
  std::string dateFormat = "%d/%m/%Y";
  std::string timeFormat = "%H:%M";
  std::int64_t weekStartsOn = 0;
  std::int64_t fiscalYearStartMonth = 1;
  std::string accountingMethod = "avg";
  std::optional<std::string> costOfGoodsAccount;
  bool enableDoubleEntry = false;
  std::string numberDecimalSeparator = ".";
  std::string numberThousandsSeparator = ",";
  std::int64_t numberDecimalPlaces = 2;
  bool pricesIncludeTax = false;
  std::string defaultTaxDisplay = "excl";
  std::string taxRoundingMethod = "round";
  bool requireCustomerForSale = false;
  bool allowNegativeStockSales = false;
  bool autoPrintReceipt = false;
  bool promptEmailReceipt = false;
  std::string defaultOrderType = "takeaway";
  bool sessionRequiresManagerApproval = false;
  double cashVarianceTolerance = 5;
  std::int64_t lowStockAlertThreshold = 10;
  bool barcodeScannerEnabled = false;
  bool customerDisplayEnabled = false;
  bool enableDelivery = false;
  bool enableTakeaway = false;
  bool enableTableService = false;
  std::optional<double> defaultDeliveryRadiusKm;
  bool loyaltyEnabled = false;
  double loyaltyPointsPerCurrencyUnit = 1;
  double loyaltyPointsValue = 0.01;
  std::int64_t loyaltyMinimumRedeemPoints = 100;
  std::optional<std::int64_t> loyaltyExpiryDays;
  bool enableMultiWarehouse = false;
  bool enablePurchaseOrders = false;
  bool enableStaffModule = false;
  bool enableReports = false;
  bool enableApiAccess = false;
  nlohmann::json extra = nlohmann::json::object();
  Timestamp createdAt{};
  Timestamp updatedAt{};

  // Texts must be texts, "week_starts_on", "fiscal_year_start_month", "number_decimal_places" and
  // "loyalty_expiry_days" integers and "extra" an object (JsonReadError otherwise); the other numbers and
  // the flags are read tolerantly. Missing time stamps read as the time of reading.
  static TenantConfiguration fromJson(const nlohmann::json& object);
  nlohmann::json toJson() const;

  bool operator==(const TenantConfiguration&) const = default;
};
