#pragma once
// What suppliers charge for products: a supplier's offer of one catalogue product, and the last costs
// known for a product. Reading an offer never fails (see supplier_invoice.hpp for the readers' rules).

#include <cstdint>
#include <optional>
#include <string>

#include "core/utils/date_time.hpp"
#include "core/utils/json.hpp"

struct SupplierProduct {
  std::optional<std::int64_t> id;
  std::int64_t supplier = 0;
  std::string supplierName;
  std::int64_t product = 0;
  std::string productName;
  std::string productSku;
  std::optional<std::int64_t> variant;
  // The supplier's own article code and name.
  std::string supplierSku;
  std::string supplierProductName;
  double costPrice = 0;
  int minimumOrderQuantity = 1;
  int leadTimeDays = 7;
  // The preferred source of this product.
  bool isPreferred = false;
  bool isActive = true;
  // Stock the supplier reports.
  int supplierStock = 0;
  std::optional<std::string> notes;
  Timestamp createdAt{};
  bool createdAtSent = false;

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
