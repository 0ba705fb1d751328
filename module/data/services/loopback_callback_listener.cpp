/*
 * Serves a tiny HTTP exchange over GIO: each accepted connection is read until its request head is
 * complete, gets one answer and is dropped. Control runs from `accept` through `readMore` and
 * `received` to `handle`, then `answer`, and for the callback request on to `completeWait`. The
 * asynchronous completions hold only a weak pointer to the shared `State` and a connection id, so
 * one that arrives late finds nothing to act on. A wait must have been started before the callback
 * request comes in, because without one that request is answered 404.
 */
#include "data/services/loopback_callback_listener.hpp"

#include <gio/gio.h>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "async/loop.hpp"
#include "router/location.hpp"

namespace {

// A request head larger than this is refused: the callback carries two tokens.
constexpr std::size_t kMaxRequestHead = 64 * 1024;

// Content-Length counts bytes, which is what `body.size()` gives for UTF-8 text. "Connection:
// close" matches `answer`, which drops the connection after one response.
std::string httpAnswer(int status, std::string_view reason, std::string_view contentType, std::string_view body) {
  return fmt::format("HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nCache-Control: no-store\r\n"
                     "Connection: close\r\n\r\n{}",
                     status, reason, contentType, body.size(), body);
}

// Nothing may unwind into GLib: a failure of a callback is reported to the loop.
template <typename F>
void guarded(F&& body, const char* where) {
  try {
    body();
  } catch (...) {
    if (auto* loop = async::Loop::currentOrNull()) loop->reportError(std::current_exception(), where);
  }
}

// An asynchronous GIO call's completion, kept on the heap until GIO calls back once.
using Ready = std::function<void(GObject*, GAsyncResult*)>;
void onReady(GObject* source, GAsyncResult* result, gpointer data) {
  // Ownership is taken before the call, so the callable is freed even when it throws.
  std::unique_ptr<Ready> ready(static_cast<Ready*>(data));
  guarded([&] { (*ready)(source, result); }, "loopback listener");
}
// Pass the result only as the user data of `onReady`, which deletes it.
gpointer hold(Ready ready) { return new Ready(std::move(ready)); }

}  // namespace

struct LoopbackCallbackListener::State : std::enable_shared_from_this<State> {
  struct Connection {
    GSocketConnection* stream = nullptr;
    GCancellable* cancellable = nullptr;
    std::string head;
    std::array<char, 4096> chunk{};
    std::string answer;
  };

  std::string path;
  GSocketService* service = nullptr;
  gulong incomingHandler = 0;
  int port = 0;
  // Ids count up and are not reused, so the completion of a dropped connection cannot reach a
  // newer one. A `std::map` also leaves its elements in place when others come and go, which the
  // buffers handed to GIO rely on.
  std::map<std::uint64_t, Connection> connections;
  std::uint64_t nextConnection = 1;
  // Set from `waitForCallback` until the callback's page has gone out or `close` fails the wait.
  std::optional<async::Completer<Query>> waiting;
  PageBuilder page;
  bool callbackTaken = false;

  ~State() { close(); }

  static gboolean onIncoming(GSocketService*, GSocketConnection* stream, GObject*, gpointer data) {
    guarded([&] { static_cast<State*>(data)->accept(stream); }, "loopback listener");
    // TRUE tells GIO that the connection is taken and stops further handlers of the signal.
    return TRUE;
  }

  void accept(GSocketConnection* stream) {
    const auto id = nextConnection++;
    auto& connection = connections[id];
    // The signal only lends the stream, so the connection holds its own reference, which `drop`
    // gives back.
    connection.stream = G_SOCKET_CONNECTION(g_object_ref(stream));
    connection.cancellable = g_cancellable_new();
    readMore(id);
  }

  Connection* find(std::uint64_t id) {
    auto it = connections.find(id);
    return it == connections.end() ? nullptr : &it->second;
  }

