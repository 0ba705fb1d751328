#pragma once
// Price lists and their price entries as the server sends them and the device caches them.
//
// Both records read every key tolerantly: integers and decimals may come as text (a fraction is cut off
// an integer), texts may come as numbers, blank or unreadable dates give none, and the flags marked "true
// unless false" are false only for the JSON value false.

#include <cstdint>
#include <optional>
#include <string>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

struct ProductPriceList {
  std::optional<std::int64_t> id;  // none for a list not yet saved
  std::string name;
  std::string code;
  std::string purpose = "mixed";  // "mixed", "selling" or "purchasing"
  std::string currency;           // the configured currency when the answer has none
  std::string description;
  bool isDefault = false;  // only the JSON value true
  bool isActive = true;    // true unless false
  std::optional<Date> validFrom;
  std::optional<Date> validTo;
  std::string notes;
  std::int64_t itemsCount = 0;
  std::int64_t activeItemsCount = 0;
  bool isCurrent = true;  // true unless false
  std::optional<Timestamp> createdAt;
  std::optional<Timestamp> updatedAt;

  static ProductPriceList fromJson(const nlohmann::json& json);
  // The write form: id (when set), name, purpose, currency, description, the two flags, the validity
  // dates (when set) and notes.
  nlohmann::json toJson() const;
  // The cached form: every field, the optional ones only when set.
  nlohmann::json toCacheJson() const;

  bool operator==(const ProductPriceList&) const = default;
};

struct ProductPriceListItem {
  std::optional<std::int64_t> id;  // none for an entry not yet saved
  std::int64_t priceList = 0;
  std::string priceListName;
  std::string priceListPurpose;
  std::int64_t productId = 0;
  std::string productName;
  std::string productSku;
  double productCurrentCostPrice = 0;
  double productCurrentSellingPrice = 0;
  std::optional<std::int64_t> variantId;
  std::string variantName;
  std::optional<std::int64_t> supplier;
  std::string supplierName;
  std::string supplierCode;
  std::optional<double> costPrice;
  std::optional<double> sellingPrice;
  std::optional<double> wholesalePrice;
  std::optional<double> recommendedSellingPrice;
  std::optional<double> minimumSellingPrice;
  std::optional<double> maximumSellingPrice;
  std::optional<double> markupPercent;
  std::optional<double> marginPercent;
  std::optional<double> quantityReference;
  std::optional<Date> effectiveFrom;
  std::optional<Date> effectiveTo;
  bool isActive = true;   // true unless false
  bool isCurrent = true;  // true unless false
  std::string source = "manual";  // "manual", "purchase_order", "goods_receipt", "eis_sync", "offline_draft"
  std::string sourceReference;
  std::optional<double> grossMarginAmount;
  std::optional<double> grossMarginPercent;
  std::string notes;
  std::optional<Timestamp> createdAt;
  std::optional<Timestamp> updatedAt;

  static ProductPriceListItem fromJson(const nlohmann::json& json);
  // The write form: id (when set), price_list, product, the optional references, prices and dates when
  // set, then is_active and notes.
  nlohmann::json toJson() const;
  // The cached form: every field, the optional ones only when set.
  nlohmann::json toCacheJson() const;
  // A kept copy of earlier prices.
  bool isHistorySnapshot() const;

  bool operator==(const ProductPriceListItem&) const = default;
};
