// A farm's fields in a real window against the loopback server, as a farm manager uses them: the list
// wide, dark and compact; the field form left with Escape (nothing sent) and walked by keyboard to its farm
// picker; a new field whose answer is lost waits on the device and reaches the server under its first key,
// and the list then shows it once. Switched away from and signed out of, the fields of one business never
// show in the other.

#include "app_window_fixture.hpp"

#include <atomic>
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

std::string focusedLabel(AppWindow& app) {
  const ui::FocusNode* node = app.engine().focus().primaryFocus();
  return node ? node->debugLabel() : std::string();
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

}  // namespace
}  // namespace app_window
