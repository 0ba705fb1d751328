#include "net/curl_transport.hpp"

#include <curl/curl.h>
#include <glib-unix.h>
#include <glib.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <atomic>
#include <chrono>
#include <coroutine>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "async/glib_loop.hpp"
#include "net/body_reader.hpp"
#include "net/request_guards.hpp"

namespace net {

namespace {

using SteadyClock = std::chrono::steady_clock;

enum class Phase { connecting, sending, receiving };

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

FailureKind kindOf(CURLcode code, Phase phase) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return phase == Phase::connecting ? FailureKind::connectTimeout
             : phase == Phase::sending  ? FailureKind::sendTimeout
                                        : FailureKind::receiveTimeout;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return FailureKind::badCertificate;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return FailureKind::notConnected;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
    case CURLE_QUIC_CONNECT_ERROR:
      return FailureKind::connectionError;
    default:
      return FailureKind::unknown;
  }
}

}  // namespace

// One request from start to end. Fields above the line belong to the loop thread, fields below it to the
// thread that drives curl (the I/O thread, or the loop thread itself on a GLib loop); across threads they
// meet only through the engine's inbox and the loop's posted closures.
struct Transfer {
  std::shared_ptr<const Request> request;
  std::weak_ptr<CurlTransport::Engine> engine;

  // ---- loop thread ----
  bool settled = false;   // the send call has its outcome
  bool finished = false;  // nothing more will be delivered
  std::optional<Response> response;
  std::exception_ptr error;
  std::coroutine_handle<> waiter;
  std::optional<async::StreamController<std::string>> chunks;
  async::CancellationRegistration cancelRegistration;
  async::ForeignWork owed;  // until the send call has its outcome

  // ---- the thread that drives curl ----
  CurlTransport::Engine* io = nullptr;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  std::unique_ptr<BodyReader> reader;
  // A GET without a body and without redirects: its handle needs no reset before the next request.
  bool plainGet = false;
  // Under a per-host limit, an http address's host ("host:port", in lower case): the transfer waits in
  // that host's queue until it may start (`waiting`). Empty: the transfer is handed to curl at once.
  std::string host;
  bool waiting = false;
  std::uint64_t bodyRead = 0;
  Phase phase = Phase::connecting;
  // Curl was about to send the request at least once: a connection made after that (a retry of a reused
  // connection that dropped) cannot say that nothing was sent.
  bool requestStarted = false;
  SteadyClock::time_point started;
  SteadyClock::time_point lastActivity;
  int status = 0;
  Headers headers;
  std::string body;
  bool streaming = false;  // stream mode with an accepted status: the body goes out as chunks
  std::string pendingChunk;
  bool chunkQueued = false;
  // Why one of this side's callbacks ended the transfer (the body could not be read, the answer could not
  // be taken).
  std::string readFailure;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  explicit Transfer(std::shared_ptr<const Request> r) : request(std::move(r)) {}

  HttpFailure failure(FailureKind kind, std::string detail = {}, std::optional<Response> answer = std::nullopt,
                      std::optional<std::string> reason = std::nullopt) const {
    return HttpFailure(kind, request, std::move(answer), std::move(detail), std::move(reason));
  }
};

class CurlTransport::Engine : public std::enable_shared_from_this<CurlTransport::Engine> {
 public:
  Engine(CurlTransportOptions options, async::Loop& loop);
  ~Engine();

  // ---- loop thread ----
  void start(const std::shared_ptr<Transfer>& transfer);
  void abort(const std::shared_ptr<Transfer>& transfer);
  // Marks a transfer as done on the loop side.
  void forget(Transfer* transfer) { live_.erase(transfer); }
  void settle(Transfer& transfer, std::optional<Response> response, std::exception_ptr error, bool resumeInline);
  // The caller cancelled: the call (or its stream) fails as cancelled and the transfer leaves at once.
  void cancel(const std::shared_ptr<Transfer>& transfer, std::optional<std::string> reason, std::string detail);
  // The listener of a streamed body left: the transfer leaves at once.
  void stopStream(const std::shared_ptr<Transfer>& transfer);
  void shutDown();
  // The running transfers and those handed to the I/O thread that it has not begun yet: a call is counted
  // from the moment it is sent, however long the thread takes to pick it up.
  std::size_t inFlight() const { return inFlight_.load() + handedOver_.load(); }

 private:
  struct Command {
    bool abort;
    std::shared_ptr<Transfer> transfer;
  };

  // ---- the driving thread: the I/O thread, or the loop thread on a GLib loop ----
  void run();
  void finishRound(SteadyClock::time_point now, bool eventsNow = true);
  static std::optional<SteadyClock::time_point> dueOf(const Transfer& transfer);
  // A transfer's deadline may now come before every other: make sure it is checked in time.
  void noteDeadline(const Transfer& transfer);
  // GLib loop: curl's sockets and timers behind one source of the loop's context.
  void drive(bool socketsReady);
  void watchSocket(curl_socket_t socket, int what, bool watched);
  void setCurlTimer(long milliseconds);
  // The earliest of curl's timer and our next deadline check, if any.
  std::optional<SteadyClock::time_point> nextWake() const;
  void dropSources();
  static int onSocket(CURL*, curl_socket_t socket, int what, void* user, void*);
  static int onCurlTimer(CURLM*, long milliseconds, void* user);
  static gboolean prepareSource(GSource* source, gint* timeout);
  static gboolean checkSource(GSource* source);
  static gboolean dispatchSource(GSource* source, GSourceFunc, gpointer);

