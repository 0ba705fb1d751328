/*
 * Turns GIO's callback-style socket calls into awaitable tasks with a time limit. Each connect,
 * write or read creates an Operation, starts a timer for it, hands GIO a reference to it and
 * awaits its completer; the GIO callback records the outcome there and completes it, and the
 * waiting coroutine then throws a recorded failure. So a failure travels as a value in the
 * Operation instead of being thrown inside a C callback. Writes and reads are also tracked weakly
 * by the connection's Impl, which lets close() cancel those still running.
 */
#include "tcp/tcp_connection.hpp"

#include <gio/gio.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "async/loop.hpp"

namespace tcp {
namespace {

// One asynchronous GIO call: its cancellable, its time-out and how it ended. GIO's callback receives a
// heap copy of the shared pointer, so the state outlives a caller that stopped waiting.
struct Operation {
  // Completed on failure too: a waiter has to call throwIfFailed after the wait, before it uses
  // the result.
  async::Completer<void> done;
  GCancellable* cancellable = g_cancellable_new();
  // Set before the cancel, so the callback can tell a passed limit from a close(): both reach it
  // as a cancelled call.
  bool timedOut = false;
  std::optional<TcpFailure> failure;
  GSocketConnection* connection = nullptr;  // the result of a connect
  std::string buffer;                       // the bytes of a write, alive until it ends; those read

  // Releases a connection nobody took over. After a successful connect connectTo has moved it out,
  // and g_clear_object accepts the null left behind.
  ~Operation() {
    g_clear_object(&connection);
    g_object_unref(cancellable);
  }
};
using OperationPtr = std::shared_ptr<Operation>;

// Pairs with release: each hold makes one heap copy, and the callback must take it back exactly
// once, or the Operation leaks or its holder is deleted twice.
gpointer hold(const OperationPtr& operation) { return new OperationPtr(operation); }
OperationPtr release(gpointer data) {
  auto* held = static_cast<OperationPtr*>(data);
  OperationPtr operation = std::move(*held);
  delete held;
  return operation;
}

// Cancels the call when `limit` passes first.
async::ScopedTimer startTimeout(const OperationPtr& operation, std::chrono::milliseconds limit) {
  // Weak, so the timer does not keep an ended operation alive; while the call runs, GIO's copy
  // does.
  std::weak_ptr<Operation> weak = operation;
  return async::Loop::current().startTimer(limit, [weak] {
    if (auto op = weak.lock(); op && !op->done.isCompleted()) {
      op->timedOut = true;
      // Does not complete the operation here. GIO still calls back after a cancel and that
      // callback completes it, so the waiter resumes only once GIO has finished with the buffer.
      g_cancellable_cancel(op->cancellable);
    }
  });
}

// The time-out is tested first, because GIO's own error would then only speak of a cancellation.
// Resolver and bad certificate errors have their own kinds whatever the step was; the rest get
// `otherwise`, so a read cancelled by close() ends as closed.
TcpFailure failureOf(const Operation& operation, GError* error, TcpFailureKind otherwise, const std::string& what) {
  if (operation.timedOut) return TcpFailure(TcpFailureKind::timeout, what + " timed out");
  std::string message = error != nullptr && error->message != nullptr ? error->message : what + " failed";
  if (error != nullptr && error->domain == G_RESOLVER_ERROR) return TcpFailure(TcpFailureKind::lookup, message);
  if (error != nullptr && error->domain == G_TLS_ERROR && error->code == G_TLS_ERROR_BAD_CERTIFICATE) {
    return TcpFailure(TcpFailureKind::certificate, message);
  }
  return TcpFailure(otherwise, message);
}

void onConnected(GObject* source, GAsyncResult* result, gpointer data) {
  OperationPtr operation = release(data);
  async::guarded("tcp connect", [&] {
    GError* error = nullptr;
    GSocketConnection* connection = g_socket_client_connect_finish(G_SOCKET_CLIENT(source), result, &error);
    // A connect can succeed just as the limit passes. The time-out wins then: the new connection
    // is released and `error` is null, which failureOf allows for.
    if (connection != nullptr && !operation->timedOut) {
      operation->connection = connection;
    } else {
      if (connection != nullptr) g_object_unref(connection);
      operation->failure = failureOf(*operation, error, TcpFailureKind::connect, "Connect");
    }
    g_clear_error(&error);
  });
  // Stands after the guarded block, not inside it, so leaving that block early cannot leave the
  // waiter hanging.
  if (!operation->done.isCompleted()) operation->done.complete();
}

void onWritten(GObject* source, GAsyncResult* result, gpointer data) {
  OperationPtr operation = release(data);
  async::guarded("tcp write", [&] {
    GError* error = nullptr;
    gsize written = 0;
    // A write that got all its bytes out still fails as a time-out when the limit passed before
    // this callback ran.
    if (!g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, &written, &error) || operation->timedOut) {
      operation->failure = failureOf(*operation, error, TcpFailureKind::closed, "Write");
    }
    g_clear_error(&error);
  });
  if (!operation->done.isCompleted()) operation->done.complete();
}

void onRead(GObject* source, GAsyncResult* result, gpointer data) {
  OperationPtr operation = release(data);
  async::guarded("tcp read", [&] {
    GError* error = nullptr;
    const gssize count = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
    if (count < 0 || operation->timedOut) {
      operation->failure = failureOf(*operation, error, TcpFailureKind::closed, "Read");
    } else {
      // Cuts the buffer from the requested size to what arrived: of 4096 bytes asked for with 10
      // received, 10 remain. A count of 0 is the end of the stream and gives an empty string.
      operation->buffer.resize(static_cast<std::size_t>(count));
    }
    g_clear_error(&error);
  });
  if (!operation->done.isCompleted()) operation->done.complete();
}

void throwIfFailed(const Operation& operation) {
  if (operation.failure) throw *operation.failure;
}

}  // namespace

