#pragma once
// Work a program starts on a thread of its own as it starts, so that it runs beside the program's own
// start; whoever first needs its outcome waits for it.
//
//   async::EarlyWork& fontConfiguration() { static async::EarlyWork work; return work; }
//   fontConfiguration().begin([] { FcInit(); });   // at start
//   fontConfiguration().wait();                     // before the first use
//
// Used from one thread (the one that starts the program). The destructor waits for the work as well, so a
// program that ends meanwhile lets it finish.

#include <functional>
#include <future>

namespace async {

class EarlyWork {
 public:
  // Runs `work` on a thread of its own, once: later calls do nothing. With no thread to spare it does not
  // run at all, and whoever needs it does the work itself.
  void begin(std::function<void()> work);
  // Returns once the work has run; at once when it was never started.
  void wait();

 private:
  std::future<void> done_;
};

}  // namespace async