  void begin(const std::shared_ptr<Transfer>& transfer);
  // Hands a transfer to curl.
  void admit(const std::shared_ptr<Transfer>& transfer);
  // Ends every transfer, starting none of those that wait.
  void removeAll();
  void setUp(CURL* easy);
  void configure(Transfer& transfer);
  void remove(Transfer& transfer);
  void forgetTransfer(Transfer& transfer);
  void complete(Transfer& transfer, CURLcode code);
  void fail(Transfer& transfer, FailureKind kind, std::string detail);
  void checkDeadlines(SteadyClock::time_point now);
  // Frees the idle handles beyond the lasting few once none has been needed for a while.
  void trimIdleHandles(SteadyClock::time_point now);
  // The earliest of our next deadline check and the idle handles' trim, if any.
  std::optional<SteadyClock::time_point> nextOwnWake() const;
  int pollTimeout(SteadyClock::time_point now) const;
  // Hands a round's results to the loop: in a step of their own, or (inside a GLib source of ours, never
  // inside curl) at once.
  void runEvents(bool now);
  void announceHeaders(Transfer& transfer);
  void queueChunk(Transfer& transfer);
  void flushChunk(Transfer& transfer);
  void emit(std::function<void()> event) { outbox_.push_back(std::move(event)); }
  void flushOutbox();
  std::shared_ptr<Transfer> owner(Transfer& transfer);

  static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user);
  static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user);
  static std::size_t takeHeader(Transfer& transfer, char* data, std::size_t length);
  static std::size_t takeBody(Transfer& transfer, char* data, std::size_t length);
  static std::size_t onRead(char* data, std::size_t size, std::size_t count, void* user);
  static int onSeek(void* user, curl_off_t offset, int origin);
  static int onPrerequest(void* user, char*, char*, int, int);

  CurlTransportOptions options_;
  async::Loop& loop_;
  std::unordered_map<Transfer*, std::weak_ptr<Transfer>> live_;  // loop thread

  std::mutex mutex_;
  std::vector<Command> inbox_;
  bool stopping_ = false;

  CURLM* multi_ = nullptr;
  std::unordered_map<Transfer*, std::shared_ptr<Transfer>> active_;  // I/O thread
  std::vector<Transfer*> dirtyChunks_;
  std::vector<std::function<void()>> outbox_;
  // Finished handles, kept for the next requests: making a handle and freeing it costs more than the
  // request itself on a fast connection. Up to 1,024 are kept while requests keep coming; once none has
  // been needed for a while (`trimDue_`), only a few.
  std::vector<CURL*> idleHandles_;
  std::optional<SteadyClock::time_point> trimDue_;
  // Under a per-host limit, the transfers curl runs for each host and those waiting for their turn. curl
  // would hold the waiting ones itself, but it walks its whole list of waiting transfers each time one ends,
  // and runs one of them through its connection set-up only to put it back: with many waiting that costs
  // more than the requests. The limit is curl's as well, for addresses this does not queue.
  struct HostQueue {
    long running = 0;
    std::deque<std::shared_ptr<Transfer>> waiting;
  };
  std::unordered_map<std::string, HostQueue> hosts_;
  bool draining_ = false;
  std::atomic<std::size_t> inFlight_{0};
  std::atomic<std::size_t> handedOver_{0};  // starts in the inbox the I/O thread has not begun
  std::thread thread_;

  // GLib loop only. curl's sockets live in an epoll set whose one descriptor is the only thing GLib polls,
  // and both timers are read by the source's prepare step: watching a socket, moving a timer or finishing
  // a request touches no GLib state, where every GLib descriptor change would wake the context and cost a
  // spare iteration of the loop.
  GMainContext* context_ = nullptr;
  struct CurlSource {
    GSource base;
    Engine* engine;
    gpointer tag;
  };
  static GSourceFuncs sourceFuncs;
  CurlSource* source_ = nullptr;
  int epoll_ = -1;
  bool closed_ = false;  // shut down: curl's last calls watch nothing any more
  std::optional<SteadyClock::time_point> curlDue_;
  std::optional<SteadyClock::time_point> nextCheck_;  // no deadline runs out before this
};

namespace {

void initialiseCurl() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("The HTTP library failed to start");
  });
}

// Waits for the outcome of a transfer's send call.
class OutcomeAwaiter {
 public:
  explicit OutcomeAwaiter(Transfer& transfer) : transfer_(transfer) {}
  bool await_ready() const noexcept { return transfer_.settled; }
  void await_suspend(std::coroutine_handle<> handle) noexcept { transfer_.waiter = handle; }
  Response await_resume() {
    if (transfer_.error) std::rethrow_exception(transfer_.error);
    return std::move(*transfer_.response);
  }

 private:
  Transfer& transfer_;
};

