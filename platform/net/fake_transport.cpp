/*
 * Plays the server in unit tests, without a network. A send records the request, picks the newest
 * matching route, takes one scripted answer from it, waits out the answer's delay, and then fails
 * or builds a response. Streamed answers create a byte stream that the route remembers, so the
 * test can feed and end it while the caller reads. The stream's ended flag is shared by all ways
 * of ending it, and the first one wins.
 */
#include "net/fake_transport.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "net/body_reader.hpp"
#include "net/request_guards.hpp"

namespace net {

namespace {

// Returns -1 for a character that is no hex digit, which lets the decoder tell a real escape from
// a stray percent sign.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undoes form encoding. A malformed escape is kept as it stands: "a+b%" becomes "a b%".
std::string decodeComponent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string pathOfUrl(std::string_view url) {
  // The query goes first, so that a "://" or a slash inside it cannot be taken for part of the
  // address.
  url = url.substr(0, url.find_first_of("?#"));
  if (const auto scheme = url.find("://"); scheme != std::string_view::npos) {
    const auto slash = url.find('/', scheme + 3);
    return slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
  }
  return std::string(url);
}

QueryParameters queryOfUrl(std::string_view url) {
  QueryParameters query;
  const auto mark = url.find('?');
  if (mark == std::string_view::npos) return query;
  std::string_view rest = url.substr(mark + 1);
  rest = rest.substr(0, rest.find('#'));
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    // Doubled or trailing ampersands add nothing: "a=1&&b&c=" gives a with "1", b with no value
    // and c with an empty one.
    if (pair.empty()) continue;
    const auto equals = pair.find('=');
    if (equals == std::string_view::npos) {
      query.emplace_back(decodeComponent(pair), std::nullopt);
    } else {
      // Only the first equals sign splits, so "a=b=c" is a with "b=c". Splitting comes before
      // decoding, so an escaped "%3D" or "%26" stays inside its name or value.
      query.emplace_back(decodeComponent(pair.substr(0, equals)), decodeComponent(pair.substr(equals + 1)));
    }
  }
  return query;
}

// ---- FakeByteStream ----

FakeByteStream::FakeByteStream(std::shared_ptr<const Request> request)
    : request_(std::move(request)), state_(std::make_shared<State>()) {
  // The controller lives inside the state, so a strong pointer in its callback would form a cycle
  // and the state would never be freed.
  state_->controller.onCancel([weak = std::weak_ptr<State>(state_)] {
    if (auto state = weak.lock()) state->abandoned = true;
  });
}

void FakeByteStream::push(std::string chunk) {
  // Chunks pushed after the end are dropped without an error, for instance when the call was
  // cancelled while the test was still feeding.
  if (!state_->ended) state_->controller.add(std::move(chunk));
}

void FakeByteStream::finish() {
  // The exchange reads and sets the flag in one step: whichever of finish, fail or a cancellation
  // comes first ends the stream, and later ones do nothing.
  if (std::exchange(state_->ended, true)) return;
  state_->controller.close();
}

void FakeByteStream::fail(FailureKind kind, std::string detail) {
  if (std::exchange(state_->ended, true)) return;
  // The error has to go in before the close, which ends the stream.
  state_->controller.addError(std::make_exception_ptr(HttpFailure(kind, request_, std::nullopt, std::move(detail))));
  state_->controller.close();
}

void FakeByteStream::cancelWith(const async::CancellationToken& token) {
  // The weak pointer keeps a long-lived token from holding the stream's state alive.
  state_->registration = token.onCancel([weak = std::weak_ptr<State>(state_), request = request_, token] {
    auto state = weak.lock();
    // Cancelling after a normal end changes nothing, so abandoned() stays false for a stream that
    // was already complete.
    if (!state || std::exchange(state->ended, true)) return;
    state->abandoned = true;
    state->controller.addError(std::make_exception_ptr(cancelledFailure(request, token)));
    state->controller.close();
  });
}

void FakeByteStream::cancel(HttpFailure failure) {
  // Unlike the token's callback, this marks the stream abandoned even when it has already ended.
  state_->abandoned = true;
  if (std::exchange(state_->ended, true)) return;
  state_->controller.addError(std::make_exception_ptr(std::move(failure)));
  state_->controller.close();
}

// ---- FakeRoute ----

FakeRoute& FakeRoute::reply(int status, const nlohmann::json& body, Headers headers) {
  // A content type given by the caller is kept, in whatever case its name is written.
  if (!headers.contains("Content-Type")) headers.set("Content-Type", "application/json");
  return replyText(status, body.dump(), std::move(headers));
}

FakeRoute& FakeRoute::replyText(int status, std::string body, Headers headers) {
  FakeAnswer scripted;
  scripted.status = status;
  scripted.headers = std::move(headers);
  scripted.body = std::move(body);
  return answer(std::move(scripted));
}

FakeRoute& FakeRoute::fail(FailureKind kind, std::string detail, std::optional<std::string> reason) {
  FakeAnswer scripted;
  scripted.failure = kind;
  scripted.detail = std::move(detail);
  scripted.reason = std::move(reason);
  return answer(std::move(scripted));
}

FakeRoute& FakeRoute::replyStream(int status, Headers headers) {
  FakeAnswer scripted;
  scripted.status = status;
  scripted.headers = std::move(headers);
  scripted.stream = true;
  return answer(std::move(scripted));
}

FakeRoute& FakeRoute::answer(FakeAnswer answer) {
  answers_.push_back(std::move(answer));
  return *this;
}

FakeRoute& FakeRoute::after(async::Duration delay) {
  // On a route without a script this creates a default answer, an empty 200, to carry the delay.
  if (answers_.empty()) answers_.emplace_back();
  answers_.back().delay = delay;
  return *this;
}

bool FakeRoute::matches(Method method, const std::string& path, const QueryParameters& query) const {
  if (method != method_ || path != path_) return false;
  // Name and value must both be equal, but order and extra parameters do not matter: a route for
  // page=1 also matches a request with size=20 and page=1.
  return std::all_of(query_.begin(), query_.end(), [&](const auto& wanted) {
    return std::find(query.begin(), query.end(), wanted) != query.end();
  });
}

FakeRoute& FakeRoute::handle(std::function<FakeAnswer(const Request&)> handler) {
  handler_ = std::move(handler);
  return *this;
}

// A handler takes precedence over the queue, and a route with neither answers an empty 200. The
// last answer is copied, not removed: with A and B queued, three requests get A, B, B.
FakeAnswer FakeRoute::take(const Request& request) {
  ++hits_;
  if (handler_) return handler_(request);
  if (answers_.empty()) return FakeAnswer{};
  if (answers_.size() == 1) return answers_.front();
  FakeAnswer next = std::move(answers_.front());
  answers_.pop_front();
  return next;
}

// ---- FakeTransport ----

FakeRoute& FakeTransport::on(Method method, std::string path, QueryParameters query) {
  // Routes are held by pointer so that the references handed to tests stay valid when the vector
  // grows.
  routes_.push_back(std::make_unique<FakeRoute>(method, std::move(path), std::move(query)));
  return *routes_.back();
}

std::vector<FakeTransport::SentRequest> FakeTransport::requestsTo(const std::string& path) const {
  std::vector<SentRequest> found;
  std::copy_if(requests_.begin(), requests_.end(), std::back_inserter(found),
               [&](const SentRequest& sent) { return sent.path == path; });
  return found;
}

async::Task<Response> FakeTransport::send(Request request, async::CancellationToken token) {
  // One shared, constant request serves the rest of the call, so failures and the stream can refer
  // to it without copies.
  auto shared = std::make_shared<const Request>(std::move(request));
  SentRequest sent{*shared, pathOfUrl(shared->url), queryOfUrl(shared->url), {}};
  // Parameters in the address and those given separately are joined, so a route matches either way
  // of passing them.
  sent.query.insert(sent.query.end(), shared->query.begin(), shared->query.end());
  try {
    sent.body = renderBody(shared->body);
  } catch (const std::exception& error) {
    // A body that cannot be rendered fails before the request is recorded, so it does not show up
    // in requests().
    throw HttpFailure(FailureKind::unknown, shared, std::nullopt, error.what());
  }
  // Path and query are copied because the record is moved away next, and matching still needs
  // them.
  const std::string path = sent.path;
  const QueryParameters query = sent.query;
  // Recording comes before the checks below, so tests also see requests that were already
  // cancelled or met an unreachable network.
  requests_.push_back(std::move(sent));
  if (token.cancelled()) throw cancelledFailure(shared, token);
  if (unreachable_) throw HttpFailure(FailureKind::connectionError, shared, std::nullopt, "the network is down");

  FakeRoute* route = nullptr;
  // Searching from the back lets a test override an earlier, more general route by adding another.
  for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
    if ((*it)->matches(shared->method, path, query)) {
      route = it->get();
      break;
    }
  }
  if (!route) {
    // The server's failure, never a network that is down: a test that forgot a script sees it, and the
    // services do not fall back on what they do offline.
    Response unscripted;
    unscripted.status = 501;
    unscripted.headers.set("Content-Type", "application/json");
    unscripted.body = nlohmann::json{{"detail", fmt::format("no answer scripted for {} {}", methodName(shared->method), path)}}.dump();
    // This is thrown without asking accepts(), so even a request that accepts a 501 fails here.
    throw HttpFailure(FailureKind::errorStatus, shared, std::move(unscripted));
  }
  // The answer is used up and the hit counted before the delay, even if the call is then
  // cancelled.
  FakeAnswer answer = route->take(*shared);

