// The catalogue records read from the forms the server and the local cache give them, written back, and
// the selling values worked out from a product's warehouse pack.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/typed_amounts.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/price_formatter.hpp"
#include "data/models/catalogue/category.hpp"
#include "data/models/catalogue/product.hpp"
#include "data/models/catalogue/product_pack_size.hpp"
#include "data/models/catalogue/product_price_list.hpp"
#include "data/models/catalogue/product_variant.hpp"
#include "data/models/catalogue/unit_of_measurement.hpp"

namespace {

using json = nlohmann::json;

// Reads catalogue records from JSON in the shapes the server, the local cache and the offline form
// produce, writes them back, and checks the values derived from them. Two sample products feed the
// round trip and equality tests; the other tests use short inline objects that isolate one rule
// each. A recurring theme is which keys tolerate a wrong type and which make the read throw. The
// rest covers low stock, margins, selling in warehouse packs, pack names and price lists.
json serverProduct() {
  // Mixes notations on purpose: amounts as text and as numbers, ids as text, whole numbers where
  // reals are stored. The round trip test relies on this to show that the written form is uniform.
  return json::parse(R"({
    "id": 41, "name": "Mango Juice", "slug": "mango-juice", "sku": "MJ-1", "barcode": "600100",
    "barcodes": ["600101"], "description": "Fresh", "hs_code": "2009",
    "category_details": {"id": 3, "name": "Drinks", "slug": "drinks", "description": "", "parent": 1,
                         "parent_name": "Food", "is_active": true, "display_order": 2, "product_count": 9},
    "tags": ["cold"], "cost_price": "1.20", "selling_price": 2.5, "wholesale_price": 2, "tax_rate": 16.5,
    "tax_configuration": "7", "mra_eis_product_code": "P-9", "mra_eis_metadata": {"price_basis": "net"},
    "price_includes_tax": true,
    "unit_details": {"id": 5, "name": "Bottle", "code": "BTL", "symbol": "btl", "category": "quantity",
                     "decimal_places": 0, "is_base_unit": true, "conversion_factor": 1, "is_active": true,
                     "tenant_specific": false},
    "weight": 0.5, "weight_unit": 9, "stock_quantity": 30, "low_stock_threshold": 6, "reorder_point": 4,
    "reorder_quantity": 24, "track_inventory": true, "allow_backorder": false,
    "free_with": [12], "free_with_details": [{"id": 12, "name": "Straw"}], "location": "A1",
    "image_url": "products/mango.jpg", "gallery_images": ["products/m2.jpg"],
    "is_active": true, "is_featured": true, "is_taxable": true, "is_sellable": true, "show_online": false,
    "online_availability": "always", "meta_title": "", "created_at": "2024-01-15T08:30:00Z",
    "updated_at": "2024-02-01T10:00:00Z", "sales_account": 4001.0,
    "variants": [{"id": 2, "product_id": 41, "name": "Large", "sku": "MJ-L", "attributes": {"size": "L"},
                  "selling_price": "3", "is_active": true}],
    "pack_sizes": [{"id": 8, "unit_id": 6, "unit_name": "Crate", "unit_code": "CRT", "unit_symbol": "crt",
                    "quantity": 12, "selling_price": 27, "barcode": "600199"}],
    "warehouse_unit": {"unit_id": 6, "unit_name": "Crate", "quantity": 12},
    "packaged_from": "40", "pack_content": "12", "is_low_stock": false, "inventory_value": 36
  })");
}

// Written by the product form while the server was out of reach: a negative id, a picked file, no
// category object, only the identifiers of its category and unit.
json offlineProduct() {
  // There is no unit object here, so the unit has to be put together from unit_id and unit_code.
  return json::parse(R"({
    "id": -3, "name": "Samosa", "sku": "LOCAL-3", "category_id": 3, "unit_id": 5, "unit_code": "PC",
    "cost_price": 0.4, "selling_price": 1, "tax_rate": 0, "stock_quantity": 0, "track_inventory": false,
    "image": "file:///tmp/samosa.png", "created_at": "2024-03-01T09:00:00Z"
  })");
}

