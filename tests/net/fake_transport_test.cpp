/*
 * Exercises the scripted HTTP transport on a manually driven loop: a test registers routes with
 * answers, sends requests, then inspects the result and what the transport recorded. Sends return
 * tasks that settle only as the loop runs, so each test drives it with await, runUntil,
 * runUntilIdle or advance before reading an outcome. Error statuses arrive as thrown failures
 * rather than as responses, which is why tests expecting one go through a helper that catches and
 * returns it. The later tests cover delays on loop time, cancellation, and bodies fed chunk by
 * chunk.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "net/fake_transport.hpp"

namespace {

using namespace std::chrono_literals;

net::Request get(std::string url) {
  net::Request request;
  request.url = std::move(url);
  return request;
}

// Runs the loop until the task settles, then returns a copy of the failure that get() rethrows, so
// callers can examine it after the task is gone. A task that succeeds raises logic_error, which
// ends the test; an exception of another type passes through unchanged.
template <typename TaskType>
net::HttpFailure failureOf(async::ManualLoop& loop, TaskType& task) {
  loop.runUntil([&] { return task.ready(); });
  try {
    task.get();
  } catch (const net::HttpFailure& failure) {
    return failure;
  }
  throw std::logic_error("the call did not fail");
}

// GoogleTest builds a new fixture for each test, so scripts, recorded requests and loop time don't
// carry over. The loop is declared first and is therefore destroyed after the transport.
class FakeTransportTest : public ::testing::Test {
 protected:
  async::ManualLoop loop;
  net::FakeTransport http;
};

TEST_F(FakeTransportTest, MatchesMethodPathAndQueryAndTheRouteAddedLastWins) {
  // The order matters: both GET routes match page=2, and the later, narrower one must win.
  // Registered the other way round, the first expectation would get "any page".
  http.on(net::Method::get, "/api/products/").reply(200, {{"which", "any page"}});
  http.on(net::Method::get, "/api/products/", {{"page", "2"}}).reply(200, {{"which", "page 2"}});
  http.on(net::Method::post, "/api/products/").reply(201, {{"which", "created"}});

  auto request = get("https://api.example/api/products/?page=2");
  // Parameters from the URL and from this field are combined, so the request carries page=2 and
  // page_size=200. The route asking only for page=2 still matches, as extra parameters don't
  // prevent a match.
  request.query = {{"page_size", "200"}};
  EXPECT_EQ(loop.await(http.send(request)).json()["which"], "page 2");
  EXPECT_EQ(loop.await(http.send(get("https://api.example/api/products/?page=1"))).json()["which"], "any page");
  auto post = get("https://api.example/api/products/");
  post.method = net::Method::post;
  post.body = net::Body::json({{"name", "Tea"}});
  EXPECT_EQ(loop.await(http.send(post)).status, 201);

  // A request nothing matches is the server's failure, which names it, never a network that is down.
  auto unmatched = http.send(get("https://api.example/api/other/"));
  const auto unscripted = failureOf(loop, unmatched);
  EXPECT_EQ(unscripted.kind(), net::FailureKind::errorStatus);
  ASSERT_TRUE(unscripted.response());
  EXPECT_EQ(unscripted.response()->status, 501);
  EXPECT_EQ(nlohmann::json::parse(unscripted.response()->body),
            (nlohmann::json{{"detail", "no answer scripted for GET /api/other/"}}));

  // Two GETs, the POST and the unmatched request make four: a request without a route is recorded
  // too. The POST is therefore at index 2, and three of the four went to the products path.
  ASSERT_EQ(http.requests().size(), 4u);
  EXPECT_EQ(http.requests()[0].path, "/api/products/");
  EXPECT_EQ(http.requests()[0].query, (net::QueryParameters{{"page", "2"}, {"page_size", "200"}}));
  EXPECT_EQ(nlohmann::json::parse(http.requests()[2].body)["name"], "Tea");
  EXPECT_EQ(http.requestsTo("/api/products/").size(), 3u);
}

TEST_F(FakeTransportTest, AnswersInOrderAndTheLastKeepsAnswering) {
  // Two answers serve three sends: 401, then 200, then 200 again. The reference kept from the
  // chain is what lets the test count hits at the end.
  auto& route = http.on(net::Method::get, "/api/me/")
                    .reply(401, {{"detail", "expired"}})
                    .reply(200, {{"id", 7}});
  auto first = http.send(get("https://h/api/me/"));
  const auto failure = failureOf(loop, first);
  EXPECT_EQ(failure.kind(), net::FailureKind::errorStatus);
  ASSERT_TRUE(failure.response());
  EXPECT_EQ(failure.response()->status, 401);
  EXPECT_EQ(failure.response()->json()["detail"], "expired");
  EXPECT_EQ(loop.await(http.send(get("https://h/api/me/"))).json()["id"], 7);
  EXPECT_EQ(loop.await(http.send(get("https://h/api/me/"))).json()["id"], 7);
  EXPECT_EQ(route.hits(), 3u);
}

TEST_F(FakeTransportTest, AHandlerAnswersFromTheRequest) {
  http.on(net::Method::get, "/api/me/").handle([](const net::Request& request) {
    net::FakeAnswer answer;
    // A 401 computed by a handler becomes a thrown failure just as a scripted one does.
    answer.status = request.headers.get("Authorization") == "Bearer fresh" ? 200 : 401;
    answer.body = "{}";
    return answer;
  });
  auto stale = get("https://h/api/me/");
  stale.headers.set("Authorization", "Bearer old");
  auto first = http.send(stale);
  EXPECT_EQ(failureOf(loop, first).response()->status, 401);
  auto fresh = stale;
  // The lower-case name must replace the value copied from the stale request, and the handler must
  // find it under "Authorization": header names are compared without regard to case.
  fresh.headers.set("authorization", "Bearer fresh");
  EXPECT_EQ(loop.await(http.send(fresh)).status, 200);
}

TEST_F(FakeTransportTest, ScriptsEveryFailureKind) {
  // errorStatus is left out because it comes with a response, whereas each failure here must have
  // none.
  for (auto kind : {net::FailureKind::connectTimeout, net::FailureKind::sendTimeout, net::FailureKind::receiveTimeout,
                    net::FailureKind::badCertificate, net::FailureKind::cancelled, net::FailureKind::connectionError,
                    net::FailureKind::unknown}) {
    net::FakeTransport fake;
    fake.on(net::Method::get, "/x").fail(kind, "scripted");
    auto task = fake.send(get("http://h/x"));
    const auto failure = failureOf(loop, task);
    EXPECT_EQ(failure.kind(), kind);
    EXPECT_EQ(failure.request().url, "http://h/x");
    EXPECT_FALSE(failure.response());
  }
}

TEST_F(FakeTransportTest, WhileUnreachableEveryRequestFailsAsAConnectionErrorAndIsRecorded) {
  http.on(net::Method::get, "/x").reply(200, {{"ok", true}});
  http.setReachable(false);
  // The second path has no route, yet must give connectionError rather than 501: being unreachable
  // takes precedence over route matching.
  for (const char* url : {"http://h/x", "http://h/unscripted"}) {
    auto task = http.send(get(url));
    const auto failure = failureOf(loop, task);
    EXPECT_EQ(failure.kind(), net::FailureKind::connectionError) << url;
    EXPECT_FALSE(failure.response()) << url;
  }
  EXPECT_EQ(http.requests().size(), 2u);
  http.setReachable(true);
  EXPECT_EQ(loop.await(http.send(get("http://h/x"))).status, 200);
}

TEST_F(FakeTransportTest, DelaysRunOnLoopTimeAndHonourTimeOutsAndCancellation) {
  // The delay belongs to the last answer, which repeats, so all three sends below wait five
  // seconds.
  http.on(net::Method::get, "/slow").reply(200, {{"ok", true}}).after(5s);

  auto slow = http.send(get("http://h/slow"));
  loop.advance(4s);
  EXPECT_FALSE(slow.ready());
  loop.advance(1s);
  EXPECT_EQ(loop.await(slow).status, 200);

  auto limited = get("http://h/slow");
  // Two seconds is shorter than the five-second delay, so the time-out settles the call first,
  // exactly when the loop reaches it.
  limited.receiveTimeout = 2s;
  auto timedOut = http.send(limited);
  loop.advance(2s);
  ASSERT_TRUE(timedOut.ready());
  EXPECT_EQ(failureOf(loop, timedOut).kind(), net::FailureKind::receiveTimeout);

  async::CancellationSource source;
  auto cancelled = http.send(get("http://h/slow"), source.token());
  // Cancelling one second into the delay catches the call while it is still waiting.
  loop.advance(1s);
  source.cancel("Select a business to continue.");
  loop.runUntilIdle();
  const auto failure = failureOf(loop, cancelled);
  EXPECT_EQ(failure.kind(), net::FailureKind::cancelled);
  EXPECT_EQ(failure.reason(), "Select a business to continue.");
  // Neither the timed-out call nor the cancelled one may leave a timer behind.
  EXPECT_EQ(loop.pendingTimers(), 0u);
}

TEST_F(FakeTransportTest, StreamsChunksTheTestFeeds) {
  auto& route = http.on(net::Method::get, "/api/realtime/events/").replyStream();
  auto request = get("http://h/api/realtime/events/");
  request.responseType = net::ResponseType::stream;
  auto response = loop.await(http.send(request));
  ASSERT_TRUE(response.isStreamed());
  async::StreamReader<std::string> reader(response.stream);

  route.lastStream()->push("data: {\"type\":\"stock\"}\n");
  EXPECT_EQ(loop.await(reader.next()), "data: {\"type\":\"stock\"}\n");
  route.lastStream()->fail(net::FailureKind::receiveTimeout);
  // The chunk pushed earlier has already been read, so this read meets the failure.
  auto next = reader.next();
  loop.runUntil([&] { return next.ready(); });
  EXPECT_THROW(next.get(), net::HttpFailure);

  // A second connection gets a stream of its own; leaving it is seen by the script.
  auto second = loop.await(http.send(request));
  auto subscription = second.stream.listen([](std::string) {});
  ASSERT_EQ(route.streams().size(), 2u);
  // The newest stream is now the second one, so the check below concerns this listener and not the
  // failed first stream.
  subscription.cancel();
  EXPECT_TRUE(route.lastStream()->abandoned());
}

TEST_F(FakeTransportTest, AWholeAnswerFromAStreamedScriptWaitsForItsEnd) {
  auto& route = http.on(net::Method::get, "/export").replyStream();
  auto call = http.send(get("http://h/export"));
  // The loop must run before the pushes, since the script's stream exists only once the send has
  // reached the route. The call stays pending because the default response type collects the whole
  // body until finish().
  loop.runUntilIdle();
  ASSERT_FALSE(call.ready());
  route.lastStream()->push("a,b\n");
  route.lastStream()->push("1,2\n");
  route.lastStream()->finish();
  EXPECT_EQ(loop.await(call).body, "a,b\n1,2\n");
}

TEST_F(FakeTransportTest, CancellingTheCallEndsItsStream) {
  http.on(net::Method::get, "/events").replyStream();
  auto request = get("http://h/events");
  request.responseType = net::ResponseType::stream;
  async::CancellationSource source;
  auto response = loop.await(http.send(request, source.token()));
  async::StreamReader<std::string> reader(response.stream);
  // The response has already been delivered, so this shows that the token given to send still
  // governs the stream afterwards.
  source.cancel();
  auto next = reader.next();
  loop.runUntil([&] { return next.ready(); });
  try {
    next.get();
    FAIL() << "the stream did not fail";
  } catch (const net::HttpFailure& failure) {
    EXPECT_EQ(failure.kind(), net::FailureKind::cancelled);
  }
}

}  // namespace
