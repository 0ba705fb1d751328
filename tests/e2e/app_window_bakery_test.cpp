// The bakery's production tab in a real window against the loopback server, driven as a baker drives it:
// by keyboard, in a business that writes decimals with a comma, through a slow list, answers that are not
// the batch, a server that cannot be read and the device working offline. At the end the server holds each
// batch's step once.

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app_window_fixture.hpp"
#include "support/held_answers.hpp"

namespace app_window {
namespace {

// The bakery's batches as its server keeps them. A step (POST /api/verticals/bakery/batches/<id>/<action>/)
// is carried out once under its "X-Idempotency-Key" and answered with the batch; under a key the server
// knows it is answered with the batch as it stands. While `unreadableAnswers` lasts a step is carried out
// and answered with a body that is no batch; while `brokenLists` lasts the list is answered with a batch
// whose id is a text.
struct BakeryBatches {
  std::mutex lock;
  std::map<int, std::string> status{{1, "planned"}, {2, "in_progress"}, {3, "planned"}};
  std::map<int, double> planned{{1, 2.5}, {2, 24}, {3, 12}};
  std::set<std::string> keys;        // the keys of the steps carried out
  std::map<std::string, int> taken;  // "<id> <action> <body>": how often it was carried out
  int unreadableAnswers = 0;
  int brokenLists = 0;
  bool empty = false;
  testsupport::HeldAnswers listHeld;

  json record(int id) {
    return {{"id", id}, {"recipe", 5}, {"recipe_name", id == 3 ? "Rye loaf" : id == 2 ? "Milk bread" : "Sourdough loaf"},
            {"status", status[id]}, {"planned_quantity", planned[id]}};
  }
  int takenCount(const std::string& prefix) {
    std::lock_guard guard(lock);
    int count = 0;
    for (const auto& [step, times] : taken) count += step.rfind(prefix, 0) == 0 ? times : 0;
    return count;
  }
  std::string statusOf(int id) {
    std::lock_guard guard(lock);
    return status[id];
  }
};

void serveBakery(AccountServer& server, const std::shared_ptr<BakeryBatches>& batches) {
  server.answer("/api/tenant-config/business-modules/active/",
                json::array({{{"id", 3}, {"key", "bakery"}, {"name", "Bakery"}, {"is_enabled", true}, {"is_active", true}}}));
  server.answer("/api/verticals/bakery/recipes/",
                json::array({{{"id", 5}, {"name", "Sourdough loaf"}, {"yield_quantity", 2.5}, {"prep_time_minutes", 20},
                              {"bake_time_minutes", 25}}}));
  server.route("GET", "/api/verticals/bakery/batches/", [batches](const httplib::Request&) {
    batches->listHeld.waitWhileHeld();
    std::lock_guard guard(batches->lock);
    if (batches->brokenLists > 0) {
      --batches->brokenLists;
      return std::pair<int, json>{200, json::array({{{"id", "1"}, {"recipe_name", "Sourdough loaf"}}})};
    }
    if (batches->empty) return std::pair<int, json>{200, {{"count", 0}, {"results", json::array()}}};
    return std::pair<int, json>{200, {{"count", 3}, {"results", json::array({batches->record(1), batches->record(2), batches->record(3)})}}};
  });
  const std::map<std::string, std::string> next{{"start", "in_progress"}, {"complete", "completed"}, {"cancel", "cancelled"}};
  for (int id : {1, 2, 3}) {
    for (const auto& [action, after] : next) {
      server.route("POST", "/api/verticals/bakery/batches/" + std::to_string(id) + "/" + action + "/",
                   [batches, id, action = action, after = after](const httplib::Request& request) {
                     std::lock_guard guard(batches->lock);
                     if (batches->keys.insert(request.get_header_value("X-Idempotency-Key")).second) {
                       batches->taken[std::to_string(id) + " " + action + " " + json::parse(request.body).dump()]++;
                       batches->status[id] = after;
                     }
                     if (batches->unreadableAnswers > 0) {
                       --batches->unreadableAnswers;
                       return std::pair<int, json>{200, json::array()};
                     }
                     return std::pair<int, json>{200, batches->record(id)};
                   });
    }
  }
}

}  // namespace

// A baker's day at 1280 by 720 by keyboard, decimals written with a comma: the loaf batch started while the
// list read after it is slow (the sheet of the card still showing it planned offers no second start); the
// milk bread completed with 22,5 made, answered with something that is no batch (the dialog says it may have
// been recorded and keeps 22,5; pressed again it goes under the first key); the loaf's completion offers its
// 2,5 planned; the rye batch's cancel without the server, sent once with the server back, while the list
// shows the copy saved on the device. A list that does not read says so with "Retry"; an empty one says
// there are none. At the end the server holds
// one start, one completion of 22.5 and one cancel.
TEST_F(AppWindowTest, ABakersDayInDecimalCommasTakesEachBatchStepOnceThroughASlowListAnAnswerThatIsNoBatchAndTheServerLost) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_productionbatch", "view_recipe"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    auto batches = std::make_shared<BakeryBatches>();
    serveBakery(server, batches);
    const testsupport::ReleasedAtTheEnd released{batches->listHeld};
    const std::string base = "/api/verticals/bakery/batches/";

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/verticals/bakery/dashboard");
    // The recipe's yield and the batches' planned quantities are written with the business's comma.
    app.waitUntil([&] { return app.shows("Yield: 2,5  -  45 min total"); }, "the recipe's yield written with a comma");
    app.screenshot("bakery_recipes");
    app.click(find::text("Production").inside(find::key("bakery-tabs")));
    app.waitUntil([&] { return app.shows("Rye loaf") && app.shows("IN PROGRESS"); }, "the batches");
    EXPECT_TRUE(app.shows(find::text("Planned: 2,5").inside(find::key("bakery-batch-1"))));
    EXPECT_TRUE(app.shows(find::text("Planned: 24,0").inside(find::key("bakery-batch-2"))));
    app.settle(server);
    app.screenshot("bakery_batches");

