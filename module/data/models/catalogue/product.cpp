/*
 * Builds a product from JSON, writes its cached form and answers questions about its price, stock
 * and margin. Reading is driven by a table that pairs each member with a key and a reader function
 * defined here; a reader gets the whole object, so it can fall back to other keys. Writing is done
 * by hand and uses some of those fallback keys, so the two sides must be changed together. The
 * selling values are delegated to a `ProductSelling` filled from the product, and equality and
 * hash work on field lists kept by hand.
 */
#include "data/models/catalogue/product.hpp"

#include <cmath>
#include <initializer_list>
#include <tuple>

#include <fmt/format.h>

#include "core/utils/typed_number.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/product_selling.hpp"
#include "core/utils/text.hpp"
#include "data/models/catalogue/catalogue_json.hpp"
#include "data/models/json_field_table.hpp"
#include "data/services/media_url.hpp"

namespace {

using nlohmann::json;
using namespace catalogue_json;

// Keys whose top-level values join the EIS metadata when the metadata does not carry them.
constexpr const char* kMetadataKeys[] = {
    "uses_mra_eis_gross_pricing", "mra_catalogue_prices_are_gross", "prices_are_gross",
    "price_includes_tax",         "tax_inclusive",                  "vat_inclusive",
    "price_basis",                "pricing_basis",                  "eis_price_basis",
};

// Absent or null gives the fallback; a text that does not parse, or a value of another type, gives 0.
double lenientNumber(const JsonFields& fields, std::string_view key, double fallback = 0) {
  const json* value = fields.find(key);
  return value ? numberOf(value).value_or(0) : fallback;
}

// None means absent or null only. A value that is present but unreadable gives 0: "2.5" gives 2.5,
// "abc" gives 0.
std::optional<double> optLenientNumber(const JsonFields& fields, std::string_view key) {
  const json* value = fields.find(key);
  if (!value) return std::nullopt;
  return numberOf(value).value_or(0);
}

std::optional<bool> strictOptFlag(const JsonFields& fields, std::string_view key) {
  // Presence is tested first so that a missing flag stays none instead of turning into the
  // fallback false.
  if (!fields.find(key)) return std::nullopt;
  return fields.strictFlag(key, false);
}

std::vector<std::string> strictTextList(const JsonFields& fields, std::string_view key) {
  std::vector<std::string> texts;
  const json* list = fields.strictOptArray(key);
  if (!list) return texts;
  for (const auto& element : *list) {
    // One element of another type fails the whole record, unlike `objectElements`, which skips
    // what does not fit.
    if (!element.is_string()) throw JsonReadError(fmt::format("\"{}\" must hold texts only", key));
    texts.push_back(element.get<std::string>());
  }
  return texts;
}

// Elements that are not objects are skipped, but an exception from `Record::fromJson` passes
// through and ends the reading of the product.
template <typename Record>
std::vector<Record> objectElements(const JsonFields& fields, std::string_view key) {
  std::vector<Record> records;
  const json* list = fields.strictOptArray(key);
  if (!list) return records;
  for (const auto& element : *list) {
    if (element.is_object()) records.push_back(Record::fromJson(element));
  }
  return records;
}

std::optional<Category> categoryOf(const JsonFields& fields) {
  // A full object wins, the details key before the plain one. Failing that, the plain key may hold
  // a bare id: {"category": 4, "category_name": "Juice"} gives a placeholder with id 4 and that
  // name.
  for (const char* key : {"category_details", "category"}) {
    if (const json* value = fields.find(key); value && value->is_object()) return Category::fromJson(*value);
  }
  const std::string name = fields.strictText("category_name");
  const auto id = integerFromText(fields.findFirst({"category_id", "category"}));
  // Either a name or an id is enough for a placeholder. The cached form has only `category_id`, so
  // a category read from there has an id and an empty name.
  if (name.empty() && !id) return std::nullopt;
  Category placeholder;
  placeholder.id = id;
  placeholder.name = name;
  return placeholder;
}

std::optional<UnitOfMeasurement> unitOf(const JsonFields& fields, const char* detailsKey, const char* objectKey,
                                        const char* idKey, const char* codeKey) {
  for (const char* key : {detailsKey, objectKey}) {
    if (const json* value = fields.find(key); value && value->is_object()) return UnitOfMeasurement::fromJson(*value);
  }
  // The weight and dimension units pass a null `codeKey`, which must not reach `strictText`; their
  // placeholders therefore depend on an id.
  const std::string code = codeKey ? fields.strictText(codeKey) : std::string();
  const auto id = integerFromText(fields.findFirst({idKey, objectKey}));
  if (code.empty() && !id) return std::nullopt;
  UnitOfMeasurement placeholder;
  placeholder.id = id;
  // The code stands in for the name and symbol too, so a unit known by its code alone still has
  // something to show. With only an id all three stay empty.
  placeholder.name = placeholder.code = placeholder.symbol = code;
  placeholder.category = UnitCategory::quantity;
  return placeholder;
}

json metadataOf(const json& product, const JsonFields& fields) {
  json metadata = json::object();
  // Starts from a copy, or from an empty object when the metadata is missing or not an object.
  if (const json* given = fields.find("mra_eis_metadata"); given && given->is_object()) metadata = *given;
  for (const char* key : kMetadataKeys) {
    // The metadata's own entry wins: a top-level `tax_inclusive` of true does not replace a false
    // inside it. Since `toJson` writes the merged object, the lifted values survive the cache
    // without their top-level keys.
    if (fields.has(key) && !metadata.contains(key)) metadata[key] = product.at(key);
  }
  return metadata;
}

std::map<std::int64_t, std::string> freeWithNamesOf(const JsonFields& fields) {
  std::map<std::int64_t, std::string> names;
  const json* list = fields.strictOptArray("free_with_details");
  if (!list) return names;
  for (const auto& element : *list) {
    if (!element.is_object()) continue;
    const auto id = element.find("id");
    // Only integer ids count; an element with the id "5" as text is skipped.
    if (id == element.end() || !id->is_number_integer()) continue;
    const auto name = element.find("name");
    // A later element with the same id replaces the earlier name, and a missing name is stored as
    // an empty text.
    names[id->get<std::int64_t>()] = textForm(name == element.end() ? nullptr : &*name);
  }
  return names;
}

// A local file stays as it is; a display address goes back to the path the server stores.
std::optional<std::string> storedImage(const std::string& address) {
  if (MediaUrl::isLocalFilePath(address)) return address;
  return MediaUrl::toStoragePath(address);
}

// A reader from a function of the record's fields and the key.
template <typename Function>
constexpr auto withFields(Function function) {
  // The function is captured by value because the returned reader outlives this call.
  return [function](const json& object, const char* key) { return function(JsonFields(object), key); };
}

const auto kText = withFields([](const JsonFields& fields, const char* key) { return fields.strictText(key); });
const auto kOptText = withFields([](const JsonFields& fields, const char* key) { return fields.strictOptText(key); });
const auto kTexts = withFields(strictTextList);
const auto kNumber = withFields([](const JsonFields& fields, const char* key) { return lenientNumber(fields, key); });
// The fallback covers an absent or null key only. For `low_stock_threshold`, nothing given yields
// 10, while "abc" yields 0.
constexpr auto numberOr(double fallback) {
  return withFields([fallback](const JsonFields& fields, const char* key) { return lenientNumber(fields, key, fallback); });
}
const auto kOptNumber = withFields(optLenientNumber);
constexpr auto flagOr(bool fallback) {
  return withFields([fallback](const JsonFields& fields, const char* key) { return fields.strictFlag(key, fallback); });
}
const auto kOptFlag = withFields(strictOptFlag);
// The text form of the key's value ("" when missing).
const auto kTextForm = withFields([](const JsonFields& fields, const char* key) { return textForm(fields.find(key)); });
// The key is passed a second time so that the `JsonReadError` for a wrong type can name it.
const auto kAccount = withFields([](const JsonFields& fields, const char* key) {
  return strictTruncated(fields.find(key), key);
});
// A missing stamp becomes the time of reading, for `updated_at` too, whatever `created_at` holds.
const auto kStamp = withFields([](const JsonFields& fields, const char* key) { return timestampOrNow(fields.find(key)); });
template <typename Record>
const auto kObjects = withFields([](const JsonFields& fields, const char* key) { return objectElements<Record>(fields, key); });
// A unit by its details object, else its plain object, else a placeholder from its id (and code).
constexpr auto unitAt(const char* detailsKey, const char* idKey, const char* codeKey) {
  // Only the pointers are captured, and the readers live as long as the program, so the keys must
  // be string literals or last as long.
  return withFields([detailsKey, idKey, codeKey](const JsonFields& fields, const char* key) {
    return unitOf(fields, detailsKey, key, idKey, codeKey);
  });
}
const auto kOptId = withFields([](const JsonFields& fields, const char* key) { return fields.strictOptInteger(key); });
// Accepts three spellings of the key, the table's own first, and a code given as a number becomes
// its digits.
const auto kHsCode = withFields([](const JsonFields& fields, const char* key) {
  return textForm(fields.findFirst({key, "hsCode", "HSCODE"}));
});
const auto kCategory = withFields([](const JsonFields& fields, const char*) { return categoryOf(fields); });
// The second key is the one `toJson` writes, so the id is found again in a cached product.
const auto kTaxConfiguration = withFields([](const JsonFields& fields, const char* key) {
  return integerFromText(fields.findFirst({key, "tax_configuration_id"}));
});
// Not wrapped by `withFields`, because `metadataOf` also needs the raw object to copy values from.
const auto kMetadata = [](const json& object, const char*) { return metadataOf(object, JsonFields(object)); };
// The whole numbers of the list; other elements are left out.
const auto kWholeNumbers = withFields([](const JsonFields& fields, const char* key) {
  std::vector<std::int64_t> ids;
  if (const json* list = fields.strictOptArray(key)) {
    for (const auto& element : *list) {
      if (element.is_number_integer()) ids.push_back(element.get<std::int64_t>());
    }
  }
  return ids;
});
const auto kFreeWithNames = withFields([](const JsonFields& fields, const char*) { return freeWithNamesOf(fields); });
// The server's `image_url` comes first; `image` is the key `toJson` writes, so a cached product
// takes the second path and its stored path is turned into a display address again.
const auto kImage = withFields([](const JsonFields& fields, const char* key) {
  const json* image = fields.findFirst({key, "image"});
  return image != nullptr ? MediaUrl::toDisplayUrl(*image) : std::nullopt;
});
const auto kGallery = withFields([](const JsonFields& fields, const char* key) {
  const json* gallery = fields.findFirst({key, "gallery_images"});
  return gallery != nullptr ? std::optional(MediaUrl::toDisplayUrls(*gallery)) : std::nullopt;
});
const auto kOnlineAvailability = withFields([](const JsonFields& fields, const char* key) {
  return fields.strictText(key, "stock");
});
// A value that is not an object gives none here and does not fail the record.
const auto kWarehouseUnit = withFields([](const JsonFields& fields, const char* key) {
  const json* unit = fields.find(key);
  return unit != nullptr && unit->is_object() ? std::optional(ProductPackSize::fromJson(*unit)) : std::nullopt;
});
const auto kPackagedFrom = withFields([](const JsonFields& fields, const char* key) {
  return integerFromText(&fields.value(key));
});
// Unlike `kOptNumber`, a text that does not parse gives none, not 0, so an unreadable content is
// not taken for an empty pack.
const auto kPackContent = withFields([](const JsonFields& fields, const char* key) {
  return numberByText(fields.find(key));
});
// The field macro expands here to the readers' names, so each reader it mentions must be declared
// above this line. A new product field needs its entry in the macro and a reader from this list or
// a new one.
const auto kFields = std::tuple{TAVRIN_PRODUCT_FIELDS(TAVRIN_RECORD_FIELD, Product)};

}  // namespace

