#pragma once
// What suppliers charge for products: a supplier's offer of one catalogue product, and the last costs
// known for a product. Reading an offer never fails (see supplier_invoice.hpp for the readers' rules).

#include <cstdint>
#include <optional>
#include <string>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"
#include "data/models/record_fields.hpp"

// An offer, read and written by one list (supplier_product.cpp holds the readers).
#define TAVRIN_SUPPLIER_PRODUCT_FIELDS(F, R) \
  F(R, std::optional<std::int64_t>, id, {}, "id", rd::identifier, Put::ifSet) \
  F(R, std::int64_t, supplier, 0, "supplier", rd::requiredIdentifierOr("supplier_id")) \
  F(R, std::string, supplierName, {}, "supplier_name", rd::textOrNested("supplier", "name"), Put::never) \
  F(R, std::int64_t, product, 0, "product", rd::requiredIdentifierOr("product_id")) \
  F(R, std::string, productName, {}, "product_name", rd::textOrNested("product", "name"), Put::never) \
  F(R, std::string, productSku, {}, "product_sku", rd::textOrNested("product", "sku"), Put::never) \
  F(R, std::optional<std::int64_t>, variant, {}, "variant", rd::identifierOr("variant_id"), Put::ifSet) \
  /* The supplier's own article code and name. */ \
  F(R, std::string, supplierSku, {}, "supplier_sku", rd::text) \
  F(R, std::string, supplierProductName, {}, "supplier_product_name", rd::text, Put::never) \
  F(R, double, costPrice, 0, "cost_price", rd::number) \
  F(R, int, minimumOrderQuantity, 1, "minimum_order_quantity", wholeOr(1)) \
  F(R, int, leadTimeDays, 7, "lead_time_days", wholeOr(7)) \
  /* The preferred source of this product. */ \
  F(R, bool, isPreferred, false, "is_preferred", offerFlagOr(false)) \
  F(R, bool, isActive, true, "is_active", offerFlagOr(true), Put::never) \
  /* Stock the supplier reports. */ \
  F(R, int, supplierStock, 0, "supplier_stock", wholeOr(0), Put::never) \
  F(R, std::optional<std::string>, notes, {}, "notes", rd::trimmedText, Put::ifSet) \
  F(R, Timestamp, createdAt, {}, "created_at", pf::sentIn(&R::createdAtSent), Put::never) \
  F(R, bool, createdAtSent, false)
struct SupplierProduct {
  TAVRIN_SUPPLIER_PRODUCT_FIELDS(TAVRIN_RECORD_MEMBER, SupplierProduct)

  static SupplierProduct fromJson(const nlohmann::json& json);
  nlohmann::json toJson() const;

  // Id, supplier, product, cost, preferred and active flags, and creation time.
  bool operator==(const SupplierProduct& other) const;
};

// One earlier cost of a product.
struct SupplierCostPoint {
  double cost = 0;
  std::optional<Timestamp> date;
  // The document that carried the cost, such as a receipt number.
  std::string reference;
  std::optional<std::int64_t> supplierId;
  std::string supplierName;

  // None for anything but an object, or a "cost" that is not a number. A "supplier_id" that is present
  // and not a JSON number throws JsonReadError.
  static std::optional<SupplierCostPoint> fromJson(const nlohmann::json& json);
  bool operator==(const SupplierCostPoint&) const = default;
};

// The last costs of one product: from the supplier in question, and the latest from any supplier.
struct SupplierCostInfo {
  std::optional<SupplierCostPoint> thisSupplier;
  std::optional<SupplierCostPoint> anySupplier;

  // Neither point for anything but an object.
  static SupplierCostInfo fromJson(const nlohmann::json& json);
  bool operator==(const SupplierCostInfo&) const = default;
};
