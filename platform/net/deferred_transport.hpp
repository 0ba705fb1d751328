#pragma once
// A transport that is made when it first sends: until then nothing of it exists or is loaded. The process's
// HTTP transport is one (`curlTransportLoader`), so that libcurl and the libraries it links load with the
// first request rather than at start.
//
// Concurrent first sends share one making; when it fails they fail with kind unknown and the next send tries
// again.

#include <functional>
#include <memory>

#include "async/coordination.hpp"
#include "net/http_transport.hpp"

namespace net {

class DeferredTransport final : public HttpTransport {
 public:
  using Maker = std::function<async::Task<std::shared_ptr<HttpTransport>>()>;

  explicit DeferredTransport(Maker make);

  async::Task<Response> send(Request request, async::CancellationToken token = {}) override;

  // Whether the transport has been made.
  bool made() const { return state_->transport != nullptr; }

 private:
  struct State {
    Maker make;
    std::shared_ptr<HttpTransport> transport;
    async::SingleFlight<std::shared_ptr<HttpTransport>> making;
  };
  std::shared_ptr<State> state_;
};

// Opens the curl transport's library (libtavrin_net_curl.so, beside this library) on a worker thread, then
// makes a CurlTransport on the current loop. Fails with a std::runtime_error naming the loader's problem.
async::Task<std::shared_ptr<HttpTransport>> loadCurlTransport();

}  // namespace net
