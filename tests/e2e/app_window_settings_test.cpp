// The business settings in a real window (app_window_fixture.hpp).

#include "e2e/app_window_fixture.hpp"
#include "support/held_answers.hpp"

namespace {

using namespace app_window;

// The page at `route` of the stored session's workspace, wide, once it shows what `shown` finds.
void openPage(AppWindow& app, AccountServer& server, const std::string& route, const Finder& shown) {
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
  app.focusWindow();
  app.resize(1280, 720);
  appRouterOf(app).go(route);
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(shown); }, 10s)) << route << " never showed " << shown.description();
  app.settle(server);
}

// The branches section at "/settings/general?tab=5", wide, with the head office "Area 3" and the inactive
// "Old Town".
void openTheBranches(AppWindow& app, AccountServer& server) {
  server.answer("/api/tenant-config/stores/",
                {{"count", 2},
                 {"next", nullptr},
                 {"results", json::array({{{"id", 5}, {"name", "Area 3"}, {"code", "A3"}, {"is_active", true}, {"is_headquarters", true}},
                                          {{"id", 6}, {"name", "Old Town"}, {"code", "OT"}, {"is_active", false}}})}});
  openPage(app, server, "/settings/general?tab=5", find::key("branch-add"));
  ASSERT_TRUE(app.shows("Old Town")) << "the branches never showed";
}

// The access page at `route`, wide, once it shows `shown`: its user Bo Phiri in the group Cashiers, with
// the one permission "View sales".
void openTheAccessPage(AppWindow& app, AccountServer& server, const std::string& route, const std::string& shown) {
  server.answer("/api/auth/users/", json::array({{{"id", 8}, {"email", "bo@shop.test"}, {"name", "Bo Phiri"},
                                                  {"tenant_permissions", {{"is_staff", true}, {"group_ids", {1}}}}}}));
  server.answer("/api/rbac/groups/", json::array({{{"id", 1}, {"name", "Cashiers"}, {"permission_ids", {1}}}}));
  server.answer("/api/rbac/permissions/",
                json::array({{{"id", 1}, {"name", "View sales"}, {"codename", "view_sale"}, {"category", "sales"}}}));
  server.answer("/api/rbac/dashboard/", {{"total_permissions", 1}});
  openPage(app, server, route, find::text(shown));
}

// Whether the one element keyed `key` is in sight: a press at its centre reaches it.
bool saidInView(AppWindow& app, const std::string& key) {
  const auto said = app.all(find::key(key));
  return said.size() == 1 && app.reaches(*said.front(), said.front()->globalRect().center());
}

// Out of reach of the server, the keyboard alone reaches the open dialog's button keyed `save` by Tab and
// presses it with Enter: the dialog stays, and says the failure in sight. Screenshot <stage>.
void saveOutOfReachByKeyboard(AppWindow& app, AccountServer& server, const std::string& save, const std::string& stage) {
  server.setReachable(false);
  for (int step = 0; step < 60 && !focusInside(app, save); ++step) app.press(GDK_KEY_Tab);
  ASSERT_TRUE(focusInside(app, save)) << "Tab never reached " << save;
  app.press(GDK_KEY_Return);
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("access-write-failure")); }, 20s))
      << "a save out of reach said nothing in the dialog";
  app.settle();
  app.screenshot(stage);
  EXPECT_TRUE(app.shows(find::key(save))) << "a save out of reach closed the dialog";
  EXPECT_TRUE(saidInView(app, "access-write-failure")) << "the failure is said where the dialog's content is scrolled away";
}

// Opens the dialog whose button is keyed `opener` (open once `save` shows).
void openDialog(AppWindow& app, const std::string& opener, const std::string& save) {
  app.click(find::key(opener));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key(save)); }, 10s)) << opener << " opened no dialog";
}

// The dialog opened from `opener`, left with Escape once `text` is typed into `field`, closes and sends
// nothing to `path`.
void escapeSendsNothing(AppWindow& app, AccountServer& server, const std::string& opener, const std::string& save,
                        const std::string& field, const std::string& text, const std::string& path) {
  openDialog(app, opener, save);
  typeInto(app, field, text);
  app.press(GDK_KEY_Escape);
  ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key(save)); }, 5s)) << "Escape left the dialog open";
  app.settle(server);
  EXPECT_TRUE(server.requestsTo("POST", path).empty()) << "Escape sent the dialog's entries";
}

