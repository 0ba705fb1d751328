// Held carts over a scripted server and a real local database: the record's tolerant reading, the list
// answers, carts parked out of reach with their creation queued under the first attempt's key and given
// the server's id by the replay, resuming and abandoning offline, and the state holder.
#include <gtest/gtest.h>

#include <algorithm>

#include "cash/cash_fixture.hpp"
#include "providers/held_orders_provider.hpp"
#include "data/local/sessions/local_sessions.hpp"
#include "data/local/sync/local_sync_queue.hpp"
#include "data/services/offline_store_service.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

const std::string kHeld = POSSessionRepository::kHeldOrdersPath;

class HeldOrdersTest : public CashTest {
 protected:
  const json cart{{"items", json::array({{{"product_id", 1}, {"quantity", 2}}})}, {"order_type", "retail"}};

  std::vector<json> queued() { return loop.await(local().area<LocalSyncQueue>().getPendingSyncItems()); }
  // The carts the local store lists as held.
  std::vector<std::int64_t> localIds() {
    std::vector<std::int64_t> ids;
    for (const auto& row : loop.await(local().area<LocalSessions>().getHeldOrders(std::nullopt))) ids.push_back(row["id"].get<std::int64_t>());
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  static json serverCart(std::int64_t id, json extra = json::object()) {
    json value{{"id", id}, {"session", 42}, {"status", "held"}, {"label", "Held 9:05"}, {"cart_total", 30}};
    value.update(extra);
    return value;
  }
};

TEST(HeldOrderRecordTest, ReadsTolerantlyAndWritesTheCreationForm) {
  const auto order = HeldOrder::fromJson(json{{"id", "7"},
                                              {"session", {{"id", 5}}},
                                              {"held_by", nullptr},
                                              {"held_by_id", 3.9},
                                              {"cart_total", {{"amount", "12.5"}}},
                                              {"cart_data", R"({"items": [1]})"},
                                              {"status", nullptr},
                                              {"duration_held_hours", "x"}});
  EXPECT_EQ(order.id, 7);
  EXPECT_EQ(order.sessionId, 5);
  EXPECT_EQ(order.heldBy, 3);
  EXPECT_EQ(order.cartTotal, 12.5);
  EXPECT_EQ(order.cartData, json({{"items", {1}}}));
  EXPECT_EQ(order.status, "held");
  EXPECT_FALSE(order.durationHeldHours);
  // Missing times follow one another: held at the reading, created when held, updated when created.
  EXPECT_EQ(order.createdAt, order.heldAt);
  EXPECT_EQ(order.updatedAt, order.createdAt);
  EXPECT_EQ(HeldOrder::fromJson(json{{"cart_data", "[1]"}, {"cart_total", {{"value", 4}}}}).cartData, json::object());
  EXPECT_EQ(HeldOrder::fromJson(json{{"cart_total", {{"value", 4}}}}).cartTotal, 4);

  EXPECT_EQ(order.toJson(), json({{"session_id", 5}, {"cart_data", {{"items", {1}}}}, {"cart_total", 12.5}}));
  EXPECT_EQ(HeldOrder::fromJson(order.toStoredJson()), order);

  // List answers: paged, wrapped, bare with a stray element; a single answer must be an object.
  const json one{{"id", 1}};
  EXPECT_EQ(POSSessionRepository::_heldOrderListFromResponse(json{{"results", {one, one}}}).size(), 2u);
  EXPECT_EQ(POSSessionRepository::_heldOrderListFromResponse(json{{"data", {one}}}).size(), 1u);
  EXPECT_EQ(POSSessionRepository::_heldOrderListFromResponse(json::array({one, 3})).size(), 1u);
  EXPECT_TRUE(POSSessionRepository::_heldOrderListFromResponse(json("x")).empty());
  EXPECT_EQ(POSSessionRepository::_heldOrderObjectFromResponse(json{{"held_order", one}}), one);
  EXPECT_THROW(POSSessionRepository::_heldOrderObjectFromResponse(json::array()), std::runtime_error);
}

TEST_F(HeldOrdersTest, ACartParkedOutOfReachIsReplayedWithItsKeyAndTakesTheServersId) {
  http->on(Method::post, kHeld).fail(net::FailureKind::connectionError);
  const HeldOrder parked = loop.await(repository.createHeldOrder(cart, "Held 9:05", 42, 30, "held_order_1"));
  ASSERT_TRUE(parked.id && *parked.id < 0);
  EXPECT_EQ(localIds(), std::vector<std::int64_t>{*parked.id});
  const auto firstAttempt = http->requestsTo(kHeld);
  ASSERT_EQ(firstAttempt.size(), 1u);
  const std::string key = firstAttempt[0].request.headers.get("X-Idempotency-Key").value_or("");
  auto rows = queued();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(key, "held_order_1");
  EXPECT_EQ(rows[0]["id"], key);
  EXPECT_EQ(rows[0]["entity_id"], std::to_string(*parked.id));
  EXPECT_EQ(rows[0]["data"], json({{"session_id", 42}, {"cart_data", cart}, {"cart_total", 30}, {"label", "Held 9:05"}}));

  // A sale queued meanwhile from the resumed cart names the temporary id.
  json sale{{"id", "sale_1"}, {"action", "POST"}, {"path", "/api/orders/"}, {"entity_type", "other"},
            {"data", {{"session_id", 42}, {"held_order_id", *parked.id}}}};
  loop.await(local().area<LocalSyncQueue>().addToSyncQueue(sale));

  online();
  http->on(Method::post, kHeld).reply(201, serverCart(77));
  http->on(Method::post, "/api/orders/").fail(net::FailureKind::connectionError);
  loop.await(SyncService::instance().syncPendingActions());
  const auto sent = http->requestsTo(kHeld);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].request.headers.get("X-Idempotency-Key"), key);
  EXPECT_EQ(localIds(), std::vector<std::int64_t>{77});
  rows = queued();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["data"]["held_order_id"], 77);
}