TEST(ProductRecordTest, EmptyObjectReadsTheDefaults) {
  // Missing time stamps fall back to the current time, which can only be checked by enclosing the
  // read between two clock readings.
  const Timestamp before = currentTimestamp();
  const Product product = Product::fromJson(json::object());
  const Timestamp after = currentTimestamp();
  EXPECT_FALSE(product.id);
  EXPECT_EQ(product.name, "");
  EXPECT_EQ(product.sellingPrice, 0);
  // The default applies to a missing key; text that is not a number gives 0 instead, as the
  // reading rules below show.
  EXPECT_EQ(product.lowStockThreshold, 10);
  EXPECT_EQ(product.reorderPoint, 5);
  EXPECT_TRUE(product.trackInventory && product.isActive && product.isSellable && product.showOnline);
  EXPECT_FALSE(product.allowBackorder || product.isFeatured || product.isTaxable);
  EXPECT_EQ(product.onlineAvailability, "stock");
  EXPECT_FALSE(product.category || product.unit || product.warehouseUnit || product.wholesalePrice);
  EXPECT_TRUE(product.mraEisMetadata.is_object() && product.mraEisMetadata.empty());
  for (const Timestamp stamp : {product.createdAt, product.updatedAt}) {
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
  }
  // The record built in code takes the same defaults.
  Product built;
  // The two records were made at different moments, so their stamps are made equal before the
  // comparison.
  built.createdAt = product.createdAt;
  built.updatedAt = product.updatedAt;
  EXPECT_EQ(built, product);
}

TEST(ProductRecordTest, ReadingRules) {
  struct Case {
    const char* in;
    // Looks only at the fields its input is about; the rest of the record is left unchecked.
    std::function<void(const Product&)> check;
  };
  // Null counts as missing and gives the default (reorder_point 5), while a present but unreadable
  // number gives 0. For a key with several spellings the first one present and not null wins: an
  // empty hs_code beats hsCode, but a null one gives way to HSCODE, whose number becomes text.
  const std::vector<Case> cases = {
      {R"({"low_stock_threshold": "many"})", [](const Product& p) { EXPECT_EQ(p.lowStockThreshold, 0); }},
      {R"({"reorder_point": null, "cost_price": true})",
       [](const Product& p) { EXPECT_EQ(p.reorderPoint, 5); EXPECT_EQ(p.costPrice, 0); }},
      {R"({"wholesale_price": "n/a"})", [](const Product& p) { EXPECT_EQ(p.wholesalePrice, 0.0); }},
      {R"({"wholesale_price": null})", [](const Product& p) {
         // An optional price keeps the difference: null leaves it empty and off the written form,
         // whereas "n/a" above is a stored 0.
         EXPECT_FALSE(p.wholesalePrice);
         EXPECT_FALSE(p.toJson().contains("wholesale_price"));
       }},
      {R"({"hs_code": "", "hsCode": "2009"})", [](const Product& p) { EXPECT_EQ(p.hsCode, ""); }},
      {R"({"hs_code": null, "HSCODE": 2009})", [](const Product& p) { EXPECT_EQ(p.hsCode, "2009"); }},
      {R"({"unit": 7})", [](const Product& p) {
         ASSERT_TRUE(p.unit);
         EXPECT_EQ(p.unit->id, 7);
         EXPECT_EQ(p.unit->name + p.unit->code + p.unit->symbol, "");
         // A unit known only by its number gets the category quantity, while a unit object without
         // a category reads as custom.
         EXPECT_EQ(p.unit->category, UnitCategory::quantity);
       }},
      {R"({"unit_code": "KG"})", [](const Product& p) {
         ASSERT_TRUE(p.unit);
         // A code alone is enough for a unit, and it also serves as name and symbol, but it brings
         // no id.
         EXPECT_FALSE(p.unit->id);
         EXPECT_EQ(p.unit->name, "KG");
         EXPECT_EQ(p.unit->symbol, "KG");
         EXPECT_EQ(p.formattedUnit(), "KG");
       }},
      {R"({"unit_id": "x", "weight_unit_id": "4"})", [](const Product& p) {
         // An id that cannot be read creates no unit, and the display falls back to "pc". The text
         // "4" for the weight unit is readable.
         EXPECT_FALSE(p.unit);
         EXPECT_EQ(p.formattedUnit(), "pc");
         ASSERT_TRUE(p.weightUnit);
         EXPECT_EQ(p.weightUnit->id, 4);
       }},
      {R"({"category": 3, "category_name": "Drinks"})", [](const Product& p) {
         ASSERT_TRUE(p.category);
         // A bare number and a separate name are combined into one category without a parent.
         EXPECT_EQ(p.category->id, 3);
         EXPECT_EQ(p.category->name, "Drinks");
         EXPECT_FALSE(p.category->parent);
       }},
      {R"({"category_name": ""})", [](const Product& p) { EXPECT_FALSE(p.category); }},
      {R"({"category": {"id": 8, "name": "Tea"}, "category_id": 3})",
       [](const Product& p) { EXPECT_EQ(p.category->id, 8); }},
      {R"({"free_with": [4, "5", 6.0], "free_with_details": [{"id": 4, "name": null}, {"id": "5"}, 9,
           {"id": 7, "name": 12}, {"id": 7, "name": "Cup"}]})",
       [](const Product& p) {
         // Only true JSON integers count as ids in this list, so the text "5" and the real 6.0 are
         // dropped.
         EXPECT_EQ(p.freeWith, (std::vector<std::int64_t>{4}));
         // A null name is kept as empty text, entries without an integer id are skipped, and for
         // id 7 the entry named Cup decides.
         EXPECT_EQ(p.freeWithNames, (std::map<std::int64_t, std::string>{{4, ""}, {7, "Cup"}}));
       }},
      {R"({"price_includes_tax": true, "mra_eis_metadata": {"price_includes_tax": false}})",
       [](const Product& p) { EXPECT_EQ(p.mraEisMetadata, json({{"price_includes_tax", false}})); }},
      {R"({"price_includes_tax": true, "vat_inclusive": null, "other": 1})",
       [](const Product& p) {
         // Without a metadata object, the tax flags found beside it are gathered into one, a null
         // included, and unrelated keys are left out. In the case before, the value already in the
         // metadata wins over the outer flag.
         EXPECT_EQ(p.mraEisMetadata, json({{"price_includes_tax", true}, {"vat_inclusive", nullptr}}));
       }},
      {R"({"tax_configuration": null, "tax_configuration_id": "12"})",
       [](const Product& p) { EXPECT_EQ(p.taxConfigurationId, 12); }},
      {R"({"tax_configuration": "1.5"})", [](const Product& p) { EXPECT_FALSE(p.taxConfigurationId); }},
      {R"({"tax_configuration": {"id": 2}})", [](const Product& p) { EXPECT_FALSE(p.taxConfigurationId); }},
      {R"({"packaged_from": 40.0, "pack_content": "x"})", [](const Product& p) {
         // A real such as 40.0 is not taken as an id here, though the text "40" in the server
         // sample is.
         EXPECT_FALSE(p.packagedFrom);
         EXPECT_FALSE(p.packContent);
       }},
      {R"({"sales_account": -7.9, "is_low_stock": true})", [](const Product& p) {
         // Cut towards zero: -7.9 gives -7, where rounding down would give -8.
         EXPECT_EQ(p.salesAccount, -7);
         EXPECT_EQ(p.isLowStock, true);
       }},
      {R"({"created_at": 2024, "updated_at": "yesterday", "image": "  ", "gallery_image_urls": "x"})",
       [](const Product& p) {
         // The number 2024 must not be read as a year, so the stamp falls back to now. The check
         // assumes the machine's clock is past the start of 2025.
         EXPECT_GT(p.createdAt, *parseIsoTimestamp("2025-01-01"));
         EXPECT_FALSE(p.image);
         EXPECT_TRUE(p.gallery.empty());
       }},
      {R"({"variants": [1, {"name": "Small", "product": {"id": 4}}], "pack_sizes": ["x"],
           "warehouse_unit": 6})",
       [](const Product& p) {
         // The entry that is not an object is skipped. Fatal, because the remaining one is indexed
         // next.
         ASSERT_EQ(p.variants.size(), 1u);
         // A nested product object is not searched for its id, which stays 0.
         EXPECT_EQ(p.variants[0].productId, 0);
         EXPECT_TRUE(p.packSizes.empty());
         EXPECT_FALSE(p.warehouseUnit);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    c.check(Product::fromJson(json::parse(c.in)));
  }
}

