// The factory's and the farm's home pages in a real window against the loopback server: each reached from
// its route with the server's figures on screen, wide, dark and at a compact width, and the factory's
// costing settings closed again with Escape; a new work order, and a work order's finish, stage step and
// time booking, whose answer is lost.

#include "app_window_fixture.hpp"

#include <atomic>
#include <memory>

namespace app_window {
namespace {

// The factory's home page figures, plan, costing settings and its one work order WO-0005.
void answerTheFactory(AccountServer& server) {
  // "Maize flour" is in no other answer of this function, so openTheFactory takes its showing as
  // the sign that these figures have reached the page. Renaming the product here means changing
  // that wait too.
  server.answer("/api/production/manufacturing/overview/",
                {{"open", 5}, {"in_progress", 2}, {"late", 3}, {"due_this_week", 4}, {"made_30d", 820.5},
                 {"reject_rate_30d", 0.04}, {"shortages", 1}, {"wip_labour", 300},
                 {"daily", json::array({{{"date", isoDay(1)}, {"made", 40}}, {{"date", isoDay(0)}, {"made", 60.5}}})},
                 {"top_products", json::array({{{"name", "Maize flour"}, {"made", 250}}})}});
  // The row agrees with itself: 20 kg required less 15 kg on hand leaves 5 kg short. The page
  // turns it into "Short of Flour", the second text openTheFactory waits for, so this answer must
  // keep a short material of that name.
  server.answer("/api/production/manufacturing/plan/",
                {{"materials", json::array({{{"product", 31}, {"name", "Flour"}, {"unit", "kg"}, {"required", 20}, {"on_hand", 15},
                                              {"short", 5}, {"action", "buy"}, {"unit_cost", 2}}})},
                 {"work_orders", json::array({{{"work_order", 5}, {"ready", false}, {"missing", json::array({"Flour"})}}})}});
  // The money amounts are decimal strings here, while the overview's figures are numbers. A test
  // that wants the save to fail adds its own PATCH route on this same path after calling this
  // function.
  server.answer("/api/production/manufacturing/settings/",
                {{"overhead_per_labour_hour", "50.00"}, {"overhead_per_unit", "0.00"}, {"default_labour_rate", "0"}, {"lot_prefix", "BATCH"}});
  // The id is the `work_order` 5 that the plan above marks as not ready, so the two answers must
  // keep naming the same order.
  server.answer("/api/production/work-orders/",
                json::array({{{"id", 5}, {"number", "WO-0005"}, {"product_name", "Bread"}, {"status", "planned"},
                              {"planned_quantity", 10}, {"unit", "loaves"}, {"due_date", isoDay(-2)}}}));
}

// The factory's home page, wide, once its figures show.
void openTheFactory(AppWindow& app) {
  // A failed ASSERT returns from this helper only, not from the test that called it. Callers
  // therefore wrap the call in ASSERT_NO_FATAL_FAILURE; without that they would go on clicking in
  // a page that never opened.
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go("/verticals/manufacturing/dashboard");
  // Two texts are awaited because they come from two answers, the overview and the plan, which may
  // arrive in either order. One alone would let a test start on a half filled page.
  ASSERT_TRUE(app.spinUntil([&] { return app.shows("Maize flour") && app.shows("Short of Flour"); }, 10s))
      << "the factory's figures never showed";
}

// Both pages are visited in one window and one session, so the rights and active modules of the
// factory and the farm are set up together, and the answers of both pages stand ready before the
// first route is opened.
TEST_F(AppWindowTest, TheFactoryAndFarmHomePagesInARealWindow) {
  // The rights are added to a copy, so the list shared with the other tests stays as it is.
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_productionbatch", "change_productionbatch", "view_farm", "change_farmsettings"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "manufacturing"}, {"name", "Factory"}, {"is_enabled", true}, {"is_active", true}},
                               {{"id", 2}, {"key", "agribusiness"}, {"name", "Agribusiness"}, {"is_enabled", true}, {"is_active", true}},
                               {{"id", 3}, {"key", "agribusiness_crops"}, {"name", "Crops"}, {"is_enabled", true}, {"is_active", true}},
                               {{"id", 4}, {"key", "agribusiness_dairy"}, {"name", "Dairy"}, {"is_enabled", true}, {"is_active", true}}}));
    answerTheFactory(server);
    // The unpaid total of "250.00" is what the page must turn into "Buyers owe you MK 250.00"
    // further down; a change of the amount has to be made in both places.
    server.answer("/api/verticals/agribusiness/dashboard/",
                  {{"overdue_activity_count", 1}, {"harvest_due_count", 2}, {"unpaid_sales_total", "250.00"},
                   {"active_cycle_count", 4}, {"dairy_animal_count", 12}});
    server.answer("/api/verticals/agribusiness/analysis/overview/",
                  {{"kpis", json::array({{{"label", "Sold"}, {"value", "1,500"}, {"format", "money"}}})}});

    ASSERT_NO_FATAL_FAILURE(openTheFactory(app));
    ui::AppRouter* router = &appRouterOf(app);
    app.screenshot("factory_1280");
    darkAndCompact(app, "factory");
    app.click(find::key("factory-settings-open"));
    // The overhead field stands for the whole dialog: its key appearing means the settings are
    // open, and the same key disappearing after Escape means they are closed.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("factory-overhead-hour")); }, 5s)) << "no costing settings";
    app.screenshot("factory_settings");
    app.press(GDK_KEY_Escape);
    // The closing is waited for, up to five seconds, and not checked straight after the key press,
    // because the window needs time to handle the key and draw itself again.
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("factory-overhead-hour")); }, 5s)) << "Escape left the settings open";

    router->go("/verticals/agribusiness/dashboard");
    // The heading alone would show only that the route opened. The sentence with the amount shows
    // that the server's figures reached the page as well.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Your farm today") && app.shows("Buyers owe you MK 250.00"); }, 10s))
        << "the farm's home page never showed its work";
    app.screenshot("farm_1280");
    darkAndCompact(app, "farm");
  });
}