// The branches section at "/settings/general?tab=5": its branches light and dark, wide and compact; the add
// dialog, which a tap outside does not close, left with Escape as soon as it opens and again with a name
// typed, nothing sent either time; out of reach, the open dialog says the add failed (the page's messages
// lie under it) and keeps its entries.
TEST_F(AppWindowTest, TheBranchDialogIsLeftWithEscapeAndSendsNothing) {
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true), [](AppWindow& app, AccountServer& server) {
    ASSERT_NO_FATAL_FAILURE(openTheBranches(app, server));
    darkAndCompact(app, "branches");

    const auto creates = [&] { return server.requestsTo("POST", "/api/tenant-config/stores/").size(); };
    app.reveal(find::key("branch-add"));
    app.click(find::key("branch-add"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("branch-submit")); }, 10s)) << "the add dialog never opened";
    app.screenshot("branch_dialog");
    ASSERT_NO_FATAL_FAILURE(expectPairedAtBothWidths(app, "branch-name", "branch-code", "branch-dialog", "branch_dialog_pair"));
    app.press(GDK_KEY_Escape);
    app.settle(server);
    EXPECT_FALSE(app.shows(find::key("branch-submit"))) << "Escape did not leave the dialog just opened";

    if (app.shows(find::key("branch-submit"))) app.click(find::key("branch-cancel"));
    app.click(find::key("branch-add"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("branch-submit")); }, 10s)) << "the add dialog never opened again";
    typeInto(app, "branch-name", "North Gate");
    app.resize(420, 820);
    app.screenshot("branch_dialog_compact");
    app.press(GDK_KEY_Escape);
    app.settle(server);
    app.screenshot("branch_dialog_escaped");
    EXPECT_FALSE(app.shows(find::key("branch-submit"))) << "Escape did not leave the dialog with a name typed";
    EXPECT_TRUE(app.shows("Old Town")) << "the branches went with the dialog";
    EXPECT_EQ(creates(), 0u) << "Escape sent a branch";

    // Out of reach, an added branch says it failed and the dialog keeps what was typed.
    app.resize(1280, 720);
    server.setReachable(false);
    app.click(find::key("branch-add"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("branch-submit")); }, 10s)) << "the add dialog never opened offline";
    typeInto(app, "branch-name", "North Gate");
    app.click(find::key("branch-submit"));
    app.settle(server);
    app.screenshot("branch_out_of_reach");
    EXPECT_FALSE(app.shows("Branch added")) << "a branch not sent was reported added";
    EXPECT_TRUE(app.shows(find::key("branch-submit"))) << "the dialog went with the branch not sent";
    EXPECT_EQ(keyedFieldText(app, "branch-name"), "North Gate");
    // The failure is said in the dialog, not behind it.
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("branch-error")); }, 5s)) << "the dialog does not say the add failed";
    const auto dialogs = app.all(find::key("branch-dialog"));
    const auto errors = app.all(find::key("branch-error"));
    ASSERT_EQ(dialogs.size(), 1u);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(app.reaches(*errors.front(), errors.front()->globalRect().center())) << "the failure is covered";
    EXPECT_TRUE(app.shows(find::textContaining("may have been recorded").inside(find::key("branch-error"))));
  });
}

// A branch added while the server's answers are lost: the dialog keeps "North Gate", says it may have been
// recorded and the branches are read again; the same branch pressed again goes under the first press's key
// and the server holds one branch. With `edited`, a name changed after the lost answer is held back: nothing
// more is sent.
void loseABranch(AppWindow& app, AccountServer& server, bool edited) {
  ASSERT_NO_FATAL_FAILURE(openTheBranches(app, server));
  app.reveal(find::key("branch-add"));
  app.click(find::key("branch-add"));
  ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("branch-submit")); }, 10s)) << "the add dialog never opened";
  typeInto(app, "branch-name", "North Gate");
  loseACreate(app, server,
              {.stage = edited ? "branch_edited" : "branch",
               .path = "/api/tenant-config/stores/",
               .answer = {201, {{"id", 7}, {"name", "North Gate"}, {"code", "NORTH-GATE"}, {"is_active", true}}},
               .reloaded = "/api/tenant-config/stores/",
               .press = [&] { app.click(find::key("branch-submit")); },
               .entries = [&] { return keyedFieldText(app, "branch-name"); },
               .mayHaveBeenRecorded = "may have been recorded",
               .edit = [&] { typeInto(app, "branch-name", " East"); },
               .closed = [&] { return !app.shows(find::key("branch-submit")); },
               .saysItInView = true},
              edited);
}

TEST_F(AppWindowTest, ABranchWhoseAnswerIsLostIsAddedOnceUnderOneKey) {
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true),
      [](AppWindow& app, AccountServer& server) { loseABranch(app, server, false); });
}

TEST_F(AppWindowTest, ABranchEditedAfterALostAnswerIsHeldBack) {
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true),
      [](AppWindow& app, AccountServer& server) { loseABranch(app, server, true); });
}

