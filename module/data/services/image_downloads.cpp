/*
 * Wraps a transport as the callback that answers an image URL with bytes, and installs it in the
 * process's image cache together with the cache's folder.
 */
#include "data/services/image_downloads.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace {

constexpr std::chrono::milliseconds kConnectTimeout{8000};
constexpr std::chrono::milliseconds kReceiveTimeout{20000};

}  // namespace

ui::ImageCache::Fetcher imageFetcher(std::shared_ptr<net::HttpTransport> transport) {
  // The closure shares ownership of the transport, so the transport lives at least as long as the
  // fetcher the cache was given.
  return [transport = std::move(transport)](std::string url) -> async::Task<std::vector<std::uint8_t>> {
    net::Request request;
    request.method = net::Method::get;
    request.url = std::move(url);
    request.headers.set("Accept", "image/*");
    request.connectTimeout = kConnectTimeout;
    request.receiveTimeout = kReceiveTimeout;
    const net::Response response = co_await transport->send(std::move(request));
    co_return std::vector<std::uint8_t>(response.body.begin(), response.body.end());
  };
}

void installImageDownloads(std::shared_ptr<net::HttpTransport> transport, std::string folder) {
  auto& cache = ui::ImageCache::instance();
  cache.setFetcher(imageFetcher(std::move(transport)));
  cache.setDirectory(std::move(folder));
}
