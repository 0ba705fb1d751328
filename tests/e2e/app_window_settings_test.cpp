// The business settings in a real window (app_window_fixture.hpp).

#include "e2e/app_window_fixture.hpp"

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