// A branch and a payment method deleted while the connection drops before each answer: the server made
// each delete and the record read again is gone, so the page says it was deleted and lists it no more, once
// on the server, rather than saying the delete may not have been made.
TEST_F(AppWindowTest, ABranchAndAPaymentMethodDeletedWithTheirAnswersLostAreSaidDeleted) {
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true), [](AppWindow& app, AccountServer& server) {
    // The list at `path` of `kept`, and of `deletable` until its delete (at `record`) was taken.
    auto serve = [&](const std::string& path, const std::string& record, json kept, json deletable, bool paged) {
      auto gone = serveLostDelete(server, record, deletable);
      server.route("GET", path, [gone, kept, deletable, paged](const httplib::Request&) {
        json rows = json::array({kept});
        if (!gone->load()) rows.push_back(deletable);
        if (!paged) return std::pair<int, json>{200, rows};
        return std::pair<int, json>{200, {{"count", rows.size()}, {"next", nullptr}, {"results", rows}}};
      });
    };
    serve("/api/tenant-config/stores/", "/api/tenant-config/stores/6/",
          {{"id", 5}, {"name", "Area 3"}, {"code", "A3"}, {"is_active", true}, {"is_headquarters", true}},
          {{"id", 6}, {"name", "Old Town"}, {"code", "OT"}, {"is_active", true}}, true);
    const auto method = [](int id, const char* name, const char* type, bool isDefault) {
      return json{{"id", id}, {"name", name}, {"method_type", type}, {"display_order", id}, {"is_default", isDefault},
                  {"is_active", true}, {"use_at_till", true}};
    };
    serve("/api/tenant-config/payment-methods/", "/api/tenant-config/payment-methods/2/", method(1, "Cash", "cash", true),
          method(2, "Airtel Money", "mobile_money", false), false);
    // Presses `button`, or the Delete of the menu keyed `menu` where the row's actions are in one (none: never),
    // and the confirmation keyed `confirm`.
    auto pressDelete = [&app](const std::string& menu, const std::string& button, const std::string& confirm) {
      return [&app, menu, button, confirm] {
        if (!menu.empty() && app.shows(find::key(menu))) {
          app.click(find::key(menu));
          ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::text("Delete").last()); }, 10s));
          app.click(find::text("Delete").last());
        } else {
          app.click(find::key(button));
        }
        ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key(confirm)); }, 5s)) << "no delete confirmation";
        app.click(find::key(confirm));
      };
    };

    ASSERT_NO_FATAL_FAILURE(openPage(app, server, "/settings/general?tab=5", find::text("Old Town")));
    expectDeletedThoughAnswerLost(app, server, "/api/tenant-config/stores/6/",
                                  pressDelete("", "branch-delete-6", "branch-delete-confirm"), "Branch deleted",
                                  find::text("Old Town"), "branch_deleted_answer_lost");

    // Beside the sidebar the payment methods' rows are narrow: their actions are in a menu.
    appRouterOf(app).go("/settings/general?tab=4");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Airtel Money"); }, 10s)) << "the payment methods never showed";
    expectDeletedThoughAnswerLost(app, server, "/api/tenant-config/payment-methods/2/",
                                  pressDelete("payment-method-menu-2", "payment-method-delete-2", "payment-method-delete-confirm"),
                                  "Payment method deleted", find::text("Airtel Money"), "payment_method_deleted_answer_lost");
  });
}

// The users at "/system/users", light and dark, wide and compact (the tab's title whole beside its
// buttons): the new user's dialog left with Escape
// sends nothing; its create, whose answer is lost, keeps the dialog and its entries and goes again under
// its key.
TEST_F(AppWindowTest, TheUsersPageCreatesAUserOnceWhenItsAnswerIsLost) {
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true), [](AppWindow& app, AccountServer& server) {
    ASSERT_NO_FATAL_FAILURE(openTheAccessPage(app, server, "/system/users", "Bo Phiri"));
    darkAndCompact(app, "users");
    // At the compact width the tab's title keeps its line beside or above its buttons.
    app.resize(420, 820);
    app.settle(server);
    const auto titles = app.all(find::text("Users"));
    ASSERT_FALSE(titles.empty());
    for (ui::Element* element : titles) {
      const auto* text = dynamic_cast<const ui::TextElement*>(element);
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->textLayout().lines, 1) << "\"Users\" is squeezed at the compact width";
      EXPECT_FALSE(text->textLayout().truncated);
    }
    app.screenshot("users_compact");
    app.resize(1280, 720);
    app.settle(server);

    ASSERT_NO_FATAL_FAILURE(escapeSendsNothing(app, server, "access-create-user", "access-create-activate", "access-create-email",
                                               "new@shop.test", "/api/rbac/users/create/"));
    ASSERT_NO_FATAL_FAILURE(openDialog(app, "access-create-user", "access-create-activate"));
    typeInto(app, "access-create-email", "new@shop.test");
    typeInto(app, "access-create-name", "New Cook");
    app.screenshot("users_create_dialog");
    loseACreate(app, server,
                {.stage = "users_create",
                 .path = "/api/rbac/users/create/",
                 .answer = {201, {{"message", "User activated"}}},
                 .reloaded = "/api/auth/users/",
                 .press = [&] { app.click(find::key("access-create-activate")); },
                 .entries = [&] { return keyedFieldText(app, "access-create-email") + "|" + keyedFieldText(app, "access-create-name"); },
                 .mayHaveBeenRecorded = "may have been recorded",
                 .edit = {},
                 .closed = [&] { return !app.shows(find::key("access-create-activate")); }},
                false);
    EXPECT_EQ(json::parse(server.requestsTo("POST", "/api/rbac/users/create/").back().body, nullptr, false),
              json({{"email", "new@shop.test"}, {"name", "New Cook"}}));
  });
}

