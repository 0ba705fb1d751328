// Signing in and out, the stored session, switching business, the workspace shell and the account pages, in a real window (app_window_fixture.hpp).

#include <thread>

#include "e2e/app_window_fixture.hpp"

namespace {

using namespace app_window;

// The splash stays up while the stored session is read and for its minimum time, then the sign-in
// screen shows because nothing is stored.
TEST_F(AppWindowTest, WithoutAStoredSessionTheSplashLeadsToSignIn) {
  run({}, [](AppWindow& app, AccountServer&) {
    ASSERT_TRUE(app.waitFor(kSplash)) << "the splash never showed";
    app.screenshot("splash");
    bool somethingElse = false;
    ASSERT_TRUE(app.spinUntil([&] {
      if (app.shows(kSignIn)) return true;
      somethingElse = somethingElse || !app.shows(kSplash);
      return false;
    })) << "the sign-in screen never showed";
    const auto signInSeen = Clock::now();
    EXPECT_FALSE(somethingElse) << "a screen other than the splash came before sign-in";
    // The minimum time counts from the root view's start, which lies between the view's start and the
    // first frame with the splash (one build and layout apart). How long this process took to notice the
    // splash depends on the machine's load, so the splash's own time on screen is not a measure here.
    EXPECT_GE(signInSeen - app.started(), 2s);
    EXPECT_FALSE(app.shows(kSplash));
    EXPECT_TRUE(app.shows(find::hint("Email")));
    EXPECT_TRUE(app.shows(find::hint("Password")));
    EXPECT_TRUE(app.shows("Sign In"));
    app.screenshot("sign_in");
  });
}

// A user signs in on the sign-in screen, picks one of their two businesses, and works in its shell.
TEST_F(AppWindowTest, SigningInAndPickingABusinessOpensItsWorkspace) {
  run({}, [](AppWindow& app, AccountServer& server) {
    ASSERT_TRUE(app.waitFor(kSignIn)) << "the sign-in screen never showed";
    enterCredentials(app);
    EXPECT_EQ(fieldText(app, "Email"), "ana@example.com");
    EXPECT_EQ(fieldText(app, "Password"), "password-1");
    app.screenshot("sign_in_filled");
    app.click(find::text("Sign In"));

    ASSERT_TRUE(app.waitFor("Select a business to continue")) << "business selection never showed";
    const auto logins = server.requestsTo("/api/auth/login/");
    ASSERT_EQ(logins.size(), 1u);
    const json sent = json::parse(logins.front().body, nullptr, false);
    EXPECT_EQ(sent, (json{{"email", "ana@example.com"}, {"password", "password-1"}}));
    EXPECT_EQ(logins.front().header("Authorization"), "");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("acme Ltd") && app.shows("shop Ltd"); }));
    app.screenshot("business_selection");

    app.click(find::text("acme Ltd"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); }))
        << "the workspace shell never showed";
    const auto switches = server.requestsTo("/api/auth/switch-tenant/");
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(json::parse(switches.front().body, nullptr, false), (json{{"tenant_id", 1}}));
    EXPECT_EQ(switches.front().header("Authorization"), "Bearer access-1");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("POINT OF SALE") && app.shows("INVENTORY"); }))
        << "the navigation groups never showed";
    EXPECT_FALSE(app.shows("Select a business to continue"));
    app.screenshot("workspace");
  });
}

