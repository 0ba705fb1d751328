#pragma once
// HTTP over libcurl: one multi handle, driven by a dedicated I/O thread.
//
// Why a thread and not fd watches on the loop: the loop interface has no descriptor watches, and tests run
// on ManualLoop, whose time is virtual. The I/O thread owns the multi handle and every easy handle and
// sleeps in curl_multi_poll; the loop thread hands it work through a locked inbox (waking the poll) and
// gets results back through Loop::postFromAnyThread — one posted closure per poll round, however many
// transfers finished in it. No call on the loop thread ever blocks on the network, and there is one
// thread per transport, never one per request.
//
// Time-outs are our own, per transfer, in real time on the I/O thread: connect (until the request can be
// written on a connection), send (no body byte taken for that long) and receive (no answer byte for that
// long), so each kind is reported as what it is. Redirects are followed only when a request asks for it.

#include <cstddef>
#include <memory>
#include <string>

#include "async/loop.hpp"
#include "net/http_transport.hpp"

namespace net {

struct CurlTransportOptions {
  // Open connections to one host at most (further requests wait for a free one); 0 means no limit.
  long maxConnectionsPerHost = 0;
  // A certificate bundle to trust instead of the system's (tests).
  std::string caBundlePath;
};

class CurlTransport final : public HttpTransport {
 public:
  // Results are delivered on `loop`, which must outlive the transport.
  explicit CurlTransport(CurlTransportOptions options = {});
  CurlTransport(CurlTransportOptions options, async::Loop& loop);
  // Stops every transfer still running; their calls fail as cancelled.
  ~CurlTransport() override;
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  async::Task<Response> send(Request request, async::CancellationToken token = {}) override;

  // Transfers the I/O thread is running (cancelled ones leave at once).
  std::size_t transfersInFlight() const;

  class Engine;

 private:
  std::shared_ptr<Engine> engine_;
};

}  // namespace net
