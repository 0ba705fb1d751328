#pragma once
// The rules of the smaller catalogue editors: the variant form's attributes and body, the pack sizes
// editor's rows, the images section's working copy, and the unit and category lists' filters and texts.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/utils/json.hpp"
#include "core/utils/typed_number.hpp"
#include "data/models/catalogue/category.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/catalogue/product_pack_size.hpp"
#include "data/models/catalogue/unit_of_measurement.hpp"

// ---- variants ----

// "size: Large, color: Red": pairs split at ",", each with exactly one ":"; a later key wins.
std::map<std::string, std::string> parseVariantAttributes(std::string_view text);
// The pairs as "key: value", joined by ", ", in the object's order.
std::string variantAttributesText(const nlohmann::json& attributes);

struct VariantFormValues {
  std::int64_t productId = 0;
  std::string name = {}, sku = {}, barcode = {}, costPrice = {}, sellingPrice = {}, stockQuantity = {};
  std::map<std::string, std::string> attributes = {};
  bool isActive = true;
};
// A new variant's body, stock included.
nlohmann::json variantCreateBody(const VariantFormValues& form);
// An existing variant's body: the same without stock, which only stock movements change.
nlohmann::json variantUpdateBody(const VariantFormValues& form);

// ---- packs ----

// A pack's content: a whole number without decimals, else at most 3 decimals.
std::string packQuantityText(double quantity);
// A typed pack price: a typed amount (`parseTypedAmount`, the business's separators, a currency symbol
// set aside) of zero or more with up to two decimals. "1,5" is no price where "," groups thousands.
// None for an empty text.
struct PackPriceReading {
  std::optional<double> price;
  bool refused = false;  // text that is not an amount
};
PackPriceReading readPackPrice(std::string_view text, const NumberConvention& convention = NumberConvention::current());

struct PackDraftValues {
  std::optional<std::int64_t> unitId = {};
  std::string quantity = {}, price = {}, barcode = {};
};
// One row per active pack, smallest first; one empty row when there is none.
std::vector<PackDraftValues> packDraftsOf(const Product& product);

struct PackSaveResult {
  std::vector<ProductPackSize> packs;
  std::optional<std::string> error;
};
// The list to save: the valid rows, then the product's inactive packs whose unit no row names (the
// editor shows active packs only and must not drop the others). `unitName` names a unit id.
PackSaveResult packsToSave(const std::vector<PackDraftValues>& rows, const Product& product,
                           const std::string& baseLabel, const std::function<std::string(std::int64_t)>& unitName,
                           std::string_view thousandsSeparator = ",", std::string_view decimalSeparator = ".");
// The plural label of the product's base unit; "units" without a unit.
std::string packBaseLabel(const Product& product);

// The typed name matches the product's, both trimmed, letter case counting.
bool permanentDeletionConfirmed(std::string_view typed, std::string_view productName);

// ---- images ----

// The images section's working copy and the files still to send (create mode) or the addresses to
// delete from the server once the product is saved (edit mode).
class ProductImagesModel {
 public:
  ProductImagesModel(bool editing, std::optional<std::string> primary, std::vector<std::string> gallery)
      : editing_(editing), primary_(std::move(primary)), gallery_(std::move(gallery)) {}

  // Create mode: files not yet held are appended; the first becomes the primary image.
  void addPendingFiles(const std::vector<std::string>& files);
  // Edit mode: the addresses that came back from an upload.
  void addUploaded(const std::vector<std::string>& addresses);
  // Edit mode: the picked files that are new to the section (the held list becomes `files`).
  std::vector<std::string> newFilesToUpload(const std::vector<std::string>& files);
  void choosePrimary(const std::string& entry);
  void remove(const std::string& entry);
  // The inputs of a new build: kept when equal, else taken.
  void takeInputs(const std::optional<std::string>& primary, const std::vector<std::string>& gallery);

