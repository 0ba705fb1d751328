/*
 * Plays a badly behaved server on a loopback port the kernel picks. Depending on the mode,
 * connection attempts hang on a full accept queue, or a thread accepts them and then stays silent,
 * sends garbage, or answers one request and disappears at the next. The constructor does all the
 * setup, and the destructor joins the thread before it closes the sockets they share.
 */
#include "support/raw_listener.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace testsupport {

namespace {

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Starts a non-blocking connection and reports whether it completed within `ms`.
bool connects(int port, int ms, int& socketOut) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  socketOut = fd;
  auto address = loopback(port);
  // A non-blocking connect normally returns at once with the attempt still under way; the socket
  // turns writable when it is settled. The caller owns the socket either way.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
  pollfd waiting{fd, POLLOUT, 0};
  return ::poll(&waiting, 1, ms) == 1;
}

// Reads from `fd` until a request head ("\r\n\r\n") has come; false when none came within a few seconds.
bool readsRequestHead(int fd) {
  std::string got;
  // A head may arrive in pieces, so the search covers all bytes so far. The 5000 ms limit starts
  // again with each piece.
  while (got.find("\r\n\r\n") == std::string::npos) {
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, 5000) != 1) return false;
    char buffer[4096];
    const auto read = ::recv(fd, buffer, sizeof buffer, 0);
    if (read <= 0) return false;
    got.append(buffer, static_cast<std::size_t>(read));
  }
  return true;
}

}  // namespace

RawListener::RawListener(Mode mode) : mode_(mode) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) throw std::runtime_error("socket failed");
  // Set before listening, because accepted sockets inherit the listener's receive buffer size.
  if (mode == Mode::acceptAndIgnore) {
    // Small buffers fill sooner.
    const int size = 4096;
    ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  }
  auto address = loopback(0);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("bind failed");
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);

  if (mode == Mode::neverAccept) {
    ::listen(listener_, 0);
    // Fill the accept queue until an attempt hangs; that attempt stays pending too.
    for (int i = 0; i < 16 && !ready_; ++i) {
      int fd = -1;
      // Each socket stays open in held_ to keep its place. If two attempts complete and the third
      // is still pending after 200 ms, three are held and the listener is ready; if all 16
      // complete, ready_ stays false.
      if (!connects(port_, 200, fd)) ready_ = true;
      held_.push_back(fd);
    }
    return;
  }
  ::listen(listener_, 16);
  ready_ = true;
  thread_ = std::thread([this] {
    while (!stopping_) {
      pollfd waiting{listener_, POLLIN, 0};
      // The short wait lets the loop notice stopping_ within about 50 ms when no client comes.
      if (::poll(&waiting, 1, 50) != 1) continue;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      if (mode_ == Mode::answerOnceThenGoAway) {
        static constexpr char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Type: text/plain\r\n\r\nok";
        if (readsRequestHead(fd)) {
          [[maybe_unused]] const auto sent = ::send(fd, answer, sizeof answer - 1, MSG_NOSIGNAL);
        }
        // The second request is read but never answered. The listener closes before the
        // connection, so a client that retries after the drop finds nobody listening.
        const bool second = readsRequestHead(fd);
        ::close(listener_);
        // Keeps the destructor from closing the same descriptor number again.
        listener_ = -1;
        ::close(fd);
        goneAway_ = second;
        return;
      }
      if (mode_ == Mode::answerGarbage) {
        // Takes the request in first, since closing with unread input can reset the connection and
        // lose the garbage. MSG_DONTWAIT covers a client that sent nothing within the second.
        pollfd request{fd, POLLIN, 0};
        ::poll(&request, 1, 1000);
        char buffer[4096];
        [[maybe_unused]] const auto got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        static constexpr char garbage[] = "\x01\x02 not a status line\r\n\r\n";
        [[maybe_unused]] const auto sent = ::send(fd, garbage, sizeof garbage - 1, MSG_NOSIGNAL);
        ::close(fd);
        continue;
      }
      // Nothing reads from a held connection, so a large upload stalls once the buffers are full.
      held_.push_back(fd);
    }
  });
}

RawListener::~RawListener() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  for (int fd : held_) ::close(fd);
  if (listener_ >= 0) ::close(listener_);
}

std::string RawListener::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace testsupport
