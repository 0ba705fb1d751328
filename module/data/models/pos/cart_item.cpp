/*
 * Builds the lines of a till's cart, saves them to and restores them from the held-order form, and
 * works out how many units of each line go free. A line starts in fromProduct or fromHeldItemJson
 * with no free units, and applyFreeWith then sets them from the whole cart. Totals, JSON output
 * and checkoutLines all depend on that count, so the rule has to run again after a line is added,
 * restored or changed in quantity. The held form carries a snapshot of the product and variant,
 * from which a line can be rebuilt without a catalogue lookup.
 */
#include "data/models/pos/cart_item.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "core/utils/json_fields.hpp"
#include "core/utils/money.hpp"
#include "data/models/json_field_table.hpp"
#include "data/services/local_time.hpp"

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

std::int64_t clockMicros() { return wallClockNow().time_since_epoch().count(); }

// Joins product, variant and unit identifiers with the clock reading, which tells apart lines of
// the same product. Product 7 without variant or unit gives "7_0_0_" plus the ticks, or "7_0_"
// plus the ticks when withUnit is false. A product without an id contributes the word "null".
std::string lineId(const Product& product, std::optional<std::int64_t> variantId, std::optional<std::int64_t> unitId,
                   bool withUnit) {
  std::string id = (product.id ? std::to_string(*product.id) : std::string("null")) + "_" +
                   std::to_string(variantId.value_or(0)) + "_";
  if (withUnit) id += std::to_string(unitId.value_or(0)) + "_";
  return id + std::to_string(clockMicros());
}

// Held numbers: a number, or any value's text form parsed; none when it does not parse.
std::optional<double> heldNumber(const json& value) {
  if (value.is_number()) return value.get<double>();
  return json_value::number(json(value.is_null() ? std::string() : value.is_string() ? value.get<std::string>() : value.dump()));
}
// Unlike heldNumber, this refuses text with a decimal point: the string "3.0" gives none, while a
// JSON number goes straight to json_value::integer.
std::optional<std::int64_t> heldInteger(const json& value) {
  if (value.is_number()) return json_value::integer(value);
  if (value.is_null()) return std::nullopt;
  const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
  if (text.find('.') != std::string::npos) return std::nullopt;
  return json_value::integer(json(text));
}
// Null gives none. A value json_value::text cannot turn into text, such as an array, is kept as
// its JSON dump so that its content is not lost.
std::optional<std::string> heldText(const json& value) {
  if (value.is_null()) return std::nullopt;
  if (auto scalar = json_value::text(value)) return scalar;
  return value.dump();
}

// The product's keys in the snapshot, in their order, around the category and the units.
const auto kSnapshotHead = std::tuple{
    writtenField("id", &Product::id, Put::ifSet),
    writtenField("name", &Product::name),
    writtenField("sku", &Product::sku),
    writtenField("barcode", &Product::barcode),
    writtenField("hs_code", &Product::hsCode, Put::ifNotEmpty),
    writtenField("barcodes", &Product::barcodes, Put::ifNotEmpty),
    writtenField("description", &Product::description),
    writtenField("short_description", &Product::shortDescription),
};
const auto kSnapshotPrices = std::tuple{
    writtenField("cost_price", &Product::costPrice),
    writtenField("selling_price", &Product::sellingPrice),
    writtenField("free_with", &Product::freeWith, Put::ifNotEmpty),
    writtenField("wholesale_price", &Product::wholesalePrice, Put::ifSet),
    writtenField("tax_rate", &Product::taxRate),
    writtenField("tax_configuration_id", &Product::taxConfigurationId, Put::ifSet),
    writtenField("mra_eis_product_code", &Product::mraEisProductCode),
    writtenField("mra_eis_description", &Product::mraEisDescription),
    writtenField("mra_eis_tax_rate_id", &Product::mraEisTaxRateId),
    writtenField("mra_eis_site_id", &Product::mraEisSiteId),
    writtenField("mra_eis_metadata", &Product::mraEisMetadata, Put::ifNotEmpty),
};
const auto kSnapshotStock = std::tuple{
    writtenField("stock_quantity", &Product::stockQuantity),
    writtenField("low_stock_threshold", &Product::lowStockThreshold),
    writtenField("reorder_point", &Product::reorderPoint),
    writtenField("reorder_quantity", &Product::reorderQuantity, Put::ifSet),
    writtenField("track_inventory", &Product::trackInventory),
    writtenField("allow_backorder", &Product::allowBackorder),
    writtenField("location", &Product::location),
    writtenField("image", &Product::image, Put::ifSet),
    writtenField("is_active", &Product::isActive),
    writtenField("is_featured", &Product::isFeatured),
    writtenField("is_taxable", &Product::isTaxable),
    writtenField("has_variants", &Product::hasVariants),
    writtenField("created_at", &Product::createdAt),
    writtenField("updated_at", &Product::updatedAt),
};

