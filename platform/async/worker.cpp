/*
 * Runs closures in order on one thread: post adds to a queue under the mutex, and loop takes them
 * out until stop has been asked for and the queue is empty.
 */
#include "async/worker.hpp"

#include <pthread.h>

#include "async/log.hpp"

namespace async {

// The thread is the last member, so the mutex, queue and flag exist before loop touches them.
Worker::Worker(std::string name) : name_(std::move(name)), thread_([this] { loop(); }) {}

Worker::~Worker() { stop(); }

void Worker::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) throw StateError("worker " + name_ + " has stopped");
    jobs_.push_back(std::move(job));
  }
  ready_.notify_one();
}

void Worker::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_ && !thread_.joinable()) return;
    stopping_ = true;
  }
  ready_.notify_one();
  if (thread_.joinable() && !onWorkerThread()) thread_.join();
}

void Worker::loop() {
  // The thread carries the worker's name (as far as the system keeps: 15 bytes) in debuggers and /proc.
  pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
  while (true) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping and drained
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // Runs with the mutex released, so a job may post to its own worker.
    try {
      job();
    } catch (...) {
      logMessage(LogLevel::error, fmt::format("Unhandled failure on worker {}: {}", name_, describe(std::current_exception())));
    }
  }
}

}  // namespace async