  void readMore(std::uint64_t id) {
    Connection& connection = connections.at(id);
    GInputStream* input = g_io_stream_get_input_stream(G_IO_STREAM(connection.stream));
    std::weak_ptr<State> weak = weak_from_this();
    // GIO writes straight into `chunk`, so only one read per connection may be under way; the next
    // starts from `received`.
    g_input_stream_read_async(input, connection.chunk.data(), connection.chunk.size(), G_PRIORITY_DEFAULT,
                              connection.cancellable, onReady, hold([weak, id](GObject* source, GAsyncResult* result) {
                                const gssize read = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
                                auto self = weak.lock();
                                if (self) self->received(id, read);
                              }));
  }

  void received(std::uint64_t id, gssize read) {
    Connection* connection = find(id);
    if (!connection) return;
    // 0 means the browser closed its side, and a negative count an error or a cancelled read.
    // Either way no answer is sent.
    if (read <= 0) return drop(id);
    connection->head.append(connection->chunk.data(), static_cast<std::size_t>(read));
    // The whole head collected so far is searched, not just the new chunk, since the blank line
    // can be split over two reads: "\r\n" at the end of one and "\r\n" at the start of the next.
    const auto end = connection->head.find("\r\n\r\n");
    if (end == std::string::npos) {
      // The size is tested after a chunk was added, so a head can pass the limit by up to 4096
      // bytes before it is refused.
      if (connection->head.size() > kMaxRequestHead) return answer(id, httpAnswer(431, "Request Header Fields Too Large", "text/plain", ""), false);
      return readMore(id);
    }
    // Only the request line matters here; the header fields are read and ignored.
    handle(id, connection->head.substr(0, connection->head.find("\r\n")));
  }

  // "GET /tavrin-social-auth?access=…&refresh=… HTTP/1.1"
  void handle(std::uint64_t id, const std::string& requestLine) {
    const auto firstBlank = requestLine.find(' ');
    const auto secondBlank = requestLine.find(' ', firstBlank + 1);
    const std::string method = requestLine.substr(0, firstBlank);
    // For "GET /cb HTTP/1.1" the blanks are at 3 and 7, so the target is the 3 characters from 4
    // on, "/cb". Without a second blank the length becomes huge and `substr` takes the rest of the
    // line; without any blank the target is empty.
    const std::string target = firstBlank == std::string::npos ? std::string()
                                                                : requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);
    const router::Uri uri = router::parseUri(target);
    const bool isCallback = method == "GET" && uri.scheme.empty() && uri.host.empty() && uri.path == path;
    if (!isCallback || callbackTaken || !waiting) {
      return answer(id, httpAnswer(404, "Not Found", "text/plain; charset=utf-8", "Not found"), false);
    }
    // Set before the page is built and sent, so that a repeated request gets a 404 while the first
    // answer is still being written.
    callbackTaken = true;
    Query query;
    for (auto& [key, value] : uri.queryParameters()) query[key] = value;
    std::string body = page ? page(query) : std::string();
    // Kept here until the page is out; `completeWait` then moves it to the waiter.
    query_ = std::move(query);
    answer(id, httpAnswer(200, "OK", "text/html; charset=utf-8", body), true);
  }

  void answer(std::uint64_t id, std::string text, bool completesWait) {
    Connection& connection = connections.at(id);
    // GIO does not copy the bytes it writes, so the text has to live in the connection until the
    // write has finished.
    connection.answer = std::move(text);
    GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(connection.stream));
    std::weak_ptr<State> weak = weak_from_this();
    g_output_stream_write_all_async(output, connection.answer.data(), connection.answer.size(), G_PRIORITY_DEFAULT,
                                    connection.cancellable, onReady,
                                    hold([weak, id, completesWait](GObject* source, GAsyncResult* result) {
                                      g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, nullptr);
                                      auto self = weak.lock();
                                      // The id is gone when `close` dropped the connection during
                                      // the write; the wait is then ended by `close`, not here.
                                      if (!self || !self->find(id)) return;
                                      self->drop(id);
                                      // Comes after the drop because the waiter may close the
                                      // listener once it resumes. `self` keeps the state alive
                                      // meanwhile.
                                      if (completesWait) self->completeWait();
                                    }));
  }

  void completeWait() {
    if (!waiting || waiting->isCompleted()) return;
    // The completer is moved out and `waiting` cleared first, so a `close` that follows from the
    // completion finds no wait left to fail.
    auto completer = std::move(*waiting);
    waiting.reset();
    completer.complete(std::move(query_));
  }

  void drop(std::uint64_t id) {
    auto it = connections.find(id);
    if (it == connections.end()) return;
    Connection& connection = it->second;
    // Pending reads and writes are cancelled before the references are given back. `connection`
    // refers into the map, so the erase must come last.
    g_cancellable_cancel(connection.cancellable);
    g_io_stream_close(G_IO_STREAM(connection.stream), nullptr, nullptr);
    g_object_unref(connection.stream);
    g_object_unref(connection.cancellable);
    connections.erase(it);
  }

  void close() {
    while (!connections.empty()) drop(connections.begin()->first);
    if (service) {
      // The handler holds a plain pointer to this state, so it must be disconnected before the
      // state goes away.
      g_signal_handler_disconnect(service, incomingHandler);
      g_socket_service_stop(service);
      g_socket_listener_close(G_SOCKET_LISTENER(service));
      g_object_unref(service);
      service = nullptr;
    }
    // Runs after the connections were dropped, so an answer still being written can no longer
    // complete the wait.
    if (waiting && !waiting->isCompleted()) {
      auto completer = std::move(*waiting);
      waiting.reset();
      completer.failWith(std::runtime_error("The listener was closed."));
    }
  }

  Query query_;
};