// Read only: the written form (`toJson`) is the server's create and update body, not the answer's.
Product Product::fromJson(const json& object) { return readFields<Product>(object, kFields); }

// The accounts, free-with names, server verdicts and inventory value are not written either. As
// missing time stamps are read as the current time, a product that went through the cache need not
// equal the one written.
json Product::toJson() const {
  json out = json::object();
  // `put` writes whatever the value, which matters where reading has a default other than zero: a
  // `low_stock_threshold` of 0 left out would come back as 10. The two helpers below drop empty
  // texts and unset values, which read back as empty or none.
  const auto put = [&out](const char* key, const auto& value) { out[key] = value; };
  const auto putText = [&out](const char* key, const std::string& value) {
    if (!value.empty()) out[key] = value;
  };
  const auto putOptional = [&out](const char* key, const auto& value) {
    if (value) out[key] = *value;
  };
  if (id) put("id", *id);
  put("name", name);
  put("sku", sku);
  putText("barcode", barcode);
  putText("hs_code", hsCode);
  if (!barcodes.empty()) put("barcodes", barcodes);
  putText("description", description);
  putText("short_description", shortDescription);
  if (category && category->id) put("category_id", *category->id);
  if (!tags.empty()) put("tags", tags);
  put("cost_price", costPrice);
  put("selling_price", sellingPrice);
  putOptional("wholesale_price", wholesalePrice);
  put("tax_rate", taxRate);
  putOptional("tax_configuration_id", taxConfigurationId);
  putText("mra_eis_product_code", mraEisProductCode);
  putText("mra_eis_description", mraEisDescription);
  putText("mra_eis_tax_rate_id", mraEisTaxRateId);
  putText("mra_eis_site_id", mraEisSiteId);
  if (!mraEisMetadata.empty()) put("mra_eis_metadata", mraEisMetadata);
  if (unit && unit->id) put("unit_id", *unit->id);
  // `unitOf` prefers the details object, so the unit keeps its name and symbol through the cache,
  // and a unit without an id is not lost. The weight and dimension units are written by id only
  // and come back as placeholders with empty texts.
  if (unit) put("unit_details", unit->toJson());
  putOptional("weight", weight);
  if (weightUnit && weightUnit->id) put("weight_unit_id", *weightUnit->id);
  putOptional("length", length);
  putOptional("width", width);
  putOptional("height", height);
  if (dimensionUnit && dimensionUnit->id) put("dimension_unit_id", *dimensionUnit->id);
  put("stock_quantity", stockQuantity);
  put("low_stock_threshold", lowStockThreshold);
  put("reorder_point", reorderPoint);
  putOptional("reorder_quantity", reorderQuantity);
  put("track_inventory", trackInventory);
  put("allow_backorder", allowBackorder);
  if (!freeWith.empty()) put("free_with", freeWith);
  putText("location", location);
  // When no storage path can be derived from the address, the key is left out.
  if (image) putOptional("image", storedImage(*image));
  if (!gallery.empty()) {
    json images = json::array();
    // Here an address without a storage path is kept as it stands, so the gallery keeps its length
    // and order.
    for (const auto& address : gallery) images.push_back(storedImage(address).value_or(address));
    put("gallery_images", images);
  }
  put("is_active", isActive);
  put("is_featured", isFeatured);
  put("is_taxable", isTaxable);
  put("has_variants", hasVariants);
  put("is_sellable", isSellable);
  put("is_raw_material", isRawMaterial);
  put("show_online", showOnline);
  put("online_availability", onlineAvailability);
  putOptional("meta_title", metaTitle);
  putOptional("meta_description", metaDescription);
  putOptional("packaged_from", packagedFrom);
  putOptional("pack_content", packContent);
  if (!packSizes.empty()) {
    json packs = json::array();
    for (const auto& pack : packSizes) packs.push_back(pack.toJson());
    put("pack_sizes", packs);
  }
  return out;
}

