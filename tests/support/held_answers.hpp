#pragma once
// What a test's server route does before it answers a write: wait while the test holds it (so a press made
// meanwhile meets a write on its way), or refuse it with a 400 a set number of times.
//
//   testsupport::HeldAnswers held;        held.hold(true); ... held.hold(false);
//   server.post(path, [&](auto&, auto& res) { held.waitWhileHeld(); if (refusals.refuses("cancel", res, text)) return; ... });

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace testsupport {

class HeldAnswers {
 public:
  void waitWhileHeld() {
    std::unique_lock guard(lock_);
    released_.wait(guard, [this] { return !holding_; });
  }
  void hold(bool on) {
    {
      std::lock_guard guard(lock_);
      holding_ = on;
    }
    released_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable released_;
  bool holding_ = false;
};

// Lets the held route answer when the scope ends, also after a failed assertion, so that the server
// stops without waiting on it.
struct ReleasedAtTheEnd {
  HeldAnswers& held;
  ~ReleasedAtTheEnd() { held.hold(false); }
};

// The next writes of a name refused with a 400 whose detail is given.
class Refusals {
 public:
  void refuseNext(const std::string& name, int times = 1) {
    std::lock_guard guard(lock_);
    left_[name] = times;
  }
  // True when this write of `name` is refused; the answer is then given.
  bool refuses(const std::string& name, httplib::Response& res, const std::string& detail) {
    std::lock_guard guard(lock_);
    int& left = left_[name];
    if (left <= 0) return false;
    --left;
    res.status = 400;
    res.set_content(nlohmann::json{{"detail", detail}}.dump(), "application/json");
    return true;
  }

 private:
  std::mutex lock_;
  std::map<std::string, int> left_;
};

}  // namespace testsupport
