// The online shop's and the website requests' calls on the wire: paths, query and body keys and the values
// the server reads (the open or closed list, the stage, how a balance was paid, the module), and how their
// answers are read (a list that is no list, a page object, elements that are no objects).

#include <string>
#include <vector>

#include "contracts/contract_fixture.hpp"
#include "data/repositories/modules/online_store_repository.hpp"
#include "data/repositories/modules/website_requests_repository.hpp"
#include "data/services/failure_text.hpp"

namespace {

using json = nlohmann::json;
using contract::Wire;

class OnlineShopContractTest : public contract::ContractTest {
 protected:
  // The body the server received last, as JSON.
  json lastBody() { return json::parse(server.requests().back().body); }
  std::string lastParam(const std::string& name) {
    const auto all = server.requests();
    const auto& params = all.back().params;
    const auto found = params.find(name);
    return found == params.end() ? "<none>" : found->second;
  }

  OnlineStoreRepository shop;
  WebsiteRequestsRepository requests;
};

TEST_F(OnlineShopContractTest, EveryCallOnTheWire) {
  auto& s = shop;
  auto& r = requests;
  const std::vector<contract::Case> cases{
      {"shop settings", [&s]() -> async::Task<void> { co_await s.settings(); }, {{"GET", "/api/tenant-config/online-store/"}}},
      {"save shop settings",
       [&s]() -> async::Task<void> {
         json body{{"is_enabled", true}, {"delivery_fee", "1250.50"}};
         co_await s.saveSettings(std::move(body), "online-store-1");
       },
       {{"PATCH", "/api/tenant-config/online-store/", {}, {"delivery_fee", "is_enabled"}, contract::Key::required}}},
      {"open orders", [&s]() -> async::Task<void> { co_await s.orders(true); }, {{"GET", "/api/orders/online-orders/", {"show"}}}},
      {"stage without payment", [&s]() -> async::Task<void> { co_await s.setStage(12, "preparing"); },
       {{"POST", "/api/orders/online-orders/12/stage/", {}, {"stage"}, contract::Key::required}}},
      {"stage with payment", [&s]() -> async::Task<void> { co_await s.setStage(12, "done", "card"); },
       {{"POST", "/api/orders/online-orders/12/stage/", {}, {"payment_method", "stage"}, contract::Key::required}}},
      {"every request", [&r]() -> async::Task<void> { co_await r.all(); }, {{"GET", "/api/tenant-config/website-enquiries/"}}},
      {"a module's requests", [&r]() -> async::Task<void> { co_await r.all("bakery"); },
       {{"GET", "/api/tenant-config/website-enquiries/", {"module"}}}},
      {"mark a request",
       [&r]() -> async::Task<void> {
         json body{{"status", "contacted"}, {"staff_notes", "Called"}};
         co_await r.update(4, std::move(body));
       },
       {{"PATCH", "/api/tenant-config/website-enquiries/4/", {}, {"staff_notes", "status"}, contract::Key::required}}},
  };
  expectCases(cases);

  loop.await(shop.orders(false));
  EXPECT_EQ(lastParam("show"), "closed");
  loop.await(shop.orders(true));
  EXPECT_EQ(lastParam("show"), "open");
  loop.await(requests.all("farm"));
  EXPECT_EQ(lastParam("module"), "farm");
  loop.await(shop.setStage(3, "done", "mobile_money"));
  EXPECT_EQ(lastBody(), (json{{"stage", "done"}, {"payment_method", "mobile_money"}}));
}

TEST_F(OnlineShopContractTest, AnswersAreReadTolerantly) {
  // A page of orders reads as a bare list does; an answer that holds no list is no answer of "no orders" but
  // one that could not be read.
  answer("GET", "/api/orders/online-orders/", 200, {{"count", 1}, {"results", json::array({{{"id", 1}}})}});
  ASSERT_EQ(loop.await(shop.orders(true)).size(), 1u);
  answer("GET", "/api/orders/online-orders/", 200, {{"results", json::array()}});
  EXPECT_TRUE(loop.await(shop.orders(true)).empty());
  for (const json& broken : {json{{"count", 1}}, json{{"results", nullptr}}, json{{"results", 5}}, json("orders")}) {
    SCOPED_TRACE(broken.dump());
    answer("GET", "/api/orders/online-orders/", 200, broken);
    try {
      loop.await(shop.orders(true));
      ADD_FAILURE() << "an answer without a list was read as orders";
    } catch (const std::exception& error) {
      EXPECT_EQ(failureText(error), "The server returned an invalid response. Please try again.");
    }
  }
  answer("GET", "/api/orders/online-orders/", 200, json::array({{{"id", 1}, {"stage", "received"}}, 7}));
  const auto orders = loop.await(shop.orders(true));
  ASSERT_EQ(orders.size(), 2u);  // a stray element stays in its place, as an empty record
  EXPECT_EQ(orders[0]["stage"], "received");
  EXPECT_TRUE(orders[1].empty());
  // Settings that are not an object are no settings: the read fails, so that no form is filled with blanks.
  answer("GET", "/api/tenant-config/online-store/", 200, json::array({1, 2}));
  try {
    loop.await(shop.settings());
    ADD_FAILURE() << "settings that are no object were read";
  } catch (const std::exception& error) {
    EXPECT_EQ(std::string(error.what()), "The server's answer could not be read.");
  }

  // A page of requests and a bare list read alike; elements that are no objects are skipped.
  const json list = json::array({{{"id", 1}, {"status", "new"}}, "stray", {{"id", 2}, {"status", "closed"}}});
  answer("GET", "/api/tenant-config/website-enquiries/", 200, {{"results", list}});
  const auto paged = loop.await(requests.all());
  answer("GET", "/api/tenant-config/website-enquiries/", 200, list);
  const auto bare = loop.await(requests.all());
  ASSERT_EQ(paged.size(), 2u);
  EXPECT_EQ(paged, bare);
  EXPECT_EQ(paged[1]["id"], 2);
  // An answer that holds no list of requests fails the read rather than show none.
  for (const char* answered : {R"({"detail": "x"})", R"({"results": null})", R"({"count": 3})", R"("text")", "5"}) {
    answer("GET", "/api/tenant-config/website-enquiries/", 200, json::parse(answered));
    try {
      loop.await(requests.all());
      ADD_FAILURE() << answered << " was read as a list";
    } catch (const std::exception& error) {
      EXPECT_EQ(failureText(error), "The server returned an invalid response. Please try again.") << answered;
    }
  }

  // A refusal reaches the caller with the server's message.
  answer("POST", "/api/orders/online-orders/9/stage/", 400, {{"detail", "This order is already done."}});
  try {
    loop.await(shop.setStage(9, "done"));
    ADD_FAILURE() << "a refused stage change succeeded";
  } catch (const std::exception& error) {
    EXPECT_NE(std::string(error.what()).find("This order is already done."), std::string::npos) << error.what();
  }
}

}  // namespace
