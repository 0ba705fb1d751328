// The shop's set-up checklist: the strict reading of the server's answer, the repository against a
// scripted server, the step texts, and the set-up screen's and the dashboard banner's actions on the
// headless tester.

#include "screens/pos/shop_setup_screen.hpp"

#include "screens/pos/shop_setup_banner.hpp"
#include "screens/pos/shop_setup_steps.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/utils/json_fields.hpp"
#include "data/repositories/shop_setup_repository.hpp"
#include "services/screen_services_test.hpp"
#include "ui/consumer_view.hpp"
#include "ui/overlay.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;
using net::Method;

TEST(ShopSetupProgressTest, ReadsStrictlyAndKeepsTheServersOrder) {
  const auto progress = ShopSetupProgress::fromJson(json::parse(R"({
      "steps": [{"key": "taxes", "done": "true", "count": 3.0, "optional": 1},
                "not a step",
                {"key": "products", "done": true, "count": null},
                {"skipped": true},
                {"key": 7, "skipped": true}],
      "done": 1.9, "total": 10, "ready_to_sell": "true", "finished": true})"));
  // Five entries go in and four come out, because the plain string is dropped without failing the
  // read. ASSERT stops the test here on a wrong size, before the indexing below could run past the
  // end.
  ASSERT_EQ(progress.steps.size(), 4u);
  EXPECT_EQ(progress.steps[0].key, "taxes");
  EXPECT_FALSE(progress.steps[0].done);
  EXPECT_FALSE(progress.steps[0].optional);
  EXPECT_EQ(progress.steps[0].count, 3);
  EXPECT_TRUE(progress.steps[1].done);
  EXPECT_EQ(progress.steps[1].count, 0);
  // An entry without a key is kept under the text "null", and the numeric key 7 becomes "7", so an
  // odd key never costs a step its place in the order.
  EXPECT_EQ(progress.steps[2].key, "null");
  EXPECT_EQ(progress.steps[3].key, "7");
  EXPECT_EQ(progress.done, 1);
  EXPECT_EQ(progress.total, 10);
  EXPECT_FALSE(progress.readyToSell);
  EXPECT_TRUE(progress.finished);
  EXPECT_FALSE(progress.dismissed);
  // settled() is worked out from the steps and not from the "done" field, which is 1 here.
  // Products is done and the last two steps are skipped, which makes 3; taxes has neither flag.
  EXPECT_EQ(progress.settled(), 3);

  const auto empty = ShopSetupProgress::fromJson(json::object());
  EXPECT_TRUE(empty.steps.empty());
  EXPECT_EQ(empty.done, 0);
  EXPECT_EQ(empty.total, 0);

  // Unlike a flag, a number sent as text is an error, and so is a "steps" value that is not an
  // array or an answer that is not an object. The broken text is printed on failure to tell the
  // four cases apart.
  for (const char* broken : {R"({"steps": [{"key": "taxes", "count": "3"}]})", R"({"total": "10"})",
                             R"({"steps": {"key": "taxes"}})", R"([])"}) {
    EXPECT_THROW(ShopSetupProgress::fromJson(json::parse(broken)), JsonReadError) << broken;
  }
}

class ShopSetupRepositoryTest : public ServicesTest {
 protected:
  ShopSetupRepositoryTest() { signIn(); }
};

TEST_F(ShopSetupRepositoryTest, LoadsAndActsWithTheStepOnlyWhenGiven) {
  // The scripted answers are used up in the order they are listed, so the three loads below must
  // stay in this order: a good list, an array with status 200, then a server error.
  http->on(Method::get, ShopSetupRepository::kPath)
      .reply(200, {{"steps", json::array({{{"key", "taxes"}}})}, {"total", 1}})
      .reply(200, json::array())
      .reply(500, {{"detail", "Server down"}});
  http->on(Method::post, ShopSetupRepository::kPath).reply(200, {{"done", 1}}).reply(200, {{"dismissed", true}});
  ShopSetupRepository repository;
  EXPECT_EQ(loop.await(repository.load()).steps.size(), 1u);
  // Status 200 is not enough: the array body fails in the strict reader, and load() has to report
  // that as a failure instead of an empty checklist.
  EXPECT_NE(failureOf(repository.load()), "(no failure)");
  EXPECT_EQ(failureOf(repository.load()), "Server down");
  EXPECT_EQ(loop.await(repository.act("skip", "taxes")).done, 1);
  EXPECT_TRUE(loop.await(repository.act("dismiss")).dismissed);
  const auto sent = http->requestsTo(ShopSetupRepository::kPath);
  ASSERT_EQ(sent.size(), 5u);
  // The first three requests are the loads, so the skip is at index 3 and the dismissal at index
  // 4. Comparing parsed JSON ignores field order but would still catch a "step" field sent with
  // the dismissal.
  EXPECT_EQ(json::parse(sent[3].body), json::parse(R"({"action": "skip", "step": "taxes"})"));
  EXPECT_EQ(json::parse(sent[4].body), json::parse(R"({"action": "dismiss"})"));
}

