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
#include "data/models/record_fields.hpp"

#define TAVRIN_PRODUCT_PRICE_LIST_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, id, {}) /* none for a list not yet saved */ \
  F(R, std::string, name, {}) \
  F(R, std::string, code, {}, "code", rd::text) \
  F(R, std::string, purpose, "mixed") /* "mixed", "selling" or "purchasing" */ \
  F(R, std::string, currency, {}) /* the configured currency when the answer has none */ \
  F(R, std::string, description, {}) \
  F(R, bool, isDefault, false) /* only the JSON value true */ \
  F(R, bool, isActive, true) /* true unless false */ \
  F(R, std::optional<Date>, validFrom, {}) \
  F(R, std::optional<Date>, validTo, {}) \
  F(R, std::string, notes, {}) \
  F(R, std::int64_t, itemsCount, 0, "items_count", rd::integer) \
  F(R, std::int64_t, activeItemsCount, 0, "active_items_count", rd::integer) \
  F(R, bool, isCurrent, true, "is_current", trueUnlessFalse) /* true unless false */ \
  F(R, std::optional<Timestamp>, createdAt, {}, "created_at", rd::timestamp, Put::ifSet) \
  F(R, std::optional<Timestamp>, updatedAt, {}, "updated_at", rd::timestamp, Put::ifSet)
struct ProductPriceList {
  TAVRIN_PRODUCT_PRICE_LIST_FIELDS(TAVRIN_RECORD_MEMBER, ProductPriceList)

  static ProductPriceList fromJson(const nlohmann::json& json);
  // The write form: id (when set), name, purpose, currency, description, the two flags, the validity
  // dates (when set) and notes.
  nlohmann::json toJson() const;
  // The cached form: every field, the optional ones only when set.
  nlohmann::json toCacheJson() const;

  bool operator==(const ProductPriceList&) const = default;
};

#define TAVRIN_PRODUCT_PRICE_LIST_ITEM_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, id, {}) /* none for an entry not yet saved */ \
  F(R, std::int64_t, priceList, 0) \
  F(R, std::string, priceListName, {}, "price_list_name", rd::text) \
  F(R, std::string, priceListPurpose, {}, "price_list_purpose", rd::text) \
  F(R, std::int64_t, productId, 0) \
  F(R, std::string, productName, {}, "product_name", rd::text) \
  F(R, std::string, productSku, {}, "product_sku", rd::text) \
  F(R, double, productCurrentCostPrice, 0, "product_current_cost_price", rd::number) \
  F(R, double, productCurrentSellingPrice, 0, "product_current_selling_price", rd::number) \
  F(R, std::optional<std::int64_t>, variantId, {}) \
  F(R, std::string, variantName, {}, "variant_name", rd::text) \
  F(R, std::optional<std::int64_t>, supplier, {}) \
  F(R, std::string, supplierName, {}, "supplier_name", rd::text) \
  F(R, std::string, supplierCode, {}, "supplier_code", rd::text) \
  F(R, std::optional<double>, costPrice, {}) \
  F(R, std::optional<double>, sellingPrice, {}) \
  F(R, std::optional<double>, wholesalePrice, {}) \
  F(R, std::optional<double>, recommendedSellingPrice, {}) \
  F(R, std::optional<double>, minimumSellingPrice, {}) \
  F(R, std::optional<double>, maximumSellingPrice, {}) \
  F(R, std::optional<double>, markupPercent, {}) \
  F(R, std::optional<double>, marginPercent, {}) \
  F(R, std::optional<double>, quantityReference, {}) \
  F(R, std::optional<Date>, effectiveFrom, {}) \
  F(R, std::optional<Date>, effectiveTo, {}) \
  F(R, bool, isActive, true) /* true unless false */ \
  F(R, bool, isCurrent, true, "is_current", trueUnlessFalse) /* true unless false */ \
  F(R, std::string, source, "manual", "source", rd::textOr("manual")) /* "manual", "purchase_order", "goods_receipt", "eis_sync", "offline_draft" */ \
  F(R, std::string, sourceReference, {}, "source_reference", rd::text) \
  F(R, std::optional<double>, grossMarginAmount, {}, "gross_margin_amount", rd::optNumber, Put::ifSet) \
  F(R, std::optional<double>, grossMarginPercent, {}, "gross_margin_percent", rd::optNumber, Put::ifSet) \
  F(R, std::string, notes, {}) \
  F(R, std::optional<Timestamp>, createdAt, {}, "created_at", rd::timestamp, Put::ifSet) \
  F(R, std::optional<Timestamp>, updatedAt, {}, "updated_at", rd::timestamp, Put::ifSet)
struct ProductPriceListItem {
  TAVRIN_PRODUCT_PRICE_LIST_ITEM_FIELDS(TAVRIN_RECORD_MEMBER, ProductPriceListItem)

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
