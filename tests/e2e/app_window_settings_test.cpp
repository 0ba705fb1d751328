// The business settings in a real window (app_window_fixture.hpp).

#include "e2e/app_window_fixture.hpp"

namespace {

using namespace app_window;

// The branches section at "/settings/general?tab=5": its branches light and dark, wide and compact; the add
// dialog, which a tap outside does not close, left with Escape as soon as it opens and again with a name
// typed, nothing sent either time.
TEST_F(AppWindowTest, TheBranchDialogIsLeftWithEscapeAndSendsNothing) {
  run(testsupport::storedBusinessSession(AccountServer::kRights, true, true), [](AppWindow& app, AccountServer& server) {
    server.answer("/api/tenant-config/stores/",
                  {{"count", 2},
                   {"next", nullptr},
                   {"results", json::array({{{"id", 5}, {"name", "Area 3"}, {"code", "A3"}, {"is_active", true}, {"is_headquarters", true}},
                                            {{"id", 6}, {"name", "Old Town"}, {"code", "OT"}, {"is_active", false}}})}});
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); })) << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    appRouterOf(app).go("/settings/general?tab=5");
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Old Town") && app.shows(find::key("branch-add")); }, 10s))
        << "the branches never showed";
    app.settle(server);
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
  });
}

}  // namespace