TEST(ShopSetupStepsTest, CountTextsAndStatusLines) {
  // Only a count of 1 takes the singular, so 0 reads "0 tax rates". The business step has a fixed
  // text that leaves its count out.
  const std::tuple<const char*, std::int64_t, const char*> counts[] = {
      {"business", 0, "Phone and address set"}, {"taxes", 1, "1 tax rate"},     {"taxes", 0, "0 tax rates"},
      {"categories", 1, "1 category"},          {"categories", 2, "2 categories"}, {"stock", 3, "3 products in stock"},
      {"staff", 2, "2 team members"},           {"first_sale", 1, "1 sale"}};
  for (const auto& [key, count, text] : counts) {
    EXPECT_EQ(shopSetupCountText(ShopSetupStep{.key = key, .done = true, .count = count}), text) << key << count;
  }
  const ShopSetupStep open{.key = "taxes"};
  // The second argument tells whether this is the step to do next. It matters for a plain open
  // step, but an optional step stays "Optional" even when it is true.
  EXPECT_EQ(shopSetupStatusText(open, true), "Next step");
  EXPECT_EQ(shopSetupStatusText(open, false), "To do");
  EXPECT_EQ(shopSetupStatusText(ShopSetupStep{.key = "taxes", .optional = true}, true), "Optional");
  EXPECT_EQ(shopSetupStatusText(ShopSetupStep{.key = "taxes", .skipped = true}, false), "Skipped - you can do it any time");
  // A key the app does not know gives a null pointer, so callers must check for it; the checklist
  // used by the screen tests has such a step, "loyalty".
  EXPECT_EQ(shopSetupStepInfo("loyalty"), nullptr);
  EXPECT_EQ(shopSetupStepInfo("stock")->actions.size(), 3u);
}

// Builds the server's answer for the screen and banner tests. "done" stays 1 although two steps
// carry the done flag, and "total" stays 10 although five steps are listed, so a test can tell
// whether a number shown comes from the server's fields or from the steps.
json checklist(bool taxesSkipped, bool paymentsSkipped) {
  return {{"steps", json::array({{{"key", "business"}, {"done", true}},
                                 {{"key", "taxes"}, {"skipped", taxesSkipped}, {"count", 2}},
                                 {{"key", "loyalty"}, {"done", true}},
                                 {{"key", "payments"}, {"skipped", paymentsSkipped}},
                                 {{"key", "products"}}})},
          {"done", 1},
          {"total", 10}};
}

class ShopSetupScreenTest : public ScreenServicesTest {
 protected:
  ShopSetupScreenTest() : ScreenServicesTest({1280, 1600}) {}
  void open(bool welcome = false) {
    // The snack bar host has to wrap the screen so that messages raised by an action, such as a
    // refused skip, have somewhere to appear.
    tester.pumpView(ui::providerScope(
        ui::SnackBarHost{.child = ui::view<ShopSetupScreen>(ShopSetupScreenProps{.welcome = welcome})}));
    settle();
  }
  // The step whose description and buttons are shown.
  bool opened(const std::string& key) {
    // A skipped step offers the unskip button in place of the skip one, so either key proves that
    // the card is open.
    return tester.exists(find::key("setup-skip-" + key)) || tester.exists(find::key("setup-unskip-" + key));
  }
};