// The costing settings saved while the server answers 500: the failure, said in the window's messages under
// the open dialog, is seen above it, light and dark, wide and at the compact width, and the dialog stays
// with its entries; Escape then closes the dialog.
TEST_F(AppWindowTest, TheCostingSettingsSayAFailedSaveAboveTheirDialog) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_productionbatch", "change_productionbatch"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "manufacturing"}, {"name", "Factory"}, {"is_enabled", true}, {"is_active", true}}}));
    answerTheFactory(server);
    // The 500 is bound to PATCH alone. Reading the settings uses the same path and is meant to go
    // on getting the answer set by answerTheFactory, so the dialog opens as usual and only its
    // save fails.
    server.route("PATCH", "/api/production/manufacturing/settings/",
                 [](const httplib::Request&) { return std::pair<int, json>{500, {{"detail", "Server error"}}}; });
    ASSERT_NO_FATAL_FAILURE(openTheFactory(app));
    app.click(find::key("factory-settings-open"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("factory-settings-save")); }, 5s)) << "no costing settings";
    typeInto(app, "factory-overhead-hour", "75");
    app.settle(server);
    // The field's text is read back after typing and not assumed to be "75", because the settings
    // come with an overhead of 50.00 already in them. The later comparisons then hold whatever
    // typing made of the two.
    const std::string typed = keyedFieldText(app, "factory-overhead-hour");
    // After a 500 the client cannot know whether the change was stored, so the expected words
    // leave that open and do not say that nothing was saved.
    const std::string said = "It may have been recorded - check the list before trying again";
    // The loops give four passes: 1280 light, 1280 dark, 420 light, 420 dark. The dialog is opened
    // once, before them, so the same entries have to outlive four failed saves in a row.
    for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{420, 820}}) {
      for (bool dark : {false, true}) {
        const std::string look = app.appearance(dark);
        app.resize(width, height);
        app.settle(server);
        // The button is brought into view before the click, because at 420 by 820 it need not be
        // where it was at 1280 by 720.
        app.reveal(find::key("factory-settings-save"));
        app.click(find::key("factory-settings-save"));
        ASSERT_TRUE(app.spinUntil([&] { return app.shows(said); }, 10s)) << "the failed save said nothing at " << width << " " << look;
        const auto bars = app.all(find::text(said));
        // Just one message may be up, even on the later passes: a repeated failure must not stack
        // a second copy on the first. It also makes `front()` below valid and unambiguous.
        ASSERT_EQ(bars.size(), 1u);
        // That the text is present does not prove it can be seen, since a dialog may cover it. The
        // point at the message's centre is probed instead, and what is reached there has to be the
        // message itself.
        EXPECT_TRUE(app.reaches(*bars.front(), bars.front()->globalRect().center()))
            << "the failure lies under the dialog at " << width << " " << look;
        app.screenshot("costing_failed_" + std::to_string(width) + "_" + look);
        EXPECT_TRUE(app.shows(find::key("factory-settings-save"))) << "the failed save closed the dialog";
        EXPECT_EQ(keyedFieldText(app, "factory-overhead-hour"), typed) << "the failed save lost the entries";
      }
    }
    // Escape is pressed after the fourth failure with the message still in play, so this also
    // covers that the message does not swallow the key meant for the dialog.
    app.press(GDK_KEY_Escape);
    EXPECT_TRUE(app.spinUntil([&] { return !app.shows(find::key("factory-settings-save")); }, 5s))
        << "Escape left the settings open with the failure shown";
  });
}

