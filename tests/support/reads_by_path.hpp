#pragma once
// How often the loopback server was asked each read: the GET requests below a base path, counted by the
// rest of the path and the query as "?name=value" pairs in the order received ("/projects/?status=open").
// For tests of what an invalidation reloads and what it leaves alone.
//
//   EXPECT_EQ(testsupport::readsByPath(server, "/api/production"), expected);

#include <cstddef>
#include <map>
#include <string>

#include "support/loopback_server.hpp"

namespace testsupport {

inline std::map<std::string, std::size_t> readsByPath(const LoopbackServer& server, const std::string& base) {
  std::map<std::string, std::size_t> byRead;
  for (const auto& request : server.requests()) {
    if (request.method != "GET" || request.path.compare(0, base.size(), base) != 0) continue;
    std::string query;
    for (const auto& [name, value] : request.params) query += "?" + name + "=" + value;
    ++byRead[request.path.substr(base.size()) + query];
  }
  return byRead;
}

}  // namespace testsupport
