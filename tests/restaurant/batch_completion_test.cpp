// Finishing a production batch: the figures and refusals (a table of cases), and the sheet on the headless
// tester against the loopback server: the recipe's inputs filled in, a substitute added and the dish
// itself refused, the refusals, and a batch finished with nothing made.

#include <atomic>
#include <mutex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/typed_amounts.hpp"
#include "core/utils/price_formatter.hpp"
#include "providers/modules/production_providers.hpp"
#include "screens/verticals/restaurant/batch_completion.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;

// The row most cases start from: 2 kg at 5 each make a batch cost of 10, with 7.5 kg on hand. The
// amount used is text, because it is whatever was typed in the field.
BatchInputRow beef(std::string used = "2") {
  return {.productId = 1, .name = "Beef", .unit = "kg", .recipeQuantity = 2, .onHand = 7.5, .unitCost = 5, .tracksStock = true,
          .used = std::move(used)};
}

TEST(BatchFigures, YieldCostsAndTonesFollowWhatWasTyped) {
  struct Case {
    const char* made;
    double planned;
    std::optional<double> yield;
    YieldTone tone;
    std::optional<double> perPortion;
  };
  // With the cost fixed at 10, 8 portions of 10 planned give a yield of 80% and 10 / 8 = 1.25 a
  // portion. An empty field counts as 0: the yield is 0%, and there is no cost per portion because
  // nothing can be divided by. With nothing planned the yield is missing, but 4 portions still
  // cost 2.5 each.
  const std::vector<Case> cases{
      {"10", 10, 100, YieldTone::good, 1.0}, {"9.8", 10, 98, YieldTone::good, 10 / 9.8}, {"9.5", 10, 95, YieldTone::fair, 10 / 9.5},
      {"8", 10, 80, YieldTone::poor, 1.25},  {"0", 10, 0, YieldTone::poor, std::nullopt}, {"", 10, 0, YieldTone::poor, std::nullopt},
      {"4", 0, std::nullopt, YieldTone::none, 2.5},
  };
  for (const Case& c : cases) {
    const BatchFigures figures = batchFigures({beef()}, c.made, c.planned);
    EXPECT_EQ(figures.tone, c.tone) << c.made;
    // This stops the test when one side has a value and the other has none, so the dereference
    // below never meets an empty optional.
    ASSERT_EQ(figures.yield.has_value(), c.yield.has_value()) << c.made;
    if (c.yield) {
      EXPECT_NEAR(*figures.yield, *c.yield, 1e-9) << c.made;
    }
    ASSERT_EQ(figures.perPortion.has_value(), c.perPortion.has_value()) << c.made;
    if (c.perPortion) {
      EXPECT_NEAR(*figures.perPortion, *c.perPortion, 1e-9) << c.made;
    }
    // The cost follows from the inputs alone; how much was made does not change it.
    EXPECT_DOUBLE_EQ(figures.batchCost, 10);
    // The recipe's own cost per portion divides by the planned amount, so it is absent when that
    // is 0.
    EXPECT_EQ(figures.recipePerPortion.has_value(), c.planned > 0);
  }
  EXPECT_EQ(batchQuantityText(2), "2");
  EXPECT_EQ(batchQuantityText(7.5), "7.5");
  // At most three decimals are kept, and trailing zeros are dropped.
  EXPECT_EQ(batchQuantityText(0.1254), "0.125");
  {
    const typed_amounts::ScopedConvention comma(typed_amounts::Convention::commaDecimal);
    EXPECT_EQ(batchQuantityText(0.1254), "0,125");
  }
}

