/*
 * Reads and writes suppliers' offers through one field table, and reads the last known costs of a
 * product by hand. Offers are lenient: flags and whole numbers that cannot be read take the
 * fallback given in the table. Cost points are stricter: one without a usable cost is dropped, and
 * a supplier id of the wrong type throws, which also ends the reading of the pair that holds it.
 */
#include "data/models/purchases/supplier_product.hpp"

#include <cmath>
#include <tuple>

#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "core/utils/json_member.hpp"
#include "data/models/purchases/purchase_fields.hpp"

using nlohmann::json;
namespace pf = purchase_fields;

namespace {

// true, a number other than 0, "true", "1" or "yes" are true; false, 0, "false", "0" and "no" are false;
// null and any other text give the fallback.
bool offerFlag(const json& value, bool fallback) {
  if (value.is_null()) return fallback;
  if (value.is_boolean()) return value.get<bool>();
  // Any number but 0 counts, so 0.5 and -1 are true.
  if (value.is_number()) return value.get<double>() != 0;
  // Case and surrounding blanks are removed before the comparison, so " YES " reads as true.
  const std::string word = lowerText(trimView(pf::text(value)));
  if (word == "true" || word == "1" || word == "yes") return true;
  if (word == "false" || word == "0" || word == "no") return false;
  return fallback;
}

// With a fallback of 7, a lead time the identifier reader cannot make out becomes 7 days.
int whole(const json& value, int fallback) {
  return static_cast<int>(pf::identifier(value).value_or(fallback));
}

// The fallback is captured by value, because the reader lives on in the field table after this
// call has returned.
constexpr auto offerFlagOr(bool fallback) { return onValue([fallback](const json& value) { return offerFlag(value, fallback); }); }
constexpr auto wholeOr(int fallback) { return onValue([fallback](const json& value) { return whole(value, fallback); }); }

namespace rd = purchase_fields::read;
using Offer = SupplierProduct;

// Built on first use rather than at load: the start reads no offer, and the table's constants would keep
// a page of read-only data resident from load on.
const auto& offerFields() {
  // The list expands here, so the readers it names (rd, pf, offerFlagOr, wholeOr) have to be
  // declared above this point. A local static is initialised once, even when several threads make
  // the first call together.
  static const auto fields = std::tuple{TAVRIN_SUPPLIER_PRODUCT_FIELDS(TAVRIN_RECORD_FIELD, Offer)};
  return fields;
}

}  // namespace

SupplierProduct SupplierProduct::fromJson(const json& object) {
  return readFields<SupplierProduct>(object, offerFields(), currentTimestamp());
}

// Names taken from related records, the active flag and the supplier's stock are marked
// Put::never, so changing them in the record does not reach the server through this.
json SupplierProduct::toJson() const { return writeFields<json>(*this, offerFields()); }

bool SupplierProduct::operator==(const SupplierProduct& other) const {
  return id == other.id && supplier == other.supplier && product == other.product && costPrice == other.costPrice &&
         isPreferred == other.isPreferred && isActive == other.isActive && createdAt == other.createdAt;
}

std::optional<SupplierCostPoint> SupplierCostPoint::fromJson(const json& object) {
  if (!object.is_object()) return std::nullopt;
  // The explicit return type keeps this a reference; a deduced one would copy each member looked
  // up.
  auto at = [&object](const char* key) -> const nlohmann::json& { return jsonMember(object, key); };
  // The cost passes through its text form, so 12.5 and "12.5" follow the same parsing.
  const auto cost = json_value::number(json_value::text(at("cost")).value_or(""));
  // Tests for presence, not for value: a cost of 0 is still a point.
  if (!cost) return std::nullopt;
  SupplierCostPoint point;
  point.cost = *cost;
  point.date = pf::time(at("date"));
  point.reference = pf::text(at("reference"));
  // A missing or null id leaves supplierId empty, while a text such as "7" throws.
  if (const json& supplier = at("supplier_id"); !supplier.is_null()) {
    if (!supplier.is_number()) {
      throw JsonReadError(std::string("\"supplier_id\" must be a number, not ") + supplier.type_name());
    }
    // Drops any fraction towards zero: 7.9 becomes 7.
    point.supplierId = static_cast<std::int64_t>(std::trunc(supplier.get<double>()));
  }
  point.supplierName = pf::text(at("supplier_name"));
  return point;
}

SupplierCostInfo SupplierCostInfo::fromJson(const json& object) {
  SupplierCostInfo info;
  if (!object.is_object()) return info;
  // The two points are read independently, so either may be none while the other is set.
  info.thisSupplier = SupplierCostPoint::fromJson(jsonMember(object, "this_supplier"));
  info.anySupplier = SupplierCostPoint::fromJson(jsonMember(object, "any_supplier"));
  return info;
}
