// The low-stock page: rows of either shape read through the tolerant readers, classed by urgency, counted,
// searched and filtered; and the page itself over the real providers against the loopback server's
// low-stock report.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/typed_amounts.hpp"
#include "screens/products/low_stock_rules.hpp"
#include "screens/products/low_stock_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using Route = router::Route<ui::Node>;

// Each case is one raw row with the values fromMap must give for it. The text in what is printed
// on failure, as the loop would not otherwise tell which row broke.
TEST(LowStockRows, ReadEveryShapeOfARow) {
  struct Case {
    const char* what;
    json row;
    std::int64_t productId;
    std::string name;
    std::string sku;
    double onHand;
    double available;
  };
  // A quantity may be a number or text with blanks around it: " 12.5 " reads as 12.5. A missing or
  // unreadable available takes the on-hand value, and an unreadable on-hand gives 0. A product id
  // of 1.9 is cut to 1. The id 40 of a stock line is not taken for a product id, which stays 0.
  const Case cases[] = {
      {"available falls back to on hand", {{"product_id", 3}, {"product_name", "Tea"}, {"quantity_on_hand", 5}}, 3, "Tea", "", 5, 5},
      {"nested product and product details",
       {{"product", {{"id", 7}, {"name", "Rice"}}}, {"product_details", {{"sku", "R-1"}}}, {"current_stock", "4"}},
       7, "Rice", "R-1", 4, 4},
      {"a quantity as text", {{"product_id", "9"}, {"name", "Salt"}, {"quantity_on_hand", " 12.5 "}, {"available", "abc"}}, 9, "Salt", "", 12.5, 12.5},
      {"an unreadable quantity", {{"product_id", 2}, {"quantity_on_hand", "abc"}}, 2, "Unnamed product", "", 0, 0},
      {"a stock line without a product", {{"id", 40}, {"product_name", "Loose"}, {"quantity_on_hand", 1}}, 0, "Loose", "", 1, 1},
      {"blank texts do not win", {{"product_sku", "  "}, {"sku", "S-2"}, {"product_id", 1.9}}, 1, "Unnamed product", "S-2", 0, 0},
  };
  for (const Case& c : cases) {
    const LowStockEntry entry = LowStockEntry::fromMap(c.row);
    EXPECT_EQ(entry.productId, c.productId) << c.what;
    EXPECT_EQ(entry.name, c.name) << c.what;
    EXPECT_EQ(entry.sku, c.sku) << c.what;
    EXPECT_DOUBLE_EQ(entry.onHand, c.onHand) << c.what;
    EXPECT_DOUBLE_EQ(entry.available, c.available) << c.what;
  }
  // Flags arrive as booleans, numbers or words, and the case of a word does not matter. Null and
  // unknown words such as "maybe" count as false.
  const std::pair<json, bool> flags[] = {{"Yes", true}, {"YES", true}, {1, true}, {"true", true}, {true, true},
                                         {"no", false},  {0, false},    {nullptr, false}, {"maybe", false}};
  for (const auto& [value, expected] : flags) {
    EXPECT_EQ(LowStockEntry::fromMap({{"is_low_stock", value}}).lowStockFlag, expected) << value.dump();
  }
  // The unit may be an object, whose symbol is then used. Without any unit the text falls back to
  // "units".
  EXPECT_EQ(LowStockEntry::fromMap({{"unit", {{"symbol", "kg"}}}}).unit, "kg");
  EXPECT_EQ(LowStockEntry::fromMap(json::object()).unit, "units");
}