// The host part of a plain http address ("host:port" as written, in lower case); empty for any other. Over
// https a connection may carry many transfers at once, so curl alone decides what waits there.
std::string queuedHost(std::string_view url) {
  constexpr std::string_view scheme = "http://";
  if (url.size() < scheme.size() || !std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
        return a == static_cast<char>(std::tolower(static_cast<unsigned char>(b)));
      })) {
    return {};
  }
  std::string_view authority = url.substr(scheme.size());
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string host(authority);
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return host;
}

constexpr std::size_t maxIdleHandles = 1024;
constexpr std::size_t lastingIdleHandles = 64;
constexpr auto idleHandleLife = std::chrono::seconds(10);

}  // namespace

CurlTransport::Engine::Engine(CurlTransportOptions options, async::Loop& loop)
    : options_(std::move(options)), loop_(loop) {
  initialiseCurl();
  multi_ = curl_multi_init();
  if (!multi_) throw std::runtime_error("The HTTP library failed to start");
  curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  if (options_.maxConnectionsPerHost > 0) {
    curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, options_.maxConnectionsPerHost);
  }
  if (auto* glib = dynamic_cast<async::GLibLoop*>(&loop_)) {
    // On the GLib loop curl runs on the loop thread itself, behind a source of the loop's context, so an
    // answer costs no hop between threads.
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) throw std::runtime_error("The HTTP library failed to start");
    context_ = g_main_context_ref(glib->context());
    source_ = reinterpret_cast<CurlSource*>(g_source_new(&sourceFuncs, sizeof(CurlSource)));
    source_->engine = this;
    source_->tag = g_source_add_unix_fd(&source_->base, epoll_, G_IO_IN);
    // Not blocked while it dispatches: blocking takes the descriptor out of the context's poll and puts it
    // back, waking the context both times. A nested run of the context inside a dispatch (a modal loop in
    // code a result resumes) may dispatch it again; that is safe because results are handed over only
    // after curl has returned.
    g_source_set_can_recurse(&source_->base, TRUE);
    g_source_attach(&source_->base, context_);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Engine::onSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Engine::onCurlTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
  } else {
    thread_ = std::thread([this] { run(); });
  }
}

CurlTransport::Engine::~Engine() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    curl_multi_wakeup(multi_);
    thread_.join();
  }
  removeAll();
  dropSources();
  for (CURL* easy : idleHandles_) curl_easy_cleanup(easy);
  curl_multi_cleanup(multi_);
  if (context_) g_main_context_unref(context_);
}

// ---- loop thread ----

void CurlTransport::Engine::start(const std::shared_ptr<Transfer>& transfer) {
  live_.emplace(transfer.get(), transfer);
  if (context_) {
    begin(transfer);
    // Let curl send at once rather than in a later round of the loop. This runs inside send(): whatever
    // this round finishes is handed over in a later step.
    int running = 0;
    curlDue_.reset();  // a call for the timer makes curl name its next one, if any
    curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
    finishRound(SteadyClock::now(), false);
    return;
  }
  // The I/O thread owes the loop this transfer's outcome.
  transfer->owed = loop_.expectForeignWork();
  {
    std::lock_guard lock(mutex_);
    ++handedOver_;
    inbox_.push_back(Command{false, transfer});
  }
  curl_multi_wakeup(multi_);
}

void CurlTransport::Engine::abort(const std::shared_ptr<Transfer>& transfer) {
  if (context_) {
    if (active_.contains(transfer.get())) remove(*transfer);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    inbox_.push_back(Command{true, transfer});
  }
  curl_multi_wakeup(multi_);
}

void CurlTransport::Engine::settle(Transfer& transfer, std::optional<Response> response, std::exception_ptr error,
                                   bool resumeInline) {
  if (transfer.settled) return;
  transfer.settled = true;
  transfer.owed.release();
  transfer.response = std::move(response);
  transfer.error = std::move(error);
  if (auto waiter = std::exchange(transfer.waiter, {})) {
    if (resumeInline) {
      waiter.resume();
    } else {
      loop_.post([waiter] { waiter.resume(); });
    }
  }
}

void CurlTransport::Engine::cancel(const std::shared_ptr<Transfer>& transfer, std::optional<std::string> reason,
                                   std::string detail) {
  if (transfer->finished) return;
  transfer->finished = true;
  forget(transfer.get());
  abort(transfer);
  auto error = std::make_exception_ptr(transfer->failure(FailureKind::cancelled, std::move(detail), std::nullopt,
                                                         std::move(reason)));
  // This runs inside whoever cancelled: the waiting call resumes in a step of its own.
  if (!transfer->settled) {
    settle(*transfer, std::nullopt, error, false);
  } else if (transfer->chunks) {
    transfer->chunks->addError(error);
    transfer->chunks->close();
  }
}

void CurlTransport::Engine::stopStream(const std::shared_ptr<Transfer>& transfer) {
  if (transfer->finished) return;
  transfer->finished = true;
  forget(transfer.get());
  transfer->cancelRegistration.reset();
  abort(transfer);
}

