// The sync issues page, in a real window (app_window_fixture.hpp).

#include "e2e/app_window_fixture.hpp"

namespace {

using namespace app_window;

// The sync issues page opened from the sync chip's sheet (the loopback server leaves datasets out, so the
// sheet offers the way there), at full and compact width, light and dark; Escape goes back.
TEST_F(AppWindowTest, SyncIssuesPageFromTheSyncSheet) {
  run(testsupport::storedBusinessSession(AccountServer::kRights), [](AppWindow& app, AccountServer&) {
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("workspace-sidebar")); }))
        << "the workspace shell never showed";
    app.focusWindow();
    app.resize(1280, 720);
    ASSERT_TRUE(app.spinUntil([&] { return app.shows(find::key("offline-sync-status")); })) << "no sync chip";
    app.click(find::key("offline-sync-status"));
    ASSERT_TRUE(app.waitFor("Sync & connection")) << "the sheet never opened";
    app.screenshot("sync_sheet");
    const bool failed = app.shows("See what failed and how to fix it");
    if (!failed && !app.shows("See what is waiting to sync")) GTEST_SKIP() << "nothing for the sheet to show";
    app.click(find::text(failed ? "See what failed and how to fix it" : "See what is waiting to sync"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sync issues"); })) << "the page never opened";
    app.settle();
    for (const bool dark : {false, true}) app.screenshot("sync_issues_" + app.appearance(dark));
    app.click(find::text("Waiting (0)"));
    app.screenshot("sync_issues_waiting_dark");
    app.resize(380, 720);
    app.screenshot("sync_issues_compact_dark");
    app.appearance(false);
    app.screenshot("sync_issues_compact_light");
    app.resize(1280, 720);
    app.press(GDK_KEY_Escape);
    app.settle();
    EXPECT_FALSE(app.shows(find::text("Sync issues")));
    app.screenshot("sync_issues_after_escape");
    // Again, and back with the page's own back button.
    app.click(find::key("offline-sync-status"));
    ASSERT_TRUE(app.waitFor("Sync & connection"));
    app.click(find::text(failed ? "See what failed and how to fix it" : "See what is waiting to sync"));
    ASSERT_TRUE(app.spinUntil([&] { return app.shows("Sync issues"); }));
    app.click(find::key("sync-issues-back"));
    app.settle();
    EXPECT_FALSE(app.shows(find::text("Sync issues")));
  });
}

}  // namespace