TEST(BatchFigures, AmountsReadWithTheBusinessSeparatorsAndRefusalsComeInOrder) {
  PriceFormatter::configure();
  // With a comma as the thousands separator, three digits must follow it: "1,250" is 1250, but
  // "1,5" is no number and counts as 0.
  EXPECT_EQ(beef("1,250").usedValue(), 1250);
  EXPECT_EQ(beef("1,5").usedValue(), 0) << "not read as 15";
  struct Case {
    const char* used;
    bool isShort;
  };
  // A tiny excess over the 7.5 on hand is forgiven: 0.0004 passes and 0.0006 is short.
  for (const Case& c : {Case{"7.5006", true}, Case{"7.5004", false}, Case{"7.5", false}}) EXPECT_EQ(beef(c.used).isShort(), c.isShort) << c.used;
  // A product whose stock is not tracked is never short, even with 9 used and 0 on hand.
  BatchInputRow salt{.productId = 2, .name = "Salt", .onHand = 0, .tracksStock = false, .used = "9"};
  EXPECT_FALSE(salt.isShort());
  const std::string enter = "Enter how many portions came out (0 if it was lost).";
  // Empty, negative and wrongly grouped amounts made all get the same message.
  EXPECT_EQ(batchRefusal({beef()}, "", "portions"), enter);
  EXPECT_EQ(batchRefusal({beef()}, "-1", "portions"), enter);
  EXPECT_EQ(batchRefusal({beef()}, "1,5", "portions"), enter);
  // Only beef is named, although salt is also used beyond what is on hand.
  EXPECT_EQ(batchRefusal({beef("8"), salt}, "10", "portions"), "Not enough in stock: Beef. Receive it first, or correct the amount.");
  // "1,5" has the value 0, so without this refusal the batch would be recorded as having used no
  // beef.
  EXPECT_EQ(batchRefusal({beef("1,5")}, "10", "portions"), "Check the amount used of Beef.");
  // Zero portions is a valid answer, the batch that was lost. Only a missing or unreadable amount
  // is refused.
  EXPECT_EQ(batchRefusal({beef(), salt}, "0", "portions"), std::nullopt);
  // A blank amount goes in as 0 under its product id; the row is not left out.
  EXPECT_EQ(batchInputs({beef(""), salt}), (std::map<std::int64_t, double>{{1, 0}, {2, 9}}));
}

// Shows the recipe's batches, as the recipe's page does, under the button that opens the sheet.
class BatchHost final : public ui::ConsumerStatefulViewOf<int> {
 public:
  ui::Node build(ui::BuildContext&) override {
    // Watching keeps the recipe's batches in use on the page, so a refresh after a finish shows up
    // as a second request to the server.
    watch(recipeBatchesProvider(3));
    return ui::Button{.key = "host-finish", .label = "Finish", .onPressed = [this] {
                        // The ids have to agree with the server's answers below: recipe 3 for its
                        // inputs, batch 9 for the finish, and product 50 for the dish among the
                        // ingredients.
                        Recipe recipe;
                        recipe.id = 3;
                        recipe.product = 50;
                        recipe.name = "Beef stew";
                        recipe.yieldUnit = "portions";
                        ProductionBatch batch;
                        batch.id = 9;
                        batch.plannedQuantity = 10;
                        ui::spawnFor(*this, openBatchCompletion(context(), recipe, batch), "finishing");
                      }};
  }
};

