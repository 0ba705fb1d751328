/*
 * Sends one HTTP/1.1 request head over a connection of its own and turns the head of the reply
 * into a response. `send` first refuses what it cannot carry and splits the address with
 * `targetOf`. It then either hands the request to the fallback or opens a connection, writes the
 * text from `headOf` and gives the growing answer to `parseHead` until that yields a response. The
 * phase it records on the way decides, in `kindOf`, which kind of time-out a socket failure is
 * reported as.
 */
#include "data/services/connection_probe.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/utils/text.hpp"
#include "net/deferred_transport.hpp"
#include "net/request_guards.hpp"
#include "tcp/tcp_connection.hpp"

namespace {

using net::FailureKind;
using net::HttpFailure;

// A request without a time-out of that kind still needs one for the socket calls.
constexpr std::chrono::milliseconds kNoLimit = std::chrono::hours(24);
// An answer whose head is longer than this is not taken.
constexpr std::size_t kLongestHead = 64 * 1024;
constexpr std::size_t kReadSize = 4096;

enum class Phase { connecting, sending, receiving };

struct Target {
  bool tls = false;
  std::string hostField;  // the Host header's value
  std::string path;       // with the query
};

Target targetOf(const std::shared_ptr<const net::Request>& request) {
  GError* error = nullptr;
  // The flag keeps percent-escapes as they stand: "/a%20b" goes into the request line unchanged,
  // where a decoded path would put a bare space that splits the line.
  GUri* uri = g_uri_parse(request->fullUrl().c_str(), G_URI_FLAGS_ENCODED, &error);
  if (uri == nullptr) {
    // Copied first, because clearing the error frees its message.
    std::string detail = error != nullptr ? error->message : "Not an address";
    g_clear_error(&error);
    throw HttpFailure(FailureKind::unknown, request, std::nullopt, std::move(detail));
  }
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  Target target;
  const bool http = g_ascii_strcasecmp(scheme, "http") == 0;
  target.tls = g_ascii_strcasecmp(scheme, "https") == 0;
  if ((!http && !target.tls) || host == nullptr || *host == '\0') {
    g_uri_unref(uri);
    throw HttpFailure(FailureKind::unknown, request, std::nullopt, "Only http and https addresses are fetched");
  }
  const std::string_view name = host;
  // GLib gives an IPv6 host without its brackets, and the Host field needs them: "::1" with port
  // 8080 becomes "[::1]:8080".
  target.hostField = name.find(':') != std::string_view::npos ? fmt::format("[{}]", name) : std::string(name);
  // The port is -1 when the address names none; the field then leaves it out, and the connection
  // takes 443 or 80.
  if (g_uri_get_port(uri) > 0) target.hostField += fmt::format(":{}", g_uri_get_port(uri));
  const char* path = g_uri_get_path(uri);
  target.path = path != nullptr && *path != '\0' ? path : "/";
  if (const char* query = g_uri_get_query(uri)) target.path += fmt::format("?{}", query);
  g_uri_unref(uri);
  return target;
}

std::string headOf(const net::Request& request, const Target& target) {
  std::string head = fmt::format("{} {} HTTP/1.1\r\nHost: {}\r\n", net::methodName(request.method), target.path,
                                 target.hostField);
  for (const auto& [name, value] : request.headers.entries()) head += fmt::format("{}: {}\r\n", name, value);
  // The connection serves this one request, so the server is told that it may close it; a
  // Connection field set by the caller wins.
  if (!request.headers.contains("Connection")) head += "Connection: close\r\n";
  head += "\r\n";
  return head;
}

FailureKind kindOf(tcp::TcpFailureKind failure, Phase phase) {
  switch (failure) {
    case tcp::TcpFailureKind::timeout:
      return phase == Phase::connecting ? FailureKind::connectTimeout
             : phase == Phase::sending  ? FailureKind::sendTimeout
                                        : FailureKind::receiveTimeout;
    case tcp::TcpFailureKind::certificate:
      return FailureKind::badCertificate;
    case tcp::TcpFailureKind::lookup:
    // A host that could not be found or reached counts as not connected, while the default below
    // covers the remaining failures as a broken connection.
    case tcp::TcpFailureKind::connect:
      return FailureKind::notConnected;
    default:
      return FailureKind::connectionError;
  }
}

// The answer's status and fields once `bytes` hold its whole head; nothing while they may still become one.
// Fails when they cannot be the head of an HTTP answer.
std::optional<net::Response> parseHead(std::string_view bytes, const std::shared_ptr<const net::Request>& request) {
  constexpr std::string_view kVersion = "HTTP/";
  const auto notHttp = [&] {
    return HttpFailure(FailureKind::unknown, request, std::nullopt, "The answer is not HTTP");
  };
  // Compares only as many bytes as have come, so a wrong reply is refused early: "HT" may still
  // become a head, "SSH" fails at once, and an empty answer passes.
  if (bytes.substr(0, kVersion.size()) != kVersion.substr(0, std::min(bytes.size(), kVersion.size()))) throw notHttp();
  const auto end = bytes.find("\r\n\r\n");
  if (end == std::string_view::npos) {
    // Only an unfinished head is measured: 65,536 bytes without the blank line still wait for
    // more, one byte beyond that is refused.
    if (bytes.size() > kLongestHead) throw notHttp();
    return std::nullopt;
  }
  std::string_view head = bytes.substr(0, end);
  const auto lineEnd = std::min(head.find("\r\n"), head.size());
  const std::string_view statusLine = head.substr(0, lineEnd);
  const auto space = statusLine.find(' ');
  // Takes three characters after the first space: "HTTP/1.1 204 No Content" gives "204", which the
  // sum below turns into 200 + 0 + 4. Without a space the code stays empty and is refused.
  const std::string_view code = space == std::string_view::npos ? std::string_view() : statusLine.substr(space + 1, 3);
  if (code.size() != 3 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    throw notHttp();
  }
  net::Response response;
  response.status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
  // `head` stops before the blank line, so its last line has no line end to skip; the `min` keeps
  // the prefix from running past the end, which would be undefined.
  head.remove_prefix(std::min(lineEnd + 2, head.size()));
  while (!head.empty()) {
    const auto next = std::min(head.find("\r\n"), head.size());
    const std::string_view line = head.substr(0, next);
    if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
      response.headers.add(std::string(trimView(line.substr(0, colon))), std::string(trimView(line.substr(colon + 1))));
    }
    head.remove_prefix(std::min(next + 2, head.size()));
  }
  return response;
}

}  // namespace