// A factory lead reads where each work order stands, and a farm finds its entries by their own icons.
TEST_F(AppWindowTest, TheWorkOrdersSayWhereTheyStandAndTheFarmEntriesCarryTheirIconsInARealWindow) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_productionbatch", "change_productionbatch", "view_farm", "view_cropcycle", "view_farmactivity",
                               "view_harvestrecord", "view_livestockherd", "view_farmer", "change_farmsettings"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "manufacturing"}, {"name", "Factory"}, {"is_enabled", true}, {"is_active", true}},
                               {{"id", 2}, {"key", "agribusiness"}, {"name", "Agribusiness"}, {"is_enabled", true}, {"is_active", true}},
                               {{"id", 3}, {"key", "agribusiness_crops"}, {"name", "Crops"}, {"is_enabled", true}, {"is_active", true}},
                               {{"id", 4}, {"key", "agribusiness_livestock"}, {"name", "Livestock"}, {"is_enabled", true}, {"is_active", true}},
                               {{"id", 5}, {"key", "agribusiness_aggregation"}, {"name", "Buying"}, {"is_enabled", true}, {"is_active", true}}}));
    // Both orders below share these three stages, so what the page says about them can differ only
    // through their status and progress.
    const json stages = json::array({{{"id", 1}, {"name", "Mixing"}}, {{"id", 2}, {"name", "Proofing"}}, {{"id", 3}, {"name", "Baking"}}});
    // The progress objects hold no total, so the 3 in "of 3" has to come from the stage list.
    // WO-0005 with 0 done and no current stage becomes "0 of 3 · Not started"; WO-0006 with 1 done
    // and Proofing current becomes "1 of 3 · Proofing".
    server.answer("/api/production/work-orders/",
                  json::array({{{"id", 5}, {"number", "WO-0005"}, {"product_name", "Bread"}, {"status", "planned"},
                                {"planned_quantity", 10}, {"unit", "loaves"}, {"stages", stages}, {"progress", {{"done", 0}}}},
                               {{"id", 6}, {"number", "WO-0006"}, {"product_name", "Buns"}, {"status", "in_progress"},
                                {"planned_quantity", 4}, {"unit", "trays"}, {"stages", stages},
                                {"progress", {{"done", 1}, {"current", "Proofing"}}}}}));

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ui::AppRouter* router = &appRouterOf(app);
    router->go("/verticals/manufacturing/work-orders");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("0 of 3 · Not started") && app.shows("1 of 3 · Proofing"); }, 10s))
        << "the work orders never said where they stand";
    // WO-0005 names no current stage. A page that took a missing current stage to mean that all
    // stages are finished would show this text for it, so the count of done stages has to decide.
    EXPECT_FALSE(app.shows("0 of 3 · All stages done - ready to finish"));
    app.screenshot("work_orders");

    router->go("/verticals/agribusiness/crops");
    app.settle(server);
    // The farm's entries are kept as a picture only, taken after the page has settled.
    app.screenshot("farm_entries");
  });
}

// Work order WO-0005 of `planned` loaves with its one stage done, as the server holds it: finished once
// `finished` holds, `made` of them good.
json finishableOrder(bool completed, double planned, double made) {
  // `made` counts only for a completed order: (true, 1250, 1250.5) gives an actual quantity of
  // 1250.5, while (false, 1250, 1250.5) gives 0. The one stage is done in both cases, which leaves
  // the order ready to finish. Recipe 3 ties it to the standard inputs that openTheFinishForm
  // serves.
  return json{{"id", 5}, {"number", "WO-0005"}, {"product_name", "Bread"}, {"recipe", 3},
              {"status", completed ? "completed" : "in_progress"}, {"planned_quantity", planned}, {"unit", "loaves"},
              {"actual_quantity", completed ? made : 0},
              {"stages", json::array({{{"id", 1}, {"name", "Baking"}, {"status", "done"}}})}};
}

// That order's page in the factory, wide, with its finish form open: `flour` kg of Flour (1000 kg in stock) by
// its bill of materials.
void openTheFinishForm(AppWindow& app, AccountServer& server, std::shared_ptr<std::atomic<bool>> finished, double planned,
                       double flour, double made) {
  server.answer("/api/tenant-config/business-modules/active/",
                json::array({{{"id", 1}, {"key", "manufacturing"}, {"name", "Factory"}, {"is_enabled", true}, {"is_active", true}}}));
  // The order is built anew for each request, so a page that reads it again after `finished` has
  // turned true gets the completed one. The handler keeps its own share of the flag, which is
  // atomic because the server answers on another thread than the test's.
  server.route("GET", "/api/production/work-orders/5/", [finished, planned, made](const httplib::Request&) {
    return std::pair{200, finishableOrder(finished->load(), planned, made)};
  });
  // The list is empty; the order's page gets its order from the address ending in its id, above.
  server.answer("/api/production/work-orders/", json::array());
  // Product 31 gives the form's field its key, "finish-used-31". The 1000 kg on hand are more than
  // either amount the callers pass, 5 and 625.25, so the stock served here does not stand in the
  // way of the finish.
  server.answer("/api/production/recipes/3/standard/",
                {{"inputs", json::array({{{"product", 31}, {"product_name", "Flour"}, {"quantity", flour}, {"unit_label", "kg"},
                                          {"tracks_stock", true}, {"unit_cost", 2}, {"on_hand", 1000}}})}});
  server.answer("/api/production/manufacturing/settings/",
                {{"overhead_per_labour_hour", "0.00"}, {"overhead_per_unit", "0.00"}, {"default_labour_rate", "0"}, {"lot_prefix", "BATCH"}});
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go("/verticals/manufacturing/work-orders/5");
  app.waitUntil([&] { return app.shows(find::key("order-finish")); }, "the work order's finish");
  // The page is left to settle before the click, so that answers still on their way do not rebuild
  // it under the pointer.
  app.settle(server);
  app.click(find::key("order-finish"));
  // The wait is for the Flour row and not just for the form, because the row needs the recipe's
  // answer and callers read or compare its field at once.
  app.waitUntil([&] { return app.shows(find::key("finish-used-31")); }, "the finish form's inputs");
}

