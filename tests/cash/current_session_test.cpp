// The current session state over a scripted server and a real local database: the 15-second check on
// change notices, forced checks on server events and resume, sessions ended elsewhere, and the loads.
#include <gtest/gtest.h>

#include "cash/cash_fixture.hpp"
#include "core/services/app_lifecycle.hpp"
#include "providers/current_session_provider.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

// Makes a session current, then changes the server's answer and fires a trigger to see whether the
// session is read again, kept, replaced or dropped. Triggers are change notices, realtime events,
// a resume of the app or a direct verifyWithServer call. Checks started by a trigger run on the
// loop, so settle has to come before the counts or the state are read. Time moves through
// loop.advance, which lets the spacing of checks and late answers be tested without real waiting.
const std::string kCurrentSessionTestSession42 = "/api/pos-sessions/sessions/42/";

class CurrentSessionTest : public CashTest {
 protected:
  // The lifecycle is reset before the notifier is built: the notifier reacts to resume, and a
  // later reset could take its listener away.
  CurrentSessionTest() {
    AppLifecycle::reset();
    notifier = std::make_shared<CurrentSessionNotifier>(std::make_shared<POSSessionRepository>());
  }
  ~CurrentSessionTest() override { notifier.reset(); }

  // Makes session 42 current, as a load of the register does.
  void holdSession(json extra = json::object()) {
    http->on(Method::get, "/api/pos-sessions/registers/3/current_session/", {{"mine", "true"}})
        .reply(200, session(42, extra));
    loop.await(notifier->loadCurrentSession(3, 5));
    ASSERT_TRUE(notifier->state().session);
  }
  void notice(const char* type) {
    SyncService::instance().notifyDataChanged(type);
    settle();
  }
  // Lets a running check, and what it started, finish.
  void settle() {
    drainDatabases(loop);
    loop.runUntil([this] { return !notifier->verifying(); });
    drainDatabases(loop);
    drainDatabases(loop);
  }
  const CurrentSessionState& state() { return notifier->state(); }

  std::shared_ptr<CurrentSessionNotifier> notifier;
};

TEST_F(CurrentSessionTest, NoticesCheckAtMostEvery15SecondsAndForcedChecksAreNotLimited) {
  holdSession();
  http->on(Method::get, kCurrentSessionTestSession42).reply(200, session(42, {{"total_sales", 90}}));
  // 100 notices spread over 60 seconds of sales: at most 4 reads.
  for (int i = 0; i < 100; ++i) {
    notice(i % 2 ? "order" : "payment");
    loop.advance(std::chrono::milliseconds(600));
  }
  EXPECT_LE(reads(kCurrentSessionTestSession42), 4u);
  EXPECT_GE(reads(kCurrentSessionTestSession42), 3u);
  EXPECT_EQ(state().session->totalSales, 90);

  const auto before = reads(kCurrentSessionTestSession42);
  notice("stock");  // not a watched type
  EXPECT_EQ(reads(kCurrentSessionTestSession42), before);
  loop.advance(std::chrono::seconds(3));
  // An event about session 41 says nothing of the current session 42, so no read follows.
  RealtimeService::instance().events().announce(RealtimeEvent{.type = "pos_session", .id = 41, .op = "update"});
  settle();
  EXPECT_EQ(reads(kCurrentSessionTestSession42), before);
  RealtimeService::instance().events().announce(RealtimeEvent{.type = "pos_session", .id = 42, .op = "update"});
  settle();
  EXPECT_EQ(reads(kCurrentSessionTestSession42), before + 1);
  // No time passes between the event's read and this one, so a resume is not held to the 15
  // seconds either.
  AppLifecycle::instance().notifyResumed();
  settle();
  EXPECT_EQ(reads(kCurrentSessionTestSession42), before + 2);

  // Offline: nothing is asked and the session stays.
  offline();
  AppLifecycle::instance().notifyResumed();
  settle();
  EXPECT_EQ(reads(kCurrentSessionTestSession42), before + 2);
  EXPECT_TRUE(state().session);
}

