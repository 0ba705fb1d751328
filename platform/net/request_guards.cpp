#include "net/request_guards.hpp"

#include <string_view>

#include <fmt/format.h>

namespace net {

namespace {

// A header name or value that would end the field early or smuggle another one into the request.
bool unsafeHeaderText(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

void refuseUnsafeHeaders(const std::shared_ptr<const Request>& request) {
  for (const auto& [name, value] : request->headers.entries()) {
    if (name.empty() || unsafeHeaderText(name) || unsafeHeaderText(value) || name.find(':') != std::string::npos) {
      throw HttpFailure(FailureKind::unknown, request, std::nullopt, fmt::format("The header \"{}\" is not valid", name));
    }
  }
}

std::pair<std::optional<std::string>, std::string> cancelReason(const async::CancellationToken& token) {
  std::string detail;
  try {
    token.throwIfCancelled();
  } catch (const async::Cancelled& cancelled) {
    detail = cancelled.detail();
  }
  std::string reason = token.reason();
  return {reason.empty() ? std::nullopt : std::optional<std::string>(std::move(reason)), std::move(detail)};
}

HttpFailure cancelledFailure(const std::shared_ptr<const Request>& request, const async::CancellationToken& token) {
  auto [reason, detail] = cancelReason(token);
  return HttpFailure(FailureKind::cancelled, request, std::nullopt, std::move(detail), std::move(reason));
}

}  // namespace net
