// The rules behind the purchase order editor's lines: where a line's cost comes from, which catalogue
// entry applies, how the product list is filtered, ordered and paged, supplier prices, the comparison with
// earlier costs, the loaded terms a line keeps, the price checks of the quick product dialog and the start
// date of a new order.
#include <gtest/gtest.h>

#include <ctime>

#include "core/utils/price_formatter.hpp"
#include "screens/purchases/purchase_order_lines.hpp"
#include "screens/shared/quick_purchase_product.hpp"
#include "support/typed_amounts.hpp"

namespace {

using json = nlohmann::json;

// Every product built here shares a reorder point of 10 and a low-stock threshold of 2, so a case
// makes one low or plentiful through `stock` alone: 5 lies under the reorder point but over the
// threshold, 50 lies over both.
Product purchaseOrderLinesTestProduct(std::int64_t id, std::string name, double stock, double cost = 0, double selling = 0) {
  Product p;
  p.id = id;
  p.name = std::move(name);
  p.stockQuantity = stock;
  p.reorderPoint = 10;
  p.lowStockThreshold = 2;
  p.costPrice = cost;
  p.sellingPrice = selling;
  return p;
}

// The SKU is derived from the entry's id, so a line that ends up with "SKU-1" shows which entry
// filled it. An empty `variant` makes a plain entry, one for the product as a whole.
SupplierProduct entry(std::int64_t id, std::int64_t productId, std::optional<std::int64_t> variant, double cost, bool preferred = false) {
  SupplierProduct e;
  e.id = id;
  e.product = productId;
  e.variant = variant;
  e.costPrice = cost;
  e.isPreferred = preferred;
  e.supplierSku = "SKU-" + std::to_string(id);
  return e;
}

// The sources are tried in the order catalogue entry, variant cost, product cost, selling price,
// and a zero counts as no price, so the next one is tried. With none above zero the result is 0.
TEST(PurchaseOrderLines, TheSuggestedCostIsTheFirstPriceAboveZero) {
  struct Case {
    const char* what;
    std::vector<SupplierProduct> catalogue;
    double variantCost, productCost, selling;
    std::optional<std::int64_t> variant;
    double expected;
  };
  // Each row sets to zero or leaves out the sources ahead of the one it expects, and fills later
  // ones with other numbers. In "variant" the entry at 0 is passed over and 2.5 wins although 4
  // and 6 follow it.
  const std::vector<Case> cases{
      {"catalogue", {entry(1, 7, std::nullopt, 3.8)}, 0, 4, 6, std::nullopt, 3.8},
      {"variant", {entry(1, 7, std::nullopt, 0)}, 2.5, 4, 6, 5, 2.5},
      {"product cost", {}, 0, 4, 6, std::nullopt, 4},
      {"selling price", {entry(1, 7, std::nullopt, 0)}, 0, 0, 6, 5, 6},
      {"nothing", {}, 0, 0, 0, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    Product p = purchaseOrderLinesTestProduct(7, "Tea", 3, c.productCost, c.selling);
    // The product holds variant 5 in every row, but the variant's cost can matter only where the
    // row also passes 5 as the chosen variant.
    ProductVariant v;
    v.id = 5;
    v.costPrice = c.variantCost;
    p.variants.push_back(v);
    EXPECT_DOUBLE_EQ(suggestedUnitCost(c.catalogue, p, c.variant), c.expected) << c.what;
  }
}

TEST(PurchaseOrderLines, TheCatalogueEntryPrefersTheVariantThenThePlainEntryThenThePreferredOne) {
  // Product 7 has two plain entries, the second preferred, and one for variant 7, while entry 4
  // belongs to product 8. The preferred mark decides only among the plain ones: variant 7 gets
  // entry 3 although entry 2 is preferred.
  std::vector<SupplierProduct> catalogue{entry(1, 7, std::nullopt, 3), entry(2, 7, std::nullopt, 4, true), entry(3, 7, 7, 5),
                                         entry(4, 8, std::nullopt, 1)};
  EXPECT_EQ(supplierProductFor(catalogue, 7, std::nullopt)->id, 2);
  EXPECT_EQ(supplierProductFor(catalogue, 7, 5)->id, 2) << "variant 5 has no entry of its own";
  EXPECT_EQ(supplierProductFor(catalogue, 7, 7)->id, 3);
  // An inactive entry is skipped even when preferred, so the choice falls back to entry 1.
  catalogue[1].isActive = false;
  EXPECT_EQ(supplierProductFor(catalogue, 7, std::nullopt)->id, 1);
  EXPECT_EQ(supplierProductFor(catalogue, 9, std::nullopt), nullptr);
  EXPECT_EQ(supplierProductFor(catalogue, std::nullopt, std::nullopt), nullptr);
}

TEST(PurchaseOrderLines, TheModesFilterAndOrderTheProducts) {
  // No flag is set here: a stock of 5 against the reorder point of 10 is enough to count as low.
  Product lowByPoint = purchaseOrderLinesTestProduct(1, "beans", 5);
  Product plenty = purchaseOrderLinesTestProduct(2, "Apples", 50);
  Product out = purchaseOrderLinesTestProduct(3, "Zest", 0);
  out.isOutOfStock = true;
  Product markedLow = purchaseOrderLinesTestProduct(4, "Cocoa", 3);
  markedLow.isLowStock = true;
  // This has the same stock as "beans", so only the name can settle which of the two comes first.
  Product sameStock = purchaseOrderLinesTestProduct(5, "Almonds", 5);
  const std::vector<Product> all{plenty, lowByPoint, markedLow, out, sameStock};
  const auto names = [](const std::vector<Product>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p.name);
    return out;
  };
  // Stocks run 0, 3, 5, 5, with the tie settled by name. "Apples" at 50 is dropped by "low_only",
  // put last by "low_first" despite its name, and left in its given place by "all".
  EXPECT_EQ(names(sortPurchaseProducts(all, "low_only")), (std::vector<std::string>{"Zest", "Cocoa", "Almonds", "beans"}));
  EXPECT_EQ(names(sortPurchaseProducts(all, "low_first")), (std::vector<std::string>{"Zest", "Cocoa", "Almonds", "beans", "Apples"}));
  EXPECT_EQ(names(sortPurchaseProducts(all, "all")), names(all));

  Product newer = plenty;
  newer.costPrice = 9;
  Product unnamed;
  // The second list wins for an id held by both, and the newer product takes the older one's place
  // instead of being appended. The default-built product is left out, which leaves ids 2, 1 and 4.
  const auto merged = mergeProductCache({plenty, lowByPoint, unnamed}, {markedLow, newer});
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0].id, 2);
  EXPECT_DOUBLE_EQ(merged[0].costPrice, 9);
}