class BatchCompletionTest : public LoopbackScreenTest {
 protected:
  // The handlers are set up before the router starts, because the host page asks for its batches
  // as soon as it is built.
  BatchCompletionTest() : LoopbackScreenTest({"production.change_productionbatch"}) {
    PriceFormatter::configure();
    // Quantities, cost and stock arrive as text, except where a flag is meant, so the sheet has to
    // read numbers out of strings.
    server.get("/api/production/recipes/3/standard/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, {{"inputs", json::array({{{"product", 1}, {"product_name", "Beef"}, {"quantity", "2.000"}, {"unit_label", "kg"},
                                                 {"tracks_stock", true}, {"unit_cost", "5.00"}, {"on_hand", "7.5"}}})}});
    });
    // The list includes the dish itself, so the picker offers it and the sheet has to refuse it.
    // Onion is not in the recipe and its stock is not tracked.
    server.get("/api/production/ingredients/", [](const httplib::Request&, httplib::Response& res) {
      answer(res, 200, json::array({{{"id", 50}, {"name", "Beef stew"}, {"is_raw_material", true}, {"unit_label", "portions"}},
                                    {{"id", 7}, {"name", "Onion"}, {"is_raw_material", true}, {"tracks_stock", false},
                                     {"unit_label", "kg"}, {"cost", "2.00"}}}));
    });
    server.post("/api/production/batches/9/complete/", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(bodiesLock);
      // The body and the key are recorded before the answer may be lost, as with a server that did
      // the work but could not say so.
      bodies.push_back(json::parse(req.body));
      keys.push_back(req.get_header_value("X-Idempotency-Key"));
      // The exchange clears the flag as it reads it, so one answer is lost and the next attempt
      // gets through.
      if (loseNext.exchange(false)) return testsupport::loseAnswer(res);
      answer(res, 200, {{"id", 9}, {"recipe", 3}, {"status", "completed"}, {"planned_quantity", "10"}});
    });
    server.get("/api/production/batches/", [this](const httplib::Request& req, httplib::Response& res) {
      // Only reads for recipe 3 are counted; any other listing would blur the count the tests wait
      // for.
      if (req.get_param_value("recipe_id") == "3") ++batchReads;
      answer(res, 200, json::array());
    });
    using Route = router::Route<ui::Node>;
    startRouter({Route{.path = "/host", .builder = [](const router::RouteState&) { return ui::view<BatchHost>(0); }}}, "/host");
  }
  // The screen ends first so that it sends nothing more, then the server stops. Both happen while
  // the lock and the records used by the handlers still exist.
  ~BatchCompletionTest() override {
    endScreen();
    server.stop();
  }
  std::string text(const std::string& key) { return tester.one(find::key(key)).node().as<ui::Text>().text; }
  // Adds a product through the picker. It gives false when the option never appears, so the caller
  // can fail with the texts on screen instead of tapping something absent.
  bool pick(int product) {
    tester.tap(find::key("batch-add"));
    if (!waitFor(find::key("product-option-" + std::to_string(product)))) return false;
    tester.tap(find::key("product-option-" + std::to_string(product)));
    return true;
  }

  // Guards bodies and keys, which the server's threads write. The flag and the counter below are
  // atomic and need no lock.
  std::mutex bodiesLock;
  std::vector<json> bodies;
  std::vector<std::string> keys;
  std::atomic<bool> loseNext{false};
  std::atomic<int> batchReads{0};
};