// Held by the TcpConnection and by each write, flush or read in progress, which copy the pointer.
// Destroying the TcpConnection during such a call therefore closes the socket only when the last
// of them ends, whereas close() acts at once.
struct TcpConnection::Impl {
  GSocketConnection* connection = nullptr;
  TcpOptions options;
  std::vector<std::weak_ptr<Operation>> pending;

  ~Impl() { close(); }

  void track(const std::shared_ptr<Operation>& operation) {
    // Drops ended operations whenever a new one is added, so a long-lived connection does not
    // gather dead entries.
    std::erase_if(pending, [](const std::weak_ptr<Operation>& weak) { return weak.expired(); });
    pending.push_back(operation);
  }

  // The cancelled calls still end through their own callbacks, which report the failure. A second
  // call finds an empty list and a null connection and does nothing.
  void close() {
    for (auto& weak : pending) {
      if (auto op = weak.lock()) g_cancellable_cancel(op->cancellable);
    }
    pending.clear();
    if (connection != nullptr) {
      g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
      g_clear_object(&connection);
    }
  }
};

TcpConnection::TcpConnection(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
TcpConnection::~TcpConnection() = default;

namespace {

// Connects to `address` (taking it over) within the connect time-out.
async::Task<std::shared_ptr<TcpConnection::Impl>> connectTo(GSocketConnectable* address, TcpOptions options) {
  auto operation = std::make_shared<Operation>();
  GSocketClient* client = g_socket_client_new();
  g_socket_client_set_tls(client, options.tls);
  g_socket_client_set_enable_proxy(client, options.systemProxy);
  async::ScopedTimer timeout = startTimeout(operation, options.connectTimeout);
  g_socket_client_connect_async(client, address, operation->cancellable, onConnected, hold(operation));
  // The running connect holds its own references to the address and the client, so ours can go
  // before the wait.
  g_object_unref(address);
  g_object_unref(client);
  async::Task<void> wait = operation->done.task();
  co_await std::move(wait);
  throwIfFailed(*operation);
  auto impl = std::make_shared<TcpConnection::Impl>();
  // Takes the reference out of the Operation, whose destructor would otherwise release the
  // connection now in use.
  impl->connection = std::exchange(operation->connection, nullptr);
  impl->options = options;
  co_return impl;
}

}  // namespace

async::Task<std::unique_ptr<TcpConnection>> TcpConnection::open(std::string host, int port, TcpOptions options) {
  // Checked before the cast to guint16, which would wrap 65616 round to port 80.
  if (port < 1 || port > 65535) throw TcpFailure(TcpFailureKind::connect, fmt::format("Invalid port {}", port));
  if (host.empty()) throw TcpFailure(TcpFailureKind::lookup, "No host given");
  std::shared_ptr<Impl> impl = co_await connectTo(g_network_address_new(host.c_str(), static_cast<guint16>(port)), options);
  co_return std::unique_ptr<TcpConnection>(new TcpConnection(std::move(impl)));
}

async::Task<std::unique_ptr<TcpConnection>> TcpConnection::openUri(std::string uri, int defaultPort, TcpOptions options) {
  if (defaultPort < 1 || defaultPort > 65535) {
    throw TcpFailure(TcpFailureKind::connect, fmt::format("Invalid port {}", defaultPort));
  }
  GError* error = nullptr;
  // The address keeps the scheme, so the proxy look-up sees what kind of address it is.
  GSocketConnectable* address = g_network_address_parse_uri(uri.c_str(), static_cast<guint16>(defaultPort), &error);
  if (address == nullptr) {
    // Built before g_clear_error, which frees the text the failure copies.
    TcpFailure failure(TcpFailureKind::lookup, error != nullptr ? error->message : "Not an address");
    g_clear_error(&error);
    throw failure;
  }
  std::shared_ptr<Impl> impl = co_await connectTo(address, options);
  co_return std::unique_ptr<TcpConnection>(new TcpConnection(std::move(impl)));
}

bool TcpConnection::isOpen() const { return impl_->connection != nullptr; }

async::Task<void> TcpConnection::write(std::string bytes) {
  auto impl = impl_;
  if (impl->connection == nullptr) throw TcpFailure(TcpFailureKind::closed, "The connection is closed");
  // Comes after the check above, so an empty write on a closed connection still fails; on an open
  // one it needs no operation or timer.
  if (bytes.empty()) co_return;
  auto operation = std::make_shared<Operation>();
  operation->buffer = std::move(bytes);
  impl->track(operation);
  async::ScopedTimer timeout = startTimeout(operation, impl->options.writeTimeout);
  GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(impl->connection));
  g_output_stream_write_all_async(output, operation->buffer.data(), operation->buffer.size(), G_PRIORITY_DEFAULT,
                                  operation->cancellable, onWritten, hold(operation));
  async::Task<void> wait = operation->done.task();
  co_await std::move(wait);
  throwIfFailed(*operation);
}

