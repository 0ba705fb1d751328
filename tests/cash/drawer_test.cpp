// Drawer movements: the record's tolerant reading, a session's movements paged to the end and stored, the
// stored copy when the server fails, a movement recorded out of reach stored and queued together under
// its client key (and replayed once over the wire), refusals, and the drawer state holder.
#include <gtest/gtest.h>

#include <atomic>

#include "data/services/sync_service.hpp"
#include "net/curl_transport.hpp"
#include "providers/pos_session_providers.hpp"
#include "support/loopback_server.hpp"
#include "cash_fixture.hpp"
#include "data/local/sales/local_sales_documents.hpp"
#include "data/local/sync/local_sync_queue.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

// Reading and recording share this path: GET lists a session's movements and POST records one. A
// scripted reply is therefore tied to a Method, and a test can make one fail while the other
// answers.
constexpr const char* kMovements = "/api/pos-sessions/cash-movements/";

json movement(std::int64_t id, std::int64_t session, const char* type, double amount, json extra = json::object()) {
  json value{{"id", id}, {"session", session}, {"movement_type", type}, {"amount", amount}, {"reason", "Float"},
             {"status", "approved"}, {"created_at", "2024-05-01T09:00:00Z"}};
  // Keys in extra overwrite the defaults above and new ones are added, so {{"status", "pending"}}
  // turns the approved default into a pending movement. Both sides must be JSON objects, which is
  // why extra defaults to an empty object and not to null.
  value.update(extra);
  return value;
}

class DrawerTest : public CashTest {
 protected:
  // Awaiting on the fixture's loop drives the queue read to its end, so a test can compare plain
  // rows at once.
  std::vector<json> queued() { return loop.await(local().area<LocalSyncQueue>().getPendingSyncItems()); }
};

TEST(CashMovementRecord, ReadsTolerantlyAndCountsOnlyApprovedMovements) {
  struct Case {
    json input;
    std::string status;
    double amount;
    bool cashIn;
  };
  // Direction and status are read independently: the pending rows still expect cash in. The rows
  // without a movement_type expect cash in too, while a type that is present but unknown, tip_jar,
  // expects cash out.
  const std::vector<Case> cases{
      {{{"amount", "1500.50"}, {"status", "approved"}}, "approved", 1500.5, true},
      {{{"amount", "1,500.50"}, {"status", "approved"}}, "approved", 0, true},  // a comma is no decimal separator
      {{{"amount", 5}}, "pending", 5, true},                                     // no status: not approved yet
      {{{"amount", 5}, {"status", "  "}}, "pending", 5, true},
      {{{"amount", 5}, {"movement_type", "purchase_return"}, {"status", "approved"}}, "approved", 5, true},
      {{{"amount", 5}, {"movement_type", "tip_jar"}, {"status", "approved"}}, "approved", 5, false},
  };
  for (const auto& c : cases) {
    const CashMovement m = CashMovement::fromJson(c.input);
    EXPECT_EQ(m.status, c.status) << c.input.dump();
    EXPECT_DOUBLE_EQ(m.amount, c.amount) << c.input.dump();
    EXPECT_EQ(m.isCashIn(), c.cashIn) << c.input.dump();
  }
  // A present key wins even when unusable; the performer object fills in only for absent keys.
  const CashMovement odd = CashMovement::fromJson(
      {{"session", {{"id", 4}}}, {"session_id", 9}, {"performed_by_details", {{"id", 7}, {"full_name", " Ann "}}},
       {"performed_by_name", ""}, {"authorized_by_user", {{"id", 2}, {"email", "boss@x"}}}});
  // The session key holds an object and not a number, so the result is 0; neither the nested 4 nor
  // session_id 9 is used instead.
  EXPECT_EQ(odd.sessionId, 0);
  EXPECT_EQ(odd.performedBy, 7);
  // The name key is present though blank, so " Ann " from the details is not taken, while
  // performed_by is absent and its 7 does come from there.
  EXPECT_EQ(odd.performedByName, "");
  EXPECT_EQ(odd.authorizedBy, 2);
  // This user object has no full_name, so the email serves as the name.
  EXPECT_EQ(odd.authorizedByName, "boss@x");

  const std::vector<CashMovement> list{CashMovement::fromJson(movement(1, 4, "cash_in", 100)),
                                       CashMovement::fromJson(movement(2, 4, "cash_out", 30)),
                                       CashMovement::fromJson(movement(3, 4, "cash_out", 500, {{"status", "pending"}}))};
  // Only movements 1 and 2 count: 100 in, 30 out, net 70. Were the pending 500 counted as well,
  // cash out would be 530 and the net -430.
  const CashMovementTotals totals = approvedTotals(list);
  EXPECT_DOUBLE_EQ(totals.cashIn, 100);
  EXPECT_DOUBLE_EQ(totals.cashOut, 30);
  EXPECT_DOUBLE_EQ(totals.net(), 70);
}

