// The pickers of the sales operations forms on the headless tester: what a sheet shows on opening, one
// search per pause in typing, an older answer arriving late is ignored, a sale without lines is fetched
// before the sheet closes, a product picked from a search joins the field's list, and the display names.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/typed_amounts.hpp"
#include "core/utils/price_formatter.hpp"
#include "screens/sales_operations/sales_operation_pickers.hpp"
#include "testing/tester.hpp"
#include "ui/keys.hpp"
#include "ui/overlay.hpp"
#include "ui/view.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using namespace std::chrono_literals;

// Goes through fromJson, so the sheets get customers decoded from JSON. Phone and email are always
// present in that JSON, as empty strings when a test gives none.
CustomerListItem customer(int id, std::string name, std::string phone = "", std::string email = "") {
  return CustomerListItem::fromJson({{"id", id}, {"full_name", name}, {"phone", phone}, {"email", email}});
}

// Fields in extra replace the defaults of the same name: {"order_number", "ORD-8"} overwrites the
// empty number. No items are set unless extra brings them, and that makes a sale one "without
// lines", which the sheet has to load first.
Order salesOperationPickersTestSale(int id, json extra = json::object()) {
  json value{{"id", id}, {"order_number", ""}, {"total", 30}, {"paid_amount", 30}};
  value.update(extra);
  return Order::fromJson(value);
}

// A page whose buttons open the sheets and fields; what they close with is kept.
struct Log {
  // Read when the Customers button is pressed, not when the page is built, so a test can fill or
  // clear it just before the tap.
  std::vector<CustomerListItem> initial;
  // Written before the search waits for anything, so a search whose answer is later ignored is
  // still counted here.
  std::vector<std::string> searches;
  std::vector<std::int64_t> loads;
  std::optional<CustomerListItem> customer;
  std::optional<Order> sale;
  // Shared with the picker field, which appends a picked product to this same vector; the test
  // reads the addition through its own pointer.
  std::shared_ptr<std::vector<Product>> products = std::make_shared<std::vector<Product>>();
  std::optional<std::int64_t> productId;
};

// Holds the test's Log by pointer and writes the callbacks' results into it, so the log has to
// live as long as callbacks can run.
class Page final : public ui::StatefulViewOf<Log*> {
 public:
  ui::Node build(ui::BuildContext&) override {
    Log* log = props();
    // Answers with the same product whatever the text, so the product test checks the field and
    // its sheet rather than any matching.
    ProductSearch products = [](std::string) -> async::Task<std::vector<Product>> {
      co_return std::vector<Product>{Product::fromJson({{"id", 9}, {"name", "Tea"}, {"selling_price", 4.5}, {"stock_quantity", 2.5}})};
    };
    return ui::Column{.children = {
                          ui::Button{.label = "Customers", .onPressed = [this, log] {
                                       CustomerSearch search = [log](std::string text) -> async::Task<std::vector<CustomerListItem>> {
                                         log->searches.push_back(text);
                                         // Only "slow" waits, which lets a search typed later
                                         // overtake it. The ids differ as well, 2 for "slow" and 3
                                         // for anything else, so the picked id tells which answer
                                         // was on screen.
                                         if (text == "slow") co_await async::sleep(2s);
                                         co_return std::vector<CustomerListItem>{customer(text == "slow" ? 2 : 3, "Found " + text)};
                                       };
                                       ui::spawnFor(*this, pickCustomer(context(), log->initial, search),
                                                    [log](std::optional<CustomerListItem> picked) { log->customer = std::move(picked); });
                                     }},
                          ui::Button{.label = "Sales", .onPressed = [this, log] {
                                       OrderSearch search = [](std::string, std::optional<std::int64_t>) -> async::Task<std::vector<Order>> {
                                         // The receipt number is padded with spaces on purpose:
                                         // the sheet is expected to show it as "Receipt R-7". The
                                         // sale has no items, so picking it calls the loader.
                                         co_return std::vector<Order>{salesOperationPickersTestSale(5, {{"receipt_number", " R-7 "}})};
                                       };
                                       OrderLoader load = [log](std::int64_t id) -> async::Task<Order> {
                                         log->loads.push_back(id);
                                         // Keeps the sheet busy long enough for the test to see
                                         // the progress circle and tap the row a second time.
                                         co_await async::sleep(1s);
                                         co_return salesOperationPickersTestSale(static_cast<int>(id), {{"items", json::array({{{"id", 51}, {"product_name", "Tea"}, {"quantity", 1}, {"unit_price", 30}}})}});
                                       };
                                       ui::spawnFor(*this, pickOrder(context(), search, load), [log](std::optional<Order> picked) { log->sale = std::move(picked); });
                                     }},
                          ProductPickerField{.products = log->products, .search = products, .selectedId = log->productId,
                                             .onChanged = [this, log](std::optional<Product> picked) {
                                               // The selected id lives in the log and reaches the
                                               // field as a property, so without setState the page
                                               // would not rebuild with the new choice. An empty
                                               // pick, as from the clear button, resets it to no
                                               // selection.
                                               setState([&] { log->productId = picked ? picked->id : std::nullopt; });
                                             }},
                      }};
  }
};

