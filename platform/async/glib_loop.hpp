#pragma once
// The loop on the GLib main context (the GTK main loop in the program).

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "async/loop.hpp"

typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

namespace async {

class GLibLoop final : public Loop {
 public:
  // Runs on `context` (the thread-default or global default context when null) and becomes current.
  explicit GLibLoop(GMainContext* context = nullptr);
  ~GLibLoop() override;

  void post(std::function<void()> fn) override;
  void postFromAnyThread(std::function<void()> fn) override;
  TimerHandle startTimer(Duration delay, std::function<void()> fn, bool repeat = false) override;
  TimePoint now() const override;
  WallTime wallNow() const override;

  // Iterates the context until `done()` holds (for tests and tools without a GTK main loop).
  void runUntil(const std::function<bool()>& done);
  // The context the loop runs on (for sources of other libraries, such as socket watches).
  GMainContext* context() const;

 private:
  struct Shared;
  struct PostSource;

  std::shared_ptr<Shared> shared_;
  GSource* postSource_ = nullptr;
  Loop* previous_;
};

}  // namespace async