TEST_F(DrawerTest, ASessionsMovementsArePagedToTheEndAndStoredForTheOfflineRead) {
  json first = json::array();
  // A hundred rows fill the first page at the page size checked below, so the 101st can come only
  // from a second read.
  for (int i = 1; i <= 100; ++i) first.push_back(movement(i, 4, "cash_in", 1));
  http->on(Method::get, kMovements, {{"page", "1"}})
      .reply(200, {{"results", first}, {"links", {{"next", "https://x/?page=2"}}}});
  http->on(Method::get, kMovements, {{"page", "2"}}).reply(200, {{"results", {movement(101, 4, "cash_out", 40)}}, {"links", {{"next", nullptr}}}});
  const auto movements = loop.await(repository.getCashMovements(4));
  ASSERT_EQ(movements.size(), 101u);
  // The 40 is on page two alone, so this sum also shows that the later page was merged in and not
  // just counted.
  EXPECT_EQ(approvedTotals(movements).cashOut, 40);
  bool hundred = false;
  // The requests are kept in a local because the loop below holds a reference into the first one's
  // query.
  const auto firstRead = http->requestsTo(kMovements);
  for (const auto& [name, value] : firstRead[0].query) hundred = hundred || (name == "page_size" && value == "100");
  EXPECT_TRUE(hundred);

  // Out of reach: every stored movement, oldest first; with none stored the read fails.
  http->on(Method::get, kMovements).fail(net::FailureKind::connectionError);
  // These rows were stored by the successful read above, so this step depends on that one having
  // run first. Session 5 was never read and has nothing to fall back on.
  EXPECT_EQ(loop.await(repository.getCashMovements(4)).size(), 101u);
  EXPECT_EQ(failureOf(repository.getCashMovements(5)), "Could not reach the Tavrin server. Check your connection and try again.");
  // A refused read with nothing stored gives the read's own text.
  online();
  http->on(Method::get, kMovements, {{"session", "6"}}).reply(204, json::object());
  EXPECT_EQ(failureOf(repository.getCashMovements(6)), "Failed to load cash movements");
}

TEST_F(DrawerTest, AMovementOutOfReachIsStoredAndQueuedUnderItsClientKey) {
  // After a receive timeout the client cannot tell whether the server took the entry. The queued
  // copy must therefore carry the same key as the request already sent, so that a repeat can be
  // recognised.
  http->on(Method::post, kMovements).fail(net::FailureKind::receiveTimeout);
  const CashMovement queuedMovement = loop.await(repository.createCashMovement(4, "purchase_return", 25, "Change back", 9));
  EXPECT_EQ(queuedMovement.status, "queued");
  // There is no server id yet; until the entry is synced, the client key is what identifies it.
  EXPECT_FALSE(queuedMovement.id);
  const auto sent = http->requestsTo(kMovements);
  ASSERT_EQ(sent.size(), 1u);
  const json body = json::parse(sent[0].body);
  const std::string key = body["client_key"];
  // rfind with position 0 can match only at the start, so a result of 0 means the key begins with
  // cm_.
  EXPECT_EQ(key.rfind("cm_", 0), 0u);
  EXPECT_EQ(sent[0].request.headers.get("X-Idempotency-Key"), key);
  EXPECT_EQ(body["purchase_advance_id"], 9);

  const auto rows = queued();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["id"], key);
  EXPECT_EQ(rows[0]["entity_id"], key);
  EXPECT_EQ(rows[0]["entity_type"], "cash_movement");
  // The queue holds the whole body as first sent, client_key included, so a replay repeats the
  // same request and does not build a new one.
  EXPECT_EQ(rows[0]["data"], body);

  // Listed before the server's, as waiting.
  online();
  http->on(Method::get, kMovements).reply(200, {{"results", {movement(1, 4, "cash_in", 10)}}});
  const auto listed = loop.await(repository.getCashMovements(4));
  // One waiting row plus one from the server: a successful read does not drop an entry the server
  // has yet to list.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].status, "queued");
  EXPECT_EQ(listed[1].id, 1);
}

TEST_F(DrawerTest, ARefusedOrMalformedAnswerStoresAndQueuesNothing) {
  // A 400 is the server's decision, unlike a lost connection. Queueing the entry would send a
  // refused movement again on a later pass.
  http->on(Method::post, kMovements).reply(400, {{"detail", "Session is closed."}});
  EXPECT_EQ(failureOf(repository.createCashMovement(4, "cash_in", 5, "x")), "Session is closed.");
  // The status says created, but the body carries little more than an amount, without an id or a
  // session. It is reported as a failure and must not reach the local store as a movement.
  http->on(Method::post, kMovements).reply(201, {{"amount", 5}});
  EXPECT_EQ(failureOf(repository.createCashMovement(4, "cash_in", 5, "x")), "An unknown error occurred");
  EXPECT_TRUE(queued().empty());
  EXPECT_TRUE(loop.await(local().area<LocalSalesDocuments>().getCashMovements(4)).empty());
}

