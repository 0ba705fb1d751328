// A farm's fields in a real window against the loopback server, as a farm manager uses them: the list
// wide, dark and compact; the field form left with Escape (nothing sent) and walked by keyboard to its farm
// picker; a new field whose answer is lost waits on the device and reaches the server under its first key,
// and the list then shows it once. Switched away from and signed out of, the fields of one business never
// show in the other. A harvest left with Escape at each step, and saved after a server error and a lost
// answer, is recorded once. An input used on a field in a business that writes decimals with a comma is
// sent as typed, kept through the server's refusal, recorded once after a lost answer, and its stock
// shows what is left. A farmer's delivery weighed in with comma figures is recorded once in the same way,
// and the stock list opened before it shows the produce it added.

#include "app_window_fixture.hpp"
#include "support/held_answers.hpp"

#include <atomic>
#include <functional>
#include <memory>

namespace app_window {
namespace {

const std::vector<std::string> kFarmRights{"view_farm", "add_farm", "view_fieldplot", "add_fieldplot", "change_fieldplot",
                                           "view_season"};

json field(int id, const std::string& name) {
  return {{"id", id}, {"name", name}, {"farm", 1}, {"farm_name", "Hill farm"}, {"status", "active"}};
}

// One farm, "Hill farm", with its field "Top field", and "River plot" too once the server has recorded it.
void serveAFarm(AccountServer& server, std::shared_ptr<std::atomic<bool>> recorded) {
  server.answer("/api/tenant-config/business-modules/active/",
                json::array({{{"id", 2}, {"key", "agribusiness"}, {"name", "Agribusiness"}, {"is_enabled", true}, {"is_active", true}},
                             {{"id", 3}, {"key", "agribusiness_crops"}, {"name", "Crops"}, {"is_enabled", true}, {"is_active", true}}}));
  server.answer("/api/verticals/agribusiness/settings/", json::object());
  server.answer("/api/verticals/agribusiness/farms/",
                {{"count", 1}, {"next", nullptr}, {"results", json::array({{{"id", 1}, {"name", "Hill farm"}, {"is_active", true}}})}});
  server.answer("/api/verticals/agribusiness/seasons/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
  server.route("GET", "/api/verticals/agribusiness/fields/", [recorded](const httplib::Request&) {
    json rows = json::array({field(4, "Top field")});
    if (recorded->load()) rows.push_back(field(9, "River plot"));
    return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
  });
}

TEST_F(AppWindowTest, AFieldWhoseAnswerIsLostWaitsOnTheDeviceAndReachesTheServerOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), kFarmRights.begin(), kFarmRights.end());
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto recorded = std::make_shared<std::atomic<bool>>(false);
    serveAFarm(server, recorded);
    const std::string creates = "/api/verticals/agribusiness/fields/";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/verticals/agribusiness/farms?tab=Fields");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Top field") && app.shows("New field"); }, 10s)) << "the fields never listed";
    app.settle(server);
    darkAndCompact(app, "farm_fields");

    app.click(find::text("New field"));
    app.waitUntil([&] { return app.shows(find::key("agri-form-sheet")); }, "the field form");
    typeInto(app, "agri-field-name", "River plot");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("agri-form-sheet")); }, "Escape to leave the field form");
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("POST", creates).empty()) << "Escape sent the field";

    // By keyboard: Tab goes from the name to the farm picker, which Enter opens and Escape closes again.
    app.click(find::text("New field"));
    app.waitUntil([&] { return app.shows(find::key("agri-form-sheet")); }, "the field form");
    typeInto(app, "agri-field-name", "River plot");
    app.press(GDK_KEY_Tab);
    app.settle();
    EXPECT_EQ(focusedLabel(app), "On which farm?");
    app.screenshot("field_form_farm_focused");
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows("Hill farm") && app.all(find::text("On which farm?")).size() > 1; }, "the farm picker");
    app.screenshot("field_form_farm_picker");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return app.all(find::text("On which farm?")).size() == 1; }, "Escape to close the farm picker only");
    EXPECT_TRUE(app.shows(find::key("agri-form-sheet"))) << "Escape in the picker closed the form";
    EXPECT_EQ(keyedFieldText(app, "agri-field-name"), "River plot") << "the form lost its name";
    app.click(find::key("agri-form-next"));
    app.click(find::key("agri-form-next"));
    app.waitUntil([&] { return app.shows(find::key("agri-form-save")); }, "the check step");

    server.route("POST", creates, [recorded](const httplib::Request&) {
      *recorded = true;
      return std::pair<int, json>{201, field(9, "River plot")};
    });
    server.loseAnswers("POST", creates, [recorded](const httplib::Request&) { *recorded = true; });
    app.click(find::key("agri-form-save"));
    app.waitUntil([&] { return app.shows("Saved on this device. It reaches the server when you are back online."); },
                  "the form to say the field waits on the device");
    EXPECT_FALSE(app.shows(find::key("agri-form-sheet")));
    // The row says it waits in words, and its name stays whole beside nothing.
    app.waitUntil([&] { return app.shows(find::key("agri-waiting")); }, "the field's row to say it waits");
    EXPECT_TRUE(app.shows(find::text("Waiting to reach the server").inside(find::key("agri-waiting"))));
    EXPECT_EQ(cutShortTexts(app, "agri-data-table"), std::vector<std::string>{}) << "texts cut short beside the waiting mark";
    app.screenshot("field_answer_lost");
    server.keepAnswers("POST", creates);

    app.waitUntil([&] { return server.requestsTo("POST", creates).size() >= 2 && app.shows("Synced"); }, "the field to be sent again",
                  60s);
    app.waitUntil([&] { return app.all(find::text("River plot")).size() == 1 && !app.shows("Not synced"); },
                  "the list to show the field once", 20s);
    app.settle(server);
    app.screenshot("field_recorded_once");
    const auto sent = server.requestsTo("POST", creates);
    for (const auto& request : sent) {
      EXPECT_EQ(request.header("X-Idempotency-Key"), sent.front().header("X-Idempotency-Key")) << "the field went again under a new key";
    }
    EXPECT_FALSE(sent.front().header("X-Idempotency-Key").empty());
    EXPECT_EQ(json::parse(sent.front().body).value("name", ""), "River plot");
  });
}

TEST_F(AppWindowTest, TheFieldsOfABusinessLeftOrSignedOutOfNeverShowInTheOther) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso(kFarmRights);
    serveAFarm(server, std::make_shared<std::atomic<bool>>(false));
    server.route("GET", "/api/verticals/agribusiness/fields/", [](const httplib::Request& request) {
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      const json rows = json::array({field(acme ? 4 : 5, acme ? "Top field" : "Lake shore")});
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", rows}}};
    });
    switchAwayAndSignOut(app, server, "/verticals/agribusiness/farms?tab=Fields", "farm_fields", "Top field", "Lake shore");
  });
}

// The crops workspace: one planting, "Maize" on "Top field", and the harvests the server has recorded (one
// once `records` holds one).
void serveCrops(AccountServer& server, std::shared_ptr<KeyedRecords> records) {
  serveAFarm(server, std::make_shared<std::atomic<bool>>(false));
  server.answer("/api/verticals/agribusiness/settings/", {{"lists", {{"units", json::array({{{"value", "kg"}, {"label", "Kilograms"}}})}}}});
  server.answer("/api/verticals/agribusiness/crop-cycles/",
                {{"count", 1}, {"next", nullptr},
                 {"results", json::array({{{"id", 3}, {"crop_name", "Maize"}, {"field", 4}, {"field_name", "Top field"}, {"farm", 1},
                                           {"farm_name", "Hill farm"}, {"status", "active"}}})}});
  server.route("GET", "/api/verticals/agribusiness/harvests/", [records](const httplib::Request&) {
    json rows = json::array();
    if (records->count() > 0) {
      rows.push_back({{"id", 12}, {"crop_cycle", 3}, {"commodity_name", "Maize"}, {"quantity", "120"}, {"unit", "kg"},
                      {"field_name", "Top field"}, {"farm_name", "Hill farm"}, {"received_at", "2026-12-30T09:00:00Z"}});
    }
    return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
  });
}

// A harvest as a farm manager writes it down: the form left with Escape from each of its steps (nothing sent);
// the planting chosen in its picker, the harvest day reached by Tab and its calendar left with Escape (the
// form keeps its entries); a save the server answers with a 500 after recording it, pressed again while the
// answer is lost: it waits on the device, and every attempt goes under the first press's key, so the server
// holds one harvest.
TEST_F(AppWindowTest, AHarvestSavedAfterAServerErrorAndALostAnswerIsRecordedOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), kFarmRights.begin(), kFarmRights.end());
  rights.insert(rights.end(), {"view_cropcycle", "view_harvestrecord", "add_harvestrecord"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto records = std::make_shared<KeyedRecords>();
    serveCrops(server, records);
    const std::string creates = "/api/verticals/agribusiness/harvests/";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/verticals/agribusiness/crops?tab=Harvests");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("New harvest"); }, 10s)) << "the harvests never showed";
    app.settle(server);
    darkAndCompact(app, "harvests");

    // The form up to its step `step` (0 the planting, 3 the check), the planting chosen and the amount typed.
    auto openAtStep = [&](int step) {
      app.click(find::key("agri-add"));
      app.waitUntil([&] { return app.shows(find::key("agri-form-sheet")) && app.shows("From which planting?"); }, "the harvest form");
      app.waitUntil([&] { return app.all(find::text("Choose")).size() == 2; }, "the plantings to load");
      app.click(find::text("Choose").first());  // the planting's picker, over the crop's
      app.waitUntil([&] { return app.shows("Maize - Top field"); }, "the planting picker");
      app.click(find::text("Maize - Top field"));
      app.waitUntil([&] { return app.all(find::text("Maize - Top field")).size() == 1 && app.all(find::text("From which planting?")).size() == 1; },
                    "the planting to be chosen");
      for (int at = 0; at < step; ++at) {
        if (at == 1) typeInto(app, "agri-field-quantity", "120");
        app.click(find::key("agri-form-next"));
        app.settle();
      }
    };
    for (int step = 0; step <= 3; ++step) {
      openAtStep(step);
      app.press(GDK_KEY_Escape);
      app.waitUntil([&] { return !app.shows(find::key("agri-form-sheet")); }, "Escape to leave the harvest form at step " + std::to_string(step));
      app.settle(server);
      EXPECT_TRUE(server.requestsTo("POST", creates).empty()) << "Escape at step " << step << " sent the harvest";
    }

    // The amount's step by keyboard: Tab from the amount reaches the harvest day; Enter opens its calendar,
    // Escape closes only the calendar.
    openAtStep(1);
    typeInto(app, "agri-field-quantity", "120");
    for (int i = 0; i < 8 && !focusInside(app, "agri-field-received_at"); ++i) app.press(GDK_KEY_Tab);
    app.screenshot("harvest_day_focused");
    ASSERT_TRUE(focusInside(app, "agri-field-received_at")) << "Tab never reaches the harvest day";
    const std::size_t labels = app.all(find::textContaining("Harvest day")).size();
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.all(find::textContaining("Harvest day")).size() > labels; }, "Enter to open the harvest day's calendar");
    app.screenshot("harvest_day_calendar");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return app.all(find::textContaining("Harvest day")).size() == labels; }, "Escape to close the calendar only");
    ASSERT_TRUE(app.shows(find::key("agri-form-sheet"))) << "Escape in the calendar closed the form";
    EXPECT_EQ(keyedFieldText(app, "agri-field-quantity"), "120") << "the form lost its amount";
    app.click(find::key("agri-form-next"));
    app.click(find::key("agri-form-next"));
    app.waitUntil([&] { return app.shows(find::key("agri-form-save")); }, "the check step");

    server.route("POST", creates, [records](const httplib::Request& req) {
      if (records->count() == 0) {
        records->take(req);
        return std::pair<int, json>{500, {{"detail", "Internal server error"}}};
      }
      records->take(req);
      return std::pair<int, json>{201, {{"id", 12}, {"crop_cycle", 3}, {"commodity_name", "Maize"}, {"quantity", "120"}, {"unit", "kg"}}};
    });
    app.click(find::key("agri-form-save"));
    app.waitUntil([&] { return app.shows(find::key("agri-form-error")); }, "the form to say the save failed");
    app.settle(server);
    app.screenshot("harvest_server_error");
    EXPECT_TRUE(app.shows(find::key("agri-form-sheet"))) << "the form went after a failed save";
    EXPECT_TRUE(app.shows(find::textContaining("may have been recorded"))) << "a 500 is said as if nothing was recorded";

    server.loseAnswers("POST", creates, [records](const httplib::Request& req) { records->take(req); });
    app.click(find::key("agri-form-save"));
    app.waitUntil([&] { return app.shows("Saved on this device. It reaches the server when you are back online."); },
                  "the form to say the harvest waits on the device");
    app.screenshot("harvest_answer_lost");
    server.keepAnswers("POST", creates);
    app.waitUntil([&] { return server.requestsTo("POST", creates).size() >= 3 && app.shows("Synced"); }, "the harvest to be sent again",
                  60s);
    app.waitUntil([&] { return app.all(find::text("120 kg")).size() == 1 && !app.shows("Not synced"); },
                  "the list to show the harvest once");
    app.settle(server);
    app.screenshot("harvest_recorded_once");
    const auto sent = server.requestsTo("POST", creates);
    ASSERT_GE(sent.size(), 3u);
    for (const auto& request : sent) {
      EXPECT_EQ(request.header("X-Idempotency-Key"), sent.front().header("X-Idempotency-Key")) << "the harvest went again under a new key";
    }
    EXPECT_FALSE(sent.front().header("X-Idempotency-Key").empty());
    EXPECT_EQ(records->count(), 1u) << "the server recorded the harvest more than once";
    const json body = json::parse(sent.front().body, nullptr, false);
    EXPECT_EQ(body.value("crop_cycle", 0), 3) << body.dump();
    EXPECT_EQ(body.value("unit", std::string()), "kg") << body.dump();
  });
}