TEST(PurchaseOrderLines, APageHasMoreWhileTheCountIsNotReached) {
  ProductPage answer;
  answer.count = 120;
  for (int i = 0; i < 50; ++i) answer.results.push_back(purchaseOrderLinesTestProduct(100 + i, "P", 1));
  // At 50 a page, page 2 ends at 100 of 120, so more remain. Page 3 with its 20 reaches the count.
  EXPECT_TRUE(keptPurchaseProducts(answer, 2, "all").hasMore);
  answer.results.resize(20);
  EXPECT_FALSE(keptPurchaseProducts(answer, 3, "all").hasMore);
  // A next link is enough to report more, even when the count has been reached.
  answer.next = "https://x/api/products/?page=4";
  EXPECT_TRUE(keptPurchaseProducts(answer, 3, "all").hasMore);
  answer.results[0].isActive = false;
  answer.results[1].id.reset();
  // The inactive product and the one without an id are both left out: 20 less 2 gives 18.
  EXPECT_EQ(keptPurchaseProducts(answer, 3, "all").products.size(), 18u);

  // The typed search is trimmed before it is sent, and an empty one is not sent at all, as the
  // second query shows.
  const ProductPageQuery low = purchaseProductQuery("  tea ", 2, 4, "low_only");
  EXPECT_EQ(low.search, "tea");
  EXPECT_EQ(low.stockStatus, "low_stock");
  EXPECT_EQ(low.inWarehouseId, 4);
  EXPECT_FALSE(low.purchasePriority);
  const ProductPageQuery all = purchaseProductQuery("", 1, std::nullopt, "all");
  EXPECT_FALSE(all.search);
  EXPECT_EQ(all.ordering, "name");
}

