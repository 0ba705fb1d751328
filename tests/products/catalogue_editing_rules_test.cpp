// The smaller catalogue editors' rules: variant attributes and bodies (no stock on an update), pack
// prices read with the business's separators, the pack list saved with the inactive packs kept, the
// images section's working copy, and the unit and category lists' filters and texts.

#include <gtest/gtest.h>

#include "core/utils/price_formatter.hpp"
#include "support/typed_amounts.hpp"
#include "screens/products/catalogue_editing_rules.hpp"

namespace {

using json = nlohmann::json;

// The functions that turn typed text and form values into request bodies, filtered lists and shown
// sentences are called directly, without a server or a screen. Text goes in as a user would type
// it, and the tests check the value, the JSON body or the error that comes out, often writing a
// stored value as text and reading it back. The images model is the one object with state of its
// own, so the order of calls matters in its tests. Two small builders make the products and
// categories, and each test works on its own copies.
TEST(VariantRulesTest, AttributesKeepPairsWithExactlyOneColon) {
  using Map = std::map<std::string, std::string>;
  EXPECT_EQ(parseVariantAttributes("size: Large, color: Red"), (Map{{"size", "Large"}, {"color", "Red"}}));
  // The text is split at the commas first. "b" has no colon and "c: 2: 3" has two, so both are
  // dropped, while ": x" has exactly one and stays with an empty key.
  EXPECT_EQ(parseVariantAttributes("a: 1, b, c: 2: 3, : x"), (Map{{"a", "1"}, {"", "x"}}));
  // A value that holds a colon itself cannot be typed: this pair has two colons and is dropped
  // whole.
  EXPECT_EQ(parseVariantAttributes("time: 10:30"), Map{});
  // Of two equal keys the later one wins.
  EXPECT_EQ(parseVariantAttributes("k: 1, k: 2"), (Map{{"k", "2"}}));
  const json attributes = json::parse(R"({"size": "Large", "color": "Red"})");
  // What the editor shows for stored attributes must read back as the same pairs, or opening and
  // saving a variant would change them.
  EXPECT_EQ(parseVariantAttributes(variantAttributesText(attributes)), (Map{{"size", "Large"}, {"color", "Red"}}));
}

TEST(VariantRulesTest, AnUpdateNeverCarriesStock) {
  VariantFormValues form{.productId = 3, .name = " L ", .barcode = "", .costPrice = "", .sellingPrice = "9",
                         .stockQuantity = "4"};
  const json create = variantCreateBody(form);
  EXPECT_EQ(create["stock_quantity"], 4.0);
  // A blank cost goes out as zero and a blank barcode as empty text, but a blank sku is left out
  // of the body.
  EXPECT_EQ(create["cost_price"], 0.0);
  EXPECT_EQ(create["barcode"], "");
  EXPECT_FALSE(create.contains("sku"));
  const json update = variantUpdateBody(form);
  // The form still holds "4", but the key is absent rather than zero, so an update says nothing
  // about stock.
  EXPECT_FALSE(update.contains("stock_quantity"));
  EXPECT_EQ(update["name"], "L");
  EXPECT_EQ(update["selling_price"], 9.0);
}

TEST(PackRulesTest, PricesReadWithTheBusinessSeparatorsOrAreRefused) {
  // Price and refused together tell three results apart: a price, a blank field (no price, not
  // refused) and a refused text (no price, refused).
  struct Case {
    const char* text;
    NumberConvention convention;
    std::optional<double> price;
    bool refused;
  };
  // An empty convention reads the point as decimal and the comma as grouping. The same text can
  // therefore change its meaning: "1,5" is refused by default and is 1.5 where the comma is the
  // decimal mark.
  const std::vector<Case> cases{
      {"K 1,250.00", {}, 1250, false},
      {"1 250.5", {}, std::nullopt, true},  // a blank is no grouping where "," groups thousands
      {"", {}, std::nullopt, false},
      {"1,5", {}, std::nullopt, true},  // not fifteen
      {"1,5", {.decimal = ",", .grouping = "."}, 1.5, false},
      {"1.250,75", {.decimal = ",", .grouping = "."}, 1250.75, false},
      {"12.5.1", {}, std::nullopt, true},
      {"1.255", {}, std::nullopt, true},
      {"abc", {}, std::nullopt, true},
      {"-4", {}, std::nullopt, true},
  };
  for (const auto& c : cases) {
    const PackPriceReading reading = readPackPrice(c.text, c.convention);
    // The text is added to the message so that a failure names its row.
    EXPECT_EQ(reading.price, c.price) << c.text;
    EXPECT_EQ(reading.refused, c.refused) << c.text;
  }
  EXPECT_EQ(packQuantityText(12), "12");
  // Decimals are written only as far as needed: 2.5 stays "2.5", unlike a price, which is filled
  // up to two places.
  EXPECT_EQ(packQuantityText(2.5), "2.5");
  EXPECT_EQ(packQuantityText(0.125), "0.125");
}

// The crate of 24 stands before the box of 12 so that sorting shows, only the crate has a price,
// and the third pack is inactive.
Product productWithPacks() {
  Product product;
  product.id = 5;
  product.name = "Juice";
  ProductPackSize crate;
  crate.unitId = 8;
  crate.quantity = 24;
  crate.sellingPrice = 1500;
  ProductPackSize box;
  box.unitId = 9;
  box.quantity = 12;
  ProductPackSize retired;
  retired.unitId = 10;
  retired.quantity = 6;
  retired.isActive = false;
  product.packSizes = {crate, box, retired};
  return product;
}

TEST(PackRulesTest, TheSaveKeepsInactivePacksAndStopsAtAnInvalidRow) {
  const Product product = productWithPacks();
  const auto drafts = packDraftsOf(product);
  ASSERT_EQ(drafts.size(), 2u);  // the active packs, smallest first
  EXPECT_EQ(drafts[0].unitId, 9);
  EXPECT_EQ(drafts[1].quantity, "24");
  EXPECT_EQ(drafts[1].price, "1500.00");

  const auto saved = packsToSave(drafts, product, "bottles", [](std::int64_t) { return std::string("Box"); });
  ASSERT_FALSE(saved.error);
  // Two drafts make three packs: the inactive one has no row in the editor and is taken from the
  // product, after the edited ones. Without it, saving the list would lose that pack.
  ASSERT_EQ(saved.packs.size(), 3u);
  EXPECT_EQ(saved.packs[2].unitId, 10);
  EXPECT_FALSE(saved.packs[2].isActive);
  EXPECT_EQ(saved.packs[2].toPayload()["is_active"], false);
  EXPECT_EQ(saved.packs[1].sellingPrice, 1500);

  // A missing quantity, a quantity of zero and a missing unit each stop the save.
  for (const PackDraftValues& bad : {PackDraftValues{.unitId = 9, .quantity = ""}, PackDraftValues{.unitId = 9, .quantity = "0"},
                                     PackDraftValues{.quantity = "3"}}) {
    const auto refused = packsToSave({bad}, product, "bottles", {});
    EXPECT_EQ(refused.error, "Choose a pack and how many bottles it holds.");
    // No pack is returned beside an error, so a caller cannot send half a list.
    EXPECT_TRUE(refused.packs.empty());
  }
  {
    // The rows are written as the business types numbers, so that an untouched row saves as it was.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    Product halves = productWithPacks();
    // The box now holds 1.5 and is still the smaller pack, so it stays the first draft.
    halves.packSizes[1].quantity = 1.5;
    const auto commaDrafts = packDraftsOf(halves);
    ASSERT_EQ(commaDrafts.size(), 2u);
    EXPECT_EQ(commaDrafts[0].quantity, "1,5");
    EXPECT_EQ(commaDrafts[1].price, "1500,00");
    // The separators must be those the drafts were written with, or "1500,00" would not read as
    // 1500. The first save above leaves them to the defaults, which fit the point.
    const auto commaSaved = packsToSave(commaDrafts, halves, "bottles", {}, PriceFormatter::thousandsSeparator(),
                                        PriceFormatter::decimalSeparator());
    // The part after << is evaluated only when the assertion fails, and then error holds a value
    // to dereference.
    ASSERT_FALSE(commaSaved.error) << *commaSaved.error;
    ASSERT_EQ(commaSaved.packs.size(), 3u);
    EXPECT_EQ(commaSaved.packs[0].quantity, 1.5);
    EXPECT_EQ(commaSaved.packs[1].sellingPrice, 1500);
  }
  Product plain;
  plain.id = 1;
  const auto none = packsToSave(packDraftsOf(plain), plain, "units", {});
  EXPECT_FALSE(none.error);
  EXPECT_TRUE(none.packs.empty());  // an empty row is skipped: an empty list goes out
  // Blanks around the typed name are forgiven, a different letter case is not.
  EXPECT_TRUE(permanentDeletionConfirmed("  Juice ", "Juice"));
  EXPECT_FALSE(permanentDeletionConfirmed("juice", "Juice"));
}

TEST(ImagesModelTest, CreationKeepsPendingFilesInDisplayOrder) {
  ProductImagesModel images(false, std::nullopt, {});
  // The second "/a.jpg" is dropped, and the first file becomes the primary image because there was
  // none.
  images.addPendingFiles({"/a.jpg", "/b.jpg", "/c.jpg", "/a.jpg"});
  EXPECT_EQ(images.primary(), "/a.jpg");
  EXPECT_EQ(images.gallery(), (std::vector<std::string>{"/b.jpg", "/c.jpg"}));
  images.choosePrimary("/c.jpg");
  // The former primary goes to the front of the gallery, so choosing "/c.jpg" turns a, b, c into
  // c, a, b.
  EXPECT_EQ(images.gallery(), (std::vector<std::string>{"/a.jpg", "/b.jpg"}));
  EXPECT_EQ(images.pendingFiles(), (std::vector<std::string>{"/c.jpg", "/a.jpg", "/b.jpg"}));
  images.remove("/c.jpg");
  // When the primary is removed, the first gallery image takes its place.
  EXPECT_EQ(images.primary(), "/a.jpg");
  images.remove("/a.jpg");
  images.remove("/b.jpg");
  EXPECT_FALSE(images.primary());
  EXPECT_TRUE(images.gallery().empty() && images.pendingFiles().empty());
}

TEST(ImagesModelTest, EditingDefersServerDeletionsToTheSave) {
  ProductImagesModel images(true, std::nullopt, {});
  images.addUploaded({"https://x/1.jpg", "https://x/2.jpg"});
  EXPECT_EQ(images.primary(), "https://x/1.jpg");
  EXPECT_EQ(images.gallery(), std::vector<std::string>{"https://x/2.jpg"});
  images.addUploaded({"https://x/3.jpg"});
  // A primary already exists, so the third image joins the second in the gallery.
  EXPECT_EQ(images.gallery().size(), 2u);
  images.choosePrimary("https://x/1.jpg");  // the current one: nothing changes
  EXPECT_EQ(images.primary(), "https://x/1.jpg");
  images.remove("https://x/1.jpg");
  EXPECT_EQ(images.primary(), "https://x/2.jpg");
  images.addUploaded({"/home/me/local.jpg"});
  images.remove("/home/me/local.jpg");
  images.remove("C:\\pics\\a.jpg");
  // Only the removed image with a web address is noted for deletion on the server; the two device
  // paths, one in Unix and one in Windows form, are not.
  EXPECT_EQ(images.removedServerImages(), std::vector<std::string>{"https://x/1.jpg"});
  EXPECT_EQ(images.newFilesToUpload({"/p/1.jpg"}), std::vector<std::string>{"/p/1.jpg"});
  // The call above has already handed this file out, so a second try of the save does not upload
  // it again.
  EXPECT_TRUE(images.newFilesToUpload({"/p/1.jpg"}).empty());
  const auto gallery = images.gallery();
  images.takeInputs(images.primary(), gallery);  // an equal rebuild keeps the copy
  EXPECT_EQ(images.gallery(), gallery);
}

TEST(LookupListRulesTest, UnitsAndCategoriesFilterAndDescribeThemselves) {
  UnitOfMeasurement kg;
  kg.name = "Kilogram";
  kg.code = "KG";
  kg.symbol = "kg";
  kg.category = UnitCategory::weight;
  kg.isBaseUnit = true;
  kg.decimalPlaces = 3;
  UnitOfMeasurement bag;
  bag.name = "Bag";
  bag.code = "BAG";
  bag.conversionFactor = 12.5;
  bag.decimalPlaces = 1;
  bag.tenantSpecific = true;
  bag.isActive = false;
  const UnitGroups groups{{"weight", {kg}}, {"packaging", {bag}}};
  const UnitGroups found = filterUnitGroups(groups, "KG");
  // One group is left because "packaging" holds only the bag, which does not match.
  ASSERT_EQ(found.size(), 1u);  // any letter case; the category without a match is dropped
  EXPECT_EQ(found[0].first, "weight");
  EXPECT_TRUE(filterUnitGroups(groups, " kg").empty());  // the text is not trimmed
  const UnitCounts counts = unitCounts({kg, bag}, groups);
  EXPECT_EQ(counts.total, 2u);
  EXPECT_EQ(counts.active, 1u);
  EXPECT_EQ(counts.custom, 1u);
  // A base unit has no factor to show; the bag's line gives its factor and uses the singular for
  // one decimal place.
  EXPECT_EQ(unitRowLine(kg), "Code: KG - Base stock unit - 3 decimal places");
  EXPECT_EQ(unitRowLine(bag), "Code: BAG - 1 BAG = 12.5 base units - 1 decimal place");
  EXPECT_EQ(unitDeleteQuestion(bag), "Delete \"Bag\" (BAG)?");
  EXPECT_EQ(unitGroupLabel("bulk"), "Bulk");

  Category drinks;
  drinks.name = "Beverages";
  drinks.productCount = 3;
  Category bevel;
  bevel.name = "Bevel";
  Category other;
  other.name = "Drinks";
  EXPECT_EQ(filterCategories({drinks, bevel, other}, "bev").size(), 2u);
  // The product count picks the question: with 3 products it warns what happens to them, with none
  // it simply asks.
  EXPECT_EQ(categoryDeleteQuestion(drinks), "\"Beverages\" has 3 product(s). They will be uncategorized.");
  EXPECT_EQ(categoryDeleteQuestion(bevel), "Delete \"Bevel\"?");
}

TEST(LookupListRulesTest, UnitFactorsAreWrittenWholeOrWithFourDecimalsAtMost) {
  // The value is rounded to four decimals, then trailing zeros go: 0.33333 gives "0.3333" and
  // 0.999999 gives "1". A tiny factor such as 0.00001 reads "0" though it is not zero.
  const std::pair<double, const char*> cases[] = {{3000, "3000"}, {24, "24"},   {0.5, "0.5"},        {0.125, "0.125"},
                                                  {0.33333, "0.3333"}, {0.999999, "1"}, {0.00001, "0"}, {0.75, "0.75"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(formatUnitFactor(value), text) << value;
  UnitOfMeasurement crate;
  crate.conversionFactor = 1000;
  // The form's field writes a whole number with ".0", unlike formatUnitFactor, which gives "1000".
  EXPECT_EQ(unitContainsText(crate), "1000.0");
  crate.conversionFactor = 0.25;
  EXPECT_EQ(unitContainsText(crate), "0.25");
}

TEST(LookupListRulesTest, TheUnitFormSendsItsFieldsAndTheDescriptionOnlyWhenItChanged) {
  UnitOfMeasurement edited;
  edited.code = "CTN24";
  edited.description = "Cardboard";
  UnitFormValues form{.name = " Carton ", .code = "CTN24", .symbol = "ctn", .contains = "24", .description = "Cardboard "};
  UnitFormPayload payload = unitFormPayload(form, edited);
  ASSERT_TRUE(payload.body);
  // "Cardboard " differs from the stored text only by a blank at its end, which does not count as
  // a change.
  EXPECT_FALSE(payload.body->contains("description"));
  EXPECT_EQ((*payload.body)["name"], "Carton");
  EXPECT_EQ((*payload.body)["conversion_factor"], 24.0);
  form.description = "";
  // A cleared description is sent as empty text, since leaving it out would tell the server of no
  // change. A new unit has nothing to clear, so there it is left out.
  EXPECT_EQ((*unitFormPayload(form, edited).body)["description"], "");
  EXPECT_FALSE(unitFormPayload(form, std::nullopt).body->contains("description"));
  form.name = " ";
  form.contains = "abc";
  // Name and contents are both wrong here; the name is reported first.
  EXPECT_EQ(unitFormPayload(form, std::nullopt).error, "Give the unit a name.");
  form.name = "Carton";
  EXPECT_EQ(unitFormPayload(form, std::nullopt).error, "The unit contents must be a number greater than zero.");
  // Symbol, code and name are tried in this order, trimmed, and the first that is not blank is
  // used.
  EXPECT_EQ(unitDraftSymbol(" ", " CTN ", "Carton"), "CTN");
  EXPECT_EQ(unitDraftSymbol("", "", ""), "unit");
}

Category category(std::int64_t id, std::string name, std::optional<std::int64_t> parent = std::nullopt) {
  Category c;
  c.id = id;
  c.name = std::move(name);
  if (parent) {
    // The parent holds only its id and no parent of its own, so what lies below a category can be
    // found only by matching ids across the list.
    auto placeholder = std::make_shared<Category>();
    placeholder->id = parent;
    c.parent = placeholder;
  }
  return c;
}

TEST(LookupListRulesTest, ACategoryMayGoUnderAnythingButItselfAndWhatIsBelowIt) {
  // Drinks > Juice > Orange, Drinks > Tea, and Snacks; listed with children before their parents.
  const std::vector<Category> all{category(3, "Orange", 2), category(2, "Juice", 1), category(1, "Drinks"),
                                  category(5, "Tea", 1), category(4, "Snacks")};
  auto names = [](const std::vector<Category>& categories) {
    std::vector<std::string> out;
    for (const auto& c : categories) out.push_back(c.name);
    return out;
  };
  using Names = std::vector<std::string>;
  // Orange is two levels down and listed before Juice, so one pass from the top would meet it
  // before Juice is known to lie below Drinks.
  EXPECT_EQ(names(categoryParentCandidates(all, all[2])), (Names{"Snacks"}));
  // The present parent, Drinks, stays on offer, and the candidates keep the order of the list.
  EXPECT_EQ(names(categoryParentCandidates(all, all[1])), (Names{"Drinks", "Tea", "Snacks"}));
  EXPECT_EQ(names(categoryParentCandidates(all, all[0])), (Names{"Juice", "Drinks", "Tea", "Snacks"}));
  EXPECT_EQ(categoryParentCandidates(all, std::nullopt).size(), 5u);
}

TEST(LookupListRulesTest, CategoryColoursReadAsHexadecimalWithTheHashAsAnOpaqueAlpha) {
  // The six digits are the colour, and the hash becomes the alpha FF in front of them.
  EXPECT_EQ(categoryColourValue(std::string("#10B981")), 0xFF10B981u);
  EXPECT_EQ(categoryColourValue(std::string("#80FF0000")), 0x80FF0000u);  // the lowest 32 bits
  // Refused for a missing hash, for being a colour name, and for a letter that is no hexadecimal
  // digit.
  for (const char* bad : {"10B981", "emerald", "#12G456"}) EXPECT_FALSE(categoryColourValue(std::string(bad))) << bad;
  EXPECT_FALSE(categoryColourValue(std::nullopt));
}

}  // namespace
