#pragma once
// The program's lifecycle as the module sees it: each return of the window to the foreground (it becomes
// the active window again). The root view reports it; the session listens to refresh the user's rights.

#include "async/stream.hpp"
#include "async/task.hpp"

class AppLifecycle {
 public:
  static AppLifecycle& instance();
  static void reset();

  void notifyResumed() { resumed_.announce(async::Unit{}); }
  async::Broadcast<async::Unit>& resumed() { return resumed_; }

 private:
  async::Broadcast<async::Unit> resumed_;
};
