#pragma once
// What a route's builder and the redirects see of a location.

#include <any>
#include <map>
#include <optional>
#include <string>

#include "router/location.hpp"
#include "router/path_pattern.hpp"

namespace router {

struct RouteState {
  std::string location;         // path and query, as navigated to (after redirects)
  Uri uri;                      // the location's parts
  std::string path;             // the path without query
  std::string matchedLocation;  // the matched route's path with its parameters put in
  std::string fullPath;         // the matched route's pattern
  std::string name;             // the matched route's name ("" when it has none)
  PathParameters pathParameters;
  std::map<std::string, std::string> queryParameters;  // decoded; a repeated key keeps its last value
  QueryParameters queryParametersAll;                  // decoded, in order
  std::any extra;               // the object handed over with the navigation, if any
  std::string error;            // the failure an error page shows

  // A path parameter ("" when absent).
  const std::string& param(const std::string& key) const {
    auto it = pathParameters.find(key);
    return it == pathParameters.end() ? empty() : it->second;
  }
  // A query parameter, absent when the location has no such key (a key without value reads "").
  std::optional<std::string> query(const std::string& key) const {
    auto it = queryParameters.find(key);
    if (it == queryParameters.end()) return std::nullopt;
    return it->second;
  }
  // The extra object when it has the expected type, else nullptr.
  template <typename T>
  const T* extraAs() const {
    return std::any_cast<T>(&extra);
  }

 private:
  static const std::string& empty() {
    static const std::string text;
    return text;
  }
};

}  // namespace router