TEST(PurchaseOrderLines, ChoosingAProductAndUsingSupplierPricesFillTheLine) {
  // The lambda is called on the spot so that the minimum quantity can be set while the catalogue
  // itself stays const.
  const std::vector<SupplierProduct> catalogue{[] {
    auto e = entry(1, 7, std::nullopt, 4.5);
    e.minimumOrderQuantity = 10;
    return e;
  }()};
  Product tea = purchaseOrderLinesTestProduct(7, "Tea", 3, 4);
  tea.reorderQuantity = 24;
  PurchaseLineDraft line(1);
  line.notes.setText("top shelf");
  line.discountPercent = 10;
  applyProductToLine(line, tea, catalogue);
  // The quantity comes from the reorder quantity of 24, which already exceeds the entry's minimum
  // of 10. The cost is the supplier's 4.50, not the product's own 4. Notes typed by the user
  // survive the change of product.
  EXPECT_EQ(line.quantity.text(), "24");
  EXPECT_EQ(line.unitCostText.text(), "4.50");
  EXPECT_EQ(line.supplierSku, "SKU-1");
  EXPECT_EQ(line.notes.text(), "top shelf");
  EXPECT_DOUBLE_EQ(line.discountPercent, 0) << "terms loaded for another product are dropped";
  Product sugar = purchaseOrderLinesTestProduct(8, "Sugar", 30, 2);
  sugar.reorderQuantity = 2.5;
  applyProductToLine(line, sugar, catalogue);
  EXPECT_EQ(line.quantity.text(), "2.50");

  PurchaseLineDraft a(1), b(2), c(3);
  for (auto* l : {&a, &b, &c}) {
    l->productId = 7;
    l->quantity.setText("2");
    l->unitCostText.setText("9.00");
  }
  const std::vector<Product> listed{tea};
  EXPECT_EQ(applySupplierPrices({&a}, listed, catalogue), 1);
  // The entry's minimum raises the typed 2 to 10, and the supplier's price replaces 9.00.
  EXPECT_EQ(a.quantity.text(), "10");
  EXPECT_EQ(a.unitCostText.text(), "4.50");
  EXPECT_EQ(supplierPricesMessage(1), "Applied supplier prices to 1 line.");
  // Line `a` already holds the supplier's price and quantity and is still counted: the result is
  // the number of lines matched, not of lines changed.
  EXPECT_EQ(applySupplierPrices({&a, &b, &c}, listed, catalogue), 3);
  EXPECT_EQ(supplierPricesMessage(3), "Applied supplier prices to 3 lines.");
  EXPECT_EQ(applySupplierPrices({&a}, {}, catalogue), 0) << "a product the list does not hold";
  EXPECT_EQ(supplierPricesMessage(0), "No supplier price matches found for current lines.");
}

TEST(PurchaseOrderLines, TheCostComparisonCountsInTheLinesPack) {
  PriceFormatter::configure();
  PurchaseLineDraft line(1);
  line.unitLabel = "box";
  line.unitsPerItem = 12;
  SupplierCostInfo info;
  // The recorded cost is for a single unit. The line's box holds 12, so the comparison is made
  // against 2.0 × 12 = 24 per box.
  info.thisSupplier = SupplierCostPoint{.cost = 2.0, .date = std::nullopt, .reference = "GRN-9", .supplierId = 2, .supplierName = "Acme"};
  struct Case {
    const char* typed;
    CostChange change;
    std::string text;
  };
  // Against 24, a typed 26.40 is 10% more and 21.60 is 10% less. 24.01 differs by about 0.04% and
  // counts as the same, and a cost of 0 gives no comparison.
  for (const auto& c : std::vector<Case>{{"26.40", CostChange::more, "10.0% more"},
                                         {"24.01", CostChange::same, "Same price"},
                                         {"21.60", CostChange::less, "10.0% less"},
                                         {"0", CostChange::none, ""}}) {
    line.unitCostText.setText(c.typed);
    const CostComparison shown = compareLineCost(line, info);
    EXPECT_NE(shown.thisSupplier.find(PriceFormatter::format(24) + " per box · GRN-9"), std::string::npos) << shown.thisSupplier;
    EXPECT_EQ(shown.change, c.change) << c.typed;
    EXPECT_EQ(shown.changeText, c.text) << c.typed;
    EXPECT_TRUE(shown.anySupplier.empty());
  }
  {
    // The block keeps the comma convention to this one check. It covers both directions: "26,40"
    // must be read as 26.40, and the percentage must be written with a comma.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    line.unitCostText.setText("26,40");
    EXPECT_EQ(compareLineCost(line, info).changeText, "10,0% more") << "as the business writes decimals";
  }
  // With only another supplier's cost known, the text says this is a first order and shows 1.5 ×
  // 12 = 18 per box. With no cost known from anyone, the last check expects no text at all.
  SupplierCostInfo elsewhere;
  elsewhere.anySupplier = SupplierCostPoint{.cost = 1.5, .date = std::nullopt, .reference = "", .supplierId = 3, .supplierName = "Blantyre Paper"};
  const CostComparison first = compareLineCost(line, elsewhere);
  EXPECT_EQ(first.thisSupplier, "First order of this product from this supplier.");
  EXPECT_EQ(first.anySupplier, "Latest from any supplier: " + PriceFormatter::format(18) + " per box (Blantyre Paper)");
  EXPECT_TRUE(compareLineCost(line, SupplierCostInfo{}).thisSupplier.empty());
}

