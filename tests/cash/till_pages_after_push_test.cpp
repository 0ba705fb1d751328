// The till's pages over the loopback server: a record made while the server is out of reach is listed as
// the device's, and once the queue has sent it the page shows the server's with nothing pressed.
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
#include "providers/held_orders_provider.hpp"
#include "screens/pos_session/cash_movements_screen.hpp"
#include "screens/pos_session/held_orders_screen.hpp"
#include "support/loopback_screen_test.hpp"

namespace {

using json = nlohmann::json;
using testsupport::answer;
namespace find = ui::testing::find;

const json kSession{{"id", 42},           {"session_number", "S-42"}, {"register", 3},         {"register_name", "Front"},
                    {"opened_by", 7},     {"opened_by_name", "Ann"},  {"status", "open"},      {"opened_at", "2024-05-01T08:00:00Z"},
                    {"opening_cash", 100}, {"expected_cash", 100},    {"total_sales", 50},     {"order_count", 2}};

class TillPagesAfterPushTest : public LoopbackScreenTest {
 protected:
  TillPagesAfterPushTest() : LoopbackScreenTest({}) {
    PriceFormatter::configure();
    server.get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.path == "/api/pos-sessions/sessions/42/") return answer(res, 200, kSession);
      if (req.path == "/api/pos-sessions/cash-movements/") {
        std::lock_guard lock(mutex);
        ++logReads;
        changed.notify_all();
        return answer(res, 200, {{"results", recorded}});
      }
      if (req.path == "/api/pos-sessions/held-orders/") {
        std::lock_guard lock(mutex);
        ++logReads;
        changed.notify_all();
        return answer(res, 200, {{"results", held}});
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
    server.post("/api/pos-sessions/held-orders/", [this](const httplib::Request& req, httplib::Response& res) {
      std::unique_lock lock(mutex);
      changed.wait_for(lock, std::chrono::seconds(20), [this] { return logReads > readsBeforeReturn; });
      const json body = json::parse(req.body, nullptr, false);
      keys.push_back(req.get_header_value("X-Idempotency-Key"));
      const json cart{{"id", 900}, {"label", body.value("label", "")}, {"session", 42}, {"status", "held"}, {"cart_total", 3},
                      {"held_at", "2024-05-01T08:00:00Z"}, {"cart_data", body.value("cart_data", json::object())}};
      if (held.empty()) held.push_back(cart);
      answer(res, 201, cart);
    });
    startRouter({{.path = "/drawer", .builder = [](const router::RouteState&) -> ui::Node { return ui::view<CashMovementsScreen>(); }},
                 {.path = "/held", .builder = [](const router::RouteState&) -> ui::Node { return ui::view<HeldOrdersScreen>(); }},
                 {.path = "/elsewhere", .builder = [](const router::RouteState&) -> ui::Node { return ui::Text{.text = "Elsewhere"}; }}},
                "/elsewhere");
    tester.loop().await(LocalDbService::instance().area<LocalSessions>().upsertSessionModel(kSession));
    tester.loop().await(providers().read(currentSessionProvider.notifier()).loadCurrentUserSession(7));
  }
  // The business's data was read just now, so the server's return within the pull spacing reads nothing
  // again, and the page's reads on the news of that pull have run.
  void readRecently() {
    auto& sync = SyncService::instance();
    tester.loop().await(sync.syncDataFromServer(true));
    ASSERT_TRUE(pumpUntil([&] { return !sync.pullRunning(); }));
    pumpFor(std::chrono::seconds(1));
  }
  // The server comes back and the queue is sent; the server takes a write only once the page has been read
  // on its return, so that read never lists it.
  void returnAndSend(const json& sent) {
    pumpFor(std::chrono::seconds(1));  // a read on earlier news has run, offline
    {
      std::lock_guard lock(mutex);
      readsBeforeReturn = logReads;
    }
    goOnline();
    ASSERT_TRUE(pumpUntil([&] {
      if (!SyncService::instance().pushRunning()) async::spawn(SyncService::instance().syncPendingActions(), "push");
      std::lock_guard lock(mutex);
      return !sent.empty();
    }));
    ASSERT_TRUE(pumpUntil([&] { return !SyncService::instance().pushRunning(); })) << "the push pass never ended";
  }
  ~TillPagesAfterPushTest() override { endScreen(); }

  std::mutex mutex;
  std::condition_variable changed;
  int logReads = 0;
  int readsBeforeReturn = 1 << 30;  // set as the server comes back
  json recorded = json::array();  // the drawer entries the server holds
  json held = json::array();      // the held carts the server holds
  std::vector<std::string> keys;
};

TEST_F(TillPagesAfterPushTest, AnEntryMadeOfflineShowsTheServersOnceTheQueueHasSentIt) {
  appRouter->go("/drawer");
  ASSERT_TRUE(waitFor(find::key("cash-out"))) << shownTexts();
  readRecently();
  ASSERT_TRUE(goOfflineOnceSettled());
  tester.tap(find::key("cash-out"));
  ASSERT_TRUE(waitFor(find::key("entry-amount"))) << shownTexts();
  tester.enterText(find::key("entry-amount"), "20");
  tester.enterText(find::key("entry-reason"), "Petty cash");
  tester.tap(find::key("submit-entry"));
  ASSERT_TRUE(waitFor(find::text("Waiting to sync"))) << shownTexts();
  returnAndSend(recorded);
  EXPECT_TRUE(waitFor(find::text("Approved"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::text("Waiting to sync"))) << shownTexts();
  std::lock_guard lock(mutex);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].rfind("cm_", 0), 0u);
}

// A cart parked offline is listed under its temporary id; once its hold is sent, the list offers the
// server's cart, so Resume and Abandon name a cart the server knows.
TEST_F(TillPagesAfterPushTest, ACartHeldOfflineIsListedAsTheServersOnceTheQueueHasSentIt) {
  appRouter->go("/held");
  ASSERT_TRUE(waitFor(find::text("No held orders"))) << shownTexts();
  readRecently();
  ASSERT_TRUE(goOfflineOnceSettled());
  const json cart{{"items", {{{"product_id", 1}, {"product_name", "Tea"}, {"quantity", 1}, {"unit_price", 3}}}}};
  const auto parked = tester.loop().await(providers().read(heldOrdersProvider.notifier()).createHeldOrder(cart, "Table 4", 42, 3));
  ASSERT_TRUE(parked && parked->id && *parked->id < 0);
  ASSERT_TRUE(waitFor(find::key("resume-" + std::to_string(*parked->id)))) << shownTexts();
  returnAndSend(held);
  EXPECT_TRUE(waitFor(find::key("resume-900"))) << shownTexts();
  EXPECT_FALSE(tester.exists(find::key("resume-" + std::to_string(*parked->id))));
  std::lock_guard lock(mutex);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_FALSE(keys[0].empty());
}

}  // namespace
