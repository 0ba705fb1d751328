// The product option picker on the headless tester over the real session and providers, against the loopback
// server: what it asks for in each mode, what it shows of each option and when nothing matches, the settled
// search, the switch, "Create dish" only where it may be offered, and the answer it closes with.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/typed_amounts.hpp"
#include "core/utils/price_formatter.hpp"
#include "screens/shared/product_option_picker.hpp"
#include "support/loopback_screen_test.hpp"
#include "ui/view.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;

// A page with one button launches the picker, and the answer travels back to the test through a
// shared optional that the fixture also holds. The fixture's GET handler answers from a body and a
// status kept behind a mutex, because it runs on a server thread while the test changes them. A
// test sets the options, opens the picker and waits for the expected number of requests and for
// the progress indicator to go; only then does it read the query, the shown texts or the answer.
// The second fixture differs only in the rights its session holds.
struct PickerPageProps {
  ProductOptionPickerProps picker;
  // Empty both before an answer and after a cancel, so a test that expects no answer must first
  // see the picker close.
  std::shared_ptr<std::optional<IngredientOption>> picked;
};

// A page whose button opens the picker and keeps its answer.
class PickerPage final : public ui::StatefulViewOf<PickerPageProps> {
 public:
  ui::Node build(ui::BuildContext&) override {
    return ui::Button{.key = "open-picker", .label = "Open", .onPressed = [this] { ui::spawnFor(*this, open(), "opening the picker"); }};
  }

 private:
  async::Task<void> open() {
    // Taken before the wait, so the write after co_await goes through a pointer the coroutine
    // itself holds and does not read props() again.
    auto picked = props().picked;
    // A local copy for the move below to consume; the page's own props stay whole.
    ProductOptionPickerProps options = props().picker;
    *picked = co_await showProductOptionPicker(context(), std::move(options));
  }
};

class ProductOptionPickerTest : public LoopbackScreenTest {
 protected:
  explicit ProductOptionPickerTest(std::vector<std::string> rights = {"add_product"}) : LoopbackScreenTest(rights) {
    server.get("/api/production/ingredients/", [this](const httplib::Request&, httplib::Response& res) {
      std::lock_guard lock(mutex_);
      // Read at request time, so serveOptions can change the answer between two requests of the
      // same open picker.
      answer(res, status_, options_);
    });
  }
  // endScreen runs while this fixture's members still exist; once the base destructor runs, mutex_
  // and options_, which the handler uses, are gone.
  ~ProductOptionPickerTest() override { endScreen(); }

  // Body and status change under one lock, so a request never gets the new body with the old
  // status. Leaving the status out sets it back to 200.
  void serveOptions(json options, int status = 200) {
    std::lock_guard lock(mutex_);
    options_ = std::move(options);
    status_ = status;
  }
  // A failed ASSERT in here leaves only this helper, not the test, so the callers follow it with
  // their own ASSERT on loaded.
  void open(ProductOptionPickerProps props) {
    // The builder runs later than this call, so it holds copies of the props and of the shared
    // pointer.
    startRouter({router::Route<ui::Node>{.path = "/home",
                                         .builder = [props, picked = picked](const router::RouteState&) {
                                           return ui::view<PickerPage>(PickerPageProps{props, picked});
                                         }}},
                "/home");
    ASSERT_TRUE(waitFor(find::key("open-picker")));
    tester.tap(find::key("open-picker"));
    ASSERT_TRUE(waitFor(find::key("product-option-search")));
  }
  std::vector<testsupport::RecordedRequest> asked() { return server.requestsTo("/api/production/ingredients/"); }
  // The sorted "key=value" pairs of the last request.
  std::vector<std::string> lastQuery() {
    std::vector<std::string> query;
    // Needs at least one recorded request, since back() on an empty vector is undefined; wait with
    // loaded first. The vector is kept in a local because the loop refers into it.
    const auto requests = asked();
    for (const auto& [name, value] : requests.back().params) query.push_back(name + "=" + value);
    std::sort(query.begin(), query.end());
    return query;
  }
  // The count is the total since the test began, not since the last step: 1 after opening, 2 after
  // the switch, 3 after the search. It must match exactly, so one request too many fails as well.
  // The indicator is checked too because a request can be counted while its answer is still on its
  // way.
  bool loaded(std::size_t requests) {
    return pumpUntil([&] { return asked().size() == requests && !tester.exists(find::type<ui::CircularProgress>()); });
  }