// A session stored on the device opens its business's workspace right after the splash, with the
// stored token on the server calls and without signing in again.
TEST_F(AppWindowTest, AStoredSessionStartsInTheWorkspace) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer& server) {
    ASSERT_TRUE(app.waitFor(kSplash)) << "the splash never showed";
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); }))
        << "the workspace shell never showed";
    EXPECT_GE(Clock::now() - app.started(), 2s);
    EXPECT_FALSE(app.shows(kSplash));
    EXPECT_FALSE(app.shows(kSignIn));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("POINT OF SALE") && app.shows("INVENTORY"); }))
        << "the navigation groups never showed";
    app.screenshot("workspace");
    EXPECT_TRUE(server.requestsTo("/api/auth/login/").empty());
    EXPECT_TRUE(server.requestsTo("/api/auth/switch-tenant/").empty());
    // The workspace's loads go out with the stored token, for the stored business.
    std::size_t calls = 0;
    for (const auto& request : server.requests()) {
      if (request.path.rfind("/api/", 0) != 0) continue;
      ++calls;
      EXPECT_EQ(request.header("Authorization"), "Bearer access-1") << request.path;
    }
    EXPECT_GT(calls, 0u);
    const auto branding = server.requestsTo("/api/tenant-config/branding/1/");
    ASSERT_FALSE(branding.empty());
    EXPECT_EQ(branding.front().header("X-Tenant-Schema"), "acme");
  });
}

TEST_F(AppWindowTest, SigningOutFromTheWorkspaceReturnsToSignIn) {
  run({}, [](AppWindow& app, AccountServer&) {
    signInTo(app, "acme Ltd");
    app.screenshot("workspace");
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn)) << "signing out never reached the sign-in screen";
    EXPECT_FALSE(app.shows(find::key("workspace-sidebar")));
    app.screenshot("signed_out");
    // The sign-in screen works after the workspace is gone.
    app.click(find::hint("Email"));
    app.type("ana@example.com");
    EXPECT_EQ(fieldText(app, "Email"), "ana@example.com");
  });
}

TEST_F(AppWindowTest, SigningOutWhileTheWorkspaceStillLoadsReturnsToSignIn) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.answerSlowly(1500ms);
    signInTo(app, "acme Ltd");
    const std::size_t before = server.requests().size();
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn)) << "signing out never reached the sign-in screen";
    // The workspace's answers land after its views are gone.
    app.waitUntil([&] { return !server.answeringSlowly(); }, "the workspace's slow answers");
    app.settle(server);
    EXPECT_TRUE(app.shows(kSignIn));
    EXPECT_FALSE(app.shows(find::key("workspace-sidebar")));
    EXPECT_GE(server.requests().size(), before);
    app.screenshot("signed_out");
  });
}

// The program ends (as when killed) the moment the sign-in screen shows, while the server still holds its
// answer to the sign-out and nothing of the session is cleared yet: the next start is signed out, and a
// sign-in from there works.
TEST_F(AppWindowTest, AProgramEndedRightAfterSigningOutStartsSignedOut) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.route("POST", "/api/auth/logout/", [](const httplib::Request&) {
      // Never answered while the program runs: it ends first.
      std::this_thread::sleep_for(60s);
      return std::pair<int, json>{200, json::object()};
    });
    signInTo(app, "acme Ltd");
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn)) << "signing out never reached the sign-in screen";
    app.waitUntil([&] { return !server.requestsTo("POST", "/api/auth/logout/").empty(); }, "the sign-out call to reach the server");
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  });

  if (HasFailure()) return;
  // The program started again on the same data folder and keyring.
  run({}, [](AppWindow& app, AccountServer& server) {
    ASSERT_TRUE(app.waitFor(kSignIn)) << "the program started again in the session the user signed out of";
    EXPECT_FALSE(app.shows(find::key("workspace-sidebar")));
    for (const auto& request : server.requests()) {
      EXPECT_FALSE(request.headers.contains("Authorization")) << "the session signed out of was used again: " << request.path;
    }
    signInTo(app, "acme Ltd");
  });
}

