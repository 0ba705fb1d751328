#pragma once
// An answer of the REST server as the API client hands it to its callers.

#include <string>

#include "async/stream.hpp"
#include "core/utils/json.hpp"
#include "net/headers.hpp"

struct ApiResponse {
  int status = 0;
  // Read by name, case-insensitively (for example "x-server-time").
  net::Headers headers;
  // The decoded body: a JSON answer decoded (its objects keep the server's key order), any other answer as
  // its text, null when empty.
  nlohmann::ordered_json data;
  // The body's chunks, for a streamed answer.
  async::Stream<std::string> stream;
  // The path the caller gave.
  std::string path;
  // Served from a saved copy because the server could not be reached.
  bool fromSavedCopy = false;
};
