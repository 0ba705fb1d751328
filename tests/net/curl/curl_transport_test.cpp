/*
 * Runs net::CurlTransport against servers on the loopback interface and checks what goes out, what
 * comes back and which net::FailureKind a breakdown ends in. Most tests run once per loop kind
 * through CurlTransportTest, whose runUntil drives whichever loop is in use. await and failureOf
 * build on it and turn a task into its value or its failure. Server handlers run while the test
 * waits, on other threads, so state they share with it needs care. Separate tests cover
 * certificates, loading at the first send, proxy variables and virtual time.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "async/glib_loop.hpp"
#include "async/manual_loop.hpp"
#include "net/curl_transport.hpp"
#include "net/deferred_transport.hpp"
#include "support/loopback_server.hpp"
#include "support/raw_listener.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The time-outs are generous, so a test that wants one to strike shortens just that one and the
// others stay out of the way.
net::Request requestTo(std::string url, net::Method method = net::Method::get) {
  net::Request request;
  request.method = method;
  request.url = std::move(url);
  request.connectTimeout = 8s;
  request.receiveTimeout = 20s;
  return request;
}

// A port nobody listens on.
int closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and bind lets the kernel choose a free one; getsockname then tells
  // which it was.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  // The socket calls keep the port in network byte order, so it is turned back before it goes into
  // an address text.
  return ntohs(address.sin_port);
}

enum class LoopKind { manual, glib };

// The casts in runUntil rely on these two types being the only ones made here.
std::unique_ptr<async::Loop> makeLoop(LoopKind kind) {
  if (kind == LoopKind::glib) return std::make_unique<async::GLibLoop>();
  return std::make_unique<async::ManualLoop>();
}

// Runs on both ways of driving curl: the I/O thread (any loop; here the test loop) and the GLib loop's own
// sources.
class CurlTransportTest : public ::testing::TestWithParam<LoopKind> {
 protected:
  // Runs the loop until `done` holds or `limit` of real time has passed.
  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
    // The limit is real time, also on the manual loop, because the servers answer in real time.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto late = [&] { return std::chrono::steady_clock::now() > deadline; };
    if (auto* manual = dynamic_cast<async::ManualLoop*>(loop_.get())) {
      while (!done() && !late()) manual->runUntil(done, 5ms);
      // Asked once more, since the wait may have ended because the limit passed.
      return done();
    }
    auto* glib = static_cast<async::GLibLoop*>(loop_.get());
    // The GLib loop sleeps until something happens. This empty repeating timer wakes it every 5 ms
    // so that the condition and the deadline are looked at even when nothing arrives; it ends with
    // the scope.
    async::ScopedTimer tick = glib->startTimer(5ms, [] {}, true);
    glib->runUntil([&] { return done() || late(); });
    return done();
  }

  template <typename T>
  T await(async::Task<T>&& task) {
    // EXPECT and not ASSERT, because the ASSERT macros work only in functions that return void.
    EXPECT_TRUE(runUntil([&] { return task.ready(); }));
    return std::move(task).take();
  }

  // Runs a call (or a stream read) to its end and hands back its failure.
  template <typename T>
  net::HttpFailure failureOf(async::Task<T>& task) {
    // Waits longer than the usual limit, because some failures arrive only after a time-out or a
    // name lookup.
    EXPECT_TRUE(runUntil([&] { return task.ready(); }, 15s));
    try {
      task.get();
    } catch (const net::HttpFailure& failure) {
      // Returned by value, so the failure outlives the task it came from.
      return failure;
    }
    // A call that succeeded is an error here; throwing makes the test fail without a made-up
    // HttpFailure.
    throw std::logic_error("the call did not fail");
  }
  template <typename T>
  net::HttpFailure failureOf(async::Task<T>&& task) {
    // A named parameter is an lvalue, so this picks the overload above; the temporary task lives
    // until the caller's full expression ends.
    return failureOf(task);
  }

  // Declared first because http holds on to this loop: members are destroyed in reverse order, so
  // the transport goes before the server and the loop.
  std::unique_ptr<async::Loop> loop_ = makeLoop(GetParam());
  testsupport::LoopbackServer server;
  net::CurlTransport http{net::CurlTransportOptions{}, *loop_};
};

// Names the two runs by how curl is driven, so a failing test tells which path broke.
INSTANTIATE_TEST_SUITE_P(Loops, CurlTransportTest, ::testing::Values(LoopKind::manual, LoopKind::glib),
                         [](const auto& info) { return info.param == LoopKind::glib ? "GLib" : "IoThread"; });

TEST_P(CurlTransportTest, JsonRoundTripWithHeadersBothWays) {
  server.post("/api/orders/", [](const httplib::Request& request, httplib::Response& response) {
    auto body = json::parse(request.body);
    body["id"] = 41;
    response.status = 201;
    response.set_header("X-Server-Time", "2026-01-15T09:00:00Z");
    response.set_content(body.dump(), "application/json");
  });
  auto request = requestTo(server.url("/api/orders/"), net::Method::post);
  // An empty optional sends the key without a value; the server still has to see "dry" among its
  // parameters.
  request.query = {{"mode", "fast"}, {"dry", std::nullopt}};
  request.headers.set("Authorization", "Bearer abc");
  request.headers.set("X-Tenant-Schema", "shop_one");
  request.headers.set("X-Idempotency-Key", "k-1");
  request.body = net::Body::json({{"client_key", "c-9"}, {"total", 12.5}});

  const auto response = await(http.send(request));
  EXPECT_EQ(response.status, 201);
  // Set as "X-Server-Time" and asked for in lower case: header names are looked up without regard
  // to case.
  EXPECT_EQ(response.headers.get("x-server-time"), "2026-01-15T09:00:00Z");
  EXPECT_EQ(response.json(), (json{{"client_key", "c-9"}, {"total", 12.5}, {"id", 41}}));

  // at(0) throws if no request arrived, where operator[] would read past the end.
  const auto seen = server.requestsTo("/api/orders/").at(0);
  EXPECT_EQ(seen.header("authorization"), "Bearer abc");
  EXPECT_EQ(seen.header("X-Tenant-Schema"), "shop_one");
  EXPECT_EQ(seen.header("X-Idempotency-Key"), "k-1");
  EXPECT_EQ(seen.header("Content-Type"), "application/json");
  EXPECT_EQ(seen.params.find("mode")->second, "fast");
  EXPECT_TRUE(seen.params.contains("dry"));
}

// A sizeable answer comes compressed (gzip: the loopback server never spends its time on brotli) and
// reaches the caller decoded.
TEST_P(CurlTransportTest, ACompressedAnswerArrivesDecoded) {
  json rows = json::array();
  for (int id = 1; id <= 200; ++id) rows.push_back({{"id", id}, {"name", "Product " + std::to_string(id)}});
  // rows is finished before the request is sent and not changed afterwards, so the server's thread
  // can read it without a lock.
  server.get("/api/products/", [&rows](const httplib::Request&, httplib::Response& response) {
    response.set_content(rows.dump(), "application/json");
  });

  const auto response = await(http.send(requestTo(server.url("/api/products/"))));
  EXPECT_EQ(response.headers.get("Content-Encoding"), "gzip");
  EXPECT_EQ(response.json(), rows);
  EXPECT_EQ(server.requestsTo("/api/products/").at(0).header("Accept-Encoding").find("br"), std::string::npos);
}

TEST_P(CurlTransportTest, EveryMethodGoesOutAsItselfWithItsBody) {
  auto echo = [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(json{{"method", request.method}, {"body", request.body}}.dump(), "application/json");
  };
  server.get("/r", echo).post("/r", echo).put("/r", echo).patch("/r", echo).del("/r", echo);
  for (auto method : {net::Method::get, net::Method::post, net::Method::put, net::Method::patch, net::Method::delete_}) {
    auto request = requestTo(server.url("/r"), method);
    // The GET goes out without a body, so the echo has to show an empty one.
    if (method != net::Method::get) request.body = net::Body::text("payload");
    const auto answer = await(http.send(request)).json();
    EXPECT_EQ(answer["method"], std::string(net::methodName(method)));
    EXPECT_EQ(answer["body"], method == net::Method::get ? "" : "payload");
  }
  // The route for GET answers this too. Its headers may announce a length although no body
  // follows, and the transport must not wait for those bytes.
  const auto head = await(http.send(requestTo(server.url("/r"), net::Method::head)));
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
  EXPECT_EQ(server.requests().back().method, "HEAD");
}

TEST_P(CurlTransportTest, AnErrorStatusCarriesTheAnswer) {
  server.post("/api/auth/login/", [](const httplib::Request&, httplib::Response& response) {
    response.status = 400;
    response.set_content(R"({"non_field_errors":["Invalid credentials"]})", "application/json");
  });
  const auto failure = failureOf(http.send(requestTo(server.url("/api/auth/login/"), net::Method::post)));
  EXPECT_EQ(failure.kind(), net::FailureKind::errorStatus);
  // The lines below reach into the response, so a failure without one has to stop the test here.
  ASSERT_TRUE(failure.response());
  EXPECT_EQ(failure.response()->status, 400);
  EXPECT_EQ(failure.response()->json()["non_field_errors"][0], "Invalid credentials");
  EXPECT_EQ(failure.request().url, server.url("/api/auth/login/"));

  // A request may accept any status (the reachability probe does).
  auto probe = requestTo(server.url("/api/auth/login/"), net::Method::post);
  // This replaces the default rule for the status, so the same 400 now comes back as an ordinary
  // response and not as a failure.
  probe.acceptStatus = [](int) { return true; };
  EXPECT_EQ(await(http.send(probe)).status, 400);
}

TEST_P(CurlTransportTest, ARedirectIsNotFollowed) {
  // Atomic because the handler counts on the server's thread while the test reads it on its own.
  std::atomic<int> targetHits{0};
  server.get("/old", [this](const httplib::Request&, httplib::Response& response) {
    response.set_redirect(server.url("/new"));
  });
  server.get("/new", [&](const httplib::Request&, httplib::Response& response) {
    ++targetHits;
    response.set_content("{}", "application/json");
  });
  const auto failure = failureOf(http.send(requestTo(server.url("/old"))));
  // A 302 is outside the accepted statuses, so it arrives as a failure that still carries the
  // Location header for the caller to read.
  EXPECT_EQ(failure.kind(), net::FailureKind::errorStatus);
  EXPECT_EQ(failure.response()->status, 302);
  EXPECT_EQ(failure.response()->headers.get("location"), server.url("/new"));
  EXPECT_EQ(targetHits.load(), 0);
}

// Whether the request may have left the device: nothing left when no connection was made; it may have when
// the connection broke after it was taken.
TEST_P(CurlTransportTest, AConnectionNeverMadeIsToldApartFromOneThatBrokeAfterTheRequest) {
  server.setReachable(false);  // the request is read, and the connection ends before any answer
  struct Case {
    const char* name;
    std::string url;
    net::FailureKind kind;
  };
  // The first row fails at the connect and the second at the name lookup, since the .invalid
  // ending is reserved and never resolves. Only the third gets a request across before the
  // connection ends.
  const Case cases[] = {
      {"refused", "http://127.0.0.1:" + std::to_string(closedPort()) + "/api/orders/", net::FailureKind::notConnected},
      {"host name not found", "http://no-such-host.invalid/api/orders/", net::FailureKind::notConnected},
      {"closed after the request was read", server.url("/api/orders/"), net::FailureKind::connectionError},
  };
  for (const Case& c : cases) {
    const auto failure = failureOf(http.send(requestTo(c.url, net::Method::post)));
    EXPECT_EQ(failure.kind(), c.kind) << c.name << ": " << failure.detail();
    EXPECT_FALSE(failure.response()) << c.name;
  }
}

// Curl sends a request again on a new connection when the reused one gave nothing back; a refused new
// connection then does not make the first attempt one that was never sent.
TEST_P(CurlTransportTest, ARetryRefusedAfterAReusedConnectionDroppedIsNotANeverMadeConnection) {
  // Answers the first request, then goes away. The order below therefore starts on the connection
  // left open, gets nothing back, and finds the port refused on the second try.
  testsupport::RawListener listener(testsupport::RawListener::Mode::answerOnceThenGoAway);
  EXPECT_EQ(await(http.send(requestTo(listener.url("/api/ping/")))).body, "ok");
  net::Request order = requestTo(listener.url("/api/orders/"), net::Method::post);
  order.body = net::Body::json(json{{"total", 5}});
  const auto failure = failureOf(http.send(std::move(order)));
  // Shows that the listener really left, so the failure checked next comes from the retry and not
  // from some other cause.
  EXPECT_TRUE(listener.goneAway());
  // notConnected would tell the caller that the order cannot have been received, and the first
  // attempt may have delivered it.
  EXPECT_EQ(failure.kind(), net::FailureKind::connectionError) << failure.detail();
}

TEST_P(CurlTransportTest, AStalledAnswerEndsInAReceiveTimeOut) {
  server.stall("/stalled");
  auto request = requestTo(server.url("/stalled"));
  request.receiveTimeout = 300ms;
  const auto started = std::chrono::steady_clock::now();
  const auto failure = failureOf(http.send(request));
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(failure.kind(), net::FailureKind::receiveTimeout);
  // Only the lower bound is checked; on a busy machine the wait can be longer.
  EXPECT_GE(waited, 300ms);
  // No waiting here: by the time the caller sees the failure, the transfer must already be gone.
  EXPECT_EQ(http.transfersInFlight(), 0u);
}

TEST_P(CurlTransportTest, TheReceiveTimeOutMeasuresSilenceNotTotalTime) {
  // Eight pieces about 100 ms apart: no pause comes near the limit of 600 ms, though the sum
  // exceeds it.
  server.answerSlowly("/slow", {"a", "b", "c", "d", "e", "f", "g", "h"}, 100ms);
  auto request = requestTo(server.url("/slow"));
  request.receiveTimeout = 600ms;  // the whole answer takes about 800 ms
  EXPECT_EQ(await(http.send(request)).body, "abcdefgh");
}

TEST_P(CurlTransportTest, AConnectionClosedMidBodyIsAConnectionError) {
  // The body ends before its announced length, and the part that did arrive must not pass for a
  // complete answer.
  server.closeMidBody("/partial", 1000, 10);
  const auto failure = failureOf(http.send(requestTo(server.url("/partial"))));
  EXPECT_EQ(failure.kind(), net::FailureKind::connectionError);
}

TEST_P(CurlTransportTest, AnAnswerThatIsNotHttpIsAClearFailure) {
  testsupport::RawListener listener(testsupport::RawListener::Mode::answerGarbage);
  const auto failure = failureOf(http.send(requestTo(listener.url("/api/ping/"))));
  // The connection itself worked, so this is neither notConnected nor connectionError, and there
  // is no response to hand over.
  EXPECT_EQ(failure.kind(), net::FailureKind::unknown);
  EXPECT_FALSE(failure.response());
}

TEST_P(CurlTransportTest, AConnectThatGetsNoAnswerEndsInAConnectTimeOut) {
  testsupport::RawListener listener(testsupport::RawListener::Mode::neverAccept);
  // Needs a connection attempt that stays unanswered; where the listener cannot bring that about,
  // the test is skipped and not failed.
  if (!listener.ready()) GTEST_SKIP() << "this kernel answers every connection attempt";
  auto request = requestTo(listener.url());
  request.connectTimeout = 300ms;
  const auto failure = failureOf(http.send(request));
  EXPECT_EQ(failure.kind(), net::FailureKind::connectTimeout);
}

TEST_P(CurlTransportTest, AnUploadNobodyReadsEndsInASendTimeOut) {
  testsupport::RawListener listener(testsupport::RawListener::Mode::acceptAndIgnore);
  auto request = requestTo(listener.url("/upload"), net::Method::post);
  // 64 << 20 is 67,108,864 bytes, far more than socket buffers usually take, so the sending has to
  // stall when the other side reads nothing.
  request.body = net::Body::bytes(std::string(64 << 20, 'x'));
  request.sendTimeout = 300ms;
  const auto failure = failureOf(http.send(request));
  EXPECT_EQ(failure.kind(), net::FailureKind::sendTimeout);
}

TEST_P(CurlTransportTest, CancellingEndsTheCallAtOnceAndFreesTheTransfer) {
  server.stall("/stalled");
  async::CancellationSource source;
  auto task = http.send(requestTo(server.url("/stalled")), source.token());
  // Cancelling earlier could hit a call that has not left yet; here the request must already be
  // waiting at the server.
  ASSERT_TRUE(runUntil([&] { return server.requestCount() == 1; }));
  source.cancel("Login required.", "no token");
  // 200 ms is far below the receive time-out of 20 s, so only the cancellation can have ended the
  // call.
  ASSERT_TRUE(runUntil([&] { return task.ready(); }, 200ms));
  const auto failure = failureOf(task);
  EXPECT_EQ(failure.kind(), net::FailureKind::cancelled);
  EXPECT_EQ(failure.reason(), "Login required.");
  EXPECT_EQ(failure.detail(), "no token");
  // The task may be settled a little before the transfer is cleaned up, so this waits instead of
  // checking once.
  EXPECT_TRUE(runUntil([&] { return http.transfersInFlight() == 0; }));

  async::CancellationSource early;
  // The token is cancelled before the send, so the call fails without a request: the server's
  // count stays at 1. With no arguments there is no reason either.
  early.cancel();
  const auto refused = failureOf(http.send(requestTo(server.url("/stalled")), early.token()));
  EXPECT_EQ(refused.kind(), net::FailureKind::cancelled);
  EXPECT_FALSE(refused.reason());
  EXPECT_EQ(server.requestCount(), 1u);
}

// A call counts as on its way from the moment it is sent, before the I/O thread has picked it up: a caller
// that waits until nothing is on its way never sees none between the send and the start.
TEST_P(CurlTransportTest, ACallIsInFlightFromTheMomentItIsSent) {
  server.stall("/stalled");
  async::CancellationSource source;
  std::vector<async::Task<net::Response>> calls;
  for (std::size_t sent = 1; sent <= 20; ++sent) {
    calls.push_back(http.send(requestTo(server.url("/stalled")), source.token()));
    // The loop does not run between the sends, so the count has to go up inside send itself. Since
    // the server stalls, no call can finish and lower it.
    EXPECT_GE(http.transfersInFlight(), sent);
  }
  source.cancel();
  for (auto& call : calls) EXPECT_EQ(failureOf(call).kind(), net::FailureKind::cancelled);
  EXPECT_TRUE(runUntil([&] { return http.transfersInFlight() == 0; }));
}

TEST_P(CurlTransportTest, AStreamedAnswerArrivesChunkByChunk) {
  // Held by the test, which pushes chunks, and by the server's route, which writes them out.
  auto feed = std::make_shared<testsupport::ChunkFeed>();
  server.streamChunks("/api/realtime/events/", feed);
  auto request = requestTo(server.url("/api/realtime/events/"));
  request.headers.set("Accept", "text/event-stream");
  request.responseType = net::ResponseType::stream;
  request.receiveTimeout = 45s;

  // For a stream the task is done once the headers are in; nothing has been pushed at this point.
  auto response = await(http.send(request));
  ASSERT_TRUE(response.isStreamed());
  EXPECT_EQ(response.headers.get("content-type"), "text/event-stream");
  async::StreamReader<std::string> reader(response.stream);

  feed->push("data: {\"type\":\"stock\",\"id\":42}\n");
  // Each chunk is read before the next is pushed. TCP keeps no message borders, so two pushes in a
  // row could arrive as one chunk.
  EXPECT_EQ(await(reader.next()), "data: {\"type\":\"stock\",\"id\":42}\n");
  feed->push("data: {\"type\":\"user\"}\n");
  EXPECT_EQ(await(reader.next()), "data: {\"type\":\"user\"}\n");
  feed->end();
  // A regular end is an empty optional; a broken stream makes next() fail instead.
  EXPECT_EQ(await(reader.next()), std::nullopt);
}

TEST_P(CurlTransportTest, LeavingAStreamStopsTheTransfer) {
  auto feed = std::make_shared<testsupport::ChunkFeed>();
  server.streamChunks("/events", feed);
  auto request = requestTo(server.url("/events"));
  request.responseType = net::ResponseType::stream;
  auto response = await(http.send(request));
  {
    // The end of this reader's scope is what gives up the stream; response itself lives on and
    // must not keep the transfer running.
    async::StreamReader<std::string> reader(response.stream);
    feed->push("data: {}\n");
    EXPECT_EQ(await(reader.next()), "data: {}\n");
  }
  EXPECT_TRUE(runUntil([&] { return http.transfersInFlight() == 0; }));
  // The server notices the closed connection at its next write.
  feed->push("data: {}\n");
  EXPECT_TRUE(runUntil([&] { return feed->clientLeft(); }));
}

TEST_P(CurlTransportTest, CancellingAStreamedCallFailsItsStream) {
  auto feed = std::make_shared<testsupport::ChunkFeed>();
  server.streamChunks("/events", feed);
  auto request = requestTo(server.url("/events"));
  request.responseType = net::ResponseType::stream;
  async::CancellationSource source;
  auto response = await(http.send(request, source.token()));
  async::StreamReader<std::string> reader(response.stream);
  // The response has already been delivered, yet the token still governs the stream behind it.
  source.cancel();
  EXPECT_EQ(failureOf(reader.next()).kind(), net::FailureKind::cancelled);
  EXPECT_TRUE(runUntil([&] { return http.transfersInFlight() == 0; }));
}

TEST_P(CurlTransportTest, AStreamThatBreaksFailsAndAnErrorStatusIsNotStreamed) {
  auto feed = std::make_shared<testsupport::ChunkFeed>();
  server.streamChunks("/events", feed);
  server.get("/forbidden", [](const httplib::Request&, httplib::Response& response) {
    response.status = 403;
    response.set_content(R"({"detail":"No access"})", "application/json");
  });
  auto request = requestTo(server.url("/events"));
  request.responseType = net::ResponseType::stream;
  // Nothing is ever pushed, so the time-out has to cover silence after the headers, not only the
  // wait for them.
  request.receiveTimeout = 300ms;
  auto response = await(http.send(request));
  async::StreamReader<std::string> reader(response.stream);
  EXPECT_EQ(failureOf(reader.next()).kind(), net::FailureKind::receiveTimeout);

  // The request still asks for a stream. With an error status the body is collected all the same,
  // so the caller can read the server's explanation from the failure.
  request.url = server.url("/forbidden");
  const auto failure = failureOf(http.send(request));
  EXPECT_EQ(failure.kind(), net::FailureKind::errorStatus);
  EXPECT_EQ(failure.response()->status, 403);
  EXPECT_EQ(failure.response()->body, R"({"detail":"No access"})");
}

TEST_P(CurlTransportTest, AMultipartUploadCanBeSentTwice) {
  // Tests run in parallel processes: a folder of this process's own.
  const auto folder = std::filesystem::temp_directory_path() / ("curl_transport_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto path = folder / "photo.png";
  {
    std::ofstream out(path, std::ios::binary);
    out << std::string(200'000, 'p');
  }
  server.post("/api/products/7/image/", [](const httplib::Request& request, httplib::Response& response) {
    json parts = json::object();
    for (const auto& [name, part] : request.files) {
      parts[name] = {{"file", part.filename}, {"type", part.content_type}, {"size", part.content.size()}};
    }
    response.set_content(parts.dump(), "application/json");
  });
  net::Multipart form;
  form.field("alt", "Front").file("image", path).fileBytes("thumb", "t.unknown", "tiny");
  auto request = requestTo(server.url("/api/products/7/image/"), net::Method::post);
  request.headers.set("Content-Type", "application/json");  // replaced by the form's own type
  request.body = net::Body::multipart(form);

  // The sizes are those of "Front" (5), the file (200000) and "tiny" (4). The type follows from
  // the file's ending, and an unknown ending gives application/octet-stream.
  const json expected = {{"alt", {{"file", ""}, {"type", ""}, {"size", 5}}},
                         {"image", {{"file", "photo.png"}, {"type", "image/png"}, {"size", 200000}}},
                         {"thumb", {{"file", "t.unknown"}, {"type", "application/octet-stream"}, {"size", 4}}}};
  EXPECT_EQ(await(http.send(request)).json(), expected);
  // Sending passes on a copy and leaves the request whole, so the form has to be built again from
  // the same parts.
  EXPECT_EQ(await(http.send(request)).json(), expected);

  std::filesystem::remove_all(folder);
  // The file is opened at the send and not when the form is made. With the folder gone the call
  // fails before a request reaches the server, whose count stays at 2.
  const auto failure = failureOf(http.send(request));
  EXPECT_EQ(failure.kind(), net::FailureKind::unknown);
  EXPECT_EQ(server.requestCount(), 2u);
}

TEST_P(CurlTransportTest, SequentialRequestsReuseTheConnection) {
  server.get("/ping", [](const httplib::Request&, httplib::Response& response) { response.set_content("ok", "text/plain"); });
  // Each call is awaited before the next one starts; calls in parallel could open connections of
  // their own.
  for (int i = 0; i < 3; ++i) await(http.send(requestTo(server.url("/ping"))));
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  // The remote port is the client's end as the server sees it, so equal ports mean the same
  // connection.
  EXPECT_EQ(seen[0].remotePort, seen[1].remotePort);
  EXPECT_EQ(seen[1].remotePort, seen[2].remotePort);
}

TEST_P(CurlTransportTest, AHeaderThatWouldSplitTheRequestIsRefused) {
  server.get("/ping", [](const httplib::Request&, httplib::Response& response) { response.set_content("ok", "text/plain"); });
  auto request = requestTo(server.url("/ping"));
  // The line break inside the value would start a second header line. The call is refused before
  // anything is sent, which the count of 0 confirms.
  request.headers.set("X-Tenant-Schema", "shop\r\nX-Injected: 1");
  const auto failure = failureOf(http.send(request));
  EXPECT_EQ(failure.kind(), net::FailureKind::unknown);
  EXPECT_EQ(server.requestCount(), 0u);
}

TEST_P(CurlTransportTest, OnlyWebAddressesAreFetched) {
  // The curl library can read local files through this scheme, so the transport has to limit the
  // schemes itself.
  const auto failure = failureOf(http.send(requestTo("file:///etc/hostname")));
  EXPECT_EQ(failure.kind(), net::FailureKind::unknown);
}

// One server, two transports: the first uses the default trust and must refuse the self-signed
// certificate, the second is given that certificate as its bundle.
TEST(CurlTransportTls, AnUntrustedCertificateIsABadCertificateAndATrustedOneWorks) {
  async::ManualLoop loop;
  testsupport::LoopbackServer server(testsupport::LoopbackServer::Options{.tls = true});
  server.get("/ping", [](const httplib::Request&, httplib::Response& response) { response.set_content("ok", "text/plain"); });

  net::CurlTransport http;
  auto task = http.send(requestTo(server.url("/ping")));
  // The fixture's helpers are not available in a plain test, so the wait and the catch are written
  // out.
  ASSERT_TRUE(loop.runUntil([&] { return task.ready(); }, 10s));
  try {
    task.get();
    FAIL() << "a self-signed certificate was trusted";
  } catch (const net::HttpFailure& failure) {
    EXPECT_EQ(failure.kind(), net::FailureKind::badCertificate);
  }

  const auto bundle = std::filesystem::temp_directory_path() / ("curl_transport_test_ca_" + std::to_string(::getpid()) + ".pem");
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before the transport below is given its path.
  std::ofstream(bundle) << server.certificatePem();
  net::CurlTransport trusting(net::CurlTransportOptions{.caBundlePath = bundle.string()});
  EXPECT_EQ(loop.await(trusting.send(requestTo(server.url("/ping")))).body, "ok");
  std::filesystem::remove(bundle);
}

TEST_P(CurlTransportTest, ClosingTheTransportCancelsWhatIsRunning) {
  server.stall("/stalled");
  // Declared outside the block so that it outlives the transport that feeds it.
  async::Task<net::Response> task;
  {
    // Destroyed at the end of the block while its request is still waiting at the server.
    net::CurlTransport closing({}, *loop_);
    task = closing.send(requestTo(server.url("/stalled")));
    ASSERT_TRUE(runUntil([&] { return server.requestCount() == 1; }));
  }
  // The destructor has to settle the open call by itself; the short limit rules out the receive
  // time-out.
  ASSERT_TRUE(runUntil([&] { return task.ready(); }, 200ms));
  EXPECT_EQ(failureOf(task).kind(), net::FailureKind::cancelled);
}

TEST_P(CurlTransportTest, ManyCallsInFlightTogetherAllArrive) {
  server.get(R"(/ping/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
    // Each answer repeats the number from its own path, so an answer handed to the wrong call
    // would show.
    response.set_content(request.matches[1].str(), "text/plain");
  });
  // More calls than connections: the rest wait for a free one.
  net::CurlTransportOptions options;
  options.maxConnectionsPerHost = 8;
  net::CurlTransport limited(options, *loop_);
  std::vector<async::Task<net::Response>> calls;
  for (int i = 0; i < 200; ++i) calls.push_back(limited.send(requestTo(server.url("/ping/" + std::to_string(i)))));
  // The calls may finish in any order; the results are compared by index only after all are ready.
  ASSERT_TRUE(runUntil([&] { return std::all_of(calls.begin(), calls.end(), [](auto& call) { return call.ready(); }); }));
  for (int i = 0; i < 200; ++i) EXPECT_EQ(calls[i].get().body, std::to_string(i));
}

// Under a per-host limit a call waiting for a free connection can still be cancelled or time out; either
// way it leaves without reaching the server, and the calls behind it keep their turn.
TEST_P(CurlTransportTest, ACallWaitingForAConnectionCanBeCancelledOrTimeOut) {
  server.stall("/stalled");
  server.get("/ping", [](const httplib::Request&, httplib::Response& response) { response.set_content("ok", "text/plain"); });
  net::CurlTransportOptions options;
  // With one connection, the stalled call below holds the only place and the three calls after it
  // have to queue.
  options.maxConnectionsPerHost = 1;
  net::CurlTransport limited(options, *loop_);
  auto first = limited.send(requestTo(server.url("/stalled")));
  ASSERT_TRUE(runUntil([&] { return server.requestCount() == 1; }));

  async::CancellationSource source;
  auto cancelled = limited.send(requestTo(server.url("/ping")), source.token());
  auto impatient = requestTo(server.url("/ping"));
  // Time spent queuing counts towards the connect time-out, so this call ends after 200 ms without
  // ever having a connection.
  impatient.connectTimeout = 200ms;
  auto timedOut = limited.send(impatient);
  auto last = limited.send(requestTo(server.url("/ping")));
  source.cancel();
  EXPECT_EQ(failureOf(cancelled).kind(), net::FailureKind::cancelled);
  EXPECT_EQ(failureOf(timedOut).kind(), net::FailureKind::connectTimeout);
  // The two that remain are the stalled call and the last one in the queue.
  EXPECT_TRUE(runUntil([&] { return limited.transfersInFlight() == 2; }));
  EXPECT_EQ(server.requestCount(), 1u);

  // Lets the first call finish, which frees the connection for the last one.
  server.releaseStalls();
  EXPECT_EQ(await(std::move(first)).status, 200);
  EXPECT_EQ(await(std::move(last)).body, "ok");
  // Three calls asked for /ping, but the cancelled one and the timed-out one must not be sent
  // later, when the connection is free.
  EXPECT_EQ(server.requestsTo("/ping").size(), 1u);
  EXPECT_EQ(limited.transfersInFlight(), 0u);
}

// The process's transport: the curl library is opened from beside the network library at the first send.
TEST(DeferredCurlTransport, LoadsTheCurlTransportAtTheFirstSend) {
  async::GLibLoop loop;
  testsupport::LoopbackServer server;
  server.get("/ping", [](const httplib::Request&, httplib::Response& response) { response.set_content("ok", "text/plain"); });
  // Only the function that makes the transport is passed here; made() tells at the end that it was
  // used.
  net::DeferredTransport http(net::loadCurlTransport);
  auto task = http.send(requestTo(server.url("/ping")));
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // Wakes the loop every 5 ms so that the deadline is noticed even if nothing arrives.
  async::ScopedTimer tick = loop.startTimer(5ms, [] {}, true);
  loop.runUntil([&] { return task.ready() || std::chrono::steady_clock::now() > deadline; });
  ASSERT_TRUE(task.ready());
  EXPECT_EQ(std::move(task).take().body, "ok");
  EXPECT_TRUE(http.made());
}

// The proxy variables curl reads, cleared for a test and put back after it.
class ProxyEnvironment {
 public:
  static constexpr const char* kNames[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                           "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
  ProxyEnvironment() {
    for (const char* name : kNames) {
      // The value is copied into a string before the variable is removed, since the pointer from
      // getenv need not stay valid after that.
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      ::unsetenv(name);
    }
  }
  ~ProxyEnvironment() {
    // Clears first, so a variable that the test set and that did not exist before is gone
    // afterwards; the loop below brings back only what was saved.
    for (const char* name : kNames) ::unsetenv(name);
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

// Which variables send a request through a proxy: the rule the connection check follows, held against what
// curl does. The proxy named is a port nobody listens on, so a request that goes through it fails.
TEST(CurlTransportProxy, TheEnvironmentsProxyRuleIsCurls) {
  testsupport::LoopbackServer plain;
  testsupport::LoopbackServer secure(testsupport::LoopbackServer::Options{.tls = true});
  for (auto* server : {&plain, &secure}) {
    server->get("/ping", [](const httplib::Request&, httplib::Response& response) { response.set_content("ok", "text/plain"); });
  }
  const auto bundle = std::filesystem::temp_directory_path() / ("curl_proxy_test_ca_" + std::to_string(::getpid()) + ".pem");
  std::ofstream(bundle) << secure.certificatePem();
  const std::string deadProxy = "http://127.0.0.1:" + std::to_string(closedPort());

  // One variable, the scheme of the address fetched, and whether the request should go through the
  // proxy.
  struct Case {
    const char* variable;  // nullptr: none set
    const char* value;
    bool https;
    bool proxied;
  };
  // http_proxy acts on http only and not in its upper-case spelling, while https_proxy works in
  // both. An empty value names no proxy, and all_proxy applies to either scheme.
  const Case cases[] = {
      {nullptr, nullptr, false, false},          {nullptr, nullptr, true, false},
      {"http_proxy", "dead", false, true},       {"http_proxy", "dead", true, false},
      {"HTTP_PROXY", "dead", false, false},      {"http_proxy", "", false, false},
      {"https_proxy", "dead", true, true},       {"HTTPS_PROXY", "dead", true, true},
      {"https_proxy", "dead", false, false},     {"all_proxy", "dead", false, true},
      {"ALL_PROXY", "dead", true, true},
  };
  for (const Case& c : cases) {
    // Made anew for each row and before the setenv, so a row sees its own variable and none from
    // the row before or from the machine.
    ProxyEnvironment environment;
    // "dead" is a placeholder for the address of the closed port, which is known only at run time;
    // another value is set as it stands.
    if (c.variable != nullptr) ::setenv(c.variable, std::string_view(c.value) == "dead" ? deadProxy.c_str() : c.value, 1);
    const std::string label = std::string(c.variable ? c.variable : "(none)") + "=" + (c.value ? c.value : "") + " for " +
                              (c.https ? "https" : "http");
    // The rule is checked twice: here as the function states it, and below by whether curl reaches
    // the server.
    EXPECT_EQ(net::environmentNamesProxy(c.https ? "https" : "http"), c.proxied) << label;

    async::ManualLoop loop;
    net::CurlTransport http(net::CurlTransportOptions{.caBundlePath = bundle.string()});
    auto task = http.send(requestTo((c.https ? secure : plain).url("/ping")));
    ASSERT_TRUE(loop.runUntil([&] { return task.ready(); }, 10s)) << label;
    bool reached = false;
    // The kind of failure does not matter; any failure means that the request did not get through.
    try {
      reached = task.get().body == "ok";
    } catch (const net::HttpFailure&) {
    }
    EXPECT_EQ(reached, !c.proxied) << label;
  }
  std::filesystem::remove(bundle);
}

// On a test loop an answer the I/O thread still owes holds virtual time: a client-side time-out of 50 ms does
// not fire while a loopback answer takes 300 ms of real time, and the answer is read first.
TEST(CurlTransportOnATestLoop, AnOutstandingAnswerHoldsVirtualTime) {
  async::ManualLoop loop;
  testsupport::LoopbackServer server;
  server.get("/api/slow/", [](const httplib::Request&, httplib::Response& response) {
    std::this_thread::sleep_for(300ms);
    response.set_content("{}", "application/json");
  });
  net::CurlTransport http{net::CurlTransportOptions{}, loop};
  bool answered = false;
  bool timedOut = false;
  // Looks at answered when it fires, so a timer that fires after the answer leaves timedOut false.
  auto timeout = loop.startTimer(50ms, [&] { timedOut = !answered; });
  // Captures by reference, and the captures live in the lambda object, so call has to outlive the
  // task it returns.
  auto call = [&]() -> async::Task<void> {
    auto request = requestTo(server.url("/api/slow/"));
    const auto response = co_await http.send(std::move(request));
    answered = response.status == 200;
  };
  auto task = call();
  // Moves virtual time past the timer's 50 ms. The clock must wait for the answer first, or the
  // timer would fire while answered is still false.
  loop.advance(1s);
  EXPECT_TRUE(answered);
  EXPECT_FALSE(timedOut);
  // Brings out a failure inside the coroutine, which would otherwise stay hidden in the task.
  loop.await(task);
}

}  // namespace