TEST_F(CurrentSessionTest, ASessionEndedElsewhereIsDroppedWithAMessage) {
  struct Case {
    json answer;
    std::string message;
  };
  // The name is trimmed, and a blank one drops the "by ..." part instead of leaving a gap. A
  // session in closing already counts as ended for this device.
  const Case cases[] = {
      {{{"status", "closed"}, {"closed_by_name", " Ann "}},
       "Your session was closed by Ann on another device. Open a new session to keep selling."},
      {{{"status", "closing"}},
       "Your session was submitted for closing on another device. Open a new session to keep selling."},
      {{{"status", "voided"}, {"closed_by_name", "  "}},
       "Your session was voided on another device. Open a new session to keep selling."},
  };
  for (const auto& c : cases) {
    // Each round needs a fresh session because the round before dropped it.
    holdSession();
    http->on(Method::get, kCurrentSessionTestSession42).reply(200, session(42, c.answer));
    loop.await(notifier->verifyWithServer(true));
    EXPECT_FALSE(state().session);
    EXPECT_EQ(state().error, c.message);
  }

  holdSession();
  http->on(Method::get, kCurrentSessionTestSession42).reply(404, {{"detail", "Not found."}});
  loop.await(notifier->verifyWithServer(true));
  EXPECT_FALSE(state().session);
  EXPECT_EQ(state().error, CurrentSessionNotifier::kSessionGone);
  // The server no longer knows the session, so the stored copy is marked closed too; otherwise a
  // later load from the store could bring it back.
  EXPECT_EQ(storedStatus(42), "closed");

  // Any other failure leaves the session.
  holdSession();
  // A 500 tells nothing about the session itself, so selling may go on with it.
  http->on(Method::get, kCurrentSessionTestSession42).reply(500, {{"detail", "Server down"}});
  loop.await(notifier->verifyWithServer(true));
  EXPECT_EQ(state().session->id, 42);
}

TEST_F(CurrentSessionTest, AnOldChecksAnswerNeverOverwritesANewerSession) {
  holdSession();
  http->on(Method::get, kCurrentSessionTestSession42).reply(200, session(42, {{"status", "closed"}})).after(std::chrono::seconds(2));
  // Kept and not awaited, so the check is still in flight while session 43 is loaded.
  auto check = notifier->verifyWithServer(true);
  EXPECT_TRUE(notifier->verifying());
  notifier->clearSession();
  http->on(Method::get, "/api/pos-sessions/registers/3/current_session/", {{"mine", "true"}})
      .reply(200, session(43));
  loop.await(notifier->loadCurrentSession(3, 5));
  // Now the late "closed" answer for 42 arrives; it must neither drop 43 nor leave its message
  // behind.
  loop.advance(std::chrono::seconds(2));
  loop.await(check);
  EXPECT_EQ(state().session->id, 43);
  EXPECT_EQ(state().error, std::nullopt);
  // A discarded answer must still end the check, or the notifier would go on reporting one as
  // running.
  EXPECT_FALSE(notifier->verifying());
}

TEST_F(CurrentSessionTest, AnActiveSessionsRegisterIsRefreshedAndAnnouncedWhenItsBlockChanged) {
  holdSession();
  std::vector<std::string> announced;
  auto listening = SyncService::instance().changesFor("register").listen(
      [&announced](const RealtimeEvent& event) { announced.push_back(event.type); });
  // Two checks follow, so two answers are queued for each path and used in order.
  http->on(Method::get, kCurrentSessionTestSession42).reply(200, session(42)).reply(200, session(42));
  // The second answer lacks the name but has the same block state, so it must not be announced
  // again.
  http->on(Method::get, "/api/pos-sessions/registers/3/").reply(200, {{"id", 3}, {"name", "Front"}}).reply(200, {{"id", 3}});
  loop.await(notifier->verifyWithServer(true));
  settle();
  EXPECT_EQ(announced, (std::vector<std::string>{"register"}));  // no local copy before
  loop.await(notifier->verifyWithServer(true));
  settle();
  EXPECT_EQ(announced.size(), 1u);  // the same block state
  // The listener writes to a local vector by reference, so it is cancelled before that vector
  // goes.
  listening.cancel();
}

