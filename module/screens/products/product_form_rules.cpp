/*
 * Holds the logic behind the product form: reading typed text, checking it, working out prices and
 * building the JSON for the server. Numbers stay as text in ProductFormValues and are read with
 * readTypedNumber wherever they are needed, so checks, previews and payloads agree on what a text
 * means. productFormValuesOf fills the form from a product, buildProductPayload turns a form into
 * JSON, and productUpdatePayload builds it for the loaded and the current form and keeps the
 * differences. sellingPricesOf does the tax arithmetic for the previews, warnings and review rows.
 * Variants go separately, sorted by variantChangesOf and written by variantCreatePayload.
 */
#include "screens/products/product_form_rules.hpp"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "core/utils/money.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/screen_text.hpp"
#include "core/utils/text.hpp"

using json = nlohmann::json;

// The switch has no default, so a compiler can warn when a new section has no label. The return
// after it serves only a value outside the enum.
std::string_view productSectionLabel(ProductSection section) {
  switch (section) {
    case ProductSection::basics: return "Basics";
    case ProductSection::pricing: return "Pricing";
    case ProductSection::inventory: return "Inventory";
    case ProductSection::images: return "Images";
    case ProductSection::variants: return "Variants";
    case ProductSection::dimensions: return "Dimensions";
    case ProductSection::seo: return "SEO & Meta";
  }
  return "";
}

std::string_view productSectionIcon(ProductSection section) {
  switch (section) {
    case ProductSection::basics: return "info_outline";
    case ProductSection::pricing: return "payments";
    case ProductSection::inventory: return "inventory_2";
    case ProductSection::images: return "image";
    case ProductSection::variants: return "alt_route";
    case ProductSection::dimensions: return "straighten";
    case ProductSection::seo: return "search";
  }
  return "";
}

std::string trimmedDecimal(double value, int decimals) { return typedNumberText(roundHalfAwayFromZero(value, decimals)); }

// Rates keep up to four decimals where money keeps two, so a rate of 16.125 is not cut short.
std::string rateText(double rate) { return trimmedDecimal(rate, 4); }

std::string moneyText(double amount) { return trimmedDecimal(amount, 2); }

// Gives a whole number a decimal mark and a zero: 5 becomes 5.0, or 5,0 where the convention uses
// a comma. One convention object serves both the number and the added mark, so the two cannot
// disagree. Values that are not finite, or that reach 1e15 in size, keep the text typedNumberText
// gives them.
std::string plainDecimalText(double value) {
  const NumberConvention convention = NumberConvention::current();
  std::string text = typedNumberText(value, std::nullopt, convention);
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15) text += convention.decimal + "0";
  return text;
}

namespace {

// An absent value becomes an empty field, which stays distinct from a stored 0, shown as 0 with
// its decimal.
std::string optionalNumber(const std::optional<double>& value) {
  return value ? plainDecimalText(*value) : std::string();
}

}  // namespace

// Returns the message for the field, or nothing when the text is acceptable. Zero passes here;
// reviewWarnings is what points out a price of 0.
std::optional<std::string> requiredPriceError(std::string_view text) {
  const std::string_view trimmed = trimView(text);
  if (trimmed.empty()) return "Required";
  const auto value = readTypedNumber(trimmed);
  if (!value) return "Enter a number, e.g. 1500";
  if (*value < 0) return "Cannot be negative";
  return std::nullopt;
}

// Differs from requiredPriceError in that a blank field is valid; text that is present must still
// be a number of zero or more.
std::optional<std::string> optionalNumberError(std::string_view text) {
  const std::string_view trimmed = trimView(text);
  if (trimmed.empty()) return std::nullopt;
  const auto value = readTypedNumber(trimmed);
  if (!value) return "Enter a valid number";
  if (*value < 0) return "Value cannot be negative";
  return std::nullopt;
}