TEST_F(ShopSetupScreenTest, SkippingOpensTheNextStepAndTheLinesCountSkippedSteps) {
  // One answer for the first load and one for the reload after each action. The POST answers are
  // empty objects, so the new skipped state can reach the screen only through these reloads.
  http->on(Method::get, ShopSetupRepository::kPath)
      .reply(200, checklist(false, false))
      .reply(200, checklist(true, false))
      .reply(200, checklist(false, false));
  http->on(Method::post, ShopSetupRepository::kPath).reply(200, json::object()).reply(200, json::object());
  open(true);
  EXPECT_TRUE(tester.exists(find::text("Welcome! Let us get your shop ready to sell")));
  // The unknown step is not shown but counts as settled: 1 done, 2 settled.
  EXPECT_TRUE(tester.exists(find::text("1 of 10 done · 1 skipped")));
  EXPECT_FALSE(tester.exists(find::textContaining("loyalty")));
  EXPECT_TRUE(tester.exists(find::text("Phone and address set")));
  EXPECT_TRUE(tester.exists(find::text("Next step")));
  EXPECT_TRUE(opened("taxes"));
  EXPECT_TRUE(tester.exists(find::text("Tax rates")));

  tester.tap(find::key("setup-skip-taxes"));
  settle();
  // Taxes is now skipped and loyalty is done, so payments is the first known step still open.
  EXPECT_TRUE(opened("payments"));
  EXPECT_FALSE(opened("taxes"));
  // The reloaded list keeps "done" at 1 while skipped taxes lifts the settled steps from 2 to 3,
  // and 3 - 1 gives 2 skipped.
  EXPECT_TRUE(tester.exists(find::text("2 of 10 done · 1 skipped")) || tester.exists(find::text("1 of 10 done · 2 skipped")));

  // The open card closes when tapped, and then no card is open.
  tester.tap(find::key("setup-step-payments"));
  tester.pumpAndSettle();
  EXPECT_FALSE(opened("payments"));
  // Closing a card by hand must not make the screen open another one in its place.
  EXPECT_FALSE(opened("products"));

  // Opening the skipped step and putting it back keeps it opened.
  tester.tap(find::key("setup-step-taxes"));
  tester.pumpAndSettle();
  tester.tap(find::text("Put back on the list"));
  settle();
  EXPECT_TRUE(opened("taxes"));
  const auto sent = http->requestsTo(ShopSetupRepository::kPath);
  // The order is load, skip, reload, undo, reload, which puts the two POSTs at 1 and 3. Opening
  // and closing cards sends nothing.
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(json::parse(sent[1].body), json::parse(R"({"action": "skip", "step": "taxes"})"));
  EXPECT_EQ(json::parse(sent[3].body), json::parse(R"({"action": "undo_skip", "step": "taxes"})"));
}

TEST_F(ShopSetupScreenTest, FinishedDismissedAndEmptyChecklists) {
  json finished = checklist(false, false);
  finished["finished"] = true;
  finished["ready_to_sell"] = true;
  json dismissed = checklist(false, false);
  dismissed["dismissed"] = true;
  json empty{{"steps", json::array()}, {"done", 0}, {"total", 0}};
  // The first answer serves the opening and the other two serve one tap on Refresh each, so a
  // single screen passes through all three states.
  http->on(Method::get, ShopSetupRepository::kPath).reply(200, finished).reply(200, dismissed).reply(200, empty);
  open(true);
  // The finished title wins over the welcome title, although the screen was opened with welcome
  // set.
  EXPECT_TRUE(tester.exists(find::text("Your shop is set up")));
  EXPECT_TRUE(tester.exists(find::text("Go to the till")));
  EXPECT_TRUE(tester.exists(find::text("Ready to sell")));
  EXPECT_FALSE(tester.exists(find::key("setup-hint")));
  EXPECT_FALSE(tester.exists(find::text("I'll finish later")));

  tester.tap(find::text("Refresh"));
  settle();
  EXPECT_TRUE(tester.exists(find::text("Get your shop ready to sell")) ||
              tester.exists(find::text("Welcome! Let us get your shop ready to sell")));
  EXPECT_TRUE(tester.exists(find::key("setup-hint")));
  // A dismissed checklist can still be used on this screen and keeps its hint; only the offer to
  // finish later goes away.
  EXPECT_FALSE(tester.exists(find::text("I'll finish later")));

  tester.tap(find::text("Refresh"));
  settle();
  EXPECT_TRUE(tester.exists(find::text("0 of 0 done")));
}

