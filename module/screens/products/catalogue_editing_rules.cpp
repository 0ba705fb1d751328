/*
 * Turns what is typed in the variant, pack, unit and category forms into values and request
 * bodies, and stored records back into form texts. Typed numbers go through the shared readers,
 * and each function decides what a blank or unreadable text means: a default, nothing or an error.
 * ProductImagesModel is the one part with state: it keeps the main image, the gallery, the files
 * waiting for upload and the removed server images in step. The remaining functions filter lists
 * and word rows, hints and questions.
 */
#include "screens/products/catalogue_editing_rules.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "core/utils/typed_number.hpp"
#include "core/utils/money.hpp"
#include "core/utils/pack_units.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "screens/products/product_form_rules.hpp"

using json = nlohmann::json;

// ---- variants ----

std::map<std::string, std::string> parseVariantAttributes(std::string_view text) {
  std::map<std::string, std::string> attributes;
  std::size_t start = 0;
  // The bound includes the end of the text, so a trailing comma leads to one more, empty part,
  // which has no colon and is skipped.
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string_view part = trimView(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
    const std::size_t colon = part.find(':');
    // A part counts only with exactly one colon. "Size: L, Colour: Red" gives two attributes,
    // while "Red" and "Time: 10:30" are passed over without an error.
    if (colon != std::string_view::npos && part.find(':', colon + 1) == std::string_view::npos) {
      // Assigning by key means that a repeated name keeps its last value: "Size: L, Size: M" gives
      // M.
      attributes[trimText(part.substr(0, colon))] = trimText(part.substr(colon + 1));
    }
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return attributes;
}

// Writes the form that parseVariantAttributes reads. Texts appear without quotes and other values
// as JSON, so a stored number 42 under "Size" reads "Size: 42". Anything but an object gives an
// empty text.
std::string variantAttributesText(const json& attributes) {
  std::string text;
  if (!attributes.is_object()) return text;
  for (const auto& [key, value] : attributes.items()) {
    if (!text.empty()) text += ", ";
    text += key + ": " + (value.is_string() ? value.get<std::string>() : value.dump());
  }
  return text;
}

namespace {

// Shared by create and update, which differ only in stock: the quantity is sent when the variant
// is created and left out of an update, so editing a variant does not send a stock figure.
json variantBody(const VariantFormValues& form, bool withStock) {
  // A blank or unreadable number is sent as 0.
  auto number = [](const std::string& text) { return readTypedNumber(text).value_or(0); };
  json body = json::object();
  body["product"] = form.productId;
  body["name"] = trimText(form.name);
  // A blank SKU leaves the key out, whereas a blank barcode is sent as an empty text, so a barcode
  // can be cleared through this body and a SKU cannot.
  if (const std::string sku = trimText(form.sku); !sku.empty()) body["sku"] = sku;
  body["barcode"] = trimText(form.barcode);
  body["attributes"] = json(form.attributes);
  body["cost_price"] = number(form.costPrice);
  body["selling_price"] = number(form.sellingPrice);
  if (withStock) body["stock_quantity"] = number(form.stockQuantity);
  body["is_active"] = form.isActive;
  return body;
}

}  // namespace

json variantCreateBody(const VariantFormValues& form) { return variantBody(form, true); }
json variantUpdateBody(const VariantFormValues& form) { return variantBody(form, false); }

// ---- packs ----

std::string packQuantityText(double quantity) {
  // Whole quantities are written without decimals, so 12.0 gives "12"; others, such as 2.5, are
  // formatted with three places.
  if (std::floor(quantity) == quantity) return trimmedDecimal(quantity, 0);
  return trimmedDecimal(quantity, 3);
}

// Tells "no price" from "wrong price": a blank text returns the default reading, and a text that
// cannot be used sets the refused mark.
PackPriceReading readPackPrice(std::string_view text, const NumberConvention& convention) {
  if (trimView(text).empty()) return {};
  const auto amount = parseTypedAmount(text, convention);
  // "4.555" is refused for its third decimal rather than rounded, and negative amounts are refused
  // too. Zero is accepted as a price.
  if (!amount || amount->decimals > 2 || amount->value < 0) return {std::nullopt, true};
  return {amount->value, false};
}

// Makes the form rows from the active packs only, smallest quantity first. Inactive packs never
// reach the form, so packsToSave has to add them back from the product.
std::vector<PackDraftValues> packDraftsOf(const Product& product) {
  std::vector<ProductPackSize> active;
  for (const auto& pack : product.packSizes) {
    if (pack.isActive) active.push_back(pack);
  }
  std::stable_sort(active.begin(), active.end(),
                   [](const ProductPackSize& a, const ProductPackSize& b) { return a.quantity < b.quantity; });
  std::vector<PackDraftValues> rows;
  for (const auto& pack : active) {
    rows.push_back({.unitId = pack.unitId,
                    .quantity = packQuantityText(pack.quantity),
                    .price = pack.sellingPrice ? typedNumberText(*pack.sellingPrice, 2) : std::string(),
                    .barcode = pack.barcode});
  }
  // Guarantees at least one row, even for a product without active packs.
  if (rows.empty()) rows.emplace_back();
  return rows;
}

// Reads the rows in order and stops at the first one that is wrong. A result with an error carries
// no packs, so a caller cannot save the part read before it.
PackSaveResult packsToSave(const std::vector<PackDraftValues>& rows, const Product& product, const std::string& baseLabel,
                           const std::function<std::string(std::int64_t)>& unitName,
                           std::string_view thousandsSeparator, std::string_view decimalSeparator) {
  PackSaveResult result;
  const std::string invalid = "Choose a pack and how many " + baseLabel + " it holds.";
  for (const auto& row : rows) {
    const std::string quantityText = trimText(row.quantity);
    // A row with neither a unit nor a quantity counts as unused and is skipped. With only one of
    // the two it is incomplete and gives the error below.
    if (!row.unitId && quantityText.empty()) continue;
    const auto quantity = readTypedNumber(quantityText);
    if (!row.unitId || !quantity || *quantity <= 0) {
      result.error = invalid;
      result.packs.clear();
      return result;
    }
    // The price is read with the separators passed in by the caller, because the same text can
    // mean different amounts: with a comma as decimal mark "1,50" is one and a half.
    const PackPriceReading price = readPackPrice(
        row.price, NumberConvention{.decimal = std::string(decimalSeparator), .grouping = std::string(thousandsSeparator)});
    if (price.refused) {
      result.error = "The pack price \"" + trimText(row.price) + "\" is not an amount.";
      result.packs.clear();
      return result;
    }
    ProductPackSize pack;
    pack.unitId = *row.unitId;
    // The name lookup is optional; calling an empty std::function would throw, so the name stays
    // empty without one.
    pack.unitName = unitName ? unitName(*row.unitId) : std::string();
    pack.unitCategory = "packaging";
    pack.quantity = *quantity;
    pack.sellingPrice = price.price;
    pack.barcode = trimText(row.barcode);
    pack.isActive = true;
    result.packs.push_back(std::move(pack));
  }
  // Inactive packs were not shown as rows, so they are carried over here or the saved list would
  // lose them. If a row uses the same unit, the row takes the place of the inactive pack. An
  // active pack whose row was taken away is not added back.
  for (const auto& pack : product.packSizes) {
    if (pack.isActive) continue;
    const bool named = std::any_of(result.packs.begin(), result.packs.end(),
                                   [&](const ProductPackSize& saved) { return saved.unitId == pack.unitId; });
    if (!named) result.packs.push_back(pack);
  }
  return result;
}

std::string packBaseLabel(const Product& product) {
  if (!product.unit) return "units";
  return unitLabel(product.unit->name, unitCategoryValue(product.unit->category), product.unit->displaySymbol());
}

// The typed name must match exactly, including upper and lower case; only spaces around it are
// ignored. A product with a blank name can never be confirmed, since otherwise an empty field
// would match it.
bool permanentDeletionConfirmed(std::string_view typed, std::string_view productName) {
  const std::string_view name = trimView(productName);
  return !name.empty() && trimView(typed) == name;
}

// ---- images ----

bool ProductImagesModel::isServerAddress(std::string_view entry) {
  // Tells the two kinds of entry apart by shape: a leading "/" or a drive part such as "C:\" marks
  // a file on the device, and everything else counts as a server address.
  return !startsWith(entry, "/") && entry.find(":\\") == std::string_view::npos;
}

// Rebuilds the shown images from the waiting files: pending a, b, c gives a as the main image and
// b, c as the gallery. Entries shown before that are not pending are dropped, so the order of
// pending_ alone decides the result.
void ProductImagesModel::primaryFromPending() {
  primary_.reset();
  gallery_.clear();
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    if (i == 0) {
      primary_ = pending_[0];
    } else {
      gallery_.push_back(pending_[i]);
    }
  }
}