// A farm business with the one farm module `module` on, whose money is kwacha written "1 250,50" (a blank
// groups thousands, a comma marks decimals), and whose farm counts in kilograms.
void serveACommaFarm(AccountServer& server, const std::string& module, const std::string& name) {
  server.answer("/api/tenant-config/currencies/get-default/",
                {{"id", 1}, {"iso_code", "MWK"}, {"symbol", "MK"}, {"decimal_places", 2},
                 {"thousands_separator", " "}, {"decimal_separator", ","}, {"is_default", true}, {"is_active", true}});
  server.answer("/api/tenant-config/business-modules/active/",
                json::array({{{"id", 2}, {"key", "agribusiness"}, {"name", "Agribusiness"}, {"is_enabled", true}, {"is_active", true}},
                             {{"id", 4}, {"key", module}, {"name", name}, {"is_enabled", true}, {"is_active", true}}}));
  server.answer("/api/verticals/agribusiness/settings/", {{"lists", {{"units", json::array({{{"value", "kg"}, {"label", "Kilograms"}}})}}}});
}

// Urea in stock, 50 kg until the server has recorded the 12,5 kg used on the farm; the uses it holds.
void serveFarmInputs(AccountServer& server, std::shared_ptr<KeyedRecords> records) {
  serveACommaFarm(server, "agribusiness_farm_inputs", "Farm inputs");
  server.answer("/api/verticals/agribusiness/farms/",
                {{"count", 1}, {"next", nullptr}, {"results", json::array({{{"id", 1}, {"name", "Hill farm"}, {"is_active", true}}})}});
  server.route("GET", "/api/verticals/agribusiness/farm-inputs/", [records](const httplib::Request&) {
    const json urea{{"id", 5}, {"name", "Urea"}, {"category", "fertilizer"}, {"category_display", "Fertilizer"},
                    {"in_stock", records->count() > 0 ? "37.500" : "50.000"}};
    return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({urea})}}};
  });
  server.route("GET", "/api/verticals/agribusiness/input-applications/", [records](const httplib::Request&) {
    json rows = json::array();
    if (records->count() > 0) {
      rows.push_back({{"id", 31}, {"farm_input", 5}, {"farm_input_name", "Urea"}, {"quantity", "12.500"}, {"unit", "kg"},
                      {"farm", 1}, {"farm_name", "Hill farm"}, {"applied_on", "2027-01-03"}, {"cost", "1250.50"}});
    }
    return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
  });
}

// A farm manager writes down 12,5 kg of urea used on Hill farm, costed at 1 250,5, in a business that
// writes decimals with a comma: the server refuses it first in its own words and the form keeps every
// step's entries; saved again while the answer is lost, it waits on the device and goes again under the
// same key, so the server holds one use of 12.5 kg; the inputs list then shows the 37,5 kg left.
TEST_F(AppWindowTest, AnInputUsedOnTheFarmIsSentAsTypedAndComesOutOfStockOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), kFarmRights.begin(), kFarmRights.end());
  rights.insert(rights.end(), {"view_farminput", "view_inputapplication", "add_inputapplication"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto records = std::make_shared<KeyedRecords>();
    serveFarmInputs(server, records);
    const std::string creates = "/api/verticals/agribusiness/input-applications/";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/verticals/agribusiness/farm-inputs?tab=Inputs");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Urea") && app.shows("50"); }, 10s)) << "the inputs never listed";
    app.settle(server);
    app.screenshot("inputs_in_stock");
    appRouterOf(app).go("/verticals/agribusiness/farm-inputs?tab=Used%20on%20farm");
    app.waitUntil([&] { return app.shows("Use an input"); }, "the uses of inputs");
    app.settle(server);
    darkAndCompact(app, "input_uses");

    app.click(find::key("agri-add"));
    app.waitUntil([&] { return app.shows(find::key("agri-form-sheet")) && app.shows("Which input? *"); }, "the form to use an input");
    app.waitUntil([&] { return app.shows(find::text("Choose")); }, "the inputs to load");
    app.click(find::text("Choose").first());
    app.waitUntil([&] { return app.all(find::text("Urea")).size() > 0 && app.all(find::text("Which input? *")).size() > 1; },
                  "the input picker");
    app.click(find::text("Urea").last());
    app.waitUntil([&] { return app.all(find::text("Which input? *")).size() == 1; }, "the input to be chosen");
    typeInto(app, "agri-field-quantity", "12,5");
    app.screenshot("input_use_what");
    app.click(find::key("agri-form-next"));
    app.settle();
    app.screenshot("input_use_where");
    app.click(find::key("agri-form-next"));
    app.waitUntil([&] { return app.shows(find::key("agri-field-cost")); }, "the cost step");
    typeInto(app, "agri-field-cost", "1 250,5");
    app.click(find::key("agri-form-next"));
    app.waitUntil([&] { return app.shows(find::key("agri-form-save")); }, "the check step");
    app.screenshot("input_use_check");

    server.route("POST", creates, [](const httplib::Request&) {
      return std::pair<int, json>{422, {{"quantity", json::array({"Only 50 kg of Urea is in stock on Hill farm."})}}};
    });
    app.click(find::key("agri-form-save"));
    app.waitUntil([&] { return app.shows(find::key("agri-form-error")); }, "the form to say the server refused the use");
    app.settle(server);
    app.screenshot("input_use_refused");
    EXPECT_TRUE(app.shows(find::textContaining("Only 50 kg of Urea is in stock on Hill farm.")))
        << "the refusal is not said in the server's words";
    EXPECT_EQ(records->count(), 0u);
    for (int back = 0; back < 3 && app.shows(find::key("agri-form-back")); ++back) {
      if (app.shows(find::key("agri-field-cost"))) {
        EXPECT_EQ(keyedFieldText(app, "agri-field-cost"), "1 250,5") << "the cost was lost";
      }
      app.click(find::key("agri-form-back"));
      app.settle();
    }
    EXPECT_EQ(keyedFieldText(app, "agri-field-quantity"), "12,5") << "the amount was lost";
    for (int next = 0; next < 3 && !app.shows(find::key("agri-form-save")); ++next) {
      app.click(find::key("agri-form-next"));
      app.settle();
    }
    ASSERT_TRUE(app.shows(find::key("agri-form-save"))) << "the check step never came back";

    server.route("POST", creates, [records](const httplib::Request& req) {
      records->take(req);
      return std::pair<int, json>{201, {{"id", 31}, {"farm_input", 5}, {"farm_input_name", "Urea"}, {"quantity", "12.500"}, {"unit", "kg"}}};
    });
    server.loseAnswers("POST", creates, [records](const httplib::Request& req) { records->take(req); });
    app.click(find::key("agri-form-save"));
    app.waitUntil([&] { return app.shows("Saved on this device. It reaches the server when you are back online."); },
                  "the form to say the use waits on the device");
    app.screenshot("input_use_answer_lost");
    server.keepAnswers("POST", creates);
    app.waitUntil([&] { return server.requestsTo("POST", creates).size() >= 3 && app.shows("Synced"); }, "the use to be sent again",
                  60s);
    app.waitUntil([&] { return app.all(find::text("12,5 kg")).size() == 1 && !app.shows("Not synced"); },
                  "the uses to show it once");
    app.settle(server);
    app.screenshot("input_use_recorded_once");
    EXPECT_EQ(records->count(), 1u) << "the server recorded the use more than once";
    const auto sent = server.requestsTo("POST", creates);
    ASSERT_GE(sent.size(), 3u);
    for (std::size_t at = 2; at < sent.size(); ++at) {
      EXPECT_EQ(sent[at].header("X-Idempotency-Key"), sent[1].header("X-Idempotency-Key")) << "the use went again under a new key";
    }
    const json body = json::parse(sent.back().body, nullptr, false);
    EXPECT_EQ(body.value("farm_input", 0), 5) << body.dump();
    EXPECT_EQ(body.value("quantity", std::string()), "12.5") << body.dump();
    EXPECT_EQ(body.value("cost", std::string()), "1250.5") << body.dump();
    EXPECT_EQ(body.value("unit", std::string()), "kg") << body.dump();

    appRouterOf(app).go("/verticals/agribusiness/farm-inputs?tab=Inputs");
    app.waitUntil([&] { return app.shows("Urea") && app.shows(find::textContaining("37,5")); }, "the stock to show what is left");
    app.screenshot("inputs_after_use");
  });
}

// Maize in the store, 40 kg and 100 kg more for each delivery the server has recorded; the farmer, and the
// deliveries it holds (Mary Banda's first load of 100 kg, then her second of 50 kg), in a business that
// writes decimals with a comma.
void serveADeliveryDay(AccountServer& server, std::shared_ptr<KeyedRecords> records) {
  serveACommaFarm(server, "agribusiness_aggregation", "Buying from farmers");
  server.answer("/api/verticals/agribusiness/farmers/",
                {{"count", 1}, {"next", nullptr},
                 {"results", json::array({{{"id", 7}, {"full_name", "Mary Banda"}, {"phone", "0999 111 222"}, {"is_active", true}}})}});
  server.answer("/api/verticals/agribusiness/aggregation-centres/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
  server.answer("/api/warehouse/warehouses/",
                {{"count", 1}, {"next", nullptr},
                 {"results", json::array({{{"id", 1}, {"name", "Main"}, {"code", "M"}, {"is_active", true}, {"is_default", true}}})}});
  const auto onHand = [records] { return 40 + 100 * static_cast<int>(std::min<std::size_t>(records->count(), 1)) +
                                         50 * static_cast<int>(records->count() > 1); };
  server.route("GET", "/api/products/", [onHand](const httplib::Request&) {
    const json maize{{"id", 30}, {"name", "Maize"}, {"selling_price", 600}, {"is_active", true}, {"track_inventory", true},
                     {"stock_quantity", onHand()}};
    return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({maize})}}};
  });
  server.route("GET", "/api/warehouse/stock-items/", [onHand](const httplib::Request&) {
    const json line{{"id", 530}, {"warehouse", 1}, {"warehouse_name", "Main"}, {"product", 30}, {"product_name", "Maize"},
                    {"product_sku", "MAIZE"}, {"quantity_on_hand", onHand()}, {"quantity_reserved", 0}, {"quantity_available", onHand()}};
    return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({line})}}};
  });
  server.route("GET", "/api/verticals/agribusiness/farmer-deliveries/", [records](const httplib::Request&) {
    json rows = json::array();
    const auto delivery = [](int id, const char* net, const char* owed) {
      return json{{"id", id}, {"delivery_number", "D-00" + std::to_string(id)}, {"farmer", 7}, {"farmer_name", "Mary Banda"},
                  {"commodity_name", "Maize"}, {"net_weight", net}, {"unit", "kg"}, {"balance_due", owed}, {"status", "weighed"},
                  {"status_display", "Weighed"}, {"received_at", "2027-01-04T08:00:00Z"}};
    };
    if (records->count() > 1) rows.push_back(delivery(42, "50.000", "15000.00"));
    if (records->count() > 0) rows.push_back(delivery(41, "100.000", "35050.00"));
    return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
  });
}