// Returns a snapshot: later changes to the product do not reach it, and the selling methods below
// build a fresh one on each call. A field that is to influence selling has to be copied here as
// well.
ProductSelling Product::selling() const {
  ProductSelling selling;
  selling.sellingPrice = sellingPrice;
  selling.stockQuantity = stockQuantity;
  selling.lowStockThreshold = lowStockThreshold;
  selling.reorderPoint = reorderPoint;
  selling.trackInventory = trackInventory;
  selling.allowBackorder = allowBackorder;
  selling.isActive = isActive;
  // Without a warehouse unit, or without a base unit in the next line, the snapshot keeps its own
  // defaults for them.
  if (warehouseUnit) selling.warehouseUnit = warehouseUnit->packSize();
  if (unit) selling.baseUnitId = unit->id;
  return selling;
}

// Worked out from the stock and the thresholds; the server's verdict in `isLowStock` is not
// consulted.
bool Product::isLowStockValue() const { return selling().isLowStockValue(); }
double Product::sellPrice() const { return selling().sellPrice(); }
double Product::sellStock() const { return selling().sellStock(); }
std::int64_t Product::sellableCount() const { return selling().sellableCount(); }
bool Product::isSellOut() const { return selling().isSellOut(); }

std::string Product::formattedUnit() const { return unit ? unit->displaySymbol() : "pc"; }