// A cart for a customer made on this device: while the customer's create waits, the cart is parked here
// and its creation waits in the queue; once the sync has learnt the customer's server id, a cart goes
// online with that id.
TEST_F(HeldOrdersTest, ACartNamingACustomerMadeOnThisDeviceWaitsBehindItOrGoesWithItsServerId) {
  constexpr std::int64_t made = -100000000042;
  json forCustomer = cart;
  forCustomer["customer_id"] = made;
  http->on(Method::post, kHeld).reply(201, serverCart(77));
  const HeldOrder parked = loop.await(repository.createHeldOrder(forCustomer, "", 42, 30, "held_order_21"));
  ASSERT_TRUE(parked.id && *parked.id < 0);
  EXPECT_TRUE(http->requestsTo(kHeld).empty()) << "the cart went before its customer";
  const auto rows = queued();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["data"]["cart_data"]["customer_id"], made);

  loop.await(OfflineIds::remember(made, 5));
  EXPECT_EQ(loop.await(repository.createHeldOrder(forCustomer, "", 42, 30, "held_order_22")).id, 77);
  const auto sent = http->requestsTo(kHeld);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(json::parse(sent[0].body)["cart_data"]["customer_id"], 5);
}

TEST_F(HeldOrdersTest, OnlyAServerOutOfReachParksTheCartLocally) {
  // A refusal, a 5xx included, is reported and nothing is parked: the server may hold the cart.
  http->on(Method::post, kHeld).reply(500, {{"detail", "Database unavailable"}});
  EXPECT_FALSE(failureOf(repository.createHeldOrder(cart, "", 42, 30, "held_order_11")).empty());
  http->on(Method::post, kHeld).reply(400, {{"detail", "Session is closed."}});
  EXPECT_EQ(failureOf(repository.createHeldOrder(cart, "", 42, 30, "held_order_12")), "Session is closed.");
  EXPECT_TRUE(localIds().empty());
  EXPECT_TRUE(queued().empty());

  // Online: the label is sent also when empty, and the answer is stored.
  http->on(Method::post, kHeld).reply(201, {{"data", serverCart(8)}});
  EXPECT_EQ(loop.await(repository.createHeldOrder(cart, "", 42, 30, "held_order_13")).id, 8);
  EXPECT_EQ(json::parse(http->requestsTo(kHeld).back().body)["label"], "");
  EXPECT_EQ(localIds(), std::vector<std::int64_t>{8});
}