void ProductImagesModel::addPendingFiles(const std::vector<std::string>& files) {
  for (const auto& file : files) {
    // A file picked twice is kept once, at its first place.
    if (std::find(pending_.begin(), pending_.end(), file) == pending_.end()) pending_.push_back(file);
  }
  primaryFromPending();
}

// The comparison must come before pending_ is replaced, or no file would look new. With a pending
// and a, b passed in, only b is returned and both are pending afterwards.
std::vector<std::string> ProductImagesModel::newFilesToUpload(const std::vector<std::string>& files) {
  std::vector<std::string> fresh;
  for (const auto& file : files) {
    if (std::find(pending_.begin(), pending_.end(), file) == pending_.end()) fresh.push_back(file);
  }
  pending_ = files;
  return fresh;
}

void ProductImagesModel::addUploaded(const std::vector<std::string>& addresses) {
  if (addresses.empty()) return;
  std::size_t from = 0;
  // Only when no image is shown at all does the first address become the main one, and the rest go
  // to the gallery. If there is a gallery but no main image, all the addresses are appended to the
  // gallery.
  if (!primary_ && gallery_.empty()) {
    primary_ = addresses[0];
    from = 1;
  }
  gallery_.insert(gallery_.end(), addresses.begin() + static_cast<std::ptrdiff_t>(from), addresses.end());
}

