#pragma once
// The services of the server access layer over libcurl against the loopback server, signed in to "acme".

#include <memory>

#include "net/curl_transport.hpp"
#include "services/services_fixture.hpp"
#include "support/loopback_server.hpp"

class LoopbackApiTest : public ServicesTest {
 protected:
  LoopbackApiTest() {
    transport = std::make_shared<net::CurlTransport>();
    ApiService::reset(transport);
    ApiEndpoints::setBaseUrl(server.url());
    ConnectivityService::reset(transport, std::make_unique<FakeNetworkMonitor>(&networkAvailable));
    signIn("acme");
  }
  ~LoopbackApiTest() override {
    // The services let go of the transport, which closes its idle connection: the server then stops at once
    // instead of waiting out the connection's keep-alive.
    endServices();
    transport.reset();
  }

  testsupport::LoopbackServer server;
  std::shared_ptr<net::CurlTransport> transport;
};
