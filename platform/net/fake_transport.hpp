#pragma once
// A scripted transport for unit tests: answers matched on method, path and query, failures of every kind,
// virtual delays on the test loop, and byte streams the test feeds.
//
//   net::FakeTransport http;
//   http.on(net::Method::get, "/api/products/", {{"page", "1"}}).reply(200, {{"count", 0}});
//   http.on(net::Method::post, "/api/orders/").fail(net::FailureKind::receiveTimeout).after(2s);
//   auto& events = http.on(net::Method::get, "/api/realtime/events/").replyStream();
//   …
//   events.lastStream()->push("data: {\"type\":\"stock\"}\n");
//
// Answers of a route are used in the order they were added; the last one keeps answering. When several
// routes match, the one added last wins. A request nothing matches is answered 501 with
// {"detail": "no answer scripted for GET /path"}: the server's failure, which the caller sees, never a
// network that is down. A test of a network that is down says so (setReachable).

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "async/cancellation.hpp"
#include "async/loop.hpp"
#include "async/stream.hpp"
#include "net/http_transport.hpp"

namespace net {

// The body of a streamed answer, fed by the test.
class FakeByteStream {
 public:
  void push(std::string chunk);
  // The body is complete.
  void finish();
  // The transfer breaks (connection error, receive time-out, …).
  void fail(FailureKind kind, std::string detail = {});
  // The reader cancelled its subscription, or the call was cancelled.
  bool abandoned() const { return state_->abandoned; }
  bool ended() const { return state_->ended; }

  // For the transport.
  explicit FakeByteStream(std::shared_ptr<const Request> request);
  async::Stream<std::string> stream() const { return state_->controller.stream(); }
  void cancel(HttpFailure failure);
  // Ends the stream as cancelled when `token` is.
  void cancelWith(const async::CancellationToken& token);

 private:
  struct State {
    async::StreamController<std::string> controller;
    bool abandoned = false;
    bool ended = false;
    async::CancellationRegistration registration;
  };
  std::shared_ptr<const Request> request_;
  std::shared_ptr<State> state_;
};

struct FakeAnswer {
  int status = 200;
  Headers headers;
  std::string body;
  std::optional<FailureKind> failure;  // fail with this kind instead of answering
  std::string detail;
  std::optional<std::string> reason;   // of a cancelled failure
  async::Duration delay{};
  bool stream = false;
};

class FakeRoute {
 public:
  FakeRoute(Method method, std::string path, QueryParameters query)
      : method_(method), path_(std::move(path)), query_(std::move(query)) {}

  FakeRoute& reply(int status, const nlohmann::json& body, Headers headers = {});
  FakeRoute& replyText(int status, std::string body, Headers headers = {});
  FakeRoute& fail(FailureKind kind, std::string detail = {}, std::optional<std::string> reason = std::nullopt);
  // A streamed answer; each request it answers gets a new FakeByteStream (see streams()).
  FakeRoute& replyStream(int status = 200, Headers headers = {});
  FakeRoute& answer(FakeAnswer answer);
  // Answers from the request itself (for instance by its Authorization header); replaces the queue.
  FakeRoute& handle(std::function<FakeAnswer(const Request&)> handler);
  // The answer added last comes after `delay` of loop time. A delay beyond the request's receive time-out
  // ends as a receive time-out when that time-out has passed.
  FakeRoute& after(async::Duration delay);

  std::size_t hits() const { return hits_; }
  const std::vector<std::shared_ptr<FakeByteStream>>& streams() const { return streams_; }
  std::shared_ptr<FakeByteStream> lastStream() const { return streams_.empty() ? nullptr : streams_.back(); }

  // For the transport.
  bool matches(Method method, const std::string& path, const QueryParameters& query) const;
  FakeAnswer take(const Request& request);
  void addStream(std::shared_ptr<FakeByteStream> stream) { streams_.push_back(std::move(stream)); }

 private:
  Method method_;
  std::string path_;
  QueryParameters query_;
  std::deque<FakeAnswer> answers_;
  std::function<FakeAnswer(const Request&)> handler_;
  std::size_t hits_ = 0;
  std::vector<std::shared_ptr<FakeByteStream>> streams_;
};

class FakeTransport final : public HttpTransport {
 public:
  struct SentRequest {
    Request request;
    std::string path;       // the address's path, without scheme, host and query
    QueryParameters query;  // the address's own query followed by the request's parameters
    std::string body;       // the body as it would go out (a multipart form rendered)
  };

  // Answers requests of `method` to `path` that carry at least the parameters of `query`.
  FakeRoute& on(Method method, std::string path, QueryParameters query = {});

  async::Task<Response> send(Request request, async::CancellationToken token = {}) override;

  // While unreachable, as behind a network that is down, every request fails as a connection error (and
  // is recorded).
  void setReachable(bool reachable) { unreachable_ = !reachable; }

  const std::vector<SentRequest>& requests() const { return requests_; }
  // The requests sent to one path (with any method).
  std::vector<SentRequest> requestsTo(const std::string& path) const;
  void clearRequests() { requests_.clear(); }

 private:
  std::vector<std::unique_ptr<FakeRoute>> routes_;
  std::vector<SentRequest> requests_;
  bool unreachable_ = false;
};

// The path of an absolute address ("/api/x/" of "https://host/api/x/?a=1").
std::string pathOfUrl(std::string_view url);
// The decoded parameters of an address's query.
QueryParameters queryOfUrl(std::string_view url);

}  // namespace net
