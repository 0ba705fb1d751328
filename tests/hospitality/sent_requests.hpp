#pragma once
// What the loopback server took, as the hotel and event cases read it: the requests of one method to one
// path, and the GETs counted by path and, for a list asked for one, its "view" ("/stays/?arrivals").

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "support/loopback_server.hpp"

inline std::vector<testsupport::RecordedRequest> requestsOf(const testsupport::LoopbackServer& server,
                                                            const std::string& method, const std::string& path) {
  auto found = server.requestsTo(path);
  std::erase_if(found, [&](const testsupport::RecordedRequest& request) { return request.method != method; });
  return found;
}

inline std::map<std::string, std::size_t> getsByPathAndView(const testsupport::LoopbackServer& server) {
  std::map<std::string, std::size_t> byPath;
  for (const auto& request : server.requests()) {
    if (request.method == "GET") ++byPath[request.path + (request.param("view") ? "?" + *request.param("view") : "")];
  }
  return byPath;
}

inline std::size_t getCount(const testsupport::LoopbackServer& server) {
  const auto requests = server.requests();
  return static_cast<std::size_t>(std::ranges::count_if(requests, [](const auto& request) { return request.method == "GET"; }));
}