// These keys throw instead of falling back, and a bad value deep inside a variant, pack or
// category rejects the product as a whole. Strictness differs by key: sales_account accepts a real
// but not text, while cost_price accepts text.
TEST(ProductRecordTest, AValueOfTheWrongTypeUnderAStrictKeyFailsTheWholeRecord) {
  for (const char* in : {R"({"id": "5"})", R"({"id": 5.5})", R"({"name": 5})", R"({"is_active": 1})",
                         R"({"track_inventory": "true"})", R"({"barcodes": ["1", 2]})", R"({"tags": "a"})",
                         R"({"variants": "none"})", R"({"variants": [{"is_active": "yes"}]})",
                         R"({"pack_sizes": [{"id": "3"}]})", R"({"category_details": {"name": 4}})",
                         R"({"category_name": 4})", R"({"unit_code": 4})", R"({"sales_account": "4001"})",
                         R"({"free_with": 4})", R"({"free_with_details": {}})", R"({"meta_title": false})"}) {
    EXPECT_THROW(Product::fromJson(json::parse(in)), JsonReadError) << in;
  }
}

TEST(ProductRecordTest, EveryFormRoundTripsThroughTheCacheForm) {
  struct Case {
    const char* name;
    json in;
  };
  // The written form of the server sample serves as an input of its own below, so the cache form
  // is read back as well.
  const json cacheForm = Product::fromJson(serverProduct()).toJson();
  for (const auto& c : {Case{"server", serverProduct()}, Case{"cache", cacheForm}, Case{"offline", offlineProduct()}}) {
    SCOPED_TRACE(c.name);
    const Product read = Product::fromJson(c.in);
    const json written = read.toJson();
    const Product again = Product::fromJson(written);
    // Written forms are compared, not records, because the cache form drops fields and the reread
    // record need not equal the first.
    EXPECT_EQ(again.toJson(), written);
    // JSON equality treats 12 and 12.0 as the same, so only the text shows a changed number type.
    EXPECT_EQ(again.toJson().dump(), written.dump());  // same keys and the same integer or real literals
    EXPECT_EQ(again.id, read.id);
    // Safe to dereference only because all three inputs lead to a unit.
    EXPECT_EQ(again.unit->toJson(), read.unit->toJson());
    EXPECT_EQ(again.image, read.image);
    EXPECT_EQ(again.gallery, read.gallery);
    EXPECT_EQ(again.packSizes, read.packSizes);
    EXPECT_EQ(again.mraEisMetadata, read.mraEisMetadata);
  }

  // Integers stay integers and reals stay reals, whatever the server sent.
  EXPECT_TRUE(cacheForm.at("id").is_number_integer());
  EXPECT_TRUE(cacheForm.at("category_id").is_number_integer());
  EXPECT_TRUE(cacheForm.at("stock_quantity").is_number_float());
  EXPECT_TRUE(cacheForm.at("cost_price").is_number_float());
  EXPECT_EQ(cacheForm.at("cost_price"), 1.2);
  // Arrives as the text "7" under tax_configuration and leaves as a number under the _id spelling.
  EXPECT_EQ(cacheForm.at("tax_configuration_id"), 7);
  EXPECT_EQ(cacheForm.at("image"), "products/mango.jpg");
  EXPECT_EQ(cacheForm.at("gallery_images"), json::array({"products/m2.jpg"}));
  EXPECT_EQ(cacheForm.at("meta_title"), "");
  EXPECT_EQ(cacheForm.at("unit_details").at("symbol"), "btl");
  EXPECT_EQ(cacheForm.at("pack_sizes")[0].at("selling_price"), 27.0);
  EXPECT_EQ(cacheForm.at("packaged_from"), 40);
  // Keys the cache form leaves out even though the server sample fills most of them; a product
  // read from the cache therefore lacks these values.
  for (const char* never : {"slug", "category_details", "variants", "warehouse_unit", "created_at", "updated_at",
                            "free_with_details", "sales_account", "is_low_stock", "inventory_value", "weight_unit"}) {
    EXPECT_FALSE(cacheForm.contains(never)) << never;
  }

  // What the cache form keeps and loses.
  const Product server = Product::fromJson(serverProduct());
  const Product cached = Product::fromJson(cacheForm);
  EXPECT_EQ(server.category->displayName(), "Food > Drinks");
  // Only category_id survives, so the cached category is a placeholder with an id and no name.
  EXPECT_EQ(cached.category->id, 3);
  EXPECT_EQ(cached.category->name, "");
  EXPECT_EQ(cached.slug, "");
  EXPECT_TRUE(cached.variants.empty());
  EXPECT_FALSE(cached.warehouseUnit);
  EXPECT_EQ(cached.unit->toJson(), server.unit->toJson());
  // Follows from the losses above; code must not expect a cached product to equal the one
  // downloaded.
  EXPECT_NE(cached, server);

  // The offline product keeps its negative id and its picked file as they are.
  const json offline = Product::fromJson(offlineProduct()).toJson();
  // The negative id has to survive, since it identifies a product the server has not numbered.
  EXPECT_EQ(offline.at("id"), -3);
  EXPECT_EQ(offline.at("image"), "file:///tmp/samosa.png");
  EXPECT_EQ(offline.at("unit_details").at("code"), "PC");
}

