#pragma once
// A transport that forwards to the real one and, while `losesNext` is above 0, drops the answer of a POST
// after the server has handled it, as a receive time-out: the write reached the server, the caller never
// heard of it.

#include <memory>

#include "net/curl_transport.hpp"
#include "net/http_failure.hpp"

class LosingTransport : public net::HttpTransport {
 public:
  async::Task<net::Response> send(net::Request request, async::CancellationToken token) override {
    const bool lose = losesNext > 0 && request.method == net::Method::post;
    if (lose) --losesNext;
    auto sent = std::make_shared<const net::Request>(request);
    net::Response response = co_await inner->send(std::move(request), token);
    if (lose) throw net::HttpFailure(net::FailureKind::receiveTimeout, sent);
    co_return response;
  }
  int losesNext = 0;
  std::shared_ptr<net::CurlTransport> inner = std::make_shared<net::CurlTransport>();
};
