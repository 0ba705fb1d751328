#pragma once
// The one HTTP client of the REST server.
//
// Every request gets the bearer token read from the secure store, the business headers (unless the call
// needs no business) and a request id. A call belongs to the business and session in use when it began (or
// to the `scope` it is given, the one the work it is part of began in): its requests carry that business's
// headers, a call whose business or session is no longer in use sends nothing, and its answer, arriving
// after a switch or a sign-out, is refused as "Request cancelled". A switch or a sign-out also stops the
// reads of the business or session it leaves that are on their way. From a sign-out until a token is
// stored again only the sign-out call itself goes out with the stored token. A 401 is cured
// by one shared refresh of the token pair and one repeat of the request; a refresh the server refuses ends
// the session through `onUnauthorized`. Business reads go through the saved-reads cache, every answer
// tells connectivity tracking that the server is reachable, and every failure becomes one plain message.
//
//   auto page = co_await ApiService::instance().get("/api/accounting/accounts/",
//                                                   {.queryParameters = {{"page", 1}}});
//   co_await ApiService::instance().post("/api/auth/login/", json{{"email", email}, {"password", password}},
//                                        {.requiresTenant = false});
//
// Failures are `ApiException`s: the message for the user, and the transport's failure behind it for
// callers that must tell kinds and statuses apart.
//
// Per call:
// - `options.acceptStatus = acceptEveryStatus`: every answer comes back as it is, a 4xx or 5xx with its status
//   and body; a 401 is the caller's too, with no refresh and no repeat;
// - `requiresTenant = false`: no business needed, and neither X-Tenant-Schema nor X-Tenant-Slug is sent;
// - `scope`: the business scope of the work the call is part of (a page walk, a screen's load): the call
//   goes out under it, and fails as "Request cancelled" without being sent once it is no longer current;
// - a body is a JSON value (sent as application/json, on DELETE too) or a `net::Multipart` form, whose parts go
//   out in the order they were added, repeated names included;
// - `options.rawBody`: the answer's bytes untouched; check them with `net::looksLike` (net/file_kind.hpp)
//   before saving or opening them.
// Every exchange is logged at debug level as `net::describeForLog` writes it (secrets masked, no headers).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

#include "async/cancellation.hpp"
#include "async/coordination.hpp"
#include "async/task.hpp"
#include "core/utils/json.hpp"
#include "data/services/api_response.hpp"
#include "data/services/business_scope.hpp"
#include "net/http_failure.hpp"
#include "net/http_transport.hpp"
#include "net/multipart.hpp"

// A failed call: `what()` is the message for the user.
class ApiException : public std::runtime_error {
 public:
  explicit ApiException(const std::string& message, std::optional<net::HttpFailure> failure = std::nullopt)
      : std::runtime_error(message), failure_(std::move(failure)) {}

  // The transport's failure, when the call failed as a request.
  const std::optional<net::HttpFailure>& failure() const { return failure_; }
  // The answer's status, when an answer arrived.
  std::optional<int> status() const;

 private:
  std::optional<net::HttpFailure> failure_;
};

// A refusal made from an answer a call took in (`RequestOptions::acceptStatus`) and judged itself, typed as
// the service's own refusals are (`status()` gives `status`): the server's words when it gave some, else
// "The server refused the request (404).".
ApiException refusalOf(int status, std::optional<std::string> said = std::nullopt);

// An answer whose body could not be decoded as the JSON its content type announces.
class DecodeFailure : public net::HttpFailure {
 public:
  using net::HttpFailure::HttpFailure;
};

// The status test that takes every answer as it came (see `RequestOptions::acceptStatus`).
inline bool acceptEveryStatus(int) { return true; }

// Per-call request options.
struct RequestOptions {
  net::Headers headers = {};  // added to (and overriding) the default headers
  std::optional<net::ResponseType> responseType = std::nullopt;
  std::optional<std::chrono::milliseconds> receiveTimeout = std::nullopt;
  // Which statuses are answers (200 to 299 when empty); any other fails. A 401 it accepts reaches the caller
  // as an answer: the shared token refresh and the one repeat run only for a 401 it refuses.
  std::function<bool(int)> acceptStatus = {};
  bool rawBody = false;  // the answer's bytes as a text in `ApiResponse::data`, never decoded as JSON
  async::CancellationToken cancellation = {};
};

// The named arguments of a call.
struct ApiCall {
  nlohmann::json queryParameters = nullptr;  // an object, or null for none
  RequestOptions options = {};
  bool requiresTenant = true;
  // The business and session the call belongs to; none: those in use when it begins.
  std::optional<BusinessScope> scope = std::nullopt;
  // For a read: the reader's check of a live success answer, run before the saved reads keep it. What it
  // throws (`JsonReadError`) fails the read, and the copy saved before stays for the next read offline.
  // `readAccepted` (data/services/read_accepted.hpp) makes the reader's parse the check.
  std::function<void(const ApiResponse&)> accepts = {};
};

// A request body: none, a JSON value, or a multipart form.
class RequestBody {
 public:
  RequestBody() = default;
  RequestBody(nlohmann::json value) : content_(std::move(value)) {}  // NOLINT: implicit on purpose
  RequestBody(net::Multipart form) : content_(std::move(form)) {}     // NOLINT: implicit on purpose

  bool empty() const { return std::holds_alternative<std::monostate>(content_); }
  const nlohmann::json* json() const { return std::get_if<nlohmann::json>(&content_); }
  const net::Multipart* form() const { return std::get_if<net::Multipart>(&content_); }

 private:
  std::variant<std::monostate, nlohmann::json, net::Multipart> content_;
};

