#pragma once
// Downloads of the image cache: a plain GET of the display address through the process's HTTP transport.
// No bearer token and no business headers go with it (pictures may live on another host); an answer
// outside 200 to 299 fails, as does a connection error or a time-out, and the image shows its error face.

#include <memory>
#include <string>

#include "net/http_transport.hpp"
#include "ui/images.hpp"

ui::ImageCache::Fetcher imageFetcher(std::shared_ptr<net::HttpTransport> transport);

// Gives the process's image cache its fetcher and its folder ("image_cache" in the application-support
// directory).
void installImageDownloads(std::shared_ptr<net::HttpTransport> transport, std::string folder);