void CurlTransport::Engine::shutDown() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  curl_multi_wakeup(multi_);
  if (thread_.joinable()) thread_.join();
  closed_ = true;
  removeAll();
  dropSources();
  outbox_.clear();
  // Calls still waiting end now, as cancelled; the I/O thread has stopped, so nothing else reaches them.
  auto live = std::move(live_);
  live_.clear();
  for (auto& [raw, weak] : live) {
    auto transfer = weak.lock();
    if (!transfer || transfer->finished) continue;
    transfer->finished = true;
    transfer->cancelRegistration.reset();
    auto error = std::make_exception_ptr(transfer->failure(FailureKind::cancelled, "The connection pool was closed."));
    if (!transfer->settled) {
      settle(*transfer, std::nullopt, error, false);
    } else if (transfer->chunks) {
      transfer->chunks->addError(error);
      transfer->chunks->close();
    }
  }
}

// ---- the thread that drives curl ----

void CurlTransport::Engine::run() {
  while (true) {
    std::vector<Command> commands;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      commands.swap(inbox_);
    }
    for (auto& command : commands) {
      if (command.abort) {
        if (active_.contains(command.transfer.get())) remove(*command.transfer);
      } else {
        // Counted as running (or settled) before it leaves the handed-over count.
        begin(command.transfer);
        --handedOver_;
      }
    }
    int running = 0;
    curl_multi_perform(multi_, &running);
    const auto now = SteadyClock::now();
    finishRound(now);
    curl_multi_poll(multi_, nullptr, 0, pollTimeout(now), nullptr);
  }
  removeAll();
  outbox_.clear();
}

void CurlTransport::Engine::removeAll() {
  draining_ = true;
  while (!active_.empty()) remove(*active_.begin()->second);
}

// After curl has run: collects finished transfers, enforces our time-outs and hands the results over.
void CurlTransport::Engine::finishRound(SteadyClock::time_point now, bool eventsNow) {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    Transfer* transfer = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
    if (transfer) complete(*transfer, message->data.result);
  }
  checkDeadlines(now);
  trimIdleHandles(now);
  for (Transfer* transfer : std::exchange(dirtyChunks_, {})) flushChunk(*transfer);
  if (context_) {
    runEvents(eventsNow);
  } else {
    flushOutbox();
  }
}

// ---- GLib loop ----

GSourceFuncs CurlTransport::Engine::sourceFuncs = {&CurlTransport::Engine::prepareSource,
                                                  &CurlTransport::Engine::checkSource,
                                                  &CurlTransport::Engine::dispatchSource,
                                                  nullptr, nullptr, nullptr};

// Runs curl on what is due: every socket epoll reports ready (when GLib saw the set ready), then curl's
// timer; then collects and hands over the results.
void CurlTransport::Engine::drive(bool socketsReady) {
  // The results run code of the caller's, which may close the transport: stay alive until we return.
  auto keep = shared_from_this();
  int running = 0;
  if (socketsReady) {
    // Level-triggered: what does not fit here is still ready in the next round.
    epoll_event ready[64];
    const int count = epoll_wait(epoll_, ready, 64, 0);
    for (int i = 0; i < count; ++i) {
      const std::uint32_t what = ready[i].events;
      int events = 0;
      if (what & EPOLLIN) events |= CURL_CSELECT_IN;
      if (what & EPOLLOUT) events |= CURL_CSELECT_OUT;
      if (what & (EPOLLERR | EPOLLHUP)) events |= CURL_CSELECT_ERR;
      curl_multi_socket_action(multi_, ready[i].data.fd, events, &running);
    }
  }
  if (curlDue_ && *curlDue_ <= SteadyClock::now()) {
    curlDue_.reset();  // a call for the timer makes curl name its next one, if any
    curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
  }
  finishRound(SteadyClock::now());
}

void CurlTransport::Engine::runEvents(bool now) {
  if (outbox_.empty()) return;
  auto events = std::exchange(outbox_, {});
  if (now) {
    for (const auto& event : events) event();
  } else {
    loop_.post([events = std::move(events)] {
      for (const auto& event : events) event();
    });
  }
}

void CurlTransport::Engine::watchSocket(curl_socket_t socket, int what, bool watched) {
  if (epoll_ < 0) return;
  if (what == CURL_POLL_REMOVE) {
    // curl says so before it closes the socket (and forgets our mark on it).
    if (watched) epoll_ctl(epoll_, EPOLL_CTL_DEL, socket, nullptr);
    return;
  }
  if (closed_) return;
  epoll_event event{};
  event.data.fd = socket;
  if (what & CURL_POLL_IN) event.events |= EPOLLIN;
  if (what & CURL_POLL_OUT) event.events |= EPOLLOUT;
  if (watched) {
    epoll_ctl(epoll_, EPOLL_CTL_MOD, socket, &event);
  } else if (epoll_ctl(epoll_, EPOLL_CTL_ADD, socket, &event) == 0) {
    curl_multi_assign(multi_, socket, this);  // any non-null mark: the socket is in the set
  }
}

void CurlTransport::Engine::setCurlTimer(long milliseconds) {
  if (milliseconds < 0) {
    curlDue_.reset();
  } else {
    curlDue_ = SteadyClock::now() + std::chrono::milliseconds(milliseconds);
  }
}

