#pragma once
// An HTTP server on 127.0.0.1 for integration tests, on a free port, served by its own threads.
//
//   testsupport::LoopbackServer server;
//   server.get("/api/ping/", [](const httplib::Request&, httplib::Response& res) {
//     res.set_content(R"({"ok":true})", "application/json");
//   });
//   request.url = server.url("/api/ping/");
//
// Handlers run on the server's threads: share state with the test through atomics or the server's
// recorded requests. A client that accepts compressed answers gets gzip, never brotli (the library's
// brotli is far too slow for a server that should answer at once). Besides plain handlers it can stall an
// answer until released, close the connection in the middle of a body, stream chunks the test feeds, and
// answer slowly.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace testsupport {

// A request as the server saw it.
struct RecordedRequest {
  std::string method;
  std::string path;
  httplib::Params params;
  httplib::Headers headers;
  std::string body;
  int remotePort = 0;  // the client's port: equal ports mean a reused connection
  std::vector<httplib::MultipartFormData> files;

  std::string header(const std::string& name) const;
  // The query parameter's first value; none when the request did not carry it.
  std::optional<std::string> param(const std::string& name) const;
};

// Chunks for a streamed answer, fed by the test. Connections take chunks in order; end() finishes the
// body of the connection that reads it, abort() drops that connection without finishing the body.
class ChunkFeed {
 public:
  void push(std::string chunk);
  void end();
  void abort();
  // Connections that have started reading the feed.
  int connections() const { return connections_.load(); }
  // Waits (real time) until `count` connections have started; false on time-out.
  bool waitForConnections(int count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;
  // True once a connection reading the feed was found closed by the client.
  bool clientLeft() const { return clientLeft_.load(); }

  // For the server: the next item (nullopt: end; "abort" marker: drop), waiting up to `limit`.
  struct Item {
    enum Kind { chunk, end, abort, none } kind = none;
    std::string data;
  };
  Item next(std::chrono::milliseconds limit);
  void connected();
  void markClientLeft() { clientLeft_ = true; }
  void release();

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Item> items_;
  std::size_t read_ = 0;
  bool released_ = false;
  std::atomic<int> connections_{0};
  std::atomic<bool> clientLeft_{false};
};

class LoopbackServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  struct Options {
    // Serve HTTPS with a self-signed certificate made at start (for certificate failures).
    bool tls = false;
    // A keep-alive connection holds a thread while it is open: more connections than threads wait.
    std::size_t threads = 64;
    std::size_t keepAliveMaxCount = 1000;
  };

  LoopbackServer();
  explicit LoopbackServer(Options options);
  // Releases stalled answers and ended feeds, then stops and joins.
  ~LoopbackServer();
  // The same, earlier: a fixture whose handlers use members that go before the server stops it first.
  // Later requests are refused; calling it again does nothing.
  void stop();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path = "") const;

  LoopbackServer& get(const std::string& pattern, Handler handler);
  LoopbackServer& post(const std::string& pattern, Handler handler);
  LoopbackServer& put(const std::string& pattern, Handler handler);
  LoopbackServer& patch(const std::string& pattern, Handler handler);
  LoopbackServer& del(const std::string& pattern, Handler handler);

  // GET `pattern` waits, sending nothing, until releaseStalls() or the server stops; then answers `status`.
  LoopbackServer& stall(const std::string& pattern, int status = 200);
  void releaseStalls();
  // GET `pattern` announces `length` bytes, sends `sent` of them and closes the connection.
  LoopbackServer& closeMidBody(const std::string& pattern, std::size_t length, std::size_t sent);
  // GET `pattern` streams a chunked body from `feed` (a test-owned feed that outlives the server).
  LoopbackServer& streamChunks(const std::string& pattern, std::shared_ptr<ChunkFeed> feed,
                               std::string contentType = "text/event-stream");
  // GET `pattern` sends `chunks` with `gap` before each one.
  LoopbackServer& answerSlowly(const std::string& pattern, std::vector<std::string> chunks,
                               std::chrono::milliseconds gap);

  // While unreachable, as behind a network that is down, every connection ends before any answer and no
  // request is recorded.
  void setReachable(bool reachable) { unreachable_ = !reachable; }

  // Every request handled so far (recorded before its handler ran).
  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requestsTo(const std::string& path) const;
  std::size_t requestCount() const;
  // How many requests of `method` to `path` came while unreachable, each dropped before any answer.
  std::size_t droppedCount(const std::string& method, const std::string& path) const;

  // The PEM of the certificate an HTTPS server presents (empty for HTTP).
  const std::string& certificatePem() const { return certificatePem_; }
  httplib::Server& raw() { return *server_; }

 private:
  struct Route {
    std::string method;
    std::regex pattern;
    Handler handler;
  };
  Handler recording(Handler handler);
  LoopbackServer& add(const char* method, const std::string& pattern, Handler handler);
  // The first route of `method` whose pattern matches the whole path answers, as routes are added.
  void dispatch(const char* method, const httplib::Request& request, httplib::Response& response);
  bool stopping() const { return stopping_.load(); }

  std::unique_ptr<httplib::Server> server_;
  // Routes live here, not in the library's own lists: a test adds routes while the server's threads answer,
  // and the library's lists may not change while it reads them.
  std::shared_mutex routesMutex_;
  std::vector<Route> routes_;
  std::thread thread_;
  int port_ = 0;
  std::string certificatePem_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> unreachable_{false};

  mutable std::mutex mutex_;
  std::condition_variable released_;
  bool stallsReleased_ = false;
  std::vector<RecordedRequest> requests_;
  std::vector<std::string> dropped_;  // "METHOD path" of each request dropped while unreachable
  std::vector<std::shared_ptr<ChunkFeed>> feeds_;
};

// Answers `response` with a body cut short: the connection closes partway through it, as when the line
// drops while the answer is on its way (the request itself was taken).
inline void loseAnswer(httplib::Response& response) {
  response.set_content_provider(64, "application/json", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
    if (offset > 0) return false;
    sink.write("{\"id\":", 6);
    return true;
  });
}

}  // namespace testsupport