// The order of the writes is the order of the keys, because ordered_json keeps insertion order;
// moving a step changes the saved form. The category is reduced to its id and name, while the unit
// is written both as short keys and as a whole object. An absent id, an empty name or code, or an
// empty pack list leaves its key out.
ordered_json productSnapshot(const Product& p) {
  ordered_json out = ordered_json::object();
  writeFieldsInto(out, p, kSnapshotHead);
  if (p.category && p.category->id) out["category"] = *p.category->id;
  if (p.category && !p.category->name.empty()) out["category_name"] = p.category->name;
  writeFieldsInto(out, p, kSnapshotPrices);
  if (p.unit && p.unit->id) out["unit"] = *p.unit->id;
  if (p.unit && !p.unit->code.empty()) out["unit_code"] = p.unit->code;
  if (p.unit) out["unit_details"] = ordered_json(p.unit->toJson());
  if (!p.packSizes.empty()) {
    ordered_json packs = ordered_json::array();
    for (const auto& pack : p.packSizes) packs.push_back(ordered_json(pack.toJson()));
    out["pack_sizes"] = std::move(packs);
  }
  writeFieldsInto(out, p, kSnapshotStock);
  return out;
}

// An id of 0 counts as not set and is left out. The product's id goes out under two keys,
// "product" and "product_id", which must stay equal.
ordered_json variantSnapshot(const ProductVariant& v) {
  ordered_json out = ordered_json::object();
  if (v.id != 0) out["id"] = v.id;
  out["product"] = v.productId;
  out["product_id"] = v.productId;
  out["name"] = v.name;
  out["sku"] = v.sku;
  out["barcode"] = v.barcode;
  out["attributes"] = v.attributes;
  out["cost_price"] = v.costPrice;
  out["selling_price"] = v.sellingPrice;
  out["stock_quantity"] = v.stockQuantity;
  if (v.image) out["image"] = *v.image;
  out["is_active"] = v.isActive;
  out["created_at"] = formatIsoTimestamp(v.createdAt);
  out["updated_at"] = formatIsoTimestamp(v.updatedAt);
  return out;
}

}  // namespace

CartItem CartItem::fromProduct(const Product& product, const std::optional<ProductVariant>& variant,
                               const std::optional<ProductPackSize>& pack) {
  const double base = variant ? variant->sellingPrice : product.sellingPrice;
  CartItem line;
  line.product = product;
  line.variant = variant;
  // A pack's own price wins; without one the price is the base price times the pack's quantity, so
  // a base of 2.50 and a pack of 12 give 30.00. The base is the variant's price when there is a
  // variant.
  line.unitPrice = pack ? pack->sellingPrice.value_or(base * pack->quantity) : base;
  line.id = lineId(product, variant ? std::optional(variant->id) : std::nullopt,
                   pack ? std::optional(pack->unitId) : std::nullopt, true);
  line.addedAt = wallClockNow();
  if (pack) {
    line.unitId = pack->unitId;
    line.unitLabel = pack->unitName;
    line.unitsPerItem = pack->quantity;
  }
  return line;
}

std::optional<CartItem> CartItem::fromHeldItemJson(const json& value) {
  if (!value.is_object()) return std::nullopt;
  const JsonFields held(value);
  CartItem line;
  // Rounds first, then clamps to 1 to 999999: 0.4 becomes 1 and 2.5 becomes 3. The lower bound
  // keeps the division by quantity below defined, and the upper one keeps the cast to int in
  // range.
  const double quantity = std::clamp(roundHalfAwayFromZero(heldNumber(held.value("quantity")).value_or(1), 0), 1.0, 999999.0);
  line.quantity = static_cast<int>(quantity);
  const double heldPrice = heldNumber(held.value("unit_price")).value_or(0);
  if (const json& product = held.value("product"); product.is_object() && !product.empty()) {
    line.product = Product::fromJson(product);
  } else {
    // Without a usable product object, a minimal product is put together from the flat keys of the
    // line, so the line can still be shown and priced. Its stock is set to the held quantity.
    Product standIn;
    standIn.id = heldInteger(held.value("product_id"));
    standIn.name = heldText(held.value("product_name")).value_or(heldText(held.value("name")).value_or("Held item"));
    standIn.sku = heldText(held.value("sku")).value_or("");
    standIn.sellingPrice = heldPrice;
    standIn.stockQuantity = quantity;
    standIn.createdAt = wallClockNow();
    standIn.updatedAt = standIn.createdAt;
    line.product = std::move(standIn);
  }
  if (const json& variant = held.value("variant"); variant.is_object() && !variant.empty()) {
    line.variant = ProductVariant::fromJson(variant);
  }
  std::optional<double> perUnit = heldNumber(held.value("unit_discount"));
  // Without a per-unit discount, the line's discount is spread over the quantity: a discount_total
  // of 10 on 4 units gives 2.50 each. "discount" is read only when "discount_total" is null.
  if (!perUnit) {
    const json& total = held.value("discount_total").is_null() ? held.value("discount") : held.value("discount_total");
    perUnit = heldNumber(total).value_or(0) / quantity;
  }
  // Zero and negative discounts leave the field unset.
  if (*perUnit > 0) line.discount = *perUnit;
  if (auto id = heldText(held.value("cart_item_id"))) {
    line.id = *id;
  } else {
    // Needs the product and variant already filled in above, since both go into the id.
    line.id = lineId(line.product, line.variantId(), std::nullopt, false);
  }
  // A held price that is missing, unreadable or not above zero gives way to the variant's price,
  // then to the product's.
  line.unitPrice = heldPrice > 0 ? heldPrice : line.variant ? line.variant->sellingPrice : line.product.sellingPrice;
  line.notes = heldText(held.value("notes"));
  line.addedAt = json_value::timestamp(held.value("added_at")).value_or(wallClockNow());
  line.unitId = heldInteger(held.value("unit_id"));
  line.unitLabel = heldText(held.value("unit_label"));
  line.unitsPerItem = heldNumber(held.value("units_per_item")).value_or(1);
  // Free units depend on the other lines of the cart, and the held form has no key for them, so
  // applyFreeWith must run once the whole cart is restored.
  line.freeUnits = 0;
  return line;
}