// A work order ready to finish: its finish form, its create's answer lost (see `loseACreate`). The server
// finishes the order when it records the finish, and the page behind shows it so.
void loseAWorkOrderFinish(AppWindow& app, AccountServer& server, bool edited) {
  // The flag starts false, so the form opens on an order in progress. `recorded` below turns it
  // true when the server takes the finish, and the next read of the order returns it completed.
  auto finished = std::make_shared<std::atomic<bool>>(false);
  ASSERT_NO_FATAL_FAILURE(openTheFinishForm(app, server, finished, 10, 5, 10));
  app.screenshot("work_order_finish_form");
  // `recorded` holds its own share of the flag, so it may be called from the server's side. The
  // callbacks that capture by reference use this function's parameters and must have run before it
  // returns. `path` is where the finish is posted, `reloaded` the order's own address, which has
  // to be read again.
  loseACreate(app, server,
              {.stage = "work_order_finish",
               .path = "/api/production/work-orders/5/finish/",
               .answer = {200, finishableOrder(true, 10, 10)},
               .recorded = [finished] { *finished = true; },
               .reloaded = "/api/production/work-orders/5/",
               .press = [&] {
                 app.reveal(find::key("finish-send"));
                 app.click(find::key("finish-send"));
               },
               .entries = [&] {
                 // The four fields are joined into one string, so a single comparison shows the
                 // loss of any of them: good, rejected, flour used and notes.
                 return keyedFieldText(app, "finish-good") + " | " + keyedFieldText(app, "finish-rejected") + " | " +
                        keyedFieldText(app, "finish-used-31") + " | " + keyedFieldText(app, "finish-notes");
               },
               .mayHaveBeenRecorded = "It may have been recorded - check the list before trying again",
               .edit = [&] {
                 // The search goes to the editable text inside the keyed notes field, so it is the
                 // part that takes the typing that is scrolled into view.
                 app.reveal(find::kind(typeid(ui::EditableText)).inside(find::key("finish-notes")));
                 typeInto(app, "finish-notes", "Oven door left open");
               },
               .closed = [&] { return !app.shows(find::key("finish-send")); }},
              edited);
  // "Done" is looked for inside the order's status only, because the finished stage on the same
  // page could show the word too. It can come only from a read made after the finish was recorded.
  EXPECT_TRUE(app.shows(find::text("Done").inside(find::key("order-status")))) << "the order behind the form does not show the finish the server holds";
}

// With `edited` false the form is left as it was sent, so the second send is the same finish and
// belongs under the first one's key.
TEST_F(AppWindowTest, AWorkOrderFinishWhoseAnswerIsLostGoesAgainUnderItsKey) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_productionbatch", "change_productionbatch"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) { loseAWorkOrderFinish(app, server, false); });
}

// With `edited` true the note about the oven door is typed after the answer is lost. The form then
// no longer matches what the server may already hold, and sending it as a new finish could record
// the order twice.
TEST_F(AppWindowTest, AWorkOrderFinishChangedAfterALostAnswerIsHeldBack) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_productionbatch", "change_productionbatch"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) { loseAWorkOrderFinish(app, server, true); });
}

