// The registers of a shop in a real window (app_window_fixture.hpp): a register made from the menu by
// keyboard in a business that writes "1 234,50", through a refusal, a lost answer and an answer without the
// register, with one register on the server.

#include "e2e/app_window_fixture.hpp"

namespace {

using namespace app_window;

// The owner opens Registers from the sidebar and makes a register by keyboard, its float typed as the
// business writes it. A 422 in the server's words keeps the sheet with what was typed; the next press is
// taken by the server and its answer lost, and the press after it is answered with a success that holds no
// register: neither is said as created, the sheet keeps the entries, and every press after the refusal goes
// under one key, so the server holds one register. Dark, at 420 wide, the sheet shows whole.
TEST_F(AppWindowTest, ARegisterMadeByKeyboardThroughALostAnswerIsOneRegister) {
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    const std::string registers = "/api/pos-sessions/registers/";
    auto made = std::make_shared<KeyedRecords>();
    auto presses = std::make_shared<std::atomic<int>>(0);
    server.route("POST", registers, [made, presses](const httplib::Request& req) {
      const int press = presses->fetch_add(1);
      if (press == 0) return std::pair<int, json>{422, {{"name", {"A register named Side till already exists."}}}};
      made->take(req);
      if (press == 2) return std::pair<int, json>{201, {{"detail", "Created."}}};
      json body = json::parse(req.body, nullptr, false);
      body["id"] = 5;
      return std::pair<int, json>{201, body};
    });

    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    app.click(find::text("Registers").inside(find::key("workspace-sidebar")).last());
    app.waitUntil([&] { return app.shows(find::key("registers-new")) && app.shows("R2"); }, "the registers from the menu");
    for (int step = 0; step < 40 && !focusInside(app, "registers-new"); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "registers-new")) << "Tab never reached New Register";
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return focusInside(app, "register-name"); }, "the form at its name");
    app.type("Side till", kPersonTyping);
    for (int step = 0; step < 20 && !focusInside(app, "register-float"); ++step) app.press(GDK_KEY_Tab);
    ASSERT_TRUE(focusInside(app, "register-float")) << "Tab never reached the opening float";
    app.press(GDK_KEY_Home);
    for (int step = 0; step < 12; ++step) app.press(GDK_KEY_Delete);
    app.type("1 234,50", kPersonTyping);
    ASSERT_NO_FATAL_FAILURE(tabToAndEnter(app, "register-form-save", 20));
    app.waitUntil([&] { return app.shows(find::textContaining("already exists")); }, "the refusal in the server's words");
    EXPECT_EQ(keyedFieldText(app, "register-name"), "Side till");
    EXPECT_EQ(keyedFieldText(app, "register-float"), "1 234,50");
    // Pressed at the foot of the sheet, the refusal is brought into view, wide and at 420, light and dark.
    ASSERT_NO_FATAL_FAILURE(expectSaidInView(app, "register-form-error", "refused"));

    server.loseAnswers("POST", registers, [made](const httplib::Request& req) { made->take(req); });
    ++*presses;
    app.click(find::key("register-form-save"));
    app.waitUntil([&] { return made->count() == 1; }, "the server to make the register");
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the unknown outcome to be said");
    EXPECT_TRUE(app.shows(find::key("register-form-save"))) << "a register of unknown outcome closed its sheet";

    server.keepAnswers("POST", registers);
    app.click(find::key("register-form-save"));
    app.waitUntil([&] { return server.requestsTo("POST", registers).size() == 3; }, "the press again");
    app.settle(server);
    EXPECT_FALSE(app.shows("Register created successfully")) << "an answer without the register was said as created";
    EXPECT_TRUE(app.shows(find::key("register-form-save"))) << "an answer without the register closed the sheet";
    EXPECT_EQ(keyedFieldText(app, "register-float"), "1 234,50");
    ASSERT_NO_FATAL_FAILURE(expectSaidInView(app, "register-form-error", "without_record"));

    app.click(find::key("register-form-save"));
    app.waitUntil([&] { return app.shows("Register created successfully"); }, "the register to be created");
    app.screenshot("created");
    const auto posts = server.requestsTo("POST", registers);
    ASSERT_EQ(posts.size(), 4u);
    for (std::size_t i = 1; i < posts.size(); ++i) {
      EXPECT_EQ(posts[i].header("X-Idempotency-Key"), posts[1].header("X-Idempotency-Key")) << "press " << i + 1;
      const json sent = json::parse(posts[i].body, nullptr, false);
      EXPECT_EQ(sent.value("name", ""), "Side till");
      EXPECT_EQ(sent.value("opening_float", 0.0), 1234.5) << sent.dump();
    }
    EXPECT_EQ(made->count(), 1u);
  });
}

// A register's page of one business, switched away from and signed out of while it is open: each business
// shows its own register at that address, never the device's copy of the other's.
TEST_F(AppWindowTest, ARegistersPageSwitchedAwayFromOrSignedOutOfShowsNoRegisterOfTheBusinessLeft) {
  run({}, [](AppWindow& app, AccountServer& server) {
    ownBothBusinesses(server);
    const auto registerOf = [](const httplib::Request& request) {
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      return json{{"id", 2}, {"name", acme ? "Acme front till" : "Shop counter till"}, {"code", acme ? "ACME-TILL-2" : "SHOP-TILL-2"},
                  {"is_active", true}, {"opening_float", 1250.5}};
    };
    server.route("GET", "/api/pos-sessions/registers/", [registerOf](const httplib::Request& request) {
      return std::pair<int, json>{200, json::array({registerOf(request)})};
    });
    server.route("GET", "/api/pos-sessions/registers/2/", [registerOf](const httplib::Request& request) {
      return std::pair<int, json>{200, registerOf(request)};
    });
    switchAwayAndSignOut(app, server, "/settings/registers/2", "register_page", "ACME-TILL-2", "SHOP-TILL-2");
  });
}

}  // namespace
