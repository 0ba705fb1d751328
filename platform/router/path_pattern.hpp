#pragma once
// A route's path pattern: segments separated by "/", a segment ":name" matching exactly one non-empty
// segment, every other segment matching literally (case-sensitive).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace router {

using PathParameters = std::map<std::string, std::string>;

class PathPattern {
 public:
  PathPattern() = default;
  // Fails with std::invalid_argument on an empty or badly named parameter.
  explicit PathPattern(std::string pattern);

  const std::string& text() const { return text_; }
  std::size_t segmentCount() const { return segments_.size(); }

  // The whole path matches: fills `parameters` (percent-decoded).
  bool matches(const std::vector<std::string_view>& path, PathParameters& parameters) const;
  // The pattern matches the path's first segments (a parent of a nested route).
  bool matchesPrefix(const std::vector<std::string_view>& path) const;
  // The path with the parameters put in (percent-encoded); nullopt when one is missing.
  std::optional<std::string> fill(const PathParameters& parameters) const;
  // The parameter names, in order.
  std::vector<std::string> parameterNames() const;

 private:
  struct Segment {
    std::string text;  // the literal, or the parameter's name
    bool parameter;
  };
  bool matchSegments(const std::vector<std::string_view>& path) const;

  std::string text_;
  std::vector<Segment> segments_;
};

// Joins a child's relative pattern to its parent's ("/notifications/all" + ":id").
std::string joinPatterns(const std::string& parent, const std::string& child);

}  // namespace router