  std::shared_ptr<std::optional<IngredientOption>> picked = std::make_shared<std::optional<IngredientOption>>();

 private:
  std::mutex mutex_;
  json options_ = json::array();
  int status_ = 200;
};

class ProductOptionPickerWithoutRightsTest : public ProductOptionPickerTest {
 protected:
  // Replaces the default list instead of adding to it, so add_product is missing.
  ProductOptionPickerWithoutRightsTest() : ProductOptionPickerTest({"add_order"}) {}
};

// One option of each kind: raw only, raw and sold, sold only. Stew has no cost, quantity or unit
// label, which shows what the picker falls back to.
const json kOptions = json::array(
    {{{"id", 1}, {"name", "Rice"}, {"is_raw_material", true}, {"on_hand", 2.5}, {"unit_label", "kg"}, {"cost", 1.2}},
     {{"id", 2}, {"name", "Soda"}, {"is_raw_material", true}, {"is_sellable", true}, {"on_hand", 12}, {"unit_label", "bottles"},
      {"cost", 0.5}},
     {{"id", 3}, {"name", "Stew"}, {"is_sellable", true}, {"tracks_stock", false}}});

}  // namespace

TEST(ProductOptionText, QuantitiesAndSubtitles) {
  EXPECT_EQ(productOptionQuantity(2), "2");
  EXPECT_EQ(productOptionQuantity(2.5), "2.500");
  {
    // Ends with the braces: the subtitle below expects "0.500" with a point again.
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    EXPECT_EQ(productOptionQuantity(2.5), "2,500");
  }
  EXPECT_EQ(productOptionSubtitle(IngredientOption{.isRawMaterial = true, .isSellable = true, .unitLabel = "kg", .onHand = 0.5}),
            "Raw material · Sold · 0.500 kg in stock");
  EXPECT_EQ(productOptionSubtitle(IngredientOption{.isSellable = true, .tracksStock = false}), "Sold · no stock kept");
}

TEST_F(ProductOptionPickerTest, SellableOnlyAsksForEveryProductAndShowsTheSoldOnes) {
  serveOptions(kOptions);
  open(ProductOptionPickerProps::comboItem());
  ASSERT_TRUE(loaded(1));
  EXPECT_EQ(lastQuery(), (std::vector<std::string>{"all=1"}));
  EXPECT_TRUE(tester.exists(find::text("Add a dish or drink")));
  // The server sent Rice as well; the picker itself leaves out what is not sold.
  EXPECT_FALSE(tester.exists(find::text("Rice")));
  EXPECT_TRUE(tester.exists(find::text("Raw material · Sold · 12 bottles in stock")));
  EXPECT_TRUE(tester.exists(find::text("Sold · no stock kept")));
  EXPECT_FALSE(tester.exists(find::key("product-option-every")));
  EXPECT_FALSE(tester.exists(find::textContaining("/bottles")));
  EXPECT_TRUE(tester.exists(find::key("product-option-create")));

  // The key ends in the option's id, so this is Soda.
  tester.tap(find::key("product-option-2"));
  ASSERT_TRUE(pumpUntil([&] { return picked->has_value(); }));
  EXPECT_EQ((*picked)->name, "Soda");
}

TEST_F(ProductOptionPickerTest, EachModeSaysWhenNothingMatches) {
  // Rice alone is raw and not sold, so the server's list is not empty but nothing remains to show.
  serveOptions(json::array({kOptions[0]}));
  open(ProductOptionPickerProps::modifierProduct());
  ASSERT_TRUE(loaded(1));
  EXPECT_TRUE(tester.exists(find::text("No sellable product matches your search.")));
  EXPECT_FALSE(tester.exists(find::key("product-option-create")));  // this caller offers no creating
  tester.tap(find::key("product-option-cancel"));
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("product-option-search")); }));
  EXPECT_FALSE(picked->has_value());
}