// A buyer weighs in Mary Banda's maize, by keyboard through the weighing step, in a business that writes
// "125,5": the form's line says the net weight and what she is owed; the server's refusal is said in its
// words and every step keeps its entries; recorded, the stock list opened before shows the maize it added.
// Her second load, saved while the answer is lost, waits on the device and goes again under its key: the
// server holds each delivery once, with the figures typed, and the stock list shows the second load too
// once it has been sent.
TEST_F(AppWindowTest, ADeliveryWeighedInWithCommaFiguresIsRecordedOnceAndShowsInTheStockList) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_farmer", "view_farmerdelivery", "add_farmerdelivery", "manage_stock", "view_inventory",
                               "warehouse.view_stockitem"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto records = std::make_shared<KeyedRecords>();
    serveADeliveryDay(server, records);
    const std::string creates = "/api/verticals/agribusiness/farmer-deliveries/";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    const auto stockShows = [&app](const char* onHand) { return app.shows(find::text(onHand).inside(find::key("stock-line-530"))); };
    const auto toDeliveries = [&] {
      appRouterOf(app).go("/verticals/agribusiness/aggregation?tab=Deliveries");
      app.waitUntil([&] { return app.shows(find::key("agri-add")); }, "the deliveries");
    };
    appRouterOf(app).go("/warehouse/stock-levels");
    app.waitUntil([&] { return stockShows("40"); }, "the stock list before the delivery");
    toDeliveries();
    app.settle(server);
    darkAndCompact(app, "deliveries_empty");

    // The form up to its check step: the farmer and the produce picked, the weights typed (the bags' by
    // keyboard from the scale's), and the price when there is one.
    const auto fillIn = [&](const std::string& gross, const std::string& tare, const std::string& price) {
      app.click(find::key("agri-add"));
      app.waitUntil([&] { return app.shows(find::key("agri-form-sheet")) && app.shows("Which farmer? *"); }, "the delivery form");
      app.waitUntil([&] { return app.all(find::text("Choose")).size() >= 2; }, "the farmers and products to load");
      app.click(find::text("Choose").first());
      app.waitUntil([&] { return app.all(find::text("Mary Banda")).size() > 0 && app.all(find::text("Which farmer? *")).size() > 1; },
                    "the farmer picker");
      app.click(find::text("Mary Banda").last());
      app.waitUntil([&] { return app.all(find::text("Which farmer? *")).size() == 1 && app.shows("Mary Banda"); },
                    "the farmer to be chosen");
      app.click(find::text("Choose").first());
      app.waitUntil([&] { return app.shows(find::textContaining(" in stock")); }, "the produce picker with the stock of each product");
      app.click(find::text("Maize").last());
      app.waitUntil([&] { return !app.shows(find::textContaining(" in stock")) && app.shows("Maize"); }, "the produce to be chosen");
      app.screenshot("delivery_farmer_and_produce");
      app.click(find::key("agri-form-next"));
      app.waitUntil([&] { return app.shows(find::key("agri-field-gross_weight")); }, "the weighing step");
      typeInto(app, "agri-field-gross_weight", gross);
      if (!tare.empty()) {
        for (int i = 0; i < 4 && !focusInside(app, "agri-field-tare_weight"); ++i) app.press(GDK_KEY_Tab);
        ASSERT_TRUE(focusInside(app, "agri-field-tare_weight")) << "Tab never reaches the weight of the bags";
        app.type(tare, 5ms);
        app.waitUntil([&] { return keyedFieldText(app, "agri-field-tare_weight") == tare; }, "the bags' weight typed");
      }
      app.screenshot("delivery_weighed");
      app.click(find::key("agri-form-next"));
      app.waitUntil([&] { return app.shows(find::key("agri-field-price_per_unit")); }, "the price step");
      typeInto(app, "agri-field-price_per_unit", price);
      app.click(find::key("agri-form-next"));
      app.waitUntil([&] { return app.shows(find::key("agri-form-save")); }, "the check step");
    };
    ASSERT_NO_FATAL_FAILURE(fillIn("125,5", "25,5", "350,5"));
    app.waitUntil([&] { return app.shows(find::textContaining("Weight: 100 kg. Owed to the farmer: ")) && app.shows(find::textContaining("35 050,00")); },
                  "the form's line to say the net weight and what is owed, as typed");
    app.screenshot("delivery_price");
    app.resize(420, 820);
    app.screenshot("delivery_price_compact");
    app.resize(1280, 720);

    server.route("POST", creates, [](const httplib::Request&) {
      return std::pair<int, json>{422, {{"gross_weight", json::array({"The scale at this centre weighs up to 120 kg."})}}};
    });
    app.click(find::key("agri-form-save"));
    app.waitUntil([&] { return app.shows(find::key("agri-form-error")); }, "the form to say the server refused the delivery");
    app.settle(server);
    app.screenshot("delivery_refused");
    EXPECT_TRUE(app.shows(find::textContaining("Gross weight: The scale at this centre weighs up to 120 kg.").inside(find::key("agri-form-error"))))
        << "the refusal is not said in the server's words, naming the field";
    EXPECT_FALSE(app.shows(find::textContaining("gross_weight"))) << "the refusal shows the field's wire key";
    EXPECT_EQ(records->count(), 0u);
    for (int back = 0; back < 4 && app.shows(find::key("agri-form-back")); ++back) {
      if (app.shows(find::key("agri-field-price_per_unit"))) {
        EXPECT_EQ(keyedFieldText(app, "agri-field-price_per_unit"), "350,5");
      }
      if (app.shows(find::key("agri-field-tare_weight"))) {
        EXPECT_EQ(keyedFieldText(app, "agri-field-tare_weight"), "25,5");
      }
      if (app.shows(find::key("agri-field-gross_weight"))) {
        EXPECT_EQ(keyedFieldText(app, "agri-field-gross_weight"), "125,5");
      }
      app.click(find::key("agri-form-back"));
      app.settle();
    }
    EXPECT_TRUE(app.shows("Mary Banda") && app.shows("Maize")) << "the farmer or the produce was lost";
    for (int next = 0; next < 4 && !app.shows(find::key("agri-form-save")); ++next) {
      app.click(find::key("agri-form-next"));
      app.settle();
    }
    ASSERT_TRUE(app.shows(find::key("agri-form-save"))) << "the check step never came back";

    server.route("POST", creates, [records](const httplib::Request& req) {
      const bool first = records->count() == 0;
      records->take(req);
      return std::pair<int, json>{201, {{"id", first ? 41 : 42}, {"delivery_number", first ? "D-0041" : "D-0042"}, {"farmer", 7},
                                        {"commodity_name", "Maize"}, {"unit", "kg"}, {"status", "weighed"}}};
    });
    app.click(find::key("agri-form-save"));
    app.waitUntil([&] { return app.shows("Delivery received and added to stock."); }, "the delivery to be received");
    app.waitUntil([&] { return app.all(find::text("100 kg")).size() == 1; }, "the deliveries to show it once");
    EXPECT_EQ(records->count(), 1u);
    app.screenshot("delivery_recorded");
    appRouterOf(app).go("/warehouse/stock-levels");
    app.waitUntil([&] { return stockShows("140"); }, "the stock list to show the maize the delivery added");
    app.screenshot("stock_after_delivery");

    // Her second load: 50 kg, no bags; its answer is lost.
    toDeliveries();
    ASSERT_NO_FATAL_FAILURE(fillIn("50", "", "300"));
    server.loseAnswers("POST", creates, [records](const httplib::Request& req) { records->take(req); });
    app.click(find::key("agri-form-save"));
    app.waitUntil([&] { return app.shows("Saved on this device. It reaches the server when you are back online."); },
                  "the form to say the delivery waits on the device");
    app.screenshot("delivery_answer_lost");
    server.keepAnswers("POST", creates);
    app.waitUntil([&] { return server.requestsTo("POST", creates).size() >= 4 && app.shows("Synced"); },
                  "the second delivery to be sent again", 60s);
    app.waitUntil([&] { return app.all(find::text("50 kg")).size() == 1 && app.all(find::text("100 kg")).size() == 1 && !app.shows("Not synced"); },
                  "the deliveries to show each once");
    app.settle(server);
    app.screenshot("deliveries_recorded_once");
    EXPECT_EQ(records->count(), 2u) << "the server recorded a delivery more than once";
    const auto sent = server.requestsTo("POST", creates);
    ASSERT_GE(sent.size(), 4u);
    for (std::size_t at = 3; at < sent.size(); ++at) {
      EXPECT_EQ(sent[at].header("X-Idempotency-Key"), sent[2].header("X-Idempotency-Key")) << "the second load went again under a new key";
    }
    EXPECT_NE(sent[1].header("X-Idempotency-Key"), sent[2].header("X-Idempotency-Key")) << "the second load went under the first's key";
    const json first = json::parse(sent[1].body, nullptr, false);
    EXPECT_EQ(first.value("farmer", 0), 7) << first.dump();
    EXPECT_EQ(first.value("commodity_name", std::string()), "Maize") << first.dump();
    EXPECT_EQ(first.value("gross_weight", std::string()), "125.5") << first.dump();
    EXPECT_EQ(first.value("tare_weight", std::string()), "25.5") << first.dump();
    EXPECT_EQ(first.value("price_per_unit", std::string()), "350.5") << first.dump();
    EXPECT_EQ(first.value("unit", std::string()), "kg") << first.dump();
    EXPECT_EQ(first.value("status", std::string()), "weighed") << first.dump();
    appRouterOf(app).go("/warehouse/stock-levels");
    app.waitUntil([&] { return stockShows("190"); }, "the stock list to show the maize of the load sent again");
    app.screenshot("stock_after_replay");
    const json second = json::parse(sent.back().body, nullptr, false);
    EXPECT_EQ(second.value("gross_weight", std::string()), "50.0") << second.dump();
    EXPECT_EQ(second.value("price_per_unit", std::string()), "300.0") << second.dump();
    EXPECT_FALSE(second.contains("tare_weight")) << second.dump();
  });
}

// A product the store keeps, as the catalogue and its stock line read it: `onHand` is how much it holds now.
struct StoredProduct {
  int id;
  int line;
  std::string name;
  double price;
  std::function<double()> onHand;
};

// The one warehouse, "Main", and the products it keeps.
void serveTheStore(AccountServer& server, std::vector<StoredProduct> products) {
  server.answer("/api/warehouse/warehouses/",
                {{"count", 1}, {"next", nullptr},
                 {"results", json::array({{{"id", 1}, {"name", "Main"}, {"code", "M"}, {"is_active", true}, {"is_default", true}}})}});
  server.route("GET", "/api/products/", [products](const httplib::Request&) {
    json rows = json::array();
    for (const auto& product : products) {
      rows.push_back({{"id", product.id}, {"name", product.name}, {"selling_price", product.price}, {"is_active", true},
                      {"track_inventory", true}, {"stock_quantity", product.onHand()}});
    }
    return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
  });
  server.route("GET", "/api/warehouse/stock-items/", [products](const httplib::Request&) {
    json rows = json::array();
    for (const auto& product : products) {
      const double onHand = product.onHand();
      rows.push_back({{"id", product.line}, {"warehouse", 1}, {"warehouse_name", "Main"}, {"product", product.id},
                      {"product_name", product.name}, {"product_sku", product.name}, {"quantity_on_hand", onHand},
                      {"quantity_reserved", 0}, {"quantity_available", onHand}});
    }
    return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
  });
}