// The old main image moves to the front of the gallery, then the chosen one is taken out of it.
// With a as main and b, c in the gallery, choosing c gives c as main and a, b behind it. Choosing
// the current main image puts it in and takes it out again, which changes nothing.
void ProductImagesModel::choosePrimary(const std::string& entry) {
  if (primary_) gallery_.insert(gallery_.begin(), *primary_);
  primary_ = entry;
  std::erase(gallery_, entry);
  // Outside editing, the shown images are rebuilt from pending_ after later additions and
  // removals, so the choice has to be written into its order, or the earlier main image would come
  // back.
  if (!editing_) orderPendingByDisplay();
}

// Puts the waiting files in the order shown, main image first. Shown entries that are not waiting
// are skipped, and waiting files that are not shown follow at the end, so no file is lost.
void ProductImagesModel::orderPendingByDisplay() {
  std::vector<std::string> order;
  if (primary_) order.push_back(*primary_);
  order.insert(order.end(), gallery_.begin(), gallery_.end());
  std::vector<std::string> ordered;
  for (const auto& entry : order) {
    if (std::find(pending_.begin(), pending_.end(), entry) != pending_.end() &&
        std::find(ordered.begin(), ordered.end(), entry) == ordered.end()) {
      ordered.push_back(entry);
    }
  }
  for (const auto& file : pending_) {
    if (std::find(order.begin(), order.end(), file) == order.end()) ordered.push_back(file);
  }
  pending_ = std::move(ordered);
}

// Outside editing, it is enough to drop the file from pending_ and rebuild. While editing, the
// shown images are changed directly, because they may include server images that are not in
// pending_.
void ProductImagesModel::remove(const std::string& entry) {
  if (!editing_) {
    std::erase(pending_, entry);
    primaryFromPending();
    return;
  }
  if (primary_ == entry) {
    primary_.reset();
    // The first gallery image moves up when the main one is removed; without a gallery the product
    // is left with no main image.
    if (!gallery_.empty()) {
      primary_ = gallery_.front();
      std::erase(gallery_, *primary_);
    }
  } else {
    std::erase(gallery_, entry);
  }
  // Server images are noted once each, so the removal can be passed on later. A file on the device
  // needs no such note.
  if (isServerAddress(entry) &&
      std::find(removedServer_.begin(), removedServer_.end(), entry) == removedServer_.end()) {
    removedServer_.push_back(entry);
  }
}

// Replaces only the shown images; the waiting files and the noted removals stay as they are.
void ProductImagesModel::takeInputs(const std::optional<std::string>& primary, const std::vector<std::string>& gallery) {
  if (primary == primary_ && gallery == gallery_) return;
  primary_ = primary;
  gallery_ = gallery;
}

// ---- units and categories ----

UnitGroups filterUnitGroups(const UnitGroups& groups, std::string_view search) {
  // An empty search keeps every group. Otherwise a unit stays if its name, code or symbol contains
  // the text in any letter case, and a category left without units disappears.
  if (search.empty()) return groups;
  const std::string needle = lowerText(search);
  UnitGroups kept;
  for (const auto& [category, units] : groups) {
    std::vector<UnitOfMeasurement> matching;
    for (const auto& unit : units) {
      if (lowerText(unit.name).find(needle) != std::string::npos || lowerText(unit.code).find(needle) != std::string::npos ||
          lowerText(unit.symbol).find(needle) != std::string::npos) {
        matching.push_back(unit);
      }
    }
    if (!matching.empty()) kept.emplace_back(category, std::move(matching));
  }
  return kept;
}

