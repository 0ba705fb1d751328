#include "support/loopback_server.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace testsupport {

namespace {

// The server's connections, each served on a thread of its own, as the library's pool serves them; but a
// thread starts only when a connection finds every started one busy, so a server that sees two
// connections makes two threads, not the pool's whole size (a thread costs a sanitized test far more than
// the work it does).
class GrowingPool final : public httplib::TaskQueue {
 public:
  explicit GrowingPool(std::size_t most) : most_(std::max<std::size_t>(most, 1)) {}
  ~GrowingPool() override { shutdown(); }

  void enqueue(std::function<void()> job) override {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
      if (!stopping_ && jobs_.size() > idle_ && threads_.size() < most_) threads_.emplace_back([this] { work(); });
    }
    wake_.notify_one();
  }

  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      wake_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
      --idle_;
      if (jobs_.empty()) return;  // stopping, nothing left to serve
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  const std::size_t most_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

// A fresh key and a self-signed certificate for 127.0.0.1, valid for a day.
struct SelfSigned {
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  std::string pem;

  SelfSigned() {
    key = EVP_EC_gen("P-256");
    certificate = X509_new();
    if (!key || !certificate) throw std::runtime_error("cannot make a test certificate");
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -60);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_version(certificate, 2);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    if (X509_EXTENSION* san = X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, "IP:127.0.0.1")) {
      X509_add_ext(certificate, san, -1);
      X509_EXTENSION_free(san);
    }
    X509_sign(certificate, key, EVP_sha256());
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, certificate);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    pem.assign(data, static_cast<std::size_t>(length));
    BIO_free(bio);
  }
  ~SelfSigned() {
    X509_free(certificate);
    EVP_PKEY_free(key);
  }
};

// An Accept-Encoding value without its "br" entries (the library picks brotli on any "br" in the value).
std::string withoutBrotli(const std::string& accepted) {
  std::string kept;
  std::size_t from = 0;
  while (from <= accepted.size()) {
    const std::size_t comma = std::min(accepted.find(',', from), accepted.size());
    std::string entry = accepted.substr(from, comma - from);
    entry.erase(0, entry.find_first_not_of(" \t"));
    if (!entry.empty() && entry.find("br") == std::string::npos) kept += (kept.empty() ? "" : ", ") + entry;
    from = comma + 1;
  }
  return kept;
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
  // httplib keeps headers in a case-insensitive map.
  auto found = headers.find(name);
  return found == headers.end() ? std::string() : found->second;
}

std::optional<std::string> RecordedRequest::param(const std::string& name) const {
  auto found = params.find(name);
  return found == params.end() ? std::nullopt : std::optional<std::string>(found->second);
}

// ---- ChunkFeed ----

void ChunkFeed::push(std::string chunk) {
  {
    std::lock_guard lock(mutex_);
    items_.push_back(Item{Item::chunk, std::move(chunk)});
  }
  changed_.notify_all();
}

void ChunkFeed::end() {
  {
    std::lock_guard lock(mutex_);
    items_.push_back(Item{Item::end, {}});
  }
  changed_.notify_all();
}

void ChunkFeed::abort() {
  {
    std::lock_guard lock(mutex_);
    items_.push_back(Item{Item::abort, {}});
  }
  changed_.notify_all();
}

ChunkFeed::Item ChunkFeed::next(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, limit, [this] { return read_ < items_.size() || released_; });
  if (read_ < items_.size()) return items_[read_++];
  if (released_) return Item{Item::abort, {}};
  return Item{};
}

void ChunkFeed::connected() {
  connections_.fetch_add(1);
  changed_.notify_all();
}

bool ChunkFeed::waitForConnections(int count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return connections_.load() >= count; });
}

void ChunkFeed::release() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  changed_.notify_all();
}

// ---- LoopbackServer ----

LoopbackServer::LoopbackServer() : LoopbackServer(Options{}) {}