// A feed from the store, as a feed record's amount step takes it.
struct StoreFeed {
  std::string creates;  // where the record is posted
  std::string feed;     // the product's name in the stock picker
  int product;          // its id
  std::string stage;    // the screenshots' prefix
  json refusal;         // the body of the server's 422
  std::string said;     // the refusal's words
};

// On the amount step: 12,5 kg of the feed taken from the store, costed at 1 250,5 (screenshots wide and
// compact), up to the check step. The server refuses it in its own words; the amount step, gone back to,
// keeps every entry; then the check step again.
void feedFromTheStoreRefusedAndKept(AppWindow& app, AccountServer& server, const StoreFeed& feed) {
  const std::string chosen = "agri-field-product_id-" + std::to_string(feed.product) + "-2";
  typeInto(app, "agri-field-quantity", "12,5");
  app.click(find::key("agri-field-product_id--2").first());
  app.waitUntil([&] { return app.all(find::text(feed.feed)).size() > 0; }, "the stock picker");
  app.click(find::text(feed.feed).last());
  app.waitUntil([&] { return app.shows(find::key(chosen)); }, "the feed to be chosen");
  typeInto(app, "agri-field-cost", "1 250,5");
  app.screenshot(feed.stage);
  app.resize(420, 820);
  app.screenshot(feed.stage + "_compact");
  app.resize(1280, 720);
  app.click(find::key("agri-form-next"));
  app.waitUntil([&] { return app.shows(find::key("agri-form-save")); }, "the check step");
  app.screenshot(feed.stage + "_check");

  server.route("POST", feed.creates, [refusal = feed.refusal](const httplib::Request&) { return std::pair<int, json>{422, refusal}; });
  app.click(find::key("agri-form-save"));
  app.waitUntil([&] { return app.shows(find::key("agri-form-error")); }, "the form to say the server refused the feed");
  app.settle(server);
  app.screenshot(feed.stage + "_refused");
  EXPECT_TRUE(app.shows(find::textContaining(feed.said))) << "the refusal is not said in the server's words";
  app.click(find::key("agri-form-back"));
  app.waitUntil([&] { return app.shows(find::key("agri-field-quantity")); }, "the amount step again");
  app.settle(server);
  app.screenshot(feed.stage + "_kept");
  EXPECT_EQ(keyedFieldText(app, "agri-field-quantity"), "12,5") << "the amount was lost";
  EXPECT_EQ(keyedFieldText(app, "agri-field-cost"), "1 250,5") << "the cost was lost";
  EXPECT_TRUE(app.shows(find::key(chosen))) << "the feed from the store was lost";
  app.click(find::key("agri-form-next"));
  app.waitUntil([&] { return app.shows(find::key("agri-form-save")); }, "the check step again");
}

// A flock, "Layers house 1", and what the store holds: layers mash, 100 kg until the server has recorded the
// 12,5 kg fed, and eggs, none until it has recorded the 30 collected; the flock's daily records it holds.
void serveAFlock(AccountServer& server, std::shared_ptr<KeyedRecords> feeds, std::shared_ptr<KeyedRecords> eggs) {
  serveACommaFarm(server, "agribusiness_poultry", "Poultry");
  server.answer("/api/verticals/agribusiness/farms/",
                {{"count", 1}, {"next", nullptr}, {"results", json::array({{{"id", 1}, {"name", "Hill farm"}, {"is_active", true}}})}});
  server.answer("/api/verticals/agribusiness/livestock-herds/",
                {{"count", 1}, {"next", nullptr},
                 {"results", json::array({{{"id", 6}, {"name", "Layers house 1"}, {"quantity", 200}, {"species", "poultry"},
                                           {"species_group", "poultry"}, {"farm", 1}, {"farm_name", "Hill farm"}, {"status", "active"}}})}});
  serveTheStore(server, {{40, 540, "Layers mash", 0, [feeds] { return feeds->count() > 0 ? 87.5 : 100.0; }},
                         {41, 541, "Eggs", 5, [eggs] { return eggs->count() > 0 ? 30.0 : 0.0; }}});
  server.route("GET", "/api/verticals/agribusiness/livestock-health-records/", [feeds, eggs](const httplib::Request&) {
    json rows = json::array();
    if (eggs->count() > 0) {
      rows.push_back({{"id", 62}, {"herd", 6}, {"herd_name", "Layers house 1"}, {"record_type", "production"},
                      {"record_type_display", "Collected"}, {"description", "Eggs"}, {"quantity", "30"}, {"unit", "eggs"},
                      {"record_date", "2027-01-04"}});
    }
    if (feeds->count() > 0) {
      rows.push_back({{"id", 61}, {"herd", 6}, {"herd_name", "Layers house 1"}, {"record_type", "feed"}, {"record_type_display", "Feed"},
                      {"description", "Layers mash"}, {"quantity", "12.500"}, {"unit", "kg"}, {"record_date", "2027-01-04"},
                      {"cost", "1250.50"}});
    }
    return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
  });
}

// A poultry keeper writes down the day by keyboard where it can: 12,5 kg of layers mash fed from the store,
// costed at 1 250,5, in a business that writes decimals with a comma. The server refuses it first in its own
// words and every step keeps its entries; saved again while the answer is lost, it waits on the device and
// goes again under its key, so the server holds one feed record with the figures typed. The 30 eggs
// collected go in next, answered with something that is not the record: read again, they are said saved
// and listed once. The stock list opened before shows the mash taken and the eggs added.
TEST_F(AppWindowTest, AFlocksFeedAndEggsAreRecordedOnceAndMoveTheStockList) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), kFarmRights.begin(), kFarmRights.end());
  rights.insert(rights.end(), {"view_livestockherd", "view_livestockhealthrecord", "add_livestockhealthrecord", "manage_stock",
                               "view_inventory", "warehouse.view_stockitem"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto feeds = std::make_shared<KeyedRecords>();
    auto eggs = std::make_shared<KeyedRecords>();
    serveAFlock(server, feeds, eggs);
    const std::string creates = "/api/verticals/agribusiness/livestock-health-records/";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    const auto stockShows = [&app](const char* line, const char* onHand) {
      return app.shows(find::text(onHand).inside(find::key(std::string("stock-line-") + line)));
    };
    appRouterOf(app).go("/warehouse/stock-levels");
    app.waitUntil([&] { return stockShows("540", "100") && stockShows("541", "0"); }, "the stock list before the day's records");
    const auto toDaily = [&] {
      appRouterOf(app).go("/verticals/agribusiness/poultry?tab=Eggs%20and%20daily");
      app.waitUntil([&] { return app.shows(find::key("agri-add")); }, "the flock's daily records");
    };
    toDaily();
    app.settle(server);
    darkAndCompact(app, "flock_daily");

    // The form up to its second step: the flock picked and the kind of record chosen.
    const auto openFor = [&](const char* kind) {
      app.click(find::key("agri-add"));
      app.waitUntil([&] { return app.shows(find::key("agri-form-sheet")) && app.shows("Which flock? *"); }, "the daily form");
      app.waitUntil([&] { return app.shows(find::text("Choose")); }, "the flocks to load");
      app.click(find::text("Choose").first());
      app.waitUntil([&] { return app.all(find::text("Layers house 1 (200)")).size() > 0; }, "the flock picker");
      app.click(find::text("Layers house 1 (200)").last());
      app.waitUntil([&] { return app.all(find::text("Which flock? *")).size() == 1; }, "the flock to be chosen");
      app.click(find::text(kind).inside(find::key("agri-form-sheet")));
      app.settle();
      app.click(find::key("agri-form-next"));
      app.waitUntil([&] { return app.shows(find::key("agri-field-quantity")); }, "the amount step");
    };
    openFor("Feed");
    feedFromTheStoreRefusedAndKept(app, server,
                                   {.creates = creates, .feed = "Layers mash", .product = 40, .stage = "flock_feed",
                                    .refusal = {{"quantity", json::array({"Only 10 kg of Layers mash is in the store."})}},
                                    .said = "Only 10 kg of Layers mash is in the store."});

    server.route("POST", creates, [feeds, eggs](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      const bool fed = body.value("record_type", std::string()) == "feed";
      (fed ? feeds : eggs)->take(req);
      return std::pair<int, json>{201, {{"id", fed ? 61 : 62}, {"herd", 6}, {"record_type", fed ? "feed" : "production"}}};
    });
    server.loseAnswers("POST", creates, [feeds](const httplib::Request& req) { feeds->take(req); });
    app.click(find::key("agri-form-save"));
    app.waitUntil([&] { return app.shows("Saved on this device. It reaches the server when you are back online."); },
                  "the form to say the feed waits on the device");
    EXPECT_FALSE(app.shows(find::key("agri-form-sheet"))) << "the form still offers the save again";
    app.screenshot("flock_feed_answer_lost");
    server.keepAnswers("POST", creates);
    app.waitUntil([&] { return server.requestsTo("POST", creates).size() >= 3 && app.shows("Synced"); }, "the feed to be sent again", 60s);
    app.waitUntil([&] { return app.all(find::text("12,5 kg")).size() == 1 && !app.shows("Not synced"); }, "the records to show the feed once");
    EXPECT_EQ(feeds->count(), 1u) << "the server recorded the feed more than once";

    openFor("Eggs collected");
    typeInto(app, "agri-field-quantity", "30");
    app.click(find::key("agri-form-next"));
    app.waitUntil([&] { return app.shows(find::key("agri-form-save")); }, "the eggs' check step");
    // The server records the eggs but answers with something that is not the record: the records are read
    // again, and the eggs found there are the ones saved.
    server.route("POST", creates, [eggs](const httplib::Request& req) {
      eggs->take(req);
      return std::pair<int, json>{200, {{"status", "ok"}}};
    });
    app.click(find::key("agri-form-save"));
    app.waitUntil([&] { return !app.shows(find::key("agri-form-sheet")) && app.all(find::text("30 eggs")).size() == 1 && app.shows("Saved."); },
                  "the eggs to be said saved and listed once");
    EXPECT_FALSE(app.shows(find::key("agri-form-error")));
    app.settle(server);
    app.screenshot("flock_day_recorded");
    EXPECT_EQ(eggs->count(), 1u);

    const auto sent = server.requestsTo("POST", creates);
    ASSERT_GE(sent.size(), 4u);
    for (std::size_t at = 2; at + 1 < sent.size(); ++at) {
      EXPECT_EQ(sent[at].header("X-Idempotency-Key"), sent[1].header("X-Idempotency-Key")) << "the feed went again under a new key";
    }
    const json fed = json::parse(sent[1].body, nullptr, false);
    EXPECT_EQ(fed.value("herd", 0), 6) << fed.dump();
    EXPECT_EQ(fed.value("record_type", std::string()), "feed") << fed.dump();
    EXPECT_EQ(fed.value("quantity", std::string()), "12.5") << fed.dump();
    EXPECT_EQ(fed.value("cost", std::string()), "1250.5") << fed.dump();
    EXPECT_EQ(fed.value("product_id", 0), 40) << fed.dump();
    EXPECT_EQ(fed.value("unit", std::string()), "kg") << fed.dump();
    const json laid = json::parse(sent.back().body, nullptr, false);
    EXPECT_EQ(laid.value("record_type", std::string()), "production") << laid.dump();
    EXPECT_EQ(laid.value("description", std::string()), "Eggs") << laid.dump();
    EXPECT_EQ(laid.value("unit", std::string()), "eggs") << laid.dump();
    EXPECT_FALSE(laid.contains("product_id")) << laid.dump();

    appRouterOf(app).go("/warehouse/stock-levels");
    app.waitUntil([&] { return stockShows("540", "87,5") && stockShows("541", "30"); },
                  "the stock list to show the mash taken and the eggs added");
    app.screenshot("flock_stock_after");
  });
}