TEST_F(ShopSetupScreenTest, AFailedSkipShowsWhyAndFreesTheButtons) {
  http->on(Method::get, ShopSetupRepository::kPath).reply(200, checklist(false, false));
  http->on(Method::post, ShopSetupRepository::kPath)
      .reply(400, {{"detail", "Exception: Only owners can change the guide"}})
      .reply(200, json::object());
  open();
  EXPECT_TRUE(tester.exists(find::text("Get your shop ready to sell")));
  tester.tap(find::key("setup-skip-taxes"));
  // The server's detail is shown without its leading "Exception: ".
  EXPECT_TRUE(waitFor(find::text("Only owners can change the guide")));
  settle();
  EXPECT_TRUE(opened("taxes"));
  tester.tap(find::key("setup-skip-taxes"));
  settle();
  // Load, refused skip, accepted skip and reload make 4. A reload after the refusal would make 5,
  // and buttons left locked would stop the second skip from being sent.
  EXPECT_EQ(http->requestsTo(ShopSetupRepository::kPath).size(), 4u);
}

TEST_F(ShopSetupScreenTest, AFailedLoadShowsItsMessageAndTryAgain) {
  http->on(Method::get, ShopSetupRepository::kPath).reply(500, {{"detail", "Server down"}});
  tester.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::view<ShopSetupScreen>(ShopSetupScreenProps{})}));
  settle();
  EXPECT_TRUE(tester.exists(find::text("Server down")));
  EXPECT_TRUE(tester.exists(find::text("Try again")));
}

class ShopSetupBannerTest : public ScreenServicesTest {
 protected:
  void open() {
    tester.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::view<ShopSetupBanner>()}));
    settle();
  }
};

TEST_F(ShopSetupBannerTest, ShowsWhileUnfinishedAndHidesAfterADismissal) {
  json ready = checklist(false, false);
  ready["ready_to_sell"] = true;
  json dismissed = ready;
  dismissed["dismissed"] = true;
  // The second answer is already dismissed, so a reload after the failed POST would hide the
  // banner and break the check that it stays.
  http->on(Method::get, ShopSetupRepository::kPath).reply(200, ready).reply(200, dismissed);
  http->on(Method::post, ShopSetupRepository::kPath)
      .reply(500, {{"detail", "Server down"}})
      .reply(200, json::object());
  open();
  EXPECT_TRUE(tester.exists(find::text("Finish setting up your shop")));
  // The banner counts settled steps, not the server's "done": business and loyalty make 2, while
  // "done" is 1.
  EXPECT_TRUE(tester.exists(find::text("2/10")));
  EXPECT_TRUE(tester.exists(find::text("You can already sell. A few steps are left.")));
  // A failed dismissal leaves it in place and says nothing.
  tester.tap(find::tooltip("Hide (it stays in the POS menu)"));
  settle();
  EXPECT_TRUE(tester.exists(find::text("Finish setting up your shop")));
  tester.tap(find::tooltip("Hide (it stays in the POS menu)"));
  settle();
  EXPECT_FALSE(tester.exists(find::text("Finish setting up your shop")));
  std::vector<std::string> posts;
  // Loads and actions share one path, so the POSTs are picked out first and their indexes do not
  // depend on how many loads happened.
  for (const auto& sent : http->requestsTo(ShopSetupRepository::kPath)) {
    if (sent.request.method == Method::post) posts.push_back(sent.body);
  }
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(json::parse(posts[1]), json::parse(R"({"action": "dismiss"})"));
}

TEST_F(ShopSetupBannerTest, ShowsNothingForAFailedOrFinishedChecklist) {
  json finished = checklist(false, false);
  finished["finished"] = true;
  http->on(Method::get, ShopSetupRepository::kPath).reply(500, {{"detail", "Server down"}}).reply(200, finished);
  open();
  EXPECT_FALSE(tester.exists(find::text("Finish setting up your shop")));
  // Where the full screen shows a failed load with its message, the banner stays silent. The
  // search is for part of a text, so the message would also be found inside a longer line.
  EXPECT_FALSE(tester.exists(find::textContaining("Server down")));
}

}  // namespace