// Gives the price both before and with tax, whichever of the two was typed. With a rate of 16, a
// typed 116 that includes tax gives 100 before tax, and a typed 100 that excludes it gives 116
// with tax. A given tax configuration wins over the rate typed in the form, and an untaxed product
// uses 0. A price or rate that cannot be read counts as 0.
SellingPrices sellingPricesOf(const ProductFormValues& form, const std::optional<TaxConfiguration>& tax) {
  const double price = readTypedNumber(form.sellingPrice).value_or(0);
  const double rate = !form.isTaxable ? 0 : tax ? tax->rate : readTypedNumber(form.taxRate).value_or(0);
  // Returns a rate of exactly 0 with two equal prices, so callers can take a rate of 0 to mean
  // that there is no tax to show. It also keeps a rate of -100 from reaching the division below.
  if (rate <= 0) return {.beforeTax = price, .withTax = price, .rate = 0};
  if (form.sellingPriceIncludesTax) return {.beforeTax = price / (1 + rate / 100), .withTax = price, .rate = rate};
  return {.beforeTax = price, .withTax = price + rate / 100 * price, .rate = rate};
}

PricePreview taxInclusivePreview(const ProductFormValues& form, const std::optional<TaxConfiguration>& tax) {
  const SellingPrices prices = sellingPricesOf(form, tax);
  // Must come before the rate test: an untaxed product has a rate of 0 as well, and would
  // otherwise be told to select a tax profile.
  if (!form.isTaxable) return {PreviewTone::slate, "No tax will be added. POS price: " + PriceFormatter::format(prices.withTax) + "."};
  if (prices.rate <= 0) return {PreviewTone::amber, "Select a tax profile to calculate the customer/POS price."};
  std::string text = "Customer/POS price: " + PriceFormatter::format(prices.withTax) + " including " +
                     PriceFormatter::format(prices.withTax - prices.beforeTax) + " tax.";
  // The price typed with its tax: the figure worked out is the one before tax.
  if (form.sellingPriceIncludesTax) text += " Price before tax: " + PriceFormatter::format(prices.beforeTax) + ".";
  return {PreviewTone::green, std::move(text)};
}

// Compares the cost with the price before tax. At a rate of 16, a typed 116 that includes tax is
// set against the cost as 100. Breaking even still counts as green.
PricePreview marginPreview(const ProductFormValues& form, const std::optional<TaxConfiguration>& tax) {
  const ProfitMargin margin = profitMargin(readTypedNumber(form.costPrice).value_or(0), sellingPricesOf(form, tax).beforeTax);
  return {margin.profit >= 0 ? PreviewTone::green : PreviewTone::red,
          "Profit margin: " + PriceFormatter::format(margin.profit) + " (" + PriceFormatter::formatWithoutSymbol(margin.percent, 1) + "%)"};
}

// Anything but the two named values shows as stock, an empty or unknown one included. The form's
// own value is not touched, and buildProductPayload sends that one, so showing a value never
// rewrites it.
std::string shownOnlineAvailability(const std::string& value) {
  return value == "made_to_order" || value == "recipe" ? value : std::string("stock");
}

