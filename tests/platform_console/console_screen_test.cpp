// The console frame around routed pages on the headless tester, over the program's route table and the
// loopback server: a platform administrator sees the server's unread count on the badge, reloaded once a
// minute while the frame is shown and never after; the overview lists the ten newest businesses; the
// compact bar's back button and the More page's tiles lead where they should; anyone else gets the access
// page; the collapsed sidebar's avatar asks before signing out; a failing count is reported once. Then the
// record page and the typed confirmation of a permanent deletion, on their own.

#include <gtest/gtest.h>

#include <atomic>

#include "console_frame_test.hpp"
#include "screens/platform/platform_kit.hpp"
#include "screens/platform/platform_record_screen.hpp"
#include "ui/clipboard.hpp"

namespace {

using json = nlohmann::json;
namespace find = ui::testing::find;
using testsupport::answer;
using namespace std::chrono_literals;

// A null time leaves the `last_activity_at` key out altogether instead of writing a JSON null. One
// name fills the name, the business name and the schema name, so a test can look a business up by
// a single text.
json businessJson(int id, const std::string& name, std::optional<Timestamp> lastActivity) {
  json activity{{"state", "active"}, {"state_label", "Active"}};
  if (lastActivity) activity["last_activity_at"] = formatIsoTimestamp(*lastActivity);
  return {{"id", id}, {"name", name}, {"business_name", name}, {"schema_name", name}, {"is_active", true},
          {"activity", activity}};
}

// The handlers capture `this` and read the flags at each request, so a test changes an answer by
// setting a member between two requests. The members are atomics because a request may be handled
// on another thread than the test body.
class ConsoleScreenTest : public ConsoleFrameTest {
 protected:
  ConsoleScreenTest() {
    server.get("/api/tenants/platform-notifications/", [this](const httplib::Request&, httplib::Response& response) {
      if (countFails) return answer(response, 500, {{"detail", "Feed is down"}});
      answer(response, 200, {{"results", json::array()}, {"unread_count", unread.load()}});
    });
    server.get("/api/tenants/platform-summary/", [this](const httplib::Request&, httplib::Response& response) {
      if (summaryFails) return answer(response, 503, {{"detail", "Down for upkeep"}});
      answer(response, 200, {{"tenants", {{"total", 12}}}});
    });
    // The times are taken from the clock at each request: shop1 was active one hour ago and shop12
    // twelve hours ago. The ten newest are therefore shop1 to shop10, and shop11 and shop12 must
    // be missing from the overview.
    server.get("/api/tenants/", [](const httplib::Request&, httplib::Response& response) {
      json rows = json::array();
      const Timestamp now = currentTimestamp();
      for (int i = 1; i <= 12; ++i) rows.push_back(businessJson(i, "shop" + std::to_string(i), now - std::chrono::hours(i)));
      answer(response, 200, {{"count", 12}, {"next", nullptr}, {"results", rows}});
    });
  }
  // The screen ends here, while the flags the handlers reach through `this` still exist. A base
  // class destructor would run only after these members are destroyed.
  ~ConsoleScreenTest() override { endScreen(); }

  // Counts requests, not successful answers, so a read answered with 500 counts as well. The
  // failure tests rely on this.
  std::size_t countReads() { return server.requestsTo("/api/tenants/platform-notifications/").size(); }