std::string unitGroupLabel(std::string_view categoryValue) {
  static const std::pair<std::string_view, std::string_view> labels[] = {
      {"quantity", "Quantity"}, {"weight", "Weight"}, {"volume", "Volume"},       {"length", "Length"},
      {"area", "Area"},         {"time", "Time"},     {"packaging", "Packaging"}};
  for (const auto& [value, label] : labels) {
    if (value == categoryValue) return std::string(label);
  }
  std::string label(categoryValue);
  // A category not in the table is shown with its first letter raised, so "pressure" becomes
  // "Pressure". The check for an empty text matters, because substr(1) on one would throw.
  if (!label.empty()) label = upperAscii(label.substr(0, 1)) + label.substr(1);
  return label;
}

// A carton of 24 with code CTN and symbol ctn reads "Code: CTN - 1 ctn = 24 base units - 0 decimal
// places". A base unit has no factor to show.
std::string unitRowLine(const UnitOfMeasurement& unit) {
  const std::string places = std::to_string(unit.decimalPlaces) + " decimal " + (unit.decimalPlaces == 1 ? "place" : "places");
  if (unit.isBaseUnit) return "Code: " + unit.code + " - Base stock unit - " + places;
  return "Code: " + unit.code + " - 1 " + unit.displaySymbol() + " = " + formatUnitFactor(unit.conversionFactor) +
         " base units - " + places;
}

std::string unitDeleteQuestion(const UnitOfMeasurement& unit) {
  return "Delete \"" + unit.name + "\" (" + unit.displaySymbol() + ")?";
}

// The total comes from the full list, the other figures from the groups. With filtered groups, the
// active, custom and category counts therefore cover only what is left, and one unit can count as
// both active and custom.
UnitCounts unitCounts(const std::vector<UnitOfMeasurement>& all, const UnitGroups& groups) {
  UnitCounts counts{.total = all.size(), .categories = groups.size()};
  for (const auto& group : groups) {
    for (const auto& unit : group.second) {
      if (unit.isActive) ++counts.active;
      if (unit.tenantSpecific) ++counts.custom;
    }
  }
  return counts;
}

std::vector<Category> filterCategories(const std::vector<Category>& categories, std::string_view search) {
  if (search.empty()) return categories;
  const std::string needle = lowerText(search);
  std::vector<Category> kept;
  for (const auto& category : categories) {
    if (lowerText(category.name).find(needle) != std::string::npos) kept.push_back(category);
  }
  return kept;
}

// Names the consequence only when products are affected; a count below 1 gives the plain question.
std::string categoryDeleteQuestion(const Category& category) {
  if (category.productCount < 1) return "Delete \"" + category.name + "\"?";
  return "\"" + category.name + "\" has " + std::to_string(category.productCount) +
         " product(s). They will be uncategorized.";
}

// ---- the unit form ----

std::string formatUnitFactor(double value) {
  // The finite check comes first because an infinite value also equals its own rounding. So 24 is
  // written without decimals, while 0.4536 is formatted with four places.
  if (std::isfinite(value) && std::round(value) == value) return trimmedDecimal(value, 0);
  return trimmedDecimal(value, 4);
}

// Takes the first text that is not blank, so with no symbol and the code "ctn" the hints speak of
// "ctn". The last resort keeps them readable while the form is still empty.
std::string unitDraftSymbol(std::string_view symbol, std::string_view code, std::string_view name) {
  for (std::string_view text : {symbol, code, name}) {
    if (const std::string_view trimmed = trimView(text); !trimmed.empty()) return std::string(trimmed);
  }
  return "unit";
}

// A base unit counts as 1 whatever the field holds. Unreadable text gives 0, which
// unitConversionPreview answers with a request to enter a number.
double unitEffectiveFactor(bool isBaseUnit, std::string_view containsText) {
  if (isBaseUnit) return 1;
  return readTypedNumber(containsText).value_or(0);
}

std::string unitContainsHint(bool isBaseUnit, const std::string& symbol) {
  if (isBaseUnit) return "Base units always contain 1 base unit.";
  return "How many base units are inside 1 " + symbol + "?";
}

std::string unitConversionGuideTitle(bool isBaseUnit) { return isBaseUnit ? "Base stock unit" : "How stock conversion works"; }

std::string unitConversionHelpText(bool isBaseUnit, const std::string& symbol) {
  if (isBaseUnit) {
    return "This is the reference unit used to store stock. Create one base unit per category first, such as each, gram, ml or cm.";
  }
  return "Enter the quantity of the base unit contained in 1 " + symbol +
         ". For example, if gram is the base unit, 1 kg contains 1000 grams. If each is the base unit, 1 carton of 24 contains 24 each.";
}