// Marks the form as editing, which makes buildProductPayload write null for cleared choices,
// include the images and leave the stock out.
ProductFormValues productFormValuesOf(const Product& product) {
  ProductFormValues form;
  form.editing = true;
  form.name = product.name;
  form.sku = product.sku;
  form.barcode = product.barcode;
  form.hsCode = product.hsCode;
  form.description = product.description;
  form.shortDescription = product.shortDescription;
  form.costPrice = plainDecimalText(product.costPrice);
  // The stored price is what customers pay: a taxable product's form shows it as the price with tax, so
  // that a price typed with its tax reads back as typed (the price before tax is worked out from it, and a
  // cent lost rounding it is never sent back).
  form.sellingPrice = moneyText(product.sellingPrice);
  form.sellingPriceIncludesTax = product.isTaxable;
  form.wholesalePrice = optionalNumber(product.wholesalePrice);
  form.taxRate = plainDecimalText(product.taxRate);
  // While editing this holds the current stock. It is shown and checked like any other number, but
  // buildProductPayload sends stock only for a new product.
  form.openingStock = plainDecimalText(product.stockQuantity);
  form.lowStockAlert = plainDecimalText(product.lowStockThreshold);
  form.reorderPoint = plainDecimalText(product.reorderPoint);
  form.reorderQuantity = optionalNumber(product.reorderQuantity);
  form.location = product.location;
  form.weight = optionalNumber(product.weight);
  form.length = optionalNumber(product.length);
  form.width = optionalNumber(product.width);
  form.height = optionalNumber(product.height);
  form.metaTitle = product.metaTitle.value_or("");
  form.metaDescription = product.metaDescription.value_or("");
  form.category = product.category;
  form.unit = product.unit;
  form.weightUnit = product.weightUnit;
  form.dimensionUnit = product.dimensionUnit;
  // Only the id is known here, so selectedTax is not set. Until the user picks a profile, the
  // payload falls back on this id and selectedTaxFromRates uses it to find the full profile.
  form.storedTaxConfigurationId = product.taxConfigurationId;
  form.isActive = product.isActive;
  form.isFeatured = product.isFeatured;
  form.showOnline = product.showOnline;
  form.onlineAvailability = product.onlineAvailability;
  form.isTaxable = product.isTaxable;
  form.trackInventory = product.trackInventory;
  form.allowBackorder = product.allowBackorder;
  form.hasVariants = product.hasVariants;
  form.isSellable = product.isSellable;
  form.isRawMaterial = product.isRawMaterial;
  form.bookedAccounts = {product.salesAccount, product.costAccount, product.inventoryAccount};
  form.tags = product.tags;
  form.variants = product.variants;
  // Remembers which saved variants the product came with. variantChangesOf later treats an id that
  // is in this set but gone from the form's list as removed.
  for (const auto& variant : product.variants) {
    if (variant.id > 0) form.knownVariantIds.insert(variant.id);
  }
  form.primaryImage = product.image;
  form.gallery = product.gallery;
  return form;
}

namespace {

// An absent value is not negative; the callers report unreadable text before they ask.
bool isNegative(const std::optional<double>& value) { return value && *value < 0; }

// The messages of an optional number field: not a number, then negative.
std::optional<std::string> optionalNumberProblem(const std::string& text, const char* notNumber,
                                                 const char* negative) {
  const std::string trimmed = trimText(text);
  if (trimmed.empty()) return std::nullopt;
  const auto value = readTypedNumber(trimmed);
  if (!value) return notNumber;
  if (*value < 0) return negative;
  return std::nullopt;
}

}  // namespace

