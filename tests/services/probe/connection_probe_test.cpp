// The connection check's own transport over GIO's sockets, against the loopback server and listeners
// that misbehave below HTTP; and the connection check that uses it.
#include "data/services/connection_probe.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "async/glib_loop.hpp"
#include "core/config/api_config.hpp"
#include "core/config/api_endpoints.hpp"
#include "data/services/connectivity_service.hpp"
#include "net/fake_transport.hpp"
#include "printing/fake_tcp_printer.hpp"
#include "printing/glib_runner.hpp"
#include "support/loopback_server.hpp"
#include "support/raw_listener.hpp"

namespace {

using namespace std::chrono_literals;
using net::FailureKind;

// Both limits are 2 seconds; a case that is after a timeout shortens the one limit it means to run
// out and leaves the other long, so the kind of the failure tells which of the two expired.
net::Request headTo(std::string url) {
  net::Request request;
  request.method = net::Method::head;
  request.url = std::move(url);
  request.connectTimeout = 2s;
  request.receiveTimeout = 2s;
  return request;
}

class ConnectionProbeTest : public ::testing::Test {
 protected:
  // Drives the loop until the task is ready, then take() rethrows what the request ended with. An
  // exception of another type than HttpFailure passes through and fails the case.
  net::HttpFailure failureOf(net::Request request) {
    auto task = probe.send(std::move(request));
    EXPECT_TRUE(testprinting::runGLibUntil(loop, [&] { return task.ready(); }));
    try {
      std::move(task).take();
    } catch (const net::HttpFailure& failure) {
      return failure;
    }
    // The failure returned below has the kind unknown, which some cases expect, so a request that
    // succeeded has to be reported here or those cases would pass.
    ADD_FAILURE() << "the request did not fail";
    return net::HttpFailure(FailureKind::unknown, std::make_shared<const net::Request>());
  }