TEST_F(AppWindowTest, SwitchingBusinessFromTheAccountMenuGoesThereAndBack) {
  run({}, [](AppWindow& app, AccountServer& server) {
    signInTo(app, "acme Ltd");
    chooseFromAccountMenu(app, "Switch Business");
    app.screenshot("switcher");
    switchTo(app, server, 2, "shop Ltd", 1);
    app.screenshot("in_shop");
    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 1, "acme Ltd", 2);
    app.screenshot("back_in_acme");
    // The workspace answers after both switches. Signed out, the session's "Switched to" message (4 s long)
    // is gone by the time the sign-in screen shows, and does not come back in the next session.
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn));
    EXPECT_FALSE(app.shows("Switched to acme Ltd"));
    signInTo(app, "shop Ltd");
    EXPECT_FALSE(app.shows("Switched to acme Ltd"));
  });
}

// A farm and a hotel: each switch from the account menu shows the next business's home, never a blank
// page of the one left; signed out and in again, the farm's home shows once more.
TEST_F(AppWindowTest, SwitchingBetweenAFarmAndAHotelShowsEachHome) {
  run({}, [](AppWindow& app, AccountServer& server) {
    json farm = testsupport::businessJson(1, "greenacre", true);
    farm["business_name"] = "Green Acre Farm";
    farm["primary_vertical_key"] = "agribusiness";
    json hotel = testsupport::businessJson(2, "bluelodge", true);
    hotel["business_name"] = "Blue Lodge";
    hotel["primary_vertical_key"] = "hospitality";
    server.businesses(json::array({farm, hotel}));
    server.grantAlso({"view_farm", "change_farmsettings", "view_room", "view_stay"});
    app.focusWindow();
    app.resize(1280, 720);
    // This server has none of the farm's or the hotel's modules: each home shows its failure and a retry,
    // which a page left blank by the switch would not.
    const auto farmHome = [&] { return app.shows("Could not load the farm's modules. The server does not have it.") && app.shows("Try again"); };
    const auto hotelHome = [&] { return app.shows("Hotel & lodge") && app.shows("Work areas"); };
    signInTo(app, "Green Acre Farm");
    ASSERT_TRUE(app.spinUntil(farmHome, 10s)) << "the farm's home never showed";
    app.screenshot("farm");
    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 2, "Blue Lodge", 1);
    ASSERT_TRUE(app.spinUntil(hotelHome, 10s)) << "the hotel's home never showed after the switch";
    EXPECT_FALSE(farmHome());
    darkAndCompact(app, "hotel");
    app.screenshot("hotel");
    chooseFromAccountMenu(app, "Switch Business");
    switchTo(app, server, 1, "Green Acre Farm", 2);
    ASSERT_TRUE(app.spinUntil(farmHome, 10s)) << "the farm's home never showed after the switch back";
    EXPECT_FALSE(hotelHome());
    app.screenshot("farm_again");
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn));
    app.screenshot("signed_out");
    signInTo(app, "Green Acre Farm");
    ASSERT_TRUE(app.spinUntil(farmHome, 10s)) << "the farm's home never showed after signing in again";
    app.screenshot("farm_signed_in_again");
  });
}

TEST_F(AppWindowTest, SwitchingBusinessFromTheDrawerGoesThereAndBack) {
  run({}, [](AppWindow& app, AccountServer& server) {
    app.resize(720, 800);  // below the desktop width the groups live in a drawer
    signInTo(app, "acme Ltd");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::tooltip("Open menu")); })) << "no menu button at 720 wide";
    app.click(find::tooltip("Open menu"));
    ASSERT_TRUE(app.waitFor("Switch business")) << "the drawer never opened";
    app.screenshot("drawer");
    app.click(find::text("Switch business"));
    switchTo(app, server, 2, "shop Ltd", 1);
    app.screenshot("in_shop");
    app.click(find::tooltip("Open menu"));
    ASSERT_TRUE(app.waitFor("Switch business"));
    app.click(find::text("Switch business"));
    switchTo(app, server, 1, "acme Ltd", 2);
    app.screenshot("back_in_acme");
    app.click(find::tooltip("Open menu"));
    ASSERT_TRUE(app.waitFor("Log out"));
    app.click(find::text("Log out"));
    ASSERT_TRUE(app.waitFor(kSignIn)) << "signing out from the drawer never reached the sign-in screen";
  });
}