// Returns the first problem of one step as a sentence for the user, or nothing when the step may
// be left. Only steps 0 to 2 have checks; any other number passes.
std::optional<std::string> stepProblem(const ProductFormValues& form, int step) {
  switch (step) {
    case 0:
      if (trimText(form.name).empty()) return "Enter the product name.";
      return std::nullopt;
    case 1: {
      const std::string selling = trimText(form.sellingPrice);
      // A blank selling price is a problem only where the product needs one, but text that is
      // present must be a valid number in either case.
      if (selling.empty() && form.sellingPriceRequired()) return "Enter the selling price.";
      if (!selling.empty()) {
        const auto value = readTypedNumber(selling);
        if (!value) return "The selling price must be a number.";
        if (isNegative(value)) return "The selling price cannot be negative.";
      }
      const std::string cost = trimText(form.costPrice);
      if (cost.empty()) return "Enter the cost price (what you pay for it).";
      const auto costValue = readTypedNumber(cost);
      if (!costValue) return "The cost price must be a number.";
      if (isNegative(costValue)) return "The cost price cannot be negative.";
      return optionalNumberProblem(form.wholesalePrice, "The wholesale price must be a number.",
                                   "The wholesale price cannot be negative.");
    }
    case 2: {
      // Without stock tracking these fields are not checked, so leftover text in them cannot hold
      // the user up. buildProductPayload then uses its fallbacks for an opening stock, alert or
      // reorder point it cannot read.
      if (!form.trackInventory) return std::nullopt;
      // Pairs each field with its two messages, so the loop applies one check in this order and
      // stops at the first problem. The pointers refer into the form, which outlives the loop.
      const std::pair<const std::string*, std::pair<const char*, const char*>> fields[] = {
          {&form.openingStock, {"Opening stock must be a number.", "Opening stock cannot be negative."}},
          {&form.lowStockAlert, {"The low stock alert must be a number.", "The low stock alert cannot be negative."}},
          {&form.reorderPoint, {"The reorder point must be a number.", "The reorder point cannot be negative."}},
          {&form.reorderQuantity,
           {"The reorder quantity must be a number.", "The reorder quantity cannot be negative."}},
      };
      for (const auto& [text, messages] : fields) {
        if (auto problem = optionalNumberProblem(*text, messages.first, messages.second)) return problem;
      }
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

// Names the first section with a required value that is blank or unreadable, basics before
// pricing. It does not look at the sign: a negative price passes here and is caught by stepProblem
// and requiredPriceError.
std::optional<ProductSection> sectionWithMissingRequiredField(const ProductFormValues& form) {
  if (trimText(form.name).empty()) return ProductSection::basics;
  if (!readTypedNumber(form.costPrice)) return ProductSection::pricing;
  // Only a blank price is excused when none is required. Unreadable text goes on to the next test
  // and still leads to the pricing section.
  if (!form.sellingPriceRequired() && trimText(form.sellingPrice).empty()) return std::nullopt;
  if (!readTypedNumber(form.sellingPrice)) return ProductSection::pricing;
  return std::nullopt;
}

// Collects every warning that applies instead of stopping at the first, and returns an empty list
// when there is none.
std::vector<std::string> reviewWarnings(const ProductFormValues& form, const std::optional<TaxConfiguration>& tax) {
  std::vector<std::string> warnings;
  // The price the business keeps: a price typed with its tax loses money below the cost sooner.
  const double selling = sellingPricesOf(form, tax).beforeTax;
  const double cost = readTypedNumber(form.costPrice).value_or(0);
  // A blank or unreadable opening stock counts as 0 here, the same value buildProductPayload sends
  // for it, so the warning matches what would be saved.
  const double stock = readTypedNumber(form.openingStock).value_or(0);
  if (selling == 0 && form.sellingPriceRequired()) warnings.emplace_back("The selling price is 0 - it would be sold for free.");
  // At a rate of 16, a typed 110 that includes tax leaves 94.83, so a cost of 100 gives this
  // warning although 110 is the higher figure. A price of 0 is left to the warning above.
  if (selling > 0 && selling < cost) warnings.emplace_back("The selling price is below the cost - each sale loses money.");
  if (form.trackInventory && stock == 0) warnings.emplace_back("Opening stock is 0 - it cannot be sold until stock is added.");
  // A raw material is exempt, since being sold neither at the till nor online is normal for it.
  if (!form.isSellable && !form.showOnline && !form.isRawMaterial) {
    warnings.emplace_back("It is switched off at the till and online - nobody can buy it.");
  }
  return warnings;
}

// With a chosen id only that warehouse counts, and an id missing from the list gives nothing
// instead of the default's name. Without a choice the default warehouse is named. The loop runs to
// the end, so the last match decides.
std::optional<std::string> openingWarehouseName(const std::vector<WarehouseListItem>& warehouses,
                                                std::optional<std::int64_t> chosen) {
  std::optional<std::string> name;
  for (const auto& warehouse : warehouses) {
    if (chosen ? warehouse.id == *chosen : warehouse.isDefault) name = warehouse.name;
  }
  return name;
}

// Keeps the choice only while the list contains it. A chosen id that is no longer listed comes
// back as no choice, so a picker is never given a value it has no entry for.
std::optional<std::int64_t> shownOpeningWarehouse(const std::vector<WarehouseListItem>& warehouses,
                                                  std::optional<std::int64_t> chosen) {
  if (!chosen) return std::nullopt;
  for (const auto& warehouse : warehouses) {
    if (warehouse.id == *chosen) return chosen;
  }
  return std::nullopt;
}

// Builds the summary in display order. The number that ends each row follows stepProblem's steps
// for the name, the prices and the stock, and photos come after them as 3.
std::vector<ReviewRow> reviewRows(const ProductFormValues& form, const std::optional<TaxConfiguration>& tax,
                                  const std::string& warehouseName) {
  std::vector<ReviewRow> rows;
  rows.push_back({"Name", trimText(form.name), 0});
  rows.push_back({"Category", form.category ? form.category->name : "None", 0});
  if (const std::string barcode = trimText(form.barcode); !barcode.empty()) rows.push_back({"Barcode", barcode, 0});
  // Blank and unreadable text both read "Not set", whereas a typed 0 is shown as a price.
  auto money = [](const std::string& text) {
    const auto value = readTypedNumber(text);
    return value ? PriceFormatter::format(*value) : std::string("Not set");
  };
  // A taxable price shows both figures, the one typed and the one worked out from it.
  const SellingPrices prices = sellingPricesOf(form, tax);
  // The text has to be tested as well as the rate, because sellingPricesOf turns a blank price
  // into 0 and a missing price would then appear as a taxed price of 0.
  if (trimText(form.sellingPrice).empty() || !readTypedNumber(form.sellingPrice) || prices.rate <= 0) {
    rows.push_back({"Selling price", money(form.sellingPrice), 1});
  } else {
    rows.push_back({"Selling price", PriceFormatter::format(prices.withTax) + " with tax (" +
                                         PriceFormatter::format(prices.beforeTax) + " before tax)", 1});
  }
  rows.push_back({"Cost price", money(form.costPrice), 1});
  rows.push_back({"Tax", !form.isTaxable ? "Not taxed" : (tax ? tax->name : "Default"), 1});
  if (form.trackInventory) {
    const double stock = readTypedNumber(form.openingStock).value_or(0);
    // Uses the unit's own name in lower case, and the plain noun "unit", fitted to the quantity,
    // when no named unit is chosen.
    const std::string unit = form.unit && !form.unit->name.empty() ? lowerText(form.unit->name) : countNoun(stock, "unit");
    rows.push_back({"Opening stock", trimmedDecimal(stock, 6) + " " + unit + " in " + warehouseName, 2});
    rows.push_back({"Low stock alert at", trimText(form.lowStockAlert), 2});
  } else {
    rows.push_back({"Stock", "Not tracked", 2});
  }
  std::string sold;
  if (form.isSellable) sold = "At the till";
  if (form.showOnline) sold += sold.empty() ? "In the online shop" : " and In the online shop";
  rows.push_back({"Sold", sold.empty() ? "Nowhere" : sold, 2});
  // Counts the new files, plus the main picture when it is not one of them. Two new files with one
  // as the main picture give 2; two new files beside a main picture stored earlier give 3.
  std::size_t photos = form.newImageFiles.size();
  if (form.primaryImage &&
      std::find(form.newImageFiles.begin(), form.newImageFiles.end(), *form.primaryImage) == form.newImageFiles.end()) {
    ++photos;
  }
  rows.push_back({"Photos", photos == 0 ? "None" : std::to_string(photos) + " added", 3});
  return rows;
}

// Looks for the profile in falling order of certainty: the one picked in the form, the one the
// product has, then one whose rate equals the typed rate. The picked profile is looked up again by
// id, so the caller gets the entry from the given list and not the form's older copy. A picked
// profile that is missing from the list falls through to the next try.
std::optional<TaxConfiguration> selectedTaxFromRates(const ProductFormValues& form,
                                                     const std::vector<TaxConfiguration>& rates) {
  auto byId = [&](std::optional<std::int64_t> id) -> std::optional<TaxConfiguration> {
    if (!id) return std::nullopt;
    for (const auto& rate : rates) {
      if (rate.id == id) return rate;
    }
    return std::nullopt;
  };
  if (form.selectedTax) {
    if (auto found = byId(form.selectedTax->id)) return found;
  }
  if (auto found = byId(form.storedTaxConfigurationId)) return found;
  if (const auto typed = readTypedNumber(form.taxRate)) {
    for (const auto& rate : rates) {
      // Rates are floating-point numbers, so they are compared with a small tolerance: 16 and
      // 16.00005 match, 16 and 16.001 do not. If several profiles share the rate, the first in the
      // list is taken.
      if (std::abs(rate.rate - *typed) < 0.0001) return rate;
    }
  }
  return std::nullopt;
}

// Offers the default profile only to a new, taxable product with no profile picked and no rate
// typed; blank, unreadable and 0 all count as no rate. A rate of 5 already typed is therefore
// never replaced, nor is the tax of an existing product.
std::optional<TaxConfiguration> defaultTaxToApply(const ProductFormValues& form,
                                                  const std::vector<TaxConfiguration>& rates) {
  if (form.editing || !form.isTaxable || form.selectedTax) return std::nullopt;
  const auto typed = readTypedNumber(form.taxRate);
  if (typed && *typed != 0) return std::nullopt;
  for (const auto& rate : rates) {
    if (rate.isDefault) return rate;
  }
  return std::nullopt;
}

// Drops the separators people type inside a code and raises the rest to capitals: "8471.30-00"
// becomes "84713000" and "ab 12/3" becomes "AB123". Other characters stay, so that hsCodeError can
// still reject them.
std::string normalizeHsCode(std::string_view text) {
  std::string result;
  for (const char c : trimView(text)) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '.' || c == '_' || c == '/' || c == '-') continue;
    result += c;
  }
  return upperAscii(result);
}

// Checks the code as it would be sent, so separators do not count towards the 20 characters. A
// blank text, or one made only of separators, is no error because the code is optional.
std::optional<std::string> hsCodeError(std::string_view text) {
  const std::string code = normalizeHsCode(text);
  if (code.empty()) return std::nullopt;
  if (code.size() > 20) return "HS Code cannot be longer than 20 characters";
  for (const char c : code) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return "Use only letters and numbers";
  }
  return std::nullopt;
}