// An apiary, "Forest edge", with its hive H-01, and what the store holds of honey: 12,5 kg once the server
// has recorded the harvest, none before it or once the harvest is removed; the checks and harvests it holds.
struct HoneyServer {
  std::shared_ptr<KeyedRecords> checks = std::make_shared<KeyedRecords>();
  std::shared_ptr<KeyedRecords> harvests = std::make_shared<KeyedRecords>();
  std::shared_ptr<std::atomic<int>> removals = std::make_shared<std::atomic<int>>(0);
};

void serveAnApiary(AccountServer& server, const HoneyServer& held) {
  serveACommaFarm(server, "agribusiness_beekeeping", "Beekeeping");
  server.answer("/api/verticals/agribusiness/apiaries/",
                {{"count", 1}, {"next", nullptr},
                 {"results", json::array({{{"id", 2}, {"name", "Forest edge"}, {"hive_count", 1}, {"status", "active"}}})}});
  server.answer("/api/verticals/agribusiness/hives/",
                {{"count", 1}, {"next", nullptr},
                 {"results", json::array({{{"id", 8}, {"hive_code", "H-01"}, {"apiary", 2}, {"apiary_name", "Forest edge"},
                                           {"colony_status", "Strong"}, {"status", "active"}}})}});
  serveTheStore(server, {{45, 545, "Honey", 3000, [held] { return held.harvests->count() > 0 && held.removals->load() == 0 ? 12.5 : 0.0; }}});
  server.route("GET", "/api/verticals/agribusiness/hive-inspections/", [held](const httplib::Request&) {
    json rows = json::array();
    if (held.checks->count() > 0) {
      rows.push_back({{"id", 81}, {"hive", 8}, {"hive_code", "H-01"}, {"inspection_date", "2027-01-04"}, {"colony_strength", "Medium"},
                      {"queen_seen", true}, {"honey_stores", "Full"}});
    }
    return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
  });
  server.route("GET", "/api/verticals/agribusiness/honey-harvests/", [held](const httplib::Request&) {
    json rows = json::array();
    if (held.harvests->count() > 0 && held.removals->load() == 0) {
      rows.push_back({{"id", 71}, {"hive", 8}, {"hive_code", "H-01"}, {"quantity", "12.500"}, {"unit", "kg"},
                      {"harvest_date", "2027-01-04"}});
    }
    return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
  });
  // A harvest removed once is gone: removed again, it is not found.
  server.route("DELETE", "/api/verticals/agribusiness/honey-harvests/71/", [held](const httplib::Request&) {
    if (held.removals->fetch_add(1) > 0) return std::pair<int, json>{404, {{"detail", "Not found."}}};
    return std::pair<int, json>{204, json()};
  });
}

// A beekeeper checks hive H-01 by keyboard: the bees' strength and the queen seen chosen with Tab and
// Enter; the server refuses the check first in its own words and every step keeps its entries; pressed
// twice, it is recorded once. The 12,5 kg of honey harvested, in a business that writes decimals with a
// comma, is saved while the answer is lost: it waits on the device, goes again under its key, and the stock
// list opened before shows the honey added. Removed with its answer lost, the harvest leaves the list at
// once, the removal goes again once, and the stock list shows the honey taken out again.
TEST_F(AppWindowTest, AHiveCheckAndItsHoneyAreRecordedOnceAndTheRemovedHarvestLeavesTheStock) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_apiary", "view_hive", "view_hiveinspection", "add_hiveinspection", "view_honeyharvest",
                               "add_honeyharvest", "delete_honeyharvest", "manage_stock", "view_inventory", "warehouse.view_stockitem"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const HoneyServer held;
    serveAnApiary(server, held);
    const std::string checks = "/api/verticals/agribusiness/hive-inspections/";
    const std::string harvests = "/api/verticals/agribusiness/honey-harvests/";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    const auto stockShows = [&app](const char* onHand) { return app.shows(find::text(onHand).inside(find::key("stock-line-545"))); };
    appRouterOf(app).go("/warehouse/stock-levels");
    app.waitUntil([&] { return stockShows("0"); }, "the stock list before the harvest");
    const auto toTab = [&](const char* tab) {
      appRouterOf(app).go(std::string("/verticals/agribusiness/beekeeping?tab=") + tab);
      app.waitUntil([&] { return app.shows(find::key("agri-add")); }, std::string("the beekeeping tab ") + tab);
    };
    toTab("Checks");
    app.settle(server);
    darkAndCompact(app, "hive_checks");

    // The hive is picked in its picker; each step's entries are made by keyboard.
    const auto pickTheHive = [&](const char* asked) {
      app.waitUntil([&] { return app.shows(find::key("agri-form-sheet")) && app.shows(find::text("Choose")); }, "the form and its hives");
      app.click(find::text("Choose").first());
      app.waitUntil([&] { return app.all(find::text("H-01 (Forest edge)")).size() > 0 && app.all(find::text(asked)).size() > 1; },
                    "the hive picker");
      app.click(find::text("H-01 (Forest edge)").last());
      app.waitUntil([&] { return app.all(find::text(asked)).size() == 1; }, "the hive to be chosen");
    };
    app.click(find::key("agri-add"));
    pickTheHive("Which hive? *");
    app.click(find::key("agri-form-next"));
    app.waitUntil([&] { return app.shows(find::key("agri-field-colony_strength")); }, "what was seen");
    tabUntil(app, "agri-chip-colony_strength-Medium", 12);
    ASSERT_TRUE(focusInside(app, "agri-chip-colony_strength-Medium")) << "Tab never reaches the bees' strength";
    app.press(GDK_KEY_Return);
    tabUntil(app, "agri-field-queen_seen", 6);
    ASSERT_TRUE(focusInside(app, "agri-field-queen_seen")) << "Tab never reaches the queen";
    app.press(GDK_KEY_Return);
    tabUntil(app, "agri-chip-honey_stores-Full", 6);
    ASSERT_TRUE(focusInside(app, "agri-chip-honey_stores-Full")) << "Tab never reaches the honey stores";
    app.press(GDK_KEY_Return);
    app.settle();
    app.screenshot("hive_check_seen");
    app.resize(420, 820);
    app.screenshot("hive_check_seen_compact");
    app.resize(1280, 720);
    app.click(find::key("agri-form-next"));
    app.waitUntil([&] { return app.shows(find::key("agri-field-actions_taken")); }, "the problems step");
    typeInto(app, "agri-field-actions_taken", "Added a super");
    app.click(find::key("agri-form-next"));
    app.waitUntil([&] { return app.shows(find::key("agri-form-save")); }, "the check's check step");
    app.screenshot("hive_check_check");

    server.route("POST", checks, [](const httplib::Request&) {
      return std::pair<int, json>{422, {{"inspection_date", json::array({"H-01 was already checked on this day."})}}};
    });
    app.click(find::key("agri-form-save"));
    app.waitUntil([&] { return app.shows(find::key("agri-form-error")); }, "the form to say the server refused the check");
    app.settle(server);
    app.screenshot("hive_check_refused");
    EXPECT_TRUE(app.shows(find::textContaining("H-01 was already checked on this day."))) << "the refusal is not said in the server's words";
    app.click(find::key("agri-form-back"));
    app.waitUntil([&] { return app.shows(find::key("agri-field-actions_taken")); }, "the problems step again");
    EXPECT_EQ(keyedFieldText(app, "agri-field-actions_taken"), "Added a super") << "what was done was lost";
    app.click(find::key("agri-form-back"));
    app.waitUntil([&] { return app.shows(find::key("agri-field-colony_strength")); }, "what was seen again");
    app.settle();
    app.screenshot("hive_check_kept");
    app.click(find::key("agri-form-next"));
    app.click(find::key("agri-form-next"));
    app.waitUntil([&] { return app.shows(find::key("agri-form-save")); }, "the check's check step again");

    // Pressed twice while the first press's answer is on its way.
    auto answering = std::make_shared<testsupport::HeldAnswers>();
    answering->hold(true);
    server.route("POST", checks, [held, answering](const httplib::Request& req) {
      answering->waitWhileHeld();
      held.checks->take(req);
      return std::pair<int, json>{201, {{"id", 81}, {"hive", 8}, {"hive_code", "H-01"}, {"inspection_date", "2027-01-04"}}};
    });
    const std::size_t refused = server.requestsTo("POST", checks).size();
    app.click(find::key("agri-form-save"));
    app.waitUntil([&] { return server.requestsTo("POST", checks).size() > refused; }, "the check to be sent");
    app.click(find::key("agri-form-save"));
    app.settle();
    app.screenshot("hive_check_saving");
    answering->hold(false);
    app.waitUntil([&] { return app.shows("Check saved.") && !app.shows(find::key("agri-form-sheet")); }, "the check to be saved");
    app.waitUntil([&] { return app.all(find::text("Medium")).size() == 1; }, "the checks to show it once");
    app.settle(server);
    app.screenshot("hive_check_recorded");
    EXPECT_EQ(held.checks->count(), 1u) << "the server recorded the check more than once";
    const auto sentChecks = server.requestsTo("POST", checks);
    ASSERT_GE(sentChecks.size(), 2u);
    for (std::size_t at = 1; at < sentChecks.size(); ++at) {
      EXPECT_EQ(sentChecks[at].header("X-Idempotency-Key"), sentChecks[1].header("X-Idempotency-Key"))
          << "the second press went under a new key";
    }
    const json check = json::parse(sentChecks.back().body, nullptr, false);
    EXPECT_EQ(check.value("hive", 0), 8) << check.dump();
    EXPECT_EQ(check.value("colony_strength", std::string()), "Medium") << check.dump();
    EXPECT_EQ(check.value("queen_seen", false), true) << check.dump();
    EXPECT_EQ(check.value("honey_stores", std::string()), "Full") << check.dump();
    EXPECT_EQ(check.value("actions_taken", std::string()), "Added a super") << check.dump();

    // The honey: 12,5 kg, its answer lost.
    toTab("Honey");
    app.settle(server);
    app.click(find::key("agri-add"));
    pickTheHive("From which hive? *");
    typeInto(app, "agri-field-quantity", "12,5");
    app.screenshot("honey_form");
    server.route("POST", harvests, [held](const httplib::Request& req) {
      held.harvests->take(req);
      return std::pair<int, json>{201, {{"id", 71}, {"hive", 8}, {"quantity", "12.500"}, {"unit", "kg"}}};
    });
    server.loseAnswers("POST", harvests, [held](const httplib::Request& req) { held.harvests->take(req); });
    app.click(find::key("agri-form-save"));
    app.waitUntil([&] { return app.shows("Saved on this device. It reaches the server when you are back online."); },
                  "the form to say the honey waits on the device");
    EXPECT_FALSE(app.shows(find::key("agri-form-sheet"))) << "the form still offers the save again";
    app.screenshot("honey_answer_lost");
    server.keepAnswers("POST", harvests);
    app.waitUntil([&] { return server.requestsTo("POST", harvests).size() >= 2 && app.shows("Synced"); }, "the honey to be sent again",
                  60s);
    app.waitUntil([&] { return app.all(find::text("12,5 kg")).size() == 1 && !app.shows("Not synced"); }, "the harvests to show it once");
    app.settle(server);
    app.screenshot("honey_recorded_once");
    EXPECT_EQ(held.harvests->count(), 1u) << "the server recorded the honey more than once";
    const auto sentHoney = server.requestsTo("POST", harvests);
    for (const auto& request : sentHoney) {
      EXPECT_EQ(request.header("X-Idempotency-Key"), sentHoney.front().header("X-Idempotency-Key")) << "the honey went again under a new key";
    }
    const json honey = json::parse(sentHoney.front().body, nullptr, false);
    EXPECT_EQ(honey.value("hive", 0), 8) << honey.dump();
    EXPECT_EQ(honey.value("quantity", std::string()), "12.5") << honey.dump();
    EXPECT_EQ(honey.value("unit", std::string()), "kg") << honey.dump();
    appRouterOf(app).go("/warehouse/stock-levels");
    app.waitUntil([&] { return stockShows("12,5"); }, "the stock list to show the honey added");
    app.screenshot("honey_in_stock");

    // Removed: Escape keeps it; confirmed by keyboard while the answer is lost, it leaves the list at once.
    toTab("Honey");
    app.waitUntil([&] { return app.shows("12,5 kg"); }, "the harvest listed");
    app.settle(server);
    const auto askToRemove = [&] {
      app.click(find::key("agri-row-menu"));
      app.waitUntil([&] { return app.shows("Remove"); }, "the row menu");
      app.click(find::text("Remove"));
      app.waitUntil([&] { return app.shows(find::key("agri-remove-confirm")); }, "the question before removing");
    };
    askToRemove();
    app.screenshot("honey_remove_asked");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("agri-remove-confirm")); }, "Escape to close the question");
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("DELETE", harvests + "71/").empty()) << "Escape removed the harvest";
    EXPECT_TRUE(app.shows("12,5 kg"));
    askToRemove();
    server.loseAnswers("DELETE", harvests + "71/", [held](const httplib::Request&) { held.removals->fetch_add(1); });
    tabUntil(app, "agri-remove-confirm", 4);
    ASSERT_TRUE(focusInside(app, "agri-remove-confirm")) << "Tab never reaches Remove";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return !app.shows(find::key("agri-remove-confirm")) && !app.shows("12,5 kg"); },
                  "the harvest to leave the list");
    app.screenshot("honey_removal_answer_lost");
    server.keepAnswers("DELETE", harvests + "71/");
    app.waitUntil([&] { return server.requestsTo("DELETE", harvests + "71/").size() >= 2 && app.shows("Synced"); },
                  "the removal to be sent again", 60s);
    app.settle(server);
    app.screenshot("honey_removed");
    EXPECT_FALSE(app.shows("12,5 kg")) << "the removed harvest came back";
    EXPECT_EQ(server.requestsTo("DELETE", harvests + "71/").size(), 2u) << "the removal was sent more than once again";
    appRouterOf(app).go("/warehouse/stock-levels");
    app.waitUntil([&] { return stockShows("0"); }, "the stock list to show the honey taken out again");
    app.screenshot("honey_stock_after_removal");
  });
}