// Keyboard only: Enter in a one-line field of the new user's dialog sends it as "Activate user" does. With
// no address Enter says so and sends nothing; typed, its answer lost, the dialog stays and Enter again goes
// under the first key: the server holds one user.
TEST_F(AppWindowTest, AUserCreatedByEnterIsMadeOnceThroughALostAnswer) {
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true), [](AppWindow& app, AccountServer& server) {
    ASSERT_NO_FATAL_FAILURE(openTheAccessPage(app, server, "/system/users", "Bo Phiri"));
    ASSERT_NO_FATAL_FAILURE(openDialog(app, "access-create-user", "access-create-activate"));
    const std::string path = "/api/rbac/users/create/";
    tabToAndEnter(app, "access-create-email", 10);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Enter a valid email address"); }, 5s)) << "Enter did not say the address is missing";
    app.settle(server);
    EXPECT_TRUE(server.requestsTo("POST", path).empty()) << "Enter sent a user without an address";
    tabUntil(app, "access-create-email", 10);
    app.type("new@shop.test", kPersonTyping);
    tabUntil(app, "access-create-name", 10);
    app.type("New Cook", kPersonTyping);
    loseACreate(app, server,
                {.stage = "users_create_by_enter",
                 .path = path,
                 .answer = {201, {{"message", "User activated"}}},
                 .reloaded = "/api/auth/users/",
                 .press = [&] { tabToAndEnter(app, "access-create-name", 10); },
                 .entries = [&] { return keyedFieldText(app, "access-create-email") + "|" + keyedFieldText(app, "access-create-name"); },
                 .mayHaveBeenRecorded = "may have been recorded",
                 .edit = {},
                 .closed = [&] { return !app.shows(find::key("access-create-activate")); }},
                false);
    EXPECT_EQ(json::parse(server.requestsTo("POST", path).back().body, nullptr, false),
              json({{"email", "new@shop.test"}, {"name", "New Cook"}}));
  });
}