  // Declared before the probe, so it is built first and destroyed last: the probe never outlives
  // the loop.
  async::GLibLoop loop;
  // Nothing here goes to the fallback: it fails every request.
  std::shared_ptr<net::FakeTransport> fallback = std::make_shared<net::FakeTransport>();
  SocketProbeTransport probe{fallback};
};

TEST_F(ConnectionProbeTest, SendsTheHeadAndTakesTheAnswersStatusAndFields) {
  testsupport::LoopbackServer server;
  // httplib answers a HEAD request with the handler registered for GET, so this handler serves the
  // probe.
  server.get("/api/", [](const httplib::Request&, httplib::Response& response) {
    response.status = 503;
    response.set_header("X-Served-By", "loopback");
  });
  net::Request request = headTo(server.url("/api/"));
  request.query = {{"probe", "1"}};
  request.headers.set("X-Client", "desktop");
  // Taking every status makes the 503 come back as a response instead of being thrown as a
  // failure.
  request.acceptStatus = [](int) { return true; };
  const net::Response answer = testprinting::finish(loop, probe.send(request));
  EXPECT_EQ(answer.status, 503);
  // The server sent "X-Served-By"; the lookup in lower case shows that field names match whatever
  // their case.
  EXPECT_EQ(answer.headers.get("x-served-by"), "loopback");
  const auto seen = server.requestsTo("/api/");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "HEAD");
  // The port belongs in Host because it is not the default one for http.
  EXPECT_EQ(seen[0].header("Host"), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(seen[0].header("X-Client"), "desktop");
  EXPECT_EQ(seen[0].params.find("probe")->second, "1");

  // A status the request does not accept is an error status that carries the answer.
  const auto refused = failureOf(headTo(server.url("/api/")));
  EXPECT_EQ(refused.kind(), FailureKind::errorStatus);
  ASSERT_TRUE(refused.response());
  EXPECT_EQ(refused.response()->status, 503);
}

TEST_F(ConnectionProbeTest, FailuresCarryTheirKind) {
  testsupport::RawListener garbage(testsupport::RawListener::Mode::answerGarbage);
  testsupport::RawListener deaf(testsupport::RawListener::Mode::acceptAndIgnore);
  net::Request silent = headTo(deaf.url("/"));
  // This listener accepts, so connecting succeeds and the wait for an answer is what runs out,
  // after 300 ms rather than 2 seconds.
  silent.receiveTimeout = 300ms;
  net::Request smuggling = headTo(garbage.url("/"));
  // Written out as it stands, this value would end the X-Note field and begin a second one,
  // X-Other; the request is expected to fail instead.
  smuggling.headers.set("X-Note", "a\r\nX-Other: b");
  const struct {
    const char* what;
    net::Request request;
    FailureKind kind;
  } cases[] = {
      {"refused", headTo("http://127.0.0.1:" + std::to_string(testprinting::closedPort()) + "/"), FailureKind::notConnected},
      {"not HTTP", headTo(garbage.url("/")), FailureKind::unknown},
      {"silent", silent, FailureKind::receiveTimeout},
      {"not a web address", headTo("ftp://127.0.0.1/"), FailureKind::unknown},
      {"header with a line break", smuggling, FailureKind::unknown},
  };
  // failureOf takes its request by value, so the table's own stays intact; `what` names the row
  // when an expectation fails.
  for (const auto& each : cases) EXPECT_EQ(failureOf(each.request).kind(), each.kind) << each.what;

  // The connect timeout can be seen only while the listener leaves new connections unanswered;
  // when it is not ready for that, this part is left out and the rest of the case still counts.
  testsupport::RawListener full(testsupport::RawListener::Mode::neverAccept);
  if (full.ready()) {
    net::Request unanswered = headTo(full.url("/"));
    unanswered.connectTimeout = 300ms;
    EXPECT_EQ(failureOf(unanswered).kind(), FailureKind::connectTimeout);
  }
}

TEST_F(ConnectionProbeTest, HttpsChecksTheCertificate) {
  testsupport::LoopbackServer server(testsupport::LoopbackServer::Options{.tls = true});
  const auto failure = failureOf(headTo(server.url("/")));
  EXPECT_EQ(failure.kind(), FailureKind::badCertificate) << failure.what();
  // The refusal is final: the request is not tried a second time over the fallback.
  EXPECT_TRUE(fallback->requests().empty());
}

// Requests go through the proxy the environment names; so does the check, by the HTTP transport.
TEST_F(ConnectionProbeTest, WithAProxyNamedTheCheckGoesAsRequestsDo) {
  testsupport::LoopbackServer server;
  // The 200 can come only from this script, as the loopback server has no handler for the path and
  // answers 404.
  fallback->on(net::Method::head, "/").reply(200, nlohmann::json::object());
  const char* saved = std::getenv("http_proxy");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  const std::string kept = saved != nullptr ? saved : "";
  ::setenv("http_proxy", "http://127.0.0.1:9", 1);
  auto task = probe.send(headTo(server.url("/")));
  EXPECT_TRUE(testprinting::runGLibUntil(loop, [&] { return task.ready(); }));
  // The variable is put back before take(), which may throw, and before the ASSERT, which may
  // return early; otherwise later cases would run with the proxy still named. A null pointer means
  // it was not set, so it is removed rather than set to an empty text.
  if (saved != nullptr) {
    ::setenv("http_proxy", kept.c_str(), 1);
  } else {
    ::unsetenv("http_proxy");
  }
  EXPECT_EQ(std::move(task).take().status, 200);
  ASSERT_EQ(fallback->requests().size(), 1U);
  EXPECT_TRUE(server.requests().empty());
}

// The network is there and no change is ever announced, so the result of a check rests on the
// probe's request alone.
class StaticMonitor final : public NetworkMonitor {
 public:
  bool networkAvailable() override { return true; }
  async::Subscription listen(std::function<void(bool)>) override { return {}; }
};

TEST_F(ConnectionProbeTest, TheConnectionCheckCountsAnyAnswerAsReachable) {
  testsupport::LoopbackServer server;  // 404 for everything
  // The base address is global, so it is set before the check and put back before returning. A
  // service made anew for each address carries nothing over from the check before.
  const auto checkAt = [&](const std::string& address) {
    ApiEndpoints::setBaseUrl(address);
    ConnectivityService connectivity(std::make_shared<SocketProbeTransport>(fallback), std::make_unique<StaticMonitor>());
    const bool reachable = testprinting::finish(loop, connectivity.checkConnection());
    ApiEndpoints::setBaseUrl(ApiConfig::getBaseUrl());
    return reachable;
  };
  // A 404 is still an answer, so the server counts as reachable; the closed port gives none.
  EXPECT_TRUE(checkAt(server.url("")));
  EXPECT_FALSE(checkAt("http://127.0.0.1:" + std::to_string(testprinting::closedPort())));
  EXPECT_TRUE(fallback->requests().empty());
}

}  // namespace
