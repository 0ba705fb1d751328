#include "data/services/api_service.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <array>

#include "async/log.hpp"
#include "async/worker.hpp"
#include "core/config/api_config.hpp"
#include "core/config/api_endpoints.hpp"
#include "core/utils/client_keys.hpp"
#include "core/utils/json_fields.hpp"
#include "core/utils/field_name_text.hpp"
#include "core/utils/text.hpp"
#include "data/services/api_read_cache.hpp"
#include "data/services/api_status.hpp"
#include "data/services/connectivity_service.hpp"
#include "data/services/http_client.hpp"
#include "data/services/offline_writes.hpp"
#include "data/services/read_backs.hpp"
#include "data/services/storage_service.hpp"
#include "net/request_log.hpp"

namespace {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

constexpr std::array<std::string_view, 7> kPublicAuthPaths{
    "/api/auth/login/",
    "/api/auth/register/",
    "/api/auth/verify-email/",
    "/api/auth/resend-verification/",
    "/api/auth/password-reset/request/",
    "/api/auth/password-reset/confirm/",
    "/api/auth/token/refresh/",
};
constexpr std::string_view kLogoutPath = "/api/auth/logout/";
constexpr const char* kUnknownError = "An unknown error occurred";

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool isPublicOrMissingTenantSchema(const std::optional<std::string>& schema) {
  if (!schema) return true;
  const std::string normalised = lowerText(trimView(*schema));
  return normalised.empty() || normalised == "public" || normalised == "public tenant";
}

// The path of an absolute address, or the path itself.
std::string_view pathOf(std::string_view address) {
  const auto scheme = address.find("://");
  if (scheme == std::string_view::npos) return address.substr(0, address.find('?'));
  const auto start = address.find('/', scheme + 3);
  if (start == std::string_view::npos) return "/";
  const auto end = address.find_first_of("?#", start);
  return address.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

bool isRefreshRequest(std::string_view path) {
  return path == ApiService::kRefreshPath || endsWith(pathOf(path), ApiService::kRefreshPath);
}

bool isJsonContentType(const net::Headers& headers) {
  const auto type = headers.get("Content-Type");
  return type && contains(lowerText(*type), "json");
}

// The body of an answer as the client hands it on: JSON decoded when the answer says it is JSON, other
// text as a text, nothing as null. Fails when announced JSON does not decode.
template <typename Json>
std::optional<Json> decodeBody(const net::Response& response) {
  if (trimView(response.body).empty()) return Json();
  if (!isJsonContentType(response.headers)) return Json(response.body);
  Json parsed = Json::parse(response.body, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

// Answers of this size and more (a report of thousands of rows, a list page of a few hundred) are decoded
// on a worker.
constexpr std::size_t kLargeAnswerBytes = 64 * 1024;

std::shared_ptr<async::Worker> answerDecoder() {
  static const auto worker = std::make_shared<async::Worker>("answer decoding");
  return worker;
}

net::QueryParameters queryParametersOf(const json& query) {
  net::QueryParameters parameters;
  if (!query.is_object()) return parameters;
  auto add = [&parameters](const std::string& key, const json& value) {
    if (value.is_null()) return;
    auto text = json_value::text(value);
    parameters.emplace_back(key, text ? *text : value.dump());
  };
  for (const auto& [key, value] : query.items()) {
    if (value.is_array()) {
      for (const auto& element : value) add(key, element);
    } else {
      add(key, value);
    }
  }
  return parameters;
}

std::shared_ptr<const net::Request> describedRequest(net::Method method, const std::string& path) {
  auto request = std::make_shared<net::Request>();
  request->method = method;
  request->url = path;
  return request;
}

// One debug line per exchange: the request as the request log shows it (secrets masked, no headers), then
// the status or the failure's kind, and the time it took.
void logExchange(const net::Request& request, async::TimePoint sentAt, const std::optional<net::Response>& response,
                 const std::exception_ptr& failure) {
  if (!async::logEnabled(async::LogLevel::debug)) return;
  std::string outcome;
  if (response) {
    outcome = std::to_string(response->status);
  } else {
    try {
      std::rethrow_exception(failure);
    } catch (const net::HttpFailure& error) {
      outcome = error.response() ? std::to_string(error.response()->status) : std::string(net::failureKindName(error.kind()));
    } catch (...) {
      outcome = async::describe(failure);
    }
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(async::Loop::current().now() - sentAt);
  async::logDebug("{} -> {} ({} ms)", net::describeForLog(request), outcome, took.count());
}

// A call that resumes after its service was replaced or destroyed: cancelled, with nothing of the service read.
[[noreturn]] void failClosed(net::Method method, const std::string& path) {
  throw net::HttpFailure(net::FailureKind::cancelled, describedRequest(method, path), std::nullopt,
                         ApiService::kServiceClosed);
}

std::unique_ptr<ApiService>& apiServiceSlot() {
  static std::unique_ptr<ApiService> service;
  return service;
}

// A write (any method but GET) names records by the server's ids. A record made on this device has a
// temporary id (`OfflineWrites::isTemporaryId`) until its create is accepted: in the write's path or in
// its JSON body, it goes as the server's id once the sync has learnt that id. While one is left, the write
// fails before anything is sent (an area that queues its writes looks first, through
// `OfflineWrites::serverIdsIn`, and queues such a write behind the create).
constexpr const char* kNotOnServerYet =
    "This uses a record made on this device that has not reached the server yet. Try again once it has synced.";

}  // namespace

ApiException refusalOf(int status, std::optional<std::string> said) {
  std::string message = said && !trimView(*said).empty() ? trimText(*said)
                                                          : "The server refused the request (" + std::to_string(status) + ").";
  net::Response answer;
  answer.status = status;
  return ApiException(message, net::HttpFailure(net::FailureKind::errorStatus, std::make_shared<const net::Request>(),
                                                std::move(answer), message));
}

std::optional<int> ApiException::status() const {
  if (failure_ && failure_->response()) return failure_->response()->status;
  return std::nullopt;
}

ApiService& ApiService::instance() {
  auto& service = apiServiceSlot();
  if (!service) service = std::make_unique<ApiService>(defaultHttpTransport());
  return *service;
}

ApiService* ApiService::existing() { return apiServiceSlot().get(); }

void ApiService::reset(std::shared_ptr<net::HttpTransport> transport) {
  apiServiceSlot() = std::make_unique<ApiService>(transport ? std::move(transport) : defaultHttpTransport());
}

ApiService::ApiService(std::shared_ptr<net::HttpTransport> transport) : transport_(std::move(transport)) {
  ApiEndpoints::setBaseUrl(ApiConfig::getBaseUrl());
}

bool ApiService::isPublicAuthPath(std::string_view path) {
  return std::any_of(kPublicAuthPaths.begin(), kPublicAuthPaths.end(),
                     [path](std::string_view open) { return contains(path, open); });
}

async::Task<ApiResponse> ApiService::get(std::string path, ApiCall call) {
  RequestBody none;
  co_return co_await this->call(net::Method::get, std::move(path), std::move(none), std::move(call));
}
async::Task<ApiResponse> ApiService::post(std::string path, RequestBody data, ApiCall call) {
  co_return co_await this->call(net::Method::post, std::move(path), std::move(data), std::move(call));
}
async::Task<ApiResponse> ApiService::put(std::string path, RequestBody data, ApiCall call) {
  call.requiresTenant = true;
  co_return co_await this->call(net::Method::put, std::move(path), std::move(data), std::move(call));
}
async::Task<ApiResponse> ApiService::patch(std::string path, RequestBody data, ApiCall call) {
  co_return co_await this->call(net::Method::patch, std::move(path), std::move(data), std::move(call));
}
async::Task<ApiResponse> ApiService::delete_(std::string path, RequestBody data, ApiCall call) {
  co_return co_await this->call(net::Method::delete_, std::move(path), std::move(data), std::move(call));
}

template <typename Change>
void ApiService::changeBusiness(Change change) {
  const auto before = schemaInUse();
  change();
  if (schemaInUse() == before) return;
  ++businessEpoch_;
  // Replaced first: the reads stopped now may start others, which belong to the business in use.
  std::exchange(businessLeft_, async::CancellationSource()).cancel({}, kBusinessChanged);
}

void ApiService::setTenantSchema(std::optional<std::string> schema) {
  changeBusiness([&] { tenantSchema_ = std::move(schema); });
}

async::Task<void> ApiService::loadTenantSchema() {
  const async::LifetimeToken alive = lifetime_.token();
  auto stored = co_await StorageService::getCurrentTenantSchema();
  if (!alive) co_return;
  changeBusiness([&] { storedTenantSchema_ = std::move(stored); });
}

void ApiService::clearTenantSchema() {
  changeBusiness([&] {
    tenantSchema_.reset();
    storedTenantSchema_.reset();
  });
}

std::optional<async::Task<bool>> ApiService::invalidateAuthentication() {
  generation_.raise();
  sessionClosed_ = true;
  std::exchange(sessionLeft_, async::CancellationSource()).cancel({}, kSessionChanged);
  if (!pendingRefresh_.running()) return std::nullopt;
  // While a refresh runs, `run` joins it rather than starting another.
  return refreshedOf(pendingRefresh_.run([]() -> async::Task<RefreshOutcome> { co_return RefreshOutcome{}; }));
}

async::Task<bool> ApiService::refreshedOf(async::Task<RefreshOutcome> outcome) {
  co_return (co_await std::move(outcome)).result == RefreshResult::refreshed;
}

// Returns without a check once the service is gone; the caller looks at its own token.
async::Task<void> ApiService::ensurePrivateTenantContext() {
  const async::LifetimeToken alive = lifetime_.token();
  if (!tenantSchema_ && !storedTenantSchema_) co_await loadTenantSchema();
  if (!alive) co_return;
  if (isPublicOrMissingTenantSchema(schemaInUse())) {
    throw ApiException(kSelectBusiness, net::HttpFailure(net::FailureKind::cancelled,
                                                         describedRequest(net::Method::get, {}), std::nullopt, {},
                                                         std::string(kSelectBusiness)));
  }
}

async::Task<ApiResponse> ApiService::call(net::Method method, std::string path, RequestBody body, ApiCall call) {
  const async::LifetimeToken alive = lifetime_.token();
  const bool throughCache = method == net::Method::get && call.requiresTenant;
  // The session the call belongs to, taken before anything is awaited.
  const std::uint64_t generation = call.scope ? call.scope->authGeneration : generation_.current();
  auto cancelled = [&](const char* detail) {
    return net::HttpFailure(net::FailureKind::cancelled, describedRequest(method, path), std::nullopt, detail);
  };
  try {
    // Between a sign-out and the next stored token, the stored token is the one being revoked.
    const bool ownToken = call.options.headers.contains("Authorization");
    if (sessionClosed_ && !ownToken && !isPublicAuthPath(path) && !contains(path, kLogoutPath)) {
      throw cancelled(kSessionChanged);
    }
    if (!generation_.isCurrent(generation)) throw cancelled(kSessionChanged);
    if (method != net::Method::get) {
      const json* data = body.json();
      json sent = data ? *data : json(nullptr);
      auto resolve = OfflineWrites::instance().serverIdsIn(path, std::move(sent));
      OfflineWrites::ServerRequest named = co_await std::move(resolve);
      if (!alive) failClosed(method, path);
      if (named.unsaved) throw ApiException(kNotOnServerYet);
      path = std::move(named.path);
      if (data) body = RequestBody(std::move(named.body));
    }
    Outgoing outgoing;
    if (call.scope) {
      // Pinned to the business the work began in: sent under it, or not at all.
      if (call.requiresTenant && call.scope->businessEpoch != businessEpoch_) throw cancelled(kBusinessChanged);
      if (call.requiresTenant && isPublicOrMissingTenantSchema(call.scope->schema)) {
        throw net::HttpFailure(net::FailureKind::cancelled, describedRequest(method, path), std::nullopt, {},
                               std::string(kSelectBusiness));
      }
      outgoing.schema = call.scope->schema;
      outgoing.businessEpoch = call.scope->businessEpoch;
    } else {
      if (call.requiresTenant) co_await ensurePrivateTenantContext();
      if (!alive) failClosed(method, path);
      outgoing.schema = schemaInUse();
      outgoing.businessEpoch = businessEpoch_;
    }
    outgoing.method = method;
    outgoing.path = path;
    outgoing.query = call.queryParameters;
    outgoing.body = std::move(body);
    outgoing.options = std::move(call.options);
    outgoing.skipTenantHeader = !call.requiresTenant;
    outgoing.authGeneration = generation;

    const std::uint64_t epoch = outgoing.businessEpoch;
    const bool rawText = outgoing.options.rawBody;
    ApiResponse answer;
    if (throughCache) {
      // Named first: GCC 12 mishandles temporaries built inside a co_await expression. The cache may fetch
      // after awaits of its own, and the services are looked up when used: either may be gone by then.
      ApiReadCache::Fetch fetch = [this, alive, outgoing] {
        if (!alive) failClosed(outgoing.method, outgoing.path);
        return dispatch(outgoing);
      };
      std::function<bool()> knownOffline = [] { return ConnectivityService::instance().knownOffline(); };
      std::function<void()> markOffline = [] { ConnectivityService::instance().markOffline(); };
      // The reader judges only an answer that still reaches it: after a switch or a sign-out the read fails
      // as cancelled, as it does below once the answer is back.
      ApiReadCache::Accepts accepts;
      if (call.accepts) {
        accepts = [this, alive, generation, epoch, cancelled, check = std::move(call.accepts)](const ApiResponse& answer) {
          if (!alive) failClosed(net::Method::get, answer.path);
          if (!generation_.isCurrent(generation)) throw cancelled(kSessionChanged);
          if (epoch != businessEpoch_) throw cancelled(kBusinessChanged);
          check(answer);
        };
      }
      auto read = ApiReadCache::instance().readThrough(std::move(fetch), std::move(knownOffline), std::move(markOffline),
                                                       path, call.queryParameters, outgoing.schema, rawText,
                                                       std::move(accepts));
      answer = co_await std::move(read);
    } else {
      const std::optional<std::string> schema = outgoing.schema;
      answer = co_await dispatch(std::move(outgoing));
      // The saved copies of what the write changed no longer show the server's records.
      if (schema && isSuccessStatus(answer.status) && method != net::Method::get) ApiReadCache::instance().wroteTo(*schema, path);
    }
    if (!alive) failClosed(method, path);
    // A saved copy served after a switch or a sign-out is the left business's: it reaches nobody.
    if (!generation_.isCurrent(generation)) throw cancelled(kSessionChanged);
    if (throughCache && epoch != businessEpoch_) throw cancelled(kBusinessChanged);
    co_return answer;
  } catch (const net::HttpFailure& failure) {
    std::string message = messageOf(failure);
    if (throughCache && ApiReadCache::covers(path) && ApiReadCache::isUnreachable(failure)) message += kNoSavedCopy;
    throw ApiException(message, failure);
  }
}

// Stops a read on its way when the business or the session it was sent under is left, or its caller
// cancels it. Kept beside the transfer: its registrations end with it.
struct ApiService::LeavingStop {
  async::CancellationSource source;
  std::vector<async::CancellationRegistration> registrations;

  void follow(const async::CancellationToken& token, const char* detail) {
    registrations.push_back(
        token.onCancel([stop = source, token, detail]() mutable { stop.cancel(token.reason(), detail); }));
  }
};

void ApiService::followLeaving(LeavingStop& stop, const Outgoing& outgoing) const {
  if (outgoing.options.cancellation.canBeCancelled()) stop.follow(outgoing.options.cancellation, "");
  // Only reads: a write on its way is left to its answer, which tells whether the server made it.
  if (outgoing.method != net::Method::get) return;
  stop.follow(sessionLeft_.token(), kSessionChanged);
  if (!outgoing.skipTenantHeader) stop.follow(businessLeft_.token(), kBusinessChanged);
}

net::Request ApiService::buildRequest(const Outgoing& outgoing) const {
  net::Request request;
  request.method = outgoing.method;
  request.url = startsWith(outgoing.path, "http") ? outgoing.path : ApiEndpoints::baseUrl() + outgoing.path;
  request.query = queryParametersOf(outgoing.query);
  request.headers.set("Content-Type", "application/json");
  request.headers.set("Accept", "application/json");
  for (const auto& [name, value] : outgoing.options.headers.entries()) request.headers.set(name, value);
  if (const auto* value = outgoing.body.json()) request.body = net::Body::json(*value);
  if (const auto* form = outgoing.body.form()) request.body = net::Body::multipart(*form);
  request.connectTimeout = kConnectTimeout;
  request.receiveTimeout = outgoing.options.receiveTimeout.value_or(kReceiveTimeout);
  request.followRedirects = false;
  request.responseType = outgoing.options.responseType.value_or(net::ResponseType::whole);
  request.acceptStatus = outgoing.options.acceptStatus;
  return request;
}

async::Task<ApiResponse> ApiService::dispatch(Outgoing outgoing) {
  const async::LifetimeToken alive = lifetime_.token();
  // Request interceptor.
  net::Request request = buildRequest(outgoing);
  std::exception_ptr failure;
  // A call may carry a token pair that is not stored yet (a social sign-in being checked).
  if (!isPublicAuthPath(outgoing.path) && !outgoing.options.headers.contains("Authorization")) {
    const auto token = co_await StorageService::getToken();
    if (!alive) failClosed(outgoing.method, outgoing.path);
    if (!token || trimView(*token).empty()) {
      failure = std::make_exception_ptr(net::HttpFailure(
          net::FailureKind::cancelled, std::make_shared<const net::Request>(request), std::nullopt, {},
          std::string(kLoginRequired)));
    } else {
      request.headers.set("Authorization", "Bearer " + *token);
    }
  }
  const auto& schema = outgoing.schema;
  if (!outgoing.skipTenantHeader && schema && !schema->empty()) {
    request.headers.set("X-Tenant-Schema", *schema);
    request.headers.set("X-Tenant-Slug", *schema);
  }
  // The session or the business changed while the token was read: the request is not sent at all.
  if (!failure && !generation_.isCurrent(outgoing.authGeneration)) {
    failure = std::make_exception_ptr(net::HttpFailure(net::FailureKind::cancelled,
                                                       std::make_shared<const net::Request>(request), std::nullopt,
                                                       kSessionChanged));
  }
  if (!failure && !sameBusiness(outgoing)) {
    failure = std::make_exception_ptr(net::HttpFailure(net::FailureKind::cancelled,
                                                       std::make_shared<const net::Request>(request), std::nullopt,
                                                       kBusinessChanged));
  }
  // Every request, a repeat after a refresh included, has an identifier of its own: the server's logs
  // tell requests apart by it, and a clock reading repeats within one millisecond.
  request.headers.set("X-Request-ID", randomUuid());

  std::optional<net::Response> response;
  if (!failure) {
    const auto sent = std::make_shared<const net::Request>(request);
    const async::TimePoint sentAt = async::Loop::current().now();
    try {
      LeavingStop stop;
      followLeaving(stop, outgoing);
      response = co_await transport_->send(std::move(request), stop.source.token());
    } catch (const net::HttpFailure& error) {
      failure = std::current_exception();
      // An error answer whose announced JSON does not decode is an unreadable answer.
      if (!outgoing.options.rawBody && error.response() && !decodeBody<json>(*error.response())) {
        failure = std::make_exception_ptr(DecodeFailure(net::FailureKind::unknown, error.sharedRequest(),
                                                        error.response(), "the answer could not be decoded"));
      }
    }
    logExchange(*sent, sentAt, response, failure);
    // The transport's outcome of a service that is gone (its transport closed with it) reaches nobody.
    if (!alive) failClosed(outgoing.method, outgoing.path);
    if (response) {
      // A large body is decoded off the UI thread (raw bytes are not decoded); the checks below see the state
      // after that wait.
      std::optional<std::optional<ordered_json>> decoded;
      if (!response->isStreamed() && !outgoing.options.rawBody && response->body.size() >= kLargeAnswerBytes) {
        const std::shared_ptr<async::Worker> decoder = answerDecoder();
        const net::Response& received = *response;
        auto decode = [&received] { return decodeBody<ordered_json>(received); };
        decoded = co_await decoder->run(decode);
        if (!alive) failClosed(outgoing.method, outgoing.path);
      }
      // Answer interceptor.
      if (!generation_.isCurrent(outgoing.authGeneration)) {
        throw net::HttpFailure(net::FailureKind::cancelled, sent, std::nullopt, kSessionChanged);
      }
      if (!sameBusiness(outgoing)) throw net::HttpFailure(net::FailureKind::cancelled, sent, std::nullopt, kBusinessChanged);
      ConnectivityService::instance().markReachable();
      ApiResponse answer;
      answer.status = response->status;
      answer.headers = response->headers;
      answer.path = outgoing.path;
      if (response->isStreamed()) {
        answer.stream = response->stream;
      } else if (outgoing.options.rawBody) {
        answer.data = std::move(response->body);
      } else {
        auto data = decoded ? std::move(*decoded) : decodeBody<ordered_json>(*response);
        if (!data) throw DecodeFailure(net::FailureKind::unknown, sent, std::move(response), "the answer could not be decoded");
        answer.data = std::move(*data);
      }
      if (outgoing.method == net::Method::get && isSuccessStatus(answer.status)) ReadBacks::instance().readAnswered(outgoing.path);
      co_return answer;
    }
  }
  co_return co_await onFailure(std::move(outgoing), failure);
}

async::Task<ApiResponse> ApiService::onFailure(Outgoing outgoing, std::exception_ptr failure) {
  const async::LifetimeToken alive = lifetime_.token();
  // Failure interceptor.
  std::optional<int> status;
  try {
    std::rethrow_exception(failure);
  } catch (const net::HttpFailure& error) {
    if (error.response()) status = error.response()->status;
  }
  if (!generation_.isCurrent(outgoing.authGeneration)) std::rethrow_exception(failure);
  if (!sameBusiness(outgoing)) {
    throw net::HttpFailure(net::FailureKind::cancelled, describedRequest(outgoing.method, outgoing.path), std::nullopt,
                           kBusinessChanged);
  }
  if (status) ConnectivityService::instance().markReachable();
  if (isPublicAuthPath(outgoing.path) || contains(outgoing.path, kLogoutPath)) std::rethrow_exception(failure);
  const bool unauthorised = status == 401;
  if (!unauthorised || outgoing.authRetry || isRefreshRequest(outgoing.path)) std::rethrow_exception(failure);

  std::function<async::Task<RefreshOutcome>()> refresh = [this] { return refreshToken(); };
  auto shared = pendingRefresh_.run(std::move(refresh));
  const RefreshOutcome outcome = co_await std::move(shared);
  if (!alive) failClosed(outgoing.method, outgoing.path);
  if (!generation_.isCurrent(outgoing.authGeneration)) std::rethrow_exception(failure);
  // Switched while the token was refreshed: the request is not repeated for the new business.
  if (!sameBusiness(outgoing)) {
    throw net::HttpFailure(net::FailureKind::cancelled, describedRequest(outgoing.method, outgoing.path), std::nullopt,
                           kBusinessChanged);
  }

  switch (outcome.result) {
    case RefreshResult::refreshed: {
      outgoing.authRetry = true;
      std::exception_ptr repeatFailure;
      try {
        co_return co_await dispatch(std::move(outgoing));
      } catch (const net::HttpFailure&) {
        repeatFailure = std::current_exception();
      } catch (...) {
        repeatFailure = failure;
      }
      std::rethrow_exception(repeatFailure);
    }
    case RefreshResult::unreachable:
      // No answer is no refusal: the session stands, and the caller sees that the server is out of reach.
      std::rethrow_exception(outcome.failure ? outcome.failure : failure);
    case RefreshResult::refused:
      break;
  }
  if (onUnauthorized) {
    try {
      co_await async::invokeKeepingAlive(onUnauthorized);
    } catch (const std::exception& error) {
      async::logWarning("The forced sign-out failed: {}", error.what());
    }
  }
  std::rethrow_exception(failure);
}

async::Task<ApiService::RefreshOutcome> ApiService::refreshToken() {
  const async::LifetimeToken alive = lifetime_.token();
  const auto generation = generation_.current();
  // Never finishes in the step that starts it: SingleFlight hands out the run's result after starting it.
  co_await async::yield();
  try {
    const auto refresh = co_await StorageService::getRefreshToken();
    if (!alive || !refresh || refresh->empty()) co_return RefreshOutcome{};

    net::Request request;
    request.method = net::Method::post;
    request.url = ApiEndpoints::baseUrl() + kRefreshPath;
    request.headers.set("Content-Type", "application/json");
    request.headers.set("Accept", "application/json");
    request.body = net::Body::json(json{{"refresh", *refresh}});
    request.connectTimeout = kConnectTimeout;
    request.receiveTimeout = kReceiveTimeout;
    request.acceptStatus = [](int status) { return status == 200; };

    std::optional<net::Response> response;
    std::exception_ptr unreachable;
    const async::TimePoint sentAt = async::Loop::current().now();
    try {
      net::Request sending = request;
      response = co_await transport_->send(std::move(sending));
      logExchange(request, sentAt, response, nullptr);
    } catch (const net::HttpFailure& error) {
      logExchange(request, sentAt, std::nullopt, std::current_exception());
      const auto kind = error.kind();
      if (!error.response() && (kind == net::FailureKind::notConnected || kind == net::FailureKind::connectionError ||
                                kind == net::FailureKind::connectTimeout ||
                                kind == net::FailureKind::sendTimeout || kind == net::FailureKind::receiveTimeout)) {
        unreachable = std::current_exception();
      }
      if (!unreachable) co_return RefreshOutcome{};
    }
    if (!alive) co_return RefreshOutcome{};
    if (unreachable) co_return RefreshOutcome{RefreshResult::unreachable, unreachable};
    if (response->status != 200 || !generation_.isCurrent(generation)) co_return RefreshOutcome{};

    const json body = json::parse(response->body, nullptr, false);
    if (!body.is_object() || !body.contains("access") || !body["access"].is_string()) co_return RefreshOutcome{};
    co_await StorageService::saveToken(body["access"].get<std::string>());
    if (body.contains("refresh") && body["refresh"].is_string()) {
      co_await StorageService::saveRefreshToken(body["refresh"].get<std::string>());
    }
    co_return RefreshOutcome{RefreshResult::refreshed, nullptr};
  } catch (const std::exception& error) {
    async::logDebug("The token refresh failed: {}", error.what());
  }
  co_return RefreshOutcome{};
}

std::string ApiService::messageOf(const net::HttpFailure& failure) {
  if (dynamic_cast<const DecodeFailure*>(&failure)) return "The server returned an invalid response. Please try again.";
  const auto& response = failure.response();
  if (!response) {
    switch (failure.kind()) {
      case net::FailureKind::connectTimeout:
        return "Connection timeout. Please check your internet.";
      case net::FailureKind::receiveTimeout:
        return "Server response timeout. Please try again.";
      case net::FailureKind::cancelled:
        return failure.reason() ? *failure.reason() : "Request cancelled";
      case net::FailureKind::notConnected:
      case net::FailureKind::connectionError:
        return "Could not reach the Tavrin server. Check your connection and try again.";
      default:
        return "An unexpected error occurred. Please try again.";
    }
  }
  const auto body = decodeBody<ordered_json>(*response);
  if (!body || !body->is_object()) return fmt::format("Server error: {}", response->status);

  for (const char* key : {"message", "error", "detail", "errors"}) {
    const auto found = body->find(key);
    if (found == body->end()) continue;
    if (found->is_null()) return messageFromValue(*body);
    std::string message = trimText(messageFromValue(*found));
    const auto details = body->find("details");
    if (details != body->end()) {
      const std::string extra = trimText(messageFromValue(*details));
      if (!extra.empty() && extra != message && extra != kUnknownError) message += "\n\n" + extra;
    }
    return message;
  }
  return messageFromValue(*body);
}

std::string ApiService::messageFromValue(const ordered_json& value) {
  if (value.is_null()) return kUnknownError;
  if (value.is_string()) return value.get<std::string>();
  if (value.is_array()) {
    if (value.empty()) return kUnknownError;
    std::string joined;
    bool first = true;
    for (const auto& item : value) {
      if (!first) joined += ", ";
      joined += messageFromValue(item);
      first = false;
    }
    return joined;
  }
  if (value.is_object()) {
    std::string lines;
    for (const auto& [key, item] : value.items()) {
      // A field's refusal names the field in words, not by its wire key.
      std::string line = key == "non_field_errors" || key == "detail" ? messageFromValue(item)
                                                                        : fieldNameText(key) + ": " + messageFromValue(item);
      if (trimView(line).empty()) continue;
      if (!lines.empty()) lines += '\n';
      lines += line;
    }
    return lines.empty() ? kUnknownError : lines;
  }
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_number_float()) return numberText(value.get<double>());
  return value.dump();
}
