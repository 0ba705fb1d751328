#pragma once
// The process's HTTP transport: one libcurl transport on the current loop, made at first use and shared
// by the API client, the connectivity probe and the token refresh. Tests give the services a scripted
// transport instead.

#include <memory>

#include "net/http_transport.hpp"

std::shared_ptr<net::HttpTransport> defaultHttpTransport();
