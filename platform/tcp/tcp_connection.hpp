#pragma once
// A raw TCP byte stream on the GLib loop: name look-up and connect through GIO's socket client, writes
// through the connection's output stream and reads from its input stream, each step bounded by a time-out.
// The caller decides what the bytes are (a receipt printer's command stream, a kitchen slip, a short HTTP
// exchange, ...).
//
//   auto connection = co_await tcp::TcpConnection::open(host, port, options);
//   co_await connection->write(bytes);
//   co_await connection->flush();   // the peer has taken every byte
//   connection->close();
//
// The connection's operations run on the GLib main context the loop runs on (`async::GLibLoop`); they
// need that loop to be iterated. Failures are `tcp::TcpFailure` with a kind the caller decides on.

#include <chrono>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

#include "async/task.hpp"

namespace tcp {

enum class TcpFailureKind {
  lookup,   // the host name could not be resolved
  connect,  // the connection was refused or could not be made
  closed,   // the peer closed or reset the connection, or another socket error while writing
  timeout,  // connect, write, flush or read took longer than its time-out
  certificate,  // TLS only: the peer's certificate was refused
};

class TcpFailure : public std::runtime_error {
 public:
  TcpFailure(TcpFailureKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  TcpFailureKind kind() const { return kind_; }

 private:
  TcpFailureKind kind_;
};

struct TcpOptions {
  std::chrono::milliseconds connectTimeout{5000};
  // Bounds each write and the flush: a peer that stops reading fails the write once its buffers are full.
  std::chrono::milliseconds writeTimeout{10000};
  // TLS over the connection (the handshake is part of the connect and its time-out), checking the peer's
  // certificate against the system's trust and the host name.
  bool tls = false;
  // Connect through the proxy the system's settings give for the address, if any (the resolver is asked for
  // `open`'s host and port too). Off, the connection goes straight to the host and the system's proxy
  // resolver is never loaded.
  bool systemProxy = true;
};

class TcpConnection {
 public:
  // Resolves `host` and connects to `port` within the connect time-out.
  static async::Task<std::unique_ptr<TcpConnection>> open(std::string host, int port, TcpOptions options = {});
  // Connects to the host and port of the address `uri` (`defaultPort` when it names none) within the
  // connect time-out, through the proxy the system's settings give for that address, if any (see
  // `TcpOptions::systemProxy`).
  static async::Task<std::unique_ptr<TcpConnection>> openUri(std::string uri, int defaultPort, TcpOptions options = {});

  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // Writes every byte of `bytes` within the write time-out.
  async::Task<void> write(std::string bytes);
  // Waits, within the write time-out, until the peer has acknowledged every byte written.
  async::Task<void> flush();
  // The bytes that have arrived, at most `max`, waiting up to `timeout` for the first of them; empty once the
  // peer has closed its side.
  async::Task<std::string> read(std::size_t max, std::chrono::milliseconds timeout);
  // Closes the connection; pending operations fail. Idempotent.
  void close();
  bool isOpen() const;

  struct Impl;

 private:
  explicit TcpConnection(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

// Opens a connection, writes `bytes`, flushes and closes: the whole exchange a raw printer needs.
async::Task<void> sendBytes(std::string host, int port, std::string bytes, TcpOptions options = {});

}  // namespace tcp