// Builds the whole product as JSON. A missing key and a null differ: a new product leaves an
// unchosen category or unit out, while an edit writes null. productUpdatePayload needs that null,
// because it ignores keys missing from the new payload and would otherwise miss a choice the user
// cleared.
json buildProductPayload(const ProductFormValues& form, bool hsCodeShown) {
  // Unreadable text becomes null here, whereas parsedOr below puts a number in its place.
  auto parsed = [](const std::string& text) {
    const auto value = readTypedNumber(text);
    return value ? json(*value) : json();
  };
  auto parsedOr = [](const std::string& text, double fallback) { return readTypedNumber(text).value_or(fallback); };
  // Lets a unit through only when it has an id of 1 or more and measures the right thing, so a
  // unit of length is never sent as the weight unit.
  auto unitIdOf = [](const std::optional<UnitOfMeasurement>& unit, UnitCategory category) -> std::optional<std::int64_t> {
    if (unit && unit->id && *unit->id >= 1 && unit->category == category) return *unit->id;
    return std::nullopt;
  };
  const bool edit = form.editing;
  json payload = json::object();
  payload["name"] = trimText(form.name);
  if (const std::string sku = trimText(form.sku); !sku.empty()) payload["sku"] = sku;
  if (!form.barcode.empty()) payload["barcode"] = trimText(form.barcode);
  if (hsCodeShown && !trimText(form.hsCode).empty()) payload["hs_code"] = normalizeHsCode(form.hsCode);
  payload["description"] = trimText(form.description);
  payload["short_description"] = trimText(form.shortDescription);
  if (edit || form.category) payload["category_id"] = form.category && form.category->id ? json(*form.category->id) : json();
  payload["tags"] = form.tags;
  payload["cost_price"] = parsedOr(form.costPrice, 0);
  payload["selling_price"] = parsedOr(form.sellingPrice, 0);
  // True only for a taxable product with a typed rate above 0 whose price was typed before tax. An
  // untaxed product sends false whatever the price switch says.
  payload["selling_price_excludes_tax"] = form.isTaxable && parsedOr(form.taxRate, 0) > 0 && !form.sellingPriceIncludesTax;
  if (!trimText(form.wholesalePrice).empty()) payload["wholesale_price"] = parsed(form.wholesalePrice);
  payload["tax_rate"] = parsedOr(form.taxRate, 0);
  // A new taxable product without a picked profile leaves the key out altogether instead of
  // sending null.
  if (edit || form.selectedTax || !form.isTaxable) {
    // The profile picked in this form, else the one the product has (cleared with the tax switch).
    const std::optional<std::int64_t> profile = form.selectedTax ? form.selectedTax->id : form.storedTaxConfigurationId;
    payload["tax_configuration_id"] = profile ? json(*profile) : json();
  }
  if (edit || form.unit) payload["unit_id"] = form.unit && form.unit->id ? json(*form.unit->id) : json();
  // Stock is sent only when the product is created. On an edit the form holds the figure from when
  // it was loaded, and sending it could undo stock movements made since.
  if (!edit) payload["stock_quantity"] = parsedOr(form.openingStock, 0);
  // The fallbacks 10 and 5 stand in only for blank or unreadable text; a typed 0 is readable and
  // is sent as 0.
  payload["low_stock_threshold"] = parsedOr(form.lowStockAlert, 10);
  payload["reorder_point"] = parsedOr(form.reorderPoint, 5);
  if (!trimText(form.reorderQuantity).empty()) payload["reorder_quantity"] = parsed(form.reorderQuantity);
  payload["track_inventory"] = form.trackInventory;
  payload["allow_backorder"] = form.allowBackorder;
  payload["location"] = trimText(form.location);
  if (!edit && form.openingWarehouseId) payload["warehouse_id"] = *form.openingWarehouseId;
  if (!trimText(form.weight).empty()) payload["weight"] = parsed(form.weight);
  const auto weightUnitId = unitIdOf(form.weightUnit, UnitCategory::weight);
  if (edit || weightUnitId) payload["weight_unit_id"] = weightUnitId ? json(*weightUnitId) : json();
  for (const auto& [key, text] : {std::pair{"length", &form.length}, {"width", &form.width}, {"height", &form.height}}) {
    if (!trimText(*text).empty()) payload[key] = parsed(*text);
  }
  const auto dimensionUnitId = unitIdOf(form.dimensionUnit, UnitCategory::length);
  if (edit || dimensionUnitId) payload["dimension_unit_id"] = dimensionUnitId ? json(*dimensionUnitId) : json();
  payload["is_active"] = form.isActive;
  payload["is_featured"] = form.isFeatured;
  payload["show_online"] = form.showOnline;
  payload["online_availability"] = form.onlineAvailability;
  payload["is_taxable"] = form.isTaxable;
  payload["has_variants"] = form.hasVariants;
  payload["is_sellable"] = form.isSellable;
  payload["is_raw_material"] = form.isRawMaterial;
  if (form.bookedAccountsChanged) payload.update(form.bookedAccounts.toJson());
  if (!form.metaTitle.empty()) payload["meta_title"] = form.metaTitle;
  if (!form.metaDescription.empty()) payload["meta_description"] = form.metaDescription;
  // The picture and gallery already on the product are sent only on an edit, with null when there
  // is no main picture. Files in newImageFiles are not part of this JSON.
  if (edit) {
    payload["image"] = form.primaryImage ? json(*form.primaryImage) : json();
    payload["gallery_images"] = form.gallery;
  }
  return payload;
}