  if (answer.delay > async::Duration::zero()) {
    async::Duration wait = answer.delay;
    // With a delay of 5 s and a receive time-out of 3 s, the call waits 3 s and fails. A delay
    // equal to the time-out still answers.
    const bool timesOut = shared->receiveTimeout && *shared->receiveTimeout < wait;
    if (timesOut) wait = *shared->receiveTimeout;
    bool cancelled = false;
    try {
      co_await async::sleep(wait, token);
    } catch (const async::Cancelled&) {
      cancelled = true;
    }
    // Callers of send expect an HttpFailure, so the sleep's own cancellation exception is turned
    // into one.
    if (cancelled) throw cancelledFailure(shared, token);
    if (timesOut) throw HttpFailure(FailureKind::receiveTimeout, shared, std::nullopt, "scripted delay");
  }
  // Checked after the wait, so a scripted failure with a delay fails only once the delay has
  // passed.
  if (answer.failure) {
    throw HttpFailure(*answer.failure, shared, std::nullopt, answer.detail, answer.reason);
  }

  Response response;
  response.status = answer.status;
  response.headers = std::move(answer.headers);
  response.body = std::move(answer.body);
  // A refused status fails before any stream is made, so lastStream() does not change.
  if (!shared->accepts(response.status)) {
    throw HttpFailure(FailureKind::errorStatus, shared, std::move(response));
  }
  if (answer.stream) {
    auto stream = std::make_shared<FakeByteStream>(shared);
    // The route must know the stream before this call waits on it, or the test could not reach it
    // to feed it.
    route->addStream(stream);
    stream->cancelWith(token);
    if (shared->responseType == ResponseType::stream) {
      response.stream = stream->stream();
      co_return response;
    }
    // A whole answer from a streamed script: collect until the test ends the stream.
    async::StreamReader<std::string> reader(stream->stream());
    while (auto chunk = co_await reader.next()) response.body += *chunk;
    co_return response;
  }
  if (shared->responseType == ResponseType::stream) {
    async::StreamController<std::string> chunks;
    // A plain answer to a streaming request arrives as one chunk, or none when the body is empty;
    // response.body keeps the text as well.
    if (!response.body.empty()) chunks.add(response.body);
    chunks.close();
    response.stream = chunks.stream();
  }
  co_return response;
}

}  // namespace net