TEST_F(CurrentSessionTest, LoadsFromTheStoreAndAcrossRegisters) {
  store(session(40, {{"status", "closing"}}));
  // A stored session in closing is not taken up again, and the loading flag is lowered even when
  // nothing is found.
  EXPECT_FALSE(loop.await(notifier->loadCurrentUserSession(5)));
  EXPECT_FALSE(state().isLoading);

  // A: closed, B: another cashier's, C: this cashier's paused session. B, then C; A is never asked.
  const std::string a = "/api/pos-sessions/registers/1/current_session/";
  const std::string b = "/api/pos-sessions/registers/2/current_session/";
  const std::string c = "/api/pos-sessions/registers/3/current_session/";
  // Opened by user 9 while the search is for user 5, so it is passed over even though the server
  // returned it for "mine".
  http->on(Method::get, b, {{"mine", "true"}}).reply(200, session(50, {{"register", 2}, {"opened_by", 9}}));
  http->on(Method::get, c, {{"mine", "true"}}).reply(200, session(51, {{"status", "paused"}}));
  // The second entry for register 2 must not cause a second read, and the one without an id cannot
  // be asked about. Register 3 has no is_open and qualifies by its status alone, whatever its
  // spaces and capitals.
  std::vector<Register> registers{Register::fromJson({{"id", 1}, {"is_open", false}}),
                                  Register::fromJson({{"id", 2}, {"is_open", true}}),
                                  Register::fromJson({{"id", 2}}),
                                  Register::fromJson({{"name", "no id"}}),
                                  Register::fromJson({{"id", 3}, {"current_session_status", " Paused "}})};
  const auto found = loop.await(notifier->loadCurrentUserSessionAcrossRegisters(registers, 5));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, 51);
  EXPECT_EQ(state().session->id, 51);
  EXPECT_EQ(reads(b), 1u);
  EXPECT_EQ(reads(a), 0u);

  // A stored open session becomes current and is checked at once.
  notifier->clearSession();
  store(session(60, {{"register", 0}, {"opened_at", "2024-05-02T08:00:00Z"}}));
  http->on(Method::get, "/api/pos-sessions/sessions/60/").reply(200, session(60, {{"register", 0}}));
  EXPECT_EQ(loop.await(notifier->loadCurrentUserSession(5))->id, 60);
  // The stored session is returned before the server has confirmed it, so the check needs time to
  // run.
  settle();
  EXPECT_EQ(reads("/api/pos-sessions/sessions/60/"), 1u);
}

TEST_F(CurrentSessionTest, AnOccupiedRegisterClearsTheSessionAndAFailedVoidIsRaised) {
  holdSession();
  http->on(Method::get, "/api/pos-sessions/registers/3/current_session/", {{"mine", "true"}})
      .reply(409, {{"detail", "Held by Bo"}});
  // A conflict on the register means the held session can no longer be relied on, so it is cleared
  // and the server's text shown.
  loop.await(notifier->loadCurrentSession(3, 5));
  EXPECT_FALSE(state().session);
  EXPECT_EQ(state().error, "Held by Bo");

  holdSession();
  http->on(Method::post, "/api/pos-sessions/sessions/42/void/").reply(400, {{"error", "Session has orders"}});
  // The failure reaches the caller as well as the state. The message sits under "error" here and
  // under "detail" above; both keys are read.
  EXPECT_EQ(failureOf(notifier->voidSession(42)), "Session has orders");
  EXPECT_EQ(state().error, "Session has orders");
  // The server refused, so the session is still open there and has to stay current.
  EXPECT_EQ(state().session->id, 42);
  EXPECT_FALSE(state().isLoading);
}

}  // namespace