std::string unitConversionPreview(bool isBaseUnit, const std::string& symbol, double factor) {
  if (isBaseUnit) return "1 " + symbol + " is stored as 1 base unit.";
  // With a factor of 24 and the symbol ctn, this reads "receiving 3 ctn adds 72 base units to
  // stock". The count is passed to countNoun as well, so that the noun can follow it.
  if (factor > 0) return "Example: receiving 3 " + symbol + " adds " + formatUnitFactor(3 * factor) + " " + countNoun(3 * factor, "base unit") + " to stock.";
  return "Enter how many base units are inside 1 " + symbol + " to preview stock conversion.";
}

// Returns either a body or an error, never both, and checks the name before the contents, so the
// user sees one message at a time.
UnitFormPayload unitFormPayload(const UnitFormValues& form, const std::optional<UnitOfMeasurement>& edited) {
  const std::string name = trimText(form.name);
  if (name.empty()) return {.body = std::nullopt, .error = "Give the unit a name."};
  const std::optional<double> factor = readTypedNumber(form.contains);
  // The contents are checked for a base unit too, so the field must hold a positive number in that
  // case as well.
  if (!factor || *factor <= 0) return {.body = std::nullopt, .error = "The unit contents must be a number greater than zero."};
  json body = json::object();
  body["name"] = name;
  body["code"] = trimText(form.code);
  body["symbol"] = trimText(form.symbol);
  body["category"] = std::string(unitCategoryValue(form.category));
  body["conversion_factor"] = *factor;
  body["decimal_places"] = form.decimalPlaces;
  const std::string description = trimText(form.description);
  // The description is sent only when it differs from the stored one. For a new unit that means a
  // blank one is left out; while editing, clearing "Box" sends an empty text, which is a change.
  if (description != trimText(edited ? edited->description : std::string())) body["description"] = description;
  body["is_base_unit"] = form.isBaseUnit;
  body["is_active"] = form.isActive;
  return {.body = std::move(body), .error = std::nullopt};
}

std::string unitContainsText(const UnitOfMeasurement& unit) { return plainDecimalText(unit.conversionFactor); }

// ---- the category form ----

std::vector<Category> categoryParentCandidates(const std::vector<Category>& categories, const std::optional<Category>& edited) {
  // A category that is new or has no id yet cannot have others below it, so all of them may be its
  // parent.
  if (!edited || !edited->id) return categories;
  // Everything below the edited category, found by walking down from it over the parents' ids.
  std::set<std::int64_t> below{*edited->id};
  // The list may name a child before its parent, so passes repeat until one adds nothing. Editing
  // 1 with the list 3 (parent 2), 2 (parent 1): the first pass adds 2, the second adds 3, the
  // third ends the loop. Ids already found are skipped, so it ends even if the stored parents form
  // a circle.
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& category : categories) {
      if (!category.id || below.count(*category.id) > 0 || !category.parent || !category.parent->id) continue;
      if (below.count(*category.parent->id) > 0) grew = below.insert(*category.id).second || grew;
    }
  }
  std::vector<Category> candidates;
  for (const auto& category : categories) {
    // The edited category and those below it are left out, since choosing one as parent would
    // close a circle. Categories without an id cannot be matched and stay in.
    if (!category.id || below.count(*category.id) == 0) candidates.push_back(category);
  }
  return candidates;
}

std::optional<std::uint32_t> categoryColourValue(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string hex = *text;
  // "#3366CC" becomes "0xFF3366CC": the added FF makes the colour fully opaque. A text already
  // written with 0x goes through unchanged.
  if (const std::size_t hash = hex.find('#'); hash != std::string::npos) hex.replace(hash, 1, "0xFF");
  if (hex.size() < 3 || hex[0] != '0' || (hex[1] != 'x' && hex[1] != 'X')) return std::nullopt;
  const std::string digits = hex.substr(2);
  // Checked before the conversion, because stoul would accept digits followed by other characters
  // and throw if there were none.
  if (digits.empty() || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return std::nullopt;
  // The lowest 32 bits: the last eight digits.
  const std::string low = digits.size() > 8 ? digits.substr(digits.size() - 8) : digits;
  // Eight hexadecimal digits fit into 32 bits, so the conversion cannot overflow: "0x1FF3366CC" is
  // cut to FF3366CC first.
  return static_cast<std::uint32_t>(std::stoul(low, nullptr, 16));
}
