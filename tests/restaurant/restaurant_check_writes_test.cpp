// The check writes against the loopback server and the real outbox in the preferences database: a table
// check opened, filled, billed and paid offline and then replayed; lines and a payment whose answers were
// lost after the server took them; a reopened check paid again; and the writes that change queued lines or are refused.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>

#include <nlohmann/json.hpp>

#include "contracts/offline_writes_fixture.hpp"
#include "data/repositories/modules/restaurant_repository.hpp"
#include "data/repositories/modules/restaurant_service_repository.hpp"
#include "data/services/write_outcome.hpp"
#include "screens/verticals/restaurant/check_rules.hpp"
#include "support/losing_transport.hpp"

namespace {

using json = nlohmann::json;

json soup(int quantity = 1) {
  return {{"product", 5}, {"quantity", quantity}, {"_name", "Soup"}, {"_price", "6.50"}, {"_free_with", json::array()}};
}

class CheckWritesTest : public contract::OfflineWritesTest {
 protected:
  CheckWritesTest() {
    answer("GET", "/api/verticals/restaurant/settings/", 200, {{"service_charge_percent", 10}});
    answer("GET", "/api/verticals/restaurant/tables/", 200, json::array({{{"id", 7}, {"number", "7"}, {"status", "occupied"}}}));
    answer("GET", "/api/verticals/restaurant/checks/77/", 200, serverCheck("open"));
    answer("POST", "/api/verticals/restaurant/checks/", 201, serverCheck("open"));
    answer("POST", "/api/verticals/restaurant/checks/77/add_items/", 200, serverCheck("open"));
    answer("POST", "/api/verticals/restaurant/checks/77/bill/", 200, serverCheck("billed"));
    answer("POST", "/api/verticals/restaurant/checks/77/reopen/", 200, serverCheck("open"));
    // The order endpoint records one order per client key, as the server does.
    script([this](const httplib::Request& request) -> std::optional<contract::Answer> {
      if (request.method != "POST" || request.path != "/api/orders/orders/") return std::nullopt;
      const json body = json::parse(request.body);
      std::lock_guard lock(ordersLock);
      const std::string key = body.value("client_key", "");
      auto [at, added] = orders.try_emplace(key, body);
      (void)added;
      return contract::Answer{201, {{"id", 500 + std::distance(orders.begin(), at)}}};
    });
  }

  static json serverCheck(const std::string& status) {
    return {{"id", 77}, {"number", "C-77"}, {"check_type", "table"}, {"table", 7}, {"status", status},
            {"items", json::array({{{"id", 9}, {"product", 5}, {"quantity", 2}, {"line_total", 13}, {"status", "sent"}}})}};
  }
  // The writes the server received at `path`.
  std::vector<testsupport::RecordedRequest> sentTo(const std::string& path) {
    std::vector<testsupport::RecordedRequest> found;
    for (auto& request : server.requests()) {
      if (request.path == path && request.method == "POST") found.push_back(std::move(request));
    }
    return found;
  }
  std::map<std::string, json> ordersNow() {
    std::lock_guard lock(ordersLock);
    return orders;
  }

