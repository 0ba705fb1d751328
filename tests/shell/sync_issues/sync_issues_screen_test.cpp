// The sync issues page on the headless tester, over a sync service that answers a fixed list of issues and
// records what the page asks of it.
#include "screens/sync/sync_issues_screen.hpp"

#include <gtest/gtest.h>

#include "data/services/connectivity_service.hpp"
#include "data/services/sync_service.hpp"
#include "providers/modules/sync_provider.hpp"
#include "services/services_fixture.hpp"
#include "testing/tester.hpp"
#include "ui/clipboard.hpp"
#include "ui/view.hpp"

namespace {

namespace find = ui::testing::find;
using json = nlohmann::json;

// Stands in for the real sync service. Listings answer from the issues field, or wait on
// heldListing when a test has set it; the actions note their name and issue id in calls, which the
// tests compare as a whole to catch both missing and extra requests.
class ScriptedIssuesSync : public SyncService {
 public:
  async::Task<std::vector<SyncIssue>> listSyncIssues() override {
    ++listings;
    // Suspends the listing until the test completes or fails the held one, which keeps the page in
    // its loading state for as long as the test needs.
    if (heldListing) co_return co_await heldListing->task();
    co_return issues;
  }
  async::Task<void> retryIssue(SyncIssue issue) override {
    calls.push_back("retry " + issue.id);
    co_return;
  }
  async::Task<void> discardIssue(SyncIssue issue) override {
    calls.push_back("discard " + issue.id);
    // The issue leaves the list as well, so the next listing shows the page without it. The
    // retries leave the list as it is.
    std::erase_if(issues, [&issue](const SyncIssue& listed) { return listed.id == issue.id; });
    co_return;
  }
  async::Task<void> retryFailedActions() override {
    calls.push_back("retry all");
    co_return;
  }
  async::Task<void> syncPendingActions() override {
    calls.push_back("push");
    co_return;
  }
  std::vector<SyncIssue> issues;
  std::optional<async::Completer<std::vector<SyncIssue>>> heldListing;
  std::vector<std::string> calls;
  int listings = 0;
};

// Builds an issue with a fixed time and payload, so that the tests differ just in what they pass.
// An empty reason stands for an item that has not been refused yet.
SyncIssue queued(std::string id, std::string type, std::string path, std::string status, std::string reason,
                 std::optional<int> httpStatus = std::nullopt) {
  // Initializers run in the order written, so the attempts are worked out from the status before
  // the status is moved away: "failed" gives 5, another status 0.
  return SyncIssue{.id = std::move(id), .source = SyncQueueSource::local, .entityType = std::move(type),
                   .entityId = "-71", .path = std::move(path), .data = json{{"total", 12}, {"items", json::array({1})}},
                   .createdAt = Timestamp(std::chrono::seconds(1766150000)), .attempts = status == "failed" ? 5 : 0,
                   .status = std::move(status), .reason = std::move(reason), .httpStatus = httpStatus};
}

// Sets up storage, connectivity and the scripted sync service for each test, with one failed issue
// and two pending ones. The services are reached through shared instances, so the destructor has
// to put them back before the next test starts.
class SyncIssuesScreenTest : public ::testing::Test {
 protected:
  SyncIssuesScreenTest() {
    http = std::make_shared<net::FakeTransport>();
    // The monitor is given the address of networkAvailable, so that member must stay alive until
    // server access is ended.
    resetServerAccess(keyring, folder, http, std::make_unique<FakeNetworkMonitor>(&networkAvailable));
    tester.loop().await(StorageService::init());
    ConnectivityService::instance().markReachable();
    sync = std::make_shared<ScriptedIssuesSync>();
    sync->issues = {queued("sale-1", "order", "/api/pos/orders/", "failed", "Session is closed", 400),
                    queued("stock-1", "stock_adjustment", "/api/warehouse/adjustments/", "pending", "Server returned 500", 500),
                    queued("stock-2", "product", "/api/products/", "pending", "")};
    // Installed before a page is shown, so the first listing already goes to the scripted service.
    SyncService::reset(sync);
  }
  ~SyncIssuesScreenTest() override {
    // The page is replaced by an empty box first, so that it is gone before the services it uses.
    // Work still owed is then run on the loop, and the folder goes last, while its member is still
    // alive.
    tester.pumpView(ui::Box{});
    settleOwedWork(tester.loop());
    SyncService::reset();
    endServerAccess(tester.loop(), folder.path());
  }