TEST(ProductRecordTest, EqualityAndHash) {
  const Product a = Product::fromJson(serverProduct());
  Product b = a;
  EXPECT_EQ(a, b);
  // Equal records must hash alike, or hashed containers would treat them as different keys.
  EXPECT_EQ(std::hash<Product>{}(a), std::hash<Product>{}(b));
  b.freeWithNames.clear();
  b.salesAccount.reset();
  b.packContent = 99;
  EXPECT_EQ(a, b);  // fields outside the comparison
  b.warehouseUnit->quantity = 6;
  EXPECT_NE(a, b);
  // Starts again from a full copy, so the category is the only difference. Both samples have
  // category id 3, which shows that the comparison looks beyond the id.
  b = a;
  b.category = Product::fromJson(offlineProduct()).category;
  EXPECT_NE(a, b);
}

TEST(ProductRecordTest, DerivedValues) {
  // Sets up the formatter before the price text near the end depends on it.
  PriceFormatter::configure();
  const auto product = [](const char* in) { return Product::fromJson(json::parse(in)); };
  // Stock is low at or below the larger of the two limits: with 3 and 5 the limit is 5, so 5 is
  // low and 5.01 is not; with 8 and 5 it is 8.
  EXPECT_TRUE(product(R"({"stock_quantity": 5, "low_stock_threshold": 3, "reorder_point": 5})").isLowStockValue());
  EXPECT_FALSE(product(R"({"stock_quantity": 5.01, "low_stock_threshold": 3, "reorder_point": 5})").isLowStockValue());
  EXPECT_TRUE(product(R"({"stock_quantity": 8, "low_stock_threshold": 8, "reorder_point": 5})").isLowStockValue());
  // An inactive or untracked product is not reported as low, even with nothing in stock.
  EXPECT_FALSE(product(R"({"stock_quantity": 0, "is_active": false})").isLowStockValue());
  EXPECT_FALSE(product(R"({"stock_quantity": 0, "track_inventory": false})").isLowStockValue());
  // The margin is taken on the selling price, so a price of 0 gives 0 instead of a division by
  // zero. For price 4 and cost 5 it is (4 - 5) / 4, or -25 percent.
  EXPECT_EQ(product(R"({"selling_price": 0, "cost_price": 3})").profitMarginPercentage(), 0);
  EXPECT_EQ(product(R"({"selling_price": 4, "cost_price": 5})").profitMarginPercentage(), -25);
  // Whole quantities show no decimals, others two.
  EXPECT_EQ(product(R"({"stock_quantity": 12.0})").formattedStock(), "12");
  EXPECT_EQ(product(R"({"stock_quantity": 2.5})").formattedStock(), "2.50");
  {
    // The braces end the comma convention before the price check below, which expects a decimal
    // point.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    EXPECT_EQ(product(R"({"stock_quantity": 2.5})").formattedStock(), "2,50");
  }
  EXPECT_EQ(product(R"({"selling_price": 1234.5})").formattedPrice(), "MK 1,234.50");
  // A site id alone links the product, whereas a description or a blank code does not.
  EXPECT_TRUE(product(R"({"mra_eis_site_id": " S1 "})").isMraEisLinked());
  EXPECT_FALSE(product(R"({"mra_eis_description": "x", "mra_eis_product_code": "  "})").isMraEisLinked());
}

