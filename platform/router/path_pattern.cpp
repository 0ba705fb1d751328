/*
 * Splits a route pattern once, on construction, into literal and parameter segments that matching,
 * filling and name listing then walk in order. Matching compares literals with the path's segments
 * as given and decodes just the parameter values; filling goes the other way and encodes them.
 */
#include "router/path_pattern.hpp"

#include <cctype>
#include <stdexcept>

#include "router/location.hpp"

namespace router {

PathPattern::PathPattern(std::string pattern) : text_(std::move(pattern)) {
  for (auto segment : pathSegments(text_)) {
    if (segment.front() == ':') {
      auto name = segment.substr(1);
      if (name.empty()) throw std::invalid_argument("route pattern '" + text_ + "' has a parameter without a name");
      for (char c : name) {
        // std::isalnum is undefined for negative values, which a plain char may hold, hence the
        // cast.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') {
          throw std::invalid_argument("route pattern '" + text_ + "' has a badly named parameter");
        }
      }
      segments_.push_back(Segment{std::string(name), true});
    } else {
      segments_.push_back(Segment{std::string(segment), false});
    }
  }
}

// Indexes path without a bounds check, so callers first make sure it has at least as many segments
// as the pattern.
bool PathPattern::matchSegments(const std::vector<std::string_view>& path) const {
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    if (!segments_[i].parameter && segments_[i].text != path[i]) return false;
  }
  return true;
}

bool PathPattern::matches(const std::vector<std::string_view>& path, PathParameters& parameters) const {
  if (path.size() != segments_.size() || !matchSegments(path)) return false;
  // Written only after every literal has matched, so a failed candidate leaves the caller's map
  // untouched.
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    if (segments_[i].parameter) parameters[segments_[i].text] = percentDecode(path[i]);
  }
  return true;
}

bool PathPattern::matchesPrefix(const std::vector<std::string_view>& path) const {
  // Strictly longer: "/orders" takes "/orders/7" (2 > 1) but not "/orders", leaving a segment for
  // the child routes.
  return path.size() > segments_.size() && matchSegments(path);
}

std::optional<std::string> PathPattern::fill(const PathParameters& parameters) const {
  std::string out;
  for (const auto& segment : segments_) {
    out.push_back('/');
    if (!segment.parameter) {
      out += segment.text;
      continue;
    }
    auto it = parameters.find(segment.text);
    // An empty value would leave an empty segment, which a parameter cannot match.
    if (it == parameters.end() || it->second.empty()) return std::nullopt;
    out += encodeComponent(it->second);
  }
  if (out.empty()) out.push_back('/');
  return out;
}

std::vector<std::string> PathPattern::parameterNames() const {
  std::vector<std::string> names;
  for (const auto& segment : segments_) {
    if (segment.parameter) names.push_back(segment.text);
  }
  return names;
}

std::string joinPatterns(const std::string& parent, const std::string& child) {
  if (child.starts_with('/') || parent.empty()) return child;
  std::string joined;
  joined.reserve(parent.size() + child.size() + 1);
  joined.append(parent);
  // "/" and "orders" give "/orders", not "//orders".
  if (!parent.ends_with('/')) joined.push_back('/');
  joined.append(child);
  return joined;
}

}  // namespace router