  void show() {
    tester.pumpView(ui::providerScope(ui::view<SyncIssuesScreen>()));
    tester.pumpAndSettle();
  }
  // Advances a fixed 20 x 16 = 320 ms instead of waiting for the page to settle. Tests use it to
  // look at a passing message or at a load that has not finished.
  void pumpFrames() {
    for (int i = 0; i < 20; ++i) tester.pump(std::chrono::milliseconds(16));
  }

  ui::testing::Tester tester{{1280, 900}};
  TempFolder folder;
  FakeKeyring keyring;
  bool networkAvailable = true;
  std::shared_ptr<net::FakeTransport> http;
  std::shared_ptr<ScriptedIssuesSync> sync;
};

// The three issues split into one failed and two waiting. Buttons are found by keys made from the
// action and the issue id, since several cards carry the same button text.
TEST_F(SyncIssuesScreenTest, SplitsFailedFromWaitingAndOffersTheFixesOfEachProblem) {
  show();
  EXPECT_TRUE(tester.exists(find::text("Needs attention (1)")));
  EXPECT_TRUE(tester.exists(find::text("Waiting (2)")));
  EXPECT_TRUE(tester.exists(find::text("1 item needs your attention")));
  EXPECT_TRUE(tester.exists(find::text("Retry all failed")));
  EXPECT_TRUE(tester.exists(find::text("Sync now")));
  // The failed sale: its problem, the server's words, and retry before discard.
  EXPECT_TRUE(tester.exists(find::text("New sale")));
  EXPECT_TRUE(tester.exists(find::text("Till session already closed")));
  EXPECT_TRUE(tester.exists(find::text("Server said: Session is closed")));
  EXPECT_TRUE(tester.exists(find::key("fix-retry-sale-1")));
  EXPECT_TRUE(tester.exists(find::key("fix-discard-sale-1")));
  EXPECT_FALSE(tester.exists(find::text("New stock adjustment")));

  tester.tap(find::text("Waiting (2)"));
  tester.pumpAndSettle();
  // A waiting item retried after a refusal shows its problem and may be discarded; one without a reason not.
  EXPECT_TRUE(tester.exists(find::text("Server problem")));
  EXPECT_TRUE(tester.exists(find::key("fix-discard-stock-1")));
  EXPECT_TRUE(tester.exists(find::text("In the queue - it will be sent in a moment.")));
  EXPECT_FALSE(tester.exists(find::key("fix-discard-stock-2")));

  tester.tap(find::key("fix-retry-stock-2"));
  pumpFrames();
  // Comparing the whole list proves that the tap sent this one item and did not set off a retry of
  // the others.
  EXPECT_EQ(sync->calls, std::vector<std::string>{"retry stock-2"});
  EXPECT_TRUE(tester.exists(find::text("Sent again.")));
}

TEST_F(SyncIssuesScreenTest, DiscardAsksFirstAndKeepItChangesNothing) {
  show();
  tester.tap(find::key("fix-discard-sale-1"));
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.exists(find::text("Discard this sale?")));
  EXPECT_TRUE(tester.exists(find::textContaining("never reached the server")));
  tester.tap(find::key("discard-copy"));
  pumpFrames();
  EXPECT_TRUE(tester.exists(find::text("Discard this sale?")));  // copying leaves the dialog open
  // The copied text is JSON and spells the title "New Sale", unlike the card's "New sale".
  EXPECT_NE(tester.loop().await(ui::Clipboard::text()).find("\"what\": \"New Sale\""), std::string::npos);
  tester.tap(find::key("discard-keep"));
  tester.pumpAndSettle();
  // Opening the dialog, copying and keeping must leave the service untouched; the discard below is
  // then the first call recorded.
  EXPECT_TRUE(sync->calls.empty());