// A fish farm's "Pond 1" and what the store holds: fish feed, 50 kg until the server has recorded the
// 12,5 kg fed, and tilapia, none until it has recorded the 20,5 kg harvested; the pond records and the
// harvests it holds.
void serveAPond(AccountServer& server, std::shared_ptr<KeyedRecords> feeds, std::shared_ptr<KeyedRecords> harvests) {
  serveACommaFarm(server, "agribusiness_aquaculture", "Fish farming");
  server.answer("/api/verticals/agribusiness/farms/",
                {{"count", 1}, {"next", nullptr}, {"results", json::array({{{"id", 1}, {"name", "Hill farm"}, {"is_active", true}}})}});
  server.answer("/api/verticals/agribusiness/aquaculture-ponds/",
                {{"count", 1}, {"next", nullptr},
                 {"results", json::array({{{"id", 3}, {"name", "Pond 1"}, {"species", "Tilapia"}, {"fish_now", 500}, {"farm", 1},
                                           {"farm_name", "Hill farm"}, {"status", "active"}}})}});
  server.answer("/api/verticals/agribusiness/fish-stocking-records/", {{"count", 0}, {"next", nullptr}, {"results", json::array()}});
  serveTheStore(server, {{46, 546, "Fish feed", 0, [feeds] { return feeds->count() > 0 ? 37.5 : 50.0; }},
                         {47, 547, "Tilapia", 2500, [harvests] { return harvests->count() > 0 ? 20.5 : 0.0; }}});
  server.route("GET", "/api/verticals/agribusiness/fish-pond-records/", [feeds](const httplib::Request&) {
    json rows = json::array();
    if (feeds->count() > 0) {
      rows.push_back({{"id", 91}, {"pond", 3}, {"pond_name", "Pond 1"}, {"record_type", "feed"}, {"record_type_display", "Feed"},
                      {"quantity", "12.500"}, {"unit", "kg"}, {"record_date", "2027-01-04"}, {"cost", "1250.50"}});
    }
    return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
  });
  server.route("GET", "/api/verticals/agribusiness/fish-harvests/", [harvests](const httplib::Request&) {
    json rows = json::array();
    if (harvests->count() > 0) {
      rows.push_back({{"id", 95}, {"pond", 3}, {"pond_name", "Pond 1"}, {"quantity", "20.500"}, {"unit", "kg"}, {"fish_count", 40},
                      {"harvest_date", "2027-01-04"}});
    }
    return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
  });
}

// A fish farmer feeds Pond 1 12,5 kg of feed from the store, costed at 1 250,5, in a business that writes
// decimals with a comma: the server refuses it first in its own words and every step keeps its entries;
// then it records the feed but answers with something that is not the record: read again, the feed is said
// saved and listed once. The 20,5 kg of 40 fish harvested while the server is out of reach wait on the
// device, and once it is back they go once, under the key they waited with. The stock list opened before
// shows the feed taken and the fish added.
TEST_F(AppWindowTest, APondsFeedAndFishHarvestAreRecordedOnceAndMoveTheStockList) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), {"view_aquaculturepond", "view_fishstockingrecord", "view_fishpondrecord", "add_fishpondrecord",
                               "view_fishharvest", "add_fishharvest", "manage_stock", "view_inventory", "warehouse.view_stockitem"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto feeds = std::make_shared<KeyedRecords>();
    auto harvests = std::make_shared<KeyedRecords>();
    serveAPond(server, feeds, harvests);
    const std::string records = "/api/verticals/agribusiness/fish-pond-records/";
    const std::string takes = "/api/verticals/agribusiness/fish-harvests/";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    const auto stockShows = [&app](const char* line, const char* onHand) {
      return app.shows(find::text(onHand).inside(find::key(std::string("stock-line-") + line)));
    };
    appRouterOf(app).go("/warehouse/stock-levels");
    app.waitUntil([&] { return stockShows("546", "50") && stockShows("547", "0"); }, "the stock list before the pond's records");
    const auto toTab = [&](const char* tab) {
      appRouterOf(app).go(std::string("/verticals/agribusiness/aquaculture?tab=") + tab);
      app.waitUntil([&] { return app.shows(find::key("agri-add")); }, std::string("the fish farming tab ") + tab);
    };
    toTab("Feed%20and%20checks");
    app.settle(server);
    darkAndCompact(app, "pond_records");

    const auto pickThePond = [&] {
      app.waitUntil([&] { return app.shows(find::key("agri-form-sheet")) && app.shows(find::text("Choose")); }, "the form and its ponds");
      app.click(find::text("Choose").first());
      app.waitUntil([&] { return app.all(find::text("Pond 1")).size() > 0 && app.all(find::text("Which pond? *")).size() > 1; },
                    "the pond picker");
      app.click(find::text("Pond 1").last());
      app.waitUntil([&] { return app.all(find::text("Which pond? *")).size() == 1; }, "the pond to be chosen");
    };
    app.click(find::key("agri-add"));
    pickThePond();
    app.click(find::key("agri-form-next"));
    app.waitUntil([&] { return app.shows(find::key("agri-field-quantity")); }, "the feed's amount step");
    feedFromTheStoreRefusedAndKept(app, server,
                                   {.creates = records, .feed = "Fish feed", .product = 46, .stage = "pond_feed",
                                    .refusal = {{"product_id", json::array({"Only 10 kg of Fish feed is in the store."})}},
                                    .said = "Only 10 kg of Fish feed is in the store."});
    // Recorded, and answered with something that is not the record.
    server.route("POST", records, [feeds](const httplib::Request& req) {
      feeds->take(req);
      return std::pair<int, json>{200, {{"status", "ok"}}};
    });
    app.click(find::key("agri-form-save"));
    app.waitUntil([&] { return !app.shows(find::key("agri-form-sheet")) && app.all(find::text("12,5 kg")).size() == 1 && app.shows("Saved."); },
                  "the feed to be said saved and listed once");
    EXPECT_FALSE(app.shows(find::key("agri-form-error")));
    app.settle(server);
    app.screenshot("pond_feed_recorded");
    EXPECT_EQ(feeds->count(), 1u);
    const auto fed = server.requestsTo("POST", records);
    ASSERT_EQ(fed.size(), 2u);
    const json feedBody = json::parse(fed.back().body, nullptr, false);
    EXPECT_EQ(feedBody.value("pond", 0), 3) << feedBody.dump();
    EXPECT_EQ(feedBody.value("record_type", std::string()), "feed") << feedBody.dump();
    EXPECT_EQ(feedBody.value("quantity", std::string()), "12.5") << feedBody.dump();
    EXPECT_EQ(feedBody.value("product_id", 0), 46) << feedBody.dump();
    EXPECT_EQ(feedBody.value("cost", std::string()), "1250.5") << feedBody.dump();
    EXPECT_EQ(feedBody.value("unit", std::string()), "kg") << feedBody.dump();

    // The harvest, saved while the server is out of reach.
    toTab("Harvests");
    app.settle(server);
    app.click(find::key("agri-add"));
    pickThePond();
    typeInto(app, "agri-field-quantity", "20,5");
    typeInto(app, "agri-field-fish_count", "40");
    app.screenshot("fish_harvest");
    server.route("POST", takes, [harvests](const httplib::Request& req) {
      harvests->take(req);
      return std::pair<int, json>{201, {{"id", 95}, {"pond", 3}, {"quantity", "20.500"}, {"unit", "kg"}, {"fish_count", 40}}};
    });
    server.setReachable(false);
    app.click(find::key("agri-form-save"));
    app.waitUntil([&] { return app.shows("Saved on this device. It reaches the server when you are back online."); },
                  "the form to say the harvest waits on the device");
    EXPECT_FALSE(app.shows(find::key("agri-form-sheet"))) << "the form still offers the save again";
    app.waitUntil([&] { return app.shows(find::key("agri-waiting")); }, "the harvest's row to say it waits");
    app.settle();
    app.screenshot("fish_harvest_waiting");
    // The unit of a harvest is the server's: the waiting row shows the weight alone.
    EXPECT_EQ(app.all(find::text("20,5")).size(), 1u) << "the waiting harvest is not listed once";
    EXPECT_TRUE(server.requestsTo("POST", takes).empty());
    server.setReachable(true);
    syncNow(app, "1 pending", [&] { return harvests->count() > 0; });
    app.waitUntil([&] { return app.all(find::text("20,5 kg")).size() == 1 && !app.shows(find::key("agri-waiting")); },
                  "the harvests to show it once");
    app.settle(server);
    app.screenshot("fish_harvest_recorded");
    EXPECT_EQ(harvests->count(), 1u);
    const auto taken = server.requestsTo("POST", takes);
    ASSERT_EQ(taken.size(), 1u) << "the waiting harvest was sent more than once";
    EXPECT_FALSE(taken.front().header("X-Idempotency-Key").empty());
    const json harvest = json::parse(taken.front().body, nullptr, false);
    EXPECT_EQ(harvest.value("pond", 0), 3) << harvest.dump();
    EXPECT_EQ(harvest.value("quantity", std::string()), "20.5") << harvest.dump();
    EXPECT_EQ(harvest.value("fish_count", 0), 40) << harvest.dump();

    appRouterOf(app).go("/warehouse/stock-levels");
    app.waitUntil([&] { return stockShows("546", "37,5") && stockShows("547", "20,5"); },
                  "the stock list to show the feed taken and the fish added");
    app.screenshot("pond_stock_after");
  });
}