// The groups at "/system/groups": the page's header whole at a compact width, light and dark; the new group's
// dialog left with Escape sends nothing, turns dark with the desktop while it is open, and is walked by
// keyboard alone; out of reach its save says so inside the dialog, which keeps the name; a save whose answer
// is lost keeps the dialog and goes again under its key, and the server holds one group.
TEST_F(AppWindowTest, TheGroupDialogSendsWhileOpenAndCreatesOneGroupWhenItsAnswerIsLost) {
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true), [](AppWindow& app, AccountServer& server) {
    ASSERT_NO_FATAL_FAILURE(openTheAccessPage(app, server, "/system/groups", "Cashiers"));
    darkAndCompact(app, "groups");
    app.resize(420, 820);
    app.settle(server);
    EXPECT_EQ(cutShortTexts(app, "access-header"), std::vector<std::string>{}) << "the header is cut at the compact width";
    app.screenshot("groups_compact");
    app.resize(1280, 720);
    app.settle(server);

    ASSERT_NO_FATAL_FAILURE(escapeSendsNothing(app, server, "access-new-group", "access-group-save", "access-group-name",
                                               "Night shift", "/api/rbac/groups/"));

    // The desktop turns dark while the dialog is open, and light again.
    ASSERT_NO_FATAL_FAILURE(openDialog(app, "access-new-group", "access-group-save"));
    typeInto(app, "access-group-name", "Night shift");
    const auto dialogIsDark = [&] { return app.all(find::key("access-group-save")).front()->theme().isDark(); };
    app.appearance(true);
    EXPECT_TRUE(dialogIsDark()) << "the open dialog stayed light when the desktop turned dark";
    app.screenshot("group_dialog_turned_dark");
    app.appearance(false);
    EXPECT_FALSE(dialogIsDark());

    // Keyboard alone: Tab from the name reaches Save, and Enter presses it, out of reach of the server.
    ASSERT_NO_FATAL_FAILURE(saveOutOfReachByKeyboard(app, server, "access-group-save", "group_save_offline"));
    EXPECT_EQ(keyedFieldText(app, "access-group-name"), "Night shift");
    EXPECT_FALSE(app.shows("Group created"));
    server.setReachable(true);
    EXPECT_TRUE(server.requestsTo("POST", "/api/rbac/groups/").empty());

    loseACreate(app, server,
                {.stage = "group_create",
                 .path = "/api/rbac/groups/",
                 .answer = {201, {{"id", 2}, {"name", "Night shift"}, {"permission_ids", json::array()}}},
                 .reloaded = "/api/rbac/groups/",
                 .press = [&] { app.click(find::key("access-group-save")); },
                 .entries = [&] { return keyedFieldText(app, "access-group-name"); },
                 .mayHaveBeenRecorded = "may have been recorded",
                 .edit = {},
                 .closed = [&] { return !app.shows(find::key("access-group-save")); }},
                false);
    EXPECT_EQ(json::parse(server.requestsTo("POST", "/api/rbac/groups/").back().body, nullptr, false),
              json({{"name", "Night shift"}, {"description", ""}, {"permission_ids", json::array()}}));
    EXPECT_TRUE(app.waitFor("Group created"));
  });
}

// A user's access at "/system/users": the dialog left with Escape sends nothing; with a second group chosen
// and out of reach of the server, Save reached by Tab and pressed with Enter says the failure inside the
// dialog, which keeps the choice; reachable again, the same press saves it and the dialog closes.
TEST_F(AppWindowTest, TheUserAccessDialogKeepsItsChoicesUntilItsSaveIsTaken) {
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/rbac/user-permissions/8/", {{"is_staff", true}, {"is_superuser", false}, {"group_ids", {1}},
                                                    {"direct_permissions", json::array()}});
    ASSERT_NO_FATAL_FAILURE(openTheAccessPage(app, server, "/system/users", "Bo Phiri"));
    const auto saves = [&] { return server.requestsTo("PATCH", "/api/rbac/user-permissions/8/").size(); };
    ASSERT_NO_FATAL_FAILURE(openDialog(app, "access-user-edit-8", "access-dialog-save"));
    app.press(GDK_KEY_Escape);
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("access-dialog-save")); }, 5s)) << "Escape left the dialog open";
    app.settle(server);
    EXPECT_EQ(saves(), 0u) << "Escape sent the access";

    ASSERT_NO_FATAL_FAILURE(openDialog(app, "access-user-edit-8", "access-dialog-save"));
    app.click(find::key("access-dialog-staff"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Groups (1 selected)"); }, 5s));
    app.screenshot("access_dialog");
    ASSERT_NO_FATAL_FAILURE(saveOutOfReachByKeyboard(app, server, "access-dialog-save", "access_save_offline"));
    EXPECT_FALSE(app.shows("User access updated"));
    server.setReachable(true);
    app.click(find::key("access-dialog-save"));
    ASSERT_TRUE(app.spinUntil([&] { return !app.shows(find::key("access-dialog-save")); }, 20s)) << "the saved dialog stayed";
    EXPECT_TRUE(app.waitFor("User access updated"));
    ASSERT_GE(saves(), 1u);
    EXPECT_EQ(json::parse(server.requestsTo("PATCH", "/api/rbac/user-permissions/8/").back().body, nullptr, false)["is_staff"], false)
        << "the save sent another choice than the one kept";
  });
}

// ---- tax and currency ----

