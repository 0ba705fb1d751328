#pragma once
// Paces the reloads that change notices ask for, so that a long run of notices (a bulk sync) never has
// two loads of the same data in flight and asks the server at most once per `gap`:
//  - a reload asked for while a load runs waits for it to end, and asks made meanwhile merge into one;
//  - a reload asked for within `gap` of the previous paced reload waits for the rest of the gap;
//  - otherwise it runs at once, so a single burst reloads as soon as its ticks arrive.
//
//   ReloadPacer pacer{std::chrono::seconds(1), [this] { reloadQuietly(); }};
//   auto loading = pacer.loading();  // held by every load, paced or not, until it ends

#include <functional>
#include <memory>
#include <optional>

#include "async/loop.hpp"

class ReloadPacer {
 public:
  ReloadPacer(async::Duration gap, std::function<void()> reload);
  ReloadPacer(const ReloadPacer&) = delete;
  ReloadPacer& operator=(const ReloadPacer&) = delete;

  // Asks for a reload.
  void request();
  // Marks a load as running until the returned handle goes (also when a coroutine holding it is destroyed).
  std::shared_ptr<void> loading();
  bool waiting() const { return wanted_; }
  // Drops a waiting reload (the owner is going).
  void cancel();

 private:
  void tryNow();
  void fire();

  async::Duration gap_;
  std::function<void()> reload_;
  int inFlight_ = 0;
  bool wanted_ = false;
  std::optional<async::TimePoint> lastPaced_;
  async::ScopedTimer timer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