std::string Product::formattedPrice() const { return PriceFormatter::format(sellingPrice); }

std::string Product::formattedStock() const {
  // Only an exactly whole stock takes this branch. 12.0 gives "12", while 2.999 goes on to the
  // two-decimal form and is rounded to "3.00" there.
  if (stockQuantity == std::trunc(stockQuantity)) return fmt::format("{:.0f}", stockQuantity);
  return inTypedForm(fmt::format("{:.2f}", stockQuantity));
}

ProfitMargin profitMargin(double cost, double sellingPriceBeforeTax) {
  const double profit = sellingPriceBeforeTax - cost;
  // The percentage is of the price, not of the cost: cost 80 and price 100 give a profit of 20 and
  // 20 percent. The test avoids dividing by zero; at price 0 the profit is -80 and the percentage
  // 0.
  return {.profit = profit, .percent = sellingPriceBeforeTax > 0 ? profit / sellingPriceBeforeTax * 100 : 0};
}

double Product::sellingPriceBeforeTax() const {
  // The tax is divided out, not subtracted as a share of the gross price: 116.5 at a rate of 16.5
  // gives 116.5 / 1.165 = 100, whereas taking off 16.5 percent would give about 97.28.
  return isTaxable && taxRate > 0 ? sellingPrice / (1 + taxRate / 100) : sellingPrice;
}