LoopbackCallbackListener::LoopbackCallbackListener(std::string callbackPath) : state_(std::make_shared<State>()) {
  state_->path = std::move(callbackPath);
  state_->service = g_socket_service_new();
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  // Port 0 asks the system for a free port; the one it picked is read from `effective` below.
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
  g_object_unref(loopback);
  GSocketAddress* effective = nullptr;
  GError* error = nullptr;
  const gboolean added = g_socket_listener_add_address(G_SOCKET_LISTENER(state_->service), address, G_SOCKET_TYPE_STREAM,
                                                       G_SOCKET_PROTOCOL_TCP, nullptr, &effective, &error);
  g_object_unref(address);
  if (!added) {
    std::string message = error ? error->message : "could not listen on 127.0.0.1";
    g_clear_error(&error);
    g_object_unref(state_->service);
    // Cleared because the state's destructor runs `close` after the throw and would otherwise
    // release the service a second time.
    state_->service = nullptr;
    throw std::runtime_error(message);
  }
  state_->port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
  g_object_unref(effective);
  state_->incomingHandler = g_signal_connect(state_->service, "incoming", G_CALLBACK(State::onIncoming), state_.get());
  g_socket_service_start(state_->service);
}

LoopbackCallbackListener::~LoopbackCallbackListener() { close(); }

int LoopbackCallbackListener::port() const { return state_->port; }

std::string LoopbackCallbackListener::callbackUrl() const {
  return fmt::format("http://127.0.0.1:{}{}", state_->port, state_->path);
}

// This is no coroutine, so both errors are thrown at the call itself and not through the returned
// task.
async::Task<LoopbackCallbackListener::Query> LoopbackCallbackListener::waitForCallback(PageBuilder page) {
  if (!state_->service) throw std::runtime_error("The listener was closed.");
  if (state_->waiting) throw std::logic_error("already waiting for the callback");
  state_->page = std::move(page);
  state_->waiting.emplace();
  auto task = state_->waiting->task();
  return task;
}

void LoopbackCallbackListener::close() { state_->close(); }
