#pragma once
// Checks the transports share before a request goes out, and the failure of a cancelled one.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "async/cancellation.hpp"
#include "net/http_failure.hpp"

namespace net {

// Fails with kind unknown when a header field of `request` would end the request's head early or smuggle
// another field into it.
void refuseUnsafeHeaders(const std::shared_ptr<const Request>& request);

// The reason (when one was given) and the detail a cancelled token carries.
std::pair<std::optional<std::string>, std::string> cancelReason(const async::CancellationToken& token);
// The failure of `request` cancelled through `token`.
HttpFailure cancelledFailure(const std::shared_ptr<const Request>& request, const async::CancellationToken& token);

}  // namespace net
