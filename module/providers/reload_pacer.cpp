/*
 * Funnels all triggers into tryNow: a request, the end of a load and the timer each try again, and
 * a reload fires just when one is wanted, none is in flight and the gap has passed.
 */
#include "providers/reload_pacer.hpp"

#include <utility>

ReloadPacer::ReloadPacer(async::Duration gap, std::function<void()> reload) : gap_(gap), reload_(std::move(reload)) {}

void ReloadPacer::request() {
  wanted_ = true;
  tryNow();
}

std::shared_ptr<void> ReloadPacer::loading() {
  ++inFlight_;
  // A shared pointer made from null still runs its deleter when the last copy goes. The handle may
  // outlive the pacer, so the deleter checks `alive` before touching it.
  return std::shared_ptr<void>(nullptr, [this, alive = std::weak_ptr<bool>(alive_)](void*) {
    if (alive.expired()) return;
    --inFlight_;
    tryNow();
  });
}

void ReloadPacer::cancel() {
  wanted_ = false;
  timer_.cancel();
}

void ReloadPacer::tryNow() {
  if (!wanted_ || inFlight_ > 0 || timer_.active()) return;
  auto& loop = async::Loop::current();
  if (lastPaced_ && loop.now() - *lastPaced_ < gap_) {
    timer_ = loop.startTimer(*lastPaced_ + gap_ - loop.now(), [this] {
      timer_ = {};
      tryNow();
    });
    return;
  }
  fire();
}

void ReloadPacer::fire() {
  wanted_ = false;
  lastPaced_ = async::Loop::current().now();
  if (reload_) reload_();
}