// A cattle herd, "Top kraal", of 20 on Hill farm: 3 fewer once the server has recorded their sale, and on
// River farm once it has recorded the move; its treatments and daily records as the server holds them.
struct KraalServer {
  std::shared_ptr<KeyedRecords> treatments = std::make_shared<KeyedRecords>();
  std::shared_ptr<KeyedRecords> sales = std::make_shared<KeyedRecords>();
  std::shared_ptr<KeyedRecords> moves = std::make_shared<KeyedRecords>();
};

void serveAKraal(AccountServer& server, const KraalServer& held) {
  serveACommaFarm(server, "agribusiness_livestock", "Livestock");
  server.answer("/api/verticals/agribusiness/farms/",
                {{"count", 2}, {"next", nullptr},
                 {"results", json::array({{{"id", 1}, {"name", "Hill farm"}, {"is_active", true}},
                                          {{"id", 2}, {"name", "River farm"}, {"is_active", true}}})}});
  server.route("GET", "/api/verticals/agribusiness/livestock-herds/", [held](const httplib::Request&) {
    const bool moved = held.moves->count() > 0;
    const json herd{{"id", 12}, {"name", "Top kraal"}, {"species", "cattle"}, {"species_display", "Cattle"}, {"breed", "Nguni"},
                    {"quantity", held.sales->count() > 0 ? 17 : 20}, {"farm", moved ? 2 : 1},
                    {"farm_name", moved ? "River farm" : "Hill farm"}, {"status", "active"}};
    return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({herd})}}};
  });
  server.route("PATCH", "/api/verticals/agribusiness/livestock-herds/12/", [held](const httplib::Request& req) {
    held.moves->take(req);
    return std::pair<int, json>{200, {{"id", 12}, {"name", "Top kraal"}, {"farm", 2}, {"farm_name", "River farm"}}};
  });
  server.route("GET", "/api/verticals/agribusiness/livestock-health-records/", [held](const httplib::Request& req) {
    const bool health = req.get_param_value("record_types").find("treatment") != std::string::npos;
    json rows = json::array();
    if (health && held.treatments->count() > 0) {
      rows.push_back({{"id", 64}, {"herd", 12}, {"herd_name", "Top kraal"}, {"record_type", "treatment"},
                      {"record_type_display", "Treatment"}, {"description", "Tick dip"}, {"record_date", "2027-01-04"},
                      {"cost", "1250.50"}});
    }
    if (!health && held.sales->count() > 0) {
      rows.push_back({{"id", 65}, {"herd", 12}, {"herd_name", "Top kraal"}, {"record_type", "sold"}, {"record_type_display", "Sold"},
                      {"quantity", "3"}, {"unit", ""}, {"record_date", "2027-01-04"}});
    }
    return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
  });
}

// A herdsman writes down a tick dip for Top kraal, its kind chosen by keyboard and its cost typed as
// "1 250,5": the server records it but answers with a server error, the form says it may have been
// recorded, and saved again under the same key the server holds it once. Three head sold go out of the herd
// while the answer is lost: they wait on the device, go again under their key, and the herd then counts
// 17. Moved to River farm, its answer lost too, the herd's change waits on the device, goes again under its
// key once sent from the sync sheet, and the herd as read again is on River farm.
TEST_F(AppWindowTest, AHerdsTreatmentSaleAndMoveAreEachRecordedOnce) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), kFarmRights.begin(), kFarmRights.end());
  rights.insert(rights.end(), {"view_livestockherd", "change_livestockherd", "view_livestockhealthrecord", "add_livestockhealthrecord"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    const KraalServer held;
    serveAKraal(server, held);
    const std::string records = "/api/verticals/agribusiness/livestock-health-records/";
    const std::string herd = "/api/verticals/agribusiness/livestock-herds/12/";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    const auto toTab = [&](const char* tab) {
      appRouterOf(app).go(std::string("/verticals/agribusiness/livestock?tab=") + tab);
      app.waitUntil([&] { return app.shows(find::key("agri-add")); }, std::string("the livestock tab ") + tab);
    };
    const auto pickTheHerd = [&] {
      app.waitUntil([&] { return app.shows(find::key("agri-form-sheet")) && app.shows(find::text("Choose")); }, "the form and its herds");
      app.click(find::text("Choose").first());
      app.waitUntil([&] { return app.all(find::text("Top kraal (20)")).size() > 0; }, "the herd picker");
      app.click(find::text("Top kraal (20)").last());
      app.waitUntil([&] { return app.all(find::text("Which herd? *")).size() == 1; }, "the herd to be chosen");
    };
    toTab("Health");
    app.settle(server);
    darkAndCompact(app, "herd_health");

    app.click(find::key("agri-add"));
    pickTheHerd();
    tabUntil(app, "agri-chip-record_type-treatment", 12);
    ASSERT_TRUE(focusInside(app, "agri-chip-record_type-treatment")) << "Tab never reaches the treatment";
    app.press(GDK_KEY_Return);
    typeInto(app, "agri-field-description", "Tick dip");
    app.click(find::key("agri-form-next"));
    app.waitUntil([&] { return app.shows(find::key("agri-field-cost")); }, "the cost step");
    typeInto(app, "agri-field-cost", "1 250,5");
    app.click(find::key("agri-form-next"));
    app.waitUntil([&] { return app.shows(find::key("agri-form-save")); }, "the treatment's check step");
    app.screenshot("treatment_check");
    app.resize(420, 820);
    app.screenshot("treatment_check_compact");
    app.resize(1280, 720);
    EXPECT_TRUE(app.shows(find::text("Treatment"))) << "the check step does not say the kind chosen by keyboard";

    server.route("POST", records, [held](const httplib::Request& req) {
      const json body = json::parse(req.body, nullptr, false);
      if (body.value("record_type", std::string()) != "treatment") {
        held.sales->take(req);
        return std::pair<int, json>{201, {{"id", 65}, {"herd", 12}, {"record_type", "sold"}}};
      }
      if (held.treatments->count() == 0) {
        held.treatments->take(req);
        return std::pair<int, json>{500, {{"detail", "Internal server error"}}};
      }
      held.treatments->take(req);
      return std::pair<int, json>{201, {{"id", 64}, {"herd", 12}, {"record_type", "treatment"}, {"description", "Tick dip"}}};
    });
    app.click(find::key("agri-form-save"));
    app.waitUntil([&] { return app.shows(find::key("agri-form-error")); }, "the form to say the save failed");
    app.settle(server);
    app.screenshot("treatment_server_error");
    EXPECT_TRUE(app.shows(find::textContaining("may have been recorded"))) << "a 500 is said as if nothing was recorded";
    app.click(find::key("agri-form-save"));
    app.waitUntil([&] { return !app.shows(find::key("agri-form-sheet")) && app.shows("Saved."); }, "the treatment to be saved");
    app.waitUntil([&] { return app.all(find::text("Tick dip")).size() == 1; }, "the treatments to show it once");
    app.settle(server);
    app.screenshot("treatment_recorded_once");
    EXPECT_EQ(held.treatments->count(), 1u) << "the server recorded the treatment more than once";
    const auto dipped = server.requestsTo("POST", records);
    ASSERT_EQ(dipped.size(), 2u);
    EXPECT_EQ(dipped[1].header("X-Idempotency-Key"), dipped[0].header("X-Idempotency-Key")) << "the treatment went again under a new key";
    const json dip = json::parse(dipped[0].body, nullptr, false);
    EXPECT_EQ(dip.value("herd", 0), 12) << dip.dump();
    EXPECT_EQ(dip.value("record_type", std::string()), "treatment") << dip.dump();
    EXPECT_EQ(dip.value("description", std::string()), "Tick dip") << dip.dump();
    EXPECT_EQ(dip.value("cost", std::string()), "1250.5") << dip.dump();

    // Three head sold, the answer lost.
    toTab("Daily%20records");
    app.settle(server);
    app.click(find::key("agri-add"));
    pickTheHerd();
    app.click(find::key("agri-chip-record_type-sold"));
    app.click(find::key("agri-form-next"));
    app.waitUntil([&] { return app.shows(find::key("agri-field-quantity")); }, "how many were sold");
    typeInto(app, "agri-field-quantity", "3");
    app.click(find::key("agri-form-next"));
    app.waitUntil([&] { return app.shows(find::key("agri-form-save")); }, "the sale's check step");
    server.loseAnswers("POST", records, [held](const httplib::Request& req) { held.sales->take(req); });
    app.click(find::key("agri-form-save"));
    app.waitUntil([&] { return app.shows("Saved on this device. It reaches the server when you are back online."); },
                  "the form to say the sale waits on the device");
    server.keepAnswers("POST", records);
    app.waitUntil([&] { return server.requestsTo("POST", records).size() >= 4 && app.shows("Synced"); }, "the sale to be sent again", 60s);
    app.settle(server);
    app.screenshot("sale_recorded");
    EXPECT_EQ(held.sales->count(), 1u) << "the server recorded the sale more than once";
    const auto sold = server.requestsTo("POST", records);
    for (std::size_t at = 3; at < sold.size(); ++at) {
      EXPECT_EQ(sold[at].header("X-Idempotency-Key"), sold[2].header("X-Idempotency-Key")) << "the sale went again under a new key";
    }
    const json sale = json::parse(sold[2].body, nullptr, false);
    EXPECT_EQ(sale.value("record_type", std::string()), "sold") << sale.dump();
    EXPECT_EQ(sale.value("herd", 0), 12) << sale.dump();
    EXPECT_EQ(sale.value("quantity", std::string()), "3.0") << sale.dump();
    EXPECT_EQ(sale.value("unit", std::string("none")), "") << sale.dump();

    // The herd counts 17; moved to River farm while the answer is lost.
    toTab("Herds");
    app.waitUntil([&] { return app.shows(find::text("17")); }, "the herd to count 17");
    app.settle(server);
    app.click(find::key("agri-row-menu"));
    app.waitUntil([&] { return app.shows("Edit"); }, "the herd's menu");
    app.click(find::text("Edit"));
    app.waitUntil([&] { return app.shows(find::key("agri-form-sheet")) && app.shows("Edit herd"); }, "the herd's form");
    app.click(find::key("agri-form-next"));
    app.waitUntil([&] { return app.shows(find::key("agri-field-farm-1-2")); }, "where the herd is");
    app.click(find::key("agri-field-farm-1-2").first());
    app.waitUntil([&] { return app.shows("River farm"); }, "the farm picker");
    app.click(find::text("River farm").last());
    app.waitUntil([&] { return app.shows(find::key("agri-field-farm-2-2")); }, "the new farm to be chosen");
    app.screenshot("herd_moved");
    app.click(find::key("agri-form-next"));
    app.waitUntil([&] { return app.shows(find::key("agri-form-save")); }, "the herd's check step");
    server.loseAnswers("PATCH", herd, [held](const httplib::Request& req) { held.moves->take(req); });
    app.click(find::key("agri-form-save"));
    app.waitUntil([&] { return app.shows("Saved on this device. It reaches the server when you are back online."); },
                  "the form to say the move waits on the device");
    app.screenshot("herd_move_lost");
    server.keepAnswers("PATCH", herd);
    // The change waits as "1 pending" until a push pass sends it; "Sync now" sends it at once.
    syncNow(app, "1 pending", [&] { return server.requestsTo("PATCH", herd).size() >= 2; });
    app.settle(server);
    // The herd as the list read it again: on River farm.
    app.click(find::key("agri-row-menu"));
    app.waitUntil([&] { return app.shows("Edit"); }, "the herd's menu");
    app.click(find::text("Edit"));
    app.waitUntil([&] { return app.shows(find::key("agri-form-sheet")) && app.shows("Edit herd"); }, "the herd's form");
    app.click(find::key("agri-form-next"));
    app.waitUntil([&] { return app.shows(find::key("agri-field-farm-2-2")); }, "the herd to be on River farm");
    app.screenshot("herd_on_river_farm");
    app.press(GDK_KEY_Escape);
    app.waitUntil([&] { return !app.shows(find::key("agri-form-sheet")); }, "Escape to leave the herd's form");
    app.settle(server);
    EXPECT_EQ(held.moves->count(), 1u);
    const auto moved = server.requestsTo("PATCH", herd);
    for (const auto& request : moved) {
      EXPECT_EQ(request.header("X-Idempotency-Key"), moved.front().header("X-Idempotency-Key")) << "the move went again under a new key";
    }
    const json move = json::parse(moved.front().body, nullptr, false);
    EXPECT_EQ(move.value("farm", 0), 2) << move.dump();
    EXPECT_FALSE(move.contains("species") && move["species"].is_null()) << move.dump();
  });
}