// A work order planned from the work orders page, its dialog looked at in the dark at a compact width: Escape
// leaves it unsent; its answer lost (see `loseACreate`), the dialog says so and the work orders behind it are read
// again, so the order the server holds shows.
TEST_F(AppWindowTest, ANewWorkOrderWhoseAnswerIsLostGoesAgainUnderItsKey) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_productionbatch", "change_productionbatch"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // The flag stands for the server's memory: it turns true when the create is recorded, and the
    // list handler below reads it at every request.
    auto recorded = std::make_shared<std::atomic<bool>>(false);
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "manufacturing"}, {"name", "Factory"}, {"is_enabled", true}, {"is_active", true}}}));
    // The recipe's id is 3 and its product's id is 40. They differ, so the check of the posted
    // body at the end can tell whether the dialog sent the recipe or the product.
    server.answer("/api/production/recipes/",
                  json::array({{{"id", 3}, {"product", 40}, {"product_name", "Buns"}, {"name", "Buns"}, {"yield_unit", "trays"},
                                {"is_active", true}}}));
    // Listing and creating use the same address, so requests are told apart by their method
    // wherever this path is looked up.
    const std::string orders = "/api/production/work-orders/";
    server.route("GET", orders, [recorded](const httplib::Request&) {
      json rows = json::array();
      // The list is empty until the create is recorded. WO-0009 can therefore show behind the
      // dialog only if the list was read again afterwards.
      if (recorded->load()) {
        rows.push_back({{"id", 9}, {"number", "WO-0009"}, {"product_name", "Buns"}, {"status", "planned"}, {"planned_quantity", 4},
                        {"unit", "trays"}});
      }
      return std::pair<int, json>{200, rows};
    });
    server.answer("/api/production/work-orders/9/", {{"id", 9}, {"number", "WO-0009"}, {"product_name", "Buns"}, {"recipe", 3},
                                                    {"status", "planned"}, {"planned_quantity", 4}, {"unit", "trays"}});
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/verticals/manufacturing/work-orders");
    app.waitUntil([&] { return app.shows(find::key("work-orders-new")); }, "the work orders page");
    app.settle(server);
    // The dialog is opened twice: once to be looked at and closed with Escape, once to be filled
    // in and sent.
    auto openTheDialog = [&] {
      app.click(find::key("work-orders-new"));
      app.waitUntil([&] { return app.shows(find::key("new-order-save")); }, "the new work order dialog");
    };
    openTheDialog();
    app.appearance(true);
    app.resize(420, 820);
    app.settle(server);
    app.screenshot("new_work_order_compact_dark");
    // The list of cut texts is compared with an empty one, not just tested for being empty, so a
    // failure prints the texts concerned.
    EXPECT_EQ(cutShortTexts(app, "new-work-order"), std::vector<std::string>{}) << "the dialog cuts its text short";
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("new-order-save")); }, "Escape to close the dialog");
    // This has to be checked before the real send below, which posts to the same address.
    EXPECT_TRUE(server.requestsTo("POST", orders).empty()) << "Escape planned the order";
    // The light look and the wide size are put back, so the sending part runs in the same window
    // state as the other tests of lost answers.
    app.appearance(false);
    app.resize(1280, 720);

    openTheDialog();
    app.click(find::key("new-order-recipe").first());
    app.waitUntil([&] { return app.shows(find::text("Buns")); }, "the recipes to choose from");
    // "Buns" is both the recipe's name and its product's, so the text may be found more than once;
    // the last match is the one clicked.
    app.click(find::text("Buns").last());
    // The choice is recognised by the "Select" placeholder going away. Waiting for "Buns" would
    // prove nothing, as it was already on show in the list of recipes.
    app.waitUntil([&] { return !app.shows(find::text("Select")); }, "Buns to be chosen");
    typeInto(app, "new-order-quantity", "4");
    // The create and the list to be read again share one path here. `edit` is left empty, which
    // fits only while the last argument is false; a variant with changed entries would have to
    // supply it.
    loseACreate(app, server,
                {.stage = "new_work_order",
                 .path = orders,
                 .answer = {201, {{"id", 9}, {"number", "WO-0009"}, {"product_name", "Buns"}, {"status", "planned"}}},
                 .recorded = [recorded] { *recorded = true; },
                 .reloaded = orders,
                 .press = [&] { app.click(find::key("new-order-save")); },
                 .entries = [&] { return keyedFieldText(app, "new-order-quantity"); },
                 .mayHaveBeenRecorded = "It may have been recorded",
                 .edit = {},
                 .closed = [&] { return !app.shows(find::key("new-order-save")); }},
                false);
    // The first post is the one that counts, as its answer is the one that was lost. A missing
    // recipe falls back to 0 and fails the comparison, and so would the product's id 40.
    EXPECT_EQ(json::parse(server.requestsTo("POST", orders).front().body, nullptr, false).value("recipe", 0), 3);
  });
}

