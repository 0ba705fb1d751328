/*
 * Checks when events reach their listeners and in what order. An announcement waits on the
 * ManualLoop until the test runs it, so results are compared only after runUntilIdle or await.
 * Broadcast loses what is announced while nobody listens, whereas a StreamController buffers it
 * for the single listener it accepts. StreamReader puts a coroutine on the receiving end and lets
 * it pull values one by one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "async/manual_loop.hpp"
#include "async/stream.hpp"

using namespace std::chrono_literals;

namespace {

TEST(Broadcast, DeliversAfterTheAnnouncingStepWithoutReplay) {
  async::ManualLoop loop;
  async::Broadcast<int> changes;
  changes.announce(0);  // nobody listening: lost
  std::vector<int> seen;
  auto subscription = changes.listen([&](const int& v) { seen.push_back(v); });
  changes.announce(1);
  EXPECT_TRUE(seen.empty());
  loop.runUntilIdle();
  EXPECT_EQ(seen, std::vector<int>{1});
}

// The listener was registered when the value was announced; cancelling before the loop runs is
// still enough to stop the delivery.
TEST(Broadcast, CancelledSubscriptionMissesPendingDeliveries) {
  async::ManualLoop loop;
  async::Broadcast<std::string> changes;
  std::vector<std::string> seen;
  auto subscription = changes.listen([&](const std::string& v) { seen.push_back(v); });
  changes.announce("products");
  subscription.cancel();
  loop.runUntilIdle();
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(changes.listenerCount(), 0u);
}

TEST(Stream, BuffersUntilListenedThenDeliversInOrderWithErrorsAndDone) {
  async::ManualLoop loop;
  async::StreamController<int> controller;
  controller.add(1);
  // An error is one more event in the queue and does not end the stream: 2 and done still follow
  // it.
  controller.addError(std::make_exception_ptr(std::runtime_error("bad line")));
  controller.add(2);
  controller.close();
  std::vector<std::string> events;
  auto subscription = controller.stream().listen([&](int v) { events.push_back(std::to_string(v)); },
                                                 [&](std::exception_ptr) { events.push_back("error"); },
                                                 [&] { events.push_back("done"); });
  loop.runUntilIdle();
  EXPECT_EQ(events, (std::vector<std::string>{"1", "error", "2", "done"}));
}

TEST(Stream, WhereAndDistinctCompose) {
  async::ManualLoop loop;
  async::StreamController<int> controller;
  std::vector<int> seen;
  auto subscription = controller.stream()
                          .where([](const int& v) { return v >= 0; })
                          .distinct()
                          .listen([&](int v) { seen.push_back(v); });
  // where lets 1, 1, 1, 2, 2, 3 through and distinct reduces that to 1, 2, 3. The order of the two
  // matters if distinct compares neighbours: run first, it would see -1 between the 1s and pass a
  // second 1.
  for (int v : {1, 1, -1, 1, 2, 2, 3}) controller.add(v);
  loop.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
}

TEST(Stream, SecondListenerIsRefusedAndCancelTellsTheProducer) {
  async::ManualLoop loop;
  async::StreamController<int> controller;
  bool producerTold = false;
  controller.onCancel([&] { producerTold = true; });
  auto stream = controller.stream();
  auto subscription = stream.listen([](int) {});
  EXPECT_THROW(stream.listen([](int) {}), async::StateError);
  subscription.cancel();
  // The producer is told inside cancel() itself, as the loop has not run here.
  EXPECT_TRUE(producerTold);
  EXPECT_FALSE(controller.hasListener());
}

TEST(StreamReader, PullsValuesThenEnd) {
  async::ManualLoop loop;
  async::StreamController<std::string> controller;
  async::StreamReader<std::string> reader(controller.stream());
  // The coroutine starts at once and suspends in next(), as nothing has been added yet. Its loop
  // ends when next() gives no chunk, which happens only after "ta:" has been handed over, although
  // close() was called before the reader woke.
  auto readAll = [&]() -> async::Task<std::vector<std::string>> {
    std::vector<std::string> chunks;
    while (auto chunk = co_await reader.next()) chunks.push_back(*chunk);
    co_return chunks;
  };
  auto read = readAll();
  controller.add("da");
  loop.runUntilIdle();
  controller.add("ta:");
  controller.close();
  EXPECT_EQ(loop.await(read), (std::vector<std::string>{"da", "ta:"}));
}

}  // namespace