// A dairy's "Milking herd" of 12 cows on Hill farm, the milk the server has recorded, and the farm's
// figures as the server works them out, in a business that writes decimals with a comma.
void serveADairy(AccountServer& server, std::shared_ptr<KeyedRecords> milk) {
  serveACommaFarm(server, "agribusiness_dairy", "Dairy");
  server.answer("/api/verticals/agribusiness/farms/",
                {{"count", 1}, {"next", nullptr}, {"results", json::array({{{"id", 1}, {"name", "Hill farm"}, {"is_active", true}}})}});
  server.answer("/api/verticals/agribusiness/livestock-herds/",
                {{"count", 1}, {"next", nullptr},
                 {"results", json::array({{{"id", 14}, {"name", "Milking herd"}, {"species", "cattle"}, {"quantity", 12}, {"farm", 1},
                                           {"farm_name", "Hill farm"}, {"status", "active"}}})}});
  server.route("GET", "/api/verticals/agribusiness/livestock-health-records/", [milk](const httplib::Request&) {
    json rows = json::array();
    if (milk->count() > 0) {
      rows.push_back({{"id", 66}, {"herd", 14}, {"herd_name", "Milking herd"}, {"record_type", "production"},
                      {"record_type_display", "Milk collected"}, {"description", "Milk"}, {"quantity", "1234.500"},
                      {"unit", "litres"}, {"record_date", "2027-01-04"}});
    }
    return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
  });
  server.answer("/api/verticals/agribusiness/dashboard/",
                {{"dairy_animal_count", 12}, {"dairy_herd_count", 1}, {"milk_this_week", "1234.5"}, {"unpaid_labour_total", "1250.50"}});
  server.answer("/api/verticals/agribusiness/analysis/overview/",
                {{"kpis", json::array({{{"label", "Money in"}, {"value", "12345.5"}, {"format", "money"}}})}});
  server.answer("/api/verticals/agribusiness/farms/profit-loss/",
                {{"totals", {{"revenue", "12345.50"}, {"costs", "1250.50"}, {"profit", "11095.00"}}},
                 {"farms", json::array({{{"farm", 1}, {"name", "Hill farm"}, {"revenue", "12345.50"}, {"costs", "1250.50"},
                                         {"profit", "11095.00"}, {"margin_pct", "89.9"}}})}});
}

// A dairy farmer writes down the morning's 1 234,5 litres of milk by keyboard: Enter on the amount goes on
// to the check step, and Tab and Enter there save it. The save is slow: Escape and the close button while
// it is on its way leave the form as it is, and once answered it is said saved and the server holds one
// record. The farm's figures then read in the business's form; a dashboard and a profit and loss answered
// with something that is no figures say they could not be read, never zeros.
TEST_F(AppWindowTest, AHerdsMilkSavedSlowlyIsRecordedOnceAndTheFarmsFiguresReadInTheBusinesssForm) {
  std::vector<std::string> rights = AccountServer::kRights;
  rights.insert(rights.end(), kFarmRights.begin(), kFarmRights.end());
  rights.insert(rights.end(), {"view_livestockherd", "view_livestockhealthrecord", "add_livestockhealthrecord"});
  run(testsupport::storedBusinessSession(rights), [](AppWindow& app, AccountServer& server) {
    auto milk = std::make_shared<KeyedRecords>();
    serveADairy(server, milk);
    const std::string creates = "/api/verticals/agribusiness/livestock-health-records/";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/verticals/agribusiness/dairy?tab=Milk%20and%20daily");
    app.waitUntil([&] { return app.shows(find::key("agri-add")); }, "the dairy's daily records");
    app.settle(server);

    app.click(find::key("agri-add"));
    app.waitUntil([&] { return app.shows(find::key("agri-form-sheet")) && app.shows(find::text("Choose")); }, "the daily form");
    app.click(find::text("Choose").first());
    app.waitUntil([&] { return app.all(find::text("Milking herd (12)")).size() > 0; }, "the herd picker");
    app.click(find::text("Milking herd (12)").last());
    app.waitUntil([&] { return app.all(find::text("Which dairy herd? *")).size() == 1; }, "the herd to be chosen");
    app.click(find::key("agri-form-next"));
    app.waitUntil([&] { return app.shows(find::key("agri-field-quantity")); }, "the amount step");
    typeInto(app, "agri-field-quantity", "1 234,5");
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::key("agri-form-save")); }, "Enter on the amount to go on to the check step");
    EXPECT_TRUE(app.shows(find::text("1 234,5").inside(find::key("agri-form-sheet")))) << "the check step does not say the milk typed";
    app.screenshot("milk_check_" + app.appearance(true));
    app.resize(420, 820);
    app.screenshot("milk_check_compact_dark");
    app.appearance(false);
    app.resize(1280, 720);
    app.settle();

    auto answering = std::make_shared<testsupport::HeldAnswers>();
    const testsupport::ReleasedAtTheEnd released{*answering};
    answering->hold(true);
    server.route("POST", creates, [milk, answering](const httplib::Request& req) {
      answering->waitWhileHeld();
      milk->take(req);
      return std::pair<int, json>{201, {{"id", 66}, {"herd", 14}, {"record_type", "production"}, {"description", "Milk"}}};
    });
    tabUntil(app, "agri-form-save", 12);
    ASSERT_TRUE(focusInside(app, "agri-form-save")) << "Tab never reaches Save";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return server.requestsTo("POST", creates).size() == 1; }, "the milk to be sent");
    app.press(GDK_KEY_Escape);
    app.click(find::key("agri-form-close"));
    app.settle();
    app.screenshot("milk_saving");
    EXPECT_TRUE(app.shows(find::key("agri-form-sheet"))) << "the form went while its save was on its way";
    answering->hold(false);
    app.waitUntil([&] { return !app.shows(find::key("agri-form-sheet")) && app.shows("Saved."); }, "the milk to be said saved");
    app.waitUntil([&] { return app.all(find::text("1 234,5 litres")).size() == 1; }, "the records to show the milk once");
    app.settle(server);
    app.screenshot("milk_recorded");
    EXPECT_EQ(milk->count(), 1u);
    const auto sent = server.requestsTo("POST", creates);
    ASSERT_EQ(sent.size(), 1u) << "the milk was sent more than once";
    const json body = json::parse(sent.front().body, nullptr, false);
    EXPECT_EQ(body.value("herd", 0), 14) << body.dump();
    EXPECT_EQ(body.value("record_type", std::string()), "production") << body.dump();
    EXPECT_EQ(body.value("description", std::string()), "Milk") << body.dump();
    EXPECT_EQ(body.value("quantity", std::string()), "1234.5") << body.dump();
    EXPECT_EQ(body.value("unit", std::string()), "litres") << body.dump();

    // The farm today, in the business's form.
    appRouterOf(app).go("/verticals/agribusiness/dashboard");
    app.waitUntil([&] { return app.shows(find::key("agri-dashboard-title")) && app.shows(find::key("agri-analysis")); }, "the farm today");
    app.settle(server);
    EXPECT_TRUE(app.shows(find::text("1 234,5"))) << "the milk this week is not in the business's form";
    EXPECT_TRUE(app.shows(find::textContaining("1 250,50"))) << "what is owed to workers is not in the business's form";
    EXPECT_TRUE(app.shows(find::textContaining("12 345,50"))) << "the money in is not in the business's form";
    darkAndCompact(app, "farm_today");
    appRouterOf(app).go("/verticals/agribusiness/reports");
    app.waitUntil([&] { return app.shows(find::key("pnl-report")); }, "the farms' profit and loss");
    app.settle(server);
    EXPECT_TRUE(app.shows(find::textContaining("11 095,00"))) << "the profit is not in the business's form";
    EXPECT_TRUE(app.shows(find::textContaining("89,9%"))) << "the margin is not in the business's form";
    darkAndCompact(app, "farms_profit_loss");

    // Answered with something that is no figures: said as such, never as zeros.
    server.answer("/api/verticals/agribusiness/dashboard/", json::array({{{"milk_this_week", "1234.5"}}}));
    server.answer("/api/verticals/agribusiness/farms/profit-loss/", json("ok"));
    app.click(find::key("pnl-refresh").first());  // the refresh button passes its key to its inner button
    app.waitUntil([&] { return app.shows(find::key("pnl-failed")); }, "the profit and loss to say it could not be read");
    EXPECT_FALSE(app.shows(find::key("pnl-report")));
    EXPECT_TRUE(app.shows(find::textContaining("Could not load the profit and loss."))) << "the failure is not said";
    app.screenshot("farms_profit_loss_unreadable");
    appRouterOf(app).go("/verticals/agribusiness/dashboard");
    app.waitUntil([&] { return app.shows(find::key("agri-dashboard-failed")); }, "the dashboard to say it could not be read");
    EXPECT_FALSE(app.shows(find::key("agri-dashboard-title")));
    EXPECT_TRUE(app.shows(find::textContaining("Could not load the farm dashboard."))) << "the failure is not said";
    app.settle(server);
    app.screenshot("farm_today_unreadable");
  });
}

// The day's feed half written down in one business, the keeper goes for the account menu to switch to
// another: the press leaves the form, which does not follow into the other business, and nothing of it is
// sent there or anywhere.
TEST_F(AppWindowTest, AFarmFormLeftForAnotherBusinessSendsNothing) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_livestockherd", "view_livestockhealthrecord", "add_livestockhealthrecord"});
    serveAFlock(server, std::make_shared<KeyedRecords>(), std::make_shared<KeyedRecords>());
    const std::string creates = "/api/verticals/agribusiness/livestock-health-records/";
    app.focusWindow();
    app.resize(1280, 720);
    signInTo(app, "acme Ltd");
    appRouterOf(app).go("/verticals/agribusiness/poultry?tab=Eggs%20and%20daily");
    app.waitUntil([&] { return app.shows(find::key("agri-add")); }, "the flock's daily records");
    app.settle(server);
    app.click(find::key("agri-add"));
    app.waitUntil([&] { return app.shows(find::key("agri-form-sheet")) && app.shows(find::text("Choose")); }, "the daily form");
    app.click(find::text("Choose").first());
    app.waitUntil([&] { return app.all(find::text("Layers house 1 (200)")).size() > 0; }, "the flock picker");
    app.click(find::text("Layers house 1 (200)").last());
    app.waitUntil([&] { return app.all(find::text("Which flock? *")).size() == 1; }, "the flock to be chosen");
    app.click(find::text("Feed").inside(find::key("agri-form-sheet")));
    app.click(find::key("agri-form-next"));
    app.waitUntil([&] { return app.shows(find::key("agri-field-quantity")); }, "the amount step");
    typeInto(app, "agri-field-quantity", "12,5");
    app.screenshot("flock_form_before_switch");

    // The account menu lies behind the form: the press on it leaves the form, and the menu takes the next.
    app.click(find::tooltip("Account"));
    app.waitUntil([&] { return !app.shows(find::key("agri-form-sheet")); }, "the press beside the form to leave it");
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("POST", creates).empty()) << "leaving the form sent it";
    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 2, "shop Ltd", server.requestsTo("/api/auth/switch-tenant/").size());
    app.settle(server);
    app.screenshot("flock_form_after_switch");
    EXPECT_FALSE(app.shows(find::key("agri-form-sheet"))) << "acme's form is open in shop";
    EXPECT_TRUE(server.requestsTo("POST", creates).empty()) << "the form left in acme was sent";
  });
}

}  // namespace
}  // namespace app_window