// A work order finished in a business that writes "1 234,5", with "1 250,5" loaves typed as good. The
// server refuses the flour used as more than Main holds (422): the dialog says the server's words and keeps
// what was typed. Sent again it is answered 500: the dialog says it may have been recorded, keeps the entries
// and the order behind it is read again. Sent once more it is answered, under the 500's key, and the order
// shows done. Looked at wide and at the compact width, light and dark.
TEST_F(AppWindowTest, AWorkOrderFinishTypedInTheBusinessesDecimalsThroughARefusalAndAServerError) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_productionbatch", "change_productionbatch"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    // This business groups thousands with a space and marks decimals with a comma. On screen
    // 625.25 has to read "625,25", while the request must still carry a point, as the checks at
    // the end show.
    server.answer("/api/tenant-config/currencies/get-default/",
                  {{"id", 1}, {"iso_code", "MWK"}, {"name", "Kwacha"}, {"symbol", "MK"}, {"decimal_places", 2},
                   {"thousands_separator", " "}, {"decimal_separator", ","}, {"is_default", true}, {"is_active", true}});
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto answers = std::make_shared<std::atomic<int>>(0);
    // The answers depend on how many finishes have arrived: the first gets 422, the second 500,
    // and those after that 200. `finished` turns true only with the 200, so the read that follows
    // the 500 still returns an order in progress.
    server.route("POST", "/api/production/work-orders/5/finish/", [finished, answers](const httplib::Request&) {
      // `fetch_add` returns the count before the addition, so the first request sees 0.
      const int n = answers->fetch_add(1);
      if (n == 0) return std::pair<int, json>{422, {{"detail", "Only 100 kg of Flour is in Main."}}};
      if (n == 1) return std::pair<int, json>{500, {{"detail", "Server error"}}};
      *finished = true;
      return std::pair<int, json>{200, finishableOrder(true, 1250, 1250.5)};
    });
    ASSERT_NO_FATAL_FAILURE(openTheFinishForm(app, server, finished, 1250, 625.25, 1250.5));
    // The form is closed and opened afresh before anything is typed, and its flour must then
    // already stand in the business's own notation.
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("finish-send")); }, "Escape to close the finish form");
    app.click(find::key("order-finish"));
    app.waitUntil([&] { return app.shows(find::key("finish-used-31")); }, "the finish form again");
    EXPECT_EQ(keyedFieldText(app, "finish-used-31"), "625,25");
    // The quantity is replaced, not added to, so "1 250,5" is the whole entry whatever the form
    // had filled in.
    replaceIn(app, "finish-good", "1 250,5");
    app.settle(server);
    const auto entries = [&] { return keyedFieldText(app, "finish-good") + " | " + keyedFieldText(app, "finish-used-31"); };
    // The entries are recorded after the window has settled, so any reformatting of the typed text
    // is already in them. The offline attempt, the 422 and the 500 are all compared with this one
    // string.
    const std::string typed = entries();
    const auto send = [&] {
      app.reveal(find::key("finish-send"));
      app.click(find::key("finish-send"));
    };
    // Offline, the finish is not sent: the form says so and keeps what was typed.
    server.setReachable(false);
    send();
    app.waitUntil([&] { return app.shows(find::key("finish-error")); }, "the form to say the finish was not sent");
    // The window is settled without the server here, because the server has been made unreachable.
    app.settle();
    app.screenshot("finish_offline");
    EXPECT_EQ(entries(), typed) << "offline the form lost what was typed";
    // The offline attempt must leave no post behind. One that got through would use up the 422,
    // and the answers would no longer match the steps below.
    EXPECT_TRUE(server.requestsTo("POST", "/api/production/work-orders/5/finish/").empty());
    server.setReachable(true);
    send();
    app.waitUntil([&] { return app.shows(find::textContaining("Only 100 kg of Flour is in Main.")); }, "the refusal's own words");
    EXPECT_EQ(entries(), typed) << "the refusal lost what was typed";
    // The refused form is looked at in four states: light at 1280 and 420, then dark at 1280 and
    // 420. The error is scrolled into view each time, since a resize can move it out of sight.
    for (bool dark : {false, true}) {
      app.appearance(dark);
      for (const auto& [width, height] : {std::pair{1280, 720}, std::pair{420, 820}}) {
        app.resize(width, height);
        app.settle(server);
        app.reveal(find::key("finish-error"));
        app.screenshot(std::string("finish_refused_") + std::to_string(width) + (dark ? "_dark" : ""));
        EXPECT_EQ(cutShortTexts(app, "finish-form"), std::vector<std::string>{}) << width << (dark ? " dark" : "");
      }
    }
    app.appearance(false);
    app.resize(1280, 720);
    app.settle(server);
    // The reads are counted before the send, so only a read made after it can satisfy the wait
    // below. Counting later could miss one that had already happened and leave the wait hanging.
    const std::size_t reads = server.requestsTo("GET", "/api/production/work-orders/5/").size();
    send();
    app.waitUntil([&] { return app.shows(find::textContaining("It may have been recorded - check the list before trying again")); },
                  "the server error to say the finish may have been recorded");
    // The message alone does not show that the page went back to the server. The growing count of
    // reads does.
    app.waitUntil([&] { return server.requestsTo("GET", "/api/production/work-orders/5/").size() > reads; }, "the order to be read again");
    app.settle(server);
    app.screenshot("finish_server_error");
    EXPECT_EQ(entries(), typed) << "the server error lost what was typed";
    send();
    app.waitUntil([&] { return !app.shows(find::key("finish-send")); }, "the answered finish to close its form");
    app.waitUntil([&] { return app.shows(find::text("Done").inside(find::key("order-status"))); }, "the order to show done");
    app.settle(server);
    app.screenshot("finish_done");
    // The quantity comes from the order's `actual_quantity` of 1250.5 and is written with the
    // business's comma, without a space in the thousands.
    EXPECT_TRUE(app.shows(find::textContaining("1250,5 good"))) << "the result does not show the quantity the server holds";
    const auto posts = server.requestsTo("POST", "/api/production/work-orders/5/finish/");
    // Three posts are the 422, the 500 and the 200. This also makes the indexes 1 and 2 used below
    // valid.
    ASSERT_EQ(posts.size(), 3u);
    const json body = json::parse(posts.back().body, nullptr, false);
    // Parsing is told not to throw, so a malformed body gives a value that is no object. The test
    // then stops here and prints the body before its members are looked up.
    ASSERT_TRUE(body.is_object()) << posts.back().body;
    // "1 250,5" has to leave the form as the text "1250.5": no space, and a point for the comma.
    EXPECT_EQ(body.value("good", ""), "1250.5") << body.dump();
    // The flour was not touched, yet it goes through the same conversion, from "625,25" on screen
    // back to "625.25".
    EXPECT_EQ(body["inputs"], json::array({{{"product", 31}, {"quantity", "625.25"}}})) << body.dump();
    // Index 1 is the finish answered 500 and index 2 the one after it. The unchanged entries may
    // already be recorded, so the same key lets a server recognise the repeat. The key of the
    // refused finish at index 0 is not compared.
    EXPECT_EQ(posts[2].header("X-Idempotency-Key"), posts[1].header("X-Idempotency-Key")) << "the retry after the 500 took a new key";
  });
}