  std::shared_ptr<testsupport::LosingTransport> transport = std::make_shared<testsupport::LosingTransport>();
  bool transportInUse = [this] {
    ApiService::reset(transport);
    ApiEndpoints::setBaseUrl(server.url());
    return true;
  }();
  RestaurantServiceRepository service;
  std::mutex ordersLock;
  std::map<std::string, json> orders;  // client key → the first body
};

TEST_F(CheckWritesTest, ATableCheckMadeOfflineReplaysAsOneCheckAndOneOrder) {
  // A copy of the floor and of the settings while online, as the prefetch leaves them.
  RestaurantRepository floor;
  loop.await(floor.getTables());
  loop.await(service.settings());
  loop.await(ApiReadCache::instance().whenSaved());
  setOffline(true);

  RestaurantServiceRepository::OpenCheckOptions table{.tableId = 7, .tableName = "T7"};
  const ServiceCheck opened = loop.await(service.openCheck("table", table));
  ASSERT_LT(opened.id, 0);
  EXPECT_EQ(opened.number, "Waiting to sync");
  EXPECT_EQ(opened.statusDisplay, "Open");
  EXPECT_EQ(opened.totals.serviceChargePercent, 10);

  loop.await(service.addItems(opened.id, {soup()}));
  const CheckWriteOutcome added = loop.await(service.addItems(opened.id, {soup()}));
  ASSERT_TRUE(added.check);
  ASSERT_EQ(added.check->items.size(), 1u);
  EXPECT_EQ(added.check->items[0].quantity, 2);
  EXPECT_DOUBLE_EQ(added.check->items[0].lineTotal, 13);
  EXPECT_DOUBLE_EQ(added.check->totals.total, 14.30);  // 13 and a 10 % charge of 1.30

  const CheckWriteOutcome billed = loop.await(service.bill(opened.id));
  ASSERT_TRUE(billed.queued && billed.check);
  EXPECT_EQ(billed.check->status, "billed");
  RestaurantServiceRepository::Payment cash{.method = "cash", .amount = 14.3, .sessionId = 3};
  EXPECT_EQ(loop.await(service.pay(*billed.check, cash)).order, std::nullopt);

  const auto queued = waiting();
  std::vector<std::string> operations;
  for (const auto& write : queued) operations.push_back(write.operation);
  EXPECT_EQ(operations, (std::vector<std::string>{"open_check", "add_items", "bill_check", "pay_check"}));
  const std::string temporary = std::to_string(opened.id);
  for (const auto& write : queued) EXPECT_EQ(write.entityType, "restaurant_check");
  EXPECT_EQ(queued[0].path, "/api/verticals/restaurant/checks/");
  EXPECT_EQ(queued[0].data, (json{{"table", 7}, {"check_type", "table"}, {"guests", 1}, {"label", ""}}));
  EXPECT_EQ(queued[1].path, "/api/verticals/restaurant/checks/" + temporary + "/add_items/");
  EXPECT_EQ(queued[1].data, (json{{"items", {{{"product", 5}, {"quantity", 2}}}}}));
  EXPECT_EQ(queued[2].path, "/api/verticals/restaurant/checks/" + temporary + "/bill/");
  EXPECT_EQ(queued[3].path, "/api/orders/orders/");
  const json& pay = queued[3].data;
  EXPECT_EQ(pay["client_key"], "check-pay-" + temporary);
  EXPECT_EQ(pay["restaurant_check_id"], opened.id);
  EXPECT_EQ(pay["items"], (json{{{"product_id", 5}, {"quantity", 2}}}));
  EXPECT_EQ(pay["paid_amount"], "14.30");
  EXPECT_EQ(pay["session_id"], 3);
  EXPECT_EQ(pay["fiscal_metadata"]["queued_offline"], true);
  EXPECT_FALSE(pay.contains("payment_tenders"));

  // The paid check left the open checks and frees its table on this device's floor.
  EXPECT_TRUE(loop.await(service.openChecks()).empty());
  EXPECT_EQ(loop.await(service.tablesChangedHere()), (std::map<std::int64_t, std::string>{{7, "cleaning"}}));
  for (const auto& request : server.requests()) EXPECT_EQ(request.method, "GET") << request.path;  // nothing written

  setOffline(false);
  push();
  EXPECT_TRUE(waiting().empty());
  EXPECT_EQ(sentTo("/api/verticals/restaurant/checks/").size(), 1u);
  ASSERT_EQ(sentTo("/api/verticals/restaurant/checks/77/add_items/").size(), 1u);
  EXPECT_EQ(json::parse(sentTo("/api/verticals/restaurant/checks/77/add_items/")[0].body),
            (json{{"items", {{{"product", 5}, {"quantity", 2}}}}}));
  EXPECT_EQ(sentTo("/api/verticals/restaurant/checks/77/bill/").size(), 1u);
  const auto paid = ordersNow();
  ASSERT_EQ(paid.size(), 1u);
  EXPECT_EQ(paid.begin()->first, "check-pay-" + temporary);
  EXPECT_EQ(paid.begin()->second["restaurant_check_id"], 77);
  // The payment's header key is its body's repeat key, on the replay as on any attempt.
  for (const auto& request : sentTo("/api/orders/orders/")) {
    EXPECT_EQ(request.header("X-Idempotency-Key"), "check-pay-" + temporary);
    EXPECT_EQ(json::parse(request.body)["client_key"], "check-pay-" + temporary);
  }
  EXPECT_EQ(loop.await(OfflineIds::resolve(opened.id)), 77);
}

TEST_F(CheckWritesTest, APaymentWhoseAnswerWasLostIsOneOrderAndAReopenedCheckPaysUnderANewKey) {
  const ServiceCheck check = ServiceCheck::fromJson(serverCheck("billed"));
  RestaurantServiceRepository::Payment card{.method = "card", .methodConfigId = 4, .methodName = "Card", .amount = 13};

  // The server takes the payment and its answer is lost: queued under the attempt's key and replayed.
  transport->losesNext = 1;
  EXPECT_EQ(loop.await(service.pay(check, card)).order, std::nullopt);
  ASSERT_EQ(waiting().size(), 1u);
  loop.runUntilIdle();
  setOffline(false);
  push();
  EXPECT_TRUE(waiting().empty()) << waiting().front().lastError.value_or("");
  const auto attempts = sentTo("/api/orders/orders/");
  ASSERT_EQ(attempts.size(), 2u);
  for (const auto& attempt : attempts) {
    EXPECT_EQ(attempt.header("X-Idempotency-Key"), "check-pay-77");
    EXPECT_EQ(json::parse(attempt.body)["client_key"], "check-pay-77");
  }
  EXPECT_FALSE(json::parse(attempts[0].body).contains("fiscal_metadata"));
  EXPECT_EQ(ordersNow().size(), 1u);

  // Reopened after it was settled: the next payment is a new one, told apart by the order that settled the
  // check (which every device reads from the server), and a retry of it keeps that key.
  json reopened = serverCheck("open");
  reopened["order_id"] = 500;
  answer("POST", "/api/verticals/restaurant/checks/77/reopen/", 200, reopened);
  const ServiceCheck again = loop.await(service.reopen(77));
  EXPECT_EQ(loop.await(service.pay(again, card)).order, 501);
  EXPECT_EQ(loop.await(service.pay(again, card)).order, 501);
  // Another device paying the same reopened check (nothing of this device's state) goes under the same key:
  // one order, not two.
  RestaurantServiceRepository elsewhere;
  EXPECT_EQ(loop.await(elsewhere.pay(again, card)).order, 501);
  const auto paid = ordersNow();
  ASSERT_EQ(paid.size(), 2u);
  EXPECT_TRUE(paid.contains("check-pay-77-after-500"));
  const auto all = sentTo("/api/orders/orders/");
  ASSERT_EQ(all.size(), 5u);
  for (std::size_t i = 2; i < all.size(); ++i) EXPECT_EQ(all[i].header("X-Idempotency-Key"), "check-pay-77-after-500");
}

// A void the server answers with a 500 (it may have taken it) goes again under its first key when pressed
// again, and is not queued; once a write is answered, the same write made later is a new one with a new key.
TEST_F(CheckWritesTest, AVoidAnswered500GoesAgainUnderItsKeyAndAnAnsweredBillFreesIt) {
  const std::string voidPath = "/api/verticals/restaurant/checks/77/items/9/void/";
  answer("POST", voidPath, 500, {{"detail", "Server error."}});
  EXPECT_NE(failureOf(service.voidItem(77, 9, "Wrong item")), "(no failure)");
  EXPECT_TRUE(waiting().empty());
  answer("POST", voidPath, 200, serverCheck("open"));
  loop.await(service.voidItem(77, 9, "Wrong item"));
  const auto voids = sentTo(voidPath);
  ASSERT_EQ(voids.size(), 2u);
  EXPECT_FALSE(voids[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(voids[0].header("X-Idempotency-Key"), voids[1].header("X-Idempotency-Key"));
  EXPECT_EQ(json::parse(voids[1].body), json({{"reason", "Wrong item"}}));

  loop.await(service.bill(77));
  loop.await(service.bill(77));
  const auto bills = sentTo("/api/verticals/restaurant/checks/77/bill/");
  ASSERT_EQ(bills.size(), 2u);
  EXPECT_NE(bills[0].header("X-Idempotency-Key"), bills[1].header("X-Idempotency-Key"));
  EXPECT_NE(bills[1].header("X-Idempotency-Key"), voids[0].header("X-Idempotency-Key"));
}

// A success whose body is neither the check nor empty (the server did the write, its answer cannot be read)
// is an open outcome, as a lost answer's: the check screen says it may have been recorded and reads the check
// again, instead of taking it for a refusal and offering the same send, void, move or split again; a booking so
// answered keeps its key, and the settings their page.
TEST_F(CheckWritesTest, AWriteAnsweredWithSomethingOtherThanTheCheckMayHaveBeenRecorded) {
  struct Row {
    std::string method, path;
    std::function<async::Task<void>()> write;
  };
  RestaurantRepository floor;
  const std::vector<Row> writes{
      {"POST", "/api/verticals/restaurant/checks/77/send/", [this]() -> async::Task<void> { co_await service.send(77, std::nullopt); }},
      {"POST", "/api/verticals/restaurant/checks/77/items/9/void/", [this]() -> async::Task<void> { co_await service.voidItem(77, 9, "Wrong item"); }},
      {"POST", "/api/verticals/restaurant/checks/77/transfer/", [this]() -> async::Task<void> { co_await service.transfer(77, 3); }},
      {"POST", "/api/verticals/restaurant/checks/77/split/", [this]() -> async::Task<void> {
         std::vector<std::int64_t> lines{9};
         std::vector<int> seats;
         co_await service.split(77, std::move(lines), std::move(seats));
       }},
      {"PATCH", "/api/verticals/restaurant/settings/", [this]() -> async::Task<void> {
         json changes{{"service_charge_percent", 12}};
         co_await service.saveSettings(std::move(changes));
       }},
      {"POST", "/api/verticals/restaurant/reservations/", [&floor]() -> async::Task<void> {
         TableReservation booking = TableReservation::fromJson(json{{"guest_name", "Mary Phiri"}, {"table", 3}, {"party_size", 2}});
         co_await floor.createReservation(std::move(booking));
       }},
  };
  for (const Row& row : writes) {
    answer(row.method, row.path, 200, json::array({"done"}));
    std::exception_ptr failure;
    try {
      loop.await(row.write());
    } catch (...) {
      failure = std::current_exception();
    }
    ASSERT_TRUE(failure) << row.path;
    EXPECT_EQ(writeOutcomeOf(failure), WriteOutcome::unknown) << row.path;
    EXPECT_TRUE(waiting().empty()) << row.path;
  }
}

// A room charge needs the server: its header key is its body's repeat key, so a press again after a lost
// answer is the same charge.
// Lines whose answer was lost after the server took them: while the write waits the check shows them once,
// from the check as it was before the attempt (here read from the floor's list, with no copy of the check of
// its own, so the check read after the attempt is the server's, which holds them already); the replay goes
// under the attempt's key with its body, and the server holds them once.
TEST_F(CheckWritesTest, LinesWhoseAnswerWasLostShowOnceUntilTheirReplay) {
  struct Held {
    std::mutex lock;
    json lines = json::array({{{"id", 9}, {"product", 5}, {"quantity", 2}, {"line_total", 13}, {"status", "sent"}}});
    std::set<std::string> keys;
  };
  auto held = std::make_shared<Held>();
  script([held](const httplib::Request& request) -> std::optional<contract::Answer> {
    std::lock_guard lock(held->lock);
    auto checkNow = [&held] {
      return json{{"id", 77}, {"number", "C-77"}, {"check_type", "table"}, {"table", 7}, {"status", "open"}, {"items", held->lines}};
    };
    if (request.method == "GET" && request.path == "/api/verticals/restaurant/checks/") {
      return contract::Answer{200, json::array({checkNow()})};
    }
    if (request.method == "GET" && request.path == "/api/verticals/restaurant/checks/77/") return contract::Answer{200, checkNow()};
    if (request.method == "POST" && request.path == "/api/verticals/restaurant/checks/77/add_items/") {
      if (held->keys.insert(request.get_header_value("X-Idempotency-Key")).second) {
        const json body = json::parse(request.body);
        for (const auto& line : body["items"]) {
          held->lines.push_back({{"id", 10 + held->lines.size()}, {"product", line["product"]}, {"quantity", line["quantity"]},
                                 {"line_total", 6.5 * line["quantity"].get<double>()}, {"status", "pending"}});
        }
      }
      return contract::Answer{200, checkNow()};
    }
    return std::nullopt;
  });
  ASSERT_EQ(loop.await(service.openChecks()).size(), 1u);
  loop.await(ApiReadCache::instance().whenSaved());

  transport->losesNext = 1;
  const CheckWriteOutcome added = loop.await(service.addItems(77, {soup()}));
  EXPECT_TRUE(added.queued);
  ASSERT_TRUE(added.check);
  ASSERT_EQ(added.check->items.size(), 2u);
  EXPECT_EQ(added.check->items[1].product, std::optional<std::int64_t>(5));
  EXPECT_DOUBLE_EQ(added.check->totals.subtotal, 19.5);
  const auto shown = loop.await(service.check(77));
  EXPECT_EQ(shown.items.size(), 2u);
  ASSERT_EQ(waiting().size(), 1u);

  setOffline(false);
  push();
  EXPECT_TRUE(waiting().empty());
  const auto attempts = sentTo("/api/verticals/restaurant/checks/77/add_items/");
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_EQ(attempts[1].body, attempts[0].body);
  EXPECT_EQ(json::parse(attempts[0].body), (json{{"items", {{{"product", 5}, {"quantity", 1}}}}}));
  EXPECT_FALSE(attempts[0].header("X-Idempotency-Key").empty());
  EXPECT_EQ(attempts[1].header("X-Idempotency-Key"), attempts[0].header("X-Idempotency-Key"));
  std::lock_guard lock(held->lock);
  EXPECT_EQ(held->lines.size(), 2u);
}

TEST_F(CheckWritesTest, ARoomChargeGoesUnderItsClientKey) {
  const ServiceCheck check = ServiceCheck::fromJson(serverCheck("billed"));
  RestaurantServiceRepository::Payment room{.method = "room_charge", .methodName = "Room 101 - Ann", .amount = 13, .roomStayId = 2};
  transport->losesNext = 1;
  EXPECT_NE(failureOf(service.pay(check, room)), "(no failure)");
  EXPECT_EQ(loop.await(service.pay(check, room)).order, 500);
  EXPECT_TRUE(waiting().empty());
  const auto attempts = sentTo("/api/orders/orders/");
  ASSERT_EQ(attempts.size(), 2u);
  for (const auto& attempt : attempts) {
    EXPECT_EQ(attempt.header("X-Idempotency-Key"), "check-pay-77");
    EXPECT_EQ(json::parse(attempt.body)["client_key"], "check-pay-77");
    EXPECT_EQ(json::parse(attempt.body)["room_stay_id"], 2);
  }
  EXPECT_EQ(ordersNow().size(), 1u);
}

// A payment queued because the server was out of reach says why in the failure's own words (the gateway's
// refusal), not that the device has no connection; queued while the device is offline it says so.
TEST_F(CheckWritesTest, AQueuedPaymentSaysWhatKeptTheServerFromTakingIt) {
  const ServiceCheck check = ServiceCheck::fromJson(serverCheck("billed"));
  RestaurantServiceRepository::Payment cash{.method = "cash", .amount = 13, .sessionId = 3};
  script([](const httplib::Request& request) -> std::optional<contract::Answer> {
    if (request.method != "POST" || request.path != "/api/orders/orders/") return std::nullopt;
    return contract::Answer{503, {{"detail", "Down for maintenance until 14:00"}}};
  });
  const RestaurantServiceRepository::Paid refused = loop.await(service.pay(check, cash));
  EXPECT_EQ(refused.order, std::nullopt);
  ASSERT_EQ(waiting().size(), 1u) << "the payment did not wait in the outbox";
  const std::string said = queuedPaymentText(refused, false);
  EXPECT_NE(said.find("Down for maintenance until 14:00"), std::string::npos) << said;
  EXPECT_EQ(said.find("No connection"), std::string::npos) << said;

  const RestaurantServiceRepository::Paid offline{};
  EXPECT_EQ(queuedPaymentText(offline, true), "No connection: this payment reaches your sales, till and books when you are back online.");
  EXPECT_EQ(queuedPaymentText(offline, false).find("No connection"), std::string::npos);
}

// Pay pressed again while the first payment waits in the outbox: one payment queued, and the check reads
// "Paid (waiting to sync)" at once, so it offers no second payment.
TEST_F(CheckWritesTest, APaymentPressedAgainWhileItWaitsIsQueuedOnce) {
  const ServiceCheck check = ServiceCheck::fromJson(serverCheck("billed"));
  RestaurantServiceRepository::Payment cash{.method = "cash", .amount = 13, .sessionId = 3};
  setOffline(true);  // the device is offline for a while: the payment waits in the outbox
  EXPECT_EQ(loop.await(service.pay(check, cash)).order, std::nullopt);
  const ServiceCheck shown = loop.await(service.check(77));
  EXPECT_EQ(shown.status, "paid");
  EXPECT_EQ(shown.statusDisplay, "Paid (waiting to sync)");
  EXPECT_FALSE(shown.isOpen());
  EXPECT_EQ(loop.await(service.pay(check, cash)).order, std::nullopt);
  const auto queued = waiting();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].operation, "pay_check");
  EXPECT_EQ(queued[0].idempotencyKey, "check-pay-77");

  setOffline(false);
  push();
  EXPECT_TRUE(waiting().empty());
  EXPECT_EQ(ordersNow().size(), 1u);
  for (const auto& attempt : sentTo("/api/orders/orders/")) EXPECT_EQ(attempt.header("X-Idempotency-Key"), "check-pay-77");
}

TEST_F(CheckWritesTest, QueuedLinesChangeInsideTheirWriteAndServerOnlyActionsWait) {
  loop.await(service.settings());
  loop.await(service.check(77));
  loop.await(ApiReadCache::instance().whenSaved());
  setOffline(true);
  RestaurantServiceRepository::OpenCheckOptions takeaway{.label = "Ann"};
  const ServiceCheck opened = loop.await(service.openCheck("takeaway", takeaway));
  const std::int64_t id = opened.id;

  // The merge stops at 999 and changes nothing.
  const CheckWriteOutcome first = loop.await(service.addItems(id, {soup(998)}));
  ASSERT_TRUE(first.check);
  const std::int64_t soupLine = first.check->items.at(0).id;
  EXPECT_EQ(failureOf(service.addItems(id, {soup(2)})), "The quantity cannot exceed 999.");

  // Three lines in one write; the first removed, the others renumbered; a change rescales the total.
  json fries{{"product", 6}, {"quantity", 1}, {"_price", 4}};
  json drink{{"product", 7}, {"quantity", 2}, {"_price", 5}, {"notes", "no ice"}};
  json withCheese{{"product", 5}, {"quantity", 1}, {"_price", "6.50"}, {"modifiers", {11}},
                  {"_modifiers", {{{"id", 11}, {"name", "Cheese"}, {"price", "1.00"}}}}};
  const CheckWriteOutcome three = loop.await(service.addItems(id, {withCheese, fries, drink}));
  ASSERT_TRUE(three.check);
  ASSERT_EQ(three.check->items.size(), 4u);  // the modifier kept the dish on a line of its own
  EXPECT_DOUBLE_EQ(three.check->items[1].lineTotal, 7.5);
  const std::int64_t cheeseLine = three.check->items[1].id;
  const std::int64_t drinkLine = three.check->items[3].id;
  loop.await(service.voidItem(id, cheeseLine, ""));
  json more{{"quantity", 3}};
  const CheckWriteOutcome changed = loop.await(service.updateItem(id, drinkLine, more));
  ASSERT_TRUE(changed.check);
  EXPECT_DOUBLE_EQ(changed.check->items.back().lineTotal, 15);
  auto queued = waiting();
  ASSERT_EQ(queued.size(), 3u);
  EXPECT_EQ(queued[2].data, (json{{"items", {{{"product", 6}, {"quantity", 1}}, {{"product", 7}, {"quantity", 3}, {"notes", "no ice"}}}}}));
  const auto document = loop.await(OfflineDocs::instance().read("restaurant_check", id));
  ASSERT_TRUE(document);
  EXPECT_EQ((*document)["items"][1]["_index"], 0);
  EXPECT_EQ((*document)["items"][2]["_index"], 1);

  // Removing the only line of a write takes the write out of the queue.
  loop.await(service.voidItem(id, soupLine, ""));
  queued = waiting();
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[1].data["items"].size(), 2u);