class ApiService {
 public:
  static constexpr std::chrono::milliseconds kConnectTimeout{8000};
  static constexpr std::chrono::milliseconds kReceiveTimeout{20000};
  static constexpr const char* kRefreshPath = "/api/auth/token/refresh/";
  static constexpr const char* kNoSavedCopy =
      " This page has not been opened on this device yet, so there is no saved copy to show.";
  static constexpr const char* kSelectBusiness = "Select a business to continue.";
  static constexpr const char* kLoginRequired = "Login required.";
  static constexpr const char* kSessionChanged = "The signed-in session changed.";
  static constexpr const char* kBusinessChanged = "The business in use changed.";
  // The detail of a call whose service was replaced or destroyed while it waited ("Request cancelled").
  static constexpr const char* kServiceClosed = "The server access was closed.";

  static ApiService& instance();
  // The instance when there is one, without making it (for teardown).
  static ApiService* existing();
  // Replaces the instance (tests); null takes the process's transport.
  static void reset(std::shared_ptr<net::HttpTransport> transport = nullptr);

  explicit ApiService(std::shared_ptr<net::HttpTransport> transport);
  ApiService(const ApiService&) = delete;
  ApiService& operator=(const ApiService&) = delete;

  async::Task<ApiResponse> get(std::string path, ApiCall call = {});
  async::Task<ApiResponse> post(std::string path, RequestBody data = {}, ApiCall call = {});
  // Always needs a business.
  async::Task<ApiResponse> put(std::string path, RequestBody data, ApiCall call = {});
  async::Task<ApiResponse> patch(std::string path, RequestBody data, ApiCall call = {});
  // With an optional body (a JSON value goes out as application/json).
  async::Task<ApiResponse> delete_(std::string path, RequestBody data = {}, ApiCall call = {});

  // The business chosen in this session (set by the session), and the one read from the secure store.
  void setTenantSchema(std::optional<std::string> schema);
  const std::optional<std::string>& tenantSchema() const { return tenantSchema_; }
  const std::optional<std::string>& storedTenantSchema() const { return storedTenantSchema_; }
  std::optional<std::string> schemaInUse() const { return tenantSchema_ ? tenantSchema_ : storedTenantSchema_; }
  async::Task<void> loadTenantSchema();
  void clearTenantSchema();

  // Raises the authentication generation and closes the session: until a token is stored again
  // (`reopenSession`) no request but the sign-out call goes out with the stored token. Gives the running
  // refresh's outcome to wait on, if one runs.
  std::optional<async::Task<bool>> invalidateAuthentication();
  // A new token was stored: requests go out with it again.
  void reopenSession() { sessionClosed_ = false; }
  bool sessionClosed() const { return sessionClosed_; }
  std::uint64_t authGeneration() const { return generation_.current(); }
  // Raised whenever the business in use (`schemaInUse`) changes. A call captures it with the schema at its
  // start: its requests carry that schema, and an answer that arrives after a change is dropped as
  // "Request cancelled" (detail "The business in use changed."), never repeated for the new business.
  std::uint64_t businessEpoch() const { return businessEpoch_; }

  // Called when a 401 cannot be cured: the session's forced sign-out.
  std::function<async::Task<void>()> onUnauthorized;

  // The message of a request failure, and of a JSON value of an error body.
  static std::string messageOf(const net::HttpFailure& failure);
  static std::string messageFromValue(const nlohmann::ordered_json& value);
  // Whether the path is one of the sign-in area's public paths (sent without a token, never refreshed).
  static bool isPublicAuthPath(std::string_view path);

 private:
  struct Outgoing {
    net::Method method = net::Method::get;
    std::string path;
    nlohmann::json query;
    RequestBody body;
    RequestOptions options;
    // Entries kept with the request.
    std::uint64_t authGeneration = 0;
    // The business captured when the call started.
    std::optional<std::string> schema;
    std::uint64_t businessEpoch = 0;
    bool skipTenantHeader = false;
    bool authRetry = false;
  };
  enum class RefreshResult { refreshed, refused, unreachable };
  struct RefreshOutcome {
    RefreshResult result = RefreshResult::refused;
    std::exception_ptr failure;  // the refresh's own failure, when the server could not be reached
  };

  async::Task<ApiResponse> call(net::Method method, std::string path, RequestBody body, ApiCall call);
  async::Task<void> ensurePrivateTenantContext();
  async::Task<ApiResponse> dispatch(Outgoing outgoing);
  async::Task<ApiResponse> onFailure(Outgoing outgoing, std::exception_ptr failure);
  async::Task<RefreshOutcome> refreshToken();
  static async::Task<bool> refreshedOf(async::Task<RefreshOutcome> outcome);
  net::Request buildRequest(const Outgoing& outgoing) const;
  bool sameBusiness(const Outgoing& outgoing) const {
    return outgoing.skipTenantHeader || outgoing.businessEpoch == businessEpoch_;
  }
  // Runs `change` and raises the business epoch when it moved `schemaInUse`.
  template <typename Change>
  void changeBusiness(Change change);
  // The reads on their way are stopped: those of the business left when it changes, every one when the
  // session ends.
  struct LeavingStop;
  void followLeaving(LeavingStop& stop, const Outgoing& outgoing) const;

  std::shared_ptr<net::HttpTransport> transport_;
  std::optional<std::string> tenantSchema_;
  std::optional<std::string> storedTenantSchema_;
  async::Generation generation_;
  std::uint64_t businessEpoch_ = 0;
  bool sessionClosed_ = false;
  async::CancellationSource businessLeft_;
  async::CancellationSource sessionLeft_;
  async::SingleFlight<RefreshOutcome> pendingRefresh_;
  // Checked after every await: the service may be replaced or destroyed while its calls wait, and a call
  // that resumes then fails as "Request cancelled" without touching it.
  async::Lifetime lifetime_;
};
