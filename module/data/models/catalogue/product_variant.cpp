/*
 * Reads a variant key by key, as several fields have their own fallback, and writes it from a
 * table that serves writing only. A new field therefore needs a line in `fromJson` and a row in
 * `kVariantKeys`. The attributes stay a JSON object throughout, which `attributeDisplay` turns
 * into one line of text.
 */
#include "data/models/catalogue/product_variant.hpp"

#include "core/utils/json_fields.hpp"
#include "data/models/catalogue/catalogue_json.hpp"
#include "data/models/json_field_table.hpp"

ProductVariant ProductVariant::fromJson(const nlohmann::json& json) {
  using namespace catalogue_json;
  const JsonFields fields(json);
  ProductVariant variant;
  variant.id = lenientInteger(fields.find("id"));
  // `toJson` writes this identifier under `product`, so the second key is what lets a written
  // variant be read back.
  variant.productId = lenientInteger(fields.findFirst({"product_id", "product"}));
  variant.name = textForm(fields.find("name"));
  variant.sku = textForm(fields.find("sku"));
  variant.barcode = textForm(fields.find("barcode"));
  // Anything but an object leaves the default empty object in place, so the display has keys to
  // walk, not list positions.
  if (const auto* attributes = fields.find("attributes"); attributes && attributes->is_object())
    variant.attributes = *attributes;
  variant.costPrice = numberOf(fields.find("cost_price")).value_or(0);
  variant.sellingPrice = numberOf(fields.find("selling_price")).value_or(0);
  variant.stockQuantity = numberOf(fields.find("stock_quantity")).value_or(0);
  if (const auto* image = fields.find("image")) variant.image = textForm(image);
  variant.isActive = fields.strictFlag("is_active", true);
  // Without stamps in the JSON, two reads of the same variant can get different times and then
  // compare unequal.
  variant.createdAt = timestampOrNow(fields.find("created_at"));
  variant.updatedAt = timestampOrNow(fields.find("updated_at"));
  return variant;
}

namespace {

// The keys after the id, in their order.
const auto kVariantKeys = std::tuple{
    writtenField("product", &ProductVariant::productId),
    writtenField("name", &ProductVariant::name),
    writtenField("sku", &ProductVariant::sku),
    writtenField("barcode", &ProductVariant::barcode, Put::ifNotEmpty),
    writtenField("attributes", &ProductVariant::attributes),
    writtenField("cost_price", &ProductVariant::costPrice),
    writtenField("selling_price", &ProductVariant::sellingPrice),
    writtenField("stock_quantity", &ProductVariant::stockQuantity),
    writtenField("image", &ProductVariant::image, Put::ifSet),
    writtenField("is_active", &ProductVariant::isActive),
};

}  // namespace

nlohmann::json ProductVariant::toJson() const {
  nlohmann::json json = nlohmann::json::object();
  // 0 is what an absent id reads as, so it is left out and not sent as a real identifier.
  if (id != 0) json["id"] = id;
  writeFieldsInto(json, *this, kVariantKeys);
  return json;
}

std::string ProductVariant::attributeDisplay() const {
  std::string display;
  // A `nlohmann::json` object iterates in key order, not in the order received: size L and colour
  // red give "colour: red, size: L".
  for (const auto& [key, value] : attributes.items()) {
    if (!display.empty()) display += ", ";
    display += key + ": " + catalogue_json::textForm(&value);
  }
  return display;
}