TEST_F(DrawerTest, TheStateHolderPutsANewMovementFirstAndASilentLoadKeepsTheList) {
  auto notifier = std::make_shared<CashMovementsNotifier>(std::make_shared<POSSessionRepository>());
  http->on(Method::get, kMovements).reply(200, {{"results", {movement(1, 4, "cash_in", 10)}}});
  loop.await(notifier->loadCashMovements(4));
  http->on(Method::post, kMovements).reply(201, movement(2, 4, "cash_out", 3, {{"status", "pending"}}));
  const auto created = loop.await(notifier->createCashMovement(4, "cash_out", 3, "Safe drop"));
  ASSERT_TRUE(created);
  ASSERT_EQ(notifier->state().movements.size(), 2u);
  // The scripted list holds only movement 1, so movement 2 can have come only from the answer to
  // the POST.
  EXPECT_EQ(notifier->state().movements[0].id, 2);

  http->on(Method::get, kMovements).reply(500, {{"detail", "down"}});
  // The stored copy has to go first, or the load could be answered from it despite the 500 and no
  // failure would reach the notifier.
  loop.await(local().clearAllData());
  // The second argument makes the load silent: its failure leaves both the list and the error
  // untouched. The ordinary load after it keeps the two movements as well but does set the error.
  loop.await(notifier->loadCashMovements(4, true));
  EXPECT_EQ(notifier->state().movements.size(), 2u);
  EXPECT_FALSE(notifier->state().error);
  loop.await(notifier->loadCashMovements(4));
  EXPECT_EQ(notifier->state().movements.size(), 2u);
  EXPECT_TRUE(notifier->state().error);
}

// Over the wire: the queued entry reaches the server once, under its key, and the server's movement
// takes the place of the local row.
class DrawerLoopbackTest : public CashTest {
 protected:
  // The base fixture is already built when this body runs, so these resets put one real transport
  // under both the API and the connectivity service, aimed at the loopback server.
  DrawerLoopbackTest() {
    transport = std::make_shared<net::CurlTransport>();
    ApiService::reset(transport);
    ApiEndpoints::setBaseUrl(server.url());
    ConnectivityService::reset(transport, std::make_unique<FakeNetworkMonitor>(&networkAvailable));
    signIn("acme");
    SyncService::reset();
  }
  // The base URL outlives the fixture, so it is put back; otherwise later tests in the process
  // would call a server that has gone.
  ~DrawerLoopbackTest() override { ApiEndpoints::setBaseUrl(ApiConfig::getBaseUrl()); }

  testsupport::LoopbackServer server;
  std::shared_ptr<net::CurlTransport> transport;
};

TEST_F(DrawerLoopbackTest, AnOfflineDrawerEntrySyncsOnceUnderItsKey) {
  // The handler runs on a server thread while the test reads the count on its own, hence the
  // atomic.
  std::atomic<int> posts{0};
  server.post(kMovements, [&posts](const httplib::Request& request, httplib::Response& response) {
    ++posts;
    json body = json::parse(request.body);
    // The request names the session session_id, while the movement in the answer carries it as
    // session.
    json created{{"id", 501}, {"session", body["session_id"]}, {"movement_type", body["movement_type"]},
                 {"amount", body["amount"]}, {"reason", body["reason"]}, {"status", "approved"},
                 {"created_at", "2024-05-01T09:00:00Z"}};
    response.status = 201;
    response.set_content(created.dump(), "application/json");
  });
  // Marked offline beforehand, the entry goes straight to the queue, and the zero posts below show
  // that no attempt reached the server.
  ConnectivityService::instance().markOffline();
  POSSessionRepository drawer;
  const CashMovement recorded = loop.await(drawer.createCashMovement(4, "cash_in", 50, "Float top-up"));
  EXPECT_EQ(recorded.status, "queued");
  EXPECT_EQ(posts.load(), 0);

  ConnectivityService::instance().markReachable();
  loop.await(SyncService::instance().syncPendingActions());
  // The second pass must find nothing left to send; an entry still queued after the first would
  // raise the count to 2.
  loop.await(SyncService::instance().syncPendingActions());
  EXPECT_EQ(posts.load(), 1);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string key = json::parse(requests[0].body).value("client_key", "");
  EXPECT_EQ(key.rfind("cm_", 0), 0u);
  EXPECT_EQ(requests[0].header("X-Idempotency-Key"), key);
  EXPECT_TRUE(loop.await(local().area<LocalSyncQueue>().getPendingSyncItems()).empty());
  const auto stored = loop.await(local().area<LocalSalesDocuments>().getCashMovements(4));
  // A single row means the local one was replaced. Had both stayed, the 50 float would be listed
  // twice.
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["id"], 501);
  EXPECT_EQ(stored[0]["status"], "approved");
}

}  // namespace