TEST(SellingPackTest, PricesAndCountsInTheWarehousePack) {
  struct Case {
    const char* in;
    double sellPrice;
    // Stock counted in packs and fractional on purpose; the count below is the number of whole
    // packs.
    double sellStock;
    std::int64_t sellableCount;
    bool isSellOut;
  };
  // With a pack of 12, a price of 2.5 becomes 30 and a stock of 30 becomes 2.5 packs, of which 2
  // can be sold. A price given on the pack replaces the multiplied one. A quantity of 0 or below
  // leaves price and stock in base units, so nothing is divided by zero.
  const Case cases[] = {
      // The base unit itself as warehouse unit: no selling pack, its price ignored.
      {R"({"unit": 5, "selling_price": 2.5, "stock_quantity": 30,
           "warehouse_unit": {"unit_id": 5, "quantity": 1, "selling_price": 9}})", 2.5, 30, 30, false},
      // The same pack on a product without a unit is a selling pack.
      {R"({"selling_price": 2.5, "stock_quantity": 30, "warehouse_unit": {"unit_id": 5, "quantity": 1,
           "selling_price": 9}})", 9, 30, 30, false},
      {R"({"selling_price": 2.5, "stock_quantity": 30, "warehouse_unit": {"unit_id": 5, "quantity": 1}})",
       2.5, 30, 30, false},
      // The base unit counted in a quantity other than 1 is a pack.
      {R"({"unit": 5, "selling_price": 2, "stock_quantity": 30, "warehouse_unit": {"unit_id": 5, "quantity": 10}})",
       20, 3, 3, false},
      {R"({"selling_price": 2.5, "stock_quantity": 30, "warehouse_unit": {"unit_id": 6, "quantity": 0}})",
       2.5, 30, 30, false},
      {R"({"selling_price": 2.5, "stock_quantity": 30, "warehouse_unit": {"unit_id": 6, "quantity": -2}})",
       2.5, 30, 30, false},
      {R"({"selling_price": 2.5, "stock_quantity": 30, "warehouse_unit": {"unit_id": 6, "quantity": 12}})",
       30, 2.5, 2, false},
      {R"({"stock_quantity": 35.99999999999, "warehouse_unit": {"unit_id": 6, "quantity": 12}})",
       0, 35.99999999999 / 12, 3, false},
      {R"({"stock_quantity": 35.9, "warehouse_unit": {"unit_id": 6, "quantity": 12}})", 0, 35.9 / 12, 2, false},
      {R"({"stock_quantity": 11, "warehouse_unit": {"unit_id": 6, "quantity": 12}})", 0, 11.0 / 12, 0, true},
      {R"({"stock_quantity": 11, "allow_backorder": true, "warehouse_unit": {"unit_id": 6, "quantity": 12}})",
       0, 11.0 / 12, 0, false},
      {R"({"stock_quantity": 0.0004})", 0, 0.0004, 0, true},
      {R"({"stock_quantity": 0.0005})", 0, 0.0005, 0, false},
      {R"({"stock_quantity": -3})", 0, -3, -3, true},
      {R"({"stock_quantity": -3, "track_inventory": false})", 0, -3, -3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const Product product = Product::fromJson(json::parse(c.in));
    // The expected values include quotients such as 35.9 / 12, so the comparison allows for
    // floating point rounding.
    EXPECT_DOUBLE_EQ(product.sellPrice(), c.sellPrice);
    EXPECT_DOUBLE_EQ(product.sellStock(), c.sellStock);
    // Rounded down with a small tolerance: 35.99999999999 / 12 still counts as 3 packs, while 35.9
    // / 12, about 2.99, counts as 2.
    EXPECT_EQ(product.sellableCount(), c.sellableCount);
    // Not the same as a count of 0. In packs, 11 of 12 means sold out because no whole pack is
    // left; without a pack, 0.0005 is still stock and 0.0004 is not. Allowed backorders or
    // untracked stock prevent the state, even at -3.
    EXPECT_EQ(product.isSellOut(), c.isSellOut);
  }
}

