// The drawer cash log over the loopback server: an entry made while the server is out of reach is listed
// as waiting, and once the queue has sent it the log shows the server's entry with nothing pressed.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/utils/price_formatter.hpp"
#include "data/local/sessions/local_sessions.hpp"
#include "data/services/local_db_service.hpp"
#include "data/services/sync_service.hpp"
#include "providers/current_session_provider.hpp"
#include "screens/pos_session/cash_movements_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
using testsupport::answer;
namespace find = ui::testing::find;

const json kSession{{"id", 42},           {"session_number", "S-42"}, {"register", 3},         {"register_name", "Front"},
                    {"opened_by", 7},     {"opened_by_name", "Ann"},  {"status", "open"},      {"opened_at", "2024-05-01T08:00:00Z"},
                    {"opening_cash", 100}, {"expected_cash", 100},    {"total_sales", 50},     {"order_count", 2}};

class DrawerAfterPushTest : public LoopbackScreenTest {
 protected:
  DrawerAfterPushTest() : LoopbackScreenTest({}) {
    PriceFormatter::configure();
    server.get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.path == "/api/pos-sessions/sessions/42/") return answer(res, 200, kSession);
      if (req.path == "/api/pos-sessions/cash-movements/") {
        std::lock_guard lock(mutex);
        ++logReads;
        changed.notify_all();
        return answer(res, 200, {{"results", recorded}});
      }
      answer(res, 200, {{"results", json::array()}});
    });
    // The queued entry is taken only once the log has been read on the server's return, so that read can
    // never list it: only a read after the queue has sent it can.
    server.post("/api/pos-sessions/cash-movements/", [this](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock lock(mutex);
      changed.wait_for(lock, std::chrono::seconds(20), [this] { return logReads > readsBeforeReturn; });
      const json body = json::parse(req.body, nullptr, false);
      keys.push_back(req.get_header_value("X-Idempotency-Key"));
      const json entry{{"id", 900},          {"session", 42},          {"movement_type", body.value("movement_type", "")},
                       {"amount", body.value("amount", 0.0)}, {"reason", body.value("reason", "")}, {"status", "approved"},
                       {"client_key", body.value("client_key", "")}, {"performed_by_name", "Ann"}};
      if (recorded.empty()) recorded.push_back(entry);
      answer(res, 201, entry);
    });
    startRouter({{.path = "/drawer", .builder = [](const router::RouteState&) -> ui::Node { return ui::view<CashMovementsScreen>(); }},
                 {.path = "/elsewhere", .builder = [](const router::RouteState&) -> ui::Node { return ui::Text{.text = "Elsewhere"}; }}},
                "/elsewhere");
    tester.loop().await(LocalDbService::instance().area<LocalSessions>().upsertSessionModel(kSession));
    tester.loop().await(providers().read(currentSessionProvider.notifier()).loadCurrentUserSession(7));
    appRouter->go("/drawer");
  }
  ~DrawerAfterPushTest() override { endScreen(); }

  std::mutex mutex;
  std::condition_variable changed;
  int logReads = 0;
  int readsBeforeReturn = 1 << 30;  // set as the server comes back
  json recorded = json::array();
  std::vector<std::string> keys;
};

TEST_F(DrawerAfterPushTest, AnEntryMadeOfflineShowsTheServersOnceTheQueueHasSentIt) {
  ASSERT_TRUE(waitFor(find::key("cash-out"))) << shownTexts();
  // The business's data was read just now: the server's return within the pull spacing reads nothing again.
  auto& sync = SyncService::instance();
  tester.loop().await(sync.syncDataFromServer(true));
  ASSERT_TRUE(pumpUntil([&] { return !sync.pullRunning(); }));
  pumpFor(std::chrono::seconds(1));  // the log's read on the news of that pull has run
  ASSERT_TRUE(goOfflineOnceSettled());
  tester.tap(find::key("cash-out"));
  ASSERT_TRUE(waitFor(find::key("entry-amount"))) << shownTexts();
  tester.enterText(find::key("entry-amount"), "20");
  tester.enterText(find::key("entry-reason"), "Petty cash");
  tester.tap(find::key("submit-entry"));
  ASSERT_TRUE(waitFor(find::text("Waiting to sync"))) << shownTexts();
  pumpFor(std::chrono::seconds(1));  // a read on earlier news has run, offline

  {
    std::lock_guard lock(mutex);
    readsBeforeReturn = logReads;
  }
  goOnline();
  ASSERT_TRUE(pumpUntil([&] {
    if (!SyncService::instance().pushRunning()) async::spawn(SyncService::instance().syncPendingActions(), "push");
    std::lock_guard lock(mutex);
    return !recorded.empty();
  }));
  ASSERT_TRUE(pumpUntil([&] { return !SyncService::instance().pushRunning(); })) << "the push pass never ended";
  EXPECT_TRUE(waitFor(find::text("Approved"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Waiting to sync"))) << shownTexts();
  std::lock_guard lock(mutex);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].rfind("cm_", 0), 0u);
}

}  // namespace