// The factory's work orders of one business, switched away from inside it and signed out of inside it: the
// other business lists its own orders only, and none of the first business's show again.
TEST_F(AppWindowTest, TheWorkOrdersSwitchedAwayFromOrSignedOutOfShowNoOrderOfTheBusinessLeft) {
  run({}, [](AppWindow& app, AccountServer& server) {
    // No stored session is passed to `run` here, so the production rights are granted on the
    // server instead.
    server.grantAlso({"view_productionbatch", "change_productionbatch"});
    server.answer("/api/tenant-config/business-modules/active/",
                  json::array({{{"id", 1}, {"key", "manufacturing"}, {"name", "Factory"}, {"is_enabled", true}, {"is_active", true}}}));
    server.route("GET", "/api/production/work-orders/", [](const httplib::Request& request) {
      // One address serves both businesses, and the tenant header decides whose order is returned:
      // "acme" gets WO-0005, any other value WO-0006.
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      return std::pair<int, json>{200, json::array({{{"id", acme ? 5 : 6}, {"number", acme ? "WO-0005" : "WO-0006"},
                                                     {"product_name", acme ? "Acme bread" : "Shop buns"}, {"status", "planned"},
                                                     {"planned_quantity", 1250}, {"unit", "loaves"}}})};
    });
    // Quantity and unit are the same in both texts, so only the product name, Acme bread or Shop
    // buns, tells whose order is on screen.
    switchAwayAndSignOut(app, server, "/verticals/manufacturing/work-orders", "work_orders", "1250 loaves · Acme bread",
                         "1250 loaves · Shop buns");
  });
}

// Work order 6 in progress on its first of two stages (Mixing, then Baking) as the server holds it: Mixing done
// and Baking started once `started` holds, and the hours `booked` once a time booking is recorded.
struct HeldWorkOrder {
  // The two flags are independent, and each test turns only the one for the step it takes. They
  // are atomic because the server's handlers and the test's own thread share them.
  std::atomic<bool> started{false};
  std::atomic<bool> booked{false};
};

// The page opens with both flags false: Mixing in progress, Baking pending and no hours booked.
// `held` is shared with the caller, who changes the order later through the same object.
void openAWorkOrderInProgress(AppWindow& app, AccountServer& server, std::shared_ptr<HeldWorkOrder> held) {
  server.answer("/api/tenant-config/business-modules/active/",
                json::array({{{"id", 1}, {"key", "manufacturing"}, {"name", "Factory"}, {"is_enabled", true}, {"is_active", true}}}));
  server.route("GET", "/api/production/work-orders/6/", [held](const httplib::Request&) {
    const bool started = held->started.load();
    json labour = json::array();
    // The row's id 70 gives it the key "labour-70", by which loseATimeBooking finds the booked
    // hours on the page.
    if (held->booked.load()) labour.push_back({{"id", 70}, {"worker_name", "Ann Banda"}, {"hours", "3"}, {"rate", "0"}, {"cost", "0"}});
    // `started` moves both stages at once: Mixing goes from in_progress to done and Baking from
    // pending to in_progress. On the page "stage-done-1" then gives way to "stage-done-2".
    return std::pair<int, json>{
        200, {{"id", 6}, {"number", "WO-0006"}, {"product_name", "Buns"}, {"recipe", 3}, {"status", "in_progress"},
              {"planned_quantity", 4}, {"unit", "trays"}, {"labour", labour},
              {"stages", json::array({{{"id", 1}, {"name", "Mixing"}, {"status", started ? "done" : "in_progress"}},
                                      {{"id", 2}, {"name", "Baking"}, {"status", started ? "in_progress" : "pending"}}})}}};
  });
  server.answer("/api/production/work-orders/", json::array());
  server.answer("/api/production/recipes/3/standard/", {{"inputs", json::array()}});
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go("/verticals/manufacturing/work-orders/6");
  // The key ends in the stage's id, so this waits for Mixing's step, the only one the page should
  // offer at the start.
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("stage-done-1")); }, 10s)) << "the work order never offered its stage step";
}

