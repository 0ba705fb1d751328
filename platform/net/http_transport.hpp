#pragma once
// The interface every server call goes through. `CurlTransport` speaks HTTP; `FakeTransport` answers from a
// script in unit tests.

#include "async/cancellation.hpp"
#include "async/task.hpp"
#include "net/http_failure.hpp"
#include "net/request.hpp"

namespace net {

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;

  // Sends `request` and yields the answer once its headers and (for ResponseType::whole) its body have
  // arrived. Fails with HttpFailure; a status the request does not accept fails with kind errorStatus and
  // the answer attached. Cancelling `token` ends the call at once with kind cancelled.
  virtual async::Task<Response> send(Request request, async::CancellationToken token = {}) = 0;
};

}  // namespace net
