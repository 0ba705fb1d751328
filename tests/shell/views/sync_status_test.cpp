// The sync status chip and its "Sync & connection" sheet, over the real offline store and connectivity
// service on fakes.
#include "screens/shared/offline_sync_status.hpp"

#include <gtest/gtest.h>

#include "data/services/sync_service.hpp"
#include "providers/modules/sync_provider.hpp"
#include "services/services_fixture.hpp"
#include "testing/tester.hpp"

namespace {

namespace find = ui::testing::find;

// Records what the sheet asks of synchronisation.
class RecordingSync : public SyncService {
 public:
  // The overrides note one word and finish at once, so a test sees which request a button made
  // without any synchronisation taking place.
  async::Task<void> retryFailedActions() override {
    calls.push_back("retry");
    co_return;
  }
  async::Task<void> clearFailedActions() override {
    calls.push_back("clear");
    co_return;
  }
  async::Task<void> syncPendingActions() override {
    calls.push_back("push");
    co_return;
  }
  // In order of arrival. Tests compare the whole list, so an unexpected extra request fails them
  // too.
  std::vector<std::string> calls;
};

// Manual mode beats the connection, a lost connection beats a running sync, and a running sync
// beats the counts. The first row is online with 3 failed items and still reads "Offline
// (Manual)".
TEST(SyncStatusLook, LabelIconAndColourFollowTheFirstMatchingState) {
  constexpr ui::Color amber = ui::Color::rgb(0xF59E0B);
  constexpr ui::Color red = ui::Color::rgb(0xEF4444);
  constexpr ui::Color blue = ui::Color::rgb(0x3B82F6);
  constexpr ui::Color green = ui::Color::rgb(0x10B981);
  auto state = [](bool online, bool syncing, std::int64_t pending, std::int64_t failed) {
    OfflineSyncSnapshot snapshot;
    snapshot.isOnline = online;
    snapshot.isSyncing = syncing;
    snapshot.pendingCount = pending;
    snapshot.failedCount = failed;
    return snapshot;
  };
  struct Case {
    OfflineSyncSnapshot snapshot;
    bool manual;
    SyncStatusLook look;
  };
  // Label and colour are chosen separately while syncing: one failed item leaves the label at
  // "Syncing" but turns it from blue to red. When idle, failures come before waiting items, so 5
  // pending and 2 failed reads "2 failed".
  const Case cases[]{
      {state(true, false, 0, 3), true, {"Offline (Manual)", "wifi_off", amber}},
      {state(false, true, 2, 0), false, {"Offline", "cloud_off", amber}},
      {state(true, true, 0, 1), false, {"Syncing", "sync", red}},
      {state(true, true, 0, 0), false, {"Syncing", "sync", blue}},
      {state(true, false, 5, 2), false, {"2 failed", "cloud_done", red}},
      {state(true, false, 4, 0), false, {"4 pending", "cloud_done", blue}},
      {state(true, false, 0, 0), false, {"Synced", "cloud_done", green}},
  };
  for (const auto& c : cases) EXPECT_EQ(syncStatusLook(c.snapshot, c.manual), c.look) << c.look.label;
}

class SyncStatusTest : public ::testing::Test {
 protected:
  // The fake server access is set up before the storage is initialised on top of it. A constructor
  // cannot await, so the tester's loop runs the initialisation to its end.
  SyncStatusTest() {
    http = std::make_shared<net::FakeTransport>();
    // The monitor gets the address of networkAvailable, a member that lives until after the
    // destructor's body has ended the access.
    resetServerAccess(keyring, folder, http, std::make_unique<FakeNetworkMonitor>(&networkAvailable));
    tester.loop().await(StorageService::init());
    // The fixture keeps its own pointer to the recorder, so tests can read the calls after it has
    // been installed as the service.
    sync = std::make_shared<RecordingSync>();
    SyncService::reset(sync);
  }
  // The order matters: the view goes first so that nothing on screen still listens, then owed work
  // finishes on the loop, and the services it may use are taken down last.
  ~SyncStatusTest() override {
    tester.pumpView(ui::Box{});
    settleOwedWork(tester.loop());
    SyncService::reset();
    endServerAccess(tester.loop(), folder.path());
  }

  void showChip(bool compact, std::vector<state::Override> overrides = {}) {
    // A new key each time: a new provider container.
    tester.pumpView(ui::Box{.key = ++shown,
                            .child = ui::providerScope(ui::Center{.child = ui::view<OfflineSyncStatus>({.compact = compact})},
                                                       std::move(overrides))});
    tester.pumpAndSettle();
  }
  // A few frames: snack bars are still shown.
  void pumpFrames() {
    // Twenty frames of 16 ms make 320 ms, enough for the sheet and the dialog to move. Settling
    // fully could run on until the snack bar has gone.
    for (int i = 0; i < 20; ++i) tester.pump(std::chrono::milliseconds(16));
  }
  // Waits until the store has taken the update, then lets the chip rebuild. Checks straight after
  // a call therefore see the new state.
  void snapshot(OfflineStoreService::SnapshotUpdate update) {
    tester.loop().await(OfflineStoreService::instance().refreshSnapshot(update));
    tester.pumpAndSettle();
  }