// Returns only what differs between the loaded and the current form. Both pass through the same
// builder, so a mere difference in typing is no change: "5" and "5.0" give the same number, and
// spaces around a name are trimmed from both. An untouched form gives an empty object unless its
// booked accounts are marked as changed.
json productUpdatePayload(const ProductFormValues& loaded, const ProductFormValues& form, bool hsCodeShown) {
  const json before = buildProductPayload(loaded, hsCodeShown);
  const json after = buildProductPayload(form, hsCodeShown);
  auto changed = [&](const char* key) {
    const auto was = before.find(key);
    const auto now = after.find(key);
    // A key the current form does not produce is not a change, while a key that only the current
    // form produces is one.
    if (now == after.end()) return false;
    return was == before.end() || *was != *now;
  };
  // The price and its tax flag go together when any of these four changes, because the same number
  // means another price under another tax: 100 before tax is 116 to the customer at a rate of 16
  // and 100 at a rate of 0. The rate and the taxable switch themselves are sent only when they
  // changed.
  const bool priceChanged =
      changed("selling_price") || changed("selling_price_excludes_tax") || changed("tax_rate") || changed("is_taxable");
  json payload = json::object();
  for (const auto& [key, value] : after.items()) {
    if (key == "selling_price" || key == "selling_price_excludes_tax") {
      if (priceChanged) payload[key] = value;
    } else if (key == "sales_account" || key == "cost_account" || key == "inventory_account") {
      payload[key] = value;  // present only when the block was touched
    } else if (changed(key.c_str())) {
      payload[key] = value;
    }
  }
  return payload;
}

