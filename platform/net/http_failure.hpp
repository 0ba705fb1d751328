#pragma once
// The one failure type of the transport: what went wrong, the request, and the answer when one arrived.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "net/request.hpp"

namespace net {

enum class FailureKind {
  connectTimeout,   // no connection to send on within the connect time-out
  sendTimeout,      // the body stopped moving for the send time-out
  receiveTimeout,   // no byte of the answer for the receive time-out
  badCertificate,   // the server's certificate was refused
  errorStatus,      // an answer arrived with a status the request does not accept; response() holds it
  cancelled,        // the caller cancelled; reason() and detail() say why when they were given
  notConnected,     // no connection was made (refused, the host name not found): nothing was sent
  connectionError,  // reset, closed early, a reused connection dropped: the request may have been sent
  unknown,          // anything else (a malformed address, an unreadable file part, a malformed answer)
};

// "connect time-out", "error status", … for logs and messages.
std::string_view failureKindName(FailureKind kind);

class HttpFailure : public std::runtime_error {
 public:
  HttpFailure(FailureKind kind, std::shared_ptr<const Request> request, std::optional<Response> response = std::nullopt,
              std::string detail = {}, std::optional<std::string> reason = std::nullopt);

  FailureKind kind() const { return kind_; }
  const Request& request() const { return *request_; }
  const std::shared_ptr<const Request>& sharedRequest() const { return request_; }
  // The answer, when one arrived (always for errorStatus).
  const std::optional<Response>& response() const { return response_; }
  // Cancellation only: the reason the canceller gave, if any.
  const std::optional<std::string>& reason() const { return reason_; }
  // A technical description (the library's error text, the cancel detail).
  const std::string& detail() const { return detail_; }

 private:
  FailureKind kind_;
  std::shared_ptr<const Request> request_;
  std::optional<Response> response_;
  std::string detail_;
  std::optional<std::string> reason_;
};

}  // namespace net
