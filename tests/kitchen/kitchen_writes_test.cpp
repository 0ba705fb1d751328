// The kitchen-ticket writes and the station list against the loopback server and the real outbox in the
// preferences database: moves and dish ticks sent at once online, queued offline with the ticket's local
// document laid over the saved copy of the last read, and replayed once back online; the preparation time
// that needs the server; the stations in either answer form.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "contracts/offline_writes_fixture.hpp"
#include "data/repositories/modules/restaurant_service_repository.hpp"

namespace {

using json = nlohmann::json;

constexpr const char* kTickets = "/api/verticals/restaurant/kitchen-orders/";

class KitchenWritesTest : public contract::OfflineWritesTest {
 protected:
  KitchenWritesTest() {
    answer("GET", kTickets, 200,
           {{"results",
             {{{"id", 5}, {"status", "ready"}, {"items", {{{"id", 1}, {"status", "pending"}}}}},
              {{"id", 6}, {"status", "preparing"}, {"items", {{{"id", 9}, {"status", "pending"}}, {{"id", 10}, {"status", "done"}}}}}}}});
  }

  std::vector<std::pair<std::string, json>> posted() {
    std::vector<std::pair<std::string, json>> found;
    for (const auto& request : server.requests()) {
      if (request.method == "POST") found.emplace_back(request.path, json::parse(request.body, nullptr, false));
    }
    return found;
  }
  json ticket(const std::vector<json>& tickets, int id) {
    for (const json& t : tickets) {
      if (t.value("id", 0) == id) return t;
    }
    return nullptr;
  }

  RestaurantServiceRepository service;
};

TEST_F(KitchenWritesTest, OnlineMovesAndTicksAreSentAtOnceWithTheirBodies) {
  loop.await(service.bumpTicket(6, std::string("ready")));
  loop.await(service.bumpTicket(6, std::nullopt));
  loop.await(service.dishDone(6, 9, true));
  loop.await(service.setTicketPrepTime(6, true, 20, "Fresh batch"));
  loop.await(service.setTicketPrepTime(6, false, std::nullopt, ""));
  const std::vector<std::pair<std::string, json>> expected{
      {"/api/verticals/restaurant/kitchen-orders/6/advance/", {{"status", "ready"}}},
      {"/api/verticals/restaurant/kitchen-orders/6/advance/", json::object()},
      {"/api/verticals/restaurant/kitchen-orders/6/items/9/done/", {{"undo", true}}},
      {"/api/verticals/restaurant/kitchen-orders/6/prep-time/", {{"minutes", 20}, {"note", "Fresh batch"}, {"auto_alert", true}}},
      {"/api/verticals/restaurant/kitchen-orders/6/prep-time/", {{"minutes", nullptr}, {"note", ""}, {"auto_alert", false}}},
  };
  EXPECT_EQ(posted(), expected);
  EXPECT_TRUE(waiting().empty());
  const auto moves = server.requestsTo("/api/verticals/restaurant/kitchen-orders/6/advance/");
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_FALSE(moves[0].header("X-Idempotency-Key").empty());
}

TEST_F(KitchenWritesTest, OfflinePickUpAndDishTickShowAtOnceAndReplayOnce) {
  const std::vector<json> first = loop.await(service.kitchenTickets("kitchen"));
  ASSERT_EQ(first.size(), 2u);
  const auto reads = server.requestsTo(kTickets);
  ASSERT_FALSE(reads.empty());
  EXPECT_EQ(reads.back().param("status"), "new,acknowledged,preparing,ready");
  EXPECT_EQ(reads.back().param("area"), "kitchen");
  loop.await(ApiReadCache::instance().whenSaved());
  setOffline(true);

  loop.await(service.bumpTicket(5, std::string("served")));
  auto queued = waiting();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].operation, "advance_ticket");
  EXPECT_EQ(queued[0].entityType, "kitchen_ticket");
  EXPECT_EQ(queued[0].entityId, "5");
  EXPECT_EQ(queued[0].path, "/api/verticals/restaurant/kitchen-orders/5/advance/");
  EXPECT_EQ(queued[0].data, (json{{"status", "served"}}));

  loop.await(service.dishDone(6, 9, false));
  loop.await(service.dishDone(6, 10, true));
  // No target: the step after the status of the last read ("preparing").
  loop.await(service.bumpTicket(6, std::nullopt));
  queued = waiting();
  ASSERT_EQ(queued.size(), 4u);
  EXPECT_EQ(queued[1].operation, "dish_done");
  EXPECT_EQ(queued[1].path, "/api/verticals/restaurant/kitchen-orders/6/items/9/done/");
  EXPECT_EQ(queued[1].data, (json{{"undo", false}}));

  const std::vector<json> shown = loop.await(service.kitchenTickets("kitchen"));
  EXPECT_TRUE(ticket(shown, 5).is_null()) << "picked up here: off the display";
  const json six = ticket(shown, 6);
  ASSERT_TRUE(six.is_object());
  EXPECT_EQ(six["status"], "ready");
  EXPECT_EQ(six["items"][0]["status"], "done");
  EXPECT_EQ(six["items"][1]["status"], "pending");
  EXPECT_TRUE(posted().empty());

  setOffline(false);
  push();
  const std::vector<std::pair<std::string, json>> expected{
      {"/api/verticals/restaurant/kitchen-orders/5/advance/", {{"status", "served"}}},
      {"/api/verticals/restaurant/kitchen-orders/6/items/9/done/", {{"undo", false}}},
      {"/api/verticals/restaurant/kitchen-orders/6/items/10/done/", {{"undo", true}}},
      {"/api/verticals/restaurant/kitchen-orders/6/advance/", json::object()},
  };
  EXPECT_EQ(posted(), expected);
  EXPECT_TRUE(waiting().empty());
}

TEST_F(KitchenWritesTest, ThePrepTimeNeedsTheServerAndQueuesNothing) {
  server.setReachable(false);
  EXPECT_THROW(loop.await(service.setTicketPrepTime(6, true, 10, "")), std::exception);
  EXPECT_TRUE(waiting().empty());
  server.setReachable(true);
}

TEST_F(KitchenWritesTest, StationsReadEitherAnswerFormAndSkipNonObjects) {
  answer("GET", "/api/verticals/restaurant/stations/", 200,
         json::array({{{"id", 1}, {"name", "Grill"}, {"categories", {3}}}, "junk", {{"id", 2}, {"name", "Bar"}, {"is_bar", true}}}));
  auto stations = loop.await(service.stations());
  ASSERT_EQ(stations.size(), 2u);
  EXPECT_EQ(stations[0].name, "Grill");
  EXPECT_EQ(stations[0].categories, (std::vector<std::int64_t>{3}));
  EXPECT_TRUE(stations[1].isBar);
  answer("GET", "/api/verticals/restaurant/stations/", 200, {{"data", {{{"id", 4}, {"name", "Pass"}}}}});
  stations = loop.await(service.stations());
  ASSERT_EQ(stations.size(), 1u);
  EXPECT_EQ(stations[0].id, 4);
  answer("GET", "/api/verticals/restaurant/stations/", 500, {{"detail", "Down for a moment."}});
  EXPECT_THROW(loop.await(service.stations()), std::exception);
}

}  // namespace
