// The API client over libcurl against the loopback server: the headers on the wire, a 401 cured by one
// refresh, and an answer of an ended session refused.
#include "net/curl_transport.hpp"
#include "services/services_fixture.hpp"
#include "support/loopback_server.hpp"

namespace {

using json = nlohmann::json;

class LoopbackApiTest : public ServicesTest {
 protected:
  LoopbackApiTest() {
    transport = std::make_shared<net::CurlTransport>();
    ApiService::reset(transport);
    ApiEndpoints::setBaseUrl(server.url());
    ConnectivityService::reset(transport, std::make_unique<FakeNetworkMonitor>(&networkAvailable));
    signIn("acme");
  }
  ~LoopbackApiTest() override { ApiEndpoints::setBaseUrl(ApiConfig::getBaseUrl()); }

  testsupport::LoopbackServer server;
  std::shared_ptr<net::CurlTransport> transport;
};

TEST_F(LoopbackApiTest, TokenRefreshAndRepeatOverTheWire) {
  std::atomic<int> refreshes{0};
  server.get("/api/accounting/accounts/", [](const httplib::Request& request, httplib::Response& response) {
    if (request.get_header_value("Authorization") != "Bearer access-2") {
      response.status = 401;
      response.set_content(R"({"detail": "Token expired"})", "application/json");
      return;
    }
    response.set_content(request.get_header_value("X-Tenant-Schema") == "acme" ? R"({"count": 2})" : "{}", "application/json");
  });
  server.post("/api/auth/token/refresh/", [&refreshes](const httplib::Request& request, httplib::Response& response) {
    ++refreshes;
    const bool known = json::parse(request.body).value("refresh", "") == "refresh-1";
    response.status = known ? 200 : 401;
    response.set_content(R"({"access": "access-2", "refresh": "refresh-2"})", "application/json");
  });

  auto answer = loop.await(api().get("/api/accounting/accounts/"));
  EXPECT_EQ(answer.data, (json{{"count", 2}}));
  EXPECT_EQ(refreshes.load(), 1);
  EXPECT_EQ(keyring.entries["refresh_token"], "refresh-2");
}

TEST_F(LoopbackApiTest, AnswerOfAnEndedSessionIsCancelled) {
  server.stall("/api/accounting/accounts/");
  auto call = api().get("/api/accounting/accounts/");
  loop.runUntil([&] { return !server.requests().empty(); });
  api().invalidateAuthentication();
  server.releaseStalls();
  EXPECT_EQ(failureOf(std::move(call)), "Request cancelled");
}

}  // namespace
