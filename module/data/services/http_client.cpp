#include "data/services/http_client.hpp"

#include "net/curl_transport.hpp"

std::shared_ptr<net::HttpTransport> defaultHttpTransport() {
  static const std::shared_ptr<net::HttpTransport> transport = std::make_shared<net::CurlTransport>();
  return transport;
}