// Mixing marked done, its answer lost: the page says it may have been recorded, never the failure, and reads
// the order again, so Mixing shows done and Baking offers its own step; a second Done on Mixing is not offered.
TEST_F(AppWindowTest, AStageStepWhoseAnswerIsLostShowsTheOrderAsTheServerHoldsIt) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_productionbatch", "change_productionbatch"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto held = std::make_shared<HeldWorkOrder>();
    ASSERT_NO_FATAL_FAILURE(openAWorkOrderInProgress(app, server, held));
    // The callback changes the order the server holds although the client gets no answer, which is
    // just the case where the page's own view has fallen behind.
    server.loseAnswers("POST", "/api/production/work-orders/6/stages/1/done/", [held](const httplib::Request&) { held->started = true; });
    // The count is taken before the click, so the comparison below sees only reads that the lost
    // answer led to.
    const std::size_t reads = server.requestsTo("GET", "/api/production/work-orders/6/").size();
    app.click(find::key("stage-done-1"));
    app.waitUntil([&] { return app.shows("It may have been recorded - check the list before trying again"); },
                  "the page to say the stage step may have been recorded");
    // Baking's step can appear only from an order read after `started` turned true; nothing the
    // client knew before offers it.
    app.waitUntil([&] { return app.shows(find::key("stage-done-2")); }, "the order to show the step the server holds");
    app.settle(server);
    app.screenshot("stage_step_answer_lost");
    EXPECT_GT(server.requestsTo("GET", "/api/production/work-orders/6/").size(), reads) << "the order was not read again";
    EXPECT_FALSE(app.shows(find::key("stage-done-1"))) << "Mixing still offers Done";
    const auto steps = server.requestsTo("POST", "/api/production/work-orders/6/stages/1/done/");
    // The step must have been posted once: the page reads the order again and does not repeat the
    // step by itself.
    ASSERT_EQ(steps.size(), 1u);
    // The key has to be there on the first attempt already, since after a lost answer it is too
    // late to give the request one.
    EXPECT_FALSE(steps.front().header("X-Idempotency-Key").empty()) << "the stage step carries no idempotency key";
  });
}

// Time booked on the order, its answer lost (see `loseACreate`): the hours are booked once.
void loseATimeBooking(AppWindow& app, AccountServer& server, bool edited) {
  // Only `booked` is turned in this scenario; the stages stay as they were opened.
  auto held = std::make_shared<HeldWorkOrder>();
  ASSERT_NO_FATAL_FAILURE(openAWorkOrderInProgress(app, server, held));
  app.click(find::key("order-book"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("labour-hours")); }, 5s)) << "the booking dialog never showed";
  // The name and hours are those of the row the server holds once the booking is recorded, so the
  // page read again agrees with what was typed.
  typeInto(app, "labour-name", "Ann Banda");
  typeInto(app, "labour-hours", "3");
  // The posted address and the reloaded one differ: the booking goes to the order's labour, while
  // the hours show by reading the order itself. `edit` changes the hours, the part that would book
  // different time if it were sent as a new booking.
  loseACreate(app, server,
              {.stage = "time_booking",
               .path = "/api/production/work-orders/6/labour/",
               .answer = {201, {{"id", 6}, {"number", "WO-0006"}, {"status", "in_progress"}}},
               .recorded = [held] { held->booked = true; },
               .reloaded = "/api/production/work-orders/6/",
               .press = [&] { app.click(find::key("labour-book")); },
               .entries = [&] { return keyedFieldText(app, "labour-name") + " | " + keyedFieldText(app, "labour-hours"); },
               .mayHaveBeenRecorded = "It may have been recorded - check the list before trying again",
               .edit = [&] { typeInto(app, "labour-hours", "5"); },
               .closed = [&] { return !app.shows(find::key("labour-book")); },
               .saysItInView = true},
              edited);
  // The row's key comes from the id 70 that only the server's order carries, so it cannot stem
  // from the entries in the dialog.
  EXPECT_TRUE(app.shows(find::key("labour-70"))) << "the order behind the dialog does not show the hours the server holds";
}

// The entries stay at 3 hours between the two sends, so both are the same booking.
TEST_F(AppWindowTest, ATimeBookingWhoseAnswerIsLostGoesAgainUnderItsKey) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_productionbatch", "change_productionbatch"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) { loseATimeBooking(app, server, false); });
}

// The hours are changed after the loss, so the dialog no longer holds the booking the server may
// already have; sent as a new one, it could count Ann Banda's time twice.
TEST_F(AppWindowTest, ATimeBookingChangedAfterALostAnswerIsHeldBack) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_productionbatch", "change_productionbatch"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) { loseATimeBooking(app, server, true); });
}

}  // namespace
}  // namespace app_window
