#pragma once
// A raw TCP receipt printer on 127.0.0.1 for tests: it accepts connections one after the other, reads each
// until the client closes it, and keeps the bytes of every connection.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testprinting {

class FakeTcpPrinter {
 public:
  FakeTcpPrinter();
  ~FakeTcpPrinter();
  FakeTcpPrinter(const FakeTcpPrinter&) = delete;
  FakeTcpPrinter& operator=(const FakeTcpPrinter&) = delete;

  int port() const { return port_; }
  // The bytes of each finished connection, waiting (up to `limit`) until `count` have finished.
  std::vector<std::string> waitForJobs(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  void run();

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> jobs_;
  bool stopping_ = false;
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens: connections are refused.
int closedPort();

}  // namespace testprinting
