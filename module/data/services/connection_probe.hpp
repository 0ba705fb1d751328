#pragma once
// The connection check's transport: one request without a body over a fresh connection made by GIO's
// socket client (TLS for https), answered by the status line and header fields of the reply; the body is
// not read. It loads nothing that GIO has not loaded already, so checking the server at start does not bring
// in the HTTP library and what it links (that loads with the first real request), nor the system's proxy
// resolver. It goes to the server the way requests do: straight, unless the environment names a proxy for
// the address (`net::environmentNamesProxy`); then, and where GIO has no TLS support for https, the request
// goes to `fallback`.
//
// Time-outs as the request sets them: connect (look-up, TCP and TLS), send (the request's head) and receive
// (no byte of the answer for that long). Cancelling the token closes the connection and ends the call.

#include <memory>

#include "net/http_transport.hpp"

class SocketProbeTransport final : public net::HttpTransport {
 public:
  explicit SocketProbeTransport(std::shared_ptr<net::HttpTransport> fallback);

  async::Task<net::Response> send(net::Request request, async::CancellationToken token = {}) override;

 private:
  std::shared_ptr<net::HttpTransport> fallback_;
};