// Turns a label into a code of capitals, digits and single underscores. " Box (12 pcs)" is trimmed
// and raised to "BOX (12 PCS)", each run of other characters becomes one underscore, giving
// "BOX_12_PCS_", and the ends are stripped to "BOX_12_PCS".
std::string codeFromLabel(std::string_view label) {
  const std::string upper = upperAscii(trimText(label));
  std::string code;
  bool inRun = false;
  for (const char c : upper) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      code += c;
      inRun = false;
    } else if (!inRun) {
      code += '_';
      inRun = true;
    }
  }
  const auto first = code.find_first_not_of('_');
  // A blank label, or one without a plain letter or digit such as "---", leaves nothing to use.
  // Returning here also keeps substr from being called with npos, which would throw.
  if (first == std::string::npos) return "UNIT";
  code = code.substr(first, code.find_last_not_of('_') - first + 1);
  return code;
}

// Adds a counter, starting at 2, until the code is free: with BOX and BOX_2 in use, "Box" gives
// BOX_3. The comparison is exact and the candidates are in capitals, so a code held in lower case
// in the set does not count as taken.
std::string uniqueCode(std::string_view label, const std::set<std::string>& codesInUse) {
  const std::string base = codeFromLabel(label);
  std::string candidate = base;
  for (int counter = 2; codesInUse.count(candidate) > 0; ++counter) candidate = base + "_" + std::to_string(counter);
  return candidate;
}