    // Started from the card's sheet by keyboard; the list read after it is held. The card still shows the
    // batch planned, and its sheet offers no second start while the list is on its way.
    batches->listHeld.hold(true);
    ASSERT_NO_FATAL_FAILURE(tabToAndEnter(app, "bakery-more-1"));
    app.waitUntil([&] { return app.shows(find::key("bakery-start")); }, "the planned batch's sheet");
    app.screenshot("bakery_sheet");
    ASSERT_NO_FATAL_FAILURE(tabToAndEnter(app, "bakery-start"));
    app.waitUntil([&] { return batches->statusOf(1) == "in_progress"; }, "the server to start the batch");
    app.waitUntil([&] { return !app.shows(find::key("bakery-start")); }, "the sheet to close");
    app.settle();
    app.click(find::key("bakery-more-1"));
    app.waitUntil([&] { return app.shows(find::key("bakery-close")); }, "the sheet again while the list is slow");
    const bool startOffered = app.takesTaps(find::key("bakery-start"));
    EXPECT_FALSE(startOffered) << "the sheet of the card still shown planned offers the start again";
    app.click(find::key(startOffered ? "bakery-start" : "bakery-close"));
    app.settle();
    batches->listHeld.hold(false);
    app.waitUntil([&] { return !app.shows("PLANNED") || app.all(find::text("PLANNED")).size() == 1; }, "the list to show the batch started");
    app.settle(server);
    EXPECT_EQ(server.requestsTo("POST", base + "1/start/").size(), 1u) << "the start went again from the card still shown planned";