// Fields that Changes does not offer, such as the product, notes and sell unit, always carry over.
CartItem CartItem::copyWith(Changes changes) const {
  CartItem copy = *this;
  if (changes.id) copy.id = std::move(*changes.id);
  if (changes.quantity) copy.quantity = *changes.quantity;
  if (changes.unitPrice) copy.unitPrice = *changes.unitPrice;
  if (changes.discount) copy.discount = *changes.discount;
  if (changes.freeUnits) copy.freeUnits = *changes.freeUnits;
  return copy;
}

std::string CartItem::displayName() const {
  std::string name = product.name;
  if (variant) name += " - " + variant->name;
  if (!unitId) return name;
  std::optional<std::string_view> symbol;
  // The symbol falls back to the unit's code when empty. The view points into this line's product,
  // which outlives the call below.
  if (product.unit) symbol = product.unit->symbol.empty() ? std::string_view(product.unit->code) : std::string_view(product.unit->symbol);
  return packLineName(name, unitLabel.value_or(""), symbol, unitsPerItem);
}

// The reference points into this line, so it lasts only until the line is destroyed or its product
// or variant is replaced.
const std::string& CartItem::sku() const { return variant ? variant->sku : product.sku; }

std::optional<std::int64_t> CartItem::variantId() const {
  return variant ? std::optional<std::int64_t>(variant->id) : std::nullopt;
}

// With quantity 5 and freeUnits 2 this gives a paid line of 3 under the same id and a free line of
// 2 at price 0. Both parts get freeUnits 0, so their totals count their full quantity and add up
// to the total of the original line. When every unit is free, only the free line comes out.
std::vector<CartItem> CartItem::checkoutLines() const {
  if (freeUnits == 0) return {*this};
  std::vector<CartItem> lines;
  if (quantity - freeUnits > 0) lines.push_back(copyWith({.quantity = quantity - freeUnits, .freeUnits = 0}));
  // The discount is an engaged outer optional holding an empty one, which clears it; a plain
  // nullopt would keep the paid discount and turn the free line's total negative.
  CartItem free = copyWith({.id = id + "_included", .quantity = freeUnits, .unitPrice = 0.0,
                            .discount = std::optional<double>(), .freeUnits = 0});
  lines.push_back(std::move(free));
  return lines;
}

// "quantity" includes free units but the amounts do not: 5 units with 2 free, at 10 each with 1
// off, give quantity 5, discount 3 and total_price 27. "discount" is the amount for the line, not
// per unit.
ordered_json CartItem::toJson() const {
  ordered_json out{{"product_id", product.id ? json(*product.id) : json(nullptr)},
                   {"variant_id", variant ? json(variant->id) : json(nullptr)},
                   {"quantity", quantity}};
  if (unitId) {
    out["unit_id"] = *unitId;
    out["unit_label"] = unitLabel ? json(*unitLabel) : json(nullptr);
    out["units_per_item"] = unitsPerItem;
  }
  out["unit_price"] = unitPrice;
  out["total_price"] = total();
  out["discount"] = discountAmount();
  out["notes"] = notes ? json(*notes) : json(nullptr);
  return out;
}