// Sign-in, the workspace, its business switcher sheet and its drawer, in light and in dark, at
// 1280 x 720 (the drawer at a compact width), with the keyboard's focus ring on the sign-in page.
TEST_F(AppWindowTest, ScreensInLightAndDark) {
  run({}, [](AppWindow& app, AccountServer&) {
    ASSERT_TRUE(app.waitFor(kSignIn)) << "the sign-in screen never showed";
    app.focusWindow();
    app.resize(1280, 720);
    for (const bool dark : {false, true}) {
      const std::string mode = app.appearance(dark);
      app.screenshot("sign_in_" + mode);
    }
    // The e-mail field has the focus on opening; Tab moves on to the password, then the eye button.
    app.type("ana@example.com");
    EXPECT_EQ(fieldText(app, "Email"), "ana@example.com");
    app.press(GDK_KEY_Tab);
    app.press(GDK_KEY_Tab);
    app.screenshot("sign_in_focus_ring_dark");
  });
}

// The eye button of a password field, pressed from the keyboard, keeps the focus and is announced by what
// it does now: on the sign-in page and on the registration page.
TEST_F(AppWindowTest, ThePasswordEyeButtonIsAnnouncedByWhatItDoesNow) {
  run({}, [](AppWindow& app, AccountServer&) {
    ASSERT_TRUE(app.waitFor(kSignIn)) << "the sign-in screen never showed";
    app.focusWindow();
    app.resize(1280, 720);
    const auto toEyeButton = [&] {
      for (int step = 0; step < 12 && focusedLabel(app) != "Show password"; ++step) app.press(GDK_KEY_Tab);
      return focusedLabel(app);
    };
    // Space on the eye button; its name once the page has been built again for the press.
    const auto pressAndName = [&](const std::string& expected) {
      app.press(GDK_KEY_space);
      app.spinUntil([&] { return focusedLabel(app) == expected; }, 3s);
      return focusedLabel(app);
    };
    ASSERT_EQ(toEyeButton(), "Show password") << "Tab never reached the sign-in page's eye button";
    EXPECT_EQ(pressAndName("Hide password"), "Hide password");
    EXPECT_EQ(pressAndName("Show password"), "Show password");

    app.click(find::text("Sign Up"));
    ASSERT_TRUE(app.waitFor("Create Account")) << "registration never opened";
    ASSERT_EQ(toEyeButton(), "Show password") << "Tab never reached the registration page's eye button";
    EXPECT_EQ(pressAndName("Hide password"), "Hide password");
    EXPECT_EQ(pressAndName("Show password"), "Show password");
  });
}

TEST_F(AppWindowTest, WorkspaceSwitcherAndDrawerInLightAndDark) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer&) {
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); }))
        << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    for (const bool dark : {false, true}) {
      const std::string mode = app.appearance(dark);
      app.screenshot("workspace_" + mode);
      app.click(find::tooltip("Account"));
      ASSERT_TRUE(app.spinUntil([&] { return app.shows("Switch Business"); })) << "the account menu never showed";
      app.screenshot("account_menu_" + mode);
      app.click(find::text("Switch Business"));
      app.screenshot("switcher_" + mode);
      app.press(GDK_KEY_Escape);
      app.spinUntil([&] { return !app.shows("Switch Business"); }, 5s);
      EXPECT_FALSE(app.shows("Switch Business"));
    }
    app.resize(900, 720);
    for (const bool dark : {false, true}) {
      const std::string mode = dark ? "dark" : "light";
      app.engine().setPlatformDark(dark);
      ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::tooltip("Open menu")); })) << "no menu button";
      app.click(find::tooltip("Open menu"));
      app.screenshot("drawer_" + mode);
      app.press(GDK_KEY_Escape);
      app.waitUntil([&] { return !app.shows("Switch business"); }, "the drawer to close");
    }
  });
}

