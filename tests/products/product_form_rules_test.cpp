// The product form's decisions without its widgets: the payload a save sends (create and edit, the
// price kept on an untouched edit), the wizard's step rules, the review, unit codes and the variant
// changes after a save.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "screens/products/product_detail_rules.hpp"
#include "screens/products/product_form_rules.hpp"
#include "support/typed_amounts.hpp"

namespace {

using json = nlohmann::json;

// The baseline most tests here start from: cost 5 below price 8, so no loss warning applies, and
// all other fields at the defaults of ProductFormValues. A test then changes only the field it is
// about, which means changing these two defaults shifts expectations in many tests, such as the
// 8.0 sent as selling_price.
ProductFormValues named(std::string name, std::string cost = "5", std::string price = "8") {
  ProductFormValues form;
  form.name = std::move(name);
  form.costPrice = std::move(cost);
  form.sellingPrice = std::move(price);
  return form;
}

// At this rate a price of 100 before tax becomes 116.50 with it, and 116.50 goes back to 100. The
// pricing tests rely on that pair.
TaxConfiguration vatAt16_5() {
  TaxConfiguration vat;
  vat.id = 1;
  vat.name = "VAT";
  vat.rate = 16.5;
  return vat;
}

// The caller picks the category because the payload builder checks it: a unit of the wrong
// category in a slot is not sent. The name matters only where the review prints it.
UnitOfMeasurement unit(std::int64_t id, UnitCategory category, std::string name = "Kilogram") {
  UnitOfMeasurement u;
  u.id = id;
  u.category = category;
  u.name = std::move(name);
  return u;
}

TEST(ProductPayloadTest, ACreateWithDefaultsSendsOnlyWhatItHas) {
  const json payload = buildProductPayload(named(" Tea "), false);
  // On a create an unset optional value is left out of the payload rather than sent as null, so
  // each of these keys must be absent altogether.
  for (const char* key : {"category_id", "unit_id", "weight_unit_id", "dimension_unit_id", "warehouse_id", "image",
                          "gallery_images", "hs_code", "sku", "sales_account"}) {
    EXPECT_FALSE(payload.contains(key)) << key;
  }
  EXPECT_EQ(payload["name"], "Tea");
  // The form sets none of these, so 0, 10 and 5 are defaults. Low stock and reorder point start
  // above the opening stock of 0.
  EXPECT_EQ(payload["stock_quantity"], 0.0);
  EXPECT_EQ(payload["low_stock_threshold"], 10.0);
  EXPECT_EQ(payload["reorder_point"], 5.0);
  EXPECT_EQ(payload["tax_rate"], 0.0);
  EXPECT_EQ(payload["selling_price"], 8.0);
  EXPECT_EQ(payload["selling_price_excludes_tax"], false);
  // Unlike the optional ids above, an untaxed product does send this key, as an explicit null. The
  // contains check must come first: payload is const, and reading a missing key of a const json
  // with operator[] is undefined.
  EXPECT_TRUE(payload.contains("tax_configuration_id") && payload["tax_configuration_id"].is_null());
}

TEST(ProductPayloadTest, TaxUnitsAndFiscalCodeFollowTheMode) {
  ProductFormValues taxed = named("Tea");
  taxed.isTaxable = true;
  taxed.taxRate = "16";
  // Taxable with a typed rate but no chosen profile: the rate alone goes out as a number, and the
  // profile key is left out instead of being null as it is for an untaxed product.
  const json create = buildProductPayload(taxed, false);
  EXPECT_FALSE(create.contains("tax_configuration_id"));
  EXPECT_EQ(create["tax_rate"], 16.0);
  // The form's price does not include tax unless it says so, and the product is taxable, so the
  // server is told that 8 is the figure before tax.
  EXPECT_EQ(create["selling_price_excludes_tax"], true);

  ProductFormValues weighed = named("Rice");
  // A volume unit in the weight slot does not fit and is dropped, while the length unit in the
  // dimension slot is accepted and sent as 5.
  weighed.weightUnit = unit(4, UnitCategory::volume);
  weighed.dimensionUnit = unit(5, UnitCategory::length);
  weighed.hsCode = "  0901.21-00 ";
  EXPECT_FALSE(buildProductPayload(weighed, false).contains("weight_unit_id"));
  EXPECT_FALSE(buildProductPayload(weighed, false).contains("hs_code"));
  // The second argument decides whether the fiscal code is sent at all. When it is, spaces, dots
  // and dashes are stripped: "  0901.21-00 " becomes 09012100.
  EXPECT_EQ(buildProductPayload(weighed, true)["hs_code"], "09012100");
  EXPECT_EQ(buildProductPayload(weighed, true)["dimension_unit_id"], 5);
  // Editing turns absence into null: the misplaced weight unit, left out on the create above, now
  // goes as null so that the stored value is cleared. Opening stock belongs to the create only and
  // is not sent on an edit.
  weighed.editing = true;
  const json edit = buildProductPayload(weighed, false);
  EXPECT_TRUE(edit["weight_unit_id"].is_null());
  EXPECT_TRUE(edit["category_id"].is_null());  // a cleared category is sent as null
  EXPECT_FALSE(edit.contains("stock_quantity"));
  EXPECT_TRUE(edit["image"].is_null());
}

// A stored product whose price already includes its tax, with one booked account set and two
// empty. The edit tests load it into a form and compare later states with that form.
Product storedJuice() {
  Product product;
  product.id = 7;
  product.name = "Juice";
  product.isTaxable = true;
  product.taxRate = 16.5;
  product.taxConfigurationId = 3;
  product.sellingPrice = 1.17;  // what customers pay; 1.0043 before tax
  product.costPrice = 0.5;
  product.wholesalePrice = 1;
  product.salesAccount = 900;
  return product;
}

TEST(ProductPayloadTest, AnEditSendsOnlyWhatDiffersFromTheLoadedProduct) {
  // The loaded form is the yardstick: productUpdatePayload builds its result from the differences
  // between this snapshot and the current form, so the snapshot must stay unchanged while form is
  // edited.
  const ProductFormValues loaded = productFormValuesOf(storedJuice());
  EXPECT_EQ(loaded.sellingPrice, "1.17");
  EXPECT_TRUE(loaded.sellingPriceIncludesTax);
  EXPECT_EQ(productUpdatePayload(loaded, loaded, false), json::object()) << "an untouched edit";

  ProductFormValues form = loaded;
  form.name = "Orange juice";
  EXPECT_EQ(productUpdatePayload(loaded, form, false), (json{{"name", "Orange juice"}}));

  form = loaded;
  form.sellingPrice = " 1.170 ";  // the same number is no change
  // Comparison is by value and not by text: "0.50" against a stored 0.5 counts as untouched, so
  // the payload stays empty.
  form.costPrice = "0.50";
  EXPECT_EQ(productUpdatePayload(loaded, form, false), json::object());
  // A changed price never travels alone. The flag goes with it, here false because the loaded
  // price includes tax. The cost still reads "0.50" and is still left out.
  form.sellingPrice = "2.50";
  EXPECT_EQ(productUpdatePayload(loaded, form, false),
            (json{{"selling_price", 2.5}, {"selling_price_excludes_tax", false}}));

  // A new tax keeps what customers pay: the price goes along with the new rate.
  form = loaded;
  form.taxRate = "10";
  // The optional is filled first because its fields are then written through the arrow, which is
  // undefined on an empty optional.
  form.selectedTax = TaxConfiguration{};
  form.selectedTax->id = 4;
  form.selectedTax->rate = 10;
  EXPECT_EQ(productUpdatePayload(loaded, form, false),
            (json{{"selling_price", 1.17}, {"selling_price_excludes_tax", false}, {"tax_rate", 10.0}, {"tax_configuration_id", 4}}));

  // Touching the accounts block sends all three, the untouched inactive account among them.
  form = loaded;
  // The flag, not a comparison of the accounts, decides that the block is sent. The server then
  // gets the full state: 900 kept, 51 new, and null for the inventory account that was never set.
  form.bookedAccountsChanged = true;
  form.bookedAccounts.costAccount = 51;
  EXPECT_EQ(productUpdatePayload(loaded, form, false),
            (json{{"sales_account", 900}, {"cost_account", 51}, {"inventory_account", nullptr}}));
}

TEST(ProductPayloadTest, AnEditKeepsTheStoredTaxProfileUntilTheTaxChanges) {
  ProductFormValues form = productFormValuesOf(storedJuice());
  // No profile has been picked in this form, so the id stored with the product stands in for the
  // choice and 3 is sent back.
  EXPECT_EQ(buildProductPayload(form, false)["tax_configuration_id"], 3);
  form.isTaxable = false;
  // With tax switched off and the stored id cleared, the key is still sent, as null, which
  // detaches the profile.
  form.storedTaxConfigurationId.reset();
  EXPECT_TRUE(buildProductPayload(form, false)["tax_configuration_id"].is_null());
}

TEST(ProductLoadTest, StoredNumbersFillTheFieldsAsTheFormShowsThem) {
  struct Case {
    double price, rate;
    bool taxable;
    // The exact text expected in the price field; trailing zeros and a bare decimal point are not
    // shown.
    const char* shown;
  };
  // A taxable product's price reads back as what customers pay: 6000 stays 6000, never 5150.21 that
  // would come back as 5999.99.
  for (const Case c : {Case{116.5, 16.5, true, "116.5"}, Case{6000, 16.5, true, "6000"}, Case{116.5, 0, true, "116.5"},
                       Case{116.5, 16.5, false, "116.5"}, Case{12.5, 0, false, "12.5"}, Case{12.34, 0, false, "12.34"},
                       Case{1500, 0, false, "1500"}}) {
    Product product;
    product.sellingPrice = c.price;
    product.taxRate = c.rate;
    product.isTaxable = c.taxable;
    const ProductFormValues form = productFormValuesOf(product);
    EXPECT_EQ(form.sellingPrice, c.shown) << c.price << " at " << c.rate;
    // The flag follows taxable alone and not the rate: 116.5 at rate 0 still counts as a price
    // with tax, and 116.5 at 16.5 on an untaxed product does not.
    EXPECT_EQ(form.sellingPriceIncludesTax, c.taxable) << c.price << " at " << c.rate;
    // The way back: working the with-tax figure out of the loaded form must give the stored price
    // again, otherwise opening and saving a product would shift its price. On the untaxed row the
    // 16.5 is ignored and nothing is added.
    EXPECT_DOUBLE_EQ(sellingPricesOf(form, std::nullopt).withTax, c.price) << c.price << " at " << c.rate;
  }
  Product product;
  product.costPrice = 1500;
  product.reorderQuantity = 2.25;
  ProductVariant saved;
  saved.id = 12;
  ProductVariant unsaved;
  // Only a variant with an id exists on the server. The form remembers the ids it loaded, here
  // just 12, so that a save can later tell which of them were dropped.
  product.variants = {saved, unsaved};
  const ProductFormValues form = productFormValuesOf(product);
  // Cost is formatted differently from the selling price: 1500 shows as "1500.0" here but as
  // "1500" in the table above. An unset weight shows as an empty field, not as 0.
  EXPECT_EQ(form.costPrice, "1500.0");
  EXPECT_EQ(form.reorderQuantity, "2.25");
  EXPECT_EQ(form.weight, "");
  EXPECT_EQ(form.knownVariantIds, (std::set<std::int64_t>{12}));
}

TEST(ProductPayloadTest, BookedAccountsGoOutOnlyWhenChanged) {
  ProductFormValues form = named("Tea");
  form.bookedAccounts.salesAccount = 40;
  // Having an account in the form is not enough to send it; the changed flag has to be set.
  EXPECT_FALSE(buildProductPayload(form, false).contains("sales_account"));
  form.bookedAccountsChanged = true;
  const json payload = buildProductPayload(form, false);
  EXPECT_EQ(payload["sales_account"], 40);
  // Once the block goes out, an account left empty is sent as null even on a create, unlike other
  // optional values.
  EXPECT_TRUE(payload["cost_account"].is_null());
}

TEST(ProductStepsTest, EachStepReportsItsFirstProblem) {
  struct Case {
    const char* what;
    std::function<void(ProductFormValues&)> change;
    // Steps count from 0: the name, then the prices, then the stock.
    int step;
    // An empty optional means the step has no problem.
    std::optional<std::string> problem;
  };
  // Order counts where a form has two faults: with a price of -1 and an empty cost the selling
  // price is reported, so it is checked before the cost. Fields that do not apply are skipped, as
  // with an opening stock of "x" while inventory is not tracked.
  const std::vector<Case> cases{
      {"no name", [](auto& f) { f.name = "  "; }, 0, "Enter the product name."},
      {"a cost of letters", [](auto& f) { f.costPrice = "abc"; }, 1, "The cost price must be a number."},
      {"a negative price before the cost", [](auto& f) { f.sellingPrice = "-1"; f.costPrice = ""; }, 1,
       "The selling price cannot be negative."},
      {"no selling price", [](auto& f) { f.sellingPrice = ""; }, 1, "Enter the selling price."},
      {"a raw material sold nowhere", [](auto& f) {
         // All the flags here work together: a raw material sold neither at the till nor online
         // may leave its price empty, which is a problem for the ordinary product in the row
         // above.
         f.sellingPrice = "";
         f.isRawMaterial = true;
         f.isSellable = false;
         f.showOnline = false;
       }, 1, std::nullopt},
      {"a bad wholesale price", [](auto& f) { f.wholesalePrice = "x"; }, 1, "The wholesale price must be a number."},
      {"negative stock", [](auto& f) { f.openingStock = "-2"; }, 2, "Opening stock cannot be negative."},
      {"an untracked product", [](auto& f) { f.trackInventory = false; f.openingStock = "x"; }, 2, std::nullopt},
      {"a bad reorder quantity", [](auto& f) { f.reorderQuantity = "lots"; }, 2, "The reorder quantity must be a number."},
  };
  for (const auto& c : cases) {
    // A fresh form for each row, so one row's change cannot leak into the next.
    ProductFormValues form = named("Tea");
    c.change(form);
    EXPECT_EQ(stepProblem(form, c.step), c.problem) << c.what;
  }
  // The same unsold raw material, now put to the other two checks: an empty price is no missing
  // field and draws no warning about being free, while inventory tracking stays on and its stock
  // of 0 is still mentioned.
  ProductFormValues raw = named("Flour", "2", "");
  raw.isRawMaterial = true;
  raw.isSellable = false;
  raw.showOnline = false;
  EXPECT_EQ(sectionWithMissingRequiredField(raw), std::nullopt);
  EXPECT_TRUE(reviewWarnings(raw, std::nullopt).size() == 1);  // only the stock warning: it is not sold
  // A cost that is filled in but is not a number counts as missing too, and the answer names the
  // section that holds the field.
  EXPECT_EQ(sectionWithMissingRequiredField(named("Tea", "x")), ProductSection::pricing);
}

TEST(ProductReviewTest, RowsNameTheStockThePhotosAndTheWarnings) {
  // The rows contain money texts, so the formatter is set up before they are built.
  PriceFormatter::configure();
  ProductFormValues form = named("Rice", "10", "8");
  form.openingStock = "2.5";
  form.unit = unit(3, UnitCategory::weight, "Kilogram");
  // The primary image is one of the three new files. It is not counted a second time, so the row
  // says 3 and not 4.
  form.newImageFiles = {"/a.jpg", "/b.jpg", "/c.jpg"};
  form.primaryImage = "/a.jpg";
  const auto rows = reviewRows(form, std::nullopt, "Main");
  // Looks a row up by its label and gives "(absent)" when there is none, which lets the test tell
  // a missing row, such as the empty barcode, from a row with an empty value.
  auto valueOf = [&](const std::string& label) {
    for (const auto& row : rows) {
      if (row.label == label) return row.value;
    }
    return std::string("(absent)");
  };
  // The unit's name is put in lower case inside the sentence, and the warehouse name is taken from
  // the argument.
  EXPECT_EQ(valueOf("Opening stock"), "2.5 kilogram in Main");
  EXPECT_EQ(valueOf("Photos"), "3 added");
  EXPECT_EQ(valueOf("Tax"), "Not taxed");
  EXPECT_EQ(valueOf("Sold"), "At the till and In the online shop");
  EXPECT_EQ(valueOf("Barcode"), "(absent)");
  // Price 8 under cost 10 gives the loss warning. The opening stock of 2.5 keeps the stock warning
  // away, so this is the only one.
  EXPECT_EQ(reviewWarnings(form, std::nullopt), (std::vector<std::string>{"The selling price is below the cost - each sale loses money."}));
  // Without a unit the row falls back to the word "unit", in the singular for a quantity of 1.
  form.unit.reset();
  form.openingStock = "1";
  const auto one = reviewRows(form, std::nullopt, "Main");
  // The whole row is compared, its last value included: 2 is the number stepProblem uses for the
  // stock step, as 1 is for prices. Counting to exactly 1 also rules out a duplicate row.
  EXPECT_EQ(std::count(one.begin(), one.end(), ReviewRow{"Opening stock", "1 unit in Main", 2}), 1);
  // Switching tracking off wins over the quantity: the form still holds an opening stock of 1, yet
  // a row says that stock is not tracked.
  form.trackInventory = false;
  const auto untracked = reviewRows(form, std::nullopt, "Main");
  EXPECT_EQ(std::count(untracked.begin(), untracked.end(), ReviewRow{"Stock", "Not tracked", 2}), 1);
}

TEST(ProductTaxTest, TheTaxResolvesByChoiceThenStoredIdThenRate) {
  TaxConfiguration vat;
  vat.id = 1;
  vat.name = "VAT";
  vat.rate = 16.5;
  vat.isDefault = true;
  TaxConfiguration low;
  low.id = 2;
  low.rate = 7.5;
  const std::vector<TaxConfiguration> rates{vat, low};
  ProductFormValues form = named("Tea");
  // With neither a choice nor a stored id, the typed rate is matched against the list, and 7.5
  // finds the second entry.
  form.taxRate = "7.5";
  EXPECT_EQ(selectedTaxFromRates(form, rates)->id, 2);
  // The stored id 1 now wins although the typed rate still says 7.5. Two profiles can share a
  // rate, so the id is the stronger evidence.
  form.storedTaxConfigurationId = 1;
  EXPECT_EQ(selectedTaxFromRates(form, rates)->id, 1);
  form = named("Tea");
  EXPECT_FALSE(defaultTaxToApply(form, rates));  // untaxed
  form.isTaxable = true;
  // The entry flagged as default is offered once the product is taxable.
  EXPECT_EQ(defaultTaxToApply(form, rates)->id, 1);
  // An edit never gets the default: this form is taxable with no profile, and filling one in would
  // change a stored product's tax without the user asking.
  form.editing = true;
  EXPECT_FALSE(defaultTaxToApply(form, rates));
  // The text has no trailing zeros or bare decimal point, and a long rate is rounded: 12.34567
  // reads 12.3457.
  EXPECT_EQ(rateText(16.5), "16.5");
  EXPECT_EQ(rateText(16), "16");
  EXPECT_EQ(rateText(0), "0");
  EXPECT_EQ(rateText(12.34567), "12.3457");
}

TEST(ProductCodesTest, UnitCodesAndFiscalCodes) {
  // Letters are put in capitals and each run of other characters becomes one underscore, so the
  // space and bracket before 12 give a single one. None is left at the ends, which is why the
  // closing bracket disappears.
  EXPECT_EQ(codeFromLabel("Carton (12 x 500ml)"), "CARTON_12_X_500ML");
  EXPECT_EQ(codeFromLabel("  kg  "), "KG");
  // Numbering starts at 2 and goes up until a code is free: CARTON and CARTON_2 are taken, so
  // CARTON_3 results.
  EXPECT_EQ(uniqueCode("Carton", {"CARTON", "CARTON_2"}), "CARTON_3");
  // A label without letters or digits leaves nothing to build from, so UNIT is the base; it is
  // taken here and gets a number as well.
  EXPECT_EQ(uniqueCode("?!", {"UNIT"}), "UNIT_2");
  EXPECT_EQ(hsCodeError("0901.21-00"), std::nullopt);
  // This code has 21 characters, one more than allowed.
  EXPECT_EQ(hsCodeError("ABCDEFGHIJ0123456789K"), "HS Code cannot be longer than 20 characters");
  EXPECT_EQ(hsCodeError("09#01"), "Use only letters and numbers");
}

TEST(ProductVariantsTest, ASaveRemovesDroppedVariantsAndAddsNewOnesOnlyWithTheSwitchOn) {
  ProductFormValues form = named("Shirt");
  form.editing = true;
  // The ids the product was loaded with. 12 is not among the form's variants below, which is how
  // the save learns that it was dropped.
  form.knownVariantIds = {11, 12};
  ProductVariant kept;
  kept.id = 11;
  kept.name = "Small";
  ProductVariant added;
  added.name = " Large ";
  added.sellingPrice = 9;
  form.variants = {kept, added};
  VariantChanges changes = variantChangesOf(form);
  // The switch is still off here: the dropped variant is removed all the same, but the new one,
  // which has no id, is held back.
  EXPECT_EQ(changes.removedIds, std::vector<std::int64_t>{12});
  EXPECT_TRUE(changes.newVariants.empty());
  form.hasVariants = true;
  changes = variantChangesOf(form);
  ASSERT_EQ(changes.newVariants.size(), 1u);
  // The product's id is passed in separately because a variant can only be created once its
  // product has one. The name is trimmed and the empty sku is left out.
  const json payload = variantCreatePayload(changes.newVariants[0], 5);
  EXPECT_EQ(payload["product"], 5);
  EXPECT_EQ(payload["name"], "Large");
  EXPECT_FALSE(payload.contains("sku"));
  // Both the noun and the verb follow the count: "change needs" for 1, "changes need" for 2.
  EXPECT_EQ(variantFailuresWarning(1), "Product saved, but 1 variant change needs attention.");
  EXPECT_EQ(variantFailuresWarning(2), "Product saved, but 2 variant changes need attention.");
}

TEST(ProductFormRules, TheOpeningWarehouseIsNamedByTheChoiceElseTheLastDefault) {
  auto warehouse = [](std::int64_t id, std::string name, bool isDefault) {
    WarehouseListItem w;
    w.id = id;
    w.name = std::move(name);
    w.isDefault = isDefault;
    return w;
  };
  const std::vector<WarehouseListItem> list{warehouse(1, "Main", true), warehouse(2, "Annex", false),
                                            warehouse(3, "Depot", true)};
  // Two warehouses are flagged as default, Main and Depot; the later one in the list wins.
  EXPECT_EQ(openingWarehouseName(list, std::nullopt), "Depot");
  EXPECT_EQ(openingWarehouseName(list, 2), "Annex");
  // An id that is not in the list gives no name. It does not fall back to the default, which would
  // name a warehouse the user did not pick.
  EXPECT_EQ(openingWarehouseName(list, 8), std::nullopt) << "a choice the list no longer holds";
  EXPECT_EQ(openingWarehouseName({warehouse(2, "Annex", false)}, std::nullopt), std::nullopt);
  // This one answers with the id to show as selected, and only if the list holds it. Without a
  // choice it stays empty, whereas openingWarehouseName names the default in that case.
  EXPECT_EQ(shownOpeningWarehouse(list, 2), 2);
  EXPECT_EQ(shownOpeningWarehouse(list, 8), std::nullopt);
  EXPECT_EQ(shownOpeningWarehouse(list, std::nullopt), std::nullopt);
}

TEST(ProductPricingTest, ThePreviewsReadAsTheFieldsStand) {
  PriceFormatter::configure();
  const TaxConfiguration vat = vatAt16_5();
  ProductFormValues form = named("Tea", "80", "100");
  form.isTaxable = true;
  // The price is typed before tax, so the tax goes on top: 100 plus 16.5 % is 116.50. The rate
  // comes from the profile, as the form's own rate is not set.
  EXPECT_EQ(taxInclusivePreview(form, vat).text, "Customer/POS price: MK 116.50 including MK 16.50 tax.");
  EXPECT_EQ(taxInclusivePreview(form, vat).tone, PreviewTone::green);
  form.taxRate = "7";  // the typed rate counts only without a profile
  EXPECT_EQ(taxInclusivePreview(form, std::nullopt).text, "Customer/POS price: MK 107.00 including MK 7.00 tax.");
  // Taxable with a rate of 0 and no profile gives no figure at all but a request to pick a
  // profile, in amber.
  form.taxRate = "0";
  EXPECT_EQ(taxInclusivePreview(form, std::nullopt).text, "Select a tax profile to calculate the customer/POS price.");
  EXPECT_EQ(taxInclusivePreview(form, std::nullopt).tone, PreviewTone::amber);
  form.isTaxable = false;
  // An empty price counts as 0 in the preview instead of being an error. The profile is still
  // passed but has no effect on an untaxed product.
  form.sellingPrice = "";
  EXPECT_EQ(taxInclusivePreview(form, vat).text, "No tax will be added. POS price: MK 0.00.");
  EXPECT_EQ(taxInclusivePreview(form, vat).tone, PreviewTone::slate);

  struct Case {
    const char* cost;
    const char* selling;
    const char* text;
    PreviewTone tone;
  };
  // The percentage is taken on the selling price and not on the cost: 100 less 120 is -20, or
  // -20.0 % of 100. With a price of 0 there is nothing to divide by, so it reads 0.0 %, and the
  // color follows the amount: -50 is red, 0 is green. Text that is no number counts as 0, so a
  // price of 3 is all margin.
  for (const Case& c : {Case{"80", "100", "Profit margin: MK 20.00 (20.0%)", PreviewTone::green},
                        Case{"120", "100", "Profit margin: -MK 20.00 (-20.0%)", PreviewTone::red},
                        Case{"50", "", "Profit margin: -MK 50.00 (0.0%)", PreviewTone::red},
                        Case{"", "", "Profit margin: MK 0.00 (0.0%)", PreviewTone::green},
                        Case{"abc", "3", "Profit margin: MK 3.00 (100.0%)", PreviewTone::green}}) {
    const PricePreview margin = marginPreview(named("Tea", c.cost, c.selling), std::nullopt);
    EXPECT_EQ(margin.text, c.text) << c.cost << " / " << c.selling;
    EXPECT_EQ(margin.tone, c.tone) << c.cost << " / " << c.selling;
  }
  // This has to be a named object, because a temporary would be gone before the next statement. It
  // comes after the table so that the cases above are read and written with a decimal point.
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  EXPECT_EQ(marginPreview(named("Tea", "80", "100"), std::nullopt).text, "Profit margin: MK 20,00 (20,0%)")
      << "as the business writes decimals";
}

// The selling price means what it said when it was typed: typed as what customers pay, it stays that
// once tax applies, and the price before tax is worked out; typed before tax, the tax is added. The
// margin is taken on the price before tax, on the form as on the product's page.
TEST(ProductPricingTest, ATypedPriceKeepsItsMeaningAndBothPagesShowOneMargin) {
  PriceFormatter::configure();
  const TaxConfiguration vat = vatAt16_5();
  ProductFormValues form = named("Tea", "80", "116.5");
  form.isTaxable = true;
  form.taxRate = "16.5";
  // The figure before tax is 116.5 / 1.165 = 100, so the margin is 100 - 80 = 20, or 20 % of 100.
  // Taken on the price with tax it would wrongly come to 36.50.
  form.sellingPriceIncludesTax = true;
  EXPECT_EQ(taxInclusivePreview(form, vat).text,
            "Customer/POS price: MK 116.50 including MK 16.50 tax. Price before tax: MK 100.00.");
  EXPECT_EQ(marginPreview(form, vat).text, "Profit margin: MK 20.00 (20.0%)");
  const json payload = buildProductPayload(form, false);
  // The typed figure goes out unconverted, with the flag telling the server how to read it.
  // Sending 100 instead would bring in rounding for prices that do not divide evenly.
  EXPECT_EQ(payload["selling_price"], 116.5);
  EXPECT_EQ(payload["selling_price_excludes_tax"], false);
  const auto rows = reviewRows(form, vat, "Main");
  EXPECT_EQ(std::count(rows.begin(), rows.end(), ReviewRow{"Selling price", "MK 116.50 with tax (MK 100.00 before tax)", 1}), 1);

  // The same product as stored (116.5 with its tax): the page and the edit form agree on the margin.
  const Product stored = Product::fromJson({{"id", 7}, {"name", "Tea"}, {"selling_price", 116.5}, {"cost_price", 80},
                                            {"is_taxable", true}, {"tax_rate", 16.5}});
  // The product page works from the stored product alone, without a tax profile, so both paths
  // have to arrive at the same 20.00.
  EXPECT_EQ(productDetailProfitText(stored), "MK 20.00 (20.0%)");
  const ProductFormValues edited = productFormValuesOf(stored);
  EXPECT_EQ(edited.sellingPrice, "116.5");
  EXPECT_EQ(marginPreview(edited, vat).text, "Profit margin: MK 20.00 (20.0%)");
  EXPECT_EQ(taxInclusivePreview(edited, vat).text,
            "Customer/POS price: MK 116.50 including MK 16.50 tax. Price before tax: MK 100.00.");
  // Loading and saving again keeps both the number and its meaning. If the flag flipped to true,
  // tax would be added to a price that already has it.
  EXPECT_EQ(buildProductPayload(edited, false)["selling_price_excludes_tax"], false);
  EXPECT_EQ(buildProductPayload(edited, false)["selling_price"], 116.5);

  // Typed before tax, the tax goes on top; without tax both figures are the price typed.
  form.sellingPriceIncludesTax = false;
  form.sellingPrice = "100";
  EXPECT_EQ(taxInclusivePreview(form, vat).text, "Customer/POS price: MK 116.50 including MK 16.50 tax.");
  const auto before = reviewRows(form, vat, "Main");
  // The same row as for 116.5 typed with tax: the review shows both figures whichever of the two
  // was typed.
  EXPECT_EQ(std::count(before.begin(), before.end(), ReviewRow{"Selling price", "MK 116.50 with tax (MK 100.00 before tax)", 1}), 1);
  // The form still holds the rate 16.5, but it counts only while the product is taxable, so one
  // plain price is shown.
  form.isTaxable = false;
  const auto untaxed = reviewRows(form, std::nullopt, "Main");
  EXPECT_EQ(std::count(untaxed.begin(), untaxed.end(), ReviewRow{"Selling price", "MK 100.00", 1}), 1);
}

TEST(ProductPricingTest, TheNumberChecksNameTheirFault) {
  struct Case {
    const char* text;
    // The two checks differ in wording and on blank input, which only the required one refuses. An
    // empty optional means the text is accepted.
    std::optional<std::string> required, optional;
  };
  for (const Case& c : {Case{"", "Required", std::nullopt}, Case{"  ", "Required", std::nullopt},
                        Case{"abc", "Enter a number, e.g. 1500", "Enter a valid number"},
                        Case{"1,5", "Enter a number, e.g. 1500", "Enter a valid number"},
                        Case{"-2", "Cannot be negative", "Value cannot be negative"},
                        Case{" 1.5 ", std::nullopt, std::nullopt}, Case{"0", std::nullopt, std::nullopt}}) {
    // Under the decimal point convention used here "1,5" is refused by both checks instead of
    // being read as 1.5 or 15. Surrounding spaces are ignored, and 0 is a valid price.
    EXPECT_EQ(requiredPriceError(c.text), c.required) << c.text;
    EXPECT_EQ(optionalNumberError(c.text), c.optional) << c.text;
  }
  EXPECT_EQ(shownOnlineAvailability("made_to_order"), "made_to_order");
  // A value the form does not offer is shown as "stock", so the field always has a selection.
  EXPECT_EQ(shownOnlineAvailability("preorder"), "stock");
}

TEST(ProductReviewTest, WarningsComeInTheirOrderWhenTheirConditionHolds) {
  struct Case {
    const char* what;
    std::function<void(ProductFormValues&)> change;
    // Compared as a list, so the order of the warnings is part of the expectation.
    std::vector<std::string> warnings;
  };
  const std::string free = "The selling price is 0 - it would be sold for free.";
  const std::string loss = "The selling price is below the cost - each sale loses money.";
  const std::string stock = "Opening stock is 0 - it cannot be sold until stock is added.";
  const std::string nobody = "It is switched off at the till and online - nobody can buy it.";
  // The rows start from cost 5, price 8 and opening stock 0, hence the stock warning wherever a
  // row neither sets stock nor turns tracking off. A price of 0 gives the free warning in place of
  // the loss warning, though 0 is also below 5.
  const std::vector<Case> cases{
      {"stocked and priced", [](auto& f) { f.openingStock = "3"; }, {}},
      {"no stock", [](auto&) {}, {stock}},
      {"priced at 0 below the cost", [](auto& f) { f.sellingPrice = "0"; }, {free, stock}},
      {"priced below the cost", [](auto& f) { f.sellingPrice = "4"; f.trackInventory = false; }, {loss}},
      {"a price of letters counts as 0", [](auto& f) { f.sellingPrice = "x"; f.openingStock = "1"; }, {free}},
      {"sold nowhere", [](auto& f) {
         f.openingStock = "1";
         f.isSellable = false;
         f.showOnline = false;
       }, {nobody}},
      {"a raw material without a price", [](auto& f) {
         // Being sold nowhere is normal for a raw material, so neither the free nor the nobody
         // warning applies. Tracking is turned off too, since the stock warning would otherwise
         // remain.
         f.sellingPrice = "";
         f.isRawMaterial = true;
         f.isSellable = false;
         f.showOnline = false;
         f.trackInventory = false;
       }, {}},
      {"all at once", [](auto& f) {
         f.sellingPrice = "";
         f.isSellable = false;
         f.showOnline = false;
       }, {free, stock, nobody}},
  };
  for (const auto& c : cases) {
    ProductFormValues form = named("Tea");
    c.change(form);
    EXPECT_EQ(reviewWarnings(form, std::nullopt), c.warnings) << c.what;
  }
  // A price typed with its tax is measured before the chosen profile's tax: 110 with 16.5 % is 94.42.
  ProductFormValues taxed = named("Tea", "100", "110");
  // Stock is set so that only the price can cause a warning. 94.42 is below the cost of 100,
  // although the typed 110 is above it.
  taxed.openingStock = "1";
  taxed.isTaxable = true;
  taxed.sellingPriceIncludesTax = true;
  EXPECT_EQ(reviewWarnings(taxed, vatAt16_5()), std::vector<std::string>{loss});
  // The same 110 now means the price before tax, which is above the cost, so the warning goes.
  taxed.sellingPriceIncludesTax = false;
  EXPECT_EQ(reviewWarnings(taxed, vatAt16_5()), std::vector<std::string>{});
}

Account account(std::int64_t id, std::string code, std::string name, std::string type) {
  Account a;
  a.id = id;
  a.code = std::move(code);
  a.name = std::move(name);
  a.accountType = std::move(type);
  return a;
}

TEST(BookedAccountsTest, EachDropDownOffersItsTypeByCodeAsTextAfterTheStandardChoice) {
  // The type is matched exactly: account 6 is of type "Income" with a capital and appears in none
  // of the lists below.
  const std::vector<Account> accounts{account(1, "4100", "Service income", "income"), account(2, "4000", "Sales", "income"),
                                      account(3, "40", "Other income", "income"), account(4, "5000", "Cost of goods sold", "expense"),
                                      account(5, "1200", "Inventory", "asset"), account(6, "4200", "Fees", "Income")};
  BookedAccounts value;
  value.salesAccount = 77;  // an inactive account: not in the list
  value.costAccount = 4;
  value.inventoryAccount = 4;  // an expense account in the asset slot
  const auto rows = bookedAccountRows(accounts, value, "product");
  ASSERT_EQ(rows.size(), 3u);
  // Reduces a row to its choice texts, so that content and order are checked in one comparison.
  auto labels = [](const BookedAccountRow& row) {
    std::vector<std::string> out;
    for (const auto& choice : row.choices) out.push_back(choice.label);
    return out;
  };
  EXPECT_EQ(labels(rows[0]), (std::vector<std::string>{"Standard - as its category", "40 Other income", "4000 Sales",
                                                       "4100 Service income"}));
  EXPECT_EQ(rows[0].label, "Sales account");
  EXPECT_EQ(rows[0].help, "Standard: 4000 Sales");
  // 77 is not among the choices, so nothing is shown as selected. The value itself still holds 77,
  // as the pick further down confirms.
  EXPECT_EQ(rows[0].shown, std::nullopt);
  EXPECT_EQ(labels(rows[1]), (std::vector<std::string>{"Standard - as its category", "5000 Cost of goods sold"}));
  EXPECT_EQ(rows[1].shown, 4);
  // Account 4 exists but is an expense account, so the inventory list does not offer it and cannot
  // show it.
  EXPECT_EQ(rows[2].shown, std::nullopt);
  EXPECT_EQ(rows[2].help, "Standard: 1200 Inventory (raw materials that are not sold: 1220 Raw materials)");

  // The last argument changes the wording: a product falls back to its category, a category to its
  // parent.
  const auto category = bookedAccountRows(accounts, value, "category");
  EXPECT_EQ(category[2].choices.front().label, "Standard - as the parent category");
  EXPECT_EQ(bookedAccountsIntro("category"),
            "Where this category's money is booked in the accounts. Leave \"Standard\" unless your accountant wants it separate.");

  // A pick changes its slot only, the untouched inactive account included; the standard choice clears it.
  const BookedAccounts picked = withBookedAccount(value, BookedAccountSlot::cost, std::nullopt);
  EXPECT_EQ(picked, (BookedAccounts{77, std::nullopt, 4}));
  // An empty slot is written as null and not left out, so clearing an account reaches the server.
  EXPECT_EQ(picked.toJson(), (json{{"sales_account", 77}, {"cost_account", nullptr}, {"inventory_account", 4}}));
  EXPECT_EQ(value.costAccount, 4) << "the old value stays";
  // An empty set of changes gives back an equal value; no slot is reset by being unmentioned.
  EXPECT_EQ(value.copyWith({}), value);
}

}  // namespace
