#include "data/models/catalogue/product_price_list.hpp"

#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"

namespace {

using json = nlohmann::json;

// False only for the JSON value false.
bool trueUnlessFalse(const JsonFields& fields, std::string_view key) {
  const json* found = fields.find(key);
  return !(found != nullptr && found->is_boolean() && !found->get<bool>());
}

template <typename T>
void putWhenSet(json& form, const char* key, const std::optional<T>& value) {
  if (value) form[key] = *value;
}
void putDate(json& form, const char* key, const std::optional<Date>& value) {
  if (value) form[key] = formatIsoDate(*value);
}
void putTimestamp(json& form, const char* key, const std::optional<Timestamp>& value) {
  if (value) form[key] = formatIsoTimestamp(*value);
}

}  // namespace

ProductPriceList ProductPriceList::fromJson(const json& value) {
  const JsonFields fields(value);
  ProductPriceList list;
  list.id = fields.optInteger("id");
  list.name = fields.text("name");
  list.code = fields.text("code");
  list.purpose = fields.text("purpose", "mixed");
  list.currency = fields.text("currency", PriceFormatter::currencyCode());
  list.description = fields.text("description");
  list.isDefault = fields.flag("is_default", false, FlagRule::booleanOnly());
  list.isActive = trueUnlessFalse(fields, "is_active");
  list.validFrom = fields.date("valid_from");
  list.validTo = fields.date("valid_to");
  list.notes = fields.text("notes");
  list.itemsCount = fields.integer("items_count");
  list.activeItemsCount = fields.integer("active_items_count");
  list.isCurrent = trueUnlessFalse(fields, "is_current");
  list.createdAt = fields.timestamp("created_at");
  list.updatedAt = fields.timestamp("updated_at");
  return list;
}

json ProductPriceList::toJson() const {
  json form = json::object();
  putWhenSet(form, "id", id);
  form["name"] = name;
  form["purpose"] = purpose;
  form["currency"] = currency;
  form["description"] = description;
  form["is_default"] = isDefault;
  form["is_active"] = isActive;
  putDate(form, "valid_from", validFrom);
  putDate(form, "valid_to", validTo);
  form["notes"] = notes;
  return form;
}

json ProductPriceList::toCacheJson() const {
  json form = toJson();
  form["code"] = code;
  form["items_count"] = itemsCount;
  form["active_items_count"] = activeItemsCount;
  form["is_current"] = isCurrent;
  putTimestamp(form, "created_at", createdAt);
  putTimestamp(form, "updated_at", updatedAt);
  return form;
}

ProductPriceListItem ProductPriceListItem::fromJson(const json& value) {
  const JsonFields fields(value);
  ProductPriceListItem item;
  item.id = fields.optInteger("id");
  item.priceList = fields.integer("price_list");
  item.priceListName = fields.text("price_list_name");
  item.priceListPurpose = fields.text("price_list_purpose");
  item.productId = fields.integer("product");
  item.productName = fields.text("product_name");
  item.productSku = fields.text("product_sku");
  item.productCurrentCostPrice = fields.number("product_current_cost_price");
  item.productCurrentSellingPrice = fields.number("product_current_selling_price");
  item.variantId = fields.optInteger("variant");
  item.variantName = fields.text("variant_name");
  item.supplier = fields.optInteger("supplier");
  item.supplierName = fields.text("supplier_name");
  item.supplierCode = fields.text("supplier_code");
  item.costPrice = fields.optNumber("cost_price");
  item.sellingPrice = fields.optNumber("selling_price");
  item.wholesalePrice = fields.optNumber("wholesale_price");
  item.recommendedSellingPrice = fields.optNumber("recommended_selling_price");
  item.minimumSellingPrice = fields.optNumber("minimum_selling_price");
  item.maximumSellingPrice = fields.optNumber("maximum_selling_price");
  item.markupPercent = fields.optNumber("markup_percent");
  item.marginPercent = fields.optNumber("margin_percent");
  item.quantityReference = fields.optNumber("quantity_reference");
  item.effectiveFrom = fields.date("effective_from");
  item.effectiveTo = fields.date("effective_to");
  item.isActive = trueUnlessFalse(fields, "is_active");
  item.isCurrent = trueUnlessFalse(fields, "is_current");
  item.source = fields.text("source", "manual");
  item.sourceReference = fields.text("source_reference");
  item.grossMarginAmount = fields.optNumber("gross_margin_amount");
  item.grossMarginPercent = fields.optNumber("gross_margin_percent");
  item.notes = fields.text("notes");
  item.createdAt = fields.timestamp("created_at");
  item.updatedAt = fields.timestamp("updated_at");
  return item;
}

json ProductPriceListItem::toJson() const {
  json form = json::object();
  putWhenSet(form, "id", id);
  form["price_list"] = priceList;
  form["product"] = productId;
  putWhenSet(form, "variant", variantId);
  putWhenSet(form, "supplier", supplier);
  putWhenSet(form, "cost_price", costPrice);
  putWhenSet(form, "selling_price", sellingPrice);
  putWhenSet(form, "wholesale_price", wholesalePrice);
  putWhenSet(form, "recommended_selling_price", recommendedSellingPrice);
  putWhenSet(form, "minimum_selling_price", minimumSellingPrice);
  putWhenSet(form, "maximum_selling_price", maximumSellingPrice);
  putWhenSet(form, "markup_percent", markupPercent);
  putWhenSet(form, "margin_percent", marginPercent);
  putWhenSet(form, "quantity_reference", quantityReference);
  putDate(form, "effective_from", effectiveFrom);
  putDate(form, "effective_to", effectiveTo);
  form["is_active"] = isActive;
  form["notes"] = notes;
  return form;
}

json ProductPriceListItem::toCacheJson() const {
  // The write form's keys and the names, current prices, source and figures read along with them.
  json form = toJson();
  form["price_list_name"] = priceListName;
  form["price_list_purpose"] = priceListPurpose;
  form["product_name"] = productName;
  form["product_sku"] = productSku;
  form["product_current_cost_price"] = productCurrentCostPrice;
  form["product_current_selling_price"] = productCurrentSellingPrice;
  form["variant_name"] = variantName;
  form["supplier_name"] = supplierName;
  form["supplier_code"] = supplierCode;
  form["is_current"] = isCurrent;
  form["source"] = source;
  form["source_reference"] = sourceReference;
  putWhenSet(form, "gross_margin_amount", grossMarginAmount);
  putWhenSet(form, "gross_margin_percent", grossMarginPercent);
  putTimestamp(form, "created_at", createdAt);
  putTimestamp(form, "updated_at", updatedAt);
  return form;
}

bool ProductPriceListItem::isHistorySnapshot() const { return startsWith(sourceReference, "price-history:"); }