// The tax and currency tab at "/settings/general?tab=3" of a business that writes "1 234,50": the threshold
// typed "1 250" and a tax profile's rate typed "16,5" are read in its form and shown back in it. The profile's
// create is taken by the server but answered 201 without the profile: the dialog stays with its entries and
// says it may have been recorded; pressed again it goes under the same key, and the server holds one profile.
TEST_F(AppWindowTest, ATaxProfileInACommaBusinessAnsweredWithoutItIsMadeOnceUnderOneKey) {
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true), [](AppWindow& app, AccountServer& server) {
    writeDecimalsWithAComma(server);
    auto made = std::make_shared<KeyedRecords>();
    auto presses = std::make_shared<std::atomic<int>>(0);
    const json vat{{"id", 31}, {"name", "VAT"}, {"code", "VAT"}, {"tax_type", "vat"}, {"rate", 16.5}, {"apply_to", "all"},
                   {"is_active", true}, {"is_default", false}};
    server.route("GET", "/api/tenant-config/tax-rates/", [made, vat](const httplib::Request&) {
      return std::pair<int, json>{200, made->count() > 0 ? json::array({vat}) : json::array()};
    });
    server.route("POST", "/api/tenant-config/tax-rates/", [made, presses, vat](const httplib::Request& req) {
      made->take(req);
      if (presses->fetch_add(1) == 0) return std::pair<int, json>{201, {{"detail", "Created."}}};
      return std::pair<int, json>{201, vat};
    });
    server.answer("/api/tenant-config/config/1/", {{"id", 1}, {"low_stock_alert_threshold", 10}, {"prices_include_tax", true}});
    server.route("PATCH", "/api/tenant-config/config/1/", [](const httplib::Request& req) {
      json saved = json::parse(req.body, nullptr, false);
      saved["id"] = 1;
      return std::pair<int, json>{200, saved};
    });
    ASSERT_NO_FATAL_FAILURE(openPage(app, server, "/settings/general?tab=3", find::key("tax-add")));
    app.screenshot("tax_tab");

    // The threshold in the business's form.
    replaceIn(app, "settings-field-Low Stock Alert Threshold", "1 250");
    app.reveal(find::key("settings-tax-save"));
    app.click(find::key("settings-tax-save"));
    app.waitUntil([&] { return !server.requestsTo("PATCH", "/api/tenant-config/config/1/").empty(); }, "the rules to be saved");
    EXPECT_EQ(json::parse(server.requestsTo("PATCH", "/api/tenant-config/config/1/").front().body, nullptr, false)
                  .value("low_stock_alert_threshold", json()),
              json(1250));

    app.reveal(find::key("tax-add"));
    app.click(find::key("tax-add"));
    app.waitUntil([&] { return app.shows(find::key("tax-submit")); }, "the tax profile dialog");
    typeInto(app, "tax-name", "VAT");
    typeInto(app, "tax-rate", "16,5");
    const auto entries = [&] { return keyedFieldText(app, "tax-name") + "|" + keyedFieldText(app, "tax-rate"); };
    app.click(find::key("tax-submit"));
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); },
                  "the answer without the profile to say it may have been recorded");
    app.settle(server);
    app.screenshot("tax_profile_answered_without_it");
    EXPECT_TRUE(app.shows(find::key("tax-submit"))) << "the dialog closed over a profile that may not be there";
    EXPECT_FALSE(app.shows("Tax profile added")) << "an answer without the profile was taken as the profile";
    EXPECT_EQ(entries(), "VAT|16,5");

    app.click(find::key("tax-submit"));
    app.waitUntil([&] { return !app.shows(find::key("tax-submit")); }, "the dialog to close once the profile was answered");
    app.waitUntil([&] { return app.shows(find::key("tax-tile-31")); }, "the profile made");
    app.settle(server);
    app.screenshot("tax_profile_made");
    EXPECT_TRUE(app.shows(find::textContaining("16,50%"))) << "the rate is not shown in the business's form";
    const auto sent = server.requestsTo("POST", "/api/tenant-config/tax-rates/");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FALSE(sent[0].header("X-Idempotency-Key").empty());
    EXPECT_EQ(sent[1].header("X-Idempotency-Key"), sent[0].header("X-Idempotency-Key")) << "the press again went under another key";
    EXPECT_EQ(json::parse(sent[0].body, nullptr, false).value("rate", json()), json(16.5));
    EXPECT_EQ(made->count(), 1u) << "the server holds more than one profile";
  });
}

// ---- payment methods ----

