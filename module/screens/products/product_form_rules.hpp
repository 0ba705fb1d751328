#pragma once
// The decisions of the product form, apart from its widgets: the sections and wizard steps, what stops a
// step, the review, the payload a save sends and the variant changes made after it. The form reads its
// fields into `ProductFormValues` and asks these functions.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/utils/json.hpp"
#include "core/utils/typed_number.hpp"
#include "data/models/catalogue/category.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/catalogue/product_variant.hpp"
#include "data/models/catalogue/unit_of_measurement.hpp"
#include "data/models/tenant/tax_configuration.hpp"
#include "data/models/warehouse/warehouse.hpp"
#include "screens/products/booked_accounts.hpp"

enum class ProductSection { basics, pricing, inventory, images, variants, dimensions, seo };

inline constexpr ProductSection kProductSections[] = {ProductSection::basics,   ProductSection::pricing,
                                                      ProductSection::inventory, ProductSection::images,
                                                      ProductSection::variants, ProductSection::dimensions,
                                                      ProductSection::seo};
std::string_view productSectionLabel(ProductSection section);
std::string_view productSectionIcon(ProductSection section);

// Everything the form holds, as plain values.
struct ProductFormValues {
  bool editing = false;
  std::string name, sku, barcode, hsCode, description, shortDescription;
  std::string costPrice, sellingPrice, wholesalePrice, taxRate = "0";
  std::string openingStock = "0", lowStockAlert = "10", reorderPoint = "5", reorderQuantity, location;
  std::string weight, length, width, height, metaTitle, metaDescription;
  std::optional<Category> category;
  std::optional<UnitOfMeasurement> unit, weightUnit, dimensionUnit;
  std::optional<TaxConfiguration> selectedTax;
  std::optional<std::int64_t> storedTaxConfigurationId;
  bool isActive = true, isFeatured = false, showOnline = true;
  std::string onlineAvailability = "stock";
  bool isTaxable = false, trackInventory = true, allowBackorder = false, hasVariants = false, isSellable = true,
       isRawMaterial = false;
  // The selling price field holds what customers pay, tax included, rather than the price before tax
  // (only a taxable product's field can hold either).
  bool sellingPriceIncludesTax = false;
  BookedAccounts bookedAccounts;
  bool bookedAccountsChanged = false;
  std::vector<std::string> tags;
  std::vector<ProductVariant> variants;
  std::set<std::int64_t> knownVariantIds;
  std::optional<std::string> primaryImage;
  std::vector<std::string> gallery;
  std::vector<std::string> newImageFiles;
  std::optional<std::int64_t> openingWarehouseId;

  // A raw material sold neither at the till nor online needs no selling price.
  bool sellingPriceRequired() const { return !(isRawMaterial && !isSellable && !showOnline); }
  // Neither sold at the till nor usable as a raw material, whether it is online or not.
  bool reachesNobody() const { return !isSellable && !isRawMaterial; }
};

// For edit fields and facts, in the business's convention (typedNumberText). Rounded to `decimals`, then
// trailing zeros and a trailing point cut: 16.5, 16, 12.3457.
std::string trimmedDecimal(double value, int decimals);
// A tax rate as text: four decimals at most.
std::string rateText(double rate);
// An amount with at most 2 decimals and no trailing zero decimals: 1500, 12.5, 12.34.
std::string moneyText(double amount);
// A stored number as an edit field shows it: the shortest exact form, always with a decimal separator
// (1500.0, 0.25).
std::string plainDecimalText(double value);

// The field checks shown under the number fields (texts are trimmed first).
std::optional<std::string> requiredPriceError(std::string_view text);
std::optional<std::string> optionalNumberError(std::string_view text);

// The customer's price under the pricing fields, and the profit per unit.
enum class PreviewTone { slate, green, amber, red };
struct PricePreview {
  PreviewTone tone = PreviewTone::slate;
  std::string text;
};
PricePreview taxInclusivePreview(const ProductFormValues& form, const std::optional<TaxConfiguration>& tax);
PricePreview marginPreview(const ProductFormValues& form, const std::optional<TaxConfiguration>& tax);