  tester.tap(find::key("fix-discard-sale-1"));
  tester.pumpAndSettle();
  tester.tap(find::key("discard-confirm"));
  pumpFrames();
  EXPECT_EQ(sync->calls, std::vector<std::string>{"discard sale-1"});
  EXPECT_TRUE(tester.exists(find::text("Discarded.")));
  tester.pumpAndSettle();
  // The scripted service dropped the sale, so the zero shows that the page reflects the list after
  // the discard.
  EXPECT_TRUE(tester.exists(find::text("Needs attention (0)")));
  EXPECT_TRUE(tester.exists(find::text("Nothing needs your attention.")));
}

// The device's queue counted one failed and two waiting writes (what the status chip shows); the list of
// them is slow to come and then cannot be read from the store.
TEST_F(SyncIssuesScreenTest, AListNotReadYetOrUnreadableIsNeverShownAsEverythingSynced) {
  // Puts the counts into the store's snapshot, apart from the list, so the page has numbers to
  // show before the items arrive.
  tester.loop().await(OfflineStoreService::instance().refreshSnapshot({.extraPendingCount = 2, .extraFailedCount = 1}));
  // Has to be set before the page is pumped, or the first listing would answer at once. The page
  // is then advanced by frames, because its load stays open.
  sync->heldListing.emplace();
  tester.pumpView(ui::providerScope(ui::view<SyncIssuesScreen>()));
  pumpFrames();
  EXPECT_TRUE(tester.exists(find::text("1 item needs your attention")));
  EXPECT_TRUE(tester.exists(find::text("Needs attention (1)")));
  EXPECT_TRUE(tester.exists(find::text("Waiting (2)")));
  EXPECT_FALSE(tester.exists(find::text("Everything is synced")));

  // Ends the held listing with an error. The counts from the snapshot must survive it, so that a
  // failed read does not look like an empty queue.
  sync->heldListing->failWith(std::runtime_error("database disk image is malformed"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::key("sync-issues-error")));
  EXPECT_TRUE(tester.exists(find::text("The items kept on this device could not be read")));
  EXPECT_TRUE(tester.exists(find::text("Waiting (2)")));
  EXPECT_FALSE(tester.exists(find::text("Everything is synced")));
}

// The report in the details sheet keeps the sheet's side margins, those of its title and its button: at
// a compact width its lines do not run into the window's edges.
TEST_F(SyncIssuesScreenTest, TheDetailsReportKeepsTheSheetsMargins) {
  show();
  tester.tap(find::key("details-sale-1"));
  tester.pumpAndSettle();
  ASSERT_TRUE(tester.exists(find::key("sync-issue-report")));
  const ui::Rect report = tester.rectOf(find::key("sync-issue-report"));
  const ui::Rect button = tester.rectOf(find::key("copy-details"));
  // The button spans the sheet's content width and serves as the measure: the report may be
  // narrower, but neither edge may pass the button's.
  EXPECT_GE(report.left(), button.left());
  EXPECT_LE(report.right(), button.right());
}

TEST_F(SyncIssuesScreenTest, InManualOfflineModeRetryOnlyTellsTheUserAndBulkActionsAreHidden) {
  // Set before the page is shown, so that its first frame is already offline. The network itself
  // stays available; the user's choice alone has to hold back the retry.
  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(true));
  show();
  EXPECT_FALSE(tester.exists(find::text("Retry all failed")));
  EXPECT_FALSE(tester.exists(find::text("Sync now")));
  tester.tap(find::key("fix-retry-sale-1"));
  pumpFrames();
  EXPECT_TRUE(sync->calls.empty());
  EXPECT_TRUE(tester.exists(find::text("The device is offline - it will be sent automatically when it is back online.")));
}

TEST_F(SyncIssuesScreenTest, RetryAllRunsOnceAndReloads) {
  show();
  // Taken after the page has loaded, so the first listing is not mistaken for the reload.
  const int before = sync->listings;
  tester.tap(find::text("Retry all failed"));
  pumpFrames();
  EXPECT_EQ(sync->calls, std::vector<std::string>{"retry all"});
  EXPECT_TRUE(tester.exists(find::text("Retrying everything that failed.")));
  tester.pumpAndSettle();
  // Asks for at least one more listing, not an exact number, so an additional refresh of the page
  // does not break the test.
  EXPECT_GT(sync->listings, before);
}

}  // namespace