// A payment method's page at "/settings/general?tab=4", saved while the server holds its answer: its back
// arrow takes no tap and Escape leaves it open until the save is answered; then it closes and says it saved.
TEST_F(AppWindowTest, APaymentMethodsPageStaysWhileItsSaveIsOnItsWay) {
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true), [](AppWindow& app, AccountServer& server) {
    auto held = std::make_shared<testsupport::HeldAnswers>();
    testsupport::ReleasedAtTheEnd release{*held};
    const json card{{"id", 3}, {"name", "Card"}, {"method_type", "card"}, {"is_active", true}, {"use_at_till", true}};
    server.answer("/api/tenant-config/payment-methods/", json::array({card}));
    server.route("PATCH", "/api/tenant-config/payment-methods/3/", [held, card](const httplib::Request&) {
      held->waitWhileHeld();
      return std::pair<int, json>{200, card};
    });
    ASSERT_NO_FATAL_FAILURE(openPage(app, server, "/settings/general?tab=4", find::key("payment-method-menu-3")));
    app.click(find::key("payment-method-menu-3"));
    app.waitUntil([&] { return app.shows("Edit"); }, "the method's menu");
    app.click(find::text("Edit"));
    app.waitUntil([&] { return app.shows(find::key("payment-page-save")); }, "the payment method's page");
    held->hold(true);
    app.reveal(find::key("payment-page-save"));
    app.click(find::key("payment-page-save"));
    app.waitUntil([&] { return !server.requestsTo("PATCH", "/api/tenant-config/payment-methods/3/").empty(); }, "the save to be sent");
    app.dispatched();
    app.screenshot("payment_page_saving");
    EXPECT_FALSE(app.takesTaps(find::key("payment-page-back"))) << "the back arrow leaves the page while it saves";
    app.press(GDK_KEY_Escape);
    app.dispatched();
    EXPECT_TRUE(app.shows(find::key("payment-page-save"))) << "Escape left the page while it saves";
    held->hold(false);
    app.waitUntil([&] { return !app.shows(find::key("payment-page-save")); }, "the page to close once the save is answered");
    EXPECT_TRUE(app.waitFor("Payment method saved"));
    EXPECT_EQ(server.requestsTo("PATCH", "/api/tenant-config/payment-methods/3/").size(), 1u);
  });
}

// ---- the business's modules ----

// The modules at "/settings/modules", light and dark, wide and compact: Purchases switched off while the
// server's answer is lost takes the purchases out of the menu once the modules are read again; Documents switched off and refused says the server's words, keeps its
// switch on and its menu.
TEST_F(AppWindowTest, AModuleSwitchedOffThroughALostAnswerLeavesTheMenuAndARefusalSaysTheServersWords) {
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true), [](AppWindow& app, AccountServer& server) {
    auto purchasesOn = std::make_shared<std::atomic<bool>>(true);
    const auto modules = [purchasesOn](bool activeOnly) {
      json list = json::array();
      const std::pair<const char*, const char*> all[] = {{"pos", "Point of Sale"}, {"purchases", "Purchases"}, {"documents", "Documents"}};
      int order = 0;
      for (const auto& [key, name] : all) {
        const bool on = std::string(key) != "purchases" || *purchasesOn;
        if (activeOnly && !on) continue;
        list.push_back({{"id", ++order}, {"key", key}, {"name", name}, {"category", "core"}, {"display_order", order}, {"is_enabled", on}});
      }
      return std::pair<int, json>{200, list};
    };
    server.route("GET", "/api/tenant-config/business-modules/", [modules](const httplib::Request&) { return modules(false); });
    server.route("GET", "/api/tenant-config/business-modules/active/", [modules](const httplib::Request&) { return modules(true); });
    server.loseAnswers("POST", "/api/tenant-config/business-modules/purchases/disable/",
                       [purchasesOn](const httplib::Request&) { *purchasesOn = false; });
    server.route("POST", "/api/tenant-config/business-modules/documents/disable/", [](const httplib::Request&) {
      return std::pair<int, json>{403, {{"detail", "Core documents cannot be switched off on this plan."}}};
    });
    const auto inTheMenu = [&](const std::string& group) { return app.shows(find::key(group).inside(find::key("workspace-sidebar"))); };
    ASSERT_NO_FATAL_FAILURE(openPage(app, server, "/settings/modules", find::key("module-switch-purchases")));
    ASSERT_TRUE(inTheMenu("purchases")) << "the purchases are not in the menu to start with";
    darkAndCompact(app, "modules");
    app.resize(1280, 720);
    app.settle(server);

    app.click(find::key("module-switch-purchases"));
    app.waitUntil([&] { return !server.requestsTo("POST", "/api/tenant-config/business-modules/purchases/disable/").empty(); },
                  "the switch to be sent");
    app.waitUntil([&] { return app.shows(find::textContaining("may have been recorded")); }, "the lost answer to be said");
    app.waitUntil([&] { return !inTheMenu("purchases"); }, "the purchases to leave the menu once the modules are read again");
    app.settle(server);
    app.screenshot("modules_switched_off_answer_lost");
    EXPECT_TRUE(inTheMenu("documents"));

    app.click(find::key("module-switch-documents"));
    app.waitUntil([&] { return app.shows(find::textContaining("Core documents cannot be switched off on this plan.")); },
                  "the refusal in the server's words");
    app.settle(server);
    app.screenshot("modules_refused");
    EXPECT_FALSE(app.shows(find::textContaining("may have been recorded"))) << "a refusal is said as a lost answer";
    EXPECT_TRUE(inTheMenu("documents")) << "a refused switch took the documents out of the menu";
    EXPECT_EQ(server.requestsTo("POST", "/api/tenant-config/business-modules/documents/disable/").size(), 1u);
  });
}

