#pragma once
// What the transport carries: a request, its body and the answer.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "async/stream.hpp"
#include "net/headers.hpp"
#include "net/multipart.hpp"

namespace net {

enum class Method { get, post, put, patch, delete_, head };

// "GET", "POST", …
std::string_view methodName(Method method);

// Query parameters in order; a parameter without a value is written as the bare key.
using QueryParameters = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Percent-encodes a query key or value (RFC 3986 unreserved characters stay as they are).
std::string encodeQueryComponent(std::string_view text);
// `url` followed by the encoded parameters, joined with "?" or "&" as `url` already has a query or not.
std::string urlWithQuery(std::string_view url, const QueryParameters& query);

// A request body: none, bytes of a content type (JSON is bytes of "application/json"), or a multipart
// form. Copies share the bytes.
class Body {
 public:
  enum class Kind { none, bytes, multipart };

  Body() = default;
  static Body bytes(std::string data, std::string contentType = "application/octet-stream");
  static Body json(const nlohmann::json& value);
  static Body text(std::string data, std::string contentType = "text/plain; charset=utf-8");
  static Body multipart(Multipart form);

  Kind kind() const { return kind_; }
  bool empty() const { return kind_ == Kind::none; }
  // The bytes of a bytes body (empty otherwise).
  const std::string& data() const;
  // The form of a multipart body (null otherwise).
  const Multipart* form() const { return form_.get(); }
  const std::string& contentType() const { return contentType_; }
  // The bytes parsed as JSON; fails when they are not JSON.
  nlohmann::json jsonValue() const;

 private:
  Kind kind_ = Kind::none;
  std::shared_ptr<const std::string> data_;
  std::shared_ptr<const Multipart> form_;
  std::string contentType_;
};

// Whether the answer's body is collected whole or handed over as a stream of chunks as they arrive.
enum class ResponseType { whole, stream };

struct Request {
  Method method = Method::get;
  // An absolute address, which may carry a query of its own; `query` is appended to it.
  std::string url;
  QueryParameters query;
  Headers headers;
  Body body;
  // No limit when empty. Connect: until the request can be sent on a connection (name lookup, TCP and TLS
  // included). Send: no byte of the body accepted for that long. Receive: no byte of the answer for that
  // long, from the end of sending — inactivity, not total time.
  std::optional<std::chrono::milliseconds> connectTimeout;
  std::optional<std::chrono::milliseconds> sendTimeout;
  std::optional<std::chrono::milliseconds> receiveTimeout;
  bool followRedirects = false;
  ResponseType responseType = ResponseType::whole;
  // Which statuses are answers; any other status is an error-status failure carrying the answer. Empty
  // means 200 to 299.
  std::function<bool(int)> acceptStatus;

  // `url` with `query` appended.
  std::string fullUrl() const { return urlWithQuery(url, query); }
  bool accepts(int status) const { return acceptStatus ? acceptStatus(status) : status >= 200 && status <= 299; }
};

struct Response {
  int status = 0;
  Headers headers;
  // The whole body (ResponseType::whole, and the body of an error status in either mode).
  std::string body;
  // The body's chunks as they arrive (ResponseType::stream). The stream ends when the body is complete and
  // fails with an HttpFailure when the transfer breaks or times out; cancelling its subscription stops the
  // transfer.
  async::Stream<std::string> stream;

  bool isStreamed() const { return stream.valid(); }
  // The body parsed as JSON; fails when it is not JSON.
  nlohmann::json json() const;
};

}  // namespace net