TEST_F(HeldOrdersTest, ResumingAndAbandoningOffline) {
  loop.await(local().area<LocalSessions>().insertHeldOrderModels({serverCart(9), serverCart(10)}));
  offline();
  http->on(Method::post, kHeld).fail(net::FailureKind::connectionError);
  const HeldOrder parked = loop.await(repository.createHeldOrder(cart, "", 42, 30, "held_order_14"));

  // The cart whose creation still waits: resuming drops the creation and queues nothing for the server.
  http->on(Method::post, kHeld + std::to_string(*parked.id) + "/resume/").reply(404, json::object());
  const HeldOrder resumed = loop.await(repository.resumeHeldOrder(*parked.id));
  EXPECT_EQ(resumed.cartData, cart);
  EXPECT_TRUE(queued().empty());
  EXPECT_EQ(localIds(), (std::vector<std::int64_t>{9, 10}));

  // A cart the server has: the resume is queued with an empty body, and the local copy given back.
  http->on(Method::post, kHeld + "9/resume/").fail(net::FailureKind::connectionError);
  EXPECT_EQ(loop.await(repository.resumeHeldOrder(9)).cartTotal, 30);
  http->on(Method::post, kHeld + "10/abandon/").fail(net::FailureKind::connectionError);
  loop.await(repository.abandonHeldOrder(10));
  auto rows = queued();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["path"], kHeld + "9/resume/");
  EXPECT_EQ(rows[0]["data"], json::object());
  EXPECT_EQ(rows[1]["path"], kHeld + "10/abandon/");
  EXPECT_TRUE(localIds().empty());

  // Nothing known: the resume is still queued and the call fails.
  http->on(Method::post, kHeld + "11/resume/").fail(net::FailureKind::connectionError);
  EXPECT_EQ(failureOf(repository.resumeHeldOrder(11)), "Held order not found locally");
  EXPECT_EQ(queued().size(), 3u);

  // Online, a failed call is reported and nothing changes locally.
  online();
  http->on(Method::post, kHeld + "12/abandon/").reply(400, {{"detail", "Already resumed."}});
  EXPECT_EQ(failureOf(repository.abandonHeldOrder(12)), "Already resumed.");
  EXPECT_EQ(queued().size(), 3u);
}

// A step whose answer was lost may have been made: it is queued under the key it went out with, so the
// replay is the same step, not a second one.
TEST_F(HeldOrdersTest, AStepWhoseAnswerWasLostIsQueuedUnderTheKeyItWentOutWith) {
  loop.await(local().area<LocalSessions>().insertHeldOrderModels({serverCart(9), serverCart(10)}));
  http->on(Method::post, kHeld + "9/resume/").fail(net::FailureKind::receiveTimeout);
  http->on(Method::post, kHeld + "10/abandon/").fail(net::FailureKind::receiveTimeout);
  loop.await(repository.resumeHeldOrder(9));
  loop.await(repository.abandonHeldOrder(10));
  const auto rows = queued();
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    const auto sent = http->requestsTo(row["path"].get<std::string>());
    ASSERT_EQ(sent.size(), 1u);
    const std::string key = sent[0].request.headers.get("X-Idempotency-Key").value_or("");
    EXPECT_FALSE(key.empty());
    EXPECT_EQ(row["id"], key);
  }
}

TEST_F(HeldOrdersTest, TheStateHolderKeepsItsListWhenALoadFails) {
  auto notifier = std::make_shared<HeldOrdersNotifier>(std::make_shared<POSSessionRepository>());
  http->on(Method::get, kHeld, {{"status", "held"}, {"session_id", "42"}}).reply(200, json::array({serverCart(9)}));
  loop.await(notifier->loadHeldOrders(42));
  ASSERT_EQ(notifier->state().heldOrders.size(), 1u);
  EXPECT_FALSE(notifier->state().isLoading);

  // Out of reach, with no local cart of session 43: the first failure's message; the list stays.
  http->on(Method::get, kHeld, {{"status", "held"}, {"session_id", "43"}}).fail(net::FailureKind::connectionError);
  loop.await(notifier->loadHeldOrders(43));
  EXPECT_TRUE(notifier->state().error && !notifier->state().error->empty());
  EXPECT_EQ(notifier->state().heldOrders.size(), 1u);
  // Session 42's cart is stored, so its load falls back to it.
  http->on(Method::get, kHeld, {{"status", "held"}, {"session_id", "42"}}).fail(net::FailureKind::connectionError);
  loop.await(notifier->loadHeldOrders(42));
  EXPECT_FALSE(notifier->state().error);
  EXPECT_EQ(notifier->state().heldOrders.at(0).id, 9);

  online();
  http->on(Method::post, kHeld).reply(201, serverCart(12));
  EXPECT_EQ(loop.await(notifier->createHeldOrder(cart, "", 42, 30))->id, 12);
  EXPECT_EQ(notifier->state().heldOrders.front().id, 12);
  http->on(Method::post, kHeld + "12/resume/").reply(200, serverCart(12, {{"status", "resumed"}}));
  EXPECT_TRUE(loop.await(notifier->resumeHeldOrder(12)));
  EXPECT_EQ(notifier->state().heldOrders.size(), 1u);
  http->on(Method::post, kHeld + "9/abandon/").reply(409, {{"detail", "Gone."}});
  loop.await(notifier->abandonHeldOrder(9));
  EXPECT_EQ(notifier->state().error, "Gone.");
  EXPECT_EQ(notifier->state().heldOrders.size(), 1u);
  notifier.reset();
}