// ---- adjustment reasons ----

// The stock adjustment reasons at "/settings/general?tab=11": a reason added out of reach of the server waits
// on the device, and the page says so rather than that it was added; back in reach it goes once, and the
// server holds one reason.
TEST_F(AppWindowTest, AnAdjustmentReasonAddedOutOfReachSaysItWaitsOnTheDeviceAndGoesOnce) {
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true), [](AppWindow& app, AccountServer& server) {
    auto made = std::make_shared<KeyedRecords>();
    server.route("GET", "/api/warehouse/adjustment-reasons/", [made](const httplib::Request&) {
      json list = json::array({{{"id", 4}, {"name", "Expired"}, {"code", "EXP"}, {"direction", "decrease"}, {"is_active", true}}});
      if (made->count() > 0) list.push_back({{"id", 5}, {"name", "Damaged"}, {"code", "DMG"}, {"direction", "decrease"}, {"is_active", true}});
      return std::pair<int, json>{200, list};
    });
    server.route("POST", "/api/warehouse/adjustment-reasons/", [made](const httplib::Request& req) {
      made->take(req);
      return std::pair<int, json>{201, {{"id", 5}, {"name", "Damaged"}, {"code", "DMG"}, {"direction", "decrease"}, {"is_active", true}}};
    });
    ASSERT_NO_FATAL_FAILURE(openPage(app, server, "/settings/general?tab=11", find::key("reason-add")));
    app.waitUntil([&] { return app.shows("Expired"); }, "the reasons");
    darkAndCompact(app, "reasons");

    server.setReachable(false);
    app.click(find::key("reason-add"));
    app.waitUntil([&] { return app.shows(find::key("reason-save")); }, "the reason dialog");
    typeInto(app, "reason-name", "Damaged");
    app.press(GDK_KEY_Return);
    app.waitUntil([&] { return app.shows(find::textContaining("Saved on this device")); }, "the page to say the reason waits on the device");
    app.settle();
    app.screenshot("reason_out_of_reach");
    EXPECT_FALSE(app.shows("Reason added")) << "a reason waiting on the device was said to be added";
    EXPECT_FALSE(app.shows(find::key("reason-save"))) << "the dialog stayed over a reason kept on the device";

    server.setReachable(true);
    syncNow(app, "1 pending", [&] { return made->count() > 0; });
    app.settle(server);
    const auto sent = server.requestsTo("POST", "/api/warehouse/adjustment-reasons/");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(json::parse(sent[0].body, nullptr, false).value("name", json()), json("Damaged"));
    EXPECT_EQ(made->count(), 1u);
  });
}

// ---- the audit log ----

// The owner's audit log shows each business's own events, across a switch and a sign-out; an answer that
// is no page says the log could not be loaded, and Retry reads it again.
TEST_F(AppWindowTest, TheAuditLogShowsEachBusinesssOwnEventsAndAnAnswerThatIsNoPageAsAFailure) {
  run({}, [](AppWindow& app, AccountServer& server) {
    ownBothBusinesses(server);
    auto unreadable = std::make_shared<std::atomic<bool>>(false);
    server.route("GET", "/api/audit/logs/", [unreadable](const httplib::Request& request) {
      if (*unreadable) return std::pair<int, json>{200, json::array({"not", "a", "page"})};
      const bool inAcme = request.get_header_value("X-Tenant-Schema") == "acme";
      const json event{{"id", inAcme ? 1 : 2}, {"source", "stock"}, {"action_label", inAcme ? "Acme stock counted" : "Shop price changed"},
                       {"actor", {{"id", 7}, {"name", "Ana"}}}, {"created_at", "2026-12-01T09:00:00Z"}};
      return std::pair<int, json>{200, {{"count", 1}, {"page", 1}, {"page_size", 50}, {"next", nullptr}, {"previous", nullptr},
                                        {"sources", {{"stock", 1}}}, {"results", json::array({event})}}};
    });
    switchAwayAndSignOut(app, server, "/system/audit", "audit", "Acme stock counted", "Shop price changed");

    *unreadable = true;
    app.click(find::tooltip("Refresh audit logs"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Could not load audit logs"); }, 10s))
        << "an answer that is no page was shown as a log";
    EXPECT_FALSE(app.shows("No audit events yet"));
    app.screenshot("unreadable");
    *unreadable = false;
    app.click(find::text("Retry"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Acme stock counted"); }, 10s)) << "Retry did not read the log again";
    app.screenshot("read_again");
  });
}

}  // namespace