// The selling price as typed, with the other figure worked out from it: the price before tax and what
// customers pay. They differ only for a taxable product with a rate above 0 (`tax`'s, else the typed rate).
struct SellingPrices {
  double beforeTax = 0;
  double withTax = 0;
  double rate = 0;  // the tax rate that applies, 0 for none
};
SellingPrices sellingPricesOf(const ProductFormValues& form, const std::optional<TaxConfiguration>& tax);

// The online availability as its menu shows it: one of the three values, "stock" for any other.
std::string shownOnlineAvailability(const std::string& value);

// The form filled from a stored product (edit mode).
ProductFormValues productFormValuesOf(const Product& product);

std::optional<std::string> stepProblem(const ProductFormValues& form, int step);
std::optional<ProductSection> sectionWithMissingRequiredField(const ProductFormValues& form);
std::vector<std::string> reviewWarnings(const ProductFormValues& form, const std::optional<TaxConfiguration>& tax);

struct ReviewRow {
  std::string label;
  std::string value;
  int step = 0;
  bool operator==(const ReviewRow&) const = default;
};
// `tax` is the tax as the form resolved it; `warehouseName` the opening warehouse's (or default's) name.
std::vector<ReviewRow> reviewRows(const ProductFormValues& form, const std::optional<TaxConfiguration>& tax,
                                  const std::string& warehouseName);

// The warehouse an opening stock goes to, by name: the chosen one, else the default (the last of several
// that match); none when no warehouse matches.
std::optional<std::string> openingWarehouseName(const std::vector<WarehouseListItem>& warehouses,
                                                std::optional<std::int64_t> chosen);
// The chosen warehouse while the list holds it; else none (the default).
std::optional<std::int64_t> shownOpeningWarehouse(const std::vector<WarehouseListItem>& warehouses,
                                                  std::optional<std::int64_t> chosen);

// The tax a form stands for among the active rates: the selected one, the stored id, then the rate text.
std::optional<TaxConfiguration> selectedTaxFromRates(const ProductFormValues& form,
                                                     const std::vector<TaxConfiguration>& rates);
// The default rate to apply on its own: create mode, taxable, nothing selected and a rate text of 0.
std::optional<TaxConfiguration> defaultTaxToApply(const ProductFormValues& form,
                                                  const std::vector<TaxConfiguration>& rates);

// Trimmed, without blanks, dots, underscores, slashes and hyphens, upper case.
std::string normalizeHsCode(std::string_view text);
std::optional<std::string> hsCodeError(std::string_view text);

// The JSON a save sends. `hsCodeShown` follows the business's fiscal integration.
nlohmann::json buildProductPayload(const ProductFormValues& form, bool hsCodeShown);
// What an edit sends: only the fields whose value differs from the product as it was loaded, so that a
// save never writes back fields that others may have changed meanwhile. The selling price goes with its
// before-tax flag, and also when the tax changed (the price typed before tax then stands for another
// customer price); the three accounts go together once the block was touched.
nlohmann::json productUpdatePayload(const ProductFormValues& loaded, const ProductFormValues& form, bool hsCodeShown);

// Unit codes made from a label: CARTON_12_X_500ML; "UNIT" for a label with no letter or digit.
std::string codeFromLabel(std::string_view label);
std::string uniqueCode(std::string_view label, const std::set<std::string>& codesInUse);

// The variant changes a save makes after the product: deletions, then creations.
struct VariantChanges {
  std::vector<std::int64_t> removedIds;
  std::vector<ProductVariant> newVariants;
  std::set<std::int64_t> keptIds;
  bool empty() const { return removedIds.empty() && newVariants.empty(); }
};
VariantChanges variantChangesOf(const ProductFormValues& form);
nlohmann::json variantCreatePayload(const ProductVariant& variant, std::int64_t productId);
inline constexpr const char* kVariantsOfflineWarning =
    "Product saved offline. Add variants after the product syncs online.";
std::string variantFailuresWarning(int failures);