std::optional<SteadyClock::time_point> CurlTransport::Engine::nextWake() const {
  const auto own = nextOwnWake();
  if (!curlDue_) return own;
  if (!own) return curlDue_;
  return std::min(*curlDue_, *own);
}

void CurlTransport::Engine::dropSources() {
  if (source_) {
    g_source_destroy(&source_->base);
    g_source_unref(&std::exchange(source_, nullptr)->base);
  }
  if (epoll_ >= 0) ::close(std::exchange(epoll_, -1));
}

int CurlTransport::Engine::onSocket(CURL*, curl_socket_t socket, int what, void* user, void* mark) {
  static_cast<Engine*>(user)->watchSocket(socket, what, mark != nullptr);
  return 0;
}

int CurlTransport::Engine::onCurlTimer(CURLM*, long milliseconds, void* user) {
  static_cast<Engine*>(user)->setCurlTimer(milliseconds);
  return 0;
}

gboolean CurlTransport::Engine::prepareSource(GSource* base, gint* timeout) {
  const auto wake = reinterpret_cast<CurlSource*>(base)->engine->nextWake();
  if (!wake) {
    *timeout = -1;
    return FALSE;
  }
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*wake - SteadyClock::now()).count();
  *timeout = static_cast<gint>(std::clamp<long long>(wait, 0, G_MAXINT));
  return wait <= 0;
}

gboolean CurlTransport::Engine::checkSource(GSource* base) {
  // A ready epoll set makes GLib dispatch by itself; this adds the timers.
  const auto wake = reinterpret_cast<CurlSource*>(base)->engine->nextWake();
  return wake && *wake <= SteadyClock::now();
}

gboolean CurlTransport::Engine::dispatchSource(GSource* base, GSourceFunc, gpointer) {
  auto* source = reinterpret_cast<CurlSource*>(base);
  // A failure is reported and the source stays: the transport keeps serving its other transfers.
  async::guarded("HTTP transfers", [&] { source->engine->drive(g_source_query_unix_fd(base, source->tag) & G_IO_IN); });
  return G_SOURCE_CONTINUE;
}

std::shared_ptr<Transfer> CurlTransport::Engine::owner(Transfer& transfer) {
  auto found = active_.find(&transfer);
  return found == active_.end() ? nullptr : found->second;
}

void CurlTransport::Engine::begin(const std::shared_ptr<Transfer>& transfer) {
  transfer->io = this;
  transfer->started = SteadyClock::now();
  transfer->lastActivity = transfer->started;
  noteDeadline(*transfer);
  try {
    if (!transfer->request->body.empty()) {
      transfer->reader = std::make_unique<BodyReader>(transfer->request->body);
      transfer->reader->open();
    }
  } catch (const std::exception& error) {
    emit([transfer, failure = transfer->failure(FailureKind::unknown, error.what())] {
      if (auto engine = transfer->engine.lock(); engine && !transfer->finished) {
        transfer->finished = true;
        engine->forget(transfer.get());
        transfer->cancelRegistration.reset();
        engine->settle(*transfer, std::nullopt, std::make_exception_ptr(failure), true);
      }
    });
    return;
  }
  active_.emplace(transfer.get(), transfer);
  inFlight_.store(active_.size(), std::memory_order_relaxed);
  if (options_.maxConnectionsPerHost > 0) transfer->host = queuedHost(transfer->request->url);
  if (!transfer->host.empty()) {
    HostQueue& host = hosts_[transfer->host];
    if (host.running >= options_.maxConnectionsPerHost) {
      transfer->waiting = true;
      host.waiting.push_back(transfer);
      return;
    }
    ++host.running;
  }
  admit(transfer);
}

void CurlTransport::Engine::admit(const std::shared_ptr<Transfer>& transfer) {
  if (trimDue_) trimDue_ = SteadyClock::now() + idleHandleLife;
  if (!idleHandles_.empty()) {
    transfer->easy = idleHandles_.back();
    idleHandles_.pop_back();
  } else {
    transfer->easy = curl_easy_init();
    setUp(transfer->easy);
  }
  configure(*transfer);
  curl_multi_add_handle(multi_, transfer->easy);
}

// What every request of this transport has: a handle gets it when it is made, and again after a reset.
void CurlTransport::Engine::setUp(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
  if (!options_.caBundlePath.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, options_.caBundlePath.c_str());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Engine::onHeader);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Engine::onBody);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Engine::onPrerequest);
}