    // 22,5 made of the milk bread, answered with no batch: said inside the dialog, which keeps 22,5; the
    // press again goes under the first key.
    {
      std::lock_guard guard(batches->lock);
      batches->unreadableAnswers = 1;
    }
    app.click(find::key("bakery-more-2"));
    app.waitUntil([&] { return app.shows(find::key("bakery-complete")); }, "the in-progress batch's sheet");
    app.click(find::key("bakery-complete"));
    app.waitUntil([&] { return app.shows(find::key("bakery-actual")); }, "the completion dialog");
    EXPECT_EQ(keyedFieldText(app, "bakery-actual"), "24");
    replaceIn(app, "bakery-actual", "22,5");
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return !server.requestsTo("POST", base + "2/complete/").empty(); }, "Enter in the field to send the completion");
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded").inside(find::key("bakery-complete-failure"))); },
                  "the answer that is no batch to be said");
    EXPECT_EQ(keyedFieldText(app, "bakery-actual"), "22,5");
    app.screenshot("bakery_complete_unreadable");
    app.waitUntil([&] { return app.takesTaps(find::key("bakery-complete-confirm")); }, "Complete to take a press again");
    app.click(find::key("bakery-complete-confirm"));
    app.waitUntil([&] { return !app.shows(find::key("bakery-actual")) && app.shows("COMPLETED"); }, "the batch to show completed");
    {
      const auto sent = server.requestsTo("POST", base + "2/complete/");
      ASSERT_EQ(sent.size(), 2u);
      for (const auto& post : sent) EXPECT_EQ(json::parse(post.body), json::parse(R"({"actual_quantity": 22.5})"));
      EXPECT_EQ(sent[0].header("X-Idempotency-Key"), sent[1].header("X-Idempotency-Key")) << "the completion went again under a new key";
    }

    // The loaf's completion offers its planned 2,5; Escape closes it, sending nothing.
    app.click(find::key("bakery-more-1"));
    app.waitUntil([&] { return app.shows(find::key("bakery-complete")); }, "the started batch's sheet");
    app.click(find::key("bakery-complete"));
    app.waitUntil([&] { return app.shows(find::key("bakery-actual")); }, "the loaf's completion dialog");
    EXPECT_EQ(keyedFieldText(app, "bakery-actual"), "2,5");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("bakery-actual")); }, "Escape to close the dialog");

    // The server lost: the rye batch's cancel is said as not known to have gone, nothing reached the server and
    // the list read again says it could not be; with the server back it goes once.
    server.setReachable(false);
    app.click(find::key("bakery-more-3"));
    app.waitUntil([&] { return app.shows(find::key("bakery-cancel")); }, "the rye batch's sheet");
    app.click(find::key("bakery-cancel"));
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the cancel without the server to be said");
    app.screenshot("bakery_cancel_offline");
    EXPECT_TRUE(server.requestsTo("POST", base + "3/cancel/").empty());
    EXPECT_FALSE(app.shows("CANCELLED"));
    // The batches read again without the server are the copy saved when the tab was read, under the strip
    // that says so; nothing claims the tab was never opened here.
    app.waitUntil([&] { return app.shows(find::key("offline-data-banner")) && app.shows("Rye loaf"); },
                  "the batches saved on the device to be shown");
    EXPECT_FALSE(app.shows(find::key("bakery-batches-error")));
    EXPECT_FALSE(app.shows(find::textContaining("no saved copy")));
    app.settle();
    app.screenshot("bakery_batches_saved_copy");
    server.setReachable(true);
    app.waitUntil([&] { return app.takesTaps(find::key("bakery-more-3")); }, "the rye batch's actions again");
    app.click(find::key("bakery-more-3"));
    app.waitUntil([&] { return app.shows(find::key("bakery-cancel")); }, "the rye batch's sheet online");
    app.click(find::key("bakery-cancel"));
    app.waitUntil([&] { return app.shows("CANCELLED"); }, "the rye batch to show cancelled");

    // A list that does not read says so with "Retry"; read again empty, it says there are none.
    {
      std::lock_guard guard(batches->lock);
      batches->brokenLists = 1;
    }
    app.click(find::key("bakery-refresh").first());
    app.waitUntil([&] { return app.shows(find::key("bakery-batches-error")); }, "the list that does not read to be said");
    app.screenshot("bakery_list_unreadable");
    {
      std::lock_guard guard(batches->lock);
      batches->empty = true;
    }
    app.click(find::key("bakery-retry"));
    app.waitUntil([&] { return app.shows("No production batches yet."); }, "the empty list");
    app.appearance(true);
    app.resize(420, 860);
    app.settle();
    app.screenshot("bakery_empty_compact_dark");

    EXPECT_EQ(batches->takenCount("1 start"), 1);
    EXPECT_EQ(batches->takenCount("2 complete {\"actual_quantity\":22.5}"), 1);
    EXPECT_EQ(batches->takenCount("2 complete"), 1);
    EXPECT_EQ(batches->takenCount("3 cancel"), 1);
    EXPECT_EQ(batches->statusOf(1), "in_progress");
    EXPECT_EQ(batches->statusOf(2), "completed");
    EXPECT_EQ(batches->statusOf(3), "cancelled");
  });
}

}  // namespace app_window
