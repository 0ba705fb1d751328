#pragma once
// The process's HTTP transport: one libcurl transport on the current loop, shared by the API client, the
// image downloads and the token refresh. Its library is opened, and the transport made, at the first request
// (net/deferred_transport.hpp). Tests give the services a scripted transport instead.

#include <memory>

#include "net/http_transport.hpp"

std::shared_ptr<net::HttpTransport> defaultHttpTransport();