TEST(LowStockRows, ClassByUrgency) {
  struct Case {
    double onHand, available, reorderPoint;
    bool outFlag;
    int severity;
    std::string status;
    double ratio;
  };
  // Available stock decides, not on hand: 8 on hand with 0 available is out of stock. Against a
  // reorder point of 10, 5 gives 0.5 and is critical, while 6 gives 0.6 and is only low. The out
  // flag wins over the 2 still available and forces the ratio to 0. Without a reorder point the
  // severity is 0, though the status still reads "Low Stock". 30 against 10 is capped at a ratio
  // of 1.
  const Case cases[] = {
      {5, 5, 10, false, 2, "Critical", 0.5},   {6, 6, 10, false, 1, "Low Stock", 0.6},
      {0, 0, 10, false, 3, "Out of Stock", 0}, {8, 0, 10, false, 3, "Out of Stock", 0},
      {2, 2, 0, false, 0, "Low Stock", 0.1},   {2, 2, 0, true, 3, "Out of Stock", 0},
      {30, 30, 10, false, 0, "Low Stock", 1},
  };
  for (const Case& c : cases) {
    LowStockEntry entry;
    entry.onHand = c.onHand;
    entry.available = c.available;
    entry.reorderPoint = c.reorderPoint;
    entry.outOfStockFlag = c.outFlag;
    const std::string what = std::to_string(c.onHand) + "/" + std::to_string(c.available) + "/" + std::to_string(c.reorderPoint);
    EXPECT_EQ(entry.severity(), c.severity) << what;
    EXPECT_EQ(entry.statusText(), c.status) << what;
    EXPECT_DOUBLE_EQ(entry.stockRatio(), c.ratio) << what;
  }
  // Whole quantities are shown without decimals, others with two.
  EXPECT_EQ(lowStockQuantityText(3), "3");
  EXPECT_EQ(lowStockQuantityText(2.5), "2.50");
  {
    // The braces end the life of this guard, so the comma convention covers this one check and
    // does not leak into later tests.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    EXPECT_EQ(lowStockQuantityText(2.5), "2,50");
  }
  // The subtitle joins warehouse and location with a bullet. An entry with neither gets a fixed
  // text instead of an empty line.
  LowStockEntry placed;
  placed.warehouseName = "Main";
  placed.locationCode = "A-1";
  EXPECT_EQ(placed.subtitle(), "Main \u2022 A-1");
  EXPECT_EQ(LowStockEntry{}.subtitle(), "Warehouse stock alert");
}

// Shared by the counting test and the loopback server, so a changed number shifts expectations in
// both. The first four rows have no available quantity and fall back to on hand: Tea has 5 and 4
// of 10, Sugar 0, Flour 8. The beans have 7 on hand but 0 available, and no product id.
std::vector<json> fixtureRows() {
  return {{{"product_id", 1}, {"product_name", "Tea"}, {"warehouse_name", "Main"}, {"quantity_on_hand", 5}, {"reorder_point", 10}},
          {{"product_id", 1}, {"product_name", "Tea"}, {"warehouse_name", "Annex"}, {"quantity_on_hand", 4}, {"reorder_point", 10}},
          {{"product_id", 2}, {"product_name", "Sugar"}, {"warehouse_name", "Main"}, {"quantity_on_hand", 0}, {"reorder_point", 10}},
          {{"product_id", 3}, {"product_name", "Flour"}, {"warehouse_name", "Main"}, {"quantity_on_hand", 8}, {"reorder_point", 10},
           {"is_low_stock", false}},
          {{"id", 40}, {"product_name", "Loose beans"}, {"quantity_on_hand", 7}, {"quantity_available", 0}}};
}

// The warehouse is part of the label because Tea occurs twice. A row without a warehouse ends in a
// bare "@".
std::vector<std::string> names(const std::vector<const LowStockEntry*>& entries) {
  std::vector<std::string> out;
  for (const auto* entry : entries) out.push_back(entry->name + "@" + entry->warehouseName);
  return out;
}

TEST(LowStockRows, CountSearchFilterAndOrder) {
  const LowStockReading reading = readLowStockRows(fixtureRows());
  EXPECT_EQ(reading.entries.size(), 5u);
  // Flour is among the four although its row says is_low_stock false, since 8 is below its reorder
  // point of 10.
  EXPECT_EQ(reading.lowStockProducts, 4u);  // Tea counts once, the loose line on its own
  EXPECT_EQ(reading.critical, 2u);          // Tea in both warehouses
  EXPECT_EQ(reading.outOfStock, 2u);        // Sugar, and the loose beans with nothing available
  using V = std::vector<std::string>;
  // Higher severity comes first. Within critical, Tea in the Annex with 4 of 10 precedes Main with
  // 5 of 10, the reverse of the input. Sugar stands before Loose beans, so equal severity is not
  // ordered by name.
  EXPECT_EQ(names(listLowStock(reading, "", LowStockFilter::all)),
            (V{"Sugar@Main", "Loose beans@", "Tea@Annex", "Tea@Main", "Flour@Main"}));
  // The low filter means that one class, not everything running short: critical and out-of-stock
  // rows are left out.
  EXPECT_EQ(names(listLowStock(reading, "", LowStockFilter::low)), (V{"Flour@Main"}));
  EXPECT_EQ(names(listLowStock(reading, "", LowStockFilter::critical)), (V{"Tea@Annex", "Tea@Main"}));
  // One search can span product name and warehouse, whatever the case.
  EXPECT_EQ(names(listLowStock(reading, "tea ANNEX", LowStockFilter::all)), (V{"Tea@Annex"}));
  EXPECT_TRUE(listLowStock(reading, "coffee", LowStockFilter::all).empty());
}

