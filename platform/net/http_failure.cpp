/*
 * Builds the exception for failed calls, composing its message once, at construction, from the
 * kind, the request and the answer. The parts stay available separately, so callers can decide by
 * kind rather than by text.
 */
#include "net/http_failure.hpp"

#include <utility>

#include <fmt/format.h>

namespace net {

namespace {

std::string describe(FailureKind kind, const Request& request, const std::optional<Response>& response,
                     const std::string& detail, const std::optional<std::string>& reason) {
  // A cancellation with a reason shows just that reason, without method, address or detail.
  if (kind == FailureKind::cancelled && reason && !reason->empty()) return *reason;
  // The address without its query: queries may carry search text or other personal data.
  std::string_view url = request.url;
  url = url.substr(0, url.find('?'));
  std::string text = fmt::format("{} {}: {}", methodName(request.method), url, failureKindName(kind));
  if (kind == FailureKind::errorStatus && response) text += fmt::format(" {}", response->status);
  if (!detail.empty()) text += fmt::format(" ({})", detail);
  return text;
}

}  // namespace

std::string_view failureKindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::connectTimeout: return "connect time-out";
    case FailureKind::sendTimeout: return "send time-out";
    case FailureKind::receiveTimeout: return "receive time-out";
    case FailureKind::badCertificate: return "bad certificate";
    case FailureKind::errorStatus: return "error status";
    case FailureKind::cancelled: return "cancelled";
    case FailureKind::notConnected: return "not connected";
    case FailureKind::connectionError: return "connection error";
    case FailureKind::unknown: return "unknown failure";
  }
  // Reached only by a value outside the enumeration.
  return "unknown failure";
}

// The request must not be null, as the message is built from it. The base class is initialised
// before the members, so describe reads the arguments before they are moved.
HttpFailure::HttpFailure(FailureKind kind, std::shared_ptr<const Request> request, std::optional<Response> response,
                         std::string detail, std::optional<std::string> reason)
    : std::runtime_error(describe(kind, *request, response, detail, reason)),
      kind_(kind),
      request_(std::move(request)),
      response_(std::move(response)),
      detail_(std::move(detail)),
      reason_(std::move(reason)) {}

}  // namespace net