LoopbackServer::LoopbackServer(Options options) {
  if (options.tls) {
    SelfSigned credentials;
    server_ = std::make_unique<httplib::SSLServer>(credentials.certificate, credentials.key);
    certificatePem_ = credentials.pem;
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  const std::size_t threads = options.threads;
  server_->new_task_queue = [threads] { return new GrowingPool(threads); };
  server_->set_keep_alive_max_count(options.keepAliveMaxCount);
  server_->set_tcp_nodelay(true);
  // The library compresses with brotli whenever a client accepts it, at brotli's slowest setting: some
  // 200 ms for a 50 KB JSON answer, which would make every sizeable answer look like a slow network. Such
  // clients are answered with gzip, as a quick server would. The request is the server's own object.
  server_->set_pre_routing_handler([](const httplib::Request& request, httplib::Response&) {
    auto& headers = const_cast<httplib::Request&>(request).headers;
    for (auto [at, end] = headers.equal_range("Accept-Encoding"); at != end; ++at) {
      at->second = withoutBrotli(at->second);
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // The library listens with a short queue; remember the socket to lengthen it after binding, so bursts of
  // connections are not dropped.
  int listening = -1;
  server_->set_socket_options([&listening](int fd) {
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    listening = fd;
  });
  // Every request goes through this server's own routes (see `routes_`).
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) { dispatch("GET", request, response); });
  server_->Post(".*", [this](const httplib::Request& request, httplib::Response& response) { dispatch("POST", request, response); });
  server_->Put(".*", [this](const httplib::Request& request, httplib::Response& response) { dispatch("PUT", request, response); });
  server_->Patch(".*", [this](const httplib::Request& request, httplib::Response& response) { dispatch("PATCH", request, response); });
  server_->Delete(".*", [this](const httplib::Request& request, httplib::Response& response) { dispatch("DELETE", request, response); });
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the loopback server could not bind");
  if (listening >= 0) ::listen(listening, SOMAXCONN);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // A stop before the accept loop has begun would be lost and leave the destructor waiting for ever.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::microseconds(100));
}

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::stop() {
  stopping_ = true;
  releaseStalls();
  {
    std::lock_guard lock(mutex_);
    for (auto& feed : feeds_) feed->release();
  }
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

std::string LoopbackServer::url(const std::string& path) const {
  return (certificatePem_.empty() ? "http://127.0.0.1:" : "https://127.0.0.1:") + std::to_string(port_) + path;
}

LoopbackServer::Handler LoopbackServer::recording(Handler handler) {
  return [this, handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
    RecordedRequest recorded{request.method, request.path, request.params, request.headers, request.body,
                             request.remote_port, {}};
    for (const auto& [name, file] : request.files) recorded.files.push_back(file);
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(std::move(recorded));
    }
    handler(request, response);
  };
}

LoopbackServer& LoopbackServer::add(const char* method, const std::string& pattern, Handler handler) {
  Route route{method, std::regex(pattern), recording(std::move(handler))};
  std::unique_lock lock(routesMutex_);
  routes_.push_back(std::move(route));
  return *this;
}

void LoopbackServer::dispatch(const char* method, const httplib::Request& request, httplib::Response& response) {
  if (unreachable_) {
    {
      std::lock_guard lock(mutex_);
      dropped_.push_back(std::string(method) + " " + request.path);
    }
    // The answer's one announced byte never comes: the client sees the connection drop, not an answer.
    response.set_content_provider(1, "text/plain", [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
    return;
  }
  Handler handler;
  {
    std::shared_lock lock(routesMutex_);
    for (const Route& route : routes_) {
      // The pattern's groups reach the handler in `matches`, as the library's own routing sets them.
      if (route.method == method &&
          std::regex_match(request.path, const_cast<httplib::Request&>(request).matches, route.pattern)) {
        handler = route.handler;
        break;
      }
    }
  }
  if (!handler) {
    response.status = 404;
    return;
  }
  handler(request, response);
  // A 204 or 304 answer has no body: one sent after it is read by the client as the start of the next answer
  // on the same connection, which then fails as garbled (a read the program takes for the server out of reach).
  if (response.status == 204 || response.status == 304) {
    response.body.clear();
    response.headers.erase("Content-Type");
    response.headers.erase("Content-Length");
  }
}

LoopbackServer& LoopbackServer::get(const std::string& pattern, Handler handler) { return add("GET", pattern, std::move(handler)); }
LoopbackServer& LoopbackServer::post(const std::string& pattern, Handler handler) { return add("POST", pattern, std::move(handler)); }
LoopbackServer& LoopbackServer::put(const std::string& pattern, Handler handler) { return add("PUT", pattern, std::move(handler)); }
LoopbackServer& LoopbackServer::patch(const std::string& pattern, Handler handler) { return add("PATCH", pattern, std::move(handler)); }
LoopbackServer& LoopbackServer::del(const std::string& pattern, Handler handler) { return add("DELETE", pattern, std::move(handler)); }

LoopbackServer& LoopbackServer::stall(const std::string& pattern, int status) {
  return get(pattern, [this, status](const httplib::Request&, httplib::Response& response) {
    std::unique_lock lock(mutex_);
    released_.wait(lock, [this] { return stallsReleased_; });
    response.status = status;
    response.set_content("{}", "application/json");
  });
}

void LoopbackServer::releaseStalls() {
  {
    std::lock_guard lock(mutex_);
    stallsReleased_ = true;
  }
  released_.notify_all();
}

LoopbackServer& LoopbackServer::closeMidBody(const std::string& pattern, std::size_t length, std::size_t sent) {
  return get(pattern, [length, sent](const httplib::Request&, httplib::Response& response) {
    response.set_content_provider(length, "application/json", [sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
      if (offset >= sent) return false;  // the connection is dropped short of the announced length
      const std::string part(sent - offset, 'x');
      sink.write(part.data(), part.size());
      return true;
    });
  });
}

LoopbackServer& LoopbackServer::streamChunks(const std::string& pattern, std::shared_ptr<ChunkFeed> feed,
                                             std::string contentType) {
  {
    std::lock_guard lock(mutex_);
    feeds_.push_back(feed);
  }
  return get(pattern, [this, feed, contentType](const httplib::Request&, httplib::Response& response) {
    response.set_header("Cache-Control", "no-cache");
    response.set_chunked_content_provider(contentType, [this, feed, started = false](std::size_t, httplib::DataSink& sink) mutable {
      if (!started) {
        started = true;
        feed->connected();
      }
      while (!stopping()) {
        if (!sink.is_writable()) {
          feed->markClientLeft();
          return false;
        }
        auto item = feed->next(std::chrono::milliseconds(50));
        switch (item.kind) {
          case ChunkFeed::Item::chunk:
            if (!sink.write(item.data.data(), item.data.size())) {
              feed->markClientLeft();
              return false;
            }
            return true;
          case ChunkFeed::Item::end:
            sink.done();
            return true;
          case ChunkFeed::Item::abort:
            return false;
          case ChunkFeed::Item::none:
            break;
        }
      }
      return false;
    });
  });
}

LoopbackServer& LoopbackServer::answerSlowly(const std::string& pattern, std::vector<std::string> chunks,
                                             std::chrono::milliseconds gap) {
  return get(pattern, [this, chunks, gap](const httplib::Request&, httplib::Response& response) {
    // A type the server never compresses: compression would hold the chunks back until the end.
    response.set_chunked_content_provider("application/octet-stream", [this, chunks, gap](std::size_t, httplib::DataSink& sink) {
      for (const auto& chunk : chunks) {
        std::this_thread::sleep_for(gap);
        if (stopping() || !sink.write(chunk.data(), chunk.size())) return false;
      }
      sink.done();
      return true;
    });
  });
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> LoopbackServer::requestsTo(const std::string& path) const {
  std::lock_guard lock(mutex_);
  std::vector<RecordedRequest> found;
  for (const auto& request : requests_) {
    if (request.path == path) found.push_back(request);
  }
  return found;
}

std::size_t LoopbackServer::requestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

std::size_t LoopbackServer::droppedCount(const std::string& method, const std::string& path) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count(dropped_.begin(), dropped_.end(), method + " " + path));
}

}  // namespace testsupport
