#pragma once
// HTTP over libcurl: one multi handle per transport, driven in one of two ways.
//
// On the GLib loop (the program) curl runs on the loop thread itself, behind one source of the loop's
// context that polls an epoll set of curl's sockets and wakes for curl's timer and our time-outs, so a
// request costs no hop between threads and send() puts the request on the wire before it returns.
//
// On any other loop (ManualLoop in tests, whose time is virtual and which has no descriptor watches) a
// dedicated I/O thread owns the multi handle and sleeps in curl_multi_poll; the loop thread hands it work
// through a locked inbox (waking the poll) and gets results back through Loop::postFromAnyThread — one
// posted closure per poll round, however many transfers finished in it.
//
// Either way no call on the loop thread blocks on the network, and there is never a thread per request.
// Time-outs are our own, per transfer, in real time: connect (until the request can be written on a
// connection), send (no body byte taken for that long) and receive (no answer byte for that long), so each
// kind is reported as what it is. Redirects are followed only when a request asks for it. Only http and
// https addresses are fetched.
//
// A streamed answer keeps its transfer until the body ends or its subscription is cancelled: cancel the
// subscription of a stream you stop reading.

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

  // Transfers sent and not yet ended: those the I/O thread runs and those handed to it that it has not
  // begun (cancelled ones leave at once).
  std::size_t transfersInFlight() const;

  class Engine;

 private:
  std::shared_ptr<Engine> engine_;
};

}  // namespace net