TEST_F(ProductOptionPickerTest, RawMaterialsFirstThenTheSwitchAndASettledSearch) {
  serveOptions(json::array());
  open(ProductOptionPickerProps::recipeIngredient());
  ASSERT_TRUE(loaded(1));
  EXPECT_EQ(lastQuery(), std::vector<std::string>{});
  EXPECT_TRUE(tester.exists(
      find::text("No raw material matches. Turn on \"Show every product\", or mark ingredients as raw materials in Products.")));
  EXPECT_FALSE(tester.exists(find::key("product-option-create")));

  // The switch asks again at once.
  tester.tap(find::key("product-option-every"));
  ASSERT_TRUE(loaded(2));
  EXPECT_EQ(lastQuery(), (std::vector<std::string>{"all=1"}));
  EXPECT_TRUE(tester.exists(find::text("Nothing matches.")));

  // Three letters typed quickly: one request, 280 ms after the last one.
  serveOptions(kOptions);
  // Each pause of 100 ms is shorter than the 280 ms wait, so each entry starts it afresh. The last
  // text ends in a blank, which the query below no longer has.
  for (const char* typed : {"r", "ri", "ric "}) {
    tester.enterText(find::key("product-option-search"), typed);
    pumpFor(std::chrono::milliseconds(100));
  }
  // With the last 100 ms of the loop this makes 260 ms since "ric ", still 20 ms short, so the
  // count stays at two.
  pumpFor(std::chrono::milliseconds(160));
  EXPECT_EQ(asked().size(), 2u);
  ASSERT_TRUE(loaded(3));
  EXPECT_EQ(lastQuery(), (std::vector<std::string>{"all=1", "search=ric"}));
  EXPECT_TRUE(tester.exists(find::text("Raw material · 2.500 kg in stock")));
  EXPECT_TRUE(tester.exists(find::textContaining("/kg")));

  // A failed load shows its message; the next change loads again.
  serveOptions({{"detail", "Ingredients are unavailable."}}, 400);
  // The switch goes off again, and that change sends the fourth request, which gets the 400.
  tester.tap(find::key("product-option-every"));
  ASSERT_TRUE(loaded(4));
  EXPECT_TRUE(tester.exists(find::textContaining("Ingredients are unavailable."))) << shownTexts();
}

// A builder choosing what goes to site reads of site stock, not of a bar's mixers; each cost is for one unit.
TEST_F(ProductOptionPickerTest, TheSiteMaterialPickerSpeaksToTheBuilderAndPricesOneUnit) {
  serveOptions(kOptions);
  open(ProductOptionPickerProps::siteMaterial());
  ASSERT_TRUE(loaded(1));
  EXPECT_TRUE(tester.exists(find::text("Not only raw materials - also tools, fittings and other stock")));
  EXPECT_FALSE(tester.exists(find::textContaining("mixer")));
  // Soda's label is "bottles" and its cost reads per "bottle". The figure goes through
  // PriceFormatter, so the currency text is not fixed here.
  EXPECT_TRUE(tester.exists(find::text(PriceFormatter::format(0.5) + "/bottle")));
  // This is Stew: without a cost and a label it reads as zero per "unit".
  EXPECT_TRUE(tester.exists(find::text(PriceFormatter::format(0) + "/unit")));
  EXPECT_FALSE(tester.exists(find::textContaining("/units")));
}

TEST_F(ProductOptionPickerTest, TheKitchenPickersKeepTheirOwnLine) {
  serveOptions(kOptions);
  open(ProductOptionPickerProps::recipeIngredient());
  ASSERT_TRUE(loaded(1));
  EXPECT_TRUE(tester.exists(find::text("Not only raw materials - e.g. a soda that is also a mixer")));
}

TEST_F(ProductOptionPickerWithoutRightsTest, NoCreateDishWithoutTheRightToCreateProducts) {
  serveOptions(kOptions);
  open(ProductOptionPickerProps::recipeDish());
  ASSERT_TRUE(loaded(1));
  // Stew on show proves that the list has loaded, so the button is not merely late.
  EXPECT_TRUE(tester.exists(find::text("Stew")));
  EXPECT_FALSE(tester.exists(find::key("product-option-create")));
}