// The request's own options, on a handle that is set up and carries nothing of an earlier request but
// what a plain GET sets (and sets again here).
void CurlTransport::Engine::configure(Transfer& transfer) {
  CURL* easy = transfer.easy;
  const Request& request = *transfer.request;
  const std::string url = request.fullUrl();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
  if (request.followRedirects) {
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  }
  // Over TLS the server may speak HTTP/2: calls made together wait for the first connection and share it
  // rather than each opening one of its own.
  curl_easy_setopt(easy, CURLOPT_PIPEWAIT, url.starts_with("https://") ? 1L : 0L);

  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);

  const std::string_view method = methodName(request.method);
  transfer.plainGet = false;
  if (request.method == Method::head) {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else if (!transfer.reader && request.method == Method::get) {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    transfer.plainGet = !request.followRedirects;
  } else {
    // Every other request is a POST to curl, with the method named when it differs; the body (possibly
    // empty) is read through our callback so that sending is observed and can be started over.
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(transfer.reader ? transfer.reader->size() : 0));
    if (transfer.reader) {
      curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Engine::onRead);
      curl_easy_setopt(easy, CURLOPT_READDATA, &transfer);
      curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Engine::onSeek);
      curl_easy_setopt(easy, CURLOPT_SEEKDATA, &transfer);
    } else {
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, "");
    }
    if (request.method != Method::post) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, std::string(method).c_str());
  }

  curl_slist* list = nullptr;
  const Body& body = request.body;
  const bool multipart = body.kind() == Body::Kind::multipart;
  for (const auto& [name, value] : request.headers.entries()) {
    if (multipart && sameHeaderName(name, "Content-Type")) continue;  // the form's boundary must be named
    // "Name;" is how curl is told to send a field with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    list = curl_slist_append(list, line.c_str());
  }
  if (!body.empty() && (multipart || !request.headers.contains("Content-Type"))) {
    list = curl_slist_append(list, ("Content-Type: " + body.contentType()).c_str());
  }
  // No "Expect: 100-continue" round trip before a body.
  list = curl_slist_append(list, "Expect:");
  transfer.headerList = list;
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
}

void CurlTransport::Engine::remove(Transfer& transfer) {
  auto keep = owner(transfer);
  if (transfer.waiting) {
    transfer.waiting = false;
    auto& waiting = hosts_[transfer.host].waiting;
    std::erase(waiting, keep);
    forgetTransfer(transfer);
    return;
  }
  curl_multi_remove_handle(multi_, transfer.easy);
  curl_slist_free_all(std::exchange(transfer.headerList, nullptr));
  if (idleHandles_.size() < maxIdleHandles) {
    CURL* easy = transfer.easy;
    if (transfer.plainGet) {
      // Only what points into this transfer goes; a plain GET sets nothing the next request must undo.
      curl_easy_setopt(easy, CURLOPT_PRIVATE, nullptr);
      curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
      curl_easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
      curl_easy_setopt(easy, CURLOPT_PREREQDATA, nullptr);
      curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    } else {
      curl_easy_reset(easy);
      setUp(easy);
    }
    idleHandles_.push_back(easy);
    if (idleHandles_.size() > lastingIdleHandles && !trimDue_) trimDue_ = SteadyClock::now() + idleHandleLife;
  } else {
    curl_easy_cleanup(transfer.easy);
  }
  transfer.easy = nullptr;
  forgetTransfer(transfer);
  if (transfer.host.empty()) return;
  // Its host may start the next transfer waiting for it.
  auto found = hosts_.find(transfer.host);
  HostQueue& host = found->second;
  --host.running;
  if (!draining_ && !host.waiting.empty()) {
    auto next = std::move(host.waiting.front());
    host.waiting.pop_front();
    next->waiting = false;
    ++host.running;
    admit(next);
  } else if (host.running == 0 && host.waiting.empty()) {
    hosts_.erase(found);
  }
}

void CurlTransport::Engine::forgetTransfer(Transfer& transfer) {
  transfer.reader.reset();
  std::erase(dirtyChunks_, &transfer);
  active_.erase(&transfer);
  inFlight_.store(active_.size(), std::memory_order_relaxed);
}

void CurlTransport::Engine::complete(Transfer& transfer, CURLcode code) {
  auto keep = owner(transfer);
  if (!keep) return;
  if (code != CURLE_OK) {
    std::string detail = !transfer.readFailure.empty() ? transfer.readFailure
                         : transfer.errorBuffer[0]    ? std::string(transfer.errorBuffer)
                                                      : std::string(curl_easy_strerror(code));
    FailureKind kind = !transfer.readFailure.empty() ? FailureKind::unknown : kindOf(code, transfer.phase);
    if (kind == FailureKind::notConnected && transfer.requestStarted) kind = FailureKind::connectionError;
    fail(transfer, kind, std::move(detail));
    return;
  }
  long status = 0;
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
  transfer.status = static_cast<int>(status);
  const bool wasStreaming = transfer.streaming;
  if (wasStreaming) flushChunk(transfer);
  Response response;
  response.status = transfer.status;
  response.headers = std::move(transfer.headers);
  response.body = std::move(transfer.body);
  remove(transfer);
  emit([keep, wasStreaming, response = std::move(response)]() mutable {
    auto engine = keep->engine.lock();
    if (!engine || keep->finished) return;
    keep->finished = true;
    engine->forget(keep.get());
    keep->cancelRegistration.reset();
    if (wasStreaming) {
      if (keep->chunks) keep->chunks->close();
    } else if (keep->request->accepts(response.status)) {
      engine->settle(*keep, std::move(response), nullptr, true);
    } else {
      auto failure = keep->failure(FailureKind::errorStatus, {}, std::move(response));
      engine->settle(*keep, std::nullopt, std::make_exception_ptr(std::move(failure)), true);
    }
  });
}