TEST(CatalogueRecordsTest, UnitsAndPacks) {
  const UnitOfMeasurement unit = UnitOfMeasurement::fromJson(json::parse(R"({"id": 3, "code": "KG",
      "created_at": "2024-01-15T08:30:00Z", "updated_at": "2024-01-16T08:30:00Z"})"));
  EXPECT_EQ(unit.createdAt, *parseIsoTimestamp("2024-01-15T08:30:00Z"));
  // No symbol was given, so the code stands in for it.
  EXPECT_EQ(unit.displaySymbol(), "KG");
  EXPECT_FALSE(unit.toJson().contains("created_at"));
  EXPECT_NE(unit, UnitOfMeasurement::fromJson(unit.toJson()));  // the time stamps take part

  const ProductPackSize text = ProductPackSize::fromJson(
      json::parse(R"({"id": 4.0, "unit_id": 6, "quantity": "12", "is_active": "false", "barcode": " 77 "})"));
  EXPECT_EQ(text.id, 4);
  EXPECT_EQ(text.quantity, 12);
  // The text "false" does not switch a pack off; only the boolean does, as checked below.
  EXPECT_TRUE(text.isActive);
  EXPECT_EQ(text.unitCategory, "packaging");
  // A pack without a price writes an explicit null, unlike a product's wholesale price, whose key
  // is left out.
  EXPECT_EQ(text.toJson().at("selling_price"), nullptr);
  // The payload has no id, the barcode is trimmed and the quantity is written as a real. Comparing
  // text works because this JSON type keeps its keys sorted.
  EXPECT_EQ(text.toPayload().dump(), R"({"barcode":"77","is_active":true,"quantity":12.0,"selling_price":null,"unit_id":6})");
  // An unreadable quantity becomes 1, not 0, so the pack counts as a single unit.
  EXPECT_EQ(ProductPackSize::fromJson(json::parse(R"({"quantity": "dozen"})")).quantity, 1);
  EXPECT_FALSE(ProductPackSize::fromJson(json::parse(R"({"is_active": false})")).isActive);
  EXPECT_EQ(ProductPackSize::fromJson(text.toJson()), text);
  // The unit's code and category lie outside the comparison, so packs that differ only there are
  // equal.
  ProductPackSize otherCode = text;
  otherCode.unitCode = "X";
  otherCode.unitCategory = "weight";
  EXPECT_EQ(otherCode, text);
  // Text ids throw here, although the real 4.0 was accepted above; variants below do accept a text
  // id.
  for (const char* in : {R"({"id": "4"})", R"({"unit_id": "6"})"}) {
    EXPECT_THROW(ProductPackSize::fromJson(json::parse(in)), JsonReadError) << in;
  }
}

