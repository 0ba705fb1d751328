// The shop's set-up checklist: the strict reading of the server's answer, the repository against a
// scripted server, and the set-up screen's actions on the headless tester.

#include "screens/pos/shop_setup_screen.hpp"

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
  ASSERT_EQ(progress.steps.size(), 4u);
  EXPECT_EQ(progress.steps[0].key, "taxes");
  EXPECT_FALSE(progress.steps[0].done);
  EXPECT_FALSE(progress.steps[0].optional);
  EXPECT_EQ(progress.steps[0].count, 3);
  EXPECT_TRUE(progress.steps[1].done);
  EXPECT_EQ(progress.steps[1].count, 0);
  EXPECT_EQ(progress.steps[2].key, "null");
  EXPECT_EQ(progress.steps[3].key, "7");
  EXPECT_EQ(progress.done, 1);
  EXPECT_EQ(progress.total, 10);
  EXPECT_FALSE(progress.readyToSell);
  EXPECT_TRUE(progress.finished);
  EXPECT_FALSE(progress.dismissed);
  EXPECT_EQ(progress.settled(), 3);

  const auto empty = ShopSetupProgress::fromJson(json::object());
  EXPECT_TRUE(empty.steps.empty());
  EXPECT_EQ(empty.done, 0);
  EXPECT_EQ(empty.total, 0);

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
  http->on(Method::get, ShopSetupRepository::kPath)
      .reply(200, {{"steps", json::array({{{"key", "taxes"}}})}, {"total", 1}})
      .reply(200, json::array())
      .reply(500, {{"detail", "Server down"}});
  http->on(Method::post, ShopSetupRepository::kPath).reply(200, {{"done", 1}}).reply(200, {{"dismissed", true}});
  ShopSetupRepository repository;
  EXPECT_EQ(loop.await(repository.load()).steps.size(), 1u);
  EXPECT_NE(failureOf(repository.load()), "(no failure)");
  EXPECT_EQ(failureOf(repository.load()), "Server down");
  EXPECT_EQ(loop.await(repository.act("skip", "taxes")).done, 1);
  EXPECT_TRUE(loop.await(repository.act("dismiss")).dismissed);
  const auto sent = http->requestsTo(ShopSetupRepository::kPath);
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(json::parse(sent[3].body), json::parse(R"({"action": "skip", "step": "taxes"})"));
  EXPECT_EQ(json::parse(sent[4].body), json::parse(R"({"action": "dismiss"})"));
}

json checklist(bool taxesSkipped, bool paymentsSkipped) {
  return {{"steps", json::array({{{"key", "business"}, {"done", true}},
                                 {{"key", "taxes"}, {"skipped", taxesSkipped}, {"count", 2}},
                                 {{"key", "loyalty"}},
                                 {{"key", "payments"}, {"skipped", paymentsSkipped}},
                                 {{"key", "products"}}})},
          {"done", 1},
          {"total", 4}};
}

class ShopSetupScreenTest : public ScreenServicesTest {
 protected:
  void open() {
    tester.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::view<ShopSetupScreen>(ShopSetupScreenProps{})}));
    settle();
  }
  // The step whose actions are shown.
  bool opened(const std::string& key) {
    const auto tile = find::key("setup-step-" + key);
    return tester.exists(find::text("Skip").inside(tile)) || tester.exists(find::text("Undo skip").inside(tile));
  }
};

TEST_F(ShopSetupScreenTest, SkippingOpensTheNextStepAndUndoKeepsTheOpenedOne) {
  http->on(Method::get, ShopSetupRepository::kPath)
      .reply(200, checklist(false, false))
      .reply(200, checklist(true, false))
      .reply(200, checklist(false, false));
  http->on(Method::post, ShopSetupRepository::kPath).reply(200, json::object()).reply(200, json::object());
  open();
  EXPECT_TRUE(tester.exists(find::text("Set up your shop")));
  EXPECT_TRUE(tester.exists(find::text("Taxes (2 tax rates)")));
  EXPECT_FALSE(tester.exists(find::textContaining("loyalty")));
  EXPECT_TRUE(opened("taxes"));

  tester.tap(find::text("Skip"));
  settle();
  EXPECT_TRUE(opened("payments"));
  EXPECT_FALSE(opened("taxes"));

  // Opening the skipped step and undoing its skip keeps it opened.
  tester.tap(find::text("Taxes (2 tax rates)"));
  tester.pumpAndSettle();
  tester.tap(find::text("Undo skip"));
  settle();
  EXPECT_TRUE(opened("taxes"));
  const auto sent = http->requestsTo(ShopSetupRepository::kPath);
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(json::parse(sent[1].body), json::parse(R"({"action": "skip", "step": "taxes"})"));
  EXPECT_EQ(json::parse(sent[3].body), json::parse(R"({"action": "undo_skip", "step": "taxes"})"));
}

TEST_F(ShopSetupScreenTest, AFailedDismissKeepsTheGuideAndFreesTheButtons) {
  http->on(Method::get, ShopSetupRepository::kPath).reply(200, checklist(false, false));
  http->on(Method::post, ShopSetupRepository::kPath)
      .reply(400, {{"detail", "Exception: Only owners can hide the guide"}})
      .reply(200, json::object());
  open();
  tester.tap(find::text("Hide this guide"));
  EXPECT_TRUE(waitFor(find::text("Only owners can hide the guide")));
  settle();
  EXPECT_TRUE(tester.exists(find::text("Set up your shop")));
  // Not busy any more: the next action is sent.
  tester.tap(find::text("Skip"));
  settle();
  EXPECT_EQ(http->requestsTo(ShopSetupRepository::kPath).size(), 4u);
}

TEST_F(ShopSetupScreenTest, LoadingShowsAProgressCircleAndAFailureItsMessage) {
  http->on(Method::get, ShopSetupRepository::kPath).reply(500, {{"detail", "Server down"}});
  tester.pumpView(ui::providerScope(ui::SnackBarHost{.child = ui::view<ShopSetupScreen>(ShopSetupScreenProps{})}));
  EXPECT_FALSE(tester.exists(find::text("Set up your shop")));
  settle();
  EXPECT_TRUE(tester.exists(find::text("Server down")));
  EXPECT_TRUE(tester.exists(find::text("Retry")));
}

}  // namespace