TEST_F(BatchCompletionTest, TheRecipeIsFilledInSubstitutesJoinAndNothingMadeIsSentAsZero) {
  tester.setWindowSize({1280, 1100});  // the sheet's buttons stay clear of the snack bars
  tester.tap(find::key("host-finish"));
  ASSERT_TRUE(waitFor(find::text("Finish Beef stew"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("batch-facts-1"))) << shownTexts();
  EXPECT_EQ(text("batch-facts-1"), "recipe 2 kg · 7.5 in stock");
  // 2 kg at 5.00 make 10, and shared among the 10 planned portions that is the 1 expected below.
  EXPECT_EQ(text("batch-cost-1"), PriceFormatter::format(10));
  // The amount made starts as the planned 10, which gives 100% before anything is typed.
  EXPECT_EQ(text("batch-yield"), "100%");
  EXPECT_TRUE(tester.exists(find::text("recipe " + PriceFormatter::format(1))));
  EXPECT_TRUE(tester.exists(find::text("The recipe for 10 portions is filled in. Change any amount to what was really used.")));

  // The dish itself is refused; another product joins with nothing used.
  ASSERT_TRUE(pick(50)) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("Beef stew is already listed."))) << shownTexts();
  ASSERT_TRUE(pick(7)) << shownTexts();
  ASSERT_TRUE(waitFor(find::key("batch-facts-7"))) << shownTexts();
  EXPECT_EQ(text("batch-facts-7"), "not in the recipe");

  // The refusals send nothing.
  tester.enterText(find::key("batch-used-1"), "7.5006");
  tester.tap(find::key("batch-finish"));
  ASSERT_TRUE(waitFor(find::text("Not enough in stock: Beef. Receive it first, or correct the amount."))) << shownTexts();
  // The beef is put right first, so that the next refusal can only come from the empty amount
  // made.
  tester.enterText(find::key("batch-used-1"), "2");
  tester.enterText(find::key("batch-made"), "");
  ASSERT_TRUE(waitFor(find::key("batch-waste"))) << shownTexts();
  tester.tap(find::key("batch-finish"));
  ASSERT_TRUE(waitFor(find::text("Enter how many portions came out (0 if it was lost)."))) << shownTexts();
  {
    // The lock is let go at the end of this block. The finish handler needs it, so holding it on
    // would block the answer the test waits for further down.
    std::lock_guard lock(bodiesLock);
    EXPECT_TRUE(bodies.empty());
  }

  tester.enterText(find::key("batch-made"), "0");
  // With 0 made there is nothing to share the cost among, so a dash stands in its place while the
  // yield reads 0%.
  ASSERT_TRUE(pumpUntil([&] { return text("batch-per-portion") == "-"; })) << shownTexts();
  EXPECT_EQ(text("batch-yield"), "0%");
  tester.enterText(find::key("batch-notes"), "  pot burnt ");
  tester.tap(find::key("batch-finish"));
  ASSERT_TRUE(waitFor(find::text("0 portions added to stock"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return !tester.exists(find::key("batch-sheet")); }));
  std::lock_guard lock(bodiesLock);
  // A single body after three presses of the finish button confirms that the two refused ones sent
  // nothing.
  ASSERT_EQ(bodies.size(), 1u);
  // Amounts travel as text with a decimal. The onion is sent too, with 0.0, although nothing was
  // used, and the notes lose their outer blanks.
  EXPECT_EQ(bodies[0], json::parse(R"({"actual_quantity":"0.0","inputs":[{"product":1,"quantity":"2.0"},{"product":7,"quantity":"0.0"}],
                                       "notes":"pot burnt"})"));
}

// The server finished the batch but its answer was lost: the sheet says it may have been recorded, keeps the
// figures, and the recipe's batches are read again; finished again, the same figures go under the same key.
TEST_F(BatchCompletionTest, AFinishWhoseAnswerWasLostKeepsTheFiguresReadsTheBatchesAndRetriesUnderItsKey) {
  tester.setWindowSize({1280, 1100});
  // The page's first read has to be in before the finish; otherwise it could be mistaken for the
  // reload expected later.
  ASSERT_TRUE(pumpUntil([&] { return batchReads.load() == 1; })) << batchReads.load();
  tester.tap(find::key("host-finish"));
  ASSERT_TRUE(waitFor(find::key("batch-facts-1"))) << shownTexts();
  // 9 differs from the 10 filled in by the sheet, so finding it again later proves that the typed
  // figure was kept.
  tester.enterText(find::key("batch-made"), "9");
  // Set before the tap, because the server may answer at once.
  loseNext = true;
  tester.tap(find::key("batch-finish"));
  ASSERT_TRUE(waitFor(find::text("It may have been recorded - check the list before trying again"))) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return batchReads.load() == 2; })) << batchReads.load();
  EXPECT_TRUE(tester.exists(find::key("batch-sheet")));
  // Read from the field's controller, which holds the text as typed.
  EXPECT_EQ(tester.one(find::key("batch-made")).node().as<ui::TextField>().controller->text(), "9");

  tester.tap(find::key("batch-finish"));
  ASSERT_TRUE(waitFor(find::text("9 portions added to stock"))) << shownTexts();
  std::lock_guard lock(bodiesLock);
  ASSERT_EQ(keys.size(), 2u);
  // A missing header reads as empty text, and two missing ones would be equal, so the key must
  // first be shown to exist.
  EXPECT_FALSE(keys[0].empty());
  // The same key lets a server see the second request as a repeat of the first. With a new key the
  // batch could be recorded twice.
  EXPECT_EQ(keys[1], keys[0]);
  EXPECT_EQ(bodies[1], bodies[0]);
}

}  // namespace
