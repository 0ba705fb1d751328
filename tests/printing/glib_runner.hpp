#pragma once
// Runs the GLib loop until a task has finished (at most `limit` of real time, so that a fault fails the
// test instead of hanging it).

#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "async/glib_loop.hpp"
#include "async/task.hpp"

namespace testprinting {

inline bool runGLibUntil(async::GLibLoop& loop, const std::function<bool()>& done,
                         std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto late = [&] { return std::chrono::steady_clock::now() > deadline; };
  async::ScopedTimer tick = loop.startTimer(std::chrono::milliseconds(5), [] {}, true);
  loop.runUntil([&] { return done() || late(); });
  return done();
}

template <typename T>
T finish(async::GLibLoop& loop, async::Task<T>&& task) {
  EXPECT_TRUE(runGLibUntil(loop, [&] { return task.ready(); }));
  return std::move(task).take();
}

}  // namespace testprinting