// Extends the toJson form with what fromHeldItemJson needs to rebuild the line. "unit_discount" is
// the per-unit value and is read back in preference to the line amount.
ordered_json CartItem::toHeldOrderJson() const {
  ordered_json out = toJson();
  out["cart_item_id"] = id;
  out["product_name"] = displayName();
  out["sku"] = sku();
  out["image"] = variant && variant->image ? *variant->image : product.image.value_or("");
  out["unit_discount"] = discount.value_or(0);
  out["discount_total"] = discountAmount();
  out["line_total"] = total();
  out["added_at"] = formatIsoTimestamp(addedAt);
  out["product"] = productSnapshot(product);
  if (variant) out["variant"] = variantSnapshot(*variant);
  return out;
}

// A new field must be added to both ties, in the same position, to take part in the comparison.
bool CartItem::operator==(const CartItem& o) const {
  return std::tie(id, product, variant, quantity, unitPrice, discount, notes, addedAt, unitId, unitsPerItem, freeUnits) ==
         std::tie(o.id, o.product, o.variant, o.quantity, o.unitPrice, o.discount, o.notes, o.addedAt, o.unitId,
                  o.unitsPerItem, o.freeUnits);
}

namespace {

// The free units of each line, by position: anchors' units shared among the lines of one free product,
// dearest first, each anchor counted in full for every free product.
std::vector<int> freeUnitsOf(const std::vector<CartItem>& items) {
  // Totals are per product across all its lines, so an anchor split over several lines or variants
  // counts as one sum. Lines without a product id take no part in the rule.
  std::map<std::int64_t, std::int64_t> quantityOf;
  for (const auto& line : items) {
    if (line.product.id) quantityOf[*line.product.id] += line.quantity;
  }
  std::map<std::pair<std::int64_t, std::int64_t>, std::int64_t> used;  // (anchor, free product) → units
  std::map<std::int64_t, std::set<std::int64_t>> drawnOn;              // free product → anchors
  std::map<std::string_view, int> freeOfId;

  std::vector<std::size_t> byPrice(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) byPrice[i] = i;
  // The stable sort keeps cart order among equal prices, so the same cart always gives the same
  // result. The price compared is before discount.
  std::stable_sort(byPrice.begin(), byPrice.end(),
                   [&items](std::size_t a, std::size_t b) { return items[a].unitPrice > items[b].unitPrice; });
  for (const std::size_t index : byPrice) {
    const CartItem& line = items[index];
    if (!line.product.id || line.product.freeWith.empty()) continue;
    const std::int64_t product = *line.product.id;
    int free = 0;
    for (const std::int64_t anchor : line.product.freeWith) {
      if (anchor == product) continue;
      // When two products list each other, the one handled first takes the free units; the other
      // may not then use it as an anchor. Without this, a pair could make both sides free.
      if (const auto found = drawnOn.find(anchor); found != drawnOn.end() && found->second.contains(product)) continue;
      const auto anchorQuantity = quantityOf.find(anchor);
      if (anchorQuantity == quantityOf.end()) continue;
      const std::int64_t available = anchorQuantity->second - used[{anchor, product}];
      // Limited by what earlier lines of this product left of the anchor and by the units of this
      // line still to be paid. With 3 anchor units and two lines of 2, priced 10 and 5, the first
      // gets 2 free and the second gets 1.
      const std::int64_t take = std::min<std::int64_t>(available, line.quantity - free);
      if (take < 1) continue;
      used[{anchor, product}] += take;
      drawnOn[product].insert(anchor);
      free += static_cast<int>(take);
    }
    freeOfId[line.id] = free;
  }
  // Lines the rule passed over stay at 0, which also clears a count left from an earlier state of
  // the cart.
  std::vector<int> free(items.size(), 0);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (const auto found = freeOfId.find(items[i].id); found != freeOfId.end()) free[i] = found->second;
  }
  return free;
}

}  // namespace

// Returns one of its two arguments by reference, so both must outlive the use of the result. When
// nothing differs, `changed` is left untouched and may hold old content; read the returned list
// instead.
const std::vector<CartItem>& applyFreeWith(const std::vector<CartItem>& items, std::vector<CartItem>& changed) {
  const std::vector<int> free = freeUnitsOf(items);
  bool any = false;
  for (std::size_t i = 0; i < items.size() && !any; ++i) any = free[i] != items[i].freeUnits;
  if (!any) return items;
  changed = items;
  for (std::size_t i = 0; i < items.size(); ++i) changed[i].freeUnits = free[i];
  return changed;
}

// Earlier freeUnits values are not read by the calculation, so applying the rule twice gives the
// same cart as applying it once.
std::vector<CartItem> applyFreeWith(std::vector<CartItem> items) {
  const std::vector<int> free = freeUnitsOf(items);
  for (std::size_t i = 0; i < items.size(); ++i) items[i].freeUnits = free[i];
  return items;
}
