#include "async/early_work.hpp"

#include <system_error>
#include <utility>

namespace async {

void EarlyWork::begin(std::function<void()> work) {
  if (done_.valid()) return;
  try {
    done_ = std::async(std::launch::async, std::move(work));
  } catch (const std::system_error&) {
    // No thread to spare: the work is left to whoever needs it.
  }
}

void EarlyWork::wait() {
  if (done_.valid()) done_.wait();
}

}  // namespace async
