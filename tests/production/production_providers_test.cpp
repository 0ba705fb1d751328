// The dish availability as the menus and the till read it, on a scripted server: a map by product (a later
// record of a product wins), an empty map when the request fails, and a fresh load 45 seconds after each
// load began, failed ones included.

#include <gtest/gtest.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "providers/modules/production_providers.hpp"
#include "services/services_fixture.hpp"
#include "state/container.hpp"

namespace {

using json = nlohmann::json;
using net::Method;

class ProductionProvidersTest : public ServicesTest {
 protected:
  ProductionProvidersTest() {
    signIn("acme");
    ConnectivityService::instance().markReachable();
  }
  DishAvailabilityMap settled() {
    auto load = container.read(dishAvailabilityProvider.future());
    loop.runUntil([&] { return load.ready(); });
    return loop.await(std::move(load));
  }
  std::size_t asked() { return http->requestsTo("/api/production/availability/").size(); }
  // The server answers every request with the answer set last.
  void answers(int status, json body) {
    http->on(Method::get, "/api/production/availability/").handle([status, body](const net::Request&) {
      net::FakeAnswer reply;
      reply.status = status;
      reply.headers.set("Content-Type", "application/json");
      reply.body = body.dump();
      return reply;
    });
  }

  state::Container container;
};

}  // namespace

TEST_F(ProductionProvidersTest, AvailabilityIsAMapThatRefreshesItselfAndNeverFails) {
  answers(200, json::array({{{"product", 4}, {"can_make", 2}},
                                {{"product", 5}, {"can_make", 0}, {"missing", {"Rice"}}},
                                {{"product", 4}, {"can_make", 7}}}));
  auto keep = container.listen(dishAvailabilityProvider, [](const auto&) {});
  DishAvailabilityMap dishes = settled();
  ASSERT_EQ(dishes.size(), 2u);
  EXPECT_EQ(dishes.at(4).canMake, 7);
  EXPECT_EQ(dishes.at(5).shortLabel(), "No Rice");
  EXPECT_EQ(asked(), 1u);

  // Nothing asks again before the 45 seconds are up; then the failure of the next load is an empty map.
  answers(500, {{"detail", "down"}});
  loop.advance(std::chrono::seconds(44));
  EXPECT_EQ(asked(), 1u);
  loop.advance(std::chrono::seconds(1));
  loop.runUntil([&] { return asked() == 2u; });
  dishes = settled();
  EXPECT_TRUE(dishes.empty());
  EXPECT_FALSE(container.read(dishAvailabilityProvider).hasError());

  // The failed load's own timer brings the next one.
  answers(200, {{"results", json::array({{{"product", 6}, {"can_make", 1}}})}});
  loop.advance(std::chrono::seconds(45));
  loop.runUntil([&] { return asked() == 3u; });
  EXPECT_EQ(settled().count(6), 1u);
}