// Sorts the variants into kept, removed and new. If the product came with 4 and 5 and the form now
// holds 5 and one without a saved id, then 5 is kept, 4 is removed and the other is new.
VariantChanges variantChangesOf(const ProductFormValues& form) {
  VariantChanges changes;
  for (const auto& variant : form.variants) {
    if (variant.id > 0) changes.keptIds.insert(variant.id);
  }
  if (form.editing) {
    for (const auto id : form.knownVariantIds) {
      if (changes.keptIds.count(id) == 0) changes.removedIds.push_back(id);
    }
  }
  // Switching variants off holds back the new ones, but a saved variant still in the list counts
  // as kept and is not removed.
  if (form.hasVariants) {
    for (const auto& variant : form.variants) {
      if (variant.id < 1) changes.newVariants.push_back(variant);
    }
  }
  return changes;
}

// Writes one new variant. It needs the id of a product that is already saved, so the product has
// to be created first.
json variantCreatePayload(const ProductVariant& variant, std::int64_t productId) {
  json payload = json::object();
  payload["product"] = productId;
  payload["name"] = trimText(variant.name);
  if (const std::string sku = trimText(variant.sku); !sku.empty()) payload["sku"] = sku;
  if (const std::string barcode = trimText(variant.barcode); !barcode.empty()) payload["barcode"] = barcode;
  // Anything other than a JSON object, null included, is replaced by an empty object, so the key
  // always holds an object.
  payload["attributes"] = variant.attributes.is_object() ? variant.attributes : json::object();
  payload["cost_price"] = variant.costPrice;
  payload["selling_price"] = variant.sellingPrice;
  payload["stock_quantity"] = variant.stockQuantity;
  payload["is_active"] = variant.isActive;
  return payload;
}

// Meant for after the product itself was saved, as the text says so. The verb follows the count:
// "needs" for 1, "need" for 3.
std::string variantFailuresWarning(int failures) {
  return "Product saved, but " + countText(failures, "variant change") + (failures == 1 ? " needs" : " need") + " attention.";
}
