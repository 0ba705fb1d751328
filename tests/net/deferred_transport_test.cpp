// The deferred transport: nothing made before the first send, one making for concurrent first sends, and a
// failed making that fails those sends and is tried again by the next.
#include "net/deferred_transport.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "async/manual_loop.hpp"
#include "net/fake_transport.hpp"

namespace {

using namespace std::chrono_literals;

TEST(DeferredTransportTest, IsMadeOnceAtTheFirstSendAndAFailedMakingIsRetried) {
  async::ManualLoop loop;
  auto fake = std::make_shared<net::FakeTransport>();
  fake->on(net::Method::get, "/ping").reply(200, {{"ok", true}});
  int makings = 0;
  bool failNext = true;
  net::DeferredTransport deferred([&]() -> async::Task<std::shared_ptr<net::HttpTransport>> {
    ++makings;
    co_await async::sleep(10ms);
    if (std::exchange(failNext, false)) throw std::runtime_error("no library");
    co_return fake;
  });
  EXPECT_EQ(makings, 0);
  EXPECT_FALSE(deferred.made());
  net::Request ping;
  ping.url = "https://api.example/ping";

  // Both first sends wait for the one making, and both fail with it.
  auto first = deferred.send(ping);
  auto second = deferred.send(ping);
  loop.advance(10ms);
  for (auto* task : {&first, &second}) {
    ASSERT_TRUE(task->ready());
    try {
      task->get();
      ADD_FAILURE() << "sent without a transport";
    } catch (const net::HttpFailure& failure) {
      EXPECT_EQ(failure.kind(), net::FailureKind::unknown);
      EXPECT_NE(std::string(failure.what()).find("no library"), std::string::npos) << failure.what();
    }
  }
  EXPECT_EQ(makings, 1);
  EXPECT_TRUE(fake->requests().empty());

  // The next send makes it again; from then on every send goes straight to it.
  auto third = deferred.send(ping);
  auto fourth = deferred.send(ping);
  loop.advance(10ms);
  EXPECT_EQ(loop.await(std::move(third)).status, 200);
  EXPECT_EQ(loop.await(std::move(fourth)).status, 200);
  EXPECT_EQ(loop.await(deferred.send(ping)).status, 200);
  EXPECT_EQ(makings, 2);
  EXPECT_TRUE(deferred.made());
  EXPECT_EQ(fake->requests().size(), 3u);
}

}  // namespace
