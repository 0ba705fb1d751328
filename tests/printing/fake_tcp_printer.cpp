/*
 * Binds a listening socket to a loopback port and gathers the bytes of each connection on a
 * background thread. The constructor listens before it starts the thread, so clients can connect
 * as soon as the object exists. run() serves one client at a time and stores its bytes in jobs_
 * under mutex_, which wakes waitForJobs().
 */
#include "printing/fake_tcp_printer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testprinting {
namespace {

int listenOnLoopback(int* port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname() then reports which one.
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("bind failed");
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

FakeTcpPrinter::FakeTcpPrinter() {
  listener_ = listenOnLoopback(&port_);
  if (::listen(listener_, 8) != 0) throw std::runtime_error("listen failed");
  thread_ = std::thread([this] { run(); });
}

FakeTcpPrinter::~FakeTcpPrinter() {
  {
    // The lock ends with this block, before join(): run() takes the same mutex to read the flag
    // and could not finish otherwise.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  thread_.join();
  ::close(listener_);
}

void FakeTcpPrinter::run() {
  auto stopping = [this] {
    std::lock_guard lock(mutex_);
    return stopping_;
  };
  while (!stopping()) {
    pollfd waiting{listener_, POLLIN, 0};
    // The 20 ms timeout brings the loop back to stopping() even when no client comes.
    if (::poll(&waiting, 1, 20) <= 0) continue;
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    std::string bytes;
    char buffer[4096];
    while (!stopping()) {
      pollfd readable{client, POLLIN, 0};
      if (::poll(&readable, 1, 20) <= 0) continue;
      const ssize_t got = ::read(client, buffer, sizeof buffer);
      // Zero is the client's close; an error ends the job too, keeping what was read.
      if (got <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(client);
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(bytes));
    changed_.notify_all();
  }
}

std::vector<std::string> FakeTcpPrinter::waitForJobs(std::size_t count, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // On a timeout the result holds fewer than `count` jobs, so callers check its size.
  changed_.wait_for(lock, limit, [&] { return jobs_.size() >= count; });
  return jobs_;
}

int closedPort() {
  int port = 0;
  const int fd = listenOnLoopback(&port);
  ::close(fd);
  return port;
}

}  // namespace testprinting