// The sidebar's page tiles (not its group headers or quick links); `active` picks the open page's tile
// (drawn on the brand colour, with a white ring) or the others.
std::vector<ui::Element*> sidebarTiles(AppWindow& app, bool active) {
  std::vector<ui::Element*> tiles;
  for (ui::Element* e : app.all(find::type<ui::Tappable>().inside(find::key("workspace-sidebar")))) {
    const auto& tile = e->node().as<ui::Tappable>();
    if (tile.radius == ui::BorderRadius::all(8) && tile.ringColor.has_value() == active) tiles.push_back(e);
  }
  return tiles;
}
std::string labelOf(const ui::Element* tile) { return tile->node().as<ui::Tappable>().label; }

// From a stored session, with the keyboard alone: Tab reaches a page in the sidebar (its ring showing)
// and Enter opens it, in the light and the dark appearance.
TEST_F(AppWindowTest, TabReachesASidebarPageAndEnterOpensIt) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer&) {
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")) && app.shows("POINT OF SALE"); }))
        << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    for (const bool dark : {false, true}) {
      const std::string mode = app.appearance(dark);
      const auto others = sidebarTiles(app, false);
      ASSERT_FALSE(others.empty()) << "no page to open in the sidebar";
      // A quick link may have the same label: the focus must be on the tile itself.
      const std::string target = labelOf(others.front());
      const ui::Rect place = others.front()->globalRect();
      auto onTarget = [&] {
        const ui::FocusNode* node = app.engine().focus().primaryFocus();
        return node && node->element() && node->debugLabel() == target && node->element()->globalRect() == place;
      };
      for (int step = 0; step < 80 && !onTarget(); ++step) app.press(GDK_KEY_Tab);
      ASSERT_TRUE(onTarget()) << "Tab never reached " << target;
      EXPECT_TRUE(app.engine().focus().primaryFocus()->element()->showsRing());
      app.screenshot("sidebar_focus_" + mode);
      app.press(GDK_KEY_Return);
      EXPECT_TRUE(app.spinUntil([&] {
        const auto open = sidebarTiles(app, true);
        return open.size() == 1 && labelOf(open.front()) == target;
      }, 5s))
          << "Enter did not open " << target;
      app.screenshot("opened_" + mode);
    }
  });
}

// The workspace as it looks at the usual size and at a compact width, in the light and the dark
// appearance (chosen in the theme menu), and the drawer of the compact layout.
TEST_F(AppWindowTest, TheWorkspaceAtTwoWidthsInLightAndDark) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer&) {
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")) && app.shows("POINT OF SALE"); }))
        << "the workspace shell never showed";
    app.focusWindow();
    app.screenshot("wide_light");
    auto choose = [&](const char* mode) {
      app.click(find::tooltip("Theme"));
      ASSERT_TRUE(app.waitFor(mode));
      app.click(find::text(mode));
      app.waitUntil([&] { return !app.shows(std::string(mode)); }, "the theme menu to close");
      app.settle();  // the theme's change drawn
    };
    choose("Dark");
    app.screenshot("wide_dark");
    app.resize(420, 760);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::tooltip("Open menu")); })) << "no compact layout";
    EXPECT_FALSE(app.shows(find::key("workspace-sidebar")));
    app.screenshot("compact_dark");
    app.click(find::tooltip("Open menu"));
    ASSERT_TRUE(app.waitFor("Switch business"));
    app.screenshot("compact_dark_drawer");
    app.click(find::tooltip("Close"));
    app.waitUntil([&] { return !app.shows("Switch business"); }, "the drawer to close");
    choose("Light");
    app.screenshot("compact_light");
    app.resize(1280, 720);
    app.screenshot("wide_light_again");
  });
}

// ---- the account pages ----