// Polls the kernel every 10 ms: SIOCOUTQ gives the bytes sent or queued but not yet acknowledged.
// The connection is tested again on each turn because close() may run during the sleep. If the
// ioctl fails, the wait ends without an error.
async::Task<void> TcpConnection::flush() {
  auto impl = impl_;
  const auto deadline = async::Loop::current().now() + impl->options.writeTimeout;
  for (;;) {
    if (impl->connection == nullptr) throw TcpFailure(TcpFailureKind::closed, "The connection is closed");
    const int fd = g_socket_get_fd(g_socket_connection_get_socket(impl->connection));
    int unacknowledged = 0;
    if (::ioctl(fd, SIOCOUTQ, &unacknowledged) != 0 || unacknowledged <= 0) co_return;
    // Tested after the queue, so one that has just emptied at the deadline still counts as
    // flushed.
    if (async::Loop::current().now() >= deadline) throw TcpFailure(TcpFailureKind::timeout, "Flush timed out");
    co_await async::sleep(std::chrono::milliseconds(10));
  }
}

// Makes a single GIO read, which ends as soon as some bytes are there. A caller that needs a whole
// message has to repeat it until it has enough or gets an empty string.
async::Task<std::string> TcpConnection::read(std::size_t max, std::chrono::milliseconds timeout) {
  auto impl = impl_;
  if (impl->connection == nullptr) throw TcpFailure(TcpFailureKind::closed, "The connection is closed");
  auto operation = std::make_shared<Operation>();
  operation->buffer.resize(max);
  impl->track(operation);
  async::ScopedTimer limit = startTimeout(operation, timeout);
  GInputStream* input = g_io_stream_get_input_stream(G_IO_STREAM(impl->connection));
  g_input_stream_read_async(input, operation->buffer.data(), operation->buffer.size(), G_PRIORITY_DEFAULT,
                            operation->cancellable, onRead, hold(operation));
  async::Task<void> wait = operation->done.task();
  co_await std::move(wait);
  throwIfFailed(*operation);
  co_return std::move(operation->buffer);
}

void TcpConnection::close() { impl_->close(); }

// Each step has its own limit, so with the default options the whole exchange may take about 5 +
// 10 + 10 = 25 seconds. When a step throws, close() is skipped and destroying the connection
// closes the socket instead.
async::Task<void> sendBytes(std::string host, int port, std::string bytes, TcpOptions options) {
  std::unique_ptr<TcpConnection> connection = co_await TcpConnection::open(std::move(host), port, options);
  co_await connection->write(std::move(bytes));
  co_await connection->flush();
  connection->close();
}

}  // namespace tcp