class PickersTest : public ::testing::Test {
 protected:
  PickersTest() {
    PriceFormatter::configure();
    t.pumpView(ui::SnackBarHost{.child = ui::view<Page>(&log)});
  }
  void settle(std::chrono::milliseconds time) {
    // Pumps in 50 ms steps, so work started by one step can go on in the next. The time is rounded
    // up to a whole step: 350 ms is seven pumps, while 120 ms would be three, 150 ms in all.
    for (auto passed = 0ms; passed < time; passed += 50ms) t.pump(50ms);
  }
  ui::testing::Tester t{{1280, 720}};
  Log log;
};

TEST_F(PickersTest, ACustomerSheetShowsItsFirstFiftyOrSearchesAtOnce) {
  // The ids run from 100 to 219, so the first fifty end at 149: customer-149 is the last row
  // expected and customer-150 the first one left out.
  for (int i = 0; i < 120; ++i) log.initial.push_back(customer(100 + i, "Customer " + std::to_string(i)));
  t.tap(find::text("Customers"));
  settle(100ms);
  EXPECT_TRUE(t.exists(find::text("Choose customer")));
  EXPECT_TRUE(t.exists(find::key("customer-149")));
  EXPECT_FALSE(t.exists(find::key("customer-150")));
  EXPECT_TRUE(log.searches.empty());
  t.sendKey(ui::keys::escape);
  settle(100ms);
  EXPECT_FALSE(t.exists(find::text("Choose customer")));

  // With no initial customers the sheet has nothing to show, so it searches with an empty text on
  // opening, without waiting for typing.
  log.initial.clear();
  t.tap(find::text("Customers"));
  settle(100ms);
  EXPECT_EQ(log.searches, std::vector<std::string>{""});
}

TEST_F(PickersTest, OnlyTheNewestSearchIsShown) {
  // The email is a single space and must count as missing: the row reads "Ann · 0999" with no
  // trailing separator.
  log.initial = {customer(1, "Ann", "0999", " ")};
  t.tap(find::text("Customers"));
  settle(100ms);
  EXPECT_TRUE(t.exists(find::text("Ann · 0999")));
  // The three texts follow each other 100 ms apart, each before the typing pause has run out, so
  // "a" and "ab" are never searched. The 350 ms after "slow" is long enough for the pause to end
  // and that one search to start.
  t.enterText(find::hint("Search by name, phone, or email"), "a");
  settle(100ms);
  t.enterText(find::hint("Search by name, phone, or email"), "ab");
  settle(100ms);
  t.enterText(find::hint("Search by name, phone, or email"), "slow");
  settle(350ms);
  EXPECT_EQ(log.searches, std::vector<std::string>{"slow"});
  t.enterText(find::hint("Search by name, phone, or email"), "fast");
  settle(350ms);
  EXPECT_TRUE(t.exists(find::text("Found fast")));
  // The "slow" search began within the 350 ms after its typing, so its two-second answer is due at
  // most 2350 ms after that typing. This wait ends at 350 + 350 + 2500 = 3200 ms, well past it.
  settle(2500ms);  // the slow answer lands after the newer one
  EXPECT_TRUE(t.exists(find::text("Found fast")));
  EXPECT_FALSE(t.exists(find::text("Found slow")));
  t.tap(find::text("Found fast"));
  settle(100ms);
  ASSERT_TRUE(log.customer);
  EXPECT_EQ(log.customer->id, 3);
}

