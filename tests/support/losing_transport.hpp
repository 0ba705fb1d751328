#pragma once
// A transport in front of another (libcurl by default) that loses requests the way a bad line does, for
// tests of writes that must not be made twice:
//
//   transport->losesNext = 1;   // the next write reaches the server, and its answer is lost (a time-out)
//   transport->dropsNext = 1;   // the next write never reaches the server (the connection breaks)
//   transport->losesWrite = 5;  // the fifth write from now reaches the server, and its answer is lost
//   transport->cutsNext = 1;    // the next write reaches the server, and the connection drops before its answer
//   transport->failsNext = 1;   // the next write reaches the server, and its answer is a 503
//
// Only writes (POST, PUT, PATCH, DELETE) count; reads pass. Used on the loop thread only.

#include <memory>
#include <ostream>
#include <utility>

#include "net/curl_transport.hpp"
#include "net/http_failure.hpp"
#include "net/http_transport.hpp"

namespace testsupport {

class LosingTransport : public net::HttpTransport {
 public:
  explicit LosingTransport(std::shared_ptr<net::HttpTransport> inner = std::make_shared<net::CurlTransport>())
      : inner_(std::move(inner)) {}

  async::Task<net::Response> send(net::Request request, async::CancellationToken token) override {
    const bool write = request.method == net::Method::post || request.method == net::Method::put ||
                       request.method == net::Method::patch || request.method == net::Method::delete_;
    auto sent = std::make_shared<const net::Request>(request);
    if (write && dropsNext > 0) {
      --dropsNext;
      throw net::HttpFailure(net::FailureKind::connectionError, sent);
    }
    bool lose = write && losesNext > 0;
    if (lose) --losesNext;
    if (write && losesWrite > 0 && --losesWrite == 0) lose = true;
    const bool cut = write && cutsNext > 0;
    if (cut) --cutsNext;
    const bool fail = write && failsNext > 0;
    if (fail) --failsNext;
    net::Response response = co_await inner_->send(std::move(request), token);
    if (lose) throw net::HttpFailure(net::FailureKind::receiveTimeout, sent);
    if (cut) throw net::HttpFailure(net::FailureKind::connectionError, sent, std::nullopt, "connection closed before the answer");
    if (fail) {
      response.status = 503;
      response.body = R"({"detail":"Service unavailable"})";
      if (!sent->accepts(response.status)) throw net::HttpFailure(net::FailureKind::errorStatus, sent, std::move(response));
    }
    co_return response;
  }

  int losesNext = 0;
  int dropsNext = 0;
  int losesWrite = 0;
  int cutsNext = 0;
  int failsNext = 0;

 private:
  std::shared_ptr<net::HttpTransport> inner_;
};

// The ways a write reaches the server and leaves its outcome unknown to the device, each the counter that
// makes the next write go that way: a time-out, a 503, a connection dropped before the answer.
struct UnknownOutcome {
  const char* name;
  int LosingTransport::*next;
};
inline void PrintTo(const UnknownOutcome& outcome, std::ostream* out) { *out << outcome.name; }
inline constexpr UnknownOutcome kUnknownOutcomes[] = {{"time-out", &LosingTransport::losesNext},
                                                      {"503", &LosingTransport::failsNext},
                                                      {"dropped connection", &LosingTransport::cutsNext}};

}  // namespace testsupport
