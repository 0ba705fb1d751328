#pragma once
// What a benchmark of the real services on the loop needs: a network that is always up (or never), the UI thread's CPU
// time, and running the loop until a task has ended (its requests go out on the transport's own thread).

#include <time.h>

#include <chrono>
#include <functional>
#include <utility>

#include "async/manual_loop.hpp"
#include "async/task.hpp"
#include "data/services/connectivity_service.hpp"

namespace bench {

class AlwaysOnline : public NetworkMonitor {
 public:
  bool networkAvailable() override { return true; }
  async::Subscription listen(std::function<void(bool)>) override { return async::Subscription([] {}); }
};

// No network: writes go to the queues and nothing probes the server.
class NoNetwork : public NetworkMonitor {
 public:
  bool networkAvailable() override { return false; }
  async::Subscription listen(std::function<void(bool)>) override { return async::Subscription([] {}); }
};

inline double threadCpuMs() {
  timespec time{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
  return static_cast<double>(time.tv_sec) * 1000.0 + static_cast<double>(time.tv_nsec) / 1e6;
}

template <typename T>
T finish(async::ManualLoop& loop, async::Task<T> task) {
  loop.runUntil([&task] { return task.ready(); }, std::chrono::minutes(4));
  return loop.await(std::move(task));  // the value moved out, not copied
}

}  // namespace bench