// A line loaded from an order keeps its pack, unit and terms; its total and body follow them; a new line
// sends discount 0 and no tax rate.
TEST(PurchaseOrderLines, ALoadedLineKeepsItsPackAndTerms) {
  PurchaseOrderItem item = PurchaseOrderItem::fromJson(json{{"product", 7}, {"unit", 4}, {"unit_label", "box"}, {"units_per_item", 12},
                                                            {"quantity", "2"}, {"unit_cost", "24"}, {"discount_percent", "10"},
                                                            {"tax_rate", "16.5"}, {"supplier_sku", " SK-7 "}, {"notes", "fragile"}});
  PurchaseLineDraft line(1);
  line.takeOrderItem(item, nullptr);
  EXPECT_EQ(line.unitLabel, "box");
  EXPECT_DOUBLE_EQ(line.unitsPerItem, 12);
  EXPECT_EQ(line.unitCostText.text(), "24.00");
  // 2 boxes at 24 make 48, less 10% is 43.2. The 16.5% tax is not part of a line's subtotal.
  EXPECT_DOUBLE_EQ(line.subtotal(), 43.2);
  // The supplier SKU goes out trimmed. The unit's label and pack size stay on the line and are not
  // sent.
  EXPECT_EQ(line.toPayload(), json::parse(R"({"product": 7, "quantity": 2.0, "unit": 4, "unit_cost": 24.0, "discount_percent": 10.0,
                                              "tax_rate": 16.5, "supplier_sku": "SK-7", "notes": "fragile"})"));
  line.clear();
  // A cleared line leaves out the unit, tax rate, SKU and notes instead of sending them empty, but
  // the product is still sent, as null.
  EXPECT_EQ(line.toPayload(), json::parse(R"({"product": null, "quantity": 1.0, "unit_cost": 0.0, "discount_percent": 0.0})"));
  EXPECT_EQ(line.unitLabel, "unit");

  const PurchaseTotals sums = purchaseTotals({}, 3, 5.94, 50);
  // The sum is -41.06: the total is not held at zero when the amount taken off exceeds the rest.
  EXPECT_DOUBLE_EQ(sums.total, 3 + 5.94 - 50);
  EXPECT_EQ(formatPurchaseNumber(3), "3");
  EXPECT_EQ(formatPurchaseNumber(2.5), "2.50");
}

// A loaded line's quantity shows every digit it holds, so saving the order untouched sends it unchanged.
TEST(PurchaseOrderLines, ALoadedQuantityKeepsItsDigits) {
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  // Whole numbers show no decimals and others at least two, but further digits are kept: cutting
  // 0.125 to two places would change the order on the next save.
  const std::vector<std::pair<const char*, std::string>> cases{{"0.125", "0,125"}, {"2.5", "2,50"}, {"3", "3"}, {"1.3333", "1,3333"}};
  for (const auto& [stored, shown] : cases) {
    PurchaseLineDraft line(1);
    line.takeOrderItem(PurchaseOrderItem::fromJson(json{{"product", 7}, {"quantity", stored}, {"unit_cost", "24"}}), nullptr);
    EXPECT_EQ(line.quantity.text(), shown) << stored;
    // The comparison is exact on purpose, since a quantity that comes back slightly different
    // would alter an order nobody edited.
    EXPECT_EQ(line.toPayload()["quantity"], json::parse(stored).get<double>()) << stored;
  }
}

TEST(PurchaseOrderLines, TheQuickProductPriceChecks) {
  struct Case {
    const char* text;
    bool required;
    std::optional<std::string> cost, price;
  };
  // An empty optional means no error. Spaces alone count as blank, so they pass when the field is
  // not required. "inf" is refused although common number parsers accept it, and a comma that
  // groups thousands is allowed.
  const std::vector<Case> cases{
      {"", true, "Enter the cost", "Enter the selling price"},
      {"  ", false, std::nullopt, std::nullopt},
      {"abc", false, "Enter a valid cost", "Enter a valid price"},
      {"-1", false, "Enter a valid cost", "Enter a valid price"},
      {"inf", false, "Enter a valid cost", "Enter a valid price"},
      {"1,200.5", true, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quickPurchaseCostError(c.text, c.required), c.cost) << c.text;
    EXPECT_EQ(quickPurchasePriceError(c.text, c.required), c.price) << c.text;
  }
}

TEST(PurchaseOrderLines, ANewOrderExpectsItsGoodsAWeekLater) {
  // `tm_year` counts from 1900 and `tm_mon` from zero, so 2 is March. A `tm_isdst` of -1 leaves
  // daylight saving to `mktime`, which reads the fields as local time, and noon keeps the moment
  // well away from a change of day.
  std::tm noon{};
  noon.tm_year = 2026 - 1900;
  noon.tm_mon = 2;
  noon.tm_mday = 10;
  noon.tm_hour = 12;
  noon.tm_isdst = -1;
  const Timestamp tenth = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::from_time_t(std::mktime(&noon)));
  const Date expected = purchaseOrderDefaultExpectedDate(tenth);
  const Date seventeenth{std::chrono::year(2026), std::chrono::March, std::chrono::day(17)};
  EXPECT_EQ(expected, seventeenth);
  EXPECT_EQ(purchaseDayText(expected), "17 Mar 2026");
}

}  // namespace