TEST(CatalogueRecordsTest, Variants) {
  // Nearly all values have the wrong type and are still read: ids from text, the name from a
  // number, and an unreadable price as 0.
  const ProductVariant variant = ProductVariant::fromJson(json::parse(R"({"id": "9", "product": 41,
      "name": 12, "attributes": {"colour": "red", "size": 2}, "cost_price": "1.5", "selling_price": "x",
      "image": "v.jpg"})"));
  EXPECT_EQ(variant.id, 9);
  EXPECT_EQ(variant.productId, 41);
  EXPECT_EQ(variant.name, "12");
  EXPECT_EQ(variant.costPrice, 1.5);
  EXPECT_EQ(variant.sellingPrice, 0);
  // Pairs are joined in the sorted key order of the JSON object, and the number 2 is shown as
  // text.
  EXPECT_EQ(variant.attributeDisplay(), "colour: red, size: 2");
  EXPECT_EQ(variant.image, "v.jpg");
  const json written = variant.toJson();
  // Written back under product, the key it was read from, and not as product_id.
  EXPECT_EQ(written.at("product"), 41);
  EXPECT_FALSE(written.contains("product_id") || written.contains("created_at"));
  // A list has no names to show, so the display is empty instead of failing.
  EXPECT_EQ(ProductVariant::fromJson(json::parse(R"({"attributes": [1]})")).attributeDisplay(), "");
  EXPECT_THROW(ProductVariant::fromJson(json::parse(R"({"is_active": "true"})")), JsonReadError);
}

TEST(CatalogueRecordsTest, Categories) {
  const Category placeholderParent = Category::fromJson(json::parse(R"({"id": 8, "name": "Juice", "parent": 4})"));
  ASSERT_TRUE(placeholderParent.parent);
  EXPECT_EQ(placeholderParent.parent->id, 4);
  // The parent is known only by its number, so its name is empty and the separator stands alone in
  // front.
  EXPECT_EQ(placeholderParent.displayName(), " > Juice");
  const json written = placeholderParent.toJson();
  EXPECT_EQ(written.at("parent"), 4);
  EXPECT_EQ(written.at("parent_id"), 4);
  // Neither an empty parent name nor absent children are written.
  EXPECT_FALSE(written.contains("parent_name") || written.contains("children"));

  const Category third = Category::fromJson(json::parse(R"({"id": "9", "name": "Mango", "level": 2.7,
      "parent": {"id": 8, "name": "Juice", "parent": {"id": 1, "name": "Drinks"}}, "children": []})"));
  EXPECT_EQ(third.id, 9);
  EXPECT_EQ(third.level, 2);
  // Only the direct parent is shown; Drinks, one step further up, is not.
  EXPECT_EQ(third.displayName(), "Juice > Mango");
  // An empty list of children stays an empty list, distinct from the absent one above, which
  // writes no key.
  EXPECT_EQ(third.toJson().at("children"), json::array());
  EXPECT_EQ(third.toJson().at("parent_name"), "Juice");

  struct Flag {
    json value;
    bool active;
  };
  // Only recognised negatives switch a category off: 0, and "no" after trimming and ignoring case.
  // Other values, "off" included, leave it active. Units follow another rule, where 0 is active
  // and "yes" is not.
  for (const auto& flag : {Flag{"off", true}, Flag{0, false}, Flag{" No ", false}, Flag{"YES", true}, Flag{2, true}}) {
    EXPECT_EQ(Category::fromJson(json{{"is_active", flag.value}}).isActive, flag.active) << flag.value;
  }

  const Category tree = Category::fromJson(json::parse(R"({"id": 1, "children": [{"id": 2}, 5,
      {"id": 3, "children": [{"id": 4}]}]})"));
  ASSERT_TRUE(tree.children);
  // The 5 is not an object and is dropped, which puts id 3 at index 1.
  ASSERT_EQ(tree.children->size(), 2u);
  EXPECT_EQ((*tree.children)[1].children->at(0).id, 4);
  Category changed = tree;
  changed.salesAccount = 40;
  EXPECT_EQ(changed, tree);
  // The copy owns its children, so this edit leaves the original alone, and the comparison must go
  // down into them to notice it.
  changed.children->at(0).name = "Other";
  EXPECT_NE(changed, tree);

  // A bad value inside a child or a parent rejects the whole category.
  for (const char* in : {R"({"name": 1})", R"({"slug": false})", R"({"color": 3})", R"({"children": {}})",
                         R"({"children": [{"full_path": 1}]})", R"({"parent": {"name": 2}})"}) {
    EXPECT_THROW(Category::fromJson(json::parse(in)), JsonReadError) << in;
  }
}

