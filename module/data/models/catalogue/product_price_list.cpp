/*
 * Reads and writes price lists and their entries with two field tables per record: one for the
 * keys of the write form, one for the keys only the cached copy adds. Reading runs both tables
 * over the same JSON, so `fromJson` takes a server answer and a cached copy alike. The cache
 * tables come from the header's macros, whose rows name `rd` and `trueUnlessFalse`; both must
 * therefore be declared above them. A new field needs either a row with a key in the macro or a
 * row in the write table here.
 */
#include "data/models/catalogue/product_price_list.hpp"

#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "data/models/json_field_table.hpp"

namespace {

using json = nlohmann::json;

// False only for the JSON value false.
constexpr auto trueUnlessFalse = onValue([](const json& value) { return !(value.is_boolean() && !value.get<bool>()); });

// The configured currency is asked for inside the reader, at each read, so a later change of it
// reaches the next list read. The code filled in becomes part of the record and is written out
// like one that was sent.
constexpr auto currencyOrConfigured = [](const json& object, const char* key) {
  return JsonFields(object).text(key, PriceFormatter::currencyCode());
};

using List = ProductPriceList;
using Item = ProductPriceListItem;
namespace rd = field_read;

// The keys of the write form.
const auto kListFields = std::tuple{
    jsonField("id", &List::id, rd::optInteger, Put::ifSet),
    jsonField("name", &List::name, rd::text),
    jsonField("purpose", &List::purpose, rd::textOr("mixed")),
    jsonField("currency", &List::currency, currencyOrConfigured),
    jsonField("description", &List::description, rd::text),
    jsonField("is_default", &List::isDefault, rd::flag(false, FlagRule::booleanOnly())),
    jsonField("is_active", &List::isActive, trueUnlessFalse),
    jsonField("valid_from", &List::validFrom, rd::date, Put::ifSet),
    jsonField("valid_to", &List::validTo, rd::date, Put::ifSet),
    jsonField("notes", &List::notes, rd::text),
};
// The keys the cached copy keeps along with them.
const auto kListCacheFields = std::tuple{TAVRIN_PRODUCT_PRICE_LIST_FIELDS(TAVRIN_RECORD_FIELD, ProductPriceList)};

// An optional price that is unset leaves its key out instead of sending null, while a price of 0
// is set and does go out. `price_list` and `product` are written even when 0.
const auto kItemFields = std::tuple{
    jsonField("id", &Item::id, rd::optInteger, Put::ifSet),
    jsonField("price_list", &Item::priceList, rd::integer),
    jsonField("product", &Item::productId, rd::integer),
    jsonField("variant", &Item::variantId, rd::optInteger, Put::ifSet),
    jsonField("supplier", &Item::supplier, rd::optInteger, Put::ifSet),
    jsonField("cost_price", &Item::costPrice, rd::optNumber, Put::ifSet),
    jsonField("selling_price", &Item::sellingPrice, rd::optNumber, Put::ifSet),
    jsonField("wholesale_price", &Item::wholesalePrice, rd::optNumber, Put::ifSet),
    jsonField("recommended_selling_price", &Item::recommendedSellingPrice, rd::optNumber, Put::ifSet),
    jsonField("minimum_selling_price", &Item::minimumSellingPrice, rd::optNumber, Put::ifSet),
    jsonField("maximum_selling_price", &Item::maximumSellingPrice, rd::optNumber, Put::ifSet),
    jsonField("markup_percent", &Item::markupPercent, rd::optNumber, Put::ifSet),
    jsonField("margin_percent", &Item::marginPercent, rd::optNumber, Put::ifSet),
    jsonField("quantity_reference", &Item::quantityReference, rd::optNumber, Put::ifSet),
    jsonField("effective_from", &Item::effectiveFrom, rd::date, Put::ifSet),
    jsonField("effective_to", &Item::effectiveTo, rd::date, Put::ifSet),
    jsonField("is_active", &Item::isActive, trueUnlessFalse),
    jsonField("notes", &Item::notes, rd::text),
};
// The names, current prices, source and figures read along with the write form's keys.
const auto kItemCacheFields = std::tuple{TAVRIN_PRODUCT_PRICE_LIST_ITEM_FIELDS(TAVRIN_RECORD_FIELD, ProductPriceListItem)};

}  // namespace

ProductPriceList ProductPriceList::fromJson(const json& value) {
  auto list = readFields<ProductPriceList>(value, kListFields);
  // Adds to the record the first pass built. The two tables share no key, so neither pass
  // overwrites the other's fields.
  readFieldsInto(list, value, kListCacheFields);
  return list;
}

// The code, the item counts, `is_current` and the time stamps are held in the record but not sent
// back.
json ProductPriceList::toJson() const { return writeFields<json>(*this, kListFields); }

json ProductPriceList::toCacheJson() const {
  // Starting from the write form keeps the two in step: a key added to `kListFields` reaches the
  // cache without a change here.
  json form = toJson();
  writeFieldsInto(form, *this, kListCacheFields);
  return form;
}

ProductPriceListItem ProductPriceListItem::fromJson(const json& value) {
  auto item = readFields<ProductPriceListItem>(value, kItemFields);
  readFieldsInto(item, value, kItemCacheFields);
  return item;
}

json ProductPriceListItem::toJson() const { return writeFields<json>(*this, kItemFields); }

json ProductPriceListItem::toCacheJson() const {
  json form = toJson();
  writeFieldsInto(form, *this, kItemCacheFields);
  return form;
}

// Decided by the reference's prefix alone; `source` is not consulted, so an entry marked "manual"
// with such a reference counts as a snapshot, and an empty reference does not.
bool ProductPriceListItem::isHistorySnapshot() const { return startsWith(sourceReference, "price-history:"); }
