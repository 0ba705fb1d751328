#pragma once
// A transport that is made when it first sends: until then nothing of it exists or is loaded. The process's
// HTTP transport is one (`curlTransportLoader`), so that libcurl and the libraries it links load with the
// first request rather than at start.
//
// Concurrent first sends share one making; when it fails they fail with kind unknown and the next send tries
// again.

#include <functional>
#include <memory>
#include <string_view>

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

// Whether a request of the curl transport to an address of `scheme` ("http" or "https") goes through a proxy.
// The transport sets none of its own, so curl takes it from the environment: "http_proxy"; "https_proxy" or
// "HTTPS_PROXY"; then "all_proxy" or "ALL_PROXY". "no_proxy" may still exempt a host; that is left to curl.
bool environmentNamesProxy(std::string_view scheme);

}  // namespace net