// A hold whose outcome is unknown (a 5xx) may have parked the cart on the server: the list is read again,
// the same cart held again goes under the first key, another cart is held back until the list has been
// looked at, and after a refusal another cart takes a key of its own.
TEST_F(HeldOrdersTest, AHoldWhoseOutcomeIsUnknownIsRetriedUnderItsKeyAndTheListIsReadAgain) {
  auto notifier = std::make_shared<HeldOrdersNotifier>(std::make_shared<POSSessionRepository>());
  const auto sentAs = [&](Method method) {
    std::vector<net::FakeTransport::SentRequest> found;
    for (auto& sent : http->requestsTo(kHeld)) {
      if (sent.request.method == method) found.push_back(std::move(sent));
    }
    return found;
  };
  const auto listReads = [&] { return sentAs(Method::get).size(); };
  const auto keyOf = [](const auto& sent) { return sent.request.headers.get("X-Idempotency-Key").value_or(""); };
  http->on(Method::get, kHeld, {{"status", "held"}, {"session_id", "42"}}).reply(200, json::array({serverCart(9)}));
  http->on(Method::post, kHeld).reply(503, {{"detail", "Try later."}});
  EXPECT_FALSE(loop.await(notifier->createHeldOrder(cart, "Held 9:05", 42, 30)));
  EXPECT_EQ(notifier->state().error, "It may have been recorded - check the list before trying again");
  EXPECT_EQ(listReads(), 1u);
  EXPECT_EQ(notifier->state().heldOrders.at(0).id, 9);

  http->on(Method::post, kHeld).reply(201, serverCart(12));
  EXPECT_EQ(loop.await(notifier->createHeldOrder(cart, "Held 9:06", 42, 30))->id, 12);
  auto sent = sentAs(Method::post);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(keyOf(sent[0]).empty());
  EXPECT_EQ(keyOf(sent[1]), keyOf(sent[0]));

  http->on(Method::post, kHeld).reply(503, json::object());
  EXPECT_FALSE(loop.await(notifier->createHeldOrder(cart, "", 42, 30)));
  json other = cart;
  other["order_type"] = "takeaway";
  EXPECT_FALSE(loop.await(notifier->createHeldOrder(other, "", 42, 30)));
  EXPECT_EQ(notifier->state().error, "The last one may have been recorded - check the list before saving it again");
  sent = sentAs(Method::post);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_NE(keyOf(sent[2]), keyOf(sent[0]));

  http->on(Method::post, kHeld).reply(400, {{"detail", "Session is closed."}});
  EXPECT_FALSE(loop.await(notifier->createHeldOrder(other, "", 42, 30)));
  EXPECT_EQ(notifier->state().error, "Session is closed.");
  EXPECT_FALSE(loop.await(notifier->createHeldOrder(cart, "", 42, 30)));
  sent = sentAs(Method::post);
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_NE(keyOf(sent[4]), keyOf(sent[3]));
  EXPECT_NE(keyOf(sent[3]), keyOf(sent[2]));
  notifier.reset();
}

// A hold refused because the session moved on elsewhere (a 409) reads the list again, as one whose outcome is
// unknown does, so the till shows what the server holds; a plain refusal reads nothing.
TEST_F(HeldOrdersTest, AHoldRefusedAsAConflictReadsTheListAgain) {
  auto notifier = std::make_shared<HeldOrdersNotifier>(std::make_shared<POSSessionRepository>());
  const auto listReads = [&] {
    std::size_t reads = 0;
    for (const auto& sent : http->requestsTo(kHeld)) reads += sent.request.method == Method::get ? 1 : 0;
    return reads;
  };
  http->on(Method::get, kHeld, {{"status", "held"}, {"session_id", "42"}}).reply(200, json::array({serverCart(9)}));
  http->on(Method::post, kHeld).reply(400, {{"detail", "Session is closed."}});
  EXPECT_FALSE(loop.await(notifier->createHeldOrder(cart, "", 42, 30)));
  EXPECT_EQ(listReads(), 0u);
  http->on(Method::post, kHeld).reply(409, {{"detail", "The session was changed by someone else."}});
  EXPECT_FALSE(loop.await(notifier->createHeldOrder(cart, "", 42, 30)));
  EXPECT_EQ(notifier->state().error, "The session was changed by someone else.");
  ASSERT_EQ(listReads(), 1u);
  EXPECT_EQ(notifier->state().heldOrders.at(0).id, 9);
  notifier.reset();
}

}  // namespace
