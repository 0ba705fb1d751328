#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "async/manual_loop.hpp"
#include "async/worker.hpp"

namespace {

TEST(Worker, ResultsArriveOnTheLoopThreadInFifoOrder) {
  async::ManualLoop loop;
  async::Worker worker("test");
  const auto loopThread = std::this_thread::get_id();
  std::vector<int> order;
  auto body = [&]() -> async::Task<void> {
    for (int i = 0; i < 5; ++i) {
      auto work = [&worker] {
        EXPECT_TRUE(worker.onWorkerThread());
        return std::this_thread::get_id();
      };
      const auto ranOn = co_await worker.run(work);
      EXPECT_NE(ranOn, loopThread);
      EXPECT_EQ(std::this_thread::get_id(), loopThread);
      order.push_back(i);
    }
  };
  auto task = body();
  loop.await(task);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(Worker, FailureOnTheWorkerIsRethrownToTheAwaiter) {
  async::ManualLoop loop;
  async::Worker worker("test");
  auto task = worker.run([]() -> int { throw std::runtime_error("disk full"); });
  EXPECT_THROW(loop.await(task), std::runtime_error);
}

TEST(Worker, DestructorRunsQueuedJobsBeforeJoining) {
  int ran = 0;
  {
    async::Worker worker("test");
    for (int i = 0; i < 100; ++i) worker.post([&ran] { ++ran; });
  }
  EXPECT_EQ(ran, 100);
}

}  // namespace