// Registration and the forgotten password from the sign-in page, and the profile from the account menu,
// in light and dark, at 1280 x 720 and at a compact width; Escape goes back and the keyboard reaches the
// fields.
TEST_F(AppWindowTest, AccountPagesInLightAndDarkAndCompact) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer&) {
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "no workspace";
    app.focusWindow();
    app.resize(1280, 720);
    chooseFromAccountMenu(app, "Profile");
    ASSERT_TRUE(app.waitFor("My Profile")) << "the profile never opened";
    for (const bool dark : {false, true}) {
      const std::string mode = app.appearance(dark);
      app.screenshot("profile_" + mode);
      app.click(find::text(dark ? "Cancel editing" : "Edit profile"));
      app.screenshot(std::string("profile_") + (dark ? "read_" : "editing_") + mode);
    }
    app.resize(380, 720);
    app.screenshot("profile_compact_dark");
    app.resize(1280, 720);
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows("My Profile"); })) << "Escape did not close the profile";
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn)) << "signing out never reached sign-in";
    app.screenshot("signed_out_dark");

    for (const bool dark : {false, true}) {
      const std::string mode = app.appearance(dark);
      // The sign-in shows as soon as the sign-out starts, and until its clean-up has ended every other page
      // is sent back to it: a press on Sign Up meanwhile leaves the one sign-in page as it is, and is made
      // again until registration opens.
      ASSERT_TRUE(app.spinUntil([&] {
        app.click(find::text("Sign Up"));
        return app.spinUntil([&] { return app.shows("Create Account"); }, 3s);
      })) << "registration never opened";
      app.screenshot("register_" + mode);
      app.click(find::text("Create Account").last());
      app.screenshot("register_errors_" + mode);
      app.press(GDK_KEY_Escape);
      ASSERT_TRUE(app.waitFor(kSignIn)) << "Escape did not return to sign-in";
      app.click(find::text("Forgot Password?"));
      ASSERT_TRUE(app.waitFor("Reset your password"));
      app.type("ana@example.com");  // the e-mail field has the focus on opening
      const auto typed = app.all(find::kind(typeid(ui::EditableText)).inside(find::key("forgot-email")));
      ASSERT_EQ(typed.size(), 1u);
      EXPECT_EQ(typed.front()->textContent(), "ana@example.com");
      app.screenshot("forgot_" + mode);
      app.press(GDK_KEY_Escape);
      ASSERT_TRUE(app.waitFor(kSignIn));
    }
    app.resize(380, 720);
    app.click(find::text("Sign Up"));
    ASSERT_TRUE(app.waitFor("Create Account"));
    app.screenshot("register_compact_dark");
  });
}

