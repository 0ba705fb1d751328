/*
 * Converts a pack between its record and JSON through one field table, which `fromJson` and
 * `toJson` share, so a row added there is both read and written. `toPayload` sets its keys by
 * hand, since saving a pack list sends fewer of them. `packSize` hands the figures on to pack
 * sizing, and `packLineName` builds a label from its arguments alone, without a record.
 */
#include "data/models/catalogue/product_pack_size.hpp"

#include <tuple>

#include <fmt/format.h>

#include "core/utils/json.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/text.hpp"
#include "data/models/catalogue/catalogue_json.hpp"
#include "data/models/json_field_table.hpp"

namespace {

using nlohmann::json;
using namespace catalogue_json;

// A reader of the value under the key, by `read`; a missing key reads as null (`JsonFields::find`).
template <typename Read>
constexpr auto found(Read read) {
  return [read](const json& object, const char* key) { return read(JsonFields(object).find(key), key); };
}
const auto kProductPackSizeText = found([](const json* value, const char*) { return textForm(value); });
const auto kProductPackSizeNumber = found([](const json* value, const char*) { return numberByText(value); });
// Serves both `id` and `unit_id`; unlike the two readers above, it takes the key along with the
// value.
const auto kId = found([](const json* value, const char* key) { return strictTruncated(value, key); });

const auto kProductPackSizeFields = std::tuple{
    jsonField("id", &ProductPackSize::id, kId, Put::ifSet),
    jsonField("unit_id", &ProductPackSize::unitId, kId),
    jsonField("unit_name", &ProductPackSize::unitName, kProductPackSizeText),
    jsonField("unit_code", &ProductPackSize::unitCode, kProductPackSizeText),
    jsonField("unit_symbol", &ProductPackSize::unitSymbol, kProductPackSizeText),
    jsonField("unit_category", &ProductPackSize::unitCategory,
              found([](const json* value, const char*) { return textForm(value, "packaging"); })),
    jsonField("quantity", &ProductPackSize::quantity, kProductPackSizeNumber),
    jsonField("selling_price", &ProductPackSize::sellingPrice, kProductPackSizeNumber),
    jsonField("barcode", &ProductPackSize::barcode, kProductPackSizeText),
    // Active unless the server says false.
    jsonField("is_active", &ProductPackSize::isActive, onValue([](const json& active) {
      // The text "false" and the number 0 are not booleans, so they leave the pack active.
      return !(active.is_boolean() && !active.get<bool>());
    })),
};

}  // namespace

ProductPackSize ProductPackSize::fromJson(const nlohmann::json& json) { return readFields<ProductPackSize>(json, kProductPackSizeFields); }

nlohmann::json ProductPackSize::toJson() const { return writeFields<json>(*this, kProductPackSizeFields); }

nlohmann::json ProductPackSize::toPayload() const {
  nlohmann::json json = nlohmann::json::object();
  json["unit_id"] = unitId;
  json["quantity"] = quantity;
  // Both branches are JSON values so that the conditional has one type; a default-built value is
  // null, so the key is present even without a price.
  json["selling_price"] = sellingPrice ? nlohmann::json(*sellingPrice) : nlohmann::json();
  json["barcode"] = trimText(barcode);
  json["is_active"] = isActive;
  return json;
}

PackSize ProductPackSize::packSize() const {
  // Designated initialisers must follow the order in which `PackSize` declares its members. The
  // pack's id and unit code are not passed on.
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
  // Numbers compare exactly, so 12 and 12.0001 differ; two packs without a price agree on it.
  return id == other.id && unitId == other.unitId && unitName == other.unitName && quantity == other.quantity &&
         sellingPrice == other.sellingPrice && barcode == other.barcode && isActive == other.isActive;
}

std::string packLineName(std::string_view productName, std::string_view packLabel,
                         std::optional<std::string_view> baseUnitSymbol, double unitsPerPack) {
  const std::string label = trimText(packLabel);
  if (label.empty()) return std::string(productName);
  // Only 1 and quantities of 0 or less stop here; half a unit (0.5) is spelled out just as 24 is.
  if (unitsPerPack <= 0 || unitsPerPack == 1) return fmt::format("{} ({})", productName, label);
  // A missing symbol and a blank one end alike: 24 then gives "Crate of 24" with no trailing
  // space.
  const std::string symbol = trimText(baseUnitSymbol.value_or(std::string_view()));
  return fmt::format("{} ({} of {}{}{})", productName, label, formatQuantity(unitsPerPack), symbol.empty() ? "" : " ",
                     symbol);
}