void CurlTransport::Engine::fail(Transfer& transfer, FailureKind kind, std::string detail) {
  auto keep = owner(transfer);
  if (!keep) return;
  if (transfer.streaming) flushChunk(transfer);
  remove(transfer);
  emit([keep, failure = transfer.failure(kind, std::move(detail))] {
    auto engine = keep->engine.lock();
    if (!engine || keep->finished) return;
    keep->finished = true;
    engine->forget(keep.get());
    keep->cancelRegistration.reset();
    auto error = std::make_exception_ptr(failure);
    if (!keep->settled) {
      engine->settle(*keep, std::nullopt, error, true);
    } else if (keep->chunks) {
      keep->chunks->addError(error);
      keep->chunks->close();
    }
  });
}

// When a transfer's time-out for its current phase runs out; none when that phase has no limit.
std::optional<SteadyClock::time_point> CurlTransport::Engine::dueOf(const Transfer& transfer) {
  const Request& request = *transfer.request;
  switch (transfer.phase) {
    case Phase::connecting:
      if (request.connectTimeout) return transfer.started + *request.connectTimeout;
      break;
    case Phase::sending:
      if (request.sendTimeout) return transfer.lastActivity + *request.sendTimeout;
      break;
    case Phase::receiving:
      if (request.receiveTimeout) return transfer.lastActivity + *request.receiveTimeout;
      break;
  }
  return std::nullopt;
}

void CurlTransport::Engine::noteDeadline(const Transfer& transfer) {
  if (const auto due = dueOf(transfer); due && (!nextCheck_ || *due < *nextCheck_)) nextCheck_ = due;
}

void CurlTransport::Engine::checkDeadlines(SteadyClock::time_point now) {
  // Progress only moves deadlines later, so nothing can have run out before `nextCheck_`: the full scan
  // happens once per time-out period, not once per round.
  if (!nextCheck_ || now < *nextCheck_) return;
  std::vector<Transfer*> expired;
  for (auto& [raw, transfer] : active_) {
    if (const auto due = dueOf(*transfer); due && *due <= now) expired.push_back(raw);
  }
  for (Transfer* transfer : expired) {
    const Request& request = *transfer->request;
    const auto [kind, limit] = transfer->phase == Phase::connecting ? std::pair(FailureKind::connectTimeout, *request.connectTimeout)
                               : transfer->phase == Phase::sending  ? std::pair(FailureKind::sendTimeout, *request.sendTimeout)
                                                                    : std::pair(FailureKind::receiveTimeout, *request.receiveTimeout);
    fail(*transfer, kind, fmt::format("no progress for {} ms", limit.count()));
  }
  nextCheck_.reset();
  for (auto& [raw, transfer] : active_) noteDeadline(*transfer);
}

void CurlTransport::Engine::trimIdleHandles(SteadyClock::time_point now) {
  if (!trimDue_ || now < *trimDue_) return;
  trimDue_.reset();
  while (idleHandles_.size() > lastingIdleHandles) {
    curl_easy_cleanup(idleHandles_.back());
    idleHandles_.pop_back();
  }
  idleHandles_.shrink_to_fit();
}

std::optional<SteadyClock::time_point> CurlTransport::Engine::nextOwnWake() const {
  if (!trimDue_) return nextCheck_;
  if (!nextCheck_) return trimDue_;
  return std::min(*trimDue_, *nextCheck_);
}

int CurlTransport::Engine::pollTimeout(SteadyClock::time_point now) const {
  // curl_multi_poll also wakes for curl's own timers; this covers ours.
  constexpr int idleWait = 60'000;
  const auto wake = nextOwnWake();
  if (!wake) return idleWait;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*wake - now).count();
  return static_cast<int>(std::clamp<long long>(wait, 0, idleWait));
}

void CurlTransport::Engine::announceHeaders(Transfer& transfer) {
  auto keep = owner(transfer);
  if (!keep) return;
  Response response;
  response.status = transfer.status;
  response.headers = transfer.headers;
  emit([keep, response = std::move(response)]() mutable {
    auto engine = keep->engine.lock();
    if (!engine || keep->finished) return;
    keep->chunks.emplace();
    keep->chunks->onCancel([weak = std::weak_ptr<Transfer>(keep)] {
      auto transfer = weak.lock();
      if (!transfer) return;
      if (auto engine = transfer->engine.lock()) engine->stopStream(transfer);
    });
    response.stream = keep->chunks->stream();
    engine->settle(*keep, std::move(response), nullptr, true);
  });
}

void CurlTransport::Engine::queueChunk(Transfer& transfer) {
  if (transfer.chunkQueued) return;
  transfer.chunkQueued = true;
  dirtyChunks_.push_back(&transfer);
}

void CurlTransport::Engine::flushChunk(Transfer& transfer) {
  transfer.chunkQueued = false;
  if (transfer.pendingChunk.empty()) return;
  auto keep = owner(transfer);
  if (!keep) return;
  emit([keep, chunk = std::exchange(transfer.pendingChunk, {})]() mutable {
    if (!keep->finished && keep->chunks) keep->chunks->add(std::move(chunk));
  });
}