class LowStockScreenTest : public LoopbackScreenTest {
 protected:
  LowStockScreenTest() : LoopbackScreenTest({"products.change_product", "warehouse.add_stockadjustment"}) {
    // The handler reads failing and rows anew on each request, so a test can change the answer
    // between two loads of the page.
    server.get("/api/warehouse/stock-items/low_stock_report/", [this](const httplib::Request&, httplib::Response& res) {
      if (failing) return answer(res, 500, {{"detail", "Report engine down"}});
      answer(res, 200, rows);
    });
  }
  // Called here and not left to the base class, because rows and failing, which the route reads,
  // are destroyed before the base destructor runs.
  ~LowStockScreenTest() override { endScreen(); }

  // Call it after setting failing or rows for the first load. The path "low-stock" would also fit
  // ":id", so its route is listed first. The other two routes only print the id they were given,
  // which lets a test see where a button led.
  void open() {
    startRouter({Route{.path = "/products/low-stock", .builder = [](const router::RouteState&) { return ui::view<LowStockScreen>(); }},
                 Route{.path = "/products/:id", .builder = [](const router::RouteState& s) {
                         return ui::Text{.text = "product " + s.pathParameters.at("id")};
                       }},
                 Route{.path = "/products/:id/stock-adjustment", .builder = [](const router::RouteState& s) {
                         return ui::Text{.text = "adjust " + s.pathParameters.at("id")};
                       }}},
                "/products/low-stock");
  }

  // The server answers on a thread of its own, hence the atomic flag below. These rows are plain
  // data, so replace them only while no request is running.
  json rows = fixtureRows();
  std::atomic<bool> failing = false;
};

TEST_F(LowStockScreenTest, ListsTheReportByUrgencyAndLeadsToTheProduct) {
  open();
  // The report comes over a real connection, so the test waits for the first card before it
  // measures any positions.
  ASSERT_TRUE(waitFor(find::text("Sugar"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Low Stock Alerts")));
  // The cards in urgency order: out of stock first, then critical, then low.
  EXPECT_LT(tester.rectOf(find::text("Sugar")).top(), tester.rectOf(find::text("Loose beans")).top());
  // Tea has a card for each warehouse. The upper one is enough, as the other lies below it.
  EXPECT_LT(tester.rectOf(find::text("Loose beans")).top(), tester.rectOf(find::text("Tea").first()).top());
  // A line without a product has no buttons; the others offer both.
  EXPECT_TRUE(tester.exists(find::key("low-stock-adjust-2")));
  // The keys end in the product id, and the loose beans read as product 0, so this is the key
  // their button would have.
  EXPECT_FALSE(tester.exists(find::key("low-stock-adjust-0")));
  tester.enterText(find::key("low-stock-search"), "flour");
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(tester.exists(find::key("low-stock-edit-3")));
  EXPECT_FALSE(tester.exists(find::text("Sugar")));

  tester.enterText(find::key("low-stock-search"), "nothing like it");
  pumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(tester.exists(find::text("Nothing matches that.")));
  // The summary is counted from the whole report, not from the search result, which is empty here.
  EXPECT_TRUE(tester.exists(find::text("Critical")));  // the summary cards stay
  // Sugar has to be back in the list before its adjust button can be tapped below.
  tester.tap(find::key("low-stock-clear"));
  pumpFor(std::chrono::milliseconds(50));
  ASSERT_TRUE(waitFor(find::text("Sugar")));

  tester.tap(find::key("low-stock-adjust-2"));
  EXPECT_TRUE(waitFor(find::text("adjust 2"))) << shownTexts();
}

TEST_F(LowStockScreenTest, AFailedReportOffersToTryAgain) {
  // Set before the page opens, since opening it triggers the first load.
  failing = true;
  open();
  ASSERT_TRUE(waitFor(find::text("Failed to load low stock items"))) << shownTexts();
  failing = false;
  // With no rows the second load ends in the empty state, a text the failed load could not have
  // shown. Both changes must precede the tap that sends the new request.
  rows = json::array();
  tester.tap(find::key("low-stock-retry"));
  EXPECT_TRUE(waitFor(find::text("No Low Stock Items"))) << shownTexts();
}

}  // namespace
