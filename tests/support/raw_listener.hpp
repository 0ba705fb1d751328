#pragma once
// A TCP listener on 127.0.0.1 that misbehaves below HTTP, for connect and send time-outs.
//
// neverAccept: the listen queue is full, so a new connection attempt gets no answer at all (the kernel
// drops its SYN) and stays in "connecting".
// acceptAndIgnore: connections are accepted and never read, so a large upload stops moving once the
// socket buffers are full.
// answerGarbage: each connection gets a few bytes that are not HTTP, then is closed.
// answerOnceThenGoAway: the first request on the first connection is answered 200 "ok" and the connection
// kept; the next request on it is read, then that connection and the listener close, so that a client that
// tries again on a new connection is refused.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class RawListener {
 public:
  enum class Mode { neverAccept, acceptAndIgnore, answerGarbage, answerOnceThenGoAway };

  explicit RawListener(Mode mode);
  ~RawListener();
  RawListener(const RawListener&) = delete;
  RawListener& operator=(const RawListener&) = delete;

  int port() const { return port_; }
  std::string url(const std::string& path = "/") const;
  // neverAccept: whether the queue could be filled (a test skips when the kernel does not drop SYNs).
  bool ready() const { return ready_; }
  // answerOnceThenGoAway: whether the second request was read and the listener closed.
  bool goneAway() const { return goneAway_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  bool ready_ = false;
  Mode mode_;
  std::vector<int> held_;  // fillers (neverAccept) or accepted sockets
  std::atomic<bool> stopping_{false};
  std::atomic<bool> goneAway_{false};
  std::thread thread_;
};

}  // namespace testsupport