TEST_F(PickersTest, ASaleWithoutLinesIsFetchedBeforeTheSheetCloses) {
  t.tap(find::text("Sales"));
  settle(400ms);
  // Three fallbacks show in one row: the empty order number gives way to "Order #5", the receipt
  // loses its spaces, and a sale with no customer is shown as a walk-in.
  ASSERT_TRUE(t.exists(find::text("Order #5 · Receipt R-7 · Walk-in customer"))) ;
  t.tap(find::key("sale-5"));
  // Stops 200 ms into the loader's one second, while the sheet is still open and waiting.
  settle(200ms);
  EXPECT_EQ(log.loads, std::vector<std::int64_t>{5});
  EXPECT_TRUE(t.exists(find::type<ui::CircularProgress>()));
  t.tap(find::key("sale-5"));  // busy: not loaded twice
  // Together with the earlier 200 ms this passes the end of the load. A second load would have
  // added another 5 to the log.
  settle(1200ms);
  EXPECT_EQ(log.loads, std::vector<std::int64_t>{5});
  ASSERT_TRUE(log.sale);
  EXPECT_EQ(log.sale->items.size(), 1u);
  EXPECT_FALSE(t.exists(find::text("Choose sale")));
}

TEST_F(PickersTest, APickedProductJoinsTheFieldAndCanBeCleared) {
  EXPECT_TRUE(t.exists(find::text("Search product")));
  t.tap(find::text("Search product"));
  settle(100ms);
  // The field's own list starts empty and Tea appears only after typing, so opening this sheet
  // does not show search results yet.
  EXPECT_TRUE(t.exists(find::text("No products found")));
  t.enterText(find::hint("Search by name, barcode, or description"), "te");
  settle(400ms);
  EXPECT_TRUE(t.exists(find::text("Stock 2.5")));
  t.tap(find::key("product-9"));
  settle(100ms);
  // The field knows its selection only by id, so the product found by the search has to be in the
  // list for its name and price to be shown after the rebuild.
  ASSERT_EQ(log.products->size(), 1u);
  EXPECT_TRUE(t.exists(find::text("Tea · " + PriceFormatter::format(4.5))));
  t.tap(find::tooltip("Clear product"));
  settle(100ms);
  EXPECT_TRUE(t.exists(find::text("Search product")));
  EXPECT_FALSE(t.exists(find::tooltip("Clear product")));
}

TEST(PickerTexts, NamesAndStock) {
  EXPECT_EQ(customerDisplayName(customer(1, "Ann")), "Ann");
  EXPECT_EQ(customerDisplayName(customer(1, "Ann", " 0999 ", "ann@x.mw")), "Ann · 0999 · ann@x.mw");
  EXPECT_EQ(orderDisplayName(salesOperationPickersTestSale(8, {{"order_number", "ORD-8"}})), "ORD-8 · Walk-in customer");
  // Stock is written without needless zeros, 2.0 as "2", yet keeps fractions down to thousandths,
  // as in 0.125.
  for (const auto& [quantity, text] : std::vector<std::pair<double, std::string>>{{12, "12"}, {0.125, "0.125"}, {1.5, "1.5"}, {2.0, "2"}}) {
    EXPECT_EQ(pickerStockText(quantity), text);
  }
  // In force until the end of the test body, so it comes after the cases that expect a decimal
  // point.
  const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
  EXPECT_EQ(pickerStockText(1.5), "1,5");
}

}  // namespace
