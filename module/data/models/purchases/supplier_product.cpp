#include "data/models/purchases/supplier_product.hpp"

#include <cmath>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "core/utils/json_member.hpp"
#include "data/models/purchases/purchase_fields.hpp"

using nlohmann::json;
namespace pf = purchase_fields;

namespace {

// true, a number other than 0, "true", "1" or "yes" are true; false, 0, "false", "0" and "no" are false;
// null and any other text give the fallback.
bool flag(const json& value, bool fallback) {
  if (value.is_null()) return fallback;
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  const std::string word = lowerText(trimView(pf::text(value)));
  if (word == "true" || word == "1" || word == "yes") return true;
  if (word == "false" || word == "0" || word == "no") return false;
  return fallback;
}

int whole(const json& value, int fallback) {
  return static_cast<int>(pf::identifier(value).value_or(fallback));
}

}  // namespace

SupplierProduct SupplierProduct::fromJson(const json& object) {
  auto at = [&object](const char* key) -> const nlohmann::json& { return jsonMember(object, key); };
  SupplierProduct offer;
  offer.id = pf::identifier(at("id"));
  offer.supplier = pf::identifier(jsonMemberOr(object, "supplier", "supplier_id")).value_or(0);
  offer.supplierName = pf::textOrNested(object, "supplier_name", "supplier", "name");
  offer.product = pf::identifier(jsonMemberOr(object, "product", "product_id")).value_or(0);
  offer.productName = pf::textOrNested(object, "product_name", "product", "name");
  offer.productSku = pf::textOrNested(object, "product_sku", "product", "sku");
  offer.variant = pf::identifier(jsonMemberOr(object, "variant", "variant_id"));
  offer.supplierSku = pf::text(at("supplier_sku"));
  offer.supplierProductName = pf::text(at("supplier_product_name"));
  offer.costPrice = pf::number(at("cost_price"));
  offer.minimumOrderQuantity = whole(at("minimum_order_quantity"), 1);
  offer.leadTimeDays = whole(at("lead_time_days"), 7);
  offer.isPreferred = flag(at("is_preferred"), false);
  offer.isActive = flag(at("is_active"), true);
  offer.supplierStock = whole(at("supplier_stock"), 0);
  offer.notes = pf::optionalText(at("notes"), true);
  offer.createdAt = pf::timeOr(at("created_at"), currentTimestamp(), offer.createdAtSent);
  return offer;
}

json SupplierProduct::toJson() const {
  json out = json::object();
  if (id) out["id"] = *id;
  out["supplier"] = supplier;
  out["product"] = product;
  if (variant) out["variant"] = *variant;
  out["cost_price"] = costPrice;
  out["supplier_sku"] = supplierSku;
  out["minimum_order_quantity"] = minimumOrderQuantity;
  out["lead_time_days"] = leadTimeDays;
  out["is_preferred"] = isPreferred;
  if (notes) out["notes"] = *notes;
  return out;
}

bool SupplierProduct::operator==(const SupplierProduct& other) const {
  return id == other.id && supplier == other.supplier && product == other.product && costPrice == other.costPrice &&
         isPreferred == other.isPreferred && isActive == other.isActive && createdAt == other.createdAt;
}

std::optional<SupplierCostPoint> SupplierCostPoint::fromJson(const json& object) {
  if (!object.is_object()) return std::nullopt;
  auto at = [&object](const char* key) -> const nlohmann::json& { return jsonMember(object, key); };
  const auto cost = json_value::number(json_value::text(at("cost")).value_or(""));
  if (!cost) return std::nullopt;
  SupplierCostPoint point;
  point.cost = *cost;
  point.date = pf::time(at("date"));
  point.reference = pf::text(at("reference"));
  if (const json& supplier = at("supplier_id"); !supplier.is_null()) {
    if (!supplier.is_number()) {
      throw JsonReadError(std::string("\"supplier_id\" must be a number, not ") + supplier.type_name());
    }
    point.supplierId = static_cast<std::int64_t>(std::trunc(supplier.get<double>()));
  }
  point.supplierName = pf::text(at("supplier_name"));
  return point;
}

SupplierCostInfo SupplierCostInfo::fromJson(const json& object) {
  SupplierCostInfo info;
  if (!object.is_object()) return info;
  info.thisSupplier = SupplierCostPoint::fromJson(jsonMember(object, "this_supplier"));
  info.anySupplier = SupplierCostPoint::fromJson(jsonMember(object, "any_supplier"));
  return info;
}
