#include "data/models/catalogue/product_variant.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/catalogue/catalogue_json.hpp"

ProductVariant ProductVariant::fromJson(const nlohmann::json& json) {
  using namespace catalogue_json;
  const JsonFields fields(json);
  ProductVariant variant;
  variant.id = lenientInteger(fields.find("id"));
  variant.productId = lenientInteger(fields.findFirst({"product_id", "product"}));
  variant.name = textForm(fields.find("name"));
  variant.sku = textForm(fields.find("sku"));
  variant.barcode = textForm(fields.find("barcode"));
  if (const auto* attributes = fields.find("attributes"); attributes && attributes->is_object())
    variant.attributes = *attributes;
  variant.costPrice = numberOf(fields.find("cost_price")).value_or(0);
  variant.sellingPrice = numberOf(fields.find("selling_price")).value_or(0);
  variant.stockQuantity = numberOf(fields.find("stock_quantity")).value_or(0);
  if (const auto* image = fields.find("image")) variant.image = textForm(image);
  variant.isActive = fields.strictFlag("is_active", true);
  variant.createdAt = timestampOrNow(fields.find("created_at"));
  variant.updatedAt = timestampOrNow(fields.find("updated_at"));
  return variant;
}

nlohmann::json ProductVariant::toJson() const {
  nlohmann::json json = nlohmann::json::object();
  if (id != 0) json["id"] = id;
  json["product"] = productId;
  json["name"] = name;
  json["sku"] = sku;
  if (!barcode.empty()) json["barcode"] = barcode;
  json["attributes"] = attributes;
  json["cost_price"] = costPrice;
  json["selling_price"] = sellingPrice;
  json["stock_quantity"] = stockQuantity;
  if (image) json["image"] = *image;
  json["is_active"] = isActive;
  return json;
}

std::string ProductVariant::attributeDisplay() const {
  std::string display;
  for (const auto& [key, value] : attributes.items()) {
    if (!display.empty()) display += ", ";
    display += key + ": " + catalogue_json::textForm(&value);
  }
  return display;
}