  // Only the server can do these, and this check is not there yet.
  const std::string waitingText =
      "This check still has changes waiting to reach the server. Try again once you are back online.";
  EXPECT_EQ(failureOf(service.fire(id, 2)), waitingText);
  EXPECT_EQ(failureOf(service.reopen(id)), waitingText);
  EXPECT_EQ(failureOf(service.merge(77, id)), waitingText);
  RestaurantServiceRepository::Payment room{.method = "room_charge", .amount = 10, .roomStayId = 2};
  EXPECT_EQ(failureOf(service.pay(loop.await(service.check(id)), room)), waitingText);

  // A served line of a server check is refused while offline; the guests leaving drop this device's check.
  loop.await(ApiReadCache::instance().whenSaved());
  EXPECT_EQ(failureOf(service.voidItem(77, 9, "spilt")),
            "This has already gone to the kitchen. Changing it needs the internet, or speak to the kitchen.");
  loop.await(service.guestLeft(id));
  EXPECT_TRUE(waiting().empty());
  EXPECT_FALSE(loop.await(OfflineDocs::instance().read("restaurant_check", id)));
  EXPECT_EQ(server.requests().size(), 2u);  // the reads made while online
}

}  // namespace

namespace {

// A send queued while no copy of the check can be had (never read on this device, the server out of reach)
// is still a queued send: no failure, one waiting write, and replayed as it was queued.
TEST_F(CheckWritesTest, ASendQueuedWithoutACopyOfTheCheckIsStillQueued) {
  answer("GET", "/api/verticals/restaurant/checks/88/", 200, json::object());  // no check to start from
  answer("POST", "/api/verticals/restaurant/checks/88/send/", 200, serverCheck("open"));
  setOffline(true);
  const std::optional<std::vector<int>> firstCourse = std::vector<int>{1};
  const CheckWriteOutcome sent = loop.await(service.send(88, firstCourse));
  EXPECT_TRUE(sent.queued);
  EXPECT_FALSE(sent.check);
  const auto queued = waiting();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].operation, "send_check");
  EXPECT_EQ(queued[0].entityType, "restaurant_check");
  EXPECT_EQ(queued[0].path, "/api/verticals/restaurant/checks/88/send/");
  EXPECT_EQ(queued[0].data, json::parse(R"({"fire_courses":[1]})"));
  setOffline(false);
  push();
  EXPECT_TRUE(waiting().empty());
  const auto received = sentTo("/api/verticals/restaurant/checks/88/send/");
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(json::parse(received[0].body), json::parse(R"({"fire_courses":[1]})"));
  EXPECT_EQ(received[0].headers.count("X-Idempotency-Key"), 1u);
  EXPECT_EQ(received[0].headers.find("X-Idempotency-Key")->second, queued[0].idempotencyKey);
}

}  // namespace