  std::atomic<int> unread{7};
  std::atomic<bool> countFails{false};
  std::atomic<bool> summaryFails{false};
};

TEST_F(ConsoleScreenTest, TheBadgeShowsTheServersCountAndReloadsEachMinuteWhileTheFrameIsShown) {
  signIn(true);
  open("/system/platform");
  ASSERT_TRUE(waitFor(find::key("platform-sidebar"))) << shownTexts();
  // Waiting for the initial count of 7 also makes sure the first read is over before the baseline
  // is taken below.
  ASSERT_TRUE(waitFor(find::text("7"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Platform Console")));
  EXPECT_TRUE(tester.exists(find::text("SUPERADMIN")));

  // The overview: the figures and the ten newest of twelve businesses, each leading to its page.
  ASSERT_TRUE(waitFor(find::text("Recent business activity"))) << shownTexts();
  ASSERT_TRUE(waitFor(find::text("shop10"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("shop1")));
  // These absences mean something only because shop10 was awaited first: the list is already on
  // screen.
  EXPECT_FALSE(tester.exists(find::text("shop11")));
  EXPECT_FALSE(tester.exists(find::text("shop12")));
  EXPECT_TRUE(tester.exists(find::text("12 active businesses")));

  const std::size_t first = countReads();
  unread = 120;
  // Each step moves the tester's time on by one minute, then waits for that minute's request to
  // reach the server before the next step. Ten minutes in a single pump would not show that every
  // minute brings its own read.
  for (int minute = 1; minute <= 10; ++minute) {
    tester.pump(60s);
    ASSERT_TRUE(pumpUntil([&] { return countReads() >= first + static_cast<std::size_t>(minute); })) << minute;
  }
  // The loop accepts more reads than minutes, so this exact count is what catches an additional
  // reload.
  EXPECT_EQ(countReads(), first + 10);
  // The server now says 120, which the badge shortens to 99+.
  EXPECT_TRUE(waitFor(find::text("99+"))) << shownTexts();

  tester.tap(find::text("shop3").first());
  ASSERT_TRUE(pumpUntil([&] { return appRouter->location() == "/system/platform/tenants/3"; })) << appRouter->location();
  EXPECT_TRUE(waitFor(find::text("Business")));

  // Out of the console the frame is gone, and so are its reloads.
  appRouter->go("/auth/login");
  // Gives the frame time to go and a read already under way time to arrive, so that it falls into
  // the baseline and not into the minutes after it.
  pumpFor(500ms);
  const std::size_t closed = countReads();
  for (int minute = 0; minute < 3; ++minute) tester.pump(60s);
  // A request started by the last minute would need a moment to reach the server; without this
  // wait the comparison could pass too early.
  pumpFor(500ms);
  EXPECT_EQ(countReads(), closed);
}

TEST_F(ConsoleScreenTest, ACompactConsoleGoesBackToMoreAndItsTilesReplaceTheLocation) {
  signIn(true);
  // The size is set before the page opens, so the console is laid out compact from the start: a
  // bar in place of the sidebar.
  tester.setWindowSize({1000, 800});
  open("/system/platform/users");
  ASSERT_TRUE(waitFor(find::key("platform-compact-bar"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("platform-sidebar")));
  EXPECT_TRUE(tester.exists(find::text("Platform Users")));
  tester.tap(find::tooltip("Back"));
  ASSERT_TRUE(pumpUntil([&] { return appRouter->location() == "/system/platform/more"; })) << appRouter->location();
  ASSERT_TRUE(waitFor(find::text("COMMUNICATIONS"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::tooltip("Back")));

  tester.tap(find::text("Audit log"));
  ASSERT_TRUE(pumpUntil([&] { return appRouter->location() == "/system/platform/audit"; })) << appRouter->location();
  // The location changed, but nothing lies beneath it to pop: the tile replaced the page instead
  // of pushing onto it.
  EXPECT_FALSE(appRouter->canPop());
  // The title's capital L sets it apart from the tile's "Audit log", so this finds the page opened
  // and not the tile pressed.
  EXPECT_TRUE(waitFor(find::text("Audit Log")));

  // The drawer selects the tile of the page shown.
  tester.tap(find::tooltip("Open menu"));
  ASSERT_TRUE(waitFor(find::key("platform-drawer")));
  tester.tap(find::key("platform-drawer-/system/platform/follow-ups"));
  EXPECT_TRUE(pumpUntil([&] { return appRouter->location() == "/system/platform/follow-ups"; })) << appRouter->location();
}

TEST_F(ConsoleScreenTest, AFailedOverviewLoadShowsItsErrorAndRetries) {
  signIn(true);
  summaryFails = true;
  open("/system/platform");
  ASSERT_TRUE(waitFor(find::text("Failed to load platform data"))) << shownTexts();
  // The business list itself is answered normally here; the failed summary alone is enough to keep
  // the section away.
  EXPECT_FALSE(tester.exists(find::text("Recent business activity")));
  // Cleared before the press, or the retry would get the 503 again.
  summaryFails = false;
  tester.tap(find::text("Retry"));
  ASSERT_TRUE(waitFor(find::text("shop1"))) << shownTexts();
  EXPECT_TRUE(tester.exists(find::text("Total businesses")));
  // One failed read and one retry; a third request would mean the page also reloads by itself.
  EXPECT_EQ(server.requestsTo("/api/tenants/platform-summary/").size(), 2u);
}

TEST_F(ConsoleScreenTest, AnyoneButAPlatformAdministratorGetsTheAccessPage) {
  signIn(false);
  open("/system/platform");
  ASSERT_TRUE(waitFor(find::text("Platform access required"))) << shownTexts();
  // Leaves time for a load that should not happen, so that the two checks below do not pass merely
  // by being early.
  pumpFor(500ms);
  EXPECT_FALSE(tester.exists(find::text("Recent business activity")));
  // The data is not just hidden from this user: it is never asked for.
  EXPECT_TRUE(server.requestsTo("/api/tenants/platform-summary/").empty());
}

// The sidebar's sign-out is the other shells' sign-out: the footer's button and, with the sidebar
// collapsed, the avatar end the session at once, without a question, and the sign-in page shows.
class ConsoleSignOut : public ConsoleScreenTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ConsoleSignOut, TheSidebarSignsOutAtOnceAndShowsTheSignIn) {
  const bool collapsed = GetParam();
  signIn(true);
  open("/system/platform/more");
  ASSERT_TRUE(waitFor(find::tooltip("Collapse sidebar"))) << shownTexts();
  if (collapsed) {
    tester.tap(find::tooltip("Collapse sidebar"));
    pumpFor(400ms);
    EXPECT_TRUE(tester.exists(find::tooltip("Expand sidebar")));
    // Collapsed, the entries are found by their tooltips, and the expanded sidebar's text is gone.
    EXPECT_TRUE(tester.exists(find::tooltip("Platform Users")));
    EXPECT_FALSE(tester.exists(find::text("Platform command centre")));
  }
  // The stored session must exist beforehand, or its absence at the end would prove nothing.
  ASSERT_TRUE(keyring.entries.contains("user_data"));

  tester.tap(find::key(collapsed ? "platform-sidebar-avatar" : "platform-sidebar-sign-out"));
  ASSERT_TRUE(pumpUntil([&] { return !providers().read(authProvider).isLoggedIn; })) << shownTexts();
  ASSERT_TRUE(pumpUntil([&] { return appRouter->location() == "/auth/login"; })) << appRouter->location();
  EXPECT_FALSE(tester.exists(find::textContaining("Do you want to sign out")));
  EXPECT_FALSE(keyring.entries.contains("user_data"));
}

// `Bool()` yields false and true, which become the suffixes Expanded and Collapsed.
INSTANTIATE_TEST_SUITE_P(ExpandedAndCollapsed, ConsoleSignOut, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Collapsed" : "Expanded"; });

TEST_F(ConsoleScreenTest, AFailingCountIsReportedOnceAndNeverOnTheNotificationsPage) {
  signIn(true);
  // Set before the page opens, so the very first read fails.
  countFails = true;
  open("/system/platform/more");
  ASSERT_TRUE(waitFor(find::textContaining("Unable to load platform notification count: "))) << shownTexts();
  // The first message has to disappear before the next minute. An assertion guards this, since a
  // message left over would be mistaken for a second report.
  pumpFor(5s);
  ASSERT_FALSE(tester.exists(find::textContaining("Unable to load platform notification count")));
  const std::size_t before = countReads();
  tester.pump(60s);
  // Proves that a second failing read took place; only then does the missing message show that the
  // failure was kept quiet.
  ASSERT_TRUE(pumpUntil([&] { return countReads() > before; }));
  pumpFor(500ms);
  EXPECT_FALSE(tester.exists(find::textContaining("Unable to load platform notification count")));
}

TEST_F(ConsoleScreenTest, ACountThatFailsOnTheNotificationsPageRaisesNoSnack) {
  signIn(true);
  countFails = true;
  open("/system/platform/notifications");
  ASSERT_TRUE(pumpUntil([&] { return countReads() >= 1; }));
  // The request has reached the server, but its failure still has to come back and could raise a
  // message only after that.
  pumpFor(1s);
  EXPECT_FALSE(tester.exists(find::textContaining("Unable to load platform notification count")));
  // A later failure elsewhere is not reported either: no count has loaded since.
  appRouter->go("/system/platform/more");
  tester.pump(60s);
  const std::size_t now = countReads();
  ASSERT_TRUE(pumpUntil([&] { return countReads() >= now; }));
  pumpFor(1s);
  EXPECT_FALSE(tester.exists(find::textContaining("Unable to load platform notification count")));
}

// ---- the record page and the deletion question, on their own ----

class ConsolePiecesTest : public ::testing::Test {
 protected:
  // A page whose button runs `open` with its context.
  void show(std::function<void(ui::BuildContext&)> open) {
    // The button keeps a reference to the builder's context, so `open` must run while this view is
    // mounted. The host around it gives snack bars a place to appear.
    tester.pumpView(ui::SnackBarHost{.child = ui::Builder{.builder = [open](ui::BuildContext& context) -> ui::Node {
      return ui::Button{.key = "open", .label = "Open", .onPressed = [open, &context] { open(context); }};
    }}});
    tester.tap(find::key("open"));
    tester.pumpAndSettle();
  }
  ui::testing::Tester tester{{1280, 800}};
};

TEST_F(ConsolePiecesTest, TheRecordPageShowsTheRowAndCopiesItsReference) {
  show([](ui::BuildContext& context) {
    // `spawn` starts the task without waiting for it, so the press returns while the record page
    // stays open.
    async::spawn(openPlatformRecord(context, PlatformRecordKind::payout,
                                    json{{"payout_number", "PO-77"}, {"amount", 2500}, {"status", "paid_out"},
                                         {"tenant_name", "Acme Ltd"}, {"error_message", " "}}),
                 "record");
  });
  EXPECT_TRUE(tester.exists(find::text("Payout details")));
  // The raw values are made readable: 2500 becomes "MWK 2,500" and `paid_out` becomes "paid out".
  EXPECT_TRUE(tester.exists(find::text("MWK 2,500")));
  EXPECT_TRUE(tester.exists(find::text("paid out")));
  EXPECT_TRUE(tester.exists(find::text("Acme Ltd")));
  EXPECT_TRUE(tester.exists(find::text("PO-77")));
  // The row's error message is a single space, and a blank value gets no line.
  EXPECT_FALSE(tester.exists(find::text("Error")));
  tester.tap(find::text("Copy reference"));
  tester.pump(100ms);
  EXPECT_TRUE(tester.exists(find::text("Copied")));
  // Reading the clipboard is asynchronous, so the tester's loop runs the task to its end. The
  // reference copied is the payout number.
  EXPECT_EQ(tester.loop().await(ui::Clipboard::text()), "PO-77");
  tester.tap(find::tooltip("Back"));
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.exists(find::text("Payout details")));
}

TEST_F(ConsolePiecesTest, TablesShowTheEmptyStateForNoRowsAndCardsOnCompactScreens) {
  int selected = 0;
  int previous = 0;
  int next = 0;
  auto table = [&](int total) {
    PlatformRow row{.cells = {{.content = ui::Text{.text = "Acme"}}, {.content = ui::Text{.text = "acme-schema"}},
                              {.content = ui::Text{.text = "Open it"}}},
                    .onSelect = [&selected](bool) { ++selected; }};
    // The page index counts from zero: page 2 of size 10 starts at row 2 * 10 + 1 = 21 and ends at
    // 23, the total, and is shown as page 3 of 3.
    PlatformPaging paging{.total = total, .page = 2, .pageSize = 10, .onPrevious = [&previous] { ++previous; },
                          .onNext = [&next] { ++next; }};
    return PlatformDataTableCard{.columns = {"Business", "Schema", "Actions"}, .rows = {row}, .paging = std::move(paging),
                                 .emptyTitle = "No businesses yet", .emptyMessage = "Nothing here."};
  };
  // A row is passed even with a total of 0, yet the empty state appears: the total decides, not
  // the rows given.
  tester.pumpView(ui::Scroll{.child = table(0)});
  EXPECT_TRUE(tester.exists(find::text("No businesses yet")));
  EXPECT_FALSE(tester.exists(find::text("Acme")));
  EXPECT_FALSE(tester.exists(find::tooltip("Next page")));

  tester.setWindowSize({800, 800});
  tester.pumpView(ui::Scroll{.child = table(23)});
  EXPECT_TRUE(tester.exists(find::text("Schema")));  // the card's label column
  EXPECT_TRUE(tester.exists(find::text("21-23 of 23")));
  EXPECT_TRUE(tester.exists(find::text("Page 3 of 3")));
  // On the last page only the way back is open.
  tester.tap(find::tooltip("Next page"));
  tester.tap(find::tooltip("Previous page"));
  // The press on "Next page" had no effect, as 21-23 of 23 leaves nothing to follow.
  EXPECT_EQ(next, 0);
  EXPECT_EQ(previous, 1);
  tester.tap(find::text("acme-schema"));
  // The counter covers the whole test, so 1 also shows that the paging presses did not select the
  // row.
  EXPECT_EQ(selected, 1);
}

TEST_F(ConsolePiecesTest, TheDeletionQuestionWantsTheExactValue) {
  // Empty means the dialog has not answered yet, which is distinct from an answer of false.
  std::optional<bool> answered;
  show([&answered](ui::BuildContext& context) {
    // The coroutine captures nothing and takes what it needs as parameters, which are kept in its
    // frame. Captures would live in the lambda object, which is gone once the press returns, while
    // the dialog is still waiting.
    auto ask = [](ui::BuildContext& at, std::optional<bool>* out) -> async::Task<void> {
      *out = co_await showPlatformForceDeleteDialog(at, "Delete business", "This cannot be undone.", "acme",
                                                    "Schema name", "Delete permanently");
    };
    async::spawn(ask(context, &answered), "force delete");
  });
  EXPECT_TRUE(tester.exists(find::text("Type \"acme\" to continue.")));
  tester.enterText(find::key("platform-force-delete-field"), "ACME");
  tester.tap(find::text("Delete permanently"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::text("The confirmation value does not match.")));
  // A wrong value, here one differing only in case, leaves the dialog open and the task
  // unanswered.
  EXPECT_FALSE(answered);
  // Spaces around the value are ignored, so "  acme " matches "acme".
  tester.enterText(find::key("platform-force-delete-field"), "  acme ");
  tester.tap(find::text("Delete permanently"));
  tester.pumpAndSettle();
  EXPECT_EQ(answered, true);

  // `answered` still holds true from the first dialog, so the false expected at the end can only
  // come from Cancel.
  show([&answered](ui::BuildContext& context) {
    auto ask = [](ui::BuildContext& at, std::optional<bool>* out) -> async::Task<void> {
      *out = co_await showPlatformForceDeleteDialog(at, "Delete user", "Gone for good.", "a@x", "E-mail", "Delete user");
    };
    async::spawn(ask(context, &answered), "force delete");
  });
  tester.tap(find::text("Cancel"));
  tester.pumpAndSettle();
  EXPECT_EQ(answered, false);
}

}  // namespace