SocketProbeTransport::SocketProbeTransport(std::shared_ptr<net::HttpTransport> fallback) : fallback_(std::move(fallback)) {}

async::Task<net::Response> SocketProbeTransport::send(net::Request request, async::CancellationToken token) {
  auto shared = std::make_shared<const net::Request>(std::move(request));
  net::refuseUnsafeHeaders(shared);
  if (token.cancelled()) throw net::cancelledFailure(shared, token);
  if (!shared->body.empty() || shared->responseType == net::ResponseType::stream) {
    throw HttpFailure(FailureKind::unknown, shared, std::nullopt, "The connection check sends no body and streams nothing");
  }
  const Target target = targetOf(shared);
  // Requests reach the server through the proxy the environment names, if any; the check then goes the same
  // way, through the HTTP transport. Without one it connects straight to the server, as requests do.
  if (net::environmentNamesProxy(target.tls ? "https" : "http") ||
      (target.tls && !g_tls_backend_supports_tls(g_tls_backend_get_default()))) {
    // The local pointer keeps the transport alive for the whole call, even if this object goes
    // while the answer is awaited.
    auto fallback = fallback_;
    net::Request copy = *shared;
    co_return co_await fallback->send(std::move(copy), token);
  }

  const tcp::TcpOptions options{.connectTimeout = shared->connectTimeout.value_or(kNoLimit),
                                .writeTimeout = shared->sendTimeout.value_or(kNoLimit),
                                .tls = target.tls,
                                .systemProxy = false};
  const auto receiveTimeout = shared->receiveTimeout.value_or(kNoLimit);
  std::unique_ptr<tcp::TcpConnection> connection;
  // Declared after `connection`, so it is dropped before it when an exception leaves this
  // function, and the callback never sees a destroyed pointer.
  auto closing = token.onCancel([&connection] {
    if (connection) connection->close();
  });
  Phase phase = Phase::connecting;
  std::optional<net::Response> response;
  try {
    connection = co_await tcp::TcpConnection::openUri(shared->url, target.tls ? 443 : 80, options);
    // While the connection was being opened the callback had nothing to close, so a cancel from
    // that time is noticed here.
    if (token.cancelled()) throw net::cancelledFailure(shared, token);
    phase = Phase::sending;
    std::string head = headOf(*shared, target);
    co_await connection->write(std::move(head));
    phase = Phase::receiving;
    std::string answer;
    // The first pass parses an empty answer, which yields nothing and leads to the first read.
    while (!(response = parseHead(answer, shared))) {
      std::string bytes = co_await connection->read(kReadSize, receiveTimeout);
      if (bytes.empty()) {
        throw HttpFailure(FailureKind::connectionError, shared, std::nullopt, "The connection closed before an answer");
      }
      answer += bytes;
    }
  } catch (const tcp::TcpFailure& failure) {
    // Closing on cancel can surface here as a socket failure, so the token is asked before the
    // failure is translated.
    if (token.cancelled()) throw net::cancelledFailure(shared, token);
    throw HttpFailure(kindOf(failure.kind(), phase), shared, std::nullopt, failure.what());
  }
  closing.reset();
  connection->close();
  // The response travels inside the failure, so the caller can still see its status and fields.
  if (!shared->accepts(response->status)) throw HttpFailure(FailureKind::errorStatus, shared, std::move(response));
  co_return std::move(*response);
}