ProfitMargin Product::margin() const { return profitMargin(costPrice, sellingPriceBeforeTax()); }

double Product::profitMarginPercentage() const { return margin().percent; }

bool Product::isMraEisLinked() const {
  // One identifier is enough, and one made of blanks counts as missing. The EIS description and
  // metadata alone do not make a product linked.
  return !trimText(mraEisProductCode).empty() || !trimText(mraEisTaxRateId).empty() ||
         !trimText(mraEisSiteId).empty();
}

namespace {

// Holds references into the product, not copies, so the result must not outlive it. The list is
// separate from the field macro: a new member is ignored by `==` until it is added here.
auto equalityFields(const Product& p) {
  return std::tie(p.id, p.name, p.slug, p.sku, p.barcode, p.hsCode, p.barcodes, p.description, p.shortDescription,
                  p.category, p.tags, p.costPrice, p.sellingPrice, p.wholesalePrice, p.taxRate,
                  p.taxConfigurationId, p.mraEisProductCode, p.mraEisDescription, p.mraEisTaxRateId,
                  p.mraEisSiteId, p.mraEisMetadata, p.unit, p.weight, p.weightUnit, p.length, p.width, p.height,
                  p.dimensionUnit, p.stockQuantity, p.lowStockThreshold, p.reorderPoint, p.reorderQuantity,
                  p.trackInventory, p.allowBackorder, p.freeWith, p.location, p.image, p.gallery, p.isActive,
                  p.isFeatured, p.isTaxable, p.hasVariants, p.isSellable, p.isRawMaterial, p.showOnline,
                  p.onlineAvailability, p.metaTitle, p.metaDescription, p.createdAt, p.updatedAt, p.variants,
                  p.packSizes, p.warehouseUnit, p.isLowStock, p.isOutOfStock, p.inventoryValue);
}

// Each step mixes the value with the seed so far, so the order of the calls is part of the result.
// Unsigned overflow wraps and is harmless.
void combine(std::size_t& seed, std::size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

}  // namespace

bool Product::operator==(const Product& other) const { return equalityFields(*this) == equalityFields(other); }

// Equal products agree on every field hashed here, a subset of those compared.
std::size_t std::hash<Product>::operator()(const Product& product) const noexcept {
  // A field may be added to this hash only if `equalityFields` compares it too; otherwise equal
  // products could get different hashes and be missed in an unordered container.
  std::size_t seed = std::hash<std::optional<std::int64_t>>{}(product.id);
  combine(seed, std::hash<std::string>{}(product.name));
  combine(seed, std::hash<std::string>{}(product.sku));
  combine(seed, std::hash<std::string>{}(product.barcode));
  combine(seed, std::hash<double>{}(product.sellingPrice));
  combine(seed, std::hash<double>{}(product.stockQuantity));
  // The stamp is hashed by its tick count, the same value that decides its equality.
  combine(seed, std::hash<std::int64_t>{}(product.updatedAt.time_since_epoch().count()));
  return seed;
}
