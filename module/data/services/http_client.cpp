/*
 * Builds the transport on the first call in a function-local static, which later callers share.
 */
#include "data/services/http_client.hpp"

#include "net/deferred_transport.hpp"

std::shared_ptr<net::HttpTransport> defaultHttpTransport() {
  static const std::shared_ptr<net::HttpTransport> transport =
      std::make_shared<net::DeferredTransport>(net::loadCurlTransport);
  return transport;
}