  // Declared first and so destroyed last: its loop outlives the other members.
  ui::testing::Tester tester{{1280, 900}};
  TempFolder folder;
  FakeKeyring keyring;
  bool networkAvailable = true;
  std::shared_ptr<net::FakeTransport> http;
  std::shared_ptr<RecordingSync> sync;
  int shown = 0;
};

TEST_F(SyncStatusTest, ShowsNothingBeforeTheFirstSnapshotAndOnlyTheIconWhenCompact) {
  // The overriding stream delivers no snapshot, which holds the chip in the state before its first
  // value. There it shows nothing at all, not even "Synced".
  showChip(false, {offlineSyncSnapshotProvider.overrideWith(
                      [](state::Ref) { return async::StreamController<OfflineSyncSnapshot>().stream(); })});
  EXPECT_FALSE(tester.exists(find::key("offline-sync-status")));

  showChip(false);
  EXPECT_TRUE(tester.exists(find::text("Synced")));
  snapshot({.extraPendingCount = 4});
  EXPECT_TRUE(tester.exists(find::text("4 pending")));
  snapshot({.isOnline = false});
  EXPECT_TRUE(tester.exists(find::text("Offline")));

  // The provider container is new but the store is the same, so the chip is still offline: its
  // icon shows, without the label.
  showChip(true);
  EXPECT_TRUE(tester.exists(find::key("offline-sync-status")));
  EXPECT_TRUE(tester.exists(find::icon("cloud_off")));
  EXPECT_FALSE(tester.exists(find::text("Offline")));
}

TEST_F(SyncStatusTest, WorkOfflineSwitchesTheManualModeAndTheSheetFollowsIt) {
  showChip(false);
  // One item, to check the singular wording in the sheet.
  snapshot({.extraPendingCount = 1});
  tester.tap(find::key("offline-sync-status"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::text("Sync & connection")));
  EXPECT_TRUE(tester.exists(find::text("Connected")));
  EXPECT_TRUE(tester.exists(find::text("1 item queued for this business.")));
  EXPECT_TRUE(tester.exists(find::text("See what is waiting to sync")));
  EXPECT_TRUE(tester.exists(find::text("Sync now")));

  // The same control switches both ways. The sheet stays open while its content follows, the chip
  // behind it changes too, and "Sync now" disappears because nothing can be sent in manual mode.
  tester.tap(find::key("work-offline"));
  pumpFrames();
  EXPECT_TRUE(ConnectivityService::instance().manualOfflineMode());
  EXPECT_TRUE(tester.exists(find::text("Manually forced offline")));
  EXPECT_FALSE(tester.exists(find::text("Sync now")));
  EXPECT_TRUE(tester.exists(find::text("Offline (Manual)")));
  EXPECT_TRUE(tester.exists(find::text("Working offline. Sales will queue locally until you switch back online.")));

  tester.tap(find::key("work-offline"));
  pumpFrames();
  EXPECT_FALSE(ConnectivityService::instance().manualOfflineMode());
  EXPECT_TRUE(tester.exists(find::text("Back online. Checking connection and syncing queued items.")));
  EXPECT_TRUE(tester.exists(find::text("Sync now")));
  tester.tap(find::text("Sync now"));
  tester.pumpAndSettle();
  EXPECT_FALSE(tester.exists(find::text("Sync & connection")));
  // One entry for the whole test: going back online and pressing the button together asked this
  // service for a single push.
  EXPECT_EQ(sync->calls, std::vector<std::string>{"push"});
}

TEST_F(SyncStatusTest, FailedItemsInManualModeCanBeDismissedAfterConfirmationButNotRetried) {
  // Set through the service before the chip exists, so the chip must pick up the current mode and
  // not just later changes.
  tester.loop().await(ConnectivityService::instance().setManualOfflineMode(true));
  showChip(false);
  snapshot({.extraFailedCount = 3});
  EXPECT_TRUE(tester.exists(find::text("Offline (Manual)")));
  tester.tap(find::key("offline-sync-status"));
  tester.pumpAndSettle();
  EXPECT_TRUE(tester.exists(find::text("3 failed items for this business")));
  EXPECT_TRUE(tester.exists(
      find::text("Reconnect to retry. Dismissing only clears local failed queue records for this business.")));
  // The entry is visible but must not act in manual mode. The sheet has to stay open, as the next
  // step taps another entry in it.
  tester.tap(find::text("Retry failed items"));
  tester.pumpAndSettle();
  EXPECT_TRUE(sync->calls.empty());

  // Keeping them changes nothing.
  tester.tap(find::text("Dismiss failed items"));
  pumpFrames();
  // An assertion that stops the test, because the following tap needs the dialog.
  ASSERT_TRUE(tester.exists(find::text("Dismiss failed items?")));
  tester.tap(find::key("dismiss-keep"));
  pumpFrames();
  EXPECT_TRUE(sync->calls.empty());

  // The second round starts again from the chip and differs from the first just in the answer to
  // the question.
  tester.tap(find::key("offline-sync-status"));
  tester.pumpAndSettle();
  tester.tap(find::text("Dismiss failed items"));
  pumpFrames();
  tester.tap(find::key("dismiss-confirm"));
  pumpFrames();
  // The list was empty before this round, so the one "clear" comes from the confirmation.
  EXPECT_EQ(sync->calls, std::vector<std::string>{"clear"});
  EXPECT_FALSE(tester.exists(find::text("Sync & connection")));
  EXPECT_TRUE(tester.exists(find::text("Failed sync items dismissed")));
}

}  // namespace