void CurlTransport::Engine::flushOutbox() {
  if (outbox_.empty()) return;
  loop_.postFromAnyThread([events = std::exchange(outbox_, {})] {
    for (const auto& event : events) event();
  });
}

namespace {

// Runs a callback curl calls with a part of the answer: a failure, which must not unwind through curl,
// ends the transfer (nothing taken) with its reason.
template <typename Take>
std::size_t takeGuarded(Transfer& transfer, Take take) noexcept {
  try {
    return take();
  } catch (const std::exception& error) {
    transfer.readFailure = error.what();
  } catch (...) {
    transfer.readFailure = "The answer could not be taken";
  }
  return 0;
}

}  // namespace

std::size_t CurlTransport::Engine::onHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  auto take = [&] { return takeHeader(transfer, data, size * count); };
  return takeGuarded(transfer, take);
}

std::size_t CurlTransport::Engine::takeHeader(Transfer& transfer, char* data, std::size_t length) {
  transfer.lastActivity = SteadyClock::now();
  const std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim answer (100) or a redirect came before.
    transfer.headers = {};
    return length;
  }
  if (trimmed(line).empty()) {
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    transfer.status = static_cast<int>(status);
    const Request& request = *transfer.request;
    const bool interim = status < 200;
    const bool redirected = request.followRedirects && status >= 300 && status < 400 && transfer.headers.contains("Location");
    if (interim || redirected) return length;
    if (request.responseType == ResponseType::stream && request.accepts(transfer.status)) {
      transfer.streaming = true;
      transfer.io->announceHeaders(transfer);
    }
    return length;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  transfer.headers.add(std::string(trimmed(line.substr(0, colon))), std::string(trimmed(line.substr(colon + 1))));
  return length;
}

std::size_t CurlTransport::Engine::onBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  auto take = [&] { return takeBody(transfer, data, size * count); };
  return takeGuarded(transfer, take);
}

std::size_t CurlTransport::Engine::takeBody(Transfer& transfer, char* data, std::size_t length) {
  transfer.lastActivity = SteadyClock::now();
  if (transfer.streaming) {
    transfer.pendingChunk.append(data, length);
    transfer.io->queueChunk(transfer);
  } else {
    transfer.body.append(data, length);
  }
  return length;
}

std::size_t CurlTransport::Engine::onRead(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  transfer.lastActivity = SteadyClock::now();
  try {
    const std::size_t got = transfer.reader->read(data, size * count);
    transfer.bodyRead += got;
    if (transfer.bodyRead >= transfer.reader->size() && transfer.phase != Phase::receiving) {
      transfer.phase = Phase::receiving;
      transfer.io->noteDeadline(transfer);
    }
    return got;
  } catch (const std::exception& error) {
    transfer.readFailure = error.what();
    return CURL_READFUNC_ABORT;
  }
}

int CurlTransport::Engine::onSeek(void* user, curl_off_t offset, int origin) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
  transfer.reader->rewind();
  transfer.bodyRead = 0;
  transfer.phase = Phase::sending;
  transfer.lastActivity = SteadyClock::now();
  transfer.io->noteDeadline(transfer);
  return CURL_SEEKFUNC_OK;
}

int CurlTransport::Engine::onPrerequest(void* user, char*, char*, int, int) {
  auto& transfer = *static_cast<Transfer*>(user);
  transfer.requestStarted = true;
  transfer.phase = transfer.reader && transfer.reader->size() > transfer.bodyRead ? Phase::sending : Phase::receiving;
  transfer.lastActivity = SteadyClock::now();
  transfer.io->noteDeadline(transfer);
  return CURL_PREREQFUNC_OK;
}

// ---- the transport ----

CurlTransport::CurlTransport(CurlTransportOptions options) : CurlTransport(std::move(options), async::Loop::current()) {}

CurlTransport::CurlTransport(CurlTransportOptions options, async::Loop& loop)
    : engine_(std::make_shared<Engine>(std::move(options), loop)) {}

CurlTransport::~CurlTransport() { engine_->shutDown(); }

std::size_t CurlTransport::transfersInFlight() const { return engine_->inFlight(); }

async::Task<Response> CurlTransport::send(Request request, async::CancellationToken token) {
  auto shared = std::make_shared<const Request>(std::move(request));
  refuseUnsafeHeaders(shared);
  if (token.cancelled()) throw cancelledFailure(shared, token);

  auto transfer = std::make_shared<Transfer>(shared);
  transfer->engine = engine_;
  transfer->cancelRegistration = token.onCancel([weak = std::weak_ptr<Transfer>(transfer), token] {
    auto transfer = weak.lock();
    if (!transfer) return;
    auto engine = transfer->engine.lock();
    if (!engine) return;
    auto [reason, detail] = cancelReason(token);
    engine->cancel(transfer, std::move(reason), std::move(detail));
  });
  engine_->start(transfer);
  OutcomeAwaiter outcome(*transfer);
  co_return co_await outcome;
}

}  // namespace net

// The entry the deferred process transport looks up once it has opened this library.
extern "C" __attribute__((visibility("default"))) void tavrin_net_make_curl_transport(
    std::shared_ptr<net::HttpTransport>* made) {
  *made = std::make_shared<net::CurlTransport>();
}
