#include "data/models/catalogue/product_pack_size.hpp"

#include <fmt/format.h>

#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/models/catalogue/catalogue_json.hpp"

ProductPackSize ProductPackSize::fromJson(const nlohmann::json& json) {
  using namespace catalogue_json;
  const JsonFields fields(json);
  ProductPackSize pack;
  pack.id = strictTruncated(fields.find("id"), "id");
  pack.unitId = strictTruncated(fields.find("unit_id"), "unit_id").value_or(0);
  pack.unitName = textForm(fields.find("unit_name"));
  pack.unitCode = textForm(fields.find("unit_code"));
  pack.unitSymbol = textForm(fields.find("unit_symbol"));
  pack.unitCategory = textForm(fields.find("unit_category"), "packaging");
  pack.quantity = numberByText(fields.find("quantity")).value_or(1);
  pack.sellingPrice = numberByText(fields.find("selling_price"));
  pack.barcode = textForm(fields.find("barcode"));
  const nlohmann::json& active = fields.value("is_active");
  pack.isActive = !(active.is_boolean() && !active.get<bool>());
  return pack;
}

nlohmann::json ProductPackSize::toJson() const {
  nlohmann::json json = nlohmann::json::object();
  if (id) json["id"] = *id;
  json["unit_id"] = unitId;
  json["unit_name"] = unitName;
  json["unit_code"] = unitCode;
  json["unit_symbol"] = unitSymbol;
  json["unit_category"] = unitCategory;
  json["quantity"] = quantity;
  json["selling_price"] = sellingPrice ? nlohmann::json(*sellingPrice) : nlohmann::json();
  json["barcode"] = barcode;
  json["is_active"] = isActive;
  return json;
}

nlohmann::json ProductPackSize::toPayload() const {
  nlohmann::json json = nlohmann::json::object();
  json["unit_id"] = unitId;
  json["quantity"] = quantity;
  json["selling_price"] = sellingPrice ? nlohmann::json(*sellingPrice) : nlohmann::json();
  json["barcode"] = trimText(barcode);
  json["is_active"] = isActive;
  return json;
}

PackSize ProductPackSize::packSize() const {
  return PackSize{.unitId = unitId,
                  .unitName = unitName,
                  .unitSymbol = unitSymbol,
                  .unitCategory = unitCategory,
                  .quantity = quantity,
                  .sellingPrice = sellingPrice,
                  .barcode = barcode,
                  .isActive = isActive};
}

bool ProductPackSize::operator==(const ProductPackSize& other) const {
  return id == other.id && unitId == other.unitId && unitName == other.unitName && quantity == other.quantity &&
         sellingPrice == other.sellingPrice && barcode == other.barcode && isActive == other.isActive;
}

std::string packLineName(std::string_view productName, std::string_view packLabel,
                         std::optional<std::string_view> baseUnitSymbol, double unitsPerPack) {
  const std::string label = trimText(packLabel);
  if (label.empty()) return std::string(productName);
  if (unitsPerPack <= 0 || unitsPerPack == 1) return fmt::format("{} ({})", productName, label);
  const std::string symbol = trimText(baseUnitSymbol.value_or(std::string_view()));
  return fmt::format("{} ({} of {}{}{})", productName, label, formatQuantity(unitsPerPack), symbol.empty() ? "" : " ",
                     symbol);
}