  const std::optional<std::string>& primary() const { return primary_; }
  const std::vector<std::string>& gallery() const { return gallery_; }
  const std::vector<std::string>& pendingFiles() const { return pending_; }
  // Server addresses removed in this edit; deleted once the save succeeds.
  const std::vector<std::string>& removedServerImages() const { return removedServer_; }

  static bool isServerAddress(std::string_view entry);

 private:
  void primaryFromPending();
  void orderPendingByDisplay();

  bool editing_;
  std::optional<std::string> primary_;
  std::vector<std::string> gallery_;
  std::vector<std::string> pending_;
  std::vector<std::string> removedServer_;
};

// ---- units and categories ----

using UnitGroups = std::vector<std::pair<std::string, std::vector<UnitOfMeasurement>>>;
// The units whose name, code or symbol contains the lower-cased search text; empty groups dropped.
UnitGroups filterUnitGroups(const UnitGroups& groups, std::string_view search);
// "Quantity" ... "Packaging" for the known categories, else the value with a capital first letter.
std::string unitGroupLabel(std::string_view categoryValue);
// "Code: KG - Base stock unit - 3 decimal places", "Code: CTN - 1 ctn = 12 base units - 0 decimal places".
std::string unitRowLine(const UnitOfMeasurement& unit);
std::string unitDeleteQuestion(const UnitOfMeasurement& unit);
struct UnitCounts {
  std::size_t total = 0, active = 0, categories = 0, custom = 0;
};
UnitCounts unitCounts(const std::vector<UnitOfMeasurement>& all, const UnitGroups& groups);

std::vector<Category> filterCategories(const std::vector<Category>& categories, std::string_view search);
std::string categoryDeleteQuestion(const Category& category);

// ---- the unit form: what it teaches while the user types, and what it sends ----

// A whole number without decimals (3000); any other with four decimals less trailing zeros and point
// (0.75, 0.999999 gives 1, 0.00001 gives 0).
std::string formatUnitFactor(double value);
// The first non-empty of the trimmed symbol, code and name; "unit" when all three are empty.
std::string unitDraftSymbol(std::string_view symbol, std::string_view code, std::string_view name);
// 1 for a base unit; else the typed contents as a number, 0 when they are none.
double unitEffectiveFactor(bool isBaseUnit, std::string_view containsText);
std::string unitContainsHint(bool isBaseUnit, const std::string& symbol);
std::string unitConversionGuideTitle(bool isBaseUnit);
std::string unitConversionHelpText(bool isBaseUnit, const std::string& symbol);
// "Example: receiving 3 kg adds 3000 base units to stock." and the like.
std::string unitConversionPreview(bool isBaseUnit, const std::string& symbol, double factor);

struct UnitFormValues {
  std::string name = {}, code = {}, symbol = {}, contains = {}, description = {};
  UnitCategory category = UnitCategory::quantity;
  std::int64_t decimalPlaces = 0;
  bool isBaseUnit = false;
  bool isActive = true;
};
struct UnitFormPayload {
  std::optional<nlohmann::json> body;
  std::optional<std::string> error;  // the first refusal, when there is one
};
// The body to save, `description` only when it differs from the edited unit's; or the refusal: an empty
// name first, then contents that are no number above zero.
UnitFormPayload unitFormPayload(const UnitFormValues& form, const std::optional<UnitOfMeasurement>& edited);
// The contents a unit's form opens with: its factor, a whole one written with ".0" (1000.0).
std::string unitContainsText(const UnitOfMeasurement& unit);

// ---- the category form ----

// The categories a category may be put under: all but itself and everything below it (a category
// under its own descendant would make a loop), in the given order. All of them for a new category.
std::vector<Category> categoryParentCandidates(const std::vector<Category>& categories, const std::optional<Category>& edited);
// The colour of a tile's dot or a swatch: the text with its first "#" replaced by "0xFF" read as a
// hexadecimal number whose lowest 32 bits are alpha, red, green and blue; none when it does not read.
std::optional<std::uint32_t> categoryColourValue(const std::optional<std::string>& text);