// A wrong password, then a locked account: each says the server's own words in the sign-in page's error box,
// whole, light and dark, wide and compact, and keeps what was typed; Enter pressed again while a sign-in is on
// its way sends nothing more. Signed in, the user opens acme's expenses and signs out; another user, whose
// only business is shop, signs in on the same device and sees nothing of acme, and nothing goes to the server
// under acme after that.
TEST_F(AppWindowTest, AWrongPasswordALockedAccountAndAnotherUserSigningInAfterwards) {
  run({}, [](AppWindow& app, AccountServer& server) {
    server.grantAlso({"view_expense", "view_expensecategory"});
    auto attempts = std::make_shared<std::atomic<int>>(0);
    auto otherUser = std::make_shared<std::atomic<bool>>(false);
    server.route("POST", "/api/auth/login/", [attempts, otherUser](const httplib::Request&) {
      const int attempt = ++*attempts;
      if (attempt == 1) {
        std::this_thread::sleep_for(800ms);  // on its way while Enter is pressed again
        return std::pair<int, json>{401, {{"detail", "No active account found with the given credentials"}}};
      }
      if (attempt == 2) {
        return std::pair<int, json>{403, {{"detail", "This account is locked after too many failed sign-ins. Try again in 15 minutes."}}};
      }
      json user = testsupport::signInUserJson();
      json tenants = json::array({testsupport::businessJson(1, "acme", true), testsupport::businessJson(2, "shop", false)});
      if (*otherUser) {
        user = {{"id", 8}, {"email", "ben@example.com"}, {"name", "Ben"}, {"user_type", "admin"}, {"is_superuser", false},
                {"is_verified", true}};
        tenants = json::array({testsupport::businessJson(2, "shop", false)});
      }
      return std::pair<int, json>{200, {{"access", "access-1"}, {"refresh", "refresh-1"}, {"user", user}, {"tenants", tenants}}};
    });
    server.route("GET", "/api/expenses/expenses/", [](const httplib::Request& request) {
      const bool acme = request.get_header_value("X-Tenant-Schema") == "acme";
      const json expense{{"id", acme ? 40 : 41}, {"expense_number", acme ? "EXP-40" : "EXP-41"},
                         {"description", acme ? "Acme diesel" : "Shop rent"}, {"expense_date", isoDay(1)},
                         {"amount", 1000}, {"total_amount", 1000}, {"status", "submitted"}};
      return std::pair<int, json>{200, {{"count", 1}, {"next", nullptr}, {"results", json::array({expense})}}};
    });
    ASSERT_TRUE(app.waitFor(kSignIn)) << "the sign-in screen never showed";
    app.resize(1280, 720);
    enterCredentials(app);
    app.press(GDK_KEY_Return);
    app.press(GDK_KEY_Return);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("No active account found with the given credentials"); }))
        << "the wrong password was not said";
    app.settle(server);
    EXPECT_EQ(server.requestsTo("POST", "/api/auth/login/").size(), 1u) << "Enter pressed again sent a second sign-in";
    EXPECT_EQ(fieldText(app, "Email"), "ana@example.com");
    EXPECT_EQ(fieldText(app, "Password"), "password-1");
    expectSaidInView(app, "login-error", "wrong_password");

    app.click(find::text("Sign In"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::textContaining("This account is locked")); }))
        << "the locked account was not said";
    EXPECT_FALSE(app.shows("No active account found with the given credentials")) << "the earlier refusal still shows";
    EXPECT_EQ(fieldText(app, "Password"), "password-1");
    expectSaidInView(app, "login-error", "locked");

    app.click(find::text("Sign In"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("acme Ltd"); })) << "business selection never showed";
    app.click(find::text("acme Ltd"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    appRouterOf(app).go("/expenses");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Acme diesel"); }, 10s)) << "acme's expenses never showed";
    chooseFromAccountMenu(app, "Log out");
    ASSERT_TRUE(app.waitFor(kSignIn));
    EXPECT_FALSE(app.shows(find::key("login-error"))) << "a refusal of the last session shows on the sign-in page";

    // Another user on the same device.
    *otherUser = true;
    server.businesses(json::array({testsupport::businessJson(2, "shop", false)}));
    app.click(find::hint("Email"));
    app.type("ben@example.com");
    app.click(find::hint("Password"));
    app.type("password-2");
    const std::size_t signedInAt = server.requestCount();
    app.click(find::text("Sign In"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("shop Ltd"); })) << "ben's business selection never showed";
    EXPECT_FALSE(app.shows("acme Ltd")) << "ana's business is offered to ben";
    app.click(find::text("shop Ltd"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "ben's workspace never showed";
    appRouterOf(app).go("/expenses");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Shop rent"); }, 10s)) << "shop's expenses never showed";
    app.settle(server);
    EXPECT_FALSE(app.shows("Acme diesel"));
    const auto requests = server.requests();
    for (std::size_t i = signedInAt; i < requests.size(); ++i) {
      EXPECT_NE(requests[i].header("X-Tenant-Schema"), "acme") << requests[i].method << " " << requests[i].path << " went under acme";
    }
    app.screenshot("other_user_expenses");
  });
}

}  // namespace