TEST(CatalogueRecordsTest, PackLineName) {
  struct Case {
    const char* label;
    // An empty optional and a blank symbol give the same result: no unit after the number.
    std::optional<std::string_view> symbol;
    double units;
    const char* out;
  };
  // The number is shortened to what it needs: 2.5 and 0.125 stay whole, 2.0004 becomes 2. A count
  // of 1, 0 or below leaves only the label, and a blank label drops the brackets altogether.
  const Case cases[] = {
      {"Crate", "btl", 24, "Juice (Crate of 24 btl)"},
      {" Crate ", std::nullopt, 24, "Juice (Crate of 24)"},
      {"Crate", " ", 2.5, "Juice (Crate of 2.5)"},
      {"Crate", "l", 0.125, "Juice (Crate of 0.125 l)"},
      {"Crate", std::nullopt, 2.0004, "Juice (Crate of 2)"},
      {"Crate", "btl", 1, "Juice (Crate)"},
      {"Crate", "btl", 0, "Juice (Crate)"},
      {"Crate", "btl", -4, "Juice (Crate)"},
      {"  ", "btl", 24, "Juice"},
      {"", std::nullopt, 24, "Juice"},
  };
  for (const auto& c : cases) EXPECT_EQ(packLineName("Juice", c.label, c.symbol, c.units), c.out) << c.out;
}

TEST(PriceListRecordsTest, LooseValuesAndTheFlagRules) {
  const auto list = ProductPriceList::fromJson(json::parse(R"({
    "id": "12", "name": 2024, "is_default": "true", "is_active": "false", "valid_from": "  ",
    "valid_to": "2024-06-30T10:00:00Z", "items_count": 7.9, "active_items_count": "x", "is_current": 0})"));
  EXPECT_EQ(list.id, 12);
  EXPECT_EQ(list.name, "2024");
  EXPECT_EQ(list.purpose, "mixed");
  EXPECT_EQ(list.currency, PriceFormatter::currencyCode());  // none given: the configured currency
  EXPECT_FALSE(list.isDefault);  // only the boolean true
  EXPECT_TRUE(list.isActive);    // only the boolean false reads as inactive
  // The number 0 is not the boolean false, so the list still counts as current.
  EXPECT_TRUE(list.isCurrent);
  EXPECT_FALSE(list.validFrom);
  EXPECT_EQ(list.toJson()["valid_to"], "2024-06-30");  // dates written as their date part
  // The fraction is cut off, giving 7; unreadable text, as in the next check, gives 0.
  EXPECT_EQ(list.itemsCount, 7);
  EXPECT_EQ(list.activeItemsCount, 0);
  EXPECT_FALSE(list.toJson().contains("code"));
  // The cache form must restore the full record, while toJson is the reduced form and cuts dates
  // to the day.
  EXPECT_EQ(ProductPriceList::fromJson(list.toCacheJson()), list);

  const auto item = ProductPriceListItem::fromJson(json::parse(R"({
    "id": 5, "price_list": "3", "product": 9, "product_name": "Soap", "cost_price": "1.25", "selling_price": null,
    "effective_from": "2024-01-01", "is_active": "no", "source_reference": "price-history:44",
    "gross_margin_amount": 0.5, "created_at": "2024-01-01T08:00:00Z"})"));
  EXPECT_EQ(item.priceList, 3);
  EXPECT_EQ(item.costPrice, 1.25);
  // Null means that no price is set, which is kept apart from a price of 0.
  EXPECT_FALSE(item.sellingPrice);
  EXPECT_TRUE(item.isActive);
  EXPECT_EQ(item.source, "manual");
  // The source reads as "manual", so the snapshot is recognised by its source_reference.
  EXPECT_TRUE(item.isHistorySnapshot());
  EXPECT_FALSE(ProductPriceListItem{}.isHistorySnapshot());
  const json write = item.toJson();
  // Left out are the product name, the source reference, the margin, the creation time and the
  // missing selling price. Empty notes are still written.
  EXPECT_EQ(write, (json{{"id", 5}, {"price_list", 3}, {"product", 9}, {"cost_price", 1.25},
                         {"effective_from", "2024-01-01"}, {"is_active", true}, {"notes", ""}}));
  EXPECT_EQ(ProductPriceListItem::fromJson(item.toCacheJson()), item);
  // An empty object reads the same as a record built in code, so the two sets of defaults must be
  // changed together.
  EXPECT_EQ(ProductPriceListItem::fromJson(json::object()), ProductPriceListItem{});
}

}  // namespace
